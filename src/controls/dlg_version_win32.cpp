#include "controls/dlg_version.h"

#include <utility>

#include "common/utf.h"
#include "resources/resource.h"

namespace mxt {

namespace {

CDlgVersion::LibraryVersionFn& Source() {
    static CDlgVersion::LibraryVersionFn source;
    return source;
}

constexpr char kLibraryLabel[] = "Quillon.DLL Ver";
constexpr int kTextBuffer = 256;

}  // namespace

CDlgVersion::CDlgVersion(HWND parent) : Dialog(IDD_VERSION, parent) {}

void CDlgVersion::SetLibraryVersionSource(LibraryVersionFn source) {
    Source() = std::move(source);
}

void CDlgVersion::DoDataExchange(DataExchange& exchange) {
    exchange.Text(IDC_EDIT_WEB_ADDRESS, m_webAddress);
    exchange.Text(IDC_EDIT_SUPPORT_ADDRESS, m_supportAddress);
    exchange.Bind(IDC_STATIC_LIBRARY_VERSION, m_libraryVersionLabel);
}

bool CDlgVersion::OnInitDialog() {
    Dialog::OnInitDialog();

    // The template's text each time (a new window per showing), so the
    // version is appended exactly once.
    // At most 255 characters of it, as the label's buffer holds.
    Window product = GetItem(IDC_STATIC_PRODUCT);
    wchar_t current[kTextBuffer] = {};
    GetWindowTextW(product.hwnd(), current, kTextBuffer);
    product.SetText(Narrow(current) + kProgramVersion);

    char version[kTextBuffer];
    version[0] = '\0';
    if (Source()) {
        Source()(version, kTextBuffer);
    }
    version[kTextBuffer - 1] = '\0';  // whatever the library left there
    m_libraryVersionLabel.SetText(std::string(kLibraryLabel) + version);

    m_webAddress = kWebAddress;
    m_supportAddress = kSupportAddress;
    UpdateData(false);
    return true;
}

bool CDlgVersion::OnCommand(int id, int notifyCode, HWND control) {
    if (id == IDC_VERSION_CLOSE && notifyCode == BN_CLICKED) {
        EndDialog(0);
        return true;
    }
    return Dialog::OnCommand(id, notifyCode, control);
}

}  // namespace mxt
