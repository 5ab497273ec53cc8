// The catalog builder run as a program: options, exit codes, the catalog
// files it makes and the rows in them.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "keldra/k5.h"
#include "qm/ostcat.h"

namespace {

namespace fs = std::filesystem;

// One finished run. The status is the exit code, or -1 when the shell could not be started or did
// not exit normally; out holds standard output and standard error merged, so a check can look for
// either in one string.
struct Result {
  int status;
  std::string out;
};

// Runs xfdcat with args (a shell word list) in dir, with env prepended.
Result run(const std::string &dir, const std::string &args, const std::string &env = "") {
  // The shell changes to dir first, so relative paths in args land in the test's own directory. An
  // inherited password variable is dropped and comes back only when the caller passes it in env.
  // The args stay unquoted so that the shell splits them and honours quotes inside them, as add()
  // needs for its fixture path.
  std::string cmd = "cd '" + dir + "' && env -u OSTRIVA_INIT_PASSWORD OSTRIVA_HOME='" +
                    QM_BUILD_HOME + "' " + env + " '" + XFDCAT_BIN + "' " + args + " 2>&1";
  FILE *p = popen(cmd.c_str(), "r");
  Result r{-1, {}};
  if (p == nullptr) return r;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  // The pipe is read to its end before this wait, so a program with much output cannot block on a
  // full pipe.
  int st = pclose(p);
  // The wait status is not the exit code itself: on Linux an exit with 1 arrives as 256, which
  // WEXITSTATUS turns back into 1. It may be taken only after WIFEXITED holds.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// Gives each test a fresh directory and starts the Keldra library in the test process. The program
// under test runs as a separate process, so the two meet only in the catalog files on disk, which
// the helpers open, read and close again on each call.
class XfdcatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/xfdcat_test_XXXXXX";
    // mkdtemp writes the final name over the X's, so the template must be a writable array and is
    // copied to dir_ only afterwards.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ASSERT_NE(k5_init(), 0);
  }
  void TearDown() override {
    // Undoes SetUp in reverse: the library is ended before the directory that holds its files goes
    // away.
    k5_exit(0);
    fs::remove_all(dir_);
  }
  std::string path(const std::string &name) const { return dir_ + "/" + name; }

  // Every row of a catalog file in key-0 order.
  std::vector<std::string> rows(const std::string &catdir, int file) {
    // The file argument is one of the OSTCAT_ file numbers; the catalog's own description supplies
    // the file name and the record length.
    const OSTCATFILE *f = OSTCATFIL(file);
    std::vector<std::string> out;
    std::string p = catdir + "/" + f->name;
    void *h = k5_open(p.c_str(), 0, nullptr);
    // ASSERT macros return without a value and so cannot be used in a function that returns one.
    // The failure is recorded here and an empty list goes back to the caller.
    EXPECT_NE(h, nullptr) << p;
    if (h == nullptr) return out;
    // One buffer of full record length serves the whole walk, and each row is copied out with the
    // length k5_next returned, so zero bytes inside binary fields survive. A length of zero ends
    // the walk; a file without rows gives an empty list.
    std::string rec(static_cast<std::size_t>(f->reclen), '\0');
    if (k5_start(h, rec.data(), 0, 0, 1)) {
      while (int n = k5_next(h, rec.data())) out.emplace_back(rec.data(), static_cast<std::size_t>(n));
    }
    k5_close(h);
    return out;
  }

  std::string dir_;
};

