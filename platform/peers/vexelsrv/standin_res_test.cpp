// Resources against vexel-standin in both byte orders: numbers given and
// assigned, reads by number, type, name, position and header, updates,
// deletes, refusals; the segment definition and the encryption setting
// as they travel.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "standin_testlib.h"
#include "vexel/vxatrd.h"
#include "vexel/vxfile.h"
#include "vexel/vxkeycall.h"
#include "vexel/vxres.h"
#include "vexel/vxsess.h"

namespace {

using standin_test::StandIn;

// A resource: type, number, 8-byte name, body text.
struct Res {
  int32_t type, num;
  char name[8];
  char body[16];
};

Res make(int32_t type, int32_t num, const char *name, const char *body) {
  Res r{};
  r.type = type, r.num = num;
  std::strncpy(r.name, name, sizeof r.name);
  std::strncpy(r.body, body, sizeof r.body);
  return r;
}

class VxStandInRes : public ::testing::TestWithParam<const char *> {
 protected:
  void TearDown() override { vxThrdTerm(); }
  // One data file of 8-byte records with one index, created under s.
  FILNO create(const char *name) {
    seg_ = ISEG{0, 4, VXSEG_REGSEG};
    ix_ = IIDX{4, 0, 0, 0, 0, 1, &seg_, nullptr, nullptr, nullptr, nullptr};
    f_ = IFIL{};
    f_.pfilnam = const_cast<char *>(name);
    f_.dfilno = -1, f_.dreclen = 8, f_.dnumidx = 1, f_.ix = &ix_, f_.tfilno = -1;
    if (CREIFILX8(&f_, nullptr, nullptr, 0, nullptr, nullptr, nullptr)) return -1;
    return f_.tfilno;
  }
  ISEG seg_{};
  IIDX ix_{};
  IFIL f_{};
};

std::string line_of(const std::string &trace, const std::string &fn) {
  std::string key = "fn=";
  key += fn;
  key += ' ';
  size_t at = trace.rfind(key);
  if (at == std::string::npos) return "";
  return trace.substr(at, trace.find('\n', at) - at);
}

TEST_P(VxStandInRes, AddReadUpdateDelete) {
  StandIn s({"--flavour", GetParam()});
  std::string name = s.name();
  ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name.c_str()), 0);
  FILNO d = create("resf");
  ASSERT_GE(d, 0);
  EXPECT_EQ(ENARES(d), 0);
  // Numbers asked for come back in the caller's block, from 1 per type.
  Res a = make(5, -1, "ALPHA", "first"), b = make(5, -1, "BETA", "second"), c = make(9, 3, "", "c");
  ASSERT_EQ(ADDRES(d, &a, sizeof a), 0);
  EXPECT_EQ(a.num, 1);
  ASSERT_EQ(ADDRES(d, &b, sizeof b), 0);
  EXPECT_EQ(b.num, 2);
  EXPECT_EQ(b.type, 5);  // the caller's block is in its own order again
  ASSERT_EQ(ADDRES(d, &c, sizeof c), 0);
  EXPECT_EQ(c.num, 3);
  Res again = make(9, 3, "", "dup");
  EXPECT_EQ(ADDRES(d, &again, sizeof again), 2);

  struct Case {
    const char *what;
    COUNT mode;
    Res key;
    int32_t want_num;  // 0: not found (408)
    const char *body;
  };
  const Case kCases[] = {
      {"by number", VX_RES_BYNUM, make(5, 2, "", ""), 2, "second"},
      {"by number, for update", VX_RES_BYNUM | VX_RES_LOCK, make(5, 1, "", ""), 1, "first"},
      {"first of its type", VX_RES_BYTYPE, make(5, 0, "", ""), 1, "first"},
      {"next after", VX_RES_NEXT, make(5, 2, "", ""), 3, "c"},
      {"next at the end", VX_RES_NEXT, make(9, 3, "", ""), 0, ""},
      {"missing number", VX_RES_BYNUM, make(5, 7, "", ""), 0, ""},
      {"missing type", VX_RES_BYTYPE, make(6, 0, "", ""), 0, ""},
  };
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.what);
    Res out{};
    LONG pos = GETRES(d, const_cast<Res *>(&k.key), &out, sizeof out, k.mode);
    if (!k.want_num) {
      EXPECT_EQ(pos, 0);
      EXPECT_EQ(vxThrdGet()->suerr_cod, 408);
      continue;
    }
    EXPECT_GT(pos, 0);
    EXPECT_EQ(out.num, k.want_num);
    EXPECT_STREQ(out.body, k.body);
  }
  // By name (the resource's head: type and number, the name in its 8-byte
  // field), then again by the position it answered.
  Res out{};
  Res named = make(0, 0, "BETA", "");
  LONG pos = GETRES(d, &named, &out, sizeof out, VX_RES_BYNAME);
  ASSERT_GT(pos, 0);
  EXPECT_EQ(out.type, 5);
  EXPECT_EQ(out.num, 2);
  std::memset(&out, 0, sizeof out);
  int32_t at = pos;
  EXPECT_EQ(GETRES(d, &at, &out, sizeof out, VX_RES_BYPOS), pos);
  EXPECT_STREQ(out.name, "BETA");
  // The header: type, number and length.
  int32_t head[3] = {};
  Res key = make(5, 1, "", "");
  EXPECT_GT(GETRES(d, &key, head, sizeof head, VX_RES_HEADER | VX_RES_BYNUM), 0);
  EXPECT_EQ(head[0], 5);
  EXPECT_EQ(head[1], 1);
  EXPECT_EQ(head[2], (int32_t)sizeof(Res));
  // A buffer too small for the resource: 404, with the part that fits.
  unsigned char small[8] = {};
  EXPECT_EQ(GETRES(d, &key, small, sizeof small, VX_RES_BYNUM), 0);
  EXPECT_EQ(vxThrdGet()->suerr_cod, 404);
  Res whole = make(5, 1, "", "");
  ASSERT_GT(GETRES(d, &key, &whole, sizeof whole, VX_RES_BYNUM), 0);
  EXPECT_EQ(std::memcmp(small, &whole, sizeof small), 0);
  EXPECT_EQ(GETRES(d, &key, &out, sizeof out, 0x100), 0);  // no such mode
  EXPECT_EQ(vxThrdGet()->suerr_cod, 116);

  // Updates and deletes name the resource by its type and number.
  Res upd = make(5, 1, "ALPHA", "changed");
  ASSERT_EQ(UPDRES(d, &upd, sizeof upd), 0);
  Res none = make(5, 8, "", "x");
  EXPECT_EQ(UPDRES(d, &none, sizeof none), 408);
  ASSERT_EQ(DELRES(d, &b), 0);
  EXPECT_EQ(DELRES(d, &b), 408);
  key = make(5, 2, "", "");
  EXPECT_EQ(GETRES(d, &key, &out, sizeof out, VX_RES_BYNUM), 0);
  // Refused before sending: a block without its type and number.
  EXPECT_EQ(ADDRES(d, &upd, 7), 749);
  EXPECT_EQ(ADDRES(d, nullptr, 16), 540);
  EXPECT_EQ(line_of(s.trace(), "1150").find("sz=7 "), std::string::npos);

  // The resources stay with the file; a read-only open may not change them.
  ASSERT_EQ(CLIFIL(&f_), 0);
  FILNO r = OPNRFIL(0, "resf.dat", 0x8);
  ASSERT_GE(r, 0);
  key = make(5, 1, "", "");
  EXPECT_GT(GETRES(r, &key, &out, sizeof out, VX_RES_BYNUM), 0);
  EXPECT_STREQ(out.body, "changed");
  EXPECT_EQ(ADDRES(r, &upd, sizeof upd), 48);
  EXPECT_EQ(DELRES(r, &upd), 48);
  EXPECT_EQ(ENARES(r + 1), 48);  // an index
  EXPECT_EQ(CLSFIL(r, 0), 0);
  EXPECT_EQ(STPUSR(), 0);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, VxStandInRes, ::testing::Values("2", "1"));

}  // namespace

