// The $SQL routines run by assembled programs through the runtime, against
// our bridge library and a fresh SQLite file in a temporary directory.
#include "runtime/lib/sqlbridge.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include "kelmo/errout.h"
#include "runtime/internal/libcall.h"
#include "runtime/lib/libprogtest.h"

namespace {

using libprog::Outcome;
using libprog::Program;
using cobexec::testing::read_file;
using libprog::run_in;
using libprog::Snap;
using cobexec::testing::TempDir;

// The bridge records its calls here.
std::string log_of(const TempDir &dir) { return dir.path() + "/bridge.log"; }

// Returns the set-up step that run_in applies before the program runs. The closure holds dir by
// reference, so the TempDir must outlive the run, while env is copied into it. Without the log
// path calls() would have nothing to read, and the checks on trace text in o.err rely on the trace
// level set here.
std::function<void(ProgramRecord *)> with(const TempDir &dir, std::map<std::string, std::string> env = {}) {
  return [&dir, env](ProgramRecord *) {
    setenv("ORXPSQL_LOG", log_of(dir).c_str(), 1);
    for (const auto &[k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    f_trace = 10;
  };
}

// Splits at newlines: "a\nb\n" and "a\nb" both give {"a", "b"}, and an empty text gives no
// elements. A blank line in the middle is kept as an empty string.
std::vector<std::string> lines(const std::string &text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    const size_t nl = text.find('\n', at);
    out.push_back(text.substr(at, nl == std::string::npos ? std::string::npos : nl - at));
    if (nl == std::string::npos) break;
    at = nl + 1;
  }
  return out;
}

// The bridge's log lines that start with prefix.
std::vector<std::string> calls(const TempDir &dir, const std::string &prefix) {
  std::vector<std::string> out;
  // rfind with position 0 can match only at the start, so this is a prefix test. Callers pass the
  // name with its "|", which keeps a longer name with the same beginning from matching.
  for (const std::string &l : lines(read_file(log_of(dir))))
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

// The p.call and p.snap lines only assemble a program; nothing runs until run_in. The snapshots
// come back in the order they were placed, so adding or moving a p.snap means changing the
// expected vector too. In each Snap the second number is the status word and the third the
// condition that failures raise.
TEST(SqlRoutines, CreateInsertCommitFetchInOrderToEndOfRecords) {
  TempDir dir;
  Program p;
  const std::string db = p.text(dir.path() + "/shop.db");
  const std::string zero = p.text("0"), one = p.text("1"), two = p.text("2");
  // The result set item starts at 99, a value no check expects, so the 0 read at the end must have
  // been written by the run. binds and nobinds are the last argument of $SQLEXEC and say whether
  // the bound values go with the statement.
  const std::string rs = p.number(99), binds = p.number(1), nobinds = p.number(0), next = p.number(1);
  // Bind indexes count from 0 but fetch columns count from 1, hence two pairs of numbers for the
  // same two fields.
  const std::string col1 = p.number(1), col2 = p.number(2), idx0 = p.number(0), idx1 = p.number(1);
  p.call("$SQLOPEN", {db});
  p.call("$SQLEXEC", {p.text("CREATE TABLE item (id INTEGER, name TEXT)"), rs, nobinds});
  p.snap();
  p.call("$SQLBEGIN", {});
  const std::string insert = p.text("INSERT INTO item VALUES (?, ?)");
  // Inserted in descending order, so that reading 001 first shows the ORDER BY at work and not the
  // order of insertion. The trailing spaces fill the five-character name.
  const std::pair<const char *, const char *> rows[] = {{"002", "two  "}, {"001", "one  "}};
  for (const auto &[id, name] : rows) {
    // A bind set is opened with "0", filled with one "1" call per value and closed with "2" before
    // the $SQLEXEC that uses it. Each row needs a new set.
    p.call("$SQLBIND", {zero});
    p.call("$SQLBIND", {one, p.text("ID"), p.add("V" + std::string(id), id, 16, 3), idx0});
    p.call("$SQLBIND", {one, p.text("NAME"), p.text(name), idx1});
    p.call("$SQLBIND", {two});
    p.call("$SQLEXEC", {insert, rs, binds});
  }
  p.call("$SQLCOMMIT", {});
  p.snap();
  p.call("$SQLEXEC", {p.text("SELECT id, name FROM item ORDER BY id"), rs, nobinds});
  p.snap();
  p.call("$SQLFETCH", {zero, next, rs});
  // One pass more than there are rows. The opening "0" call stays outside the loop: asking for the
  // same two columns again gives the next row, and the third pass meets the end of the records.
  for (int row = 1; row <= 3; ++row) {
    const std::string r = std::to_string(row);
    p.call("$SQLFETCH", {one, p.text("ID"), p.add("ID" + r, "000", 16, 3), col1});
    // The target starts as "#####" so that a fetched name can be told from an untouched item.
    p.call("$SQLFETCH", {one, p.text("NAME"), p.add("NAME" + r, "#####", 10), col2});
    p.snap();
  }
  p.call("$SQLFETCH", {two});
  p.snap();
  p.call("$SQLCLEAR", {rs});
  p.call("$SQLCLOSE", {});
  p.snap();
  const Outcome o = run_in(p, dir.path(), with(dir));
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.snaps, (std::vector<Snap>{{0, 4, 0},    // CREATE: no result set
                                        {0, 0, 0},    // COMMIT
                                        {0, 3, 0},    // SELECT: a result set
                                        {0, 0, 0},    // row 1 (the status word is 0 until DONE)
                                        {0, 0, 0},    // row 2
                                        {0, 0, 0},    // no row 3
                                        {0, 2, 0},    // DONE: end of records
                                        {0, 0, 0}}));
  EXPECT_EQ(o.at("ID1", 3), "001");
  EXPECT_EQ(o.at("NAME1", 5), "one  ");
  EXPECT_EQ(o.at("ID2", 3), "002");
  EXPECT_EQ(o.at("NAME2", 5), "two  ");
  EXPECT_EQ(o.at("ID3", 3), "000");  // nothing is moved at the end
  EXPECT_EQ(o.number(rs), 0);
  // One CREATE, two INSERTs and one SELECT make four. Begin and commit do not count here, as they
  // are not logged as CblExec.
  EXPECT_EQ(calls(dir, "CblExec|").size(), 4u);
  EXPECT_NE(o.err.find("] fetch ITEM: End-Of-Records"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("[c_sql_fetch     :"), std::string::npos) << o.err;
}

// The bridge's name, and what happens when it cannot be loaded.
TEST(SqlRoutines, LibraryBinding) {
  struct Case {
    const char *library;  // SQL_ORXLIB, null: unset
    int32_t status;
  };
  const Case kCases[] = {
      {nullptr, 0},
      {"", 0},                       // empty: the default name
      {"liborxpsql.so", 0},
      {"/nonexistent/libnone.so", -1},
      {"libz.so.1", -1},             // a library without the entry points
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.library ? c.library : "(unset)");
    TempDir dir;
    Program p;
    p.call("$SQLOPEN", {p.text(dir.path() + "/x.db")});
    p.snap();
    p.call("$SQLCLOSE", {});
    p.snap();
    // A null library must remove the variable, not just skip setting it, or a value from the
    // surrounding environment would decide the case.
    const Outcome o = run_in(p, dir.path(), [&](ProgramRecord *) {
      if (c.library) setenv("SQL_ORXLIB", c.library, 1);
      else unsetenv("SQL_ORXLIB");
      f_trace = 10;
    });
    ASSERT_EQ(o.code, 0) << o.err;  // the run goes on after a failure
    // The condition is raised only together with -1. Open and close are expected to give the same
    // pair, so a failed load is reported again by the second call.
    const int cond = c.status == -1 ? 1 : 0;
    EXPECT_EQ(o.snaps, (std::vector<Snap>{{0, c.status, cond}, {0, c.status, cond}})) << o.err;
    // Unset and empty both fall back to the default name.
    const std::string name = c.library && *c.library ? c.library : "liborxpsql.so";
    EXPECT_NE(o.err.find("[sql_initlib     :"), std::string::npos) << o.err;
    // The newline closes the match, so a longer name that merely begins with the expected one does
    // not pass.
    EXPECT_NE(o.err.find("] loading library: " + name + "\n"), std::string::npos) << o.err;
  }
}

// $SQLBIND needs no library; the others answer -1 without one.
TEST(SqlRoutines, WithoutTheLibraryOnlyBindingWorks) {
  TempDir dir;
  Program p;
  // Starts at 5 so that the -1 checked at the end proves that the refused $SQLEXEC wrote the item.
  const std::string rs = p.number(5);
  p.call("$SQLBIND", {p.text("0")});
  p.call("$SQLBIND", {p.text("1"), p.text("V"), p.text("x"), p.number(0)});
  p.call("$SQLBIND", {p.text("2")});
  // One snapshot covers all three bind calls; the later ones follow a single call each.
  p.snap();
  p.call("$SQLEXEC", {p.text("SELECT ?"), rs, p.number(1)});
  p.snap();
  p.call("$SQLFETCH", {p.text("0"), p.number(0), rs});
  p.snap();
  p.call("$SQLSCHEMA", {p.text("0"), p.text("a")});
  p.snap();
  const Outcome o = run_in(p, dir.path(), [](ProgramRecord *) { setenv("SQL_ORXLIB", "/nonexistent/x.so", 1); });
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.snaps, (std::vector<Snap>{{0, 0, 0}, {0, -1, 1}, {0, -1, 1}, {0, -1, 1}}));
  EXPECT_EQ(o.number(rs), -1);
}

// Programs reach the status word as the EXTERNAL item SQL-CODE.
TEST(SqlRoutines, SqlCodeIsTheStatusWord) { EXPECT_EQ(Astd_data_address("SQL-CODE"), Asql_get_code()); }

// Calls the loader directly in the test's own process, so the order matters: each step depends on
// the variable and on the library left by the step before.
TEST(SqlRoutines, GetLibNameFollowsTheEnvironment) {
  setenv("SQL_ORXLIB", "", 1);
  EXPECT_STREQ(sql_getlibname(), "liborxpsql.so");
  setenv("SQL_ORXLIB", "/opt/b.so", 1);
  EXPECT_STREQ(sql_getlibname(), "/opt/b.so");
  EXPECT_EQ(sql_initlib(), -1);
  unsetenv("SQL_ORXLIB");
  // The failed attempt above is not remembered: with the variable gone, the next call loads the
  // default library.
  EXPECT_EQ(sql_initlib(), 0);
  EXPECT_EQ(sql_initlib(), 0);  // kept
  // Without this release the loaded library would stay in use and the changed name below would
  // have no effect.
  sql_freelib();
  setenv("SQL_ORXLIB", "/opt/b.so", 1);
  EXPECT_EQ(sql_initlib(), -1);  // forgotten: loaded again by name
  // Leaves the variable unset for tests that run later in the same process.
  unsetenv("SQL_ORXLIB");
}

// Where $SQLLOAD looks for the statement file of /<dir>/obj/prog.zak.
TEST(SqlRoutines, LoadSearchesTheProgramsDirectoryThenTheAppDirectory) {
  struct Case {
    const char *argument;                 // null: none
    std::vector<std::string> existing;    // files made below the directory
    std::string loaded;                   // the path LoadSQL gets, "" none
    std::vector<std::string> tried;       // "Test access on" paths
  };
  // The cases show how the file name is formed: no argument takes the program's own name, an
  // ending .zak in any case is replaced by .sql, an ending .SQL stays as written, and a name
  // without an ending gets .sql. The obj directory is tried first and a hit there ends the search.
  const Case kCases[] = {
      {nullptr, {"sql/prog.sql"}, "obj/../sql/prog.sql", {"obj/prog.sql", "obj/../sql/prog.sql"}},
      {nullptr, {"obj/prog.sql", "sql/prog.sql"}, "obj/prog.sql", {"obj/prog.sql"}},
      {nullptr, {}, "", {"obj/prog.sql", "obj/../sql/prog.sql"}},
      {"other.ZAK", {"obj/other.sql"}, "obj/other.sql", {"obj/other.sql"}},
      {"mine.SQL", {"sql/mine.SQL"}, "obj/../sql/mine.SQL", {"obj/mine.SQL", "obj/../sql/mine.SQL"}},
      {"stmts", {"obj/stmts.sql"}, "obj/stmts.sql", {"obj/stmts.sql"}},
      {"@/elsewhere/x.txt", {"elsewhere/x.txt"}, "elsewhere/x.txt", {}},  // a path is loaded as it is
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.argument ? c.argument : "(none)");
    TempDir dir;
    const std::string root = dir.path() + "/";
    // All three directories exist in each case, even when empty. The path obj/../sql can be
    // resolved only if obj itself is there.
    for (const char *d : {"obj", "sql", "elsewhere"}) mkdir((root + d).c_str(), 0755);
    for (const std::string &f : c.existing) {
      FILE *out = fopen((root + f).c_str(), "w");
      ASSERT_NE(out, nullptr);
      fputs("[one]\nSELECT 1\n", out);
      fclose(out);
    }
    Program p;
    std::string argument = c.argument ? c.argument : "";
    // The "@" stands for the temporary directory, whose name is not known when the table is
    // written. Two characters are dropped because root already ends in a slash:
    // "@/elsewhere/x.txt" becomes root + "elsewhere/x.txt". For an empty string argument[0] is the
    // terminating null, so the test is still valid.
    if (argument[0] == '@') argument = root + argument.substr(2);
    // A null argument means a call without parameters, which is a different case from passing an
    // empty text.
    if (c.argument) p.call("$SQLLOAD", {p.text(argument)});
    else p.call("$SQLLOAD", {});
    p.snap();
    p.call("$SQLUNLOAD", {});
    p.snap();
    const std::string program = root + "obj/prog.zak";
    const Outcome o = run_in(p, dir.path(), [&](ProgramRecord *rec) {
      with(dir)(rec);
      // The search starts from the directory of this file name, so it must be set before the
      // program runs. The record gets its own copy of the string.
      rec->filename = ASTRDUP(program.c_str(), __FILE__, __LINE__);
    });
    ASSERT_EQ(o.code, 0) << o.err;
    const int32_t status = c.loaded.empty() ? 102 : 0;
    // The second snapshot is {0, 0, 0} in all cases: unloading succeeds, and clears the status,
    // even when no file was loaded.
    EXPECT_EQ(o.snaps, (std::vector<Snap>{{0, status, status ? 1 : 0}, {0, 0, 0}}));
    std::vector<std::string> want;
    // When no file is found the expected list stays empty: status 102 then comes from the search
    // itself and LoadSQL is not called.
    if (!c.loaded.empty()) want.push_back("LoadSQL|" + root + c.loaded + "|" + program);
    EXPECT_EQ(calls(dir, "LoadSQL|"), want);
    EXPECT_EQ(calls(dir, "UnloadSQL|"), std::vector<std::string>{"UnloadSQL|" + program});
    std::vector<std::string> tried;
    for (const std::string &l : lines(o.err)) {
      const size_t at = l.find("] Test access on ");
      // 17 is the length of "] Test access on ", so what remains is the path alone.
      if (at != std::string::npos) tried.push_back(l.substr(at + 17));
    }
    std::vector<std::string> want_tried;
    for (const std::string &t : c.tried) want_tried.push_back(root + t);
    // Comparing whole vectors checks the order of the attempts and also that none follows a hit.
    EXPECT_EQ(tried, want_tried) << o.err;
  }
}

