// Against vexel-standin: the background-load status resource in both byte
// orders; Unicode key segments; index verification; the services on open
// files, file users and locks, snapshots, TRANUSR and connection
// information; user information, file regions, and the agent, deferred-index
// and record-update-callback services that reach the server.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <tuple>
#include <string>
#include <vector>

#include "standin_testlib.h"
#include "vexel/vxasupres.h"
#include "vexel/vxatrd.h"
#include "vexel/vxext.h"
#include "vexel/vxfile.h"
#include "vexel/vxkeycall.h"
#include "vexel/vxksd.h"
#include "vexel/vxres.h"
#include "vexel/vxschema.h"
#include "vexel/vxsegm.h"
#include "vexel/vxsess.h"
#include "vexel/vxunic.h"

namespace {

using standin_test::StandIn;

uint32_t be32(uint32_t v, bool big) { return big ? __builtin_bswap32(v) : v; }
uint64_t be64(uint64_t v, bool big) { return big ? __builtin_bswap64(v) : v; }

// One data file of 8-byte records with one index.
class VxStandInBgld : public ::testing::TestWithParam<const char *> {
 protected:
  void TearDown() override {
    STPUSR();
    vxThrdTerm();
  }
  FILNO create(const char *name) {
    seg_ = ISEG{0, 4, VXSEG_REGSEG};
    ix_ = IIDX{4, 0, 0, 0, 0, 1, &seg_, nullptr, nullptr, nullptr, nullptr};
    f_ = IFIL{};
    f_.pfilnam = const_cast<char *>(name);
    f_.dfilno = -1, f_.dreclen = 8, f_.dnumidx = 1, f_.ix = &ix_, f_.tfilno = -1;
    if (CREIFILX8(&f_, nullptr, nullptr, 0, nullptr, nullptr, nullptr)) return -1;
    return f_.tfilno;
  }
  // The resource as the server keeps it: its numbers in the server's
  // order (the type and number are turned by the resource calls).
  std::vector<unsigned char> resource(const std::vector<std::string> &ids, bool big) {
    std::vector<unsigned char> b(24 + 120 * ids.size(), 0);
    BGLDRES *r = reinterpret_cast<BGLDRES *>(b.data());
    r->restyp = BGLD_RESTYP, r->resnum = BGLD_RESNUM;
    std::memcpy(r->resnam, BGLD_RESNAM, 7);
    r->verson = (int32_t)be32(1, big), r->numbgl = (int32_t)be32((uint32_t)ids.size(), big);
    for (size_t i = 0; i < ids.size(); i++) {
      r->bgldi[i].npass = (int64_t)be64(100 + i, big);
      r->bgldi[i].status = (int32_t)be32(BGLD_INPROGRESS, big);
      r->bgldi[i].curpct = (int32_t)be32((uint32_t)(10 * (i + 1)), big);
      std::snprintf(r->bgldi[i].loadid, 32, "%s", ids[i].c_str());
    }
    return b;
  }
  ISEG seg_{};
  IIDX ix_{};
  IFIL f_{};
};

TEST_P(VxStandInBgld, ReadOneLoadOrAllAndDelete) {
  bool big = std::string(GetParam()) == "1";
  StandIn s({"--flavour", GetParam()});
  std::string name = s.name();
  ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name.c_str()), 0);
  FILNO d = create("bgld");
  ASSERT_GE(d, 0);
  std::vector<unsigned char> res = resource({"alpha", "beta", "gamma"}, big);
  ASSERT_EQ(ADDRES(d, res.data(), (VRLEN)res.size()), 0);

  // One load: moved to the first entry, in the client's order.
  unsigned char one[144];
  BGLDRES *p = reinterpret_cast<BGLDRES *>(one);
  int32_t len = 143;
  EXPECT_EQ(vxGetBackgroundLoadStatus(d, "beta", &p, &len), 153);
  EXPECT_EQ(len, 144);
  ASSERT_EQ(vxGetBackgroundLoadStatus(d, "beta", &p, &len), 0);
  EXPECT_EQ(p, reinterpret_cast<BGLDRES *>(one));
  EXPECT_EQ(len, 144);
  EXPECT_EQ(p->numbgl, 1);
  EXPECT_STREQ(p->bgldi[0].loadid, "beta");
  EXPECT_EQ(p->bgldi[0].npass, 101);
  EXPECT_EQ(p->bgldi[0].curpct, 20);
  EXPECT_EQ(p->bgldi[0].status, BGLD_INPROGRESS);
  std::memset(one, 0x5A, sizeof one);
  EXPECT_EQ(vxGetBackgroundLoadStatus(d, "delta", &p, &len), 101);
  EXPECT_EQ(one[0], 0x5A);  // nothing delivered

  // All of it, allocated for the caller; a buffer of its own must hold 120 more.
  BGLDRES *all = nullptr;
  len = 0;
  ASSERT_EQ(vxGetBackgroundLoadStatus(d, nullptr, &all, &len), 0);
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(len, (int32_t)res.size() + 120);
  EXPECT_EQ(all->numbgl, 3);
  EXPECT_STREQ(all->bgldi[2].loadid, "gamma");
  EXPECT_EQ(all->bgldi[2].curpct, 30);
  free(all);
  std::vector<unsigned char> mine(res.size() + 119);
  all = reinterpret_cast<BGLDRES *>(mine.data());
  len = (int32_t)mine.size();
  EXPECT_EQ(vxGetBackgroundLoadStatus(d, nullptr, &all, &len), 153);
  EXPECT_EQ(len, (int32_t)res.size() + 120);

  // Deleting entries one by one; the last leaves a resource with no
  // entries, which reads as 101.
  EXPECT_EQ(vxDeleteBackgroundLoadStatus(d, "delta"), 101);
  ASSERT_EQ(vxDeleteBackgroundLoadStatus(d, "alpha"), 0);
  len = 144;
  EXPECT_EQ(vxGetBackgroundLoadStatus(d, "alpha", &p, &len), 101);
  ASSERT_EQ(vxGetBackgroundLoadStatus(d, "gamma", &p, &len), 0);
  EXPECT_EQ(p->bgldi[0].curpct, 30);
  ASSERT_EQ(vxDeleteBackgroundLoadStatus(d, "beta"), 0);
  ASSERT_EQ(vxDeleteBackgroundLoadStatus(d, "gamma"), 0);
  all = nullptr;
  ASSERT_EQ(vxGetBackgroundLoadStatus(d, nullptr, &all, &len), 0);
  EXPECT_EQ(all->numbgl, 0);
  EXPECT_EQ(len, 24 + 120);
  free(all);
  len = 144;
  EXPECT_EQ(vxGetBackgroundLoadStatus(d, "gamma", &p, &len), 101);
  // the whole resource
  ASSERT_EQ(vxDeleteBackgroundLoadStatus(d, nullptr), 0);
  all = nullptr;
  EXPECT_EQ(vxGetBackgroundLoadStatus(d, nullptr, &all, &len), 408);
  EXPECT_EQ(vxGetBackgroundLoadStatus(d, nullptr, nullptr, &len), 540);
}

