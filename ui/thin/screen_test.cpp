// The remote screen forms against a peer on the other end of a socket
// pair: what each form sends, what it makes of the reply, the cursor it
// tracks, the ACCEPT's termination report and keyboard buffer, the events
// and the handles whose destruction waits for the display host.
#include "zakterm/thinscreen.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "kelmo/config.h"
#include "kelmo/handle.h"
#include "ui/internal/context.h"
#include "ui/thin/internal/form.h"
#include "ui/thin/thintesting.h"
#include "zakterm/scrmgr.h"
#include "zakterm/standin.h"
#include "zakterm/thinconn.h"
#include "zakterm/thinnames.h"
#include "zakterm/thinqueue.h"
#include "zakterm/thinsettings.h"
#include "zakterm/uivars.h"

namespace {

using thintest::be16;
using thintest::be32;
using thintest::Bytes;
using thintest::cat;
using thintest::Seen;

Bytes sz(const std::string &s) {
  Bytes b = be16(static_cast<int>(s.size() + 1));
  b.insert(b.end(), s.begin(), s.end());
  b.push_back(0);
  return b;
}
// Three button bytes and four compressed values of 0 (two bytes each).
Bytes no_mouse() { return Bytes(11, 0); }

class ThinScreen : public thintest::DispatcherFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(start_dispatcher());
    saved_wind_ = *Aui_w_wind();
    saved_row_ = *Aui_wb_row();
    saved_col_ = *Aui_wb_col();
    saved_context_ = *Aui_WpContext();
    WIND w{};
    w.lines = 25;
    w.columns = 80;
    w.wrap = 1;
    *Aui_w_wind() = w;
    *Aui_WpContext() = nullptr;
  }
  void TearDown() override {
    *Aui_w_wind() = saved_wind_;
    *Aui_wb_row() = saved_row_;
    *Aui_wb_col() = saved_col_;
    *Aui_WpContext() = saved_context_;
    stop_dispatcher();
  }
  void cursor(int r, int c) { Athinapp_wb_goto(r, c); }
  int row() const { return *Aui_wb_row(); }
  int col() const { return *Aui_wb_col(); }

  WIND saved_wind_{};
  int16_t saved_row_ = 0, saved_col_ = 0;
  WCONTEXT *saved_context_ = nullptr;
};

TEST_F(ThinScreen, DisplaySendsTextPositionAndLengthAndMovesTheCursor) {
  cursor(0, 0);
  ASSERT_EQ(Athinapp_w_xdisplay("HELLO", 5, 10, 5, 0, 0), 1);
  std::vector<Seen> got = received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].code, TC_W_XDISPLAY);
  // sz, then the compressed row, column, length and the two further words
  // (two bytes each at this size).
  EXPECT_EQ(got[0].payload, cat({sz("HELLO"), be16(5), be16(10), be16(5), be16(0), be16(0)}));
  EXPECT_EQ(row(), 5);
  EXPECT_EQ(col(), 15);
  // Reaching the window's width moves to the next line.
  Athinapp_w_xdisplay("x", 7, 79, 1, 0, 0);
  EXPECT_EQ(row(), 8);
  EXPECT_EQ(col(), 0);
}

TEST_F(ThinScreen, CursorRulesOfPutchAndPuts) {
  struct Case {
    const char *what;
    bool wrap;
    int code, r, c;
    int want_r, want_c;
  };
  const Case cases[] = {
      {"A in the last column, WRAP off", false, 'A', 3, 79, 3, 80},
      {"A in the last column, WRAP on", true, 'A', 3, 79, 4, 0},
      {"A in the last column of the last row, WRAP on", true, 'A', 24, 79, 24, 0},
      {"backspace at column 0, WRAP on", true, 8, 3, 0, 2, 79},
      {"backspace at column 0, WRAP off", false, 8, 3, 0, 3, 0},
      {"tab", true, 9, 3, 5, 3, 5},
      {"carriage return", true, 13, 3, 5, 3, 0},
      {"line feed on the last row", true, 10, 24, 5, 24, 0},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    ACSetValueBool("WRAP", 0, k.wrap);
    cursor(k.r, k.c);
    Athinapp_w_putch(k.code);
    EXPECT_EQ(row(), k.want_r);
    EXPECT_EQ(col(), k.want_c);
  }
  ACSetValueBool("WRAP", 0, 0);
  cursor(2, 70);
  Athinapp_w_puts("0123456789");  // reaches the width: next row even with WRAP off
  EXPECT_EQ(row(), 3);
  EXPECT_EQ(col(), 0);
  std::vector<Seen> got = received();
  ASSERT_EQ(got.size(), sizeof cases / sizeof cases[0] + 1);
  EXPECT_EQ(got[0].code, TC_W_PUTCH);
  EXPECT_EQ(got[0].payload, be32('A'));
  EXPECT_EQ(got.back().code, TC_W_PUTS);
}

