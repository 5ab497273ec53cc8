// The command strings of the execute entry, the maintenance requests they
// send, file images, copies and the in-place upgrade, against vexel-standin.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "vxcbcore.h"
#include "vxcblocl.h"
#include "vxcbtestsrv.h"
#include "vxcbutil.h"

#include "vexel/vxcbapi.h"
#include "vexel/vxcbfsi.h"
#include "vexel/vxatrd.h"
#include "vexel/vxcbstdr.h"
#include "vexel/vxfile.h"

namespace {

using vxcb_test::Standin;

TEST(VxcbUtilCommands, AWordSelectsOneEntryOfTheTable) {
  struct Case {
    const char *word, *name;  // name null: unknown or ambiguous
  };
  const Case kCases[] = {
      {"-rem", "-remove"},         // the only name that begins so
      {"-c", nullptr},             // -copy, -check, -compact, ...: ambiguous
      {"-COPY", "-copy"},          // case is ignored
      {"_vxcopy", "-copy"},        // by the old name
      {"-load", "-load"},          // exact although -loadtext begins so too
      {"-sign", "-conv"},          // an old name that differs from the name
      {"_vxres", nullptr},         // the entry without a name: no name to take
      {"-upg", "-upgrade"},
      {"-rebuild", "-rebuild"},
      {"-x", "-xfd2xdd"},
      {"-nothing", nullptr},
      {"", nullptr},               // every entry begins so
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.word);
    const VXUTIL_COMMAND *e = vxcb_util_command(c.word);
    if (!c.name) {
      if (!strcmp(c.word, "_vxres")) {
        ASSERT_NE(e, nullptr);  // the entry is found, and it has no name
        EXPECT_EQ(e->name, nullptr);
        EXPECT_STREQ(e->oldname, "_vxresetfn");
      } else {
        EXPECT_EQ(e, nullptr);
      }
      continue;
    }
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->name, c.name);
  }
}

VX_INIT *thread_connection() {
  const int32_t h = vxl_getthrdhandle();
  return h >= 0 && vx_connection && vx_connection[h] ? vx_connection[h]->conn : nullptr;
}

