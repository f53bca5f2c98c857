// The encodings a settings file may come in, told by its byte-order mark as
// the Windows profile functions tell them:
//   EF BB BF    UTF-8 with a mark
//   FF FE       UTF-16 little-endian with a mark (what Windows PowerShell 5's
//               ">" and Out-File write)
//   anything    bytes as they stand (ASCII, UTF-8 without a mark, the ANSI
//   else        code page); a new file is written this way
// The engine works on UTF-8 text without the mark; a file is written back in
// the encoding it was read in, mark included.
//
// UTF-16 text becomes UTF-8 losslessly: a lone surrogate is kept as its own
// three-byte sequence (as WTF-8 does), so every line the program does not
// touch goes back unit for unit. A last odd byte, which no UTF-16 reader
// can use, is dropped.
#pragma once

#include <string>
#include <string_view>

namespace mxt {

enum class ProfileEncoding { kBytes, kUtf8Mark, kUtf16LeMark };

ProfileEncoding DetectProfileEncoding(std::string_view raw);

// The file's text as UTF-8, without the byte-order mark.
std::string DecodeProfileText(std::string_view raw, ProfileEncoding encoding);

// Whether `text` can be stored in `encoding`: always for bytes and UTF-8;
// for UTF-16 only well-formed UTF-8, lone surrogates as Decode makes them
// included (but not a lone lead surrogate right before a lone trail one).
bool IsEncodable(std::string_view text, ProfileEncoding encoding);

// The bytes of the file holding `text`, mark included. False, with `out`
// untouched, when the text cannot be stored in that encoding.
bool EncodeProfileText(std::string_view text, ProfileEncoding encoding, std::string& out);

}  // namespace mxt
