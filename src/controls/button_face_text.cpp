/*
 * Splits the text at spaces and packs the numbers with the first in the lowest byte: "255 128 0"
 * gives 0x000080FF.
 */
#include "controls/button_face_text.h"

#include "common/decimal.h"

namespace mxt {

uint32_t ButtonFaceColourFromText(std::string_view text) {
    const size_t nul = text.find('\0');
    if (nul != std::string_view::npos) {
        text = text.substr(0, nul);
    }
    uint32_t components[3] = {0, 0, 0};
    size_t start = 0;
    for (uint32_t& component : components) {
        if (start > text.size()) {
            break;  // missing field: stays 0
        }
        size_t end = text.find(' ', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        component = static_cast<uint32_t>(ParseLeadingInt(text.substr(start, end - start))) & 0xFFu;
        // After the last field this lies one past the text's size, which ends the loop.
        start = end + 1;
    }
    return components[0] | components[1] << 8 | components[2] << 16;
}

}  // namespace mxt
