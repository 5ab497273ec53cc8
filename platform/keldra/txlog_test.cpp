// The log's settings: where the log goes and under which name, whether its
// bodies are scrambled, forced to the disk, and read back in small pieces.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "kelmo/config.h"
#include "platform/keldra/internal/testfile.h"

namespace {

using keldra::testing::ferr;
using keldra::testing::make_file;
using keldra::testing::rec;
using keldra::testing::Rec;

std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(TxLogSettings, PlaceNameScramblingSyncAndReadBuffer) {
  struct Case {
    const char *name;
    bool encryption;
    bool logging;
    int buffer_kib;
  };
  const Case kCases[] = {
      {"plain", false, false, 0},
      {"scrambled", true, false, 0},
      {"forced to the disk, read 1 KiB at a time", false, true, 1},
  };
  kelmo::testing::TempDir dir;
  std::string path = dir / "settings.dat";
  ASSERT_TRUE(make_file(path));
  k5_init_cfg();
  ACSetValueString("LOG_DIR", 0, dir.path().c_str());
  ACSetValueString("LOG_FILE", 0, "elsewhere/mylog");  // the directory part goes
  std::string log = dir / ("mylog." + std::to_string(getpid()) + ".tlog");
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    ACSetValueBool("LOG_ENCRYPTION", 0, c.encryption);
    ACSetValueBool("LOGGING", 0, c.logging);
    ACSetValueShort("LOG_BUFFER_SIZE", 0, static_cast<short>(c.buffer_kib));
    void *h = k5_open(path.c_str(), 0x4002, "0,0,0");
    ASSERT_NE(h, nullptr) << ferr();
    Rec old = rec("KEEP", "", "KEEP", "OLDTEXTOLD");
    ASSERT_EQ(k5_write(h, old.b, 40), 1);
    *Akeldra_i_in_transaction() = 1;
    ASSERT_EQ(Alog_begin(0), 1);
    Rec changed = rec("KEEP", "", "KEEP", "NEWTEXTNEW");
    EXPECT_EQ(k5_rewrite(h, changed.b, 40), 1) << ferr();
    // More images than one read buffer holds.
    for (int i = 0; i < 100; ++i) {
      Rec r = rec(("N" + std::to_string(i)).c_str(), "", ("N" + std::to_string(i)).c_str(), "added");
      ASSERT_EQ(k5_write(h, r.b, 40), 1) << ferr();
    }
    std::string bytes = slurp(log);
    ASSERT_FALSE(bytes.empty()) << "no log at " << log;
    EXPECT_EQ(bytes.find("OLDTEXTOLD") == std::string::npos, c.encryption);
    *Akeldra_i_in_transaction() = 0;
    ASSERT_EQ(Alog_rollback(), 1) << *Astdlib_f_log_errno();
    Rec back = rec("KEEP", "", "");
    EXPECT_EQ(k5_read(h, back.b, 0), 40);
    EXPECT_EQ(std::string(back.b + 20, 10), "OLDTEXTOLD");
    Rec gone = rec("N99", "", "");
    EXPECT_EQ(k5_read(h, gone.b, 0), 0);
    EXPECT_EQ(ferr(), 8);
    ASSERT_EQ(k5_delete(h, old.b), 1);
    ASSERT_EQ(k5_close(h), 1);
  }
  EXPECT_EQ(Alog_shutdown(), 1);
  EXPECT_NE(access(log.c_str(), F_OK), 0) << "the log outlived the shutdown";
  ACSetValueString("LOG_DIR", 0, "");
  ACSetValueString("LOG_FILE", 0, "");
  ACSetValueBool("LOG_ENCRYPTION", 0, 0);
  ACSetValueBool("LOGGING", 0, 0);
  ACSetValueShort("LOG_BUFFER_SIZE", 0, 0);
}

// A process dies inside a transaction; while a second process recovers its
// log (holding the log's lock), a third opens the file: it waits for the
// recovery and reads the record as it was before the transaction.
TEST(TxLogRecovery, AnOpenerWaitsForTheRecoveryUnderWay) {
  kelmo::testing::TempDir dir;
  std::string path = dir / "race.dat";
  ASSERT_TRUE(make_file(path));
  k5_init_cfg();
  ACSetValueString("LOG_DIR", 0, dir.path().c_str());
  pid_t dead = fork();
  ASSERT_GE(dead, 0);
  if (dead == 0) {
    void *h = k5_open(path.c_str(), 0x4002, "0,0,0");
    Rec old = rec("KEEP", "", "KEEP", "OLDTEXTOLD");
    if (!h || k5_write(h, old.b, 40) != 1) _exit(2);
    *Akeldra_i_in_transaction() = 1;
    if (Alog_begin(0) != 1) _exit(3);
    Rec changed = rec("KEEP", "", "KEEP", "NEWTEXTNEW");
    if (k5_rewrite(h, changed.b, 40) != 1) _exit(4);
    raise(SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(waitpid(dead, &status, 0), dead);
  ASSERT_TRUE(WIFSIGNALED(status));
  const std::string log = dir / ("keldra." + std::to_string(dead) + ".tlog");
  ASSERT_EQ(access(log.c_str(), F_OK), 0);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t recoverer = fork();
  ASSERT_GE(recoverer, 0);
  if (recoverer == 0) {
    // Takes the dead log's lock as a recovery does, and takes its time.
    int fd = open(log.c_str(), O_RDWR);
    struct flock l = {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    l.l_len = 1;
    if (fd < 0 || fcntl(fd, F_SETLKW, &l) != 0) _exit(2);
    if (write(ready[1], "l", 1) != 1) _exit(3);
    usleep(300000);
    _exit(Alog_recover() == 1 ? 0 : 4);
  }
  char b = 0;
  ASSERT_EQ(read(ready[0], &b, 1), 1);
  void *h = k5_open(path.c_str(), 2, "0,0,0");
  ASSERT_NE(h, nullptr) << ferr();
  Rec back = rec("KEEP", "", "");
  EXPECT_EQ(k5_read(h, back.b, 0), 40) << ferr();
  EXPECT_EQ(std::string(back.b + 20, 10), "OLDTEXTOLD") << "the open did not wait for the recovery";
  EXPECT_EQ(k5_close(h), 1);
  ASSERT_EQ(waitpid(recoverer, &status, 0), recoverer);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_NE(access(log.c_str(), F_OK), 0);
  close(ready[0]);
  close(ready[1]);
  ACSetValueString("LOG_DIR", 0, "");
}

}  // namespace