// One server, a connection whose file rules a test chooses, and the file
// of the checks: 80-byte records with one unique 10-byte key at offset 0.
class Utility : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vxcbutil-XXXXXX";
    dir_ = mkdtemp(tmpl);
    for (const char *v : {"VEXEL_CONF", "VEXEL_LOG", "VEXEL_CONF_DUMP"}) unsetenv(v);
    vx_SetCobolErrorFunctions(nullptr, nullptr, nullptr, nullptr, nullptr);
    // The connection starts the engine's thread layer itself: a thread
    // state another test left behind would stand in its way.
    if (vxThrdHandle() >= 0) vxThrdTerm();
    std::vector<std::string> more;
    if (const char *t = getenv("VXCB_TRACE")) more = {"--trace", t};
    server_ = std::make_unique<Standin>(dir_ + "/s", more);
  }
  void TearDown() override {
    vx_exit();
    unsetenv("VEXEL_CONF");
    server_.reset();
    second_.reset();
    std::string cmd = "rm -rf " + dir_;
    (void)!system(cmd.c_str());
  }
  std::string log() const {
    std::string text;
    if (FILE *f = fopen((dir_ + "/vx.log").c_str(), "r")) {
      char buf[4096];
      size_t n;
      while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
      fclose(f);
    }
    return text;
  }
  // Starts the thread's connection with the rules given for the server's
  // files (and those of a second server, when there is one).
  void start(const std::string &rules, const std::string &second = "") {
    std::string conf = "<config>\n<log file=\"" + dir_ + "/vx.log\"><error/><warning/><info/><debug><tran/></debug></log>\n" +
                       vxcb_test::instance_of(*server_, rules + "<file/>") + "\n";
    if (second_) conf += vxcb_test::instance_of(*second_, second) + "\n";
    conf += "</config>\n";
    const std::string path = dir_ + "/vexel.conf";
    FILE *f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs(conf.c_str(), f);
    fclose(f);
    setenv("VEXEL_CONF", path.c_str(), 1);
    int32_t inner = 0;
    ASSERT_EQ(vx_init(3, &inner), 1) << *vxAstdlib_f_errmsg() << " " << server_->name() << " " << log();
    conn_ = thread_connection();
    ASSERT_NE(conn_, nullptr);
  }
  void make(const char *name) { ASSERT_EQ(vx_make(name, "", "", "80,80,1,0", "1,0,10,0", nullptr), 1) << log(); }
  VX_FILE *open_file(const char *name, int32_t mode) {
    auto open = std::make_unique<VX_OPEN2>();
    memset(open.get(), 0, sizeof *open);
    snprintf(open->name, sizeof open->name, "%s", name);
    open->mode = mode;
    return vxl_open(conn_, open.get(), nullptr);
  }
  // One record through the executing side's write.
  bool write_record(VX_FILE *file, const std::string &rec) {
    std::vector<unsigned char> req(offsetof(VX_COMM_INPUT, var) + file->rechdr + rec.size() + 16, 0);
    auto *in = reinterpret_cast<VX_COMM_INPUT *>(req.data());
    VX_WRITE_PRE(conn_, in, file, 0);
    in->maxlen = static_cast<int32_t>(rec.size());
    memcpy(in->var + file->rechdr, rec.data(), rec.size());
    std::vector<unsigned char> reply(512, 0);
    int32_t status = 0;
    VX_CALL(VXFN_WRITE, &status, conn_, req.data(), static_cast<int32_t>(req.size()), reply.data(),
            static_cast<int32_t>(reply.size()), file->conf, file);
    return status > 0 && !conn_->err.logical;
  }
  // The record of a key through the executing side's read ("" when none).
  std::string read_record(VX_FILE *file, const std::string &key, int32_t keyno = 1) {
    std::vector<unsigned char> req(offsetof(VX_COMM_INPUT, var) + key.size() + 16, 0);
    auto *in = reinterpret_cast<VX_COMM_INPUT *>(req.data());
    VX_READ_PRE(conn_, in, file, 0, 0);
    in->keyno = static_cast<int16_t>(keyno);
    in->keylen = static_cast<int16_t>(key.size());
    memcpy(in->var, key.data(), key.size());
    std::vector<unsigned char> reply(1024, 0);
    int32_t status = 0;
    VX_CALL(VXFN_READ, &status, conn_, req.data(), static_cast<int32_t>(req.size()), reply.data(),
            static_cast<int32_t>(reply.size()), file->conf, file);
    if (status <= 0 || conn_->err.logical) return "";
    return std::string(reinterpret_cast<const char *>(reply.data()) + offsetof(VX_COMM_OUTPUT, var) + file->rechdr,
                       file->maxlen);
  }
  static std::string record(int i) {
    char key[16];
    snprintf(key, sizeof key, "key%07d", i);
    return std::string(key) + std::string(70, static_cast<char>('a' + i % 26));
  }
  void fill(const char *name, int n) {
    VX_FILE *f = open_file(name, 0x2);
    ASSERT_NE(f, nullptr) << conn_->err.logical;
    for (int i = 0; i < n; ++i) ASSERT_TRUE(write_record(f, record(i))) << conn_->err.logical << log();
    ASSERT_EQ(vxl_close(conn_, f), 1);
  }
  // Every record of the file by key, or the first one missing.
  void expect_records(const char *name, int n) {
    VX_FILE *f = open_file(name, 0x1);
    ASSERT_NE(f, nullptr) << conn_->err.logical << " " << log();
    for (int i = 0; i < n; ++i) EXPECT_EQ(read_record(f, record(i).substr(0, 10)), record(i)) << i;
    EXPECT_EQ(read_record(f, "key9999999"), "");
    EXPECT_EQ(vxl_close(conn_, f), 1);
  }
  std::string execute(const std::string &command, int32_t *result) {
    testing::internal::CaptureStdout();
    *result = vx_execute(nullptr, command.c_str());
    return testing::internal::GetCapturedStdout();
  }
  bool exists(const std::string &file) const {
    struct stat st;
    return stat(server_->data(file).c_str(), &st) == 0;
  }
  std::string dir_;
  std::unique_ptr<Standin> server_, second_;
  VX_INIT *conn_ = nullptr;
};

constexpr const char *kImage = "00080,00080,001,01,0,010,00000";

