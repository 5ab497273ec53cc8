// The indexed, relative and sequential file slots against a scripted
// server: request layouts, read-ahead batches and their three states, and
// hostile answers (counts and lengths beyond what was granted or fits).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/include/remclnt/remclnt.h"
#include "client/internal/remkeldra.h"
#include "client/internal/scriptpeer.h"
#include "cobexec/xfd.h"
#include "keldra/keldra.h"
#include "kelmo/ags.h"
#include "kelmo/config.h"
#include "kelmo/statusw.h"

extern "C" {
int AClientRegisterRemoteKeldraFunctions(KeldraFileOps *);
int AClientDeregisterRemoteKeldraFunctions(KeldraFileOps *);
}

namespace {

using remclnt::test::be16;
using remclnt::test::be32;
using remclnt::test::error1;
using remclnt::test::error2;
using remclnt::test::ok;
using remclnt::test::Received;
using remclnt::test::ScriptPeer;
using remclnt::test::Step;

const std::string kHandle("\x05\0\0\0\0\0\0\0", 8);

std::vector<Step> handshake() {
  return {{ok(be32(REMCLNT_MAGIC_IDX) + be16(5) + std::string(1, '\0'))},
          {ok(be32(0x00020003) + be32(81))},
          {ok()},
          {ok()},
          {ok(std::string(1, '\0'))},
          {error1(109)}};
}

std::vector<Received> requests(ScriptPeer &peer) {
  auto all = peer.received();
  return std::vector<Received>(all.begin() + 6, all.end());
}

std::string rec(const std::string &data) { return be32(static_cast<std::uint32_t>(data.size())) + data; }
std::string trailer(std::int16_t f, std::int32_t i, std::int32_t i2) {
  return be16(static_cast<std::uint16_t>(f)) + be32(static_cast<std::uint32_t>(i)) + be32(static_cast<std::uint32_t>(i2));
}
// The open answer of an indexed file.
std::string open_reply(std::uint32_t max, std::uint32_t min, std::uint16_t granted) {
  return ok(kHandle + be32(max) + be32(min) + be16(granted));
}

class RemoteKeldra : public ::testing::Test {
 protected:
  void SetUp() override {
    AGS_startup();
    ACInit();
    ASSERT_EQ(AClientRegisterRemoteKeldraFunctions(&ops_), 1);
    ACSetValueShort("DEFAULT_TIMEOUT", 0, 10);
    ACSetValueBool("USE_LOCAL_SERVER", 0, 1);
    unsetenv("CUST_MRC");
    unsetenv("DEFAULT_MAP_FILE");
  }
  void TearDown() override {
    slot<KeldraDisconnectSlot>(KELDRA_SLOT_DISCONNECT)();
    AClientDeregisterRemoteKeldraFunctions(&ops_);
    AGS_shutdown();
    unsetenv("CUST_MRC");
  }
  static std::vector<Step> script(std::vector<Step> replies) {
    std::vector<Step> s = handshake();
    s.insert(s.end(), replies.begin(), replies.end());
    s.push_back({ok()});
    return s;
  }
  template <typename T>
  T slot(int index) {
    return reinterpret_cast<T>(ops_.slots[index]);
  }
  std::string name(const ScriptPeer &peer, const char *path) {
    return "zakrfap://127.0.0.1:" + std::to_string(peer.port()) + ":" + path;
  }
  void *open_indexed(ScriptPeer &peer, int mode) {
    return slot<KeldraOpenSlot>(KELDRA_SLOT_K_OPEN)(name(peer, "/data/cust").c_str(), mode, "");
  }
  KeldraFileOps ops_{};
};

// Ten nexts on a batch of ten cost one request; the next batch of none
// reports its trailer's error words at once; a previous is refused with 17
// and sends nothing.
TEST_F(RemoteKeldra, ReadAheadDeliversABatchPerRequest) {
  setenv("CUST_MRC", "10", 1);
  std::string batch = be16(10);
  for (int i = 0; i < 10; ++i) batch += rec("record" + std::to_string(i));
  ScriptPeer peer(script({{open_reply(20, 4, 10)}, {ok(batch)}, {ok(be16(0) + trailer(8, 0, 0))}, {ok()}}));
  void *h = open_indexed(peer, 0);
  ASSERT_NE(h, nullptr) << *Astdlib_f_errno() << " " << *Astdlib_f_int_errno();
  auto next = slot<KeldraNextSlot>(KELDRA_SLOT_K_NEXT);
  char record[20];
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    const std::string want = "record" + std::to_string(i);
    ASSERT_EQ(next(h, record, sizeof record, 0), static_cast<int>(want.size()));
    EXPECT_EQ(std::string(record, want.size()), want);
  }
  EXPECT_EQ(next(h, record, sizeof record, 0), 0);
  EXPECT_EQ(*Astdlib_f_errno(), 8);
  const auto before = requests(peer).size();
  EXPECT_EQ(slot<KeldraNextSlot>(KELDRA_SLOT_K_PREVIOUS)(h, record, sizeof record, 0), 0);
  EXPECT_EQ(*Astdlib_f_errno(), 17);
  EXPECT_EQ(requests(peer).size(), before);
  EXPECT_EQ(slot<KeldraHandleSlot>(KELDRA_SLOT_K_CLOSE)(h), 1);
  const auto got = requests(peer);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].code, 12);
  // path, mode 0 with the read-ahead bit, the open text, the count.
  EXPECT_EQ(got[0].payload, std::string("/data/cust\0", 11) + be32(0x20) + std::string(1, '\0') + be16(10));
  EXPECT_EQ(got[1].code, 15);
  EXPECT_EQ(got[1].payload, kHandle + std::string(2, '\0'));
  EXPECT_EQ(got[2].code, 15);
  EXPECT_EQ(got[3].code, 13);
}

