// Tests of the file-system interface's settings and the XFD name map.
#include "runtime/fsi/config/fsicfg.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/statusw.h"
#include "keldra/k5.h"
#include "runtime/internal/testing.h"
#include "zakterm/scrmgr.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Copies each pair into strings of its own, because the pointers the map hands out lead into a
// kept copy of the value, which the next XFD_MAP set may free.
Pairs map() {
  Pairs out;
  for (int i = 0; i < fsi::xfd_map_count(); ++i)
    out.emplace_back(fsi::xfd_map_pattern(i), fsi::xfd_map_name(i));
  return out;
}

// The buffer has the 129 bytes A4GetXFDName needs, 128 characters and the zero after them. Filled
// with 'z' first, so a name left without its terminator would come back with a tail of z's.
std::string xfd_name(const char *file) {
  char target[129];
  memset(target, 'z', sizeof target);
  A4GetXFDName(target, file);
  return target;
}

// The map and its reset switch are globals of xfdmap.cpp that outlive a test, so both are put back
// before each one. The switch goes back to true, which agrees with the default 1 that fsi_init_cfg
// defines for XFD_MAP_RESETS.
class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    ACInit();
    fsi::reset_settings_for_tests();
    fsi_init_cfg();
  }
};

TEST_F(Settings, XfdMapValues) {
  struct Case {
    const char *value;
    Pairs want;
  };
  const Case kCases[] = {
      {"CUST*=customer, ord?" "?=orders", {{"cust*", "customer"}, {"ord?" "?", "orders"}}},
      // A blank ends the name and the next pair starts right after it.
      {"  a = b ,c==d", {{"a", "b"}, {",c", "d"}}},
      {"  a = b, c==d", {{"a", "b"}, {"c", "d"}}},
      {"a=b,c", {{"a", "b"}}},        // one "=": one pair
      {"a==b", {{"a", "b"}}},         // "=" after the pattern are skipped
      {"a=b=c", {{"a", "b=c"}}},      // the name ends at "," or a blank only
      {"noequals", {}},
      {"My-File=X-Dict", {{"my_file", "x_dict"}}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.value);
    // The reset switch is on, so each set clears the map before parsing. That is why "noequals",
    // from which no pair is cut, leaves an empty map and not the previous case's pair.
    ACSetValueString("XFD_MAP", 0, c.value);
    EXPECT_EQ(map(), c.want);
  }
}

TEST_F(Settings, XfdNamesThroughTheMap) {
  ACSetValueString("XFD_MAP", 0, "CUST*=customer, ord?" "?=orders");
  struct Case {
    const char *file, *want;
  };
  // A pattern must cover the whole name: "ord1" is one character short for the two "?", "ord123"
  // has one too many, and "xcust" does not begin with "cust". The "*" also takes an empty run, so
  // "cust" itself matches.
  const Case kCases[] = {
      {"ord12", "orders"},   {"ORD12", "ORD12"},  // patterns are lower case
      {"ord1", "ord1"},      {"ord123", "ord123"}, {"cust", "customer"},
      {"customers.dat", "customer"}, {"xcust", "xcust"}, {"", ""},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(xfd_name(c.file), c.want);
  }
}

TEST_F(Settings, AnXfdNameIsCutAndAlwaysTerminated) {
  const std::string long_name(200, 'n');
  EXPECT_EQ(xfd_name(long_name.c_str()), std::string(128, 'n'));
  // Left unfilled on purpose of the check: the copy pads "ab" with zeros up to index 127, and the
  // byte at 128 is written separately.
  char target[129];
  A4GetXFDName(target, "ab");
  EXPECT_EQ(target[2], '\0');
  EXPECT_EQ(target[128], '\0');
}

TEST_F(Settings, ResetsDecideWhetherANewValueReplacesTheMap) {
  ACSetValueString("XFD_MAP", 0, "a=b");
  ACSetValueString("XFD_MAP", 0, "c=d");
  EXPECT_EQ(map(), (Pairs{{"c", "d"}}));
  ACSetValueBool("XFD_MAP_RESETS", 0, 0);
  ACSetValueString("XFD_MAP", 0, "e=f, g=h");
  // With the switch off the new pairs go behind the old ones. The order matters, as A4GetXFDName
  // takes the first pattern that matches.
  EXPECT_EQ(map(), (Pairs{{"c", "d"}, {"e", "f"}, {"g", "h"}}));
  EXPECT_EQ(xfd_name("g"), "h");
  ACRemoveVariable("XFD_MAP", 0);
  fsi_init_cfg();
  ACSetValueString("XFD_MAP", 0, "");
  // A null value clears the map in set_xfd_map whatever the switch says, while a text clears it
  // only with the switch on.
  ACSetValueRaw("XFD_MAP", 0, nullptr);
  EXPECT_EQ(map(), Pairs{});
  // The reset in SetUp changes only the word in xfdmap.cpp, not the variable, so the variable is
  // returned to 1 here.
  ACSetValueBool("XFD_MAP_RESETS", 0, 1);
}

