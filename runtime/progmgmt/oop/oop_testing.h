// The test class both OOP test files load: ACCOUNT with two methods.
#pragma once

namespace cobexec::testing {

// DEPOSIT (method 0): AMOUNT (4 bytes) and NOTE (6 bytes) by USING 1 and 2,
// RESULT the RETURNING item; BALANCE (1): one local TOTAL of 8 bytes. Item
// descriptors use the kept address kind 3 with their offset in the method's
// buffer.
inline constexpr char kAccountClass[] = R"(
M1:     NOP
M2:     NOP
        .std 3, 0, 4, 16, 4
        .std 3, 4, 6, 16, 6
        .std 3, 10, 2, 16, 2
        .std 3, 0, 8, 16, 8
        .linkdata "AMOUNT", 4
        .oopstd 1
        .linkdata "NOTE", 6
        .oopstd 2
        .linkdata "RESULT", 2
        .oopstd 3
        .localdata "TOTAL", 8
        .oopstd 4
        .method "DEPOSIT", "ACCOUNT", M1, 0, 2, 12
        .mparam 0, 1
        .mparam 1, 2
        .mparam 2, 0xFFFF
        .method "BALANCE", "ACCOUNT", M2, 0xFFFF, 0xFFFF, 0
        .localentry 1, 0, 0, 8
)";

}  // namespace cobexec::testing
