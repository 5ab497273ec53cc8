// Logged-operation payloads: names, round trips through packer and
// unpacker, and payloads that are short, cut or of another version.
#include "vexel/vxrplpay.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "vexel/vxcrt.h"

namespace {

// Bytes of a packed payload, freed with the client's allocator.
struct Packed {
  char *buf = nullptr;
  int32_t len = 0;
  ~Packed() { mbfreel(buf); }
  std::string bytes() const { return std::string(buf, static_cast<size_t>(len)); }
};

std::string le32(int32_t v) { return std::string(reinterpret_cast<const char *>(&v), 4); }
std::string le16(int16_t v) { return std::string(reinterpret_cast<const char *>(&v), 2); }

TEST(VxReplPayload, OperationNames) {
  EXPECT_STREQ(getReplicationOpCodeName(REPL_PUTIFIL), "putifil");
  EXPECT_STREQ(getReplicationOpCodeName(37), "unknown");
  EXPECT_STREQ(getReplicationOpCodeName(-1), "unknown");
  EXPECT_STREQ(getReplicationOpCodeName(REPL_TRUNCATE_FILE), "truncate");
  EXPECT_STREQ(getReplicationOpCodeName(REPL_CREATE_INDEX), "creindx");
  EXPECT_STREQ(getReplicationOpCodeName(REPL_BEGTRAN), "begtran");
}

TEST(VxReplPayload, ResourcesRoundTripAndBoundTheirLength) {
  resourceAddParams_t p = {1, 5, const_cast<char *>("abcde")};
  Packed out;
  ASSERT_EQ(cptRESADD(&p, 0, &out.buf, &out.len), 0);
  EXPECT_EQ(out.bytes(), le32(1) + le32(5) + "abcde");
  resourceAddParams_t *b = nullptr;
  ASSERT_EQ(makRESADD(out.buf, out.len, 0, &b), 0);
  EXPECT_EQ(b->varlen, 5);
  EXPECT_EQ(std::string(static_cast<char *>(b->resptr), 5), "abcde");
  freRESADD(b);
  Packed flipped;
  ASSERT_EQ(cptRESUPD(&p, 1, &flipped.buf, &flipped.len), 0);
  EXPECT_EQ(flipped.bytes().substr(0, 8), std::string("\0\0\0\1\0\0\0\5", 8));
  // varlen beyond the bytes after the header; varlen 0.
  const std::string over = le32(1) + le32(6) + "abcde";
  resourceDeleteParams_t *d = nullptr;
  EXPECT_EQ(makRESDEL(over.data(), static_cast<int32_t>(over.size()), 0, &d), 749);
  EXPECT_EQ(d, nullptr);
  const std::string empty = le32(1) + le32(0);
  ASSERT_EQ(makRESDEL(empty.data(), 8, 0, &d), 0);
  EXPECT_EQ(d->varlen, 0);
  EXPECT_NE(d->resptr, nullptr);
  freRESDEL(d);
  resourceAddParams_t neg = {1, -1, const_cast<char *>("x")};
  Packed none;
  EXPECT_EQ(cptRESADD(&neg, 0, &none.buf, &none.len), 634);
  resourceAddParams_t nul = {1, 3, nullptr};
  EXPECT_EQ(cptRESADD(&nul, 0, &none.buf, &none.len), 540);
}

TEST(VxReplPayload, MalformedPayloads) {
  struct Case {
    const char *what;
    std::string bytes;
    int32_t (*unpack)(const std::string &);
    int32_t result;
  };
  auto delfil = [](const std::string &s) {
    deleteDataFileParams_t *b = nullptr;
    const int32_t r = makDELFIL(s.data(), static_cast<int32_t>(s.size()), 0, &b);
    freDELFIL(b);
    return r;
  };
  auto addid = [](const std::string &s) {
    addIdFieldParams_t *b = nullptr;
    const int32_t r = makADDIDFIELD(s.data(), static_cast<int32_t>(s.size()), 0, &b);
    freADDIDFIELD(b);
    return r;
  };
  auto dropidx = [](const std::string &s) {
    dropIndexParams_t *b = nullptr;
    const int32_t r = makDROPIDX(s.data(), static_cast<int32_t>(s.size()), 0, &b);
    freDROPIDX(b);
    return r;
  };
  auto delifil = [](const std::string &s) {
    deleteIfilParams_t *b = nullptr;
    const int32_t r = makDELIFIL(s.data(), static_cast<int32_t>(s.size()), 0, &b);
    freDELIFIL(b);
    return r;
  };
  auto credat = [](const std::string &s) {
    createDataFileParams_t *b = nullptr;
    const int32_t r = makCREDATX8(s.data(), static_cast<int32_t>(s.size()), 0, &b);
    freCREDATX8(b);
    return r;
  };
  const Case kCases[] = {
      {"delete data file of 6 bytes without a zero byte", le32(1) + le16(0), delfil, 749},
      {"delete data file with its name", le32(1) + le16(0) + std::string("f\0", 2), delfil, 0},
      {"delete data file of version 2", le32(2) + le16(0) + std::string("f\0", 2), delfil, 43},
      {"add identity field of 23 bytes", le32(1) + std::string(19, '\0'), addid, 749},
      {"add identity field of 24 bytes", le32(1) + std::string(20, '\0'), addid, 0},
      {"drop index with one name", le32(1) + le32(0) + std::string("d\0", 2), dropidx, 749},
      {"drop index with both names", le32(1) + le32(0) + std::string("d\0i\0", 4), dropidx, 0},
      {"delete file set with a name of 255 characters", le32(1) + le32(0) + std::string(255, 'n') + '\0', delifil, 749},
      {"delete file set with a name of 254 characters", le32(1) + le32(0) + std::string(254, 'n') + '\0', delifil, 0},
      {"create data file without its third string", le32(1) + std::string(76, '\0') + std::string("g\0\0", 3), credat, 749},
      {"create data file shorter than 80", le32(1) + std::string(70, '\0'), credat, 749},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.unpack(c.bytes), c.result);
  }
  deleteDataFileParams_t *b = nullptr;
  EXPECT_EQ(makDELFIL(nullptr, 6, 0, &b), 540);
  EXPECT_EQ(makDELFIL("x", 1, 0, nullptr), 540);
}

