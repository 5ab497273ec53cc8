// Tests of library file handles: plain and buffered reading, text mode,
// buffered seeks, replacement operations and refused handles.
#include "kelmo/libfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/stdlib/internal/run_alone.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include "support/library/internal/objfile.h"

namespace {

std::string temp_file(const std::string &bytes) {
  char name[] = "/tmp/libfile_testXXXXXX";
  int fd = mkstemp(name);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
  return name;
}

struct TempFile {
  std::string name;
  explicit TempFile(const std::string &bytes) : name(temp_file(bytes)) {}
  ~TempFile() { unlink(name.c_str()); }
};

TEST(LibFile, PlainReadSeekClose) {
  TempFile t("0123456789");
  H_LIBFILE h = Alib_open(t.name.c_str(), O_RDONLY, 0);
  ASSERT_NE(h, 0u);
  char buf[4] = {};
  EXPECT_EQ(Alib_lseek(h, 6, SEEK_SET), 6);
  EXPECT_EQ(Alib_read(h, buf, 4), 4);
  EXPECT_EQ(std::string(buf, 4), "6789");
  EXPECT_EQ(Alib_read(h, buf, 4), 0);
  EXPECT_EQ(Alib_close(h), 0);
  // The handle is gone, and so is its type.
  errno = 0;
  EXPECT_EQ(Alib_read(h, buf, 1), -1);
  EXPECT_EQ(errno, EBADF);
}

TEST(LibFile, MissingFileGivesZero) {
  errno = 0;
  EXPECT_EQ(Alib_open("/nonexistent/dir/file", O_RDONLY, 0), 0u);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(Alib_fopen("/nonexistent/dir/file", "r", 0), 0u);
}

TEST(LibFile, OtherHandlesAreRefused) {
  TempFile t("x");
  H_LIBFILE h = Alib_open(t.name.c_str(), O_RDONLY, 0);
  ASSERT_NE(h, 0u);
  AHandleType other{};
  other.size = 8;
  int type = H_declare(&other);
  AHandle foreign = HBUILDV(type, 0, nullptr, __FILE__, __LINE__, "other", nullptr);
  char buf[8];
  struct Case {
    const char *name;
    bool failed;
  };
  errno = 0;
  const Case kCases[] = {
      {"read", Alib_read(foreign, buf, 1) == -1 && errno == EBADF},
      {"lseek", (errno = 0, Alib_lseek(foreign, 0, 0) == -1 && errno == EBADF)},
      {"fgetc", (errno = 0, Alib_fgetc(foreign) == -1 && errno == EBADF)},
      {"fread", (errno = 0, Alib_fread(buf, 1, 1, foreign) == 0 && errno == EBADF)},
      {"fgets", (errno = 0, Alib_fgets(buf, 8, foreign) == nullptr && errno == EBADF)},
      {"ftell", (errno = 0, Alib_ftell(foreign) == -1 && errno == EBADF)},
      {"close", (errno = 0, Alib_close(foreign) == -1 && errno == EBADF)},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.failed);
  }
  H_FREE(foreign, __FILE__, __LINE__, nullptr);
  EXPECT_EQ(Alib_close(h), 0);
}

TEST(LibFile, TextModeDropsReturnsAndStopsAt26) {
  TempFile t(std::string("A\r\nB\x1A" "C", 6));
  H_LIBFILE h = Alib_fopen(t.name.c_str(), "r", ALIB_TEXT_MODE);
  ASSERT_NE(h, 0u);
  char line[16];
  ASSERT_NE(Alib_fgets(line, sizeof line, h), nullptr);
  EXPECT_STREQ(line, "A\n");
  ASSERT_NE(Alib_fgets(line, sizeof line, h), nullptr);  // end after a partial line
  EXPECT_STREQ(line, "B");
  errno = 5;
  EXPECT_EQ(Alib_fgets(line, sizeof line, h), nullptr);
  EXPECT_EQ(Alib_fgetc(h), -1);
  EXPECT_EQ(errno, 0);
  // The 26 is still the next byte.
  EXPECT_EQ(Alib_ftell(h), 4);
  EXPECT_EQ(Alib_fclose(h), 0);

  // Without text mode every byte comes through.
  h = Alib_fopen(t.name.c_str(), "r", 0);
  ASSERT_NE(h, 0u);
  char all[8] = {};
  EXPECT_EQ(Alib_fread(all, 1, 8, h), 6u);
  EXPECT_EQ(std::string(all, 6), std::string("A\r\nB\x1A" "C", 6));
  EXPECT_EQ(Alib_fclose(h), 0);
}

