// What an app option slot is and does when its button is pressed. The
// values are the numbers apps send in the options message; numbers above
// NextPage (and below Empty) are kept as they come and make inert slots.
#pragma once

enum class OptionType : int {
    Empty = -1,
    Toggle = 0,
    Trigger = 1,
    ToggleCyan = 2,
    Cycle = 3,
    CycleOff = 4,
    NextPage = 5,
    HeadedCycle = 6,
    HeadedCycleAlt = 7,
};
