// CDlgVersion: the About box (dialog 130). Shows "MXT-52 Controller Ver"
// with the program's version appended, the environment library's version,
// and the maker's web and support addresses in two read-only edits. Build a
// new object for every showing; any way out of it (close button, Enter,
// Escape, close box) just ends it.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "mxt52_version.h"
#include "ui/dialog.h"
#include "ui/window.h"

namespace mxt {

class CDlgVersion : public Dialog {
public:
    // Fills `buffer` (`size` bytes) with the environment library's version
    // text, as qln_VerNumGet does; its result is not looked at.
    using LibraryVersionFn = std::function<int(char* buffer, int size)>;

    static constexpr char kProgramVersion[] = MXT_VERSION_TEXT;
    static constexpr char kWebAddress[] = "https://www.vornak.example/";
    static constexpr char kSupportAddress[] = "support@vornak.example";

    explicit CDlgVersion(HWND parent = nullptr);

    // Where every About box reads the library's version text from; the
    // program sets it once at start. Unset: the text is empty.
    static void SetLibraryVersionSource(LibraryVersionFn source);

    std::string m_webAddress;
    std::string m_supportAddress;
    Static m_libraryVersionLabel;

protected:
    void DoDataExchange(DataExchange& exchange) override;
    bool OnInitDialog() override;
    bool OnCommand(int id, int notifyCode, HWND control) override;
};

}  // namespace mxt
