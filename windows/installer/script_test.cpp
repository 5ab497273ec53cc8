// The interpreter natively: a host that keeps variables in the process
// environment like the installer, reads "install.ini" with a small profile
// reader, records boxes and step lines, and runs ESEGUI with the shell.
#include "windows/installer/script.h"
#include "windows/installer/archive.h"

#include <gtest/gtest.h>
#include <zlib.h>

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

// Stands behind the ScriptHost callbacks as their ctx: the callbacks record what the interpreter
// asked for, and the tests read it back. Two fields steer behaviour instead. answer is what th_box
// returns, Cancel by default so a question about retrying ends rather than loops, and env_full
// makes th_set_env refuse.
struct TestHost {
  std::vector<std::string> steps;
  std::vector<std::string> boxes;  // "caption|text"
  std::vector<int> percents;
  std::vector<std::string> os_calls;
  int answer = kAnswerCancel;
  bool env_full = false;
};

// Writes the real process environment with overwrite on, so a variable outlives the test that set
// it and is inherited by programs that ESEGUI starts. Tests therefore use distinct names for
// variables that must be unset.
bool th_set_env(void *ctx, const char *name, const char *value) {
  if (static_cast<TestHost *>(ctx)->env_full) return false;
  return setenv(name, value, 1) == 0;
}
// Keeps unset apart from set but empty: the first returns false and leaves out alone, the second
// returns true with an empty string.
bool th_get_env(void *, const char *name, std::string *out) {
  const char *v = getenv(name);
  if (v == nullptr) return false;
  *out = v;
  return true;
}
// Scans the file from the top and returns the first matching key in the section. Section and key
// compare exactly, with no trimming and no case folding. A file that can't be opened yields no
// lines and so ends as not found.
bool th_read_profile(void *, const char *file, const char *section, const char *key, std::string *out) {
  std::ifstream in(file);
  std::string line, current;
  while (std::getline(in, line)) {
    // getline removes the newline but leaves the carriage return of a CRLF file, which would
    // otherwise end up in the value.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '[') {
      // For "[VARIABILI]" the bracket is at 10, so nine characters from position 1 are taken:
      // VARIABILI.
      current = line.substr(1, line.find(']') - 1);
    } else if (current == section) {
      size_t eq = line.find('=');
      // The first equals sign splits the line, so a value may contain more of them.
      if (eq != std::string::npos && line.substr(0, eq) == key) {
        *out = line.substr(eq + 1);
        return true;
      }
    }
  }
  return false;
}
// Refuses every write, so install.ini keeps what the fixture or the test put there.
bool th_write_profile(void *, const char *, const char *, const char *, const char *) { return false; }
void th_show_step(void *ctx, const char *text) { static_cast<TestHost *>(ctx)->steps.push_back(text); }
// Joins caption and text with a bar so that one string comparison checks both. The flags argument
// is dropped, hence no test can tell one kind of box from another.
int th_box(void *ctx, const char *caption, const char *text, unsigned) {
  auto *h = static_cast<TestHost *>(ctx);
  h->boxes.push_back(std::string(caption) + "|" + text);
  return h->answer;
}
void th_set_progress(void *ctx, int percent) { static_cast<TestHost *>(ctx)->percents.push_back(percent); }
// Appends bare file names without their directory and leaves out directories. glob sorts its
// matches, which fixes the order of a wildcard copy: a.dat comes before b.dat. With no match,
// names stays as it was.
void th_find_files(void *, const char *pattern, std::vector<std::string> *names) {
  glob_t g;
  if (glob(pattern, 0, nullptr, &g) == 0) {
    for (size_t i = 0; i < g.gl_pathc; ++i)
      if (fs::is_regular_file(g.gl_pathv[i])) names->push_back(fs::path(g.gl_pathv[i]).filename().string());
  }
  globfree(&g);
}
// Logs the arguments of every command, but executes them for ESEGUI alone. std::system waits for
// the shell to end, so a test can read the program's output as soon as run returns. A non-zero
// exit status of the program still counts as done; failure means that system itself returned -1.
OsResult th_os_command(void *ctx, Script &, Cmd cmd, bool, bool, const char *args) {
  auto *h = static_cast<TestHost *>(ctx);
  h->os_calls.push_back(args);
  if (cmd == Cmd::ESEGUI) return std::system(args) == -1 ? OsResult::kFailed : OsResult::kDone;
  return OsResult::kDone;
}

