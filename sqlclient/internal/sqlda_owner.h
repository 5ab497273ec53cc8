// The library's own layouts of an SQL descriptor area (fetch arrays, the
// direct API's row buffers) and the owners of one area and of one
// statement text buffer.
#ifndef VXSQL_INTERNAL_SQLDA_OWNER_H
#define VXSQL_INTERNAL_SQLDA_OWNER_H

#include <stddef.h>
#include <stdint.h>

#include "vxsql/sqlda.h"

extern "C" {
// Fetch-array buffers for `rows` rows in `buffer` (or, when null, one new
// allocation that the caller frees with fada_dealloc_buffers): 0, 1 when
// they do not fit, -20066.
int fada_alloc_buffers(struct sqlda *area, int size, int rows, void *buffer);
void fada_dealloc_buffers(struct sqlda *area);
// A fetch-array area of n items with the attributes of `source`, laid out
// at the start of `buffer` or, when null, allocated (sqld_free and
// fada_dealloc_buffers free it); 0, 1 when it does not fit, -20066.
int setup_fa_da(void *buffer, int size, int n, int namelen, int rows, const struct sqlda *source,
                struct sqlda **area);
// Direct-API row buffers: 0 or -20001; vxsqlFreeSqldaData frees them.
int vxsqlAllocSqldaData(struct sqlda *area);
void vxsqlFreeSqldaData(struct sqlda *area);
int vxsqlExpandSqldaDataFieldSize(struct sqlda *area, int item, int size);

}

namespace vxsql {

class hm_hdl_t;

// An area of n items with 65-byte names, from `heap` or the C allocator.
// get_sqlda hands it out once; the owner frees it (and, when it owns them,
// its item buffers) when destroyed.
class sql_da_t {
 public:
  sql_da_t(int n, bool owns_buffers, hm_hdl_t *heap);
  ~sql_da_t();
  sql_da_t(const sql_da_t &) = delete;
  sql_da_t &operator=(const sql_da_t &) = delete;
  sqlda *get_sqlda();
  sqlda *get_sqlda_ptr() const { return da_; }

 private:
  hm_hdl_t *heap_;
  sqlda *da_ = nullptr;
  int32_t one_shot_ = 1;
  uint8_t owns_buffers_;
};

class heap_stmt_t {
 public:
  heap_stmt_t() = default;
  explicit heap_stmt_t(size_t size);
  ~heap_stmt_t();
  heap_stmt_t(const heap_stmt_t &) = delete;
  heap_stmt_t &operator=(const heap_stmt_t &) = delete;
  char *get_stmt() const { return stmt_; }

 private:
  char *stmt_ = nullptr;
};

}  // namespace vxsql

#endif
