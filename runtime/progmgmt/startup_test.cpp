// Start-up: the second call, the command-line copy and text, the program
// name and title, the debugger wait file and the queues.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cobexec/runtime.h"
#include "kelmo/config.h"
#include "kelmo/message.h"
#include "kelmo/statusw.h"
#include "runtime/internal/rtvars.h"
#include "runtime/internal/services.h"
#include "runtime/internal/startup.h"
#include "runtime/internal/stoptesting.h"
#include "runtime/internal/testing.h"
#include "runtime/internal/thread.h"
#include "support/stdlib/internal/run_alone.h"

namespace {

using cobexec::testing::in_child;
using cobexec::testing::quiet_environment;
using cobexec::testing::RuntimeArgs;
using cobexec::testing::TempDir;
using cobexec::testing::write_file;

// The status names the failed check: 10 plus a wrong first result, 20 for the second call, 21 for
// the thread list, 22 for the thread's state. The program name stands at index 3 of the first
// list, which is the result, but at index 1 of the second, so a start-up that read its arguments
// again would not answer 3.
TEST(Startup, SecondCallReturnsTheFirstResult) {
  RUN_ALONE();
  const int status = in_child([] {
    quiet_environment();
    static RuntimeArgs first({"prog", "-x", "-n", "payroll", "arg"});
    const int r = zak_initv(first.argc(), first.argv());
    if (r != 3) return 10 + r;
    static RuntimeArgs second({"prog", "payroll"});
    const AList *threads = AThreadList;
    if (zak_initv(second.argc(), second.argv()) != 3) return 20;
    // Building the thread a second time would move the list head or raise the count to 2.
    if (AThreadList != threads || AThreadCount != 1) return 21;
    return Aruntime_initialized && ApCurThread && ApCurThread->priority == 100 &&
                   ApCurThread->credit == 100 && ApCurThread->message_position == -1 &&
                   ApCurThread->currency == '$' && ApCurThread->separator == ',' &&
                   ApCurThread->word18 == 18 && ApCurThread->program_list
               ? 0
               : 22;
  });
  EXPECT_EQ(status, 0);
}

// The test sets none of these itself, so 1 and 25 are what start-up leaves. XTERM_PROGRAM only has
// to be defined, whatever its value.
TEST(Startup, ScreenManagerSettingsAreDefined) {
  const int status = in_child([] {
    quiet_environment();
    static RuntimeArgs args({"prog"});
    zak_initv(args.argc(), args.argv());
    return ACGetValueBool("WRAP", 0) == 1 && ACGetValueShort("FAST_ESCAPE", 0) == 25 &&
                   ACGetDefVar("XTERM_PROGRAM", 0) != nullptr
               ? 0
               : 1;
  });
  EXPECT_EQ(status, 0);
}

// The result goes out unchanged as the exit status. With the program word alone it is 1, the
// argument count: the index of a next word that is not there.
TEST(Startup, NoOptionsGiveOne) {
  const int status = in_child([] {
    quiet_environment();
    static RuntimeArgs args({"prog"});
    return zak_initv(args.argc(), args.argv());
  });
  EXPECT_EQ(status, 1);
}

// Start-up puts each line of message 1103 into its TEXT_nnn variable, the
// first line into TEXT_001 through the thirty-sixth into TEXT_036; a number
// the runtime defines no variable for (15, for one) is left undefined.
TEST(Startup, RuntimeTextsComeFromTheMessageFile) {
  TempDir dir;
  const std::string file = dir.file("zakcobol.msg");
  std::vector<std::string> lines;
  for (int n = 1; n <= 36; ++n) lines.push_back("text line " + std::to_string(n));
  write_file(file, cobexec::testing::runtime_texts_file(lines));
  const int status = in_child([&] {
    quiet_environment();
    setenv("A_MESSAGE", file.c_str(), 1);
    static RuntimeArgs args({"prog"});
    zak_initv(args.argc(), args.argv());
    for (int n = 1; n <= 36; ++n) {
      char name[16];
      snprintf(name, sizeof name, "TEXT_%03d", n);
      const bool defined = ACGetDefVar(name, 0) != nullptr;
      const char *value = ACGetValueRaw(name, 0);
      const bool must_be_defined = n == 1 || n == 9 || n == 10 || n == 36;
      // Four numbers must be defined and 15 must not be; the rest may be either, but a defined one
      // must hold its own line. The statuses stay apart: 1 to 36 for a wrong text, 101 to 136 for
      // a wrong definition.
      if ((must_be_defined && !defined) || (n == 15 && defined)) return 100 + n;
      if (!defined) {
        if (value) return n;
        continue;
      }
      if (!value || std::string(value) != "text line " + std::to_string(n)) return n;
    }
    return 0;
  });
  EXPECT_EQ(status, 0) << "the first text not as expected (100 + n: defined or not)";
}

// The 0 is raised both in the size in use and in the setting itself, so a later read of the
// setting agrees with the queues.
TEST(Startup, MessageQueueSizeBelowOneBecomesOne) {
  const int status = in_child([] {
    quiet_environment();
    setenv("MESSAGE_QUEUE_SIZE", "0", 1);
    static RuntimeArgs args({"prog"});
    zak_initv(args.argc(), args.argv());
    return AbrdcastQueueSize == 1 && AmsgQueue && AbrdcastQueue &&
                   ACGetValueShort("MESSAGE_QUEUE_SIZE", 0) == 1
               ? 0
               : 1;
  });
  EXPECT_EQ(status, 0);
}

// Without a ping time the count after start-up is 1, as the first test checks; the extra thread is
// counted in both variables.
TEST(Startup, PingTimeMakesTheInternalThread) {
  RUN_ALONE();
  const int status = in_child([] {
    quiet_environment();
    setenv("AGS_PING_TIME", "30", 1);
    static RuntimeArgs args({"prog"});
    zak_initv(args.argc(), args.argv());
    return AThreadCount == 2 && AiInternalThreadCount == 1 ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
}

TEST(Startup, CommandLineCopyHoldsAtMostTheTable) {
  std::vector<std::string> words;
  for (int i = 0; i < 150; ++i) {
    words.push_back("w");
    words.back() += std::to_string(i);
  }
  std::vector<char *> argv;
  // Pointers are taken only once all words are in: growing the vector moves the strings, and
  // earlier pointers would dangle.
  for (std::string &w : words) argv.push_back(w.data());
  // Too many words are cut, not refused: 150 go in, the call still gives 1, and w99 is the last of
  // the 100 kept.
  ASSERT_EQ(Acopy_cmd_line(static_cast<int>(argv.size()), argv.data()), 1);
  EXPECT_EQ(*Astdlib_main_argc(), kMaxCmdLineArgs);
  char **copy = *Astdlib_main_argv();
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy[0], "w0");
  EXPECT_STREQ(copy[kMaxCmdLineArgs - 1], "w99");
  // The table has one more entry than its words, for the null pointer that ends an argv.
  EXPECT_EQ(copy[kMaxCmdLineArgs], nullptr);
  EXPECT_NE(copy[0], argv[0]) << "a copy, not the caller's words";
  AFreeCmdLine();
  EXPECT_EQ(*Astdlib_main_argv(), nullptr);
}

// Acmd_line is a fixed field filled up with blanks, with no ending null among its characters, so
// the checks give the length themselves. The 8 characters compared include the blank after the
// last word.
TEST(Startup, CommandLineTextIsJoinedAndBlankFilled) {
  char a[] = "one", b[] = "two";
  char *words[] = {a, b};
  Afill_cmd_line(2, words);
  EXPECT_EQ(std::string(Acmd_line, 8), "one two ");
  EXPECT_EQ(Acmd_line[kCmdLineSize - 1], ' ');
  // Longer than the field, so nothing is left to fill: no blank and no text of the first call may
  // remain.
  std::string longword(2000, 'z');
  char *big[] = {longword.data()};
  Afill_cmd_line(1, big);
  EXPECT_EQ(std::string(Acmd_line, kCmdLineSize), std::string(kCmdLineSize, 'z'));
}

TEST(Startup, ProgramTitle) {
  struct Case {
    const char *name;
    const char *title;
  };
  // The directory is dropped, then the part from the last dot, and the rest gets a capital first
  // letter and small others: /apps/bin/PAYROLL.COB gives Payroll, a.b.c gives A.b. The dot in
  // dir.d belongs to the directory and cuts nothing. The default program name cbl.out gives an
  // empty title.
  const Case kCases[] = {{"cbl.out", ""},
                         {"payroll.cob", "Payroll"},
                         {"/apps/bin/PAYROLL.COB", "Payroll"},
                         {"menu", "Menu"},
                         {"a.b.c", "A.b"},
                         {"dir.d/prog", "Prog"}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    char title[256];
    Aprogram_title(c.name, title, sizeof title);
    EXPECT_STREQ(title, c.title);
  }
}

TEST(Startup, ProgramNameFromTheCommandLineOrTheDefault) {
  // No start-up runs here, so the variables the lookup reads are defined by hand, in the test
  // process itself.
  Adefine_runtime_variables();
  char p[] = "prog", name[] = "MixedCase";
  char *argv[] = {p, name, nullptr};
  struct Case {
    int code_case;
    const char *want;
  };
  const Case kCases[] = {{0, "MixedCase"}, {1, "mixedcase"}, {2, "MIXEDCASE"}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.code_case);
    ACSetValueTinyint("CODE_CASE", 0, static_cast<short>(c.code_case));
    // Goes in as the place of the name in argv and comes back moved past it: 1 becomes 2.
    int index = 1;
    EXPECT_STREQ(Aget_program_name(2, argv, &index), c.want);
    EXPECT_EQ(index, 2);
  }
  // Index 2 equals the count, so no word is left: the default is used and the index stays.
  // CODE_CASE is still 2 from the loop, yet cbl.out comes back in small letters, so the case rule
  // does not touch the default.
  int index = 2;
  EXPECT_STREQ(Aget_program_name(2, argv, &index), "cbl.out");
  EXPECT_EQ(index, 2);
  ACSetValueString("DEFAULT_PROGRAM", 0, "menu.cob");
  EXPECT_STREQ(Aget_program_name(2, argv, &index), "menu.cob");
  // The store outlives the test: the defaults go back for the tests after it.
  ACSetValueString("DEFAULT_PROGRAM", 0, "cbl.out");
  ACSetValueTinyint("CODE_CASE", 0, 0);
}

TEST(Startup, DebugWaitFile) {
  TempDir dir;
  struct Case {
    const char *content;
    int seconds;
  };
  // A leading number counts and the text after it is ignored; no number, a negative one or an
  // empty file gives 0.
  const Case kCases[] = {{"5\n", 5}, {"12 seconds\n", 12}, {"none\n", 0}, {"-3\n", 0}, {"", 0}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.content);
    const std::string path = dir.path() + "/zakdbg";
    write_file(path, c.content);
    EXPECT_EQ(Adebug_wait_seconds(path.c_str()), c.seconds);
  }
  EXPECT_EQ(Adebug_wait_seconds((dir.path() + "/missing").c_str()), 0);
  EXPECT_EQ(Adebug_wait_seconds(dir.path().c_str()), 0) << "a directory";
  // A FIFO would block a plain open until someone writes to it.
  const std::string fifo = dir.path() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(Adebug_wait_seconds(fifo.c_str()), 0);
  // A link is not followed, even to a file of ours.
  const std::string target = dir.path() + "/target", link = dir.path() + "/link";
  write_file(target, "7\n");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  EXPECT_EQ(Adebug_wait_seconds(link.c_str()), 0);
  // The same file read by its own name gives 7, so the 0 above comes from the link, not from the
  // content.
  EXPECT_EQ(Adebug_wait_seconds(target.c_str()), 7);
}

