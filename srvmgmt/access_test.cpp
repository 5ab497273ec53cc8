// The server access file in a scratch directory: creation, lookups with
// their fallbacks, conversion of the older form and the ownership check.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "keldra/k5.h"
#include "kelmo/config.h"
#include "kelmo/scramble.h"
#include "srvmgmt/include/srvadmin/access.h"

namespace {

std::string field(const char *text, size_t width) {
  std::string f(width, ' ');
  std::memcpy(f.data(), text, std::strlen(text));
  return f;
}

class AccessFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/srvsaf.XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
    path_ = dir_ + "/ZakAccess";
    saf_file_name();  // defines ACCESS_FILE
    ACSetValueString("ACCESS_FILE", 0, path_.c_str());
  }
  void TearDown() override {
    saf_close();
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  // Adds quietly (saf_add reports on the standard output).
  int add(const char *machine, const char *user, const char *local, const char *password, const char *umask) {
    testing::internal::CaptureStdout();
    const int r = saf_add(machine, user, local, password, umask);
    last_output_ = testing::internal::GetCapturedStdout();
    return r;
  }
  std::string dir_, path_, last_output_;
};

TEST_F(AccessFile, CreatedOwnerOnlyAndOpensInTheCurrentForm) {
  const mode_t previous = umask(0);
  EXPECT_EQ(saf_create(), 0);
  umask(previous);
  struct stat st;
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ASSERT_EQ(saf_open(0), 1);
  saf_close();
}

