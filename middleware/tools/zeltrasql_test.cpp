// ZELTRAsql run as a program against the real ZLR4 and ODS4: what a user
// sees for queries, writes, parameters, commands and errors.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "middleware/client/internal/testhome.h"

namespace {

class Tool : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    home_ = qmc_test::make_home(&why);
    ASSERT_FALSE(home_.empty()) << why;
  }
  void TearDown() override {
    if (!home_.empty()) std::system(("rm -rf '" + home_ + "'").c_str());
  }
  // Runs the tool with /z and the given input; returns its output and sets
  // status_ to its exit code.
  std::string run(const std::string &input, const std::string &args = "") {
    const std::string in = home_ + "/input";
    std::ofstream(in) << input;
    const std::string cmd = "cd '" + home_ + "' && '" ZELTRASQL_BIN "' /z " + args + " < '" + in + "' 2>&1";
    FILE *p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int st = pclose(p);
    status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
  }
  std::string home_;
  int status_ = -1;
};

constexpr const char *kConnect = "/c OSTRIVA:bob/x/KELDRA:custds\n";
constexpr const char *kPrompt = "SQL (/? for help) ==> ";

TEST_F(Tool, QueryListing) {
  const std::string out =
      run(std::string(kConnect) + "select CUST_NO, NAME from CUSTOMER where CUST_NO < 300;\n/q\n");
  EXPECT_EQ(status_, 0);
  const std::string want = std::string(kPrompt) + kPrompt +
                           " CUST_NO NAME                \n"
                           " ------- --------------------\n"
                           "     100 ADAMS               \n"
                           "     200 BAKER               \n"
                           "\n" +
                           kPrompt;
  EXPECT_EQ(out, want);
}

TEST_F(Tool, GatheringParametersNullsAndErrors) {
  struct Case {
    const char *input;
    const char *want;  // a part of the output
  };
  const Case kCases[] = {
      // Split over two lines: runs once.
      {"select CUST_NO from CUSTOMER\nwhere CUST_NO = 200\n;\n", "CUST_NO\n -------\n     200\n\nSQL"},
      {"/p 0 N 200\nselect NAME from CUSTOMER where CUST_NO = ?;\n", " BAKER               \n\n"},
      {"/n NULL\n/p 0 C\nselect CUST_NO, ? from CUSTOMER where CUST_NO = 100;\n", "     100 NULL"},
      // A decimal column shows its declared places (BALANCE has 2).
      {"select BALANCE from CUSTOMER where CUST_NO = 200;\n", " 74.50\n"},
      {"select BALANCE from CUSTOMER where CUST_NO = 400;\n", " 149.00\n"},
      {"selct nothing;\n", "selct nothing\n***** ERROR: "},
      {"/w\n", "***** ERROR: Unknown command\n"},
      {"/x z\n", "***** ERROR: Invalid transaction command\n"},
      {"/l x\n", "***** ERROR: Invalid integer\n"},
      {"/p 350 C x\n", "***** ERROR: Parameter number out of range\n"},
      {"/p 0 B abc\n", "***** ERROR: Invalid HEX data\n"},
      {"/p 0 I x1\n", "***** ERROR: Invalid INTEGER\n"},
      {"/p 0 Q 1\n", "***** ERROR: Invalid datatype\n"},
      {"/p x\n", "***** ERROR: Invalid parameter option\n"},
      {"/v x\n", "***** ERROR: Expected 'n' or 'y'\n"},
      {"/f z\n", "***** ERROR: Unknown output file command\n"},
      {"/r /nonexistent/file\n", "***** ERROR: Cannot open file '/nonexistent/file'\n"},
      {"/v y\ndelete from CUSTOMER where CUST_NO = 2500;\n", "Done. Rows processed: 1\n"},
      {"/o x\n", "***** ERROR: Invalid integer\n"},
      {"/s x\n", "***** ERROR: Invalid integer\n"},
      {"/d t CUSTOMER\n", "Database request block. (QDB)\n"},
      {"/b\n", "Database request block. (QDB)\n"},
      // /c again releases first, then connects anew.
      {"/c OSTRIVA:bob/x/KELDRA:custds\nselect CUST_NO from CUSTOMER where CUST_NO = 100;\n", "     100\n"},
      {"/c nodriver\n", "***** ERROR: NODRV: No DB driver linked\n"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.input);
    const std::string out = run(std::string(kConnect) + c.input);
    EXPECT_EQ(status_, 0);
    EXPECT_NE(out.find(c.want), std::string::npos) << out;
  }
}

