/*
 * Turns the raw bytes of a settings file into UTF-8 text and back, choosing the conversion by the
 * mark at the front. Decoding strips the mark and, for UTF-16, joins surrogate pairs into code
 * points; encoding takes the text apart again and puts the mark back. IsEncodable and
 * EncodeProfileText share one walk, ToUtf16Le, so they agree on what is refused. Nothing is
 * remembered between calls, so the caller has to carry the detected encoding from reading to
 * writing.
 */
#include "settings/profile_encoding.h"

#include <cstdint>

namespace mxt {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";

bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Expects cp no greater than 0x10FFFF and does not single out surrogates: 0xD800 takes the
// three-byte branch and becomes ED A0 80. U+20AC takes the same branch and gives E2 82 AC.
void AppendUtf8(uint32_t cp, std::string& out) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

void AppendUnit(uint32_t unit, std::string& out) {
    out.push_back(static_cast<char>(unit & 0xFF));
    out.push_back(static_cast<char>(unit >> 8));
}

// The code point of the UTF-8 sequence at text[i], advancing i past it; false
// for anything malformed (overlong forms, beyond U+10FFFF, cut short).
// Surrogate code points (ED A0..BF xx) are accepted: Decode makes them for
// lone surrogates.
bool NextCodePoint(std::string_view text, size_t& i, uint32_t& cp) {
    // The caller guarantees i < text.size(). The cast matters where char is signed: a byte such as
    // 0xC3 would otherwise compare as negative.
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        cp = lead;
        i += 1;
        return true;
    }
    size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // C0 and C1 are left out because they could only begin overlong forms of ASCII; like stray
    // continuation bytes, they end in the refusal below.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
        // After E0 a second byte below A0 would be overlong: E0 A0 80 is U+0800, the first code
        // point that needs three bytes.
        low = lead == 0xE0 ? 0xA0 : 0x80;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
        // The same bound for four bytes: F0 90 80 80 is U+10000. The upper bound after F4 stops at
        // F4 8F BF BF, which is U+10FFFF.
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return false;
    }
    // Has to come before the second byte is read, or a sequence cut short would be read past the
    // end of the view.
    if (text.size() - i < length) {
        return false;
    }
    const unsigned char second = byte(i + 1);
    if (second < low || second > high) {
        return false;
    }
    for (size_t k = 1; k < length; ++k) {
        if (!IsContinuation(byte(i + k))) {
            return false;
        }
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    i += length;
    return true;
}

// Appends the UTF-16 units of `text` to `out` (when given); false for text
// that is not UTF-8. A lead surrogate written on its own followed by a trail
// surrogate written on its own is refused too: the pair would read back as
// one other character, so the text would not be found again.
bool ToUtf16Le(std::string_view text, std::string* out) {
    size_t i = 0;
    uint32_t cp = 0;
    bool afterLead = false;
    while (i < text.size()) {
        if (!NextCodePoint(text, i, cp)) {
            return false;
        }
        // For example, ED A0 BD ED B8 80 would be written as D83D DE00, which reads back as
        // U+1F600.
        if (afterLead && cp >= 0xDC00 && cp <= 0xDFFF) {
            return false;
        }
        afterLead = cp >= 0xD800 && cp <= 0xDBFF;
        if (out == nullptr) {
            continue;
        }
        // U+1F600 less 0x10000 is 0xF600; its upper bits 0x3D give D83D and its lower ten bits
        // 0x200 give DE00.
        if (cp >= 0x10000) {
            AppendUnit(0xD800 + ((cp - 0x10000) >> 10), *out);
            AppendUnit(0xDC00 + ((cp - 0x10000) & 0x3FF), *out);
        } else {
            AppendUnit(cp, *out);
        }
    }
    return true;
}

}  // namespace

ProfileEncoding DetectProfileEncoding(std::string_view raw) {
    // substr shortens its count to what is there, so empty or very short input just compares
    // unequal.
    if (raw.substr(0, kUtf8Mark.size()) == kUtf8Mark) {
        return ProfileEncoding::kUtf8Mark;
    }
    if (raw.substr(0, kUtf16LeMark.size()) == kUtf16LeMark) {
        return ProfileEncoding::kUtf16LeMark;
    }
    return ProfileEncoding::kBytes;
}

std::string DecodeProfileText(std::string_view raw, ProfileEncoding encoding) {
    switch (encoding) {
        case ProfileEncoding::kBytes:
            return std::string(raw);
        case ProfileEncoding::kUtf8Mark:
            // Needs raw to begin with the mark, as it does when the encoding was detected from
            // these same bytes; removing more than the view holds is undefined.
            raw.remove_prefix(kUtf8Mark.size());
            return std::string(raw);
        case ProfileEncoding::kUtf16LeMark:
            break;
    }
    raw.remove_prefix(kUtf16LeMark.size());
    const size_t units = raw.size() / 2;
    const auto unitAt = [&](size_t k) {
        return static_cast<uint32_t>(static_cast<unsigned char>(raw[2 * k])) |
               static_cast<uint32_t>(static_cast<unsigned char>(raw[2 * k + 1])) << 8;
    };
    std::string text;
    // An upper bound: a two-byte unit becomes at most three bytes, and a surrogate pair stays at
    // four.
    text.reserve(raw.size() + raw.size() / 2);
    for (size_t k = 0; k < units; ++k) {
        uint32_t cp = unitAt(k);
        if (cp >= 0xD800 && cp <= 0xDBFF && k + 1 < units) {
            const uint32_t next = unitAt(k + 1);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (next - 0xDC00);
                // Skips the trail unit just consumed, which would otherwise be written again as a
                // lone surrogate.
                ++k;
            }
        }
        AppendUtf8(cp, text);  // a lone surrogate as its own three bytes
    }
    return text;
}

bool IsEncodable(std::string_view text, ProfileEncoding encoding) {
    return encoding != ProfileEncoding::kUtf16LeMark || ToUtf16Le(text, nullptr);
}

bool EncodeProfileText(std::string_view text, ProfileEncoding encoding, std::string& out) {
    switch (encoding) {
        case ProfileEncoding::kBytes:
            out.assign(text);
            return true;
        case ProfileEncoding::kUtf8Mark:
            out.reserve(kUtf8Mark.size() + text.size());
            out.assign(kUtf8Mark).append(text);
            return true;
        case ProfileEncoding::kUtf16LeMark:
            break;
    }
    std::string bytes;
    // Also an upper bound: no UTF-8 sequence yields more than one unit per byte.
    bytes.reserve(kUtf16LeMark.size() + 2 * text.size());
    bytes.assign(kUtf16LeMark);
    // The walk can fail after some units are already appended, so they go to a local string and
    // reach the caller only by the swap.
    if (!ToUtf16Le(text, &bytes)) {
        return false;
    }
    out.swap(bytes);
    return true;
}

}  // namespace mxt
