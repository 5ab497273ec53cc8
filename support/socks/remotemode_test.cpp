// Tests of the framed records of remote mode: exact bytes of each record,
// compression, encryption (also of records that arrive in parts), the
// decoder's answers, alerts, key derivation and the data trace.
#include "support/socks/internal/remotemode.h"
#include "support/stdlib/internal/run_alone.h"

#include <sys/socket.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "kelmo/ags.h"
#include "kelmo/astring.h"
#include "kelmo/config.h"
#include "kelmo/rijndael.h"
#include "support/socks/internal/testkit.h"

namespace {

using kelmo::socks::Connection;
using kelmo::socks::decode_ags_incoming;
using kelmo::socks::get;
using socktest::ClientPair;
using socktest::incoming_of;
using socktest::raw_drain;

// Copies by explicit length, since record bytes may hold zeros that would end a C string early.
std::string str(AHandle s) { return std::string(AStringGet(s), AStringGetLength(s)); }

// The caller owns the handle and frees it with ASTRINGDelete. Empty text still gives a usable,
// empty AString; only the append is left out.
AHandle new_string(const std::string &text = "") {
  AHandle s = ASTRINGNew("test string", 128, __FILE__, __LINE__, nullptr);
  if (!text.empty())
    ASTRINGAppendN(s, text.data(), static_cast<unsigned int>(text.size()), __FILE__, __LINE__,
                   nullptr);
  return s;
}

// Remote mode without negotiation: the flag and the five buffers.
void force_remote(AHandle h) {
  // Meant for a connection that has no remote buffers yet: the five handles are overwritten
  // without a look at what they held before. The negotiated flag, compression and encryption stay
  // as they were, so a test that needs one of them sets it on top of this.
  Connection *c = get(h);
  c->flags |= AGS_FLAG_REMOTE;
  for (AHandle *slot : {&c->raw_incoming, &c->pending_outgoing, &c->temporary, &c->decompressed,
                        &c->decrypted})
    *slot = ASTRINGNew("remote buffer", 128, __FILE__, __LINE__, nullptr);
}

// Read and write key of the connection from one seed, encryption on, so that
// what it encrypts it can decode itself.
void force_encryption(AHandle h, const std::string &seed_text = "Kelmo seed text") {
  // The same seed goes in for both directions, so the two keys match and one connection can play
  // both ends. The kind is switched on last, when both keys exist. ASSERT_EQ leaves only this
  // helper and not the test that called it, so a test goes on after a failure here.
  AHandle seed = new_string(seed_text);
  ASSERT_EQ(AGS_control(h, AGS_CTL_WRITE_SEED, AGS_HANDLE_ARG(seed)), 0);
  ASSERT_EQ(AGS_control(h, AGS_CTL_READ_SEED, AGS_HANDLE_ARG(seed)), 0);
  ASTRINGDelete(seed, __FILE__, __LINE__);
  get(h)->encryption = kelmo::socks::kEncryptRijndael;
}

// Appends to what earlier calls left in raw_incoming, which lets a test deliver a record in parts.
// The answers the tests rely on: 0 when the received bytes were taken, -1 when a record still
// lacks bytes, -2 when the stream is broken.
int feed(AHandle h, const std::string &bytes) {
  Connection *c = get(h);
  ASTRINGAppendN(c->raw_incoming, bytes.data(), static_cast<unsigned int>(bytes.size()), __FILE__,
                 __LINE__, nullptr);
  return decode_ags_incoming(h, c->raw_incoming);
}

// Builds the header by hand, independent of the writer under test: type 26, then length and
// sequence with the high byte first. 300 bytes with sequence 7 start with 26, 1, 44, 0, 7. The
// length has 16 bits, so data must stay within 65535 bytes.
std::string app_record(const std::string &data, unsigned seq) {
  std::string r = {26, static_cast<char>(data.size() >> 8), static_cast<char>(data.size() & 0xff),
                   static_cast<char>(seq >> 8), static_cast<char>(seq & 0xff)};
  return r + data;
}

// Repeatable data without a short period. i * 7 alone would repeat after 256 bytes; the i / 251
// term shifts the next round, so byte 0 is 0 but byte 256 is 1. A piece that is lost, doubled or
// out of place therefore shows up in a comparison.
std::string pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
  return s;
}

// Starts the layer afresh for each test. A test that shuts the layer down itself, to read the
// finished trace for example, has to start it again before it ends, because TearDown shuts it down
// once more.
class RemoteMode : public ::testing::Test {
 protected:
  // Settings and the environment's exchange key are cleared before AGS_startup, so that nothing
  // from the surrounding process or an earlier test decides which key or sizes apply.
  void SetUp() override {
    socktest::clear_settings();
    unsetenv("AGS_EXCHANGE_KEY");
    socktest::events().clear();
    ASSERT_EQ(AGS_startup(), 1);
  }
  // Some tests install a ZlibCalls that is a local variable of the test body. It is gone by now,
  // so the pointer is taken back before the shutdown.
  void TearDown() override {
    kelmo::socks::set_zlib_calls(nullptr);
    AGS_shutdown();
  }
  // As a member it is destroyed after TearDown, so it still exists while AGS_shutdown runs.
  socktest::ScratchDir dir_;
};

TEST_F(RemoteMode, ApplicationDataRecordBytes) {
  ClientPair p;
  force_remote(p.client);
  get(p.client)->send_sequence = 1;
  ASSERT_EQ(AGS_write(p.client, "abc", 3), 3);
  ASSERT_EQ(AGS_flush(p.client, nullptr, nullptr), 0);
  // The literal is split before "abc" because a, b and c are hex digits and would otherwise be
  // read as part of the \x01 escape. The length 8 is given since the header holds zero bytes.
  EXPECT_EQ(raw_drain(p.peer), std::string("\x1a\x00\x03\x00\x01" "abc", 8));
  // The sequence travels modulo 65536.
  get(p.client)->send_sequence = 65537;
  ASSERT_EQ(AGS_write(p.client, "z", 1), 1);
  ASSERT_EQ(AGS_flush(p.client, nullptr, nullptr), 0);
  EXPECT_EQ(raw_drain(p.peer), std::string("\x1a\x00\x01\x00\x01z", 6));
}

// Only alert 74 carries a value, the ping time as 16 bits with the high byte first: 30 becomes 00
// 1e and -1 becomes ff ff. Alerts 71 and 75 stay at two bytes although the ping time is 30 there
// too.
TEST_F(RemoteMode, AlertRecordBytes) {
  ClientPair p;
  force_remote(p.client);
  struct Case {
    int code;
    int16_t ping;
    std::string bytes;
  };
  const Case kCases[] = {
      {74, 30, std::string("\x18\x4a\x00\x1e", 4)},
      {74, -1, std::string("\x18\x4a\xff\xff", 4)},
      {71, 30, std::string("\x18\x47", 2)},
      {75, 30, std::string("\x18\x4b", 2)},
  };
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.code);
    Connection *c = get(p.client);
    // send_alert adds to pending_outgoing and no flush follows, so without the clearing the bytes
    // of the previous case would still stand in front.
    AStringClear(c->pending_outgoing);
    c->ping_time = k.ping;
    kelmo::socks::send_alert(p.client, k.code);
    EXPECT_EQ(str(c->pending_outgoing), k.bytes);
  }
}

