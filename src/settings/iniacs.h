// Integer settings in an INI file.
//
// The program uses the direct mode only (LoadSettings names the file with
// mode 0): each change reaches the disk at once, whole or not at all, in the
// file's own encoding and with the profile-file rules a hand-edited file
// needs, so a crash never costs more than the change under way. The buffered
// mode writes nothing until the object goes and then the whole file from its
// loaded lines, so a crash loses every change; it stays for callers that name
// it. Each mode is its own class (iniacs_direct.h, iniacs_buffered.h); this
// one keeps the interface and picks between them.
//
// Two modes of writing, chosen by SetFile:
//   direct (mode 0)     every WriteInt goes to the file at once: the file is
//                       read, the key line set (profile_text.h gives the
//                       format and its rules) and the file replaced
//                       (settings_storage.h says how). Lines end in CR LF;
//                       the file keeps its encoding (profile_encoding.h).
//   buffered (other)    the first write loads the file's lines into m_lines,
//                       every write edits them, and the object writes them all
//                       back when it is destroyed. Headers and keys are found
//                       by their first bytes, exactly (FindKey).
// Reading always goes to the file, in both modes, with the direct mode's
// rules; a buffered write is therefore not seen by ReadInt until the object
// is destroyed. Buffered mode's lines are the file's bytes as they stand.
//
// Results: ReadInt gives -1 for a missing file, section or key (and for the
// values ParseProfileInt takes as missing). WriteInt, WriteBuffered,
// LoadBuffer and EndBatch give 1 for done and 0 for not done; a write that
// is not done leaves the file as it was. Nothing here throws.
//
// BeginBatch/EndBatch let many reads and writes share one copy of the file in
// direct mode: it is read once, and the writes reach the disk together, in
// one replacement, whole or not at all. LoadSettings and SaveSettings each
// run as one batch.
//
// A file another program holds without sharing it is tried again for a while
// (SetBusyRetry), pausing the calling thread meanwhile.
//
// One thread uses an object at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "settings/iniacs_buffered.h"
#include "settings/iniacs_direct.h"
#include "settings/settings_storage.h"

namespace mxt {

class iniacs {
public:
    iniacs();  // the files of this machine
    explicit iniacs(SettingsStorage& storage);
    virtual ~iniacs();
    iniacs(const iniacs&) = delete;
    iniacs& operator=(const iniacs&) = delete;

    // Names the file and the mode (0 direct, anything else buffered). Lines
    // loaded for another file or mode are written back to that file first and
    // dropped, so they can never land in the wrong file; an open update is
    // committed.
    void SetFile(const std::string& path, int mode);

    int32_t ReadInt(const std::string& section, const std::string& key);
    // Texts (iniacs_text.cpp), with the direct mode's rules as ReadInt and
    // WriteInt: ReadText gives nothing for a missing file, section or key;
    // WriteText gives 1 done, 0 not (also for a text with CR, LF or NUL).
    std::optional<std::string> ReadText(const std::string& section, const std::string& key);
    int WriteText(const std::string& section, const std::string& key, const std::string& text);

    // Stores `value` in decimal ("%d"). Direct mode: 1 when the file now holds
    // it (or the write joined an open update), 0 when the file could not be
    // read or replaced or a name cannot be stored (in a UTF-16 file: a name
    // that is not UTF-8). Buffered mode: WriteBuffered.
    int WriteInt(const std::string& section, const std::string& key, int32_t value);

    // Buffered mode's write: loads the lines at the first call, replaces the
    // key's line where it stands, or inserts it before the next header of its
    // section, or appends "[section]" and the key line at the end. 1 when the
    // lines changed; 0 when the file cannot be loaded (the next write tries
    // again) or a text holds CR, LF or NUL, or the key is empty.
    int WriteBuffered(const std::string& section, const std::string& key, const std::string& text);

    // Looks `key` up in m_lines. Returns 1 when a line begins with
    // "[section]", else 0. With the section found, `index` is the first line
    // after it that begins with `key` (found = 1), or else the next line
    // beginning with "[" or the number of lines (found = 0). Without the
    // section, index is -1 and found 0. An empty key matches any line.
    int FindKey(const std::string& section, const std::string& key, int& index, int& found) const;

    // Reads the file into m_lines (CR LF and LF end a line; a last line
    // without an end counts), creating it empty when missing. 0 when it
    // cannot be opened for reading and writing.
    int LoadBuffer();

    // Writes m_lines back, each line ended by CR LF, replacing the file
    // atomically. A failure keeps the old file and is not reported.
    void SaveBuffer();

    // Direct mode: from BeginBatch on, reads and writes work on one copy of
    // the file, read at the first of them; EndBatch puts the copy in place
    // when a write changed it, in one replacement (1 done or nothing to do,
    // 0 the file is unchanged). Writes return 1 when they changed the copy.
    // Buffered mode writes at destruction anyway: there both do nothing
    // (EndBatch gives 1). A batch still open at destruction is ended.
    void BeginBatch();
    int EndBatch();
    // Direct mode: true when the last batch found the file there but could
    // not read it (held by another program without sharing, no access).
    bool LastBatchUnreadable() const { return m_direct.LastBatchUnreadable(); }

    // How long a read or a replacement of the file that another program
    // blocks is tried again, in milliseconds, each; 0 (the default) tries
    // once.
    void SetBusyRetry(int32_t ms) { m_direct.SetBusyRetry(ms); }

    const std::string& Path() const { return m_path; }
    int Buffered() const { return m_buffered; }
    int Loaded() const { return m_buffer.Loaded(); }
    const std::vector<std::string>& Lines() const { return m_buffer.Lines(); }

private:
    std::string m_path;
    int m_buffered = 0;
    IniDirectFile m_direct;
    IniBufferedLines m_buffer;
};

}  // namespace mxt
