// The network handle's framing over a socket pair: the header bytes,
// replies in the packet buffer or in one allocated block, cancels, the
// packet buffer's growth, foreign reply ids, the communication dump; and
// the connect-string operations.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "sqlclient/internal/net.h"
#include "sqlclient/internal/stubs.h"

namespace {

// Big-endian 32-bit words, written here apart from the library's writers.
void be32(std::vector<char> &m, size_t at, uint32_t v) {
  m[at] = static_cast<char>(v >> 24);
  m[at + 1] = static_cast<char>(v >> 16);
  m[at + 2] = static_cast<char>(v >> 8);
  m[at + 3] = static_cast<char>(v);
}
uint32_t rd_be32(const char *p) {
  // The bytes are read as unsigned because a plain char of 0x80 or more may be negative, and its
  // sign bits would then overwrite the higher bytes of the word.
  auto *u = reinterpret_cast<const unsigned char *>(p);
  return uint32_t(u[0]) << 24 | uint32_t(u[1]) << 16 | uint32_t(u[2]) << 8 | u[3];
}

// A reply header of the given total length, status and request id.
std::vector<char> reply_header(uint32_t total, int32_t status = 0, int32_t reqid = 0) {
  // Fields that are not set below stay zero, including the rest of the name field between the name
  // at 24 and the version at 56.
  std::vector<char> m(68, 0);
  m[0] = 1;
  be32(m, 8, total);
  // The mask keeps the top byte of the version word and the low 24 bits take the level, 1401. A
  // test below expects protocol_level() to give that number once a reply has come in.
  be32(m, 12, (134219129u & ~0xFFFFFFu) | 1401u);
  be32(m, 16, static_cast<uint32_t>(reqid));
  // The name goes as a length word followed by its bytes, so this 6 must match the six letters
  // copied to offset 24.
  be32(m, 20, 6);
  memcpy(&m[24], "netfns", 6);
  be32(m, 56, 10);
  be32(m, 60, 2);
  be32(m, 64, static_cast<uint32_t>(status));
  return m;
}

// The handle under test works on sv_[0] and the test plays the server on sv_[1]. A request blocks
// until its reply arrives, so the peer's side normally runs in a thread that is joined before the
// test ends.
class Framing : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv_), 0);
    h_ = new dnw_nethdl_t(new dxp_rqtcphdl_t(sv_[0], 0));
  }
  void TearDown() override {
    delete h_;
    close(sv_[1]);
  }
  // Reads one whole request from the peer's end.
  std::vector<char> peer_read() {
    std::vector<char> hdr(68);
    // The length is known only once the header is in, so the header is read first and the body
    // after it. An empty vector means the stream ended or failed before the whole request came.
    if (!read_all(hdr.data(), 68)) return {};
    uint32_t total = rd_be32(&hdr[8]);
    std::vector<char> m(hdr);
    m.resize(total);
    if (total > 68 && !read_all(m.data() + 68, total - 68)) return {};
    return m;
  }
  bool read_all(char *p, size_t n) {
    // A stream socket may hand over fewer bytes than asked for, so the read repeats until n
    // reaches zero. End of stream and a read error both give false.
    while (n) {
      ssize_t k = read(sv_[1], p, n);
      if (k <= 0) return false;
      p += k, n -= static_cast<size_t>(k);
    }
    return true;
  }
  // A failed assertion here leaves this helper only; the calling test or thread goes on.
  void peer_write(const std::vector<char> &m) { ASSERT_EQ(write(sv_[1], m.data(), m.size()), (ssize_t)m.size()); }
  // Sends one request for function 2 with a body of 'q' bytes and waits for the reply. The packet
  // buffer serves as both request and reply area. reply_size goes in as the room in that buffer
  // and comes back as the reply's length, or as 0 when the reply was put in *alloc instead.
  int rsvp(int body, char **alloc, int *alloc_len, int *reply_size) {
    char *pkt = nullptr;
    EXPECT_EQ(h_->dsn_alloc_pkt_buff(&pkt, 68 + body), 0);
    memset(pkt + 68, 'q', static_cast<size_t>(body));
    *reply_size = h_->pkt_buff_size();
    char flag = 1;
    return h_->dsn_rsvp(&dsn_netfns_iface, 2, pkt, 68 + body, pkt, reply_size, alloc, alloc_len, &flag);
  }
  int sv_[2];
  dnw_nethdl_t *h_ = nullptr;
};