TEST(VxReplPayload, StringPayloadsRoundTrip) {
  createDataFileParams_t c;
  memset(&c, 0, sizeof c);
  c.verson = 1;
  c.permmask = 0x7F;
  c.datlen = 100;
  c.filmod = 0x20;
  c.xcreblk.segmax = 9;
  c.groupid = const_cast<char *>("grp");
  c.fileword = const_cast<char *>("secret");
  c.filnam = const_cast<char *>("data/cust.dat");
  Packed out;
  ASSERT_EQ(cptCREDATX8(&c, 0, &out.buf, &out.len), 0);
  // The password is not logged.
  EXPECT_EQ(out.bytes().find("secret"), std::string::npos);
  EXPECT_EQ(out.len, 80 + 4 + 1 + 14);
  createDataFileParams_t *b = nullptr;
  ASSERT_EQ(makCREDATX8(out.buf, out.len, 0, &b), 0);
  EXPECT_EQ(b->permmask, 0x7F);
  EXPECT_EQ(b->datlen, 100);
  EXPECT_EQ(b->filmod, 0x20);
  EXPECT_EQ(b->xcreblk.segmax, 9);
  EXPECT_STREQ(b->groupid, "grp");
  EXPECT_STREQ(b->fileword, "");
  EXPECT_STREQ(b->filnam, "data/cust.dat");
  freCREDATX8(b);

  serialNumParams_t s = {1, SERIALNUM_OPTION_INCREMENT, 1234567890123LL, const_cast<char *>("s.dat")};
  Packed sp;
  ASSERT_EQ(cptSERIALNUM(&s, 0, &sp.buf, &sp.len), 0);
  serialNumParams_t *sb = nullptr;
  ASSERT_EQ(makSERIALNUM(sp.buf, sp.len, 0, &sb), 0);
  EXPECT_EQ(sb->serialNumber, 1234567890123LL);
  EXPECT_STREQ(sb->filnam, "s.dat");
  freSERIALNUM(sb);
  serialNumParams_t unnamed = {1, 0, 0, nullptr};
  EXPECT_EQ(cptSERIALNUM(&unnamed, 0, &sp.buf, &sp.len), 540);

  ptaparms pt = {1, 7, const_cast<char *>("p.dat"), nullptr, 3};
  Packed pp;
  ASSERT_EQ(cptPTADMIN(&pt, 0, &pp.buf, &pp.len), 0);
  EXPECT_EQ(pp.len, 10 + 6 + 1);
  ptaparms *pb = nullptr;
  ASSERT_EQ(makPTADMIN(pp.buf, pp.len, &pb), 0);
  EXPECT_EQ(pb->prawno, 7);
  EXPECT_EQ(pb->ptmode, 3);
  EXPECT_STREQ(pb->filnam, "p.dat");
  EXPECT_STREQ(pb->partdesc, "");
  frePTADMIN(pb);

  setDefBlkParams_t d = {};
  d.verson = 1;
  d.alt = 2;
  d.def.ddefptr = const_cast<char *>("DEFBYTES");
  d.def.ddeflen = 8;
  d.def.ddeftot = 8;
  d.def.ddefnum = 1;
  d.def.ddeftyp = 2;
  Packed dp;
  ASSERT_EQ(cptSETDEFBLK(&d, 0, &dp.buf, &dp.len), 0);
  setDefBlkParams_t *db = nullptr;
  ASSERT_EQ(makSETDEFBLK(dp.buf, dp.len, 0, &db), 0);
  EXPECT_EQ(std::string(static_cast<char *>(db->def.ddefptr), 8), "DEFBYTES");
  EXPECT_EQ(db->def.ddeftyp, 2);
  freSETDEFBLK(db);
  EXPECT_EQ(makSETDEFBLK(dp.buf, dp.len - 1, 0, &db), 749);

  restorePointParams_t r = {1, 30, 2};
  Packed rp;
  ASSERT_EQ(cptRestorePoint(&r, 0, &rp.buf, &rp.len), 0);
  restorePointParams_t *rb = nullptr;
  ASSERT_EQ(makRestorePoint(rp.buf, rp.len, 0, &rb), 0);
  EXPECT_EQ(rb->timeoutSEC, 30);
  EXPECT_EQ(rb->action, 2);
  freRestorePoint(rb);
  freRestorePoint(nullptr);
}

}  // namespace

