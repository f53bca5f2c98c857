// The tray menu's command of each outlet. Outlets 1 and 2 are not next to
// 3..6 in the numbering, so the mapping is this table, not arithmetic.
#pragma once

#include "common/product.h"
#include "resources/resource.h"

namespace mxt {

constexpr unsigned kOutletCommands[kOutletCount] = {ID_MENU_OUTLET1, ID_MENU_OUTLET2,
                                                    ID_MENU_OUTLET3, ID_MENU_OUTLET4,
                                                    ID_MENU_OUTLET5, ID_MENU_OUTLET6};

// The outlet (1..6) a menu command switches; 0 for any other command.
constexpr int OutletOfCommand(int id) {
    for (int i = 0; i < kOutletCount; ++i) {
        if (static_cast<int>(kOutletCommands[i]) == id) {
            return i + 1;
        }
    }
    return 0;
}

}  // namespace mxt