// A count that claims entries past the resource's bytes is refused before
// any entry is read.
TEST_P(VxStandInBgld, CountPastTheLengthIsRefused) {
  bool big = std::string(GetParam()) == "1";
  StandIn s({"--flavour", GetParam()});
  std::string name = s.name();
  ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name.c_str()), 0);
  FILNO d = create("bgld2");
  ASSERT_GE(d, 0);
  std::vector<unsigned char> res = resource({"alpha"}, big);
  reinterpret_cast<BGLDRES *>(res.data())->numbgl = (int32_t)be32(2, big);
  ASSERT_EQ(ADDRES(d, res.data(), (VRLEN)res.size()), 0);
  unsigned char one[144];
  BGLDRES *p = reinterpret_cast<BGLDRES *>(one);
  int32_t len = 144;
  EXPECT_EQ(vxGetBackgroundLoadStatus(d, "alpha", &p, &len), 749);
  BGLDRES *all = nullptr;
  EXPECT_EQ(vxGetBackgroundLoadStatus(d, nullptr, &all, &len), 749);
  EXPECT_EQ(all, nullptr);
  EXPECT_EQ(vxDeleteBackgroundLoadStatus(d, "alpha"), 749);
}


// The identity field's place in a record of an open data file: by the
// file's schema and fixed length.
TEST_P(VxStandInBgld, IdFieldOffsetByTheFilesSchema) {
  StandIn s({"--flavour", GetParam()});
  std::string name = s.name();
  ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name.c_str()), 0);
  FILNO d = create("idf");
  ASSERT_GE(d, 0);
  DATOBJ doda[3] = {};
  doda[0].fsymb = const_cast<char *>("code"), doda[0].ftype = VX_FSTRING, doda[0].flen = 2;
  doda[1].fsymb = const_cast<char *>("num"), doda[1].ftype = VX_INT4, doda[1].flen = 4;
  doda[2].fsymb = const_cast<char *>("tag"), doda[2].ftype = VX_FSTRING, doda[2].flen = 2;
  ASSERT_EQ(PUTDODA(d, doda, 3), 0);
  unsigned char rec[8] = {};
  int32_t off = -1, len = -1;
  ASSERT_EQ(vxGetIdFieldOffsetInRecord(d, rec, sizeof rec, nullptr, 0, 1, &off, &len), 0);
  EXPECT_EQ(off, 4);  // the INT4 aligned after the 2-byte code
  EXPECT_EQ(len, 4);
  // the third field lies past the 8-byte record; a seventh is none
  EXPECT_EQ(vxGetIdFieldOffsetInRecord(d, rec, sizeof rec, nullptr, 0, 2, &off, &len), 445);
  EXPECT_EQ(vxGetIdFieldOffsetInRecord(d, rec, sizeof rec, nullptr, 0, 7, &off, &len), 433);
  EXPECT_EQ(vxGetIdFieldOffsetInRecord(9999, rec, sizeof rec, nullptr, 0, 1, &off, &len), 22);
  EXPECT_EQ(vxThrdGet()->sisam_err, 22);
  // an index has no schema of its own here
  EXPECT_NE(vxGetIdFieldOffsetInRecord(d + 1, rec, sizeof rec, nullptr, 0, 1, &off, &len), 0);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, VxStandInBgld, ::testing::Values("2", "1"));

// Unicode segments, in both byte orders and with both forms of the
// conversion block: key assembly asks the server for the segment's key
// bytes; the transform of a target converts Unicode segments in place.
class VxStandInUnic : public ::testing::TestWithParam<std::tuple<const char *, const char *>> {
 protected:
  void TearDown() override {
    STPUSR();
    vxThrdTerm();
  }
  // 16-byte records; the index: bytes 0-7 as a Unicode segment of the
  // given mode, bytes 8-11 plain.
  FILNO create(const char *name, COUNT umode) {
    seg_[0] = ISEG{0, 8, umode};
    seg_[1] = ISEG{8, 4, VXSEG_REGSEG};
    ix_ = IIDX{12, 0, 0, 0, 0, 2, seg_, nullptr, nullptr, nullptr, nullptr};
    f_ = IFIL{};
    f_.pfilnam = const_cast<char *>(name);
    f_.dfilno = -1, f_.dreclen = 16, f_.dnumidx = 1, f_.ix = &ix_, f_.tfilno = -1;
    if (CREIFILX8(&f_, nullptr, nullptr, 0, nullptr, nullptr, nullptr)) return -1;
    return f_.tfilno;
  }
  void logon(StandIn &s) {
    std::string name = s.name();
    ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name.c_str()), 0);
  }
  ISEG seg_[2]{};
  IIDX ix_{};
  IFIL f_{};
};

