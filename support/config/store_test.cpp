// Tests of the configuration store: definitions, kinds, conversions,
// indicators, change routines, setters and getters, sets and statistics.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <map>
#include <unistd.h>
#include <sstream>
#include <string>
#include <vector>

#include "kelmo/alloc.h"
#include "kelmo/astring.h"
#include "kelmo/config.h"
#include "kelmo/ttree.h"
#include "support/config/internal/store.h"
#include "support/stdlib/internal/run_alone.h"

namespace {

struct Call {
  std::string name;
  std::string value;
  bool had_value;
  long number;
  int show;
};
std::vector<Call> g_calls;

// What the Func variable's routine hands back as its storage.
unsigned char g_func_storage[4];

void *record(const char *name, AHandle value, long number, int show) {
  const char *t = value ? AStringGet(value) : nullptr;
  g_calls.push_back({name, t ? t : "", value != 0, number, show});
  return std::string(name) == "T_FUNC" && value ? g_func_storage : nullptr;
}

const ACKeyword kDim[] = {{nullptr, 2}, {"NONE", 0}, {"DIM", 1}};
const ACKeyword kFlags[] = {{"A", 1}, {"B", 2}, {"C", 4}};

const ACVarDef kDefs[] = {
    {"T_BOOL", AC_BOOL, 0, nullptr, 0, record, 0},
    {"T_TINY", AC_TINYINT, 7, kDim, 3, record, 0},
    {"T_BYTE", AC_BYTE, 'q', nullptr, 0, nullptr, 0},
    {"T_SHORT", AC_SHORT, 42, nullptr, 0, record, 0},
    {"T_LONG", AC_LONG, -1, nullptr, 0, record, 0},
    {"T_FLAGS", AC_LONG, 0, kFlags, 3, nullptr, 0},
    {"T_S16", AC_STRING16, AC_TEXT("dflt"), nullptr, 0, nullptr, 0},
    {"T_RAW", AC_RAW, AC_TEXT("rawdflt"), nullptr, 0, record, 0},
    {"T_FIXED", AC_RAW, 0, nullptr, 0, nullptr, 1},
    {"T_FUNC", AC_FUNC, 0, nullptr, 0, record, 0},
};
constexpr int kDefCount = sizeof kDefs / sizeof kDefs[0];

class Store : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    ACDefineVariables(kDefs, kDefCount, 0);
  }
};

// Sets a variable's text the way a file line or the environment does.
void put(const char *name, const char *value) {
  ASSERT_EQ(ACPutEnvironment(name, -1, value, -1, 0), 1);
}

TEST_F(Store, BoolWordsAndNumbers) {
  struct Case {
    const char *text;
    int expected;
  };
  // The built-in keyword list, matched by prefix; numbers count as such.
  const Case kCases[] = {{"y", 1},   {"Tr", 1}, {"on", 1}, {"off", 0}, {"n", 0},
                         {"F", 0},   {"", 1},   {"2", 1},  {"0", 0},   {"maybe", 0},
                         {"YES", 1}, {"o", 1}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    put("T_BOOL", c.text);
    EXPECT_EQ(ACGetValueBool("T_BOOL", 0), c.expected);
  }
}

TEST_F(Store, MaybeWarnsWithTheEightKeywordsWhenShowingChanges) {
  RUN_ALONE();
  ACShowChanges(1, 0);
  testing::internal::CaptureStderr();
  put("T_BOOL", "maybe");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Warning: MAYBE does not match any of the following keywords: '1' '0' 'ON' "
                     "'OFF' 'TRUE' 'FALSE' 'YES' 'NO'\n"),
            std::string::npos)
      << err;
  EXPECT_EQ(ACGetValueBool("T_BOOL", 0), 0);
}

// A list with a fallback pair never warns; one without warns with every
// keyword it has, the empty one too.
TEST_F(Store, OnlyAListWithoutAFallbackWarns) {
  RUN_ALONE();
  static const ACKeyword kEmptyFirst[] = {{"", 2}, {"NONE", 0}, {"DIM", 1}};
  static const ACVarDef kDef[] = {{"T_EMPTY", AC_TINYINT, 7, kEmptyFirst, 3, nullptr, 0}};
  ACDefineVariables(kDef, 1, 0);
  ACShowChanges(1, 0);
  testing::internal::CaptureStderr();
  put("T_TINY", "xyz");
  put("T_EMPTY", "xyz");
  put("T_EMPTY", "4");
  std::string err = testing::internal::GetCapturedStderr();
  ACShowChanges(0, 0);
  ACUndefineVariables(kDef, 1, 0);
  EXPECT_NE(err.find("Warning: XYZ does not match any of the following keywords: '' 'NONE' 'DIM'\n"),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find("does not match", err.find("does not match") + 1), std::string::npos) << err;
}

