// The call routines in the process: the head they fill, checksums both
// ways, unsupported codes, and where a call runs by rule and instance.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "vxcblocl.h"

#include "vexel/vxatrd.h"
#include "vexel/vxcbstdr.h"

namespace {

struct Conn {
  std::unique_ptr<VX_INIT> conn{new VX_INIT()};
  Conn() {
    memset(conn.get(), 0, sizeof *conn);
    conn->a_instance = -1;
  }
};

CONFFILE rule(bool rpc, bool crc) {
  CONFFILE r;
  memset(&r, 0, sizeof r);
  r.opt.rpc = rpc ? 1 : 0;
  r.opt.rpccrc = crc ? 1 : 0;
  return r;
}

TEST(VxcbLocal, AVersionRequestInTheProcess) {
  struct Case {
    const char *what;
    bool rpc, crc;
  };
  // The rule's remote mode off runs the call here; with checksums the
  // reply's checksum is checked as well.
  const Case kCases[] = {{"plain", false, false}, {"checksums", true, true}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    Conn k;
    CONFFILE r = rule(c.rpc, c.crc);
    VX_VERSION_INPUT in;
    memset(&in, 0xEE, sizeof in);  // the call zeroes the head itself
    VX_VERSION_OUTPUT out;
    memset(&out, 0xEE, sizeof out);
    int32_t status = -1;
    VXL_CALL(VXFN_VERSION, &status, k.conn.get(), &in, sizeof in, &out, sizeof out, &r, nullptr);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(k.conn->err.logical, 0);
    EXPECT_EQ(in.structver, vxcbStructverID());  // the client's own
    EXPECT_EQ(in.do_checksum, c.crc ? 'y' : 'n');
    EXPECT_EQ(out.hdr.backlen, 68);
    EXPECT_EQ(out.compatid, 34);
    EXPECT_STREQ(out.version, "3.0.2.954-230625");
    if (c.crc) {
      EXPECT_EQ(out.hdr.checksum, vxs_checksum(&out, 68));
    }
  }
}

TEST(VxcbLocal, UnknownCodesAndShortBlocksFail) {
  struct Case {
    uint8_t function;
    int32_t l_request, l_reply;
    int16_t logical;
  };
  const Case kCases[] = {
      {0, 64, 64, 17}, {19, 64, 64, 17},  // unsupported, in a 32-byte reply
      {VXFN_VERSION, 63, 68, 2},          // no whole head
      {VXFN_VERSION, 64, 31, 2},          // no room for the reply's head
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.function));
    Conn k;
    CONFFILE r = rule(false, false);
    std::vector<unsigned char> in(200, 0), out(200, 0xEE);
    int32_t status = -1;
    VX_CALL(c.function, &status, k.conn.get(), in.data(), c.l_request, out.data(), c.l_reply, &r, nullptr);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(k.conn->err.logical, c.logical);
    if (c.logical == 17) {
      VX_OUTPUT h;
      memcpy(&h, out.data(), sizeof h);
      EXPECT_EQ(h.backlen, 32);
    }
  }
}

TEST(VxcbLocal, ACallWithoutAServerFailsAsAnInterfaceError) {
  // Remote mode (the default) with no instance behind it: the transport's
  // failure is logical 19. The engine call sets the thread layer up on its
  // way (its first vxThrdGet), with no interface start behind it; the test
  // ends the layer again, or a later vx_init in this process would take it
  // for another thread's start in progress and wait 10 s for it in vain.
  const bool layer_before = vxThrdInit(0, 4, nullptr) == 1;
  Conn k;
  CONFFILE r = rule(true, false);
  VX_VERSION_INPUT in;
  VX_VERSION_OUTPUT out;
  int32_t status = -1;
  VX_CALL(VXFN_VERSION, &status, k.conn.get(), &in, sizeof in, &out, sizeof out, &r, nullptr);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(k.conn->err.logical, 19);
  if (!layer_before) {
    EXPECT_EQ(vxThrdTerm(), 0);
  }
}

