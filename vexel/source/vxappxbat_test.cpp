// Batch replies checked against the bytes delivered, the partial-key
// request packer's checks and layouts, the turning of security blocks and
// file lists, and script files read whole.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include "internal/vxappx.h"
}
#include "internal/vxfile.h"
#include "vexel/vxatrd.h"
#include "vexel/vxbatch.h"

namespace {

// An instance with a fixed-length data file of 16-byte records at slot 1.
struct Inst {
  vxgvars *g = static_cast<vxgvars *>(calloc(1, sizeof(vxgvars)));
  LOCLFILE lb[3];
  LOCLAUX la[3];
  explicit Inst(int16_t mode = 0) {
    g->svx_mxfil = 3;
    vx_init_slots(lb, la, 0, 3);
    lb[1].lftyp = 0, lb[1].lflen = 16, lb[1].lfmod = mode;
    g->shlocl = lb, g->shauxl = la;
  }
  ~Inst() { free(g); }
};

TEST(VxBatchReply, EntriesAnnouncedBeyondTheBytesDeliveredAreRefused) {
  struct Case {
    const char *what;
    int16_t mode;   // the file's mode (0x4 variable)
    int32_t flags;  // the reply's qblg2
    int32_t count;  // qbr3
    int32_t got;    // bytes delivered
    int16_t want;
  };
  // Entries: 4-byte position and a 16-byte record; variable files add a
  // 4-byte length before the record (here 16 each).
  const Case kCases[] = {
      {"records with positions that fit", 0, 0x200020, 3, 60, 0},
      {"one record more than delivered", 0, 0x200020, 4, 60, 749},
      {"a negative count", 0, 0x200020, -1, 60, 749},
      {"positions only", 0, 0x40, 15, 60, 0},
      {"positions past the reply", 0, 0x40, 16, 60, 749},
      {"records alone", 0, 0x200000, 3, 48, 0},
      {"records alone, too many", 0, 0x200000, 4, 48, 749},
      {"variable records", 0x4, 0x200028, 2, 48, 0},
      {"a variable length past the reply", 0x4, 0x200028, 3, 60, 749},
      {"nothing announced", 0, 0x200020, 0, 0, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    Inst in(c.mode);
    std::vector<unsigned char> out(64, 0);
    for (size_t at = 4; at + 4 <= out.size(); at += 24) out[at] = 16;  // the lengths of variable entries
    reqpb pb{};
    pb.pbmd = 3;
    rsppb rb{};
    rb.qblg = 10, rb.qbrv = 7, rb.qbr3 = c.count, rb.qblg2 = c.flags;
    PKEYREQ r{};
    int16_t err = 0;
    vx_batch_done(in.g, 1, &r, 0x200003, &pb, &rb, out.data(), c.got, &err);
    EXPECT_EQ(err, c.want);
    // A refused reply writes nothing back.
    EXPECT_EQ(r.btotal, c.want ? 0 : 10);
    EXPECT_EQ(r.breturn, c.want ? 0 : c.count);
  }
}

// From a server of the other order: positions and length words turned in
// the output area, and only those inside the bytes delivered.
TEST(VxBatchReply, TheOtherOrderIsTurnedOnlyInsideTheBytesDelivered) {
  struct Case {
    const char *what;
    int16_t mode;
    int32_t flags, count, got;
    int16_t want;
    std::vector<uint32_t> positions;  // what the entries' positions read as afterwards
  };
  const Case kCases[] = {
      {"positions only", 0, 0x40, 3, 12, 0, {1, 2, 3}},
      {"positions past the reply", 0, 0x40, 4, 12, 749, {1, 2, 3}},
      {"variable records with positions", 0x4, 0x200028, 2, 48, 0, {1, 2}},
      {"a variable entry past the reply", 0x4, 0x200028, 3, 48, 749, {1, 2}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    Inst in(c.mode);
    in.g->svxsflvr[0] = 1;  // most significant byte first
    in.g->svxusrprf = 0x20;  // raw records: no schema
    const bool posonly = c.flags == 0x40;
    const size_t each = posonly ? 4 : 24;
    std::vector<unsigned char> out((size_t)c.got + 8, 0xEE);  // 8 guard bytes
    for (int32_t i = 0; (size_t)(i + 1) * each <= (size_t)c.got; i++) {
      unsigned char *e = out.data() + i * each;
      const unsigned char be[4] = {0, 0, 0, (unsigned char)(i + 1)};
      std::memcpy(e, be, 4);
      if (!posonly) {
        const unsigned char len[4] = {0, 0, 0, 16};
        std::memcpy(e + 4, len, 4);
      }
    }
    const std::vector<unsigned char> guard(out.end() - 8, out.end());
    reqpb pb{};
    pb.pbmd = 3;
    rsppb rb{};
    rb.qbr3 = c.count, rb.qblg2 = c.flags;
    PKEYREQ r{};
    int16_t err = 0;
    vx_batch_done(in.g, 1, &r, 0x200003, &pb, &rb, out.data(), c.got, &err);
    EXPECT_EQ(err, c.want);
    for (size_t i = 0; i < c.positions.size(); i++) {
      uint32_t p;
      std::memcpy(&p, out.data() + i * each, 4);
      EXPECT_EQ(p, c.positions[i]) << i;
    }
    EXPECT_EQ(std::vector<unsigned char>(out.end() - 8, out.end()), guard);
  }
}

TEST(VxBatchReply, ExtendedBlocksTakeTheCountsAfterTheirModes) {
  Inst in;
  reqpb pb{};
  pb.pbmd = 3;
  rsppb rb{};
  rb.qblg = 5, rb.qbrv = 2, rb.qbr3 = 3, rb.qblg2 = 0x10000 | 0x40, rb.qbrv2 = 11, rb.qbr32 = 12;
  pkeyreq2 r{};
  int16_t err = 0;
  std::vector<unsigned char> out(12);
  vx_batch_done(in.g, 1, &r, VXBAT_EXTENDED, &pb, &rb, out.data(), 12, &err);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(r.btotal, 5);
  EXPECT_EQ(r.bavail, 2);
  EXPECT_EQ(r.breturn, 3);
  EXPECT_EQ(r.bstartoffh, 11);
  EXPECT_EQ(r.bstartoff, 12);
}

TEST(VxPkeyReq, ChecksAndLayouts) {
  vxgvars *g = static_cast<vxgvars *>(calloc(1, sizeof(vxgvars)));
  char key[] = "ABCD";
  int32_t ops[2] = {1, 2};
  uint32_t mask[1] = {7};
  struct Case {
    const char *what;
    uint32_t mode, attr;
    int16_t siglen, nsegs, nfields;
    bool target, utarget, operators, fieldmask;
    const char *filter;
    int16_t err;
    int32_t len;
  };
  const Case kCases[] = {
      {"kind 1 without the marker", 1, 0, 0, 0, 0, false, false, false, false, nullptr, 0, 8},
      {"kind 2 with the marker", 2, 0x200000, 0, 0, 0, false, false, false, false, nullptr, 0, 21},
      {"a start offset without the marker", 3 | 0x10000, 0, 0, 0, 0, false, false, false, false,
       nullptr, 0, 28},
      {"a general request", 3, 0, 4, 2, 1, true, true, true, true, "a>1", 0,
       26 + 6 + 4 + 4 + 4 + 4 + 8},
      {"fields without a mask", 3, 0, 0, 0, 2, false, false, false, false, nullptr, 430, 0},
      {"a mask without fields", 3, 0, 0, 0, 0, false, false, false, true, nullptr, 430, 0},
      {"operators without segments", 3, 0, 0, 0, 0, false, false, true, false, nullptr, 430, 0},
      {"segments without operators", 3, 0, 4, 2, 0, true, false, false, false, nullptr, 430, 0},
      {"a target with segments but no length", 3, 0, 0, 1, 0, true, false, true, false, nullptr,
       430, 0},
      {"a length without a target", 3, 0, 4, 0, 0, false, false, false, false, nullptr, 430, 0},
      {"an upper target without segments", 3, 0, 4, 0, 0, true, true, false, false, nullptr, 430,
       0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    g->svxsrbytatr = c.attr;
    pkeyreq2 r{};
    r.batchmode = c.mode;
    r.siglen = c.siglen, r.nsegs = c.nsegs, r.nfields = c.nfields;
    r.target = c.target ? key : nullptr;
    r.utarget = c.utarget ? key : nullptr;
    r.operators = c.operators ? ops : nullptr;
    r.fldmask = c.fieldmask ? mask : nullptr;
    r.filter = const_cast<char *>(c.filter);
    void *out = nullptr;
    int32_t len = -1;
    EXPECT_EQ(cptPKEYREQ2(0, &r, 0, &out, &len, g), c.err);
    if (!c.err) {
      EXPECT_EQ(len, c.len);
    }
    free(out);
  }
  // The general layout in order: head, lengths, targets, filter, mask, operators.
  pkeyreq2 r{};
  r.batchmode = 3, r.siglen = 4, r.nsegs = 2, r.nfields = 1;
  r.target = key, r.utarget = key, r.operators = ops, r.fldmask = mask;
  r.filter = const_cast<char *>("a>1");
  g->svxsrbytatr = 0x200000;
  void *out = nullptr;
  int32_t len = 0;
  ASSERT_EQ(cptPKEYREQ2(0, &r, 0, &out, &len, g), 0);
  const unsigned char *p = static_cast<unsigned char *>(out);
  EXPECT_EQ(p[0], 1);
  EXPECT_EQ(p[1 + 26], 4);      // target length
  EXPECT_EQ(p[1 + 28], 4);      // upper target length
  EXPECT_EQ(p[1 + 30], 4);      // filter with its zero
  EXPECT_EQ(std::memcmp(p + 33, "ABCDABCDa>1", 12), 0);
  EXPECT_EQ(p[45], 7);          // the mask word
  EXPECT_EQ(p[49], 1);          // the first operator
  EXPECT_EQ(len, 57);
  free(out);
  EXPECT_EQ(cptPKEYREQ2(0, nullptr, 0, &out, &len, g), 540);
  free(g);
}

// For a server of the other order the targets are transformed by the
// index's segments; a key that does not transform (here: no such index)
// fails the packing with the transformation's error and nothing is made,
// rather than the untransformed key travelling.
TEST(VxPartialKey, AFailedKeyTransformationIsTheError) {
  Inst in;
  char key[8] = "ABCDABC";
  int32_t ops[1] = {1};
  pkeyreq2 r{};
  r.batchmode = 3, r.siglen = 4, r.nsegs = 1;
  r.target = key, r.operators = ops;
  void *out = nullptr;
  int32_t len = -1;
  int16_t e = cptPKEYREQ2(2, &r, 1, &out, &len, in.g);
  EXPECT_NE(e, 0);
  EXPECT_EQ(in.g->suerr_cod, e);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(len, -1);
  // with keys left as given (0x800000) the same request packs
  r.batchmode = 3 | 0x800000;
  ASSERT_EQ(cptPKEYREQ2(2, &r, 1, &out, &len, in.g), 0);
  free(out);
  // The key transformation starts the thread's engine state; end it so that
  // no later test finds it started.
  vxThrdTerm();
}

TEST(VxFileList, EntriesAreTurnedAndNamesStepToWholeWords) {
  // Header of four words (the length says 16 + 16 + 20), then "AB" in 16
  // bytes and "NAME1" in 20, all in the other order.
  unsigned char b[52] = {};
  auto put = [&](size_t at, uint32_t v) {
    b[at] = (unsigned char)(v >> 24), b[at + 1] = (unsigned char)(v >> 16);
    b[at + 2] = (unsigned char)(v >> 8), b[at + 3] = (unsigned char)v;
  };
  put(0, 1), put(4, 2), put(8, 52), put(12, 2);
  put(16, 10), put(20, 11), put(24, 12);
  std::memcpy(b + 28, "AB", 3);
  put(32, 20), put(36, 21), put(40, 22);
  std::memcpy(b + 44, "NAME1", 6);
  revGFLSdata(b);
  uint32_t w[4];
  std::memcpy(w, b, 16);
  EXPECT_EQ(w[3], 2u);
  int32_t e[3];
  std::memcpy(e, b + 32, 12);
  EXPECT_EQ(e[0], 20);
  EXPECT_EQ(e[2], 22);
  revGFLSdata(nullptr);
}

TEST(VxSecurityBlock, ModesTurnTheirFields) {
  unsigned char b[320] = {};
  b[0] = 1, b[4] = 2, b[12] = 3;
  revsecbuf(14, b);
  EXPECT_EQ(b[3], 1);
  EXPECT_EQ(b[7], 2);
  revsecbuf(99, b);  // no fields
  EXPECT_EQ(b[3], 1);
  std::memset(b, 0, sizeof b);
  std::memcpy(b, "usr", 4);
  b[4] = 9;
  revsecbuf(25, b);
  EXPECT_EQ(b[7], 9);
}

TEST(VxScript, AFileIsReadWholeWithATerminator) {
  char path[] = "/tmp/vxscr-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "0123456789", 10), 10);
  close(fd);
  char *out = nullptr;
  int32_t len = 0;
  ASSERT_EQ(cliscrdmp(path, &out, &len), 0);
  EXPECT_EQ(len, 11);
  EXPECT_EQ(std::string(out), "0123456789");
  free(out);
  unlink(path);
  EXPECT_EQ(cliscrdmp(path, &out, &len), 12);
  EXPECT_EQ(cliscrdmp(nullptr, &out, &len), 540);
}

}  // namespace
