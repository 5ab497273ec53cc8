// vexel-standin's record filters and conditional indexes against the
// engine client, evaluated with libvxlink's expression engine over the
// data file's schema; the client's caches dropped again at the end of a
// transaction that changed a condition.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "standin_testlib.h"
#include "vexel/vxatrd.h"
#include "vexel/vxbatch.h"
#include "vexel/vxcidx.h"
#include "vexel/vxfile.h"
#include "vexel/vxschema.h"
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

// The schema of a sales file, stored through the client's own call.
int16_t keep_schema(FILNO datno) {
  DATOBJ fields[3] = {};
  fields[0].fsymb = const_cast<char *>("Code"), fields[0].ftype = 144, fields[0].flen = 8;
  fields[1].fsymb = const_cast<char *>("Amount"), fields[1].ftype = 51, fields[1].flen = 4;
  fields[2].fsymb = const_cast<char *>("Status"), fields[2].ftype = 144, fields[2].flen = 4;
  return PUTDODAX(datno, fields, 3, 0);
}

class VxStandInCond : public standin_test::LoggedOn {
 protected:
  // A set with the records and the schema kept, open again.
  void make(Sales &s, const std::vector<std::string> &recs) {
    ASSERT_EQ(CREIFILX8(&s.f, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(keep_schema(s.f.tfilno), 0);
    for (auto r : recs) ASSERT_EQ(ADDREC(s.f.tfilno, &r[0]), 0);
    ASSERT_EQ(CLIFIL(&s.f), 0);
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

// "S" and the number, built without a temporary concatenation.
std::string code_of(int i) {
  std::string c = "S";
  c += std::to_string(i);
  return c;
}

TEST_F(VxStandInCond, ABatchUnderAFilterTakesOnlyQualifyingRecords) {
  Sales s("sales8");
  std::vector<std::string> recs;
  for (int i = 0; i < 40; i++) recs.push_back(sale(code_of(i).c_str(), i * 100, i % 3 ? "A" : "X"));
  make(s, recs);
  const FILNO dat = s.f.tfilno;
  ASSERT_EQ(SETFLTR(dat, "Amount >= 1000 AND Status <> \"X\""), 0);
  // Qualifying: i from 10 to 39 not divisible by 3.
  std::vector<std::string> want;
  for (int i = 10; i < 40; i++)
    if (i % 3) want.push_back(code_of(i));
  struct {
    LONG btotal = 0, bavail = 0, breturn = 0, hi = 0, lo = 0;  // from position 0 on
  } q;
  std::vector<unsigned char> buf(7 * (4 + kRec));  // seven entries a reply
  std::vector<std::string> got;
  for (int16_t e = BATSETX(dat, &q, buf.data(), (VRLEN)buf.size(), 0x390803); e == 0;
       e = BATSETX(dat, &q, buf.data(), (VRLEN)buf.size(), VXBAT_NEXT)) {
    EXPECT_EQ(q.btotal, (LONG)want.size());
    EXPECT_EQ(q.breturn + q.bavail + (LONG)got.size(), (LONG)want.size());
    for (LONG i = 0; i < q.breturn; i++) {
      std::string c((const char *)buf.data() + i * (4 + kRec) + 4, 8);
      got.push_back(c.substr(0, c.find(' ')));
    }
  }
  EXPECT_EQ(got, want);
  // A key-prefix read through the index, and a delete, take the same records.
  PKEYREQ r{};
  r.siglen = 2;
  std::memcpy(r.target, "S1", 2);  // S1, S10 ... S19
  ASSERT_EQ(BATSETX(dat + 1, &r, buf.data(), (VRLEN)buf.size(), 0x200103), 0);
  EXPECT_EQ(r.btotal, 7);  // S10, S11, S13, S14, S16, S17, S19
  PKEYREQ d{};
  d.siglen = 2;
  std::memcpy(d.target, "S2", 2);
  ASSERT_EQ(BATSETX(dat + 1, &d, nullptr, 0, 12292), 0);
  ASSERT_EQ(SETFLTR(dat, ""), 0);
  EXPECT_EQ(DATENT(dat), 40 - 7);  // S20, S22, S23, S25, S26, S28, S29
  char b[kRec];
  EXPECT_EQ(EQLREC(dat + 1, const_cast<char *>("S21     "), b), 0);  // refused by the filter: kept
}

TEST_F(VxStandInCond, AConditionalIndexHoldsOnlyQualifyingRecords) {
  Sales s("sales2");
  make(s, {sale("S1", 500, "A"), sale("S2", 1500, "X"), sale("S3", 999, "B")});
  const FILNO dat = s.f.tfilno, status = dat + 2;
  ASSERT_EQ(UPDCIDX(status, "Status <> \"X\""), 0);
  EXPECT_EQ(codes(status), (std::vector<std::string>{"S1", "S3"}));
  // The client's key assembly reads the same condition from the
  // resource, at the index's relative key number.
  for (auto &c : {std::make_pair(sale("S7", 1, "A"), 4), std::make_pair(sale("S8", 1, "X"), 0)}) {
    std::string r = c.first;
    char key[8];
    EXPECT_EQ(vxasskey(status, &r[0], key, kRec, 0), c.second) << r;
    EXPECT_EQ(vxThrdGet()->sisam_err, 0);
  }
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
  EXPECT_EQ(res[4], 1);  // relative index 1: the second index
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

TEST_F(VxStandInCond, AnAbortTakesBackAConditionAndItsListDropsTheClientsSegments) {
  Sales s("sales6");  // not transaction-controlled: only the server's list drops the cache
  make(s, {sale("S1", 500, "A"), sale("S2", 1500, "X")});
  const FILNO dat = s.f.tfilno, status = dat + 2;
  vxgvars *g = vxThrdGet();
  LOCLFILE *lb = static_cast<LOCLFILE *>(g->shlocl);
  EXPECT_EQ(TRANBAK(0, 0), 0);  // no transaction
  LONG n = TRANBEG(VXTRN_TRNLOG);
  ASSERT_GT(n, 0);
  EXPECT_EQ(TRANBAK(0, 0), n);
  EXPECT_EQ(TRANBAK(3, 0), 0);
  EXPECT_EQ(g->suerr_cod, 116);
  ASSERT_EQ(UPDCIDX(status, "Status <> \"X\""), 0);
  EXPECT_EQ(codes(status), (std::vector<std::string>{"S1"}));
  ASSERT_NE(vxlfsegget(status, 0, nullptr, g), nullptr);
  ASSERT_EQ(TRANABT(), 0);
  EXPECT_EQ(lb[status].lfseg, nullptr);  // the type-2 entry of the list
  EXPECT_EQ(codes(status), (std::vector<std::string>{"S1", "S2"}));
  EXPECT_EQ(GETCRES(dat, 0, nullptr), 0);
  // Committed, the condition stays; the list still names the index.
  ASSERT_GT(TRANBEG(VXTRN_TRNLOG), 0);
  ASSERT_EQ(UPDCIDX(status, "Amount > 1000"), 0);
  ASSERT_NE(vxlfsegget(status, 0, nullptr, g), nullptr);
  ASSERT_EQ(TRANEND(0), 0);
  EXPECT_EQ(lb[status].lfseg, nullptr);
  EXPECT_EQ(codes(status), (std::vector<std::string>{"S2"}));
  // Back to a save point taken before the change.
  ASSERT_GT(TRANBEG(VXTRN_TRNLOG), 0);
  ASSERT_EQ(TRANSAV(), 1);
  ASSERT_EQ(UPDCIDX(status, ""), 0);
  EXPECT_EQ(codes(status).size(), 2u);
  ASSERT_EQ(TRANRST(1), 0);
  EXPECT_EQ(codes(status), (std::vector<std::string>{"S2"}));
  ASSERT_EQ(TRANEND(0), 0);
}

TEST_F(VxStandInCond, ATemporaryIndexKeepsItsConditionInTheClient) {
  Sales s("sales7");
  make(s, {sale("S1", 500, "A"), sale("S2", 1500, "X"), sale("S3", 999, "B")});
  const FILNO dat = s.f.tfilno;
  // One temporary index on Status, with duplicates, without a name.
  ISEG seg{12, 4, VXSEG_REGSEG};
  IIDX ix{4, 0, 1, 0, 0, 1, &seg, nullptr, nullptr, nullptr, nullptr};
  IFIL t{};
  t.dfilno = dat, t.dreclen = kRec, t.dnumidx = 1, t.ix = &ix, t.tfilno = -1;
  vxgvars *g = vxThrdGet();
  ASSERT_NE(vxlfmapget(dat, 0, g), nullptr);  // cached before, fetched again after
  ASSERT_EQ(TMPIIDXX(&t, 0, nullptr, nullptr), 0);
  EXPECT_EQ(static_cast<LOCLFILE *>(g->shlocl)[dat].lfseg, nullptr);
  EXPECT_EQ(t.pfilnam, nullptr);  // the caller's definition as it was
  const FILNO tmp = t.tfilno;
  ASSERT_GT(tmp, dat + 2);
  LOCLAUX *la = static_cast<LOCLAUX *>(g->shauxl);
  EXPECT_TRUE(la[tmp].amsk & 0x20);
  EXPECT_FALSE(la[dat + 2].amsk & 0x20);
  EXPECT_EQ(codes(tmp), (std::vector<std::string>{"S1", "S3", "S2"}));
  // Refused: on an index, on a free number, a unique one over equal keys.
  struct Refusal {
    const char *what;
    FILNO on;
    COUNT dup;
    int16_t want;
  };
  const Refusal kRefusals[] = {{"an index", (FILNO)(dat + 1), 1, 48},
                               {"a free number", (FILNO)(tmp + 5), 1, 26},
                               {"unique over two equal amounts", dat, 0, 2}};
  for (const Refusal &c : kRefusals) {
    SCOPED_TRACE(c.what);
    ISEG aseg{8, 4, VXSEG_REGSEG};
    IIDX aix{4, 0, c.dup, 0, 0, 1, &aseg, nullptr, nullptr, nullptr, nullptr};
    IFIL u{};
    u.dfilno = c.on, u.dreclen = kRec, u.dnumidx = 1, u.ix = &aix, u.tfilno = -1;
    std::string twin = sale("S4", 999, "C");  // the amount of S3 again
    if (!c.dup) {
      ASSERT_EQ(ADDREC(dat, &twin[0]), 0);
    }
    EXPECT_EQ(TMPIIDXX(&u, 0, nullptr, nullptr), c.want);
    EXPECT_EQ(GETFIL(tmp + 1, 4), -1);  // no slot was made
    if (!c.dup) {
      char b[kRec];
      ASSERT_EQ(EQLREC(dat + 1, const_cast<char *>("S4      "), b), 0);
      ASSERT_EQ(DELREC(dat), 0);
    }
  }
  EXPECT_EQ(codes(tmp), (std::vector<std::string>{"S1", "S3", "S2"}));

  ASSERT_EQ(UPDCIDX(tmp, "Amount >= 999"), 0);
  ASSERT_NE(la[tmp].cndx, nullptr);  // compiled here
  EXPECT_EQ(la[tmp].tflt, VXCNDX_TREE);
  EXPECT_EQ(codes(tmp), (std::vector<std::string>{"S3", "S2"}));
  // Key assembly asks the index's own condition.
  struct Case {
    std::string rec;
    int32_t len;
  };
  const Case kCases[] = {{sale("S1", 500, "A"), 0}, {sale("S2", 1500, "X"), 4}, {sale("S9", 999, "Q"), 4}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.rec.substr(0, 2));
    char key[8] = {};
    std::string r = c.rec;
    g->suerr_cod = 0, g->sisam_err = 0;
    EXPECT_EQ(vxasskey(tmp, &r[0], key, kRec, 0), c.len);
    EXPECT_EQ(g->sisam_err, 0);
    char k2[8] = {};
    EXPECT_EQ(vxasskey(tmp, &r[0], k2, kRec, 4), 4);  // no condition asked
  }
  // A text that does not compile keeps the condition there was.
  void *was = la[tmp].cndx;
  EXPECT_EQ(UPDCIDX(tmp, "Amount >="), 597);
  EXPECT_EQ(la[tmp].cndx, was);
  ASSERT_EQ(UPDCIDX(tmp, ""), 0);
  EXPECT_EQ(la[tmp].cndx, nullptr);
  EXPECT_EQ(codes(tmp).size(), 3u);
  // Nothing of it is kept with the file.
  ASSERT_EQ(UPDCIDX(tmp, "Amount > 1000"), 0);
  EXPECT_EQ(GETCRES(dat, 0, nullptr), 0);
  ASSERT_EQ(CLIFIL(&s.f), 0);
  EXPECT_EQ(static_cast<LOCLFILE *>(g->shlocl)[tmp].lftyp, -1);
  ASSERT_EQ(OPNIFIL(&s.f), 0);
  EXPECT_EQ(GETFIL(s.f.tfilno + 3, 4), -1);  // no fourth index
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
  // The fields come from the names the schema call stored.
  EXPECT_EQ(testparse(dat, "Amount > 5 AND Status = \"A\"", nullptr, &kind), 1);
  EXPECT_EQ(testparse(dat, "Nosuch > 5", nullptr, &kind), 0);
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
  res[0] = 1, res[4] = 1, res[6] = (unsigned char)(text.size() + 1);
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
  // Nor does one naming an index the set does not have.
  bad = res;
  bad[4] = 2;
  EXPECT_EQ(PUTCRES(dat, bad.data(), (VRLEN)bad.size()), 597);
  EXPECT_EQ(codes(dat + 2), (std::vector<std::string>{"S2"}));
}

// A connection that ends inside a transaction takes back its condition
// change for the other connections too: their writes meet the condition
// the file keeps again. The second connection is a forked process that
// logs on by itself.
TEST(VxStandInCondTwoProcesses, AConditionOfAnEndedSessionIsTakenBack) {
  StandIn s;
  std::string name = s.name();
  int down[2], up[2];
  ASSERT_EQ(pipe(down), 0);
  ASSERT_EQ(pipe(up), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(down[1]), close(up[0]);
    char go;
    int16_t answer = -1;
    if (read(down[0], &go, 1) == 1 && INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name.c_str()) == 0) {
      Sales o("sales9", 0x1);
      if (OPNIFIL(&o.f) == 0 && TRANBEG(VXTRN_TRNLOG) > 0) answer = UPDCIDX(o.f.tfilno + 2, "Status <> \"X\"");
    }
    (void)!write(up[1], &answer, 2);
    _exit(0);  // the connection ends inside the transaction
  }
  close(down[0]), close(up[1]);
  ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name.c_str()), 0);
  Sales o("sales9", 0x1);
  ASSERT_EQ(CREIFILX8(&o.f, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(keep_schema(o.f.tfilno), 0);
  std::string r = sale("S1", 5, "A");
  ASSERT_EQ(ADDREC(o.f.tfilno, &r[0]), 0);
  ASSERT_EQ(CLIFIL(&o.f), 0);
  ASSERT_EQ(OPNIFIL(&o.f), 0);
  ASSERT_EQ(write(down[1], "g", 1), 1);
  int16_t answer = -1;
  ASSERT_EQ(read(up[0], &answer, 2), 2);
  EXPECT_EQ(answer, 0);
  waitpid(pid, nullptr, 0);
  // The server ends the session when it sees the connection close.
  const FILNO status = o.f.tfilno + 2;
  int16_t e = 42;
  std::string x = sale("S2", 6, "X");
  for (int i = 0; i < 500 && e == 42; i++) {
    e = ADDREC(o.f.tfilno, &x[0]);
    if (e == 42) usleep(10000);
  }
  ASSERT_EQ(e, 0);
  char b[kRec];
  int n = 0;
  for (int16_t k = FRSREC(status, b); k == 0; k = NXTREC(status, b)) n++;
  EXPECT_EQ(n, 2);  // S2 is in the index: no condition any more
  CLIFIL(&o.f);
  STPUSR();
  vxThrdTerm();
}

}  // namespace
