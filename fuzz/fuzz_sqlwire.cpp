// The SQL client's reply readers fed arbitrary bodies. The first byte
// picks the reader, the second the byte order; the rest is the body, read
// through a handle that bounds it. Each reader returns a result or an
// error and never reads or writes outside its buffers.
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "sqlclient/internal/heap.h"
#include "sqlclient/internal/net_handle.h"
#include "vxsql/sqlrecords.h"

namespace {

class FuzzHandle : public dnw_hdl_t {
 public:
  explicit FuzzHandle(const char *end) : end_(end) {}
  ~FuzzHandle() override {
    for (void *p : blocks_) free(p);
  }
  int32_t error() const override { return error_; }
  void set_error(int32_t code) override { error_ = code; }
  void *dsn_alloc(size_t bytes) override {
    void *p = calloc(1, bytes ? bytes : 1);
    if (p) blocks_.push_back(p);
    return p;
  }
  void dsn_free(void *) override {}  // freed with the handle
  void reset_da_ptrs() override {}
  const char *body_end() const override { return end_; }
  int protocol_level() const override { return 1400; }

 private:
  int32_t error_ = 0;
  const char *end_;
  std::vector<void *> blocks_;
};

// A client SQLDA of 4 items and 3 rows with buffers for every item.
struct ClientArea {
  sqlda *a;
  std::vector<char> data[4];
  std::vector<int16_t> ind[4];
  ClientArea() {
    a = sqld_alloc(4, 65);
    a->sqld = 4;
    a->sqlarrsz = 3;
    const int types[4] = {4, 1, 6, 26}, lens[4] = {4, 20, 8, 24};
    for (int i = 0; i < 4; ++i) {
      a->sqltype[i] = static_cast<int16_t>(types[i]);
      a->sqllen[i] = lens[i];
      data[i].assign(static_cast<size_t>(lens[i]) * 3, 0);
      ind[i].assign(3, 0);
      a->sqldata[i] = data[i].data();
      a->sqlind[i] = ind[i].data();
    }
  }
  ~ClientArea() { sqld_free(a); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 3) return 0;
  const int which = data[0] % 21;
  const char flag = static_cast<char>(data[1] & 1);
  // A copy of exactly the body, so that the sanitizer sees any overread.
  std::vector<char> body(data + 2, data + size);
  const char *in = body.data();
  FuzzHandle h(in + body.size());
  ClientArea area;
  switch (which) {
    case 0: { tpe_uuid__t u; dsn_umsh_tpe_uuid__t(&h, in, &u, flag); break; }
    case 1: { tm_hdl_t t; dsn_umsh_tm_hdl_t(&h, in, &t, flag); break; }
    case 2: { sql_attachid_t a; dsn_umsh_sql_attachid_t(&h, in, &a, flag); break; }
    case 3: { stmt_t s = nullptr; dsn_umsh_stmt_t(&h, in, &s, flag); break; }
    case 4: { cost_val_t c; dsn_umsh_cost_val_t(&h, in, &c, flag); break; }
    case 5: { sqlca_t ca; tpe_sqlc_clear(&ca); dsn_umsh_sqlca_t(&h, in, &ca, flag); break; }
    case 6: { char buf[64]; adm_info_t a = {0, 0, sizeof buf, buf}; dsn_umsh_adm_info_t(&h, in, &a, flag); break; }
    case 7: {
      alignas(8) unsigned char value[65504 + 8];
      const int type = 1 + static_cast<unsigned char>(body[0]) % 27;
      dsn_umsh_sqltypes(&h, in, value, flag, type, 1);
      break;
    }
    case 8: { insqlda_t a = nullptr; dsn_umsh_insqlda_t(&h, in, &a, flag); break; }
    case 9: { sn_desc_t d = {0, 0, area.a}; dsn_umsh_sn_desc_t(&h, in, &d, flag); break; }
    case 10: { sn_desc2_t d = {0, 0, area.a}; dsn_umsh_sn_desc2_t(&h, in, &d, flag); break; }
    case 11: { sn_fst_t f = {0, 0, 0, area.a}; dsn_umsh_sn_fst_t(&h, in, &f, flag); break; }
    case 12: { sn_fst2_t f = {0, 0, 0, area.a}; dsn_umsh_sn_fst2_t(&h, in, &f, flag); break; }
    case 13: { sn_fst_t f = {0, 0, 0, nullptr}; dsn_umsh_sn_fst_t(&h, in, &f, flag); break; }
    case 14: {
      const char *cur = in;
      int left = static_cast<int>(body.size());
      char dest[66];
      dsn_umsh_charptr(&h, &cur, dest, &left, 65, flag);
      break;
    }
    case 15: { sn_iosqlda_t r = {}; r.da = area.a; dsn_umsh_sn_iosqlda_t(&h, in, &r, flag); break; }
    case 16: { sn_iosqlda_t r = {}; dsn_umsh_sn_iosqlda_t(&h, in, &r, flag); break; }
    case 17: { sn_putdata_t r = {0, 0, nullptr}; dsn_umsh_sn_putdata_t(&h, in, &r, flag); break; }
    case 18: {
      // A get-data reply into a piece buffer the size the client asked for.
      // Exactly the bytes the item's kind and length promise, so that the
      // sanitizer sees a byte written past them.
      const int16_t kinds[4] = {15, 17, 12, 4};
      // The byte-order byte's upper bits pick the kind and the length.
      const int16_t kind = kinds[(data[1] >> 1) & 3];
      const int32_t asked = (data[1] >> 3) % 32;
      const size_t cap = kind == 15 ? asked : kind == 17 ? asked + 1 : kind == 12 ? asked + 4 : std::max(4, asked);
      std::vector<char> piece(cap ? cap : 1);
      sn_dataitem_t it = {0, piece.data(), asked, nullptr, kind};
      sn_getdata_t r = {0, 0, &it};
      dsn_umsh_sn_getdata_t(&h, in, &r, flag);
      break;
    }
    case 19: {
      vxsql::hm_hdl_t heap(1, vxsql::ALLOC_DEFAULT);
      char *text = nullptr;
      void *bytes = nullptr;
      if (data[1] & 2) dsn_umsh_charptr_new(&h, &heap, in, &text, flag);
      else dsn_umsh_binary_new(&h, &heap, in, &bytes, flag);
      break;
    }
    default: { sn_desc_t d = {0, 0, nullptr}; dsn_umsh_sn_desc_t(&h, in, &d, flag); break; }
  }
  return 0;
}