// One connection goes through the alerts in a row, so the order matters: the alert that ends
// remote mode must come last, since nothing is decoded after it.
TEST_F(RemoteMode, DecodedAlerts) {
  ClientPair p;
  force_remote(p.client);
  Connection *c = get(p.client);
  // 74 stores the signed ping time.
  EXPECT_EQ(feed(p.client, std::string("\x18\x4a\xff\xff", 4)), 0);
  EXPECT_EQ(get(p.client)->ping_time, -1);
  EXPECT_EQ(feed(p.client, std::string("\x18\x4a\x00\x1e", 4)), 0);
  EXPECT_EQ(get(p.client)->ping_time, 30);
  // 75 is consumed and nothing else happens.
  EXPECT_EQ(feed(p.client, std::string("\x18\x4b", 2)), 0);
  EXPECT_EQ(AStringGetLength(c->raw_incoming), 0u);
  // 73 marks the negotiation done; 71 too, answered at once with 73.
  EXPECT_EQ(feed(p.client, std::string("\x18\x49", 2)), 0);
  EXPECT_TRUE(get(p.client)->flags & AGS_FLAG_NEGOTIATED);
  get(p.client)->flags &= static_cast<uint8_t>(~AGS_FLAG_NEGOTIATED);
  // The flag was set by alert 73 just before and is cleared above, so that finding it set again
  // proves that 71 sets it as well.
  EXPECT_EQ(feed(p.client, std::string("\x18\x47", 2)), 0);
  EXPECT_TRUE(get(p.client)->flags & AGS_FLAG_NEGOTIATED);
  EXPECT_EQ(raw_drain(p.peer), std::string("\x18\x49", 2));
  // An alert cut short waits for its rest.
  EXPECT_EQ(feed(p.client, std::string("\x18", 1)), -1);
  // Three feeds make up one alert, 18 | 4a 00 | 05. The second still lacks the low byte of the
  // value, so it waits too; the third completes 0x0005.
  EXPECT_EQ(feed(p.client, std::string("\x4a\x00", 2)), -1);
  EXPECT_EQ(feed(p.client, std::string("\x05", 1)), 0);
  EXPECT_EQ(get(p.client)->ping_time, 5);
  // 72 ends remote mode and leaves what follows for plain reading.
  EXPECT_EQ(feed(p.client, std::string("\x18\x48plain", 7)), 0);
  EXPECT_FALSE(get(p.client)->flags & AGS_FLAG_REMOTE);
  // The decoder itself only drops the flag and leaves the buffer with its bytes. Releasing the
  // buffers happens further up, as the tests that go through AGS_read show.
  EXPECT_EQ(str(get(p.client)->raw_incoming), "plain");
}

// Each bad record follows a good one in the same feed, so the cases check two things: the answer
// is -2, and data decoded before the fault is not lost. The bad records hold as many bytes as
// their kind needs to be judged; the encrypted one, for example, has a full block of 16, so its
// refusal is not a wait for more.
TEST_F(RemoteMode, RecordsNobodyCanTakeBreakTheStream) {
  struct Case {
    const char *why;
    std::string bytes;
  };
  const Case kCases[] = {
      {"type 19", std::string("\x13\x00\x01", 3)},
      {"type 29", std::string("\x1d\x00", 2)},
      {"type 0", std::string("\x00", 1)},
      {"type 25, never sent", std::string("\x19\x00\x00", 3)},
      {"unknown alert", std::string("\x18\x46", 2)},
      {"encrypted before the cipher", std::string("\x1c") + std::string(16, 'x')},
      {"bad run-length code", std::string("\x1b\x20\x00\x05\x00\x01\xfe", 7)},
      {"bad zlib data", std::string("\x1b\x1f\x00\x05\x00\x03xyz", 9)},
      {"unknown compression kind", std::string("\x1b\x40\x00\x01\x00\x01q", 7)},
      {"empty seed", std::string("\x14\x00\x00", 3)},
  };
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.why);
    ClientPair p;
    force_remote(p.client);
    // Records before the bad one are still delivered.
    EXPECT_EQ(feed(p.client, app_record("ok", 0) + k.bytes), -2);
    EXPECT_EQ(incoming_of(p.client), "ok");
  }
}

// AGS_read hides the decoder's -2 from the application: it sees -1 and the peer-closed flag, while
// the connection itself stays valid and can still be looked up.
TEST_F(RemoteMode, BrokenStreamReadsAsAClosedPeer) {
  ClientPair p(socktest::record_event);
  force_remote(p.client);
  socktest::raw_send(p.peer, std::string("\x19\x00", 2));
  char buf[8];
  EXPECT_EQ(AGS_read(p.client, buf, 1, 0), -1);
  ASSERT_NE(get(p.client), nullptr);
  EXPECT_TRUE(get(p.client)->flags & AGS_FLAG_PEER_CLOSED);
}

TEST_F(RemoteMode, ApplicationDataArrivesInPieces) {
  ClientPair p;
  force_remote(p.client);
  std::string wire = app_record("hello", 7) + app_record("world", 8);
  // The wire is two records of 10 bytes. Byte 9 completes the first and gives 0; the other bytes
  // up to 18 leave a record open and give -1. Byte 19, the last, is fed after the loop and gives 0
  // again.
  for (size_t i = 0; i + 1 < wire.size(); ++i)
    EXPECT_EQ(feed(p.client, wire.substr(i, 1)), i == 9 ? 0 : -1) << i;
  EXPECT_EQ(feed(p.client, wire.substr(wire.size() - 1)), 0);
  EXPECT_EQ(incoming_of(p.client), "helloworld");
  // Counts records taken in. It does not follow the sequence field, which starts at 7 here.
  EXPECT_EQ(get(p.client)->records_received, 2);
}

// Received through the socket: whole data records go straight to the
// application's bytes, one cut short waits for its rest, and a record of
// another kind after them still reaches the decoder (here the alert that
// ends remote mode, after which the bytes are plain).
TEST_F(RemoteMode, ReceivedDataRecordsAndWhatFollowsThem) {
  ClientPair p;
  force_remote(p.client);
  const std::string third = app_record("efg", 2);
  // Sends 7 + 5 + 7 bytes of whole records and then 6 of the 8 bytes of the third text: its header
  // and the "e". The empty record must be passed over without ending the read, and the sequence
  // number 1 that comes twice is accepted.
  socktest::raw_send(p.peer, app_record("ab", 0) + app_record("", 1) + app_record("cd", 1) + third.substr(0, 6));
  char buf[16];
  ASSERT_EQ(AGS_read(p.client, buf, 4, 0), 4);
  EXPECT_EQ(std::string(buf, 4), "abcd");
  // The cut record stays here with its header, and its "e" is not handed out early; the data is
  // delivered once the record is complete.
  EXPECT_EQ(AStringGetLength(get(p.client)->raw_incoming), 6u);
  socktest::raw_send(p.peer, third.substr(6) + app_record("h", 3));
  ASSERT_EQ(AGS_read(p.client, buf, 4, 0), 4);
  EXPECT_EQ(std::string(buf, 4), "efgh");
  // Five with the empty record: "ab", "", "cd", "efg" and "h".
  EXPECT_EQ(get(p.client)->records_received, 5);
  socktest::raw_send(p.peer, app_record("xy", 4) + std::string("\x18\x48", 2) + "plain");
  // One read of 7 bytes crosses the change of mode: two bytes come from a record and five are
  // plain bytes behind the alert.
  ASSERT_EQ(AGS_read(p.client, buf, 7, 0), 7);
  EXPECT_EQ(std::string(buf, 7), "xyplain");
  EXPECT_FALSE(get(p.client)->flags & AGS_FLAG_REMOTE);
}

// The buffers are there and only the flag is missing, so this shows that the flag alone decides
// whether bytes are decoded. The answer is 0, not an error.
TEST_F(RemoteMode, OutsideRemoteModeNothingIsDecoded) {
  ClientPair p;
  force_remote(p.client);
  get(p.client)->flags &= static_cast<uint8_t>(~AGS_FLAG_REMOTE);
  EXPECT_EQ(feed(p.client, app_record("x", 0)), 0);
  EXPECT_EQ(incoming_of(p.client), "");
}

