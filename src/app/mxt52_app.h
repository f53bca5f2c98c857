// CMXT52App: one copy of the program at a time, running the main dialog.
#pragma once

namespace mxt {

class CMXT52App {
public:
    // Runs the program; returns false in every case (the program then ends).
    bool InitInstance();
};

}  // namespace mxt
