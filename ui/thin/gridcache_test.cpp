// The grid property cache against a peer on the other end of a socket pair,
// with the screen manager running as an application host of a rendering
// display host: what is answered without traffic, how the cache follows the
// row operations and the events, the checking mode and its error report.
#include "zakterm/thingrid.h"

#include <gtest/gtest.h>

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "ui/controls/internal/control.h"
#include "ui/internal/context.h"
#include "ui/thin/internal/form.h"
#include "ui/thin/internal/gridcache.h"
#include "ui/thin/thinapphost.h"
#include "zakterm/control.h"
#include "zakterm/events.h"
#include "zakterm/scrmgr.h"
#include "zakterm/standin.h"
#include "zakterm/thinctl.h"
#include "zakterm/thinnames.h"
#include "zakterm/thinscreen.h"
#include "zakterm/uivars.h"

namespace {

using thintest::be16;
using thintest::be32;
using thintest::Bytes;
using thintest::cat;
using thintest::Seen;

Bytes text(const std::string &s) {
  Bytes b{static_cast<unsigned char>(s.size() + 1)};
  b.insert(b.end(), s.begin(), s.end());
  return b;
}
void *word(AHandle h) { return reinterpret_cast<void *>(static_cast<uintptr_t>(h)); }

std::string g_trace;
int capture(const char *text) {
  g_trace += text;
  return 0;
}
std::string g_error;
int g_error_calls = 0;
void error_procedures(int, int, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  char line[2048];
  vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  g_error = line;
  ++g_error_calls;
}

class ThinGridCache : public thintest::ApplicationHostFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(start_application_host());
    saved_.push_back({"call_error_procedures",
                      AUIRegisterProcedure("call_error_procedures", reinterpret_cast<void *>(&error_procedures))});
    ACSetValueRaw("PG_ZAKTHIN_TYPE", 0, "Rendering");
    ACSetValueShort("ORX_GRID_CACHE", 0, 1);
    thin::grid_cache_reset();
    Agrid_cache_check = 0;
    Agrid_cache_haltonerr = 0;
    Agrid_cache_trace = 0;
    g_trace.clear();
    g_error.clear();
    g_error_calls = 0;
    previous_out_ = RegisterEPrintf(capture);
  }
  void TearDown() override {
    RegisterEPrintf(previous_out_);
    Agrid_cache_check = 0;
    Agrid_cache_haltonerr = 0;
    Agrid_cache_trace = 0;
    thin::grid_cache_reset();
    ACSetValueRaw("PG_ZAKTHIN_TYPE", 0, nullptr);
    ACSetValueShort("ORX_GRID_CACHE", 0, 0);
    WEVENT e;
    while (Weventinfo(&e)) {
    }
    stop_application_host();
  }
  AHandle make_grid() {
    CONTROL_INFO info;
    memset(&info, 0, sizeof info);
    info.version = 1;
    info.kind = CTL_GRID;
    info.line = 200;
    info.column = 300;
    info.height = 500;
    info.width = 4000;
    const AHandle h = static_cast<AHandle>(w_control(CONTROL_CREATE, 0, &info));
    received();
    return h;
  }
  void at(AHandle grid, int x, int y) {
    WCONTROL *c = Wcontrol_record(grid);
    *Wctl_prop_word(c, 12) = x;
    *Wctl_prop_word(c, 11) = y;
  }
  void insertion_row(AHandle grid, int row) { *Wctl_prop_word(Wcontrol_record(grid), 4) = row; }
  int set(AHandle grid, int code, int64_t number, const char *value = nullptr) {
    CONTROL_PROP p{};
    p.index = 1;
    p.code = code;
    p.number = number;
    p.text = const_cast<char *>(value);
    p.text_length = value ? static_cast<int32_t>(strlen(value)) : 0;
    return Athinapp_w_control(CONTROL_SET_PROP, word(grid), &p);
  }
  // A get with a buffer of `room` bytes: the result, the text in *out.
  int get(AHandle grid, int code, std::string *out, int room = 64) {
    std::vector<char> buffer(static_cast<size_t>(room), '#');
    CONTROL_PROP p{};
    p.index = 1;
    p.code = code;
    p.text = buffer.data();
    p.text_length = room;
    const int r = Athinapp_w_control(CONTROL_GET_PROP, word(grid), &p);
    out->assign(buffer.data(), static_cast<size_t>(p.text_length > 0 ? p.text_length : 0));
    return r;
  }
  // The display host's answer to the next CONTROL_GET_PROP.
  void answer_get(const std::string &value) {
    answer(TC_W_CONTROL, CONTROL_GET_PROP, cat({be32(1), be32(0), text(value)}));
  }
  size_t gets_sent() {
    size_t n = 0;
    for (const Seen &s : received())
      if (s.code == TC_W_CONTROL && s.method == CONTROL_GET_PROP) ++n;
    return n;
  }
  const GRID_CACHE_CELL *cell(AHandle grid, int type, int x, int y) {
    GRID_CACHE *cache = Athinapp_grid_cache_get_handle(grid);
    GRID_CACHE_PROP *r = cache ? Athinapp_grid_cache_get_prop(grid, nullptr, cache, type, y) : nullptr;
    return r && r->cells[x].value ? &r->cells[x] : nullptr;
  }
  std::string cell_text(AHandle grid, int x, int y) {
    const GRID_CACHE_CELL *c = cell(grid, 4099, x, y);
    return c ? std::string(c->value, static_cast<size_t>(c->length)) : "<none>";
  }
  void event(AHandle grid, int type, int data1, int data2) {
    const uint32_t tag = static_cast<uint32_t>(w_control(CONTROL_GET_TAG, grid, nullptr));
    Bytes payload = cat({be16(type), be32(canvas_), be32(grid), be16(0), be16(data1), be32(data2), {0}, be32(0),
                         be32(0), be32(tag), Bytes(11, 0), {0}});
    Athinapp_dispatch_request(TC_QUEUE_EVENT, 0, 0, 7, payload.data(), static_cast<int32_t>(payload.size()));
    WEVENT e;
    while (Weventinfo(&e)) {
    }
    received();
  }

  AEPrintfFunc previous_out_ = nullptr;
};

