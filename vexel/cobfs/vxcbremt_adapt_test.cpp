// The dispatcher's adaptations of older request forms, seen by the core
// operation it calls: file numbers from their 16-bit fields, a serial
// segment size of 4, version-1 blocks run as version-2 ones, version-1 open
// replies, the prefetch room and the deferred start of a next request.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "vxcbcore.h"

#include "vexel/vxcbblk.h"

namespace {

// What the hooked operation saw and what it answers.
struct Seen {
  int calls = 0;
  std::vector<unsigned char> input;
  int32_t l_input = 0, room = 0;
};
Seen g_seen[VXFN_LAST + 1];
int32_t g_start_result = 1;

template <uint8_t F>
int32_t capture(void *in, int32_t l_in, void *out, int32_t *l_out) {
  Seen &s = g_seen[F];
  s.calls++;
  s.input.assign(static_cast<unsigned char *>(in), static_cast<unsigned char *>(in) + l_in);
  s.l_input = l_in;
  s.room = *l_out;
  if (F == VXFN_OPEN && *l_out >= static_cast<int32_t>(sizeof(VX_OPEN2_OUTPUT))) {
    auto *o = static_cast<VX_OPEN2_OUTPUT *>(out);
    o->filno = 300;
    o->nkeys = 3;
    o->key[2].nsegs = 2;
    o->key[2].seg[1].len = 9;
    *l_out = offsetof(VX_OPEN2_OUTPUT, key) + 3 * sizeof(VX_KEY2);
    return 1;
  }
  if (F == VXFN_START) {
    auto *o = static_cast<VX_COMM_OUTPUT *>(out);
    o->record = 555, o->recordh = 5, o->recnum = 7, o->keyno = 2, o->env = 0x100000;
    *l_out = sizeof(VX_COMM_OUTPUT);
    return g_start_result;
  }
  *l_out = 32;
  return 1;
}

class VxcbRemoteAdapt : public ::testing::Test {
 protected:
  void SetUp() override {
    for (Seen &s : g_seen) s = Seen{};
    g_start_result = 1;
    hook<VXFN_MAKE>(), hook<VXFN_OPEN>(), hook<VXFN_CLOSE>(), hook<VXFN_READ>(), hook<VXFN_START>();
    hook<VXFN_NEXTPREV>(), hook<VXFN_UNLOCK>(), hook<VXFN_COPY>(), hook<VXFN_ADDIDX>();
  }
  void TearDown() override {
    for (uint8_t f = 1; f <= VXFN_LAST; ++f) vxcb_core_hook(f, nullptr);
  }
  template <uint8_t F>
  void hook() {
    vxcb_core_hook(F, &capture<F>);
  }
  template <typename Block>
  static std::vector<unsigned char> bytes(const Block &b) {
    std::vector<unsigned char> v(sizeof b);
    memcpy(v.data(), &b, sizeof b);
    return v;
  }
  struct Run {
    int32_t result, len;
    std::vector<unsigned char> reply;
  };
  static Run run(std::vector<unsigned char> req, int32_t room, int32_t remote = 0) {
    Run r;
    r.reply.assign(static_cast<size_t>(room), 0xEE);
    r.len = -1;
    r.result = vxs_remote(req.data(), static_cast<int32_t>(req.size()), r.reply.data(), room, &r.len, remote);
    return r;
  }
  template <typename Block>
  static Block seen_as(uint8_t f) {
    Block b;
    memset(&b, 0, sizeof b);
    memcpy(&b, g_seen[f].input.data(), std::min(sizeof b, g_seen[f].input.size()));
    return b;
  }
};

TEST_F(VxcbRemoteAdapt, AVersionOneCloseReachesTheOperationAsVersionTwo) {
  VX_CLOSE1_INPUT c{};
  c.hdr.function = VXFN_CLOSE;
  c.hdr.do_checksum = 'n';
  c.hdr.structver = 9;  // neither 0x2000 nor 0x4000
  c.filno = 300;
  c.drvfilemode = 0x11;
  strcpy(c.name, "a.dat");
  for (int remote : {0, 1}) {
    SCOPED_TRACE(remote);
    g_seen[VXFN_CLOSE] = Seen{};
    Run r = run(bytes(c), 48, remote);
    EXPECT_EQ(r.result, 1);
    ASSERT_EQ(g_seen[VXFN_CLOSE].calls, 1);
    EXPECT_EQ(g_seen[VXFN_CLOSE].l_input, 384);
    const auto v2 = seen_as<VX_CLOSE2_INPUT>(VXFN_CLOSE);
    EXPECT_EQ(v2.filno16, 300);
    EXPECT_EQ(v2.filno, 300);
    EXPECT_EQ(v2.drvfilemode, 0x11);
    EXPECT_STREQ(v2.name, "a.dat");
  }
}

TEST_F(VxcbRemoteAdapt, OlderRecordAndFileRequestsTakeTheir16BitFileNumbersAndASerialSizeOf4) {
  struct Case {
    int32_t sv;
    int32_t filno, srlsegsiz;
  };
  // 0x027FFFFF has 0x4000 and 0x100: nothing is adapted.
  const Case kCases[] = {{9, 301, 4}, {0x027FFFFF, 0, 8}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.sv);
    VX_COMM_INPUT q{};
    q.hdr.function = VXFN_READ;
    q.hdr.do_checksum = 'n';
    q.hdr.structver = c.sv;
    q.filno16 = 301;
    q.srlsegsiz = 8;
    run(bytes(q), 200);
    const auto seen = seen_as<VX_COMM_INPUT>(VXFN_READ);
    EXPECT_EQ(seen.filno, c.filno);
    EXPECT_EQ(seen.srlsegsiz, c.srlsegsiz);

    VX_UNLOCK2_INPUT u{};
    u.hdr.function = VXFN_UNLOCK;
    u.hdr.do_checksum = 'n';
    u.hdr.structver = c.sv | VXSV_BLOCKS2;
    u.filno16 = 301;
    run(bytes(u), 32);
    EXPECT_EQ(seen_as<VX_UNLOCK2_INPUT>(VXFN_UNLOCK).filno, c.filno);

    VX_COPY_INPUT k{};
    k.hdr.function = VXFN_COPY;
    k.hdr.do_checksum = 'n';
    k.hdr.structver = c.sv;
    k.fromfilno16 = 301, k.tofilno16 = 302;
    run(bytes(k), 32);
    const auto copy = seen_as<VX_COPY_INPUT>(VXFN_COPY);
    EXPECT_EQ(copy.fromfilno, c.filno);
    EXPECT_EQ(copy.tofilno, c.filno ? 302 : 0);
  }
}

