// The shared-code client: its settings and trace line, the message wire
// forms, the master block and its validity, connection retries, and loading
// programs from our zakshare server (fill, attach, a refused load, unload).
// Every test uses IPC keys of its own process and removes what it made.
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "cobexec/share.h"
#include "kelmo/ags.h"
#include "kelmo/astring.h"
#include "kelmo/config.h"
#include "runtime/internal/program.h"
#include "runtime/internal/testing.h"

namespace {

using cobexec::testing::CapturedErrors;

// Keys of this process: base, +1, +0x10, +0x100, +0x1000 stay below the
// next process's base.
std::string own_key_base() {
  char text[32];
  snprintf(text, sizeof text, "0x%x", static_cast<unsigned>((getpid() & 0x3FFFF) << 13));
  return text;
}

// Calls the change routine as the store does, with the text as a string.
void set_value(const char *name, const char *text, int show = 0) {
  AHandle h = ASTRINGNew("share test value", 0, __FILE__, __LINE__, nullptr);
  ASTRINGAppend(h, text, __FILE__, __LINE__, nullptr);
  Ashare_config_set(name, h, 0, show);
  ASTRINGDelete(h, __FILE__, __LINE__);
}

// Removes every segment under this process's keys.
void remove_own_segments() {
  for (const key_t *k = Ashare_shm_ipc_keys(); *k; ++k) {
    const int id = shmget(*k, 0, 0);
    if (id >= 0) shmctl(id, IPC_RMID, nullptr);
  }
}

class Share : public ::testing::Test {
 protected:
  void SetUp() override {
    key_ = own_key_base();
    setenv("ZAKSHARE_IPC_KEY", key_.c_str(), 1);
    Ashare_define_variables();
    ACSetValueRaw("ZAKSHARE_IPC_KEY", 0, key_.c_str());
    remove_own_segments();
    Ashare_client_set_retries(0);
  }
  void TearDown() override {
    Ashare_trace_set_level(0);
    Ashare_config_free();
    set_value("SHARED_CODE", "0");
    Ashare_client_set_retries(10);
    remove_own_segments();
    Ashare_shm_deinitialize();
  }
  std::string key_;
};

// ---- Settings ----

TEST_F(Share, SharedCodeNamesThenOneSharesEveryProgram) {
  CapturedErrors errors;
  set_value("SHARED_CODE", "prog-one", 1);
  set_value("SHARED_CODE", "'Prog2'");
  set_value("SHARED_CODE", "PROG-ONE");  // listed already
  struct Case {
    const char *name;
    int shared;
  };
  const Case kListed[] = {{"PROG-ONE", 1}, {"prog_one", 1}, {"PROG2", 1}, {"OTHER", 0}, {"", 0}};
  for (const Case &c : kListed) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Ashare_config_query(c.name), c.shared);
  }
  EXPECT_NE(errors.str().find("Set parameter 'SHARED_CODE' to PROG_ONE\n"), std::string::npos) << errors.str();
  {
    CapturedErrors list;
    set_value("SHARED_CODE", "third", 1);
    EXPECT_EQ(list.str(), "Set parameter 'SHARED_CODE' to PROG_ONE, PROG2, THIRD\n");
  }
  set_value("SHARED_CODE", "1");
  EXPECT_EQ(Ashare_config_query("OTHER"), 1);
  EXPECT_EQ(Ashare_config_query("PROG2"), 1);
  set_value("SHARED_CODE", "0");
  EXPECT_EQ(Ashare_config_query("PROG2"), 0);
  // A long name is cut to 63 characters.
  set_value("SHARED_CODE", std::string(70, 'A').c_str());
  EXPECT_EQ(Ashare_config_query(std::string(63, 'A').c_str()), 1);
}

TEST_F(Share, TraceLevelLineNamesTheBitsAfterTheTime) {
  CapturedErrors errors;
  set_value("ZAKSHARE_TRACE", "0x248");
  const std::regex line(
      "[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{6}: trace level: 0x248 <client=0x08> <message=0x40> "
      "<function=0x200>\n");
  EXPECT_TRUE(std::regex_match(errors.str(), line)) << errors.str();
  EXPECT_EQ(Ashare_trace_get_level(), 0x248);
  set_value("ZAKSHARE_TRACE", "");
  EXPECT_EQ(Ashare_trace_get_level(), 0);
}

