// Moving the input focus through a list of controls, and the password
// prompt that the remote-access client borrows from the screen manager.
#include <string.h>

#include "runtime/internal/rtwindow.h"
#include "runtime/internal/services.h"
#include "zakterm/output.h"
#include "zakterm/canvas.h"
#include "zakterm/control.h"
#include "zakterm/keymap.h"
#include "zakterm/uivars.h"

namespace {

// Runs a set of controls as a small dialog, with keys and events moving the focus between them.
// Anavigate accepts one control after another until a key or event ends the loop, and reports how
// it ended. AGetPwdViaTermMgr builds a window with an entry field and a button, calls Anavigate on
// the pair and collects the typed text before it destroys the window.
void *arg(uint32_t h) { return reinterpret_cast<void *>(static_cast<uintptr_t>(h)); }

constexpr int kEscape = 27, kEnter = 13, kLineFeed = 10;

uint32_t make(int kind, int line, int column, int width, uint64_t style, const char *title) {
  CONTROL_INFO info;
  memset(&info, 0, sizeof info);
  info.version = 1;
  info.kind = static_cast<int16_t>(kind);
  info.line = static_cast<int16_t>(line * 100);
  info.column = static_cast<int16_t>(column * 100);
  info.height = 100;
  info.width = width * 100;
  info.style = style;
  info.title = title;
  info.title_length = title ? -1 : 0;
  return static_cast<uint32_t>(w_control(CONTROL_CREATE, 0, &info));
}

}  // namespace

// Returns 0 for Enter, 1 with the event copied out for one the caller must handle, and 255 for any
// other end. A negative start index means the last control, one past the end the first; on return
// it names the current control.
extern "C" COBEXEC_API int Anavigate(int count, const uint32_t *controls, WEVENT *event, int *index) {
  if (count <= 0 || !controls) return 255;
  int i = index ? *index : 0;
  if (i < 0) i = count - 1;
  if (i >= count) i = 0;
  unsigned char *okay = Aui_w_exc_okay();
  // The flag is restored after the loop, so every way out of the loop must be a break, not a
  // return.
  const unsigned char saved = *okay;
  *okay = 1;
  int result = 255;
  for (;;) {
    CONTROL_ACCEPT_RESULT r;
    memset(&r, 0, sizeof r);
    if (!w_control(CONTROL_ACCEPT, controls[i], &r)) break;
    // Escape, and the end of the input, which no key can follow.
    if (r.code == kEscape || r.code == -1) break;
    if (r.code == kEnter) {
      result = 0;
      break;
    }
    if (r.code == -102) {
      if (r.event.type == 1) break;
      if (r.event.type == 3) {
        for (int k = 0; k < count; ++k)
          if (controls[k] == r.event.control) i = k;
        continue;
      }
      if (event) *event = r.event;
      result = 1;
      break;
    }
    // Codes 41 and 52 step back and other codes step forward, wrapping at both ends: with three
    // controls, back from 0 gives 2.
    if (r.code == 41 || r.code == 52) i = i > 0 ? i - 1 : count - 1;
    else i = (i + 1) % count;
  }
  if (index) *index = i;
  *okay = saved;
  return result;
}

// The answer buffer needs 65 bytes: 64 padded with spaces and a closing zero. Returns 1 for Enter,
// 0 for a cancelled prompt, and -1 with the answer untouched when no window could be made.
int AGetPwdViaTermMgr(const char *title, const char *prompt, const char *text, char *answer) {
  const uint32_t window = static_cast<uint32_t>(AcreateCanvas(800, 6000, 0, title, 12));
  if (!window) return -1;
  make(CTL_LABEL, 1, 2, 56, 0, prompt ? prompt : "");
  make(CTL_LABEL, 2, 2, 56, 0, text ? text : "");
  uint32_t controls[2];
  controls[0] = make(CTL_ENTRY_FIELD, 4, 2, 40, 0x2010008, nullptr);
  CONTROL_PROP p;
  memset(&p, 0, sizeof p);
  p.code = 3;
  p.number = 64;
  w_control(CONTROL_SET_PROP, controls[0], &p);
  controls[1] = make(CTL_PUSH_BUTTON, 6, 25, 10, 4, nullptr);
  const bool pushed = w_map_stack(1) != 0;
  if (pushed) {
    w_map_key(kEnter, W_ACTION_TERMINATE, kEnter);
    // Line feed is turned into Enter's code, the only one Anavigate takes as a confirmation.
    w_map_key(kLineFeed, W_ACTION_TERMINATE, kEnter);
    w_map_key(kEscape, W_ACTION_EXCEPTION, kEscape);
  }
  int index = 0;
  WEVENT event;
  int ended = 1;
  // Events go back to the field; Enter gives the password, Escape or the
  // end of the input an empty one.
  while ((ended = Anavigate(2, controls, &event, &index)) == 1) index = 0;
  if (pushed) w_map_stack(0);
  if (answer) memset(answer, ' ', 64), answer[64] = '\0';
  if (answer && ended == 0) {
    memset(answer, ' ', 64);
    CONTROL_VALUE v;
    memset(&v, 0, sizeof v);
    v.text = answer;
    v.length = 64;
    w_control(CONTROL_GET_VALUE, controls[0], &v);
    answer[64] = '\0';
  }
  w_canvas(CANVAS_DESTROY, arg(window), nullptr);
  return ended == 0 ? 1 : 0;
}