TEST_F(VxcbRemoteAdapt, AVersionOneCreateRunsAsVersionTwoWithAShortReply) {
  auto m = std::make_unique<VX_MAKE1_INPUT>();
  memset(m.get(), 0, sizeof *m);
  m->hdr.function = VXFN_MAKE;
  m->hdr.do_checksum = 'n';
  m->hdr.structver = 1;
  m->make.nkeys = 1;
  m->make.key[0].nsegs = 1;
  m->make.key[0].seg[0].len = 10;
  std::vector<unsigned char> req(sizeof *m);
  memcpy(req.data(), m.get(), sizeof *m);
  Run r = run(req, 36);
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.len, 32);  // structure version 9 or less: the head alone
  EXPECT_EQ(g_seen[VXFN_MAKE].l_input, 14048);
  auto v2 = std::make_unique<VX_MAKE2_INPUT>();
  memcpy(v2.get(), g_seen[VXFN_MAKE].input.data(), sizeof *v2);
  EXPECT_EQ(v2->make.key[0].seg[0].len, 10);
  EXPECT_EQ(v2->make.key[0].seg[0].typ, 0);
  EXPECT_EQ(v2->srlsegsiz, 4);
  // A version-1 create shorter than its block is refused.
  req.resize(9000);
  EXPECT_EQ(run(req, 36).reply[16], 2);
}