TEST_F(Share, KeyVectorAndSeedAreSecretSettings) {
  for (const char *name : {"ZAKSHARE_KEY", "ZAKSHARE_IV", "ZAKSHARE_SEED"}) {
    SCOPED_TRACE(name);
    ACVariable *v = ACGetDefVar(name, 0);
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->flags & AC_VAR_SECRET);
    EXPECT_EQ(strlen(ACGetValueRaw(name, 0)), 32u);
  }
}

// ---- Messages ----

TEST_F(Share, WireSizesOfEveryType) {
  // The sizes of the protocol table: header 16, DATA 20, program messages
  // 88, STATUS_PROGRAM 28.
  const int kSizes[] = {0, 16, 16, 16, 16, 20, 88, 88, 88, 88, 28};
  for (int type = 1; type <= 10; ++type) {
    SCOPED_TRACE(type);
    EXPECT_EQ(Ashare_code_sizeof_struct(Ashare_message_to_struct(type)), kSizes[type]);
  }
  EXPECT_EQ(Ashare_code_sizeof_struct(ASHARE_KIND_MASTER), 20);
  EXPECT_STREQ(Ashare_message_type_string(10), "STATUS_PROGRAM");
  EXPECT_STREQ(Ashare_message_type_string(42), "unknown (42)");
}

TEST_F(Share, MessagesRoundTripBigEndian) {
  AshareMessage m;
  Ashare_message_set_header(&m, ASHARE_LOAD);
  m.program_code_size = 0x01020304;
  m.program_compile_date = 0x05060708;
  strcpy(m.program_name, "SHPROG");
  unsigned char wire[88];
  ASSERT_EQ(Ashare_code_encode_struct(Ashare_message_to_struct(ASHARE_LOAD), wire, sizeof wire, &m), 88);
  const unsigned char head[] = {0x74, 0x73, 0x41, 0x43, 0, 1, 0, 6};
  EXPECT_EQ(memcmp(wire, head, sizeof head), 0);
  const unsigned char body[] = {1, 2, 3, 4, 5, 6, 7, 8, 'S'};
  EXPECT_EQ(memcmp(wire + 16, body, sizeof body), 0);
  EXPECT_EQ(Ashare_code_encode_struct(Ashare_message_to_struct(ASHARE_LOAD), wire, 87, &m), 0);
  // A name that fills all 64 bytes comes back ended within them.
  memset(wire + 24, 'N', 64);
  AshareMessage back;
  ASSERT_EQ(Ashare_code_decode_struct(Ashare_message_to_struct(ASHARE_LOAD), &back, wire, sizeof wire), 88);
  EXPECT_EQ(back.program_code_size, 0x01020304u);
  EXPECT_EQ(strlen(back.program_name), 63u);

  AshareMessage s;
  Ashare_message_set_header(&s, ASHARE_STATUS_PROGRAM);
  s.status = 2;
  s.shmid = 77;
  s.error = -1;
  ASSERT_EQ(Ashare_code_encode_struct(12, wire, sizeof wire, &s), 28);
  ASSERT_EQ(Ashare_code_decode_struct(12, &back, wire, 28), 28);
  EXPECT_EQ(back.status, 2u);
  EXPECT_EQ(back.shmid, 77);
  EXPECT_EQ(back.error, -1);
  EXPECT_EQ(back.supplemental_id, Ashare_supplemental_id());
  EXPECT_NE(back.supplemental_id, 0u);
}