TEST_F(ThinScreen, AnUnknownCursorIsAskedOnlyWhenARowOrColumnIsMissing) {
  thin::reset_state();  // a new connection: the cursor is not known
  answer(TC_W_HERE, 0, cat({be16(7), be16(3)}));
  ASSERT_EQ(Athinapp_w_xdisplay("abc", -1, 4, 3, 0, 0), 1);
  std::vector<Seen> got = received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].code, TC_W_HERE);
  EXPECT_EQ(row(), 7);  // asked, not advanced
  EXPECT_EQ(col(), 3);
}

TEST_F(ThinScreen, FormsThatSendNothingOrAnswerLocally) {
  const int32_t version = g_nClientVersion;
  g_nClientVersion = 80;
  EXPECT_EQ(Athinapp_w_setcolor(5), 0);
  EXPECT_EQ(Athinapp_w_palette(1, nullptr), 2);
  EXPECT_EQ(Athinapp_w_palette(3, nullptr), -1);
  EXPECT_EQ(Athinapp_w_palette(99, nullptr), 0);
  EXPECT_TRUE(received().empty());
  g_nClientVersion = 81;
  EXPECT_EQ(Athinapp_w_setcolor(5), 1);
  g_nClientVersion = version;
  std::vector<Seen> got = received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].code, TC_W_SETCOLOR);
  EXPECT_EQ(got[0].payload, be32(5));
}

TEST_F(ThinScreen, RepliesAreUnpackedOrLeaveTheOutputsAlone) {
  int words[2] = {-1, -1};
  answer(TC_W_SYSTEMSIZE, 0, cat({be32(11), be32(22)}));
  ASSERT_EQ(Athinapp_w_systemsize(1, 0, words), 1);
  EXPECT_EQ(words[0], 22);  // swapped
  EXPECT_EQ(words[1], 11);
  answer(TC_W_SYSTEMSIZE, 0, be32(1));  // short: refused
  EXPECT_EQ(Athinapp_w_systemsize(1, 0, words), 0);
  EXPECT_EQ(words[0], 22);

  char buffer[4] = {'q', 'q', 'q', 'q'};
  answer(TC_W_READ, 0, cat({sz("ABCDEFG"), be32(9)}));
  EXPECT_EQ(Athinapp_w_read(0, 0, 4, buffer), 9);
  EXPECT_EQ(std::string(buffer, 4), "ABCD");  // never past the length

  unsigned char colour[4] = {2, 0, 0, 0};
  answer(TC_W_PALETTE, 3, cat({{10, 20, 30}, be32(1)}));
  EXPECT_EQ(Athinapp_w_palette(3, colour), 1);
  EXPECT_EQ(colour[1], 10);
  EXPECT_EQ(colour[3], 30);
}

TEST_F(ThinScreen, AWindowRecordForAHandleThatIsNoCanvasMovesOnlyTheCursor) {
  const WIND before = *Aui_w_wind();
  WIND w{};
  w.lines = 3;
  w.columns = 9;
  Bytes message = cat({be32(12345), be16(4), be16(6)});
  unsigned char packed[64];
  unsigned char *p = packed;
  ASSERT_EQ(Athin_pack_wind(&p, packed + sizeof packed, &w), 1);
  message.insert(message.end(), packed, p);
  Athinapp_dispatch_request(TC_W_WIND, 0, 0, 0, message.data(), static_cast<int32_t>(message.size()));
  EXPECT_EQ(row(), 4);
  EXPECT_EQ(col(), 6);
  EXPECT_EQ(memcmp(Aui_w_wind(), &before, sizeof before), 0);
}

