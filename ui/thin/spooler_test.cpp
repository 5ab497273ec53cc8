// The printers of the display host's machine against a peer on a socket
// pair: the printer routine's codes with their payloads and answers, the
// bounds of what answers fill, the pending advance, and the spooler file
// system's jobs with ADVANCING, channels and the kept job.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "kelmo/config.h"
#include "kelmo/statusw.h"
#include "ui/internal/standin.h"
#include "ui/thin/internal/spooler.h"
#include "ui/thin/thintesting.h"
#include "zakterm/standin.h"
#include "zakterm/thinclient.h"
#include "zakterm/thinnames.h"
#include "zakterm/uivars.h"
#include "zakterm/wspl.h"

namespace {

using thintest::be16;
using thintest::be32;
using thintest::Bytes;
using thintest::cat;
using thintest::Seen;

Bytes bytes(const std::string &s) { return Bytes(s.begin(), s.end()); }
Bytes block(const std::string &s) { return cat({be32(static_cast<int64_t>(s.size())), bytes(s)}); }

class ThinSpooler : public thintest::DispatcherFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(start_dispatcher());
    saved_host_ = *Aui_w_application_host();
    *Aui_w_application_host() = 1;
    thin::forget_spooler();
    thin::forget_kept_job();
    ACSetValueRaw("COBLPFORM", 0, "");
  }
  void TearDown() override {
    *Aui_w_application_host() = saved_host_;
    ACSetValueRaw("COBLPFORM", 0, nullptr);
    thin::forget_spooler();
    thin::forget_kept_job();
    stop_dispatcher();
  }
  std::vector<Seen> printer() {
    std::vector<Seen> out;
    for (Seen &s : received())
      if (s.code == TC_SPOOLER || s.code == TC_SPOOLER2) out.push_back(s);
    return out;
  }
  // The job answer of WINPRINT_OPEN_PRINTER: job, errors, device.
  void answer_open(int job) { answer(TC_SPOOLER2, 101, cat({be32(job), be32(0), be32(0), be32(77)})); }
  unsigned char saved_host_ = 0;
};

// Codes, their message and method, their payload and what the answer
// leaves; payloads written from the code table by hand.
TEST_F(ThinSpooler, EachCodeSendsItsPayloadAndTakesItsAnswer) {
  struct Case {
    const char *what;
    int code;
    int64_t number;
    Bytes record;  // the caller's record (empty: none)
    Bytes answer;  // empty: no answer expected
    int message;
    Bytes payload;
    int result;
    Bytes after;  // the record afterwards (empty: not checked)
  };
  const Case kCases[] = {
      {"supported", 1, 0, {}, be32(1), TC_SPOOLER, {}, 1, {}},
      {"standard font", 3, 0, {5}, {}, TC_SPOOLER, {5}, 1, {}},
      {"standard font 0 is refused", 3, 0, {0}, {}, 0, {}, -1, {}},
      {"page layout", 4, 0, {0, 0, 0, 0}, cat({be32(1), be32(0), be32(0), be16(66), be16(80)}), TC_SPOOLER, {}, 1,
       {66, 0, 80, 0}},
      {"page layout needs its record", 4, 0, {}, {}, 0, {}, -1, {}},
      {"lines per page", 9, 0, {60, 0}, cat({be32(1), be32(0), be32(0)}), TC_SPOOLER, be16(60), 1, {}},
      {"negative lines per page", 9, 0, {0xFF, 0xFF}, {}, 0, {}, -1, {}},
      {"capabilities", 10, 0, {0}, cat({be32(1), {9}}), TC_SPOOLER, {}, 1, {9}},
      {"data columns", 18, 12, {}, {}, TC_SPOOLER, be32(12), 1, {}},
      {"clear data columns", 19, 0, {}, {}, TC_SPOOLER, {}, 1, {}},
      {"text colour", 31, 0, {1, 2, 3, 4}, cat({be32(1), be32(0), be32(0)}), TC_SPOOLER, {4, 3, 2, 1}, 1, {}},
      {"open printer", 101, 1, {}, cat({be32(3), be32(0), be32(0), be32(55)}), TC_SPOOLER2, be32(1), 3, {}},
      {"settings are not supported", 6, 0, {}, {}, 0, {}, 0, {}},
      {"unknown code", 77, 0, {}, {}, 0, {}, 0, {}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    if (!c.answer.empty()) answer(c.message, c.code, c.answer);
    Bytes record = c.record;
    const int r = Awin_spooler(c.code, c.number, static_cast<int64_t>(record.size()),
                               record.empty() ? nullptr : record.data());
    EXPECT_EQ(r, c.result);
    std::vector<Seen> got = printer();
    if (!c.message) {
      EXPECT_TRUE(got.empty());
      continue;
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].code, c.message);
    EXPECT_EQ(got[0].method, c.code);
    EXPECT_EQ(got[0].payload, c.payload);
    if (!c.after.empty()) {
      EXPECT_EQ(record, c.after);
    }
  }
  EXPECT_EQ(*Aui_w_hZakSpoolerDC(), 55);
}

