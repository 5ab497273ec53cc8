// Test helpers: a file of 40-byte records with three keys, made in a
// scratch directory.
#pragma once

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "keldra/keldra.h"
#include "kelmo/statusw.h"
#include "support/stdlib/internal/tempdir.h"

namespace keldra::testing {

// Key 0: bytes 0-7. Key 1 (duplicates): bytes 8-13. Key 2: bytes 14-19 and
// 30-33 (two segments).
constexpr const char *kKeys = "1,0,8,0,1,1,6,8,2,0,6,14,4,30";
constexpr int kRecSize = 40;

struct Rec {
  char b[kRecSize + 1];
};

// A record from its three key texts (padded with blanks) and a body text.
inline Rec rec(const char *k0, const char *k1, const char *k2, const char *body = "") {
  Rec r;
  std::memset(r.b, ' ', kRecSize);
  r.b[kRecSize] = 0;
  std::memcpy(r.b, k0, std::strlen(k0) < 8 ? std::strlen(k0) : 8);
  std::memcpy(r.b + 8, k1, std::strlen(k1) < 6 ? std::strlen(k1) : 6);
  size_t n2 = std::strlen(k2);
  std::memcpy(r.b + 14, k2, n2 < 6 ? n2 : 6);
  if (n2 > 6) std::memcpy(r.b + 30, k2 + 6, n2 - 6 < 4 ? n2 - 6 : 4);
  size_t nb = std::strlen(body);
  std::memcpy(r.b + 20, body, nb < 10 ? nb : 10);
  return r;
}

inline std::string key0(const char *record) { return std::string(record, 8); }

inline int ferr() { return *Astdlib_f_errno(); }

inline bool make_file(const std::string &path, const char *storage = "0,0,0,0,0",
                      const unsigned char *table = nullptr, const char *keys = kKeys) {
  return k5_make(path.c_str(), "test file", storage, "40,40,3", keys, table) != 0;
}


using Content = std::map<std::string, std::string>;  // key 0 (7 bytes) -> body (10 bytes)

// What a fresh open of a file of records made with rec(k, "G", k, body)
// finds, by key 0 walked and every key read; key 2's walk must meet the
// same records. Empty failure: the content is in `out`.
inline std::string look(const std::string &path, Content &out) {
  void *h = k5_open(path.c_str(), 2, "0,0,0");
  if (!h) return "the open failed with " + std::to_string(ferr());
  if (ferr() != 0 && ferr() != 100) return "the open gave " + std::to_string(ferr());
  std::string failure;
  for (int key : {0, 2}) {
    Content seen;
    Rec r = rec("", "", "");
    std::memset(r.b, 0, 40);
    if (k5_start(h, r.b, key, 0, 1) == 1)
      while (k5_next(h, r.b) == 40) seen[std::string(r.b, 7)] = std::string(r.b + 20, 10);
    if (ferr() != 8) failure = "walk of key " + std::to_string(key) + " ended with " + std::to_string(ferr());
    else if (key == 0) out = seen;
    else if (seen != out) failure = "the walks of keys 0 and 2 differ";
    if (!failure.empty()) break;
  }
  for (const auto &kv : out) {
    if (!failure.empty()) break;
    Rec r = rec(kv.first.c_str(), "", "");
    if (k5_read(h, r.b, 0) != 40 || std::string(r.b + 20, 10) != kv.second) failure = kv.first + " does not read back";
  }
  if (k5_close(h) != 1 && failure.empty()) failure = "the close failed with " + std::to_string(ferr());
  return failure;
}

}  // namespace keldra::testing
