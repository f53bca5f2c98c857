#include "settings/iniacs_direct.h"

#include <new>
#include <optional>
#include <string_view>
#include <utility>

#include "common/tick_clock.h"

namespace mxt {
namespace {

// Between two tries at a file another program holds.
constexpr uint32_t kBusyPauseMs = 50;

bool IsBusy(StoredRead r) {
    return r == StoredRead::kBusy;
}
bool IsBusy(StoreResult r) {
    return r == StoreResult::kBusy;
}

template <typename Attempt>
auto TryWhileBusy(int32_t budgetMs, Attempt attempt) {
    const uint32_t start = TickCount();
    for (;;) {
        const auto result = attempt();
        // The attempt runs at least once, and a budget of 0 means exactly once. The time is
        // checked only after a try, so the last one can come later than the budget: with 120 ms
        // and quick tries, they fall at about 0, 50, 100 and 150 ms.
        if (!IsBusy(result) || TicksSince(start, TickCount()) >= budgetMs) {
            return result;
        }
        PauseMs(kBusyPauseMs);
    }
}

}  // namespace

int32_t IniDirectFile::ReadInt(const std::string& section, const std::string& key) {
    const std::optional<std::string> value = ReadValue(section, key);
    return value ? ParseProfileInt(*value) : -1;
}

StoredRead IniDirectFile::ReadText(std::string& text, ProfileEncoding& encoding) {
    std::string raw;
    const StoredRead read =
        TryWhileBusy(m_busyRetryMs, [&] { return m_storage->Read(m_path, raw); });
    if (read == StoredRead::kRead) {
        encoding = DetectProfileEncoding(raw);
        text =
            encoding == ProfileEncoding::kBytes ? std::move(raw) : DecodeProfileText(raw, encoding);
    } else {
        encoding = ProfileEncoding::kBytes;  // a new file is written as bytes
        text.clear();
    }
    return read;
}

bool IniDirectFile::StoreText(const std::string& text, ProfileEncoding encoding) {
    std::string bytes;
    if (!EncodeProfileText(text, encoding, bytes)) {
        return false;
    }
    return TryWhileBusy(m_busyRetryMs, [&] { return m_storage->Replace(m_path, bytes); }) ==
           StoreResult::kStored;
}

bool IniDirectFile::LoadBatch() {
    if (m_batch == Batch::kOpen) {
        const StoredRead read = ReadText(m_copy, m_encoding);
        m_lastBatchUnreadable = read == StoredRead::kFailed || read == StoredRead::kBusy;
        if (m_lastBatchUnreadable) {
            // Writing now would throw away a file we could not read.
            m_batch = Batch::kFailed;
            return false;
        }
        m_fileExisted = read == StoredRead::kRead;
        m_copyWritable = false;
        m_sectionKnown = false;
        m_batch = Batch::kLoaded;
    }
    return m_batch == Batch::kLoaded;
}

// Reads work on the file as it is; the first write turns the copy into CR LF
// lines, keeping the text as read to compare with at the end.
void IniDirectFile::MakeCopyWritable() {
    if (!m_copyWritable) {
        m_original = std::move(m_copy);
        m_copy = NormalizeLineEnds(m_original);
        m_copyWritable = true;
        // Changing line ends can move every offset, so a section located in the old text must be
        // looked up again.
        m_sectionKnown = false;
    }
}

// Remembers the last section located, so a run of keys from one section searches for its header
// once.
ProfileSection& IniDirectFile::BatchSection(const std::string& section) {
    if (!m_sectionKnown || section != m_sectionName) {
        m_section = LocateProfileSection(m_copy, section);
        m_sectionName = section;
        m_sectionKnown = true;
    }
    return m_section;
}

int IniDirectFile::Write(const std::string& section, const std::string& key,
                         const std::string& text) {
    if (!IsStorableSection(section) || !IsStorableKey(key)) {
        return 0;
    }
    try {
        if (m_batch != Batch::kNone) {
            if (!LoadBatch() || !IsEncodable(section, m_encoding) ||
                !IsEncodable(key, m_encoding)) {
                return 0;
            }
            // Must come before BatchSection, which would otherwise locate the section in text
            // about to be replaced.
            MakeCopyWritable();
            return SetProfileValueIn(m_copy, BatchSection(section), section, key, text) ? 1 : 0;
        }
        std::string read;
        ProfileEncoding encoding;
        const StoredRead result = ReadText(read, encoding);
        if (result == StoredRead::kFailed || result == StoredRead::kBusy ||
            !IsEncodable(section, encoding) || !IsEncodable(key, encoding)) {
            return 0;
        }
        std::string updated = NormalizeLineEnds(read);
        if (!SetProfileValue(updated, section, key, text)) {
            return 0;
        }
        // Compared with the text as read, so a file with bare LF ends is rewritten even when the
        // value is unchanged.
        if (result == StoredRead::kRead && updated == read) {
            return 1;  // the file already says so
        }
        return StoreText(updated, encoding) ? 1 : 0;
    } catch (const std::bad_alloc&) {
        if (m_batch != Batch::kNone) {
            // The copy may be half edited at this point, so the whole batch is given up and the
            // file stays as it was.
            m_batch = Batch::kFailed;
        }
        return 0;
    }
}

void IniDirectFile::BeginBatch() {
    // Batches do not nest: a second call joins the open one, and the first EndBatch closes it.
    if (m_batch == Batch::kNone) {
        m_batch = Batch::kOpen;
    }
}

int IniDirectFile::EndBatch() {
    // The state is reset before anything can fail, so the object leaves the batch whatever the
    // outcome. Without an open batch the result is 1.
    const Batch batch = std::exchange(m_batch, Batch::kNone);
    int result = 1;
    // A batch that only read, or whose writes left the text of an existing file unchanged, skips
    // the replacement and still gives 1.
    if (batch == Batch::kFailed) {
        result = 0;
    } else if (batch == Batch::kLoaded && m_copyWritable &&
               !(m_fileExisted && m_copy == m_original)) {
        try {
            result = StoreText(m_copy, m_encoding) ? 1 : 0;
        } catch (const std::bad_alloc&) {
            result = 0;
        }
    }
    std::string().swap(m_copy);
    std::string().swap(m_original);
    m_sectionKnown = false;
    return result;
}

}  // namespace mxt