TEST_F(Share, ReceiveTakesOnlyWellFormedHeaders) {
  AGS_startup();
  struct Case {
    const char *what;
    uint32_t magic;
    uint16_t version, type;
    int expected;
    int result;
  };
  const Case kCases[] = {
      {"good", ASHARE_MAGIC, 1, ASHARE_ACK, ASHARE_ACK, 1},
      {"any", ASHARE_MAGIC, 1, ASHARE_INFO, ASHARE_ANY, 1},
      {"other type than expected", ASHARE_MAGIC, 1, ASHARE_INFO, ASHARE_ACK, 0},
      {"bad magic", 0x12345678, 1, ASHARE_ACK, ASHARE_ANY, 0},
      {"bad version", ASHARE_MAGIC, 2, ASHARE_ACK, ASHARE_ANY, 0},
      {"type 14", ASHARE_MAGIC, 1, 14, ASHARE_ANY, 0},
      {"type 0", ASHARE_MAGIC, 1, 0, ASHARE_ANY, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    const AHandle h = AGS_create_from_socket(fds[0], nullptr);
    ASSERT_NE(h, 0u);
    unsigned char wire[16] = {};
    wire[0] = static_cast<unsigned char>(c.magic >> 24);
    wire[1] = static_cast<unsigned char>(c.magic >> 16);
    wire[2] = static_cast<unsigned char>(c.magic >> 8);
    wire[3] = static_cast<unsigned char>(c.magic);
    wire[5] = static_cast<unsigned char>(c.version);
    wire[7] = static_cast<unsigned char>(c.type);
    ASSERT_EQ(write(fds[1], wire, sizeof wire), 16);
    const long before = Ashare_message_get_count_received(c.type);
    AshareMessage m;
    EXPECT_EQ(Ashare_message_receive(h, &m, c.expected), c.result);
    if (c.result) {
      EXPECT_EQ(Ashare_message_get_count_received(c.type), before + 1);
    }
    close(fds[1]);  // first: the release does not wait for the peer's end
    AGS_close_socket(h);
  }
  AGS_shutdown();
}

// ---- Master block ----

TEST_F(Share, MasterBlockIsEncryptedAndReadsBack) {
  unsigned char segment[ASHARE_MASTER_SIZE] = {};
  const AshareMasterRecord r = {ASHARE_MAGIC, 1, 2, 4242, 5555, 1700000000};
  ASSERT_EQ(Ashare_shm_write_master_block(segment, &r), 1);
  const unsigned char magic[] = {0x74, 0x73, 0x41, 0x43};
  EXPECT_NE(memcmp(segment, magic, 4), 0);  // not in the clear
  AshareMasterRecord back = {};
  ASSERT_EQ(Ashare_shm_read_master_block(segment, &back), 1);
  EXPECT_EQ(back.magic, ASHARE_MAGIC);
  EXPECT_EQ(back.status, 2);
  EXPECT_EQ(back.pid, 4242);
  EXPECT_EQ(back.port, 5555);
  EXPECT_EQ(back.init_time, 1700000000);
}

// A master block under the first key with the given status and port.
void publish(uint16_t status, int32_t port) {
  const key_t key = Ashare_shm_ipc_keys()[0];
  const int id = shmget(key, ASHARE_MASTER_SIZE, IPC_CREAT | 0600);
  ASSERT_GE(id, 0);
  void *p = shmat(id, nullptr, 0);
  ASSERT_NE(p, reinterpret_cast<void *>(-1));
  const AshareMasterRecord r = {ASHARE_MAGIC, 1, status, static_cast<int32_t>(getpid()), port, 0};
  ASSERT_EQ(Ashare_shm_write_master_block(p, &r), 1);
  shmdt(p);
}

TEST_F(Share, OnlyStatusOneOrTwoWithAPortNamesTheServer) {
  struct Case {
    uint16_t status;
    int32_t port;
    int found;
  };
  const Case kCases[] = {{1, 1234, 1234}, {2, 4321, 4321}, {3, 1234, 0}, {0, 1234, 0}, {2, 0, 0}, {2, 70000, 0}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.status);
    publish(c.status, c.port);
    EXPECT_EQ(Ashare_shm_find_port(), c.found);
    EXPECT_EQ(Ashare_shm_find_shared_memory() != ASHARE_NO_KEY, c.status == 1 || c.status == 2);
    remove_own_segments();
  }
  // A segment of another size under the key is no master block.
  const int id = shmget(Ashare_shm_ipc_keys()[1], 512, IPC_CREAT | 0600);
  ASSERT_GE(id, 0);
  EXPECT_EQ(Ashare_shm_find_port(), 0);
  shmctl(id, IPC_RMID, nullptr);
}

TEST_F(Share, AMasterBlockOfAnotherUserIsIgnored) {
  publish(2, 4321);
  ASSERT_EQ(Ashare_shm_find_port(), 4321);
  const int id = shmget(Ashare_shm_ipc_keys()[0], 0, 0);
  ASSERT_GE(id, 0);
  struct shmid_ds ds;
  ASSERT_EQ(shmctl(id, IPC_STAT, &ds), 0);
  ds.shm_perm.uid = geteuid() == 65534 ? 65533 : 65534;
  if (shmctl(id, IPC_SET, &ds) != 0) GTEST_SKIP() << "only root hands a segment to another user";
  EXPECT_EQ(Ashare_shm_find_port(), 0);
  EXPECT_EQ(Ashare_shm_find_shared_memory(), static_cast<long>(ASHARE_NO_KEY));
}

