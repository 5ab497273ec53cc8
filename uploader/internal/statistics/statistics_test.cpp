// The statistics file: gzip round trip through zlib, the member's header,
// the closes, the content and the clean-up.
#include "uploader/internal/statistics/statistics.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "uploader/internal/utils/testfiles.h"

namespace orxsfw::statistics {
namespace {

using orxsfw::testing::ReadFile;
using orxsfw::testing::WriteFile;
using orxsfw::testing::Exists;

// Inflates one gzip member; *rest gets what follows it.
std::string Gunzip(const std::string& gz, size_t* rest) {
  z_stream zs{};
  EXPECT_EQ(inflateInit2(&zs, 15 + 16), Z_OK);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
  zs.avail_in = static_cast<uInt>(gz.size());
  std::string out;
  char buf[8192];
  int rc;
  do {
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = sizeof buf;
    rc = inflate(&zs, Z_NO_FLUSH);
    out.append(buf, sizeof buf - zs.avail_out);
  } while (rc == Z_OK);
  EXPECT_EQ(rc, Z_STREAM_END);
  *rest = zs.avail_in;
  inflateEnd(&zs);
  return out;
}

std::string Bytes(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1664525 + 1013904223;
    s[i] = static_cast<char>(seed >> 24);
  }
  return s;
}

class StatsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/orxsfw-stats-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    raw_ = dir_ + "/run.stats";
  }
  void TearDown() override { ASSERT_EQ(system(("rm -rf " + dir_).c_str()), 0); }
  std::string dir_, raw_;
};

TEST_F(StatsFileTest, CompressRoundTripsThroughZlib) {
  // Sizes around the copy's 64 KiB chunk, empty and highly repetitive data.
  struct Case {
    const char* name;
    std::string data;
  };
  const Case kCases[] = {
      {"empty", ""},
      {"one byte", "x"},
      {"2000 random", Bytes(2000, 1)},
      {"chunk", Bytes(65536, 2)},
      {"chunk+1", Bytes(65537, 3)},
      {"300 KiB text", std::string(300 * 1024, 'a')},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteFile(raw_, c.data);
    StatsFile sf{raw_, "", {}, true};
    ASSERT_FALSE(sf.GetContent());
    EXPECT_EQ(sf.PathCompressed, raw_ + ".gz");
    std::string gz(sf.Content.begin(), sf.Content.end());
    EXPECT_EQ(gz, ReadFile(raw_ + ".gz"));
    size_t rest = 0;
    EXPECT_EQ(Gunzip(gz, &rest), c.data);
    EXPECT_EQ(rest, 0u) << "one member, nothing after it";
    // Header: magic, deflate, no flags (no name), mtime 0, XFL 0 (level 6).
    ASSERT_GE(gz.size(), 18u);
    EXPECT_EQ(gz.substr(0, 9), std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00", 9));
  }
}

TEST_F(StatsFileTest, CompressMatchesZlibAtLevelSix) {
  // The deflate stream is zlib's own at level 6: the same bytes as a raw
  // deflate of the data at that level.
  std::string data = Bytes(5000, 9) + std::string(5000, 'z');
  WriteFile(raw_, data);
  StatsFile sf{raw_, "", {}, true};
  ASSERT_FALSE(sf.Compress());
  std::string gz = ReadFile(raw_ + ".gz");
  z_stream zs{};
  ASSERT_EQ(deflateInit2(&zs, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string raw(deflateBound(&zs, data.size()), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(data.data());
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(raw.data());
  zs.avail_out = static_cast<uInt>(raw.size());
  ASSERT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
  raw.resize(zs.total_out);
  deflateEnd(&zs);
  ASSERT_EQ(gz.size(), 10 + raw.size() + 8);
  EXPECT_EQ(gz.substr(10, raw.size()), raw);
}

TEST_F(StatsFileTest, GetContentFailures) {
  struct Case {
    const char* name;
    bool compressed;
    bool make_raw;
    bool gz_to_full;  // the copy goes to a device that takes no byte
    std::string failure;
  };
  const std::string gz = raw_ + ".gz";
  const Case kCases[] = {
      {"missing, compressed", true, false, false, "stat " + raw_ + ": no such file or directory"},
      {"missing, raw", false, false, false, "stat " + raw_ + ": no such file or directory"},
      {"copy cannot be finished", true, true, true, "write " + gz + ": no space left on device"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    unlink(raw_.c_str());
    unlink(gz.c_str());
    if (c.make_raw) WriteFile(raw_, Bytes(3000, 4));
    if (c.gz_to_full) {
      ASSERT_EQ(symlink("/dev/full", gz.c_str()), 0);
    }
    StatsFile sf{raw_, "", {}, c.compressed};
    auto f = sf.GetContent();
    ASSERT_TRUE(f);
    EXPECT_EQ(*f, c.failure);
    EXPECT_TRUE(sf.Content.empty());
  }
}

TEST_F(StatsFileTest, RawContentIsTheFile) {
  std::string data = Bytes(1234, 5);
  WriteFile(raw_, data);
  StatsFile sf{raw_, "", {}, false};
  ASSERT_FALSE(sf.GetContent());
  EXPECT_EQ(std::string(sf.Content.begin(), sf.Content.end()), data);
  EXPECT_FALSE(Exists(raw_ + ".gz"));
}

TEST_F(StatsFileTest, Cleanup) {
  struct Case {
    const char* name;
    bool compressed, make_raw, make_gz;
    bool fails;
    bool gz_left;
  };
  const Case kCases[] = {
      {"compressed: both removed", true, true, true, false, false},
      {"raw: only the input removed", false, true, true, false, true},
      {"input missing: the copy stays", true, false, true, true, true},
      {"copy missing", true, true, false, true, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.make_raw) WriteFile(raw_, "r");
    if (c.make_gz) WriteFile(raw_ + ".gz", "g");
    StatsFile sf{raw_, "", {}, c.compressed};
    auto f = sf.Cleanup();
    EXPECT_EQ(static_cast<bool>(f), c.fails);
    if (f) {
      EXPECT_NE(f->find(": no such file or directory"), std::string::npos) << *f;
    }
    EXPECT_FALSE(Exists(raw_));
    EXPECT_EQ(Exists(raw_ + ".gz"), c.gz_left);
    unlink((raw_ + ".gz").c_str());
  }
}

}  // namespace
}  // namespace orxsfw::statistics
