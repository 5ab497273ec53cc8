// The state record: its creation defaults, its layout and a failed creation.
#include <gtest/gtest.h>

#include <stddef.h>
#include <string.h>

#include "support/stdlib/internal/run_alone.h"
#include "ui/internal/uivars.h"
#include "zakterm/uivars.h"

namespace {

TEST(UiVars, FirstAccessorCreatesTheRecordWithItsDefaults) {
  RUN_ALONE();
  // Any accessor makes the record; this one is not the first member.
  EXPECT_EQ(*Aui_w_semantics(), 81);
  EXPECT_EQ(*Aui_w_timeout(), -1);
  EXPECT_EQ(*Aui_Wqueued_events(), Aui_Wevent_stack());
  EXPECT_EQ(*Aui_w_intdec(), 1);
  EXPECT_EQ(*Aui_w_trans_in(), 1);
  EXPECT_STREQ(*Aui_w_num_chars(), " 0123456789.,+-");
  EXPECT_EQ(*Aui_w_clr_tbl(), Aui_w_default_tbl());
  for (int i = 0; i < 256; ++i) EXPECT_EQ((*Aui_w_clr_tbl())[i], i);
  EXPECT_EQ((*Aui_w_clr_tbl())[200], 200);
  // Everything else starts zero or null.
  EXPECT_EQ(*Aui_w_application_host(), 0);
  EXPECT_EQ(*Aui_w_activate_ok(), nullptr);
  EXPECT_EQ(*Aui_w_main_title(), nullptr);
  EXPECT_EQ(Aui_w_wind()->foreground, 0);
  EXPECT_STREQ(Aui_w_errmsg(), "");
  EXPECT_EQ(*Aui_w_hZakSpoolerDC(), 0);
}

TEST(UiVars, EveryAccessorReachesItsOwnMemberOfTheOneRecord) {
  UI_THREAD_DATA *r = Aui_record();
  EXPECT_EQ(reinterpret_cast<void *>(Aui_w_activate_ok()), reinterpret_cast<void *>(r));
  EXPECT_EQ(reinterpret_cast<char *>(Aui_w_hZakSpoolerDC()),
            reinterpret_cast<char *>(r) + offsetof(UI_THREAD_DATA, w_hZakSpoolerDC));
  EXPECT_EQ(Aui_w_errmsg(), r->w_errmsg);
  EXPECT_EQ(Aui_wb_special(), r->wb_special);
  // The members lie in the order of the record's description.
  EXPECT_LT(offsetof(UI_THREAD_DATA, w_timer_cancelled), offsetof(UI_THREAD_DATA, w_wind));
  EXPECT_LT(offsetof(UI_THREAD_DATA, w_default_tbl), offsetof(UI_THREAD_DATA, w_class_LPVARIANT));
  EXPECT_LT(offsetof(UI_THREAD_DATA, w_class_context), offsetof(UI_THREAD_DATA, w_last_error));
  EXPECT_LT(offsetof(UI_THREAD_DATA, Wterminate), offsetof(UI_THREAD_DATA, w_hZakSpoolerDC));
  EXPECT_EQ(sizeof r->w_errmsg, 80u);
  EXPECT_EQ(sizeof r->Wthin_servername, 65u);
  EXPECT_EQ(sizeof r->w_client_user_id, 21u);
  EXPECT_EQ(sizeof r->Wfield_format, 24u);
  EXPECT_EQ(sizeof r->wb_special / sizeof r->wb_special[0], 13u);
  EXPECT_EQ(sizeof(WIND), 20u);
  // A member written through one accessor is seen through the record.
  *Aui_w_travel_key() = 17;
  EXPECT_EQ(r->w_travel_key, 17);
}

void *no_memory(unsigned int, const char *, int, const char *) { return nullptr; }

TEST(UiVarsDeathTest, RecordThatCannotBeMadeStopsTheRun) {
  // The callers never test the result: the run stops instead of handing
  // out null. The record must not exist yet: the death test runs in a
  // new process of its own, not in a copy of this one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Aui_set_allocator(no_memory);
        (void)Aui_w_semantics();
      },
      ::testing::ExitedWithCode(255), "Out of Memory");
}

}  // namespace