// Gives each test a fresh host, a fresh state and a scratch directory that is also the current
// directory, so relative names in scripts resolve there. Within one test the state carries over
// from one run to the next, including exit code, progress and last percentage, so loops over cases
// reset what they depend on.
class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running in parallel apart; the removal that follows
    // clears what an aborted run with the same id left behind.
    dir_ = fs::temp_directory_path() / ("orx_script_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    old_cwd_ = fs::current_path();
    fs::current_path(dir_);
    state_.settings_copy = (dir_ / "install.ini").string();
    state_.script_copy = (dir_ / "comandi.ins").string();
    // The 1000 here is the space total against which progress is shown, so 300 bytes written read
    // as 30 percent.
    write("install.ini", "[VARIABILI]\nFROMINI=ini value\n_SPAZIO_RICHIESTO=1000\n");
  }
  void TearDown() override {
    // Leaving the directory has to come before deleting it: with the current directory gone, the
    // current_path call in the next SetUp would throw.
    fs::current_path(old_cwd_);
    fs::remove_all(dir_);
  }
  // The temporary stream is closed at the end of the statement, so the content is on disk before a
  // script or shell command looks at it. Parent directories are not created; tests make them
  // first.
  void write(const std::string &name, const std::string &text) { std::ofstream(dir_ / name, std::ios::binary) << text; }
  // A missing file reads as an empty string, so a test for an empty file needs a separate check
  // that it exists.
  std::string read(const std::string &name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Stores the script under the name that state_.script_copy points to, then runs it. Results are
  // left in state_, th_ and the environment.
  void run(const std::string &script) {
    write("comandi.ins", script);
    run_install_script(host_, state_);
  }
  // Reads through the interpreter's own lookup, so a variable without a value comes back as "*"
  // and not as an empty string.
  std::string var(const char *name) { return read_variable(host_, state_, name); }

  TestHost th_;
  // Positional initialisation: the order must follow the fields of ScriptHost, with the context
  // pointer first.
  ScriptHost host_{&th_,         th_set_env,      th_get_env,    th_read_profile, th_write_profile,
                   th_show_step, th_box,          th_set_progress, th_find_files, th_os_command};
  InstallerState state_;
  fs::path dir_, old_cwd_;
};

// Pins the exit code and the line number in the error box. Comment lines count towards the number,
// command names are case sensitive, and an IF without ENDIF is reported at the last line read, 2
// for a two-line script, not at the IF. A last line without a line end is not run, so the unknown
// command there goes unnoticed until a newline follows it.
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
    // 4 is neither of the expected results, so a run that left the exit code untouched would fail
    // the comparison.
    state_.exit_code = 4;
    run(c.script);
    EXPECT_EQ(state_.exit_code, c.exit_code);
    if (*c.box == '\0') EXPECT_TRUE(th_.boxes.empty());
    else EXPECT_EQ(th_.boxes, std::vector<std::string>{c.box});
  }
}

// Covers the expansion of names and the string commands. An unset variable expands to "*", and one
// missing from the environment is found in install.ini. LEFT and RIGHT differ when the count
// exceeds the text: LEFT 5 of abc gives abc, RIGHT 5 gives "*".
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
  // The year itself changes, so just its four digits are counted.
  EXPECT_EQ(var("G1").size(), 4u);
}

// The ordering tests compare numbers, since 9 is less than 10 although "9" sorts after "10" as
// text. Plain IF compares text, so 9 and 09 differ and "eq" is not shown. A word such as abc
// passes as greater than or equal to 0.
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

// The first byte decides in these samples: an empty line, one starting with a newline and one
// starting with a byte above 127 are dropped, and plain ASCII is passed on.
TEST_F(ScriptTest, StepLinesFilterControlAndHighBytes) {
  add_step_line(host_, "");
  add_step_line(host_, "\nx");
  add_step_line(host_, "\xe8 accentata");
  add_step_line(host_, "ok");
  EXPECT_EQ(th_.steps, std::vector<std::string>{"ok"});
}