TEST_F(Utility, TheExecuteEntryRunsImagesTransactionsAndRefusals) {
  ASSERT_NO_FATAL_FAILURE(start(""));
  make("F");
  int32_t r = 0;
  EXPECT_EQ(execute("O -getimg F", &r), std::string(kImage) + "\n");
  EXPECT_EQ(r, 1);

  execute(std::string("O -checkimg F ") + kImage, &r);
  EXPECT_EQ(r, 1);
  execute("O -checkimg F 00080,00080,001,01,1,010,00000", &r);  // duplicates allowed: another file
  EXPECT_EQ(r, 0);
  EXPECT_EQ(conn_->err.logical, 19);  // "command execution failed"

  execute(std::string("O -makeimg G ") + kImage, &r);
  EXPECT_EQ(r, 1) << log();
  EXPECT_TRUE(exists("G.dat"));
  EXPECT_EQ(execute("O -getimg G", &r), std::string(kImage) + "\n");

  execute("O -rem G", &r);
  EXPECT_EQ(r, 1);
  EXPECT_FALSE(exists("G.dat"));
  EXPECT_FALSE(exists("G.idx"));

  struct Case {
    const char *command;
    int16_t logical;
  };
  // Refused commands: the command layer's "invalid parameter" (2), or the
  // failure of an 'O' command as 19.
  const Case kRefused[] = {
      {"X", 2},                 // no such letter
      {"O -c F", 19},           // ambiguous
      {"O -load A B", 19},      // known, not run here
      {"O -copy A", 19},        // one parameter short
      {"O -remove F G", 19},    // one too many
      {"O -rebuild F -bogus", 19},
      {"O", 19},                // no command at all
  };
  for (const Case &c : kRefused) {
    SCOPED_TRACE(c.command);
    execute(c.command, &r);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(conn_->err.logical, c.logical);
  }
  // The command line layer's own answer under the 'O' failure.
  char words[][16] = {"-c", "F"};
  char *argv[] = {words[0], words[1]};
  EXPECT_EQ(vxl_execos(conn_, 2, argv, nullptr), 0);
  EXPECT_EQ(conn_->err.logical, 2);
  EXPECT_NE(log().find("invalid parameter"), std::string::npos);
  char bad[][16] = {"-rebuild", "F", "-bogus"};
  char *argv2[] = {bad[0], bad[1], bad[2]};
  EXPECT_EQ(vxl_execos(conn_, 3, argv2, nullptr), 0);
  EXPECT_EQ(conn_->err.logical, 2);
  EXPECT_NE(log().find("unknown option: -bogus"), std::string::npos);

  // S begins a transaction, R ends it.
  execute("S", &r);
  EXPECT_EQ(r, 1);
  EXPECT_GT(conn_->instance[0].trlevel, 0);
  execute("R", &r);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(conn_->instance[0].trlevel, 0);
  EXPECT_NE(log().find("vxl_starttransaction() cmd=S"), std::string::npos);
  EXPECT_NE(log().find("vxl_endtransaction() cmd=R"), std::string::npos);

  execute("O -remove F", &r);
  EXPECT_EQ(r, 1);
  EXPECT_FALSE(exists("F.dat"));
}

// What the maintenance commands send: the open's operation word and mode,
// seen by a hook on the core's open in the client's process.
VX_OPEN_INPUT g_seen;
int g_opens = 0;
int32_t seen_open(void *input, int32_t, void *output, int32_t *l_output) {
  memcpy(&g_seen, input, sizeof g_seen);
  ++g_opens;
  auto *out = static_cast<VX_OPEN2_OUTPUT *>(output);
  out->maintmode = g_seen.maintmode;
  *l_output = sizeof(VX_OUTPUT);
  return 1;
}

