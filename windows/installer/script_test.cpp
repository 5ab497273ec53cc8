// The interpreter natively: a host that keeps variables in the process
// environment like the installer, reads "install.ini" with a small profile
// reader, records boxes and step lines, and runs ESEGUI with the shell.
#include "windows/installer/script.h"
#include "windows/installer/archive.h"

#include <gtest/gtest.h>

#include <glob.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace orx {
namespace {

namespace fs = std::filesystem;

struct TestHost {
  std::vector<std::string> steps;
  std::vector<std::string> boxes;  // "caption|text"
  std::vector<int> percents;
  std::vector<std::string> os_calls;
  int answer = kAnswerCancel;
  bool env_full = false;
};

bool th_set_env(void *ctx, const char *name, const char *value) {
  if (static_cast<TestHost *>(ctx)->env_full) return false;
  return setenv(name, value, 1) == 0;
}
bool th_get_env(void *, const char *name, std::string *out) {
  const char *v = getenv(name);
  if (v == nullptr) return false;
  *out = v;
  return true;
}
bool th_read_profile(void *, const char *file, const char *section, const char *key, std::string *out) {
  std::ifstream in(file);
  std::string line, current;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '[') {
      current = line.substr(1, line.find(']') - 1);
    } else if (current == section) {
      size_t eq = line.find('=');
      if (eq != std::string::npos && line.substr(0, eq) == key) {
        *out = line.substr(eq + 1);
        return true;
      }
    }
  }
  return false;
}
bool th_write_profile(void *, const char *, const char *, const char *, const char *) { return false; }
void th_show_step(void *ctx, const char *text) { static_cast<TestHost *>(ctx)->steps.push_back(text); }
int th_box(void *ctx, const char *caption, const char *text, unsigned) {
  auto *h = static_cast<TestHost *>(ctx);
  h->boxes.push_back(std::string(caption) + "|" + text);
  return h->answer;
}
void th_set_progress(void *ctx, int percent) { static_cast<TestHost *>(ctx)->percents.push_back(percent); }
void th_find_files(void *, const char *pattern, std::vector<std::string> *names) {
  glob_t g;
  if (glob(pattern, 0, nullptr, &g) == 0) {
    for (size_t i = 0; i < g.gl_pathc; ++i)
      if (fs::is_regular_file(g.gl_pathv[i])) names->push_back(fs::path(g.gl_pathv[i]).filename().string());
  }
  globfree(&g);
}
OsResult th_os_command(void *ctx, Script &, Cmd cmd, bool, bool, const char *args) {
  auto *h = static_cast<TestHost *>(ctx);
  h->os_calls.push_back(args);
  if (cmd == Cmd::ESEGUI) return std::system(args) == -1 ? OsResult::kFailed : OsResult::kDone;
  return OsResult::kDone;
}

class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("orx_script_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    old_cwd_ = fs::current_path();
    fs::current_path(dir_);
    state_.settings_copy = (dir_ / "install.ini").string();
    state_.script_copy = (dir_ / "comandi.ins").string();
    write("install.ini", "[VARIABILI]\nFROMINI=ini value\n_SPAZIO_RICHIESTO=1000\n");
  }
  void TearDown() override {
    fs::current_path(old_cwd_);
    fs::remove_all(dir_);
  }
  void write(const std::string &name, const std::string &text) { std::ofstream(dir_ / name, std::ios::binary) << text; }
  std::string read(const std::string &name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  void run(const std::string &script) {
    write("comandi.ins", script);
    run_install_script(host_, state_);
  }
  std::string var(const char *name) { return read_variable(host_, state_, name); }

  TestHost th_;
  ScriptHost host_{&th_,         th_set_env,      th_get_env,    th_read_profile, th_write_profile,
                   th_show_step, th_box,          th_set_progress, th_find_files, th_os_command};
  InstallerState state_;
  fs::path dir_, old_cwd_;
};

TEST_F(ScriptTest, EndsWithZeroOrFive) {
  struct Case {
    const char *script;
    int exit_code;
    const char *box;  // the error box, or "" for none
  } const kCases[] = {
      {"MESSAGGIO uno\nFINE\nMESSAGGIO mai\n", 0, ""},
      {"MESSAGGIO uno\n", 0, ""},
      {"ERRORE qualcosa non va\nMESSAGGIO mai\n", 5, "INSTALL - ERRORE ( riga n. 1 )|qualcosa non va"},
      {"IF a b\nMESSAGGIO mai\n", 5, "INSTALL - ERRORE ( riga n. 2 )|IF senza ENDIF !"},
      {"IF a a\nMESSAGGIO vero\n", 0, ""},  // a true IF needs no ENDIF
      {"# commento\nmessaggio minuscolo\n", 5, "INSTALL - ERRORE ( riga n. 2 )|Errore di sintassi nel file comandi.ins !"},
      {"MESSAGGIO x\nNONESISTE", 0, ""},    // last line without line end
      {"MESSAGGIO x\nNONESISTE\n", 5, "INSTALL - ERRORE ( riga n. 2 )|Errore di sintassi nel file comandi.ins !"},
      {"!MESSAGGIO x\n", 5, "INSTALL - ERRORE ( riga n. 1 )|Errore di sintassi nel file comandi.ins !"},
      {"IF soloUno\n", 5, "INSTALL - ERRORE ( riga n. 1 )|Errore nei parametri !"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.script);
    th_.boxes.clear();
    state_.exit_code = 4;
    run(c.script);
    EXPECT_EQ(state_.exit_code, c.exit_code);
    if (*c.box == '\0') EXPECT_TRUE(th_.boxes.empty());
    else EXPECT_EQ(th_.boxes, std::vector<std::string>{c.box});
  }
}