TEST_P(VxStandInUnic, AssemblyAsksTheServer) {
  StandIn s({"--flavour", std::get<0>(GetParam()), "--attributes", std::get<1>(GetParam())});
  logon(s);
  FILNO d = create("unic", VXSEG_UNCSEG);
  ASSERT_GE(d, 0);
  // "\xC3\xA9" is one character (U+00E9); the zero ends the field.
  unsigned char rec[16] = {'a', 0xC3, 0xA9, 'b', 0, 'x', 'x', 'x', 'W', 'X', 'Y', 'Z'};
  unsigned char key[12];
  std::memset(key, 0xEE, sizeof key);
  ASSERT_EQ(vxasskey(d + 1, rec, key, sizeof rec, 0), 12) << vxThrdGet()->sisam_err;
  const unsigned char want[12] = {0, 'a', 0, 0xE9, 0, 'b', 0, 0, 'W', 'X', 'Y', 'Z'};
  EXPECT_EQ(std::memcmp(key, want, sizeof want), 0);
  // sent once, with the segment's length as the size and its 8 bytes
  std::string t = s.trace();
  EXPECT_NE(t.find(" md=4 "), std::string::npos);
  // A target of a server that does not transform keys: the segment is
  // converted, then refused by the transform (a Unicode key segment is
  // never transformed on the client).
  unsigned char tar[12] = {'q', 0, 0, 0, 0, 0, 0, 0, 'A', 'B', 'C', 'D'};
  EXPECT_EQ(TFRMKEY(d + 1, tar), nullptr);
  EXPECT_EQ(vxThrdGet()->sisam_err, 694);
}

TEST_P(VxStandInUnic, GenericSegmentTransformsInPlace) {
  StandIn s({"--flavour", std::get<0>(GetParam()), "--attributes", std::get<1>(GetParam())});
  logon(s);
  FILNO d = create("unicg", VXSEG_GNXSEG);
  ASSERT_GE(d, 0);
  unsigned char tar[12] = {'h', 'i', 0, 0, 0, 0, 0, 0, 'A', 'B', 'C', 'D'};
  ASSERT_NE(TFRMKEY(d + 1, tar), nullptr) << vxThrdGet()->sisam_err;
  const unsigned char want[12] = {0, 'h', 0, 'i', 0, 0, 0, 0, 'A', 'B', 'C', 'D'};
  EXPECT_EQ(std::memcmp(tar, want, sizeof want), 0);
  // only the segments asked for: none is converted with numseg -1
  unsigned char same[12] = {'h', 'i'};
  EXPECT_EQ(iTFRMKEY(d + 1, same, 0, 1, -1), same);
  EXPECT_EQ(same[0], 'h');
}

TEST_P(VxStandInUnic, RequestRefusals) {
  bool wide = std::string(std::get<1>(GetParam())) != "0x1081048";
  StandIn s({"--flavour", std::get<0>(GetParam()), "--attributes", std::get<1>(GetParam())});
  logon(s);
  FILNO d = create("unicr", VXSEG_UNCSEG);
  ASSERT_GE(d, 0);
  const unsigned char text[4] = {'a', 'b', 'c', 'd'};
  unsigned char out[8];
  // a kind of two bytes fits only the long block
  ConvBlk2 big{4, 300, 0, 0};
  int32_t e = vxunic(d + 1, 0, &big, text, text + 3, 8, out, nullptr);
  if (wide) {
    EXPECT_EQ(e, 0);
    EXPECT_EQ(out[1], 'a');
  } else {
    EXPECT_EQ(e, 1011);
    EXPECT_EQ(s.trace().find(" md=4 "), std::string::npos);  // nothing sent
  }
  // a wide kind: the units as they are in the record
  const unsigned char units[6] = {0x41, 0x00, 0xAC, 0x20, 0, 0};
  ConvBlk2 w{6, 185, 0, 0};
  ASSERT_EQ(vxunic(d + 1, 0, &w, units, units + 5, 8, out, nullptr), 0);
  const unsigned char want[8] = {0, 0x41, 0x20, 0xAC, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(out, want, sizeof want), 0);
  EXPECT_EQ(vxunic(d + 1, 0, nullptr, text, text + 3, 8, nullptr, nullptr), 540);
}