TEST_F(Tool, HelpArgumentsAndLongStatements) {
  std::string out = run("/?\n");
  EXPECT_NE(out.find("\nInput is read 'line at a time'."), std::string::npos) << out;
  EXPECT_NE(out.find("/q                        Quit session and exit.\n\n"), std::string::npos);
  // Arguments are input lines before standard input.
  out = run("", "'/n none' '/c OSTRIVA:bob/x/KELDRA:custds' 'select CUST_NO from CUSTOMER where CUST_NO = 100;'");
  EXPECT_NE(out.find("     100\n"), std::string::npos) << out;
  // A statement over the buffer is refused and not sent.
  out = run(std::string(kConnect) + "select '" + std::string(40010, 'a') + "' from CUSTOMER;\n");
  EXPECT_NE(out.find("***** ERROR: Statement longer than 39999 bytes not sent"), std::string::npos) << out.substr(0, 300);
  // The banner without /z.
  const std::string cmd = "echo /q | '" ZELTRASQL_BIN "' 2>&1";
  FILE *p = popen(cmd.c_str(), "r");
  char buf[512] = {0};
  const size_t n = std::fread(buf, 1, sizeof buf - 1, p);
  pclose(p);
  EXPECT_NE(std::string(buf, n).find("ZELTRAsql - Simple Interactive SQL."), std::string::npos) << buf;
}

TEST_F(Tool, WritesTransactionsAndTables) {
  // An INSERT shows in a SELECT and in the COBOL program's view of the file.
  std::string out = run(std::string(kConnect) +
                        "insert into CUSTOMER (CUST_NO, NAME, CITY) values (2600, 'ZED', 'OSLO');\n"
                        "select NAME from CUSTOMER where CUST_NO = 2600;\n");
  EXPECT_NE(out.find(" ZED                 \n"), std::string::npos) << out;
  EXPECT_EQ(qmc_test::keldra_record(home_, "customer", "002600").substr(0, 9), "002600ZED");
  // A duplicate key.
  out = run(std::string(kConnect) + "insert into CUSTOMER (CUST_NO, NAME) values (2600, 'AGAIN');\n");
  EXPECT_NE(out.find("***** ERROR: KELDRA: Cannot insert into 'CUSTOMER',Duplicate key"), std::string::npos) << out;
  // Rolled back inside a transaction: no row.
  out = run(std::string(kConnect) + "/o 11 0\n/x cu\ninsert into CUSTOMER (CUST_NO, NAME) values (2700, 'GONE');\n"
                                    "/x r\n/n NONE\nselect count(*) from CUSTOMER where CUST_NO = 2700;\n");
  EXPECT_NE(out.find(" 0\n"), std::string::npos) << out;
  EXPECT_EQ(qmc_test::keldra_record(home_, "customer", "002700"), "");
  // DELETE removes the record.
  out = run(std::string(kConnect) + "delete from CUSTOMER where CUST_NO = 2600;\n");
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
  EXPECT_EQ(qmc_test::keldra_record(home_, "customer", "002600"), "");
  // A table made, written, read and dropped.
  out = run(std::string(kConnect) + "CREATE TABLE T2 (A INT, B CHAR(10));\ninsert into T2 values (7, 'seven');\n"
                                    "select A, B from T2;\n");
  EXPECT_NE(out.find("seven"), std::string::npos) << out;
  std::ifstream made(home_ + "/data/BOB%T2");
  EXPECT_TRUE(made.good());
  out = run(std::string(kConnect) + "DROP TABLE T2;\nselect A from T2;\n");
  EXPECT_NE(out.find("***** ERROR: "), std::string::npos) << out;
  std::ifstream gone(home_ + "/data/BOB%T2");
  EXPECT_FALSE(gone.good());
}

}  // namespace

