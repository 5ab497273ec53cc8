// The remote control form and what the display host sends about controls,
// against a peer on the other end of a socket pair, with the screen manager
// running as an application host: creation, line values, properties,
// tree-view items, the paging rule, events and destruction confirmations.
#include "zakterm/thinctl.h"

#include <gtest/gtest.h>

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kelmo/config.h"
#include "kelmo/handle.h"
#include "ui/controls/internal/control.h"
#include "ui/internal/canvas.h"
#include "ui/internal/context.h"
#include "ui/internal/keymap.h"
#include "ui/thin/internal/form.h"
#include "ui/thin/thinapphost.h"
#include "zakterm/canvas.h"
#include "zakterm/control.h"
#include "zakterm/events.h"
#include "zakterm/font.h"
#include "zakterm/keymap.h"
#include "zakterm/scrmgr.h"
#include "zakterm/standin.h"
#include "zakterm/thinconn.h"
#include "zakterm/thinnames.h"
#include "zakterm/thinqueue.h"
#include "zakterm/thinscreen.h"
#include "zakterm/thinsettings.h"
#include "zakterm/uivars.h"

namespace {

using thintest::be16;
using thintest::be32;
using thintest::Bytes;
using thintest::cat;
using thintest::Seen;

// A text value of the 1-byte length form.
Bytes text(const std::string &s) {
  Bytes b(s.size() + 1);
  b[0] = static_cast<unsigned char>(s.size() + 1);
  std::copy(s.begin(), s.end(), b.begin() + 1);
  return b;
}
uint16_t rd16(const Bytes &b, size_t at) { return static_cast<uint16_t>(b[at] << 8 | b[at + 1]); }
uint32_t rd32(const Bytes &b, size_t at) {
  return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
         static_cast<uint32_t>(b[at + 2]) << 8 | b[at + 3];
}
void *word(AHandle h) { return reinterpret_cast<void *>(static_cast<uintptr_t>(h)); }

// A handle on the wire: two bytes below 65280, else 0xFF and four.
Bytes handle_form(uint32_t h) {
  if (h < 65280) return {static_cast<unsigned char>(h >> 8), static_cast<unsigned char>(h)};
  return cat({{0xFF}, be32(h)});
}

class ThinControls : public thintest::ApplicationHostFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(start_application_host());
  }
  void TearDown() override {
    stop_application_host();
  }
  AHandle make(int kind, const char *title = nullptr, int fg = 0, int bg = 0) {
    CONTROL_INFO info;
    memset(&info, 0, sizeof info);
    info.version = 1;
    info.kind = static_cast<int16_t>(kind);
    info.line = 200;
    info.column = 300;
    info.height = 100;
    info.width = 1000;
    info.title = title;
    info.title_length = -1;
    info.foreground = static_cast<unsigned char>(fg);
    info.background = static_cast<unsigned char>(bg);
    return static_cast<AHandle>(w_control(CONTROL_CREATE, 0, &info));
  }
  // The control requests of one method among what the peer received.
  std::vector<Seen> of_code(int code) {
    std::vector<Seen> out;
    for (Seen &s : received())
      if (s.code == code) out.push_back(s);
    return out;
  }
  std::vector<Seen> control_requests(int method) {
    std::vector<Seen> out;
    for (Seen &s : received())
      if (s.code == TC_W_CONTROL && s.method == method) out.push_back(s);
    return out;
  }
  void dispatch(int code, const Bytes &payload, int id = 0) {
    Bytes copy = payload;
    Athinapp_dispatch_request(code, 0, 0, id, copy.data(), static_cast<int32_t>(copy.size()));
  }

};

TEST_F(ThinControls, APushButtonArrivesWithItsPresenceBitsAndTitle) {
  const AHandle h = make(CTL_PUSH_BUTTON, "OK", 2, 7);
  ASSERT_NE(h, 0u);
  std::vector<Seen> got = control_requests(CONTROL_CREATE);
  ASSERT_EQ(got.size(), 1u);
  const Bytes &b = got[0].payload;
  const uint16_t presence = rd16(b, 0);
  EXPECT_EQ(presence & 0x0010, 0x0010);  // the colour pair
  EXPECT_EQ(presence & 0x1000, 0x1000);  // the title
  // The handle in its handle form, then the kind.
  const Bytes form = handle_form(h);
  ASSERT_GT(b.size(), 2 + form.size());
  EXPECT_EQ(Bytes(b.begin() + 2, b.begin() + 2 + static_cast<long>(form.size())), form);
  EXPECT_EQ(b[2 + form.size()], CTL_PUSH_BUTTON);
  std::string all(b.begin(), b.end());
  EXPECT_NE(all.find("OK"), std::string::npos);
  // The tracked cursor is unknown after a creation.
  EXPECT_FALSE(thin::cursor_known);
}