namespace {

// The segment resource: its layout from vxstrsegmdef, its refusals, and
// vxSETSEG keeping it with the file as resource 0/7.
TEST(VxSegmentDef, ResourceLayoutAndRefusals) {
  SEGMDEF three[] = {{const_cast<char *>("main"), 100}, {const_cast<char *>("s2"), 0},
                     {const_cast<char *>("s3"), 0}};
  vxgvars g{};
  struct Case {
    const char *what;
    int32_t aseg, nseg;
    SEGMDEF s[3];
    int16_t err;
  };
  const Case kCases[] = {
      {"a middle size of 0", 1, 3, {three[0], three[1], three[2]}, 679},
      {"a last size of 0", 1, 2, {three[0], {const_cast<char *>("s2"), 0}, {}}, 0},
      {"a later segment without name", 1, 2, {three[0], {nullptr, 5}, {}}, 678},
      {"no names: the first size 0", 0, 2, {{nullptr, 0}, {nullptr, 4}, {}}, 679},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    g.suerr_cod = 0;
    RESSEGM *r = vxstrsegmdef(c.aseg, c.nseg, c.s, &g);
    EXPECT_EQ(g.suerr_cod, c.err);
    EXPECT_EQ(r == nullptr, c.err != 0);
    free(r);
  }
  SEGMDEF two[] = {{const_cast<char *>("main"), 100}, {const_cast<char *>("s2"), 250}};
  RESSEGM *r = vxstrsegmdef(2, 2, two, &g);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->restyp, 0);
  EXPECT_EQ(r->resnum, 7);
  EXPECT_STREQ(r->resnam, "PX!SEGM");
  EXPECT_EQ(r->resact, 2);
  EXPECT_EQ(r->resflg, 1);
  EXPECT_EQ(r->restot, 2);
  const char want[] = "main\0" "100\0" "s2\0" "250\0";  // and the closing zero
  EXPECT_EQ(r->reslen, 41 + (int32_t)sizeof want - 1);
  EXPECT_EQ(std::memcmp(r->reskey, want, sizeof want), 0);
  free(r);
  r = vxstrsegmdef(0, 2, two, &g);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->reslen, 40);
  EXPECT_EQ(r->resact, 100);
  EXPECT_EQ(r->resnam[0], 0);
  free(r);
}