TEST_F(Share, ServerSideBlockRoutinesCreateUpdateAndRemove) {
  ASSERT_EQ(Ashare_shm_create_shared_memory(), 1);
  EXPECT_EQ(Ashare_shm_ipc_key(), static_cast<long>(Ashare_shm_ipc_keys()[0]));
  EXPECT_EQ(Ashare_shm_find_port(), 0);  // initialised, no port yet
  EXPECT_EQ(Ashare_shm_update_master_block(6789), 1);
  EXPECT_EQ(Ashare_shm_find_port(), 6789);
  EXPECT_EQ(Ashare_shm_validate_master_block(), 1);
  // A second server finds the first and makes nothing.
  EXPECT_EQ(Ashare_shm_find_shared_memory(), static_cast<long>(Ashare_shm_ipc_keys()[0]));
  const int id = Ashare_shm_shmid();
  EXPECT_EQ(Ashare_shm_remove_shared_memory(), 1);
  EXPECT_EQ(Ashare_shm_ipc_key(), static_cast<long>(ASHARE_NO_KEY));
  struct shmid_ds ds;
  EXPECT_NE(shmctl(id, IPC_STAT, &ds), 0);
  EXPECT_EQ(Ashare_shm_validate_master_block(), 0);
}

// ---- Connecting ----

int closed_port() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
  getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

size_t count_of(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_F(Share, RetriesBoundTheConnectionAttempts) {
  publish(2, closed_port());
  struct Case {
    int retries;
    size_t attempts;
  };
  // A refused connection ends the attempts at once; -1 makes none.
  const Case kCases[] = {{-1, 0}, {0, 1}, {3, 1}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.retries);
    Ashare_client_set_retries(c.retries);
    CapturedErrors errors;
    Ashare_trace_set_level(ASHARE_TRACE_NETWORK);
    ProgramRecord rec{};
    strcpy(rec.name, "SHPROG");
    rec.code_size = 100;
    rec.cseg_count = 1;
    EXPECT_EQ(Ashare_obj_load(&rec), 0);
    EXPECT_EQ(rec.shared_code, 0);
    Ashare_trace_set_level(0);
    EXPECT_EQ(count_of(errors.str(), "connecting to server (try"), c.attempts) << errors.str();
  }
}

// ---- With our server ----