// The count as a 32-bit word, then each handle in its handle form, as the
// creation and the property requests send them.
TEST_F(ThinControls, PrefetchSendsItsHandlesInTheHandleForm) {
  const AHandle first = make(CTL_ENTRY_FIELD), second = make(CTL_ENTRY_FIELD);
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, 0u);
  received();
  answer(TC_W_CONTROL, CONTROL_PREFETCH_VALUES, Bytes{});
  uint32_t record[3] = {2, first, second};
  EXPECT_EQ(Athinapp_w_control(CONTROL_PREFETCH_VALUES, nullptr, record), 1);
  std::vector<Seen> got = control_requests(CONTROL_PREFETCH_VALUES);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].payload, cat({be32(2), handle_form(first), handle_form(second)}));
}

TEST_F(ThinControls, AnObjectControlCarriesTheCreationBlockAfterItsConstructor) {
  char data[2] = {'a', 'b'};
  THIN_CREATE_PARAMS params{};
  params.item[1] = {reinterpret_cast<const unsigned char *>("srv"), 3};
  params.event_value = 8;
  params.params = static_cast<PARAM_INFO *>(calloc(1, sizeof(PARAM_INFO)));
  params.params[0] = {data, 2, 16, 0, 0, 0};
  params.param_count = 1;
  CONTROL_INFO info;
  memset(&info, 0, sizeof info);
  info.version = 1;
  info.kind = 19;
  info.line = 200;
  info.column = 300;
  info.height = 100;
  info.width = 1000;
  info.create_params = &params;
  answer(TC_SETORGETPROP, 0, be32(0));
  const AHandle h = static_cast<AHandle>(w_control(CONTROL_CREATE, 0, &info));
  ASSERT_NE(h, 0u);
  std::vector<Seen> got;
  for (Seen &s : received())
    if (s.code == TC_SETORGETPROP || s.code == TC_W_CONTROL) got.push_back(s);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].code, TC_SETORGETPROP);
  // The constructor's parameter of type 16 is described as 17.
  const Bytes &ctor = got[0].payload;
  EXPECT_EQ(rd32(ctor, 0), 0u);
  EXPECT_EQ(rd32(ctor, 4), 129u);
  EXPECT_EQ(std::string(ctor.end() - 4, ctor.end()), "CTOR");
  EXPECT_EQ(got[1].code, TC_W_CONTROL);
  EXPECT_EQ(got[1].method, CONTROL_CREATE);
  EXPECT_EQ(got[1].payload[2 + handle_form(h).size()], 19);
  // The block: nine texts (the second "srv"), the event handle and value,
  // then the value member and the sequence number.
  Bytes block = {0, 4, 's', 'r', 'v', 0, 0, 0, 0, 0, 0, 0};
  block = cat({block, be32(0), be32(8)});
  const Bytes &b = got[1].payload;
  ASSERT_GE(b.size(), block.size() + 8);
  EXPECT_EQ(Bytes(b.end() - 8 - static_cast<long>(block.size()), b.end() - 8), block);
  EXPECT_EQ(params.params, nullptr);
  w_control(CONTROL_DESTROY, h, nullptr);
  received();
}

