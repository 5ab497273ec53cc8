// Tests of what -load, -unload, -deleted and -rebuild share: the buffer
// size from the environment, sequential files read and written through
// buffers of every size, the length prefixes, the progress line, and spool
// volumes written and read back.
#include "kutil/internal/seqio.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kutil/internal/spool.h"

namespace {

// The process id keeps test runs going on at the same time from sharing a file.
std::string temp_path(const char *name) {
  return std::string(::testing::TempDir()) + "/kutil_seqio_" + std::to_string(getpid()) + "_" + name;
}

// Reads the file without SeqFile or Spool, so that a mistake made alike in writing and reading
// can't hide.
std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(SeqBuffer, SizeFromTheEnvironment) {
  struct Case {
    const char *value;
    long size;
  } const cases[] = {{nullptr, 4096},   {"5000", 8192}, {"4096", 4096},       {"1", 1},
                     {"0", 0},          {"-3", 0},      {"3000000000", 0x40000000L}, {"1073741825", 0x40000000L}};
  for (const Case &c : cases) {
    if (c.value)
      setenv("A_SEQ_DEFAULT_BLOCK_SIZE", c.value, 1);
    else
      unsetenv("A_SEQ_DEFAULT_BLOCK_SIZE");
    EXPECT_EQ(kutil::seq_buffer_size(), c.size) << (c.value ? c.value : "unset");
  }
  // The environment belongs to the whole process, so a value left here would reach the tests that
  // run later.
  unsetenv("A_SEQ_DEFAULT_BLOCK_SIZE");
}

TEST(SeqFile, SameBytesThroughEveryBuffer) {
  std::string data;
  // The pattern repeats after 251 bytes, which no buffer size here is a multiple of except 0, so a
  // block written twice or out of place changes the data.
  for (int i = 0; i < 20000; ++i) data.push_back(static_cast<char>(i * 31 % 251));
  const std::string path = temp_path("seq");
  // 0 means no buffer, and 7 and 5000 become 8 and 8192. With 8 the 20000 bytes fill the buffer
  // exactly 2500 times and leave nothing for close(); with 65536 it doesn't fill once and close()
  // writes everything.
  for (const char *size : {"0", "1", "7", "512", "4096", "5000", "65536"}) {
    setenv("A_SEQ_DEFAULT_BLOCK_SIZE", size, 1);
    {
      kutil::SeqFile out;
      ASSERT_TRUE(out.open_write(path.c_str(), false));
      // Pieces of changing sizes cross the buffer's end in every way.
      for (size_t at = 0, n = 1; at < data.size(); at += n, n = n * 3 % 997 + 1)
        ASSERT_TRUE(out.write(data.data() + at, static_cast<long>(std::min(n, data.size() - at))));
      // Must come before slurp, since the tail of the data reaches the file here.
      ASSERT_TRUE(out.close());
    }
    EXPECT_EQ(slurp(path), data) << size;
    kutil::SeqFile in;
    ASSERT_TRUE(in.open_read(path.c_str(), false));
    std::string back;
    char piece[1000];
    // The sizes run 1, 6, 31, 156, 781 and so on; the remainder keeps them at 999 or less, within
    // piece.
    for (long n = 1;; n = n * 5 % 999 + 1) {
      long got = in.read(piece, n);
      ASSERT_GE(got, 0);
      back.append(piece, static_cast<size_t>(got));
      // A count below n means the end of the file, as read() otherwise fills the request.
      if (got < n) break;
    }
    EXPECT_EQ(back, data) << size;
    EXPECT_EQ(in.consumed(), static_cast<long long>(data.size()));
    // Reading on after the end gives 0 again, not an error.
    EXPECT_EQ(in.read(piece, 10), 0);
  }
  unsetenv("A_SEQ_DEFAULT_BLOCK_SIZE");
  unlink(path.c_str());
}

TEST(SeqForm, LengthPrefixes) {
  struct Case {
    bool big, wide;
    uint32_t n;
    std::vector<unsigned char> bytes;
  } const cases[] = {{true, false, 0x0140, {0x01, 0x40}},
                     {true, true, 0x00011170, {0x00, 0x01, 0x11, 0x70}},
                     {false, false, 0x40, {0x40, 0, 0, 0}}};
  for (const Case &c : cases) {
    kutil::SeqForm f;
    f.var = true;
    f.big = c.big;
    f.wide = c.wide;
    ASSERT_EQ(f.prefix(), static_cast<int>(c.bytes.size()));
    // Four bytes even for the short prefix, because encode_length writes four in the other two
    // forms.
    unsigned char out[4] = {};
    kutil::encode_length(f, c.n, out);
    EXPECT_EQ(std::vector<unsigned char>(out, out + f.prefix()), c.bytes);
    EXPECT_EQ(kutil::decode_length(f, out), c.n);
  }
}

TEST(Progress, DotsAndTens) {
  struct Case {
    std::vector<long> steps;
    std::string line;
  } const cases[] = {
      {{10}, "....10%100%\n"},
      {{33, 40, 33}, "....10%....20%....30%....40%100%\n"},
      {{100}, "....10%....20%....30%....40%....50%....60%....70%....80%....90%....100%\n"},
      {{150}, "....10%....20%....30%....40%....50%....60%....70%....80%....90%....100%\n"},
      {{}, "100%\n"},
  };
  for (const Case &c : cases) {
    // A new object for each case, because to() goes on from what was printed before.
    kutil::Progress p;
    p.enable(true);
    testing::internal::CaptureStderr();
    for (long s : c.steps) p.to(s);
    p.finish();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
  }
  // Progress that wasn't enabled prints nothing, not even the newline of finish().
  kutil::Progress off;
  testing::internal::CaptureStderr();
  off.to(50);
  off.finish();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(kutil::bulk_percent(50, 100, 1), 25);
  // 100 * 100 / (100 * 3) is 33.3 and is cut to 33.
  EXPECT_EQ(kutil::bulk_percent(100, 100, 2), 33);
  EXPECT_EQ(kutil::bulk_percent(5, 0, 2), 100);
}

TEST(Spool, OneVolumeWrittenAndReadBack) {
  const std::string path = temp_path("spool");
  std::vector<std::string> records;
  // Lengths run from 1 to 300 and add up to many blocks, so records and their prefixes fall across
  // block ends.
  for (int i = 0; i < 500; ++i) records.push_back(std::string(static_cast<size_t>(1 + i * 37 % 300), static_cast<char>('a' + i % 26)));
  {
    // The volume size is far above the data, so no second volume is asked for.
    kutil::Spool s(path, 2147483647L);
    ASSERT_TRUE(s.begin_writing(0x12345678u));
    for (const auto &r : records)
      ASSERT_TRUE(s.put_record(reinterpret_cast<const unsigned char *>(r.data()), static_cast<uint16_t>(r.size())));
    ASSERT_TRUE(s.finish_writing());
  }
  std::string bytes = slurp(path);
  ASSERT_EQ(bytes.size() % kutil::kSpoolBlock, 0u);
  EXPECT_EQ(bytes.substr(0, 4), "KSPL");
  // The length is given because the text starts with a zero byte, which would otherwise end it.
  // The bytes are volume number 1 and the identifier, high byte first.
  EXPECT_EQ(bytes.substr(4, 6), std::string("\x00\x01\x12\x34\x56\x78", 6));
  EXPECT_EQ(bytes.substr(8192, 2), std::string("\x00\x01", 2));  // the first record's length
  kutil::Spool s(path, 2147483647L);
  // Forgets any identifier, so the one checked below must come from the volume's header.
  s.begin_reading(true);
  ASSERT_TRUE(s.open_read());
  EXPECT_EQ(s.id(), 0x12345678u);
  std::vector<unsigned char> rec(400);
  for (const auto &r : records) {
    long n = s.get_record(rec.data(), 400);
    ASSERT_EQ(n, static_cast<long>(r.size()));
    EXPECT_EQ(std::string(rec.begin(), rec.begin() + n), r);
  }
  // The two zero bytes that finish_writing() puts after the last record read as length 0, the end.
  EXPECT_EQ(s.get_record(rec.data(), 400), 0);
  // A record beyond the caller's buffer is passed over, not copied.
  kutil::Spool small(path, 2147483647L);
  small.begin_reading(true);
  ASSERT_TRUE(small.open_read());
  EXPECT_EQ(small.get_record(rec.data(), 0), -2);
  // The second record has 1 + 37 = 38 bytes. Getting it shows that the skipped one was read past
  // to its end.
  EXPECT_EQ(small.get_record(rec.data(), 400), static_cast<long>(records[1].size()));
  unlink(path.c_str());
}

TEST(Spool, VolumesRefused) {
  // A restart takes the identifier of whatever volume 1 it is given; the
  // other volumes are refused with their message and not counted.
  const std::string path = temp_path("notspool");
  struct Case {
    std::string head;
    const char *message;
  } const cases[] = {
      {std::string("KXXL\x00\x01\x12\x34\x56\x78", 10), nullptr},  // only bytes 0 and 3 are checked
      {std::string("XSPL\x00\x01\x12\x34\x56\x78", 10), "That's not a spool volume!"},
      {std::string("KSPL\x00\x02\x12\x34\x56\x78", 10), "That's volume 2, please mount volume 1"},
  };
  for (const Case &c : cases) {
    std::string block = c.head;
    // A whole block, so that a refusal comes from the header's bytes and not from the length.
    block.resize(8192, '\0');
    // The stream is a temporary: it is flushed and closed at the end of this statement, before
    // open_read() looks at the file.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << block;
    kutil::Spool s(path, 2147483647L);
    s.begin_reading(true);
    testing::internal::CaptureStderr();
    bool opened = s.open_read();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(opened, c.message == nullptr) << c.head;
    if (c.message) {
      EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
    // open_read() counts the volume before checking it and takes the count back on refusal.
    EXPECT_EQ(s.volumes(), opened ? 1 : 0);
  }
  // A block cut short is no volume.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << "KSPL";
  kutil::Spool s(path, 2147483647L);
  s.begin_reading(true);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(s.open_read());
  testing::internal::GetCapturedStderr();
  unlink(path.c_str());
}

}  // namespace