// Two copies of BIG make 16000 characters, more than an expansion may hold. The script stops
// there, A stays unset and the next line is not run.
TEST_F(ScriptTest, ExpansionThatDoesNotFitIsFatal) {
  setenv("BIG", std::string(8000, 'x').c_str(), 1);
  run("ASSEGNA A <BIG><BIG>\nMESSAGGIO mai\n");
  EXPECT_EQ(state_.exit_code, 5);
  EXPECT_EQ(th_.boxes, std::vector<std::string>{"INSTALL - ERRORE ( riga n. 1 )|Errore di sintassi nel file comandi.ins !"});
  EXPECT_EQ(var("A"), "*");
  EXPECT_TRUE(th_.steps.empty());
  std::string out;
  // The boundary from the other side: the 8000 characters of BIG plus 191 literal ones make 8191,
  // which still fits.
  EXPECT_TRUE(expand_variables(host_, state_, ("<BIG>" + std::string(191, 'y')).c_str(), &out));
  EXPECT_EQ(out.size(), 8191u);
}

// A failed assignment sets exit code 5 and shows a box with line -1, yet the script goes on and
// shows "dopo". The name of the variable appears as a step line before it.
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
  // The target exists beforehand with other content, so a skipped copy can be told from one that
  // was made.
  write("dest/b.dat", "old");
  run("^COPIA *.dat dest/\n"
      "COPIA c.txt dest/c2.txt\n"
      "COPIA a.dat ./a.dat\n");
  EXPECT_EQ(read("dest/a.dat"), std::string(300, 'a'));
  EXPECT_EQ(read("dest/b.dat"), "old");  // ^ skips an existing target
  EXPECT_EQ(read("dest/c2.txt"), "c");
  // 300 bytes of a.dat plus 1 of c.txt; the 200 bytes of the skipped b.dat don't count.
  EXPECT_EQ(var("_BYTE_WRITE"), "301");
  EXPECT_EQ(th_.percents, (std::vector<int>{0, 30}));  // 301 of 1000 still shows 30
  // Another name of the same file: refused, the source kept whole.
  EXPECT_EQ(state_.exit_code, 5);
  EXPECT_EQ(read("a.dat"), std::string(300, 'a'));
  EXPECT_EQ(th_.boxes, std::vector<std::string>{"INSTALL - ERRORE ( riga n. 3 )|Impossibile copiare il file !"});
}

// With a wildcard, the target must end in a separator, and that is checked before the missing
// match: "dest" and "dest/" give different messages. A leading exclamation mark turns the failure
// into a silent success with exit code 0.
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
  // The first box is the question about retrying, which th_box answers with Cancel; the second is
  // the error that ends the script.
  ASSERT_EQ(th_.boxes.size(), 2u);
  EXPECT_EQ(th_.boxes[0], "Install|Errore -4 in copia src.txt -> no/such/dir/t.txt");
  EXPECT_EQ(state_.exit_code, 5);
}

// The cases depend on their order, because the last shown percentage is kept in state_. 500 of
// 1000 shows 50, the same value again shows nothing, 5000 is capped at 100, and 999 is rounded
// down to 99.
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
  // With a total of zero there is no percentage to compute, so the host must not be called.
  state_.progress_total = 0;
  state_.progress = 10;
  th_.percents.clear();
  update_progress(host_, state_);
  EXPECT_TRUE(th_.percents.empty());
}

// Leading separators are skipped and a run of them counts as one, so no field is empty. The last
// field asked for takes the rest with its separators: with n = 3, "c|d" stays whole. The result is
// the number of fields found, which can be less than n.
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
  // Runs the command in a child shell, so its cd doesn't move the test. A failing command is
  // recorded as a fatal failure, but ASSERT returns from this method alone and the calling test
  // goes on.
  void sh(const std::string &command) { ASSERT_EQ(std::system(("cd " + dir_.string() + " && " + command).c_str()), 0) << command; }
};