TEST_F(ThinScreen, BeginAcceptSendsTheFieldAndBoundsTheReply) {
  WCONTEXT context{};
  *Aui_WpContext() = &context;
  ACSetValueBool("AUTO_PROMPT", 0, 0);
  char data[11] = "preset";
  const std::string long_text(400, 'z');
  answer(TC_W_BEGIN_ACCEPT, 0, cat({be32(1), sz(long_text), be16(3)}));
  EXPECT_EQ(Athinapp_w_begin_accept(data, 2, 3, 10, 0, 0, 0, 0), 1);
  EXPECT_EQ(std::string(data), std::string(10, 'z'));
  EXPECT_EQ(*Aui_w_out_cursor(), 3);
  EXPECT_EQ(context.accept_state, 1);
  std::vector<Seen> got = received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].code, TC_W_BEGIN_ACCEPT);
  // AUTO_PROMPT off and neither 0x80 nor 0x800: the destination goes empty.
  ASSERT_GE(got[0].payload.size(), 3u);
  EXPECT_EQ(Bytes(got[0].payload.begin(), got[0].payload.begin() + 3), sz(""));

  // Flag 0x100 with a size of 0 sends nothing.
  *Aui_w_out_cursor() = 9;
  EXPECT_EQ(Athinapp_w_begin_accept(data, 0, 0, 0, 0x100, 0, 0, 0), 0);
  EXPECT_EQ(*Aui_w_out_cursor(), 0);
  EXPECT_TRUE(received().empty());
  *Aui_WpContext() = nullptr;
}

// A termination report: code, flag, travel key, four flags, output cursor,
// row, column, terminate method, mouse, termination part.
Bytes report(int code, const Bytes &part) {
  return cat({be32(code), {1}, be16(0), {0, 0, 0, 1}, be16(2), be16(5), be16(12), {0}, no_mouse(), part});
}

TEST_F(ThinScreen, ATerminationReportEndsTheInputStepInsideTheField) {
  WCONTEXT context{};
  *Aui_WpContext() = &context;
  ACSetValueBool("AUTO_PROMPT", 0, 1);
  char data[11] = "";
  answer(TC_W_BEGIN_ACCEPT, 0, cat({be32(0), be16(0), be16(0)}));
  Athinapp_w_begin_accept(data, 5, 12, 10, 0, 0, 0, 0);
  received();
  // Kind 1 with a 400-byte text: the field's room bounds it.
  send_peer(TC_TERMINATION_STATUS, 0, 0, 0, report(13, cat({{1}, sz(std::string(400, 'k'))})));
  WINPUT_RESULT r{0, 0};
  int rounds = 0;
  while (Athinapp_w_process_input(1, &r, -1) && ++rounds < 5) {
  }
  EXPECT_EQ(r.code, 13);
  EXPECT_EQ(std::string(data), std::string(10, 'k'));
  EXPECT_EQ(*Aui_w_data_entered(), 1);
  EXPECT_EQ(row(), 5);
  EXPECT_EQ(col(), 12);
  // The next step first tells the display host to go on.
  EXPECT_EQ(Athinapp_w_process_input(0, &r, -1), 1);
  std::vector<Seen> got = received();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0].code, TC_W_PROCESS_INPUT);
  *Aui_WpContext() = nullptr;
}

TEST_F(ThinScreen, ATimeOutOfFiftyReturnsAfterHalfASecond) {
  WINPUT_RESULT r{0, 0};
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Athinapp_w_process_input(1, &r, 50), 1);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(ms, 450);
  EXPECT_LT(ms, 3000);
}

TEST_F(ThinScreen, KeyAvailabilityIsAskedOnceUntilAKeyIsRead) {
  EXPECT_EQ(Athinapp_w_key_avail(), 0);
  EXPECT_EQ(Athinapp_w_key_avail(), 0);
  send_peer(TC_KEY_AVAIL, 0, 0, 0, {});
  EXPECT_EQ(Athinapp_w_key_avail(), 1);
  int wants = 0;
  for (const Seen &s : received()) wants += s.code == TC_WANT_KEY_AVAIL;
  EXPECT_EQ(wants, 1);
  // Reading a key clears both.
  answer(TC_W_GETC, 0, cat({be32('a'), no_mouse()}));
  EXPECT_EQ(Athinapp_w_getc(), 'a');
  EXPECT_EQ(Athinapp_w_key_avail(), 0);
  wants = 0;
  for (const Seen &s : received()) wants += s.code == TC_WANT_KEY_AVAIL;
  EXPECT_EQ(wants, 1);
}

