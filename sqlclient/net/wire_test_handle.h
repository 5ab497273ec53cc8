// A network handle for the record tests: an error word, a heap whose
// allocations it counts and frees, and the end of the body under test.
#ifndef VXSQL_NET_WIRE_TEST_HANDLE_H
#define VXSQL_NET_WIRE_TEST_HANDLE_H

#include <stdlib.h>

#include <vector>

#include "sqlclient/internal/net_handle.h"

namespace vxsql_test {

class TestHandle : public dnw_hdl_t {
 public:
  explicit TestHandle(const char *end = nullptr) : end_(end) {}
  ~TestHandle() override {
    for (void *p : blocks_) free(p);
  }
  int32_t error() const override { return error_; }
  void set_error(int32_t code) override { error_ = code; }
  void *dsn_alloc(size_t bytes) override {
    if (fail_alloc_) return nullptr;
    void *p = calloc(1, bytes ? bytes : 1);
    blocks_.push_back(p);
    return p;
  }
  void dsn_free(void *p) override {
    for (void *&b : blocks_)
      if (b == p) {
        free(b);
        b = nullptr;
      }
  }
  void reset_da_ptrs() override { ++resets_; }
  const char *body_end() const override { return end_; }
  int protocol_level() const override { return level_; }
  int level_ = 1400;

  void set_end(const char *end) { end_ = end; }
  void clear() { error_ = 0; }
  int32_t error_ = 0;
  bool fail_alloc_ = false;
  int resets_ = 0;

 private:
  const char *end_;
  std::vector<void *> blocks_;
};

}  // namespace vxsql_test

#endif
