// The object forms against a peer on the other end of a socket pair:
// property calls with their parameter lists and the reply's values, posted
// messages and their capacity, the signal table's form, fired signals and
// object exceptions.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "cobexec/libcall.h"
#include "ui/internal/scrmgr.h"
#include "ui/thin/thintesting.h"
#include "zakterm/operand.h"
#include "zakterm/scrmgr.h"
#include "zakterm/standin.h"
#include "zakterm/thinctl.h"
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
// The length word counts the closing zero, so "src" goes as 4 and an empty string as 1. A null
// string is a bare 0 without bytes, which the resource test writes as be16(0).
Bytes sz(const std::string &s) { return cat({be16(static_cast<int>(s.size() + 1)), str(s), {0}}); }

// A PARAM_INFO as the display host sends it: no pointed-to block.
Bytes param(const std::string &data, int type = 0) {
  // The fixed part is 4 + 4 + 2 + 2 + 2 = 14 bytes, the same 14 per record that params_size adds
  // up; "ab" therefore takes 16 bytes.
  return cat({be32(0), be32(static_cast<int64_t>(data.size())), be16(type), {0, 0}, str(data), be16(0)});
}

// A library-call argument over a buffer of the test.
ArgumentDescriptor arg(char *data, int64_t size) {
  // The fields not set here stay zero, which is why the expected payloads can use param() with its
  // default type and zero flag bytes.
  ArgumentDescriptor a{};
  a.a_address = reinterpret_cast<unsigned char *>(data);
  a.a_size = size;
  return a;
}

// Each test plays both ends: answer() or send_peer() supplies the peer's reply, the form under
// test is called, and received() then gives the messages that went out since it was last asked.
class ThinObjects : public thintest::DispatcherFixture {
 protected:
  // A fatal failure inside start_dispatcher() would only leave that function. The macro passes it
  // on, so that the test body does not run without a dispatcher.
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(start_dispatcher()); }
  void TearDown() override { stop_dispatcher(); }
  // Lets a test count its own requests even when others went out beside them. It takes them from
  // received(), so messages with another code are dropped, not kept for a later look.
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
  // The conversion block travels only when it changed since it last
  // went: another block first, so that this one is new whatever ran before.
  unsigned char other[24];
  memset(other, 0xEE, sizeof other);
  Athinapp_setcnvinfo(other);
  unsigned char cnv[24] = {};
  cnv[0] = 1;
  cnv[1] = 2;
  Athinapp_setcnvinfo(cnv);
  // The reply in order: the result, each parameter followed by its eight-byte extension, the
  // answer operand of size 4 with its text, and the output byte, which the call reads and drops.
  const Bytes reply = cat({be32(1), param("AB"), Bytes(8, 0), param("XYZ"), Bytes(8, 0), be32(4), be32(0), be16(0), {0},
                       be32(0), str("obj!"), {1}});
  answer(TC_SETORGETPROP, 0, reply);
  OperandRecord result{};
  // Flags 0x81 cover two rules at once: being nonzero lets the conversion mark travel, and bit 7
  // (0x80) lets the name follow at the end.
  EXPECT_EQ(Athinapp_SetOrGetProp(7, 0x81, 3, 2, params, ex, 11, 12, &result, "Caption", 7), 1);
  std::vector<Seen> got = of_code(TC_SETORGETPROP);
  ASSERT_EQ(got.size(), 1u);
  int16_t mark = 0;
  // The mark is the block's first two bytes read as a native 16-bit number, just as the call reads
  // them, so the expectation holds on either byte order.
  memcpy(&mark, cnv, 2);
  const Bytes expected = cat({be32(7), be32(0x81), {1}, be16(mark), be32(3), be32(2), param("ab"), {0, 9, 0, 0, 0, 0, 0, 0},
                              param("xyz"), {0, 17, 0, 0, 0, 0, 0, 0}, be32(11), be32(12), {0}, str("Caption")});
  EXPECT_EQ(got[0].payload, expected);
  // The new values land in the caller's own buffers, since the records carry the addresses of a
  // and b.
  EXPECT_EQ(std::string(a, 2), "AB");
  EXPECT_EQ(std::string(b, 3), "XYZ");
  ASSERT_EQ(result.size, 4);
  ASSERT_NE(result.address, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(result.address), 4), "obj!");

  // The mark went with that call: the next says 0; without bit 7 no name.
  answer(TC_SETORGETPROP, 0, be32(0));
  // A count of 0 permits null lists. The 0 returned here is the peer's own result, not a refusal;
  // the payload check below shows that the request went out.
  EXPECT_EQ(Athinapp_SetOrGetProp(7, 1, 3, 0, nullptr, nullptr, 0, 0, nullptr, "Caption", 7), 0);
  got = of_code(TC_SETORGETPROP);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].payload, cat({be32(7), be32(1), {0}, be32(3), be32(0), be32(0), be32(0), {0}}));

  // A value coming back larger than the caller's record is not taken.
  answer(TC_SETORGETPROP, 0, cat({be32(1), param("TOO"), Bytes(8, 0)}));
  a[0] = 'a';
  a[1] = 'b';
  // The reply holds three bytes for a record of two, so unpacking stops and a keeps its text. The
  // call still returns 1, because the result word was read before the parameters.
  EXPECT_EQ(Athinapp_SetOrGetProp(7, 0, 3, 1, params, ex, 0, 0, nullptr, nullptr, 0), 1);
  EXPECT_EQ(std::string(a, 2), "ab");
  received();
}