TEST_F(RemoteMode, RunLengthCompressedRecord) {
  ClientPair p;
  force_remote(p.client);
  AHandle src = new_string(std::string(200, ' '));
  AHandle dst = new_string();
  ASSERT_EQ(kelmo::socks::compress_data(get(p.client), 32, dst, src), 0);
  // The header is type 27, kind 32, original length 00 c8 (200) and code length 4. The code holds
  // two runs, fd 7f and fd 49, whose counts 127 and 73 add up to the 200 spaces.
  EXPECT_EQ(str(dst), std::string("\x1b\x20\x00\xc8\x00\x04\xfd\x7f\xfd\x49", 10));
  EXPECT_EQ(AStringGetLength(src), 0u);
  ASTRINGDelete(src, __FILE__, __LINE__);
  ASTRINGDelete(dst, __FILE__, __LINE__);
}

// Checks the payload against zlib itself before the layer's own decoder, so a fault that writer
// and decoder shared would still be noticed. The data is an application record of 5 + 1300 = 1305
// bytes, so the original length field must read 05 19.
TEST_F(RemoteMode, ZlibRecordIsOneCallCompress) {
  ClientPair p;
  force_remote(p.client);
  std::string data = app_record(std::string(1000, 'q') + pattern(300), 0);
  AHandle src = new_string(data);
  AHandle dst = new_string();
  ASSERT_EQ(kelmo::socks::compress_data(get(p.client), 31, dst, src), 0);
  std::string rec = str(dst);
  // The six header bytes must exist before they are indexed: type, kind, original length and code
  // length.
  ASSERT_GE(rec.size(), 6u);
  EXPECT_EQ(rec.substr(0, 4), std::string("\x1b\x1f", 2) + char(data.size() >> 8) +
                                  char(data.size() & 0xff));
  unsigned clen = (static_cast<unsigned char>(rec[4]) << 8) | static_cast<unsigned char>(rec[5]);
  ASSERT_EQ(rec.size(), 6u + clen);
  // Whatever zlib's own one-call uncompress reads back from the payload.
  std::string back(65500, '\0');
  // uncompress takes the room available in n and puts the size it wrote there, so only the first n
  // bytes of back count afterwards.
  uLongf n = back.size();
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef *>(back.data()), &n,
                       reinterpret_cast<const Bytef *>(rec.data() + 6), clen),
            Z_OK);
  EXPECT_EQ(back.substr(0, n), data);
  // And the decoder of the other side delivers the data.
  EXPECT_EQ(feed(p.client, rec), 0);
  EXPECT_EQ(incoming_of(p.client), std::string(1000, 'q') + pattern(300));
  ASTRINGDelete(src, __FILE__, __LINE__);
  ASTRINGDelete(dst, __FILE__, __LINE__);
}

TEST_F(RemoteMode, CompressionCutsAtPiecesOf64000AndARecordSplitAcrossThemArrives) {
  for (int kind : {31, 32}) {
    SCOPED_TRACE(kind);
    ClientPair p;
    force_remote(p.client);
    // 70000 bytes in records of 16000: the cut at 64000 falls inside the
    // fifth record.
    std::string plain = pattern(70000), records;
    // With its 5-byte header a full record takes 16005 bytes, so four of them end at 64020 and the
    // cut at 64000 leaves 20 bytes of the fourth for the next piece. The whole stream has 70000 +
    // 25 bytes, and the second piece gets 6025.
    for (size_t at = 0, seq = 0; at < plain.size(); at += 16000, ++seq)
      records += app_record(plain.substr(at, 16000), static_cast<unsigned>(seq));
    AHandle src = new_string(records);
    AHandle dst = new_string();
    ASSERT_EQ(kelmo::socks::compress_data(get(p.client), kind, dst, src), 0);
    std::string wire = str(dst);
    EXPECT_EQ(wire.substr(2, 2), std::string("\xfa\x00", 2));  // 64000 first
    // Both compressed records arrive together: all data is delivered
    // without waiting for more bytes.
    EXPECT_EQ(feed(p.client, wire), 0);
    EXPECT_EQ(incoming_of(p.client), plain);
    // Counts the five application records and not the compressed records that carried them.
    EXPECT_EQ(get(p.client)->records_received, 5);
    ASTRINGDelete(src, __FILE__, __LINE__);
    ASTRINGDelete(dst, __FILE__, __LINE__);
  }
}

// Covers a piece that is within the 64000-byte input limit but whose code would not fit. The code
// length field has 16 bits, so the writer has to take less input per record instead of sending a
// length that is cut off.
TEST_F(RemoteMode, RunLengthOutputTooLargeForOneRecordLeavesInSmallerPieces) {
  ClientPair p;
  force_remote(p.client);
  // Bytes 250 to 254 take two bytes of code each: 64000 of them need 128000.
  std::string hard(64000, '\0');
  for (size_t i = 0; i < hard.size(); ++i) hard[i] = static_cast<char>(250 + i % 2);
  // A record and the first part of another.
  AHandle src =
      new_string(app_record(hard.substr(0, 60000), 0) + app_record(hard, 1).substr(0, 3995));
  AHandle dst = new_string();
  ASSERT_EQ(kelmo::socks::compress_data(get(p.client), 32, dst, src), 0);
  EXPECT_EQ(AStringGetLength(src), 0u);
  std::string wire = str(dst);
  // Every record's code fits the work buffer.
  size_t records = 0;
  // Steps from header to header: 6 bytes plus the code length in bytes 4 and 5. A wrong length
  // would land on a byte other than the type, and the check for 1b would stop the walk.
  for (size_t at = 0; at < wire.size(); ++records) {
    ASSERT_EQ(wire[at], '\x1b');
    unsigned clen = (static_cast<unsigned char>(wire[at + 4]) << 8) |
                    static_cast<unsigned char>(wire[at + 5]);
    EXPECT_LE(clen, 65500u);
    at += 6 + clen;
  }
  EXPECT_GT(records, 1u);
  // The input was 60005 + 3995 = 64000 bytes. The answer is 0 because the raw bytes are used up,
  // even though the second application record is incomplete; its part is kept in the decompressed
  // buffer and not in raw_incoming.
  EXPECT_EQ(feed(p.client, wire), 0);
  EXPECT_EQ(incoming_of(p.client), hard.substr(0, 60000));
  EXPECT_EQ(AStringGetLength(get(p.client)->decompressed), 3995u);  // waits for its rest
  ASTRINGDelete(src, __FILE__, __LINE__);
  ASTRINGDelete(dst, __FILE__, __LINE__);
}

// Takes the same costly bytes along the way an application uses, AGS_write and AGS_flush, where a
// piece that cannot be compressed into one record must not stay in pending_outgoing.
TEST_F(RemoteMode, WriterSendsRunLengthHeavyDataInsteadOfStalling) {
  ClientPair p;
  force_remote(p.client);
  get(p.client)->compression = 32;
  std::string hard(60000, '\0');
  for (size_t i = 0; i < hard.size(); ++i) hard[i] = static_cast<char>(250 + i % 5);
  ASSERT_EQ(AGS_write(p.client, hard.data(), 60000), 60000);
  ASSERT_EQ(AGS_flush(p.client, nullptr, nullptr), 0);
  EXPECT_EQ(AStringGetLength(get(p.client)->pending_outgoing), 0u);
  std::string wire = raw_drain(p.peer);
  // The reader is a new connection whose compression was never set. It can still decode, because a
  // compressed record names its own kind; the compression field concerns what a side writes.
  ClientPair q;
  force_remote(q.client);
  EXPECT_EQ(feed(q.client, wire), 0);
  EXPECT_EQ(incoming_of(q.client), hard);
}