TEST_F(ThinControls, LineValuesComeInOneBlockPerSequence) {
  const AHandle h = make(CTL_LIST_BOX);
  ASSERT_NE(h, 0u);
  received();
  const Bytes block = cat({{1}, be32(1), text("one"), {1}, be32(2), text("two"), {0}});
  char buffer[16];
  auto read = [&](int line) {
    CONTROL_LINE_VALUE lv{};
    lv.value.text = buffer;
    lv.value.length = sizeof buffer;
    lv.line = static_cast<int16_t>(line);
    const int r = Athinapp_w_control(CONTROL_GET_LINE_VALUE, word(h), &lv);
    return r ? std::string(buffer, static_cast<size_t>(lv.value.length)) : std::string("<none>");
  };
  struct Case {
    std::vector<int> lines;
    bool other_between;
    size_t requests;
  };
  // Indexes 1 then 2 follow in the block; 1 then 3 do not; another control
  // operation between them ends the sequence.
  const Case kCases[] = {{{1, 2}, false, 1}, {{1, 3}, false, 2}, {{1, 2}, true, 2}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.lines[1] * 10 + c.other_between);
    answer(TC_W_CONTROL, CONTROL_GET_LINE_VALUE, block);
    EXPECT_EQ(read(c.lines[0]), "one");
    if (c.other_between) {
      uint64_t style = 0x1;
      Athinapp_w_control(CONTROL_SET_STYLE, word(h), &style);
    }
    if (c.requests == 2) answer(TC_W_CONTROL, CONTROL_GET_LINE_VALUE, block);
    read(c.lines[1]);
    EXPECT_EQ(control_requests(CONTROL_GET_LINE_VALUE).size(), c.requests);
    // Start the next case afresh.
    uint64_t style = 0;
    Athinapp_w_control(CONTROL_SET_STYLE, word(h), &style);
    received();
  }
  // After the block's last line the cache says the end without a request.
  answer(TC_W_CONTROL, CONTROL_GET_LINE_VALUE, block);
  EXPECT_EQ(read(0), "one");
  EXPECT_EQ(read(1), "two");
  EXPECT_EQ(read(2), "<none>");
  EXPECT_EQ(control_requests(CONTROL_GET_LINE_VALUE).size(), 1u);
}

TEST_F(ThinControls, ALineBlockCutInsideALineEndsTheCache) {
  const AHandle h = make(CTL_LIST_BOX);
  ASSERT_NE(h, 0u);
  received();
  // The second line declares 40 bytes of text; the block ends after 3.
  Bytes block = cat({{1}, be32(1), text("one"), {1}, be32(2), {41, 'a', 'b', 'c'}});
  answer(TC_W_CONTROL, CONTROL_GET_LINE_VALUE, block);
  char buffer[4];
  CONTROL_LINE_VALUE lv{};
  lv.value.text = buffer;
  lv.value.length = 2;  // the buffer's capacity: the text is cut to it
  lv.line = 0;
  ASSERT_EQ(Athinapp_w_control(CONTROL_GET_LINE_VALUE, word(h), &lv), 1);
  EXPECT_EQ(lv.value.length, 2);
  EXPECT_EQ(std::string(buffer, 2), "on");
  lv.value.length = 2;
  lv.line = 1;
  EXPECT_EQ(Athinapp_w_control(CONTROL_GET_LINE_VALUE, word(h), &lv), 0);
  lv.line = 2;
  EXPECT_EQ(Athinapp_w_control(CONTROL_GET_LINE_VALUE, word(h), &lv), 0);
  EXPECT_EQ(control_requests(CONTROL_GET_LINE_VALUE).size(), 1u);
}

TEST_F(ThinControls, AGridValueIsNotAskedAndDestroyedControlsWaitForTheConfirmation) {
  const AHandle grid = make(CTL_GRID);
  ASSERT_NE(grid, 0u);
  received();
  CONTROL_VALUE v{};
  EXPECT_EQ(Athinapp_w_control(CONTROL_GET_VALUE, word(grid), &v), 0);
  EXPECT_TRUE(received().empty());

  EXPECT_EQ(w_control(CONTROL_DESTROY, grid, nullptr), 1);
  EXPECT_EQ(IsHandleDestructionPending(grid), 1);
  EXPECT_EQ(control_requests(CONTROL_DESTROY).size(), 1u);
  dispatch(TC_W_CONTROL, be32(grid));
  EXPECT_EQ(IsHandleDestructionPending(grid), 0);
  EXPECT_EQ(Wcontrol_record(grid), nullptr);
}

TEST_F(ThinControls, AConfirmationForALiveControlDestroysItHereAndNothingElseIsFreed) {
  const AHandle button = make(CTL_PUSH_BUTTON, "Go");
  ASSERT_NE(button, 0u);
  received();
  dispatch(TC_W_CONTROL, be32(button));
  EXPECT_EQ(Wcontrol_record(button), nullptr);
  EXPECT_TRUE(control_requests(CONTROL_DESTROY).empty());  // the display host did it

  // Neither pending nor a control: the canvas stays.
  dispatch(TC_W_CONTROL, be32(canvas_));
  dispatch(TC_W_CANVAS, be32(canvas_));
  EXPECT_NE(Wcanvas_record(canvas_), nullptr);
}