TEST_F(Store, LongNumbersWithSignsAndSuffixes) {
  struct Case {
    const char *text;
    int32_t expected;
  };
  const Case kCases[] = {
      {"64k", 65536},        {"2M", 2097152},    {"5-", -5},      {"+7", 7},
      {"-3k", -3072},        {"1g", 1073741824}, {"12 K", 12288}, {" 5", 0},
      {"abc", 0},            {"-", 0},           {"17xyz", 17},
      // 32-bit arithmetic wraps: 4G is 0, 3G is -1073741824, 4294967297 is 1.
      {"4g", 0},             {"3G", -1073741824}, {"4294967297", 1},
      {"99999999999k", static_cast<int32_t>(99999999999ULL * 1024ULL)},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    put("T_LONG", c.text);
    EXPECT_EQ(ACGetValueLong("T_LONG", 0), c.expected);
  }
}

TEST_F(Store, TinyintKeywordListWithFallback) {
  struct Case {
    const char *text;
    short expected;
  };
  // {null 2, NONE 0, DIM 1}: the fallback takes every word that names no
  // keyword, numbers too; an empty value matches the first keyword, NONE.
  const Case kCases[] = {{"dim", 1}, {"xyz", 2}, {"5", 2},    {"", 0},  {"  ", 0},
                         {"none", 0}, {"D", 1},  {"-3", 2},   {"1", 2}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    put("T_TINY", c.text);
    EXPECT_EQ(ACGetValueTinyint("T_TINY", 0), c.expected);
  }
}

TEST_F(Store, KeywordsAreOredTogether) {
  struct Case {
    const char *text;
    int32_t expected;
  };
  const Case kCases[] = {{"A,C", 5}, {"A B", 3}, {"a, b ,c", 7}, {"C", 4}, {"9", 9}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    put("T_FLAGS", c.text);
    EXPECT_EQ(ACGetValueLong("T_FLAGS", 0), c.expected);
  }
}

TEST_F(Store, DefaultsBeforeAnyValue) {
  RUN_ALONE();
  EXPECT_EQ(ACGetValueBool("T_BOOL", 0), 0);
  EXPECT_EQ(ACGetValueTinyint("T_TINY", 0), 7);
  EXPECT_EQ(ACGetValueByte("T_BYTE", 0), 'q');
  EXPECT_EQ(ACGetValueShort("T_SHORT", 0), 42);
  EXPECT_EQ(ACGetValueLong("T_LONG", 0), -1);
  EXPECT_STREQ(ACGetValueString("T_S16", 0), "dflt");
  EXPECT_STREQ(ACGetValueRaw("T_RAW", 0), "rawdflt");
  EXPECT_EQ(ACIsValueSet("T_RAW", 0), 0);
  EXPECT_EQ(ACGetType("T_SHORT", 0), AC_SHORT);
  EXPECT_EQ(ACGetType("NOPE", 0), 0);
}

TEST_F(Store, RawSetterLeavesTheConvertedValue) {
  ACSetValueRaw("T_SHORT", 0, "12");
  EXPECT_EQ(ACGetValueShort("T_SHORT", 0), 42);
  EXPECT_STREQ(ACGetValueRaw("T_SHORT", 0), "12");
  ASSERT_FALSE(g_calls.empty());
  EXPECT_EQ(g_calls.back().value, "12");
  EXPECT_EQ(g_calls.back().number, 0);
}

