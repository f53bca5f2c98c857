// The settings file's text format as the direct mode reads and writes it: the
// Windows profile-file format, implemented by us so that every platform
// behaves the same.
//
//   [Section]        a header: the first non-blank character is "[", the name
//                    runs to the first "]" (blanks around it ignored); a "["
//                    line without "]" ends the section before it and names none
//   Key=Value        a key line: the key runs to the first "=", blanks around
//                    key and value ignored, one pair of enclosing quotes ("" or
//                    '') around the value dropped
//   ; comment        anything else (comments, blank lines, text without "=")
//                    is kept as it stands and never matches a key
//
// Names are compared without regard to ASCII letter case. The first header of
// a section and, inside it, the first line of a key win; later duplicates are
// kept but never read or written. CR LF, LF and a lone CR all end a line. Any
// other byte, NUL included, is ordinary text. The text is the file's as
// profile_encoding.h decodes it (UTF-8, without a byte-order mark).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/decimal.h"

namespace mxt {

// ParseProfileInt, the settings number, lives with the other decimal
// policies in common/decimal.h.

// Whether two names are equal but for ASCII letter case, as the file compares
// its names.
bool ProfileNamesEqual(std::string_view a, std::string_view b);

// Where the first header of a section is and how far its lines go.
struct ProfileSection {
    bool found = false;
    size_t bodyBegin = 0;  // the first line after the header
    size_t end = 0;        // the next header line, or the end of the text
};

// Finds the first header of `section` in one pass over `text`.
ProfileSection LocateProfileSection(std::string_view text, std::string_view section);

// The value of `key` in the first `section` of `text`, or nothing when the
// section or the key is missing. The ...In form looks only at the lines of a
// section located before.
std::optional<std::string_view> FindProfileValue(std::string_view text, std::string_view section,
                                                 std::string_view key);
std::optional<std::string_view> FindProfileValueIn(std::string_view text,
                                                   const ProfileSection& where,
                                                   std::string_view key);

// The same text with every line ended by CR LF (a last line without an end
// gets one). Nothing else changes.
std::string NormalizeLineEnds(std::string_view raw);

// Whether a name can be written so that reading finds it again: no CR, LF or
// NUL; a section without "]"; a key not empty, without "=", not starting with
// "[" or ";" (blanks around names are ignored, as when reading).
bool IsStorableSection(std::string_view section);
bool IsStorableKey(std::string_view key);

// Writes key=value into `text`, which should hold CR LF lines as
// NormalizeLineEnds makes them (a last line without an end gets one first):
//   - the first line of the key in the first header of the section is
//     replaced where it stands;
//   - a missing key goes after the last non-blank line of its section (so a
//     blank line before the next header stays where it is);
//   - a missing section goes at the end, "[section]" then the key line.
// Every other line is kept byte for byte. False, with `text` unchanged, when a
// name is not storable or the value holds CR, LF or NUL.
bool SetProfileValue(std::string& text, std::string_view section, std::string_view key,
                     std::string_view value);

// The same within a section located before (LocateProfileSection on this
// text), which is kept up to date with the edit, so that many writes to one
// section cost one pass over the whole text.
bool SetProfileValueIn(std::string& text, ProfileSection& where, std::string_view section,
                       std::string_view key, std::string_view value);

}  // namespace mxt
