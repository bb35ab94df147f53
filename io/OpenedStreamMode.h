#pragma once

// What the loaded source holds.
enum OpenedStreamMode : int {
    NOTHING_IS_LOADED = 0,
    FILE_IS_LOADED = 1,
    FILES_ARE_LOADED = 2,
    AVI_IS_LOADED = 3,
    SER_IS_LOADED = 4,
};
