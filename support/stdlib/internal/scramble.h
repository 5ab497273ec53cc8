// Inside view of the password scramblers: the clock that seeds the shuffled
// password field, replaceable by tests, and the key phrase in force.
#pragma once

namespace kelmo {

// Seconds for the seed of Ashufflepass; null returns to time().
void set_scramble_clock(long (*now)());

// The key phrase of ASAFPassword: the setting A_SCRAMBLE_PHRASE, else the
// built-in default that every program of the system shares. Never traced.
const char *scramble_phrase();

// Registers A_SCRAMBLE_PHRASE (default: the shared phrase) with the
// configuration store and marks it secret, once the store runs; the first
// use of the phrase does it too. A start-up that loads a configuration file
// calls it first, so that a value from the file is never shown in reports.
void define_scramble_variables();

}  // namespace kelmo
