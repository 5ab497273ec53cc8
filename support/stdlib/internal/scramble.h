// Inside view of the password scramblers: the clock that seeds the shuffled
// password field, replaceable by tests, and the key phrase in force.
#pragma once

namespace kelmo {

// Seconds for the seed of Ashufflepass; null returns to time().
void set_scramble_clock(long (*now)());

// The key phrase of ASAFPassword: the setting A_SCRAMBLE_PHRASE, else the
// built-in default that every program of the system shares. Never traced.
const char *scramble_phrase();

}  // namespace kelmo