namespace {

std::string slurp(const std::string &path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST_F(Tool, CallLogWithoutPasswords) {
  setenv("ZELTRA_API_LOGFILE", (home_ + "/q").c_str(), 1);
  setenv("ZELTRA_API_LOGOPTS", "sql+time", 1);
  run(std::string(kConnect) +
      "GRANT CONNECT TO BOB IDENTIFIED BY secretpw;\nSET PASSWORD oldpw newpw;\n"
      "/p 0 N 200\nselect NAME from CUSTOMER where CUST_NO = ?;\n/q\n");
  const std::string log = slurp(home_ + "/q.log");
  const std::string sql = slurp(home_ + "/q.sql");
  EXPECT_EQ(log.rfind("\nCreated: ", 0), 0u) << log;
  EXPECT_NE(log.find("OPEN       cur:  0, "), std::string::npos) << log;
  EXPECT_NE(log.find("\nselect NAME from CUSTOMER where CUST_NO = ?\n"), std::string::npos) << log;
  EXPECT_NE(log.find("time: "), std::string::npos);
  EXPECT_NE(log.find("----------------------------------- Summary\nFunction   Calls Errors  Total time\n"),
            std::string::npos);
  EXPECT_NE(log.find("IDENTIFIED BY ********"), std::string::npos) << log;
  EXPECT_NE(sql.find("#\n# Created: "), std::string::npos) << sql;
  EXPECT_NE(sql.find("/p\n/p0 n 200\nselect NAME from CUSTOMER where CUST_NO = ?;\n"), std::string::npos) << sql;
  for (const char *secret : {"secretpw", "oldpw", "newpw", "bob/x"}) {
    SCOPED_TRACE(secret);
    EXPECT_EQ(log.find(secret), std::string::npos);
    EXPECT_EQ(sql.find(secret), std::string::npos);
  }
}

TEST_F(Tool, RecordedRunPlaysWithoutEngine) {
  const std::string input = std::string(kConnect) + "select CUST_NO, NAME from CUSTOMER where CUST_NO < 400;\n"
                                                    "selct wrong;\n/q\n";
  setenv("ZELTRA_API_LOGFILE", (home_ + "/rec").c_str(), 1);
  setenv("ZELTRA_API_LOGOPTS", "record", 1);
  const std::string live = run(input);
  EXPECT_NE(live.find("     300 CLARK"), std::string::npos) << live;
  // Without the catalog the engine could answer nothing: the replies come
  // from the record file.
  ASSERT_EQ(std::system(("rm -rf '" + home_ + "/cat' '" + home_ + "/data'").c_str()), 0);
  setenv("ZELTRA_API_LOGOPTS", "play", 1);
  EXPECT_EQ(run(input), live);
  // A record file that runs out.
  std::ofstream(home_ + "/rec.vdf", std::ios::trunc) << "short";
  const std::string broken = run(input);
  EXPECT_NE(broken.find("***** ERROR: Cannot read RECORDed file"), std::string::npos) << broken;
}

}  // namespace

namespace {

// The one file the pattern names.
std::string slurp_glob(const std::string &pattern) {
  FILE *p = popen(("ls " + pattern + " 2>/dev/null | head -1").c_str(), "r");
  char name[1024] = {0};
  if (!std::fgets(name, sizeof name, p)) name[0] = '\0';
  pclose(p);
  std::string n = name;
  if (!n.empty() && n.back() == '\n') n.pop_back();
  return slurp(n);
}

TEST_F(Tool, LogModes) {
  struct Case {
    const char *opts;
    const char *want;     // in the trace
    const char *not_want; // never in the trace
  };
  const Case kCases[] = {
      // ERROR: the failed EXEC is reported, the successful calls are not.
      // (CONNECT's reply set bit 0 of OPT.)
      {"error", "fnc: EXEC, cur: -1, opt: 1, pdl: 0, pbl: 0, sbl: 11\nselct wrong\n", "OPEN       cur"},
      {"error", "ret: 2, dec: ", "fnc: OPEN"},
      // FULL: CONNECT is dumped with SBL 0.
      {"full", "FNC: CONNECT\n", "bob/x"},
      {"full", "\n***** Returning from DB *****\n\n", "KELDRA:custds"},
      // MULTI: files of the block's own, given back with the block.
      {"multi+error", "fnc: EXEC, cur: -1", "OPEN       cur"},
      // Brief without options: one line a call, the statement behind it.
      {"", "EXEC       cur: -1, opt:  1, sbl:  11, pdl:  0, pbl:    0, ret: 2(-22)\nselct wrong\n", "bob/x"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.opts) + " " + c.want);
    setenv("ZELTRA_API_LOGFILE", (home_ + "/m").c_str(), 1);
    if (*c.opts)
      setenv("ZELTRA_API_LOGOPTS", c.opts, 1);
    else
      unsetenv("ZELTRA_API_LOGOPTS");
    std::system(("rm -f '" + home_ + "'/m*.log").c_str());
    run(std::string(kConnect) + "select CUST_NO from CUSTOMER where CUST_NO = 100;\nselct wrong;\n/q\n");
    EXPECT_EQ(status_, 0);
    const std::string log = slurp_glob(home_ + "/m*.log");
    EXPECT_NE(log.find(c.want), std::string::npos) << log;
    EXPECT_EQ(log.find(c.not_want), std::string::npos) << log;
  }
}

TEST_F(Tool, OutputAndRunFiles) {
  std::ofstream(home_ + "/script") << "/v y\nselect CUST_NO from CUSTOMER where CUST_NO = 100;\n";
  const std::string out = run(std::string(kConnect) + "/fwout.txt\n/r script\n/f c\n/f w spaced\n/f c\n/q\n");
  const std::string file = slurp(home_ + "/out.txt");
  // The run file's statement is echoed when verbose, then "Done." after
  // the OPEN and before each FETCH.
  EXPECT_NE(file.find("select CUST_NO from CUSTOMER where CUST_NO = 100\nDone.\n CUST_NO\n -------\nDone.\n     100\nDone.\n\n"),
            std::string::npos)
      << file;
  EXPECT_EQ(out.find("CUST_NO"), std::string::npos) << out;
  // The name begins right after the letter: here with a blank.
  std::ifstream spaced(home_ + "/ spaced");
  EXPECT_TRUE(spaced.good());
}

}  // namespace