TEST_F(ScriptTest, VariablesAndExpansion) {
  run("ASSEGNA DUE a  b\n"
      "MESSAGGIO <NONCE_UNSET>\n"
      "MESSAGGIO <FROMINI>!\n"
      "LEFT 5 L1 abc\n"
      "RIGHT 5 R1 abc\n"
      "RIGHT 2 R2 abc\n"
      "LEFT 2 L2 abc\n"
      "BASENAME B1,c:\\uno\\due.txt\n"
      "DIRNAME D1,c:/uno/due.txt\n"
      "GETDATA G1 %Y\n");
  EXPECT_EQ(state_.exit_code, 0);
  EXPECT_EQ(var("DUE"), "a b");  // blank runs reduced
  EXPECT_EQ(th_.steps, (std::vector<std::string>{"*", "ini value!"}));
  EXPECT_EQ(var("L1"), "abc");
  EXPECT_EQ(var("R1"), "*");
  EXPECT_EQ(var("R2"), "bc");
  EXPECT_EQ(var("L2"), "ab");
  EXPECT_EQ(var("B1"), "due.txt");
  EXPECT_EQ(var("D1"), "c:/uno");
  EXPECT_EQ(var("G1").size(), 4u);
}

TEST_F(ScriptTest, IfBlocks) {
  run("IFLT 9 10\nMESSAGGIO lt\nENDIF\n"
      "IF 9 09\nMESSAGGIO eq\nENDIF\n"
      "IFNOT EXIST nonce.txt\nMESSAGGIO nonce\nENDIF\n"
      "IF EXIST install.ini\nMESSAGGIO ini\nENDIF\n"
      "IF a b\nIF c c\nMESSAGGIO inner\nENDIF\nMESSAGGIO after\nENDIF\n"
      "ASSEGNA SPACED x\n"
      "IF <SPACED> x \nMESSAGGIO trailing\nENDIF\n"
      "IFGE abc 0\nMESSAGGIO nonnumeric\nENDIF\n");
  EXPECT_EQ(state_.exit_code, 0);
  // The first ENDIF ends skipping: "after" runs; a blank after y belongs to y.
  EXPECT_EQ(th_.steps, (std::vector<std::string>{"lt", "nonce", "ini", "after", "nonnumeric"}));
}

TEST_F(ScriptTest, StepLinesFilterControlAndHighBytes) {
  add_step_line(host_, "");
  add_step_line(host_, "\nx");
  add_step_line(host_, "\xe8 accentata");
  add_step_line(host_, "ok");
  EXPECT_EQ(th_.steps, std::vector<std::string>{"ok"});
}

TEST_F(ScriptTest, ExpansionThatDoesNotFitIsFatal) {
  setenv("BIG", std::string(8000, 'x').c_str(), 1);
  run("ASSEGNA A <BIG><BIG>\nMESSAGGIO mai\n");
  EXPECT_EQ(state_.exit_code, 5);
  EXPECT_EQ(th_.boxes, std::vector<std::string>{"INSTALL - ERRORE ( riga n. 1 )|Errore di sintassi nel file comandi.ins !"});
  EXPECT_EQ(var("A"), "*");
  EXPECT_TRUE(th_.steps.empty());
  std::string out;
  EXPECT_TRUE(expand_variables(host_, state_, ("<BIG>" + std::string(191, 'y')).c_str(), &out));
  EXPECT_EQ(out.size(), 8191u);
}

TEST_F(ScriptTest, SettingAVariableInAFullEnvironment) {
  th_.env_full = true;
  run("ASSEGNA NOROOM x\nMESSAGGIO dopo\n");
  EXPECT_EQ(state_.exit_code, 5);
  EXPECT_EQ(th_.boxes, std::vector<std::string>{"INSTALL - ERRORE ( riga n. -1 )|Out of Memory!"});
  EXPECT_EQ(th_.steps, (std::vector<std::string>{"NOROOM", "dopo"}));
}

