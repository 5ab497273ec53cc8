// Tests of exception descriptions.
#include <gtest/gtest.h>

#include <string>

#include "kelmo/alloc.h"
#include "kelmo/message.h"

namespace {

// Runs AformatError over codes inside the table, just past its end (0x8004200D, the thirteenth
// offset) and outside it, checking the text each time.
TEST(AformatError, Texts) {
  struct Case {
    unsigned int code;
    const char *name;
    const char *text;
    bool owned;
  };
  const Case kCases[] = {
      {0x80042000u, "ZAKCOBOL-NX Exception", "Unexpected error", false},
      {0x80042002u, "ZAKCOBOL-NX Exception", "Invalid handle", false},
      {0x8004200Cu, "ZAKCOBOL-NX Exception", "Cobol datatype does not match object datatype",
       false},
      {0x8004200Du, "ZAKCOBOL-NX Exception", "Exception Raised, ERR-CODE = H'8004200d'", true},
      {5, "System Exception", "System Exception", true},
      {0x2a, "Other", "Exception Raised, ERR-CODE = H'0000002a'", true},
      {0xFFFFFFFFu, "Other", "Unknown error", true},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    char *d = nullptr;
    AformatError(static_cast<int>(c.code), c.name, &d);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d, c.text);
    // Only allocated texts may be released; a table text is static storage.
    if (c.owned) Afree(d, __FILE__, __LINE__, nullptr);
  }
}

TEST(AformatError, KeepsAnExistingDescription) {
  char text[] = "given";
  char *d = text;
  AformatError(1, "Other", &d);
  // Compares pointers, not contents, so a copy with the same text would fail too.
  EXPECT_EQ(d, text);
}

}  // namespace
