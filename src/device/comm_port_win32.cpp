// CCommPort on Windows: the COM device opened exclusively by its "\\.\COMn"
// name (needed above COM9), the line set through its DCB, short read
// time-outs so that a one-byte read of a waiting byte returns at once.
//
// A wait for a byte is a one-byte ReadFile under time-outs set for it: no
// interval time-out and a total time-out of the wait's length, so the read
// ends as the byte arrives (the driver completes it at once) or when the
// time is up. The usual "return at once or on the first byte" setting
// (MAXDWORD, MAXDWORD, n) would do the same on Windows, but Wine's driver
// waits its full time-out with it; WaitCommEvent does not wait under Wine.
//
// Bytes already waiting are read without a wait and under any time-outs
// (a read of what the driver holds completes at once), so the wait's
// time-outs stay set between waits: every SetCommTimeouts is a driver call
// (under Wine a round trip to its server, twice), and a reading is many
// waits. A wait whose length is close to the one set (at most that long,
// at least half) reuses it; one that ends early is simply waited again.
//
// Where the system timer ticks every millisecond or finer (always under
// Wine), a wait first pauses for a millisecond and looks again: a short
// reply at 115200 bit/s (a dozen characters a millisecond) has usually come
// whole by then and is read without a wait, where a wait for each byte would
// wake the caller once per byte. Under Wine a timed read that has to wait
// also asks the server for the port's time-outs (two round trips, each a
// wake-up) where the pause is one sleep of the thread itself. On a stock PC
// a pause would last a timer tick (15.6 ms) and is not made.
#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <mutex>

#include "common/tick_clock.h"
#include "common/timer_resolution_win32.h"
#include "device/comm_port.h"
#include "device/comm_port_platform.h"