TEST_F(Settings, TraceAndLockSettingsReachTheirWords) {
  ACSetValueShort("FILE_TRACE", 0, 3);
  EXPECT_EQ(f_trace, 3);
  ACSetValueShort("FILE_TRACE", 0, 0);
  EXPECT_EQ(f_trace, 0);
  ACSetValueBool("STRENGTHEN_LOCKS", 0, 1);
  EXPECT_EQ(*Astdlib_f_upgrade_rlock(), 1);
  ACSetValueBool("STRENGTHEN_LOCKS", 0, 0);
  EXPECT_EQ(*Astdlib_f_upgrade_rlock(), 0);
  // Defaults of the five.
  EXPECT_EQ(ACGetValueShort("FILE_TRACE", 0), 0);
  EXPECT_EQ(ACGetValueBool("XFD_MAP_RESETS", 0), 1);
  EXPECT_EQ(ACGetValueBool("NO_TRANSACTIONS", 0), 0);
  EXPECT_EQ(ACGetType("XFD_MAP", 0), AC_FUNC);
}

TEST_F(Settings, ShownChangesOfTheMapAreReported) {
  ACShowChanges(1, 0);
  cobexec::testing::CapturedErrors errors;
  ACSetValueString("XFD_MAP", 0, "a=b");
  // Switched off inside the test, or sets made by later tests would be reported too.
  ACShowChanges(0, 0);
  EXPECT_EQ(errors.str(), "Set parameter 'XFD_MAP' to 'a=b'\n");
}

// MIN_REC_SIZE bound to a word at OPEN follows every later change of the
// variable as the lookup by name does, whichever width its definition has;
// a variable no library defined is looked up.
TEST_F(Settings, MinRecSizeFollowsTheVariableOnceBound) {
  // The two defaults differ, 0 here and 1 below, so the check after ACDefaultVariables sees a
  // different value for each width.
  static const ACVarDef kLong[] = {{"MIN_REC_SIZE", AC_LONG, 0, nullptr, 0, nullptr, 0}};
  static const ACVarDef kShort[] = {{"MIN_REC_SIZE", AC_SHORT, 1, nullptr, 0, nullptr, 0}};
  struct Case {
    const char *what;
    const ACVarDef *def;
  };
  const Case kCases[] = {{"32-bit definition", kLong}, {"16-bit definition", kShort}, {"no definition", nullptr}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    ACRemoveVariable("MIN_REC_SIZE", 0);
    ACSetValueString("MIN_REC_SIZE", 0, "9");  // given before the definition
    if (c.def) ACDefineVariables(c.def, 1, 0);
    // The 9 is already stored, and binding a word writes the default into it. The expected 9
    // appears only because bind_settings reads the held value once more afterwards.
    fsi::bind_settings();
    EXPECT_EQ(fsi::min_rec_size(), 9);
    // 70000 does not fit a short. The 32-bit word is narrowed in min_rec_size, so the result is
    // compared with what the lookup by name gives, not with a fixed number.
    for (const char *v : {"4", "0", "-3", "70000", "12"}) {
      ACSetValueString("MIN_REC_SIZE", 0, v);
      EXPECT_EQ(fsi::min_rec_size(), ACGetValueShort("MIN_REC_SIZE", 0)) << v;
    }
    ACDefaultVariables(0, 0);
    EXPECT_EQ(fsi::min_rec_size(), ACGetValueShort("MIN_REC_SIZE", 0)) << "defaults";
    ACRemoveVariable("MIN_REC_SIZE", 0);
    // Forgets the binding along with the variable; otherwise min_rec_size would go on reading a
    // word that no variable updates.
    fsi::reset_settings_for_tests();
  }
}

// MIN_REC_SIZE has one definition, the screen manager's short with default
// 1, whichever library defines its settings first.
TEST(MinRecSize, OneDefinitionWhateverTheOrderOfTheLibraries) {
  struct Case {
    const char *what;
    bool screen_first;
  };
  const Case kCases[] = {{"screen manager first", true}, {"indexed-file library first", false}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    const int got = cobexec::testing::in_child([&] {
      ACRemoveVariable("MIN_REC_SIZE", 0);  // what earlier tests made
      if (c.screen_first) w_init_cfg();
      k5_init_cfg();
      if (!c.screen_first) w_init_cfg();
      fsi::bind_settings();
      // Packs both answers into the one int the callback returns: the kind times ten, plus the
      // size.
      return ACGetType("MIN_REC_SIZE", 0) * 10 + fsi::min_rec_size();
    });
    EXPECT_EQ(got, AC_SHORT * 10 + 1);
  }
}

}  // namespace