TEST_F(Framing, RequestHeaderBytes) {
  std::thread peer([&] {
    std::vector<char> m = peer_read();
    ASSERT_EQ(m.size(), 68u + 12);
    EXPECT_EQ(m[0], 1);                       // byte-reversed numbers
    EXPECT_EQ(rd_be32(&m[8]), 80u);           // total length
    EXPECT_EQ(rd_be32(&m[12]), 134219129u);   // network version
    EXPECT_EQ(rd_be32(&m[16]), 0u);           // request id
    EXPECT_EQ(rd_be32(&m[20]), 6u);           // interface name
    EXPECT_EQ(std::string(&m[24], 6), "netfns");
    EXPECT_EQ(rd_be32(&m[56]), 10u);          // interface version
    EXPECT_EQ(rd_be32(&m[60]), 2u);           // function
    EXPECT_EQ(rd_be32(&m[64]), 0u);           // status
    // The total counts the header too: 68 + 4 body bytes = 72. It must agree with the bytes really
    // written, or the client would wait for more or leave some unread.
    std::vector<char> r = reply_header(72);
    r.insert(r.end(), {1, 2, 3, 4});
    peer_write(r);
  });
  char *alloc = nullptr;
  int alen = 0, size = 0;
  EXPECT_EQ(rsvp(12, &alloc, &alen, &size), 0);
  peer.join();
  EXPECT_EQ(size, 72);
  // 72 bytes fit in the packet buffer, so no separate block is handed out.
  EXPECT_EQ(alloc, nullptr);
  EXPECT_EQ(h_->protocol_level(), 1401);
}

TEST_F(Framing, LargeReplyArrivesInOneAllocatedBlock) {
  // Larger than the 50,000 bytes a packet buffer starts with, which is what forces the reply into
  // a block of its own.
  const uint32_t total = 60000;
  std::thread peer([&] {
    peer_read();
    std::vector<char> r = reply_header(total);
    // Only the bytes after the header are filled, so finding 'z' in the last place shows that the
    // block was read to its end.
    r.resize(total, 'z');
    peer_write(r);
  });
  char *alloc = nullptr;
  int alen = 0, size = 0;
  EXPECT_EQ(rsvp(4, &alloc, &alen, &size), 0);
  peer.join();
  ASSERT_NE(alloc, nullptr);
  EXPECT_EQ(alen, static_cast<int>(total));
  EXPECT_EQ(size, 0);
  EXPECT_EQ(alloc[total - 1], 'z');
  // The block now belongs to the caller and is given back through the handle it came from.
  h_->dsn_free(alloc);
}

TEST_F(Framing, ReplyLengthsOutsideTheBoundsAreRefused) {
  struct Case {
    uint32_t total;
    int code;
  };
  // Below a header, and above the 64 MB limit: nothing is allocated.
  const Case kCases[] = {{67, -30067}, {0, -30067}, {64u * 1024 * 1024 + 1, -30067}, {0x80000000u, -30067}};
  // All cases share one handle. Each refused reply is exactly 68 bytes on the wire whatever length
  // it claims, so nothing is left in the stream to be taken for the next case's reply.
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.total);
    std::thread peer([&] {
      peer_read();
      peer_write(reply_header(c.total));
    });
    char *alloc = nullptr;
    int alen = 0, size = 0;
    EXPECT_EQ(rsvp(4, &alloc, &alen, &size), c.code);
    EXPECT_EQ(alloc, nullptr);
    peer.join();
  }
}

TEST_F(Framing, CancelOnAnIdleHandle) {
  // The next request fails without anything sent; the one after goes.
  EXPECT_EQ(dsn_cancel(h_), 0);
  char *alloc = nullptr;
  int alen = 0, size = 0;
  // No peer is running yet, so a request that did go out would wait here for a reply that never
  // comes.
  EXPECT_EQ(rsvp(4, &alloc, &alen, &size), -30101);
  std::thread peer([&] {
    std::vector<char> m = peer_read();
    EXPECT_EQ(m.size(), 72u);
    peer_write(reply_header(68));
  });
  EXPECT_EQ(rsvp(4, &alloc, &alen, &size), 0);
  peer.join();
}

