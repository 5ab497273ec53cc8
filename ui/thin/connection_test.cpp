// The connection layer against a peer on the other end of a socket pair:
// the handshake's refusals and the Java client, the saved settings and
// their replay, the dispatcher's own requests, the start's remote forms, the
// character map file and the trace line of a form not built.
#include "zakterm/thinconn.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "kelmo/ags.h"
#include "kelmo/alloc.h"
#include "kelmo/astring.h"
#include "kelmo/config.h"
#include "zakterm/standin.h"
#include "zakterm/thinnames.h"
#include "ui/thin/thintesting.h"
#include "zakterm/thinpack.h"
#include "zakterm/thinqueue.h"
#include "zakterm/thinsettings.h"
#include "zakterm/thintrace.h"
#include "zakterm/uivars.h"

namespace {

using thintest::Bytes;
using thintest::Seen;

// A text as sz: its length with the zero, the bytes, the zero.
Bytes sz_of(const std::string &s) {
  Bytes b(s.size() + 3, 0);
  // The length goes out high byte first and counts the closing zero, which the zero-filled buffer
  // already supplies. "anna" gives 0 5 a n n a 0, seven bytes in all; an empty text still takes
  // three bytes, 0 1 0.
  b[0] = static_cast<unsigned char>((s.size() + 1) >> 8);
  b[1] = static_cast<unsigned char>(s.size() + 1);
  if (!s.empty()) memcpy(b.data() + 2, s.data(), s.size());
  return b;
}

Bytes with_user(Bytes v, const std::string &user) {
  const Bytes s = sz_of(user);
  v.insert(v.end(), s.begin(), s.end());
  return v;
}

// Each test gets a fresh socket pair with an empty queue. The test writes the display host's bytes
// to the peer end, calls the library on conn_, then looks at what arrived at the peer.
class ThinConnection : public thintest::PeerFixture {
 protected:
  // Each test runs in a directory of its own, where trace lines may land.
  void SetUp() override {
    char tmpl[] = "/tmp/thinconnXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // The old directory is noted before the change, because TearDown has to leave the temporary
    // one again before removing it.
    ASSERT_NE(getcwd(old_, sizeof old_), nullptr);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    // A fatal assertion inside a helper returns from that helper alone; this wrapper makes SetUp
    // stop too when the pair can't be opened.
    ASSERT_NO_FATAL_FAILURE(open_pair());
    Athin_queue_reset();
    Athin_set_response_id(0);
    // Athinapp_quit, which an application host installs as its lost handler, ends in stop_runtime
    // or exit and would take the whole test program down with it.
    Athin_set_lost_handler(nullptr);
  }
  void TearDown() override {
    Athin_queue_reset();
    Athin_set_connection(0, 26);
    // connect() and several tests change this process-wide interval, so each test hands on the
    // same 300.
    Athin_set_check_alive_interval(300);
    close_pair();
    Athin_trace_close();
    // The trace name is relative, so the file has to be removed before the chdir back. It also has
    // to be gone before rmdir, which fails on a directory that still has entries.
    unlink(trace_name().c_str());
    EXPECT_EQ(chdir(old_), 0);
    rmdir(dir_.c_str());
  }
  static std::string trace_name() {
    return std::string(*Aui_w_application_host() ? "app" : "disp") + "." + std::to_string(getpid()) + ".trc";
  }
  // Sets the connection up directly, without the handshake, so nothing has to be answered first.
  // The interval of 0 keeps the idle rule from firing, since athinapp_check_idle lets anything
  // below 1 pass.
  void connect() {
    Athin_set_connection(conn_, 26);
    Athin_set_check_alive_interval(0);
  }
  static Bytes sz(const std::string &s) { return sz_of(s); }
  // Athin_set_socket takes the handle as a pointer's value and casts it back through uintptr_t; it
  // doesn't point at anything.
  void *handle() const { return reinterpret_cast<void *>(static_cast<uintptr_t>(conn_)); }
  std::string dir_;
  char old_[4096] = "";
};

TEST_F(ThinConnection, HandshakesThatAreRefusedLeaveNoSocket) {
  // What the display host answers to the zero byte, then it closes.
  struct Case {
    const char *what;
    Bytes answer;
    const char *refusal;
  };
  // The bytes are kind, version, protocol and trace level. In the first case 2 81 25 0 is read in
  // full and version 81 is traced as 8.1, then protocol 25 fails the test against 26. In the
  // second, one of the three bytes wanted after the kind arrives, so read_bytes returns 1.
  const Case cases[] = {
      {"kind 2 with protocol 25", {2, 81, 25, 0}, "Display host refused: unsupported protocol 25"},
      {"kind 2 with a short answer", {2, 81}, "Display host handshake failed: the answer is short"},
      {"no kind byte at all", {}, "Display host handshake failed: no kind byte was received"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Every case needs an unused pair, so the fixture is taken down and set up by hand. The calls
    // still balance: the framework's own SetUp came before the loop and its TearDown follows the
    // last case.
    TearDown();
    SetUp();
    if (!c.answer.empty()) write_peer(c.answer);
    // Closing just the sending half gives the library an end of stream, so read_bytes stops
    // instead of waiting for more. The peer can still receive the opening byte, which is checked
    // below.
    shutdown(peer_, SHUT_WR);
    EXPECT_EQ(Athin_set_socket(handle()), 0);
    EXPECT_STREQ(Athin_refusal(), c.refusal);
    EXPECT_EQ(Athin_is_socket_ready(), 0);
    EXPECT_EQ(g_hThinSocket, 0u);
    EXPECT_EQ(raw(), Bytes{0});  // the one byte that opens the handshake
  }
}

TEST_F(ThinConnection, TheJavaClientGetsProtocol26WithoutThePacketLayer) {
  const int ecn2425 = ACGetValueBool("ECN_2425", 0), ecn3023 = ACGetValueBool("ECN_3023", 0);
  // Both settings start at 1 so that the zeros checked below can come from nothing but the
  // handshake.
  ACSetValueBool("ECN_2425", 0, 1);
  ACSetValueBool("ECN_3023", 0, 1);
  write_peer({1});
  ASSERT_EQ(Athin_set_socket(handle()), 1);
  EXPECT_STREQ(Athin_refusal(), "");
  EXPECT_EQ(Athin_is_socket_ready(), 1);
  EXPECT_EQ(g_JavaClient, 1);
  EXPECT_EQ(g_nCurrentThinClientProtocol, 26);
  EXPECT_EQ(g_nThinHeaderSize, 11);
  EXPECT_EQ(g_nThinMaxMessageSize, 14464);
  EXPECT_EQ(ACGetValueBool("ECN_2425", 0), 0);
  EXPECT_EQ(ACGetValueBool("ECN_3023", 0), 0);
  ACSetValueBool("ECN_2425", 0, ecn2425);
  ACSetValueBool("ECN_3023", 0, ecn3023);
  // Starting at -1 shows that the 0 was really written by AGS_control. For kind 1 the handshake
  // returns before it reaches AGS_CTL_REMOTE.
  int remote = -1;
  AGS_control(conn_, AGS_CTL_IS_REMOTE, &remote);
  EXPECT_EQ(remote, 0);
  // Athin_set_socket clears this flag only once a kind byte has been read, so a later test that
  // sets up its connection directly would still see 1.
  g_JavaClient = 0;
}

TEST_F(ThinConnection, SettingsBeforeTheConnectionAreReplayedOldestFirst) {
  ASSERT_EQ(Athin_saved_settings_count(), 0);
  Athin_send_saved_config_settings();  // no list: nothing at all
  connect();
  EXPECT_TRUE(received().empty());
  Athin_set_connection(0, 26);

  // Longer than the 14464 that g_nThinMaxMessageSize holds under protocol 26, yet its length with
  // the zero, 20001, still fits the two length bytes.
  const std::string big(20000, 'x');
  AHandle text = ASTRINGNew("raw value", 0, __FILE__, __LINE__, nullptr);
  ASSERT_NE(text, 0u);
  ASSERT_TRUE(ASTRINGAppendN(text, big.data(), static_cast<unsigned>(big.size()), __FILE__, __LINE__, nullptr));
  Athinapp_cfg_short("TC_QUIT_MODE", 0, 3, 0);
  // The same name set twice is kept twice: the replay sends 3 and then 5, and both belong to the
  // count of 8.
  Athinapp_cfg_short("TC_QUIT_MODE", 0, 5, 0);
  Athinapp_cfg_bool("SCROLL", 0, 1, 0);
  Athinapp_cfg_tinyint("CURSOR_MODE", 0, -2, 0);
  Athinapp_cfg_byte("FILL", 0, 200, 0);
  Athinapp_cfg_raw("TITLE_TEXT", text, 0, 0);
  Athinapp_cfg_short("TC_CHECK_ALIVE_INTERVAL_X", 0, 7, 0);
  Athinapp_cfg_short("TC_CHECK_ALIVE_INTERVAL", 0, 60, 0);
  // The string is gone before the replay, so the saved entry must not depend on the caller's
  // handle.
  ASTRINGDelete(text, __FILE__, __LINE__);
  EXPECT_EQ(Athin_saved_settings_count(), 8);

  connect();
  Athin_send_saved_config_settings();
  EXPECT_EQ(Athin_saved_settings_count(), 0);
  // connect() has just put the interval at 0, so this 60 comes from the replay itself and not from
  // the earlier call.
  EXPECT_EQ(Athin_get_check_alive_interval(), 60);
  std::vector<Seen> got = received();
  struct Want {
    int code;
    Bytes payload;
  };
  auto with = [](Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const Want want[] = {
      {TC_CFG_SHORT, with(sz("TC_QUIT_MODE"), {0, 3})},
      {TC_CFG_SHORT, with(sz("TC_QUIT_MODE"), {0, 5})},
      {TC_CFG_BOOL, with(sz("SCROLL"), {1})},
      {TC_CFG_TINYINT, with(sz("CURSOR_MODE"), {0xFE})},
      {TC_CFG_BYTE, with(sz("FILL"), {200})},
      {TC_CFG_RAW, with(sz("TITLE_TEXT"), sz(big))},
      {TC_CFG_SHORT, with(sz("TC_CHECK_ALIVE_INTERVAL_X"), {0, 7})},
      {TC_CFG_SHORT, with(sz("TC_CHECK_ALIVE_INTERVAL"), {0, 60})},
  };
  // The loop indexes want by the number received, so the test has to stop here if the two counts
  // differ.
  ASSERT_EQ(got.size(), sizeof want / sizeof want[0]);
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].code, want[i].code);
    EXPECT_EQ(got[i].id, 0);
    EXPECT_EQ(got[i].payload, want[i].payload);
  }

