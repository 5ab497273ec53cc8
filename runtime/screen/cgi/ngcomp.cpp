// Components of the HTML5 rendering client: controls of kind 20 whose
// creation record carries a component number and a JSON description, and
// the library routine "W$NG-COMPONENT". Only that display host has them; the
// JSON texts are checked for syntax and otherwise passed on as they are.
#include <string.h>
#include <strings.h>

#include "cobexec/json.h"
#include "cobexec/runtime.h"
#include "kelmo/alloc.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/statusw.h"
#include "runtime/screen/cgi/cgi.h"
#include "zakterm/control.h"
#include "zakterm/scrinit.h"

// Serves one call of a library routine by checking the display client, then branching on the
// component type. One-shot components are created, asked for their answer and destroyed within the
// call, while a progress bar is driven step by step through a handle the program keeps between
// calls. Each path ends in one integer: negative stops the run, zero copies the answer buffer to
// the second argument, and a positive value reaches the program only as the return code. The
// client check is cached in the variable below.
int Apg_zakthin_type = -1;  // -1 not read yet, 0 another client, 1 the rendering client

namespace {

constexpr int kAnswerSize = 2048;
constexpr int kProgressBar = 3;
constexpr int kComponentKind = 20;

enum Result {
  kNoBuffer = -1,
  kNoValue = -2,
  kNotCreated = -3,
  kNotDestroyed = -4,
  kNotSet = -5,
  kUnknownOperation = -6,
  kBadJson = -7,
};

// The prefix is joined to fmt at compile time, so fmt must be a string literal, and at least one
// argument must follow it.
#define NG_TRACE(fmt, ...) ATrace(0, 10, "[%-16.16s:%3d] " fmt, __func__, __LINE__, __VA_ARGS__)

// A JSON argument read into its own buffer, released with the object.
class JsonArgument {
 public:
  JsonArgument(const char *routine, ArgumentDescriptor *arg) {
    const int64_t size = arg && arg->a_size > 0 ? arg->a_size : 0;
    text_ = static_cast<char *>(
        Amalloc(static_cast<unsigned>(size) + 1, 0, __FILE__, __LINE__, "NG-COMPONENT buffer", nullptr));
    if (!text_) {
      result_ = kNoBuffer;
      return;
    }
    // With an empty argument nothing is read into the buffer, so this NUL is what strlen and the
    // syntax check then see.
    text_[0] = '\0';
    if (size > 0) Ac_full_str_param(routine, arg, text_, static_cast<int>(size) + 1);
    length_ = static_cast<int>(strlen(text_));
    ATrace(0, 10, "[%-16.16s:%3d] JSON buffer(%d) = %s", "ngcomp__check_json", 52, length_, text_);
    if (Amjson(text_, length_) <= 0) result_ = kBadJson;
  }
  ~JsonArgument() {
    if (text_) Afree(text_, __FILE__, __LINE__, nullptr);
  }
  // A copy would free the same buffer twice.
  JsonArgument(const JsonArgument &) = delete;
  JsonArgument &operator=(const JsonArgument &) = delete;
  // Zero means the text is usable. Test this before text(), which is null after kNoBuffer.
  int result() const { return result_; }
  const char *text() const { return text_; }
  int length() const { return length_; }

 private:
  char *text_ = nullptr;
  int length_ = 0;
  int result_ = 0;
};

// The record only points at the JSON text, so json must outlive the call. A zero handle means the
// control was not created.
AHandle create(int component, const JsonArgument &json) {
  CONTROL_INFO info{};
  info.kind = kComponentKind;
  info.component = component;
  info.component_json = json.text();
  info.component_json_length = json.length();
  return static_cast<AHandle>(w_control(CONTROL_CREATE, 0, &info));
}

// The component's answer into answer (cleared first): the call's result.
int read_answer(int operation, AHandle h, char *answer) {
  // The full kAnswerSize bytes are cleared and offered to the control, so a caller's buffer must
  // be at least that large.
  memset(answer, 0, kAnswerSize);
  CONTROL_VALUE v{};
  v.text = answer;
  v.length = kAnswerSize;
  return w_control(operation, h, &v);
}

// Zero means failure here, the reverse of what the routine itself reports.
int destroy(AHandle h) { return w_control(CONTROL_DESTROY, h, nullptr); }

const char *type_name(long type) {
  switch (type) {
    case 1: return "CALENDAR";
    case 2: return "POPUP";
    case 3: return "PROGRESS-BAR";
    default: return "";
  }
}

}  // namespace

