// The HTML5 client's components against a recording display host: the
// creation record of kind 20, the progress bar's operations and results,
// and the client check.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "kelmo/config.h"
#include "runtime/internal/runtesting.h"
#include "runtime/lib/libprogtest.h"
#include "runtime/screen/cgi/cgi.h"
#include "runtime/screen/screentesting.h"
#include "zakterm/control.h"
#include "zakterm/scrmgr.h"
#include "zakterm/uivars.h"

namespace {

const char kDescription[] = "t-ngc|component test terminal:cm=<%d,%d>:cl=<cl>:ce=<ce>:NS:li#24:co#80:\n";

// What the fake display host saw, and its answers.
struct Host {
  std::vector<int> operations;
  int kind = 0, component = 0;
  std::string json;
  std::string answer = "2026-12-27";
  int set_result = 1;
};
Host g_host;

int fake_control(int operation, void *, void *record) {
  g_host.operations.push_back(operation);
  if (operation == CONTROL_CREATE) {
    const auto *info = static_cast<CONTROL_INFO *>(record);
    g_host.kind = info->kind;
    g_host.component = info->component;
    g_host.json.assign(info->component_json, static_cast<size_t>(info->component_json_length));
  } else if (operation == CONTROL_GET_ASYNC_VALUE || operation == CONTROL_GET_VALUE) {
    auto *v = static_cast<CONTROL_VALUE *>(record);
    snprintf(v->text, static_cast<size_t>(v->length), "%s", g_host.answer.c_str());
    return 1;
  } else if (operation == CONTROL_SET_PROP) {
    return g_host.set_result;
  }
  return 1;
}
void fake_goto(int, int) {}
int g_flushes = 0;
void fake_flush(int) { ++g_flushes; }

// An argument: its bytes and type; desc() describes the bytes where
// they are now.
struct Arg {
  std::string bytes;
  uint16_t type;
  ArgumentDescriptor desc() {
    ArgumentDescriptor d{};
    d.a_address = reinterpret_cast<unsigned char *>(bytes.data());
    d.a_size = static_cast<int64_t>(bytes.size());
    d.a_type = type;
    if (type == NumUnsigned) d.a_digits = static_cast<uint8_t>(bytes.size());
    return d;
  }
};
Arg number(int n) { return Arg{std::to_string(n), NumUnsigned}; }
Arg text(const std::string &t) { return Arg{t, Alphanum}; }
std::vector<ArgumentDescriptor> descriptors(std::vector<Arg> &args) {
  std::vector<ArgumentDescriptor> d;
  for (Arg &a : args) d.push_back(a.desc());
  return d;
}

// Runs body in a child on a display host with the fake control hook.
int on_rendering_host(const std::function<int()> &body) {
  return cobexec::testing::in_child([&] {
    if (!cobexec::testing::start_screen_terminal(kDescription, "t-ngc")) return 90;
    AUIRegisterProcedure("Athinapp_w_control", reinterpret_cast<void *>(fake_control));
    AUIRegisterProcedure("Athinapp_w_goto", reinterpret_cast<void *>(fake_goto));
    AUIRegisterProcedure("Athinapp_wb_goto", reinterpret_cast<void *>(fake_goto));
    AUIRegisterProcedure("Athinapp_w_flush", reinterpret_cast<void *>(fake_flush));
    *Aui_w_application_host() = 1;
    ACSetValueRaw("PG_ZAKTHIN_TYPE", 0, "RENDERING");
    Angcomp_reset_for_tests();
    ngcomp__check_client("W$NG-COMPONENT");
    return body();
  });
}

TEST(NgComponents, ProgressBarOperations) {
  const int status = on_rendering_host([] {
    char answer[2048];
    std::vector<Arg> args = {number(3), text("x"), number(100), text("{\"max\": 10}   ")};
    std::vector<ArgumentDescriptor> d = descriptors(args);
    const int h = ngcomp__progressbar(answer, "W$NG-COMPONENT", 4, d.data());
    if (h <= 0) return 1;
    if (g_host.kind != 20 || g_host.component != 3 || g_host.json != "{\"max\": 10}") return 2;
    if (g_flushes != 1) return 6;
    // A set with text that is not JSON destroys the bar.
    std::vector<Arg> set = {number(3), text("x"), number(101), number(h), text("{\"value\": ")};
    d = descriptors(set);
    g_host.operations.clear();
    if (ngcomp__progressbar(answer, "W$NG-COMPONENT", 5, d.data()) != -7) return 3;
    if (g_host.operations != std::vector<int>{CONTROL_DESTROY}) return 4;
    std::vector<Arg> other = {number(3), text("x"), number(104)};
    d = descriptors(other);
    if (ngcomp__progressbar(answer, "W$NG-COMPONENT", 3, d.data()) != -6) return 5;
    return 0;
  });
  EXPECT_EQ(status, 0);
}

TEST(NgComponents, BasicComponentAnswers) {
  const int status = on_rendering_host([] {
    char answer[2048];
    Arg json = text("{\"date\": \"today\"}");
    ArgumentDescriptor jd = json.desc();
    if (ngcomp__basic(1, answer, "W$NG-COMPONENT", &jd) != 0) return 1;
    if (std::string(answer) != "2026-12-27" || g_host.component != 1) return 2;
    // The control layer asks the host for the value of an asynchronous read.
    const std::vector<int> want = {CONTROL_CREATE, CONTROL_GET_VALUE, CONTROL_DESTROY};
    for (int op : want)
      if (std::find(g_host.operations.begin(), g_host.operations.end(), op) == g_host.operations.end()) return 3;
    // Blanks only: an empty text, which is no JSON.
    Arg blank = text("    ");
    ArgumentDescriptor bd = blank.desc();
    if (ngcomp__basic(1, answer, "W$NG-COMPONENT", &bd) != -7) return 4;
    return 0;
  });
  EXPECT_EQ(status, 0);
}

TEST(NgComponents, OnlyTheRenderingClient) {
  libprog::Program p;
  p.text("OUT", "          ");
  p.text("JSON", "{}");
  p.call("W$NG-COMPONENT", {"#1", "OUT", "JSON"});
  const libprog::Outcome o = libprog::run(p);
  EXPECT_EQ(o.code, 255);
  EXPECT_NE(o.err.find("W$NG-COMPONENT is only available on Rendering HTML5 (ClientWebSocket)"), std::string::npos)
      << o.err;
}

}  // namespace