  // Connected, a change goes out at once; only the exact name moves the
  // interval.
  Athinapp_cfg_short("TC_CHECK_ALIVE_INTERVAL_X", 0, 9, 0);
  EXPECT_EQ(Athin_get_check_alive_interval(), 60);
  Athinapp_cfg_short("TC_CHECK_ALIVE_INTERVAL", 0, 45, 0);
  EXPECT_EQ(Athin_get_check_alive_interval(), 45);
  EXPECT_EQ(received().size(), 2u);
  EXPECT_EQ(Athin_saved_settings_count(), 0);
}

TEST_F(ThinConnection, ScreenRequestsAreSavedForTheReplay) {
  EXPECT_EQ(Athin_save_screen_request(TC_W_CLR_TBL, nullptr, 0), 1);
  EXPECT_EQ(Athin_save_screen_request(TC_SET_PICN_FONT, "Courier", 8), 1);
  EXPECT_EQ(Athin_save_screen_request(TC_W_PUTS, "x", 2), 0);  // not a request kept for later
  EXPECT_EQ(Athin_save_screen_request(TC_W_MAP_KEY, nullptr, -1), 0);
  // The two refused calls leave no entry behind.
  EXPECT_EQ(Athin_saved_settings_count(), 2);
  connect();
  Athin_send_saved_config_settings();  // the forms are not registered here: nothing travels
  EXPECT_EQ(Athin_saved_settings_count(), 0);
  EXPECT_TRUE(received().empty());
}