// A random read between nexts drops the rest of the batch; the next next
// asks the server again.
TEST_F(RemoteKeldra, RandomReadDropsTheBatch) {
  setenv("CUST_MRC", "4", 1);
  const std::string batch = be16(4) + rec("a1") + rec("a2") + rec("a3") + rec("a4");
  ScriptPeer peer(script({{open_reply(8, 2, 4)},
                          {ok(batch)},
                          {ok(rec("k9"))},
                          {ok(be16(1) + rec("k10") + trailer(8, 0, 0))},
                          {ok()}}));
  void *h = open_indexed(peer, 0);
  ASSERT_NE(h, nullptr);
  auto next = slot<KeldraNextSlot>(KELDRA_SLOT_K_NEXT);
  char record[8] = "k9";
  EXPECT_EQ(next(h, record, sizeof record, 0), 2);
  std::memcpy(record, "k9\0\0\0\0\0", 8);
  EXPECT_EQ(slot<KeldraReadSlot>(KELDRA_SLOT_K_READ)(h, record, sizeof record, 0, 0), 2);
  EXPECT_EQ(next(h, record, sizeof record, 0), 3);
  EXPECT_EQ(std::string(record, 3), "k10");
  EXPECT_EQ(next(h, record, sizeof record, 0), 0);
  EXPECT_EQ(*Astdlib_f_errno(), 8);
  slot<KeldraHandleSlot>(KELDRA_SLOT_K_CLOSE)(h);
  const auto got = requests(peer);
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[2].code, 14);
  // key 0, 0, lock 0, the record of the maximum size.
  EXPECT_EQ(got[2].payload, kHandle + be16(0) + std::string(2, '\0') + std::string("k9\0\0\0\0\0\0", 8));
  EXPECT_EQ(got[3].code, 15);
}

