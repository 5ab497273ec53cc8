// Tests of name translation through variables and the environment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "kelmo/config.h"
#include "support/stdlib/internal/run_alone.h"

namespace {

// "other-name" only leads on to OTHER_NAME because each value is normalised again before its
// lookup. A name that nothing defines comes back in its own spelling.
TEST(Translate, PlainNamesAndChains) {
  RUN_ALONE();
  ACSetValueRaw("MYFILE", 0, "other-name");
  ACSetValueRaw("OTHER_NAME", 0, "/data/final.dat");
  int kind = -1;
  EXPECT_STREQ(ACGetValueTrans("myfile", &kind), "/data/final.dat");
  EXPECT_EQ(kind, 2);
  EXPECT_STREQ(ACGetValueTrans("unknown.dat", &kind), "unknown.dat");
  EXPECT_STREQ(ACGetValueTrans("myfile", nullptr), "/data/final.dat");
}

// "trans-env" normalises to TRANS_ENV, so the first of the two environment lookups finds it.
TEST(Translate, EnvironmentIsAskedToo) {
  RUN_ALONE();
  setenv("TRANS_ENV", "/from/env", 1);
  EXPECT_STREQ(ACGetValueTrans("trans-env", nullptr), "/from/env");
  unsetenv("TRANS_ENV");
}

// Pass 0 fetches the value "SELF"; pass 1 normalises it to the remembered name and returns before
// any lookup, so nothing is printed.
TEST(Translate, SelfReferenceEndsAtOnce) {
  ACSetValueRaw("SELF", 0, "SELF");
  testing::internal::CaptureStderr();
  EXPECT_STREQ(ACGetValueTrans("SELF", nullptr), "SELF");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Neighbouring passes see different names here, so only the pass limit ends the loop. Even passes,
// counted from 0, leave B, and the last one is pass 1000.
TEST(Translate, LoopsStopWithTheirMessage) {
  RUN_ALONE();
  ACSetValueRaw("A", 0, "B");
  ACSetValueRaw("B", 0, "A");
  testing::internal::CaptureStderr();
  const char *r = ACGetValueTrans("A", nullptr);
  std::string err = testing::internal::GetCapturedStderr();
  // 1001 passes from A end on B.
  EXPECT_STREQ(r, "B");
  EXPECT_EQ(err, "INFINITE LOOP TRANSLATING 'B'\n");
}

TEST(Translate, Options) {
  RUN_ALONE();
  struct Case {
    const char *value;
    const char *result;
    int kind;
  };
  // "-q x" shows that case is ignored, "-X y" that an unlisted letter is still stripped but keeps
  // kind 2, and the first case that a second option stays in the text.
  const Case kCases[] = {
      {"-P lpr -Pq", "lpr -Pq", 3},
      {"-D /dev/null", "/dev/null", 0},
      {"-F   name", "name", 1},
      {"-q x", "x", 4},
      {"-X y", "y", 2},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.value);
    ACSetValueRaw("PRINTER", 0, c.value);
    int kind = -1;
    EXPECT_STREQ(ACGetValueTrans("PRINTER", &kind), c.result);
    EXPECT_EQ(kind, c.kind);
  }
}

TEST(Translate, DefinedVariablesUseTheirDefault) {
  RUN_ALONE();
  // The second definition has a default of 0, so there is no text to go on with and the name
  // returns as the caller spelled it.
  const ACVarDef defs[] = {{"DFLT_FILE", AC_RAW, AC_TEXT("/default/file"), nullptr, 0, nullptr, 0},
                           {"NO_DFLT", AC_RAW, 0, nullptr, 0, nullptr, 0}};
  ACDefineVariables(defs, 2, 0);
  EXPECT_STREQ(ACGetValueTrans("DFLT_FILE", nullptr), "/default/file");
  EXPECT_STREQ(ACGetValueTrans("no_dflt", nullptr), "no_dflt");
}

}  // namespace