TEST(SqlRoutines, BindValuesReachTheBridgeAsText) {
  TempDir dir;
  Program p;
  const std::string zero = p.text("0"), one = p.text("1"), two = p.text("2"), rs = p.number(9);
  p.call("$SQLOPEN", {p.text(dir.path() + "/b.db")});
  p.call("$SQLBIND", {zero});
  // Bound out of order: index 2 first, index 1 never.
  p.call("$SQLBIND", {one, p.text("C"), p.text("  ab c  "), p.number(2)});
  // The "}" is a zero that carries the minus sign in the last digit, so "05}" holds the digits
  // 050. With two decimal places that gives -0.50.
  p.call("$SQLBIND", {one, p.text("A"), p.add("NEG", "05}", 24, 3, -2), p.number(0)});  // S9V99 -0.50
  p.call("$SQLBIND", {two});
  p.call("$SQLEXEC", {p.text("SELECT ?, ?, ?"), rs, p.number(1)});
  p.snap();
  p.call("$SQLBIND", {zero});
  // A text of spaces only is bound as null, not as an empty string.
  p.call("$SQLBIND", {one, p.text("D"), p.text("    "), p.number(0)});
  // Digits 1234 with one decimal place reach the bridge as 123.4, and the fetch into an item of
  // the same shape brings back 1234.
  p.call("$SQLBIND", {one, p.text("E"), p.add("POS", "1234", 16, 4, -1), p.number(1)});
  p.call("$SQLBIND", {two});
  p.call("$SQLEXEC", {p.text("SELECT ?, ?"), rs, p.number(1)});
  p.snap();
  // Read back: NULL as an empty text, the number into a numeric item.
  p.call("$SQLFETCH", {zero, p.number(0), rs});
  p.call("$SQLFETCH", {one, p.text("D"), p.add("GOTD", "#####", 10), p.number(1)});
  p.call("$SQLFETCH", {one, p.text("E"), p.add("GOTE", "0000", 16, 4, -1), p.number(2)});
  p.call("$SQLFETCH", {two});
  p.snap();
  const Outcome o = run_in(p, dir.path(), with(dir));
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.snaps, (std::vector<Snap>{{0, 3, 0}, {0, 3, 0}, {0, 1, 0}}));
  EXPECT_EQ(o.at("GOTD", 5), "     ");
  EXPECT_EQ(o.at("GOTE", 4), "1234");
  // Cuts the program name out of the first log entry, since the test does not know it beforehand.
  // 8 is the length of "CblExec|", and the name runs from there to the next "|".
  const std::string prog = calls(dir, "CblExec|")[0].substr(8, calls(dir, "CblExec|")[0].find('|', 8) - 8);
  // After the statement comes the number of values, then the values in index order. The figure
  // before each colon is the kind, not the index: 1 for a number, 2 for text, 0 for an index never
  // bound. The highest index, 2, makes the count 3, and index 1 appears as 0:(null). The text
  // loses its outer spaces but keeps the inner one. The second set has two entries, so nothing is
  // left over from the first.
  EXPECT_EQ(calls(dir, "CblExec|"),
            (std::vector<std::string>{"CblExec|" + prog + "|SELECT ?, ?, ?|3|1:-0.50|0:(null)|2:ab c",
                                      "CblExec|" + prog + "|SELECT ?, ?|2|2:(null)|1:123.4"}));
  EXPECT_NE(o.err.find("bind ITEM: index=0, bind_value=-0.50, bind_type=numeric"), std::string::npos) << o.err;
}

