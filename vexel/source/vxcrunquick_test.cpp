// cndxeval decides the common shapes (a field compared with a constant,
// AND and OR of such) without the value stack: every case must give what
// the full evaluation by cndxrun gives, NULL fields and short records
// included.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "vexel/vxatrd.h"
#include "vexel/vxcrun.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Amount (4-byte integer), Status (4-byte fixed string), Price (integer)
// and the null-flag field (Price has null bit 2).
struct Schema {
  Bytes map, names;
  Schema() {
    const struct {
      const char *name;
      UCOUNT kind, len;
    } fields[] = {{"Amount", 51, 4}, {"Status", 144, 4}, {"Price", 51, 4}, {"$NULFLD$", 128, 1}};
    map.resize(sizeof(ConvMap));
    for (auto &f : fields) {
      ConvBlk2 b{f.len, f.kind, 0, 0};
      const auto *p = reinterpret_cast<const unsigned char *>(&b);
      map.insert(map.end(), p, p + sizeof b);
      size_t n = std::strlen(f.name);
      names.push_back(static_cast<unsigned char>(n + 2));
      names.insert(names.end(), f.name, f.name + n + 1);
    }
    ConvMap h{};
    h.align = 1, h.nbrflds = 4, h.nbrblks = 4, h.maplen = static_cast<VRLEN>(map.size());
    std::memcpy(map.data(), &h, sizeof h);
  }
  const ConvMap *mp() const { return reinterpret_cast<const ConvMap *>(map.data()); }
};

Bytes rec(int32_t amount, const char *status, int32_t price, bool price_null) {
  Bytes b(13, 0);
  std::memcpy(b.data(), &amount, 4);
  std::memcpy(b.data() + 4, status, std::strlen(status));
  std::memcpy(b.data() + 8, &price, 4);
  b[12] = price_null ? 1 << 2 : 0;
  return b;
}

class VxCrunQuick : public ::testing::Test {
 protected:
  void TearDown() override { vxThrdTerm(); }
  Schema s_;
};

TEST_F(VxCrunQuick, TheQuickShapesAgreeWithTheFullEvaluation) {
  const char *const kTexts[] = {
      "Amount >= 1000 AND Status <> \"X\"", "Amount < 5 OR Status = \"AB\"", "Price > 10",
      "Price <= 10", "Price <> 10", "Status = \"AB  \"", "Status > \"A\"", "Amount = 1000",
      "Status <> \"X\" AND Price > 1", "Price > 1 OR Amount > 0"};
  const Bytes kRecs[] = {rec(1000, "AB", 20, false), rec(999, "X", 5, false), rec(1500, "X", 0, true),
                         rec(3, "AB", 11, true), rec(-7, "", 10, false)};
  vxgvars *g = vxThrdGet();
  for (const char *text : kTexts) {
    pTREE t = nullptr;
    ASSERT_EQ(vxcxparse(s_.mp(), s_.names.data(), text, static_cast<int32_t>(std::strlen(text) + 1), &t), 0)
        << text;
    for (size_t i = 0; i < sizeof kRecs / sizeof kRecs[0]; i++) {
      for (int32_t len : {13, 6}) {  // whole, and cut inside Status
        SCOPED_TRACE(std::string(text) + " record " + std::to_string(i) + " length " + std::to_string(len));
        const Bytes &r = kRecs[i];
        int32_t full = cndxrun(t, r.data(), s_.mp(), len, len, g);
        int64_t v = 0;
        if (!full) runPopInteger(&v, g);
        while (g->svxcidxStkPtr > 0) {
          int64_t drop;
          runPopInteger(&drop, g);
        }
        int want = full == 0 && v != 0;
        EXPECT_EQ(cndxeval(t, r.data(), s_.mp(), len, len), want);
      }
    }
    ptDestroy(t);
  }
}

}  // namespace
