// The support routines handed by name to every file system that takes
// them (slot 25), in the order they are handed over.
#pragma once

namespace fsi {

struct Procedure {
  const char *name;
  void *routine;
};
constexpr int kProcedureCount = 40;
extern const Procedure kProcedures[kProcedureCount];

}  // namespace fsi
