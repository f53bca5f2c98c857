// The serial line to the MXT-52.
//
// Error contract of this layer, for Write and ReadLine:
//   kCommDone (0)     done
//   kCommFailed (1)   the write failed (Write only)
//   kCommNoReply (99) the port is not open, or no complete line came in time
// Open returns a non-zero handle on success and 0 on failure; SetLines 1/0;
// ReadBytes 0 when exactly n bytes were read, 1 otherwise.
//
// ReadBytes never waits: it reads a byte only when the driver has one. While
// nothing is waiting, ReadLine sleeps until the next byte arrives or its
// time-out comes, whichever is first (no polling in small steps), so a reply
// is taken as it arrives and a silent line costs one wait. Every Write first
// throws away whatever the device sent before, so a reply always belongs to
// the command just written. After a ReadLine that ran out of time, the next Write
// also waits (bounded) until the line has gone quiet: a reply that comes
// after its time-out is thrown away instead of being read as the answer to
// the next command. That wait covers replies a few hundred milliseconds late;
// a caller that must never take a late reply for another, however late, asks
// AwaitsLateReply and brings the line back in step itself with an exchange
// whose answer marks the end of the stale bytes (TakeOverLateReplies).
//
// One object must not be used by two threads at once; callers serialise whole
// exchanges (write + reply) against open, identify and close.
//
// The platform backends live in comm_port_win32.cpp and comm_port_posix.cpp.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace mxt {

enum : int { kCommDone = 0, kCommFailed = 1, kCommNoReply = 99 };

struct CommParams {
    int32_t port;         // COM port number, 1..255
    uint32_t baudRate;    // bit/s
    int32_t dataBits;     // low 8 bits used
    int32_t parity;       // 0 none, 1 odd, other even
    int32_t stopBits;     // 1 one stop bit, other two
    int32_t flowControl;  // 0 none (the only mode used)
};

class CCommPort {
public:
    // Opaque handle: the Windows HANDLE, or on POSIX the descriptor plus one,
    // so that 0 always means closed.
    using Handle = std::intptr_t;

    CCommPort() = default;
    ~CCommPort();
    CCommPort(const CCommPort&) = delete;
    CCommPort& operator=(const CCommPort&) = delete;

    Handle Open(const CommParams& params);
    void Close();
    int SetLines(int rts, int dtr);
    int ReadBytes(char* buffer, int n);  // buffer holds n + 1 bytes
    void PurgeAndDrain();
    int Write(const char* data, int length);
    int ReadLine(char* buffer, int timeoutMs, int size, int& outLength);

    bool IsOpen() const { return m_handle.load() != 0; }
    // True when the port is open but the device behind it has gone (a
    // hang-up, a USB adapter pulled out): nothing will work on this handle
    // again, only a new Open can bring the device back.
    bool Vanished() const;

    // True after a ReadLine that ran out of time, until the next Write: the
    // reply it waited for may still come.
    bool AwaitsLateReply() const { return m_timedOut; }
    // The caller's next exchange drops late replies itself (it reads lines
    // until the one only its own command can get): that Write goes out
    // without waiting for a quiet line.
    void TakeOverLateReplies() { m_timedOut = false; }

private:
    // One byte, awaited until tick `deadline`: 1 with the byte, 0 when none
    // came by then, -1 when the device has gone.
    int AwaitByte(Handle handle, char* byte, uint32_t deadline);
    // Before a write after a time-out: discards input until nothing has come
    // for kQuietMs, at most kQuietLimitMs.
    void AwaitQuietLine(Handle handle);

    std::atomic<Handle> m_handle{0};
    // Used only by the thread that holds the port (see above).
    bool m_timedOut = false;
    uint32_t m_timedOutAt = 0;
};

#if !defined(_WIN32)
// On POSIX a port number names a device through, first match wins: the path
// set here (tests and tools; an empty path removes it), the environment
// variable MXT52_COM<n>, else /dev/ttyS<n-1>.
void SetPosixPortPath(int port, const std::string& path);
std::string PosixPortPath(int port);
#endif

}  // namespace mxt