TEST_F(ThinControls, PropertySevenOfKindFifteenSendsTheFileTimeAndSizeAndWaits) {
  const AHandle h = make(15);
  ASSERT_NE(h, 0u);
  char dir[] = "/tmp";
  char file[] = "/tmp/thinctlXXXXXX";
  const int fd = mkstemp(file);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "12345", 5), 5);
  close(fd);
  struct stat st;
  ASSERT_EQ(stat(file, &st), 0);
  std::string longname(PATH_MAX + 10, 'x');
  struct Case {
    char *name;
    int32_t length;
    int64_t time, size;
  };
  const Case kCases[] = {{dir, 4, 0, 0},
                         {file, static_cast<int32_t>(strlen(file)), st.st_mtime, 5},
                         {longname.data(), static_cast<int32_t>(longname.size()), 0, 0}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.length);
    received();
    answer(TC_W_CONTROL, CONTROL_SET_PROP, be32(9));
    CONTROL_PROP p{};
    p.index = 1;
    p.code = 7;
    p.text = c.name;
    p.text_length = c.length;
    EXPECT_EQ(Athinapp_w_control(CONTROL_SET_PROP, word(h), &p), 9);
    std::vector<Seen> got = control_requests(CONTROL_SET_PROP);
    ASSERT_EQ(got.size(), 1u);
    const Bytes &b = got[0].payload;
    ASSERT_GE(b.size(), 8u);
    EXPECT_EQ(rd32(b, b.size() - 8), static_cast<uint32_t>(c.time));
    EXPECT_EQ(rd32(b, b.size() - 4), static_cast<uint32_t>(c.size));
  }
  unlink(file);
}

TEST_F(ThinControls, TreeItemsAreLocalHandlesAndOnlyTheTreesOwnAreFreed) {
  const AHandle tree = make(CTL_TREE_VIEW);
  ASSERT_NE(tree, 0u);
  received();
  CONTROL_PROP p{};
  p.index = 1;
  p.code = 4097;
  const int item = Athinapp_w_control(CONTROL_SET_PROP, word(tree), &p);
  ASSERT_GT(item, 0);
  std::vector<Seen> got = control_requests(CONTROL_SET_PROP);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].id, 0);  // no wait
  // The tree's handle first and the new item last, both in handle form.
  const Bytes &b = got[0].payload, tree_form = handle_form(tree), item_form = handle_form(static_cast<uint32_t>(item));
  ASSERT_GT(b.size(), tree_form.size() + item_form.size());
  EXPECT_EQ(Bytes(b.begin(), b.begin() + static_cast<long>(tree_form.size())), tree_form);
  EXPECT_EQ(Bytes(b.end() - static_cast<long>(item_form.size()), b.end()), item_form);
  EXPECT_EQ(rd32(b, tree_form.size()), 4097u);  // the property type follows the handle

  // 4100 with a handle of another class sends it and frees nothing.
  static const AHandleType kType = {8, {0, 0}, 0, nullptr, nullptr};
  const int type = H_declare(&kType);
  const AHandle stream = HBUILDV(type, 8, nullptr, __FILE__, __LINE__, "test", nullptr);
  p.code = 4100;
  p.number = stream;
  answer(TC_W_CONTROL, CONTROL_SET_PROP, be32(1));
  Athinapp_w_control(CONTROL_SET_PROP, word(tree), &p);
  EXPECT_NE(H_get(stream, type), nullptr);
  EXPECT_EQ(p.number, 0);

  // 4100 with the tree's own item frees it and zeroes the caller's value.
  p.number = item;
  answer(TC_W_CONTROL, CONTROL_SET_PROP, be32(1));
  Athinapp_w_control(CONTROL_SET_PROP, word(tree), &p);
  EXPECT_EQ(p.number, 0);
  EXPECT_EQ(H_type(static_cast<AHandle>(item)), 0);
  H_FREE(stream, __FILE__, __LINE__, nullptr);
  H_undeclare(type);
}

