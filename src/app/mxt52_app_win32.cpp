#include "app/mxt52_app.h"

#include <windows.h>

#include "app/chart/mschart1.h"
#include "app/mxt52_dlg.h"
#include "common/start_trace.h"
#include "controls/dlg_version.h"
#include "host/quillon.h"
#include "ui/app.h"

namespace mxt {

bool CMXT52App::InitInstance() {
    // A second copy ends at once, silently; the mutex stays held until the
    // process ends.
    static SingleInstanceMutex instance(AppName());
    if (instance.AlreadyRunning()) {
        return false;
    }
    InitCommonControlsOnce();
    CMschart1::RegisterWindowClass(AppInstance());
    CDlgVersion::SetLibraryVersionSource(
        [](char* buffer, int size) { return qln_VerNumGet(buffer, size); });
    CMXT52Dlg dialog(nullptr);
    dialog.DoModal();
    return false;
}

}  // namespace mxt

namespace {
mxt::CMXT52App theApp;
}

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    mxt::TraceStartStep("process entry");
    theApp.InitInstance();
    return 0;
}