TEST_F(Store, NumericSettersStoreTextIndicatorAndTellTheRoutine) {
  RUN_ALONE();
  short ind = 0;
  ACDefineIndicator("T_SHORT", 0, &ind);
  EXPECT_EQ(ind, 42);  // binding writes the default
  ACSetValueShort("T_SHORT", 0, -300);
  EXPECT_EQ(ACGetValueShort("T_SHORT", 0), -300);
  EXPECT_STREQ(ACGetValueRaw("T_SHORT", 0), "-300");
  EXPECT_EQ(ind, -300);
  ASSERT_FALSE(g_calls.empty());
  EXPECT_EQ(g_calls.back().name, "T_SHORT");
  EXPECT_EQ(g_calls.back().number, -300);

  unsigned char bind = 9;
  ACDefineIndicator("T_BOOL", 0, &bind);
  EXPECT_EQ(bind, 0);
  ACSetValueBool("T_BOOL", 0, 1);
  EXPECT_STREQ(ACGetValueRaw("T_BOOL", 0), "ON");
  EXPECT_EQ(bind, 1);
  ACSetValueBool("T_BOOL", 0, 0);
  EXPECT_STREQ(ACGetValueRaw("T_BOOL", 0), "OFF");
  EXPECT_EQ(ACGetValueBool("T_BOOL", 0), 0);

  short tind = 0;
  ACDefineIndicator("T_TINY", 0, &tind);
  ACSetValueTinyint("T_TINY", 0, 200);  // low 8 bits, sign-extended
  EXPECT_EQ(ACGetValueTinyint("T_TINY", 0), -56);
  EXPECT_EQ(tind, -56);
  EXPECT_STREQ(ACGetValueRaw("T_TINY", 0), "200");
  EXPECT_EQ(g_calls.back().number, 200);

  ACSetValueByte("T_BYTE", 0, 'z');
  EXPECT_EQ(ACGetValueByte("T_BYTE", 0), 'z');
  EXPECT_STREQ(ACGetValueRaw("T_BYTE", 0), "z");

  int32_t lind = 0;
  ACDefineIndicator("T_LONG", 0, &lind);
  ACSetValueLong("T_LONG", 0, 123456789);
  EXPECT_EQ(ACGetValueLong("T_LONG", 0), 123456789);
  EXPECT_EQ(lind, 123456789);
}

TEST_F(Store, StringKindsAreCut) {
  ACSetValueString("T_S16", 0, "0123456789abcdefXYZ");
  EXPECT_STREQ(ACGetValueString("T_S16", 0), "0123456789abcdef");
  EXPECT_STREQ(ACGetValueRaw("T_S16", 0), "0123456789abcdefXYZ");
  put("T_S16", "short");
  EXPECT_STREQ(ACGetValueString("T_S16", 0), "short");
}

TEST_F(Store, GettersOfAnotherKindStayInsideTheStorage) {
  // A one-byte Bool read as a long and a short, a long read as a Bool: every
  // getter reads the slot in the variable's own width (ASan checks the rest).
  put("T_BOOL", "on");
  EXPECT_EQ(ACGetValueLong("T_BOOL", 0), 1);
  EXPECT_EQ(ACGetValueShort("T_BOOL", 0), 1);
  put("T_LONG", "70000");
  EXPECT_EQ(ACGetValueBool("T_LONG", 0), 1);
  EXPECT_EQ(ACGetValueShort("T_LONG", 0), static_cast<short>(70000));
  EXPECT_EQ(ACGetValueString("T_LONG", 0), std::string("70000"));
}

TEST_F(Store, UserDefinedVariablesConvertOnEachRead) {
  ACSetValueRaw("U_VAR", 0, "64k");
  EXPECT_EQ(ACGetValueLong("U_VAR", 0), 65536);
  EXPECT_EQ(ACGetType("U_VAR", 0), AC_LONG);
  ACSetValueRaw("U_VAR", 0, "on");
  EXPECT_EQ(ACGetValueBool("U_VAR", 0), 1);
  EXPECT_EQ(ACGetValueByte("U_VAR", 0), 'o');
  EXPECT_STREQ(ACGetValueString("U_VAR", 0), "on");
  EXPECT_EQ(ACGetType("U_VAR", 0), AC_STRING256);
  // A kind change after the store carved a slot never reuses it in another width.
  ACSetValueBool("U_B", 0, 1);
  put("U_B", "1");
  EXPECT_EQ(ACGetValueLong("U_B", 0), 1);
  put("U_B", "123456");
  EXPECT_EQ(ACGetValueLong("U_B", 0), 123456);
}

TEST_F(Store, DefinitionAppliesAnEarlierValue) {
  ACSetValueRaw("LATE_SHORT", 0, "77");
  const ACVarDef late[] = {{"LATE_SHORT", AC_SHORT, 1, nullptr, 0, record, 0}};
  g_calls.clear();
  ACDefineVariables(late, 1, 0);
  EXPECT_EQ(ACGetValueShort("LATE_SHORT", 0), 77);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].number, 77);
  // The earlier text keeps the variable through one undefinition.
  ACUndefineVariables(late, 1, 0);
  EXPECT_EQ(ACGetType("LATE_SHORT", 0), AC_SHORT);
  EXPECT_STREQ(ACGetValueRaw("LATE_SHORT", 0), "77");
}

TEST_F(Store, DefinitionCounts) {
  RUN_ALONE();
  ACDefineVariables(kDefs, kDefCount, 0);  // second registration
  ACUndefineVariables(kDefs, kDefCount, 0);
  EXPECT_EQ(ACGetType("T_SHORT", 0), AC_SHORT);
  ACUndefineVariables(kDefs, kDefCount, 0);
  EXPECT_EQ(ACGetType("T_SHORT", 0), 0);
}