namespace {

// The record file as a machine of the other byte order writes it: the
// numbers of each reply and of its column descriptions swapped.
bool flip_records(const std::string &path) {
  std::string b = slurp(path);
  size_t at = 0;
  auto get = [&b](size_t p, int n) {
    unsigned v = 0;
    std::memcpy(&v, b.data() + p, static_cast<size_t>(n));
    return static_cast<int>(n == 2 ? static_cast<short>(v) : static_cast<int>(v));
  };
  auto swap = [&b](size_t p, int n) { std::reverse(b.begin() + static_cast<long>(p), b.begin() + static_cast<long>(p) + n); };
  while (at + 20 <= b.size()) {
    const int nco = get(at + 4, 2), msl = get(at + 6, 2), rbl = get(at + 16, 4);
    if (msl < 0 || rbl < 0 || at + 20 + msl + rbl > b.size()) return false;
    for (int i = 0; i < 8; i += 2) swap(at + i, 2);
    for (int i = 8; i < 20; i += 4) swap(at + i, 4);
    const size_t res = at + 20 + static_cast<size_t>(msl);
    if (nco > 0 && rbl >= nco * 10)
      for (int i = 0; i < nco; ++i) {
        swap(res + 10 * i + 2, 2);
        swap(res + 10 * i + 4, 2);
      }
    at = res + static_cast<size_t>(rbl);
  }
  std::ofstream(path, std::ios::trunc | std::ios::binary) << b;
  return at == b.size();
}

TEST_F(Tool, FlippedRecordPlays) {
  const std::string input = std::string(kConnect) + "select CUST_NO, NAME from CUSTOMER where CUST_NO < 300;\n/q\n";
  setenv("ZELTRA_API_LOGFILE", (home_ + "/f").c_str(), 1);
  setenv("ZELTRA_API_LOGOPTS", "record", 1);
  const std::string live = run(input);
  ASSERT_TRUE(flip_records(home_ + "/f.vdf"));
  setenv("ZELTRA_API_LOGOPTS", "play+flip", 1);
  EXPECT_EQ(run(input), live);
}

}  // namespace

namespace {

TEST_F(Tool, PagingAtTerminalOnly) {
  const std::string input = std::string(kConnect) + "/l 1\nselect CUST_NO from CUSTOMER where CUST_NO < 400;\nx\nq\n/q\n";
  const std::string prompt = "Q to quit, any other key to continue ";
  // Through a pipe: no prompt, every row.
  std::string out = run(input);
  EXPECT_EQ(out.find(prompt), std::string::npos) << out;
  EXPECT_NE(out.find("     300"), std::string::npos) << out;
  // At a terminal (script gives the tool one): a prompt after every row;
  // "x" goes on, "q" stops the listing before the third row.
  const std::string in = home_ + "/tty-input";
  std::ofstream(in) << input;
  const std::string cmd = "cd '" + home_ + "' && (sleep 1; cat '" + in + "') | timeout 60 script -qec '" ZELTRASQL_BIN
                          " /z' /dev/null 2>&1";
  FILE *p = popen(cmd.c_str(), "r");
  out.clear();
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  if (out.find("SQL (/? for help)") == std::string::npos) GTEST_SKIP() << "no terminal to be had: " << out;
  size_t first = out.find(prompt);
  ASSERT_NE(first, std::string::npos) << out;
  EXPECT_NE(out.find(prompt, first + 1), std::string::npos) << out;
  EXPECT_NE(out.find("     200"), std::string::npos) << out;
  EXPECT_EQ(out.find("     300"), std::string::npos) << out;
}

}  // namespace
