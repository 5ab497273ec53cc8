// Tests of the message-file writer and the msgfile program: files they write
// are read back by the catalog.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "kelmo/message.h"
#include "support/stdlib/internal/tempdir.h"
#include "tools/msgfile/writer.h"

namespace {

// Gives each test its own temporary directory and calls message_exit afterwards, so that a catalog
// opened by one test does not carry over to the next. One test runs the msgfile program and reads
// its output through the catalog, one calls msgfile::build directly to compare exact error texts,
// and one checks what the program leaves behind on failure.
class MsgFile : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(tmp_.path().empty()); dir_ = tmp_.path(); }
  void TearDown() override { message_exit(); }
  kelmo::testing::TempDir tmp_;
  std::string dir_;
};

const char kList[] =
    "# a comment\n"
    "\n"
    "706 Parameter '%1' set to '%2'\\n\n"
    "12 first line\n"
    "12\tsecond\\tline\n"
    "12 \n"
    "1 %6\n";

TEST_F(MsgFile, ToolWritesAFileTheCatalogReads) {
  const std::string list = dir_ + "/list.txt", out = dir_ + "/out.msg";
  std::ofstream(list) << kList;
  const std::string cmd = std::string(MSGFILE_TOOL) + " '" + list + "' '" + out + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  // The catalog learns the file from this variable, as message_init is given no name; it must be
  // set first.
  setenv("A_MESSAGE", out.c_str(), 1);
  char err[A_MESSAGE_BUFFER];
  ASSERT_EQ(message_init(err), 1);
  EXPECT_EQ(message_lines(12), 3);
  EXPECT_STREQ(message_get(12, 0, nullptr), "first line");
  EXPECT_STREQ(message_get(12, 1, nullptr), "second\tline");
  EXPECT_STREQ(message_get(12, 2, nullptr), "");
  // 13 lies within the index, which runs to 706, but has no text, so the default comes back.
  EXPECT_STREQ(message_get(13, 0, "default"), "default");
  char text[A_MESSAGE_BUFFER];
  // The file's wording differs from the default passed here, so the result shows which of them was
  // used.
  msprintf(text, message_get(706, 0, "Set parameter '%1' to '%2'\n"), 2, "A", "B");
  EXPECT_STREQ(text, "Parameter 'A' set to 'B'\n");
  // A text asking for more than the caller passes keeps its placeholder.
  msprintf(text, message_get(1, 0, "%1 %2"), 2, "A", "B");
  EXPECT_STREQ(text, "%6");
}

TEST_F(MsgFile, BadListsAreRefused) {
  struct Case {
    std::string list;
    const char *error;
  };
  // 100000 and 1024 bytes are each the first value past their limit.
  const Case kCases[] = {
      {"abc\n", "line 1: not a message number"},
      {"1 ok\n12x y\n", "line 2: not a message number"},
      {"100000 big\n", "line 1: message number above 99999"},
      {"1 " + std::string(1024, 'l') + "\n", "line 1: text longer than 1023 bytes"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.error);
    std::istringstream in(c.list);
    std::ostringstream out;
    std::string error;
    EXPECT_FALSE(msgfile::build(in, out, &error));
    EXPECT_EQ(error, c.error);
  }
}

TEST_F(MsgFile, ToolReportsErrorsAndLeavesNoFile) {
  const std::string list = dir_ + "/bad.txt", out = dir_ + "/bad.msg";
  std::ofstream(list) << "x\n";
  const std::string cmd = std::string(MSGFILE_TOOL) + " '" + list + "' '" + out + "' 2>/dev/null";
  EXPECT_NE(std::system(cmd.c_str()), 0);
  // The program creates its output before reading the list, so this checks the removal.
  EXPECT_NE(access(out.c_str(), F_OK), 0);
}

}  // namespace