// Hostile batches: more records than granted, a record longer than the
// maximum, a batch whose data is cut short. Each is 104 and drops the
// batch; ASan sees no overrun.
TEST_F(RemoteKeldra, HostileBatchesGive104) {
  struct Case {
    const char *what;
    std::string batch;
  };
  const Case kCases[] = {
      {"R above the granted count", be16(3) + rec("a") + rec("b") + rec("c")},
      {"a record longer than the maximum", be16(1) + rec(std::string(9, 'x')) + trailer(0, 0, 0)},
      {"a length beyond the data", be16(1) + be32(6) + "ab"},
      {"no trailer after a short batch", be16(1) + rec("a")},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    setenv("CUST_MRC", "2", 1);
    ScriptPeer peer(script({{open_reply(8, 1, 2)}, {ok(c.batch)}, {ok()}}));
    void *h = open_indexed(peer, 0);
    ASSERT_NE(h, nullptr);
    char record[8];
    EXPECT_EQ(slot<KeldraNextSlot>(KELDRA_SLOT_K_NEXT)(h, record, sizeof record, 0), 0);
    EXPECT_EQ(*Astdlib_f_errno(), REMCLNT_FERRNO);
    EXPECT_EQ(*Astdlib_f_int_errno(), 104);
    slot<KeldraHandleSlot>(KELDRA_SLOT_K_CLOSE)(h);
    slot<KeldraDisconnectSlot>(KELDRA_SLOT_DISCONNECT)();
  }
}

// A granted count the client will not hold fails the open with 104 and
// closes the file again.
TEST_F(RemoteKeldra, ExcessiveGrantFailsTheOpen) {
  struct Case {
    const char *what;
    std::uint32_t max;
    std::uint16_t granted;
  };
  const Case kCases[] = {
      {"above 4096 (a million cut to 16 bits is 16960)", 100, static_cast<std::uint16_t>(1000000)},
      {"the largest count", 100, 0xFFFF},
      {"a buffer above 16 MiB", 65535, 4096},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    setenv("CUST_MRC", "100", 1);
    ScriptPeer peer(script({{open_reply(c.max, 1, c.granted)}, {ok()}}));
    EXPECT_EQ(open_indexed(peer, 0), nullptr);
    EXPECT_EQ(*Astdlib_f_errno(), REMCLNT_FERRNO);
    EXPECT_EQ(*Astdlib_f_int_errno(), 104);
    slot<KeldraDisconnectSlot>(KELDRA_SLOT_DISCONNECT)();
    const auto got = requests(peer);
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[1].code, 13);
    EXPECT_EQ(got[1].payload, kHandle);
    // The table entry went back.
    int count = 0;
    const KeldraFileEntry *t = Akeldra_file_table(&count);
    for (int i = 0; i < count; ++i) EXPECT_LT(t[i].state, 0);
  }
}

// Only input opens, and I-O opens with 0x200 or 0x400, ask for read-ahead;
// a grant below 2 means none.
TEST_F(RemoteKeldra, ReadAheadIsAskedForReadingOpensOnly) {
  struct Case {
    int mode;
    bool asks;
  };
  const Case kCases[] = {{0, true}, {2, false}, {0x202, true}, {0x402, true}, {1, false}, {3, false}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.mode);
    setenv("CUST_MRC", "7", 1);
    ScriptPeer peer(script({{open_reply(10, 1, 1)}, {ok(rec("x"))}, {ok()}}));
    void *h = open_indexed(peer, c.mode);
    ASSERT_NE(h, nullptr);
    char record[10];
    EXPECT_EQ(slot<KeldraNextSlot>(KELDRA_SLOT_K_NEXT)(h, record, sizeof record, 0), 1);  // no batch form
    slot<KeldraHandleSlot>(KELDRA_SLOT_K_CLOSE)(h);
    slot<KeldraDisconnectSlot>(KELDRA_SLOT_DISCONNECT)();
    const auto got = requests(peer);
    const std::string tail = c.asks ? be32(static_cast<std::uint32_t>(c.mode | 0x20)) + std::string(1, '\0') + be16(7)
                                    : be32(static_cast<std::uint32_t>(c.mode)) + std::string(1, '\0') + be16(0);
    EXPECT_EQ(got[0].payload, std::string("/data/cust\0", 11) + tail);
  }
}

