// Reads an extended dialog template (DLGTEMPLATEEX) out of the resources,
// so tests can compare what was compiled with what was meant.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mxt::test {

struct TemplateItem {
    DWORD exStyle = 0;
    DWORD style = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    DWORD id = 0;
    std::wstring windowClass;  // predefined atoms given by name ("Button")
    std::wstring title;        // an ordinal title as "#<number>"
};

struct DialogTemplate {
    DWORD exStyle = 0;
    DWORD style = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    std::wstring caption;
    WORD pointSize = 0;
    std::wstring typeface;
    std::vector<TemplateItem> items;
};

std::optional<DialogTemplate> LoadDialogTemplate(int id);

}  // namespace mxt::test