// Cuts a fixed-width text field out of a row and drops its blank padding: "SYSTEM" in a 30-byte
// field comes back as six characters, and an all-blank field as "". Only blanks are dropped, not
// zero bytes. An offset past the end of the row throws.
std::string field(const std::string &row, int off, int len) {
  std::string s = row.substr(static_cast<std::size_t>(off), static_cast<std::size_t>(len));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

TEST_F(XfdcatTest, OptionsAndExitCodes) {
  struct Case {
    const char *args;
    int status;
    const char *has;  // text the output holds
  };
  // The exit status does not follow from the message: "-cx" and "-c -u" complain but exit with 0,
  // while a log file that cannot be opened exits with ENOENT itself. In "-o -c" the second option
  // is not taken as the owner's name.
  const Case kCases[] = {
      {"", 1, "usage: xfdcat [-?] [-h] [-l LOGFILE] [-d PATH]"},
      {"-h", 0, "OSTRIVA Keldra Data Dictionary Utility"},
      {"-H", 0, "\t-p[a]\tCreate user/group catalog. The [a] also creates\n"},
      {"-?", 0, "tablename to use, and dfilename is the Keldra data filename.\n"},
      {"-q", 1, "usage:"},
      {"-cx", 0, "usage:"},
      {"-c -u", 0, "Error: Invalid option -u\n"},
      {"-d", 1, "Expected PATH parameter"},
      {"-o -c", 1, "Expected OWNER parameter"},
      {"-s q -c", 1, "Invalid SIGN value 'q', expected one of a, b, i, m, n, r, or v\n"},
      {"-px -c", 1, "usage:"},
      {"-l", 1, "Expected LOGFIL parameter"},
      {"-l /nonexistent/dir/log -c", ENOENT, "Error: Cannot open logfile /nonexistent/dir/log\n"},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.args);
    Result r = run(dir_, c.args);
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_NE(r.out.find(c.has), std::string::npos) << r.out;
  }
  // -z first: no banner on the usage screen.
  Result r = run(dir_, "-z -h");
  // The missing text alone would also pass if the banner were worded differently, so the run
  // without -z has to show that same text.
  EXPECT_EQ(r.out.find("Version 1.0.24"), std::string::npos);
  EXPECT_NE(run(dir_, "-h").out.find("Version 1.0.24 - Production"), std::string::npos);
}

TEST_F(XfdcatTest, CreateRunMakesTheCatalog) {
  // Neither cat nor cat/sub exists yet, so the run has to make both levels.
  Result r = run(dir_, "-z -v -c -d cat/sub");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.rfind("Started at ", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("Information: Begin Standard Dictionary definitions\n"
                       "Information: End Standard Dictionary definitions\n"),
            std::string::npos)
      << r.out;
  const std::string cat = path("cat/sub");
  for (int f = 0; f < OSTCAT_NFILES; ++f) {
    std::string p = cat + "/" + OSTCATFIL(f)->name;
    void *h = k5_open(p.c_str(), 0, nullptr);
    // Without -p the users and rights files must be absent, so for these two a successful open is
    // the failure.
    bool want = f != OSTCAT_USERS && f != OSTCAT_AUTHS;
    EXPECT_EQ(h != nullptr, want) << p;
    if (h) k5_close(h);
  }
  // The row for OSTRIVA_COLUMNS; no definition of OSTRIVA_USERS.
  auto tables = rows(cat, OSTCAT_TABLES);
  // One row for each table defined in the catalog. Runs with -p give ten, the extra one being
  // OSTRIVA_USERS.
  EXPECT_EQ(tables.size(), 9u);
  bool found = false;
  for (const auto &t : tables) {
    EXPECT_TRUE(OSTCATOKSUM(t.data(), OSTCAT_TABLES_ROW));
    EXPECT_NE(field(t, OSTCAT_TABLES_T_NAME, 30), "OSTRIVA_USERS");
    if (field(t, OSTCAT_TABLES_T_NAME, 30) != "OSTRIVA_COLUMNS") continue;
    found = true;
    EXPECT_EQ(OSTCATGETI(t.data(), OSTCAT_TABLES_COLUMNS, 2, 0), 18);
    EXPECT_EQ(OSTCATGETI(t.data(), OSTCAT_TABLES_RLENGTH, 4, 0), 174);
  }
  // Without this flag the loop would pass silently if the OSTRIVA_COLUMNS row were missing.
  EXPECT_TRUE(found);
  auto columns = rows(cat, OSTCAT_COLUMNS);
  EXPECT_EQ(columns.size(), 95u);  // 100 less the five of OSTRIVA_USERS
  for (const auto &c : columns) EXPECT_NE(field(c, OSTCAT_COLUMNS_C_TABLE, 30), "OSTRIVA_USERS");
  EXPECT_EQ(rows(cat, OSTCAT_INDEXES).size(), 26u);
  EXPECT_EQ(rows(cat, OSTCAT_XCOLUMNS).size(), 85u);
  // Key-0 order of the column rows follows C_POSITION (stored big-endian).
  std::string prev;
  for (const auto &c : columns) {
    // The key is rebuilt from the 90 bytes of database, owner and table and the two position bytes
    // at 120, leaving out the 30 between. String comparison goes byte by byte as unsigned values,
    // so big-endian 255 (00 FF) sorts before 256 (01 00). The strict comparison also catches a
    // duplicate key.
    std::string key = c.substr(0, 90) + c.substr(120, 2);
    EXPECT_LT(prev, key);
    prev = key;
  }
}

