// The four attributes of a control after the terminal's abilities: the
// first ability that applies decides each one, and with none the colour
// word stays as given.
#include <gtest/gtest.h>

#include <string>

#include "kelmo/config.h"
#include "ui/controls/internal/control.h"
#include "ui/internal/testterminal.h"
#include "zakterm/output.h"
#include "zakterm/scrinit.h"
#include "zakterm/termbase.h"
#include "zakterm/uivars.h"

namespace {

TEST(ControlAttributes, TheTerminalsAbilitiesPickTheRule) {
  struct Case {
    const char *abilities;  // termcap capabilities
    int key, active, active_key;  // colour words expected for colour 4
    int prompt_active;            // for an entry field under SCRN_PROMPT_ATTR 20
  };
  // From the rules: blink clears bits 0xC and sets 8; high intensity with
  // underline toggles the intensity bits; low intensity gives 20 (23 for
  // the active key letter with underline, 28 with blink).
  const Case kCases[] = {
      {"", 4, 4, 4, 20},
      {":BL=<bl>", 8, 8, 8, 24},
      {":LO=<lo>:HI=<hi>", 20, 20, 20, 20},
      {":LO=<lo>:HI=<hi>:UL=<ul>", 7, 20, 23, 20},
      {":LO=<lo>:HI=<hi>:BL=<bl>", 8, 20, 28, 20},
  };
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.abilities);
    TestTerminal terminal;
    const std::string description =
        std::string("t-attr|attribute test terminal:cm=<%d,%d>:cl=<cl>:ce=<ce>:cd=<cd>:NS:li#24:co#80") + k.abilities +
        ":\n";
    ASSERT_NO_FATAL_FAILURE(terminal.open(description.c_str(), "t-attr", 24, 80, true));
    ASSERT_EQ(w_init(""), 0) << Aui_w_errmsg();
    Wdefault_main();
    CONTROL_INFO info;
    memset(&info, 0, sizeof info);
    info.version = 1;
    info.kind = CTL_PUSH_BUTTON;
    info.line = 200;
    info.column = 200;
    info.width = 1000;
    info.title = "Go";
    info.title_length = -1;
    const AHandle h = static_cast<AHandle>(w_control(CONTROL_CREATE, 0, &info));
    ASSERT_NE(h, 0u);
    const WCtlCells &s = Wcontrol_record(h)->cells;
    auto attr = [](int word) { return Wset_ctl_color(CONTROL_COLOR{static_cast<int16_t>(word), 1, 0, 0}); };
    // Low intensity's 20 shows reversed, whatever the terminal.
    EXPECT_NE(attr(4), attr(20));
    EXPECT_EQ(s.attr, attr(4));
    EXPECT_EQ(s.attr_key, attr(k.key));
    EXPECT_EQ(s.attr_active, attr(k.active));
    EXPECT_EQ(s.attr_active_key, attr(k.active_key));

    // While prompting, the prompt attribute takes the colour word's place
    // in the active look of an entry field, on the canvas's own colours;
    // the other attributes keep the control's.
    const char saved_attr = ACGetValueByte("SCRN_PROMPT_ATTR", 0);
    const int saved_prompting = ACGetValueBool("PROMPTING", 0);
    ACSetValueByte("SCRN_PROMPT_ATTR", 0, 20);
    ACSetValueBool("PROMPTING", 0, 1);
    info.kind = CTL_ENTRY_FIELD;
    info.line = 400;
    info.title = nullptr;
    info.title_length = 0;
    const AHandle e = static_cast<AHandle>(w_control(CONTROL_CREATE, 0, &info));
    ACSetValueByte("SCRN_PROMPT_ATTR", 0, saved_attr);
    ACSetValueBool("PROMPTING", 0, saved_prompting);
    ASSERT_NE(e, 0u);
    const WCtlCells &f = Wcontrol_record(e)->cells;
    EXPECT_EQ(f.attr, attr(4));
    EXPECT_EQ(f.attr_active, wb_encode_attr(Wassign_attr(k.prompt_active, 0, 0, *Aui_w_canvas_id())));
    // Where the terminal does not force low intensity, the look differs.
    if (k.prompt_active != k.active) {
      EXPECT_NE(f.attr_active, attr(k.active));
    }
    w_exit(0);
    terminal.close();
  }
}

}  // namespace
