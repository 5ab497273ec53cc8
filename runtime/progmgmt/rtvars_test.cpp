// Tests of the runtime's variable table: kinds, defaults, keyword lists,
// indicators, mirroring and the change routines of TEXT, CODE_SYSTEM and
// IGNORE_INTERNAL_CALL.
#include "runtime/internal/rtvars.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <set>
#include <string>
#include <vector>

#include "kelmo/astring.h"
#include "kelmo/casemap.h"
#include "kelmo/errout.h"
#include "kelmo/message.h"
#include "kelmo/config.h"
#include "kelmo/dbcs.h"
#include "kelmo/statusw.h"
#include "zakterm/scrmgr.h"
#include "runtime/internal/neighbours.h"
#include "runtime/internal/testing.h"

namespace {

using cobexec::testing::CapturedErrors;
using cobexec::testing::isolated;

// Drives the variable table through the calls a program start makes: Adefine_runtime_variables
// registers the definitions, ACCheckEnvironment takes values from the environment, and the typed
// ACSetValue and ACGetValue calls change and read them. Some checks read the definitions directly
// and others the registered variables, the globals bound to them, or what the change routines
// report. Variables, environment and bound globals belong to the process, so the bodies that
// change them run under isolated() or in_child(). The lookup here searches the runtime table, then
// the mirrored one, needs no registration, and gives null when neither holds the name.
const ACVarDef *find_def(const char *name) {
  for (int i = 0; i < Aruntime_variable_count; ++i)
    if (strcmp(Aruntime_variables[i].name, name) == 0) return &Aruntime_variables[i];
  for (int i = 0; i < Amirrored_variable_count; ++i)
    if (strcmp(Amirrored_variables[i].name, name) == 0) return &Amirrored_variables[i];
  return nullptr;
}

TEST(RuntimeVariables, TableHoldsEveryVariableOnceWithAValidKind) {
  // 42 raw, 9 + 5 + 23 texts, 124 bools, 27 tinyints, 4 bytes, 40 shorts,
  // 8 longs and 18 func variables, plus the two mirrored ones; the screen
  // manager's own eight screen settings are its definitions only.
  EXPECT_EQ(Aruntime_variable_count, 300);
  EXPECT_EQ(Amirrored_variable_count, 2);
  // Collects the names seen so far; insert() reports false for a name already present, so a
  // duplicate fails at its second entry.
  std::set<std::string> names;
  for (int i = 0; i < Aruntime_variable_count; ++i) {
    const ACVarDef &d = Aruntime_variables[i];
    SCOPED_TRACE(d.name);
    EXPECT_TRUE(names.insert(d.name).second);
    EXPECT_GE(d.kind, AC_RAW);
    EXPECT_LE(d.kind, AC_FUNC);
    // The keyword pointer and its count must agree: both unset or both set. A count without a list
    // would send a keyword search through a null pointer.
    EXPECT_EQ(d.keywords == nullptr, d.keywordCount == 0);
  }
}

TEST(RuntimeVariables, DefaultsAfterRegistration) {
  isolated([&] {
    Adefine_runtime_variables();
    // Values that earlier tests of the process gave the variables go.
    ACDefaultVariables(0, 0);
    // A row uses either text or number, chosen by the registered kind, so the other field is only
    // a filler.
    struct Case {
      const char *name;
      const char *text; // for the text kinds; null: compare number
      long number;
    };
    // Defaults as the table lists them.
    const Case kCases[] = {
        {"CODE_SUFFIX", ".zak", 0},
        {"SHARED_LIBRARY_EXTENSION", ".so", 0},
        {"A_JAVA_CHARSET", "ISO-8859-1", 0},
        {"LC_ALL", "C", 0},
        {"ZAK_DUMP_FILE", "zakdump.%p", 0},
        {"DEFAULT_PROGRAM", "cbl.out", 0},
        {"A_MESSAGE", "/etc/zakcobol.msg", 0},
        {"COBEXEC_STATS_LOGFILE", "/tmp/cobexec_stats", 0},
        {"SYSINTR_NAME", "SYSINTR.PUB.SYS", 0},
        {"CLASSPATH", "", 0},
        {"TEXT_006", "Program missing or inaccessible", 0},
        {"TEXT_007", "Not a COBOL program", 0},
        {"TEXT_029",
         "Unable to access the file \"%s\" due to heavy usage by other users.\n"
         "Would you like to continue waiting for it?",
         0},
        {"BELL", nullptr, 1},
        {"CGI", nullptr, 0},
        {"ECN_GL443", nullptr, 1},
        {"ECN_3200", nullptr, 1},
        {"ECN_3240", nullptr, 1},
        {"WARNINGS", nullptr, 1},
        {"A_CHECKDIV", nullptr, 1},  // a division by zero stops the run
        {"KBD_CASE", nullptr, 66},
        {"SCRN_PROMPT_DEFAULT", nullptr, 95},
        {"EXTERNAL_SIZE", nullptr, 8192},
        {"WAIT_FOR_LOCKS", nullptr, -1},
        {"SCRN_ERROR_COLOR", nullptr, 4096},
        {"A_JAVA_GC_COUNT", nullptr, 9883},
        {"DYNAMIC_MEMORY_LIMIT", nullptr, -1},
        {"ZAKSHARE_CONNECT_RETRIES", nullptr, 10},
    };
    for (const Case &c : kCases) {
      SCOPED_TRACE(c.name);
      const int kind = ACGetType(c.name, 0);
      // Type 0 ends the body here. It would otherwise reach the default branch, which dereferences
      // the result of find_def.
      ASSERT_NE(kind, 0);
      switch (kind) {
        // EXPECT_STREQ takes two null pointers as equal, so the null check comes first; a raw row
        // written without a text cannot pass by accident.
        case AC_RAW: ASSERT_NE(ACGetValueRaw(c.name, 0), nullptr); EXPECT_STREQ(ACGetValueRaw(c.name, 0), c.text); break;
        case AC_STRING16: case AC_STRING65: case AC_STRING256:
          ASSERT_NE(ACGetValueString(c.name, 0), nullptr);
          EXPECT_STREQ(ACGetValueString(c.name, 0), c.text);
          break;
        case AC_BOOL: EXPECT_EQ(ACGetValueBool(c.name, 0), c.number); break;
        case AC_TINYINT: EXPECT_EQ(ACGetValueTinyint(c.name, 0), c.number); break;
        case AC_BYTE: EXPECT_EQ(ACGetValueByte(c.name, 0), c.number); break;
        case AC_SHORT: EXPECT_EQ(ACGetValueShort(c.name, 0), c.number); break;
        case AC_LONG: EXPECT_EQ(ACGetValueLong(c.name, 0), c.number); break;
        // Kinds without a getter in this switch are compared with the default in the definition,
        // not with the value that registration stored.
        default: EXPECT_EQ(find_def(c.name)->defaultValue, c.number); break;
      }
    }
    // Variables without a value start empty or with none at all.
    EXPECT_EQ(ACGetValueString("ZAK_MON_FILE", 0), nullptr);
    // No value and an empty value are different states: ZAK_MON_FILE gives a null pointer,
    // FILE_SUFFIX a pointer to an empty string. Readers of string variables have to handle both.
    EXPECT_STREQ(ACGetValueString("FILE_SUFFIX", 0), "");
  });
}

TEST(RuntimeVariables, FixedWordOnlyOnTheTenListedVariables) {
  isolated([&] {
    const std::set<std::string> fixed = {"ZAK_MON_FILE",    "MESSAGE_QUEUE_SIZE", "PROFILE_TYPE",
                                         "PG_ZAKTHIN_TYPE", "ORX_PREFETCH_OBJ",   "A_SQL_LOGFILE",
                                         "A_SQL_LOGLEVEL",  "A_SQL_APP_DIR",      "COBEXEC_STATS_LOGFILE",
                                         "VELNORIA_FSDIR"};
    for (int i = 0; i < Aruntime_variable_count; ++i) {
      SCOPED_TRACE(Aruntime_variables[i].name);
      // Looping over the table rather than the list checks both directions: a listed variable must
      // hold 1 and an unlisted one exactly 0.
      EXPECT_EQ(Aruntime_variables[i].fixed, fixed.count(Aruntime_variables[i].name) ? 1 : 0);
    }
  });
}

TEST(RuntimeVariables, KeywordsFromTheEnvironment) {
  isolated([&] {
    // The rows mix upper-case and lower-case words, digits, the empty text and unknown words. For
    // example SCRN_JUSTIFY gives 2 for RIGHT, 1 for the digit 1, and 0 for both the empty text and
    // nonsense.
    struct Case {
      const char *name;
      const char *value;
      int expected;
    };
    // Keyword lists of the table; a number reads as itself also where the
    // list has an entry for the empty text.
    const Case kCases[] = {
        {"FLUSH_ALL", "MASS_UPDATE", 1},      {"FLUSH_ALL", "remote", 2},
        {"WAIT_FOR_FILE_ACCESS", "ASK", 1},   {"ERRORS_OK", "FILESTATUS", 2},
        {"QUIT_TO_EXIT", "YES", 1},           {"CODE_CASE", "UPPER_BASE", 4},
        {"FILE_CASE", "lower", 1},            {"SCRN_ALPHA_UPDATES", "FORMATTED", 2},
        {"SCRN_NUMERIC_UPDATES", "UNCHANGED", 3}, {"SCRN_INPUT_DISPLAY", "PROMPT", 3},
        {"SCRN_INPUT_MODE", "PREDISPLAY", 2}, {"SCRN_JUSTIFY", "RIGHT", 2},
        {"SCRN_PROMPT_ALL", "PROTECTED", 2},  {"KBD_CHECK_NUMBERS", "VALIDATE", 2},
        {"SCRN_JUSTIFY", "1", 1},             {"SCRN_JUSTIFY", "", 0},
        {"SCRN_INPUT_DISPLAY", "2", 2},       {"SCRN_INPUT_DISPLAY", "1", 1},
        {"SCRN_INPUT_MODE", "1", 1},          {"SCRN_PROMPT_ALL", "2", 2},
        {"SCRN_ALPHA_UPDATES", "3", 3},       {"SCRN_EDITED_UPDATES", "1", 1},
        {"SCRN_NUMERIC_UPDATES", "2", 2},     {"SCRN_JUSTIFY", "nonsense", 0},
        {"CODE_SYSTEM", "BIG5", 5},           {"CODE_SYSTEM", "EBCDIC", 0},
        {"A_CHECKDIV", "MOVE_ZEROES", 2},     {"A_CHECKDIV", "ABORT", 1},
        {"A_PRESERVE_SIGNAL_HANDLERS", "ALL", 2}, {"A_PRESERVE_SIGNAL_HANDLERS", "MAV", 1},
        {"TRACE_STYLE", "APPSERVER", 23},     {"TRACE_STYLE", "TIMESTAMP", 12},
        {"DLL_CONVENTION", "WINAPI", 1},      {"PROFILE_TYPE", "COUNTER", 1},
    };
    for (const Case &c : kCases) {
      SCOPED_TRACE(std::string(c.name) + "=" + c.value);
      // Each row gets a child of its own, because several rows set the same variable and a value
      // left by one would hide a failure in the next.
      const int got = cobexec::testing::in_child([&] {
        setenv(c.name, c.value, 1);
        Adefine_runtime_variables();
        // Here the environment value is turned into the variable's number, so both setenv and the
        // registration have to come before it.
        ACCheckEnvironment(0);
        const int kind = ACGetType(c.name, 0);
        // The getter has to match the kind. The rows hold shorts and tinyints only, so whatever is
        // not a short is read as a tinyint; a row of another kind needs a branch here.
        const int v = kind == AC_SHORT ? ACGetValueShort(c.name, 0) : ACGetValueTinyint(c.name, 0);
        // Only the low byte goes back to the parent, and the expected value is masked the same
        // way. A value of -1 would compare as 255, and 256 could not be told from 0.
        return v & 0xFF;
      });
      EXPECT_EQ(got, c.expected & 0xFF);
    }
  });
}

TEST(RuntimeVariables, ScreenSettingsOfBothLibrariesHaveOneDefinitionWithTheKeywords) {
  struct Case {
    const char *value;
    int expected;
  };
  // The empty text has a keyword entry of its own here and gives 2, the same as BLACK, while NONE
  // gives 0. The digit 3 gives the same value as the word lines.
  const Case kCases[] = {{"BLACK", 2}, {"DIM", 1}, {"lines", 3}, {"TALL", 4},
                         {"NONE", 0},  {"", 2},    {"3", 3}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.value);
    // A fresh child per value also means that both tables are registered in the wanted order each
    // time.
    const int got = cobexec::testing::in_child([&] {
      setenv("SCRN_SHADOW_STYLE", c.value, 1);
      // Start-up's order: the screen manager's table, then the runtime's.
      w_init_cfg();
      Adefine_runtime_variables();
      ACCheckEnvironment(0);
      return ACGetValueTinyint("SCRN_SHADOW_STYLE", 0);
    });
    EXPECT_EQ(got, c.expected);
  }
  // The runtime's table leaves them to the screen manager's, whose defaults
  // hold (SCRN_REFRESH_LINES -1: the ACCEPT end chooses by the character set).
  for (const char *name : {"SCRN_SIZE_ROWS", "SCRN_SIZE_COLS", "SCRN_WINDOW_X", "SCRN_WINDOW_Y",
                           "SCRN_REFRESH_LINES", "SCRN_REFRESH_MODE", "SCRN_SHADOW_STYLE",
                           "SCRN_FORM_FEED"}) {
    SCOPED_TRACE(name);
    // find_def looks in both tables, so null proves that neither of them defines the setting a
    // second time.
    EXPECT_EQ(find_def(name), nullptr);
  }
  // Both defaults are compared inside the child, and only the truth value comes back: 1 when both
  // hold, 0 otherwise. That way the -1 need not travel through the child's result.
  EXPECT_EQ(cobexec::testing::in_child([] {
              w_init_cfg();
              Adefine_runtime_variables();
              ACDefaultVariables(0, 0);
              return ACGetValueShort("SCRN_REFRESH_LINES", 0) == -1 &&
                     ACGetValueShort("SCRN_SIZE_ROWS", 0) == 25;
            }),
            1);
}

