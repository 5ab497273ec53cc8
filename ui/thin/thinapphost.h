// Test fixture: the screen manager started as an application host over a
// socket pair, with every thin-client procedure registered and the
// terminal's description answered ahead; put back as it was afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ui/internal/context.h"
#include "ui/thin/thintesting.h"
#include "zakterm/events.h"
#include "zakterm/scrmgr.h"
#include "zakterm/standin.h"
#include "zakterm/thinctl.h"
#include "zakterm/thindebug.h"
#include "zakterm/thingrid.h"
#include "zakterm/thinnames.h"
#include "zakterm/thinscreen.h"
#include "zakterm/uivars.h"

namespace thintest {

class ApplicationHostFixture : public DispatcherFixture {
 protected:
  // Call under ASSERT_NO_FATAL_FAILURE.
  void start_application_host() {
    ASSERT_NO_FATAL_FAILURE(start_dispatcher());
    saved_host_ = *Aui_w_application_host();
#define AUI_REG_THIN(name) saved_.push_back({#name, AUIRegisterProcedure(#name, reinterpret_cast<void *>(&name))});
#define AUI_REG_BUILT(name) AUI_REG_THIN(name)
#define AUI_REG_CFG(name) AUI_REG_THIN(name)
#define AUI_REG_PENDING(name)
#define AUI_REG_DISP(name)
#define AUI_REG_RUNTIME(name)
#define AUI_HOOK(name, kind) AUI_REG_##kind(name)
#include "zakterm/hooks.def"
#undef AUI_HOOK
#undef AUI_REG_THIN
#undef AUI_REG_BUILT
#undef AUI_REG_CFG
#undef AUI_REG_PENDING
#undef AUI_REG_DISP
#undef AUI_REG_RUNTIME
    // The host type is the test's: the start must not read it again.
    AUIRegisterProcedure("Athin_init", nullptr);
    *Aui_w_application_host() = 1;
    // The screen manager's start on an application host: TC_W_INIT and
    // the terminal's description are answered ahead.
    write_peer(frame(TC_W_INIT, 0, 1, 1, {}));
    write_peer(frame(TC_W_TERMINAL, 0, 2, 1, {1, 0, 25, 0, 80, 0, 1, 0, 2, 0, 3, 0, 4}));
    ASSERT_EQ(w_init(""), 0);
    Wdefault_main();
    canvas_ = *Aui_w_canvas_id();
    ASSERT_NE(canvas_, 0u);
    // Every event ends the ACCEPT: the stack keeps what is queued.
    if (WCONTEXT *c = *Aui_WpContext()) c->flags3 |= kContextEventsEnd;
    received();
  }
  void stop_application_host() {
    *Aui_w_application_host() = 0;
    w_exit(0);
    *Aui_w_application_host() = saved_host_;
    for (const auto &s : saved_) AUIRegisterProcedure(s.first.c_str(), s.second);
    stop_dispatcher();
  }
  unsigned char saved_host_ = 0;
  std::vector<std::pair<std::string, void *>> saved_;  // procedures to put back
  AHandle canvas_ = 0;
};

}  // namespace thintest