TEST_F(ThinScreen, KeyboardBufferRecordingWritesExactlyTheKeysReceived) {
  char dir[] = "/tmp/thinkeysXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string file = std::string(dir) + "/keys";
  auto contents = [&] {
    std::string s;
    FILE *f = fopen(file.c_str(), "rb");
    if (!f) return s;
    char b[256];
    size_t n;
    while ((n = fread(b, 1, sizeof b, f)) > 0) s.append(b, n);
    fclose(f);
    return s;
  };
  ASSERT_EQ(Athinapp_w_keybuf(7, file.c_str(), 0), 1);
  answer(TC_W_KEYBUF, 5, cat({be32(3), {'a', 'b', 'c'}}));
  EXPECT_EQ(Athinapp_w_keybuf(5, nullptr, 0), 3);
  EXPECT_EQ(contents(), "abc");
  // Adding keeps what the file held.
  ASSERT_EQ(Athinapp_w_keybuf(8, file.c_str(), 0), 1);
  answer(TC_W_KEYBUF, 5, cat({be32(2), {'d', 'e'}}));
  EXPECT_EQ(Athinapp_w_keybuf(5, nullptr, 0), 2);
  EXPECT_EQ(contents(), "abcde");
  // A count above what came, into a memory recording of 4 bytes.
  char memory[8] = "-------";
  ASSERT_EQ(Athinapp_w_keybuf(4, memory, 4), 1);
  answer(TC_W_KEYBUF, 5, cat({be32(1000), {'v', 'w', 'x', 'y', 'z'}}));
  EXPECT_EQ(Athinapp_w_keybuf(5, nullptr, 0), 5);
  EXPECT_EQ(std::string(memory), "vwxy---");
  // A line of played-back keys ends inside the caller's size.
  char line[4] = "";
  answer(TC_W_KEYBUF, 14, {'1', '2', '3', '4', '5', '6'});
  EXPECT_EQ(Athinapp_w_keybuf(14, line, 4), 0);
  EXPECT_STREQ(line, "123");
  answer(TC_W_KEYBUF, 14, {'7', 13});
  EXPECT_EQ(Athinapp_w_keybuf(14, line, 4), 1);
  EXPECT_STREQ(line, "7");
  // A link is never followed to the file it names.
  const std::string link = std::string(dir) + "/link";
  ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
  EXPECT_EQ(Athinapp_w_keybuf(7, link.c_str(), 0), 0);
  unlink(link.c_str());
  unlink(file.c_str());
  rmdir(dir);
}

int g_entry_code = 0;
int entry_procedure(int code) {
  g_entry_code = code;
  return 7;
}

TEST_F(ThinScreen, EntryErrorsAreAnsweredWithAndWithoutAProcedure) {
  const UI_ENTRY_ERR_FUNC saved = *Aui_w_entry_err();
  *Aui_w_entry_err() = entry_procedure;
  Bytes code = be32(42);
  Athinapp_dispatch_request(TC_ENTRY_ERR, 0, 0, 5, code.data(), 4);
  *Aui_w_entry_err() = nullptr;
  testing::internal::CaptureStderr();
  Athinapp_dispatch_request(TC_ENTRY_ERR, 0, 0, 6, code.data(), 4);
  const std::string err = testing::internal::GetCapturedStderr();
  *Aui_w_entry_err() = saved;
  EXPECT_EQ(g_entry_code, 42);
  EXPECT_NE(err.find("!!! Athinapp_entry_err() - w_entry_err is NULL - entry error processing is aborted!"),
            std::string::npos);
  std::vector<Seen> got = received();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].code, TC_ENTRY_ERR);
  EXPECT_EQ(got[0].id, 5);
  EXPECT_EQ(got[0].payload, be32(7));
  EXPECT_EQ(got[1].id, 6);
  EXPECT_EQ(got[1].payload, be32(0));
}

// An event record: type, window, control, id, two data words, the further
// int8 and int32, the insert word and the tag; then mouse and termination.
Bytes event(int type, uint32_t window, uint32_t control, uint32_t tag) {
  return cat({be16(type), be32(window), be32(control), be16(0), be16(0), be32(0), {0}, be32(0), be32(0), be32(tag),
              no_mouse(), {0}});
}

