// Byte-stream files called as COBOL calls them: every argument by
// reference, offsets and counts as big-endian binary items.
#include "runtime/fsi/bytestream.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "runtime/internal/stoptesting.h"

namespace {

using cobexec::testing::read_file;
using cobexec::testing::TempDir;

constexpr long k91 = 14683, k30 = 14622, k90 = 14682, k10 = 14602;

struct Offset {
  unsigned char b[8];
  explicit Offset(int64_t v) {
    for (int i = 7; i >= 0; --i, v >>= 8) b[i] = static_cast<unsigned char>(v & 0xFF);
  }
  int64_t value() const {
    int64_t v = 0;
    for (unsigned char c : b) v = (v << 8) | c;
    return v;
  }
};
struct Count {
  unsigned char b[4];
  explicit Count(int32_t v) {
    for (int i = 3; i >= 0; --i, v >>= 8) b[i] = static_cast<unsigned char>(v & 0xFF);
  }
};

// One test's files; the byte-stream table is process-wide, so each test
// ends by closing whatever it left open.
class ByteStream : public ::testing::Test {
 protected:
  void TearDown() override { cbl_bytestream_exit(); }
  std::string path(const std::string &name) { return dir_.path() + "/" + name; }
  void write_text(const std::string &name, const std::string &bytes) {
    FILE *f = fopen(path(name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
  // Opens (or creates) name + " " with access mode a; the result code.
  long open(const std::string &name, int a, int32_t *h, bool create = false, int device = 0) {
    const std::string given = path(name) + " ";
    const unsigned char access = static_cast<unsigned char>(a), deny = 0, dev = static_cast<unsigned char>(device);
    return create ? cbl_create_file(given.c_str(), &access, &deny, &dev, h)
                  : cbl_open_file(given.c_str(), &access, &deny, &dev, h);
  }
  long write(int32_t h, int64_t at, const std::string &bytes) {
    Offset o(at);
    Count n(static_cast<int32_t>(bytes.size()));
    const unsigned char flags = 0;
    return cbl_write_file(&h, o.b, n.b, &flags, reinterpret_cast<const unsigned char *>(bytes.data()));
  }
  long read(int32_t h, int64_t at, int32_t count, std::string *out) {
    Offset o(at);
    Count n(count);
    const unsigned char flags = 0;
    std::string buffer(static_cast<size_t>(count > 0 ? count : 0), '.');
    const long r = cbl_read_file(&h, o.b, n.b, &flags, reinterpret_cast<unsigned char *>(buffer.data()));
    *out = buffer;
    return r;
  }
  long size(int32_t h, int64_t *s) {
    Offset o(0);
    Count n(0);
    const unsigned char flags = 128;
    const long r = cbl_read_file(&h, o.b, n.b, &flags, nullptr);
    *s = o.value();
    return r;
  }
  TempDir dir_;
};

TEST_F(ByteStream, CreateWriteAtAnOffsetCloseAndReadBack) {
  int32_t h = -1;
  ASSERT_EQ(open("new.bin", 3, &h, true), 0);
  EXPECT_EQ(write(h, 5000, "0123456789"), 0);
  // The written bytes read back before anything reached the file.
  std::string got;
  EXPECT_EQ(read(h, 5002, 3, &got), 0);
  EXPECT_EQ(got, "234");
  int64_t s = 0;
  EXPECT_EQ(size(h, &s), 0);
  EXPECT_EQ(s, 5010);
  EXPECT_EQ(read(h, 0, 4, &got), 0);  // the read after the size still works
  EXPECT_EQ(got, std::string(4, '\0'));
  EXPECT_EQ(cbl_close_file(&h), 0);
  EXPECT_EQ(read_file(path("new.bin")), std::string(5000, '\0') + "0123456789");
}

TEST_F(ByteStream, ReadsAtAndPastTheEnd) {
  write_text("thirty.bin", std::string(30, 'a'));
  int32_t h = -1;
  ASSERT_EQ(open("thirty.bin", 1, &h), 0);
  struct Case {
    int64_t at;
    int32_t count;
    long result;
    std::string copied;  // the buffer afterwards, '.' where nothing came
  };
  const Case kCases[] = {
      {0, 100, 0, std::string(30, 'a') + std::string(70, '.')},  // the file ends inside the request
      {25, 10, 0, std::string(5, 'a') + std::string(5, '.')},
      {30, 10, k10, std::string(10, '.')},  // at the end: reported, so that a read loop ends
      {5000, 10, k10, std::string(10, '.')},
      {0, 0, 0, ""},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.at);
    std::string got;
    EXPECT_EQ(read(h, c.at, c.count, &got), c.result);
    EXPECT_EQ(got, c.copied);
  }
  // A read across a block boundary of a longer file.
  write_text("long.bin", std::string(4096, 'x') + "yz");
  int32_t g = -1;
  ASSERT_EQ(open("long.bin", 1, &g), 0);
  std::string got;
  EXPECT_EQ(read(g, 4094, 10, &got), 0);
  EXPECT_EQ(got, "xxyz......");
}

TEST_F(ByteStream, WriteOnlyHandleKeepsTheBytesItDidNotWrite) {
  write_text("x.bin", std::string(8192, 'X'));
  int32_t h = -1;
  ASSERT_EQ(open("x.bin", 2, &h), 0);
  // Two pieces apart in one block, and one in the next block.
  EXPECT_EQ(write(h, 5000, "a"), 0);
  EXPECT_EQ(write(h, 5100, "bc"), 0);
  EXPECT_EQ(write(h, 100, "d"), 0);
  EXPECT_EQ(cbl_close_file(&h), 0);
  std::string want(8192, 'X');
  want[5000] = 'a';
  want[5100] = 'b';
  want[5101] = 'c';
  want[100] = 'd';
  EXPECT_EQ(read_file(path("x.bin")), want);
}

TEST_F(ByteStream, OpenRefusals) {
  int32_t h = -1;
  EXPECT_EQ(open("missing.bin", 1, &h), k30);
  write_text("f.bin", "data");
  for (int mode : {0, 4, 7}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(open("f.bin", mode, &h), k91);
  }
  EXPECT_EQ(open("f.bin", 1, &h, false, 1), k91);  // a device other than 0
  const unsigned char one = 1, zero = 0;
  EXPECT_EQ(cbl_open_file(nullptr, &one, &zero, &zero, &h), k91);
  // A name longer than 1025 characters is refused, not cut to another one.
  const std::string name(1026, 'n');
  EXPECT_EQ(cbl_open_file(name.c_str(), &one, &zero, &zero, &h), k91);
  // The name ends at the first space or zero byte.
  const std::string spaced = path("f.bin") + "   ";
  ASSERT_EQ(cbl_open_file(spaced.c_str(), &one, &zero, &zero, &h), 0);
  std::string got;
  EXPECT_EQ(read(h, 0, 4, &got), 0);
  EXPECT_EQ(got, "data");
}

TEST_F(ByteStream, HandlesAndModes) {
  write_text("r.bin", "read only");
  int32_t h = -1;
  ASSERT_EQ(open("r.bin", 1, &h), 0);
  EXPECT_EQ(write(h, 0, "x"), k91);  // not opened for writing
  int32_t w = -1;
  ASSERT_EQ(open("r.bin", 2, &w), 0);
  std::string got;
  EXPECT_EQ(read(w, 0, 1, &got), k91);  // not opened for reading
  EXPECT_EQ(write(w, -1, "x"), k91);    // a negative offset
  // Handles that name no open file: never a slot outside the table.
  for (int32_t bad : {-1, 5000, 1 << 30}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(read(bad, 0, 1, &got), k91);
    EXPECT_EQ(cbl_close_file(&bad), k91);
    EXPECT_EQ(cbl_flush_file(&bad), k91);
  }
  EXPECT_EQ(cbl_close_file(&h), 0);
  EXPECT_EQ(cbl_close_file(&h), k91);  // closed
  const unsigned char flags = 64;
  Offset o(0);
  Count n(1);
  EXPECT_EQ(cbl_read_file(&w, o.b, n.b, &flags, nullptr), k91);
  EXPECT_EQ(cbl_get_rec_lock(), k90);
  EXPECT_EQ(cbl_free_rec_lock(), k90);
  EXPECT_EQ(cbl_test_rec_lock(), k90);
}

TEST_F(ByteStream, CreatedFilesTakeTheMask) {
  const mode_t old = umask(027);
  int32_t h = -1;
  ASSERT_EQ(open("m.bin", 3, &h, true), 0);
  umask(old);
  struct stat st;
  ASSERT_EQ(stat(path("m.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// The positioned calls failing: a write-back at close reports the system
// error; a block read that fails inside a read gives 99.
TEST_F(ByteStream, FailingSystemCalls) {
  auto &calls = cobexec::bytestream::system_calls();
  const auto saved = calls;
  int32_t h = -1;
  ASSERT_EQ(open("f.bin", 3, &h, true), 0);
  EXPECT_EQ(write(h, 0, "abc"), 0);
  calls.pwrite = [](int, const void *, size_t, int64_t) -> ssize_t {
    errno = ENOSPC;
    return -1;
  };
  EXPECT_EQ(cbl_flush_file(&h), k91);
  EXPECT_EQ(cbl_close_file(&h), k91);
  calls = saved;
  EXPECT_EQ(cbl_close_file(&h), k91);  // the handle is gone all the same
  write_text("g.bin", "0123456789");
  ASSERT_EQ(open("g.bin", 1, &h), 0);
  calls.pread = [](int, void *, size_t, int64_t) -> ssize_t {
    errno = EIO;
    return -1;
  };
  std::string got;
  EXPECT_EQ(read(h, 0, 4, &got), 99);
  calls = saved;
  EXPECT_EQ(read(h, 0, 4, &got), 0);
  EXPECT_EQ(got, "0123");
}

TEST_F(ByteStream, TraceOfCallsAndSystemCalls) {
  const std::string trace = path("trace.txt");
  EXPECT_EQ(cbl_bytestream_set_trace(trace.c_str(), 3), 0);
  // A name without a directory, as programs give them: the working
  // directory is put back afterwards.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  const unsigned char access = 3, zero = 0;
  int32_t h = -1;
  const long created = cbl_create_file("x", &access, &zero, &zero, &h);
  const long closed = cbl_close_file(&h);
  const long opened = cbl_open_file("x", &access, &zero, &zero, &h);
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_EQ(created, 0);
  EXPECT_EQ(closed, 0);
  ASSERT_EQ(opened, 0);
  EXPECT_EQ(write(h, 0, "hi"), 0);
  EXPECT_EQ(cbl_close_file(&h), 0);
  EXPECT_EQ(cbl_bytestream_set_trace(nullptr, 0), 3);
  cbl_bytestream_exit();
  const std::string t = read_file(trace);
  for (const char *line : {"Setting trace level to 3\n", "cbl_create_file('x', 3, 0, 0)\n", "Nothing to flush\n",
                           "cbl_open_file('x', 3, 0, 0)\n", "pfd = ", "cbl_write_file(", "Buffer written\n",
                           "cl_close_file(", "sys_pwrite(", ", 2, 0)\n", "returning 2\n", ">>>  6869 ",
                           "Dirty block(s) successfully flushed\n", "File closed\n",
                           "Setting trace level from 3 to 0\n"}) {
    EXPECT_NE(t.find(line), std::string::npos) << line << "\n" << t;
  }
  EXPECT_EQ(read_file(path("x")), "hi");
}

TEST_F(ByteStream, ExitClosesAndStoresWhatIsLeftOpen) {
  int32_t h = -1;
  ASSERT_EQ(open("left.bin", 2, &h, true), 0);
  EXPECT_EQ(write(h, 3, "tail"), 0);
  EXPECT_EQ(cbl_bytestream_exit(), 0);
  EXPECT_EQ(read_file(path("left.bin")), std::string(3, '\0') + "tail");
  EXPECT_EQ(cbl_close_file(&h), k91);
}

}  // namespace
