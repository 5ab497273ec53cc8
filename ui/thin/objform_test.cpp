// The object forms against a peer on the other end of a socket pair:
// property calls with their parameter lists and the reply's values, posted
// messages and their capacity, the signal table's form, fired signals and
// object exceptions.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "ui/internal/scrmgr.h"
#include "ui/thin/thintesting.h"
#include "zakterm/operand.h"
#include "zakterm/scrmgr.h"
#include "zakterm/standin.h"
#include "zakterm/thinnames.h"
#include "zakterm/thinpack.h"
#include "zakterm/thinscreen.h"
#include "zakterm/uivars.h"

namespace {

using thintest::be16;
using thintest::be32;
using thintest::Bytes;
using thintest::cat;
using thintest::Seen;

Bytes str(const std::string &s) { return Bytes(s.begin(), s.end()); }
Bytes sz(const std::string &s) { return cat({be16(static_cast<int>(s.size() + 1)), str(s), {0}}); }

// A PARAM_INFO as the display host sends it: no pointed-to block.
Bytes param(const std::string &data, int type = 0) {
  return cat({be32(0), be32(static_cast<int64_t>(data.size())), be16(type), {0, 0}, str(data), be16(0)});
}

class ThinObjects : public thintest::DispatcherFixture {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(start_dispatcher()); }
  void TearDown() override { stop_dispatcher(); }
  std::vector<Seen> of_code(int code) {
    std::vector<Seen> out;
    for (Seen &s : received())
      if (s.code == code) out.push_back(s);
    return out;
  }
};

TEST_F(ThinObjects, APropertyCallCarriesItsListAndTakesTheValuesBack) {
  char a[2] = {'a', 'b'}, b[3] = {'x', 'y', 'z'};
  PARAM_INFO params[2] = {{a, 2, 0, 0, 0, 0}, {b, 3, 0, 0, 0, 0}};
  PARAM_INFO_EX ex[2] = {{{9, 0, 0, 0}}, {{17, 0, 0, 0}}};
  unsigned char cnv[24] = {};
  cnv[0] = 1;
  cnv[1] = 2;
  Athinapp_setcnvinfo(cnv);
  const Bytes reply = cat({be32(1), param("AB"), Bytes(8, 0), param("XYZ"), Bytes(8, 0), be32(4), be32(0), be16(0), {0},
                       be32(0), str("obj!"), {1}});
  answer(TC_SETORGETPROP, 0, reply);
  OperandRecord result{};
  EXPECT_EQ(Athinapp_SetOrGetProp(7, 0x81, 3, 2, params, ex, 11, 12, &result, "Caption", 7), 1);
  std::vector<Seen> got = of_code(TC_SETORGETPROP);
  ASSERT_EQ(got.size(), 1u);
  int16_t mark = 0;
  memcpy(&mark, cnv, 2);
  const Bytes expected = cat({be32(7), be32(0x81), {1}, be16(mark), be32(3), be32(2), param("ab"), {0, 9, 0, 0, 0, 0, 0, 0},
                              param("xyz"), {0, 17, 0, 0, 0, 0, 0, 0}, be32(11), be32(12), {0}, str("Caption")});
  EXPECT_EQ(got[0].payload, expected);
  EXPECT_EQ(std::string(a, 2), "AB");
  EXPECT_EQ(std::string(b, 3), "XYZ");
  ASSERT_EQ(result.size, 4);
  ASSERT_NE(result.address, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(result.address), 4), "obj!");

  // The mark went with that call: the next says 0; without bit 7 no name.
  answer(TC_SETORGETPROP, 0, be32(0));
  EXPECT_EQ(Athinapp_SetOrGetProp(7, 1, 3, 0, nullptr, nullptr, 0, 0, nullptr, "Caption", 7), 0);
  got = of_code(TC_SETORGETPROP);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].payload, cat({be32(7), be32(1), {0}, be32(3), be32(0), be32(0), be32(0), {0}}));

  // A value coming back larger than the caller's record is not taken.
  answer(TC_SETORGETPROP, 0, cat({be32(1), param("TOO"), Bytes(8, 0)}));
  a[0] = 'a';
  a[1] = 'b';
  EXPECT_EQ(Athinapp_SetOrGetProp(7, 0, 3, 1, params, ex, 0, 0, nullptr, nullptr, 0), 1);
  EXPECT_EQ(std::string(a, 2), "ab");
  received();
}

TEST_F(ThinObjects, APropertyCallAboveTheLargestMessageIsRefusedUnsent) {
  std::vector<char> big(262144);
  PARAM_INFO params[1] = {{big.data(), static_cast<int64_t>(big.size()), 1, 0, 0, 0}};
  EXPECT_EQ(Athinapp_SetOrGetProp(7, 0, 3, 1, params, nullptr, 0, 0, nullptr, nullptr, 0), 0);
  EXPECT_TRUE(received().empty());
  // Negative counts and missing lists too.
  EXPECT_EQ(Athinapp_SetOrGetProp(7, 0, 3, -1, params, nullptr, 0, 0, nullptr, nullptr, 0), 0);
  EXPECT_EQ(Athinapp_SetOrGetProp(7, 0, 3, 2, nullptr, nullptr, 0, 0, nullptr, nullptr, 0), 0);
  EXPECT_TRUE(received().empty());
}

