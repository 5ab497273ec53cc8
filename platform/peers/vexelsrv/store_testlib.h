// The store's tests' file definitions: an IFIL packed as the client sends
// it and read back as the store keeps it.
#ifndef VEXELSRV_STORE_TESTLIB_H
#define VEXELSRV_STORE_TESTLIB_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "store.h"
#include "vexel/vxifil.h"

namespace vexelsrv {

// The definition of f (its name in *name when asked); a failed packing or
// reading is a test failure and gives an empty definition.
inline FileDef def_of(IFIL &f, std::string *name = nullptr) {
  VRLEN len = 0;
  void *b = cptifilx(&f, nullptr, &len, nullptr, nullptr, nullptr, 0, nullptr, 4);
  FileDef d;
  std::string n;
  EXPECT_TRUE(b && def_from_packed(Bytes((unsigned char *)b, (unsigned char *)b + len), d, n));
  free(b);
  if (name) *name = n;
  return d;
}

}  // namespace vexelsrv

#endif