namespace mxt {

namespace {

HANDLE Win(CCommPort::Handle handle) {
    return reinterpret_cast<HANDLE>(handle);
}

// The time-outs the port keeps between waits.
COMMTIMEOUTS ShortTimeouts() {
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = 2;
    timeouts.ReadTotalTimeoutMultiplier = 100;
    timeouts.ReadTotalTimeoutConstant = 20;
    // A command is a few bytes: a write that has not gone out within 100 ms
    // is stuck (flow stopped, adapter gone) and waiting longer would only
    // hold up the caller.
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = 100;
    return timeouts;
}

// The total read time-out set for a wait, and on which handle: one entry,
// the port in use (another handle only costs a fresh setting).
struct WaitTimeouts {
    std::mutex lock;
    HANDLE port = nullptr;
    DWORD waitMs = 0;  // 0: the port has its short time-outs
};

WaitTimeouts& SetForWaits() {
    static WaitTimeouts set;
    return set;
}

void ForgetWaitTimeouts(HANDLE port) {
    WaitTimeouts& set = SetForWaits();
    std::lock_guard<std::mutex> hold(set.lock);
    if (set.port == port) {
        set.port = nullptr;
        set.waitMs = 0;
    }
}

// Puts a total read time-out of at most `ms` (and at least about half) on
// the port. False when the driver refuses it.
bool SetWaitTimeout(HANDLE port, DWORD ms) {
    WaitTimeouts& set = SetForWaits();
    std::lock_guard<std::mutex> hold(set.lock);
    if (set.port == port && set.waitMs != 0 && set.waitMs <= ms && set.waitMs >= ms / 2) {
        return true;
    }
    // Rounded down to 50 ms from 100 ms up, so that the slightly shorter
    // waits after a byte or two still find it.
    const DWORD waitMs = ms >= 100 ? ms - ms % 50 : ms;
    COMMTIMEOUTS waiting = ShortTimeouts();
    waiting.ReadIntervalTimeout = 0;
    waiting.ReadTotalTimeoutMultiplier = 0;
    waiting.ReadTotalTimeoutConstant = waitMs;
    set.port = port;
    set.waitMs = 0;
    if (!::SetCommTimeouts(port, &waiting)) {
        return false;
    }
    set.waitMs = waitMs;
    return true;
}

// How long a wait pauses before it looks again (see the top of this file).
constexpr int32_t kArrivalPauseMs = 1;

// True when a pause before a wait of `timeoutMs` ends on time and leaves
// time to wait after it.
bool PauseFirst(int32_t timeoutMs) {
    return timeoutMs > kArrivalPauseMs && WaitGranularityUs() <= 1000 && SystemTimerIsFine();
}

// The port's status from the driver, its error flags cleared. False when
// the driver refuses it: it does for a device that has gone (a USB adapter
// pulled out, the far end of the line hung up).
bool ReadStatus(HANDLE port, COMSTAT& status) {
    DWORD errors = 0;
    status = COMSTAT{};
    return ::ClearCommError(port, &errors, &status) != FALSE;
}

// What the driver holds, or -1 when its status cannot be read (the device
// has gone).
long Waiting(HANDLE port) {
    COMSTAT status;
    return ReadStatus(port, status) ? static_cast<long>(status.cbInQue) : -1;
}

}  // namespace

namespace comm_platform {

Handle Open(const CommParams& params) {
    wchar_t name[24];
    std::swprintf(name, sizeof name / sizeof name[0], L"\\\\.\\COM%d",
                  static_cast<int>(params.port));
    const HANDLE port = ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (port == INVALID_HANDLE_VALUE) {
        return 0;
    }
    // Only the fields the device needs change; the rest keep the driver's values.
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    ::GetCommState(port, &dcb);
    dcb.BaudRate = params.baudRate;
    dcb.ByteSize = static_cast<BYTE>(params.dataBits & 0xFF);
    if (params.parity == 0) {
        dcb.Parity = NOPARITY;
        dcb.fParity = FALSE;
    } else if (params.parity == 1) {
        dcb.Parity = ODDPARITY;
        dcb.fParity = TRUE;
    } else {
        dcb.Parity = EVENPARITY;
        dcb.fParity = TRUE;
    }
    dcb.StopBits = params.stopBits == 1 ? ONESTOPBIT : TWOSTOPBITS;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fTXContinueOnXoff = TRUE;
    dcb.XonLim = 512;
    dcb.XoffLim = 512;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    ::SetCommState(port, &dcb);  // a refused setting is not fatal

    COMMTIMEOUTS timeouts = ShortTimeouts();
    ::SetCommTimeouts(port, &timeouts);
    ForgetWaitTimeouts(port);  // a handle of a port closed before may come back
    return reinterpret_cast<Handle>(port);
}

void Close(Handle handle) {
    ForgetWaitTimeouts(Win(handle));
    ::CloseHandle(Win(handle));
}

void SetLines(Handle handle, int rts, int dtr) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    ::GetCommState(Win(handle), &dcb);
    dcb.fRtsControl = rts != 0 ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
    dcb.fDtrControl = dtr != 0 ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
    ::SetCommState(Win(handle), &dcb);
}

long BytesWaiting(Handle handle) {
    return std::max(Waiting(Win(handle)), 0L);
}

bool Vanished(Handle handle) {
    COMSTAT status;
    return !ReadStatus(Win(handle), status);
}

long BytesQueuedOut(Handle handle) {
    COMSTAT status;
    return ReadStatus(Win(handle), status) ? static_cast<long>(status.cbOutQue) : 0;
}

void ClearError(Handle handle) {
    COMSTAT status;
    ReadStatus(Win(handle), status);
}

void PurgeReceive(Handle handle) {
    ::PurgeComm(Win(handle), PURGE_RXCLEAR);
}

int Read(Handle handle, char* buffer, int n) {
    // Only what is there, which the driver hands over at once whatever
    // time-outs the port has.
    const long waiting = Waiting(Win(handle));
    if (waiting < 0) {
        return -1;
    }
    const DWORD count = static_cast<DWORD>(std::min<long>(n, waiting));
    DWORD got = 0;
    if (count > 0 && !::ReadFile(Win(handle), buffer, count, &got, nullptr)) {
        return -1;
    }
    return static_cast<int>(got);
}

int ReadWithin(Handle handle, char* byte, int32_t timeoutMs) {
    long waiting = Waiting(Win(handle));
    if (waiting < 0) {
        return -1;
    }
    if (waiting == 0 && timeoutMs <= 0) {
        return 0;
    }
    if (waiting == 0 && PauseFirst(timeoutMs)) {
        ::Sleep(kArrivalPauseMs);  // under Wine one sleep of this thread, no server call
        timeoutMs -= kArrivalPauseMs;
        waiting = Waiting(Win(handle));
        if (waiting < 0) {
            return -1;
        }
    }
    if (waiting == 0 && !SetWaitTimeout(Win(handle), static_cast<DWORD>(timeoutMs))) {
        return -1;  // never wait under time-outs other than these
    }
    DWORD got = 0;
    if (!::ReadFile(Win(handle), byte, 1, &got, nullptr)) {
        return -1;
    }
    return got == 1 ? 1 : 0;
}

bool Write(Handle handle, const char* data, int length) {
    DWORD written = 0;
    return ::WriteFile(Win(handle), data, static_cast<DWORD>(length), &written, nullptr) != FALSE;
}

}  // namespace comm_platform

}  // namespace mxt