TEST_F(ThinConnection, TheDispatcherTakesTraceLevelAndVersion) {
  const int level = g_nTraceLevel;
  Bytes one{1};
  EXPECT_EQ(Athinapp_dispatch_request(TC_TRACE_LEVEL, 0, 0, 0, one.data(), 1), 1);
  EXPECT_EQ(g_nTraceLevel, 1);
  g_nTraceLevel = level;
  EXPECT_EQ(Athinapp_dispatch_request(TC_TRACE_LEVEL, 0, 0, 0, nullptr, 0), 1);  // short: ignored
  EXPECT_EQ(g_nTraceLevel, level);

  // This points at the live field, so the comparisons in the loop see what the dispatcher has just
  // written. The field is 21 bytes with its zero, which is why forty letters come back as twenty.
  char *user = Aui_w_client_user_id();
  snprintf(user, 21, "%s", "before");
  struct Case {
    const char *what;
    Bytes payload;
    unsigned char version[4];
    const char *user;
  };
  // The order matters, as each case starts from what the one before left. The second has a user
  // length of 0 and keeps "anna"; the last is too short for a version and keeps both 1 2 3 4 and
  // the cut user id.
  const Case cases[] = {
      {"version and user", with_user({6, 1, 0, 2}, "anna"), {6, 1, 0, 2}, "anna"},
      {"no user id", {10, 0, 0, 1, 0, 0}, {10, 0, 0, 1}, "anna"},
      {"a user id longer than its field", with_user({1, 2, 3, 4}, std::string(40, 'u')), {1, 2, 3, 4},
       "uuuuuuuuuuuuuuuuuuuu"},
      {"short: nothing changes", {9, 9}, {1, 2, 3, 4}, "uuuuuuuuuuuuuuuuuuuu"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Bytes p = c.payload;
    EXPECT_EQ(Athinapp_dispatch_request(TC_WIN_VERSION, 0, 0, 0, p.data(), static_cast<int32_t>(p.size())), 1);
    EXPECT_EQ(memcmp(g_winVers, c.version, 4), 0);
    EXPECT_STREQ(user, c.user);
  }
  user[0] = '\0';
  EXPECT_EQ(Athinapp_dispatch_request(999, 0, 0, 0, nullptr, 0), 1);  // unknown: ignored
}

TEST_F(ThinConnection, FlushSendsOnlyForANegativeArgument) {
  connect();
  Athinapp_w_flush(5);
  EXPECT_TRUE(received().empty());
  Athinapp_w_flush(-5);
  std::vector<Seen> got = received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].code, TC_W_FLUSH);
  // The argument travels with its top bit cleared, high byte first: -5 is FFFFFFFB, which becomes
  // 7FFFFFFB.
  EXPECT_EQ(got[0].payload, (Bytes{0x7F, 0xFF, 0xFF, 0xFB}));
}