TEST_F(ThinSpooler, AnswersCarryTheFileAndSystemErrors) {
  answer(TC_SPOOLER, 27, cat({be32(0), be32(30), be32(5)}));
  *Astdlib_f_errno() = 0;
  EXPECT_EQ(Awin_spooler(27, 0, 0, nullptr), 0);
  EXPECT_EQ(*Astdlib_f_errno(), 30);
  EXPECT_EQ(*Astdlib_f_int_errno(), 5);
}

// The display host's counts and lengths never reach past the caller's
// record: names stop at their 80 bytes, media lists at their places, the
// job's text and the preferred printer at the record's size.
TEST_F(ThinSpooler, AnswersStayInsideTheCallersRecord) {
  {
    SCOPED_TRACE("printer names");
    std::vector<unsigned char> r(258 + 16, 0xEE);
    answer(TC_SPOOLER, 14, cat({be32(1), block(std::string(100, 'A')), block("lp2"), block(""), be32(9),
                                 be16(1), be16(2), be16(3), be16(4), be16(5), be16(6), be16(7)}));
    EXPECT_EQ(Awin_spooler(14, 0, 258, r.data()), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(&r[0]), 80), std::string(80, 'A'));
    EXPECT_STREQ(reinterpret_cast<char *>(&r[80]), "lp2");
    EXPECT_EQ(r[160], 0);
    for (size_t i = 258; i < r.size(); ++i) ASSERT_EQ(r[i], 0xEE) << i;
    printer();
  }
  {
    SCOPED_TRACE("media lists");
    std::vector<unsigned char> r(300 + 16, 0xEE);
    Bytes a;
    for (int i = 0; i < 100; ++i) a = cat({a, be16(i)});
    answer(TC_SPOOLER, 33, cat({be32(1), be16(100), be16(100), a, a}));
    EXPECT_EQ(Awin_spooler(33, 0, 300, r.data()), 1);
    int16_t first_b = 0;
    memcpy(&first_b, &r[246], 2);
    EXPECT_EQ(first_b, 0);  // A's list stopped before B's place
    int16_t last_b = 0;
    memcpy(&last_b, &r[298], 2);
    EXPECT_EQ(last_b, 26);
    for (size_t i = 300; i < r.size(); ++i) ASSERT_EQ(r[i], 0xEE) << i;
    printer();
  }
  {
    SCOPED_TRACE("job status");
    std::vector<unsigned char> r(120 + 16, 0xEE);
    answer(TC_SPOOLER, 34,
           cat({be32(1), be32(1), be32(2), be32(3), be32(4), be32(5), block(std::string(500, 'J'))}));
    EXPECT_EQ(Awin_spooler(34, 0, 120, r.data()), 1);
    EXPECT_EQ(r[119], 'J');
    for (size_t i = 120; i < r.size(); ++i) ASSERT_EQ(r[i], 0xEE) << i;
    printer();
  }
  {
    SCOPED_TRACE("preferred printer");
    char text[16 + 8];
    memset(text, 'X', sizeof text);
    strcpy(text, "lp");
    answer(TC_SPOOLER2, 105, cat({be32(1), be32(40), bytes(std::string(40, 'P'))}));
    EXPECT_EQ(Awin_spooler(105, 0, 16, text), 1);
    EXPECT_EQ(std::string(text), std::string(15, 'P'));
    for (size_t i = 16; i < sizeof text; ++i) ASSERT_EQ(text[i], 'X') << i;
    std::vector<Seen> got = printer();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].payload, block("lp"));
  }
}

