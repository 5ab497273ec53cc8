// The bridge where no interpreter library can be found (this test program
// has no run path to the shim), the value kinds, the settings pairs and the
// free list, without an interpreter.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "runtime/cblpython/pybind.h"
#include "runtime/lib/libprogtest.h"

namespace {

using libprog::Outcome;
using libprog::Program;

TEST(PythonBridge, WithoutTheLibraryScriptRunsGiveMinusThree) {
  Program p;
  p.call_rc("C$PYTHON", {"#3", "=s.py"}, "CALL");
  p.call_rc("C$PYTHON", {"#5", "=s.py", "#7"}, "RUN");
  const Outcome o = libprog::run(p, [](const std::string &) {
    unsetenv("LD_LIBRARY_PATH");
    setenv("A_PYTHONHOME", "/usr", 1);
  });
  EXPECT_EQ(o.number("CALL"), -3) << o.err;
  EXPECT_EQ(o.number("RUN"), -3);
  EXPECT_NE(o.err.find("Python27 not installed on system\n"), std::string::npos) << o.err;
}

// A call or run without its script, and an unknown code, give the routine
// result -1, which ends the run.
TEST(PythonBridge, BadCallsEndTheRun) {
  for (const char *code : {"#3", "#5", "#99"}) {
    SCOPED_TRACE(code);
    Program p;
    p.call("C$PYTHON", {code});
    const Outcome o = libprog::run(p);
    EXPECT_EQ(o.code, 255) << o.err;
    EXPECT_TRUE(o.data.empty()) << "the run went on";
  }
}

// Kinds come from the type's name, a module's prefix left out.
TEST(PythonBridge, KindsByTypeName) {
  struct Case {
    const char *type;
    int kind;
  } cases[] = {{"str", kPyText},         {"bool", kPyInteger},        {"int", kPyInteger},
               {"float", kPyFloating},   {"double", kPyFloating},     {"instance", kPyInstance},
               {"decimal.Decimal", kPyDecimal}, {"long", kPyLong},    {"unicode", kPyOther},
               {"NoneType", kPyOther},   {"", kPyOther}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    PyTypeHead type{};
    type.tp_name = c.type;
    PyObject object{1, &type};
    EXPECT_EQ(GetKnownTypePy(&object), c.kind);
  }
  PyTypeHead unnamed{};
  PyObject object{1, &unnamed};
  EXPECT_EQ(GetKnownTypePy(&object), kPyOther);
  EXPECT_EQ(GetKnownTypePy(nullptr), kPyOther);
}

ArgumentDescriptor text_arg(char *text, int type = Alphanum) {
  ArgumentDescriptor a{};
  a.a_address = reinterpret_cast<unsigned char *>(text);
  a.a_size = static_cast<int64_t>(strlen(text));
  a.a_type = static_cast<uint16_t>(type);
  return a;
}

TEST(PythonBridge, SettingsPairs) {
  char code[] = "1", n1[] = "A_ONE  ", v1[] = "one  ", n2[] = "B", v2[] = "tw\0o", n3[] = "LAST";
  ArgumentDescriptor args[] = {text_arg(code), text_arg(n1), text_arg(v1), text_arg(n2), text_arg(v2),
                               text_arg(n3)};
  args[4].a_size = 4;
  ArgumentDescriptor *list = ArgsDict_Slice(args, 6, 1);
  ASSERT_NE(list, nullptr);
  // Copies, as text up to a NUL.
  EXPECT_NE(list[1].a_address, args[2].a_address);
  EXPECT_EQ(memcmp(list[3].a_address, "tw\0\0", 4), 0);
  char **keys = nullptr;
  ASSERT_EQ(ArgsDict_AllKeys(list, 5, &keys), 3);
  EXPECT_STREQ(keys[0], "A_ONE");
  EXPECT_STREQ(keys[1], "B");
  EXPECT_STREQ(keys[2], "LAST");
  EXPECT_EQ(ArgsDict_Get(list, 5, "A_ONE"), &list[1]);
  EXPECT_EQ(ArgsDict_Get(list, 5, "B"), &list[3]);
  EXPECT_EQ(ArgsDict_Get(list, 5, "LAST"), nullptr) << "a last name without its value";
  EXPECT_EQ(ArgsDict_Get(list, 5, "A_ON"), nullptr);
  for (int k = 0; k < 3; ++k) free(keys[k]);
  free(keys);
  EXPECT_EQ(ArgsDict_AllKeys(list, 0, &keys), 0);
  for (int i = 0; i < 5; ++i) free(list[i].a_address);
  free(list);
  ArgumentDescriptor *none = ArgsDict_Slice(args, 6, 6);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none[0].a_address, nullptr);
  free(none);
}

TEST(PythonBridge, FreeListGrowsBy512) {
  for (int i = 0; i < 1025; ++i) PushToFree(malloc(1));
  EXPECT_EQ(FreeAllMarshalled(), 1025);
  EXPECT_EQ(FreeAllMarshalled(), 0);
}

}  // namespace