namespace {

TEST(VxReplPayload, KeySegmentsKeepAbsentOnesAndCheckTheirLength) {
  vxKSEGDEF a = {1, 2, 3, 4, 5, 6, 0, 0, "first"};
  vxKSEGDEF c = {};
  c.kseg_type = 9;
  memset(c.kseg_desc, 'x', sizeof c.kseg_desc);  // a description that fills its field
  vxKSEGDEF *segs[3] = {&a, nullptr, &c};
  vxKSEGDEFsep sep = {};
  sep.segno = 3;
  vxKSEGDEF **ptr = segs;
  memcpy(&sep.kdef.kseg_rsv1, &ptr, sizeof ptr);
  Packed out;
  ASSERT_EQ(cptksegdef(&sep, 0, &out.buf, &out.len), 0);
  EXPECT_EQ(out.len, 8 + 24 + (32 + 32) + (32 + 40));
  int32_t count = -1;
  vxKSEGDEF **array = nullptr;
  ASSERT_EQ(makksegdef(out.buf, out.len, 0, &count, &array), 0);
  ASSERT_EQ(count, 3);
  ASSERT_NE(array[0], nullptr);
  EXPECT_EQ(array[0]->kseg_comp, 6);
  EXPECT_STREQ(array[0]->kseg_desc, "first");
  EXPECT_EQ(array[1], nullptr);
  ASSERT_NE(array[2], nullptr);
  EXPECT_EQ(array[2]->kseg_type, 9);
  EXPECT_EQ(std::string(array[2]->kseg_desc, 32), std::string(32, 'x'));
  mbfreel(array);
  // A total length other than the payload's, a cut segment, a count of 0.
  EXPECT_EQ(makksegdef(out.buf, out.len - 8, 0, &count, &array), 749);
  std::string cut = out.bytes().substr(0, static_cast<size_t>(out.len) - 8);
  const int32_t total = static_cast<int32_t>(cut.size());
  memcpy(cut.data(), &total, 4);
  EXPECT_EQ(makksegdef(cut.data(), total, 0, &count, &array), 749);
  const std::string none = le32(8) + le32(0);
  ASSERT_EQ(makksegdef(none.data(), 8, 0, &count, &array), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(array, nullptr);
  const std::string negative = le32(8) + le32(-1);
  EXPECT_EQ(makksegdef(negative.data(), 8, 0, &count, &array), 634);
  EXPECT_EQ(makksegdef(none.data(), 7, 0, &count, &array), 749);
}

TEST(VxReplPayload, RecordDescriptorsRoundTripAndRefuseCutEntries) {
  int32_t dflt = 0x01020304;
  recschdsc e[3] = {};
  e[0].action = 0;
  e[0].fsymb = const_cast<char *>("DROPPED");
  e[0].ftype = 1;
  e[0].flen = 4;
  e[1].action = 1;
  e[1].fsymb = const_cast<char *>("ADDED");
  e[1].ftype = 49;  // a 4-byte integer field: turned in the other byte order
  e[1].flen = 4;
  e[1].fdflt = &dflt;
  e[1].fdlen = 4;
  e[2].action = 3 | 0x04 | 0x10 | 0x20;
  e[2].fsymb = const_cast<char *>("OLD");
  e[2].newflen = 8;
  e[2].newfsymb = const_cast<char *>("NEW");
  e[2].newfdflt = const_cast<char *>("abc");
  e[2].newfdlen = 3;
  RCDSC d = {1, 3, 100, 104, e};
  Packed out;
  ASSERT_EQ(cptAlterSchema(&d, 0, &out.buf, &out.len), 0);
  RCDSC *b = nullptr;
  ASSERT_EQ(makAlterSchema(out.buf, out.len, &b), 0);
  ASSERT_EQ(b->rdcount, 3);
  EXPECT_EQ(b->newrln, 104);
  EXPECT_STREQ(b->prdspec[0].fsymb, "DROPPED");
  EXPECT_EQ(b->prdspec[0].fdflt, nullptr);
  EXPECT_STREQ(b->prdspec[1].fsymb, "ADDED");
  ASSERT_NE(b->prdspec[1].fdflt, nullptr);
  int32_t got;
  memcpy(&got, b->prdspec[1].fdflt, 4);
  EXPECT_EQ(got, 0x01020304);
  EXPECT_EQ(b->prdspec[2].newflen, 8);
  EXPECT_STREQ(b->prdspec[2].newfsymb, "NEW");
  EXPECT_EQ(std::string(static_cast<char *>(b->prdspec[2].newfdflt), 3), "abc");
  mbfreel(b);
  // The second entry cut inside its name: 749 and no block.
  const std::string bytes = out.bytes();
  const size_t name = bytes.find("ADDED");
  ASSERT_NE(name, std::string::npos);
  RCDSC *none = nullptr;
  EXPECT_EQ(makAlterSchema(bytes.data(), static_cast<int32_t>(name + 3), &none), 749);
  EXPECT_EQ(none, nullptr);
  std::string other = bytes;
  const int32_t two = 2;
  memcpy(other.data(), &two, 4);
  EXPECT_EQ(makAlterSchema(other.data(), static_cast<int32_t>(other.size()), &none), 43);
  RCDSC wrong = {2, 0, 0, 0, nullptr};
  EXPECT_EQ(cptAlterSchema(&wrong, 0, &out.buf, &out.len), 43);
  e[1].fsymb = nullptr;
  EXPECT_EQ(cptAlterSchema(&d, 0, &out.buf, &out.len), 540);
  e[1].fsymb = const_cast<char *>("ADDED");
  // In the other byte order the header and the 4-byte default are turned.
  Packed flipped;
  ASSERT_EQ(cptAlterSchema(&d, 1, &flipped.buf, &flipped.len), 0);
  EXPECT_EQ(flipped.bytes().substr(0, 4), std::string("\0\0\0\1", 4));
  const std::string f = flipped.bytes();
  const size_t at = f.find("ADDED") + 6;
  EXPECT_EQ(f.substr(at, 4), std::string("\x01\x02\x03\x04", 4));
}

}  // namespace
