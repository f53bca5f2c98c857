// The portable half of CCommPort: argument checks, the discard-before-write
// rule, the line framing of ReadLine and its waits. The system calls are in
// comm_port_win32.cpp / comm_port_posix.cpp behind comm_port_platform.h.
#include "device/comm_port.h"

#include "common/tick_clock.h"
#include "device/comm_port_platform.h"

namespace mxt {

namespace {

// Port numbers a COM name can carry.
constexpr int kFirstPort = 1;
constexpr int kLastPort = 255;

// Bound on the transmit drain at open. Nothing has been sent at that point,
// so the queue is normally empty at once; the bound only keeps a port whose
// queue never empties (a stuck driver) from hanging the caller.
constexpr int kDrainLimitMs = 1000;

// Bound on discarding stale input before a write.
constexpr int kDiscardLimitMs = 500;

// While stale input is thrown away before a write, how long the next byte of
// it is awaited: at least a millisecond (a deadline one tick ahead can be a
// fraction of one away), a dozen characters' time at 115200 bit/s.
constexpr uint32_t kTrickleWaitMs = 2;

// After a reply time-out, the next command waits until the line has been
// quiet this long, counted from the time-out or the last byte that came
// since: long enough for a reply that is a few hundred milliseconds late to
// arrive and be thrown away, short enough to keep the cadence. Bounded, for
// a device that never stops talking.
constexpr int kQuietMs = 300;
constexpr int kQuietLimitMs = 1000;

}  // namespace

CCommPort::~CCommPort() {
    Close();
}

CCommPort::Handle CCommPort::Open(const CommParams& params) {
    if (params.port < kFirstPort || params.port > kLastPort) {
        return 0;
    }
    const Handle handle = comm_platform::Open(params);
    if (handle == 0) {
        return 0;
    }
    m_handle.store(handle);
    m_timedOut = false;
    PurgeAndDrain();
    return handle;
}

void CCommPort::Close() {
    const Handle handle = m_handle.exchange(0);
    if (handle != 0) {
        comm_platform::Close(handle);
    }
}

bool CCommPort::Vanished() const {
    const Handle handle = m_handle.load();
    return handle != 0 && comm_platform::Vanished(handle);
}

int CCommPort::SetLines(int rts, int dtr) {
    const Handle handle = m_handle.load();
    if (handle == 0) {
        return 0;
    }
    comm_platform::SetLines(handle, rts, dtr);
    return 1;
}

int CCommPort::ReadBytes(char* buffer, int n) {
    const Handle handle = m_handle.load();
    if (handle == 0 || buffer == nullptr || n < 1) {
        return 1;
    }
    if (comm_platform::BytesWaiting(handle) <= 0) {
        return 1;
    }
    const int got = comm_platform::Read(handle, buffer, n);
    if (got < 0) {
        comm_platform::ClearError(handle);
        return 1;
    }
    if (got < n) {
        return 1;  // the bytes that came are dropped
    }
    buffer[n] = '\0';
    return 0;
}

void CCommPort::PurgeAndDrain() {
    const Handle handle = m_handle.load();
    if (handle == 0) {
        return;
    }
    comm_platform::PurgeReceive(handle);
    const uint32_t start = TickCount();
    while (comm_platform::BytesQueuedOut(handle) > 0 &&
           TicksSince(start, TickCount()) < kDrainLimitMs) {
        PauseMs(1);
    }
}

int CCommPort::AwaitByte(Handle handle, char* byte, uint32_t deadline) {
    bool cutShort = false;
    for (;;) {
        const int32_t waitMs = WaitMsUntil(deadline);
        const int got = comm_platform::ReadWithin(handle, byte, waitMs);
        if (got > 0) {
            return 1;
        }
        if (got < 0 || cutShort) {
            if (comm_platform::Vanished(handle)) {
                return -1;  // nothing more can come on this handle
            }
            if (got < 0) {
                comm_platform::ClearError(handle);
            }
            // A read that keeps failing, or a driver that keeps ending its
            // waits early, is paced rather than spun on.
            PauseMs(1);
        }
        if (waitMs == 0 || TicksSince(deadline, TickCount()) >= 0) {
            return 0;
        }
        cutShort = true;
    }
}

void CCommPort::AwaitQuietLine(Handle handle) {
    m_timedOut = false;
    const uint32_t limit = TickCount() + kQuietLimitMs;
    uint32_t quietAt = m_timedOutAt + kQuietMs;
    char discard[2];
    for (;;) {
        const uint32_t until = TicksSince(quietAt, limit) < 0 ? limit : quietAt;
        if (TicksSince(until, TickCount()) >= 0) {
            return;
        }
        const int got = AwaitByte(handle, discard, until);
        if (got < 0) {
            return;
        }
        if (got > 0) {
            quietAt = TickCount() + kQuietMs;
        }
    }
}

int CCommPort::Write(const char* data, int length) {
    const Handle handle = m_handle.load();
    if (handle == 0) {
        return kCommNoReply;
    }
    if (m_timedOut) {
        AwaitQuietLine(handle);
    }
    comm_platform::PurgeReceive(handle);
    // Whatever still trickles in after the purge (a late reply, noise) goes
    // too, so that the next ReadLine sees only the answer to this command:
    // after each byte thrown away the next is awaited for a moment. Bounded,
    // for a device that talks without pause: the command must still go out.
    char discard[2];
    if (ReadBytes(discard, 1) == 0) {
        const uint32_t start = TickCount();
        while (TicksSince(start, TickCount()) < kDiscardLimitMs &&
               AwaitByte(handle, discard, TickCount() + kTrickleWaitMs) > 0) {
        }
    }
    if (length < 0 || (data == nullptr && length > 0)) {
        return kCommFailed;
    }
    if (!comm_platform::Write(handle, data, length)) {
        comm_platform::ClearError(handle);
        return kCommFailed;
    }
    return kCommDone;
}

int CCommPort::ReadLine(char* buffer, int timeoutMs, int size, int& outLength) {
    outLength = 0;
    if (buffer == nullptr || size < 1) {
        return kCommNoReply;
    }
    buffer[0] = '\0';
    int count = 0;
    bool complete = false;
    const uint32_t start = TickCount();
    const uint32_t deadline = start + static_cast<uint32_t>(timeoutMs);
    while (!complete && TicksSince(start, TickCount()) < timeoutMs) {
        char byte[2];
        // What is waiting is read without a look at the clock, so a device
        // that keeps talking is read up to its newline or a full buffer.
        while (!complete) {
            if (count >= size - 1) {
                complete = true;  // cut here; the rest stays in the driver
                break;
            }
            if (ReadBytes(byte, 1) != 0) {
                break;
            }
            if (byte[0] == '\n') {
                complete = true;
            } else {
                buffer[count++] = byte[0];
            }
        }
        if (complete) {
            break;
        }
        // Then the next byte is awaited, until the time-out at the latest.
        const Handle handle = m_handle.load();
        if (handle == 0) {
            SleepUntil(deadline);  // a closed port waits out its time-out too
            continue;
        }
        const int got = AwaitByte(handle, byte, deadline);
        if (got < 0) {
            break;  // the device has gone
        }
        if (got > 0) {
            if (byte[0] == '\n') {
                complete = true;
            } else {
                buffer[count++] = byte[0];  // room is left: the loop above stopped short of it
            }
        }
    }
    buffer[count] = '\0';
    if (!complete && IsOpen()) {
        m_timedOut = true;
        m_timedOutAt = TickCount();
    }
    if (!complete || buffer[0] == '\0') {
        return kCommNoReply;
    }
    outLength = count;
    return kCommDone;
}

}  // namespace mxt
