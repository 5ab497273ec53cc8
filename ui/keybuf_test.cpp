// The keyboard buffer, keystroke recording and playback, with a pipe as the
// terminal's input.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kelmo/alloc.h"
#include "kelmo/config.h"
#include "support/stdlib/internal/run_alone.h"
#include "ui/internal/keyboard.h"
#include "zakterm/keybuf.h"
#include "zakterm/scrmgr.h"
#include "zakterm/standin.h"
#include "zakterm/termbase.h"
#include "zakterm/uivars.h"

namespace {

// Gives each test a fresh pipe that stands for the terminal and a temporary directory for
// keystroke files. Tests push text and collect what it plays as, or record keys and compare the
// text produced. Bytes written to the pipe act as keys typed during playback.
class Keybuf : public ::testing::Test {
 protected:
  void SetUp() override {
    w_init_cfg();
    ASSERT_EQ(pipe(pipe_), 0);
    Aterminal_infd = pipe_[0];
    char pattern[] = "/tmp/zt_keybufXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // Frees the buffer and clears the delay and the special keys, which are global and would
    // otherwise reach into the next test.
    Wkeybuf_reset();
    Aterminal_infd = 0;
    close(pipe_[0]);
    close(pipe_[1]);
    system(("rm -rf '" + dir_ + "'").c_str());
  }
  static int push(const std::string &text) {
    return w_keybuf(1, text.c_str(), static_cast<int>(text.size()));
  }
  static std::vector<int> play() {
    std::vector<int> keys;
    // Stops at -1 alone, so -7 and -3 would appear in the list as keys.
    for (int k; (k = Wnext_playback_key()) != -1;) keys.push_back(k);
    return keys;
  }
  static std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static double seconds_since(const timespec &t0) {
    timespec t1;
    clock_gettime(CLOCK_MONOTONIC, &t1);
    return static_cast<double>(t1.tv_sec - t0.tv_sec) + (t1.tv_nsec - t0.tv_nsec) / 1e9;
  }
  int pipe_[2] = {-1, -1};
  std::string dir_;
};

TEST_F(Keybuf, PushedTextPlaysAsKeys) {
  struct Case {
    const char *text;
    std::vector<int> keys;
  };
  // The last cases cover text that is not a proper sequence. In "{kux" the x is taken where '}'
  // should stand, so only 123 comes out, while "{mx}y" loses just the x. The byte 0xe9 has to
  // arrive as a positive number.
  const Case kCases[] = {
      {"AB", {'A', 'B'}},
      {"{^M}{^c}{^C}", {13, 3, 3}},
      {"{ku}{k1}", {27509, 27441}},
      {"{m12}", {4108}},
      {"{-1}", {-7}},
      {"{{x", {123, 'x'}},
      {"{q", {123}},
      {"{mx}y", {123, '}', 'y'}},
      {"{kux", {123}},
      {"\xe9", {0xe9}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(push(c.text), 1);
    EXPECT_EQ(play(), c.keys);
  }
}

TEST_F(Keybuf, TheBufferGrowsInStepsAndTakesKeysAtTheFront) {
  ASSERT_EQ(push(std::string(65, 'a')), 1);
  // 65 bytes do not fit one step of 64, so two are allocated.
  EXPECT_EQ(Wkeybuf_size(), 128);
  w_keybuf(3, nullptr, 0);
  push("BC");
  ASSERT_EQ(w_keybuf(2, "A", 1), 1);
  EXPECT_EQ(play(), (std::vector<int>{'A', 'B', 'C'}));
  // Emptying the buffer drops the keys but keeps the memory.
  EXPECT_EQ(Wkeybuf_size(), 128);
}

TEST_F(Keybuf, PausesWaitForTheirTime) {
  RUN_ALONE();
  struct Case {
    const char *text;
    double least, most;
  };
  // {p50} is 0.5 s and {p} without a number 1 s; the lower bounds leave a little room for clock
  // granularity, the upper ones for a slow machine.
  const Case kCases[] = {{"{p50}X", 0.45, 0.9}, {"{p}X", 0.95, 1.5}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    push(c.text);
    timespec t0;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    EXPECT_EQ(Wnext_playback_key(), 'X');
    const double s = seconds_since(t0);
    EXPECT_GE(s, c.least);
    EXPECT_LE(s, c.most);
  }
  // The pauses set FAST_ESCAPE to 50 and then 100 while they wait; 25 shows that the earlier value
  // was put back.
  EXPECT_EQ(ACGetValueShort("FAST_ESCAPE", 0), 25);
}

TEST_F(Keybuf, TypedStopAndBreakKeys) {
  // The delay of 10 hundredths makes playback look at the pipe before each key; without it the
  // typed keys would not be read.
  w_keybuf(10, nullptr, 10);
  w_keybuf(12, nullptr, 's');
  w_keybuf(13, nullptr, 'b');
  push("XY");
  ASSERT_EQ(write(pipe_[1], "b", 1), 1);
  EXPECT_EQ(Wnext_playback_key(), -3);
  // The break came before X was taken, so X is still there. The stop key typed next throws away
  // the remaining Y.
  EXPECT_EQ(Wnext_playback_key(), 'X');
  ASSERT_EQ(write(pipe_[1], "s", 1), 1);
  EXPECT_EQ(Wnext_playback_key(), -1);
  EXPECT_EQ(Win_keybuf_mode(), 0);
}

TEST_F(Keybuf, RecordingIntoAFileAndPlayingItBack) {
  const std::string file = dir_ + "/keys";
  ASSERT_EQ(w_keybuf(7, file.c_str(), 0), 1);
  EXPECT_EQ(Win_keybuf_mode(), 2);
  // The last two keys, a time-out code and a mouse key (19820 is "Ml"), must leave no trace in the
  // text.
  for (int k : std::vector<int>{'A', 13, 27509, '{', 4101, -2, 19820}) record_keystroke(k);
  ASSERT_EQ(w_keybuf(15, "z\001", 2), 1);
  char *copy = nullptr;
  const int size = w_keybuf(5, reinterpret_cast<const char *>(&copy), 0);
  const std::string want = "A{^M}{ku}{{{m5}z{^A}";
  EXPECT_EQ(size, static_cast<int>(want.size()));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::string(copy), want);
  Afree(copy, __FILE__, __LINE__, nullptr);
  // The count covers the whole text, 20 bytes, including those from operation 15; taking the copy
  // did not end the recording.
  EXPECT_EQ(w_keybuf(5, nullptr, 0), static_cast<int>(want.size()));
  EXPECT_EQ(read_file(file), want);
  // Appending, then playing the file back.
  ASSERT_EQ(w_keybuf(8, file.c_str(), 0), 1);
  record_keystroke('!');
  w_keybuf(5, nullptr, 0);
  ASSERT_EQ(w_keybuf(9, file.c_str(), 0), 1);
  EXPECT_EQ(Win_keybuf_mode(), 1);
  EXPECT_EQ(play(), (std::vector<int>{'A', 13, 27509, '{', 4101, 'z', 1, '!'}));
  // Reading to the end closed the file by itself.
  EXPECT_EQ(Wplay_file, nullptr);
  EXPECT_EQ(w_keybuf(9, (dir_ + "/none").c_str(), 0), 0);
  EXPECT_EQ(w_keybuf(7, (dir_ + "/no/such").c_str(), 0), 0);
}

TEST_F(Keybuf, RecordingIntoMemoryStopsAtItsLimit) {
  char area[8];
  memset(area, '.', sizeof area);
  // The limit is two bytes less than the area, so the dots left at the end show that nothing is
  // written past it.
  ASSERT_EQ(w_keybuf(4, area, 6), 1);
  EXPECT_EQ(w_keybuf(6, nullptr, 0), 1);
  for (int k : std::vector<int>{'a', 'b', 13, 'c'}) record_keystroke(k);
  // "{^M}" fitted after "ab"; "c" does not.
  EXPECT_EQ(std::string(area, 8), "ab{^M}..");
  EXPECT_EQ(w_keybuf(5, nullptr, 0), 6);
  EXPECT_EQ(w_keybuf(6, nullptr, 0), 0);
  memset(area, '.', sizeof area);
  w_keybuf(4, area, 4);
  // "{ku}" needs four bytes and three are left. The "b" would fit but must not follow a key that
  // was left out.
  for (int k : std::vector<int>{'a', 27509, 'b'}) record_keystroke(k);
  EXPECT_EQ(std::string(area, 8), "a.......");
  EXPECT_EQ(w_keybuf(5, nullptr, 0), 1);
  EXPECT_EQ(w_keybuf(4, area, 0), 1);
  EXPECT_EQ(Win_keybuf_mode(), 0);
}

TEST_F(Keybuf, ReadingALineOfPlayedKeys) {
  struct Case {
    const char *text;
    int length;
    int result;
    const char *stored;
  };
  const Case kCases[] = {
      {"ABC{^M}", 10, 1, "ABC"},
      {"ABCDE", 3, 0, "ABC"},
      {"AB", 10, 0, "AB"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    w_keybuf(3, nullptr, 0);
    push(c.text);
    char out[16];
    // The filler 0x7f shows whether a terminating zero was written, which is expected only when
    // {^M} was reached.
    memset(out, 0x7f, sizeof out);
    EXPECT_EQ(w_keybuf(14, out, c.length), c.result);
    const size_t n = strlen(c.stored);
    EXPECT_EQ(std::string(out, n), c.stored);
    EXPECT_EQ(out[n], c.result ? 0 : 0x7f);
  }
}

TEST_F(Keybuf, OtherOperationsDoNothing) { EXPECT_EQ(w_keybuf(16, nullptr, 0), 0); }

}  // namespace