TEST_F(Store, RedefinitionIsReportedWhenShowingChanges) {
  RUN_ALONE();
  ACShowChanges(1, 0);
  testing::internal::CaptureStderr();
  ACDefineVariables(kDefs, 1, 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Configuration variable 'T_BOOL' has previously been defined\n");
}

TEST_F(Store, FixedVariablesIgnorePutEnvironment) {
  EXPECT_EQ(ACPutEnvironment("T_FIXED", -1, "x", -1, 0), 1);
  EXPECT_EQ(ACIsValueSet("T_FIXED", 0), 0);
}

TEST_F(Store, PutEnvironmentNormalisesAndTrims) {
  EXPECT_EQ(ACPutEnvironment("t-raw xyz", 5, "value   ", 8, 0), 1);
  EXPECT_STREQ(ACGetValueRaw("T_RAW", 0), "value");
  EXPECT_EQ(ACPutEnvironment("x", 1, "v", 1, 99), 0);  // no such set
}

TEST_F(Store, PutEnvironmentTracesWhenShowingChanges) {
  RUN_ALONE();
  ACShowChanges(1, 0);
  testing::internal::CaptureStderr();
  put("NEW_ONE", "abc");
  put("T_SHORT", "9");
  put("T_RAW", "r");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Set variable 'NEW_ONE' to value 'abc'\n"), std::string::npos) << err;
  EXPECT_NE(err.find("Set parameter 'T_SHORT' to 9\n"), std::string::npos) << err;
  EXPECT_NE(err.find("Set parameter 'T_RAW' to 'r'\n"), std::string::npos) << err;
}

TEST_F(Store, LongTextsAreTracedCut) {
  RUN_ALONE();
  ACShowChanges(1, 0);
  std::string text(120, 'x');
  testing::internal::CaptureStderr();
  put("T_RAW", text.c_str());
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Set parameter 'T_RAW' to '" + std::string(95, 'x') + " ...'\n");
}

TEST_F(Store, FuncVariablesTakeTheirStorageFromTheRoutine) {
  RUN_ALONE();
  ACShowChanges(1, 0);
  testing::internal::CaptureStderr();
  put("T_FUNC", "hello");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // the routine reports, not the store
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls.back().value, "hello");
  EXPECT_EQ(g_calls.back().show, 1);
  ACVariable *v = ACGetDefVar("T_FUNC", 0);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->storage, g_func_storage);  // the routine's result is the storage
  // Freeing the set tells the routine the value is gone.
  g_calls.clear();
  ACFreeVariables(0);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_FALSE(g_calls[0].had_value);
}

TEST_F(Store, DefaultVariablesForgetValues) {
  RUN_ALONE();
  short ind = 0;
  ACDefineIndicator("T_SHORT", 0, &ind);
  put("T_SHORT", "5");
  ACSetValueRaw("U_KEEP", 0, "kept");
  EXPECT_EQ(ind, 5);
  ACDefaultVariables(0, 0);
  EXPECT_EQ(ACGetValueShort("T_SHORT", 0), 42);
  EXPECT_EQ(ind, 42);
  EXPECT_STREQ(ACGetValueRaw("U_KEEP", 0), "kept");
  ACDefaultVariables(0, 1);
  EXPECT_EQ(ACIsValueSet("U_KEEP", 0), 0);
  // Storage is carved again from the first block.
  put("T_LONG", "31");
  EXPECT_EQ(ACGetValueLong("T_LONG", 0), 31);
}

TEST_F(Store, ManyVariablesFillSeveralBlocks) {
  // 257 bytes a variable: four to a 1024-byte block, 40 variables need ten
  // blocks and a second growth of the block pointers.
  std::vector<std::string> names;
  std::vector<ACVarDef> defs;
  for (int i = 0; i < 40; ++i) names.push_back("BIG_" + std::to_string(i));
  for (auto &n : names) defs.push_back({n.c_str(), AC_STRING256, 0, nullptr, 0, nullptr, 0});
  ACDefineVariables(defs.data(), static_cast<int>(defs.size()), 0);
  for (int i = 0; i < 40; ++i) ACSetValueString(names[i].c_str(), 0, names[i].c_str());
  for (int i = 0; i < 40; ++i) EXPECT_STREQ(ACGetValueString(names[i].c_str(), 0), names[i].c_str());
  ACUndefineVariables(defs.data(), static_cast<int>(defs.size()), 0);
}