TEST_F(XfdcatTest, UserCatalogNeedsThePasswordAndStoresItsHash) {
  Result bad = run(dir_, "-z -c -p -d cat");
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.out.find("Error: 'OSTRIVA_INIT_PASSWORD' environment variable not found\n"),
            std::string::npos)
      << bad.out;

  Result r = run(dir_, "-z -c -pa -d cat", "OSTRIVA_INIT_PASSWORD=s3cret");
  ASSERT_EQ(r.status, 0) << r.out;
  auto users = rows(path("cat"), OSTCAT_USERS);
  ASSERT_EQ(users.size(), 1u);
  const std::string &u = users[0];
  EXPECT_EQ(field(u, OSTCAT_USERS_U_NAME, 30), "SYSTEM");
  // Taken raw, with no blanks trimmed. The password used here is shorter than 13 bytes, so it
  // would fit whole if it were stored as plain text, and the search below would find it.
  std::string hash = u.substr(OSTCAT_USERS_U_PASSWORD, 13);
  EXPECT_EQ(hash.find("s3cret"), std::string::npos);
  EXPECT_TRUE(std::isupper(static_cast<unsigned char>(hash[0])));
  EXPECT_TRUE(std::islower(static_cast<unsigned char>(hash[1])));
  EXPECT_EQ(u.substr(43, 3), "YYY");
  // rows() records a failure if the file does not open, so this checks both that -pa made the
  // rights file and that it has no rows.
  EXPECT_TRUE(rows(path("cat"), OSTCAT_AUTHS).empty());
  EXPECT_EQ(rows(path("cat"), OSTCAT_TABLES).size(), 10u);

  // -n keeps an existing user catalog and its definition.
  Result again = run(dir_, "-z -c -p -n -d cat");
  // The password is not in this run's environment, which made the first run fail. With -n the run
  // must succeed all the same, and the user row must stay identical byte for byte.
  ASSERT_EQ(again.status, 0) << again.out;
  auto kept = rows(path("cat"), OSTCAT_USERS);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0], u);
  EXPECT_EQ(rows(path("cat"), OSTCAT_TABLES).size(), 10u);
}

// The first case builds its own command because run() sets OSTRIVA_HOME each time.
TEST_F(XfdcatTest, StartUpErrors) {
  // No home: the message file cannot be found.
  std::string cmd = "cd '" + dir_ + "' && env -u OSTRIVA_HOME '" + XFDCAT_BIN + "' -z -c 2>&1";
  FILE *p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buf[512] = {};
  std::size_t n = std::fread(buf, 1, sizeof buf - 1, p);
  buf[n] = '\0';
  int st = pclose(p);
  EXPECT_EQ(WEXITSTATUS(st), 1);
  EXPECT_NE(std::strstr(buf, "Error: 'OSTRIVA_HOME' environment variable not found\n"), nullptr) << buf;

  // A catalog directory that cannot be made.
  std::FILE *f = std::fopen(path("plain").c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  // A plain file stands where a directory is needed, so making plain/cat fails whatever rights the
  // test runs with.
  Result r = run(dir_, "-z -c -d plain/cat");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("Error: 'plain/cat' : '"), std::string::npos) << r.out;

  // A file that will not open logs its name and the library's text.
  ASSERT_EQ(run(dir_, "-z -c -d cat").status, 0);
  fs::remove(path("cat/OSTRIVA_VIEWS"));
  // The prefix match also removes files whose names carry something after OSTRIVA_VIEWS, so
  // nothing of that catalog file is left to open.
  for (const auto &e : fs::directory_iterator(path("cat")))
    if (e.path().filename().string().rfind("OSTRIVA_VIEWS", 0) == 0) fs::remove(e.path());
  // There is no -c here: the run opens the existing catalog instead of making the missing file
  // again.
  Result open = run(dir_, "-z -d cat");
  EXPECT_EQ(open.status, 1);
  EXPECT_NE(open.out.find("Error: 'OSTRIVA_VIEWS': File not found\n"), std::string::npos) << open.out;
}

// The rows of one table in a catalog file (the first 90 bytes are its key).
std::vector<std::string> of_table(const std::vector<std::string> &all, int name_off,
                                  const std::string &table) {
  // The whole name must match once its padding is off, so "LINES" does not pick up "LINES_IX". The
  // rows keep the order they came in, which the callers index by.
  std::vector<std::string> out;
  for (const auto &r : all)
    if (field(r, name_off, 30) == table) out.push_back(r);
  return out;
}

