// The MXT-52's line protocol: identify, set outlets, read one channel, and the
// scaling of a raw level into watts and cost. Every exchange is one Write and
// at most one ReadLine on the given port; the caller makes sure no other
// exchange runs on the port at the same time.
#pragma once

#include <cstdint>
#include <string>

#include "common/product.h"
#include "device/comm_port.h"

namespace mxt {

// How a set-outlets exchange ended. SetNotSent is no reply at all: the
// command never went out, for want of a device to send it to.
enum SetOutcome : int32_t { SetAccepted = 0, SetNoReply = 1, SetWrongReply = 2, SetNotSent = 3 };

// "WHO?\n", a reply starting "MXT-52" within 1000 ms, then "EON\n". 1 or 0.
// With `identity`, an identified device's reply line goes there as it came
// (its printable ASCII, at most kIdentityChars characters).
constexpr int kIdentityChars = 64;
int IdentifyDevice(CCommPort& port, std::string* identity = nullptr);

// "SC%X%X\n" from the six states (non-zero = on), echo + TAB + "OK" expected.
SetOutcome SetOutletStates(CCommPort& port, const int32_t states[kOutletCount]);

// "RC%X\n" for channel 1..6; true with `level` 0..255 when the reply is
// exactly two hexadecimal digits (either case).
bool ReadOutletLevel(CCommPort& port, int channel, int32_t& level);

// The protocol has no sequence numbers, and the device answers in order: a
// reply that missed its time-out still comes, ahead of the answers to later
// commands. These exchanges bring such a line back in step: each drops
// every line before the one only its own command can get, within its
// command's time-out, and so takes over the port's stale replies
// (CCommPort::TakeOverLateReplies). After either fails the line is still out
// of step (CCommPort::AwaitsLateReply).

// "WHO?\n", then lines until one starts with "MXT-52" (1000 ms): 1 or 0. No
// "EON\n" follows: the device is not connected afresh, and this exchange
// never switches an outlet.
int ResyncLine(CCommPort& port);

// ReadOutletLevel when the late reply is a set-outlets one, which is never
// two hexadecimal digits: lines that are no level are dropped.
bool ReadOutletLevelAfterLateSet(CCommPort& port, int channel, int32_t& level);

// SetOutletStates when the late reply is a level, which is never seven
// characters: lines of another length are dropped.
SetOutcome SetOutletStatesAfterLateLevel(CCommPort& port, const int32_t states[kOutletCount]);

// The set-outlets command written while the line could not be brought back
// in step: its reply could not be told from a late one, so none is read
// (SetNoReply, never confirmed) and the port goes on awaiting late replies.
SetOutcome SetOutletStatesUnread(CCommPort& port, const int32_t states[kOutletCount]);

// Hexadecimal digits, last character weight 1; non-digits count as 0.
int32_t HexToInt(const char* text, int32_t count);

// raw * 1000 / 255.
int32_t WattsFromLevel(int32_t raw);
// (raw * unitPrice) * 10 / 255, in tenths of a yen per hour.
int32_t CostFromLevel(int32_t raw, int32_t unitPrice);

}  // namespace mxt