TEST(SqlRoutines, BindErrorsRunNothing) {
  TempDir dir;
  Program p;
  const std::string zero = p.text("0"), one = p.text("1"), two = p.text("2");
  const std::string rs = p.number(7), binds = p.number(1), value = p.text("v");
  p.call("$SQLOPEN", {p.text(dir.path() + "/e.db")});
  // The two values just outside the accepted range 0 to 1023; the upper end itself is bound
  // further down.
  for (int32_t index : {1024, -1}) {
    p.call("$SQLBIND", {zero});
    p.call("$SQLBIND", {one, p.text("X"), value, p.number(index)});
    // A refused value raises the condition but leaves the status word alone, so this snapshot
    // shows 0 in the first pass and the old 105 in the second. The closing "2" call is what sets
    // 105.
    p.snap();
    p.call("$SQLBIND", {two});
    p.snap();
    // The statement is refused with 105 and the result set item becomes -1.
    p.call("$SQLEXEC", {p.text("SELECT ?"), rs, binds});
    p.snap();
  }
  const std::string rs2 = p.number(7);
  // A bind set that was never executed is not overridden by INIT.
  p.call("$SQLBIND", {zero});
  p.call("$SQLBIND", {one, p.text("X"), value, p.number(1023)});
  p.call("$SQLBIND", {two});
  p.snap();
  // The set closed above still waits for its $SQLEXEC, so opening another raises the condition.
  // The failure then carries on through the closing call and the next $SQLEXEC.
  p.call("$SQLBIND", {zero});
  p.snap();
  p.call("$SQLBIND", {two});
  p.snap();
  p.call("$SQLEXEC", {p.text("SELECT ?"), rs2, binds});
  p.snap();
  // That refused statement used the failed set up: a new one works.
  p.call("$SQLBIND", {zero});
  p.snap();
  p.call("$SQLBIND", {one, p.text("X"), value, p.number(0)});
  p.call("$SQLBIND", {two});
  p.call("$SQLEXEC", {p.text("SELECT ?"), rs2, binds});
  p.snap();
  const Outcome o = run_in(p, dir.path(), with(dir));
  ASSERT_EQ(o.code, 0) << o.err;
  const Snap ok{0, 0, 0};
  EXPECT_EQ(o.snaps, (std::vector<Snap>{{0, 0, 1}, {0, 105, 1}, {0, 105, 1},    // index 1,024
                                        {0, 105, 1}, {0, 105, 1}, {0, 105, 1},  // index -1
                                        ok, {0, 0, 1}, {0, 105, 1}, {0, 105, 1},
                                        {0, 105, 0}, {0, 3, 0}}));  // INIT leaves the status word
  EXPECT_EQ(o.number(rs), -1);
  EXPECT_EQ(o.number(rs2), 0);
  // Of the four $SQLEXEC calls just the last reaches the bridge.
  EXPECT_EQ(calls(dir, "CblExec|").size(), 1u);
  EXPECT_NE(o.err.find("bind ITEM: error! too many bind params!"), std::string::npos);
  EXPECT_NE(o.err.find("bind INIT: error! Overriding bind not used!"), std::string::npos);
}