TEST_F(ThinObjects, APropertyCallAboveTheLargestMessageIsRefusedUnsent) {
  // The data alone equals the limit of 262144. With 24 bytes for the call and 40 for the parameter
  // the estimate is 262208, so the call is refused.
  std::vector<char> big(262144);
  PARAM_INFO params[1] = {{big.data(), static_cast<int64_t>(big.size()), 1, 0, 0, 0}};
  EXPECT_EQ(Athinapp_SetOrGetProp(7, 0, 3, 1, params, nullptr, 0, 0, nullptr, nullptr, 0), 0);
  // A peer could also answer 0, so the return value alone does not prove a refusal; that nothing
  // arrived does.
  EXPECT_TRUE(received().empty());
  // Negative counts and missing lists too.
  EXPECT_EQ(Athinapp_SetOrGetProp(7, 0, 3, -1, params, nullptr, 0, 0, nullptr, nullptr, 0), 0);
  EXPECT_EQ(Athinapp_SetOrGetProp(7, 0, 3, 2, nullptr, nullptr, 0, 0, nullptr, nullptr, 0), 0);
  EXPECT_TRUE(received().empty());
}

TEST_F(ThinObjects, ReferencesAndReleasesNameTheObject) {
  // No reply is prepared for these three: they do not ask for one, and 1 means only that the
  // request was sent.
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
  // The capacity given is 5. Five bytes fit exactly, six do not, a length of -1 is the peer's own
  // failure, and a length beyond the bytes that came is rejected. A failed case must leave the
  // dots untouched.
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
    // The sixth byte lies outside the capacity passed below. An answer of exactly five bytes gets
    // no terminator from the call, so the comparison takes a fixed five characters.
    char buffer[6] = ".....";
    answer(TC_POST_MSG, 0, c.reply);
    // Success is 0, not the length of the answer.
    EXPECT_EQ(Athinapp_post_message("{\"a\":1}", 7, buffer, 5), c.result);
    EXPECT_EQ(std::string(buffer, 5), c.buffer);
    std::vector<Seen> got = of_code(TC_POST_MSG);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].payload, str("{\"a\":1}"));
  }
}

// Signal handlers are plain functions without a context argument, so the number seen is kept in a
// global; -1 means that no handler ran.
int g_signal = -1;
void on_signal(int s) { g_signal = s; }

TEST_F(ThinObjects, TheSignalFormSendsProceduresAsRemoteActions) {
  // Words up to 3 travel as they are. The query word 4 and a real procedure address both become
  // action 5, so an address of this process is never sent.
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
  // The signal table belongs to the whole process; the entry is put back at the end of the test.
  void *saved = Wsignals[1];
  // These words are table codes, not addresses. Calling one as a procedure would jump to an
  // invalid address, so the handler must be compared with the codes first.
  for (uintptr_t word : {0u, 1u, 2u, 3u, 5u}) {
    g_signal = -1;
    Wsignals[1] = reinterpret_cast<void *>(word);
    Bytes m{1};
    // The message is handed straight to the dispatcher, as if the display host had sent it; its
    // one byte is the signal number.
    Athinapp_dispatch_request(TC_FIRE_SIGNAL, 0, 0, 0, m.data(), 1);
    EXPECT_EQ(g_signal, -1) << word;
  }
  Wsignals[1] = reinterpret_cast<void *>(&on_signal);
  Bytes m{1};
  Athinapp_dispatch_request(TC_FIRE_SIGNAL, 0, 0, 0, m.data(), 1);
  EXPECT_EQ(g_signal, 1);
  // A message cut short does nothing.
  g_signal = -1;
  // The buffer still holds the signal number, but the length says 0, and the length decides.
  Athinapp_dispatch_request(TC_FIRE_SIGNAL, 0, 0, 0, m.data(), 0);
  EXPECT_EQ(g_signal, -1);
  Wsignals[1] = saved;
}

