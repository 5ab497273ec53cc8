// Tests of file-kind recognition and resource member headers.
#include "kelmo/resource.h"
#include "support/stdlib/internal/run_alone.h"

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "kelmo/alloc.h"
#include "support/library/internal/objfile.h"
#include "support/library/internal/libio.h"

namespace {

namespace libio = kelmo::libio;
namespace o = kelmo::obj;

// Temporary files with chosen bytes are run through kind recognition, file description and header
// writing, and the results are compared with fixed values. A TempFile creates its file in a
// directory of its own and removes both when it goes out of scope. kind_of joins that to a libio
// stream, because GetStdFileType takes both an open stream and a name.
struct TempFile {
  std::string name;
  explicit TempFile(const std::string &bytes, const std::string &base = "") {
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/resource_testXXXXXX";
    EXPECT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    // With a fresh directory a test can choose the exact base name without meeting another file,
    // which the name length test relies on.
    name = dir_ + "/" + (base.empty() ? "file.dat" : base);
    std::FILE *f = std::fopen(name.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  ~TempFile() {
    // rmdir removes only an empty directory, so the file has to go first.
    unlink(name.c_str());
    rmdir(dir_.c_str());
  }
  std::string dir_;
};

int kind_of(const std::string &bytes) {
  TempFile t(bytes);
  void *s = libio::stream_open(t.name.c_str(), "rb");
  EXPECT_NE(s, nullptr);
  int k = GetStdFileType(s, t.name.c_str());
  libio::stream_close(s);
  return k;
}

std::string bmp(std::uint32_t declared, std::size_t total) {
  std::string b = "BM";
  // Bytes 2 to 5 hold the declared size, lowest byte first: 1000 is 0x3E8 and becomes E8 03 00 00.
  b.push_back(static_cast<char>(declared));
  b.push_back(static_cast<char>(declared >> 8));
  b.push_back(static_cast<char>(declared >> 16));
  b.push_back(static_cast<char>(declared >> 24));
  // Fills up to total, so bmp(0, 10) is six header bytes and four letters. With total equal to
  // declared, the file is exactly as long as it claims.
  b.resize(total, 'x');
  return b;
}

TEST(StdFileType, KindsFromTheFirstBytes) {
  // The XML declaration line takes 22 bytes, so this padding puts the following tag at byte 52,
  // well inside the searched range.
  std::string xml_pad(30, ' ');
  struct Case {
    const char *name;
    std::string bytes;
    int kind;
  };
  // Literals holding zero bytes are given an explicit length, since std::string would otherwise
  // stop at the first zero. The rows with 200 and 300 letters lie on both sides of the 257-byte
  // limit, beyond which text needs a line feed.
  const Case kCases[] = {
      {"program object", std::string("\x10\x12\x14\x20", 4) + std::string(300, '\0'), A_FILETYPE_COBOL},
      {"library starting with a resource", std::string("\x10\x12\x14\x22", 4) + "rest", A_FILETYPE_COBOL},
      {"JPEG", std::string("\xFF\xD8\xFF\xE0", 4) + std::string(100, '\x01'), A_FILETYPE_JPEG},
      {"JPEG of another marker is data", std::string("\xFF\xD8\xFF\xE1", 4) + "abc", A_FILETYPE_DATA},
      {"RIFF WAVE", std::string("RIFF\x24\x08\x00\x00WAVEfmt ", 16) + std::string(20, '\0'), A_FILETYPE_WAVE},
      {"RIFF of another kind", std::string("RIFF\x24\x08\x00\x00AVI LIST", 16) + std::string(20, '\0'), A_FILETYPE_DATA},
      {"XML with an xcd tag in capitals", "<?xml version=\"1.0\"?>\n" + xml_pad + "<XCD name='a'/>\n", A_FILETYPE_XCD},
      {"XML with another x tag first", "<?XML version=\"1.0\"?>\n" + xml_pad + "<xsd/><xcd/>\n", A_FILETYPE_TEXT},
      {"XML without x tags", "<?xml version=\"1.0\"?>\n<doc/>\n", A_FILETYPE_TEXT},
      {"XML whose x tag is before byte 22", "<?xml?><xcd/>" + std::string(40, ' '), A_FILETYPE_TEXT},
      {"bitmap", bmp(1000, 1000), A_FILETYPE_BMP},
      {"bitmap declaring 0", bmp(0, 10), A_FILETYPE_BMP},
      {"short BM file falls to the text test", bmp(1000, 30).substr(0, 2) + std::string(28, 'a'), A_FILETYPE_TEXT},
      {"200 letters", std::string(200, 'a'), A_FILETYPE_TEXT},
      {"300 letters without a line feed", std::string(300, 'a'), A_FILETYPE_DATA},
      {"300 letters with a line feed", std::string(150, 'a') + "\n" + std::string(149, 'a'), A_FILETYPE_TEXT},
      {"tab, form feed and CR are text", "a\tb\fc\r\n", A_FILETYPE_TEXT},
      {"a control byte is data", "abc\x01" "def", A_FILETYPE_DATA},
      {"DEL is data", "abc\x7F", A_FILETYPE_DATA},
      {"empty file is text", "", A_FILETYPE_TEXT},
  };
  for (const Case &c : kCases) {
    // Names the failing row, as the same expectation runs for the whole table.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kind_of(c.bytes), c.kind);
  }
}

TEST(StdFileType, BitmapBeyondItsFileFallsToText) {
  // A 30-byte file starting "BM" that says 1000: not a bitmap.
  std::string b = bmp(1000, 30);
  for (std::size_t i = 6; i < b.size(); ++i) b[i] = 'a';
  EXPECT_EQ(kind_of(b), A_FILETYPE_DATA);  // bytes 2-5 are control bytes
  // E8 03 00 00 declares 1000 bytes against 30 present, so the bitmap check fails; the 03 then
  // ends the text scan as data.
  std::string letters = "BM" + std::string("\xE8\x03\x00\x00", 4);
  letters.resize(30, 'a');
  EXPECT_EQ(kind_of(letters), A_FILETYPE_DATA);
}

TEST(ResourceInfo, DescribesAFile) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += "line " + std::to_string(i % 10) + "...\n";
  // One line is "line ", a digit, three dots and a line feed, which makes 10 bytes; 100 of them
  // give 1000.
  ASSERT_EQ(text.size(), 1000u);
  TempFile t(text + "\n", "notes.txt");
  struct utimbuf times = {1600000000, 1600000000};
  // Sets a known modification time, so the value read back can be compared exactly.
  ASSERT_EQ(utime(t.name.c_str(), &times), 0);
  void *s = libio::stream_open(t.name.c_str(), "rb");
  ResourceInfo info{};
  // Type 0 asks for the kind to be worked out from the contents.
  ASSERT_EQ(AGetResourceInfo(&info, s, t.name.c_str(), 0), 1);
  EXPECT_STREQ(info.name, "notes.txt");
  EXPECT_EQ(info.size, 1001u);
  EXPECT_EQ(info.mtime, 1600000000u);
  EXPECT_EQ(info.type, unsigned{A_FILETYPE_TEXT});
  // The next call stores a new pointer in info.name, so the first copy must be released before it.
  Afree(info.name, __FILE__, __LINE__, nullptr);
  // A given type is kept.
  ASSERT_EQ(AGetResourceInfo(&info, s, t.name.c_str(), 42), 1);
  EXPECT_EQ(info.type, 42u);
  Afree(info.name, __FILE__, __LINE__, nullptr);
  libio::stream_close(s);
}

TEST(ResourceInfo, NameLongerThan254IsRefused) {
  RUN_ALONE();
  std::string name254(254, 'n'), name255(255, 'n');
  ResourceInfo info{};
  {
    TempFile t("abc", name254);
    void *s = libio::stream_open(t.name.c_str(), "rb");
    ASSERT_EQ(AGetResourceInfo(&info, s, t.name.c_str(), 3), 1);
    EXPECT_EQ(std::string(info.name), name254);
    libio::stream_close(s);
  }
  {
    TempFile t("abc", name255);
    void *s = libio::stream_open(t.name.c_str(), "rb");
    testing::internal::CaptureStderr();
    // The refusal comes before info is touched, so it still holds the 254-letter name that is
    // written further down.
    EXPECT_EQ(AGetResourceInfo(&info, s, t.name.c_str(), 3), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Source name too long: " + name255 + "\n");
    libio::stream_close(s);
  }
  // The writer refuses such a name as well: its length byte would be 0.
  TempFile out("");
  void *w = libio::stream_open(out.name.c_str(), "wb");
  std::string longer = name255;
  ResourceInfo bad{longer.data(), 1, 2, 3};
  // Refused before a byte is written, so the size checked at the end comes from the second call
  // alone.
  EXPECT_EQ(WriteResourceHeader(w, &bad), 0);
  EXPECT_EQ(WriteResourceHeader(w, &info), 1);
  libio::stream_close(w);
  Afree(info.name, __FILE__, __LINE__, nullptr);
  struct stat st;
  ASSERT_EQ(stat(out.name.c_str(), &st), 0);
  // 19 header bytes, 254 letters and the terminator make 274.
  EXPECT_EQ(st.st_size, 19 + 254 + 1);
}

TEST(ResourceInfo, HeaderBytes) {
  TempFile out("");
  void *w = libio::stream_open(out.name.c_str(), "wb");
  char name[] = "logo.bmp";
  ResourceInfo info{name, 1000, 0x01020304, 2};
  ASSERT_EQ(WriteResourceHeader(w, &info), 1);
  libio::stream_close(w);
  std::FILE *f = std::fopen(out.name.c_str(), "rb");
  // The buffer is larger than the expected 28 bytes, so surplus output would show up in n.
  unsigned char b[64] = {};
  std::size_t n = std::fread(b, 1, sizeof b, f);
  std::fclose(f);
  ASSERT_EQ(n, 28u);  // 19 + 9: the data follows in the library
  // After the four magic bytes come type 2, size 1000 as 00 00 03 E8, the time, two zero bytes and
  // the name length 9, with the highest byte first.
  const unsigned char want[19] = {0x10, 0x12, 0x14, 0x22, 0, 0, 0, 2, 0, 0, 0x03, 0xE8, 1, 2, 3, 4, 0, 0, 9};
  for (int i = 0; i < 19; ++i) EXPECT_EQ(b[i], want[i]) << i;
  EXPECT_STREQ(reinterpret_cast<char *>(b + 19), "logo.bmp");
  o::ResourceHeader r = o::decode_resource(b);
  // A member's length covers its data too: 19 + 9 + 1000 = 1028, although only the first 28 bytes
  // were written here.
  EXPECT_EQ(o::resource_member_bytes(r), 19u + 9u + 1000u);
}

}  // namespace