TEST_F(Utility, MaintenanceCommandsSendTheirOperationBits) {
  ASSERT_NO_FATAL_FAILURE(start("<rpc>no</rpc>"));
  struct Case {
    const char *command;
    int32_t operation;
    bool alone;  // the data file alone (mode 0x200000)
  };
  const Case kCases[] = {
      {"-rebuild F -delidx -purgedups", 0x31, false},
      {"-rebuild F", 0x1, true},
      {"-compact F -repairdata", 0xA, true},
      {"-REBUILD F -purgedups -repairdata", 0x19, true},
      {"-check F", 0x4, false},
      {"-compress F", 0x40, false},
      {"-uncompress F", 0x80, false},
  };
  VxCoreOp before = vxcb_core_hook(VXFN_OPEN, seen_open);
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.command);
    g_opens = 0;
    memset(&g_seen, 0, sizeof g_seen);
    int32_t r = 0;
    execute(std::string("O ") + c.command, &r);
    EXPECT_EQ(r, 1) << conn_->err.logical;
    ASSERT_EQ(g_opens, 1);
    EXPECT_EQ(g_seen.maintmode, c.operation);
    EXPECT_EQ((g_seen.drvfilemode & 0x200000) != 0, c.alone);
    EXPECT_STREQ(g_seen.name, "F.dat");
  }
  // An unknown option sends nothing.
  g_opens = 0;
  int32_t r = 0;
  execute("O -compact F -fast", &r);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(g_opens, 0);
  vxcb_core_hook(VXFN_OPEN, before);
}

// The in-place upgrade's steps, with the copy made as a clone (no records
// to carry) and a rename that fails on the chosen call.
int g_renames = 0, g_fail_at = 0;
int32_t failing_rename(VX_INIT *conn, const char *from, const char *to, int32_t overwrite) {
  if (++g_renames == g_fail_at) {
    vxcbSetError(&conn->err, 19, 0, 0, nullptr, nullptr);
    return 0;
  }
  return vxl_rename(conn, from, to, overwrite);
}
int32_t clone_copy(VX_INIT *conn, const char *from, const char *to, int32_t) {
  return vxl_copy(conn, from, to, VXCOPY_CLONE_REPLACE);
}

TEST_F(Utility, AnInPlaceUpgradeWhoseRenameFailsLeavesTheFileAsItWas) {
  ASSERT_NO_FATAL_FAILURE(start(""));
  make("U");
  VX_FILE *f = open_file("U", 0x2);
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(write_record(f, record(1)));
  ASSERT_EQ(vxl_close(conn_, f), 1);
  VxcbRenameFn rename_before = vxcb_util_rename_hook(failing_rename);
  VxcbCopyFn copy_before = vxcb_util_copy_hook(clone_copy);
  auto data_files = [&]() {
    std::vector<std::string> names;
    std::string cmd = "ls " + server_->data("");
    if (FILE *p = popen(cmd.c_str(), "r")) {
      char line[512];
      while (fgets(line, sizeof line, p))
        if (line[0] == 'U') names.emplace_back(line);  // the server's own files aside
      pclose(p);
    }
    return names;
  };
  struct Case {
    int fail_at;  // 1: moving the file aside, 2: moving the copy in
  };
  for (const Case &c : {Case{1}, Case{2}}) {
    SCOPED_TRACE(c.fail_at);
    g_renames = 0, g_fail_at = c.fail_at;
    char words[][16] = {"-upgrade", "U"};
    char *argv[] = {words[0], words[1]};
    EXPECT_EQ(vxl_execos(conn_, 2, argv, nullptr), 0);
    EXPECT_EQ(conn_->err.logical, 19);  // the first error is kept
    const std::vector<std::string> names = data_files();
    EXPECT_EQ(names, (std::vector<std::string>{"U.dat\n", "U.idx\n"}));
    f = open_file("U", 0x1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_record(f, record(1).substr(0, 10)), record(1));  // the old file, records and all
    vxl_close(conn_, f);
  }
  // Without a failure the file is replaced by its copy (a clone here: no
  // records) and nothing else is left.
  g_renames = 0, g_fail_at = 0;
  char words[][16] = {"-upgrade", "U"};
  char *argv[] = {words[0], words[1]};
  EXPECT_EQ(vxl_execos(conn_, 2, argv, nullptr), 1) << conn_->err.logical << log();
  EXPECT_EQ(data_files(), (std::vector<std::string>{"U.dat\n", "U.idx\n"}));
  f = open_file("U", 0x1);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(read_record(f, record(1).substr(0, 10)), "");
  vxl_close(conn_, f);
  vxcb_util_rename_hook(rename_before);
  vxcb_util_copy_hook(copy_before);
}

