// Numbers of the alarm-sound library's interface: ordinals, results, and the
// values the program passes. Plain constants, usable on every platform.
#pragma once

// Ordinals, for GetProcAddress(module, MAKEINTRESOURCEA(n)).
enum {
    kChimetOrdinalOpen = 1,
    kChimetOrdinalClose = 2,
    kChimetOrdinalPlay = 3,
    kChimetOrdinalPrepare = 6
};

// Results of the four calls.
enum {
    kChimetOk = 0,
    kChimetNoFile = 1,       // missing, unreadable or larger than 8 MiB
    kChimetBadWave = 2,      // not a playable PCM RIFF WAVE image
    kChimetBadArgument = 3,  // null address, unknown mode or close value
    kChimetNotOpen = 4,      // no prepared sound, wrong key/path, or handle not open
    kChimetBusy = 5,         // play dropped: the sound is still playing
    kChimetOutputFailed = 6  // the system refused to start the sound
};

// The play mode and close value that the program uses.
enum { kChimetPlayOnce = 1, kChimetCloseAll = 0 };