TEST_F(Store, Base64RoundTrip) {
  const unsigned char bytes[] = {1, 2, 3, 4};
  ACSetValueBase64("B64", 0, bytes, 4);
  const char *text = ACGetValueRaw("B64", 0);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::strlen(text), 8u);
  int n = 0;
  unsigned char *back = ACGetValueBase64("B64", 0, &n);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(n, 6);
  const unsigned char want[] = {1, 2, 3, 4, 0, 0};
  EXPECT_EQ(std::memcmp(back, want, 6), 0);
  Afree(back, __FILE__, __LINE__, nullptr);
  EXPECT_EQ(ACGetValueBase64("NOPE", 0, &n), nullptr);
}

TEST_F(Store, Base64OfEveryByteValue) {
  unsigned char all[256];
  for (int i = 0; i < 256; ++i) all[i] = static_cast<unsigned char>(i);
  ACSetValueBase64("B64", 0, all, 255);  // 255 bytes: no zero bytes to add
  const char *text = ACGetValueRaw("B64", 0);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::strlen(text), 340u);
  EXPECT_EQ(std::strspn(text, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789[]"),
            340u);
  int n = 0;
  unsigned char *back = ACGetValueBase64("B64", 0, &n);
  ASSERT_EQ(n, 255);
  EXPECT_EQ(std::memcmp(back, all, 255), 0);
  Afree(back, __FILE__, __LINE__, nullptr);
}

TEST_F(Store, GetEnvAndAgetenv) {
  setenv("CFG_ENV_ONLY", "from-env", 1);
  char buf[64];
  EXPECT_EQ(ACGetEnv("CFG_ENV_ONLY", buf, sizeof buf), 8);
  EXPECT_STREQ(buf, "from-env");
  ACSetValueRaw("CFG_ENV_ONLY", 0, "from-store");  // set 0 shadows the environment
  EXPECT_EQ(ACGetEnv("CFG_ENV_ONLY", buf, sizeof buf), 10);
  EXPECT_STREQ(buf, "from-store");
  char small[5] = "....";
  EXPECT_EQ(ACGetEnv("CFG_ENV_ONLY", small, sizeof small), 11);
  EXPECT_STREQ(small, "....");
  EXPECT_EQ(ACGetEnv("CFG_ENV_ONLY", nullptr, 0), 11);
  EXPECT_EQ(ACGetEnv("CFG_NOWHERE", buf, sizeof buf), 0);

  EXPECT_STREQ(Agetenv("CFG_ENV_ONLY"), "from-store");
  ACSetValueRaw("CFG_EMPTY", 0, "");
  EXPECT_EQ(Agetenv("CFG_EMPTY"), nullptr);
  EXPECT_EQ(Agetenv("CFG_NOWHERE"), nullptr);
}

TEST_F(Store, AgetenvRingOfTen) {
  std::string longtext(100, 'v');
  ACSetValueRaw("CFG_LONG", 0, longtext.c_str());
  const char *first = Agetenv("CFG_LONG");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, longtext);  // the buffer grew to fit
  ACSetValueRaw("CFG_SHORT", 0, "s");
  for (int i = 0; i < 9; ++i) EXPECT_NE(Agetenv("CFG_SHORT"), first);
  EXPECT_EQ(Agetenv("CFG_SHORT"), first);  // the eleventh reuses the first buffer
}

TEST_F(Store, CheckEnvironment) {
  RUN_ALONE();
  setenv("T_SHORT", "321", 1);
  setenv("U_ENV", "x", 1);
  ACSetValueRaw("U_ENV", 0, "y");
  ACCheckEnvironment(0);
  EXPECT_EQ(ACGetValueShort("T_SHORT", 0), 321);
  EXPECT_STREQ(ACGetValueRaw("U_ENV", 0), "y");  // user-defined ones are left alone
  unsetenv("T_SHORT");
  unsetenv("U_ENV");
}