TEST(RuntimeVariables, TwentySixIndicatorsFollowTheirVariables) {
  isolated([&] {
    // Registration alone has to fill the bound globals; no call to ACDefaultVariables comes before
    // the checks that follow.
    Adefine_runtime_variables();
    // Defaults written at the binding.
    EXPECT_EQ(A_check_using, 1);
    EXPECT_EQ(A_check_using_dbg, 0);
    EXPECT_EQ(A_io_flush_count, 20);
    EXPECT_EQ(A_dynamic_memory_limit, -1);
    EXPECT_EQ(A_logical_cancels, -1);
    EXPECT_EQ(A_scd_dblog, 1);
    EXPECT_EQ(A_postmsg_log_maxsize, 1024);
    EXPECT_EQ(A_ecn_3137, 1);
    EXPECT_EQ(Agrid_cache_check, 1);
    EXPECT_EQ(Agrid_cache_haltonerr, 1);
    EXPECT_EQ(ArespId_wait, 1);
    EXPECT_EQ(Astdlib_use_large_file_api, 1);
    // These 26 names are the variables with a bound global. A new binding needs its name here and
    // the count in the test's name raised.
    const char *kBound[] = {"CHECK_USING", "CHECK_USING_DBG", "CURRENCY", "A_PRESERVE_SIGNAL_HANDLERS",
                            "DYNAMIC_MEMORY_LIMIT", "A_CHECKDIV", "ECN_3137", "ECN_3323", "ECN_3334",
                            "ECN_3364", "ECN_3671", "ECN_3786", "IO_FLUSH_COUNT", "LOGICAL_CANCELS",
                            "LOGICAL_CANCELS_TRACE", "LOGICAL_CANCELS_STATS", "CALL_DLL_AS_LAST",
                            "ORX_DBG_GLOBAL_MONITOR", "ORX_RESP_ID_WAIT", "ORX_GRID_CACHE_TRACE",
                            "ORX_GRID_CACHE_CHECK", "ORX_GRID_CACHE_HALTONERR", "ORX_TC_TRACE",
                            "ORX_SCD_DBLOG", "POSTMSG_LOG_MAXSIZE", "USE_LARGE_FILE_API"};
    for (const char *name : kBound) {
      SCOPED_TRACE(name);
      ACVariable *v = ACGetDefVar(name, 0);
      // Ends the body for an unregistered name, since the next line dereferences the variable.
      ASSERT_NE(v, nullptr);
      EXPECT_NE(v->indicator, nullptr);
    }
    // One setter per kind: bool, tinyint, long, short and byte. Each has to update the bound
    // global along with the variable, in the global's own width; 123456 does not fit into 16 bits,
    // so a copy cut to a short would show.
    ACSetValueBool("CHECK_USING", 0, 0);
    ACSetValueTinyint("A_PRESERVE_SIGNAL_HANDLERS", 0, 2);
    ACSetValueLong("DYNAMIC_MEMORY_LIMIT", 0, 123456);
    ACSetValueShort("ORX_GRID_CACHE_TRACE", 0, 7);
    ACSetValueByte("CURRENCY", 0, '$');
    EXPECT_EQ(A_check_using, 0);
    EXPECT_EQ(A_preserve_signal_handlers, 2);
    EXPECT_EQ(A_dynamic_memory_limit, 123456);
    EXPECT_EQ(Agrid_cache_trace, 7);
    EXPECT_EQ(A_currency, '$');
  });
}