// The texts are held as std::string because the receiving code frees its copy of the message once
// the procedure returns; kept pointers would dangle.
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
  g_exception = Exception{};  // the calls of an earlier run of this test
  UI_PROC saved = *Aui_w_set_obj_exception();
  // The code is sent as signed -5 and reaches the procedure as unsigned, 4294967291. The text
  // lengths and the order of the fields must match what Athinapp_set_obj_exception unpacks.
  Bytes m = cat({be32(-5), sz("src"), sz("desc"), sz("help.hlp"), be32(12), be32(34), be16(7)});
  *Aui_w_set_obj_exception() = nullptr;
  Athinapp_dispatch_request(TC_SET_OBJ_EXCEPTION, 0, 0, 0, m.data(), static_cast<int32_t>(m.size()));
  // With no procedure installed the message is read and dropped.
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
  // One byte is missing from the last 16-bit value. Although the six values before it are
  // complete, the procedure is not called, so the count stays at 1.
  EXPECT_EQ(g_exception.calls, 1);
  *Aui_w_set_obj_exception() = saved;
}

// The creation parameters as the runtime fills them: texts 1 and 3 set, the
// constructor's parameters in malloc'd memory.
struct Creation {
  THIN_CREATE_PARAMS c{};
  char first[2] = {'a', 'b'}, second[3] = {'x', 'y', 'z'};
  // The array has room for two records, so count may be 0, 1 or 2. With 0, params stays null and
  // no constructor call is made.
  explicit Creation(int count) {
    c.item[0] = {reinterpret_cast<const unsigned char *>("one"), 3};
    c.item[2] = {reinterpret_cast<const unsigned char *>("three"), 5};
    c.event_handle = 21;
    c.event_value = 22;
    if (count > 0) {
      // The memory must come from the malloc family, because Athin_pack_creation_block releases it
      // with free().
      c.params = static_cast<PARAM_INFO *>(calloc(2, sizeof(PARAM_INFO)));
      c.params[0] = {first, 2, 10, 0, 0, 0};
      // Type 16 is the special case: the record keeps 16, while its extension must say 17. The
      // first record's type 10 is the same in both.
      c.params[1] = {second, 3, 16, 0, 0, 0};
      c.param_count = count;
    }
  }
  // After a creation the pointer is already null and this does nothing; it matters when the block
  // was never packed.
  ~Creation() { free(c.params); }
  // The block as it must go: the nine texts, the event handle and value.
  static Bytes block() {
    // A text's length goes as length + 1, leaving 0 for a null text: "one" gives 4 and "three"
    // gives 6. With the null second text and the six zeros added below, that makes nine.
    Bytes b = cat({{4}, str("one"), {0}, {6}, str("three")});
    b.insert(b.end(), 6, 0);
    return cat({b, be32(21), be32(22)});
  }
};

