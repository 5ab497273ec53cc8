// The conditional-index table compiled from a resource (every count and
// text taken inside it), its evaluation by relative index, callback
// filters, the tree printer and the record API's function registration.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
#include "internal/vxappx.h"
}
#include "vexel/vxatrd.h"
#include "vexel/vxcidx.h"
#include "vexel/vxcrun.h"
#include "vexel/vxcrunx.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Qty and Amount, 4-byte integers.
struct Schema {
  Bytes map, names;
  // Builds the map as a header followed by one block per field, and the names as a run of
  // length-prefixed strings.
  Schema() {
    const char *fields[] = {"Qty", "Amount"};
    map.resize(sizeof(ConvMap));
    for (const char *f : fields) {
      ConvBlk2 b{4, 51, 0, 0};
      const auto *p = reinterpret_cast<const unsigned char *>(&b);
      map.insert(map.end(), p, p + sizeof b);
      size_t n = std::strlen(f);
      // The length byte counts itself and the closing zero: "Qty" is stored as 5, Q, t, y, 0 and
      // "Amount" starts with 8.
      names.push_back(static_cast<unsigned char>(n + 2));
      names.insert(names.end(), f, f + n + 1);
    }
    // The header goes in last, over the space reserved at the front, because maplen is known only
    // once the blocks are appended.
    ConvMap h{};
    h.align = 1, h.nbrflds = 2, h.nbrblks = 2, h.maplen = static_cast<VRLEN>(map.size());
    std::memcpy(map.data(), &h, sizeof h);
  }
  // Points into the vector, so it holds only while the Schema lives and map is not resized.
  const ConvMap *mp() const { return reinterpret_cast<const ConvMap *>(map.data()); }
};

// A resource: the counts, an entry per text (relative key, length, kind
// 0), the texts.
Bytes resource(const std::vector<std::pair<int, std::string>> &conds) {
  Bytes r(4, 0);
  // Only the low byte of the static count is set, which suits up to 255 conditions; the dynamic
  // count stays 0.
  r[0] = static_cast<unsigned char>(conds.size());
  for (auto &c : conds) {
    uint16_t rel = static_cast<uint16_t>(c.first), len = static_cast<uint16_t>(c.second.size() + 1);
    unsigned char e[8] = {};
    // Copied in the host's order, which matches the table reader on a little-endian machine.
    std::memcpy(e, &rel, 2);
    std::memcpy(e + 2, &len, 2);
    r.insert(r.end(), e, e + 8);
  }
  for (auto &c : conds) r.insert(r.end(), c.second.c_str(), c.second.c_str() + c.second.size() + 1);
  return r;
}

// Qty at offset 0 and Amount at 4, the 8 bytes that the tests pass as both fixlen and datlen.
Bytes rec(int32_t qty, int32_t amount) {
  Bytes b(8);
  std::memcpy(b.data(), &qty, 4);
  std::memcpy(b.data() + 4, &amount, 4);
  return b;
}

class VxCidx : public ::testing::Test {
 protected:
  // Ends the thread's state after each test, so the next one starts with its own error codes and
  // work area.
  void TearDown() override { vxThrdTerm(); }
  Schema s_;
};

TEST_F(VxCidx, ATableEvaluatesTheConditionOfEachRelativeIndex) {
  Bytes res = resource({{1, "Qty > 5"}, {2, "Amount >= 1000"}});
  CIFIL *t = vxinitcidx(0, res.data(), static_cast<int32_t>(res.size()), s_.mp(), s_.names.data());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->cnumstat, 2);
  struct Case {
    COUNT relkey;
    int32_t qty, amount, want;
  };
  // Values sit on the edges: 5 is not above 5, 1000 meets >= 1000 and 999 does not. Relative key 3
  // is not in the table and gives -598.
  const Case kCases[] = {{1, 7, 0, 1}, {1, 5, 0, 0}, {2, 0, 1000, 1}, {2, 0, 999, 0}, {3, 9, 9, -598}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.relkey);
    Bytes r = rec(c.qty, c.amount);
    EXPECT_EQ(vxevalcidx(t, 0, c.relkey, r.data(), s_.mp(), 8, 8), c.want);
  }
  vxfreecidx(t, VXCNDX_TABLE);
}