TEST_F(ThinScreen, AnEventForAControlThatIsGoneIsStale) {
  Bytes e = event(4, 1, 999, 3);
  Athinapp_dispatch_request(TC_QUEUE_EVENT, 0, 0, 9, e.data(), static_cast<int32_t>(e.size()));
  std::vector<Seen> got = received();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].code, TC_BEGIN_EVENT);
  EXPECT_EQ(got[1].code, TC_QUEUE_EVENT);
  EXPECT_EQ(got[1].id, 9);
  EXPECT_EQ(got[1].payload, cat({be32(3), be32(0)}));  // action 3, not queued
  WINPUT_RESULT r{0, 0};
  EXPECT_EQ(Athinapp_w_process_input(0, &r, -1), 1);  // nothing ended
}

TEST_F(ThinScreen, APrefetchedValueIsTakenOnce) {
  Bytes v = cat({be32(77), {2}, be16(5), {4, 'a', 'b', 'c'}});
  Athinapp_dispatch_request(TC_PREFETCHED_VALUE, 0, 0, 0, v.data(), static_cast<int32_t>(v.size()));
  char text[8] = "";
  THIN_PREFETCHED value{0, {text, sizeof text}};
  int8_t kind = 0;
  ASSERT_EQ(Athinapp_is_data_prefetched(77, &kind, &value), 1);
  EXPECT_EQ(kind, 2);
  EXPECT_EQ(value.value, 5);
  EXPECT_EQ(std::string(text, static_cast<size_t>(value.text.length)), "abc");
  EXPECT_EQ(Athinapp_is_data_prefetched(77, &kind, &value), 0);
}

TEST_F(ThinScreen, AConfirmationFreesOnlyAPendingHandle) {
  static const AHandleType kType = {8, {0, 0}, 0, nullptr, nullptr};
  const int type = H_declare(&kType);
  ASSERT_GT(type, 0);
  const AHandle kept = HBUILDV(type, 8, nullptr, __FILE__, __LINE__, "test", nullptr);
  const AHandle pending = HBUILDV(type, 8, nullptr, __FILE__, __LINE__, "test", nullptr);
  ASSERT_TRUE(kept && pending);
  Bytes k = be32(kept);
  Athinapp_dispatch_request(TC_W_CONTROL, 165, 0, 0, k.data(), 4);
  Athinapp_dispatch_request(TC_W_CANVAS, 101, 0, 0, k.data(), 4);
  EXPECT_NE(H_get(kept, type), nullptr);  // neither pending nor ours to free

  // A destroyed canvas is hidden and pending until the display host says so.
  ASSERT_EQ(Athinapp_w_canvas(101, reinterpret_cast<void *>(static_cast<uintptr_t>(pending)), nullptr), 1);
  EXPECT_EQ(IsHandleDestructionPending(pending), 1);
  EXPECT_EQ(IsHandleDestructionPending(kept), 0);
  EXPECT_EQ(H_is_hidden(pending), 1);
  Bytes p = be32(pending);
  Athinapp_dispatch_request(TC_W_CANVAS, 101, 0, 0, p.data(), 4);
  EXPECT_EQ(IsHandleDestructionPending(pending), 0);
  EXPECT_EQ(H_get(pending, type), nullptr);
  H_FREE(kept, __FILE__, __LINE__, nullptr);
  H_undeclare(type);
}

TEST_F(ThinScreen, AKeyMapBeforeTheConnectionIsSavedWithItsThreeValues) {
  Athin_set_connection(0, 26);
  const int before = Athin_saved_settings_count();
  EXPECT_EQ(Athinapp_w_map_key(100, 2, 30), 1);
  EXPECT_EQ(Athin_saved_settings_count(), before + 1);
  Athin_set_connection(conn_, 26);
  const void *saved = Athinapp_w_map_keyFunc;
  Athinapp_w_map_keyFunc = reinterpret_cast<void *>(Athinapp_w_map_key);
  Athin_send_saved_config_settings();
  Athinapp_w_map_keyFunc = const_cast<void *>(saved);
  std::vector<Seen> got = received();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back().code, TC_W_MAP_KEY);
  EXPECT_EQ(got.back().payload, cat({be16(100), be16(2), be16(30)}));
}