TEST_F(Framing, CancelFromAnotherThreadWhileWaiting) {
  // The waiting request's cancel packet reaches the peer, which answers
  // the cancelled request with -30101.
  std::atomic<bool> have_request{false};
  std::thread peer([&] {
    peer_read();
    have_request = true;
    std::vector<char> c = peer_read();
    // A cancel is a bare header without a body; its status word carries the cancel code.
    ASSERT_EQ(c.size(), 68u);
    EXPECT_EQ(static_cast<int32_t>(rd_be32(&c[64])), -30101);
    EXPECT_EQ(rd_be32(&c[20]), 2u);  // the interface name of two blanks
    EXPECT_EQ(std::string(&c[24], 2), "  ");
    peer_write(reply_header(68, -30101));
  });
  // The wait is bounded: 1000 turns of 5 ms, about five seconds, after which the cancel is sent
  // regardless.
  std::thread canceller([&] {
    // Once the peer has the request the client waits for its reply.
    for (int i = 0; i < 1000 && !have_request; i++) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(dsn_cancel(h_), 0);
  });
  char *alloc = nullptr;
  int alen = 0, size = 0;
  // The code comes back with the peer's reply: the cancel itself only sends a packet, and this
  // call keeps waiting until the peer has answered.
  EXPECT_EQ(rsvp(4, &alloc, &alen, &size), -30101);
  canceller.join();
  peer.join();
}

// Requests go out with id 0, so both 7 and 9 are foreign. A foreign reply with status -30101 is a
// late answer to some cancel and is read past; one with another status fails the call with -30010.
TEST_F(Framing, ForeignCancelReplySkippedOtherIdRefused) {
  std::thread peer([&] {
    peer_read();
    peer_write(reply_header(68, -30101, 7));  // skipped
    peer_write(reply_header(68));
    peer_read();
    peer_write(reply_header(68, 0, 9));  // another request's reply
  });
  char *alloc = nullptr;
  int alen = 0, size = 0;
  EXPECT_EQ(rsvp(4, &alloc, &alen, &size), 0);
  EXPECT_EQ(rsvp(4, &alloc, &alen, &size), -30010);
  peer.join();
}

TEST_F(Framing, BadReplyLeavesTheCallersAreas) {
  // A transaction reply whose handle record is cut short: the error word
  // is set and the caller's handle, SQLCA and status are as they were.
  std::thread peer([&] {
    peer_read();
    // The total of 76 matches the eight body bytes that follow, so the framing is in order and the
    // error arises while the body is decoded.
    std::vector<char> r = reply_header(68 + 8);
    r.insert(r.end(), {0, 0, 0, 3, 'a', 'b', 'c', 0});
    peer_write(r);
  });
  // The values 2, 77 and 55 are markers: a decoder that stored fields before it had checked the
  // whole reply would overwrite them.
  tm_hdl_t tm{};
  tm.isolation = 2;
  sqlca_t ca;
  tpe_sqlc_clear(&ca);
  ca.sqlcode = 77;
  int32_t status = 55;
  rem_tmexec_cs(h_, 11, &tm, &ca, &status);
  peer.join();
  EXPECT_EQ(h_->error(), -30008);
  EXPECT_EQ(tm.isolation, 2u);
  EXPECT_EQ(ca.sqlcode, 77);
  EXPECT_EQ(status, 55);
}

TEST_F(Framing, PacketBufferGrowsToTheRequestAndStays) {
  char *p = nullptr;
  EXPECT_EQ(h_->dsn_alloc_pkt_buff(&p, 100), 0);
  // A small request still gets the minimum of 50,000 bytes. Past that the buffer grows to just the
  // size asked for, and a later small request does not shrink it.
  EXPECT_EQ(h_->pkt_buff_size(), 50000);
  EXPECT_EQ(h_->dsn_alloc_pkt_buff(&p, 50001), 0);
  EXPECT_EQ(h_->pkt_buff_size(), 50001);
  EXPECT_EQ(h_->dsn_alloc_pkt_buff(&p, 10), 0);
  EXPECT_EQ(h_->pkt_buff_size(), 50001);
}