TEST_F(ThinConnection, TheTerminalIsAskedOnce) {
  connect();
  // Drops any answer kept from an earlier call, so that the first call below really asks.
  Athin_forget_terminal();
  const int16_t height = *Aui_wb_height(), width = *Aui_wb_width();
  // Colour 1, 30 rows, 132 columns, four sizes.
  write_peer(frame(TC_W_TERMINAL, 0, 1, 1, {1, 0, 30, 0, 132, 0, 1, 0, 2, 0, 3, 0, 4}));
  WTERMINAL t{};
  // The answer was written beforehand because one thread plays both ends; nobody could send it
  // while this call waits. After the colour byte its numbers are two bytes each, high byte first,
  // so 0 132 is 132 columns.
  ASSERT_EQ(Athinapp_w_terminal(&t), 1);
  EXPECT_STREQ(t.name, "Windows");
  EXPECT_EQ(t.colour, 1);
  EXPECT_EQ(t.rows, 30);
  EXPECT_EQ(t.columns, 132);
  EXPECT_EQ(t.physical_rows2, 3);
  EXPECT_EQ(t.physical_columns2, 4);
  EXPECT_EQ(t.reverse + t.blink + t.underline + t.intensities + t.graphics + t.wide + t.printer, 5);
  EXPECT_EQ(t.graphical, 1);
  EXPECT_EQ(t.thin_client, 1);
  ASSERT_EQ(received().size(), 1u);

  *Aui_wb_height() = 40;
  *Aui_wb_width() = 100;
  WTERMINAL again{};
  ASSERT_EQ(Athinapp_w_terminal(&again), 1);
  // The received() above took the first request away, so an empty list shows that the second call
  // asked nothing. Rows and columns now follow the local height and width, while the colour is
  // still the one first answered.
  EXPECT_TRUE(received().empty());
  EXPECT_EQ(again.rows, 40);
  EXPECT_EQ(again.columns, 100);
  EXPECT_EQ(again.colour, 1);
  *Aui_wb_height() = height;
  *Aui_wb_width() = width;
  Athin_forget_terminal();
}