TEST_F(UnzipTest, ExtractsTreesAndCountsBytes) {
  fs::create_directories(dir_ / "src/uno/due");
  fs::create_directories(dir_ / "src/vuota");
  write("src/uno/due/a.txt", std::string(400, 'a'));  // deflated
  write("src/b.bin", "bb");
  // The recursive archive also stores directory entries, which is how the empty directory vuota
  // gets extracted. The second one uses level 0, so the stored method is covered beside deflate.
  sh("cd src && zip -qr ../p.zip . && zip -q0 ../s.zip b.bin");
  fs::create_directory(dir_ / "out");
  write("out/b.bin", "old content");
  // out2 doesn't exist beforehand: UNZIP creates its target directory.
  run("UNZIP p.zip out\nUNZIP s.zip out2\n");
  EXPECT_EQ(state_.exit_code, 0);
  EXPECT_EQ(read("out/uno/due/a.txt"), std::string(400, 'a'));
  EXPECT_EQ(read("out/b.bin"), "bb");  // overwritten
  EXPECT_TRUE(fs::is_directory(dir_ / "out/vuota"));
  EXPECT_EQ(read("out2/b.bin"), "bb");
  // 400 and 2 bytes from the first archive plus 2 from the second; the count runs on across
  // commands.
  EXPECT_EQ(var("_BYTE_WRITE"), "404");
  EXPECT_EQ(th_.percents.back(), 40);  // of _SPAZIO_RICHIESTO 1000
}

// The -s option of bsdtar renames the entry while archiving: a parent path, the same with a
// backslash, and with -P an absolute path. Such an entry is skipped with a step line and is no
// error, so good.txt from the same archive still comes out and the exit code stays 0.
TEST_F(UnzipTest, HostileNamesStayInside) {
  write("evil.txt", "evil");
  write("good.txt", "good");
  sh("bsdtar -cf e1.zip --format zip -s ',^evil,../evil,' evil.txt good.txt");
  sh("bsdtar -cf e2.zip --format zip -s ',^evil,..\\\\evil,' evil.txt");
  sh("bsdtar -P -cf e3.zip --format zip -s ',^evil,/tmp/orx_evil,' evil.txt");
  // The target lies one level down, so an escaping "../evil.txt" would land in a/, still within
  // the scratch directory, where the test looks for it.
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

// Four ways to fail: the end of the archive cut off, a checksum that contradicts intact data, no
// zip structure, and no file. The text in n.zip is longer than the 22 bytes of a zip end record,
// so its length alone doesn't rule it out.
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

// Backslashes count as separators, while empty and "." components vanish: "./a//b/" becomes "a/b".
// Names that climb out, start at a root or carry a drive letter are refused, as is the empty name.
// Dots within a component, as in "a..b", are ordinary characters.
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
    // For a refused name the output string is left unchecked, so callers should not read meaning
    // into it.
    if (c.inside) {
      EXPECT_EQ(p, c.path) << c.name;
    }
  }
}

}  // namespace
}  // namespace orx