class ShareServer : public Share {
 protected:
  void SetUp() override {
    Share::SetUp();
    ASSERT_EQ(run(ZAKSHARE_PROGRAM, "-start"), 0);
  }
  void TearDown() override {
    if (Ashare_shm_find_port()) run(ZAKSHARE_PROGRAM, "-kill");
    Share::TearDown();
  }
  static int run(const char *program, const char *option) {
    const pid_t pid = fork();
    if (pid == 0) {
      execl(program, program, option, static_cast<char *>(nullptr));
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  static ProgramRecord program(const char *name, uint32_t size) {
    ProgramRecord rec{};
    strcpy(rec.name, name);
    rec.code_size = size;
    rec.compiled = 20240101;
    rec.cseg_count = 1;
    return rec;
  }
};

TEST_F(ShareServer, FirstLoadFillsTheSegmentAndTheNextAttachesIt) {
  Ashare_client_set_retries(2);
  ProgramRecord first = program("SHPROG", 100);
  ASSERT_EQ(Ashare_obj_load(&first), 1);
  EXPECT_EQ(first.shared_code, ASHARE_FILL_IT);
  ASSERT_NE(first.cseg[0], nullptr);
  EXPECT_EQ(first.owns_code, 0);
  EXPECT_EQ(first.cseg_size[0], 100u);
  memset(first.cseg[0], 0x5A, 100);
  ASSERT_EQ(Ashare_obj_loaded(&first), 1);
  EXPECT_EQ(first.cseg[0][100], 226);  // end-of-code bytes behind the code

  ProgramRecord second = program("SHPROG", 100);
  ASSERT_EQ(Ashare_obj_load(&second), 1);
  EXPECT_NE(second.shared_code, 0);
  EXPECT_NE(second.shared_code, ASHARE_FILL_IT);
  ASSERT_NE(second.cseg[0], nullptr);
  EXPECT_EQ(second.cseg[0][99], 0x5A);  // the code the first runtime put there
  const int shmid_probe = shmget(Ashare_shm_ipc_keys()[0], 0, 0);
  EXPECT_GE(shmid_probe, 0);

  EXPECT_EQ(Ashare_obj_unload(&first), 1);
  EXPECT_EQ(first.cseg[0], nullptr);
  EXPECT_EQ(first.shared_code, 0);
  EXPECT_EQ(Ashare_obj_unload(&second), 1);
}

TEST_F(ShareServer, AnErrorInTheReplyLeavesTheProgramPrivate) {
  CapturedErrors errors;
  Ashare_trace_set_level(ASHARE_TRACE_MESSAGE | ASHARE_TRACE_FIELDS);
  ProgramRecord filler = program("PENDING", 64);
  ASSERT_EQ(Ashare_obj_load(&filler), 1);
  // While the first runtime has not said LOADED, the server answers with an
  // error: the second loads privately.
  ProgramRecord other = program("PENDING", 64);
  EXPECT_EQ(Ashare_obj_load(&other), 0);
  EXPECT_EQ(other.shared_code, 0);
  EXPECT_EQ(other.cseg[0], nullptr);
  Ashare_trace_set_level(0);
  EXPECT_NE(errors.str().find("sending LOAD message"), std::string::npos);
  EXPECT_NE(errors.str().find("receiving STATUS_PROGRAM message"), std::string::npos);
  EXPECT_NE(errors.str().find(", status=0, shmid=-1, error=1"), std::string::npos) << errors.str();
  EXPECT_NE(errors.str().find("program_name='PENDING'"), std::string::npos);
  Ashare_obj_unload(&filler);
}

TEST_F(ShareServer, KillRemovesTheProgramSegmentsAndTheMasterBlock) {
  // A LOAD of our own, to learn the segment's id.
  int port = 0;
  Ashare_client_find_server_and_port(&port);
  const AHandle h = Ashare_client_connect(nullptr, port);
  ASSERT_NE(h, 0u);
  ASSERT_EQ(Ashare_client_handshake(h, nullptr), 1);
  AshareMessage m;
  Ashare_message_set_header(&m, ASHARE_LOAD);
  m.program_code_size = 32;
  strcpy(m.program_name, "GONE");
  AshareMessage reply;
  ASSERT_EQ(Ashare_message_send(h, &m), 1);
  ASSERT_EQ(Ashare_message_receive(h, &reply, ASHARE_STATUS_PROGRAM), 1);
  Ashare_client_disconnect(h);
  EXPECT_EQ(reply.status, static_cast<uint32_t>(ASHARE_FILL_IT));
  struct shmid_ds ds;
  ASSERT_EQ(shmctl(reply.shmid, IPC_STAT, &ds), 0);
  EXPECT_GE(ds.shm_segsz, 32u + 16u);

  EXPECT_EQ(run(ZAKSHARE_PROGRAM, "-kill"), 0);
  for (int i = 0; i < 50 && Ashare_shm_find_shared_memory() != ASHARE_NO_KEY; ++i) usleep(100000);
  EXPECT_EQ(Ashare_shm_find_port(), 0);
  for (const key_t *k = Ashare_shm_ipc_keys(); *k; ++k) EXPECT_LT(shmget(*k, 0, 0), 0);
  EXPECT_NE(shmctl(reply.shmid, IPC_STAT, &ds), 0);
}

TEST_F(ShareServer, RunZakshareStartsTheServerFoundOnThePath) {
  ASSERT_EQ(run(ZAKSHARE_PROGRAM, "-kill"), 0);
  for (int i = 0; i < 50 && Ashare_shm_find_port(); ++i) usleep(100000);
  ASSERT_EQ(Ashare_shm_find_port(), 0);
  std::string dir = ZAKSHARE_PROGRAM;
  dir.resize(dir.rfind('/'));
  const char *old = getenv("PATH");
  const std::string saved = old ? old : "";
  setenv("PATH", (dir + ":" + saved).c_str(), 1);
  int port = 0;
  EXPECT_EQ(Ashare_run_zakshare(&port), 1);
  setenv("PATH", saved.c_str(), 1);
  EXPECT_GT(port, 0);
  EXPECT_EQ(Ashare_shm_find_port(), port);
}

}  // namespace
