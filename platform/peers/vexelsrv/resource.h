// vexel-standin's resources: blocks a client keeps with a data file, each
// headed by its type and number (two 32-bit words of the connection's
// order) and an 8-byte name, stored in the data file's "res" table.
#ifndef PLATFORM_VEXELSRV_RESOURCE_H
#define PLATFORM_VEXELSRV_RESOURCE_H

#include <cstdint>

#include "store.h"

namespace vexelsrv {

// One resource request (ADDRES, UPDRES, DELRES, ENARES, GETRES) on a data
// file, its words in the connection's order (big: most significant byte
// first).
struct ResRequest {
  int fn = 0, md = 0;
  int32_t sz = 0, ol = 0;
  const Bytes *data = nullptr;
  bool big = false;
  bool writable = true;
};

struct ResAnswer {
  int err = 0;
  int64_t pos = 0;        // the resource's position (GETRES)
  int32_t qbrv = 0;       // the number given (ADDRES)
  int32_t qbsz = -1;      // the whole length (GETRES), -1: the data's
  Bytes out;
};

// Serves one resource request on f; false when fn is no resource call.
bool resource_call(DataFile &f, const ResRequest &q, ResAnswer &a);

}  // namespace vexelsrv

#endif