// A schema field of a wide-character kind: converted by the server, and
// its segment marked Unicode in the index's cached list.
TEST_P(VxStandInUnic, WideSchemaFieldIsConvertedAndMarked) {
  StandIn s({"--flavour", std::get<0>(GetParam()), "--attributes", std::get<1>(GetParam())});
  logon(s);
  seg_[0] = ISEG{1, 6, VXSEG_SCHSEG};  // field 1
  ix_ = IIDX{6, 0, 0, 0, 0, 1, seg_, nullptr, nullptr, nullptr, nullptr};
  f_ = IFIL{};
  f_.pfilnam = const_cast<char *>("wide");
  f_.dfilno = -1, f_.dreclen = 10, f_.dnumidx = 1, f_.ix = &ix_, f_.tfilno = -1;
  ASSERT_EQ(CREIFILX8(&f_, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
  FILNO d = f_.tfilno;
  DATOBJ doda[2] = {};
  doda[0].fsymb = const_cast<char *>("code"), doda[0].ftype = VX_FSTRING, doda[0].flen = 2;
  doda[1].fsymb = const_cast<char *>("name"), doda[1].ftype = 185, doda[1].flen = 8;
  ASSERT_EQ(PUTDODA(d, doda, 2), 0);
  // "Ab" and the euro sign as 16-bit units, then the zero unit
  unsigned char rec[10] = {'c', 'c', 'A', 0, 'b', 0, 0xAC, 0x20, 0, 0};
  unsigned char key[6];
  ASSERT_EQ(vxasskey(d + 1, rec, key, sizeof rec, 0), 6) << vxThrdGet()->sisam_err;
  const unsigned char want[6] = {0, 'A', 0, 'b', 0x20, 0xAC};
  EXPECT_EQ(std::memcmp(key, want, sizeof want), 0);
  COUNT *l = vxlfsegget(d + 1, 0, nullptr, vxThrdGet());
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l[5] & VXSEG_UNCSEG, VXSEG_UNCSEG);
}

INSTANTIATE_TEST_SUITE_P(OrdersAndBlocks, VxStandInUnic,
                         ::testing::Combine(::testing::Values("2", "1"),
                                            ::testing::Values("0x1081048", "0x1081148")));

// Index verification: the conversation with its message and progress
// replies, a stop asked for by a callback, the refusal of another block
// version, and a result shorter than the block (zero after it).
struct VfyLog {
  std::vector<std::string> msgs;
  std::vector<std::vector<int32_t>> progress;
  std::vector<std::string> errors;
  int32_t stop = 0, stop_on_error = 0;
};
VfyLog g_vfy;
int32_t vfy_msg(const char *m) {
  g_vfy.msgs.push_back(m);
  return g_vfy.stop;
}
int32_t vfy_prg(int32_t hi, int32_t lo, int32_t v) {
  g_vfy.progress.push_back({hi, lo, v});
  return 0;
}
int32_t vfy_err(int32_t w0, int32_t w1, int32_t w2, const char *text) {
  g_vfy.errors.push_back(std::to_string(w0) + " " + std::to_string(w1) + " " + std::to_string(w2) + " " + text);
  return g_vfy.stop_on_error;
}

class VxStandInVerify : public ::testing::TestWithParam<const char *> {
 protected:
  void SetUp() override { g_vfy = VfyLog{}; }
  void TearDown() override {
    STPUSR();
    vxThrdTerm();
  }
  // Three records of 8 bytes in a file with one index on bytes 0-3.
  FILNO fill(StandIn &s) {
    std::string name = s.name();
    EXPECT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name.c_str()), 0);
    seg_ = ISEG{0, 4, VXSEG_REGSEG};
    ix_ = IIDX{4, 0, 0, 0, 0, 1, &seg_, nullptr, nullptr, nullptr, nullptr};
    f_ = IFIL{};
    f_.pfilnam = const_cast<char *>("vfy");
    f_.dfilno = -1, f_.dreclen = 8, f_.dnumidx = 1, f_.ix = &ix_, f_.tfilno = -1;
    if (CREIFILX8(&f_, nullptr, nullptr, 0, nullptr, nullptr, nullptr)) return -1;
    for (const char *r : {"AAAA1234", "BBBB1234", "CCCC1234"}) {
      char rec[8];
      std::memcpy(rec, r, 8);
      if (ADDREC(f_.tfilno, rec)) return -1;
    }
    return f_.tfilno;
  }
  static int requests(const StandIn &s) {
    std::string t = s.trace();
    int n = 0;
    for (size_t at = t.find("fn=9899 "); at != std::string::npos; at = t.find("fn=9899 ", at + 1))
      n += t.substr(at, t.find('\n', at) - at).find(" md=48 ") != std::string::npos;
    return n;
  }
  ISEG seg_{};
  IIDX ix_{};
  IFIL f_{};
};

TEST_P(VxStandInVerify, ConversationWithCallbacks) {
  StandIn s({"--flavour", GetParam()});
  FILNO d = fill(s);
  ASSERT_GE(d, 0);
  vxVFYIDX in{1, 7, 2, 0x10, {}, vfy_msg, vfy_prg};
  int32_t out[8];
  std::memset(out, 0xEE, sizeof out);
  ASSERT_EQ(vxVERIFYidx(d + 1, &in, out), 0);
  EXPECT_EQ(in.vfyflg, 0x10 | 0x08 | 0x01 | 0x02);
  ASSERT_EQ(g_vfy.msgs.size(), 1u);
  EXPECT_EQ(g_vfy.msgs[0], "verifying index " + std::to_string(d + 1));
  ASSERT_EQ(g_vfy.progress.size(), 1u);
  EXPECT_EQ(g_vfy.progress[0], (std::vector<int32_t>{50, -1, 50 << 8 | 0xFF}));
  // six words came of the eight expected: the rest is zero
  const int32_t want[8] = {1, 7, 3, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(out, want, sizeof want), 0);
  EXPECT_EQ(requests(s), 3);
}

TEST_P(VxStandInVerify, StopVersionAndNoCallbacks) {
  StandIn s({"--flavour", GetParam()});
  FILNO d = fill(s);
  ASSERT_GE(d, 0);
  int32_t out[9];
  // a message callback asking to stop: the server ends with its error
  g_vfy.stop = 1;
  vxVFYIDX in{2, 0, 2, 0, {}, vfy_msg, nullptr};
  EXPECT_EQ(vxVERIFYidx(d + 1, &in, out), 910);
  EXPECT_EQ(g_vfy.msgs.size(), 1u);
  EXPECT_EQ(requests(s), 2);
  // another version: nothing sent
  vxVFYIDX bad{3, 0, 0, 0, {}, nullptr, nullptr};
  EXPECT_EQ(vxVERIFYidx(d + 1, &bad, out), 909);
  EXPECT_EQ(requests(s), 2);
  // without callbacks one request; a negative node count becomes 0
  vxVFYIDX plain{2, 0, -5, 0x04, {}, nullptr, nullptr};
  std::memset(out, 0xEE, sizeof out);
  ASSERT_EQ(vxVERIFYidx(d + 1, &plain, out), 0);
  EXPECT_EQ(plain.maxnod, 0);
  EXPECT_EQ(plain.vfyflg, 0x08);
  EXPECT_EQ(requests(s), 3);
  EXPECT_EQ(out[0], 2);
  EXPECT_EQ(out[2], 3);
  EXPECT_EQ(out[6], 0);
  EXPECT_EQ(out[7], (int32_t)0xEEEEEEEE);  // past the block: untouched
}