TEST(Startup, DebugWaitFileOfAnotherUserIsIgnored) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  TempDir dir;
  const std::string path = dir.path() + "/zakdbg";
  write_file(path, "5\n");
  // Only the owner changes between the two reads; the content stays the same, so the owner alone
  // decides between 0 and 5.
  ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  EXPECT_EQ(Adebug_wait_seconds(path.c_str()), 0);
  ASSERT_EQ(chown(path.c_str(), 0, 0), 0);
  EXPECT_EQ(Adebug_wait_seconds(path.c_str()), 5) << "root's file counts";
}

TEST(Startup, RestartIsIgnoredWithoutWait) {
  TempDir dir;
  const int status = in_child([&] {
    quiet_environment();
    // The warning comes before the error file opens: standard error.
    const std::string err = dir.path() + "/err.txt";
    if (!freopen(err.c_str(), "w", stderr)) return 2;
    static RuntimeArgs args({"prog", "--restart"});
    zak_initv(args.argc(), args.argv());
    fflush(stderr);
    return Aruntime_initialized ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(cobexec::testing::read_file(dir.path() + "/err.txt"), "--restart ignored\n");
}

}  // namespace

namespace {

// Status 1 means the options did not make both the timer and the tee file, 2 that one of them
// outlived zak_shutdown, which returns here because it stops in the orderly mode.
TEST(Startup, ProfilingTimerAndTeeFileLiveUntilTheShutdown) {
  cobexec::testing::TempDir dir;
  const int status = cobexec::testing::in_child([&] {
    cobexec::testing::quiet_environment();
    static std::string tee = dir.path() + "/tee.txt";
    static cobexec::testing::RuntimeArgs args({"prog", "-p", "-t", tee});
    zak_initv(args.argc(), args.argv());
    if (!Aprofile_timer || !*Aui_w_teefile()) return 1;
    zak_shutdown(0);
    return !Aprofile_timer && !*Aui_w_teefile() ? 0 : 2;
  });
  EXPECT_EQ(status, 0);
}

}  // namespace