TEST_F(ThinObjects, AnObjectsConstructorGoesFirstAndIsAnsweredBeforeTheCreation) {
  Creation made(2);
  // No conversion mark pending from elsewhere: the call says 0.
  unsigned char cnv[24];
  // The constructor's flags are nonzero, so a block left pending by an earlier test would put a
  // mark into the payload. Taking it here clears it, and whether there was one does not matter.
  Athin_take_cnvinfo(cnv);
  // The constructor's call, then the creation's handle.
  send_peer(TC_SETORGETPROP, 0, Athin_last_response_id() + 1, 1, be32(0));
  // Both replies are sent before the call, so they must carry ids not yet given out: the
  // constructor takes the next one and the creation the one after. Another request taking an id in
  // between would break this count.
  send_peer(TC_OBJECT_CREATE, 0, Athin_last_response_id() + 2, 1, be32(0x77));
  uint32_t handle = 5;
  // The constructor's reply was 0 and the creation still succeeds: only the creation's own reply
  // decides the result.
  EXPECT_EQ(Athinapp_ObjectCreate("C", 1, "S", 1, "L", 1, &handle, 9, 3, &made.c, "E", 1), 1);
  EXPECT_EQ(handle, 0x77u);
  std::vector<Seen> got = received();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].code, TC_SETORGETPROP);
  EXPECT_EQ(got[1].code, TC_OBJECT_CREATE);
  EXPECT_LT(got[0].id, got[1].id);
  // Object 0, flags 129, member 0, the two parameters with their type (16
  // described as 17), values 0 and 0, the option 0 and the name.
  const Bytes ctor = cat({be32(0), be32(129), {0}, be32(0), be32(2), param("ab", 10), {0, 10, 0, 0, 0, 0, 0, 0},
                          param("xyz", 16), {0, 17, 0, 0, 0, 0, 0, 0}, be32(0), be32(0), {0}, str("CTOR")});
  EXPECT_EQ(got[0].payload, ctor);
  // The event id is the last argument of the call but travels as the fourth text, ahead of the
  // paragraph and the event chain.
  const Bytes create = cat({{2}, str("C"), {2}, str("S"), {2}, str("L"), {2}, str("E"), be32(9), be32(3),
                            {static_cast<unsigned char>(w_decimal_point(0))}, Creation::block()});
  EXPECT_EQ(got[1].payload, create);
  // The constructor's array is the block's to free.
  EXPECT_EQ(made.c.params, nullptr);
  EXPECT_EQ(made.c.param_count, 0);
}

TEST_F(ThinObjects, AnObjectWithoutCreationParametersOrAnswer) {
  // No parameters: one empty text after the decimal point.
  answer(TC_OBJECT_CREATE, 0, be32(0x10));
  uint32_t handle = 0;
  EXPECT_EQ(Athinapp_ObjectCreate("C", 1, nullptr, 0, nullptr, 0, &handle, 0, 0, nullptr, nullptr, 0), 1);
  EXPECT_EQ(handle, 0x10u);
  std::vector<Seen> got = received();
  ASSERT_EQ(got.size(), 1u);
  // The three zeros are the null server, license and event id. The closing 1 is an empty text,
  // which is not the same as a null one.
  EXPECT_EQ(got[0].payload, cat({{2}, str("C"), {0, 0, 0}, be32(0), be32(0),
                                 {static_cast<unsigned char>(w_decimal_point(0))}, {1}}));
  // Without constructor parameters nothing goes before the creation; an
  // answer too short for a handle gives 0.
  Creation none(0);
  // Two bytes cannot hold a 32-bit handle, so the read fails and the handle counts as 0.
  answer(TC_OBJECT_CREATE, 0, Bytes{0, 1});
  // Starts at a nonzero value to show that a failed creation overwrites it as well.
  handle = 9;
  EXPECT_EQ(Athinapp_ObjectCreate("C", 1, nullptr, 0, nullptr, 0, &handle, 0, 0, &none.c, nullptr, 0), 0);
  EXPECT_EQ(handle, 0u);
  got = received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].code, TC_OBJECT_CREATE);
}

TEST_F(ThinObjects, EventDataGoesAsParametersAndComesBackBoundedByThem) {
  char a[4] = {'a', 'b', 'c', 'd'}, b[2] = {'x', 'y'};
  ArgumentDescriptor args[2] = {arg(a, 4), arg(b, 2)};
  // The first value fills its record of four bytes; the second brings seven for a record of two,
  // so unpacking ends there.
  answer(TC_SETORGETEVENTDATA, 0, cat({be32(0), param("WXYZ"), param("TOOLONG")}));
  // For this call 0 is the success value and the only result after which values are taken back. It
  // stays 0 although the second value was refused.
  EXPECT_EQ(Athinapp_SetOrGetEventData(2, args, 1), 0);
  std::vector<Seen> got = received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].code, TC_SETORGETEVENTDATA);
  EXPECT_EQ(got[0].payload, cat({be32(2), param("abcd"), param("xy"), {1}}));
  EXPECT_EQ(std::string(a, 4), "WXYZ");
  EXPECT_EQ(std::string(b, 2), "xy");  // larger than its record: not taken
  // A result other than 0, or a set: nothing comes back.
  answer(TC_SETORGETEVENTDATA, 0, cat({be32(3), param("QQQQ")}));
  EXPECT_EQ(Athinapp_SetOrGetEventData(2, args, 1), 3);
  answer(TC_SETORGETEVENTDATA, 0, cat({be32(0), param("QQQQ")}));
  // With get at 0 the values in the reply are ignored even though the result is 0; the flag is
  // also the last byte sent.
  EXPECT_EQ(Athinapp_SetOrGetEventData(1, args, 0), 0);
  EXPECT_EQ(std::string(a, 4), "WXYZ");
  got = received();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].payload.back(), 0);
}