TEST_F(ThinControls, EchoAndLayoutUpdatesReachOnlyControls) {
  const AHandle h = make(CTL_ENTRY_FIELD);
  ASSERT_NE(h, 0u);
  // TC_LM_CTL_UPDATE with ECN_2445 and flag bit 1 on a control waiting for
  // its position: the line goes down by one and the size flag is set.
  WCONTROL *c = Wcontrol_record(h);
  ASSERT_NE(c, nullptr);
  c->state |= kCtlPositionPending;
  c->style2 = 0;
  ACSetValueBool("ECN_2445", 0, 1);
  Aui_w_wind()->top = 0;
  Aui_w_wind()->left = 0;
  dispatch(TC_LM_CTL_UPDATE, cat({be32(h), be16(500), be16(600), be32(1), be32(100), be32(900)}));
  ACSetValueBool("ECN_2445", 0, 0);
  EXPECT_EQ(c->line, 499);
  EXPECT_EQ(c->column, 600);
  EXPECT_EQ(c->style2 & 1, 1u);
  EXPECT_EQ(c->width, 900);
  // The same for a canvas handle touches nothing.
  CANVAS before = *Wcanvas_record(canvas_);
  dispatch(TC_LM_CTL_UPDATE, cat({be32(canvas_), be16(1), be16(1), be32(3), be32(1), be32(1)}));
  EXPECT_EQ(memcmp(&before, Wcanvas_record(canvas_), sizeof before), 0);

  // TC_ECHO_PROP sets the property locally: nothing goes out.
  received();
  dispatch(TC_ECHO_PROP, cat({be32(h), {0, 3}, {0, 2}, text("")}));
  EXPECT_TRUE(received().empty());
  // The first common property (16385) with 77 lands in the record.
  dispatch(TC_ECHO_PROP, cat({be32(h), {0x40, 0x01}, {0, 77}, text("")}));
  EXPECT_TRUE(received().empty());
  EXPECT_EQ(Wcontrol_record(h)->general[0], 77);
  // For the canvas's handle nothing happens.
  dispatch(TC_ECHO_PROP, cat({be32(canvas_), {0x40, 0x01}, {0, 78}, text("")}));
  EXPECT_EQ(Wcontrol_record(h)->general[0], 77);
  EXPECT_EQ(memcmp(&before, Wcanvas_record(canvas_), sizeof before), 0);
}

TEST_F(ThinControls, EventsWithAnOldTagOrForAPushButtonWithAnActionAreNotKept) {
  const AHandle h = make(CTL_PUSH_BUTTON, "Go");
  ASSERT_NE(h, 0u);
  const uint32_t tag = static_cast<uint32_t>(w_control(CONTROL_GET_TAG, h, nullptr));
  auto event = [&](int type, uint32_t with_tag) {
    return cat({be16(type), be32(canvas_), be32(h), be16(0), be16(0), be32(0), {0}, be32(0), be32(0), be32(with_tag),
                Bytes(11, 0), {0}});
  };
  received();
  dispatch(TC_QUEUE_EVENT, event(4, tag + 1), 5);
  std::vector<Seen> got = received();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].payload, cat({be32(3), be32(0)}));  // stale
  EXPECT_EQ(WcountPendingEvents(), 0);
  // With the current tag it is kept.
  dispatch(TC_QUEUE_EVENT, event(4, tag), 6);
  got = received();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(rd32(got[1].payload, 4), 1u);
  EXPECT_EQ(WcountPendingEvents(), 1);
  WremoveEvents(1);

  // The button's exception value has an action: the click is taken back.
  Wexc_actions[0] = {13, '$'};
  const int saved = Wnum_exc_actions;
  Wnum_exc_actions = 1;
  CONTROL_PROP p{};
  p.index = 1;
  p.code = 1;
  p.number = 13;
  w_control(CONTROL_SET_PROP_LOCAL, h, &p);
  dispatch(TC_QUEUE_EVENT, event(4, tag), 6);
  Wnum_exc_actions = saved;
  got = received();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(rd32(got[1].payload, 4), 1u);  // queued, then taken back
  EXPECT_EQ(WcountPendingEvents(), 0);
}