TEST_F(ThinSpooler, NotAnApplicationHostSendsNothing) {
  *Aui_w_application_host() = 0;
  EXPECT_EQ(Awin_spooler(1, 0, 0, nullptr), 0);
  EXPECT_EQ(Ws_dispatch.s_open("SPOOLER", 1, 0, 0, 0, 0, 0, 0), nullptr);
  EXPECT_TRUE(printer().empty());
}

// A record goes in the bytes form while it and its three words fit the
// fixed buffer, in the text-value form beyond; both carry the pending
// advance, which is then cleared.
TEST_F(ThinSpooler, WritesCarryThePendingAdvanceInTheirForm) {
  for (int n : {14456, 14457}) {
    SCOPED_TRACE(n);
    std::string data(static_cast<size_t>(n), 'r');
    EXPECT_EQ(Awin_spooler(103, 4, -1, nullptr), 1);
    EXPECT_EQ(Awin_spooler(104, 4, n, data.data()), n);
    EXPECT_EQ(thin::pending_advance(), 0);
    std::vector<Seen> got = printer();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].method, 104);
    const Bytes head = cat({be32(n == 14456 ? 0 : 1), be32(-1), be32(4)});
    ASSERT_GT(got[0].payload.size(), head.size());
    EXPECT_EQ(Bytes(got[0].payload.begin(), got[0].payload.begin() + 12), head);
    const size_t form = n == 14456 ? 4 : 5;  // the length word, the text value's length
    EXPECT_EQ(got[0].payload.size(), 12 + form + static_cast<size_t>(n));
  }
}

// A record that cannot be queued is not a success: WRITE then fails.
TEST_F(ThinSpooler, AWriteThatCannotBeQueuedFails) {
  Athin_set_connection(0, 26);
  char data[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(Awin_spooler(104, 1, 4, data), -1);
  Athin_set_connection(conn_, 26);
  answer_open(2);
  void *f = Ws_dispatch.s_open("SPOOLER", 1, 0, 0, 0, 0, 0, 0);
  ASSERT_NE(f, nullptr);
  Athin_set_connection(0, 26);
  EXPECT_EQ(Ws_dispatch.s_write(f, data, 4, 1), 0);
  EXPECT_EQ(*Astdlib_f_errno(), 1);
  Athin_set_connection(conn_, 26);
  Ws_dispatch.s_close(f, 1);
}

// One job: SPOOLER-DIRECT opens with 101 and 1; two WRITE AFTER 1 send two
// records each carrying its advance and no advance message; channel 2 of
// COBLPFORM "1:10::66" on line 12 sends a page and then -9.
TEST_F(ThinSpooler, AJobAdvancesByLinesPagesAndChannels) {
  ACSetValueRaw("COBLPFORM", 0, "1:10::66");
  answer_open(7);
  void *f = Ws_dispatch.s_open("spooler-direct", 1, 0, 0, 0, 0, 0, 0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(*Astdlib_f_errno(), 0);
  std::vector<Seen> got = printer();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].code, TC_SPOOLER2);
  EXPECT_EQ(got[0].method, 101);
  EXPECT_EQ(got[0].payload, be32(1));

  char line[3] = {'a', 'b', 'c'};
  EXPECT_EQ(Ws_dispatch.s_write(f, line, 3, 1), 1);
  EXPECT_EQ(Ws_dispatch.s_write(f, line, 3, 1), 1);
  got = printer();
  ASSERT_EQ(got.size(), 2u);
  for (const Seen &s : got) {
    EXPECT_EQ(s.method, 104);
    EXPECT_EQ(s.payload, cat({be32(0), be32(1), be32(7), be32(3), {'a', 'b', 'c'}}));
  }
  // Line 3 now; nine more lines reach 12, then channel 2 (line 10).
  EXPECT_EQ(Ws_dispatch.s_write(f, line, 0, 9), 1);
  EXPECT_EQ(Ws_dispatch.s_write(f, line, 3, 10002), 1);
  got = printer();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].method, 103);
  EXPECT_EQ(got[0].payload, cat({be32(7), be32(9)}));
  EXPECT_EQ(got[1].method, 103);
  EXPECT_EQ(got[1].payload, cat({be32(7), be32(10000)}));
  EXPECT_EQ(got[2].method, 104);
  EXPECT_EQ(got[2].payload, cat({be32(0), be32(-9), be32(7), be32(3), {'a', 'b', 'c'}}));
  // Channel 2 again on line 10: no move; channel 5 (no field) is line 1.
  EXPECT_EQ(Ws_dispatch.s_write(f, line, 3, 10002), 1);
  EXPECT_EQ(Ws_dispatch.s_write(f, line, 3, 10005), 1);
  EXPECT_EQ(Ws_dispatch.s_write(f, line, 3, 10004), 1);
  got = printer();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].payload, cat({be32(0), be32(0), be32(7), be32(3), {'a', 'b', 'c'}}));
  EXPECT_EQ(got[1].payload, cat({be32(7), be32(10000)}));  // 10 > 1: a page first
  EXPECT_EQ(got[2].payload, cat({be32(0), be32(0), be32(7), be32(3), {'a', 'b', 'c'}}));
  EXPECT_EQ(got[3].payload, cat({be32(0), be32(-65), be32(7), be32(3), {'a', 'b', 'c'}}));  // 1 to 66
  EXPECT_EQ(Ws_dispatch.s_close(f, 0), 1);
  got = printer();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].method, 102);
  EXPECT_EQ(got[0].payload, cat({be32(0), be32(7)}));
}

