// The zakshare server as a client of it sees it: start and refusal of a
// second server, the answers to each message (in encrypted remote mode),
// malformed and cut-off input with the server living on, the stop by KILL
// and by a signal, and the segments left behind (none). Every test uses IPC
// keys of its own process.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "cobexec/share.h"
#include "kelmo/ags.h"
#include "kelmo/config.h"
#include "platform/peers/zakshare/server.h"

namespace {

// Runs the server program with one option and waits for its exit code: 127 when it could not be
// executed, -1 when a signal ended it. As run("-start") returns while the server goes on serving,
// the server outlives the process waited for here.
int run(const char *option) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    // Only standard output is silenced; error lines still show up in the test log.
    if (null >= 0) dup2(null, 1);
    execl(ZAKSHARE_PROGRAM, ZAKSHARE_PROGRAM, option, static_cast<char *>(nullptr));
    // Plain exit() in the forked child would run the test program's exit handlers and flush its
    // copied stdio buffers a second time.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The key list ends with a zero key. Size 0 and no flags make shmget() look up an existing segment
// without creating one.
void remove_own_segments() {
  for (const key_t *k = Ashare_shm_ipc_keys(); *k; ++k) {
    const int id = shmget(*k, 0, 0);
    if (id >= 0) shmctl(id, IPC_RMID, nullptr);
  }
}

// The master record the running server published.
bool master(AshareMasterRecord *r) {
  const long key = Ashare_shm_find_shared_memory();
  if (key == ASHARE_NO_KEY) return false;
  const int id = shmget(static_cast<key_t>(key), 0, 0);
  // A missing segment is given shmat()'s own failure value, so one test below handles both cases.
  void *p = id >= 0 ? shmat(id, nullptr, SHM_RDONLY) : reinterpret_cast<void *>(-1);
  if (p == reinterpret_cast<void *>(-1)) return false;
  const bool ok = Ashare_shm_read_master_block(p, r);
  shmdt(p);
  return ok;
}

// Each test gets a freshly started server process under keys derived from this process id, and the
// teardown removes whatever is left under those keys.
class Zakshare : public ::testing::Test {
 protected:
  void SetUp() override {
    char key[32];
    // Keeps 18 bits of the process id and shifts them by 13, so the key fits in 31 bits and stays
    // positive, and neighbouring ids are 8192 keys apart. Process 1234 (0x4d2) gets 0x9a4000.
    snprintf(key, sizeof key, "0x%x", static_cast<unsigned>((getpid() & 0x3FFFF) << 13));
    // Must precede the setup calls below and the fork in run(): the server inherits the
    // environment, and both sides have to work with the same keys.
    setenv("ZAKSHARE_IPC_KEY", key, 1);
    ACInit();
    Ashare_define_variables();
    ACCheckEnvironment(0);
    // Segments left by an earlier process with the same id bits could otherwise get in the way of
    // the new master block.
    remove_own_segments();
    AGS_startup();
    ASSERT_EQ(run("-start"), 0);
    port_ = Ashare_shm_find_port();
    ASSERT_GT(port_, 0);
  }
  void TearDown() override {
    // A test may have stopped the server already; then no port is found and there is nobody to
    // send KILL to.
    if (Ashare_shm_find_port()) run("-kill");
    remove_own_segments();
    AGS_shutdown();
  }

  // A connection after the handshake.
  AHandle session() {
    const AHandle h = Ashare_client_connect(nullptr, port_);
    // Non-fatal checks are used because the fatal ASSERT macros only work in functions returning
    // void; callers must test for a handle of 0.
    EXPECT_NE(h, 0u);
    if (h && !Ashare_client_handshake(h, nullptr)) {
      ADD_FAILURE() << "handshake";
      Ashare_client_disconnect(h);
      return 0;
    }
    return h;
  }

  // One program message and its reply on a session of its own.
  AshareMessage ask(int type, const char *name, uint32_t size, int reply_type) {
    AshareMessage m, r;
    // If no session comes about, the caller gets this zeroed reply and its own expectations fail
    // on defined values.
    memset(&r, 0, sizeof r);
    const AHandle h = session();
    if (!h) return r;
    Ashare_message_set_header(&m, type);
    m.program_code_size = size;
    // The same date for every request, so programs in these tests differ only by name and code
    // size.
    m.program_compile_date = 7;
    snprintf(m.program_name, sizeof m.program_name, "%s", name);
    EXPECT_EQ(Ashare_message_send(h, &m), 1);
    EXPECT_EQ(Ashare_message_receive(h, &r, reply_type), 1) << Ashare_message_type_string(type);
    Ashare_client_disconnect(h);
    return r;
  }

