// The relational interface's configuration variables, defined by A4Init and
// removed by A4Exit, and the name case mode of the XFD reader.
#include "kelmo/config.h"
#include "runtime/fsi/4gl/a4support.h"

namespace a4 {

unsigned char full_data_test = 0;

namespace {

NameCase g_case = kLower;

const ACKeyword kCaseWords[] = {{"LOWER", 0}, {"UPPER", 1}, {"UNCHANGED", 2}};
const ACKeyword kIllegalWords[] = {
    {"UNCHANGED", 0}, {"CONVERTED", 1}, {"KEY_MOD", 2}, {"PASS_THROUGH", 3}};
constexpr long kCaseCount = sizeof kCaseWords / sizeof kCaseWords[0];
constexpr long kIllegalCount = sizeof kIllegalWords / sizeof kIllegalWords[0];

const ACVarDef kVariables[] = {
    {"4GL_IGNORED_SUFFIX_LIST", AC_STRING65, AC_TEXT("dat"), nullptr, 0, nullptr, 0},
    {"4GL_JULIAN_BASE_DATE", AC_LONG, 0, nullptr, 0, nullptr, 0},
    {"4GL_JULIAN_NULL", AC_LONG, 0, nullptr, 0, nullptr, 0},
    {"4GL_MAX_DATE", AC_LONG, 20991231, nullptr, 0, nullptr, 0},
    {"4GL_MIN_DATE", AC_LONG, 19000101, nullptr, 0, nullptr, 0},
    {"4GL_2000_CUTOFF", AC_SHORT, 20, nullptr, 0, nullptr, 0},
    {"4GL_COMMIT_COUNT", AC_SHORT, 0, nullptr, 0, nullptr, 0},
    {"4GL_COLUMN_CASE", AC_TINYINT, 0, kCaseWords, kCaseCount, nullptr, 0},
    {"4GL_ILLEGAL_DATA", AC_TINYINT, 0, kIllegalWords, kIllegalCount, nullptr, 0},
    {"4GL_CONVERT_DATES", AC_TINYINT, 1, kIllegalWords, kIllegalCount, nullptr, 0},
    {"4GL_CONVERT_DATE_ZERO", AC_TINYINT, 1, kIllegalWords, kIllegalCount, nullptr, 0},
    {"4GL_USEDIR_LEVEL", AC_TINYINT, 0, nullptr, 0, nullptr, 0},
    {"4GL_EXTRA_DB_COLS_OK", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"4GL_FULL_DATA_TEST", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"4GL_8_DIGIT_CUTOFF", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"4GL_1_3_TRANSACTIONS", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"4GL_USE_VIEWS", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"4GL_POSITIONED_MODIFICATIONS", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"4GL_DB_MAP", AC_FUNC, 0, nullptr, 0, set_db_map, 0},
    {"4GL_WHERE_CONSTRAINT", AC_RAW, AC_TEXT(""), nullptr, 0, nullptr, 0},
};
constexpr int kVariableCount = static_cast<int>(sizeof kVariables / sizeof kVariables[0]);
static_assert(kVariableCount == 20);

}  // namespace

NameCase name_case() { return g_case; }

void load_name_case() {
  const short v = ACGetValueTinyint("4GL_COLUMN_CASE", 0);
  g_case = v == 1 ? kUpper : v == 2 ? kUnchanged : kLower;
}

}  // namespace a4

extern "C" {

COBEXEC_API int A4Init(void) {
  ACDefineVariables(a4::kVariables, a4::kVariableCount, 0);
  ACDefineIndicator("4GL_FULL_DATA_TEST", 0, &a4::full_data_test);
  return 0;
}

COBEXEC_API void A4Exit(void) { ACUndefineVariables(a4::kVariables, a4::kVariableCount, 0); }

COBEXEC_API int A4SetCaseUpper(void) {
  a4::g_case = a4::kUpper;
  return 1;
}

}  // extern "C"