TEST(RuntimeVariables, WithoutDisplayHostMirroringCodesBecomeNull) {
  isolated([&] {
    Adefine_runtime_variables();
    for (const char *name : {"CGI", "CANCEL_ALL_DLLS", "TEXT_036", "TEXT_037", "TEXT_038",
                             "DLL_CONVENTION", "ECN_3200", "ECN_3240"}) {
      SCOPED_TRACE(name);
      // The definitions can carry a small code from 1 to 5 where the address of a change routine
      // belongs. Registration has to turn it into null, because a setter that took the code for a
      // routine would jump to an address such as 1.
      EXPECT_EQ(ACGetDefVar(name, 0)->onChange, nullptr);
    }
    // A change of CGI then calls no routine at all.
    ACSetValueBool("CGI", 0, 1);
    // The value is stored even though no routine is there to be told of it.
    EXPECT_EQ(ACGetValueBool("CGI", 0), 1);
  });
}

TEST(RuntimeVariables, ApplicationHostMirrorsByKind) {
  RUN_ALONE();
  isolated([&] {
    // This works on the definitions themselves: the checks that follow read them through find_def,
    // and no registration takes place in this test.
    Aset_thin_mirroring(1);
    struct Case {
      const char *name;
      ACChangeFunc routine;
    };
    // The routine depends on the kind of the variable: CGI and the other bools get the bool
    // routine, the three texts the raw one and DLL_CONVENTION the tinyint one.
    const Case kCases[] = {
        {"CGI", Athinapp_cfg_bool},         {"CANCEL_ALL_DLLS", Athinapp_cfg_bool},
        {"TEXT_036", Athinapp_cfg_raw},     {"TEXT_037", Athinapp_cfg_raw},
        {"TEXT_038", Athinapp_cfg_raw},     {"DLL_CONVENTION", Athinapp_cfg_tinyint},
        {"ECN_3200", Athinapp_cfg_bool},    {"ECN_3240", Athinapp_cfg_bool},
    };
    for (const Case &c : kCases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(find_def(c.name)->onChange, c.routine);
    }
    for (int i = 0; i < Aruntime_variable_count; ++i) {
      // The pointer is looked at as an integer, because a code from 1 to 5 is not the address of a
      // function. Null is allowed and means that no routine is called.
      const intptr_t word = reinterpret_cast<intptr_t>(Aruntime_variables[i].onChange);
      EXPECT_FALSE(word >= 1 && word <= 5) << Aruntime_variables[i].name;
    }
    // The routines of this table's owners stay in place.
    EXPECT_EQ(find_def("TEXT")->onChange, Aset_text);
    EXPECT_EQ(find_def("UPPER_LOWER_MAP")->onChange, ASetUpLowMap);
    EXPECT_EQ(find_def("MAX_ERROR_LINES")->onChange, Aeprintf_config);
    EXPECT_EQ(find_def("CALL_HASH_SIZE")->onChange, ASetCallVariables);
  });
}

