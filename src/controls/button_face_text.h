// The user's button-face colour as the registry holds it: a text of three
// decimal numbers separated by spaces, red first ("240 240 240").
#pragma once

#include <cstdint>
#include <string_view>

namespace mxt {

// The colour 0x00BBGGRR made from such a text, for texts of any shape:
// - the text ends at its first NUL character;
// - it is split into at most three fields at single space characters (two
//   spaces in a row make an empty field); a field that would start beyond
//   the end of the text is missing;
// - each field converts as atoi does (ParseLeadingInt), a missing or empty
//   field counts as 0, and each component keeps only its low 8 bits.
uint32_t ButtonFaceColourFromText(std::string_view text);

}  // namespace mxt
