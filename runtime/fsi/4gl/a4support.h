// The relational interface's shared helpers inside this folder; the
// routines themselves are declared in cobexec/xfd.h.
#pragma once

#include "cobexec/xfd.h"
#include "kelmo/handle.h"

namespace a4 {

// Change routine of 4GL_DB_MAP (the directory-to-database map).
void *set_db_map(const char *name, AHandle value, long number, int show);

// Name case of field names: 0 lower, 1 upper, 2 as written.
enum NameCase { kLower = 0, kUpper = 1, kUnchanged = 2 };
NameCase name_case();
// Reads 4GL_COLUMN_CASE into the mode (the reader, at the start of a call).
void load_name_case();

// 4GL_FULL_DATA_TEST, bound to the variable by A4Init.
extern unsigned char full_data_test;

// Compares two signed digit strings of length characters ("+" or "-", then
// digits) as numbers: -1, 0 or 1.
int compare_digits(const char *a, const char *b, int length);

// The runtime's numeric data type codes, for which conditions compare
// numbers instead of bytes.
inline bool numeric_type(int t) {
  return (t >= 1 && t <= 14) || t == 23 || (t >= 30 && t <= 33) || (t >= 35 && t <= 39);
}

}  // namespace a4