// Reads: an indexed empty record is 0, a relative one 1; a write of length
// 0 sends the maximum size; a short or inconsistent answer is 104.
TEST_F(RemoteKeldra, ResultsAndLayoutsOfRecordRequests) {
  ScriptPeer peer(script({{open_reply(6, 2, 0)},
                          {ok(rec(""))},
                          {ok()},
                          {ok(rec(std::string(7, 'x')))},
                          {ok(be32(3))},
                          {ok()},
                          {ok(kHandle + be16(0))},
                          {ok(rec(""))},
                          {ok(be32(12))},
                          {ok()}}));
  void *h = open_indexed(peer, 2);
  ASSERT_NE(h, nullptr);
  char record[6] = "abcde";
  EXPECT_EQ(slot<KeldraReadSlot>(KELDRA_SLOT_K_READ)(h, record, 6, 1, 1), 0);
  EXPECT_EQ(slot<KeldraWriteSlot>(KELDRA_SLOT_K_WRITE)(h, record, 0, 3, 4), 1);
  // A record longer than the file's maximum.
  EXPECT_EQ(slot<KeldraReadSlot>(KELDRA_SLOT_K_READ)(h, record, 6, 0, 0), 0);
  EXPECT_EQ(*Astdlib_f_int_errno(), 104);
  EXPECT_EQ(slot<KeldraHandleSlot>(KELDRA_SLOT_K_OP27)(h), 0);  // a 4-byte answer: the value is its first 2
  slot<KeldraHandleSlot>(KELDRA_SLOT_K_CLOSE)(h);
  auto ropen = slot<KeldraRelOpenSlot>(KELDRA_SLOT_R_OPEN);
  void *r = ropen(name(peer, "/data/rel").c_str(), 2, 6, 6);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(slot<KeldraRelReadSlot>(KELDRA_SLOT_R_READ)(r, record, 6, 4, 0), 1);
  long written = 0;
  EXPECT_EQ(slot<KeldraRelWriteSlot>(KELDRA_SLOT_R_WRITE)(r, record, 0, -1, 0, 0, &written), 1);
  EXPECT_EQ(written, 12);
  slot<KeldraHandleSlot>(KELDRA_SLOT_R_CLOSE)(r);
  const auto got = requests(peer);
  ASSERT_EQ(got.size(), 10u);  // the second open needs no ping: the connection answered just now
  EXPECT_EQ(got[1].payload, kHandle + be16(1) + std::string(1, '\0') + std::string(1, '\1') + std::string("abcde\0", 6));
  EXPECT_EQ(got[2].code, 17);
  EXPECT_EQ(got[2].payload, kHandle + be32(6) + be16(3) + be16(4) + std::string("abcde\0", 6));
  EXPECT_EQ(got[6].code, 42);
  EXPECT_EQ(got[6].payload, std::string("/data/rel\0", 10) + be32(2) + be32(6) + be32(6) + be16(0));
  EXPECT_EQ(got[8].payload, kHandle + be32(6) + be32(static_cast<std::uint32_t>(-1)) + be16(0) + be16(0) +
                                std::string("abcde\0", 6));
}

