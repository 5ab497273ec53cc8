// Tests of the message catalog: the binary message file, line reading and
// escapes, the ring of buffers, the fallbacks and the file checks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "kelmo/message.h"
#include "kelmo/syserr.h"
#include "support/message/internal/catalog.h"

namespace {

using kelmo::message::put_be16;
using kelmo::message::put_be32;

// A message file: per number its lines, or no entry text (offset all ones).
struct Message {
  std::vector<std::string> lines;
  // The line count is still written to the entry, so an entry can claim lines and yet have no
  // text.
  bool no_text = false;
};

// Lays out the header, an index from 0 to the highest number, then the texts. Numbers left out get
// an entry with no text and no lines: message 5 alone needs six entries, so its text begins at 6 +
// 36 = 42.
std::string build(const std::map<int, Message> &messages, uint16_t version = A_MESSAGE_VERSION,
                  uint32_t magic = A_MESSAGE_MAGIC) {
  // The map is sorted, so its last key is the highest number.
  int count = messages.empty() ? 0 : messages.rbegin()->first + 1;
  std::string head(6 + 6 * count, '\0'), body;
  auto *h = reinterpret_cast<unsigned char *>(head.data());
  put_be32(h, magic);
  put_be16(h + 4, version);
  for (int n = 0; n < count; ++n) {
    auto it = messages.find(n);
    unsigned char *e = h + 6 + 6 * n;
    if (it == messages.end() || it->second.no_text) {
      put_be32(e, A_MESSAGE_NO_TEXT);
      put_be16(e + 4, it == messages.end() ? 0 : static_cast<uint16_t>(it->second.lines.size()));
      continue;
    }
    // Must be computed before the lines are appended, while the end of body is still where this
    // message begins.
    put_be32(e, static_cast<uint32_t>(head.size() + body.size()));
    put_be16(e + 4, static_cast<uint16_t>(it->second.lines.size()));
    // The terminator needs the count form; appending the literal "\0" would add nothing.
    for (const auto &l : it->second.lines) body += l + std::string(1, '\0');
  }
  return head + body;
}

class Catalog : public ::testing::Test {
 protected:
  // The catalog is shared by the whole process, so without message_exit a test would start with
  // the file of the one before. A_MESSAGE stays set.
  void TearDown() override {
    message_exit();
    if (!path_.empty()) unlink(path_.c_str());
  }
  // Installs the bytes as the message file named by A_MESSAGE.
  int install(const std::string &bytes, char *error = nullptr) {
    // An array, not a pointer to a literal, because mkstemp writes the chosen name into it.
    char tmpl[] = "/tmp/msgfileXXXXXX";
    int fd = mkstemp(tmpl);
    EXPECT_GE(fd, 0);
    close(fd);
    path_ = tmpl;
    std::ofstream(path_, std::ios::binary) << bytes;
    setenv("A_MESSAGE", path_.c_str(), 1);
    // Takes the error text for tests that pass no buffer of their own.
    char local[A_MESSAGE_BUFFER];
    return message_init(error ? error : local);
  }
  // Holds only the latest file, so a test that installs twice has to unlink the first itself.
  std::string path_;
};

TEST_F(Catalog, BeforeInitTheDefaultIsReturned) {
  const char *dflt = "Memory: %1";
  EXPECT_EQ(message_get(791, 0, dflt), dflt);
  // Not "#791,0": before initialisation the default is returned as it is, even when null.
  EXPECT_EQ(message_get(791, 0, nullptr), nullptr);
  EXPECT_EQ(message_lines(791), 0);
}

TEST_F(Catalog, WithoutAFileDefaultsWork) {
  // The named file cannot be opened, which message_init does not treat as an error.
  setenv("A_MESSAGE", "/nonexistent/dir/no.msg", 1);
  char err[A_MESSAGE_BUFFER];
  EXPECT_EQ(message_init(err), 1);
  const char *dflt = "Memory: %1";
  EXPECT_EQ(message_get(791, 0, dflt), dflt);
  EXPECT_EQ(message_lines(791), 0);
}

TEST_F(Catalog, LinesOfAMessage) {
  ASSERT_EQ(install(build({{5, {{"first", "second", "third"}}}, {7, {{"seven"}}}})), 1);
  EXPECT_EQ(message_lines(5), 3);
  // Taken after message_lines, which reads the index too, and as a difference because the counter
  // is not reset between tests.
  const long before = kelmo::message::index_reads();
  EXPECT_STREQ(message_get(5, 0, "d"), "first");
  EXPECT_STREQ(message_get(5, 1, "d"), "second");
  EXPECT_STREQ(message_get(5, 2, "d"), "third");
  EXPECT_EQ(kelmo::message::index_reads() - before, 1);  // later lines go on from the last
  EXPECT_STREQ(message_get(5, 3, nullptr), "#5,3");
  EXPECT_STREQ(message_get(5, 3, "dflt"), "dflt");
  EXPECT_STREQ(message_get(5, 1, "d"), "second");  // going back reads the index again
  EXPECT_STREQ(message_get(7, 0, "d"), "seven");
  // Message 6 is a gap between 5 and 7: its count of 0 is checked before its lack of text, so the
  // default wins.
  EXPECT_STREQ(message_get(6, 0, "six"), "six");  // no lines: the default
  EXPECT_STREQ(message_get(6000, 0, "far"), "far");  // past the index
  EXPECT_EQ(message_lines(6000), 0);
  EXPECT_EQ(message_lines(-1), 0);
}

TEST_F(Catalog, MissingMessages) {
  Message none;
  none.lines = {"x"};
  none.no_text = true;
  ASSERT_EQ(install(build({{5, none}})), 1);
  EXPECT_STREQ(message_get(5, 0, "whatever"), "\"Message #5 missing\"");
  EXPECT_STREQ(message_get(0, 0, "zero"), "\"Message %s missing\"");
  EXPECT_STREQ(message_get(-3, 0, "neg"), "\"Message #-3 missing\"");
}

TEST_F(Catalog, RingOfTenBuffers) {
  ASSERT_EQ(install(build({{1, {{"one"}}}})), 1);
  const char *first = message_get(1, 0, nullptr);
  // Each call takes one buffer, so these nine use up the rest of the ring and the next call
  // returns to the first.
  for (int i = 0; i < 9; ++i) EXPECT_NE(message_get(1, 0, nullptr), first);
  const char *eleventh = message_get(1, 0, nullptr);
  EXPECT_EQ(eleventh, first);
  EXPECT_STREQ(eleventh, "one");
}

TEST_F(Catalog, EscapesAreResolved) {
  struct Case {
    const char *stored;
    const char *text;
  };
  const Case kCases[] = {
      {"a\\nb", "a\nb"},
      {"tab\\there", "tab\there"},
      {"say \\\"hi\\\"", "say \"hi\""},
      {"\\012x", "\nx"},          // backslash, 0 and two octal digits
      {"\\09x", "\\09x"},         // not octal: copied as it stands
      {"back\\\\slash", "back\\\\slash"},
      {"q\\z", "q\\z"},
      {"end\\", "end\\"},
      {"100%", "100%"},
  };
  std::map<int, Message> m;
  int n = 1;
  // Numbering starts at 1 because message 0 is never looked up in the file.
  for (const Case &c : kCases) m[n++].lines = {c.stored};
  ASSERT_EQ(install(build(m)), 1);
  n = 1;
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.stored);
    EXPECT_STREQ(message_get(n++, 0, nullptr), c.text);
  }
}

