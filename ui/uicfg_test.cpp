// The screen manager's configuration variables and their change routines.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "kelmo/config.h"
#include "support/stdlib/internal/run_alone.h"
#include "ui/internal/scrmgr.h"
#include "ui/internal/uicfg.h"
#include "zakterm/scrmgr.h"

namespace {

// One forwarded change as a recorder saw it. The routine field holds the macro's kind, such as
// "short", so a test can tell which of the five was called.
struct Mirrored {
  std::string routine;
  std::string name;
  long number;
};
std::vector<Mirrored> g_mirrored;
// Host calls in the order they happened; most checks look only at the last entry.
std::vector<std::string> g_calls;

// Each kind becomes a function of its own, so the tests can compare addresses as well as recorded
// names. The handle and the last argument are dropped.
#define RECORDER(kind) \
  void *mirror_##kind(const char *name, AHandle, long number, int) { \
    g_mirrored.push_back({#kind, name, number}); \
    return nullptr; \
  }
RECORDER(short)
RECORDER(bool)
RECORDER(byte)
RECORDER(tinyint)
RECORDER(raw)

void register_mirrors() {
  // Both kinds of host get these registrations. A null change routine on the character terminal
  // therefore comes from the kind of host and not from a name that could not be found.
  AUIRegisterProcedure("Athinapp_cfg_short", reinterpret_cast<void *>(mirror_short));
  AUIRegisterProcedure("Athinapp_cfg_bool", reinterpret_cast<void *>(mirror_bool));
  AUIRegisterProcedure("Athinapp_cfg_byte", reinterpret_cast<void *>(mirror_byte));
  AUIRegisterProcedure("Athinapp_cfg_tinyint", reinterpret_cast<void *>(mirror_tinyint));
  AUIRegisterProcedure("Athinapp_cfg_raw", reinterpret_cast<void *>(mirror_raw));
}

// The thin client's start: it decides the kind of host before anything is
// defined.
int thin_init_application_host() {
  // WRAP serves as a probe: if it can already be found, the host was started too late, and the
  // recorded text differs from the plain "init" the test expects.
  g_calls.push_back(ACGetDefVar("WRAP", 0) ? "init after definitions" : "init");
  *Aui_w_application_host() = 1;
  return 1;
}
void thin_clr_tbl() { g_calls.push_back("clr_tbl"); }
void thin_font(const char *text) { g_calls.push_back(std::string("font ") + text); }
void *thin_signal(int, void *) {
  g_calls.push_back("signal");
  return nullptr;
}

// A value given as text, as the configuration file gives it.
void put(const char *name, const char *value) { ACPutEnvironment(name, -1, value, -1, 0); }

// An undefined variable gives the address -1 instead of null, so that it cannot pass for a
// variable that is defined without a routine.
ACChangeFunc change_routine(const char *name) {
  ACVariable *v = ACGetDefVar(name, 0);
  return v ? v->onChange : reinterpret_cast<ACChangeFunc>(-1);
}

TEST(UiConfig, CharacterTerminalDefinesTheMainTableAndTheBackendsSettings) {
  RUN_ALONE();
  register_mirrors();
  w_init_cfg();
  EXPECT_EQ(ACGetValueBool("WRAP", 0), 1);
  EXPECT_EQ(ACGetValueShort("FAST_ESCAPE", 0), 25);
  EXPECT_EQ(ACGetValueShort("SCRN_SIZE_COLS", 0), 80);
  EXPECT_EQ(ACGetValueShort("TC_QUIT_MODE", 0), -1);
  EXPECT_EQ(ACGetValueShort("TC_CHECK_ALIVE_INTERVAL", 0), 300);
  EXPECT_EQ(ACGetValueTinyint("CURSOR_MODE", 0), 3);
  // The cast makes the comparison hold whether the byte comes back signed, as -1, or unsigned, as
  // 255.
  EXPECT_EQ(static_cast<unsigned char>(ACGetValueByte("KBD_DATA_RANGE_HIGH", 0)), 255);
  EXPECT_EQ(ACGetValueByte("SCRN_PROMPT", 0), '_');
  EXPECT_EQ(ACGetValueBool("ECN_3544", 0), 1);
  EXPECT_EQ(ACGetValueBool("3D_LINES", 0), 0);
  EXPECT_EQ(ACGetType("FONT", 0), AC_FUNC);
  EXPECT_EQ(ACGetType("TC_MAP_FILE", 0), AC_STRING256);
  EXPECT_EQ(ACGetType("ACTIVE_BORDER_COLOR", 0), AC_LONG);
  // Mirror codes become no routine at all; the own callbacks stay.
  EXPECT_EQ(change_routine("FAST_ESCAPE"), nullptr);
  EXPECT_EQ(change_routine("WRAP"), nullptr);
  EXPECT_NE(change_routine("QUIT_MODE"), nullptr);
  // The thin-client table is an application host's only.
  EXPECT_EQ(ACGetDefVar("HINTS_OFF", 0), nullptr);
  EXPECT_EQ(ACGetDefVar("TC_INSTALLER_UI_LEVEL", 0), nullptr);
  // The backend's five.
  EXPECT_STREQ(ACGetValueString("XTERM_PROGRAM", 0), "xterm");
  EXPECT_STREQ(ACGetValueString("A_DISPLAY", 0), "");
  EXPECT_EQ(ACGetValueShort("ANSI_OUTPUT_IN_DEBUG", 0), 0);
  EXPECT_NE(ACGetDefVar("7_BIT", 0), nullptr);
  EXPECT_NE(ACGetDefVar("NO_BARE_KEY_LETTERS", 0), nullptr);
  // The word is translated on the text path: TERMINAL is read back as the number 1.
  put("ANSI_OUTPUT_IN_DEBUG", "TERMINAL");
  EXPECT_EQ(ACGetValueShort("ANSI_OUTPUT_IN_DEBUG", 0), 1);
  // Nothing is forwarded anywhere.
  ACSetValueShort("FAST_ESCAPE", 0, 30);
  // The recorders are registered and FAST_ESCAPE has just changed, so an empty list shows that the
  // change was not forwarded.
  EXPECT_TRUE(g_mirrored.empty());
}

TEST(UiConfig, ApplicationHostMirrorsItsVariablesAndDefinesTheThinClientTable) {
  RUN_ALONE();
  register_mirrors();
  // This must be registered before w_init_cfg, which calls it to learn the kind of host. The
  // recorder sets the application host flag in the state record.
  AUIRegisterProcedure("Athin_init", reinterpret_cast<void *>(thin_init_application_host));
  w_init_cfg();
  w_init_cfg();  // once per process
  EXPECT_EQ(g_calls, (std::vector<std::string>{"init"}));
  struct Case {
    const char *name;
    // Null means defined without a routine. As change_routine gives -1 for an unknown name, such a
    // row also proves that the variable exists.
    ACChangeFunc routine;
  };
  const Case kCases[] = {
      {"FAST_ESCAPE", mirror_short},    {"SCRN_SIZE_ROWS", nullptr},
      {"WRAP", mirror_bool},            {"MONOCHROME", nullptr},
      {"SCRN_PROMPT", mirror_byte},     {"KBD_DATA_RANGE_LOW", nullptr},
      {"CURSOR_MODE", mirror_tinyint},  {"RESTRICTED_VIDEO_MODE", nullptr},
      {"TC_EVENT_LIST", mirror_raw},    {"DEFAULT_FONT", mirror_short},
      {"HINTS_OFF", mirror_short},      {"ECN_3521", nullptr},
      {"TC_INSTALLER_UI_LEVEL", mirror_tinyint},
      {"TC_AUTO_UPDATE_QUERY_TITLE", mirror_raw},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(change_routine(c.name), c.routine);
  }
  EXPECT_EQ(ACGetValueShort("HINTS_OFF", 0), 400);
  EXPECT_EQ(ACGetValueTinyint("TC_INSTALLER_UI_LEVEL", 0), 2);
  EXPECT_STREQ(ACGetValueRaw("TC_AUTO_UPDATE_QUERY_TITLE", 0), "ZAKCOBOL-NX Thin Client");
  EXPECT_STREQ(ACGetValueRaw("TC_SERVER_LOG_FILE", 0), "autoupdate.%c.%p.log");
  // The default 2, checked above, is replaced by a word that stands for 3.
  put("TC_INSTALLER_UI_LEVEL", "reduced");
  EXPECT_EQ(ACGetValueTinyint("TC_INSTALLER_UI_LEVEL", 0), 3);
  // The display side keeps its own backend settings.
  EXPECT_EQ(ACGetDefVar("XTERM_PROGRAM", 0), nullptr);

  // Drops what the definitions and the put above may have forwarded, so that the entry checked
  // next comes from this one set.
  g_mirrored.clear();
  ACSetValueShort("FAST_ESCAPE", 0, 30);
  // An assertion that stops the test, because back() on an empty vector is undefined.
  ASSERT_FALSE(g_mirrored.empty());
  EXPECT_EQ(g_mirrored.back().routine, "short");
  EXPECT_EQ(g_mirrored.back().name, "FAST_ESCAPE");
  EXPECT_EQ(g_mirrored.back().number, 30);

  // The quit modes pass the quit handler on and forward the value too.
  AUIRegisterProcedure("Athinapp_w_signal", reinterpret_cast<void *>(thin_signal));
  g_mirrored.clear();
  ACSetValueShort("QUIT_MODE", 0, 2);
  // The signal hook was registered after w_init_cfg and is still reached, so it is looked up no
  // earlier than the change itself.
  EXPECT_EQ(g_calls.back(), "signal");
  ASSERT_EQ(g_mirrored.size(), 1u);
  EXPECT_EQ(g_mirrored[0].name, "QUIT_MODE");

  // The colour table and the font go to the display.
  AUIRegisterProcedure("Athinapp_w_clr_tbl", reinterpret_cast<void *>(thin_clr_tbl));
  AUIRegisterProcedure("Athinapp_set_picn_font", reinterpret_cast<void *>(thin_font));
  put("COLOR_TABLE", "2,1=1,2");
  EXPECT_EQ(g_calls.back(), "clr_tbl");
  put("FONT", "LARGE \"Arial\" 12");
  EXPECT_EQ(g_calls.back(), "font LARGE \"Arial\" 12");
  // Slot 2 is the one LARGE fills on a character terminal, as the font slot test shows.
  EXPECT_EQ(w_font_name[2], nullptr);  // kept by the display, not here
}

TEST(UiConfig, IndicatorsFollowTheirVariables) {
  RUN_ALONE();
  w_init_cfg();
  // The default has reached the indicator through w_init_cfg alone, before any change is made.
  EXPECT_EQ(Wcurmode, 3);
  struct Case {
    const char *name;
    const char *value;
    int expected;
    // A function rather than a pointer to the indicator, so that indicators of different types fit
    // one table. The lambdas capture nothing and therefore convert to it.
    int (*read)();
  };
  const Case kCases[] = {
      {"INTENSITY_FLAGS", "161", 161, [] { return static_cast<int>(Wintensity_flags); }},
      {"BACKGROUND_INTENSITY", "2", 2, [] { return static_cast<int>(Wbg_inten); }},
      {"FOREGROUND_INTENSITY", "1", 1, [] { return static_cast<int>(Wfg_inten); }},
      {"COLOR_TRANS", "5", 5, [] { return static_cast<int>(Wcolor_trans); }},
      {"CURSOR_MODE", "1", 1, [] { return static_cast<int>(Wcurmode); }},
      {"MONOCHROME", "yes", 1, [] { return static_cast<int>(Wmonochrome); }},
      {"SCRN_FORM_FEED", "on", 1, [] { return static_cast<int>(Wform_feed); }},
      {"THAI", "true", 1, [] { return static_cast<int>(Wthai); }},
      {"WINDOW_INTENSITY", "no", 0, [] { return static_cast<int>(Wwindow_intensity); }},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    put(c.name, c.value);
    EXPECT_EQ(c.read(), c.expected);
  }
}

// An entry a,b=c,d sets element (a-1)+16*(b-1) to (c-1)+16*(d-1). So 2,1=1,2 sets element 1 to 16,
// and 1,2=3,4 sets element 16 to 2+48=50. A number below 1 or a malformed entry ends the scan but
// keeps the entries before it, while a result of 256 skips only its own entry.
TEST(UiConfig, ColorTableEntriesUntilTheFirstBadOne) {
  RUN_ALONE();
  w_init_cfg();
  struct Case {
    const char *value;
    std::vector<std::pair<int, int>> changed;  // element, value; the rest identity
  };
  const Case kCases[] = {
      // 17,16 gives index 256 and is skipped; 0,1 ends the scan.
      {"2,1=1,2 17,16=1,1 0,1=1,1", {{1, 16}}},
      {"2,1=1,2 0,1=3,3 3,1=1,1", {{1, 16}}},
      {"16,16=1,1  1,2=3,4", {{255, 0}, {16, 50}}},
      {"2,1=1,2 3;1=1,1 3,1=1,1", {{1, 16}}},   // wrong separator
      {"2,1=1,2 3,1=1", {{1, 16}}},              // cut short
      {"2,1=1,17 3,1=1,1", {{2, 0}}},            // target 256 skipped
      {"x,1=1,1 2,1=1,2", {}},
      {"2,0=1,1", {}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.value);
    // Called directly with a zero value to put the table back, so that one case's entries do not
    // show up in the next.
    Wcolor_table_changed("COLOR_TABLE", 0, 0, 0);  // cleared: identity
    put("COLOR_TABLE", c.value);
    const unsigned char *table = *Aui_w_clr_tbl();
    // All 256 elements are compared, so a write to a wrong element is noticed too.
    for (int i = 0; i < 256; ++i) {
      int expected = i;
      for (const auto &change : c.changed)
        if (change.first == i) expected = change.second;
      EXPECT_EQ(table[i], expected) << "element " << i;
    }
  }
}

TEST(UiConfig, TracedChangesPrintTheirMessages) {
  RUN_ALONE();
  w_init_cfg();
  ACShowChanges(1, 0);
  testing::internal::CaptureStderr();
  // The messages show computed indexes: 2,1=1,2 prints 0x01 and 0x10, and 1,1=16,16 prints 0x00
  // and 0xFF, since 15+16*15 is 255.
  put("COLOR_TABLE", "2,1=1,2 1,1=16,16");
  // The message names the reduced model: 14 modulo 11 is 3.
  put("COLOR_MODEL", "14");
  put("GUI_CHARS", "*");
  put("FONT", "large 'Courier New' 10.5 bold");
  put("FONT", "3");
  const std::string err = testing::internal::GetCapturedStderr();
  ACShowChanges(0, 0);
  // Each message may stand anywhere in the captured text, so neither their order nor other output
  // matters.
  for (const char *line :
       {"Set color 0x01 to 0x10\n", "Set color 0x00 to 0xFF\n", "Set color model to '3'\n",
        "Define GUI characters\n", "Set large font to \"Courier New\", 105, BOLD\n",
        "Assign '3' to 'FONT'\n"}) {
    SCOPED_TRACE(line);
    EXPECT_NE(err.find(line), std::string::npos) << err;
  }
}

TEST(UiConfig, ColorModelSetsItsFourVariables) {
  RUN_ALONE();
  w_init_cfg();
  struct Case {
    const char *value;
    int trans, flags, background, foreground;
  };
  // 21 and 10 are the same model, since 21 modulo 11 is 10, and their rows agree.
  const Case kCases[] = {
      {"14", 3, 34, 2, 1},  // 14 modulo 11 is model 3
      {"0", 0, 0, 0, 0},   {"1", 5, 34, 1, 1},   {"6", 1, 129, 2, 1},
      {"10", 1, 193, 2, 1}, {"21", 1, 193, 2, 1},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.value);
    put("COLOR_MODEL", c.value);
    EXPECT_EQ(ACGetValueTinyint("COLOR_TRANS", 0), c.trans);
    EXPECT_EQ(ACGetValueShort("INTENSITY_FLAGS", 0), c.flags);
    EXPECT_EQ(ACGetValueTinyint("BACKGROUND_INTENSITY", 0), c.background);
    EXPECT_EQ(ACGetValueTinyint("FOREGROUND_INTENSITY", 0), c.foreground);
    // The indicators must follow as well, although these variables were set by another variable's
    // change routine and not by a put of their own.
    EXPECT_EQ(Wbg_inten, c.background);
    EXPECT_EQ(Wintensity_flags, c.flags);
  }
}

TEST(UiConfig, GuiCharsSetPositionsFiveToEighteenAndClearingRestoresThem) {
  RUN_ALONE();
  w_init_cfg();
  EXPECT_STREQ(w_box_chars, "-|++*++=.^^v<> #[]");
  // One word per position from the fifth on: A is taken as it is, 66 is the code of B, 0 leaves
  // the + in place, and of xyz only the first letter counts.
  put("GUI_CHARS", "A 66 0 xyz");
  EXPECT_STREQ(w_box_chars, "-|++AB+x.^^v<> #[]");
  // Sixteen codes for fourteen positions; the last two have no place and are ignored.
  put("GUI_CHARS", "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16");
  EXPECT_EQ(std::string(w_box_chars + 4, 14),
            std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e", 14));
  w_box_chars[0] = '=';  // the first four are never the setting's
  Wgui_chars_changed("GUI_CHARS", 0, 0, 0);
  EXPECT_STREQ(w_box_chars, "=|++*++=.^^v<> #[]");
}

TEST(UiConfig, ScreenManagerModeNinetyNineForgetsAndReadsZero) {
  RUN_ALONE();
  w_init_cfg();
  EXPECT_EQ(WscreenMgrMode, 1);
  ACSetValueTinyint("SCREEN_MANAGER_MODE", 0, 2);
  EXPECT_EQ(WscreenMgrMode, 2);
  // The change routine rewrites the variable itself: 99 is not kept, and both the variable and the
  // indicator read 0.
  ACSetValueTinyint("SCREEN_MANAGER_MODE", 0, 99);
  EXPECT_EQ(ACGetValueTinyint("SCREEN_MANAGER_MODE", 0), 0);
  EXPECT_EQ(WscreenMgrMode, 0);
}

TEST(UiConfig, QuitModePassesTheQuitHandlerOnAgain) {
  RUN_ALONE();
  w_init_cfg();
  // Only compared, never called, so any recognisable address will do.
  void *const quit = reinterpret_cast<void *>(0x1000);
  w_signal(0, quit);
  // Set by hand, so that finding it 0 after the change shows that the handler was passed on again.
  Wsig_active[0] = 1;
  ACSetValueShort("QUIT_MODE", 0, 1);
  EXPECT_EQ(Wsig_active[0], 0);
  EXPECT_EQ(Wsignals[0], quit);
  Wsig_active[0] = 1;
  ACSetValueShort("TC_QUIT_MODE", 0, 1);
  EXPECT_EQ(Wsig_active[0], 0);
}

TEST(UiConfig, FontSlotsAndWhatLeavesThemUnchanged) {
  RUN_ALONE();
  w_init_cfg();
  struct Case {
    const char *value;
    int slot;  // -1: nothing changes
    const char *name;
    int pitch;
    int bold;
  };
  const Case kCases[] = {
      {"LARGE \"Courier New\" 10.5 BOLD", 2, "Courier New", 105, 1},
      {"small_font 'Arial' .5", 3, "Arial", 5, 0},
      {"Fixed \"Mono\" 12,3", 1, "Mono", 123, 0},
      {"TRADITIONAL 'Sys' 9 bold", 0, "Sys", 90, 1},
      {"MEDIUM_FONT \"M\" 8.25", 4, "M", 82, 0},
      {"HUGE \"x\" 10", -1, nullptr, 0, 0},
      {"LARGE \"x 10", -1, nullptr, 0, 0},
      {"LARGE \"x\"", -1, nullptr, 0, 0},
      {"LARGE x 10", -1, nullptr, 0, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.value);
    // The slots keep what earlier cases set, so each case is compared with the state just before
    // it and not with the defaults. The names are copied because the stored pointers may change.
    std::vector<std::string> names;
    std::vector<int> pitches;
    for (int i = 0; i < kFontSlots; ++i) {
      names.push_back(w_font_name[i] ? w_font_name[i] : "");
      pitches.push_back(w_font_pitch[i]);
    }
    put("FONT", c.value);
    for (int i = 0; i < kFontSlots; ++i) {
      // With slot -1 this never matches, and every slot must then equal its copy.
      if (i == c.slot) {
        EXPECT_STREQ(w_font_name[i], c.name);
        EXPECT_EQ(w_font_pitch[i], c.pitch);
        EXPECT_EQ(w_font_bold[i], c.bold);
      } else {
        EXPECT_EQ(w_font_name[i] ? w_font_name[i] : "", names[i]);
        EXPECT_EQ(w_font_pitch[i], pitches[i]);
      }
    }
  }
  // A bare number selects a font configuration instead of filling a slot.
  put("FONT", "4");
  EXPECT_EQ(w_font_config, 4);
  Wfont_changed("FONT", 0, 0, 0);  // cleared
  for (int i = 0; i < kFontSlots; ++i) {
    EXPECT_EQ(w_font_name[i], nullptr);
    EXPECT_EQ(w_font_pitch[i], 0);
    EXPECT_EQ(w_font_bold[i], 0);
  }
}

}  // namespace
