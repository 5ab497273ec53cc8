// The message box of a character terminal: a boxed, shadowed window
// centred on the screen with the message as a label and one to three push
// buttons; the user moves between the buttons and presses one.
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "kelmo/config.h"
#include "kelmo/message.h"
#include "ui/controls/internal/control.h"
#include "ui/controls/internal/ctlinput.h"
#include "ui/term/internal/common.h"
#include "zakterm/canvas.h"
#include "zakterm/control.h"
#include "zakterm/events.h"
#include "zakterm/keymap.h"
#include "zakterm/output.h"
#include "zakterm/scrinit.h"
#include "zakterm/scrmgr.h"
#include "zakterm/uivars.h"

namespace {

// Builds the box from a canvas, a label control and push button controls, then runs an ACCEPT loop
// on one button at a time until something ends it. Wmsgbox_measure sizes the text, Wmsgbox_width
// turns that and the button widths into a window width, and Wmsgbox_result turns the chosen button
// into the answer. wb_message_box drives them and borrows global terminal state on the way: the
// key map, colours, travel setting and exception flag, which it puts back before it returns. An
// answer of 0 means that no button was chosen, so the caller has to report the message itself.
struct Button {
  char label[64];
  int length;  // with the key-letter mark
  int width;   // on the screen
  int column;
  AHandle handle;
};

// The label of a button: the raw TEXT_nnn value, else the message.
void label(Button &b, int text_number, int message, const char *builtin) {
  char name[16];
  snprintf(name, sizeof name, "%s_%03d", "TEXT", text_number);
  // An empty configured value counts as unset, so the message text is used then. For text number
  // 24 the name looked up is TEXT_024.
  const char *set = ACGetValueRaw(name, 0);
  const char *text = set && *set ? set : message_get(message, 0, builtin);
  snprintf(b.label, sizeof b.label, "%s", text ? text : builtin);
  // Taken from the stored label, so a text cut to 63 characters is measured as cut. The first &
  // marks the key letter and takes no cell: "&Yes" has length 4 and width 3.
  b.length = static_cast<int>(strlen(b.label));
  b.width = b.length - (strchr(b.label, '&') ? 1 : 0);
}

void *arg(AHandle h) { return reinterpret_cast<void *>(static_cast<uintptr_t>(h)); }

}  // namespace

// The total includes the newlines and the longest line does not: "ab\ncde" gives 1 newline,
// longest 3 and total 6. A null text measures as empty. The last line needs no closing newline,
// which is why the open run is compared once more after the loop.
void Wmsgbox_measure(const char *text, int *newlines, int *longest, int *total) {
  int n = 0, l = 0, run = 0, t = 0;
  for (const char *p = text ? text : ""; *p; ++p, ++t) {
    if (*p == '\n') {
      ++n;
      l = std::max(l, run);
      run = 0;
    } else {
      ++run;
    }
  }
  *newlines = n;
  *longest = std::max(l, run);
  *total = t;
}

// With Yes and No (5 cells) and a longest line of 10, 14 is not above 15, so the buttons decide:
// 16, raised to the minimum of 24. A line of 100 on 80 columns first gives 104, is cut to 78, and
// the label gets 76.
int Wmsgbox_width(int longest, int buttons_width, int columns, int *label_width) {
  int w = longest + 4 <= buttons_width + 10 ? buttons_width + 11 : longest + 4;
  int l = longest;
  if (columns - 1 <= w) {
    w = columns - 2;
    l = columns - 4;
  }
  *label_width = l;
  return std::max(w, 24);
}

// Only the low byte of the style counts here; higher bits choose the starting button. An answer
// keeps its meaning across styles: Cancel is 3 whether it is the second button (style 2) or the
// third (style 3).
int Wmsgbox_result(int style, int button) {
  switch (style & 0xFF) {
    case 1: return button == 0 ? 1 : 2;
    case 2: return button == 0 ? 1 : 3;
    case 3: return button + 1;
    default: return 1;
  }
}