// File verification: the request goes encrypted; messages, progress and
// error records go to their callbacks, the final text to the message
// buffer (cut to its size).
TEST_P(VxStandInVerify, FileVerification) {
  StandIn s({"--flavour", GetParam()});
  FILNO d = fill(s);
  ASSERT_GE(d, 0);
  char msg[64] = "x";
  vxVFYFIL f{1, 0, sizeof msg, 0, "vfy", nullptr, vfy_msg, vfy_prg, vfy_err, msg};
  ASSERT_EQ(vxVerifyFile(&f), 0);
  EXPECT_EQ(g_vfy.msgs, (std::vector<std::string>{"verifying vfy"}));
  EXPECT_EQ(g_vfy.progress, (std::vector<std::vector<int32_t>>{{25, 100, 25 << 8 | 100}}));
  EXPECT_EQ(g_vfy.errors, (std::vector<std::string>{"1 7 42 record 42 out of order"}));
  EXPECT_STREQ(msg, "verified vfy");
  // the request never travels in the clear
  EXPECT_EQ(s.trace().find(" md=58 data=01"), std::string::npos);
  EXPECT_NE(s.trace().find(" md=58 data=02"), std::string::npos);

  // an error callback asking to stop; a record of another version (909
  // goes back, the callback is not called); a message buffer of 5 bytes
  g_vfy = VfyLog{};
  g_vfy.stop_on_error = 1;
  EXPECT_EQ(vxVerifyFile(&f), 910);
  EXPECT_EQ(g_vfy.errors.size(), 1u);
  g_vfy = VfyLog{};
  vxVFYFIL bad = f;
  bad.vfyopts = 0x100;
  EXPECT_EQ(vxVerifyFile(&bad), 909);
  EXPECT_TRUE(g_vfy.errors.empty());
  char small[5];
  vxVFYFIL cut{1, 0, sizeof small, 0, "vfy", nullptr, nullptr, nullptr, nullptr, small};
  ASSERT_EQ(vxVerifyFile(&cut), 0);
  EXPECT_STREQ(small, "veri");

  // refusals: no name (its message, cut to the buffer), another version,
  // a file that is not there
  char m2[24];
  vxVFYFIL noname{1, 0, sizeof m2, 0, nullptr, nullptr, nullptr, nullptr, nullptr, m2};
  EXPECT_EQ(vxVerifyFile(&noname), 540);
  EXPECT_STREQ(m2, "cptvfyfil: The data fil");
  vxVFYFIL v2 = cut;
  v2.versn = 2;
  EXPECT_EQ(vxVerifyFile(&v2), 909);
  vxVFYFIL missing = cut;
  missing.datfilnam = "nothere";
  EXPECT_EQ(vxVerifyFile(&missing), 12);
  EXPECT_EQ(vxVerifyFile(nullptr), 540);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, VxStandInVerify, ::testing::Values("2", "1"));

// The connection services: another process (user root) holds the same
// file open and a record of it locked; this one asks who uses the file,
// which locks it has, which files a connection holds, the connections,
// snapshots, and writes user entries into the transaction log.
class VxStandInConn : public ::testing::TestWithParam<const char *> {
 protected:
  void TearDown() override {
    STPUSR();
    vxThrdTerm();
  }
  struct Set {
    ISEG seg{0, 8, VXSEG_REGSEG};
    IIDX ix{8, 0, 0, 0, 0, 1, &seg, nullptr, nullptr, nullptr, nullptr};
    IFIL f{};
    Set() {
      f.pfilnam = const_cast<char *>("shared");
      f.dfilno = -1, f.dreclen = 16, f.dfilmod = 0x1, f.dnumidx = 1, f.ix = &ix, f.tfilno = -1;
    }
  };
  static int32_t rd32(const unsigned char *p, bool big) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return (int32_t)(big ? __builtin_bswap32(v) : v);
  }
};