TEST(RuntimeVariables, TextValueReplacesOneRuntimeText) {
  isolated([&] {
    Adefine_runtime_variables();
    struct Case {
      const char *value;
      const char *variable;
      const char *expected; // the variable's text afterwards
    };
    // The order of the rows matters, since they all run in one process. The second row leaves
    // "Leading zero" in TEXT_007, and each refused row after it proves by that text that nothing
    // was changed.
    const Case kCases[] = {
        {"7=Kein COBOL-Programm", "TEXT_007", "Kein COBOL-Programm"},
        {"07=Leading zero", "TEXT_007", "Leading zero"},
        {"36=Host silent", "TEXT_036", "Host silent"},
        {"6=", "TEXT_006", ""},
        {"37=out of range", "TEXT_007", "Leading zero"},
        {"0=out of range", "TEXT_007", "Leading zero"},
        {"7 =blank before", "TEXT_007", "Leading zero"},
        {"7 blank instead", "TEXT_007", "Leading zero"},
        {"x7=not a number", "TEXT_007", "Leading zero"},
    };
    for (const Case &c : kCases) {
      SCOPED_TRACE(c.value);
      // Setting TEXT runs Aset_text, which splits the value at the equals sign and writes the rest
      // into the numbered variable: "36=Host silent" goes to TEXT_036. The number must be followed
      // directly by the sign, and "6=" sets an empty text.
      ACSetValueRaw("TEXT", 0, c.value);
      EXPECT_STREQ(ACGetValueRaw(c.variable, 0), c.expected);
    }
    // TEXT_037 exists, but TEXT reaches only the numbers 1 to 36, so "37=out of range" has left
    // its default in place.
    EXPECT_STREQ(ACGetValueRaw("TEXT_037", 0), "XCD missing or inaccessible");
  });
}