// Without file keys in its configuration the server refuses to encipher
// (454), and still takes the setting off and the "like that file" form.
TEST_P(VxStandInRes, EncryptionWithoutFileKeysIsRefused) {
  StandIn s({"--flavour", GetParam()});
  std::string name = s.name();
  ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name.c_str()), 0);
  FILNO d = create("plainf");
  ASSERT_GE(d, 0);
  const char key[4] = {7, 0, 0, 0};
  EXPECT_EQ(vxSETENCRYPT("62", key, 4), 454);
  EXPECT_EQ(vxSETENCRYPT(nullptr, nullptr, 0), 0);
  EXPECT_EQ(vxSETENCRYPT("98", std::to_string(d).c_str(), 1), 0);
  EXPECT_EQ(STPUSR(), 0);
}

TEST_P(VxStandInRes, SegmentsAndEncryptionTravel) {
  // File keys for the key bytes set below: "0123" (as a number, least
  // significant byte first) and a single zero byte.
  char keys[] = "/tmp/vxres-keys-XXXXXX";
  const int fd = mkstemp(keys);
  ASSERT_GE(fd, 0);
  const std::string lines = "858927408 000102030405060708090a0b0c0d0e0f\n0 0f0e0d0c0b0a09080706050403020100\n";
  ASSERT_EQ(write(fd, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
  close(fd);
  struct Gone {
    const char *p;
    ~Gone() { unlink(p); }
  } gone{keys};
  StandIn s({"--flavour", GetParam(), "--file-keys", keys});
  bool big = std::string(GetParam()) == "1";
  std::string name = s.name();
  ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name.c_str()), 0);
  FILNO d = create("segf");
  ASSERT_GE(d, 0);
  SEGMDEF two[] = {{const_cast<char *>("main"), 100}, {const_cast<char *>("s2"), 250}};
  // Counts that do not fit are refused before anything is built.
  struct Case {
    int32_t aseg, tseg;
    const SEGMDEF *p;
    int16_t err;
  };
  const Case kCases[] = {
      {0, 1, two, 446}, {-1, 2, two, 446}, {1, 2, nullptr, 446}, {4, 2, two, 446},
      {3, 2, two, 0},  // the first segment has a name: one more allowed
      {0, 2, two, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.aseg * 100 + c.tseg);
    EXPECT_EQ(vxSETSEG(d, c.aseg, c.tseg, c.p), c.err);
  }
  ASSERT_EQ(vxSETSEG(d, 2, 2, two), 0);
  // Kept as resource 0/7, read back in the client's order.
  unsigned char buf[128] = {};
  int32_t key[2] = {0, 7};
  ASSERT_GT(GETRES(d, key, buf, sizeof buf, VX_RES_BYNUM), 0);
  RESSEGM *r = (RESSEGM *)buf;
  EXPECT_EQ(r->resnum, 7);
  EXPECT_STREQ(r->resnam, "PX!SEGM");
  EXPECT_STREQ(r->reskey, "main");
  EXPECT_EQ(vxSETSEG(d + 1, 2, 2, two), 48);  // an index

  // The encryption block: the cipher name, the key, and for mode 98 the
  // key's zero and its length word (in the server's order).
  EXPECT_EQ(vxSETENCRYPT(nullptr, nullptr, 0), 0);
  std::string l = line_of(s.trace(), "9444");
  EXPECT_NE(l.find("sz=1 "), std::string::npos) << l;
  EXPECT_NE(l.find("data=00"), std::string::npos) << l;
  ASSERT_EQ(vxSETENCRYPT("98", "key", 2), 0);
  l = line_of(s.trace(), "9444");
  EXPECT_NE(l.find(big ? "data=3938006b65790000000002" : "data=3938006b65790002000000"), std::string::npos) << l;
  ASSERT_EQ(vxSETENCRYPT("AES32", "0123", 4), 0);
  l = line_of(s.trace(), "9444");
  EXPECT_NE(l.find("data=41455333320030313233"), std::string::npos) << l;
  ASSERT_EQ(vxSETENCRYPT("24", nullptr, 3), 0);  // a numbered name: one zero key byte
  l = line_of(s.trace(), "9444");
  EXPECT_NE(l.find("sz=4 "), std::string::npos) << l;
  // Key bytes that name no key of the server, or more than a number.
  const char nine[4] = {9, 0, 0, 0}, five[5] = {0, 0, 0, 0, 0};
  EXPECT_EQ(vxSETENCRYPT("62", nine, 4), 116);
  EXPECT_EQ(vxSETENCRYPT("62", five, 5), 116);
  // Refused before sending.
  size_t sent = s.trace().size();
  struct Bad {
    const char *mod, *key;
    int32_t keylen;
    int16_t err;
  };
  const Bad kBad[] = {{"98", "key", 3, 116}, {"98", nullptr, 1, 540}, {"98", "", 1, 749},
                      {"AES", nullptr, 2, 540}, {nullptr, nullptr, 2, 540}};
  for (const Bad &b : kBad) {
    SCOPED_TRACE(b.mod ? b.mod : "null");
    EXPECT_EQ(vxSETENCRYPT(b.mod, b.key, b.keylen), b.err);
  }
  EXPECT_EQ(s.trace().size(), sent);
  EXPECT_EQ(STPUSR(), 0);
}

}  // namespace