TEST_F(Framing, PeerClosedAndShortHeader) {
  std::thread peer([&] {
    peer_read();
    std::vector<char> r = reply_header(68);
    // Only 30 of the header's 68 bytes are sent. Shutting down the write side then gives the
    // client an end of stream, where it would otherwise wait for the other 38.
    r.resize(30);
    peer_write(r);
    shutdown(sv_[1], SHUT_WR);
  });
  char *alloc = nullptr;
  int alen = 0, size = 0;
  EXPECT_EQ(rsvp(4, &alloc, &alen, &size), -30067);
  peer.join();
}

TEST_F(Framing, CommunicationDumpOnlyWithDebugComm) {
  char tmpl[] = "/tmp/sqlcomm-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // The log is opened by a relative name, so the test moves to a fresh directory and goes back
  // before removing it.
  ASSERT_EQ(chdir(dir.c_str()), 0);
  // The file name carries the handle's socket number, which keeps the dumps of different
  // connections apart.
  std::string log = "dbgcomm" + std::to_string(sv_[0]) + ".log";
  unsetenv("DEBUG_COMM");
  log_comm_error(h_, "x send", -30008, "abc", 3, 3);
  EXPECT_FALSE(std::ifstream(log).good());
  setenv("DEBUG_COMM", "", 1);
  log_comm_error(h_, "x recv", -30008, "abcd", 5, 4);
  unsetenv("DEBUG_COMM");
  std::ifstream f(log);
  std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // Comparing the whole file also shows that the first call, made without the variable, left
  // nothing behind. The four bytes received follow the line with the counts.
  EXPECT_EQ(all, "\nx recv -30008 expected 5 actual 4\nabcd");
  ASSERT_EQ(chdir(cwd), 0);
  (void)!system(("rm -rf " + dir).c_str());
}

TEST(FlatEntryPoints, NullHandlesAndOwnHeap) {
  EXPECT_EQ(dsn_chk_hdl(nullptr), -30051);
  EXPECT_EQ(dsn_set_error(nullptr, -1), 1);
  EXPECT_EQ(dsn_get_hdrsz(nullptr), 68);
  // A non-null start value, so that the check below proves dsn_alloc clears the pointer when it
  // fails.
  void *p = reinterpret_cast<void *>(1);
  EXPECT_EQ(dsn_alloc(nullptr, &p, 8), -30011);
  EXPECT_EQ(p, nullptr);
  dnw_nethdl_t *h = nullptr;
  ASSERT_EQ(dsn_create_nwhdl(new dxp_rqtcphdl_t(-1, 0), &h, 1), 0);
  ASSERT_NE(h->get_hmhdl(), nullptr);
  EXPECT_EQ(dsn_alloc(h, &p, 100), 0);
  dsn_free(h, p);
  EXPECT_EQ(dsn_alloc(h, &p, 100), 0);  // freed with the handle's heap
  char info[32];
  EXPECT_EQ(dsn_get_xpinfo(h, info), 0);
  EXPECT_STREQ(info, "-1");
  EXPECT_EQ(dsn_get_hdrsz(h), 68);
  EXPECT_EQ(dsn_get_mstat(h), 1);
  EXPECT_EQ(dsn_delete_nwhdl(h), 0);
  snr_iface_t *t = dsn_svr_init();
  snr_ifcent_tag e{"netfns", 10, 0, nullptr};
  EXPECT_EQ(dsn_attach_iface(t, e), 0);
  // Name and version together identify an interface: attaching the same pair twice is refused, and
  // so is detaching it once it is gone.
  EXPECT_EQ(dsn_attach_iface(t, e), -30005);
  EXPECT_EQ(dsn_detach_iface(t, "netfns", 10), 0);
  EXPECT_EQ(dsn_detach_iface(t, "netfns", 10), -30003);
  EXPECT_EQ(dsn_attach_iface(nullptr, e), -30009);
  dsn_svr_delete(t);
}

