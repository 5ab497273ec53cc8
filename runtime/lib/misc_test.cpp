// The stand-alone routines: C$REGEXP with positions counted from 1, the
// C$SGD-CRYPT scrambler, the C$SCD-DBLOG command and its escaping, and the
// MQ and CICS entries of CALL.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "cobexec/mqcics.h"
#include "kelmo/errout.h"
#include "kelmo/statusw.h"
#include "runtime/internal/argtesting.h"
#include "runtime/internal/program.h"
#include "runtime/internal/services.h"
#include "runtime/lib/libprogtest.h"
#include "runtime/lib/routines.h"

namespace {

using cobexec::testing::Args;

uint64_t value(const ArgumentDescriptor &a) {
  uint64_t v;
  memcpy(&v, a.a_address, 8);
  return v;
}

long regexp(std::vector<ArgumentDescriptor> a) {
  EXPECT_EQ(c_regexp("C$REGEXP", static_cast<int>(a.size()), a.data(), 0), 0);
  return *Astdlib_return_code();
}

TEST(CRegexp, MatchesAndGroupsCountFromOne) {
  Args a;
  EXPECT_EQ(regexp({a.num(1)}), 1);
  const long re = regexp({a.num(2), a.text("(b+)(c)")});
  ASSERT_GT(re, 0);
  EXPECT_EQ(regexp({a.num(6), a.num(static_cast<int32_t>(re))}), 2);
  ArgumentDescriptor s = a.position(), e = a.position();
  // Length 0: the whole text item.
  const long m = regexp({a.num(3), a.num(static_cast<int32_t>(re)), a.text("abbbcd"), a.num(0), s, e});
  ASSERT_NE(m, 0);
  EXPECT_EQ(value(s), 2u);
  EXPECT_EQ(value(e), 5u);
  EXPECT_EQ(regexp({a.num(7), a.num(static_cast<int32_t>(m)), a.num(1), s, e}), 1);
  EXPECT_EQ(value(s), 2u);
  EXPECT_EQ(value(e), 4u);
  // A group the expression does not have gives both receivers 0.
  EXPECT_EQ(regexp({a.num(7), a.num(static_cast<int32_t>(m)), a.num(5), s, e}), 0);
  EXPECT_EQ(value(s), 0u);
  EXPECT_EQ(value(e), 0u);
  regexp({a.num(4), a.num(static_cast<int32_t>(m))});
  // No match: both 0. A length shorter than the text ends it there.
  ArgumentDescriptor s2 = a.position(), e2 = a.position();
  EXPECT_EQ(regexp({a.num(3), a.num(static_cast<int32_t>(re)), a.text("abbbcd"), a.num(3), s2, e2}), 0);
  EXPECT_EQ(value(s2), 0u);
  EXPECT_EQ(value(e2), 0u);
  regexp({a.num(5), a.num(static_cast<int32_t>(re))});
  // A released expression is refused.
  EXPECT_EQ(regexp({a.num(3), a.num(static_cast<int32_t>(re)), a.text("bc"), a.num(0), s2, e2}), 0);
  EXPECT_NE(regexp({a.num(20)}), 0);
  // Operations the routine does not have do nothing.
  *Astdlib_return_code() = 7;
  EXPECT_EQ(regexp({a.num(12)}), 7);
}

TEST(CRegexp, ThePatternIsTheItemAlone) {
  Args a;
  // The item is one byte of "xyz": the pattern is "x", whatever follows.
  const long re = regexp({a.num(2), a.text("xyz", 1)});
  ASSERT_GT(re, 0);
  ArgumentDescriptor s = a.position(), e = a.position();
  EXPECT_NE(regexp({a.num(3), a.num(static_cast<int32_t>(re)), a.text("ax"), a.num(0), s, e}), 0);
  EXPECT_EQ(value(s), 2u);
  regexp({a.num(5), a.num(static_cast<int32_t>(re))});
  // Flag 1 ignores case; a bad pattern gives 0 and an error number.
  const long ci = regexp({a.num(2), a.text("ABC"), a.num(1)});
  EXPECT_NE(regexp({a.num(3), a.num(static_cast<int32_t>(ci)), a.text("xabc"), a.num(0), s, e}), 0);
  regexp({a.num(5), a.num(static_cast<int32_t>(ci))});
  EXPECT_EQ(regexp({a.num(2), a.text("a(")}), 0);
  EXPECT_NE(regexp({a.num(20)}), 0);
}

std::string crypt(const std::string &text, size_t receiver = 0) {
  Args a;
  ArgumentDescriptor out = a.text(std::string(receiver ? receiver : text.size(), '#'));
  std::vector<ArgumentDescriptor> args = {a.text(text), out};
  EXPECT_EQ(c_sgd_crypt("C$SGD-CRYPT", 2, args.data(), 0), 0);
  EXPECT_EQ(*Astdlib_return_code(), 0);
  return std::string(reinterpret_cast<char *>(out.a_address), static_cast<size_t>(out.a_size));
}

TEST(CSgdCrypt, TwiceGivesTheTextBack) {
  const std::string inner = "Hello, World! ~ 0123456789 the quick brown fox";
  const std::string once = crypt("|" + inner + "|").substr(0, inner.size());
  EXPECT_NE(once, inner);
  for (char c : once) EXPECT_TRUE(c >= 32 && c <= 126);
  EXPECT_EQ(crypt("|" + once + "|").substr(0, inner.size()), inner);
  // A tab stays and does not move the state.
  const std::string with_tab = crypt("|ab\tcd|").substr(0, 5);
  const std::string without = crypt("|abcd|").substr(0, 4);
  EXPECT_EQ(with_tab[2], '\t');
  EXPECT_EQ(with_tab.substr(0, 2) + with_tab.substr(3), without);
  // Two delimiters move nothing; a short receiver takes what fits, unpadded.
  EXPECT_EQ(crypt("||", 4), "####");
  EXPECT_EQ(crypt("|abcdef|", 3), crypt("|abcdef|", 10).substr(0, 3));
  EXPECT_EQ(crypt("|ab|", 5).substr(2), "###");
}

std::string g_trace;

long dblog(const std::string &function, const std::string &message, const std::string &note) {
  Args a;
  std::vector<ArgumentDescriptor> args = {a.num(3), a.text(function), a.text(message), a.text(note)};
  EXPECT_EQ(c_scd_dblog("C$SCD-DBLOG", 4, args.data(), 0), 0);
  return *Astdlib_return_code();
}

// The "msg" value of the traced command.
std::string traced_message() {
  const size_t at = g_trace.find("\"msg\":\"");
  const size_t end = g_trace.find("\",\"note\"");
  return at == std::string::npos || end == std::string::npos ? "" : g_trace.substr(at + 7, end - at - 7);
}

TEST(CScdDblog, TheCommandIsValidJsonWhateverTheTexts) {
  const short saved = f_trace;
  f_trace = 10;
  AEPrintfFunc before = RegisterEPrintf(+[](const char *text) {
    g_trace += text;
    return 0;
  });
  struct Case {
    const char *what;
    std::string function, message, note;
    std::string payload_part;  // what the command must hold
    size_t message_length;
  };
  const Case kCases[] = {
      {"plain texts", "fn", "hello", "a note", "{\"cmd\":\"exec\",\"app\":\"admin\",\"fun\":\"do_log_save_error_to_db\",\"param\":"
       "{\"fun_name\":\"fn\",\"msg\":\"hello\",\"note\":\"a note\",\"level\":3}}", 5},
      {"quotes in the function name", "f\",\"x\":\"y", "m", "n", "\"fun_name\":\"f\\\",\\\"x\\\":\\\"y\"", 1},
      {"control bytes", "f", std::string("a\x01") + "b", "t\tu", "\"msg\":\"a\\u0001b\",\"note\":\"t\\tu\"", 8},
      {"300 characters are cut to 255", "f", std::string(300, 'x'), "n", std::string(249, 'x') + " (...)", 255},
      // An escape that would straddle the cut goes whole.
      {"the cut keeps escapes whole", "f", std::string(248, 'x') + "\"" + std::string(20, 'y'), "n",
       "\"msg\":\"" + std::string(248, 'x') + " (...)\"", 254},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    g_trace.clear();
    // No portal configuration on this machine: -3 after the trace.
    EXPECT_EQ(dblog(c.function, c.message, c.note), -3);
    EXPECT_NE(g_trace.find("[scd_dblog_sendcmd] scd_payload = "), std::string::npos) << g_trace;
    EXPECT_NE(g_trace.find(c.payload_part), std::string::npos) << g_trace;
    EXPECT_EQ(traced_message().size(), c.message_length);
  }
  RegisterEPrintf(before);
  f_trace = saved;
}

int g_dispatched;
int dispatch(void *first) {
  g_dispatched = *static_cast<int32_t *>(first);
  return 42;
}
int64_t g_mq_first;
void *g_mq_last;
int mq_conn(int64_t first, void *, void *, void *last) {
  g_mq_first = first;
  g_mq_last = last;
  return 0;
}

TEST(MqCics, SlotsAndNamesOfTheEntries) {
  int32_t v = 17;
  int64_t handle = 0x1122334455667788;
  char a[4], b[4], c[4];
  CallParameter p[4] = {{reinterpret_cast<unsigned char *>(&handle), 8, 0, 0, 0, 0},
                        {reinterpret_cast<unsigned char *>(a), 4, 0, 0, 0, 0},
                        {reinterpret_cast<unsigned char *>(b), 4, 0, 0, 0, 0},
                        {reinterpret_cast<unsigned char *>(c), 4, 0, 0, 0, 0}};
  // Names the entries do not know, and empty CICS slots: an ordinary CALL.
  EXPECT_EQ(CallMQSeries("MQXYZ", 4, p, 0), -1);
  EXPECT_EQ(CallCICS("CICS_EX", 1, p, 0), -1);
  EXPECT_EQ(CallCICS("CICSOTHER", 1, p, 0), -1);
  CallParameter q[1] = {{reinterpret_cast<unsigned char *>(&v), 4, 0, 0, 0, 0}};
  CICS_DispatchFunc = dispatch;
  EXPECT_EQ(CallCICS("CICSEX", 1, q, 0), 0);
  EXPECT_EQ(g_dispatched, 17);
  EXPECT_EQ(*Astdlib_return_code(), 42);
  CICS_DispatchFunc = nullptr;
  MQCONNFunc = reinterpret_cast<void *>(mq_conn);
  EXPECT_EQ(CallMQSeries("MQCONN", 4, p, 0), 0);
  EXPECT_EQ(g_mq_first, handle);
  EXPECT_EQ(g_mq_last, static_cast<void *>(c));
  MQCONNFunc = nullptr;
}

TEST(MqCics, AnMqNameWithoutItsModuleEndsTheRun) {
  struct Case {
    const char *what;
    int arguments;
    const char *message;
  };
  const Case kCases[] = {
      {"four arguments", 4, "MQ SERIES module removed!"},
      {"three arguments", 3, "Invalid or missing parameter to \"MQCONN\""},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    libprog::Program p;
    std::vector<std::string> using_items;
    for (int i = 0; i < c.arguments; ++i) {
      std::string name = "A";
      name += std::to_string(i);
      p.add(name, std::string(8, '\0'), 10);
      using_items.push_back(name);
    }
    p.call("MQCONN", using_items);
    const libprog::Outcome o = libprog::run(p, [](const std::string &) { setenv("USE_MQSERIES", "1", 1); });
    EXPECT_EQ(o.code, 255);
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
  }
}

}  // namespace