// Failures of the bridge's calls: each status with cond2, and the run goes on.
TEST(SqlRoutines, BridgeFailuresGiveTheirStatus) {
  struct Case {
    const char *fail;  // ORXPSQL_FAIL
    int32_t status;
  };
  const Case kCases[] = {{"OpenDB", 101}, {"LoadSQL", 102}, {"BeginTransaction", 104}, {"CommitTransaction", 104},
                         {"RollbackTransaction", 104}, {"CblExec", 107}, {"CblFetchNext", 106}, {"", 0}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.fail);
    TempDir dir;
    // The statement file really exists and is named by its full path, so a failure to load comes
    // from the bridge and not from the search.
    FILE *f = fopen((dir.path() + "/s.sql").c_str(), "w");
    fputs("[one]\nSELECT 1\n", f);
    fclose(f);
    Program p;
    const std::string rs = p.number(0), one = p.text("1"), col = p.number(1);
    const std::string name = c.fail;
    p.call("$SQLOPEN", {p.text(dir.path() + "/f.db")});
    // A snapshot is placed only after the call under test, which makes snaps[0] its result
    // whatever later calls do. The empty name, the case without failures, takes one here and one
    // after the fetch.
    if (name == "OpenDB" || name.empty()) p.snap();
    p.call("$SQLLOAD", {p.text(dir.path() + "/s.sql")});
    if (name == "LoadSQL") p.snap();
    for (const char *t : {"$SQLBEGIN", "$SQLCOMMIT", "$SQLROLLBACK"}) {
      p.call(t, {});
      // Index 4 is the first letter after "$SQL": B, C or R.
      if ((name == "BeginTransaction" && t[4] == 'B') || (name == "CommitTransaction" && t[4] == 'C') ||
          (name == "RollbackTransaction" && t[4] == 'R'))
        p.snap();
    }
    // "one" is the name of the section in s.sql, so this also exercises the loaded statement.
    p.call("$SQLEXEC", {p.text("one"), rs, p.number(0)});
    if (name == "CblExec") p.snap();
    p.call("$SQLFETCH", {p.text("0"), p.number(1), rs});
    p.call("$SQLFETCH", {one, p.text("FIELD-A"), p.text("   "), col});
    p.call("$SQLFETCH", {p.text("2")});
    if (name == "CblFetchNext" || name.empty()) p.snap();
    const Outcome o = run_in(p, dir.path(), with(dir, {{"ORXPSQL_FAIL", c.fail}}));
    ASSERT_EQ(o.code, 0) << o.err;
    // Must stop the test here, as snaps[0] is read below.
    ASSERT_FALSE(o.snaps.empty());
    if (name.empty()) {
      // Without failures: opened, and DONE leaves the fetched value's 1.
      EXPECT_EQ(o.snaps, (std::vector<Snap>{{0, 0, 0}, {0, 1, 0}}));
    } else {
      EXPECT_EQ(o.snaps[0], (Snap{0, c.status, 1}));
    }
  }
}