// A copy in one request on the server (the rules' default), record by
// record, through the execute entry and the runtime's copy.
TEST_F(Utility, CopiesOnOneServerCarryEveryRecord) {
  struct Case {
    const char *what, *rules;
  };
  const Case kCases[] = {
      {"record by record", "<smartcopy rpc=\"yes\">yes</smartcopy>"},
      // Whole engine batches in physical order on the server.
      {"by batches", "<smartcopy rpc=\"yes\" raw=\"yes\">yes</smartcopy>"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(start(c.rules));
    make("A");
    fill("A", 30);
    int32_t r = 0;
    execute("O -COPY A B", &r);
    EXPECT_EQ(r, 1) << conn_->err.logical << "/" << conn_->err.vexel << " " << log();
    expect_records("B", 30);
    EXPECT_EQ(vx_copy("A", "C"), 1) << *vxAstdlib_f_errno() << " " << log();
    expect_records("C", 30);
    // A clone has the records' form and none of them.
    execute("O -clone A D", &r);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(execute("O -getimg D", &r), std::string(kImage) + "\n");
    expect_records("D", 0);
    for (const char *n : {"A", "B", "C", "D"}) vx_remove(n);
    vx_exit();
  }
}

}  // namespace

namespace {

// Maintenance by command, on the server and in the client: a set whose
// index file is gone is rebuilt from its records; a compaction and a
// rebuild that deletes the index file first keep every record; a check of
// a sound file succeeds; each leaves the file closed.
TEST_F(Utility, MaintenanceRebuildsCompactsAndChecksFiles) {
  struct Case {
    const char *what, *rules;
  };
  const Case kCases[] = {{"on the server", ""}, {"in the client", "<rpc>no</rpc>"}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(start(c.rules));
    make("M");
    fill("M", 20);
    ASSERT_EQ(unlink(server_->data("M.idx").c_str()), 0);
    int32_t r = 0;
    struct Step {
      const char *command;
    };
    for (const Step &s : {Step{"O -rebuild M"}, Step{"O -check M"}, Step{"O -compact M"},
                          Step{"O -rebuild M -delidx -purgedups"}, Step{"O -check M"}}) {
      SCOPED_TRACE(s.command);
      execute(s.command, &r);
      EXPECT_EQ(r, 1) << conn_->err.logical << "/" << conn_->err.vexel << " " << log();
      EXPECT_TRUE(exists("M.idx"));
      // Nothing is left open: the file can be had exclusively.
      VX_FILE *f = open_file("M", 0x11);
      ASSERT_NE(f, nullptr) << conn_->err.logical;
      vxl_close(conn_, f);
      expect_records("M", 20);
    }
    EXPECT_EQ(vx_remove("M"), 1);
    vx_exit();
  }
}

// The checks by name: quick (the indexes) and full (the engine's
// verification), of a sound file and of one that is not there.
TEST_F(Utility, ChecksOfSoundAndMissingFiles) {
  ASSERT_NO_FATAL_FAILURE(start(""));
  make("K");
  fill("K", 5);
  struct Case {
    const char *name;
    int32_t full, keyno, result;
    int16_t logical;
  };
  const Case kCases[] = {
      {"K", 0, 0, 1, 0},        // every index until the engine has no more
      {"K", 0, 1, 1, 0},        // the first only
      {"K", 1, 0, 1, 0},        // the engine's verification
      {"nothere", 0, 0, 0, 15}, // "OPNRFIL(%s): file not found"
      {"nothere", 1, 0, 0, 15}, // "vxVerifyFile(%s): file not found"
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.name) + (c.full ? " full" : " quick") + " " + std::to_string(c.keyno));
    EXPECT_EQ(vxl_check(conn_, c.name, c.keyno, c.full, nullptr, nullptr, nullptr), c.result) << log();
    EXPECT_EQ(conn_->err.logical, c.logical) << log();
  }
  EXPECT_NE(log().find("OPNRFIL(nothere.dat): file not found"), std::string::npos) << log();
}

}  // namespace