// The paging rule: each event goes to the screen manager's stack, which
// the test empties, answering action 0.
TEST_F(ThinControls, PagedListEventsStopAtTheBoundaryAndAtTheListsLines) {
  const AHandle h = make(CTL_GRID);
  ASSERT_NE(h, 0u);
  WCONTROL *c = Wcontrol_record(h);
  ASSERT_NE(c, nullptr);
  auto drain = [] {
    int n = 0;
    WEVENT e;
    while (Weventinfo(&e)) ++n;
    return n;
  };
  drain();
  int action = -1;
  // At the end: Msg-Paged-Next is not raised.
  thin::set_paged_state(h, 0x7FFF0002);
  EXPECT_EQ(Athinapp_paged_scroll_events(h, c, 0, 16419, 0, 0, 0, &action), 0);
  EXPECT_EQ(drain(), 0);

  // Nextpage with lines 10, first 4: the page event and six single ones,
  // between two settings of property 36.
  thin::set_paged_state(h, 1);
  c->height = 2000;  // 20 lines
  received();
  EXPECT_EQ(Athinapp_paged_scroll_events(h, c, 0, 16421, 10, 4, 0, &action), 1);
  // The stack holds four: the page event and the first single ones.
  const int raised = drain();
  EXPECT_GE(raised, 2);
  EXPECT_LE(raised, 7);
  std::vector<Seen> props = control_requests(CONTROL_SET_PROP);
  ASSERT_EQ(props.size(), 2u);
  // The property type follows the list's handle.
  EXPECT_EQ(rd32(props[0].payload, handle_form(h).size()), 36u);
  EXPECT_EQ(rd32(props[1].payload, handle_form(h).size()), 36u);

  // 100000 lines from 0: never more than the list's own lines.
  thin::set_paged_state(h, 1);
  c->height = 200;  // 2 lines
  Athinapp_paged_scroll_events(h, c, 0, 16421, 100000, 0, 0, &action);
  EXPECT_EQ(drain(), 3);  // the page event and two lines
}

// ---- Menus, fonts, bitmaps and progress dialogs ----

std::string sz_text(const Bytes &b, size_t at) {
  const size_t n = rd16(b, at);
  return n ? std::string(b.begin() + static_cast<long>(at) + 2, b.begin() + static_cast<long>(at + 1 + n)) : "";
}

TEST_F(ThinControls, MenusAreLocalHandlesAndTheirTreesGoWithThem) {
  // An item below 0 sends nothing.
  EXPECT_EQ(Athinapp_w_menu(4, 0, -1, 0, "x", 0, 0), 0);
  EXPECT_TRUE(of_code(TC_W_MENU).empty());
  const uint32_t bar = static_cast<uint32_t>(Athinapp_w_menu(1, 0, 0, 0, nullptr, 0, 0));
  const uint32_t sub = static_cast<uint32_t>(Athinapp_w_menu(26, 0, 0, 0, nullptr, 0, 0));
  ASSERT_TRUE(bar && sub);
  EXPECT_EQ(Athinapp_w_menu(3, bar, 1, 0, "File", 0, sub), 1);
  std::vector<Seen> got = of_code(TC_W_MENU);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[2].code, TC_W_MENU);
  EXPECT_EQ(got[2].method, 3);
  EXPECT_EQ(sz_text(got[2].payload, 12), "File");
  const int cls = *Aui_w_class_menu();
  EXPECT_EQ(Athinapp_w_menu(2, bar, 0, 0, nullptr, 0, 0), 1);
  EXPECT_EQ(H_get(bar, cls), nullptr);
  EXPECT_EQ(H_get(sub, cls), nullptr);  // owned by the bar
  EXPECT_EQ(Athinapp_w_menu(2, bar, 0, 0, nullptr, 0, 0), 0);  // gone: nothing sent
  // WMENU_INPUT waits for the choice.
  received();
  answer(TC_W_MENU, 12, be32(42));
  EXPECT_EQ(Athinapp_w_menu(12, 0, 0, 0, nullptr, 0, 0), 42);
}