namespace orx {
namespace {

// Archives made here with Debian's 7zip (7z, 7za or 7zz) and, for hostile
// names, bsdtar; hostile headers built byte by byte.
class Un7zipTest : public UnzipTest {
 protected:
  // Takes the first of the three program names that the shell finds. The switches silence the
  // progress indicator and the standard output, keeping the test log readable.
  void seven(const std::string &args) { sh("$(command -v 7z || command -v 7za || command -v 7zz) a -bd -bso0 " + args); }
  // The archive's bytes with the signature header over header at the end.
  void craft(const std::string &name, const std::string &packed, const std::string &header, uint64_t beyond = 0) {
    // The explicit length 8 keeps the zero byte in the version, where a plain C string would end.
    // The 24 zero bytes complete the 32-byte signature header and are filled in below.
    std::string sig = std::string("7z\xBC\xAF\x27\x1C\x00\x04", 8) + std::string(24, '\0');
    // Writes n bytes in little-endian order: 300 becomes 2C 01 followed by zeros.
    auto put = [&](size_t at, uint64_t v, int n) {
      for (int i = 0; i < n; ++i) sig[at + i] = static_cast<char>(v >> (8 * i));
    };
    auto crc = [](const std::string &s) {
      return crc32(0, reinterpret_cast<const Bytef *>(s.data()), static_cast<uInt>(s.size()));
    };
    // The offset counts from the end of the 32-byte signature header, so the size of the packed
    // data is the true position of the header. A non-zero beyond moves it past the end of the
    // file.
    put(12, packed.size() + beyond, 8);
    put(20, header.size(), 8);
    put(28, crc(header), 4);
    // This must come last: the checksum covers bytes 12 to 31, which the three calls above fill
    // in.
    put(8, crc(sig.substr(12, 20)), 4);
    write(name, sig + packed + header);
  }
  // A header number in its nine-byte form.
  static std::string num(uint64_t v) {
    std::string s(1, '\xFF');
    for (int i = 0; i < 8; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
    return s;
  }
  void expect_fails(const std::string &script) {
    state_.exit_code = 4;
    th_.boxes.clear();
    run(script);
    EXPECT_EQ(state_.exit_code, 5);
    EXPECT_EQ(th_.boxes, std::vector<std::string>{"INSTALL - ERRORE ( riga n. 1 )|Impossibile decomprimere il file !!"});
  }
};

// Bytes that LZMA cannot shrink (so LZMA2 stores them raw) between runs
// that it can, long enough to wrap a 64 KiB dictionary several times.
std::string mixed_bytes() {
  std::string s;
  uint32_t x = 12345;
  for (int block = 0; block < 6; ++block) {
    for (int i = 0; i < 40000; ++i) {
      x = x * 1103515245 + 12345;
      // The top byte is used because the low bits of such a generator repeat after short periods.
      s.push_back(static_cast<char>(x >> 24));
    }
    for (int i = 0; i < 2000; ++i) s += "riga " + std::to_string(i % 97) + "\n";
  }
  return s;
}

TEST_F(Un7zipTest, ExtractsEachKindAndCountsBytes) {
  fs::create_directories(dir_ / "src/uno/due");
  fs::create_directories(dir_ / "src/vuota");
  write("src/uno/due/a.txt", std::string(400, 'a'));
  write("src/b.bin", "bb");
  write("src/e.txt", "");
  const std::string big = mixed_bytes();
  write("src/big.bin", big);
  write("src/ro.txt", "ro");
  fs::permissions(dir_ / "src/ro.txt", fs::perms::owner_read | fs::perms::group_read);
  // The empty e.txt adds nothing to the byte count.
  const uint64_t total = 400 + 2 + 2 + big.size();
  struct Case {
    const char *options;
  } const kCases[] = {
      {"-m0=LZMA2"},                    // solid, encoded header
      {"-m0=LZMA2 -md=64k -ms=off"},    // the dictionary wraps; a folder a file
      {"-m0=LZMA -md=64k -mhc=off"},    // plain header
      {"-m0=LZMA -ms=on -mhe=off"},
      {"-m0=Copy -mhc=off"},
      {"-m0=Copy"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.options);
    fs::remove_all(dir_ / "out");
    // The "a" command of 7z adds to an archive that exists, so the one from the previous case has
    // to go first.
    fs::remove(dir_ / "p.7z");
    fs::create_directory(dir_ / "out");
    write("out/b.bin", "old content");
    seven(std::string(c.options) + " p.7z ./src/*");
    state_.progress = 0;
    // Without this reset the 100 percent of the previous case would still count as shown, nothing
    // would be reported, and percents.back() would read an empty vector.
    state_.last_percent = 0;
    state_.exit_code = 4;
    th_.percents.clear();
    run("UN7ZIP p.7z out\n");
    EXPECT_EQ(state_.exit_code, 0);
    EXPECT_EQ(read("out/uno/due/a.txt"), std::string(400, 'a'));
    EXPECT_EQ(read("out/b.bin"), "bb");  // replaced
    EXPECT_TRUE(fs::is_regular_file(dir_ / "out/e.txt"));
    EXPECT_EQ(read("out/e.txt"), "");
    EXPECT_TRUE(fs::is_directory(dir_ / "out/vuota"));
    // Compared as a bool so that a mismatch doesn't print two strings of a third of a megabyte.
    EXPECT_TRUE(read("out/big.bin") == big);
    EXPECT_EQ(read("out/ro.txt"), "ro");
    EXPECT_EQ(fs::status(dir_ / "out/ro.txt").permissions() & fs::perms::owner_write, fs::perms::none);
    EXPECT_EQ(var("_BYTE_WRITE"), std::to_string(total));
    EXPECT_EQ(th_.percents.back(), 100);
    fs::permissions(dir_ / "out/ro.txt", fs::perms::owner_write, fs::perm_options::add);
  }
}

// Both commands share one counter: 402 bytes from the zip and the same 402 from the 7z archive
// make 804, shown as 80 of 1000.
TEST_F(Un7zipTest, AddsToZipsCount) {
  fs::create_directories(dir_ / "src/uno/due");
  write("src/uno/due/a.txt", std::string(400, 'a'));
  write("src/b.bin", "bb");
  sh("cd src && zip -qr ../p.zip .");
  seven("p.7z ./src/*");
  fs::create_directory(dir_ / "s");  // UN7ZIP's directory must exist
  run("UNZIP p.zip z\nUN7ZIP p.7z s\n");
  EXPECT_EQ(state_.exit_code, 0);
  EXPECT_EQ(read("s/uno/due/a.txt"), std::string(400, 'a'));
  EXPECT_EQ(var("_BYTE_WRITE"), "804");
  EXPECT_EQ(th_.percents.back(), 80);
}

TEST_F(Un7zipTest, HostileNamesStayInside) {
  write("evil.txt", "evil");
  write("good.txt", "good");
  sh("bsdtar -cf e1.7z --format 7zip -s ',^evil,../evil,' evil.txt good.txt");
  sh("bsdtar -cf e2.7z --format 7zip -s ',^evil,..\\\\evil,' evil.txt");
  sh("bsdtar -P -cf e3.7z --format 7zip -s ',^evil,/tmp/orx_evil7,' evil.txt");
  sh("bsdtar -P -cf e4.7z --format 7zip -s ',^evil,C:\\\\evil,' evil.txt");
  fs::create_directories(dir_ / "a/out");
  run("UN7ZIP e1.7z a/out\nUN7ZIP e2.7z a/out\nUN7ZIP e3.7z a/out\nUN7ZIP e4.7z a/out\n");
  EXPECT_EQ(state_.exit_code, 0);
  EXPECT_FALSE(fs::exists(dir_ / "a/evil.txt"));
  EXPECT_FALSE(fs::exists("/tmp/orx_evil7"));
  EXPECT_EQ(read("a/out/good.txt"), "good");
  EXPECT_EQ(fs::directory_iterator(dir_ / "a/out")->path().filename(), "good.txt");
  ASSERT_EQ(th_.steps.size(), 4u);
  EXPECT_EQ(th_.steps[0], "Voce saltata, il nome esce dalla directory: ../evil.txt");
  EXPECT_EQ(th_.steps[1], "Voce saltata, il nome esce dalla directory: ..\\evil.txt");
  // The 4 bytes are those of good.txt; skipped entries don't count.
  EXPECT_EQ(var("_BYTE_WRITE"), "4");
}

TEST_F(Un7zipTest, DamagedArchivesFail) {
  fs::create_directories(dir_ / "src");
  write("src/big.txt", std::string(5000, 'x') + mixed_bytes().substr(0, 3000));
  seven("-m0=LZMA2 d.7z ./src/big.txt");
  seven("-m0=Copy -mhc=off c.7z ./src/big.txt");
  // 100 bytes keep the 32-byte signature header but lose the header at the end, while 31 bytes cut
  // the signature header itself short by one.
  sh("cp d.7z t.7z && truncate -s 100 t.7z && cp d.7z h.7z && truncate -s 31 h.7z");
  std::string lz = read("d.7z"), copy = read("c.7z");
  // Packed data starts at byte 32, right after the signature header, so byte 40 lies within it.
  lz[40] ^= 0x55;    // the packed stream
  copy[40] ^= 0x55;  // the stored bytes: their CRC differs
  write("x.7z", lz);
  write("y.7z", copy);
  std::string head = read("d.7z");
  head[9] ^= 1;  // the start header's CRC
  write("s.7z", head);
  write("n.7z", "not a 7z archive at all, just text long enough");
  fs::create_directory(dir_ / "out");
  write("file", "");
  // The last two scripts use the undamaged d.7z and fail because of the target: one directory is
  // missing, the other name belongs to a regular file.
  const char *const kScripts[] = {"UN7ZIP t.7z out\n", "UN7ZIP h.7z out\n", "UN7ZIP x.7z out\n",
                                  "UN7ZIP y.7z out\n", "UN7ZIP s.7z out\n", "UN7ZIP n.7z out\n",
                                  "UN7ZIP missing.7z out\n", "UN7ZIP d.7z nodir\n", "UN7ZIP d.7z file\n"};
  for (const char *script : kScripts) {
    SCOPED_TRACE(script);
    expect_fails(script);
  }
}

// Every count and size a header declares is checked before it sizes
// anything: none of these may allocate what they claim or read outside.
TEST_F(Un7zipTest, HostileHeadersFail) {
  const std::string big = num(uint64_t{1} << 62);
  // The literal is split before the "a" because a hex escape takes every hex digit that follows
  // it. Size 5 covers the zero byte after it and the four bytes of a UTF-16 "a" with its
  // terminator.
  const std::string name = std::string("\x11\x05\x00" "a\0\0\0", 7);  // kName, one name "a"
  const std::string lzma2_folder = std::string("\x07\x0B\x01\x00\x21\x21\x01", 7);  // LZMA2, one property byte
  struct Case {
    const char *what;
    std::string packed, header;
  } const kCases[] = {
      {"files", "", std::string("\x01\x05", 2) + big + std::string("\x00\x00", 2)},
      {"pack streams", "", std::string("\x01\x04\x06\x00", 4) + big + std::string("\x09\x00\x00\x00", 4)},
      {"folders", "x", std::string("\x01\x04\x06\x00\x01\x09\x01\x00\x07\x0B", 10) + big + std::string(1, '\0')},
      {"coders", "x", std::string("\x01\x04\x06\x00\x01\x09\x01\x00\x07\x0B\x01\x00", 12) + big},
      {"substreams", "x",
       std::string("\x01\x04\x06\x00\x01\x09\x01\x00\x07\x0B\x01\x00\x01\x00\x0C\x01\x00\x08\x0D", 19) + big +
           std::string("\x00\x00", 2)},
      {"substream sizes", "x",
       std::string("\x01\x04\x06\x00\x01\x09\x01\x00\x07\x0B\x01\x00\x01\x00\x0C\x01\x00\x08\x0D\x03\x09", 21) +
           num(5) + num(5) + std::string("\x00\x00", 2)},
      {"dictionary", "12345",
       std::string("\x01\x04\x06\x00\x01\x09\x05\x00", 8) + lzma2_folder + std::string("\x28\x0C", 2) + big +
           std::string("\x00\x00\x05\x01", 4) + name + std::string("\x00\x00", 2)},
      {"unpack size", std::string("\xE0\0\0\0\0", 5),
       std::string("\x01\x04\x06\x00\x01\x09\x05\x00", 8) + lzma2_folder + std::string("\x00\x0C", 2) + big +
           std::string("\x00\x00\x05\x01", 4) + name + std::string("\x00\x00", 2)},
      {"name without its end", "", std::string("\x01\x05\x01\x11\x03\x00" "a\0", 8) + std::string("\x00\x00", 2)},
      {"names", "", std::string("\x01\x05\x02", 3) + name + std::string("\x00\x00", 2)},
      {"attributes", "", std::string("\x01\x05\x01", 3) + name + std::string("\x15\x03\x01\x00\x01\x00\x00", 7)},
      {"empty streams", "", std::string("\x01\x05\x02\x0E\x00", 5) + std::string("\x00\x00", 2)},
      {"encoded header", "x",
       std::string("\x17\x06\x00\x01\x09\x01\x00\x07\x0B\x01\x00\x01\x01\x00\x0C", 15) + big + std::string("\x00\x00", 2)},
      {"header offset", "", std::string("\x01\x00", 2)},
  };
  // The target exists, so its absence can't be the reason for a failure below.
  fs::create_directory(dir_ / "out");
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    // craft computes valid checksums for the bad header too, so a checksum mismatch can't hide the
    // check under test. The last case has an empty but well-formed header, and its offset alone is
    // out of range.
    craft("h.7z", c.packed, c.header, std::string(c.what) == "header offset" ? uint64_t{1} << 62 : 0);
    expect_fails("UN7ZIP h.7z out\n");
  }
  EXPECT_TRUE(fs::is_empty(dir_ / "out"));
  // A sound header built the same way extracts.
  craft("ok.7z", "", std::string("\x01\x05\x01\x0E\x01\x80\x0F\x01\x80", 9) + name + std::string("\x00\x00", 2));
  state_.exit_code = 4;
  run("UN7ZIP ok.7z out\n");
  EXPECT_EQ(state_.exit_code, 0);
  // The header marks its one entry as having no stream and as being an empty file. Without the
  // second mark it would stand for a directory.
  EXPECT_TRUE(fs::is_regular_file(dir_ / "out/a"));
}

}  // namespace
}  // namespace orx