int wb_message_box(const char *text, int style, void *title_arg) {
  // One box at a time: a message raised while a box runs (the nesting
  // warning of the box's own entry) goes the caller's other way.
  static bool showing = false;
  if (!*Aui_w_initialized() || showing) return 0;
  // Clears the flag on every return below, so a later call can show its box.
  struct Showing {
    Showing() { showing = true; }
    ~Showing() { showing = false; }
  } guard;
  // Callers pass small numbers there as flags (entry errors give 256): only
  // a real address is a title.
  const char *title = reinterpret_cast<uintptr_t>(title_arg) >= 4096 ? static_cast<const char *>(title_arg) : nullptr;
  // Read before anything can change the colours, and set again at the end.
  int fg = 0, bg = 0;
  w_get_fgbg(&fg, &bg);
  // The box's keys go on a map level of their own. That level is dropped at the end only if it was
  // really pushed, so the caller's map stays intact.
  const bool pushed = w_map_stack(1) != 0;
  if (pushed) {
    w_map_key(27, W_ACTION_EXCEPTION, 27);
    w_map_key(13, W_ACTION_TERMINATE, 13);
    w_map_key(9, 2065, 9);
    w_map_key(27458, 18, 0);
    w_map_key(19269, 20, 0);
    w_map_key(27496, 19, 0);
    w_map_key(27506, 7, 0);
    w_map_key(27500, 6, 0);
  }
  int n = 0, longest = 0, total = 0;
  Wmsgbox_measure(text, &n, &longest, &total);
  Button buttons[3];
  // Zeroed handles let the loop and the clean-up tell a button that was never created.
  memset(buttons, 0, sizeof buttons);
  int count = 1;
  switch (style & 0xFF) {
    case 1:
      label(buttons[0], 24, 1271, "Yes");
      label(buttons[1], 25, 1272, "No");
      count = 2;
      break;
    case 2:
      label(buttons[0], 23, 1270, "OK");
      label(buttons[1], 26, 1273, "Cancel");
      count = 2;
      break;
    case 3:
      label(buttons[0], 24, 1271, "Yes");
      label(buttons[1], 25, 1272, "No");
      label(buttons[2], 26, 1273, "Cancel");
      count = 3;
      break;
    default: label(buttons[0], 23, 1270, "OK"); break;
  }
  int s = 0;
  for (int i = 0; i < count; ++i) s += buttons[i].width;
  WTERMINAL term;
  memset(&term, 0, sizeof term);
  w_terminal(&term);
  const int columns = term.columns > 0 ? term.columns : 80;
  int label_width = 0;
  const int w = Wmsgbox_width(longest, s, columns, &label_width);
  bool made_main = false;
  // Without a current canvas a main window is made first, and released again at the end only if it
  // was made here.
  if (!*Aui_w_canvas_id()) {
    Wdefault_main();
    made_main = true;
  }
  CANVAS_PARAMS p;
  memset(&p, 0, sizeof p);
  p.version = 1;
  p.kind = 1;
  p.row = p.column = -9999;
  p.lines = static_cast<int16_t>(n * 100 + 500);
  p.columns = static_cast<int16_t>(w * 100);
  p.window_flags = 1;
  p.style = 0x81D;
  p.title = title ? title : "";
  p.foreground = 8;
  p.background = 1;
  if (const int64_t colour = ACGetValueLong("MESSAGE_BOX_COLOR", 0)) {
    int attribute = 0, flags = 0;
    w_make_color(colour, &attribute, &flags, 0);
    p.window_flags = static_cast<int16_t>(flags);
    int f = 0, b = 0;
    w_get_fgbg(&f, &b);
    p.foreground = static_cast<unsigned char>(f);
    p.background = static_cast<unsigned char>(b);
  }
  if (WdebugActive) p.visibility |= 2;
  const AHandle box = static_cast<AHandle>(w_canvas(CANVAS_CREATE, nullptr, &p));
  int result = 0;
  if (box) {
    CONTROL_INFO info;
    memset(&info, 0, sizeof info);
    info.version = 1;
    info.kind = CTL_LABEL;
    info.line = 100;
    info.column = 200;
    info.height = (n + 1) * 100;
    info.width = std::max(1, label_width) * 100;
    info.color = 1;
    info.title = text;
    info.title_length = total;
    const AHandle label_h = static_cast<AHandle>(w_control(CONTROL_CREATE, 0, &info));
    // Each button takes its width plus two brackets, with one cell between buttons, hence the 2, 5
    // and 8. Yes and No in a window of 24 start at (24 - 5 - 5) / 2 = 7, and the second button at
    // 7 + 3 + 3 = 13.
    int c1 = 0;
    if (count == 1) c1 = (w - buttons[0].width - 2) / 2;
    else if (count == 2) c1 = (w - (buttons[0].width + buttons[1].width) - 5) / 2;
    else c1 = (w - s - 8) / 2;
    for (int i = 0, at = c1; i < count; ++i) {
      buttons[i].column = at;
      at += buttons[i].width + 3;
      memset(&info, 0, sizeof info);
      info.version = 1;
      info.kind = CTL_PUSH_BUTTON;
      info.line = static_cast<int16_t>((n + 3) * 100);
      info.column = static_cast<int16_t>(buttons[i].column * 100);
      info.height = 100;
      // A terminal's push button counts its brackets in its width.
      info.width = (buttons[i].width + 2) * 100;
      info.color = 1;
      info.title = buttons[i].label;
      info.title_length = buttons[i].length;
      buttons[i].handle = static_cast<AHandle>(w_control(CONTROL_CREATE, 0, &info));
    }
    int k = 0;
    if (style & 0x1000) k = 1;
    else if (style & 0x2000) k = 2;
    // A starting button that the style lacks falls back to the first: 0x2000 with two buttons
    // gives 0.
    if (k >= count) k = 0;
    const int travel = w_travel_ok(1);
    // Escape must reach the box as an exception key.
    const unsigned char exc_okay = *Aui_w_exc_okay();
    *Aui_w_exc_okay() = 1;
    for (bool done = false; !done;) {
      WCTL_ACCEPT_RESULT r;
      memset(&r, 0, sizeof r);
      if (!buttons[k].handle || !w_control(CONTROL_ACCEPT, buttons[k].handle, &r)) break;
      const int v = r.code;
      if (v == 0) {
        switch (*Aui_w_travel_key()) {
          case 6: case 18: case 33: if (k > 0) --k; break;
          case 7: case 17: case 24: case 25: case 32: if (k < count - 1) ++k; break;
          case 19: k = 0; break;
          case 20: k = count - 1; break;
          default: break;
        }
      } else if (v == 9) {
        // Tab wraps from the last button to the first, while the travel keys above stop at either
        // end.
        k = (k + 1) % count;
      } else if (v == 27458) {
        if (k > 0) --k;
      } else if (v == 27) {
        // Escape, like a close event, answers with the last button: Cancel where there is one, No
        // for style 1, OK for a single button.
        k = count - 1;
        done = true;
      } else if (v == -102) {
        const WEVENT &e = r.event;
        if (e.type == 3) {
          for (int i = 0; i < count; ++i)
            if (buttons[i].handle == e.control) k = i;
        } else if (e.type == 4) {
          for (int i = 0; i < count; ++i)
            if (buttons[i].handle == e.control) k = i;
          done = true;
        } else if (e.type == 1) {
          k = count - 1;
          done = true;
        }
      } else if (v == -1) {
        // The end of the input answers nothing: the caller reports the
        // message another way.
        k = -1;
        done = true;
      }
    }
    result = k < 0 ? 0 : Wmsgbox_result(style, k);
    *Aui_w_exc_okay() = exc_okay;
    w_travel_ok(travel);
    // The controls go before the canvas that holds them.
    for (int i = 0; i < count; ++i)
      if (buttons[i].handle) w_control(CONTROL_DESTROY, buttons[i].handle, nullptr);
    if (label_h) w_control(CONTROL_DESTROY, label_h, nullptr);
    w_canvas(CANVAS_DESTROY, arg(box), nullptr);
  }
  if (pushed) w_map_stack(0);
  w_set_fgbg(fg, bg);
  if (made_main) w_canvas(CANVAS_RELEASE_MAIN, nullptr, nullptr);
  return result;
}
