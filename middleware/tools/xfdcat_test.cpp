// The catalog builder run as a program: options, exit codes, the catalog
// files it makes and the rows in them.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "keldra/k5.h"
#include "qm/ostcat.h"

namespace {

namespace fs = std::filesystem;

struct Result {
  int status;
  std::string out;
};

// Runs xfdcat with args (a shell word list) in dir, with env prepended.
Result run(const std::string &dir, const std::string &args, const std::string &env = "") {
  std::string cmd = "cd '" + dir + "' && env -u OSTRIVA_INIT_PASSWORD OSTRIVA_HOME='" +
                    QM_BUILD_HOME + "' " + env + " '" + XFDCAT_BIN + "' " + args + " 2>&1";
  FILE *p = popen(cmd.c_str(), "r");
  Result r{-1, {}};
  if (p == nullptr) return r;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

class XfdcatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/xfdcat_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ASSERT_NE(k5_init(), 0);
  }
  void TearDown() override {
    k5_exit(0);
    fs::remove_all(dir_);
  }
  std::string path(const std::string &name) const { return dir_ + "/" + name; }

  // Every row of a catalog file in key-0 order.
  std::vector<std::string> rows(const std::string &catdir, int file) {
    const OSTCATFILE *f = OSTCATFIL(file);
    std::vector<std::string> out;
    std::string p = catdir + "/" + f->name;
    void *h = k5_open(p.c_str(), 0, nullptr);
    EXPECT_NE(h, nullptr) << p;
    if (h == nullptr) return out;
    std::string rec(static_cast<std::size_t>(f->reclen), '\0');
    if (k5_start(h, rec.data(), 0, 0, 1)) {
      while (int n = k5_next(h, rec.data())) out.emplace_back(rec.data(), static_cast<std::size_t>(n));
    }
    k5_close(h);
    return out;
  }

  std::string dir_;
};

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
  EXPECT_EQ(r.out.find("Version 1.0.24"), std::string::npos);
  EXPECT_NE(run(dir_, "-h").out.find("Version 1.0.24 - Production"), std::string::npos);
}

TEST_F(XfdcatTest, CreateRunMakesTheCatalog) {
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
    bool want = f != OSTCAT_USERS && f != OSTCAT_AUTHS;
    EXPECT_EQ(h != nullptr, want) << p;
    if (h) k5_close(h);
  }
  // The row for OSTRIVA_COLUMNS; no definition of OSTRIVA_USERS.
  auto tables = rows(cat, OSTCAT_TABLES);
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
  EXPECT_TRUE(found);
  auto columns = rows(cat, OSTCAT_COLUMNS);
  EXPECT_EQ(columns.size(), 95u);  // 100 less the five of OSTRIVA_USERS
  for (const auto &c : columns) EXPECT_NE(field(c, OSTCAT_COLUMNS_C_TABLE, 30), "OSTRIVA_USERS");
  EXPECT_EQ(rows(cat, OSTCAT_INDEXES).size(), 26u);
  EXPECT_EQ(rows(cat, OSTCAT_XCOLUMNS).size(), 85u);
  // Key-0 order of the column rows follows C_POSITION (stored big-endian).
  std::string prev;
  for (const auto &c : columns) {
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
  std::string hash = u.substr(OSTCAT_USERS_U_PASSWORD, 13);
  EXPECT_EQ(hash.find("s3cret"), std::string::npos);
  EXPECT_TRUE(std::isupper(static_cast<unsigned char>(hash[0])));
  EXPECT_TRUE(std::islower(static_cast<unsigned char>(hash[1])));
  EXPECT_EQ(u.substr(43, 3), "YYY");
  EXPECT_TRUE(rows(path("cat"), OSTCAT_AUTHS).empty());
  EXPECT_EQ(rows(path("cat"), OSTCAT_TABLES).size(), 10u);

  // -n keeps an existing user catalog and its definition.
  Result again = run(dir_, "-z -c -p -n -d cat");
  ASSERT_EQ(again.status, 0) << again.out;
  auto kept = rows(path("cat"), OSTCAT_USERS);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0], u);
  EXPECT_EQ(rows(path("cat"), OSTCAT_TABLES).size(), 10u);
}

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
  Result r = run(dir_, "-z -c -d plain/cat");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("Error: 'plain/cat' : '"), std::string::npos) << r.out;

  // A file that will not open logs its name and the library's text.
  ASSERT_EQ(run(dir_, "-z -c -d cat").status, 0);
  fs::remove(path("cat/OSTRIVA_VIEWS"));
  for (const auto &e : fs::directory_iterator(path("cat")))
    if (e.path().filename().string().rfind("OSTRIVA_VIEWS", 0) == 0) fs::remove(e.path());
  Result open = run(dir_, "-z -d cat");
  EXPECT_EQ(open.status, 1);
  EXPECT_NE(open.out.find("Error: 'OSTRIVA_VIEWS': File not found\n"), std::string::npos) << open.out;
}

}  // namespace