TEST_F(ThinGridCache, ACellSetIsAnsweredWithoutTrafficAndPaddedToItsColumn) {
  const AHandle grid = make_grid();
  ASSERT_NE(grid, 0u);
  ASSERT_NE(Athinapp_grid_cache_get_handle(grid), nullptr);
  at(grid, 2, 5);
  set(grid, 4099, 0, "abc");
  EXPECT_EQ(received().size(), 1u);  // the set itself goes out
  std::string got;
  EXPECT_EQ(get(grid, 4099, &got), 1);
  EXPECT_EQ(got, "abc");
  EXPECT_TRUE(received().empty());
  // Boundaries 1, 11, 21: column 2 is 10 wide.
  for (int b : {1, 11, 21}) set(grid, 5, b);
  received();
  EXPECT_EQ(get(grid, 4099, &got), 1);
  EXPECT_EQ(got, "abc       ");
  // The padding stops at the caller's buffer.
  EXPECT_EQ(get(grid, 4099, &got, 6), 1);
  EXPECT_EQ(got, "abc   ");
  EXPECT_TRUE(received().empty());
  // Another cell of the row was never set: asked, and what comes is kept.
  at(grid, 3, 5);
  answer_get("xyz");
  EXPECT_EQ(get(grid, 4099, &got), 1);
  EXPECT_EQ(got, "xyz");
  EXPECT_EQ(gets_sent(), 1u);
  EXPECT_EQ(get(grid, 4099, &got), 1);
  EXPECT_EQ(gets_sent(), 0u);
  // A caller without a buffer is asked for by the display host.
  CONTROL_PROP p{};
  p.index = 1;
  p.code = 4099;
  answer_get("");
  Athinapp_w_control(CONTROL_GET_PROP, word(grid), &p);
  EXPECT_EQ(gets_sent(), 1u);
}