// The check of the environment against the variables a walk of the whole
// set in name order would make: same variables, same order, same values.
class EnvironmentCheck : public ::testing::Test {
 protected:
  static void *note(const char *name, AHandle value, long, int) {
    const char *t = value ? AStringGet(value) : nullptr;
    calls_.push_back(std::string(name) + "=" + (t ? t : "(none)"));
    return nullptr;
  }
  // The whole-set walk that the check must agree with.
  static void walk_check(int set) {
    kelmo::config::ACSet *s = kelmo::config::set_of(set);
    kelmo::config::for_each(s, [s](AHandle, ACVariable *v) {
      if (v->flags & AC_VAR_USER_DEFINED) return;
      const char *env = std::getenv(v->name);
      if (!env) return;
      const char *text = kelmo::config::text_of(v);
      if (text && std::strcmp(text, env) == 0) return;
      if (kelmo::config::set_text(v, env)) kelmo::config::apply(s, v);
    });
  }
  // The calls of the change routines when the set is checked against the
  // environment env (entries as the process holds them).
  static std::vector<std::string> run(const std::vector<const char *> &names,
                                      std::vector<std::string> env, bool by_walk) {
    std::vector<ACVarDef> defs;
    for (const char *n : names) defs.push_back({n, AC_RAW, 0, nullptr, 0, note, 0});
    const int set = ACNewTreeType();
    ACDefineVariables(defs.data(), static_cast<int>(defs.size()), set);
    ACSetValueRaw("EC_USER", set, "mine");  // user-defined: never taken from the environment
    ACSetValueRaw("EC_SAME", set, "same");  // equal to the environment: not applied again
    std::vector<char *> entries;
    for (std::string &e : env) entries.push_back(e.data());
    entries.push_back(nullptr);
    calls_.clear();
    char **saved = environ;
    environ = entries.data();
    if (by_walk)
      walk_check(set);
    else
      ACCheckEnvironment(set);
    environ = saved;
    ACFreeTreeType(set);
    return calls_;
  }
  static std::vector<std::string> calls_;
};
std::vector<std::string> EnvironmentCheck::calls_;

TEST_F(EnvironmentCheck, TakesTheVariablesTheEnvironmentNamesInNameOrder) {
  const std::vector<const char *> names = {"EC_B", "EC_A", "EC_AB", "ec_a", "EC_EQ", "EC_EQ=X",
                                           "EC_DUP", "EC_SAME", "EC_UNSET", "\xe9" "C"};
  const std::vector<std::string> env = {
      "EC_B=2",     "PATH=/bin", "EC_AB=3",      "EC_A=1",   "ec_a=lower", "EC_EQ=X=Y",
      "EC_DUP=one", "EC_DUP=two", "EC_SAME=same", "EC_USER=env", "\xe9" "C=high", "=EC_A",
      "EC_NOVAR=1", "EC_A"};
  // Expected from getenv's reading: the first EC_DUP wins, "EC_EQ=X=Y" gives
  // EC_EQ the text "X=Y" and EC_EQ=X the text "Y"; a byte above 127 sorts
  // first, as the tree orders signed characters.
  const std::vector<std::string> expected = {"\xe9" "C=high", "EC_A=1", "EC_AB=3", "EC_B=2",
                                             "EC_DUP=one", "EC_EQ=X=Y", "EC_EQ=X=Y", "ec_a=lower"};
  EXPECT_EQ(run(names, env, true), expected);
  EXPECT_EQ(run(names, env, false), expected);
}

TEST_F(EnvironmentCheck, NamesLongerThanAnyBufferAreFound) {
  const std::string longname(300, 'L');
  const std::vector<const char *> names = {longname.c_str(), "EC_L"};
  const std::vector<std::string> env = {"EC_L=" + std::string(400, '='), longname + "=x=y",
                                        std::string(500, 'L') + "=z"};
  const std::vector<std::string> expected = {"EC_L=" + std::string(400, '='), longname + "=x=y"};
  EXPECT_EQ(run(names, env, true), expected);
  EXPECT_EQ(run(names, env, false), expected);
}

TEST_F(EnvironmentCheck, AgreesWithTheWholeSetWalk) {
  // Random sets and environments over a small alphabet, so that names share
  // prefixes, clash in case and carry "=".
  unsigned seed = 12345;
  const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  const char kAlphabet[] = "ABa=_";
  const auto random_name = [&] {
    std::string n(1 + next() % 4, 'A');
    for (char &c : n) c = kAlphabet[next() % (sizeof kAlphabet - 1)];
    if (n[0] == '=') n[0] = 'B';
    return n;
  };
  size_t applied = 0;
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::string> defined;
    for (int i = 0; i < 12; ++i) defined.push_back(random_name());
    std::vector<const char *> names;
    for (const std::string &n : defined) names.push_back(n.c_str());
    std::vector<std::string> env;
    for (int i = 0; i < 10; ++i) env.push_back(random_name() + "=" + random_name());
    const std::vector<std::string> walked = run(names, env, true);
    EXPECT_EQ(run(names, env, false), walked);
    applied += walked.size();
  }
  EXPECT_GT(applied, 0u);  // the environments did name variables
}

