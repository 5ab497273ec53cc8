// Tests of the question about a file that other users keep busy.
#include "runtime/fsi/busyfile.h"

#include <gtest/gtest.h>

#include <string>

#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "runtime/internal/rtvars.h"
#include "runtime/internal/services.h"

namespace {

std::string g_asked;
int g_answer = 0;

int answer(const char *text, int kind, void *) {
  g_asked = std::string(text) + "|" + std::to_string(kind);
  return g_answer;
}

TEST(BusyFile, WaitForFileAccessDecides) {
  ACInit();
  Adefine_runtime_variables();
  w_register_message_box(answer);
  const int terminal = Aterminal_open;
  struct Case {
    short mode;  // YES 2, ASK 1, NO 0
    int terminal, box_answer, want;
    bool asked;
  };
  const Case kCases[] = {
      {2, 1, 0, 1, false}, {0, 1, 1, 0, false},
      {1, 0, 0, 1, false},  // no console: nobody to ask, keep waiting
      {1, 1, 1, 1, true},  {1, 1, 2, 0, true},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.box_answer));
    ACSetValueShort("WAIT_FOR_FILE_ACCESS", 0, c.mode);
    Aterminal_open = c.terminal;
    g_answer = c.box_answer;
    g_asked.clear();
    EXPECT_EQ(Abusy_file_retry("cust.dat"), c.want);
    EXPECT_EQ(!g_asked.empty(), c.asked);
  }
  ACSetValueShort("WAIT_FOR_FILE_ACCESS", 0, 1);
  Aterminal_open = 1;
  g_answer = 1;
  Abusy_file_retry("cust.dat");
  EXPECT_EQ(g_asked,
            "Unable to access the file \"cust.dat\" due to heavy usage by other users.\n"
            "Would you like to continue waiting for it?|257");
  // The user's text takes the name at its first "%s" and is never a format.
  ACSetValueRaw("TEXT_029", 0, "%d busy: %s %s %n");
  Abusy_file_retry("cust.dat");
  EXPECT_EQ(g_asked, "%d busy: cust.dat %s %n|257");
  Aterminal_open = terminal;
  w_register_message_box(nullptr);
}

}  // namespace