TEST_F(ThinGridCache, RowOperationsMoveTheCachedRows) {
  const AHandle grid = make_grid();
  GRID_CACHE *cache = Athinapp_grid_cache_get_handle(grid);
  ASSERT_NE(cache, nullptr);
  // Deleting row 1 of an empty grid leaves the next row at 1.
  set(grid, 4100, 1);
  EXPECT_EQ(cache->next_row, 1);
  // Records (no boundaries: the whole text in column 1) for rows 1 to 4.
  for (const char *r : {"r1", "r2", "r3", "r4"}) set(grid, 4097, 0, r);
  EXPECT_EQ(cache->next_row, 5);
  EXPECT_EQ(cell_text(grid, 1, 3), "r3");
  // Insertion row 3: rows 3 and below move down, the new record is row 3.
  insertion_row(grid, 3);
  set(grid, 4097, 0, "new");
  EXPECT_EQ(cell_text(grid, 1, 2), "r2");
  EXPECT_EQ(cell_text(grid, 1, 3), "new");
  EXPECT_EQ(cell_text(grid, 1, 4), "r3");
  EXPECT_EQ(cell_text(grid, 1, 5), "r4");
  EXPECT_EQ(cache->next_row, 6);
  EXPECT_EQ(*Wctl_prop_word(Wcontrol_record(grid), 4), 0);
  // Deleting row 2 moves the rows below it up.
  set(grid, 4100, 2);
  EXPECT_EQ(cell_text(grid, 1, 2), "new");
  EXPECT_EQ(cell_text(grid, 1, 4), "r4");
  EXPECT_EQ(cache->next_row, 5);
  // 4108: three rows inserted at row 2.
  insertion_row(grid, 2);
  set(grid, 4108, 3);
  EXPECT_EQ(cell_text(grid, 1, 5), "new");
  EXPECT_EQ(cell_text(grid, 1, 1), "r1");
  EXPECT_EQ(cache->next_row, 8);
  // 4098 resets.
  set(grid, 4098, 0);
  EXPECT_EQ(cache->record_count, 0);
  EXPECT_EQ(cache->next_row, 1);
}

TEST_F(ThinGridCache, TheGridActionEmptiesTheCacheAndTheNextGetAsks) {
  const AHandle grid = make_grid();
  at(grid, 1, 1);
  set(grid, 4099, 0, "abc");
  // Without the paging rule the action's answer is one word.
  const int ecn2425 = ACGetValueBool("ECN_2425", 0);
  ACSetValueBool("ECN_2425", 0, 0);
  thin::forget_controls();
  answer(TC_W_CONTROL, CONTROL_SET_PROP, be32(1));
  EXPECT_EQ(set(grid, 4105, 1), 1);
  ACSetValueBool("ECN_2425", 0, ecn2425);
  thin::forget_controls();
  EXPECT_EQ(Athinapp_grid_cache_get_handle(grid)->record_count, 0);
  received();
  std::string got;
  answer_get("abc");
  EXPECT_EQ(get(grid, 4099, &got), 1);
  EXPECT_EQ(gets_sent(), 1u);
}

TEST_F(ThinGridCache, ARecordIsRebuiltOnlyWhenEveryColumnIsKnown) {
  const AHandle grid = make_grid();
  for (int b : {1, 11}) set(grid, 5, b);
  at(grid, 1, 2);
  set(grid, 4099, 0, "first     ");
  received();
  std::string got;
  answer_get("first     second");
  EXPECT_EQ(get(grid, 4101, &got), 1);
  EXPECT_EQ(gets_sent(), 1u);  // column 2 was never set
  at(grid, 2, 2);
  set(grid, 4099, 0, "second");
  received();
  EXPECT_EQ(get(grid, 4101, &got), 1);
  EXPECT_EQ(got, "first     second");
  EXPECT_EQ(gets_sent(), 0u);
  // A record set with 4101 is split at the boundaries.
  at(grid, 1, 3);
  set(grid, 4101, 0, "0123456789abc");
  EXPECT_EQ(cell_text(grid, 1, 3), "0123456789");
  EXPECT_EQ(cell_text(grid, 2, 3), "abc");
  EXPECT_EQ(get(grid, 4101, &got, 8), 1);  // cut to the caller's buffer
  EXPECT_EQ(got, "01234567");
  EXPECT_EQ(gets_sent(), 0u);
}

