// The result JSON, the log line form and the failure exit.
#include "uploader/internal/utils/utils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "uploader/internal/utils/testfiles.h"

namespace orxsfw::utils {
namespace {

using orxsfw::testing::ReadFile;

class UtilsFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/orxsfw-utils-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { ASSERT_EQ(system(("rm -rf " + dir_).c_str()), 0); }
  std::string dir_;
};

TEST(OutputJson, EscapesAsJsonWithMarkupCharactersAsUnicode) {
  // Expected texts: JSON's own escapes, '<' '>' '&' and U+2028/U+2029 as
  // \u escapes, an invalid UTF-8 byte as U+FFFD.
  struct Case {
    int code;
    std::string msg, json;
  };
  const Case kCases[] = {
      {0, "OK", R"({"code":0,"msg":"OK"})"},
      {5, "failed to send message (Empty file content)\n",
       R"({"code":5,"msg":"failed to send message (Empty file content)\n"})"},
      {3, "a \"q\" \\ b\tc\r", R"({"code":3,"msg":"a \"q\" \\ b\tc\r"})"},
      {2, "<a href='x'>&</a>", R"({"code":2,"msg":"\u003ca href='x'\u003e\u0026\u003c/a\u003e"})"},
      {-1, std::string("nul\0bell\x07", 9), R"({"code":-1,"msg":"nul\u0000bell\u0007"})"},
      {4, "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "{\"code\":4,\"msg\":\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\"}"},
      {4, "bad \xff \xc3 \xed\xa0\x80 end", R"({"code":4,"msg":"bad \ufffd \ufffd \ufffd\ufffd\ufffd end"})"},
      {7, "sep \xe2\x80\xa8 \xe2\x80\xa9", R"({"code":7,"msg":"sep \u2028 \u2029"})"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(OutputJson(OutputFile{c.code, c.msg}), c.json);
  }
}

TEST_F(UtilsFiles, WriteOutputFileReplacesTheFileWithModeFromTheUmask) {
  std::string path = dir_ + "/result.json";
  {
    std::ofstream f(path);
    f << "a much longer earlier content that must not survive";
  }
  WriteOutputFile(path, 0, "OK");
  EXPECT_EQ(ReadFile(path), R"({"code":0,"msg":"OK"})");
  unlink(path.c_str());
  mode_t old = umask(022);
  WriteOutputFile(path, 1, "x");
  umask(old);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
}

TEST_F(UtilsFiles, LogLinesCarryDateTimeAndOneLineFeed) {
  std::string log = dir_ + "/run.log";
  {
    std::ofstream f(log);
    f << "earlier\n";
  }
  LogInit(log);
  LogMsg("plain %d", 7);
  LogMsg("ends in a line feed %s\n", "x");
  LogLine(std::string("bytes \0 kept", 12));
  std::string text = ReadFile(log);
  ASSERT_EQ(text.compare(0, 8, "earlier\n"), 0);  // appended, not replaced
  std::istringstream lines(text.substr(8));
  const std::string kWant[] = {"plain 7", "ends in a line feed x", std::string("bytes \0 kept", 12)};
  for (const std::string& want : kWant) {
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    SCOPED_TRACE(line);
    // "YYYY/MM/DD HH:MM:SS "
    ASSERT_GE(line.size(), 20u);
    for (size_t i : {4u, 7u}) EXPECT_EQ(line[i], '/');
    for (size_t i : {13u, 16u}) EXPECT_EQ(line[i], ':');
    EXPECT_EQ(line[10], ' ');
    EXPECT_EQ(line[19], ' ');
    for (size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u, 11u, 12u, 14u, 15u, 17u, 18u})
      EXPECT_TRUE(isdigit(static_cast<unsigned char>(line[i])));
    EXPECT_EQ(line.substr(20), want);
  }
  std::string rest;
  EXPECT_FALSE(std::getline(lines, rest));
}

TEST_F(UtilsFiles, LogErrExitWritesResultLogsAndExitsOne) {
  std::string log = dir_ + "/run.log", out = dir_ + "/result.json";
  EXPECT_EXIT(
      {
        LogInit(log);
        OutputFilePath = out;
        LogErrExit(4, "failed to get hub (%s)\n", "bad <string>");
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(ReadFile(out), R"({"code":4,"msg":"failed to get hub (bad \u003cstring\u003e)\n"})");
  std::string text = ReadFile(log);
  EXPECT_NE(text.find(" failed to get hub (bad <string>)\n"), std::string::npos);
  EXPECT_NE(text.find(" Execution failed with error code = 4\n"), std::string::npos);
  EXPECT_EQ(text.find("\n\n"), std::string::npos);
}

TEST_F(UtilsFiles, LogInitFailureExitsOneOnStandardError) {
  std::string log = dir_ + "/missing/run.log";
  EXPECT_EXIT(LogInit(log), ::testing::ExitedWithCode(1),
              "open " + log + " exception: open " + log + ": no such file or directory");
}

}  // namespace
}  // namespace orxsfw::utils
