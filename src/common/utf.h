// UTF-8 inside the program, UTF-16 only at the Windows W call.
#pragma once

#include <string>
#include <string_view>

namespace mxt {

// Invalid input never throws: unconvertible sequences become U+FFFD.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

}  // namespace mxt