TEST(RuntimeVariables, TextResetWithoutMessageFileChangesNothing) {
  isolated([&] {
    Adefine_runtime_variables();
    // Called directly and without a value, the routine asks for the texts of the message file. No
    // message_init has run in this body, so the defaults stay.
    Aset_text("TEXT", 0, 0, 0);
    EXPECT_STREQ(ACGetValueRaw("TEXT_001", 0), "press return");
  });
}

TEST(RuntimeVariables, TextResetTakesTheMessageFileLines) {
  isolated([&] {
    cobexec::testing::TempDir dir;
    const std::string file = dir.file("zakcobol.msg");
    cobexec::testing::write_file(file, cobexec::testing::runtime_texts_file({"Weiter mit Enter", "Zahl erforderlich"}));
    // The path goes through the environment because message_init runs before the variable table is
    // registered.
    setenv("A_MESSAGE", file.c_str(), 1);
    char error[A_MESSAGE_BUFFER] = {};
    ASSERT_EQ(message_init(error), 1) << error;
    Adefine_runtime_variables();
    Aset_text("TEXT", 0, 0, 0); // TEXT without a value: the texts come from message 1103
    // Lines are matched by position: the first becomes TEXT_001, the second TEXT_002, and a text
    // without a line keeps its default.
    EXPECT_STREQ(ACGetValueRaw("TEXT_001", 0), "Weiter mit Enter");
    EXPECT_STREQ(ACGetValueRaw("TEXT_002", 0), "Zahl erforderlich");
    EXPECT_STREQ(ACGetValueRaw("TEXT_003", 0), "Entry required"); // no third line
  });
}