TEST_F(ThinGridCache, DataColumnBoundaries) {
  const AHandle grid = make_grid();
  GRID_CACHE *cache = Athinapp_grid_cache_get_handle(grid);
  for (int i = 1; i <= 100; ++i) set(grid, 5, i + 1);
  EXPECT_EQ(cache->boundary_count, 99);
  EXPECT_EQ(cache->boundaries[98], 100);  // the hundredth is dropped
  // 99 boundaries, none of them 1: the last piece has no cell. Nothing is
  // stored outside the record and the row is never rebuilt here.
  at(grid, 1, 1);
  set(grid, 4101, 0, std::string(120, 'x').c_str());
  EXPECT_EQ(cell_text(grid, 1, 1), "x");
  EXPECT_EQ(cell_text(grid, 99, 1), "x");
  received();
  std::string got;
  answer_get(std::string(120, 'x'));
  EXPECT_EQ(get(grid, 4101, &got, 200), 1);
  EXPECT_EQ(gets_sent(), 1u);
  EXPECT_EQ(got.size(), 120u);
  // 0 clears them all, and so does CONTROL_CLEAR_PROP of property 5.
  set(grid, 5, 0);
  EXPECT_EQ(cache->boundary_count, 0);
  EXPECT_EQ(cache->boundaries[0], 0);
  set(grid, 5, 7);
  CONTROL_PROP p{};
  p.index = 1;
  p.code = 5;
  Athinapp_w_control(CONTROL_CLEAR_PROP, word(grid), &p);
  EXPECT_EQ(cache->boundary_count, 0);
}

TEST_F(ThinGridCache, CheckingAsksEveryTimeAndReportsAMismatch) {
  const AHandle grid = make_grid();
  Agrid_cache_check = 1;
  at(grid, 2, 5);
  set(grid, 4099, 0, "abc");
  received();
  std::string got;
  struct Case {
    const char *answer;
    const char *line;
  } cases[] = {
      {"abc", "Athinapp_grid_cache_check: (4099) H=%u (X=2, Y=5) FOUND text = 'abc' [c.len=3, i.len=3]"},
      {"abd", "Athinapp_grid_cache_check: (4099) H=%u (X=2, Y=5) ERROR 'abc' != 'abd' [c.len=3, i.len=3]"},
  };
  for (const Case &c : cases) {
    g_trace.clear();
    answer_get(c.answer);
    EXPECT_EQ(get(grid, 4099, &got), 1);
    EXPECT_EQ(got, c.answer);
    EXPECT_EQ(gets_sent(), 1u);
    char line[256];
    snprintf(line, sizeof line, c.line, grid);
    EXPECT_NE(g_trace.find(line), std::string::npos) << g_trace;
    set(grid, 4099, 0, "abc");  // back to the cached value
    received();
  }
  EXPECT_EQ(g_error_calls, 0);  // no halt without HALTONERR
  // A cell nothing is known of.
  at(grid, 1, 9);
  g_trace.clear();
  answer_get("q");
  get(grid, 4099, &got);
  char line[128];
  snprintf(line, sizeof line, "Athinapp_grid_cache_check: (4099) H=%u NOT_FOUND, text = 'q'", grid);
  EXPECT_NE(g_trace.find(line), std::string::npos) << g_trace;
  // Any other property.
  g_trace.clear();
  answer_get("");
  get(grid, 9, &got);
  snprintf(line, sizeof line, "Athinapp_grid_cache_check: H=%u ANOTHER_PROP type = 9", grid);
  EXPECT_NE(g_trace.find(line), std::string::npos) << g_trace;
  // HALTONERR: the error procedures get message 2056, its values as text
  // (a % in the display host's value stays as it is).
  Agrid_cache_haltonerr = 1;
  at(grid, 2, 5);
  answer_get("%s%n");
  get(grid, 4099, &got);
  EXPECT_EQ(g_error_calls, 1);
  EXPECT_EQ(g_error.rfind("Grid cache data mismatch Prop.Type (4099) (X,Y)=2,5 cached_value=abc get_value=%s%n\nPID=", 0),
            0u)
      << g_error;
}

