// Test only (recordfs_test.cpp): file systems that record every call into
// one shared log and answer as a script says, for the tests of the table's
// set-up, the choice, the registration, the redirect and the start order.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "cobexec/filesys.h"

namespace fsi::testing {

struct Script {
  std::string label;                        // the log's name for the file system
  std::map<std::string, long> results;      // slot name -> result (default 1)
  std::map<std::string, short> errors;      // error number of a failing slot (default 30)
  std::map<std::string, std::string> messages; // error message of a failing slot
  int inner = 0;                            // what init stores as interface version
  std::string info;                         // the info slot's answer
  unsigned char ability = 3;
};

inline Script named(const std::string &label) {
  Script s;
  s.label = label;
  return s;
}

constexpr int kRecorders = 4;

// "LABEL.slot args" per call, in order.
std::vector<std::string> &call_log();
// Recorder n's script (n < kRecorders), changeable while it is in use.
Script &script(int n);
// A table for recorder n with every slot filled; a test may empty slots of
// its copy. The table must outlive its use in file_table.
FileSystemOps recorder(int n, const Script &s);
// The procedure names recorder n was handed, in order (nulls as "(null)").
std::vector<std::string> &registered(int n);

}  // namespace fsi::testing