// The outer header states 7 bytes both for the content and for its code, with the inner record's
// bytes standing for themselves. Refusing it keeps decoding at one level of compression, so a
// record cannot unpack into further packed ones.
TEST_F(RemoteMode, DecompressedRecordsCannotNestCompressedOrEncryptedOnes) {
  ClientPair p;
  force_remote(p.client);
  // A run-length record whose content is another compressed record.
  std::string inner = std::string("\x1b\x20\x00\x01\x00\x01q", 7);
  std::string outer = std::string("\x1b\x20\x00\x07\x00\x07", 6) + inner;
  EXPECT_EQ(feed(p.client, outer), -2);
}

// Request 22 names a kind and answer 23 names the one that will be used. A kind this side cannot
// write is replaced: zlib falls back to run length (32), an unknown kind to none (255).
TEST_F(RemoteMode, CompressionSpecIsAnswered) {
  struct Case {
    const char *why;
    bool zlib;
    unsigned char asked;
    unsigned char answered;
  };
  const Case kCases[] = {
      {"zlib", true, 31, 31},
      {"zlib asked on a side without it", false, 31, 32},
      {"run length", true, 32, 32},
      {"none", true, 255, 255},
      {"a kind this side cannot write", true, 40, 255},
  };
  // Two null functions stand for a side without zlib. This differs from passing nullptr to
  // set_zlib_calls, which brings the regular zlib back.
  const kelmo::socks::ZlibCalls none = {nullptr, nullptr};
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.why);
    kelmo::socks::set_zlib_calls(k.zlib ? nullptr : &none);
    ClientPair p;
    force_remote(p.client);
    // The braces make a string of two characters, the type and the kind. Parentheses would pick
    // the constructor that repeats a character 22 times.
    EXPECT_EQ(feed(p.client, std::string{22, static_cast<char>(k.asked)}), 0);
    // The answer leaves before the kind is taken on, so uncompressed.
    EXPECT_EQ(raw_drain(p.peer), (std::string{23, static_cast<char>(k.answered)}));
    EXPECT_EQ(get(p.client)->compression, k.answered);
  }
}

// An answer is taken over without a reply of its own. Kind 0x41 breaks the stream at once, as
// later records of that kind could not be read.
TEST_F(RemoteMode, CompressionAnswerSetsTheKind) {
  ClientPair p;
  force_remote(p.client);
  EXPECT_EQ(feed(p.client, std::string("\x17\x20", 2)), 0);
  EXPECT_EQ(get(p.client)->compression, 32);
  EXPECT_EQ(feed(p.client, std::string("\x17\x41", 2)), -2);  // cannot read that kind
}

// The encrypted part is a 2-byte length, the wrapped bytes and fill up to a multiple of 16; the
// type byte in front stays clear. So the size is 1 + 16 * ceil((n + 2) / 16): 14 bytes give 17,
// and 15 give 33 because 17 bytes no longer fit one block.
TEST_F(RemoteMode, EncryptedRecordSizes) {
  struct Case {
    size_t wrapped;
    std::string sizes;  // record sizes on the wire, space separated
  };
  const Case kCases[] = {
      {14, "17"},            // 28 and one block
      {15, "33"},            // 28 and two blocks
      {30, "33"},            // 2 + 30 fills two blocks exactly
      {31, "49"},
      {70000, "64017 6017"},  // two records of 64000 and 6000 bytes
  };
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.wrapped);
    ClientPair p;
    force_remote(p.client);
    force_encryption(p.client);
    std::string data = pattern(k.wrapped);
    AHandle src = new_string(data);
    AHandle dst = new_string();
    ASSERT_EQ(kelmo::socks::encrypt_data(p.client, dst, src), 0);
    EXPECT_EQ(AStringGetLength(src), 0u);
    std::string wire = str(dst);
    // Walk the records: each is 28 and n blocks, n from its first block.
    std::string sizes;
    Connection *c = get(p.client);
    for (size_t at = 0; at < wire.size();) {
      ASSERT_EQ(wire[at], '\x1c');
      unsigned char block[16];
      // The first block decrypts by itself, which gives the length without touching the rest. It
      // takes the read key to open what the write key closed, and that works here as
      // force_encryption made both from one seed. Lengths are in bits: 128 is one block of 16
      // bytes.
      ASSERT_EQ(ARijndaelBlockDecrypt(c->cipher, c->read_key,
                                      reinterpret_cast<const unsigned char *>(wire.data() + at + 1),
                                      128, block),
                128);
      size_t n = (block[0] << 8) | block[1];
      size_t size = 1 + 16 * ((n + 2 + 15) / 16);
      if (!sizes.empty()) sizes += ' ';
      sizes += std::to_string(size);
      at += size;
    }
    EXPECT_EQ(sizes, k.sizes);
    // The ciphertext does not hold the plaintext.
    if (k.wrapped >= 16) {
      // Skipped for the two shortest cases, which do not have 16 bytes to search for.
      EXPECT_EQ(wire.find(data.substr(0, 16)), std::string::npos);
    }
    ASTRINGDelete(src, __FILE__, __LINE__);
    ASTRINGDelete(dst, __FILE__, __LINE__);
  }
}

// The five records make 70025 bytes, more than the 64000 one encrypted record takes, so one
// application record is split across two encrypted ones. The decoder has to join its halves from
// the decrypted buffer.
TEST_F(RemoteMode, EncryptedRecordsDecodeBackToTheirRecords) {
  ClientPair p;
  force_remote(p.client);
  force_encryption(p.client);
  std::string plain = pattern(70000), records;
  for (size_t at = 0, seq = 0; at < plain.size(); at += 16000, ++seq)
    records += app_record(plain.substr(at, 16000), static_cast<unsigned>(seq));
  AHandle src = new_string(records);
  AHandle dst = new_string();
  ASSERT_EQ(kelmo::socks::encrypt_data(p.client, dst, src), 0);
  EXPECT_EQ(feed(p.client, str(dst)), 0);
  EXPECT_EQ(incoming_of(p.client), plain);
  ASTRINGDelete(src, __FILE__, __LINE__);
  ASTRINGDelete(dst, __FILE__, __LINE__);
}