// Answers copied into the caller's buffers never pass their sizes: the
// query text, the -8 record (128 and 12 bytes), the block of 18.
TEST_F(RemoteKeldra, AnswersAreCutToTheCallersBuffers) {
  const std::string long_text(300, 't');
  const std::string minus8 = be16(0) + be16(200) + std::string(200, 'n') + be16(20) + std::string(20, 's') +
                             be16(7) + be16(9);
  ScriptPeer peer(script({{open_reply(6, 2, 0)},
                          {ok(be16(300) + long_text)},
                          {ok(minus8)},
                          {ok(be32(50) + std::string(50, 'b'))},
                          {ok()},
                          {ok()}}));
  void *h = open_indexed(peer, 2);
  ASSERT_NE(h, nullptr);
  std::vector<char> buffer(400, '\x7f');
  auto query = slot<KeldraQuerySlot>(KELDRA_SLOT_K_QUERY);
  EXPECT_EQ(query(h, -2, buffer.data(), 256), 1);
  EXPECT_EQ(std::string(buffer.data()), std::string(255, 't'));
  EXPECT_EQ(buffer[256], '\x7f');
  std::fill(buffer.begin(), buffer.end(), '\x7f');
  EXPECT_EQ(query(h, -8, buffer.data(), 256), 1);
  EXPECT_EQ(std::string(buffer.data(), 128), std::string(128, 'n'));
  EXPECT_EQ(std::string(buffer.data() + 128), std::string(11, 's'));
  std::int16_t values[2];
  std::memcpy(values, buffer.data() + 140, 4);
  EXPECT_EQ(values[0], 7);
  EXPECT_EQ(values[1], 9);
  EXPECT_EQ(buffer[144], '\x7f');
  char block[16];
  std::memset(block, 0x7f, sizeof block);
  int kept = -1;
  char record[6] = "abcde";
  EXPECT_EQ(slot<KeldraOp18Slot>(KELDRA_SLOT_K_OP18)(h, record, 0, 0, 0, block, 10, &kept), 1);
  EXPECT_EQ(kept, 10);
  EXPECT_EQ(block[10], '\x7f');
  slot<KeldraHandleSlot>(KELDRA_SLOT_K_CLOSE)(h);
}

// With a character map, a sequential ".xfd" file's records are translated
// byte by byte; an indexed file without the dictionary callback is used as
// it is.
TEST_F(RemoteKeldra, MapTranslatesXfdSequentialFiles) {
  char map_name[] = "/tmp/remmapXXXXXX";
  const int fd = mkstemp(map_name);
  ASSERT_GE(fd, 0);
  const std::string pairs = "0x41 0x61\n";  // client 'A' is server 'a'
  ASSERT_EQ(write(fd, pairs.data(), pairs.size()), static_cast<ssize_t>(pairs.size()));
  close(fd);
  setenv("DEFAULT_MAP_FILE", map_name, 1);
  A4ParseXFDFunc = nullptr;
  ScriptPeer peer(script({{ok(kHandle + be16(0))}, {ok(rec("abca"))}, {ok()}, {open_reply(8, 1, 0)},
                          {ok(rec("abca"))}, {ok()}}));
  auto sopen = slot<KeldraSeqOpenSlot>(KELDRA_SLOT_S_OPEN);
  void *s = sopen(name(peer, "/data/dict.xfd").c_str(), nullptr, 0, 8, -3, 0, -1, 0);
  ASSERT_NE(s, nullptr);
  char record[8] = {};
  EXPECT_EQ(slot<KeldraSeqReadSlot>(KELDRA_SLOT_S_READ)(s, record, sizeof record), 5);
  EXPECT_EQ(std::string(record, 4), "AbcA");
  slot<KeldraSeqCloseSlot>(KELDRA_SLOT_S_CLOSE)(s, 0);
  void *h = open_indexed(peer, 2);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(slot<KeldraReadSlot>(KELDRA_SLOT_K_READ)(h, record, sizeof record, 0, 0), 4);
  EXPECT_EQ(std::string(record, 4), "abca");
  slot<KeldraHandleSlot>(KELDRA_SLOT_K_CLOSE)(h);
  unsetenv("DEFAULT_MAP_FILE");
  std::remove(map_name);
}

