// Character maps: loading (identity, pairs, corrupt and missing files) and
// record translation by a hand-made dictionary.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "client/include/remclnt/intlmap.h"
#include "cobexec/xfd.h"
#include "kelmo/config.h"
#include "kelmo/statusw.h"

namespace {

std::string replaced(std::string s, const std::string &from, const std::string &to) {
  const size_t at = s.find(from);
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

class MapFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ACInit();
    char pattern[] = "/tmp/intlmapXXXXXX";
    const int fd = mkstemp(pattern);
    ASSERT_GE(fd, 0);
    close(fd);
    path_ = pattern;
    unsetenv("DEFAULT_MAP_FILE");
    unsetenv("SRVHOST_MAP_FILE");
  }
  void TearDown() override {
    std::remove(path_.c_str());
    unsetenv("SRVHOST_MAP_FILE");
  }
  unsigned char *load(const std::string &text) {
    std::ofstream(path_) << text;
    setenv("SRVHOST_MAP_FILE", path_.c_str(), 1);
    return ParseIntlCharFile("srvhost", nullptr);
  }
  std::string path_;
};

TEST_F(MapFile, CommentsOnlyGiveTheIdentity) {
  unsigned char *map = load("# a comment\n\n   # indented comment\n");
  ASSERT_NE(map, nullptr);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(map[i], i);
    EXPECT_EQ(map[256 + i], i);
  }
  std::free(map);
}

// Base-0 numbers; a later line with the same client code wins in the
// client-to-server table, both server codes lead back to it.
TEST_F(MapFile, PairsFillBothTables) {
  unsigned char *map = load("0x41 0xC1\n  65,0301\n10 300\n");
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map[0x41], 0301);
  EXPECT_EQ(map[256 + 0xC1], 0x41);
  EXPECT_EQ(map[256 + 0301], 0x41);
  EXPECT_EQ(map[10], 300 % 256);
  EXPECT_EQ(map[256 + 300 % 256], 10);
  EXPECT_EQ(map[0x42], 0x42);
  std::free(map);
}

TEST_F(MapFile, ErrorsOfMissingAndCorruptFiles) {
  struct Case {
    const char *what;
    const char *text;  // null: no file
    int int_errno;
    const char *message;
  };
  const Case kCases[] = {
      {"a line with one number", "65 193\n66\n", 108, "Corrupt character map file"},
      {"a line of text", "sixty-five\n", 108, "Corrupt character map file"},
      {"a missing file", nullptr, 109, "Can not open character map file"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    *Astdlib_f_errno() = 0;
    unsigned char *map;
    if (c.text) {
      map = load(c.text);
    } else {
      setenv("SRVHOST_MAP_FILE", (path_ + ".none").c_str(), 1);
      map = ParseIntlCharFile("srvhost", nullptr);
    }
    EXPECT_EQ(map, nullptr);
    EXPECT_EQ(*Astdlib_f_errno(), 19);
    EXPECT_EQ(*Astdlib_f_int_errno(), c.int_errno);
    EXPECT_EQ(*Astdlib_f_int2_errno(), 0);
    ASSERT_NE(*Astdlib_f_errmsg(), nullptr);
    EXPECT_STREQ(*Astdlib_f_errmsg(), c.message);
  }
}

TEST_F(MapFile, DefaultMapSkipNameAndNoSetting) {
  std::ofstream(path_) << "1 2\n";
  EXPECT_EQ(ParseIntlCharFile("srvhost", nullptr), nullptr);  // no setting: no map
  setenv("DEFAULT_MAP_FILE", path_.c_str(), 1);
  unsigned char *map = ParseIntlCharFile("srvhost", nullptr);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map[1], 2);
  std::free(map);
  EXPECT_EQ(ParseIntlCharFile("srvhost", path_.c_str()), nullptr);  // the map file itself
  unsetenv("DEFAULT_MAP_FILE");
}