TEST(VxcbLocal, GetBitSetting) {
  struct Case {
    int32_t word;
    int8_t setting;
    bool with_mode;
    int32_t mode, want;
  };
  const Case kCases[] = {
      {0, 1, false, 0, 0x10},             // on
      {0x11, 0, false, 0, 0x01},          // off
      {0, int8_t(0x80), true, 0x10, 0x10},  // default: the mode word's bit
      {0x10, int8_t(0x80), true, 0, 0},
      {0, int8_t(0x81), false, 0, 0x10},  // a default without a mode word: its low bits
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << c.word << " " << int(c.setting));
    EXPECT_EQ(GetBitSetting(c.word, c.setting, c.with_mode ? &c.mode : nullptr, 0x10), c.want);
  }
}

}  // namespace

namespace {

// A connection with one instance of structure version sv and an open file
// on it, its two contexts 1 and 2.
struct FileFixture {
  Conn k;
  VX_FILE f{};
  CONFFILE rule{};
  explicit FileFixture(int32_t sv = 0x027FFFFF) {
    k.conn->a_instance = 0;
    k.conn->instance[0].structver = sv;
    memset(&f, 0, sizeof f);
    f.inst = 0, f.filno = 70000, f.context = 1, f.io_context = 2, f.act_context = 1;
    f.current_offset = 100, f.last_offset = 200, f.last_retrvd = 300;
    f.current_offseth = 1, f.last_offseth = 2, f.last_retrvdh = 3;
    f.minlen = 10, f.maxlen = 20, f.rechdr = 4, f.srlsegsiz = 4;
    memset(&rule, 0, sizeof rule);
  }
};

TEST(VxcbRecordState, ReadsSendThePositionTheirModeAsks) {
  struct Case {
    int32_t mode;
    int32_t pos, posh;
    int16_t context;  // -1: the active one
  };
  const Case kCases[] = {
      {0, 100, 1, -1},        // the current record, the first context (active)
      {0x400, 200, 2, -1},    // relative to the last record read or written
      {0x200, 300, 3, 2},     // internal I/O: the last retrieved, the second context
      {0x600, 200, 2, 2},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.mode);
    FileFixture x;
    VX_COMM_INPUT in;
    VX_READ_PRE(x.k.conn.get(), &in, &x.f, c.mode, 0x8);
    EXPECT_EQ(in.current_offset, c.pos);
    EXPECT_EQ(in.current_offseth, c.posh);
    EXPECT_EQ(in.context, c.context);
    EXPECT_EQ(in.env2 & 0x8, 0x8);
    EXPECT_EQ(in.filno, 70000);  // feature 0x4000: the 32-bit field
    EXPECT_EQ(in.filno16, 0);
    EXPECT_EQ(in.minlen, 10);
    EXPECT_EQ(in.maxlen, 20);
  }
  FileFixture old(9);  // without feature 0x4000 the 16-bit field
  VX_COMM_INPUT in;
  old.f.filno = 12;
  VX_COMM_PRE(old.k.conn.get(), &in, &old.f, -1);
  EXPECT_EQ(in.filno, 0);
  EXPECT_EQ(in.filno16, 12);
}

TEST(VxcbRecordState, TheRuleDecidesTheLockBitsOfAReadOrLeavesThemToTheProgram) {
  struct Case {
    int8_t locktype, ignorelock;
    int32_t mode;
    int32_t want;  // the bits 0x10 and 0x100 of env
  };
  const Case kCases[] = {
      {0, 0, 0, 0x10},                    // locktype 0: always 0x10
      {0, 0, 0x10, 0x10},
      {int8_t(0x80), 0, 0, 0},            // a default: the program's bit
      {int8_t(0x80), 0, 0x10, 0x10},
      {1, 0, 0x10, 0},                    // any other value clears it
      {1, 1, 0, 0x100},                   // ignorelock on
      {1, int8_t(0x80), 0x100, 0x100},    // ignorelock by default: the program's
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << int(c.locktype) << " " << int(c.ignorelock) << " " << c.mode);
    FileFixture x;
    x.rule.opt.locktype = c.locktype;
    x.rule.opt.ignorelock = c.ignorelock;
    x.f.conf = &x.rule;
    VX_COMM_INPUT in;
    VX_READ_PRE(x.k.conn.get(), &in, &x.f, c.mode, 0);
    EXPECT_EQ(in.env & 0x110, c.want);
  }
}