TEST_F(ThinObjects, ExchangesAboveTheLargestMessageAreRefusedUnsent) {
  std::vector<char> big(262144);
  char small[1] = {'s'};
  // The large buffer stands third so that both event calls include it. For the event data the size
  // is 5 + 15 + 15 + 14 + 262144 = 262193, above the limit of 262144.
  ArgumentDescriptor args[3] = {arg(small, 1), arg(small, 1), arg(big.data(), static_cast<int64_t>(big.size()))};
  EXPECT_EQ(Athinapp_SetOrGetEventData(3, args, 1), 0);
  EXPECT_EQ(Athinapp_SetOrGetEventParam(args, 1), 0);
  ArgumentDescriptor two[2] = {arg(small, 1), arg(big.data(), static_cast<int64_t>(big.size()))};
  EXPECT_EQ(Athinapp_variant(1, two), 0);
  EXPECT_EQ(Athinapp_SetOrGetEventData(-1, args, 1), 0);
  // The refusals return 0, which is also an ordinary result of these calls, so the test has to
  // check that nothing was sent.
  EXPECT_TRUE(received().empty());
}

TEST_F(ThinObjects, AnEventParameterComesBackIntoTheThird) {
  char a[1] = {'1'}, b[1] = {'2'}, c[3] = {'-', '-', '-'};
  ArgumentDescriptor args[3] = {arg(a, 1), arg(b, 1), arg(c, 3)};
  // All three arguments go out, but the reply carries a single value, and it is stored through the
  // third record.
  answer(TC_SETORGETEVENTPARAM, 0, cat({be32(0), param("abc")}));
  EXPECT_EQ(Athinapp_SetOrGetEventParam(args, 1), 0);
  EXPECT_EQ(std::string(c, 3), "abc");
  std::vector<Seen> got = received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].payload, cat({param("1"), param("2"), param("---"), {1}}));
}

TEST_F(ThinObjects, VariantsGoByOperationAndNotToAJavaClient) {
  char v[2] = {'v', 'w'}, h[4] = {1, 0, 0, 0};
  ArgumentDescriptor args[2] = {arg(v, 2), arg(h, 4)};
  // The operation number travels as the request's method, so the reply must name the same one.
  answer(TC_VARIANT, 3, cat({be32(6), param("VW"), param("HHHH")}));
  EXPECT_EQ(Athinapp_variant(3, args), 6);
  EXPECT_EQ(std::string(v, 2), "VW");
  EXPECT_EQ(std::string(h, 4), "HHHH");
  answer(TC_VARIANT, 1, be32(1));
  EXPECT_EQ(Athinapp_variant(1, args), 1);
  EXPECT_EQ(std::string(v, 2), "VW");  // only operation 3 takes values back
  answer(TC_VARIANT, 4, be32(2));
  // Operations outside 1 to 3 have no values: the null list is accepted and the payload is empty.
  EXPECT_EQ(Athinapp_variant(4, nullptr), 2);
  std::vector<Seen> got = received();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].method, 3);
  // A 16-bit zero comes before the two values. The string is given its length because the zero
  // bytes would otherwise end it after the first character.
  EXPECT_EQ(got[0].payload, cat({be16(0), param("vw"), param(std::string("\x01\0\0\0", 4))}));
  EXPECT_EQ(got[2].method, 4);
  EXPECT_TRUE(got[2].payload.empty());
  // The client kind is a process-wide setting, so it is restored right after the one call that
  // needs it changed.
  const unsigned char java = g_JavaClient;
  g_JavaClient = 1;
  EXPECT_EQ(Athinapp_variant(3, args), 0);
  g_JavaClient = java;
  EXPECT_TRUE(received().empty());
}