TEST_F(Store, SetsAreNumberedAndReused) {
  int a = ACNewTreeType();
  int b = ACNewTreeType();
  EXPECT_GE(a, 1);
  EXPECT_EQ(b, a + 1);
  ACSetValueRaw("X", a, "in-a");
  EXPECT_STREQ(ACGetValueRaw("X", a), "in-a");
  EXPECT_EQ(ACGetValueRaw("X", 0), nullptr);
  ACFreeTreeType(a);
  EXPECT_EQ(ACGetValueRaw("X", a), nullptr);
  EXPECT_EQ(ACNewTreeType(), a);
  EXPECT_EQ(ACShowChanges(1, 1000), 0);
  EXPECT_EQ(ACGetValueRaw("X", -1), nullptr);
}

TEST_F(Store, ShowAndStatsFlagsReturnThePreviousSetting) {
  RUN_ALONE();
  EXPECT_EQ(ACShowChanges(1, 0), 0);
  EXPECT_EQ(ACShowChanges(0, 0), 1);
  EXPECT_EQ(ACCollectStats(1, 0), 0);
  EXPECT_EQ(ACCollectStats(1, 0), 1);
}

std::vector<std::string> g_names;
void collect(const char *name) { g_names.push_back(name); }

TEST_F(Store, TraverseInNameOrder) {
  int set = ACNewTreeType();
  for (const char *n : {"b", "a", "ab", "B"}) ACSetValueRaw(n, set, "1");
  g_names.clear();
  EXPECT_EQ(ACTraverseTree(collect, set), 1);
  EXPECT_EQ(g_names, (std::vector<std::string>{"B", "a", "ab", "b"}));
  EXPECT_EQ(ACTraverseTree(nullptr, set), 0);
}

int g_listed(const char *key, void *, void *arg) {
  static_cast<std::vector<std::string> *>(arg)->push_back(key);
  return 0;
}

// Names set and removed at random against a model of the set: every name
// is found with its last value, removed ones are gone, and a walk lists the
// live names in the order of the support library's ternary tree (bytes as
// signed characters, the end of a name as 0, so "\x80\x80" comes before
// "\x80"). Short names over a small alphabet, so that the index holds long
// probe runs and removals move them.
TEST(StoreIndex, SetsAndRemovalsAgreeWithAModel) {
  const auto tree_order = [](const std::map<std::string, std::string> &names) {
    ATtree tree = nullptr;
    for (const auto &entry : names)
      tree = ATtreeInsert(tree, entry.first.c_str(), nullptr, __FILE__, __LINE__, "order", nullptr);
    std::vector<std::string> listed;
    ATtreeTraverse(tree, g_listed, &listed);
    ATtreeDestroy(tree, __FILE__, __LINE__);
    return listed;
  };
  unsigned seed = 99;
  const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  const char kAlphabet[] = "ABCD\x80";
  const int set = ACNewTreeType();
  std::map<std::string, std::string> model;
  for (int step = 0; step < 6000; ++step) {
    std::string name(1 + next() % 5, 'A');
    for (char &c : name) c = kAlphabet[next() % (sizeof kAlphabet - 1)];
    if (next() % 3 == 0) {
      ACRemoveVariable(name.c_str(), set);
      model.erase(name);
    } else {
      const std::string value = std::to_string(step);
      ACSetValueRaw(name.c_str(), set, value.c_str());
      model[name] = value;
    }
    if (step % 500 != 499) continue;
    SCOPED_TRACE(step);
    for (const auto &[n, v] : model) {
      const char *got = ACGetValueRaw(n.c_str(), set);
      ASSERT_NE(got, nullptr) << n;
      EXPECT_EQ(got, v) << n;
    }
    g_names.clear();
    ACTraverseTree(collect, set);
    EXPECT_EQ(g_names, tree_order(model));
  }
  for (const char *gone : {"AAAAAA", "E", ""}) EXPECT_EQ(ACGetValueRaw(gone, set), nullptr);
  ACFreeTreeType(set);
}