TEST_F(ThinConnection, TheIdleRuleQueuesAQuitEventAfterTheInterval) {
  connect();
  Athin_set_check_alive_interval(1);
  EXPECT_EQ(athinapp_check_idle(), 1);  // nothing received yet
  Athin_note_activity();
  EXPECT_EQ(athinapp_check_idle(), 1);  // heard from just now
  // A mode of at least 1 is needed here: with less, athinapp_check_idle calls Athinapp_quit, which
  // ends the process.
  ACSetValueShort("TC_QUIT_MODE", 0, 3);
  // The interval counts seconds and the clock hundredths: 1.1 seconds is about 110, past the limit
  // of 1 * 100.
  usleep(1100 * 1000);
  EXPECT_EQ(athinapp_check_idle(), 0);
  EXPECT_EQ(Athin_idle_fired(), 1);
  EXPECT_EQ(Athin_is_socket_ready(), 0);
  int termination = 0;
  ASSERT_EQ(Athin_take_saved_termination(&termination), 1);
  // The value is -102 if the quit event was handled and the mode, 3, if it was not; either may
  // happen here.
  EXPECT_TRUE(termination == 3 || termination == -102) << termination;
  EXPECT_EQ(Athin_take_saved_termination(&termination), 0);
  EXPECT_EQ(athinapp_check_idle(), 0);  // stays fired
  ACSetValueShort("TC_QUIT_MODE", 0, -1);
  // Even a null socket resets the activity time to 0 before it returns, which takes back the fired
  // state for the tests that follow.
  Athin_set_socket(nullptr);
  EXPECT_EQ(Athin_idle_fired(), 0);
}

// Every form of the screen manager's hook table is built now; the trace
// line a form not built writes is still the library's.
TEST_F(ThinConnection, AFormNotBuiltNamesItself) {
  const int level = g_nTraceLevel;
  // Athin_trace_not_built writes only when the lowest bit of the level is set.
  g_nTraceLevel = 1;
  Athin_trace_not_built("Athinapp_enter_debug");
  g_nTraceLevel = level;
  Athin_trace_close();
  FILE *f = fopen(trace_name().c_str(), "r");
  ASSERT_NE(f, nullptr);
  char line[256] = "";
  ASSERT_NE(fgets(line, sizeof line, f), nullptr);
  fclose(f);
  EXPECT_NE(strstr(line, ": Athinapp_enter_debug: not available yet\n"), nullptr) << line;
}

// A map file's lines and what the first translation makes of them.
TEST(ThinCharacterMap, ParseMapFileReadsPairsOrNothing) {
  char path[] = "/tmp/thinmapXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // Only the name is needed, since each case reopens the file with "w" and so replaces the
  // previous text.
  close(fd);
  struct Case {
    const char *what;
    const char *text;
    bool map;
    int in_from, in_to, out_from, out_to;
  };
  // Octal 0101 and 0301 are 65 and 193, the same pair as 0x41 0xC1. 0x141 loses its ninth bit and
  // becomes 0x41. One corrupt line voids the whole file, even after a good pair.
  const Case cases[] = {
      {"one pair", "0x41 0xC1\n", true, 0x41, 0xC1, 0xC1, 0x41},
      {"comments, blanks and octal", "# map\n\n   \t# more\n  0101 0301\n", true, 0x41, 0xC1, 0xC1, 0x41},
      {"later lines override", "65 66\n65 67\n", true, 65, 67, 67, 65},
      {"only the low eight bits", "0x141 0x1C2\n", true, 0x41, 0xC2, 0xC2, 0x41},
      {"a single number is corrupt", "0x41 0xC1\n65\n", false, 0, 0, 0, 0},
      {"no numbers is corrupt", "abc def\n", false, 0, 0, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    FILE *f = fopen(path, "w");
    ASSERT_NE(f, nullptr);
    fputs(c.text, f);
    fclose(f);
    ACSetValueString("TC_MAP_FILE", 0, path);
    unsigned char *map = ParseMapFile();
    ASSERT_EQ(map != nullptr, c.map);
    if (!map) continue;
    // The map is two tables of 256 bytes in one block, the second holding the way back: for 0x41
    // 0xC1, map[0x41] is 0xC1 and map[256 + 0xC1] is 0x41. A byte that no line names, such as 'z',
    // stands for itself in both.
    EXPECT_EQ(map[c.in_from], c.in_to);
    EXPECT_EQ(map[256 + c.out_from], c.out_to);
    EXPECT_EQ(map['z'], 'z');
    EXPECT_EQ(map[256 + 'z'], 'z');
    // The caller owns the map and has to free it.
    Afree(map, __FILE__, __LINE__, nullptr);
  }
  unlink(path);
  ACSetValueString("TC_MAP_FILE", 0, path);  // gone: no map
  EXPECT_EQ(ParseMapFile(), nullptr);
  ACSetValueString("TC_MAP_FILE", 0, "");
  EXPECT_EQ(ParseMapFile(), nullptr);
}

}  // namespace