  // A bare TCP connection without the handshake, for sending arbitrary bytes; the caller closes
  // it.
  int raw_connect() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port_));
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    return fd;
  }

  int port_ = 0;
};

TEST_F(Zakshare, PublishesItsPortAndRefusesASecondServer) {
  AshareMasterRecord r;
  ASSERT_TRUE(master(&r));
  EXPECT_EQ(r.status, ASHARE_STATUS_RUNNING);
  EXPECT_EQ(r.port, port_);
  EXPECT_GT(r.pid, 0);
  // The record names the detached server process, which is the one a signal has to reach.
  EXPECT_NE(r.pid, getpid());
  EXPECT_EQ(run("-start"), 1);
  // The refused start must leave the first server's block and its published port untouched.
  EXPECT_EQ(Ashare_shm_find_port(), port_);
}

TEST_F(Zakshare, HandshakeSwitchesToEncryptedRemoteMode) {
  const AHandle h = session();
  ASSERT_NE(h, 0u);
  int remote = 0;
  EXPECT_EQ(AGS_control(h, AGS_CTL_IS_REMOTE, &remote), 0);
  EXPECT_NE(remote, 0);
  Ashare_client_disconnect(h);
}

// The steps build on each other: PROGA goes from being filled to loaded to unloaded, and the
// counters checked at the end sum up the whole sequence.
TEST_F(Zakshare, AnswersEachProgramMessage) {
  AshareMessage r = ask(ASHARE_LOAD, "PROGA", 1000, ASHARE_STATUS_PROGRAM);
  EXPECT_EQ(r.status, static_cast<uint32_t>(ASHARE_FILL_IT));
  EXPECT_EQ(r.error, 0);
  // Kept to show later that the loaded program is answered with this same segment and the other
  // compile with a different one.
  const int id = r.shmid;
  struct shmid_ds ds;
  ASSERT_EQ(shmctl(id, IPC_STAT, &ds), 0);
  EXPECT_GE(ds.shm_segsz, 1000u + 16u);
  EXPECT_EQ(ds.shm_perm.uid, geteuid());

  struct Case {
    const char *what;
    int type;
    const char *name;
    uint32_t size;
    uint32_t status;
    int32_t error;
  };
  // Before LOADED the segment is still being filled; a name or size that
  // cannot be served is refused.
  const Case kLoads[] = {
      {"while it is filled", ASHARE_LOAD, "PROGA", 1000, 0, zakshare::kBeingFilled},
      {"no name", ASHARE_LOAD, "", 1000, 0, zakshare::kBadIdentity},
      {"code size 0", ASHARE_LOAD, "PROGB", 0, 0, zakshare::kBadIdentity},
      {"code too large", ASHARE_LOAD, "PROGB", zakshare::kMaxCodeSize + 1, 0, zakshare::kBadIdentity},
  };
  // The first case is turned down for the state of the known program, the others for their
  // identity alone. The last asks for one byte more than the limit, which itself is still allowed.
  for (const Case &c : kLoads) {
    SCOPED_TRACE(c.what);
    r = ask(c.type, c.name, c.size, ASHARE_STATUS_PROGRAM);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.error, c.error);
  }
  ask(ASHARE_LOADED, "PROGA", 1000, ASHARE_ACK);
  r = ask(ASHARE_LOAD, "PROGA", 1000, ASHARE_STATUS_PROGRAM);
  EXPECT_EQ(r.status, 1u);
  EXPECT_EQ(r.shmid, id);
  ask(ASHARE_UNLOAD, "PROGA", 1000, ASHARE_ACK);
  // Another compile of the same name is another program.
  r = ask(ASHARE_LOAD, "PROGA", 2000, ASHARE_STATUS_PROGRAM);
  EXPECT_EQ(r.status, static_cast<uint32_t>(ASHARE_FILL_IT));
  EXPECT_NE(r.shmid, id);
  // A filler that could not attach: the segment goes, the next LOAD makes
  // a new one.
  const int failed = r.shmid;
  ask(ASHARE_ATTACH_FAILED, "PROGA", 2000, ASHARE_ACK);
  // IPC_STAT fails on an id that no longer exists, which shows that the segment is gone and not
  // just its table entry.
  EXPECT_NE(shmctl(failed, IPC_STAT, &ds), 0);
  r = ask(ASHARE_LOAD, "PROGA", 2000, ASHARE_STATUS_PROGRAM);
  // Had the old entry survived, this LOAD would have been answered with kBeingFilled instead.
  EXPECT_EQ(r.status, static_cast<uint32_t>(ASHARE_FILL_IT));

  // INFO: a DATA message and its text.
  const AHandle h = session();
  ASSERT_NE(h, 0u);
  AshareMessage m;
  Ashare_message_set_header(&m, ASHARE_INFO);
  ASSERT_EQ(Ashare_message_send(h, &m), 1);
  ASSERT_EQ(Ashare_message_receive(h, &r, ASHARE_DATA), 1);
  std::string text(r.size, '\0');
  ASSERT_EQ(Ashare_message_receive_raw(h, text.data(), static_cast<int>(r.size)), 1);
  Ashare_client_disconnect(h);
  // Two loads: the one that created the segment and the one after LOADED. The attempt made during
  // filling was refused and does not count.
  EXPECT_NE(text.find("PROGA size=1000 date=7 shmid=" + std::to_string(id) + " loaded loads=2 unloads=1"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("PROGA size=2000"), std::string::npos);
}