// Reads integers with a last argument of 0. C_POSITION, which is stored big-endian, needs 1 and is
// read with OSTCATGETI directly.
long geti(const std::string &row, int off, int len) { return OSTCATGETI(row.data(), off, len, 0); }

// Starts each test with a catalog that holds only its own definitions, into which the XFD runs
// then add tables. The base SetUp must come first, since it makes the directory the create run
// works in.
class XfdRunTest : public XfdcatTest {
 protected:
  void SetUp() override {
    XfdcatTest::SetUp();
    Result r = run(dir_, "-z -c -d cat");
    ASSERT_EQ(r.status, 0) << r.out;
  }
  Result add(const std::string &args) {
    return run(dir_, std::string("-z -d cat -x '") + XFD_FIXTURES + "' " + args);
  }
  std::vector<std::string> table_rows() { return rows(path("cat"), OSTCAT_TABLES); }
  // Gives an empty string both for no row and for more than one, so a caller's check for non-empty
  // also proves that the table is defined exactly once.
  std::string table(const std::string &name) {
    auto t = of_table(table_rows(), OSTCAT_TABLES_T_NAME, name);
    return t.size() == 1 ? t[0] : std::string();
  }
  std::vector<std::string> columns(const std::string &name) {
    return of_table(rows(path("cat"), OSTCAT_COLUMNS), OSTCAT_COLUMNS_C_TABLE, name);
  }
  std::vector<std::string> indexes(const std::string &name) {
    return of_table(rows(path("cat"), OSTCAT_INDEXES), OSTCAT_INDEXES_I_TABLE, name);
  }
  std::vector<std::string> index_columns(const std::string &table) {
    return of_table(rows(path("cat"), OSTCAT_XCOLUMNS), OSTCAT_XCOLUMNS_X_TABLE, table);
  }
};

// A column row as the field-to-column rule makes it.
struct ColumnCase {
  const char *name;
  int type, length, digits, scale;
  char nulls;
  int origtype, offset, rlength, attributes;
  const char *format;
};

// The size check is fatal because the loop indexes cols by the case number. Rows arrive in
// position order, so row i must also carry position i, counted from 0. A fatal failure leaves only
// this function, and the calling test goes on.
void expect_columns(const std::vector<std::string> &cols, const ColumnCase *cases, std::size_t n) {
  ASSERT_EQ(cols.size(), n);
  for (std::size_t i = 0; i < n; ++i) {
    const ColumnCase &c = cases[i];
    const std::string &r = cols[i];
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(OSTCATOKSUM(r.data(), OSTCAT_COLUMNS_ROW));
    EXPECT_EQ(field(r, OSTCAT_COLUMNS_C_NAME, 30), c.name);
    EXPECT_EQ(OSTCATGETI(r.data(), OSTCAT_COLUMNS_C_POSITION, 2, 1), static_cast<long>(i));
    EXPECT_EQ(geti(r, OSTCAT_COLUMNS_C_TYPE, 2), c.type);
    EXPECT_EQ(geti(r, OSTCAT_COLUMNS_C_LENGTH, 2), c.length);
    EXPECT_EQ(geti(r, OSTCAT_COLUMNS_C_PRECISION, 2), c.digits);
    EXPECT_EQ(geti(r, OSTCAT_COLUMNS_C_SCALE, 2), c.scale);
    EXPECT_EQ(r[OSTCAT_COLUMNS_C_NULLS], c.nulls);
    EXPECT_EQ(geti(r, OSTCAT_COLUMNS_ORIGTYPE, 2), c.origtype);
    EXPECT_EQ(geti(r, OSTCAT_COLUMNS_ROFFSET, 2), c.offset);
    EXPECT_EQ(geti(r, OSTCAT_COLUMNS_RLENGTH, 2), c.rlength);
    EXPECT_EQ(geti(r, OSTCAT_COLUMNS_ATTRIBUTES, 2), c.attributes);
    EXPECT_EQ(field(r, OSTCAT_COLUMNS_FORMAT, 30), c.format);
  }
}