TEST_F(ThinGridCache, EventsInvalidateAndMoveTheCurrentCell) {
  const AHandle grid = make_grid();
  at(grid, 1, 1);
  set(grid, 4099, 0, "a");
  at(grid, 2, 1);
  set(grid, 4099, 0, "b");
  // Msg-Begin-Entry of row 1, column 2: that cell only.
  event(grid, 16392, 1, 2);
  EXPECT_EQ(cell_text(grid, 1, 1), "a");
  EXPECT_EQ(cell_text(grid, 2, 1), "<none>");
  // Msg-Goto-Cell: the current cell is the event's.
  event(grid, 16395, 4, 7);
  EXPECT_EQ(*Wctl_prop_word(Wcontrol_record(grid), 11), 4);
  EXPECT_EQ(*Wctl_prop_word(Wcontrol_record(grid), 12), 7);
  // Msg-Paged-First: the whole grid.
  event(grid, 16423, 0, 0);
  EXPECT_EQ(Athinapp_grid_cache_get_handle(grid)->record_count, 0);
}

TEST_F(ThinGridCache, APagedListsFirstOrLastPageMarksTheCacheEmptyUnderECN2425) {
  const int saved = ACGetValueBool("ECN_2425", 0);
  for (int ecn : {0, 1}) {
    ACSetValueBool("ECN_2425", 0, ecn);
    const AHandle grid = make_grid();
    for (const char *r : {"r1", "r2"}) set(grid, 4097, 0, r);
    GRID_CACHE *cache = Athinapp_grid_cache_get_handle(grid);
    ASSERT_NE(cache, nullptr);
    ASSERT_EQ(cache->next_row, 3);
    event(grid, ecn ? 16424 : 16423, 0, 0);
    EXPECT_EQ(cache->record_count, 0) << ecn;
    // Marked: the rows the program adds next start at row 1 again.
    EXPECT_EQ(cache->next_row, ecn ? 1 : 3) << ecn;
    w_control(CONTROL_DESTROY, grid, nullptr);
    received();
  }
  ACSetValueBool("ECN_2425", 0, saved);
}

TEST_F(ThinGridCache, RemovingAGridFreesEveryCell) {
  const AHandle grid = make_grid();
  for (int y = 1; y <= 3; ++y)
    for (int x = 0; x < GRID_CACHE_CELLS; ++x) {
      at(grid, x, y);
      set(grid, 4099, 0, "value");
      at(grid, x, y);
      set(grid, 37, 0, "v");
    }
  EXPECT_EQ(Athinapp_grid_cache_get_handle(grid)->record_count, 6);
  Agrid_cache_trace = 2;
  Athinapp_w_control(CONTROL_DESTROY, word(grid), nullptr);
  EXPECT_EQ(Athinapp_grid_cache_get_handle(grid), nullptr);
  char line[128];
  snprintf(line, sizeof line, "Athinapp_grid_cache_hremove: handle %u destroyed", grid);
  EXPECT_NE(g_trace.find(line), std::string::npos);
  // The cache's own trace of a missing grid.
  Athinapp_grid_cache_new_entry(grid, nullptr, GRID_CACHE_SET, nullptr);
  EXPECT_NE(g_trace.find("Athinapp_grid_cache_new_entry: ERROR handle NOT found in grid_cache!"), std::string::npos);
}

TEST_F(ThinGridCache, OnlyTheRenderingDisplayHostCaches) {
  for (const char *type : std::vector<const char *>{"thin", "", nullptr}) {
    thin::grid_cache_reset();
    ACSetValueRaw("PG_ZAKTHIN_TYPE", 0, type);
    const AHandle grid = make_grid();
    EXPECT_EQ(s_gridCacheMode, 0);
    EXPECT_EQ(Athinapp_grid_cache_get_handle(grid), nullptr);
    at(grid, 1, 1);
    set(grid, 4099, 0, "abc");
    received();
    std::string got;
    answer_get("abc");
    get(grid, 4099, &got);
    EXPECT_EQ(gets_sent(), 1u);
  }
  // The mode is decided once: a later change of the setting does not count.
  ACSetValueRaw("PG_ZAKTHIN_TYPE", 0, "rendering");
  make_grid();
  EXPECT_EQ(s_gridCacheMode, 0);
}

}  // namespace
