// Tests of the at-sign substitution the translator names its outputs with.
#include <gtest/gtest.h>

#include <string>

#include "kelmo/alloc.h"
#include "objkit/objkit.h"

namespace {

TEST(SubstituteAtSign, FirstAtSignOnly) {
  struct Case {
    const char *name;
    const char *replacement;
    const char *expected;
  };
  const Case kCases[] = {
      {"out_@.obj", "prog", "out_prog.obj"},
      {"a@b@c", "x", "axb@c"},  // only the first at-sign
      {"plain.obj", "prog", "plain.obj"},
      {"@", "prog", "prog"},
      {"tail@", "", "tail"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    char *result = objkit::substitute_at_sign(c.name, c.replacement);
    ASSERT_NE(result, nullptr);
    EXPECT_NE(result, c.name);  // always a new string
    EXPECT_EQ(std::string(result), c.expected);
    Afree(result, __FILE__, __LINE__, nullptr);
  }
  EXPECT_EQ(objkit::substitute_at_sign(nullptr, "x"), nullptr);
}

}  // namespace