TEST_P(VxStandInConn, UsersLocksFilesConnectionsSnapshots) {
  const bool big = std::string(GetParam()) == "1";
  StandIn s({"--flavour", GetParam()});
  std::string name = s.name();
  int down[2], up[2], done[2];
  ASSERT_EQ(pipe(down), 0);
  ASSERT_EQ(pipe(up), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(down[1]), close(up[0]), close(done[1]);
    LONG pos = 0;
    int16_t got = -1;
    if (read(down[0], &pos, sizeof pos) == sizeof pos &&
        INTISAMX4(10, 32, 4, 10, 33, "root", "rootpw", name.c_str()) == 0) {
      Set st;
      got = OPNIFIL(&st.f);
      if (got == 0) got = LOKREC(st.f.tfilno, VXLOK_READ, pos);
      (void)!write(up[1], &got, 2);
      char d;
      (void)!read(done[0], &d, 1);  // holds the file until the parent has looked
      STPUSR();
    } else {
      (void)!write(up[1], &got, 2);
    }
    _exit(0);
  }
  close(down[0]), close(up[1]), close(done[0]);
  std::string me = s.name();
  ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", me.c_str()), 0);
  Set st;
  ASSERT_EQ(CREIFILX8(&st.f, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
  char rec[16] = "R0000001.......";
  ASSERT_EQ(ADDREC(st.f.tfilno, rec), 0);
  LONG first = GETCURP(st.f.tfilno);
  std::memcpy(rec, "R0000002", 8);
  ASSERT_EQ(ADDREC(st.f.tfilno, rec), 0);
  LONG second = GETCURP(st.f.tfilno);
  ASSERT_EQ(CLIFIL(&st.f), 0);
  ASSERT_EQ(OPNIFIL(&st.f), 0);
  ASSERT_EQ(write(down[1], &second, sizeof second), (ssize_t)sizeof second);
  int16_t got = -1;
  ASSERT_EQ(read(up[0], &got, 2), 2);
  ASSERT_EQ(got, 0);
  ASSERT_EQ(LOKREC(st.f.tfilno, VXLOK_WRITE, first), 0);

  // the file's users: packed entries (task number, file number, the user
  // id padded to 4 bytes), numbers in the server's order
  unsigned char users[40 * 3];
  int32_t n = 3;
  ASSERT_EQ(vxGetFileUsers("shared", users, &n), 0);
  ASSERT_EQ(n, 2);
  int32_t mine = -1, other = -1;
  for (size_t at = 0, i = 0; i < 2; i++) {
    std::string who(reinterpret_cast<char *>(users + at + 8));
    (who == "ALICE" ? mine : other) = rd32(users + at, big);
    at += (8 + who.size() + 1 + 3) & ~(size_t)3;
  }
  ASSERT_GT(mine, 0);
  ASSERT_GT(other, 0);
  EXPECT_NE(mine, other);
  n = 0;  // no room: the error, the count as it was
  EXPECT_EQ(vxGetFileUsers("shared.dat", users, &n), 153);
  EXPECT_EQ(n, 0);

  // its locks: 56-byte entries
  unsigned char locks[56 * 4];
  n = 4;
  ASSERT_EQ(vxGetFileLocks("shared", 0, locks, &n), 0);
  ASSERT_EQ(n, 2);
  for (int i = 0; i < 2; i++) {
    const unsigned char *e = locks + 56 * i;
    int32_t conn = rd32(e + 8, big), kind = rd32(e + 12, big);
    EXPECT_EQ(kind, conn == mine ? 2 : 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(e + 16)), conn == mine ? "ALICE" : "ROOT");
  }

  // the files of a connection: this one (0) and the other by its number
  unsigned char files[268 * 2];
  n = 2;
  ASSERT_EQ(vxGetOpenFiles(0, files, &n), 0);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(files)), "shared.dat");
  n = 2;
  ASSERT_EQ(vxGetOpenFilesXtd(other, files, &n), 0);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(rd32(files + 256, big), 1);  // opens
  EXPECT_EQ(rd32(files + 260, big), 1);  // locks held

  // the connections: entries turned into the client's order
  unsigned char conns[192 * 4];
  n = 4;
  ASSERT_EQ(vxGetConnectionInfo(2, conns, &n), 0);
  ASSERT_EQ(n, 2);
  for (int i = 0; i < 2; i++) {
    const unsigned char *e = conns + 192 * i;
    int16_t task;
    std::memcpy(&task, e, 2);
    int32_t nfiles, nlocks;
    int64_t opens;
    std::memcpy(&nfiles, e + 4, 4), std::memcpy(&nlocks, e + 8, 4), std::memcpy(&opens, e + 180, 8);
    EXPECT_TRUE(task == mine || task == other) << task;
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(e + 52)), task == mine ? "ALICE" : "ROOT");
    EXPECT_EQ(nfiles, 1);
    EXPECT_EQ(nlocks, 1);
    EXPECT_EQ(opens, 1);
  }
  n = 1;
  EXPECT_EQ(vxGetConnectionInfo(3, conns, &n), 43);
  n = 0x7fffffff / 100;
  EXPECT_EQ(vxGetConnectionInfo(1, conns, &n), 749);  // a room past 2 GiB

  // snapshots: the number of connections; one connection by its owner number
  int32_t count = 0;
  ASSERT_EQ(vxSNAPSHOT(24, nullptr, &count, 4), 0);
  EXPECT_EQ(count, 2);
  unsigned char snap[44];
  ASSERT_EQ(vxSNAPSHOT(26, nullptr, snap, sizeof snap), 0);
  EXPECT_EQ(rd32(snap, big), mine);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(snap + 12)), "ALICE");
  std::string owner = std::to_string(other);
  ASSERT_EQ(vxSNAPSHOT(26, owner.c_str(), snap, sizeof snap), 0);
  EXPECT_EQ(rd32(snap, big), other);
  EXPECT_EQ(rd32(snap + 8, big), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(snap + 12)), "ROOT");
  EXPECT_EQ(vxSNAPSHOT(26, "99999", snap, sizeof snap), 26);

  // the lock list of a record: counts and thread ids in the client's order
  lockid list[2];
  std::memset(list, 0x55, sizeof list);
  int32_t lockers = -1, waiters = -1;
  ASSERT_EQ(vxLOKLST(st.f.tfilno, first, 2, list, &lockers, &waiters), 0);
  EXPECT_EQ(lockers, 1);
  EXPECT_EQ(waiters, 0);
  EXPECT_EQ(list[0].ThrdID, mine);
  EXPECT_EQ(list[1].ThrdID, 0x55555555);
  // a blocking read of a record that is there: its length words travel in
  // the server's order
  char target[8], got_rec[16] = {};
  std::memcpy(target, "R0000002", 8);
  int32_t glen = sizeof got_rec;
  ASSERT_EQ(BLKIREC(st.f.tfilno + 1, 0, 1, nullptr, target, got_rec, &glen), 0);
  EXPECT_EQ(glen, 16);
  EXPECT_EQ(std::memcmp(got_rec, "R0000002", 8), 0);

  // user entries of the transaction log: numbered per data file
  char entry[] = "entry";
  EXPECT_EQ(TRANUSR(st.f.tfilno, 0, first, 4, 7, entry, sizeof entry), 1);
  EXPECT_EQ(TRANUSR(st.f.tfilno, 0, first, 4, 7, entry, sizeof entry), 2);
  EXPECT_EQ(TRANUSR(st.f.tfilno + 40, 0, first, 4, 7, entry, sizeof entry), 0);
  EXPECT_EQ(vxThrdGet()->suerr_cod, 26);
  EXPECT_EQ(vxLOKDYN(1), 0);
  EXPECT_EQ(vxThrdGet()->suerr_cod, 0);

  ASSERT_EQ(write(done[1], "d", 1), 1);
  waitpid(pid, nullptr, 0);
  close(down[1]), close(up[0]), close(done[1]);
  // the other connection has ended: one user left
  n = 3;
  ASSERT_EQ(vxGetFileUsers("shared", users, &n), 0);
  EXPECT_EQ(n, 1);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, VxStandInConn, ::testing::Values("2", "1"));

// Key-segment definitions for the next file-set creation (PUTKSEGDEF on
// file -9): kept by the client when the server takes them (attribute
// 0x4000), sent with the creation and gone after it; refused otherwise.
class VxStandInPendingKsd : public ::testing::TestWithParam<const char *> {
 protected:
  void TearDown() override {
    STPUSR();
    vxThrdTerm();
  }
  static bool on_wire(const StandIn &s, const std::string &what) { return s.trace().find(what) != std::string::npos; }
};