namespace {

// The SQL information of a file: an XDD text and a sign convention stored,
// then fetched with an empty buffer on the same handle and after a new
// open, on the server and in the client.
TEST_F(Utility, SqlInformationComesBackAsStored) {
  struct Case {
    const char *what, *rules;
  };
  const Case kCases[] = {{"on the server", ""}, {"in the client", "<rpc>no</rpc>"}};
  const std::string xdd = "<?xml version=\"1.0\"?><table name=\"s\"><schema name=\"s\"/></table>";
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(start(c.rules));
    make("S");
    void *h = vx_open("S", 2, "80,80,1");
    ASSERT_NE(h, nullptr) << *vxAstdlib_f_errno() << " " << log();
    std::vector<char> text(xdd.begin(), xdd.end());
    text.push_back('\0');
    EXPECT_EQ(vx_sqlinfo(h, text.data(), 'm'), 1) << *vxAstdlib_f_errno() << " " << log();
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round ? "after a new open" : "on the same handle");
      std::vector<char> back(4096, '\0');
      EXPECT_EQ(vx_sqlinfo(h, back.data(), 0), 1) << *vxAstdlib_f_errno() << " " << log();
      EXPECT_EQ(std::string(back.data()), xdd);
      char result[256] = "";
      EXPECT_EQ(vx_info(h, -20, result), 1);
      EXPECT_STREQ(result, "M");  // sent in upper case
      EXPECT_EQ(vx_close(h), 1);
      h = vx_open("S", 1, "80,80,1");
      ASSERT_NE(h, nullptr);
    }
    EXPECT_EQ(vx_close(h), 1);
    EXPECT_EQ(vx_remove("S"), 1);
    vx_exit();
  }
}

}  // namespace

namespace {

VX_KEY2 key_of(std::initializer_list<std::pair<uint16_t, uint16_t>> segs, int32_t type) {
  VX_KEY2 k{};
  k.type = type;
  for (auto &s : segs) k.seg[k.nsegs++] = VX_SEG2{s.first, s.second, 0, 0};
  return k;
}

// Keys added to a file of three keys: two of 4 and 1 segments. The file
// opens again with five keys (its information resource must list five for
// the open to pass), and a read by each new key finds its records. A file
// that would pass 128 indexes is refused.
TEST_F(Utility, AddedKeysReadTheirRecords) {
  struct Case {
    const char *what, *rules;
  };
  const Case kCases[] = {{"on the server", ""}, {"in the client", "<rpc>no</rpc>"}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(start(c.rules));
    ASSERT_EQ(vx_make("X", "", "", "80,80,3,0", "1,0,10,0,1,1,5,10,1,1,5,15", nullptr), 1) << log();
    fill("X", 12);
    VX_FILE *f = open_file("X", 0x11);
    ASSERT_NE(f, nullptr);
    // Unique keys of the record's number: in four pieces, and whole.
    VX_KEY2 keys[2] = {key_of({{3, 2}, {5, 2}, {7, 2}, {9, 1}}, 0), key_of({{0, 10}}, 0)};
    EXPECT_EQ(vxl_addidx(conn_, f, keys, 2, nullptr), 1) << conn_->err.logical << "/" << conn_->err.vexel << log();
    ASSERT_EQ(vxl_close(conn_, f), 1);
    f = open_file("X", 0x1);
    ASSERT_NE(f, nullptr) << conn_->err.logical << " " << log();
    EXPECT_EQ(f->nkeys, 5);
    EXPECT_EQ(f->keys[3].nsegs, 4);
    EXPECT_EQ(f->keys[4].nsegs, 1);
    for (int i : {0, 7, 11}) {
      EXPECT_EQ(read_record(f, record(i).substr(3, 7), 4), record(i)) << i;
      EXPECT_EQ(read_record(f, record(i).substr(0, 10), 5), record(i)) << i;
    }
    EXPECT_EQ(read_record(f, "9999999", 4), "");
    // 126 more would make 131 indexes.
    std::vector<VX_KEY2> many(126, key_of({{0, 10}}, 1));
    EXPECT_EQ(vxl_addidx(conn_, f, many.data(), static_cast<int32_t>(many.size()), nullptr), 0);
    EXPECT_EQ(conn_->err.logical, 2);
    EXPECT_NE(log().find("too many indices: 131 > 128"), std::string::npos) << log();
    vxl_close(conn_, f);
    // One more by the image command: its key part, a unique 7-byte key.
    int32_t r = 0;
    execute("O -addimg X 001,01,0,007,00003", &r);
    EXPECT_EQ(r, 1) << log();
    f = open_file("X", 0x1);
    ASSERT_NE(f, nullptr) << conn_->err.logical << " " << log();
    EXPECT_EQ(f->nkeys, 6);
    EXPECT_EQ(read_record(f, record(5).substr(3, 7), 6), record(5));
    vxl_close(conn_, f);
    EXPECT_EQ(vx_remove("X"), 1);
    vx_exit();
  }
}

}  // namespace

