// The settings engine on any file content (as bytes, UTF-8 with a mark or
// UTF-16 with a mark) and any section, key and value text, in both modes.
// Besides crashes and sanitizer reports it stops on any broken promise: a
// written value that does not read back, a line of the file lost or changed
// that the write did not aim at, a file that changes its encoding or does not
// go back unit for unit, buffered lines that do not survive the write-back, or
// a number read differently from strtoll.
#include <fuzzer/FuzzedDataProvider.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "settings/iniacs.h"
#include "fuzz_check.h"
#include "settings/profile_encoding.h"
#include "settings/profile_text.h"
#include "settings/settings_storage.h"

namespace {

using mxt::iniacs;
using mxt::StoredRead;

// One file in memory.
class OneFile : public mxt::SettingsStorage {
public:
    bool exists = false;
    std::string content;
    bool failReplace = false;

    StoredRead Read(const std::string&, std::string& out) override {
        if (!exists) {
            return StoredRead::kMissing;
        }
        out = content;
        return StoredRead::kRead;
    }
    bool ReadOrCreate(const std::string&, std::string& out) override {
        exists = true;
        out = content;
        return true;
    }
    mxt::StoreResult Replace(const std::string&, std::string_view data) override {
        if (failReplace) {
            return mxt::StoreResult::kFailed;
        }
        exists = true;
        content.assign(data);
        return mxt::StoreResult::kStored;
    }
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

std::string Trim(const std::string& s) {
    size_t b = 0;
    size_t e = s.size();
    while (b < e && IsBlank(s[b])) {
        ++b;
    }
    while (e > b && IsBlank(s[e - 1])) {
        --e;
    }
    return s.substr(b, e - b);
}

bool IsBlankLine(const std::string& line) {
    for (char c : line) {
        if (!IsBlank(c)) {
            return false;
        }
    }
    return true;
}

bool IsHeaderLine(const std::string& line) {
    const std::string t = Trim(line);
    return !t.empty() && t[0] == '[';
}

mxt::ProfileEncoding EncodingOf(const OneFile& file) {
    return file.exists ? mxt::DetectProfileEncoding(file.content) : mxt::ProfileEncoding::kBytes;
}

// The file's text as the engine sees it.
std::string TextOf(const std::string& raw) {
    return mxt::DecodeProfileText(raw, mxt::DetectProfileEncoding(raw));
}

// The lines of a text whose lines all end in CR LF.
std::vector<std::string> CrLfLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t end = text.find("\r\n", pos);
        CHECK(end != std::string::npos);
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

// `after` is `before` with the line `line` put in: in place of one line, as
// one new line (its position goes to `insertedAt`), or after a new header at
// the end.
void CheckOnlyThisLineChanged(const std::vector<std::string>& before,
                              const std::vector<std::string>& after, const std::string& line,
                              const std::string& header, size_t& insertedAt) {
    insertedAt = SIZE_MAX;
    CHECK(after.size() >= before.size() && after.size() <= before.size() + 2);
    if (after.size() == before.size()) {
        size_t differing = 0;
        for (size_t i = 0; i < after.size(); ++i) {
            if (after[i] != before[i]) {
                ++differing;
                CHECK(after[i] == line);
            }
        }
        CHECK(differing <= 1);
    } else if (after.size() == before.size() + 1) {
        size_t i = 0;
        while (i < before.size() && after[i] == before[i]) {
            ++i;
        }
        CHECK(after[i] == line);
        for (size_t j = i; j < before.size(); ++j) {
            CHECK(after[j + 1] == before[j]);
        }
        insertedAt = i;
    } else {
        for (size_t i = 0; i < before.size(); ++i) {
            CHECK(after[i] == before[i]);
        }
        CHECK(after[before.size()] == header);
        CHECK(after[before.size() + 1] == line);
    }
}

// strtoll as the judge of ParseProfileInt.
int32_t ReferenceNumber(const std::string& value) {
    const std::string t = Trim(value);
    if (t.empty()) {
        return -1;
    }
    const std::string text = t.substr(0, t.find('\0'));
    if (text.empty() || (text[0] != '+' && text[0] != '-' && (text[0] < '0' || text[0] > '9'))) {
        return 0;  // strtoll would skip other white space; the reader does not
    }
    errno = 0;
    char* end = nullptr;
    const long long n = std::strtoll(text.c_str(), &end, 10);
    if (end == text.c_str()) {
        return 0;
    }
    if (errno == ERANGE || n > INT32_MAX || n < INT32_MIN) {
        return -1;
    }
    return static_cast<int32_t>(n);
}

std::string Name(FuzzedDataProvider& in) {
    // Mostly the program's own names, so that the interesting paths are hit.
    static const char* const kNames[] = {"Setting", "Run",       "Com",    "AutoSet",   "Ac1",
                                         "Ac10",    "ac1",       " Run ",  "[Setting]", "",
                                         "Level",   "LevelEdit", "setting"};
    if (in.ConsumeBool()) {
        return kNames[in.ConsumeIntegralInRange<size_t>(0, std::size(kNames) - 1)];
    }
    return in.ConsumeRandomLengthString(24);
}

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(const std::string& a, const std::string& b) {
    const std::string x = Trim(a);
    const std::string y = Trim(b);
    if (x.size() != y.size()) {
        return false;
    }
    for (size_t i = 0; i < x.size(); ++i) {
        if (LowerAscii(x[i]) != LowerAscii(y[i])) {
            return false;
        }
    }
    return true;
}

// Buffered mode's lines of a file: LF ends a line, with one CR before it.
std::vector<std::string> BufferedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string current;
    bool open = false;
    for (char c : text) {
        if (c == '\n') {
            if (!current.empty() && current.back() == '\r') {
                current.pop_back();
            }
            lines.push_back(current);
            current.clear();
            open = false;
        } else {
            current.push_back(c);
            open = true;
        }
    }
    if (open) {
        lines.push_back(current);
    }
    return lines;
}

int32_t ReadFromText(const std::string& text, const std::string& section, const std::string& key) {
    const auto found = mxt::FindProfileValue(text, section, key);
    return found ? mxt::ParseProfileInt(*found) : -1;
}

void Direct(FuzzedDataProvider& in, OneFile& file) {
    if (file.exists) {
        // Whatever decoding gives can be stored again, and goes back to the
        // same bytes (but for the odd last byte of a UTF-16 file).
        const mxt::ProfileEncoding encoding = EncodingOf(file);
        std::string back;
        CHECK(
            mxt::EncodeProfileText(mxt::DecodeProfileText(file.content, encoding), encoding, back));
        const bool oddByte =
            encoding == mxt::ProfileEncoding::kUtf16LeMark && file.content.size() % 2 == 1;
        CHECK(back == (oddByte ? file.content.substr(0, file.content.size() - 1) : file.content));
    }
    iniacs ini(file);
    ini.SetFile("s.ini", 0);
    bool updating = false;
    for (int op = 0; op < 8 && in.remaining_bytes() > 0; ++op) {
        const std::string section = Name(in);
        const std::string key = Name(in);
        file.failReplace = in.ConsumeIntegralInRange<int>(0, 15) == 0;
        switch (in.ConsumeIntegralInRange<int>(0, 3)) {
            case 0: {
                const int32_t read = ini.ReadInt(section, key);
                if (!updating) {
                    CHECK(read ==
                          (file.exists ? ReadFromText(TextOf(file.content), section, key) : -1));
                }
                break;
            }
            case 1: {
                const int32_t value = in.ConsumeIntegral<int32_t>();
                const std::string section2 = Name(in);
                const std::string key2 = Name(in);
                const int32_t other = ini.ReadInt(section2, key2);
                const bool existed = file.exists;
                const std::string before = file.content;
                const mxt::ProfileEncoding encoding = EncodingOf(file);
                const int written = ini.WriteInt(section, key, value);
                if (!mxt::IsStorableSection(section) || !mxt::IsStorableKey(key) ||
                    !mxt::IsEncodable(section, encoding) || !mxt::IsEncodable(key, encoding)) {
                    CHECK(written == 0);
                    CHECK(file.exists == existed && file.content == before);
                    break;
                }
                if (file.failReplace && !updating) {
                    // Refused, unless the file already said so.
                    CHECK(file.content == before);
                    CHECK(written == 0 || ini.ReadInt(section, key) == value);
                    break;
                }
                CHECK(written == 1);
                CHECK(!existed || EncodingOf(file) == encoding);
                CHECK(ini.ReadInt(section, key) == value);
                if (SameName(section, section2) && SameName(key, key2)) {
                    CHECK(ini.ReadInt(section2, key2) == value);
                } else {
                    CHECK(ini.ReadInt(section2, key2) == other);
                }
                if (!updating) {
                    const std::string line = Trim(key) + "=" + std::to_string(value);
                    const std::vector<std::string> after = CrLfLines(TextOf(file.content));
                    size_t at = 0;
                    CheckOnlyThisLineChanged(CrLfLines(mxt::NormalizeLineEnds(TextOf(before))),
                                             after, line, "[" + Trim(section) + "]", at);
                    if (at != SIZE_MAX) {
                        // A new key follows the last non-blank line of its
                        // section: only blank lines lie between it and the
                        // next header.
                        CHECK(at > 0 && !IsBlankLine(after[at - 1]));
                        for (size_t j = at + 1; j < after.size() && !IsHeaderLine(after[j]); ++j) {
                            CHECK(IsBlankLine(after[j]));
                        }
                    }
                    // The same write again changes nothing.
                    const std::string once = file.content;
                    CHECK(ini.WriteInt(section, key, value) == 1);
                    CHECK(file.content == once);
                }
                break;
            }
            case 2:
                ini.BeginBatch();
                updating = true;
                break;
            default: {
                const std::string before = file.content;
                const int committed = ini.EndBatch();
                CHECK(committed == 1 || file.content == before);
                CHECK(committed == 0 || !updating || !file.failReplace || file.content == before);
                updating = false;
                break;
            }
        }
        file.failReplace = false;
    }
}

void Buffered(FuzzedDataProvider& in, OneFile& file) {
    const std::string original = file.content;
    std::vector<std::string> lines;
    bool loaded = false;
    {
        iniacs ini(file);
        ini.SetFile("s.ini", 1);
        for (int op = 0; op < 8 && in.remaining_bytes() > 0; ++op) {
            const std::string section = Name(in);
            const std::string key = Name(in);
            const int kind = in.ConsumeIntegralInRange<int>(0, 2);
            if (kind == 0) {
                int index = 0;
                int found = 0;
                const int result = ini.FindKey(section, key, index, found);
                CHECK(result == 0 ? (index == -1 && found == 0)
                                  : (index >= 0 && index <= static_cast<int>(ini.Lines().size())));
                continue;
            }
            if (kind == 1) {
                // Reading goes to the file, which keeps its old content meanwhile.
                CHECK(ini.ReadInt(section, key) == ReadFromText(TextOf(original), section, key));
                continue;
            }
            const std::string text = in.ConsumeBool()
                                         ? std::to_string(in.ConsumeIntegral<int32_t>())
                                         : in.ConsumeRandomLengthString(16);
            const std::vector<std::string> before =
                ini.Loaded() != 0 ? ini.Lines() : BufferedLines(original);
            if (ini.WriteBuffered(section, key, text) == 0) {
                CHECK(ini.Loaded() == 0 || ini.Lines() == before);
                continue;
            }
            const std::string line = key + "=" + text;
            int index = -1;
            int found = 0;
            CHECK(ini.FindKey(section, key, index, found) == 1);
            CHECK(found == 1 && ini.Lines()[static_cast<size_t>(index)] == line);
            size_t at = 0;
            CheckOnlyThisLineChanged(before, ini.Lines(), line, "[" + section + "]", at);
            if (at != SIZE_MAX) {
                // A new key goes right before the next header, or at the end.
                CHECK(at + 1 == ini.Lines().size() || ini.Lines()[at + 1].rfind('[', 0) == 0);
            }
            CHECK(file.content == original);
        }
        lines = ini.Lines();
        loaded = ini.Loaded() != 0;
    }
    if (!loaded) {
        CHECK(file.content == original);
        return;
    }
    // The write-back holds exactly the lines, each ended by CR LF, and
    // loading it again gives the same lines.
    std::string joined;
    for (const std::string& l : lines) {
        joined += l + "\r\n";
    }
    CHECK(file.content == joined);
    CHECK(BufferedLines(file.content) == lines);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const int mode = in.ConsumeIntegralInRange<int>(0, 2);
    if (mode == 2) {
        // Numbers near the edges of 32 bits, with text around them, or any text.
        static const int64_t kEdges[] = {0, INT32_MAX, INT32_MIN, int64_t{1} << 32, INT64_MAX};
        std::string value;
        if (in.ConsumeBool()) {
            const int64_t edge =
                kEdges[in.ConsumeIntegralInRange<size_t>(0, std::size(kEdges) - 1)];
            const int64_t near = in.ConsumeIntegralInRange<int64_t>(-3, 3);
            const bool flip = in.ConsumeBool();
            const int64_t n = edge > INT64_MAX - 3 ? edge - (near < 0 ? -near : near) : edge + near;
            value = in.ConsumeRandomLengthString(4) + std::to_string(flip ? -n : n) +
                    in.ConsumeRemainingBytesAsString();
        } else {
            value = in.ConsumeRemainingBytesAsString();
        }
        CHECK(mxt::ParseProfileInt(value) == ReferenceNumber(value));
        return 0;
    }
    OneFile file;
    file.exists = in.ConsumeIntegralInRange<int>(0, 7) != 0;
    if (file.exists) {
        switch (in.ConsumeIntegralInRange<int>(0, 3)) {
            case 0:
                file.content = "\xEF\xBB\xBF";
                break;
            case 1: {
                // UTF-16: the fuzzer's bytes as units of their own (so that
                // headers and keys appear) or taken two by two (any unit,
                // surrogates among them).
                file.content = "\xFF\xFE";
                if (in.ConsumeBool()) {
                    for (char c : in.ConsumeRandomLengthString(2048)) {
                        file.content.push_back(c);
                        file.content.push_back('\0');
                    }
                }
                break;
            }
            default:
                break;  // bytes
        }
        file.content += in.ConsumeRandomLengthString(4096);
    }
    if (mode == 0) {
        Direct(in, file);
    } else {
        Buffered(in, file);
    }
    return 0;
}