int32_t echo_len(dnw_nethdl_t *, snr_call_t *c) {
  // body_len leaves out the header, so a request of 80 bytes answers 12. One byte holds the
  // length, which is enough for the small bodies used here.
  c->reply[0] = static_cast<char>(c->body_len);
  c->reply_len = 4;
  return 0;
}

TEST(ReplySide, ServeOneRequest) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  // The argument block holds a 32-bit key in native byte order, then the socket number as text
  // from byte 4 on.
  char arg[72] = {};
  int32_t key = 'h';
  memcpy(arg, &key, 4);
  snprintf(arg + 4, 68, "%d", sv[1]);
  dnw_nethdl_t *srv = nullptr;
  ASSERT_EQ(dnw_nethdl_t::dsn_build_svrhdl(1, arg, nullptr, &srv), 0);
  // The table is indexed by function number. Slot 0 is a placeholder, so the count given to
  // dsn_attach_iface is the highest function number, 1 here, and not the array's length.
  static const snr_fn_t fns[] = {nullptr, echo_len};
  snr_iface_t t;
  dsn_attach_iface(&t, snr_ifcent_tag{"netfns", 10, 1, fns});
  dnw_nethdl_t client(new dxp_rqtcphdl_t(sv[0], 0));
  std::thread s([&] {
    EXPECT_EQ(srv->dsn_listen(&t, 1), 0);
    // SIGCHLD was held off for the request only.
    sigset_t now;
    // With a null set the call changes nothing and just reads the mask. Masks belong to a thread,
    // so it has to be read in the one that ran dsn_listen.
    pthread_sigmask(SIG_BLOCK, nullptr, &now);
    EXPECT_FALSE(sigismember(&now, SIGCHLD));
  });
  char *pkt = nullptr;
  ASSERT_EQ(client.dsn_alloc_pkt_buff(&pkt, 68 + 12), 0);
  int size = client.pkt_buff_size(), alen = 0;
  char *alloc = nullptr;
  char flag = 1;
  dsn_ciface_t one_fn = {"netfns", 10};
  EXPECT_EQ(client.dsn_rsvp(&one_fn, 1, pkt, 80, pkt, &size, &alloc, &alen, &flag), 0);
  EXPECT_EQ(size, 72);
  EXPECT_EQ(pkt[68], 12);
  s.join();  // one request served, then the loop returned
  delete srv;
}

// Do-ahead: the served function registers a fetch of the request type
// in the body's first byte; the recorded fetch notes what it saw.
struct AheadSeen {
  int runs = 0;
  int16_t type = 0;
  bool in_buffer = false;
  int items = 0, rows = 0, len0 = 0;
  bool status_block = false;
};
// Written on the server's thread and read by the test after joining it, so no lock is needed.
AheadSeen g_ahead;
sqlda *g_ahead_da = nullptr;

int32_t run_ahead(dnw_nethdl_t *, dsn_doahead_t *rec) {
  g_ahead.runs++;
  g_ahead.type = rec->type;
  g_ahead.in_buffer = rec->in_buffer;
  g_ahead.items = rec->fetch_da->sqld;
  g_ahead.rows = rec->fetch_da->sqlarrsz;
  g_ahead.len0 = rec->fetch_da->sqllen[0];
  g_ahead.status_block = rec->status != nullptr;
  // The rows' room is writable through the fetch area's pointers.
  memset(rec->fetch_da->sqldata[1], 'r', static_cast<size_t>(rec->fetch_da->sqllen[1]) * rec->fetch_da->sqlarrsz);
  rec->fetch_da->sqlind[1][rec->fetch_da->sqlarrsz - 1] = -1;
  return 0;
}

int32_t fetch_and_register(dnw_nethdl_t *h, snr_call_t *c) {
  // Through unsigned char, so that a type above 127 would not turn negative.
  const int16_t type = static_cast<unsigned char>(c->body[0]);
  const tpe_uuid__t uid{};
  c->reply_len = 4;
  // The reply's first byte is 1 when the registration was accepted and 0 when it was refused,
  // which lets the client see the outcome.
  c->reply[0] = static_cast<char>(h->register_do_ahead(type, nullptr, "cur", &uid, 0, g_ahead_da, run_ahead) == 0);
  return 0;
}
int32_t plain(dnw_nethdl_t *, snr_call_t *c) {
  c->reply_len = 4;
  c->reply[0] = 2;
  return 0;
}

