// The COBOL trigger program that a file's dictionary names: called before an
// indexed record operation and after its success, through the file system's
// trigger_dictionary slot (55).
#pragma once

#include <string>

namespace fsi {

// The record operations that call the trigger, with their codes: before
// ("r", "w", "u", "d") and after ("R", "W", "U", "D").
enum class TriggerOp { kRead = 0, kWrite = 1, kRewrite = 2, kDelete = 3 };

// Calls the trigger before the operation, when the handle's file system has
// slot 55 and the dictionary names a program. length is the size of the
// record area handed over (negative: the dictionary's maximum record size).
// False when the program's status fails the operation: the file error word
// then holds the status as a number.
bool trigger_before(void *handle, TriggerOp op, char *record, int length);
// The same after a successful operation, with the length the operation read
// or wrote (negative: the maximum record size).
bool trigger_after(void *handle, TriggerOp op, char *record, int length);

// Tests: the last call made, as "code name length".
const std::string &last_trigger_call();

}  // namespace fsi