TEST_F(Catalog, LineWithoutTerminatorIsCut) {
  std::string bytes = build({{1, {{"x"}}}});
  // Message 1 points at 2000 bytes with no terminator up to the end of the file.
  bytes.resize(bytes.size() - 2);
  bytes += std::string(2000, 'y');
  ASSERT_EQ(install(bytes), 1);
  const char *t = message_get(1, 0, nullptr);
  // 1023 characters and the terminator fill one buffer.
  EXPECT_EQ(std::string(t), std::string(1023, 'y'));
}

TEST_F(Catalog, ForeignFileIsIgnored) {
  ASSERT_EQ(install(build({{1, {{"one"}}}}, A_MESSAGE_VERSION, 0x12345678)), 1);
  EXPECT_STREQ(message_get(1, 0, "builtin"), "builtin");
  // Initialisation succeeded here, so a null default gives the number mark and not null.
  EXPECT_STREQ(message_get(1, 0, nullptr), "#1,0");
}

TEST_F(Catalog, WrongVersionAndShortHeaderAreReported) {
  char err[A_MESSAGE_BUFFER] = "";
  EXPECT_EQ(install(build({{1, {{"one"}}}}, 270), err), 0);
  EXPECT_EQ(std::string(err), "Incorrect version for message file '" + path_ + "'");
  message_exit();
  // The next install overwrites path_, after which TearDown could no longer remove this file.
  unlink(path_.c_str());
  // Three bytes cannot hold the six-byte header, so the file counts as corrupt whatever they are.
  EXPECT_EQ(install("\x41\x56\x01", err), 0);
  EXPECT_EQ(std::string(err), "Corrupted message file '" + path_ + "'");
  EXPECT_STREQ(message_get(1, 0, "d"), "d");
}

TEST_F(Catalog, SystemErrorTextsComeFromTheCatalog) {
  // message_init also registers message_get as the source of system error texts; the file's 618
  // replaces the built-in text for error 2.
  ASSERT_EQ(install(build({{618, {{"Fichier introuvable"}}}})), 1);
  EXPECT_STREQ(Asystem_error_text(2, 0), "Fichier introuvable");
  EXPECT_STREQ(Asystem_error_text(13, 0), "Permission denied");  // past the index: built in
}

TEST_F(Catalog, NumbersPastTheIndexGiveTheDefault) {
  // Entry 3 would lie in the text of message 2: it is not read as an entry.
  ASSERT_EQ(install(build({{2, {{std::string(40, '\xff')}}}})), 1);
  EXPECT_STREQ(message_get(3, 0, "three"), "three");
  EXPECT_EQ(message_lines(3), 0);
  EXPECT_EQ(message_lines(2), 1);
}

TEST_F(Catalog, ExitForgetsTheFile) {
  ASSERT_EQ(install(build({{1, {{"one"}}}})), 1);
  EXPECT_STREQ(message_get(1, 0, "d"), "one");
  message_exit();
  EXPECT_STREQ(message_get(1, 0, "d"), "d");
  char err[A_MESSAGE_BUFFER];
  // A_MESSAGE still names the installed file, so initialising again finds it.
  EXPECT_EQ(message_init(err), 1);
  EXPECT_STREQ(message_get(1, 0, "d"), "one");
}

}  // namespace