// Each case sends a registering request and then a plain one. A run count of 1 after both shows
// that a record is used once and not repeated after the next reply.
TEST(ReplySide, DoAheadRunsAfterTheReplyForFetchesOnly) {
  struct Case {
    const char *what;
    const char *setting;  // ZM_DO_AHEAD
    int item_len;         // of the second item; 20 rows
    int type;
    int runs;             // after a registering request and a plain one
    bool in_buffer;
  };
  // With 20 rows, items of 4 and 8 bytes need 240 bytes and fit in the 10,240-byte area; an item
  // of 2000 bytes needs 40,000 and does not.
  const Case kCases[] = {
      {"fetch, rows in the buffer", "Y", 8, 5, 1, true},
      {"later fetch kind, lower-case y", "yes", 8, 30, 1, true},
      {"rows beyond the buffer: a separate area", "Y", 2000, 24, 1, false},
      {"not a fetch: recorded, never run", "Y", 8, 1, 0, true},
      {"no do-ahead without the setting", "N", 8, 5, 0, false},
  };
  setenv("ZM_SVR_DA_BUFFER", "10", 1);  // 10,240 bytes
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.what);
    setenv("ZM_DO_AHEAD", c.setting, 1);
    g_ahead = AheadSeen{};
    g_ahead_da = sqld_alloc(2, 0);
    g_ahead_da->sqld = 2;
    g_ahead_da->sqlarrsz = 20;
    g_ahead_da->sqltype[0] = 4;
    g_ahead_da->sqllen[0] = 4;
    g_ahead_da->sqltype[1] = 1;
    g_ahead_da->sqllen[1] = c.item_len;
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    char arg[72] = {};
    int32_t key = 'h';
    memcpy(arg, &key, 4);
    snprintf(arg + 4, 68, "%d", sv[1]);
    dnw_nethdl_t *srv = nullptr;
    ASSERT_EQ(dnw_nethdl_t::dsn_build_svrhdl(1, arg, nullptr, &srv), 0);
    EXPECT_EQ(srv->doahead() != nullptr, c.setting[0] != 'N');
    static const snr_fn_t fns[] = {nullptr, fetch_and_register, plain};
    snr_iface_t t;
    dsn_attach_iface(&t, snr_ifcent_tag{"netfns", 10, 2, fns});
    // A count of 0 keeps the loop serving until the connection closes, which is why the client
    // lives in a block of its own.
    std::thread s([&] { srv->dsn_listen(&t, 0); });
    {
      dnw_nethdl_t client(new dxp_rqtcphdl_t(sv[0], 0));
      dsn_ciface_t nf = {"netfns", 10};
      for (int func : {1, 2}) {
        char *pkt = nullptr;
        ASSERT_EQ(client.dsn_alloc_pkt_buff(&pkt, 68 + 4), 0);
        memset(pkt + 68, 0, 4);
        pkt[68] = static_cast<char>(c.type);
        int size = client.pkt_buff_size(), alen = 0;
        char *alloc = nullptr;
        char flag = 1;
        ASSERT_EQ(client.dsn_rsvp(&nf, func, pkt, 72, pkt, &size, &alloc, &alen, &flag), 0);
        if (func == 1) {
          EXPECT_EQ(pkt[68], c.setting[0] != 'N' ? 1 : 0);
        }
      }
    }  // the client's end closes the connection; the loop returns
    // The do-ahead runs after the reply has left, so the client may be done before it. Joining
    // first makes the results below final.
    s.join();
    EXPECT_EQ(g_ahead.runs, c.runs);
    if (c.runs) {
      EXPECT_EQ(g_ahead.type, c.type);
      EXPECT_EQ(g_ahead.in_buffer, c.in_buffer);
      EXPECT_EQ(g_ahead.items, 2);
      EXPECT_EQ(g_ahead.rows, 20);
      EXPECT_EQ(g_ahead.len0, 4);
      EXPECT_TRUE(g_ahead.status_block);
    }
    delete srv;
    sqld_free(g_ahead_da);
    g_ahead_da = nullptr;
  }
  unsetenv("ZM_DO_AHEAD");
  unsetenv("ZM_SVR_DA_BUFFER");
}