TEST(VxcbRecordState, RepliesGiveTheirStateBackToTheRightContext) {
  FileFixture x;
  x.f.env = 0x00500001;
  x.f.io_env = 0x7FF00000;
  VX_COMM_OUTPUT out{};
  // A reply for the I/O context: io_env takes the reply's top 12 bits,
  // env only bits 20 to 23.
  out.context = 2;
  out.env = 0x12A45678;
  VX_COMM_POST(x.k.conn.get(), &out, &x.f);
  EXPECT_EQ(x.f.act_context, 2);
  EXPECT_EQ(x.f.io_env, 0x12A00000);
  EXPECT_EQ(x.f.env, 0x00A00001);
  // -1 leaves the active context as it is.
  out.context = -1;
  out.env = 0x30000000;
  VX_COMM_POST(x.k.conn.get(), &out, &x.f);
  EXPECT_EQ(x.f.act_context, 2);
  EXPECT_EQ(x.f.io_env, 0x30000000);
  // Engine error 42 names the holder; another error leaves it.
  out.hdr.err.vexel = 42;
  out.locker_taskid = 77;
  VX_COMM_POST(x.k.conn.get(), &out, &x.f);
  EXPECT_EQ(x.k.conn->locker_taskid, 77u);
  out.hdr.err.vexel = 43;
  out.locker_taskid = 78;
  VX_COMM_POST(x.k.conn.get(), &out, &x.f);
  EXPECT_EQ(x.k.conn->locker_taskid, 77u);
}

TEST(VxcbRecordState, WritesAndReadsKeepTheirPositions) {
  FileFixture x;
  x.f.env = 0x08000000;
  VX_COMM_OUTPUT out{};
  out.context = -1, out.record = 555, out.recordh = 5, out.recnum = 9, out.keyno = 3, out.batadd = 2;
  out.env = 0x08000000;  // the server gives the top bits back as they came
  VX_WRITE_POST(x.k.conn.get(), &out, &x.f, 0);
  EXPECT_EQ(x.f.last_offset, 555);
  EXPECT_EQ(x.f.last_recnum, 9);
  EXPECT_EQ(x.f.current_offset, 100);  // a plain write leaves the current record
  EXPECT_EQ(x.f.curr_index, 3);
  EXPECT_EQ(x.f.batadd, 2);
  EXPECT_NE(x.f.env & 0x08000000, 0);
  VX_WRITE_POST(x.k.conn.get(), &out, &x.f, 0x200);
  EXPECT_EQ(x.f.current_offset, 555);
  EXPECT_EQ(x.f.last_retrvd, 555);
  EXPECT_EQ(x.f.env & 0x08000000, 0);  // the open's mark goes with the first internal write

  out.record = 777, out.recnum = 11, out.fetret = 4;
  VX_READ_POST(x.k.conn.get(), &out, &x.f, 0x200);
  EXPECT_EQ(x.f.last_retrvd, 777);
  EXPECT_EQ(x.f.last_offset, 777);
  EXPECT_EQ(x.f.current_offset, 555);  // internal I/O leaves the current record
  EXPECT_EQ(x.f.last_recnum, 11);
  EXPECT_EQ(x.f.fetret, 4);
  VX_READ_POST(x.k.conn.get(), &out, &x.f, 0);
  EXPECT_EQ(x.f.current_offset, 777);
}

TEST(VxcbRecordState, TheFirstRequestOfAnExclusiveTransactionIsMarked) {
  FileFixture x;
  x.k.conn->in_transaction = 1, x.k.conn->exclusive_tran = 1;
  x.k.conn->instance[0].trnum = 5, x.k.conn->instance[0].trlevel = 1;
  VX_COMM_INPUT in;
  VX_COMM_PRE(x.k.conn.get(), &in, &x.f, -1);
  EXPECT_EQ(in.env & 0x80002, 0x80002);  // first of the transaction, inside one
  EXPECT_EQ(x.f.trnum, 5);
  VX_COMM_PRE(x.k.conn.get(), &in, &x.f, -1);
  EXPECT_EQ(in.env & 0x80000, 0);
}

}  // namespace
