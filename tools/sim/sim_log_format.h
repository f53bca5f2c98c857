// The simulator's log: one record per line received from the program,
//   <monotonic ms with three decimals> <the line, escaped>
// e.g. "81234.567 RC1". The clock is CLOCK_MONOTONIC, the one behind
// std::chrono::steady_clock, so records compare with the program's ticks.
// The newline that ended the line is not written. Escapes: "\\" for a
// backslash, "\t" "\r" "\n", "\xHH" for any other byte outside 0x20..0x7E.
#pragma once

#include <string>

namespace mxt::sim {

std::string EscapeBytes(const std::string& bytes);
// False on a malformed escape.
bool UnescapeBytes(const std::string& text, std::string& bytes);

std::string FormatLogRecord(double monotonicMs, const std::string& line);
// False when the record is not of the form above.
bool ParseLogRecord(const std::string& record, double& monotonicMs, std::string& line);

// Milliseconds on CLOCK_MONOTONIC, with fractions.
double MonotonicMs();

}  // namespace mxt::sim