TEST_P(VxStandInPendingKsd, SentWithTheCreation) {
  StandIn s({"--flavour", GetParam(), "--attributes", "0x1085048"});
  std::string name = s.name();
  ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name.c_str()), 0);
  keysegdef a{}, b{};
  a.kseg_ssiz = 8, a.kseg_type = 2, a.kseg_comp = 51;
  std::strcpy(a.kseg_desc, "first");
  b.kseg_ssiz = 4, b.kseg_type = 1, b.kseg_comp = 16;
  std::strcpy(b.kseg_desc, "the second segment's path");
  keysegdef *segs[3] = {&a, nullptr, &b};  // three segments, the second without one
  keysegdef sep{};
  void *ref = segs;
  std::memcpy(&sep.kseg_rsv1, &ref, sizeof ref);
  EXPECT_EQ(PUTKSEGDEF(-9, 3, &sep), 0);
  EXPECT_NE(vxThrdGet()->spuksegdef, nullptr);
  EXPECT_FALSE(on_wire(s, "md=1 "));  // no request
  // one index of two segments, a second of one
  ISEG seg[3] = {{0, 4, VXSEG_REGSEG}, {4, 4, VXSEG_REGSEG}, {8, 4, VXSEG_REGSEG}};
  IIDX ix[2] = {{8, 0, 0, 0, 0, 2, seg, nullptr, nullptr, nullptr, nullptr},
                {4, 0, 0, 0, 0, 1, seg + 2, nullptr, nullptr, nullptr, nullptr}};
  IFIL f{};
  f.pfilnam = const_cast<char *>("pend");
  f.dfilno = -1, f.dreclen = 16, f.dnumidx = 2, f.ix = ix, f.tfilno = -1;
  ASSERT_EQ(CREIFILX8(&f, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(vxThrdGet()->spuksegdef, nullptr);  // gone with the creation
  EXPECT_EQ(vxThrdGet()->snuksegdef, 0);
  keysegdef got{};
  ASSERT_EQ(GETKSEGDEF(f.tfilno + 1, 0, &got), 0);
  EXPECT_EQ(got.kseg_comp, 51);
  EXPECT_EQ(got.kseg_ssiz, 8);
  EXPECT_STREQ(got.kseg_desc, "first");
  EXPECT_LT(GETKSEGDEF(f.tfilno + 1, 1, &got), 0);  // the absent one: none kept
  ASSERT_EQ(GETKSEGDEF(f.tfilno + 2, 0, &got), 0);   // the set's third segment
  EXPECT_EQ(got.kseg_comp, 16);
  EXPECT_STREQ(got.kseg_desc, "the second segment's path");
  // the next creation carries none
  IFIL f2 = f;
  f2.pfilnam = const_cast<char *>("pend2"), f2.tfilno = -1;
  ASSERT_EQ(CREIFILX8(&f2, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
  EXPECT_LT(GETKSEGDEF(f2.tfilno + 1, 0, &got), 0);
  // a list kept and not used goes with the logoff
  EXPECT_EQ(PUTKSEGDEF(-9, 3, &sep), 0);
  STPUSR();
  EXPECT_EQ(vxThrdGet()->spuksegdef, nullptr);
}

TEST_P(VxStandInPendingKsd, RefusedWithoutTheAttribute) {
  StandIn s({"--flavour", GetParam()});
  std::string name = s.name();
  ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name.c_str()), 0);
  keysegdef sep{};
  EXPECT_EQ(PUTKSEGDEF(-9, 0, &sep), -454);
  EXPECT_EQ(vxThrdGet()->suerr_cod, 454);
  EXPECT_EQ(vxThrdGet()->spuksegdef, nullptr);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, VxStandInPendingKsd, ::testing::Values("2", "1"));

// User information, file regions and the services the stand-in does not
// give (agent operations, deferred indexes, record-update callbacks).
class VxStandInExt5 : public ::testing::TestWithParam<const char *> {
 protected:
  void TearDown() override {
    STPUSR();
    vxThrdTerm();
  }
  static int calls(const StandIn &s, int sub) {
    std::string t = s.trace(), key = "fn=9899 ";
    int n = 0;
    for (size_t at = t.find(key); at != std::string::npos; at = t.find(key, at + 1)) {
      std::string line = t.substr(at, t.find('\n', at) - at);
      n += line.find(" md=" + std::to_string(sub) + " ") != std::string::npos;
    }
    return n;
  }
  static std::string last_data(const StandIn &s, int sub) {
    std::string t = s.trace(), got;
    for (size_t at = t.find("fn=9899 "); at != std::string::npos; at = t.find("fn=9899 ", at + 1)) {
      std::string line = t.substr(at, t.find('\n', at) - at);
      size_t d = line.find(" data=");
      if (line.find(" md=" + std::to_string(sub) + " ") != std::string::npos && d != std::string::npos)
        got = line.substr(d + 6);
    }
    return got;
  }
};

TEST_P(VxStandInExt5, UserInformationOfTasks) {
  StandIn s({"--flavour", GetParam()});
  std::string name = s.name();
  ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name.c_str()), 0);
  // every task (0): one connection, this one, named back as the task
  std::vector<unsigned char> out(248 * 2, 0xee);
  vxUSRINFX u{1, 0, 240, (int32_t)out.size(), 0, out.data()};
  ASSERT_EQ(USERINFOX(&u), 0);
  EXPECT_EQ(u.OutBufferSize, 240);
  ASSERT_GT(u.TaskId, 0);
  int16_t task;
  std::memcpy(&task, out.data(), 2);
  EXPECT_EQ(task, u.TaskId);  // turned into the client's order
  EXPECT_STREQ(reinterpret_cast<char *>(&out[4]), "ALICE");
  int32_t w84;
  std::memcpy(&w84, &out[84], 4);
  EXPECT_EQ(w84, u.TaskId);
  EXPECT_EQ(out[240], 0xee);  // nothing past the entry
  // version 2 for that task: 248 bytes; too little room gives 153 with the size needed
  int16_t me = u.TaskId;
  vxUSRINFX v{2, me, 248, 100, 0, out.data()};
  EXPECT_EQ(USERINFOX(&v), 153);
  EXPECT_EQ(v.OutBufferSize, 248);
  v.OutBufferSize = 248;
  ASSERT_EQ(USERINFOX(&v), 0);
  uint64_t opens;
  std::memcpy(&opens, &out[176], 8);
  EXPECT_EQ(opens, 0u);
  // a task that is not there, another version, no buffer
  vxUSRINFX x{1, 30000, 240, 240, 0, out.data()};
  EXPECT_EQ(USERINFOX(&x), 26);
  int before = calls(s, 71);
  vxUSRINFX y{3, 0, 240, 240, 0, out.data()};
  EXPECT_EQ(USERINFOX(&y), 43);
  vxUSRINFX z{1, 0, 240, 240, 0, nullptr};
  EXPECT_EQ(USERINFOX(&z), 540);
  EXPECT_EQ(USERINFOX(nullptr), 540);
  EXPECT_EQ(calls(s, 71), before);  // refused before sending
}

