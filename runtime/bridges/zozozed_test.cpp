// ZOZOZED's runs in this process: results, quit, errors and the log.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// Runs small scripts through Main_Zozozed inside the test process and checks the value it returns,
// the files the script leaves behind and the lines in the log. Scratch gives a test its own
// current directory and log file. run writes a script into that directory and starts it, so a
// Scratch must exist before run is called. cpfile is tested both from a script and by a direct
// call.
extern "C" int Main_Zozozed(int count, char **vector);
extern "C" int cpfile(const char *source, const char *target);

namespace {

namespace fs = std::filesystem;

// Moves the whole process into a fresh directory, because the scripts and their output files use
// relative names. The destructor returns to old before it deletes dir, so the process is not left
// standing in a removed directory.
struct Scratch {
  fs::path dir, old;
  Scratch() {
    char name[] = "/tmp/zozozedXXXXXX";
    dir = mkdtemp(name);
    old = fs::current_path();
    fs::current_path(dir);
    setenv("SC_LOG", (dir / "sc.log").c_str(), 1);
    unsetenv("SSPATH");
    unsetenv("SFPATH");
  }
  ~Scratch() {
    unsetenv("SC_LOG");
    fs::current_path(old);
    fs::remove_all(dir);
  }
  Scratch(const Scratch &) = delete;
  Scratch &operator=(const Scratch &) = delete;
  std::string read(const char *name) const {
    std::stringstream s;
    s << std::ifstream(dir / name).rdbuf();
    return s.str();
  }
};

// The temporary stream is closed at the end of its own statement, so the whole script is on disk
// before Main_Zozozed starts.
int run(const char *script_name, const std::string &text) {
  std::ofstream(script_name) << text;
  char zed[] = "ZOZOZED";
  std::string path = script_name;
  char *vector[] = {zed, path.data()};
  return Main_Zozozed(2, vector);
}

TEST(Zozozed, ResultsOfARun) {
  Scratch s;
  struct Case {
    const char *what;
    const char *script;
    int result;
  };
  const Case kCases[] = {
      {"a run that ends normally", "variable x = 1;\n", 0},
      {"quit gives its exit code", "quit(3);\necho(\"after\", \">\", \"after.txt\");\n", 3},
      {"a syntax error", "variable = ;\n", 4},
      {"an undefined name", "no_such_function();\n", 3},
      {"division by zero", "variable z = 1 / 0;\n", 8},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(run("t.sl", c.script), c.result);
  }
  EXPECT_FALSE(fs::exists("after.txt")) << "quit ends the script";
  // The interpreter's error reports go to the log through Mfputs.
  EXPECT_NE(s.read("sc.log").find("Mfputs:"), std::string::npos) << s.read("sc.log");
  char zed[] = "ZOZOZED";
  char *one[] = {zed};
  EXPECT_EQ(Main_Zozozed(1, one), 13);
}

TEST(Zozozed, EchoCpfileAndTheScreenCallsThatOnlyLog) {
  Scratch s;
  EXPECT_EQ(run("e.sl",
                "echo(\"one\\n\", \">\", \"f.txt\"); echo(\"two\\n\", \">>\", \"f.txt\");\n"
                "echo(\"new\\n\", \">\", \"g.txt\"); echo(\"newer\\n\", \"w\", \"g.txt\");\n"
                "variable r = cpfile(\"f.txt\", \"f.txt\"); echo(string(r), \">\", \"same.txt\");\n"
                "r = cpfile(\"f.txt\", \"copy.txt\"); echo(string(r), \">\", \"copied.txt\");\n"
                "print(\"hello\"); beep(); Disable_Screen(1);\n"),
            0);
  EXPECT_EQ(s.read("f.txt"), "one\ntwo\n");
  EXPECT_EQ(s.read("g.txt"), "newer\n");
  // Copying a file onto itself gives 4 and, as the check of f.txt shows, leaves its contents
  // alone.
  EXPECT_EQ(s.read("same.txt"), "4");
  EXPECT_EQ(s.read("copied.txt"), "0");
  EXPECT_EQ(s.read("copy.txt"), "one\ntwo\n");
  const std::string log = s.read("sc.log");
  EXPECT_NE(log.find("print:hello\n"), std::string::npos) << log;
  EXPECT_NE(log.find("beep:-\n"), std::string::npos);
  EXPECT_NE(log.find("Disable_Screen:1\n"), std::string::npos);
  EXPECT_EQ(cpfile("/nonexistent/x", "y"), 1);
}

}  // namespace