TEST_F(ScriptTest, EchoAppendsOrReplacesAndProgramsSeeVariables) {
  run("ECHO uno|>|out.txt\nECHO due|>>|out.txt\n"
      "ASSEGNA ORX_CHILD_SEES figlio\n"
      "ESEGUI sh -c 'echo \"$ORX_CHILD_SEES\" > child.txt'\n"
      "ECHO x|>|no/such/dir/f.txt\n!ECHO x|>|no/such/dir/f.txt\n");
  EXPECT_EQ(read("out.txt"), "uno\ndue\n");
  EXPECT_EQ(read("child.txt"), "figlio\n");
  EXPECT_EQ(th_.boxes, std::vector<std::string>{"INSTALL - ERRORE ( riga n. 5 )|Impossibile aggiornare il file !!"});
  EXPECT_EQ(state_.exit_code, 0);  // a warning
}

TEST_F(ScriptTest, CopiesWithProgress) {
  write("a.dat", std::string(300, 'a'));
  write("b.dat", std::string(200, 'b'));
  write("c.txt", "c");
  fs::create_directory(dir_ / "dest");
  write("dest/b.dat", "old");
  run("^COPIA *.dat dest/\n"
      "COPIA c.txt dest/c2.txt\n"
      "COPIA a.dat ./a.dat\n");
  EXPECT_EQ(read("dest/a.dat"), std::string(300, 'a'));
  EXPECT_EQ(read("dest/b.dat"), "old");  // ^ skips an existing target
  EXPECT_EQ(read("dest/c2.txt"), "c");
  EXPECT_EQ(var("_BYTE_WRITE"), "301");
  EXPECT_EQ(th_.percents, (std::vector<int>{0, 30}));  // 301 of 1000 still shows 30
  // Another name of the same file: refused, the source kept whole.
  EXPECT_EQ(state_.exit_code, 5);
  EXPECT_EQ(read("a.dat"), std::string(300, 'a'));
  EXPECT_EQ(th_.boxes, std::vector<std::string>{"INSTALL - ERRORE ( riga n. 3 )|Impossibile copiare il file !"});
}

TEST_F(ScriptTest, CopyErrors) {
  struct Case {
    const char *script;
    int exit_code;
    const char *box;
  } const kCases[] = {
      {"COPIA *.none dest\n", 5, "INSTALL - ERRORE ( riga n. 1 )|Manca la \\ finale nella \ndirectory di destinazione !"},
      {"COPIA *.none dest/\n", 5, "INSTALL - ERRORE ( riga n. 1 )|Impossibile copiare i files !"},
      {"!COPIA *.none dest/\n", 0, ""},
      {"!COPIA32 install.ini,INSTALL.INI\n", 0, ""},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.script);
    th_.boxes.clear();
    state_.exit_code = 4;  // a 5 stays 5 across runs
    run(c.script);
    EXPECT_EQ(state_.exit_code, c.exit_code);
    if (*c.box == '\0') EXPECT_TRUE(th_.boxes.empty());
    else EXPECT_EQ(th_.boxes, std::vector<std::string>{c.box});
  }
  // A failing copy asks to retry; cancel fails, unattended logs once.
  write("src.txt", "x");
  th_.boxes.clear();
  run("COPIA src.txt no/such/dir/t.txt\n");
  ASSERT_EQ(th_.boxes.size(), 2u);
  EXPECT_EQ(th_.boxes[0], "Install|Errore -4 in copia src.txt -> no/such/dir/t.txt");
  EXPECT_EQ(state_.exit_code, 5);
}

TEST_F(ScriptTest, ProgressPercentages) {
  state_.progress_total = 1000;
  struct Case {
    uint64_t progress;
    std::vector<int> shown;
  } const kCases[] = {{500, {50}}, {500, {}}, {5000, {100}}, {999, {99}}};
  for (const Case &c : kCases) {
    th_.percents.clear();
    state_.progress = c.progress;
    update_progress(host_, state_);
    EXPECT_EQ(th_.percents, c.shown) << c.progress;
  }
  state_.progress_total = 0;
  state_.progress = 10;
  th_.percents.clear();
  update_progress(host_, state_);
  EXPECT_TRUE(th_.percents.empty());
}

TEST(SplitFields, SeparatorRunsAndRest) {
  struct Case {
    const char *text;
    int n;
    int found;
    std::vector<std::string> fields;
  } const kCases[] = {
      {"a|b|c", 3, 3, {"a", "b", "c"}},
      {"||a|||b|c|d", 3, 3, {"a", "b", "c|d"}},
      {"a|", 2, 1, {"a"}},
      {"", 1, 0, {}},
  };
  for (const Case &c : kCases) {
    std::string f[4];
    EXPECT_EQ(split_fields(c.text, "|", c.n, f), c.found) << c.text;
    for (size_t i = 0; i < c.fields.size(); ++i) EXPECT_EQ(f[i], c.fields[i]) << c.text;
  }
}

}  // namespace
}  // namespace orx