// Every channel of COBLPFORM "1:10::66" from the first line of a new job:
// channels 1 and 3 (an empty field) and 5 to 12 (no field) are line 1, 2 is
// line 10 and 4 is line 66; a code past the twelve channels is a page. The
// move travels with the record it comes before.
TEST_F(ThinSpooler, EachChannelOfTheFormIsItsLine) {
  ACSetValueRaw("COBLPFORM", 0, "1:10::66");
  struct Case {
    int advancing;
    int32_t carried;
  };
  const Case kCases[] = {{10001, 0}, {10002, -9}, {10003, 0},  {10004, -65}, {10005, 0},     {10006, 0},
                         {10007, 0}, {10008, 0},  {10009, 0},  {10010, 0},   {10011, 0},     {10012, 0},
                         {-10002, -9}, {10013, -10000}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.advancing);
    answer_open(3);
    void *f = Ws_dispatch.s_open("SPOOLER", 1, 0, 0, 0, 0, 0, 0);
    ASSERT_NE(f, nullptr);
    printer();
    char line[2] = {'o', 'k'};
    EXPECT_EQ(Ws_dispatch.s_write(f, line, 2, c.advancing), 1);
    const std::vector<Seen> got = printer();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].method, 104);
    EXPECT_EQ(got[0].payload, cat({be32(0), be32(c.carried), be32(3), be32(2), {'o', 'k'}}));
    EXPECT_EQ(Ws_dispatch.s_close(f, 0), 1);
    printer();
  }
}

TEST_F(ThinSpooler, AKeptJobIsReusedWithoutAMessage) {
  answer_open(9);
  void *f = Ws_dispatch.s_open("SPOOLER", 1, 0, 0, 0, 0, 0, 0);
  ASSERT_NE(f, nullptr);
  printer();
  EXPECT_EQ(Ws_dispatch.s_close(f, 1), 1);
  void *g = Ws_dispatch.s_open("SPOOLER", 1, 0, 0, 0, 0, 0, 1);
  ASSERT_NE(g, nullptr);
  EXPECT_TRUE(printer().empty());
  char line[1] = {'x'};
  EXPECT_EQ(Ws_dispatch.s_write(g, line, 1, 32767), 1);
  std::vector<Seen> got = printer();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].payload, cat({be32(0), be32(32767), be32(9), be32(1), {'x'}}));
  // The kept job is gone: the next open asks the display host again.
  EXPECT_EQ(Ws_dispatch.s_close(g, 0), 1);
  printer();
  answer(TC_SPOOLER2, 101, cat({be32(0), be32(0), be32(0), be32(0)}));
  *Astdlib_f_errno() = 0;
  EXPECT_EQ(Ws_dispatch.s_open("SPOOLER", 1, 0, 0, 0, 0, 0, 1), nullptr);
  EXPECT_EQ(*Astdlib_f_errno(), 1);
}

}  // namespace
