// vexel-standin's record filters and conditional indexes against the
// engine client, evaluated with libvxlink's expression engine over the
// data file's schema; the client's caches dropped again at the end of a
// transaction that changed a condition.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <string>
#include <vector>

#include "standin_testlib.h"
#include "vexel/vxatrd.h"
#include "vexel/vxbatch.h"
#include "vexel/vxcidx.h"
#include "vexel/vxfile.h"
#include "vexel/vxsegm.h"
#include "vexel/vxsess.h"
#include "vexel/vxtran.h"

namespace {

using standin_test::StandIn;
using Bytes = std::vector<unsigned char>;

constexpr int kRec = 16;

// sales: Code (8 bytes), Amount (4-byte integer), Status (4 bytes); index
// 0 unique on Code, index 1 with duplicates on Status.
struct Sales {
  ISEG s0{0, 8, VXSEG_REGSEG}, s1{12, 4, VXSEG_REGSEG};
  IIDX ix[2]{};
  IFIL f{};
  explicit Sales(const char *name, COUNT mode = 0) {
    ix[0] = IIDX{8, 0, 0, 0, 0, 1, &s0, nullptr, nullptr, nullptr, nullptr};
    ix[1] = IIDX{4, 0, 1, 0, 0, 1, &s1, nullptr, nullptr, nullptr, nullptr};
    f.pfilnam = const_cast<char *>(name);
    f.dfilno = -1;
    f.dreclen = kRec;
    f.dfilmod = mode;
    f.dnumidx = 2;
    f.ix = ix;
    f.tfilno = -1;
  }
};

std::string sale(const char *code, int32_t amount, const char *status) {
  std::string r(kRec, '\0');
  std::memset(&r[0], ' ', 8);
  std::memcpy(&r[0], code, std::strlen(code));
  std::memcpy(&r[8], &amount, 4);
  std::memcpy(&r[12], status, std::strlen(status));
  return r;
}

// The schema the data file keeps (meta rows "schema" and "names").
void keep_schema(const std::string &path) {
  struct Field {
    const char *name;
    int kind, len;
  } fields[] = {{"Code", 144, 8}, {"Amount", 51, 4}, {"Status", 144, 4}};
  Bytes map(sizeof(ConvMap)), names;
  for (const Field &f : fields) {
    ConvBlk2 b{(UCOUNT)f.len, (UCOUNT)f.kind, 0, 0};
    const auto *p = reinterpret_cast<const unsigned char *>(&b);
    map.insert(map.end(), p, p + sizeof b);
    size_t n = std::strlen(f.name);
    names.push_back((unsigned char)(n + 2));
    names.insert(names.end(), f.name, f.name + n + 1);
  }
  ConvMap h{};
  h.align = 1, h.nbrflds = 3, h.nbrblks = 3, h.maplen = (VRLEN)map.size();
  std::memcpy(map.data(), &h, sizeof h);
  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  for (auto &kv : {std::make_pair("schema", &map), std::make_pair("names", &names)}) {
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO meta(k,v) VALUES(?,?)", -1, &s, nullptr);
    sqlite3_bind_text(s, 1, kv.first, -1, SQLITE_STATIC);
    sqlite3_bind_blob(s, 2, kv.second->data(), (int)kv.second->size(), SQLITE_STATIC);
    EXPECT_EQ(sqlite3_step(s), SQLITE_DONE);
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
}

class VxStandInCond : public ::testing::Test {
 protected:
  void SetUp() override {
    name_ = s_.name();
    ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name_.c_str()), 0);
  }
  void TearDown() override {
    STPUSR();
    vxThrdTerm();
  }
  // A set with the records and the schema kept, open again.
  void make(Sales &s, const std::vector<std::string> &recs) {
    ASSERT_EQ(CREIFILX8(&s.f, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
    for (auto r : recs) ASSERT_EQ(ADDREC(s.f.tfilno, &r[0]), 0);
    ASSERT_EQ(CLIFIL(&s.f), 0);
    keep_schema(s_.dir() + "/" + s.f.pfilnam + ".dat");
    ASSERT_EQ(OPNIFIL(&s.f), 0);
  }
  // Codes in the order of file filno from its first record on.
  std::vector<std::string> codes(FILNO filno) {
    std::vector<std::string> out;
    char b[kRec];
    for (int16_t e = FRSREC(filno, b); e == 0; e = NXTREC(filno, b)) {
      std::string c(b, 8);
      out.push_back(c.substr(0, c.find(' ')));
    }
    return out;
  }
  StandIn s_;
  std::string name_;
};

TEST_F(VxStandInCond, AFilterPassesOnlyQualifyingRecordsAndTheEmptyTextRemovesIt) {
  Sales s("sales1");
  make(s, {sale("S1", 500, "A"), sale("S2", 1500, "A"), sale("S3", 999, "X"), sale("S4", 1000, "B"),
           sale("S5", 2000, "X")});
  const FILNO dat = s.f.tfilno;
  ASSERT_EQ(SETFLTR(dat, "Amount >= 1000"), 0);
  EXPECT_EQ(codes(dat), (std::vector<std::string>{"S2", "S4", "S5"}));
  EXPECT_EQ(codes(dat + 1), (std::vector<std::string>{"S2", "S4", "S5"}));  // through an index too
  char b[kRec];
  EXPECT_EQ(EQLREC(dat + 1, const_cast<char *>("S1      "), b), 101);
  ASSERT_EQ(GTEREC(dat + 1, const_cast<char *>("S3      "), b), 0);
  EXPECT_EQ(std::string(b, 2), "S4");
  ASSERT_EQ(SETFLTR(dat, "Amount >= 1000 AND Status <> \"X\""), 0);
  EXPECT_EQ(codes(dat), (std::vector<std::string>{"S2", "S4"}));
  ASSERT_EQ(SETFLTR(dat, ""), 0);
  EXPECT_EQ(codes(dat).size(), 5u);
  EXPECT_EQ(SETFLTR(dat, "Amount >= "), 597);  // does not compile
  EXPECT_EQ(SETFLTR(dat, "Nosuch > 1"), 597);
  EXPECT_EQ(codes(dat).size(), 5u);
}

TEST_F(VxStandInCond, AConditionalIndexHoldsOnlyQualifyingRecords) {
  Sales s("sales2");
  make(s, {sale("S1", 500, "A"), sale("S2", 1500, "X"), sale("S3", 999, "B")});
  const FILNO dat = s.f.tfilno, status = dat + 2;
  ASSERT_EQ(UPDCIDX(status, "Status <> \"X\""), 0);
  EXPECT_EQ(codes(status), (std::vector<std::string>{"S1", "S3"}));
  for (auto r : {sale("S4", 1, "X"), sale("S5", 2, "C")}) ASSERT_EQ(ADDREC(dat, &r[0]), 0);
  EXPECT_EQ(codes(status), (std::vector<std::string>{"S1", "S3", "S5"}));
  // A rewrite moves a record out of the index.
  char b[kRec];
  ASSERT_EQ(EQLREC(dat + 1, const_cast<char *>("S5      "), b), 0);
  std::string x = sale("S5", 2, "X");
  ASSERT_EQ(RWTREC(dat, &x[0]), 0);
  EXPECT_EQ(codes(status), (std::vector<std::string>{"S1", "S3"}));
  // Kept with the file: the resource after a reopen.
  ASSERT_EQ(CLIFIL(&s.f), 0);
  ASSERT_EQ(OPNIFIL(&s.f), 0);
  VRLEN need = GETCRES(s.f.tfilno, 0, nullptr);
  ASSERT_EQ(need, (VRLEN)(4 + 8 + sizeof "Status <> \"X\""));
  std::vector<unsigned char> res((size_t)need);
  ASSERT_EQ(GETCRES(s.f.tfilno, need, res.data()), need);
  EXPECT_EQ(res[0], 1);
  EXPECT_EQ(res[4], 2);  // relative index 2
  EXPECT_EQ(std::string((char *)res.data() + 12), "Status <> \"X\"");
  std::string y = sale("S6", 3, "X");
  ASSERT_EQ(ADDREC(s.f.tfilno, &y[0]), 0);
  EXPECT_EQ(codes(s.f.tfilno + 2), (std::vector<std::string>{"S1", "S3"}));
  // Removed: every record again.
  ASSERT_EQ(UPDCIDX(s.f.tfilno + 2, nullptr), 0);
  EXPECT_EQ(codes(s.f.tfilno + 2).size(), 6u);
  EXPECT_EQ(GETCRES(s.f.tfilno, 0, nullptr), 0);
}

TEST_F(VxStandInCond, AConditionChangedInATransactionIsDroppedAgainAtItsEnd) {
  Sales s("sales3", 0x10);  // transaction-controlled
  make(s, {sale("S1", 5, "A")});
  const FILNO dat = s.f.tfilno, status = dat + 2;
  vxgvars *g = vxThrdGet();
  LOCLAUX *la = static_cast<LOCLAUX *>(g->shauxl);
  auto cache = [&] {  // a table fetched during the transaction
    la[dat].cndx = calloc(1, sizeof(CIFIL));
    la[dat].tflt = VXCNDX_TABLE;
  };
  cache();
  ASSERT_GT(TRANBEG(VXTRN_TRNLOG), 0);
  ASSERT_EQ(UPDCIDX(status, "Amount > 1"), 0);
  EXPECT_EQ(la[dat].cndx, nullptr);  // dropped by the change itself
  EXPECT_TRUE(la[dat].amsk & 0x20000);
  EXPECT_TRUE(la[status].amsk & 0x20000);
  EXPECT_TRUE(g->svxstat2 & 0x1);
  cache();
  EXPECT_EQ(TRANSAV(), 1);
  ASSERT_EQ(TRANRST(-1), 0);
  EXPECT_EQ(la[dat].cndx, nullptr);  // dropped, the marks kept
  EXPECT_TRUE(la[dat].amsk & 0x20000);
  cache();
  ASSERT_EQ(TRANEND(0), 0);
  EXPECT_EQ(la[dat].cndx, nullptr);
  EXPECT_FALSE(la[dat].amsk & 0x20000);
  EXPECT_FALSE(g->svxstat2 & 0x1);
  // Outside a transaction the cache stays until the next change.
  cache();
  ASSERT_GT(TRANBEG(VXTRN_TRNLOG), 0);
  ASSERT_EQ(TRANEND(0), 0);
  EXPECT_NE(la[dat].cndx, nullptr);
}

TEST_F(VxStandInCond, AFileWithoutConditionsIsAskedOnceAndTestParseChecksText) {
  Sales s("sales4");
  make(s, {sale("S1", 5, "A")});
  const FILNO dat = s.f.tfilno;
  auto asked = [&] {
    std::string t = s_.trace();
    size_t n = 0;
    for (size_t at = t.find("fn=4024"); at != std::string::npos; at = t.find("fn=4024", at + 1)) n++;
    return n;
  };
  vxgvars *g = vxThrdGet();
  EXPECT_EQ(vxlfcidxget(dat, g), nullptr);
  EXPECT_EQ(static_cast<LOCLAUX *>(g->shauxl)[dat].cndx, (void *)-1);
  size_t once = asked();
  EXPECT_EQ(vxlfcidxget(dat, g), nullptr);
  EXPECT_EQ(asked(), once);
  EXPECT_EQ(g->suerr_cod, 0);
  int32_t kind = -1;
  EXPECT_EQ(testparse(dat, "1 = 1", nullptr, &kind), 1);
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(testparse(dat, "1 =", nullptr, &kind), 0);
  EXPECT_EQ(g->suerr_cod, 597);
  void *tree = nullptr;
  EXPECT_EQ(testparse(dat, "@mine", &tree, &kind), 1);
  EXPECT_EQ(kind, 1);
  vxfreecidx(tree, kind);
}

TEST_F(VxStandInCond, AStoredResourceSetsItsConditions) {
  Sales s("sales5");
  make(s, {sale("S1", 5, "A"), sale("S2", 50, "B")});
  const FILNO dat = s.f.tfilno;
  const std::string text = "Amount > 10";
  std::vector<unsigned char> res(4 + 8, 0);
  res[0] = 1, res[4] = 2, res[6] = (unsigned char)(text.size() + 1);
  res.insert(res.end(), text.c_str(), text.c_str() + text.size() + 1);
  ASSERT_EQ(PUTCRES(dat, res.data(), (VRLEN)res.size()), 0);
  EXPECT_EQ(codes(dat + 2), (std::vector<std::string>{"S2"}));
  std::vector<unsigned char> back(res.size());
  EXPECT_EQ(GETCRES(dat, (VRLEN)back.size(), back.data()), (VRLEN)res.size());
  EXPECT_EQ(back, res);
  // One announcing a text past its end changes nothing.
  std::vector<unsigned char> bad = res;
  bad[6] = 200;
  EXPECT_EQ(PUTCRES(dat, bad.data(), (VRLEN)bad.size()), 597);
  EXPECT_EQ(codes(dat + 2), (std::vector<std::string>{"S2"}));
}

}  // namespace