TEST(ReplySide, DataAreaSize) {
  struct Case {
    const char *value;
    int size;
  };
  // The setting counts units of 1024 bytes and is accepted from 10 to 10000. Anything else,
  // including a number with trailing text such as "12k", falls back to 102,400.
  const Case kCases[] = {{nullptr, 102400}, {"9", 102400}, {"10", 10240}, {"10000", 10240000},
                         {"10001", 102400}, {"12k", 102400}};
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.value ? c.value : "unset");
    if (c.value) setenv("ZM_SVR_DA_BUFFER", c.value, 1);
    else unsetenv("ZM_SVR_DA_BUFFER");
    char arg[72] = {};
    int32_t key = 'h';
    memcpy(arg, &key, 4);
    memcpy(arg + 4, "-1", 2);
    dnw_nethdl_t *h = nullptr;
    ASSERT_EQ(dnw_nethdl_t::dsn_build_svrhdl(1, arg, nullptr, &h), 0);
    EXPECT_EQ(h->da_size(), c.size);
    // Blocks come from the data area while it has room, 8-byte aligned.
    char *a = static_cast<char *>(h->dsn_alloc_from_cache(3));
    char *b = static_cast<char *>(h->dsn_alloc_from_cache(5));
    EXPECT_TRUE(h->in_da(a) && h->in_da(b));
    // The 3-byte block is rounded up to 8, so the next one starts 8 bytes later.
    EXPECT_EQ(b - a, 8);
    // As large as the whole area, of which a part is already taken, so it cannot fit and comes
    // from outside. Such a block does have to be freed.
    void *big = h->dsn_alloc_from_cache(static_cast<size_t>(c.size));
    EXPECT_FALSE(h->in_da(big));
    h->dsn_free(big);
    h->dsn_free(a);  // a block of the data area is not freed
    h->reset_da_ptrs();
    // After the reset the area is handed out again from its start, so earlier pointers into it
    // must no longer be used.
    EXPECT_EQ(h->dsn_alloc_from_cache(1), a);
    delete h;
  }
  unsetenv("ZM_SVR_DA_BUFFER");
}

TEST(ConnectString, Parts) {
  // host, service, database of each form.
  struct Case {
    const char *cs, *host, *service, *db;
    int service_rc;
  };
  // A bare database name gives no host, and the service lookup returns 1. A host without a service
  // gets 6597. Brackets keep the colons of an IPv6 address apart from the colon before the
  // database, and are dropped from the host.
  const Case kCases[] = {
      {"demo", "", "", "demo", 1},
      {"box:demo", "box", "6597", "demo", 0},
      {"7000@box:demo", "box", "7000", "demo", 0},
      {"sqlnw@box:demo", "box", "sqlnw", "demo", 0},
      {"7000@[::1]:demo", "::1", "7000", "demo", 0},
      {"[fe80::2]:sales", "fe80::2", "6597", "sales", 0},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.cs);
    char host[128], service[128], db[80];
    tpe_get_remhost(c.cs, host);
    EXPECT_STREQ(host, c.host);
    EXPECT_EQ(tpe_get_servicename(c.cs, service), c.service_rc);
    // The service text is compared only when the lookup reports success.
    if (c.service_rc == 0) {
      EXPECT_STREQ(service, c.service);
    }
    tpe_get_remdb(c.cs, db);
    EXPECT_STREQ(db, c.db);
  }
  // A non-numeric service is the default port; 0 likewise.
  EXPECT_EQ(ntohs(i_getservbyname("sqlnw")), 6597);
  EXPECT_EQ(ntohs(i_getservbyname("0")), 6597);
  EXPECT_EQ(ntohs(i_getservbyname("7000")), 7000);
  char mod[160], host[128];
  // The bracket is never closed, so the end of the host cannot be found and the call returns 1.
  EXPECT_EQ(tpe_get_modified_connstr("a@[::1:demo", mod, host), 1);
}

}  // namespace