namespace orx {
namespace {

// Archives made here with Debian's zip and, for hostile names, bsdtar.
class UnzipTest : public ScriptTest {
 protected:
  void sh(const std::string &command) { ASSERT_EQ(std::system(("cd " + dir_.string() + " && " + command).c_str()), 0) << command; }
};

TEST_F(UnzipTest, ExtractsTreesAndCountsBytes) {
  fs::create_directories(dir_ / "src/uno/due");
  fs::create_directories(dir_ / "src/vuota");
  write("src/uno/due/a.txt", std::string(400, 'a'));  // deflated
  write("src/b.bin", "bb");
  sh("cd src && zip -qr ../p.zip . && zip -q0 ../s.zip b.bin");
  fs::create_directory(dir_ / "out");
  write("out/b.bin", "old content");
  run("UNZIP p.zip out\nUNZIP s.zip out2\n");
  EXPECT_EQ(state_.exit_code, 0);
  EXPECT_EQ(read("out/uno/due/a.txt"), std::string(400, 'a'));
  EXPECT_EQ(read("out/b.bin"), "bb");  // overwritten
  EXPECT_TRUE(fs::is_directory(dir_ / "out/vuota"));
  EXPECT_EQ(read("out2/b.bin"), "bb");
  EXPECT_EQ(var("_BYTE_WRITE"), "404");
  EXPECT_EQ(th_.percents.back(), 40);  // of _SPAZIO_RICHIESTO 1000
}

TEST_F(UnzipTest, HostileNamesStayInside) {
  write("evil.txt", "evil");
  write("good.txt", "good");
  sh("bsdtar -cf e1.zip --format zip -s ',^evil,../evil,' evil.txt good.txt");
  sh("bsdtar -cf e2.zip --format zip -s ',^evil,..\\\\evil,' evil.txt");
  sh("bsdtar -P -cf e3.zip --format zip -s ',^evil,/tmp/orx_evil,' evil.txt");
  fs::create_directories(dir_ / "a/out");
  run("UNZIP e1.zip a/out\nUNZIP e2.zip a/out\nUNZIP e3.zip a/out\n");
  EXPECT_EQ(state_.exit_code, 0);
  EXPECT_FALSE(fs::exists(dir_ / "a/evil.txt"));
  EXPECT_FALSE(fs::exists("/tmp/orx_evil"));
  EXPECT_EQ(read("a/out/good.txt"), "good");
  EXPECT_EQ(fs::directory_iterator(dir_ / "a/out")->path().filename(), "good.txt");
  ASSERT_EQ(th_.steps.size(), 3u);
  EXPECT_EQ(th_.steps[0], "Voce saltata, il nome esce dalla directory: ../evil.txt");
}

TEST_F(UnzipTest, DamagedArchivesFail) {
  write("big.txt", std::string(5000, 'x'));
  sh("zip -q d.zip big.txt && cp d.zip t.zip && truncate -s 100 t.zip");
  std::string bytes = read("d.zip");
  bytes[bytes.find("PK\x01\x02") + 16] ^= 0x55;  // the directory's CRC of the entry
  write("c.zip", bytes);
  write("n.zip", "not a zip at all, just text that is long enough");
  struct Case {
    const char *archive;
  } const kCases[] = {{"t.zip"}, {"c.zip"}, {"n.zip"}, {"missing.zip"}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.archive);
    state_.exit_code = 4;
    th_.boxes.clear();
    run(std::string("UNZIP ") + c.archive + " out\n");
    EXPECT_EQ(state_.exit_code, 5);
    EXPECT_EQ(th_.boxes, std::vector<std::string>{"INSTALL - ERRORE ( riga n. 1 )|Impossibile decomprimere il file !!"});
  }
}

TEST(EntryPath, InsideOrNot) {
  struct Case {
    const char *name;
    bool inside;
    const char *path;
  } const kCases[] = {
      {"a/b/c.txt", true, "a/b/c.txt"}, {"a\\b\\c.txt", true, "a/b/c.txt"}, {"./a//b/", true, "a/b"},
      {"../x", false, ""},              {"..\\..\\x", false, ""},           {"a/../../x", false, ""},
      {"C:\\x", false, ""},             {"/etc/x", false, ""},              {"\\x", false, ""},
      {"", false, ""},                  {"a..b/c", true, "a..b/c"},
  };
  for (const Case &c : kCases) {
    std::string p;
    EXPECT_EQ(entry_path_inside(c.name, &p), c.inside) << c.name;
    if (c.inside) {
      EXPECT_EQ(p, c.path) << c.name;
    }
  }
}

}  // namespace
}  // namespace orx
