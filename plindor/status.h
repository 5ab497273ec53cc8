// The status codes the precompile server and client share, and their
// printed form.
#pragma once

#include <string>

namespace plindor {

enum Status {
  kSuccess = 0,
  kInitializationError = 1,
  kArgError = 2,
  kArgFinished = 3,
  kArgContinue = 4,
  kConnectionError = 5,
  kAliasFileError = 6,
  kAliasNotFound = 7,
  kSourceNotFound = 8,
  kErrorFileNotFound = 9,
  kLineDirectiveError = 10,
};

// Two blanks, then the code's name and a line end, or the unknown form.
std::string status_text(int code);

}  // namespace plindor