// While an encrypted record is incomplete, its first block is decrypted to learn the length and
// then saved. The test feeds 10, 10 and 29 bytes of a 49-byte record and follows the saved-block
// flag: clear, set, and clear again once the record is decoded.
TEST_F(RemoteMode, PartlyReceivedEncryptedRecordIsNotDecryptedTwice) {
  RUN_ALONE();
  setenv("SOCKET_TRACE_FILENAME", "data.%d.trc", 1);
  // The layer is restarted after the trace name is set, so that it comes up with the trace on.
  AGS_shutdown();
  ASSERT_EQ(AGS_startup(), 1);
  ClientPair p;
  force_remote(p.client);
  force_encryption(p.client);
  AHandle src = new_string(app_record("a secret of forty bytes, more or less!!", 3));
  AHandle dst = new_string();
  ASSERT_EQ(kelmo::socks::encrypt_data(p.client, dst, src), 0);
  std::string wire = str(dst);
  // 39 bytes of text, 5 of header and 2 of length make 46, which fills up to three blocks; the
  // type byte makes 49.
  ASSERT_EQ(wire.size(), 49u);
  EXPECT_EQ(feed(p.client, wire.substr(0, 10)), -1);  // not even one block
  EXPECT_FALSE(get(p.client)->flags & AGS_FLAG_SAVED_BLOCK);
  EXPECT_EQ(feed(p.client, wire.substr(10, 10)), -1);
  EXPECT_TRUE(get(p.client)->flags & AGS_FLAG_SAVED_BLOCK);
  // Spoil the first block in the buffer: the saved block is used instead.
  Connection *c = get(p.client);
  // Starts at offset 1 to leave the type byte alone. If the decoder went back to the buffer for
  // the first block, it would get a wrong length and wrong data, and the next feed would fail.
  std::memset(AStringGet(c->raw_incoming) + 1, 0x55, 16);
  EXPECT_EQ(feed(p.client, wire.substr(20)), 0);
  EXPECT_FALSE(get(p.client)->flags & AGS_FLAG_SAVED_BLOCK);
  EXPECT_EQ(incoming_of(p.client), "a secret of forty bytes, more or less!!");
  ASTRINGDelete(src, __FILE__, __LINE__);
  ASTRINGDelete(dst, __FILE__, __LINE__);
  // Shut down before the file is read, so that the trace is finished. The file name holds the
  // process id in place of %d.
  AGS_shutdown();
  std::string trace = socktest::read_file("data." + std::to_string(getpid()) + ".trc");
  EXPECT_NE(trace.find("Insufficient data to decrypt\n"), std::string::npos);
  EXPECT_NE(trace.find("Insufficient data to decrypt everything - saving decrypted data\n"),
            std::string::npos);
  EXPECT_NE(trace.find("Using previously decrypted data\n"), std::string::npos);
  // TearDown expects a running layer.
  ASSERT_EQ(AGS_startup(), 1);
}

// The connections live in inner scopes, so both are gone before the shutdown that ends the trace.
// The second one writes through zlib and the cipher, which makes the decoder pass through types
// 28, 27 and 26 in turn and trace all three.
TEST_F(RemoteMode, DataTraceOfAnEncryptedConnectionShowsNoPlaintext) {
  RUN_ALONE();
  setenv("SOCKET_TRACE_FILENAME", "data.%d.trc", 1);
  AGS_shutdown();
  ASSERT_EQ(AGS_startup(), 1);
  // Runs of one letter, which a hex dump's text column would show whole.
  const std::string kSecret = "password=" + std::string(40, 'Q');
  {
    // Plain remote connection: the trace shows the data (for comparison).
    ClientPair p;
    force_remote(p.client);
    EXPECT_EQ(feed(p.client, app_record(std::string(40, 'V'), 0)), 0);
  }
  {
    ClientPair p;
    force_remote(p.client);
    force_encryption(p.client);
    get(p.client)->compression = 31;
    // 9 characters of "password=" and 40 letters. With the 5-byte header this is the record length
    // 54 that the trace is searched for below.
    ASSERT_EQ(AGS_write(p.client, kSecret.data(), static_cast<int>(kSecret.size())), 49);
    ASSERT_EQ(AGS_flush(p.client, nullptr, nullptr), 0);
    std::string wire = raw_drain(p.peer);
    EXPECT_EQ(feed(p.client, wire), 0);
    EXPECT_EQ(incoming_of(p.client), kSecret);
  }
  AGS_shutdown();
  std::string trace = socktest::read_file("data." + std::to_string(getpid()) + ".trc");
  // The counterpart to the check that follows: it proves that the trace does show data in readable
  // form, without which the missing Qs would say nothing.
  EXPECT_NE(trace.find("VVVVVVVV"), std::string::npos);
  // The plaintext is not dumped, but lengths and types are shown.
  EXPECT_EQ(trace.find("QQQQ"), std::string::npos);
  EXPECT_NE(trace.find("content type is 26 (AGSCT_APPLICATION_DATA), curlen = 54"),
            std::string::npos);
  EXPECT_NE(trace.find("content type is 27 (AGSCT_AGS_COMPRESSED_DATA)"), std::string::npos);
  EXPECT_NE(trace.find("content type is 28 (AGSCT_AGS_ENCRYPTED_DATA)"), std::string::npos);
  EXPECT_NE(trace.find("bytes not shown"), std::string::npos);
  ASSERT_EQ(AGS_startup(), 1);
}

// The kind of encryption says that records must be encrypted while the keys are gone. AGS_write
// still accepts the 5 bytes since it only buffers them; the flush is where the missing key is
// noticed, and it must fail instead of sending them in clear.
TEST_F(RemoteMode, EncryptionWithoutAKeySendsNothingAndFailsTheConnection) {
  ClientPair p;
  force_remote(p.client);
  force_encryption(p.client);
  ASSERT_EQ(AGS_dup_socket(p.client, 2), 0);  // drops the keys, the kind stays
  ASSERT_EQ(AGS_write(p.client, "clear", 5), 5);
  EXPECT_EQ(AGS_write_flush(p.client, nullptr), -1);
  EXPECT_EQ(AGS_flush(p.client, nullptr, nullptr), -1);
  EXPECT_EQ(raw_drain(p.peer, 100), "");
  EXPECT_EQ(AGS_get_last_error(p.client), AGS_ECONNABORTED);
}

// Fails without writing any output or changing the length, as a compressor short of memory would.
int failing_compress(unsigned char *, unsigned long *, const unsigned char *, unsigned long) {
  return Z_MEM_ERROR;
}

// First calls compress_data directly to see who holds the bytes after a failure: the source keeps
// them and the destination gets nothing, not even a header. Then the same failure goes through
// AGS_flush, where it ends the connection and no byte reaches the peer.
TEST_F(RemoteMode, CompressionFailureKeepsTheBytesAndFailsTheConnection) {
  const kelmo::socks::ZlibCalls broken = {failing_compress, nullptr};
  kelmo::socks::set_zlib_calls(&broken);
  ClientPair p;
  force_remote(p.client);
  AHandle src = new_string("pending records");
  AHandle dst = new_string();
  EXPECT_EQ(kelmo::socks::compress_data(get(p.client), 31, dst, src), -1);
  EXPECT_EQ(str(src), "pending records");  // not yet wrapped: still there
  EXPECT_EQ(AStringGetLength(dst), 0u);
  ASTRINGDelete(src, __FILE__, __LINE__);
  ASTRINGDelete(dst, __FILE__, __LINE__);
  get(p.client)->compression = 31;
  ASSERT_EQ(AGS_write(p.client, "data", 4), 4);
  EXPECT_EQ(AGS_flush(p.client, nullptr, nullptr), -1);
  EXPECT_EQ(raw_drain(p.peer, 100), "");
  EXPECT_EQ(AGS_get_last_error(p.client), AGS_ECONNABORTED);
}