TEST_F(ThinScreen, ContextOperationsSendTheirData) {
  int32_t argument = 0x41020304;
  struct Case {
    int operation;
    Bytes payload;  // empty with sent false: nothing goes out
    bool sent;
  };
  const Case cases[] = {
      {100, cat({be32(9), be32(argument)}), true},
      {101, be32(9), true},
      {107, cat({be32(9), be32(argument)}), true},
      {109, cat({be32(9), {0x04}}), true},  // the argument's first byte (little-endian here)
      {103, {}, false},
      {1, {}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.operation);
    EXPECT_EQ(Athinapp_w_context(c.operation, 9, &argument), c.sent ? 1 : 0);
    std::vector<Seen> got = received();
    if (!c.sent) {
      EXPECT_TRUE(got.empty());
      continue;
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].code, TC_W_CONTEXT);
    EXPECT_EQ(got[0].method, c.operation);
    EXPECT_EQ(got[0].payload, c.payload);
  }
  // The scroll flag is held back until the next request goes out.
  EXPECT_EQ(Athinapp_w_context(105, 9, &argument), 1);
  EXPECT_EQ(Athinapp_w_context(101, 9, nullptr), 1);
  std::vector<Seen> got = received();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].method, 105);
  EXPECT_EQ(got[0].payload, cat({be32(9), be32(argument)}));
  EXPECT_EQ(got[1].method, 101);
}

TEST_F(ThinScreen, WindowsAndClearsMakeTheCursorKnownAtTheOrigin) {
  thin::reset_state();
  cursor(5, 5);
  thin::reset_state();
  EXPECT_EQ(Athinapp_w_window_h(7, 1, 2, 3, 4, 5, 6), 1);
  EXPECT_EQ(row(), 0);
  EXPECT_EQ(col(), 0);
  // Known now: a DISPLAY without a row is not asked about.
  Athinapp_w_xdisplay("a", -1, -1, 1, 0, 0);
  std::vector<Seen> got = received();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].code, TC_W_WINDOW_H);
  EXPECT_EQ(Bytes(got[0].payload.begin(), got[0].payload.begin() + 28),
            cat({be32(7), be32(1), be32(2), be32(3), be32(4), be32(5), be32(6)}));
  EXPECT_EQ(got[1].code, TC_W_XDISPLAY);
  cursor(9, 9);
  Athinapp_w_clear(0);
  EXPECT_EQ(row(), 0);
  EXPECT_EQ(col(), 0);
}

TEST_F(ThinScreen, AKeyWithAFunctionByteIsNotTranslated) {
  answer(TC_W_GETC, 0, cat({be32(0x0105), no_mouse()}));
  EXPECT_EQ(Athinapp_w_getc(), 0x0105);
  answer(TC_W_GETC, 0, be16(1));  // cut short: no key
  EXPECT_EQ(Athinapp_w_getc(), 0);
}

TEST_F(ThinScreen, AControlTerminationFillsTheTerminationRecord) {
  WTERMINATE saved = *Aui_Wterminate();
  Aui_Wterminate()->text = nullptr;
  const std::string value(300, 'v');
  Bytes part = cat({{2}, be32(55), {1}, be32(-4)});
  part.push_back(255);  // the long text form: 255, then the length and one
  Bytes n = be32(static_cast<int64_t>(value.size()) + 1);
  part.insert(part.end(), n.begin(), n.end());
  part.insert(part.end(), value.begin(), value.end());
  send_peer(TC_TERMINATION_STATUS, 0, 0, 0, report(99, part));
  WINPUT_RESULT r{0, 0};
  EXPECT_EQ(Athinapp_w_process_input(1, &r, -1), 0);
  EXPECT_EQ(r.code, 99);
  const WTERMINATE *t = Aui_Wterminate();
  EXPECT_EQ(t->control, 55u);
  EXPECT_EQ(t->kept, 1);
  EXPECT_EQ(t->value, -4);
  ASSERT_NE(t->text, nullptr);
  EXPECT_EQ(strlen(t->text), 255u);  // the 256-byte buffer holds it cut
  *Aui_Wterminate() = saved;
}

TEST_F(ThinScreen, ATerminationKeptForTheDebuggerComesBack) {
  send_peer(TC_TERMINATION_STATUS, 0, 0, 0, report(13, {0}));
  EXPECT_EQ(Athin_process_all_socket_requests() >= 0, true);
  EXPECT_EQ(Athinapp_save_termination(1), 0);
  WINPUT_RESULT r{0, 0};
  EXPECT_EQ(Athinapp_w_process_input(0, &r, -1), 1);  // nothing waits meanwhile
  EXPECT_EQ(Athinapp_save_termination(0), 1);
  ACSetValueBool("ECN_2302", 0, 1);
  EXPECT_EQ(Athinapp_w_input_avail(0), 1);
  EXPECT_EQ(Athinapp_w_process_input(0, &r, -1), 0);
  EXPECT_EQ(r.code, 13);
}

}  // namespace