TEST(RuntimeVariables, TextChangeIsShownWhenChangesAreListed) {
  isolated([&] {
    Adefine_runtime_variables();
    ACShowChanges(1, 0);
    CapturedErrors errors;
    ACSetValueRaw("TEXT", 0, "2=Zahl erwartet");
    // Searches for the line instead of comparing the whole output, so that other lines listed for
    // the same change do not matter.
    EXPECT_NE(errors.str().find("Set text #2 to 'Zahl erwartet'\n"), std::string::npos) << errors.str();
  });
}

TEST(RuntimeVariables, OverlongTextIsRefusedWithAMessage) {
  isolated([&] {
    Adefine_runtime_variables();
    CapturedErrors errors;
    // The limit counts only the text after the equals sign: 1024 bytes here, although the whole
    // value has 1026.
    const std::string value = "8=" + std::string(kRuntimeTextMax + 1, 'x');
    ACSetValueRaw("TEXT", 0, value.c_str());
    // An overlong text is refused whole, not cut to the limit, so the former text stays.
    EXPECT_STREQ(ACGetValueRaw("TEXT_008", 0), "Corrupted program");
    EXPECT_NE(errors.str().find("TEXT 8: a text of 1024 bytes is longer than the 1023"),
              std::string::npos)
        << errors.str();
    // The longest allowed text goes through whole.
    const std::string longest = "8=" + std::string(kRuntimeTextMax, 'y');
    ACSetValueRaw("TEXT", 0, longest.c_str());
    EXPECT_EQ(std::string(ACGetValueRaw("TEXT_008", 0)), std::string(kRuntimeTextMax, 'y'));
  });
}