// A dictionary from the callback: records go out through the
// client-to-server table and come in through the other, the numeric field
// keeping its bytes; a random read translates the minimum size and sends
// the maximum. The dictionary is freed with the file.
XfdField g_fields[2];
XfdRecord g_xfd;
int g_parsed = 0, g_freed = 0;
std::string g_parsed_name;
XfdRecord *fake_parse(const char *name, int, int) {
  ++g_parsed;
  g_parsed_name = name;
  g_fields[0] = XfdField{};
  g_fields[0].f_offset = 0;
  g_fields[0].f_item.a_size = 4;
  g_fields[0].f_item.a_type = 16;  // text
  g_fields[1] = XfdField{};
  g_fields[1].f_offset = 4;
  g_fields[1].f_item.a_size = 4;
  g_fields[1].f_item.a_type = 1;  // numeric display: bytes kept
  g_xfd = XfdRecord{};
  g_xfd.x_n_fields = 2;
  g_xfd.x_fdesc = g_fields;
  return &g_xfd;
}
void fake_free(XfdRecord *r) {
  EXPECT_EQ(r, &g_xfd);
  ++g_freed;
}

TEST_F(RemoteKeldra, DictionaryTranslationOutAndIn) {
  // The counters are the program's: a repeated or shuffled run starts them again.
  g_parsed = 0;
  g_freed = 0;
  char map_name[] = "/tmp/remmapXXXXXX";
  const int fd = mkstemp(map_name);
  ASSERT_GE(fd, 0);
  // client 'a' <-> server 'x', client '1' <-> server '9'
  const std::string pairs = "0x61 0x78\n0x31 0x39\n";
  ASSERT_EQ(write(fd, pairs.data(), pairs.size()), static_cast<ssize_t>(pairs.size()));
  close(fd);
  setenv("DEFAULT_MAP_FILE", map_name, 1);
  A4ParseXFDFunc = reinterpret_cast<void *>(fake_parse);
  A4XFDFreeFunc = reinterpret_cast<void *>(fake_free);
  ScriptPeer peer(script({{open_reply(8, 4, 0)}, {ok()}, {ok(rec("xx9xx9x9"))}, {ok()}}));
  void *h = open_indexed(peer, 2);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(g_parsed_name, "cust");
  char record[9] = "aa1aa1a1";
  EXPECT_EQ(slot<KeldraWriteSlot>(KELDRA_SLOT_K_WRITE)(h, record, 8, 0, 0), 1);
  std::memcpy(record, "a1a1a1a1", 8);
  EXPECT_EQ(slot<KeldraReadSlot>(KELDRA_SLOT_K_READ)(h, record, 8, 0, 0), 8);
  EXPECT_EQ(std::string(record, 8), "aa1ax9x9");  // the text field back in client codes, the numeric kept
  slot<KeldraHandleSlot>(KELDRA_SLOT_K_CLOSE)(h);
  EXPECT_EQ(g_freed, 1);
  A4ParseXFDFunc = nullptr;
  A4XFDFreeFunc = nullptr;
  unsetenv("DEFAULT_MAP_FILE");
  std::remove(map_name);
  const auto got = requests(peer);
  ASSERT_GE(got.size(), 3u);
  // The write: the text field translated, the numeric one as it was.
  EXPECT_EQ(got[1].payload, kHandle + be32(8) + be16(0) + be16(0) + "xx9xa1a1");
  // The read: the first 4 (minimum) bytes translated, 8 sent.
  EXPECT_EQ(got[2].payload, kHandle + be16(0) + std::string(2, '\0') + "x9x9a1a1");
}

// Slot 13 sends its value on every cached connection; slot 19 answers 1.
TEST_F(RemoteKeldra, SendToAllAndAnswer) {
  ScriptPeer peer(script({{open_reply(6, 2, 0)}, {ok()}, {ok()}}));
  void *h = open_indexed(peer, 2);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(slot<KeldraSendAllSlot>(KELDRA_SLOT_K_SEND_ALL)(2), 0);
  EXPECT_EQ(slot<KeldraAnswerSlot>(KELDRA_SLOT_ANSWER)(), 1);
  slot<KeldraHandleSlot>(KELDRA_SLOT_K_CLOSE)(h);
  const auto got = requests(peer);
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ(got[1].code, 23);
  EXPECT_EQ(got[1].payload, be16(2));
}

}  // namespace