namespace {

// Copies of the files as a whole within one server: by the rule's
// <filecopy>, refused onto an existing target unless replacing.
TEST_F(Utility, FileCopiesWithinOneServer) {
  ASSERT_NO_FATAL_FAILURE(start("<filecopy>yes</filecopy>"));
  make("A");
  fill("A", 6);
  EXPECT_EQ(vx_copy("A", "B"), 1) << *vxAstdlib_f_errno() << " " << log();
  expect_records("B", 6);
  EXPECT_EQ(kob_copy(conn_, "A", "B", VXCOPY_COPY_REPLACE), 0);
  EXPECT_EQ(conn_->err.logical, 38);
  EXPECT_NE(log().find("vxfcpCopyFile(A.dat,B.dat): file already exists"), std::string::npos) << log();
  int32_t r = 0;
  execute("O -filecopy A B", &r);
  EXPECT_EQ(r, 0);
  execute("O -filecopy A B -overwrite", &r);
  EXPECT_EQ(r, 1) << log();
  expect_records("B", 6);
  // The copy is a set of its own: removing it leaves the source whole.
  EXPECT_EQ(vx_remove("B"), 1);
  EXPECT_TRUE(exists("A.idx"));
  expect_records("A", 6);
}

// A set whose second index lives in an index file of its own name: the
// file copy lists that file by its own name, and for the destination the
// destination's name with the part that follows the common beginning of
// the two source names; the first index without a name stands for the
// set's index file, and a later one adds nothing. A source name missing
// from the server (as a name without its extension would be) fails the
// copy.
TEST_F(Utility, FileCopiesCarryIndexFilesOfTheirOwnName) {
  ASSERT_NO_FATAL_FAILURE(start("<filecopy>yes</filecopy>"));
  ISEG seg[3] = {{0, 10, 0}, {10, 4, 0}, {14, 2, 0}};
  char own[] = "N_k2.idx";
  IIDX ix[3] = {IIDX{10, 0, 0, 0, 0, 1, &seg[0], nullptr, nullptr, nullptr, nullptr},
                IIDX{4, 0, 1, 0, 0, 1, &seg[1], nullptr, own, nullptr, nullptr},
                IIDX{2, 0, 1, 0, 0, 1, &seg[2], nullptr, nullptr, nullptr, nullptr}};
  IFIL f{};
  char name[] = "N";
  f.pfilnam = name;
  f.dfilno = -1, f.dreclen = 80, f.dfilmod = 1, f.dnumidx = 3, f.ix = ix;
  // An extended create block for the data file and each index file, as the
  // interface's own open reads them.
  XCREblk xcb[3] = {};
  ASSERT_EQ(CREIFILX8(&f, ".dat", ".idx", 0, nullptr, nullptr, xcb), 0);
  ASSERT_EQ(CLIFIL(&f), 0);
  ASSERT_TRUE(exists("N_k2.idx"));
  EXPECT_EQ(vx_copy("N", "M"), 1) << *vxAstdlib_f_errno() << " " << log();
  for (const char *file : {"M.dat", "M.idx", "M_k2.idx"}) EXPECT_TRUE(exists(file)) << file;
  // The index file of its own name gone from the source: the copy names it
  // still, and fails.
  ASSERT_EQ(unlink(server_->data("N_k2.idx").c_str()), 0);
  EXPECT_EQ(vx_copy("N", "L"), 0);
  EXPECT_NE(log().find("vxfcpCopyFile(N.dat,L.dat)"), std::string::npos) << log();
}

}  // namespace