TEST(RuntimeVariables, CodeSystemSelectsTheDoubleByteSet) {
  isolated([&] {
    Adefine_runtime_variables();
    setenv("CODE_SYSTEM", "SJC", 1);
    // The value was set after registration and still counts, because the environment is read here
    // and not by Adefine_runtime_variables.
    ACCheckEnvironment(0);
    EXPECT_EQ(ACGetValueTinyint("CODE_SYSTEM", 0), 2);
    EXPECT_EQ(Aget_dbc_set(), 2);
    EXPECT_EQ(Adbc_space, Aget_dbc_space());
    // Without this check the comparisons around it would also pass if nothing had been selected
    // and all the values were zero.
    EXPECT_NE(Adbc_space, 0);
    // The byte pair holds the high byte first, whatever the machine's byte order: a space of
    // 0x1234 would be stored as 0x12, 0x34.
    EXPECT_EQ(Adbc_space_bytes[0], Adbc_space >> 8);
    EXPECT_EQ(Adbc_space_bytes[1], Adbc_space & 0xFF);
    EXPECT_EQ(Awide_space, Aget_wide_space());
    EXPECT_EQ(Awide_space_bytes[0], Awide_space >> 8);
  });
}

TEST(RuntimeVariables, CodeSystemChangeIsShown) {
  isolated([&] {
    Adefine_runtime_variables();
    ACShowChanges(1, 0);
    CapturedErrors errors;
    ACSetValueTinyint("CODE_SYSTEM", 0, 1);
    // The listing shows the number, not the keyword that stands for it.
    EXPECT_NE(errors.str().find("Set variable 'CODE_SYSTEM' to value '1'\n"), std::string::npos)
        << errors.str();
  });
}