TEST_F(RemoteMode, KeyDerivationFromSeeds) {
  ClientPair p;
  struct Case {
    const char *why;
    std::string seed;
    const char *key;  // the 32 digits, worked out from the bit rule by hand
  };
  const std::string long_a = std::string(128, 'k') + "tail one";
  const std::string long_b = std::string(128, 'k') + "other tail";
  // Key bit i, counted from the first digit's high bit, is bit i % 7 of seed character i; past the
  // end of the seed its first character is used. For "A" bits 0, 6, 7, 13 and 14 are set, so the
  // key starts 1000 0011 0000 0110, or 8306. A 128-bit key thus looks at 128 characters at most,
  // which is why the two long seeds must agree.
  const Case kCases[] = {
      // 'A' is 1000001 in bits 0 to 6: the pattern repeats every 7 bits.
      {"one character", "A", "83060c183060c183060c183060c18306"},
      {"short seed, then its first byte", "Kelmo seed text", "b75d4e9d3a74e9d3a74e9d3a74e9d3a7"},
      {"differs after 128 characters", long_a, nullptr},
  };
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.why);
    AHandle seed = new_string(k.seed);
    ASSERT_EQ(AGS_control(p.client, AGS_CTL_WRITE_SEED, AGS_HANDLE_ARG(seed)), 0);
    ASTRINGDelete(seed, __FILE__, __LINE__);
    Connection *c = get(p.client);
    // The key is only a handle, so keys are compared by what they do: both encrypt the same zero
    // block and the results must match.
    unsigned char zero[16] = {0}, got[16], want[16];
    ASSERT_EQ(ARijndaelBlockEncrypt(c->cipher, c->write_key, zero, 128, got), 128);
    AHandle key;
    // A null key marks the case without digits to compare with. It takes its expected block from a
    // second connection and leaves the loop body by continue, so the common end, which uses and
    // deletes key, is not reached with key unset.
    if (k.key) {
      key = ARijndaelKeyInit(RIJNDAEL_DIR_ENCRYPT, 128, k.key, 128);
    } else {
      // Same key as a seed with another tail after character 128.
      ClientPair q;
      AHandle other = new_string(long_b);
      ASSERT_EQ(AGS_control(q.client, AGS_CTL_WRITE_SEED, AGS_HANDLE_ARG(other)), 0);
      ASTRINGDelete(other, __FILE__, __LINE__);
      ASSERT_EQ(ARijndaelBlockEncrypt(get(q.client)->cipher, get(q.client)->write_key, zero, 128,
                                      want),
                128);
      EXPECT_EQ(std::memcmp(got, want, 16), 0);
      continue;
    }
    ASSERT_NE(key, 0u);
    ASSERT_EQ(ARijndaelBlockEncrypt(c->cipher, key, zero, 128, want), 128);
    ARijndaelKeyDelete(key);
    EXPECT_EQ(std::memcmp(got, want, 16), 0);
  }
}

// The seed record: the exchange key's blocks of the seed.
std::string decrypt_seed_blocks(const std::string &rec, const char *key_text) {
  // Opens the record with its own cipher and key, apart from the connection's. In ECB mode the
  // blocks do not depend on each other, so they can be decrypted one by one.
  AHandle cipher = ARijndaelCipherInit(RIJNDAEL_MODE_ECB, nullptr, 128);
  AHandle key = ARijndaelKeyInit(RIJNDAEL_DIR_DECRYPT, 128, key_text, 128);
  std::string out;
  // Starts behind the type and the 2-byte length. The result still has the zero fill of the last
  // block; callers cut it to the length or compare it with the fill.
  for (size_t at = 3; at + 16 <= rec.size(); at += 16) {
    unsigned char block[16];
    ARijndaelBlockDecrypt(cipher, key, reinterpret_cast<const unsigned char *>(rec.data() + at),
                          128, block);
    out.append(reinterpret_cast<char *>(block), 16);
  }
  ARijndaelKeyDelete(key);
  ARijndaelCipherDelete(cipher);
  return out;
}

// The length field holds the seed's own length and not the filled one, so the reader can drop the
// zeros: a seed of 17 bytes is sent as 14 00 11 and two blocks. A seed of exactly 16 or 48 bytes
// gets no extra block.
TEST_F(RemoteMode, SeedRecordBytes) {
  ClientPair p;
  force_remote(p.client);
  struct Case {
    size_t length;
    size_t blocks;
  };
  const Case kCases[] = {{40, 3}, {48, 3}, {1, 1}, {16, 1}, {17, 2}};
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.length);
    Connection *c = get(p.client);
    AStringClear(c->pending_outgoing);
    std::string text = pattern(k.length);
    AHandle seed = new_string(text);
    ASSERT_TRUE(kelmo::socks::append_seed_record(c, 20, seed));
    ASTRINGDelete(seed, __FILE__, __LINE__);
    std::string rec = str(c->pending_outgoing);
    ASSERT_EQ(rec.size(), 3 + 16 * k.blocks);
    EXPECT_EQ(rec.substr(0, 3), (std::string{20, 0, static_cast<char>(k.length)}));
    std::string clear = decrypt_seed_blocks(rec, kelmo::socks::exchange_key_text());
    EXPECT_EQ(clear, text + std::string(16 * k.blocks - k.length, '\0'));
  }
}

TEST_F(RemoteMode, CipherSpecIsAnsweredWithTheResponderSeed) {
  RUN_ALONE();
  // Set before the request is decoded, because the responder puts these words at the end of the
  // seed it answers with.
  ACSetValueRaw("ENCRYPTION_SEED", 0, "site words");
  ClientPair p;
  force_remote(p.client);
  Connection *c = get(p.client);
  const std::string kPeerSeed = "peer-host peer-user 00101010.5  site words";
  AHandle seed = new_string(kPeerSeed);
  // The connection's own output buffer serves to build the peer's request. It is copied out and
  // cleared, so that what the peer receives later is the answer alone.
  ASSERT_TRUE(kelmo::socks::append_seed_record(c, 20, seed));
  ASTRINGDelete(seed, __FILE__, __LINE__);
  std::string rec20 = str(c->pending_outgoing);
  AStringClear(c->pending_outgoing);
  EXPECT_EQ(feed(p.client, rec20), 0);
  c = get(p.client);
  EXPECT_EQ(c->encryption, 51);
  ASSERT_NE(c->read_key, 0u);
  ASSERT_NE(c->write_key, 0u);
  // The answer left at once, unencrypted: [21, L] and the responder's seed,
  // "host HHMMSS.micro site words".
  std::string rec21 = raw_drain(p.peer);
  ASSERT_GE(rec21.size(), 19u);
  EXPECT_EQ(rec21[0], '\x15');
  size_t n = (static_cast<unsigned char>(rec21[1]) << 8) | static_cast<unsigned char>(rec21[2]);
  // The length gives the seed without its fill, so the record must be the 3 header bytes plus the
  // seed filled up to whole blocks; n = 40, for example, gives 51.
  ASSERT_EQ(rec21.size(), 3 + 16 * ((n + 15) / 16));
  std::string theirs = decrypt_seed_blocks(rec21, kelmo::socks::exchange_key_text()).substr(0, n);
  char host[255] = {0};
  AGS_gethostname(host, sizeof host);
  EXPECT_EQ(theirs.substr(0, std::strlen(host) + 1), std::string(host) + " ");
  EXPECT_EQ(theirs.substr(theirs.size() - 11), " site words");
  // What lies between the host with its space and the 11 characters of " site words"; hence the 12
  // taken off besides the host. The time must have its point at index 8, after eight characters,
  // and at least one character behind it.
  std::string when = theirs.substr(std::strlen(host) + 1, theirs.size() - std::strlen(host) - 12);
  ASSERT_GT(when.size(), 9u);
  EXPECT_EQ(when[8], '.') << when;
  // Read key from the peer's seed: what the peer's write key encrypts, this
  // side decodes.
  ClientPair q;
  force_remote(q.client);
  AHandle peer_seed = new_string(kPeerSeed);
  ASSERT_EQ(AGS_control(q.client, AGS_CTL_WRITE_SEED, AGS_HANDLE_ARG(peer_seed)), 0);
  ASTRINGDelete(peer_seed, __FILE__, __LINE__);
  get(q.client)->encryption = 51;
  // The second connection plays the peer: it writes with the seed that the request carried. That
  // this side can read it shows that the read key came from the request and not from the seed in
  // the answer.
  ASSERT_EQ(AGS_write(q.client, "through", 7), 7);
  ASSERT_EQ(AGS_flush(q.client, nullptr, nullptr), 0);
  EXPECT_EQ(feed(p.client, raw_drain(q.peer)), 0);
  EXPECT_EQ(incoming_of(p.client), "through");
}