TEST_F(ThinObjects, ReferencesAndReleasesNameTheObject) {
  EXPECT_EQ(Athinapp_ObjectAddRef(5), 1);
  EXPECT_EQ(Athinapp_ObjectRelease(6), 1);
  EXPECT_EQ(Athinapp_FinalObjectRelease(7), 1);
  std::vector<Seen> got = received();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].code, TC_OBJECT_ADDREF);
  EXPECT_EQ(got[0].payload, be32(5));
  EXPECT_EQ(got[1].code, TC_OBJECT_RELEASE);
  EXPECT_EQ(got[1].payload, be32(6));
  EXPECT_EQ(got[2].code, TC_FINAL_OBJECT_RELEASE);
  EXPECT_EQ(got[2].payload, be32(7));
}

TEST_F(ThinObjects, APostedMessagesAnswerMustFitTheCallersBuffer) {
  struct Case {
    Bytes reply;
    int result;
    std::string buffer;
  } cases[] = {
      {cat({be32(5), str("hello")}), 0, "hello"},
      {cat({be32(6), str("hello!")}), -1, "....."},
      {be32(-1), -1, "....."},
      {cat({be32(5), str("hel")}), -1, "....."},  // fewer bytes than it says
  };
  for (const Case &c : cases) {
    char buffer[6] = ".....";
    answer(TC_POST_MSG, 0, c.reply);
    EXPECT_EQ(Athinapp_post_message("{\"a\":1}", 7, buffer, 5), c.result);
    EXPECT_EQ(std::string(buffer, 5), c.buffer);
    std::vector<Seen> got = of_code(TC_POST_MSG);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].payload, str("{\"a\":1}"));
  }
}

int g_signal = -1;
void on_signal(int s) { g_signal = s; }

TEST_F(ThinObjects, TheSignalFormSendsProceduresAsRemoteActions) {
  struct Case {
    void *handler;
    int action;
  } cases[] = {{reinterpret_cast<void *>(0), 0}, {reinterpret_cast<void *>(1), 1},
               {reinterpret_cast<void *>(4), 5}, {reinterpret_cast<void *>(&on_signal), 5}};
  for (const Case &c : cases) {
    Athinapp_w_signal(2, c.handler);
    std::vector<Seen> got = received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].code, TC_W_SIGNAL);
    EXPECT_EQ(got[0].id, 0);  // nothing awaited
    EXPECT_EQ(got[0].payload, Bytes({2, static_cast<unsigned char>(c.action)}));
  }
}

TEST_F(ThinObjects, AFiredSignalRunsOnlyAProcedure) {
  void *saved = Wsignals[1];
  for (uintptr_t word : {0u, 1u, 2u, 3u, 5u}) {
    g_signal = -1;
    Wsignals[1] = reinterpret_cast<void *>(word);
    Bytes m{1};
    Athinapp_dispatch_request(TC_FIRE_SIGNAL, 0, 0, 0, m.data(), 1);
    EXPECT_EQ(g_signal, -1) << word;
  }
  Wsignals[1] = reinterpret_cast<void *>(&on_signal);
  Bytes m{1};
  Athinapp_dispatch_request(TC_FIRE_SIGNAL, 0, 0, 0, m.data(), 1);
  EXPECT_EQ(g_signal, 1);
  // A message cut short does nothing.
  g_signal = -1;
  Athinapp_dispatch_request(TC_FIRE_SIGNAL, 0, 0, 0, m.data(), 0);
  EXPECT_EQ(g_signal, -1);
  Wsignals[1] = saved;
}

struct Exception {
  uint32_t code = 0;
  std::string source, description, help;
  uintptr_t data = 0;
  int64_t value = 0;
  int16_t small = 0;
  int calls = 0;
} g_exception;
void on_exception(uint32_t code, const char *source, const char *description, const char *help, void *data,
                  int64_t value, int16_t small) {
  g_exception.code = code;
  g_exception.source = source;
  g_exception.description = description;
  g_exception.help = help;
  g_exception.data = reinterpret_cast<uintptr_t>(data);
  g_exception.value = value;
  g_exception.small = small;
  ++g_exception.calls;
}

TEST_F(ThinObjects, AnObjectExceptionReachesTheProcedureWithItsSevenValues) {
  UI_PROC saved = *Aui_w_set_obj_exception();
  Bytes m = cat({be32(-5), sz("src"), sz("desc"), sz("help.hlp"), be32(12), be32(34), be16(7)});
  *Aui_w_set_obj_exception() = nullptr;
  Athinapp_dispatch_request(TC_SET_OBJ_EXCEPTION, 0, 0, 0, m.data(), static_cast<int32_t>(m.size()));
  EXPECT_EQ(g_exception.calls, 0);
  *Aui_w_set_obj_exception() = reinterpret_cast<UI_PROC>(&on_exception);
  Athinapp_dispatch_request(TC_SET_OBJ_EXCEPTION, 0, 0, 0, m.data(), static_cast<int32_t>(m.size()));
  ASSERT_EQ(g_exception.calls, 1);
  EXPECT_EQ(g_exception.code, static_cast<uint32_t>(-5));
  EXPECT_EQ(g_exception.source, "src");
  EXPECT_EQ(g_exception.description, "desc");
  EXPECT_EQ(g_exception.help, "help.hlp");
  EXPECT_EQ(g_exception.data, 12u);
  EXPECT_EQ(g_exception.value, 34);
  EXPECT_EQ(g_exception.small, 7);
  // Cut short: nothing.
  Athinapp_dispatch_request(TC_SET_OBJ_EXCEPTION, 0, 0, 0, m.data(), static_cast<int32_t>(m.size() - 1));
  EXPECT_EQ(g_exception.calls, 1);
  *Aui_w_set_obj_exception() = saved;
}

}  // namespace