TEST(RuntimeVariables, IgnoreInternalCallTakesBuiltInRoutinesOut) {
  isolated([&] {
    // Static storage keeps the entries alive for as long as the process may use the index. The
    // third field decides the outcome: STD_DIRECT and STDLIB entries can be taken out, LIBTABLE
    // and LIB_DIRECT entries stay.
    static CallIndexEntry entries[] = {
        {"C$STDDIRECT", nullptr, CALL_INDEX_STD_DIRECT},
        {"C$BUILTIN", nullptr, CALL_INDEX_STDLIB},
        {"C$USER", nullptr, CALL_INDEX_LIBTABLE},
        {"C$LIBDIRECT", nullptr, CALL_INDEX_LIB_DIRECT},
    };
    Acall_index_set(entries, 4);
    Adefine_runtime_variables();
    // With changes listed, the routine reports on each name; without it only the line with the
    // whole value appears.
    ACShowChanges(1, 0);
    {
      CapturedErrors errors;
      // Names may be separated by blanks or by a comma and a blank. Refusing C$USER does not end
      // the list, as the line for C$LIBDIRECT shows.
      ACSetValueRaw("IGNORE_INTERNAL_CALL", 0, "C$STDDIRECT C$BUILTIN, C$USER C$LIBDIRECT C$NONE");
      const std::string &out = errors.str();
      EXPECT_NE(out.find("Set parameter 'IGNORE_INTERNAL_CALL' to C$STDDIRECT"), std::string::npos);
      EXPECT_NE(out.find("Ignoring internal direct function C$STDDIRECT\n"), std::string::npos);
      EXPECT_NE(out.find("Ignoring intrinsic function C$BUILTIN\n"), std::string::npos);
      EXPECT_NE(out.find("Not ignoring user-defined intrinsic function C$USER\n"), std::string::npos);
      EXPECT_NE(out.find("Not ignoring user-defined direct function C$LIBDIRECT\n"), std::string::npos);
      EXPECT_NE(out.find("Internal function C$NONE not found\n"), std::string::npos);
    }
    EXPECT_EQ(Acall_index_find("C$STDDIRECT"), nullptr);
    EXPECT_EQ(Acall_index_find("C$BUILTIN"), nullptr);
    EXPECT_NE(Acall_index_find("C$USER"), nullptr);
    EXPECT_NE(Acall_index_find("C$LIBDIRECT"), nullptr);
    {
      CapturedErrors errors;
      ACSetValueRaw("IGNORE_INTERNAL_CALL", 0, "C$BUILTIN");
      // A name taken out earlier is reported just like one that was never in the index, so
      // repeating a setting does no harm.
      EXPECT_NE(errors.str().find("Internal function C$BUILTIN not found\n"), std::string::npos);
    }
  });
}

TEST(RuntimeVariables, IgnoreInternalCallListsOnlyTheFirstLineQuietly) {
  isolated([&] {
    static CallIndexEntry entries[] = {{"C$BUILTIN", nullptr, CALL_INDEX_STDLIB}};
    Acall_index_set(entries, 1);
    Adefine_runtime_variables();
    CapturedErrors errors;
    ACSetValueRaw("IGNORE_INTERNAL_CALL", 0, "C$BUILTIN");
    // The whole output is compared here, so any further line would fail the test. The routine is
    // still taken out, only without a report.
    EXPECT_EQ(errors.str(), "Set parameter 'IGNORE_INTERNAL_CALL' to C$BUILTIN\n");
    EXPECT_EQ(Acall_index_find("C$BUILTIN"), nullptr);
  });
}

}  // namespace
