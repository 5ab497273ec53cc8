// Objects and lists through "C$PYTHON" in programs the runtime runs, with
// the shim loaded first by its path (a library of that name is then found
// as already loaded).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "kelmo/config.h"
#include "runtime/cblpython/pybind.h"
#include "runtime/lib/libprogtest.h"

// The interpreter is started once and never finalised: the leak checker of
// the children that ran it is told so.
extern "C" __attribute__((visibility("default"))) const char *__lsan_default_suppressions() { return "leak:libpython3.11.so\nleak:libpython2.7.so\n"; }

namespace {

using libprog::Outcome;
using libprog::Program;

// Runs p with the interpreter available, script as s.py, the log kept.
Outcome run_python(Program &p, const std::string &script, std::string *log) {
  // Results travel by files: the first callback fills the run's directory and environment, and the
  // second reads the log from the same directory, known to it as o.dir.
  return libprog::run(
      p,
      [script](const std::string &dir) {
        // RTLD_GLOBAL lets libraries loaded later resolve against the shim's symbols. Exit code 90
        // sets a failed load apart from the 0 and 255 that the tests expect.
        if (!dlopen(PYCOMPAT_LIBRARY, RTLD_NOW | RTLD_GLOBAL)) _exit(90);
        setenv("A_PYTHONHOME", "/usr", 1);
        // The log lies in the run's own directory, so the searches in a test see the lines of that
        // one run.
        setenv("A_PYTHONLOGFILE", (dir + "/py.log").c_str(), 1);
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // script is complete on disk before anything can run it.
        std::ofstream(dir + "/s.py") << script;
      },
      [log](const Outcome &o) {
        // If no log was written the stream yields nothing and *log becomes an empty string, which
        // then fails the searches for expected lines.
        std::ifstream in(o.dir + "/py.log");
        std::stringstream text;
        text << in.rdbuf();
        *log = text.str();
      });
}

// Each method serves one outcome: Counter(3, 4) starts n at 7, pair returns a tuple and three a
// list so that the two kinds can be told apart, and broken raises. The handle calls find these
// names in __main__, so the script has to run first.
const char kClasses[] =
    "greeting = 'hello'\n"
    "class Counter:\n"
    "    def __init__(self, a, b):\n"
    "        self.n = a + b\n"
    "    def add(self, k):\n"
    "        self.n += k\n"
    "    def total(self):\n"
    "        return self.n\n"
    "    def pair(self):\n"
    "        return (1, 2)\n"
    "    def three(self):\n"
    "        return [7, 8, 9]\n"
    "    def broken(self):\n"
    "        raise KeyError('nope')\n";

// Calls run in the order they are added and share their items, so a check sees the last value
// stored. TOTAL is written twice: first 3 + 4 + 5 = 12, visible afterwards only in the log, then
// 40 once SET has replaced n.
TEST(PythonObjects, ModulesInstancesMethodsAndAttributes) {
  Program p;
  p.text("SCR", "s.py");
  p.call_rc("C$PYTHON", {"#3", "SCR"}, "RUN");
  p.text("MAIN", "__main__");
  p.call_rc("C$PYTHON", {"#20", "MAIN"}, "HMAIN");
  p.text("GNAME", "greeting");
  // Ten dots make the padding visible: a stored "hello" has to replace all ten characters, leaving
  // five blanks behind it.
  p.text("GOT", "..........");
  p.call_rc("C$PYTHON", {"#24", "HMAIN", "GNAME", "GOT"}, "GET");
  p.text("CLS", "Counter");
  p.number("A3", 3);
  p.number("B4", 4);
  p.call_rc("C$PYTHON", {"#21", "HMAIN", "CLS", "A3", "B4"}, "HOBJ");
  p.text("MADD", "add");
  p.number("K5", 5);
  p.call_rc("C$PYTHON", {"#22", "HOBJ", "MADD", "K5"}, "INVOKE");
  p.text("MTOT", "total");
  p.number("TOTAL", 0);
  p.call_rc("C$PYTHON", {"#26", "HOBJ", "MTOT", "TOTAL"}, "RINVOKE");
  p.text("MPAIR", "pair");
  p.number("R1", 0);
  p.number("R2", 0);
  p.number("R3", 0);
  // pair returns a tuple where function 27 accepts only a list, so the call gives 3 although the
  // count of values would fit.
  p.call_rc("C$PYTHON", {"#27", "HOBJ", "MPAIR", "R1", "R2"}, "TUPLE");
  p.text("MTHREE", "three");
  // Three values for two receiving items is an error too, also 3. The next call adds R3, so the
  // counts agree and the items get 7, 8 and 9.
  p.call_rc("C$PYTHON", {"#27", "HOBJ", "MTHREE", "R1", "R2"}, "SHORT");
  p.call_rc("C$PYTHON", {"#27", "HOBJ", "MTHREE", "R1", "R2", "R3"}, "THREE");
  p.text("MBROKEN", "broken");
  p.call_rc("C$PYTHON", {"#22", "HOBJ", "MBROKEN"}, "BROKEN");
  p.text("ANAME", "n");
  p.number("FORTY", 40);
  // Sets n behind the methods' back; the call of total after it proves that the instance itself
  // changed and not a copy.
  p.call_rc("C$PYTHON", {"#25", "HOBJ", "ANAME", "FORTY"}, "SET");
  p.call_rc("C$PYTHON", {"#26", "HOBJ", "MTOT", "TOTAL"}, "AFTERSET");
  p.text("NONAME", "missing");
  p.text("KEPT", "kept");
  // This has to stay directly before the destroy call, whose expected return code is the -1 left
  // over from here.
  p.call_rc("C$PYTHON", {"#24", "HOBJ", "NONAME", "KEPT"}, "MISSING");
  p.call_rc("C$PYTHON", {"#23", "HOBJ"}, "DESTROY");
  std::string log;
  const Outcome o = run_python(p, kClasses, &log);
  ASSERT_EQ(o.code, 0) << o.err << log;
  EXPECT_EQ(o.number("RUN"), 0) << log;
  EXPECT_GT(o.number("HMAIN"), 0);
  // On success the get hands back the handle it was given, not 0; the set further down does the
  // same with HOBJ.
  EXPECT_EQ(o.number("GET"), o.number("HMAIN"));
  EXPECT_EQ(o.at("GOT", 10), "hello     ");
  EXPECT_GT(o.number("HOBJ"), 0);
  EXPECT_EQ(o.number("INVOKE"), 0);
  EXPECT_EQ(o.number("RINVOKE"), 0);
  EXPECT_EQ(o.number("TUPLE"), 3);
  EXPECT_EQ(o.number("SHORT"), 3);
  EXPECT_EQ(o.number("THREE"), 0);
  EXPECT_EQ(o.number("R1"), 7);
  EXPECT_EQ(o.number("R2"), 8);
  EXPECT_EQ(o.number("R3"), 9);
  // An exception raised inside the method gives 1 and a traceback in the log, and the run goes on
  // to the calls after it.
  EXPECT_EQ(o.number("BROKEN"), 1);
  EXPECT_EQ(o.number("SET"), o.number("HOBJ"));
  EXPECT_EQ(o.number("TOTAL"), 40);
  // A missing attribute gives -1 and leaves the receiving item as it was, which is why KEPT starts
  // with a recognisable text.
  EXPECT_EQ(o.number("MISSING"), -1);
  EXPECT_EQ(o.at("KEPT", 4), "kept");
  // Destroy leaves RETURN-CODE as the call before it left it.
  EXPECT_EQ(o.number("DESTROY"), -1);
  // These lines tell apart failures that share a return code: TUPLE and SHORT both give 3, but one
  // logs the bad type and the other the count, 2 against 3.
  for (const char *line : {"Found constructor parameter: 3", "C2P_Obj_RInvoke(): calling method: total",
                           "Call return value: 12", "C2P_Obj_MRInvoke(): Bad return type. Must be a list",
                           "C2P_Obj_MRInvoke(): Bad return values count. Cobol values: 2, Python values = 3",
                           "C2P_Obj_MRInvoke(): Converting 3 parameters...", "Call return value 2: 9",
                           "C2P_Obj_Invoke(): cannot call method. Check parameters", "*** Traceback"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line;
  }
  // The main module is not counted; the instance is, once.
  const size_t made = log.find("New instance created: <__main__.Counter object at ");
  // The next search starts at this position, so the test stops here if the line is absent.
  ASSERT_NE(made, std::string::npos) << log;
  EXPECT_NE(log.find(". Total references: 1\n", made), std::string::npos);
  const size_t gone = log.find("Instance destroyed: <__main__.Counter object at ");
  ASSERT_NE(gone, std::string::npos);
  // Searching from the destroy line onwards makes sure that the count of 0 belongs to the
  // destruction and not to something logged earlier.
  EXPECT_NE(log.find(". Total references: 0\n", gone), std::string::npos);
  EXPECT_EQ(log.find("New instance created: <module"), std::string::npos);
}

// A handle that was never given out, or a call short of arguments, is fatal to the program: it
// ends with 255 and a log line naming the function, instead of returning a code. Each case
// therefore needs a program and a run of its own.
TEST(PythonObjects, BadHandlesEndTheRun) {
  struct Case {
    std::vector<std::string> args;
    const char *line;
  } cases[] = {{{"#23", "ZERO"}, "C2P_Obj_Destroy(): bad instance handle"},
               {{"#22", "BOGUS", "NAME"}, "C2P_Obj_Invoke(): bad instance handle"},
               {{"#24", "BOGUS", "NAME", "NAME"}, "C2P_Obj_Get(): bad instance handle"},
               {{"#21", "BOGUS", "NAME"}, "C2P_Obj_New(): bad module handle"},
               {{"#14", "BOGUS"}, "C2P_List_Size(): bad list handle"},
               {{"#22"}, "C2P_Obj_Invoke(): Invalid args"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    Program p;
    p.number("ZERO", 0);
    // No object is created in these programs, so 12345 cannot match a live handle.
    p.number("BOGUS", 12345);
    p.text("NAME", "x");
    // No return code is kept, since the run is expected to end inside this call.
    p.call("C$PYTHON", c.args);
    std::string log;
    const Outcome o = run_python(p, "", &log);
    EXPECT_EQ(o.code, 255) << o.err;
    EXPECT_NE(log.find(c.line), std::string::npos) << log;
  }
}

// Indexes start at 0. The list goes from [first, 22], through a removal at 2 that changes nothing,
// to [22] after the removal at 0, so the later read of index 0 has to give 22.
TEST(PythonLists, NewAddGetRemoveSize) {
  Program p;
  p.call_rc("C$PYTHON", {"#10", "#0"}, "HL");
  p.text("V1", "first");
  p.number("V2", 22);
  p.call("C$PYTHON", {"#12", "HL", "V1"});
  p.call("C$PYTHON", {"#12", "HL", "V2"});
  p.call_rc("C$PYTHON", {"#14", "HL"}, "SIZE");
  p.text("OUT", "..........");
  p.call_rc("C$PYTHON", {"#11", "HL", "#0", "OUT"}, "GET0");
  // Index 2 equals the size of 2, one past the last element; SIZEAFTER, taken before the next
  // removal, shows that both elements are still there.
  p.call("C$PYTHON", {"#13", "HL", "#2"});
  p.call_rc("C$PYTHON", {"#14", "HL"}, "SIZEAFTER");
  p.call("C$PYTHON", {"#13", "HL", "#0"});
  p.number("FIRST", 0);
  p.call_rc("C$PYTHON", {"#11", "HL", "#0", "FIRST"}, "GETAFTER");
  // A list created with size 3 already has its slots, filled with None; reading slot 1 into text
  // gives the word None padded with blanks.
  p.call_rc("C$PYTHON", {"#10", "#3"}, "H3");
  p.text("SLOT", "..........");
  p.call_rc("C$PYTHON", {"#11", "H3", "#1", "SLOT"}, "GETSLOT");
  p.text("OUTSIDE", "unchanged.");
  // Index 7 lies outside the three slots: the call gives -1 and the receiving item keeps its text.
  p.call_rc("C$PYTHON", {"#11", "H3", "#7", "OUTSIDE"}, "GET7");
  std::string log;
  const Outcome o = run_python(p, "", &log);
  ASSERT_EQ(o.code, 0) << o.err << log;
  EXPECT_GT(o.number("HL"), 0);
  EXPECT_EQ(o.number("SIZE"), 2);
  EXPECT_EQ(o.number("GET0"), 0);
  EXPECT_EQ(o.at("OUT", 10), "first     ");
  EXPECT_EQ(o.number("SIZEAFTER"), 2) << "an index equal to the size removes nothing";
  EXPECT_EQ(o.number("FIRST"), 22);
  EXPECT_EQ(o.at("SLOT", 10), "None      ");
  EXPECT_EQ(o.number("GET7"), -1);
  EXPECT_EQ(o.at("OUTSIDE", 10), "unchanged.");
  // Lists are not counted as instances.
  EXPECT_EQ(log.find("New instance created"), std::string::npos) << log;
}

// The embedding entry: a NUL-separated command line whose first word is
// the script, which sees the words as its argument vector.
TEST(PythonScript, CommandLineRunsTheScript) {
  // The program has no calls of its own; the entry is called straight from the first callback
  // below.
  Program p;
  std::string log;
  const Outcome o = libprog::run(
      p,
      [](const std::string &dir) {
        if (!dlopen(PYCOMPAT_LIBRARY, RTLD_NOW | RTLD_GLOBAL)) _exit(90);
        setenv("A_PYTHONHOME", "/usr", 1);
        setenv("A_PYTHONLOGFILE", (dir + "/py.log").c_str(), 1);
        // The script writes down its arguments without the first word, whose path differs from run
        // to run.
        std::ofstream(dir + "/a.py") << "import sys\nopen('" << dir << "/argv.txt', 'w').write(repr(sys.argv[1:]))\n";
        std::string line = dir + "/a.py";
        // The explicit length of 16 is needed because the text starts with a NUL, at which a plain
        // C string would end. It counts 1 + 3 + 1 + 9 + 2: the separators, the two words and the
        // closing pair of NULs.
        line += std::string("\0one\0two words\0\0", 16);
        ArgumentDescriptor arg{};
        arg.a_address = reinterpret_cast<unsigned char *>(line.data());
        arg.a_size = static_cast<int64_t>(line.size());
        arg.a_type = Alphanum;
        const int r = c_python_PYSCRIPT("PYSCRIPT", 1, &arg);
        // Both the entry's result and the runtime's return code are recorded, since the entry
        // could set one without the other.
        std::ofstream(dir + "/result.txt") << r << ' ' << *Astdlib_return_code();
      },
      [&log](const Outcome &o) {
        // The order matters: the check below compares the first two fields, arguments and result,
        // and leaves the log, whose content varies, as the last one.
        for (const char *file : {"/argv.txt", "/result.txt", "/py.log"}) {
          std::stringstream text;
          text << std::ifstream(o.dir + file).rdbuf();
          log += text.str() + "|";
        }
      });
  // The inner find gives the first bar and the outer one the second, so the substring is exactly
  // the first two fields.
  EXPECT_EQ(log.substr(0, log.find("|", log.find("|") + 1)), "['one', 'two words']|0 0") << log;
  EXPECT_NE(log.find("PYSCRIPT(): name='PYSCRIPT'"), std::string::npos);
  // The log shows the separating NULs as blanks, and the quote directly after the last word shows
  // that the closing NULs are dropped.
  EXPECT_NE(log.find("/a.py one two words'"), std::string::npos);
}

// The portal's configuration folder under VELNORIA_FSDIR, only when it is
// there; this test program's own folder is no portal's.
TEST(PythonPortal, ConfigurationFolder) {
  Program p;
  std::string got;
  libprog::run(
      p,
      [](const std::string &dir) {
        std::string found;
        char buffer[4096];
        mkdir((dir + "/fs").c_str(), 0755);
        // Set before the first lookup, because a value given later would not be read any more.
        ACSetValueString("VELNORIA_FSDIR", 0, (dir + "/fs").c_str());
        for (bool present : {false, true}) {
          // The variable is read once; the folder is looked for each time.
          if (present) mkdir((dir + "/fs/_conf").c_str(), 0755);
          const int n = _c2p_get_velnoria_path_conf(buffer, sizeof buffer);
          // The result has to be the length of the path, or 0 when there is no folder. The run's
          // directory is cut off the front so that the expected text is the same on every run.
          found += std::string(n && n != static_cast<int>(strlen(buffer)) ? "bad length " : "") +
                   (n ? std::string(buffer).substr(dir.size()) : "none") + ";";
        }
        std::ofstream(dir + "/found.txt") << found;
      },
      [&got](const Outcome &o) {
        std::stringstream text;
        text << std::ifstream(o.dir + "/found.txt").rdbuf();
        got = text.str();
      });
  EXPECT_EQ(got, "none;/fs/_conf;");
}

// Values back from a script into items of each class, with the warnings
// where the kinds differ.
TEST(PythonValues, IntoItemsOfEachClass) {
  // The arguments after the script are pairs, the name of a script variable and then the item that
  // receives its value once the script has run.
  Program p;
  p.text("SCR", "s.py");
  struct Pair {
    const char *name;
    bool text;
  };
  const Pair pairs[] = {{"TB", true}, {"NB", false}, {"NF", false}, {"NS", false},
                        {"ND", false}, {"TN", true}, {"TO", true}, {"TU", true}};
  std::vector<std::string> args = {"#3", "SCR"};
  for (const Pair &pr : pairs) {
    args.push_back(p.text(std::string("N-") + pr.name, pr.name));
    // The fillers, dots and -9, equal none of the expected values, so an item that was never
    // written cannot pass its check.
    args.push_back(pr.text ? p.text(pr.name, "........") : p.number(pr.name, -9));
  }
  // Eight raw bytes, read back below as a native double.
  p.add("FF", std::string(8, '\0'), 27);
  args.push_back(p.text("N-FF", "FF"));
  args.push_back("FF");
  p.call_rc("C$PYTHON", args, "RC");
  std::string log;
  const Outcome o = run_python(p,
                               "import decimal\n"
                               "class Shown:\n"
                               "    def __str__(self):\n"
                               "        return 'shown'\n"
                               "TB = True\nNB = True\nNF = 2.0\nNS = '12'\nND = decimal.Decimal('3.0')\n"
                               "TN = None\nTO = Shown()\nTU = 'h\\u00e9'\nFF = 2.5\n",
                               &log);
  ASSERT_EQ(o.code, 0) << o.err << log;
  EXPECT_EQ(o.number("RC"), 0) << log;
  EXPECT_EQ(o.number("NB"), 1);
  EXPECT_EQ(o.number("NF"), 2);
  // Text goes into a numeric item as its characters, after the warning.
  EXPECT_EQ(o.at("NS", 4), "12  ");
  EXPECT_EQ(o.number("ND"), 3);
  EXPECT_EQ(o.at("TN", 8), "None    ");
  EXPECT_EQ(o.at("TO", 8), "shown   ");
  // The accented letter takes two bytes in UTF-8, so the text fills three of the eight bytes and
  // five blanks follow.
  EXPECT_EQ(o.at("TU", 8), "h\xc3\xa9     ");
  double ff;
  // The bytes are copied because the text buffer need not be aligned for a double. 2.5 has an
  // exact binary form, so plain equality is enough.
  memcpy(&ff, o.at("FF", 8).data(), 8);
  EXPECT_EQ(ff, 2.5);
  for (const char *warning : {"(INT)", "(DOUBLE)", "(STRING)", "(DECIMAL)"})
    EXPECT_NE(log.find(std::string("BAD PARAMETER: Cobol type differs Python type ") + warning), std::string::npos)
        << warning << "\n" << log;
  EXPECT_EQ(log.find("(LONG)"), std::string::npos);
}

// With A_PYTHONVIASCD on and a portal whose service cannot be reached, a
// pair whose value holds a live handle still runs in the process; a plain
// value goes to the service, whose failure gives -4, not a success.
TEST(PythonService, ALiveHandleAmongTheValuesRunsInProcess) {
  Program p;
  p.add("H", std::string(4, '\0'), 17);
  p.text("SCR", "s.py");
  p.text("NM", "V");
  p.text("X", "x");
  // The return code of this call is the module's handle and lands in H, so the next call passes a
  // live handle as its value.
  p.call_rc("C$PYTHON", {"#20", "=os"}, "H");
  p.call_rc("C$PYTHON", {"#3", "SCR", "NM", "H"}, "RCH");
  p.call_rc("C$PYTHON", {"#3", "SCR", "NM", "X"}, "RCX");
  std::string log;
  const Outcome o = libprog::run(
      p,
      [](const std::string &dir) {
        if (!dlopen(PYCOMPAT_LIBRARY, RTLD_NOW | RTLD_GLOBAL)) _exit(90);
        setenv("A_PYTHONHOME", "/usr", 1);
        setenv("A_PYTHONLOGFILE", (dir + "/py.log").c_str(), 1);
        setenv("A_PYTHONVIASCD", "1", 1);
        mkdir((dir + "/fs").c_str(), 0755);
        mkdir((dir + "/fs/_conf").c_str(), 0755);
        ACSetValueString("VELNORIA_FSDIR", 0, (dir + "/fs").c_str());
        // Port 1 on the loopback address: nothing listens there.
        std::ofstream(dir + "/fs/_conf/scd.xml") << "<porta>1</porta>\n";
        std::ofstream(dir + "/fs/_conf/install_velnoria.xml") << "<uid>u</uid>\n";
        // Append mode adds one line for each run of the script, so a second run in the process
        // would show as a second line.
        std::ofstream(dir + "/s.py") << "open('ran.txt', 'a').write('ran\\n')\n";
      },
      [&log](const Outcome &o) {
        std::stringstream text;
        // The label marks where the log ends and the script's own output starts; the checks on the
        // number of runs rely on it.
        text << std::ifstream(o.dir + "/py.log").rdbuf() << "ran.txt:" << std::ifstream(o.dir + "/ran.txt").rdbuf();
        log = text.str();
      });
  ASSERT_EQ(o.code, 0) << o.err << log;
  EXPECT_EQ(o.number("RCH"), 0) << log;
  // The failed call reports -4 but does not end the program, whose exit code is still 0.
  EXPECT_EQ(o.number("RCX"), -4) << log;
  EXPECT_NE(log.find("C2P_Call: NOSCD, isrun=0"), std::string::npos) << log;
  EXPECT_NE(log.find("C2P_Call: SCD client error 4001: Error: initializing socket/sending data"), std::string::npos)
      << log;
  EXPECT_NE(log.find("ran.txt:ran\n"), std::string::npos) << log;
  // One line in the file is the run with the handle; a second would mean that the failed service
  // call had fallen back to the process.
  EXPECT_EQ(log.find("ran\nran"), std::string::npos) << "the service's run ran in the process too";
}

}  // namespace