TEST(SqlRoutines, SchemaNamesAreQuotedIdentifiers) {
  TempDir dir;
  Program p;
  const std::string search = p.text("0"), create = p.text("1");
  p.call("$SQLOPEN", {p.text(dir.path() + "/s.db")});
  p.call("$SQLSCHEMA", {search, p.text("a "), p.text(" b")});
  p.snap();
  p.call("$SQLSCHEMA", {create, p.text("x\"; DROP TABLE t; --")});
  p.snap();
  p.call("$SQLSCHEMA", {create});
  p.snap();
  // 62 characters is the longest name accepted; one more gives 109.
  p.call("$SQLSCHEMA", {create, p.text(std::string(62, 'n'))});
  p.snap();
  p.call("$SQLSCHEMA", {create, p.text(std::string(63, 'n'))});
  p.snap();
  // The limit applies after quotes are doubled: 31 quotes become 62 bytes and the "a" makes 63,
  // although the name as given is only 32 long.
  p.call("$SQLSCHEMA", {create, p.text(std::string(31, '"') + "a")});  // 32 bytes, 63 with the quotes doubled
  p.snap();
  std::vector<std::string> many;
  many.push_back(search);
  for (int i = 0; i < 20; ++i) many.push_back(p.text(std::string(14, static_cast<char>('a' + i))));
  // Each name is well within the limit for one name, so the 109 comes from the length of the
  // joined list: 20 names of 16 bytes with their quotes, plus 19 commas.
  p.call("$SQLSCHEMA", many);  // 20 names of 17 bytes each: 339 bytes
  p.snap();
  const Outcome o = run_in(p, dir.path(), with(dir));
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.snaps, (std::vector<Snap>{{0, 0, 0}, {0, 0, 0}, {0, 109, 1}, {0, 0, 0}, {0, 109, 1}, {0, 109, 1},
                                        {0, 109, 1}}));
  // Three entries for seven calls: the four that gave 109 were refused before the bridge was
  // reached.
  EXPECT_EQ(calls(dir, "CblSchema|"),
            (std::vector<std::string>{"CblSchema|0|\"a\",\"b\"", "CblSchema|1|\"x\"\"; DROP TABLE t; --\"",
                                      "CblSchema|1|\"" + std::string(62, 'n') + "\""}));
  // The name with the quote is a schema of that name, not SQL.
  struct stat st;
  // The file name has a single quote again, so the doubling was undone when the identifier was
  // read.
  EXPECT_EQ(stat((dir.path() + "/x\"; DROP TABLE t; --.db").c_str(), &st), 0);
  EXPECT_NE(o.err.find("schema: SEARCH on search_path = \"a\",\"b\""), std::string::npos) << o.err;
}