// The key text is asked for at each use, so a changed setting takes effect without a restart.
// SetUp removed the setting and the environment variable, which is why the built-in text is seen
// first.
TEST_F(RemoteMode, ExchangeKeyComesFromTheSetting) {
  RUN_ALONE();
  EXPECT_STREQ(kelmo::socks::exchange_key_text(), "5f3a9c1e7b2d4086e1c9a7f35b0d2e84");
  ACSetValueRaw("AGS_EXCHANGE_KEY", 0, "00112233445566778899aabbccddeeff");
  EXPECT_STREQ(kelmo::socks::exchange_key_text(), "00112233445566778899aabbccddeeff");
  ClientPair p;
  force_remote(p.client);
  Connection *c = get(p.client);
  AHandle seed = new_string("some seed");
  ASSERT_TRUE(kelmo::socks::append_seed_record(c, 20, seed));
  std::string rec = str(c->pending_outgoing);
  // Nine characters are compared because the block is filled with zeros after the seed.
  EXPECT_EQ(decrypt_seed_blocks(rec, "00112233445566778899aabbccddeeff").substr(0, 9), "some seed");
  // A setting that is not a key makes no record at all.
  ACSetValueRaw("AGS_EXCHANGE_KEY", 0, "not hexadecimal");
  AStringClear(c->pending_outgoing);
  // A refused key must leave the output as it was: a header without its blocks would make the peer
  // wait for bytes that never come.
  EXPECT_FALSE(kelmo::socks::append_seed_record(c, 20, seed));
  EXPECT_EQ(AStringGetLength(c->pending_outgoing), 0u);
  ASTRINGDelete(seed, __FILE__, __LINE__);
  // The value is a secret of the store: its reports never show it.
  ACVariable *v = ACGetDefVar("AGS_EXCHANGE_KEY", 0);
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(v->flags & AC_VAR_SECRET);
}

// Sets up as much state as possible, so that what must go and what must stay can both be seen:
// remote and initiator flags, kinds, buffers and keys go, the negotiated flag stays.
TEST_F(RemoteMode, ClearRemoteModeEndsItLocally) {
  ClientPair p;
  force_remote(p.client);
  force_encryption(p.client);
  Connection *c = get(p.client);
  c->flags |= AGS_FLAG_INITIATOR | AGS_FLAG_NEGOTIATED;
  c->compression = 31;
  kelmo::socks::clear_remote_mode(p.client);
  c = get(p.client);
  EXPECT_EQ(c->flags & (AGS_FLAG_REMOTE | AGS_FLAG_INITIATOR), 0);
  EXPECT_TRUE(c->flags & AGS_FLAG_NEGOTIATED);  // kept: a later option 9 does not wait for it
  EXPECT_EQ(c->compression, 255);
  EXPECT_EQ(c->encryption, 255);
  // The handles are joined by or, so the result is 0 only if none of the five is left; the same is
  // done for the cipher and the two keys.
  EXPECT_EQ(c->raw_incoming | c->pending_outgoing | c->temporary | c->decompressed | c->decrypted,
            0u);
  EXPECT_EQ(c->cipher | c->read_key | c->write_key, 0u);
  // Plain writes go out as they are again.
  ASSERT_EQ(AGS_write(p.client, "plain", 5), 5);
  ASSERT_EQ(AGS_flush(p.client, nullptr, nullptr), 0);
  EXPECT_EQ(raw_drain(p.peer), "plain");
}

// The send size of 100000 is more than a 16-bit length can state. The first record must stop at
// 65535 bytes and leave the other 4465 for what follows; without the limit, 70000 would be written
// as 4464 and the reader would lose its place.
TEST_F(RemoteMode, LargeMaximumSendSizeKeepsRecordsWithinTheirLengthField) {
  RUN_ALONE();
  ACSetValueLong("AGS_MAX_SEND_SIZE", 0, 100000);
  ClientPair p;
  force_remote(p.client);
  std::string data = pattern(70000);
  ASSERT_EQ(AGS_write(p.client, data.data(), 70000), 70000);
  ASSERT_EQ(AGS_flush(p.client, nullptr, nullptr), 0);
  std::string wire = raw_drain(p.peer);
  size_t n0 = (static_cast<unsigned char>(wire[1]) << 8) | static_cast<unsigned char>(wire[2]);
  EXPECT_EQ(n0, 65535u);
  ClientPair q;
  force_remote(q.client);
  EXPECT_EQ(feed(q.client, wire), 0);
  EXPECT_EQ(incoming_of(q.client), data);
}

}  // namespace