// The expression work area freed and its pointer cleared; the next
// evaluation makes a new one.
TEST_F(VxCidx, TheWorkAreaIsFreedAndMadeAgain) {
  Bytes res = resource({{1, "Qty > 5"}});
  CIFIL *t = vxinitcidx(0, res.data(), static_cast<int32_t>(res.size()), s_.mp(), s_.names.data());
  ASSERT_NE(t, nullptr);
  Bytes r = rec(7, 0);
  ASSERT_EQ(vxevalcidx(t, 0, 1, r.data(), s_.mp(), 8, 8), 1);
  vxgvars *g = vxThrdGet();
  // The evaluation above created the work area; without it the free below would prove nothing.
  ASSERT_NE(g->svxcidxStk, nullptr);
  vxfcidxstk(&g->svxcidxStk);
  EXPECT_EQ(g->svxcidxStk, nullptr);
  vxfcidxstk(&g->svxcidxStk);  // nothing left to free
  vxfcidxstk(nullptr);
  EXPECT_EQ(vxevalcidx(t, 0, 1, r.data(), s_.mp(), 8, 8), 1);
  vxfreecidx(t, VXCNDX_TABLE);
}

TEST_F(VxCidx, AResourceAnnouncingMoreThanItHoldsIsRefused) {
  Bytes good = resource({{1, "Qty > 5"}});
  struct Case {
    const char *what;
    Bytes res;
    int16_t want;
  };
  Bytes more_entries = good;
  // Nine entries need 4 + 72 = 76 bytes, while the resource has 4 + 8 + 8 = 20.
  more_entries[0] = 9;  // nine conditions announced, one there
  Bytes long_text = good;
  // Byte 6 is the low byte of the first entry's text length. The text starts at 12, so 60 bytes
  // would end at 72, past 20.
  long_text[6] = 60;  // a text running past the end
  Bytes unended = good;
  // Replaces the closing zero; the length still fits, so only the terminator check can refuse it.
  unended.back() = 'x';
  Bytes bad_text = resource({{1, "Qty >"}});
  const Case kCases[] = {{"more entries than bytes", more_entries, 597},
                         {"a text past the end", long_text, 597},
                         {"a text without its zero", unended, 597},
                         {"a text that does not compile", bad_text, 597},
                         {"shorter than its counts", Bytes(3, 0), 597}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(vxinitcidx(0, c.res.data(), static_cast<int32_t>(c.res.size()), s_.mp(), s_.names.data()),
              nullptr);
    // Each call clears suerr_cod on entry, so the code seen belongs to this case and not the one
    // before.
    EXPECT_EQ(vxThrdGet()->suerr_cod, c.want);
  }
  // The resource is good here; the missing schema alone is refused, with its own code.
  EXPECT_EQ(vxinitcidx(0, good.data(), static_cast<int32_t>(good.size()), nullptr, s_.names.data()), nullptr);
  EXPECT_EQ(vxThrdGet()->suerr_cod, 596);
}

// The resource between byte orders: every entry the counts announce is
// turned, none past the block; a round trip gives it back.
TEST_F(VxCidx, TheOtherByteOrderTurnsEveryEntryInsideTheBlock) {
  Bytes res = resource({{1, "Qty > 5"}, {2, "Amount >= 1000"}});
  // The first entry starts at 4 and its kind at 8, so this sets the lowest byte of the kind.
  // Turned, it must show up at 11.
  res[8] = 1;  // a kind to see the 32-bit word turned
  Bytes out = res;
  ASSERT_EQ(vx_convert_cidx(out.data(), static_cast<int32_t>(out.size()), 2), 0);
  EXPECT_EQ(out[1], 2);  // the static count, most significant byte first
  EXPECT_EQ(out[5], 1);  // first entry's relative key
  EXPECT_EQ(out[11], 1);  // its kind
  EXPECT_EQ(out[13], 2);  // second entry's relative key
  // The second entry takes bytes 12 to 19, so its length is at 14 and 15, low byte now last. It
  // counts the closing zero: 15.
  EXPECT_EQ(out[15], sizeof "Amount >= 1000");
  EXPECT_EQ(std::string(reinterpret_cast<char *>(out.data()) + 20), "Qty > 5");  // texts as they are
  // Mode 1 is the way back, so the block must equal the original byte for byte.
  ASSERT_EQ(vx_convert_cidx(out.data(), static_cast<int32_t>(out.size()), 1), 0);
  EXPECT_EQ(out, res);
  struct Case {
    const char *what;
    Bytes block;
    int32_t mode;
  };
  // The first two blocks announce 3 entries, 28 bytes, in 12: once low byte first for mode 2, once
  // high byte first for mode 1.
  const Case kCases[] = {
      {"counts past the block, leaving", Bytes{3, 0, 0, 0, 1, 0, 2, 0, 0, 0, 0, 0}, 2},
      {"counts past the block, arriving", Bytes{0, 3, 0, 0, 0, 1, 0, 2, 0, 0, 0, 0}, 1},
      {"shorter than the counts", Bytes{0, 0, 0}, 1},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    Bytes b = c.block;
    EXPECT_EQ(vx_convert_cidx(b.data(), static_cast<int32_t>(b.size()), c.mode), -1);
    // In mode 1 the counts are turned before they can be checked, so equality here shows that a
    // refusal turns them back.
    EXPECT_EQ(b, c.block);  // nothing turned
  }
}