TEST_F(ThinObjects, HelpGoesByItsDataKindAndItsAnswerIsNotAwaited) {
  struct Case {
    int kind;
    Bytes data;
  } cases[] = {{0, be32(77)}, {1, sz("topic")}, {2, sz("topic")}, {3, {}}};
  for (const Case &c : cases) {
    // Each call passes both a number and a text; the kind alone decides which is sent. Kind 0
    // takes the 77, 1 and 2 take the text, and 3 takes neither.
    EXPECT_EQ(Athinapp_winhelp("app.hlp", 257, c.kind, 77, "topic"), 1);
    std::vector<Seen> got = received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].code, TC_WINHELP);
    EXPECT_GT(got[0].id, 0);  // an answer is asked for
    EXPECT_EQ(got[0].payload, cat({sz("app.hlp"), be32(257), be32(c.kind), c.data}));
  }
  // Its answer arrives while another call waits: that call gets its own.
  const int help = Athin_last_response_id();
  // The late help answer reaches the queue ahead of the one for the posted message. The help call
  // had marked its id as forgotten, so the waiting call must pass over it.
  send_peer(TC_WINHELP, 0, help, 1, be32(1));
  char buffer[8] = {};
  answer(TC_POST_MSG, 0, cat({be32(2), str("ok")}));
  EXPECT_EQ(Athinapp_post_message("{}", 2, buffer, 8), 0);
  // Two bytes in a buffer of eight leave room, so this time the call adds the terminator that the
  // string comparison needs.
  EXPECT_STREQ(buffer, "ok");
  received();
}

// Stands in for the library lookup: 1 means that the name is a library member and that the
// library's name was filled in; 0 makes the caller treat the name as a file.
int find_member(const char *name, char *library, int capacity, int32_t *time, int32_t *size) {
  if (strcmp(name, "LOGO") != 0) return 0;
  snprintf(library, static_cast<size_t>(capacity), "%s", "pics.lib");
  *time = 1;
  *size = 2;
  return 1;
}

TEST_F(ThinObjects, AResourceOfALibraryNamesTheLibrary) {
  // The lookup is a global hook, so it is saved here and restored at the end.
  THIN_LINK_ENTRY_FINDER saved = Athin_find_pgm_link_entry;
  Athin_find_pgm_link_entry = &find_member;
  int32_t handle = -1;
  answer(TC_C_RESOURCE_LOAD, 0, be32(42));
  EXPECT_EQ(Athinapp_c_resource_load("LOGO", &handle), 1);
  EXPECT_EQ(handle, 42);
  answer(TC_C_RESOURCE_LOAD, 0, be32(43));
  EXPECT_EQ(Athinapp_c_resource_load("pic.bmp", &handle), 1);
  EXPECT_EQ(handle, 43);
  answer(TC_C_RESOURCE_LOAD, 0, Bytes{0});
  // One byte is less than the four a handle needs. The call fails and the handle goes from 43 to
  // 0, because it is cleared before anything is sent.
  EXPECT_EQ(Athinapp_c_resource_load("pic.bmp", &handle), 0);
  EXPECT_EQ(handle, 0);
  EXPECT_EQ(Athinapp_c_resource_destroy(42), 1);
  EXPECT_EQ(Athinapp_save_restore_w_wind(1), 1);
  EXPECT_EQ(Athinapp_save_restore_w_wind(0), 1);
  std::vector<Seen> got = received();
  // Three loads, one destroy and two save or restore requests. The failed load was sent too, so
  // the destroy is at index 3.
  ASSERT_EQ(got.size(), 6u);
  EXPECT_EQ(got[0].payload, cat({sz("pics.lib"), sz("LOGO")}));
  // A file has no library, which is sent as a null string (length 0), not as an empty one (length
  // 1 and a zero byte).
  EXPECT_EQ(got[1].payload, cat({be16(0), sz("pic.bmp")}));
  EXPECT_EQ(got[3].code, TC_C_RESOURCE_DESTROY);
  EXPECT_EQ(got[3].payload, be32(42));
  EXPECT_EQ(got[4].code, TC_SAVE_RESTORE_W_WIND);
  EXPECT_EQ(got[4].payload, Bytes{1});
  EXPECT_EQ(got[5].payload, Bytes{0});
  Athin_find_pgm_link_entry = saved;
}

}  // namespace