TEST_F(XfdRunTest, IndexedFileBecomesATable) {
  Result r = add("-a cust");
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string t = table("CUSTOMER");
  ASSERT_FALSE(t.empty()) << r.out;
  EXPECT_TRUE(OSTCATOKSUM(t.data(), OSTCAT_TABLES_ROW));
  EXPECT_EQ(field(t, OSTCAT_TABLES_T_OWNER, 30), "PUBLIC");
  EXPECT_EQ(t[OSTCAT_TABLES_T_TYPE], 'T');
  EXPECT_EQ(geti(t, OSTCAT_TABLES_COLUMNS, 2), 5);
  // The end of the last field: CITY starts at 49 and takes 12 bytes.
  EXPECT_EQ(geti(t, OSTCAT_TABLES_RLENGTH, 4), 61);
  EXPECT_EQ(t[OSTCAT_TABLES_VTYPE], 'I');
  EXPECT_EQ(field(t, OSTCAT_TABLES_FILENAME, 255), "cust");
  // The value is 2 because "cust" has no "." in it; "cust.dat" in the next test gives 3.
  EXPECT_EQ(t[OSTCAT_TABLES_ATTRIBUTES], 2);
  EXPECT_EQ(t[OSTCAT_TABLES_CONDCNT], 0);
  // Sign flags 0, 18-digit work length, sign offset 25, letter sign 11,
  // "." and ",", encoding 0.
  EXPECT_EQ(field(t, OSTCAT_TABLES_CVTOPT, 28), "0/40/25/11/46/44/0");
  EXPECT_EQ(field(t, OSTCAT_TABLES_SYNONYM_, 30), "");
  // Display and packed numbers are numbers of length 22; only the packed
  // field without a condition is not nullable; a scale of -2 is two
  // decimals with attribute 4; "YYYYMMDD" is a date of 4 bytes, scale 4.
  const ColumnCase kCols[] = {
      {"CUST_NO", 2, 22, 6, 0, 'Y', 101, 0, 6, 0, ""},
      {"CUST_NAME", 1, 30, 30, 0, 'Y', 116, 6, 30, 0, ""},
      {"BALANCE", 2, 22, 9, 2, 'N', 109, 36, 5, 4, ""},
      {"BIRTH", 12, 4, 8, 4, 'Y', 101, 41, 8, 0, "YYYYMMDD"},
      {"CITY", 1, 12, 12, 0, 'Y', 116, 49, 12, 0, ""},
  };
  expect_columns(columns("CUSTOMER"), kCols, std::size(kCols));
  auto ix = indexes("CUSTOMER");
  ASSERT_EQ(ix.size(), 2u);
  EXPECT_EQ(field(ix[0], OSTCAT_INDEXES_I_NAME, 30), "CUSTOMER00");
  EXPECT_EQ(ix[0][OSTCAT_INDEXES_I_TYPE], 'U');
  EXPECT_EQ(field(ix[1], OSTCAT_INDEXES_I_NAME, 30), "CUSTOMER01");
  EXPECT_EQ(ix[1][OSTCAT_INDEXES_I_TYPE], 'D');
  EXPECT_EQ(ix[1][OSTCAT_INDEXES_KEYNUM], 1);
  for (const auto &i : ix) {
    EXPECT_TRUE(OSTCATOKSUM(i.data(), OSTCAT_INDEXES_ROW));
    EXPECT_EQ(i[OSTCAT_INDEXES_COLUMNS], 1);
  }
  auto xc = index_columns("CUSTOMER");
  ASSERT_EQ(xc.size(), 2u);
  EXPECT_EQ(field(xc[0], OSTCAT_XCOLUMNS_X_NAME, 30), "CUST_NO");
  EXPECT_EQ(field(xc[1], OSTCAT_XCOLUMNS_X_INDEX, 30), "CUSTOMER01");
  EXPECT_EQ(field(xc[1], OSTCAT_XCOLUMNS_X_NAME, 30), "CUST_NAME");
  EXPECT_EQ(xc[1][OSTCAT_XCOLUMNS_X_DIRECTION], 'A');

  // Again: refused and logged, the run still succeeds; -u replaces it.
  const std::size_t ntables = table_rows().size();
  Result again = add("-a cust");
  EXPECT_EQ(again.status, 0);
  EXPECT_NE(again.out.find("Error: Table CUSTOMER is already defined\n"), std::string::npos) << again.out;
  // A refused table also ends with status 0, so only the absence of "Error: " shows that the
  // replacement worked. The unchanged counts below show that no old rows stayed behind.
  Result update = add("-u cust");
  EXPECT_EQ(update.status, 0) << update.out;
  EXPECT_EQ(update.out.find("Error: "), std::string::npos) << update.out;
  EXPECT_EQ(table_rows().size(), ntables);
  EXPECT_EQ(columns("CUSTOMER").size(), 5u);
  EXPECT_EQ(indexes("CUSTOMER").size(), 2u);
}

