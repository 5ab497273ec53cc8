// The two tables between the operand record's type codes and the external
// item types of argument descriptors and data dictionaries.
#include "cobexec/libcall.h"
#include "runtime/internal/operand.h"

const unsigned char Atype_map[OP_TYPE_COUNT] = {0,  0,  16, 16, 18, 19, 16, 22, 20, 22,  // 0-9
                                                16, 17, 22, 22, 10, 10, 1,  14, 2,  4,   // 10-19
                                                7,  12, 6,  6,  3,  5,  9,  23, 34, 8,   // 20-29
                                                11, 13, 24, 25, 26, 0,  27, 28, 29, 32,  // 30-39
                                                33, 35, 36, 37, 38, 39, 40, 41, 42, 43,  // 40-49
                                                44, 40, 40};                             // 50-52

// The unused external codes 15 and 21 read as alphanumeric; the variable
// native binaries 30 and 31 as the native binaries.
const unsigned char Atype_unmap[EXTERNAL_TYPE_COUNT] = {
    0,  16, 18, 24, 19, 25, 22, 20, 29, 26,  // 0-9
    14, 30, 21, 31, 17, 10, 10, 11, 4,  5,   // 10-19
    8,  10, 12, 27, 32, 33, 34, 36, 37, 38,  // 20-29
    31, 17, 39, 40, 28, 41, 42, 43, 44, 45,  // 30-39
    46, 47, 48, 49, 50, 51, 52};             // 40-46