// A table of definitions in one call makes room in the index at once: over
// a set that already holds names (user-defined ones with values among them)
// every definition is found with its kind and value, a name given twice is
// one variable defined twice, and undefining the table takes all of it out.
TEST(StoreIndex, OneLargeTableOfDefinitions) {
  constexpr int kCount = 700;
  std::vector<std::string> names;
  for (int i = 0; i < kCount; ++i) names.push_back("BIG_" + std::to_string(i));
  std::vector<ACVarDef> table;
  for (int i = 0; i < kCount; ++i)
    table.push_back({names[i].c_str(), AC_SHORT, i, nullptr, 0, nullptr, 0});
  table.push_back({nullptr, AC_SHORT, 0, nullptr, 0, nullptr, 0});  // skipped
  table.push_back({names[10].c_str(), AC_SHORT, 10, nullptr, 0, nullptr, 0});
  const int set = ACNewTreeType();
  ACSetValueRaw("BIG_5", set, "77");      // a value before the definition
  ACSetValueRaw("OTHER", set, "kept");    // a name the table does not hold
  ACDefineVariables(table.data(), static_cast<int>(table.size()), set);
  for (int i = 0; i < kCount; ++i) {
    SCOPED_TRACE(names[i]);
    ASSERT_EQ(ACGetType(names[i].c_str(), set), AC_SHORT);
    EXPECT_EQ(ACGetValueShort(names[i].c_str(), set), i == 5 ? 77 : i);
  }
  EXPECT_STREQ(ACGetValueRaw("OTHER", set), "kept");
  g_names.clear();
  ACTraverseTree(collect, set);
  EXPECT_EQ(g_names.size(), static_cast<std::size_t>(kCount + 1));
  EXPECT_TRUE(std::is_sorted(g_names.begin(), g_names.end()));
  // A second, small table into the same set.
  const ACVarDef more[] = {{"BIG_MORE", AC_BOOL, 1, nullptr, 0, nullptr, 0}};
  ACDefineVariables(more, 1, set);
  EXPECT_EQ(ACGetValueBool("BIG_MORE", set), 1);
  ACUndefineVariables(table.data(), static_cast<int>(table.size()), set);
  // The variable that had a value before its definition outlives it.
  for (const std::string &n : names) {
    if (n == "BIG_5") continue;
    EXPECT_EQ(ACGetType(n.c_str(), set), 0) << n;
  }
  EXPECT_EQ(ACGetValueShort("BIG_5", set), 77);
  EXPECT_STREQ(ACGetValueRaw("OTHER", set), "kept");
  EXPECT_EQ(ACGetValueBool("BIG_MORE", set), 1);
  ACFreeTreeType(set);
}

TEST_F(Store, RemoveVariable) {
  ACRemoveVariable("T_SHORT", 0);
  EXPECT_EQ(ACGetType("T_SHORT", 0), 0);
  ACRemoveVariable("NOT_THERE", 0);
}

TEST_F(Store, MultiLineAndComment) {
  ACSetValueMultiLine("ML", 0, "one\0two\0");
  const char *lines = ACGetValueMultiLine("ML", 0);
  ASSERT_NE(lines, nullptr);
  EXPECT_STREQ(lines, "one");
  EXPECT_STREQ(lines + 4, "two");
  ACSetValueComment("ML", 0, "# hi");
  EXPECT_STREQ(ACGetValueComment("ML", 0), "# hi");
  ACSetValueComment("ML", 0, nullptr);
  EXPECT_EQ(ACGetValueComment("ML", 0), nullptr);
}

TEST_F(Store, StatisticsReport) {
  RUN_ALONE();  // the lookups are counted for the whole process
  char dir[] = "/tmp/cfgstatsXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(dir), 0);
  int set = ACNewTreeType();
  const ACVarDef defs[] = {{"S_ONE", AC_SHORT, 0, nullptr, 0, nullptr, 0},
                           {"S_TWO", AC_BOOL, 0, nullptr, 0, nullptr, 0},
                           {"S_NONE", AC_LONG, 0, nullptr, 0, nullptr, 0}};
  ACDefineVariables(defs, 3, set);
  ACCollectStats(1, set);
  ACSetValueShort("S_ONE", set, 1);
  ACGetValueShort("S_ONE", set);
  ACGetValueShort("S_ONE", set);
  ACGetValueBool("S_TWO", set);
  ACFreeVariables(set);
  EXPECT_EQ(ACCollectStats(0, set), 0);  // the report switches statistics off
  std::ifstream in("cfgstats.out");
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(ss.str(),
            "S_ONE: type short, set 1 times, queried 2 times\n"
            "S_TWO: type Bool, set 0 times, queried 1 times\n"
            "total variable lookups: 4\n");
  std::remove("cfgstats.out");
  ASSERT_EQ(chdir(old), 0);
  rmdir(dir);
}

TEST(StoreLifecycle, ShutdownEndsTheStore) {
  RUN_ALONE();  // the store stays ended for the rest of the process
  ACInit();
  ACSetValueRaw("A", 0, "1");
  void **cell = ACGetThreadData();
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(ACGetThreadData(), cell);
  EXPECT_EQ(ACShutdown(), 1);
  EXPECT_EQ(ACGetValueRaw("A", 0), nullptr);
  EXPECT_EQ(ACGetThreadData(), nullptr);
  ACSetValueRaw("A", 0, "1");  // does nothing
  EXPECT_EQ(ACNewTreeType(), -1);
}

}  // namespace