TEST_P(VxStandInExt5, FileRegionsOneCoveringTheFile) {
  StandIn s({"--flavour", GetParam()});
  std::string name = s.name();
  ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name.c_str()), 0);
  ISEG seg{0, 8, VXSEG_REGSEG};
  IIDX ix{8, 0, 0, 0, 0, 1, &seg, nullptr, nullptr, nullptr, nullptr};
  IFIL f{};
  f.pfilnam = const_cast<char *>("regions");
  f.dfilno = -1, f.dreclen = 16, f.dnumidx = 1, f.ix = &ix, f.tfilno = -1;
  ASSERT_EQ(CREIFILX8(&f, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
  char rec[16] = "R0000001.......";
  ASSERT_EQ(ADDREC(f.tfilno, rec), 0);
  vxFILREGION r[3] = {{7, 7}, {7, 7}, {7, 7}};
  vxFILREGREQ q{1, 0, f.tfilno, 0, 3, r};
  ASSERT_EQ(GetFileRegions(&q), 0);
  EXPECT_EQ(q.numberOfRegions, 1u);
  struct stat sb;
  ASSERT_EQ(stat((s.dir() + "/regions.dat").c_str(), &sb), 0);
  EXPECT_EQ(r[0].offset, 0u);  // turned into the client's order
  EXPECT_EQ(r[0].length, (uint64_t)sb.st_size);
  EXPECT_EQ(r[1].offset, 7u);
  // by its index's number too; no room 153; another file number 26
  q.dataFileNumber = f.tfilno + 1, q.numberOfRegions = 1;
  ASSERT_EQ(GetFileRegions(&q), 0);
  EXPECT_EQ(r[0].length, (uint64_t)sb.st_size);
  q.numberOfRegions = 0;
  EXPECT_EQ(GetFileRegions(&q), 153);
  q.dataFileNumber = f.tfilno + 5, q.numberOfRegions = 1;
  EXPECT_EQ(GetFileRegions(&q), 26);
  int before = calls(s, 77);
  q.structVersion = 2;
  EXPECT_EQ(GetFileRegions(&q), 43);
  q.structVersion = 1, q.fileRegions = nullptr;
  EXPECT_EQ(GetFileRegions(&q), 540);
  EXPECT_EQ(calls(s, 77), before);
}

// Deferred indexes, record-update callbacks and agent operations are not
// served by the stand-in: its 454 comes back from the server, the request
// packed (the trace shows it arrive).
TEST_P(VxStandInExt5, UnservedServicesReachTheServer) {
  const bool big = std::string(GetParam()) == "1";
  StandIn s({"--flavour", GetParam()});
  std::string name = s.name();
  ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name.c_str()), 0);
  vxDFKSCB start{1, 0, 3, "data.dat", "libdfk.so", nullptr};
  vxCTLBLK c{1, 7, (int32_t)sizeof start, &start};
  EXPECT_EQ(vxDeferredIndexControl(&c), 454);
  EXPECT_EQ(calls(s, 60), 1);
  // head {1, 7, 32}, the record's {1, 0, 3}, the texts (params absent: one zero)
  std::string want = big ? "00010700" "00000020" "00010000" "00000003" : "01000700" "20000000" "01000000" "03000000";
  std::string hex_names = "646174612e64617400" "6c696264666b2e736f00" "00";
  EXPECT_EQ(last_data(s, 60), want + hex_names);
  vxRUCBDCB del{1, 0, -1, "data.dat", "cb"};
  vxCTLBLK d{1, 3, (int32_t)sizeof del, &del};
  EXPECT_EQ(vxRecordUpdateCallbackControl(&d), 454);
  EXPECT_EQ(calls(s, 61), 1);
  char in[4] = {1, 2, 3, 4}, out[16];
  int32_t olen = 16;
  EXPECT_EQ(vxReplAgentOp(23, in, 4, out, &olen), 454);
  EXPECT_EQ(calls(s, 41), 1);
  // refused here: versions, missing records, reserved bits
  vxCTLBLK bad{2, 7, 32, &start};
  EXPECT_EQ(vxDeferredIndexControl(&bad), 43);
  vxCTLBLK none{1, 2, 64, nullptr};
  EXPECT_EQ(vxDeferredIndexControl(&none), 540);
  vxCTLBLK other{1, 9, (int32_t)sizeof del, &del};
  EXPECT_EQ(vxRecordUpdateCallbackControl(&other), 749);
  vxRUCBDCB anon{1, 0, -1, nullptr, "cb"};  // neither a name nor a number
  vxCTLBLK e{1, 3, (int32_t)sizeof anon, &anon};
  EXPECT_EQ(vxRecordUpdateCallbackControl(&e), 540);
  vxCTLBLK small{1, 3, 8, &del};
  EXPECT_EQ(vxRecordUpdateCallbackControl(&small), 153);
  EXPECT_EQ(vxReplAgentOp(0x1000000 | 23, in, 4, out, &olen), 749);
  EXPECT_EQ(vxReplAgentOp(23, nullptr, 4, out, &olen), 540);
  EXPECT_EQ(vxReplAgentOp(23, in, -1, out, &olen), 634);
  EXPECT_EQ(calls(s, 60), 1);
  EXPECT_EQ(calls(s, 61), 1);
  EXPECT_EQ(calls(s, 41), 1);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, VxStandInExt5, ::testing::Values("2", "1"));

}  // namespace