TEST_F(Zakshare, MalformedAndCutOffInputLeavesTheServerServing) {
  struct Case {
    const char *what;
    std::string bytes;
  };
  // Explicit lengths are needed for binary input: a string built from a plain literal would stop
  // at the first zero byte.
  const Case kCases[] = {
      {"nothing at all", ""},
      {"half a header", std::string("\x74\x73\x41", 3)},
      {"a bad magic", std::string(16, '\xff')},
      {"text", "GET / HTTP/1.0\r\n\r\n"},
      {"a handshake, then a hang-up",
       std::string("\x74\x73\x41\x43\x00\x01\x00\x01\x00\x00\x00\x01\x00\x00\x00\x01", 16)},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    const int fd = raw_connect();
    if (!c.bytes.empty()) {
      ASSERT_EQ(write(fd, c.bytes.data(), c.bytes.size()), static_cast<ssize_t>(c.bytes.size()));
    }
    close(fd);
    // Connections are served in turn, so a reply here proves that the server got past the bad one.
    // Only the magic is compared, because ALIVE is never reported as loaded and every LOAD after
    // the first is refused as being filled.
    const AshareMessage r = ask(ASHARE_LOAD, "ALIVE", 10, ASHARE_STATUS_PROGRAM);
    EXPECT_EQ(r.magic, ASHARE_MAGIC);
  }
}

TEST_F(Zakshare, ATerminationSignalRemovesEverything) {
  const AshareMessage r = ask(ASHARE_LOAD, "SIG", 100, ASHARE_STATUS_PROGRAM);
  ASSERT_GE(r.shmid, 0);
  AshareMasterRecord m;
  ASSERT_TRUE(master(&m));
  ASSERT_EQ(kill(m.pid, SIGTERM), 0);
  // Waits at most 50 times 100 ms, five seconds, as the server removes its segments some time
  // after kill() has returned.
  for (int i = 0; i < 50 && Ashare_shm_find_shared_memory() != ASHARE_NO_KEY; ++i) usleep(100000);
  EXPECT_EQ(Ashare_shm_find_shared_memory(), static_cast<long>(ASHARE_NO_KEY));
  for (const key_t *k = Ashare_shm_ipc_keys(); *k; ++k) EXPECT_LT(shmget(*k, 0, 0), 0);
  struct shmid_ds ds;
  // The program segment was made without a key, so the loop over the keys cannot see it and it is
  // checked by its id.
  EXPECT_NE(shmctl(r.shmid, IPC_STAT, &ds), 0);
  // With no server left to ask, the command fails with 1, unlike the 2 of a usage error.
  EXPECT_EQ(run("-info"), 1);
}

// Needs no fixture, since a wrong option is rejected without any server running.
TEST(ZakshareCommand, UnknownOrMissingOptionIsAUsageError) {
  EXPECT_EQ(run("-bogus"), 2);
}

TEST(LoopbackPeer, OwnerOfOurOwnConnectionIsUs) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  getsockname(listener, reinterpret_cast<sockaddr *>(&a), &len);
  const int server_port = ntohs(a.sin_port);
  const int client = socket(AF_INET, SOCK_STREAM, 0);
  // Succeeds without an accept(): the kernel completes the connection into the listener's backlog,
  // and the socket table lists it from then on.
  ASSERT_EQ(connect(client, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
  sockaddr_in c = {};
  len = sizeof c;
  getsockname(client, reinterpret_cast<sockaddr *>(&c), &len);
  // Both ends of the connection have a line in the table; the order of the two ports selects the
  // client's.
  EXPECT_EQ(zakshare::loopback_peer_uid(ntohs(c.sin_port), server_port), static_cast<long>(geteuid()));
  // Any port other than the real one gives no matching line; 2 is used in the unlikely case that
  // the listener itself got port 1.
  EXPECT_EQ(zakshare::loopback_peer_uid(ntohs(c.sin_port), server_port == 1 ? 2 : 1), -1);
  close(client);
  close(listener);
}

}  // namespace