TEST_F(XfdRunTest, NamesSignsAndMissingDictionaries) {
  // Table and data file names from the XFD name (split at its last "/"
  // first); sign flags "b" (8 and 64).
  Result r = add("-s b -a cust#clients#cust.dat nosuch");
  // A dictionary that cannot be opened is logged but does not fail the run.
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Error: A4ParseXFD failed opening file 'nosuch'\n"), std::string::npos) << r.out;
  const std::string t = table("CLIENTS");
  ASSERT_FALSE(t.empty()) << r.out;
  EXPECT_EQ(field(t, OSTCAT_TABLES_FILENAME, 255), "cust.dat");
  EXPECT_EQ(t[OSTCAT_TABLES_ATTRIBUTES], 3);  // a "." in the file name
  EXPECT_EQ(field(t, OSTCAT_TABLES_CVTOPT, 28), "72/40/16/13/46/44/0");
  // Index names: the table name cut to 26 characters and the key number.
  ASSERT_EQ(add("-a cust#a-table-name-of-thirty-chars").status, 0);
  auto ix = indexes("A_TABLE_NAME_OF_THIRTY_CHARS");
  ASSERT_EQ(ix.size(), 2u);
  // The 28-character table name keeps its first 26 characters, losing "RS", and the two-digit key
  // number brings the index name back to 28, within its 30-byte field.
  EXPECT_EQ(field(ix[0], OSTCAT_INDEXES_I_NAME, 30), "A_TABLE_NAME_OF_THIRTY_CHA00");
  EXPECT_EQ(field(ix[1], OSTCAT_INDEXES_I_NAME, 30), "A_TABLE_NAME_OF_THIRTY_CHA01");
  // A directory part becomes XFD_DIRECTORY; -f names one dictionary a line.
  std::FILE *f = std::fopen(path("list").c_str(), "w");
  ASSERT_NE(f, nullptr);
  // The empty line in the middle must be skipped and not end the list: ORDERS comes after it and
  // still has to be defined.
  std::fprintf(f, "%s/rel\n\n%s/orders\n", XFD_FIXTURES, XFD_FIXTURES);
  std::fclose(f);
  // Run without the -x that add() passes, so the dictionaries can be found only through the
  // directory part of each line.
  Result list = run(dir_, "-z -v -d cat -f list");
  EXPECT_EQ(list.status, 0) << list.out;
  EXPECT_NE(list.out.find(std::string("Information: Changing XFD_DIRECTORY to ") + XFD_FIXTURES),
            std::string::npos)
      << list.out;
  EXPECT_FALSE(table("REL_DATA").empty());
  EXPECT_FALSE(table("ORDERS").empty());
  // A -f file that cannot be opened ends the run through the library's
  // error.
  Result missing = run(dir_, "-z -d cat -f nolist");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.out.find("Error: "), std::string::npos) << missing.out;
  EXPECT_NE(missing.out.find("nolist"), std::string::npos) << missing.out;
}

TEST_F(XfdRunTest, RelativeFileGetsItsRecordNumber) {
  Result r = add("-a rel");
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string t = table("REL_DATA");
  ASSERT_FALSE(t.empty()) << r.out;
  EXPECT_EQ(t[OSTCAT_TABLES_VTYPE], 'R');
  EXPECT_EQ(geti(t, OSTCAT_TABLES_COLUMNS, 2), 3);  // the hidden field left out
  // A format of time letters only is a time (length 7, scale 3).
  const ColumnCase kCols[] = {
      {"CODE", 1, 4, 4, 0, 'Y', 116, 0, 4, 0, ""},
      {"AT_TIME", 12, 7, 6, 3, 'Y', 101, 4, 6, 0, "HHNNSS"},
      {"RECORD_NUMBER", 0, 4, 10, 0, 'Y', 0, 10, 4, 3, ""},
  };
  expect_columns(columns("REL_DATA"), kCols, std::size(kCols));
  auto ix = indexes("REL_DATA");
  ASSERT_EQ(ix.size(), 1u);
  EXPECT_EQ(field(ix[0], OSTCAT_INDEXES_I_NAME, 30), "REL_DATA00");
  EXPECT_EQ(ix[0][OSTCAT_INDEXES_I_TYPE], 'U');
  auto xc = index_columns("REL_DATA");
  ASSERT_EQ(xc.size(), 1u);
  EXPECT_EQ(field(xc[0], OSTCAT_XCOLUMNS_X_NAME, 30), "RECORD_NUMBER");
}