namespace {

long g_now = 120000000;  // 12:00:00.00
// The hook is a plain function without an argument, so the time it returns sits in a global that
// the test moves by hand.
long test_clock() { return g_now; }

// Two connections of the layer joined on loopback.
struct Joined {
  // The server has to listen before a connects, and the waiting connection is then accepted as b.
  // Port 0 lets the system choose a free one, which is asked for afterwards. ASSERT macros cannot
  // be used in a constructor, so a failure only shows in the handles and the test checks b itself.
  AHandle server = 0, a = 0, b = 0;
  Joined() {
    server = AGS_srv_make_conn(0, nullptr);
    unsigned short port = static_cast<unsigned short>(AGS_get_socket_port(server));
    a = AGS_clnt_make_conn(port, "127.0.0.1", nullptr);
    b = AGS_accept_conn(server);
  }
};

// Crosses the seeds so that the two directions use different keys, unlike the tests where one
// connection reads its own output. The clock is replaced before the connections are made, so that
// their times come from it.
TEST_F(RemoteMode, KeepAliveAlertTravelsCompressedAndEncrypted) {
  kelmo::socks::set_test_clock(test_clock);
  Joined j;
  ASSERT_NE(j.b, 0u);
  force_remote(j.a);
  force_remote(j.b);
  // a writes with seed S1 and reads with S2; b the other way round.
  AHandle s1 = new_string("first seed"), s2 = new_string("second seed");
  ASSERT_EQ(AGS_control(j.a, AGS_CTL_WRITE_SEED, AGS_HANDLE_ARG(s1)), 0);
  ASSERT_EQ(AGS_control(j.a, AGS_CTL_READ_SEED, AGS_HANDLE_ARG(s2)), 0);
  ASSERT_EQ(AGS_control(j.b, AGS_CTL_WRITE_SEED, AGS_HANDLE_ARG(s2)), 0);
  ASSERT_EQ(AGS_control(j.b, AGS_CTL_READ_SEED, AGS_HANDLE_ARG(s1)), 0);
  ASTRINGDelete(s1, __FILE__, __LINE__);
  ASTRINGDelete(s2, __FILE__, __LINE__);
  // Sets by hand what a negotiation would have left behind, with both sides idle since the same
  // moment. Only a is marked as initiator, and it is a's send time that is checked after the time
  // has passed.
  for (AHandle h : {j.a, j.b}) {
    Connection *c = get(h);
    c->encryption = 51;
    c->compression = 32;
    c->ping_time = 10;
    c->last_send_time = c->last_receive_time = 120000000;
  }
  get(j.a)->flags |= AGS_FLAG_INITIATOR;
  g_now = 120001001;  // just over 10 s without a send
  AGS_verify_all();
  EXPECT_EQ(get(j.a)->last_send_time, 120001001);
  // b takes the alert in and nothing reaches its application data.
  EXPECT_EQ(AGS_verify_socket_activity(j.b), 1);
  // The alert counts as activity: it renews the receive time although it brings no data.
  EXPECT_EQ(get(j.b)->last_receive_time, 120001001);
  EXPECT_EQ(incoming_of(j.b), "");
  EXPECT_EQ(AStringGetLength(get(j.b)->raw_incoming), 0u);
  // Application data both ways after it.
  ASSERT_EQ(AGS_write(j.a, "ping", 4), 4);
  ASSERT_EQ(AGS_flush(j.a, nullptr, nullptr), 0);
  char buf[8] = {0};
  EXPECT_EQ(AGS_read(j.b, buf, 4, 0), 4);
  EXPECT_STREQ(buf, "ping");
  ASSERT_EQ(AGS_write(j.b, "pong", 4), 4);
  ASSERT_EQ(AGS_flush(j.b, nullptr, nullptr), 0);
  EXPECT_EQ(AGS_read(j.a, buf, 4, 0), 4);
  EXPECT_STREQ(buf, "pong");
  // TearDown does not reset the clock, so the test does it here.
  kelmo::socks::set_test_clock(nullptr);
}

TEST_F(RemoteMode, PeerEndsRemoteModeAndPlainDataFollows) {
  ClientPair p;
  force_remote(p.client);
  socktest::raw_send(p.peer, app_record("last", 0) + std::string("\x18\x48", 2) + "plain text");
  char buf[32] = {0};
  // One read takes 4 bytes from the record and 10 plain ones behind the alert. Unlike a direct
  // call of the decoder, AGS_read also finishes the change: the buffers are released and the plain
  // bytes move to where the application reads.
  EXPECT_EQ(AGS_read(p.client, buf, 14, 0), 14);
  EXPECT_STREQ(buf, "lastplain text");
  Connection *c = get(p.client);
  EXPECT_EQ(c->flags & AGS_FLAG_REMOTE, 0);
  EXPECT_EQ(c->raw_incoming, 0u);  // remote mode cleared
  // Plain from now on, both ways.
  ASSERT_EQ(AGS_write(p.client, "back", 4), 4);
  ASSERT_EQ(AGS_flush(p.client, nullptr, nullptr), 0);
  EXPECT_EQ(raw_drain(p.peer), "back");
}

// With exact records the layer takes nothing past the record that ends
// remote mode: what follows stays in the socket for whoever takes it over.
TEST_F(RemoteMode, ExactRecordsLeaveWhatFollowsTheEndOfRemoteModeInTheSocket) {
  struct Case {
    const char *what;
    std::string before;  // records before the end of remote mode
    std::string data;    // what they deliver
  };
  const Case kCases[] = {
      {"a data record", app_record("req", 0), "req"},
      {"two data records and a keep-alive alert", app_record("ab", 0) + std::string("\x18\x4b", 2) +
                                                      app_record("cd", 1), "abcd"},
      {"a ping-time alert", std::string("\x18\x4a\x00\x05", 4) + app_record("x", 0), "x"},
  };
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.what);
    ClientPair p;
    force_remote(p.client);
    int on = 1;
    ASSERT_EQ(AGS_control(p.client, AGS_CTL_EXACT_RECORDS, &on), 0);
    socktest::raw_send(p.peer, k.before + std::string("\x18\x48", 2) + "plain bytes");
    // As long as the expected data, so the read asks for no byte beyond the last record and cannot
    // be what draws the plain bytes in.
    std::string got(k.data.size(), '\0');
    ASSERT_EQ(AGS_read(p.client, got.data(), static_cast<int>(got.size()), 0), static_cast<int>(got.size()));
    EXPECT_EQ(got, k.data);
    // The read that delivered the last data took the alert too.
    EXPECT_EQ(get(p.client)->flags & AGS_FLAG_REMOTE, 0);
    EXPECT_EQ(str(get(p.client)->incoming), "");
    int fd = -1;
    ASSERT_EQ(AGS_control(p.client, AGS_CTL_GET_SOCKET, &fd), 0);
    char rest[32] = {0};
    // Reads the descriptor directly, past the layer's buffers. MSG_DONTWAIT makes bytes that the
    // layer has already taken show as a failure instead of a hang. 11 is the length of "plain
    // bytes".
    EXPECT_EQ(recv(fd, rest, sizeof rest - 1, MSG_DONTWAIT), 11);
    EXPECT_STREQ(rest, "plain bytes");
  }
}


// An encrypted record is taken whole and ends the read: what came after it
// in the same send (here plain bytes for a process that takes the socket
// over) stays in the socket.
TEST_F(RemoteMode, ExactRecordsStopAfterAnEncryptedRecord) {
  ClientPair p;
  force_remote(p.client);
  force_encryption(p.client);
  int on = 1;
  ASSERT_EQ(AGS_control(p.client, AGS_CTL_EXACT_RECORDS, &on), 0);
  AHandle src = new_string(app_record("start", 0));
  AHandle dst = new_string();
  // The record of 10 bytes and its 2-byte length fit one block, so 17 bytes go out before the
  // plain ones. There is no ending alert in clear that could stop the reader; it has to stop
  // because of the encrypted record itself.
  ASSERT_EQ(kelmo::socks::encrypt_data(p.client, dst, src), 0);
  socktest::raw_send(p.peer, str(dst) + "plain bytes");
  char got[6] = {0};
  ASSERT_EQ(AGS_read(p.client, got, 5, 0), 5);
  EXPECT_STREQ(got, "start");
  EXPECT_EQ(str(get(p.client)->raw_incoming), "");
  int fd = -1;
  ASSERT_EQ(AGS_control(p.client, AGS_CTL_GET_SOCKET, &fd), 0);
  char rest[32] = {0};
  EXPECT_EQ(recv(fd, rest, sizeof rest - 1, MSG_DONTWAIT), 11);
  EXPECT_STREQ(rest, "plain bytes");
  ASTRINGDelete(src, __FILE__, __LINE__);
  ASTRINGDelete(dst, __FILE__, __LINE__);
}

// In plain mode, exact frames (option values 2 and 3) take the socket's
// bytes a frame at a time, so that what follows a frame stays in the socket.
TEST_F(RemoteMode, ExactFramesInPlainModeStopAtTheEndOfTheNextFrame) {
  struct Case {
    const char *what;
    int option;
    std::string frames;  // sent in one piece, then "plain bytes"
    std::string first;   // what the first read leaves in incoming
  };
  // The two layouts differ in the width of the length behind the first byte: four bytes for option
  // 2, two for option 3, both with the high byte first. The length counts the content only, so the
  // frames have 8 and 5 bytes in full.
  const std::string five = std::string("\x8f\x00\x00\x00\x03", 5) + "abc";
  const std::string three = std::string("\x8f\x00\x02", 3) + "xy";
  const Case kCases[] = {
      {"a frame with the 4-byte length", 2, five, five},
      {"a frame with the 2-byte length", 3, three, three},
      {"an empty frame", 2, std::string("\x8f\x00\x00\x00\x00", 5), std::string("\x8f\x00\x00\x00\x00", 5)},
  };
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.what);
    ClientPair p;
    // A copy, since AGS_control is passed a pointer that is not const and the case is.
    int v = k.option;
    ASSERT_EQ(AGS_control(p.client, AGS_CTL_EXACT_RECORDS, &v), 0);
    socktest::raw_send(p.peer, k.frames + "plain bytes");
    ASSERT_EQ(AGS_input(-1, 2000), 1);
    // Called with no buffer and length 0, the read hands out nothing and returns how many bytes
    // wait: 8, 5 and 5. The frame stays in incoming with its header, and an empty frame ends right
    // after its length.
    EXPECT_EQ(AGS_read(p.client, nullptr, 0, 0), static_cast<int>(k.first.size()));
    EXPECT_EQ(str(get(p.client)->incoming), k.first);
    int fd = -1;
    ASSERT_EQ(AGS_control(p.client, AGS_CTL_GET_SOCKET, &fd), 0);
    char rest[32] = {0};
    EXPECT_EQ(recv(fd, rest, sizeof rest - 1, MSG_DONTWAIT), 11);
    EXPECT_STREQ(rest, "plain bytes");
  }
}

}  // namespace