TEST_F(VxcbRemoteAdapt, OpenRepliesTakeTheFormOfTheRequest) {
  struct Case {
    int32_t sv;
    int32_t len;
  };
  const Case kCases[] = {{1, 476 + 3 * 72}, {9, 476 + 3 * 104}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.sv);
    VX_OPEN_INPUT o{};
    o.hdr.function = VXFN_OPEN;
    o.hdr.do_checksum = 'n';
    o.hdr.structver = c.sv;
    Run r = run(bytes(o), sizeof(VX_OPEN2_OUTPUT));
    EXPECT_EQ(r.result, 1);
    ASSERT_EQ(r.len, c.len);
    int16_t filno16;
    memcpy(&filno16, r.reply.data() + 160, 2);  // without 0x4000 the 16-bit number is filled
    EXPECT_EQ(filno16, 300);
    if (c.sv == 1) {
      VX_OPEN1_OUTPUT v1;
      memcpy(&v1, r.reply.data(), sizeof v1);
      EXPECT_EQ(v1.key[2].nsegs, 2);
      EXPECT_EQ(v1.key[2].seg[1].len, 9);
    }
  }
  // A version-1 reply into less room than it needs is cut, never written past.
  VX_OPEN_INPUT o{};
  o.hdr.function = VXFN_OPEN;
  o.hdr.do_checksum = 'n';
  o.hdr.structver = 1;
  std::vector<unsigned char> req = bytes(o);
  std::vector<unsigned char> reply(600, 0xEE);
  int32_t len = 0;
  EXPECT_EQ(vxs_remote(req.data(), static_cast<int32_t>(req.size()), reply.data(), 500, &len, 0), 1);
  EXPECT_EQ(len, 500);
  for (size_t i = 500; i < reply.size(); ++i) EXPECT_EQ(reply[i], 0xEE) << i;
}

TEST_F(VxcbRemoteAdapt, ANextRequestWantsRoomForItsPrefetchOnTheServer) {
  struct Case {
    int32_t room, remote;
    int16_t logical;
  };
  const Case kCases[] = {{303, 1, 19}, {304, 1, 0}, {200, 0, 0} /* in the process: no check */};
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << c.room << " " << c.remote);
    g_seen[VXFN_NEXTPREV] = Seen{};
    VX_COMM_INPUT q{};
    q.hdr.function = VXFN_NEXTPREV;
    q.hdr.do_checksum = 'n';
    q.hdr.structver = 9;
    q.fetsiz = 200;
    Run r = run(bytes(q), c.room, c.remote);
    EXPECT_EQ(r.reply[16], c.logical);
    EXPECT_EQ(g_seen[VXFN_NEXTPREV].calls, c.logical ? 0 : 1);
    if (c.logical) {
      EXPECT_EQ(r.len, 32);
    }
  }
}

TEST_F(VxcbRemoteAdapt, ADeferredStartRunsBeforeTheNextRequestOnTheServer) {
  for (int32_t start : {1, 0}) {
    SCOPED_TRACE(start);
    g_start_result = start;
    g_seen[VXFN_NEXTPREV] = Seen{};
    g_seen[VXFN_START] = Seen{};
    VX_COMM_INPUT q{};
    q.hdr.function = VXFN_NEXTPREV;
    q.hdr.do_checksum = 'n';
    q.hdr.structver = VXSV_STARTREAD | VXSV_FILNO32;
    q.startread = 1;
    q.current_offset = 1;
    Run r = run(bytes(q), 200, 1);
    EXPECT_EQ(g_seen[VXFN_START].calls, 1);
    EXPECT_EQ(g_seen[VXFN_NEXTPREV].calls, start);
    if (start) {
      EXPECT_EQ(r.result, 1);
      const auto seen = seen_as<VX_COMM_INPUT>(VXFN_NEXTPREV);
      EXPECT_EQ(seen.current_offset, 555);  // the start's position
      EXPECT_EQ(seen.current_offseth, 5);
      EXPECT_EQ(seen.current_recnum, 7);
      EXPECT_EQ(seen.keyno, 2);
      EXPECT_EQ(seen.env, 0x100000);
      EXPECT_EQ(seen.srlsegsiz, 4);
    } else {
      EXPECT_EQ(r.result, 0);  // the start's answer stands
    }
  }
}

TEST_F(VxcbRemoteAdapt, UnservedCodesAnswerUnsupportedWithoutTheirOperation) {
  // Codes outside the table answer 17 whatever their form.
  for (uint8_t f = 1; f <= VXFN_LAST; ++f) vxcb_core_hook(f, nullptr);
  for (uint8_t f : {static_cast<uint8_t>(VXFN_LAST + 1), static_cast<uint8_t>(200)}) {
    SCOPED_TRACE(static_cast<int>(f));
    std::vector<unsigned char> req(16384, 0);
    req[offsetof(VX_INPUT, function)] = f;
    req[offsetof(VX_INPUT, do_checksum)] = 'n';
    Run r = run(req, 200);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.len, 32);
    EXPECT_EQ(r.reply[16], 17);
  }
}

}  // namespace