// The setting is read on the first call only; later changes to it have no effect. Case is ignored,
// and an unset value counts as another client, which stops the run.
void ngcomp__check_client(const char *routine) {
  if (Apg_zakthin_type < 0) {
    const char *type = ACGetValueRaw("PG_ZAKTHIN_TYPE", 0);
    Apg_zakthin_type = type && strcasecmp(type, "rendering") == 0 ? 1 : 0;
  }
  if (Apg_zakthin_type == 0) run_abort("%s is only available on Rendering HTML5 (ClientWebSocket)\n", routine);
}

int ngcomp__basic(int component, char *answer, const char *routine, ArgumentDescriptor *json_arg) {
  const JsonArgument json(routine, json_arg);
  if (json.result()) return json.result();
  const AHandle h = create(component, json);
  if (!h) return kNotCreated;
  NG_TRACE("handle = %u", static_cast<unsigned>(h));
  const int rval = read_answer(CONTROL_GET_ASYNC_VALUE, h, answer);
  NG_TRACE("rval = %u - output_value (%s)", static_cast<unsigned>(rval), answer);
  if (rval == 0) return kNoValue;
  return destroy(h) ? 0 : kNotDestroyed;
}

int ngcomp__progressbar(char *answer, const char *routine, int argc, ArgumentDescriptor *args) {
  const long operation = Ac_int_param("NG-PBAR", &args[2]);
  // Run only by the operations that need a handle: for 100 the fourth argument is the JSON
  // instead.
  auto handle_arg = [&]() -> AHandle {
    if (argc < 4) Abad_param(routine);
    return static_cast<AHandle>(Ac_int_param(routine, &args[3]));
  };
  switch (operation) {
    case 100: {
      if (argc < 4) Abad_param(routine);
      const JsonArgument json(routine, &args[3]);
      if (json.result()) return json.result();
      const AHandle h = create(kProgressBar, json);
      if (!h) return kNotCreated;
      w_flush(0);
      NG_TRACE("Create handle = %u", static_cast<unsigned>(h));
      // Being positive, the handle goes out as the return code and the second argument stays
      // untouched. The program hands it back as the fourth argument of 101, 102 and 103.
      return static_cast<int>(h);
    }
    case 101: {
      const AHandle h = handle_arg();
      if (argc < 5) Abad_param(routine);
      const JsonArgument json(routine, &args[4]);
      // Bad JSON also ends the existing bar, since the negative result is about to stop the run.
      if (json.result()) {
        destroy(h);
        return json.result();
      }
      NG_TRACE("Set Prop (%d) = %s", 2, json.text());
      CONTROL_PROP p{};
      p.index = 1;
      p.code = 2;
      p.text = const_cast<char *>(json.text());
      p.text_length = json.length();
      const int r = w_control(CONTROL_SET_PROP, h, &p);
      if (!r) {
        destroy(h);
        return kNotSet;
      }
      return r;
    }
    case 102: {
      const AHandle h = handle_arg();
      NG_TRACE("Destroy handle = %u", static_cast<unsigned>(h));
      const int r = destroy(h);
      // A failed destroy gives 0, which the caller would take as success with an answer to copy,
      // so it becomes -4.
      return r ? r : kNotDestroyed;
    }
    case 103: {
      const AHandle h = handle_arg();
      const int rval = read_answer(CONTROL_GET_VALUE, h, answer);
      NG_TRACE("rval = %u - output_value (%s)", static_cast<unsigned>(rval), answer);
      if (!rval) {
        destroy(h);
        return kNoValue;
      }
      // The control's nonzero result is replaced by 0, so that the caller copies the answer out.
      return 0;
    }
    default:
      NG_TRACE("Unknown NG-PBAR operation (%d)", static_cast<int>(operation));
      return kUnknownOperation;
  }
}

int w_ng_component(const char *name, int argc, ArgumentDescriptor *args, int) {
  // Guards args[0] to args[2]; the progress bar checks for further arguments itself.
  if (argc < 3) Abad_param(name);
  ngcomp__check_client(name);
  const long type = Ac_int_param(name, &args[0]);
  char answer[kAnswerSize];
  memset(answer, 0, sizeof answer);
  int result = 0;
  if (type == 1 || type == 2) result = ngcomp__basic(static_cast<int>(type), answer, name, &args[2]);
  else if (type == 3) result = ngcomp__progressbar(answer, name, argc, args);
  else run_abort("%s: unknown component type (%d)\n", name, static_cast<int>(type));
  // For example, type 2 with malformed JSON yields -7 and stops with "(POPUP,err:-7)".
  if (result < 0) run_abort("%s: error rendering component (%s,err:%d)\n", name, type_name(type), result);
  // strnlen keeps the length within the buffer even if the answer fills it without a NUL.
  if (result == 0) Aset_string_n(&args[1], answer, static_cast<int>(strnlen(answer, sizeof answer)));
  *Astdlib_return_code() = result;
  return 0;
}

void Angcomp_reset_for_tests(void) { Apg_zakthin_type = -1; }