TEST(LibFile, FreadCountsWholeItemsAndFgetsSizes) {
  TempFile t("abcdefg\nhij");
  H_LIBFILE h = Alib_fopen(t.name.c_str(), "r", 0);
  ASSERT_NE(h, 0u);
  char buf[16];
  errno = 7;
  EXPECT_EQ(Alib_fread(buf, 0, 3, h), 0u);
  EXPECT_EQ(errno, 0);
  EXPECT_EQ(Alib_fread(buf, 3, 2, h), 2u);
  EXPECT_EQ(Alib_ftell(h), 6);
  buf[0] = 'z';
  EXPECT_EQ(Alib_fgets(buf, 1, h), buf);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(Alib_fgets(buf, 2, h), buf);  // size - 1 bytes
  EXPECT_STREQ(buf, "g");
  EXPECT_STREQ(Alib_fgets(buf, 16, h), "\n");
  EXPECT_EQ(Alib_fread(buf, 2, 3, h), 1u);  // "hi" whole, "j" not
  EXPECT_EQ(Alib_fgetc(h), -1);
  EXPECT_EQ(Alib_fclose(h), 0);
}

// Replacement operations that count seeks on a real descriptor.
int g_seeks = 0;
int g_fail_seek_to = -1;
int counting_open(const char *name, int flags, int) {
  if (std::string(name).find("replaced") == std::string::npos) return -1;
  return open(name, flags);
}
int counting_close(int d) { return close(d); }
int counting_read(int d, void *b, unsigned int n) { return static_cast<int>(read(d, b, n)); }
long counting_seek(int d, long off, int whence) {
  ++g_seeks;
  if (whence == SEEK_SET && off == g_fail_seek_to) return -1;
  return lseek(d, off, whence);
}

TEST(LibFile, BufferedSeekInsideTheBufferMakesNoUnderlyingSeek) {
  RUN_ALONE();  // the first registered routines stay for the process
  std::string bytes;
  for (int i = 0; i < 2000; ++i) bytes += static_cast<char>('a' + i % 26);
  char name[] = "/tmp/replaced_XXXXXX";
  int fd = mkstemp(name);
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
  EXPECT_EQ(Alib_register(counting_open, counting_close, counting_read, counting_seek), 0);
  EXPECT_EQ(Alib_register(nullptr, nullptr, nullptr, nullptr), 1);  // the first set stays
  H_LIBFILE h = Alib_fopen(name, "r", 0);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(Alib_fgetc(h), 'a');  // fills 512 bytes
  g_seeks = 0;
  struct Case {
    long offset;
    int whence;
    long position;
    int next;
    int seeks;
  };
  const Case kCases[] = {
      {300, SEEK_SET, 300, bytes[300], 0},
      {-100, SEEK_CUR, 201, bytes[201], 0},
      {511, SEEK_SET, 511, bytes[511], 0},
      {1000, SEEK_SET, 1000, bytes[1000], 1},      // outside: one seek
      {-10, SEEK_END, 1990, bytes[1990], 3},       // to the end, back, then to the target
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.offset);
    g_seeks = 0;
    ASSERT_EQ(Alib_fseek(h, c.offset, c.whence), 0);
    EXPECT_EQ(g_seeks, c.seeks);
    EXPECT_EQ(Alib_ftell(h), c.position);
    EXPECT_EQ(Alib_fgetc(h), static_cast<unsigned char>(c.next));
  }
  // A failed seek leaves the position and what is read next unchanged.
  g_fail_seek_to = 100;
  long before = Alib_ftell(h);
  EXPECT_EQ(Alib_fseek(h, 100, SEEK_SET), -1);
  EXPECT_EQ(Alib_ftell(h), before);
  EXPECT_EQ(Alib_fgetc(h), static_cast<unsigned char>(bytes[before]));
  EXPECT_EQ(Alib_fclose(h), 0);
  // Files the replacement does not open go to the layer.
  TempFile plain("q");
  H_LIBFILE p = Alib_fopen(plain.name.c_str(), "r", 0);
  ASSERT_NE(p, 0u);
  g_seeks = 0;
  EXPECT_EQ(Alib_fseek(p, 5, SEEK_SET), 0);
  EXPECT_EQ(g_seeks, 0);
  EXPECT_EQ(Alib_fclose(p), 0);
  unlink(name);
}

TEST(LibFile, MemberCount) {
  namespace o = kelmo::obj;
  struct Case {
    const char *name;
    std::uint32_t magic;
    std::size_t at;
    std::uint16_t count;
    int want;
  };
  const Case kCases[] = {
      {"program with count 0 is one", o::kProgramMagic, 48, 0, 1},
      {"program with count 5", o::kProgramMagic, 48, 5, 5},
      {"resource with count 3", o::kResourceMagic, 16, 3, 3},
      {"resource count is not at 48", o::kResourceMagic, 48, 3, 1},
      {"neither kind", 0x12345678, 48, 9, 1},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    unsigned char head[256] = {};
    kelmo::store_be32(head, c.magic);
    kelmo::store_be16(head + c.at, c.count);
    EXPECT_EQ(GetLibraryModuleCount(head), c.want);
  }
}

}  // namespace