TEST_F(ThinControls, AMenuThatOwnsItselfStopsTheWalkWithoutFreeing) {
  const int cls = *Aui_w_class_menu();
  const uint32_t a = static_cast<uint32_t>(Athinapp_w_menu(1, 0, 0, 0, nullptr, 0, 0));
  const uint32_t b = static_cast<uint32_t>(Athinapp_w_menu(1, 0, 0, 0, nullptr, 0, 0));
  ASSERT_TRUE(a && b);
  // b owns itself; a and c own each other.
  Athinapp_w_menu(3, b, 1, 0, "x", 0, b);
  EXPECT_EQ(Athinapp_destroy_menu_tree(a), 0u);
  EXPECT_NE(H_get(a, cls), nullptr);
  EXPECT_NE(H_get(b, cls), nullptr);
  Athinapp_w_menu(3, a, 1, 0, "x", 0, 0);
  const uint32_t c = static_cast<uint32_t>(Athinapp_w_menu(1, 0, 0, 0, nullptr, 0, 0));
  H_FREE(b, __FILE__, __LINE__, nullptr);
  Athinapp_w_menu(3, a, 1, 0, "x", 0, c);
  Athinapp_w_menu(3, c, 1, 0, "x", 0, a);
  EXPECT_EQ(Athinapp_destroy_menu_tree(a), 0u);
  EXPECT_NE(H_get(a, cls), nullptr);
  EXPECT_NE(H_get(c, cls), nullptr);
  H_FREE(a, __FILE__, __LINE__, nullptr);
  H_FREE(c, __FILE__, __LINE__, nullptr);
}

TEST_F(ThinControls, FontMetricsArriveInTheirOrderAndFacesAreCut) {
  WFONT_INDEX index = {0};
  const AHandle font = static_cast<AHandle>(w_font(FONT_GET_STANDARD, 0, &index));
  ASSERT_NE(font, 0u);
  dispatch(TC_INIT_FONT, cat({be32(font), be32(1), be32(2), be32(3), be32(4), be32(5), {9}}));
  const THIN_FONT_METRICS *m = static_cast<THIN_FONT_METRICS *>(H_get(font, *Aui_w_class_font()));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->metric[0], 2);
  EXPECT_EQ(m->metric[1], 1);
  EXPECT_EQ(m->metric[2], 3);
  EXPECT_EQ(m->metric[4], 5);
  EXPECT_EQ(m->leading, 9);
  // A handle of another class is left alone.
  dispatch(TC_INIT_FONT, cat({be32(canvas_), be32(1), be32(2), be32(3), be32(4), be32(5), {9}}));

  // FONT_DESCRIBE: a face name longer than the field is cut to it.
  const std::string face(200, 'f');
  Bytes name = be16(static_cast<int>(face.size() + 1));
  name.insert(name.end(), face.begin(), face.end());
  name.push_back(0);
  answer(TC_W_FONT, 106, cat({be32(7), name, Bytes(8, 1), be16(3)}));
  THIN_FONT_DESC d{};
  EXPECT_EQ(Athinapp_w_font(106, word(font), &d), 1);
  EXPECT_EQ(d.id, 7u);
  EXPECT_EQ(strlen(d.face), static_cast<size_t>(THIN_FACE_NAME - 1));
  EXPECT_EQ(d.extra, 3);
}

TEST_F(ThinControls, BitmapLoadsAndCaptureTargets) {
  char file[64] = "/nonexistent/pic.bmp";
  THIN_BITMAP_REC r{};
  r.bitmap = 5;
  r.flags = 2;
  r.file = file;
  // Flag bit 1: queued, not waited for.
  EXPECT_EQ(Athinapp_w_bitmap(3, nullptr, &r), 1);
  std::vector<Seen> got = of_code(TC_W_BITMAP);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].id, 0);  // not waited for

  struct Case {
    const char *name;
    const char *sent;
    int result;
  };
  // A file of the display host keeps its name and answer; one of this side
  // sends its last component and fails (it cannot be copied back yet).
  const Case kCases[] = {{"@[DISPLAY]:shots/a.bmp", "shots/a.bmp", 1}, {"C:\\tmp\\shot.bmp", "shot.bmp", 0},
                         {"/tmp/x/y.bmp", "y.bmp", 0}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    snprintf(file, sizeof file, "%s", c.name);
    answer(TC_W_BITMAP, 7, {1});
    EXPECT_EQ(Athinapp_w_bitmap(7, nullptr, &r), c.result);
    got = of_code(TC_W_BITMAP);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(sz_text(got[0].payload, 0), c.sent);
  }
  file[0] = '\0';
  EXPECT_EQ(Athinapp_w_bitmap(9, nullptr, &r), -1);
  EXPECT_TRUE(received().empty());
}

TEST_F(ThinControls, ACancelledProgressDialogIsAnsweredWithoutTraffic) {
  EXPECT_EQ(Athinapp_w_progress_dialog(PROGRESS_DIALOG_QUERY_CANCEL, word(3), nullptr), 0);
  dispatch(TC_PROGRESS_DIALOG_CANCELLED, {});
  EXPECT_EQ(Athinapp_w_progress_dialog(PROGRESS_DIALOG_QUERY_CANCEL, word(3), nullptr), 1);
  EXPECT_TRUE(received().empty());
}

