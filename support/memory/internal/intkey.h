// The object behind an IntKey handle, for the tests that look at its buckets.
#pragma once

#include "kelmo/hash.h"

namespace kelmo {

struct IntKeyTable {
  int buckets;               // bucket count; keys go to key mod buckets
  AHashTable *hash;          // of {key, value} pairs, buckets 0 to buckets - 1
  AListReleaseFunc release;  // value release callback, may be null
  const char *description;
};

}  // namespace kelmo