TEST(SqlRoutines, TheConnectionTraceMasksPasswords) {
  TempDir dir;
  Program p;
  // The mixed-case key checks that matching ignores case while the trace keeps the spelling; the
  // user after the ";" must stay readable.
  p.call("$SQLOPEN", {p.text(dir.path() + "/m.db;PassWord=s3cret;user=bob")});
  const Outcome o = run_in(p, dir.path(), with(dir));
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_NE(o.err.find("opening connection: " + dir.path() + "/m.db;PassWord=****;user=bob"), std::string::npos)
      << o.err;
  // Searches the whole error output, so the password may not turn up in another trace message
  // either.
  EXPECT_EQ(o.err.find("s3cret"), std::string::npos);
}

TEST(SqlRoutines, MaskedConnection) {
  struct Case {
    const char *text, *shown;
  };
  // The less obvious rows: an empty password gets no stars, a space ends the value, and a ":" and
  // "@" after the host part of a URL are not user information, so x=a:b@c is left as it is.
  const Case kCases[] = {
      {"/data/a.db", "/data/a.db"},
      {"host=db;pwd=xyz;port=1", "host=db;pwd=****;port=1"},
      {"PASSWORD=a b", "PASSWORD=**** b"},
      {"user=u password=p1 pwd=p2", "user=u password=**** pwd=****"},
      {"password=", "password="},
      {"mypassword=keep", "mypassword=keep"},  // another key that ends in the word
      {"pg://alice:secret@host:5432/db", "pg://alice:****@host:5432/db"},
      {"pg://alice@host:5432/db", "pg://alice@host:5432/db"},
      {"pg://host/db?x=a:b@c", "pg://host/db?x=a:b@c"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(cobexec::sql::masked_connection(c.text), c.shown);
  }
}

}  // namespace