TEST_F(AccessFile, AddReadAndTheFourKeysOfFind) {
  ASSERT_EQ(saf_create(), 0);
  ASSERT_EQ(add("host1", "alice", "alice", "pw", "027"), 0);
  EXPECT_EQ(last_output_, "\nRecord added\n");
  ASSERT_EQ(add("*", "", "%", "", ""), 0);
  ASSERT_EQ(saf_open(0), 1);
  SafEntry *e = saf_read("host1", "alice");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(std::string(e->local_user, 16), field("alice", 16));
  EXPECT_EQ(std::string(e->umask, 3), "027");
  // The password is stored scrambled and comes back as it was given.
  EXPECT_NE(std::string(e->password, 64), field("pw", 64));
  char clear[65];
  saf_password(e, clear);
  EXPECT_STREQ(clear, "pw");
  std::memset(clear, 0, sizeof clear);

  struct Case {
    const char *machine, *user, *want_machine, *want_user;
  };
  const Case kCases[] = {
      {"host1", "alice", "host1", "alice"},
      {"host1", "bob", "*", ""},
      {"host2", "alice", "*", ""},
      {"host1.example", "alice", "host1", "alice"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.machine) + "/" + c.user);
    char machine[64];
    std::strcpy(machine, c.machine);
    SafEntry *found = saf_find(machine, c.user);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(std::string(found->machine, 20), field(c.want_machine, 20));
    EXPECT_EQ(std::string(found->user, 16), field(c.want_user, 16));
  }
  // Key order: "*" sorts before "host1".
  saf_close();
  ASSERT_EQ(saf_open(0), 1);
  SafEntry *first = saf_next();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->machine[0], '*');
  SafEntry *second = saf_next();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(std::string(second->machine, 5), "host1");
  EXPECT_EQ(saf_next(), nullptr);
  saf_close();
  // No file open: nothing is found.
  char machine[] = "host1";
  EXPECT_EQ(saf_find(machine, "alice"), nullptr);

  testing::internal::CaptureStdout();
  EXPECT_EQ(saf_remove("host1", "alice"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nRecord removed\n");
  ASSERT_EQ(saf_open(0), 1);
  EXPECT_EQ(saf_read("host1", "alice"), nullptr);
}

TEST_F(AccessFile, OlderFormIsConvertedInPlace) {
  ASSERT_NE(k5_init(), 0);
  ASSERT_NE(k5_make(path_.c_str(), "ZakAccess", "0,0,0,0,1", "128,128,1", "1,0,36,0", nullptr), 0);
  void *h = k5_open(path_.c_str(), 2, nullptr);
  ASSERT_NE(h, nullptr);
  struct Old {
    const char *machine, *user, *local, *password, *umask;
  };
  const Old kOld[] = {{"host1", "alice", "alice", "s3cret", "022"}, {"*", "", "%", "", "002"}};
  for (const Old &o : kOld) {
    std::string rec(128, ' ');
    std::memcpy(&rec[0], o.machine, std::strlen(o.machine));
    std::memcpy(&rec[20], o.user, std::strlen(o.user));
    std::memcpy(&rec[36], o.local, std::strlen(o.local));
    if (*o.password) {
      char text[9] = {};
      std::strcpy(text, o.password);
      Ashufflepass(&rec[52], text, 1);
    }
    std::memcpy(&rec[64], o.umask, 3);
    ASSERT_NE(k5_write(h, rec.data(), 0), 0);
  }
  k5_close(h);

  ASSERT_EQ(saf_open(0), 1);
  char info[256] = {};
  SafEntry *e = saf_read("host1", "alice");
  ASSERT_NE(e, nullptr);
  char clear[65];
  saf_password(e, clear);
  EXPECT_STREQ(clear, "s3cret");
  EXPECT_EQ(std::string(e->umask, 3), "022");
  e = saf_read("*", "");
  ASSERT_NE(e, nullptr);
  saf_password(e, clear);
  EXPECT_STREQ(clear, "");
  EXPECT_EQ(std::string(e->local_user, 16), field("%", 16));
  saf_close();
  // The file under the old name now has 119-byte records; no "_cvt" is left.
  h = k5_open(path_.c_str(), 0, nullptr);
  ASSERT_NE(h, nullptr);
  ASSERT_NE(k5_info(h, -1, info), 0);
  unsigned largest = 0, smallest = 0;
  short keys = 0;
  ASSERT_EQ(std::sscanf(info, "%u,%u,%hd", &largest, &smallest, &keys), 3) << info;
  EXPECT_EQ(largest, 119u);
  EXPECT_EQ(smallest, 119u);
  EXPECT_EQ(keys, 1);
  k5_close(h);
  EXPECT_NE(access((path_ + "_cvt").c_str(), F_OK), 0);
}

TEST_F(AccessFile, AnUnknownFormIsRefused) {
  ASSERT_NE(k5_init(), 0);
  ASSERT_NE(k5_make(path_.c_str(), "other", "0,0,0,0,1", "100,100,1", "1,0,36,0", nullptr), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(saf_open(0), 0);
  testing::internal::GetCapturedStderr();
}

TEST_F(AccessFile, OwnershipCheck) {
  char message[1024];
  EXPECT_EQ(saf_check_access_file(message, sizeof message), 1);
  EXPECT_EQ(std::string(message), "Access file (segment) '" + path_ + "' not found");
  ASSERT_EQ(saf_create(), 0);
  if (geteuid() == 0) {
    EXPECT_EQ(saf_check_access_file(message, sizeof message), 0) << message;
  }
  ASSERT_EQ(chmod(path_.c_str(), 0620), 0);
  EXPECT_EQ(saf_check_access_file(message, sizeof message), 1);
  EXPECT_EQ(std::string(message), "Access file (segment) '" + path_ + "' is writable by someone other than root");
}

}  // namespace

namespace {

TEST_F(AccessFile, FailuresAreReported) {
  ASSERT_EQ(saf_create(), 0);
  ASSERT_EQ(add("host1", "alice", "alice", "", ""), 0);
  // The same key again: the library refuses it.
  testing::internal::CaptureStderr();
  EXPECT_NE(add("host1", "alice", "bob", "", ""), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE((last_output_ + err).find("\nError adding record"), std::string::npos) << last_output_ << err;
  // A file that cannot be made ends the process with status 1.
  ACSetValueString("ACCESS_FILE", 0, (dir_ + "/no/such/dir/ZakAccess").c_str());
  EXPECT_EXIT(saf_create(), ::testing::ExitedWithCode(1), "");
}

}  // namespace