namespace {

// The transaction mode and the compression of an existing file changed by
// maintenance requests: the file opens in its new state with its records.
TEST_F(Utility, TransactionModeAndCompressionOfAnExistingFile) {
  ASSERT_NO_FATAL_FAILURE(start(""));
  make("T");
  fill("T", 8);
  auto maintain = [&](int32_t operation) {
    auto open = std::make_unique<VX_OPEN2>();
    memset(open.get(), 0, sizeof *open);
    snprintf(open->name, sizeof open->name, "T");
    open->operation = operation;
    EXPECT_EQ(vxl_open(conn_, open.get(), nullptr), nullptr);  // never an open file
    EXPECT_EQ(conn_->err.logical, 0) << conn_->err.vexel << " " << log();
  };
  struct Case {
    const char *what;
    int32_t operation;
    int32_t tranbits;  // of the open file's mode
  };
  const Case kCases[] = {
      {"full logging", 0x400, 0x60000},
      {"pre-images", 0x200, 0x20000},
      {"pre-images again: nothing to change", 0x200, 0x20000},
      {"none", 0x100, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    maintain(c.operation);
    VX_FILE *f = open_file("T", 0x1);
    ASSERT_NE(f, nullptr) << conn_->err.logical << " " << log();
    EXPECT_EQ(f->drvfilemode & 0x60000, c.tranbits);
    vxl_close(conn_, f);
    expect_records("T", 8);
  }
  struct Squeeze {
    const char *command;
    bool compressed;
  };
  for (const Squeeze &c : {Squeeze{"O -compress T", true}, Squeeze{"O -compress T", true},
                           Squeeze{"O -uncompress T", false}}) {
    SCOPED_TRACE(c.command);
    int32_t r = 0;
    execute(c.command, &r);
    EXPECT_EQ(r, 1) << log();
    VX_FILE *f = open_file("T", 0x1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ((f->got_flmode3 & 0x200) != 0, c.compressed);
    vxl_close(conn_, f);
    expect_records("T", 8);
  }
}

}  // namespace

namespace {

// The files copied as a whole from one server to another: the copy has
// every record and index files of its own on the second server; onto a
// file that is there it is refused.
TEST_F(Utility, FileCopiesTowardsASecondServer) {
  second_ = std::make_unique<Standin>(dir_ + "/t");
  ASSERT_NO_FATAL_FAILURE(start("<filecopy>yes</filecopy>", "<file name=\"*.b\"/>"));
  EXPECT_TRUE(conn_->instance[0].vxlink);
  EXPECT_TRUE(conn_->instance[1].xfrfile);
  make("A");
  fill("A", 7);
  EXPECT_EQ(vx_copy("A", "C.b"), 1) << *vxAstdlib_f_errno() << " " << log();
  struct stat st;
  EXPECT_EQ(stat(second_->data("C.b.dat").c_str(), &st), 0);
  EXPECT_EQ(stat(second_->data("C.b.idx").c_str(), &st), 0);
  expect_records("C.b", 7);
  EXPECT_EQ(kob_copy(conn_, "A", "C.b", VXCOPY_COPY_REPLACE), 0);
  EXPECT_EQ(conn_->err.logical, 38) << log();
  expect_records("A", 7);
}

}  // namespace

namespace {

// Copies by records through the client: between two servers (the rules'
// default), and the in-place upgrade, which leaves the file with its
// records and nothing else.
TEST_F(Utility, CopiesByRecordsThroughTheClient) {
  second_ = std::make_unique<Standin>(dir_ + "/t");
  ASSERT_NO_FATAL_FAILURE(start("", "<file name=\"*.b\"/>"));
  make("A");
  fill("A", 9);
  EXPECT_EQ(vx_copy("A", "C.b"), 1) << *vxAstdlib_f_errno() << " " << log();
  expect_records("C.b", 9);
  int32_t r = 0;
  execute("O -upgrade A", &r);
  EXPECT_EQ(r, 1) << conn_->err.logical << " " << log();
  std::vector<std::string> names;
  std::string cmd = "ls " + server_->data("");
  if (FILE *p = popen(cmd.c_str(), "r")) {
    char line[512];
    while (fgets(line, sizeof line, p))
      if (line[0] == 'A') names.emplace_back(line);
    pclose(p);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"A.dat\n", "A.idx\n"}));
  expect_records("A", 9);
}

}  // namespace
