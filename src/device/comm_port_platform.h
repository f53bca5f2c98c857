// What CCommPort needs of the operating system, one small call each. The
// portable rules (framing, discard-before-write, time-outs, result codes) live
// in comm_port.cpp; comm_port_win32.cpp and comm_port_posix.cpp implement
// these calls. Every call takes an open handle (never 0).
#pragma once

#include "device/comm_port.h"

namespace mxt {
namespace comm_platform {

using Handle = CCommPort::Handle;

// Opens port `params.port` (already range-checked) exclusively and applies
// the line settings with RTS and DTR low. 0 on failure, nothing left open.
Handle Open(const CommParams& params);
void Close(Handle handle);

// Drives RTS and DTR (non-zero = high). Failures are not reported.
void SetLines(Handle handle, int rts, int dtr);

// Bytes waiting in the receive queue; also clears the port's error state.
// 0 when the status cannot be read (a vanished port has nothing waiting).
long BytesWaiting(Handle handle);
// Bytes still queued for sending; 0 when unknown.
long BytesQueuedOut(Handle handle);
// True when the device behind the handle is gone (hang-up, removed adapter).
bool Vanished(Handle handle);
// Clears the port's error state after a failed read or write.
void ClearError(Handle handle);

// Discards what the driver has received so far.
void PurgeReceive(Handle handle);

// Reads up to n bytes of what the driver already holds, without waiting;
// returns the count read (0 when nothing was there), or -1 on failure.
int Read(Handle handle, char* buffer, int n);
// Reads one byte, sleeping until it comes or `timeoutMs` has passed (0: only
// a byte that is already there). 1 with the byte, 0 when none came, -1 on
// failure (the device gone, a line error). The wait ends on the byte's
// arrival, not on a timer tick.
int ReadWithin(Handle handle, char* byte, int32_t timeoutMs);
// Writes `length` bytes. False on failure.
bool Write(Handle handle, const char* data, int length);

}  // namespace comm_platform
}  // namespace mxt