// The text of a view from its OSTRIVA_VIEWS pieces: a piece that ends in a
// blank while text follows shares that blank with the next.
std::string view_text(const std::vector<std::string> &views, const std::string &name) {
  // Relies on the rows being in key order, so that the pieces of one view arrive in sequence.
  std::string text;
  for (const auto &v : views) {
    if (field(v, OSTCAT_VIEWS_V_NAME, 30) != name) continue;
    // Cut without trimming, since a blank at the end of a piece may belong to the text.
    std::string piece = v.substr(OSTCAT_VIEWS_V_TEXT, OSTCAT_VIEWPIECE);
    // One of two blanks that meet at a joint is dropped: "FROM " followed by " LONG" gives "FROM
    // LONG". Padding after the last piece goes at the end.
    if (!text.empty() && text.back() == ' ' && piece[0] == ' ') text.pop_back();
    text += piece;
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

TEST_F(XfdRunTest, RecordTypesBecomeViews) {
  Result r = add("-a multi");
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string t = table("MULTI");
  ASSERT_FALSE(t.empty()) << r.out;
  EXPECT_EQ(t[OSTCAT_TABLES_CONDCNT], 3);
  auto conds = of_table(rows(path("cat"), OSTCAT_CONDITIONS), OSTCAT_CONDITIONS_N_TABLE, "MULTI");
  ASSERT_EQ(conds.size(), 3u);
  EXPECT_EQ(field(conds[0], OSTCAT_CONDITIONS_N_NAME, 30), "REC_TYPE");
  // The condition row keeps the value as it is, with one quote; the quote is doubled only in the
  // view's SELECT text below.
  EXPECT_EQ(field(conds[1], OSTCAT_CONDITIONS_N_VALUE, 51), "B'X");
  EXPECT_EQ(geti(conds[2], OSTCAT_CONDITIONS_N_TYPE, 2), 3);
  for (const auto &c : conds) EXPECT_TRUE(OSTCATOKSUM(c.data(), OSTCAT_CONDITIONS_ROW));
  struct Case {
    const char *view;
    int columns;
    const char *text;
  };
  // Columns without a condition belong to every view; the quote is
  // doubled; OTHER negates the others joined by AND.
  const Case kViews[] = {
      {"TYPE_A", 4, "SELECT REC_KEY, REC_TYPE, A_NAME, REST FROM MULTI WHERE REC_TYPE = 'A'"},
      {"TYPE_B", 4, "SELECT REC_KEY, REC_TYPE, B_AMOUNT, REST FROM MULTI WHERE REC_TYPE = 'B''X'"},
      {"OTHER_TYPE", 3,
       "SELECT REC_KEY, REC_TYPE, REST FROM MULTI WHERE REC_TYPE <> 'A'  AND REC_TYPE <> 'B''X'"},
  };
  auto views = rows(path("cat"), OSTCAT_VIEWS);
  auto deps = rows(path("cat"), OSTCAT_DEPENDS);
  for (const Case &c : kViews) {
    SCOPED_TRACE(c.view);
    const std::string v = table(c.view);
    ASSERT_FALSE(v.empty());
    EXPECT_EQ(v[OSTCAT_TABLES_T_TYPE], 'V');
    EXPECT_EQ(geti(v, OSTCAT_TABLES_COLUMNS, 2), c.columns);
    EXPECT_TRUE(OSTCATOKSUM(v.data(), OSTCAT_TABLES_ROW));
    EXPECT_EQ(columns(c.view).size(), static_cast<std::size_t>(c.columns));
    EXPECT_EQ(view_text(views, c.view), c.text);
    auto dep = of_table(deps, OSTCAT_DEPENDS_D_NAME, c.view);
    ASSERT_EQ(dep.size(), 1u);
    EXPECT_EQ(field(dep[0], OSTCAT_DEPENDS_D_NAME2, 30), "MULTI");
  }
  // -u replaces the table and the views on it.
  Result update = add("-u multi");
  EXPECT_EQ(update.status, 0) << update.out;
  // The count taken before the update must come back unchanged, with one dependency row for each
  // of the three views.
  EXPECT_EQ(rows(path("cat"), OSTCAT_VIEWS).size(), views.size());
  EXPECT_EQ(rows(path("cat"), OSTCAT_DEPENDS).size(), 3u);
  EXPECT_EQ(columns("TYPE_A").size(), 4u);
}

TEST_F(XfdRunTest, LongViewTextIsStoredInPieces) {
  // Twenty fields of one record type make a text of some 520 characters:
  // three pieces.
  std::string text = "XFD,6,LONG-FILE,LONG,12\n41,41,1\n0,18,46,44,0\n1,0,1,0\n1\nKIND\n1\n"
                     "1,1,KIND,L,LONG-TYPE\n21,21,21,21\n0,1,16,1,0,0,0,5,KIND,\n";
  std::string want = "SELECT KIND";
  // Builds the dictionary and the expected SELECT side by side. The fields are two bytes each from
  // offset 1 to 39, ending at the record length of 41. The text comes to 11 + 20 * 24 + 27 = 518
  // characters.
  for (int i = 0; i < 20; ++i) {
    char line[80];
    std::snprintf(line, sizeof line, "%d,2,16,2,0,0,1,5,A-RATHER-LONG-FIELD-%02d,\n", 1 + 2 * i, i);
    text += line;
    std::snprintf(line, sizeof line, ", A_RATHER_LONG_FIELD_%02d", i);
    want += line;
  }
  want += " FROM LONG WHERE KIND = 'L'";
  std::FILE *f = std::fopen(path("long.xfd").c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs(text.c_str(), f);
  std::fclose(f);
  // No -x is given: the dictionary was written to the test directory, which is the current one for
  // the run and the default place to look.
  Result r = run(dir_, "-z -d cat -a long");
  ASSERT_EQ(r.status, 0) << r.out;
  auto views = rows(path("cat"), OSTCAT_VIEWS);
  auto pieces = of_table(views, OSTCAT_VIEWS_V_NAME, "LONG_TYPE");
  ASSERT_EQ(pieces.size(), 3u);
  // Sequence numbers start at 0, so the third piece has 2.
  EXPECT_EQ(geti(pieces[2], OSTCAT_VIEWS_V_SEQ, 2), 2);
  EXPECT_EQ(view_text(views, "LONG_TYPE"), want);
}

TEST_F(XfdRunTest, OccursGroupBecomesASubtable) {
  Result r = add("-v -a orders");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Information: Begin Subtable LINES\n"), std::string::npos) << r.out;
  const std::string t = table("ORDERS");
  ASSERT_FALSE(t.empty());
  EXPECT_EQ(geti(t, OSTCAT_TABLES_COLUMNS, 2), 1);  // the group's field is the subtable's
  const std::string s = table("LINES");
  ASSERT_FALSE(s.empty());
  EXPECT_TRUE(OSTCATOKSUM(s.data(), OSTCAT_TABLES_ROW));
  EXPECT_EQ(s[OSTCAT_TABLES_ATTRIBUTES], 6);
  EXPECT_EQ(geti(s, OSTCAT_TABLES_OCCURENCES, 2), 3);
  // Not the occurrence count again: the three columns are ORD_NO, INST_NO_1 and QTY.
  EXPECT_EQ(geti(s, OSTCAT_TABLES_COLUMNS, 2), 3);
  // The subtable names its parent's data file, since its rows are read out of the parent's
  // records.
  EXPECT_EQ(field(s, OSTCAT_TABLES_FILENAME, 255), "orders");
  // The parent's key (16), the occurrence number (32), the group's field (64).
  const ColumnCase kCols[] = {
      {"ORD_NO", 2, 22, 4, 0, 'Y', 101, 0, 4, 16, ""},
      {"INST_NO_1", 2, 22, 10, 0, 'N', 0, 0, 0, 32, ""},
      {"QTY", 2, 22, 3, 0, 'Y', 101, 4, 3, 64, ""},
  };
  // INST_NO_1 takes no bytes of the record, hence its offset and record length of 0. QTY starts at
  // 4, right after the four bytes of ORD_NO.
  expect_columns(columns("LINES"), kCols, std::size(kCols));
  auto ix = indexes("LINES");
  ASSERT_EQ(ix.size(), 1u);
  EXPECT_EQ(field(ix[0], OSTCAT_INDEXES_I_NAME, 30), "LINES_IX");
  EXPECT_EQ(ix[0][OSTCAT_INDEXES_I_TYPE], 'U');
  EXPECT_EQ(ix[0][OSTCAT_INDEXES_COLUMNS], 1);
  auto xc = index_columns("LINES");
  ASSERT_EQ(xc.size(), 1u);
  EXPECT_EQ(field(xc[0], OSTCAT_XCOLUMNS_X_NAME, 30), "ORD_NO");
  // -u replaces the subtable too.
  Result update = add("-u orders");
  EXPECT_EQ(update.status, 0) << update.out;
  EXPECT_EQ(columns("LINES").size(), 3u);
}

}  // namespace