TEST_F(ThinControls, AnOpenBoxNameIsCutToTheCallersBuffer) {
  char file[6] = "start";
  THIN_OPENSAVE r{};
  r.text1 = "Open";
  r.file = file;
  r.file_capacity = sizeof file;
  EXPECT_EQ(Athinapp_w_opensave(1, &r), 1);  // supported, nothing sent
  EXPECT_TRUE(of_code(TC_W_OPENSAVE).empty());
  Bytes name = be16(12);
  const char kLong[] = "/a/long.txt";
  name.insert(name.end(), kLong, kLong + sizeof kLong);
  answer(TC_W_OPENSAVE, 2, cat({name, {1}}));
  EXPECT_EQ(Athinapp_w_opensave(2, &r), 1);
  EXPECT_STREQ(file, "/a/lo");
  std::vector<Seen> got = of_code(TC_W_OPENSAVE);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(sz_text(got[0].payload, 0), "Open");
}

TEST_F(ThinControls, MovesAreAnsweredUnlessTheyNeedNoAnswer) {
  const AHandle h = make(CTL_ENTRY_FIELD);
  ASSERT_NE(h, 0u);
  received();
  CONTROL_MOVE_REC m{500, 700, 100, 900};
  // Without ECN_2032 the display host's line and column are kept.
  const bool ecn2032 = ACGetValueBool("ECN_2032", 0) != 0;
  ACSetValueBool("ECN_2032", 0, 0);
  answer(TC_W_CONTROL, CONTROL_MOVE, cat({be16(510), be16(720)}));
  EXPECT_EQ(Athinapp_w_control(CONTROL_MOVE, word(h), &m), 1);
  EXPECT_EQ(Wcontrol_record(h)->line, 510);
  EXPECT_EQ(Wcontrol_record(h)->column, 720);
  std::vector<Seen> got = control_requests(CONTROL_MOVE);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_NE(got[0].id, 0);  // an answer was asked
  EXPECT_EQ(got[0].payload, cat({be32(h), be16(500), be16(700), be32(100), be32(900)}));
  // With it the move is only queued.
  ACSetValueBool("ECN_2032", 0, 1);
  EXPECT_EQ(Athinapp_w_control(CONTROL_MOVE, word(h), &m), 1);
  ACSetValueBool("ECN_2032", 0, ecn2032 ? 1 : 0);
  EXPECT_EQ(Wcontrol_record(h)->line, 510);
  got = control_requests(CONTROL_MOVE);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].id, 0);  // no answer was asked
}

TEST_F(ThinControls, TheWindowsVersionComesFromTheDisplayHost) {
  dispatch(TC_WIN_VERSION, {6, 1, 0, 2});
  unsigned char v[4] = {9, 9, 9, 9};
  Athinapp_win_version(v);
  EXPECT_EQ(Bytes(v, v + 4), Bytes({6, 1, 0, 2}));
}

TEST_F(ThinControls, APagedSetPropertyDrivesThePagingRule) {
  const AHandle grid = make(CTL_GRID);
  ASSERT_NE(grid, 0u);
  ACSetValueBool("ECN_2425", 0, 1);
  thin::forget_controls();  // ECN_2425 is read again
  WEVENT e;
  while (Weventinfo(&e)) {
  }
  received();
  // 12: the second number is the paged state (inside), then the next page.
  answer(TC_W_CONTROL, CONTROL_SET_PROP, cat({be32(5), be32(1), be32(0)}));
  CONTROL_PROP p{};
  p.index = 1;
  p.code = 4105;
  p.number = 12;
  EXPECT_EQ(Athinapp_w_control(CONTROL_SET_PROP, word(grid), &p), 1);
  ACSetValueBool("ECN_2425", 0, 0);
  thin::forget_controls();
  ASSERT_GE(WcountPendingEvents(), 1);
  ASSERT_EQ(Weventinfo(&e), 1);
  EXPECT_EQ(e.type, 16421);  // Msg-Paged-Nextpage
  EXPECT_EQ(e.control, grid);
  while (Weventinfo(&e)) {
  }
}

}  // namespace
