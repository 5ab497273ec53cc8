// The hook module's entries called directly, outside a CALL.
#include <gtest/gtest.h>

#include <string>

#include "cobexec/libcall.h"
#include "runtime/internal/services.h"

extern "C" void wstoasc(ArgumentDescriptor *item, char *buffer);

namespace {

TEST(HookModule, SubComparesNamesExactly) {
  // CALL hands sub the upper-case name; sub itself takes only that.
  char lower[] = "orx$getenv", other[] = "NOT-A-HOOK", name[] = "X", buffer[8] = "", size[] = "5";
  for (char *called : {lower, other}) {
    SCOPED_TRACE(called);
    void *vector[] = {called, name, buffer, size};
    EXPECT_EQ(sub(4, vector), -1);
  }
  void *none[] = {nullptr};
  EXPECT_EQ(sub(1, none), -1);
  EXPECT_EQ(sub(0, nullptr), -1);
  // Outside a CALL no argument has a length, so no name can be read.
  char put[] = "ORX$PUTENV", value[] = "v";
  void *vector[] = {put, name, value};
  EXPECT_EQ(sub(3, vector), 1);
  EXPECT_EQ(Asub_argument_length(1), 0);
}

TEST(HookModule, WstoascStopsAtTheFirstByteThatIsNotPrintable) {
  struct Case {
    std::string bytes;
    const char *text;
  };
  const Case kCases[] = {{"abc", "abc"}, {std::string("ab\x01" "cd", 5), "ab"}, {"x\x7f", "x"}, {"", ""},
                         {" ~", " ~"}, {"\x80", ""}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    std::string bytes = c.bytes;
    ArgumentDescriptor item{};
    item.a_address = reinterpret_cast<unsigned char *>(bytes.data());
    item.a_size = static_cast<int64_t>(bytes.size());
    char buffer[16];
    memset(buffer, '#', sizeof buffer);
    wstoasc(&item, buffer);
    EXPECT_STREQ(buffer, c.text);
  }
}

}  // namespace