// With A_TRACE on, each step of the load leaves its line on the error
// output: the setting used, each line parsed, and why nothing was loaded.
TEST_F(MapFile, TracesTellEachStep) {
  struct Case {
    const char *what;
    const char *server_map;   // SRVHOST_MAP_FILE: "FILE" for the test's file, null for none
    const char *default_map;  // DEFAULT_MAP_FILE, the same way
    const char *text;         // the file's lines
    bool loaded;
    std::vector<std::string> want;  // FILE stands for the file's name
  };
  const Case kCases[] = {
      {"no setting", nullptr, nullptr, "", false, {"ParseIntlCharFile\n", "Returning, no conf var\n"}},
      {"the server's map", "FILE", nullptr, "# c\n65 66\n", true,
       {"ParseIntlCharFile\n", "Using server map FILE\n", "Parsing map line [65 66]\n"}},
      {"the default map", nullptr, "FILE", "1 2\n\n3 4\n", true,
       {"ParseIntlCharFile\n", "Using default map FILE\n", "Parsing map line [1 2]\n",
        "Parsing map line [3 4]\n"}},
      {"a corrupt line", "FILE", nullptr, "7 8\n9\n", false,
       {"ParseIntlCharFile\n", "Using server map FILE\n", "Parsing map line [7 8]\n", "Parsing map line [9]\n",
        "Corrupt map file\n"}},
      {"a missing file", "FILE.none", nullptr, "", false,
       {"ParseIntlCharFile\n", "Using server map FILE.none\n", "Returning, unable to open 'FILE.none', error 2\n"}},
  };
  ACSetValueShort("A_TRACE", 0, 1);
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    std::ofstream(path_) << c.text;
    auto named = [&](const char *v) { return replaced(v, "FILE", path_); };
    if (c.server_map) setenv("SRVHOST_MAP_FILE", named(c.server_map).c_str(), 1);
    else unsetenv("SRVHOST_MAP_FILE");
    if (c.default_map) setenv("DEFAULT_MAP_FILE", named(c.default_map).c_str(), 1);
    else unsetenv("DEFAULT_MAP_FILE");
    testing::internal::CaptureStderr();
    unsigned char *map = ParseIntlCharFile("srvhost", nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(map != nullptr, c.loaded);
    std::free(map);
    std::string want;
    for (const std::string &line : c.want) want += replaced(line, "FILE", path_);
    EXPECT_EQ(err, want);
  }
  ACSetValueShort("A_TRACE", 0, 0);
  unsetenv("DEFAULT_MAP_FILE");
  // Without A_TRACE the same loads say nothing.
  setenv("SRVHOST_MAP_FILE", (path_ + ".none").c_str(), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(ParseIntlCharFile("srvhost", nullptr), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Record translation: a table that maps lower case to upper case.
class MapRecord : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 256; ++i) table_[i] = static_cast<unsigned char>(std::toupper(i));
    fields_[0] = field(0, 3, 16);   // text
    fields_[1] = field(3, 3, 1);    // numeric display: kept
    fields_[2] = field(6, 3, 16);   // text
    fields_[3] = field(9, 3, 2);    // numeric, only in record type 1
    fields_[3].f_condition = 1;
    xfd_.x_n_fields = 4;
    xfd_.x_fdesc = fields_;
    xfd_.x_n_conditions = 1;
    xfd_.x_condition = &condition_;
  }
  void TearDown() override { A4TestCOBOLCondFunc = nullptr; }
  static XfdField field(int offset, int size, int type) {
    XfdField f{};
    f.f_offset = offset;
    f.f_item.a_size = size;
    f.f_item.a_type = static_cast<std::uint16_t>(type);
    return f;
  }
  std::string translate(const std::string &in, int length) {
    std::string out(in.size(), '\0');
    map_intl_rec(reinterpret_cast<unsigned char *>(out.data()), reinterpret_cast<const unsigned char *>(in.data()),
                 length, &xfd_, table_);
    return out;
  }
  unsigned char table_[256];
  XfdField fields_[4];
  XfdCondition condition_{};
  XfdRecord xfd_{};
};

int condition_true(XfdRecord *, int, const char *) { return 1; }
int condition_false(XfdRecord *, int, const char *) { return 0; }

TEST_F(MapRecord, NumericFieldsKeepTheirBytes) {
  struct Case {
    const char *what;
    void *callback;
    const char *want;
  };
  const Case kCases[] = {
      {"record type 1: its numeric field kept", reinterpret_cast<void *>(condition_true), "ABCd1eGHIj2k"},
      {"another record type: the field is text", reinterpret_cast<void *>(condition_false), "ABCd1eGHIJ2K"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    A4TestCOBOLCondFunc = c.callback;
    EXPECT_EQ(translate("abcd1eghij2k", 12), c.want);
  }
}

TEST_F(MapRecord, FieldsBeyondTheLengthAreSkipped) {
  A4TestCOBOLCondFunc = reinterpret_cast<void *>(condition_true);
  // Only 5 bytes: the numeric field at 3 is cut to 2 bytes, the rest untouched.
  EXPECT_EQ(translate("abcdefghijkl", 5).substr(0, 5), "ABCde");
  EXPECT_EQ(map_intl_char(nullptr, nullptr, 3, table_), 0);
  unsigned char same[] = "xy";
  EXPECT_EQ(map_intl_char(same, same, 2, table_), 2);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(same)), "XY");
}

}  // namespace