TEST_F(VxCidx, CallbackFiltersAreCountedAndEvaluated) {
  // One callback and one ordinary condition, so freeing the table at the end goes through both
  // ways of releasing an expression.
  Bytes res = resource({{1, "@mycheck"}, {2, "Qty > 1"}});
  CIFIL *t = vxinitcidx(0, res.data(), static_cast<int32_t>(res.size()), s_.mp(), s_.names.data());
  ASSERT_NE(t, nullptr);
  // The resource stored kind 0; the leading @ made the parser report a callback, and the table
  // took that over.
  EXPECT_EQ(t->condstat[0]->exptyp, 1);
  EXPECT_EQ(vxclbkinit("f", t, 2), 1);
  EXPECT_EQ(vxclbkinit("f", nullptr, 2), 0);
  EXPECT_EQ(vxclbkinit("f", t, 0), 1);
  Bytes r = rec(1, 1);
  EXPECT_EQ(clbkeval("@mycheck", 1, 0, r.data(), s_.mp(), 8, 8), 1);
  // The result 1 counts only together with a clear error flag.
  EXPECT_EQ(vxThrdGet()->scndxerr, 0);
  vxfreecidx(t, VXCNDX_TABLE);
}

TEST_F(VxCidx, TheTreePrinterWritesOneLinePerNode) {
  // A writable array, because mkdtemp puts the real name over the X's.
  char dir[] = "/tmp/vxptree-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  // The printer writes ptree.txt into the current directory, so the test moves to a fresh one and
  // later returns to the old.
  ASSERT_EQ(chdir(dir), 0);
  pTREE t = nullptr;
  const char text[] = "Qty + 2 > ABS(-3) AND Amount <> \"a~\"";
  // sizeof passes the closing zero as part of the length, as the table compiler does with its
  // texts.
  ASSERT_EQ(vxcxparse(s_.mp(), s_.names.data(), text, sizeof text, &t), 0);
  ptPrint(t);
  ptDestroy(t);
  std::ifstream f("ptree.txt");
  std::stringstream ss;
  ss << f.rdbuf();
  std::string out = ss.str();
  // Looks for single lines and not the whole output, so indentation and the order of nodes are
  // left open. Field 0 is Qty, the first name in the schema.
  EXPECT_NE(out.find(" PT_RECINFO\n"), std::string::npos) << out;
  EXPECT_NE(out.find("PT_FIELD 0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("PT_CONSTANT PT_INTEGER 2\n"), std::string::npos) << out;
  EXPECT_NE(out.find("PT_FUNCTION ABS(1 args)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("PT_CONSTANT PT_TEXT a~\n"), std::string::npos) << out;
  EXPECT_NE(out.find("PT_LOGAND\n"), std::string::npos) << out;
  // rmdir removes only an empty directory, so the file has to go first.
  unlink("ptree.txt");
  ASSERT_EQ(chdir(old), 0);
  rmdir(dir);
}

TEST_F(VxCidx, TheRecordApiRegistrationNeedsASession) {
  // A null session is answered with 4003 even though the function pointer is null too.
  EXPECT_EQ(vxdbAddUserDefFunc(nullptr, "MyFunc", nullptr, 51, nullptr, 0), 4003);
}

}  // namespace
