// The PERFORM stack window ("vp"): the running program's PERFORM frames,
// innermost first, down to the program's entry frame, one line per frame
// with its paragraph, address and kind; a line's source shown on request.
#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "runtime/debug/dbgstate.h"
#include "runtime/debug/dbgsyms.h"
#include "runtime/debug/dbgview.h"
#include "runtime/debug/layout.h"
#include "runtime/debug/idelink.h"
#include "runtime/debug/menus.h"
#include "runtime/debug/perfstack.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/perform.h"
#include "runtime/internal/program.h"
#include "runtime/internal/thread.h"
#include "zakterm/accept.h"
#include "zakterm/events.h"
#include "zakterm/keymap.h"
#include "zakterm/output.h"
#include "zakterm/uivars.h"
#include "zakterm/windows.h"

namespace {

// List rows 1 to 14 and the status line at row kRows - 2 = 15 share the inside of the box, and the
// two words at the right start at column kListColumns + 3 = 54. A change to one size has to be
// checked against the others.
constexpr int kRows = 17, kColumns = 67, kListRows = 14, kListColumns = 51;
// The walk starts at the innermost frame, so a deeper stack loses its oldest frames.
constexpr int kMaxFrames = 256;

// Where a frame's status value stands: the event type or status that a
// nested PERFORM from runtime code keeps with its entry (byte 20, 12 in
// the 16-byte entries of the i386 build).
constexpr size_t kFrameValueAt = kPerformDebugParagraphAt;

// name is kept apart from text because the stack query sends it without the address. In text a tab
// parts the head from the kind, and draw() turns it into a column position.
struct Frame {
  unsigned long address;
  unsigned char mark;
  char name[70];
  char text[kListColumns + 30];
};

// Walks down from perfTop and returns the number of frames filled, 0 without a stack. An entry
// holds the address to go back to, not the place its own code has reached, so each frame takes the
// address carried over from the step before: the innermost gets the current address, the next one
// the return address of the entry above it.
int collect(Frame *frames, int max) {
  const ThreadRecord *t = ApCurThread;
  if (!t || !t->perform_stack) return 0;
  const unsigned char *base = static_cast<const unsigned char *>(t->perform_stack);
  const unsigned char *top = Arca.perfTop;
  if (!top || top < base) return 0;
  unsigned long address = AgetCurrentAddr();
  int n = 0;
  for (const unsigned char *e = top; e > base && n < max;) {
    // perfTop points just past the newest entry, so the step down comes before the read.
    e -= kPerformEntrySize;
    const unsigned char mark = e[kPerformMarkAt];
    char name[70];
    // The lookup writes up to 70 bytes without being told the buffer's size, so name must not be
    // made smaller.
    AdbgParagraphText(static_cast<unsigned>(address & 0xFFFF), static_cast<unsigned>(address >> 16), name, 0);
    for (char *c = name; *c; ++c) *c = static_cast<char>(tolower(static_cast<unsigned char>(*c)));
    frames[n].address = address;
    frames[n].mark = mark;
    snprintf(frames[n].name, sizeof frames[n].name, "%s", name);
    // The whole line, then as much of it as the list's text holds.
    char line[sizeof name + 48];
    const int length = snprintf(line, sizeof line, "%s, .%lX\t%s", name, address, AdbgFrameKindText(mark));
    // At most 80 characters are kept. A name of 69 characters with an eight-digit address loses
    // its tab and kind here, which draw() allows for.
    const size_t kept = length < 0 ? 0 : std::min(static_cast<size_t>(length), sizeof frames[n].text - 1);
    memcpy(frames[n].text, line, kept);
    frames[n].text[kept] = '\0';
    ++n;
    // The entry frame itself is listed, then the walk ends: AdbgParagraphText looks only in the
    // running program's symbols.
    if (mark == kPerformMarkProgram || mark == kPerformMarkBottom) break;
    address = static_cast<unsigned long>(Aperform_entry_return(e));
  }
  return n;
}

// The list line as the window shows it: the kind at a tab stop.
void draw(const Frame *frames, int n, int first, int selected) {
  for (int row = 0; row < kListRows; ++row) {
    const int i = first + row;
    char line[kListColumns + 1];
    // Blanks to the full width wipe what an earlier draw left, also in rows past the last frame.
    memset(line, ' ', kListColumns);
    line[kListColumns] = '\0';
    if (i < n) {
      const char *tab = strchr(frames[i].text, '\t');
      const size_t head = tab ? static_cast<size_t>(tab - frames[i].text) : strlen(frames[i].text);
      memcpy(line, frames[i].text, head < kListColumns ? head : kListColumns);
      if (tab) {
        // The kind starts at offset 32, or one past a longer head. "main-para, .1A4" has 15
        // characters, so its kind stands at 32; a head of 40 puts it at 41, where 10 characters
        // still fit.
        const size_t at = head + 1 < 32 ? 32 : head + 1;
        const size_t k = strlen(tab + 1);
        // A head that fills the row drops the kind; the test also keeps the unsigned subtraction
        // from wrapping.
        if (at < kListColumns) memcpy(line + at, tab + 1, k < kListColumns - at ? k : kListColumns - at);
      }
    }
    w_goto(row + 1, 1);
    w_set_attr(i == selected ? 16 : 0);
    w_puts(line);
    w_set_attr(0);
  }
}

}  // namespace

const char *AdbgFrameKindText(int mark) {
  switch (mark) {
    case 2: return "(before proc)";
    case 3:
    case 10: return "(file operation)";
    case kPerformMarkProgram:
    case kPerformMarkBottom: return "(program start)";
    case 6: return "(thread parent)";
    case 7: return "(after proc)";
    case 8: return "(exception proc)";
    case 9: return "(event proc)";
    default: return "(perform)";
  }
}

// Groups the marks as AdbgFrameKindText does, so a new mark belongs in both switches. The numbers
// are not the marks: mark 2 is sent as 3 and mark 3 as 2.
int AdbgFrameQueryKind(int mark) {
  switch (mark) {
    case 2: return 3;
    case 3:
    case 10: return 2;
    case kPerformMarkProgram:
    case kPerformMarkBottom: return 7;
    case 6: return 8;
    case 7: return 4;
    case 8: return 5;
    case 9: return 6;
    default: return 1;
  }
}

// kind is the raw stack mark, not the number from AdbgFrameQueryKind. The result is snprintf's
// length, which can exceed what a small buffer holds.
int AdbgFrameStatusText(int kind, int value, char *out, size_t size) {
  if (!out || size == 0) return 0;
  out[0] = '\0';
  const char *event = nullptr;
  switch (kind) {
    case 3: return snprintf(out, size, "File status = %02d", value);
    case 7:
    case 8: {
      const char *head = kind == 7 ? "Termination code = " : "Exception code = ";
      if (value >= 0) return snprintf(out, size, "%s%d", head, value);
      // A negative value stands for the event of that (negated) type.
      event = w_event_name(-value);
      return event ? snprintf(out, size, "%s96 (%s)", head, event) : snprintf(out, size, "%s96", head);
    }
    case 9:
      event = w_event_name(value);
      return event ? snprintf(out, size, "Event = %s (%d)", event, value) : snprintf(out, size, "Event = %d", value);
    default: return 0;
  }
}

// Depth 0 is the newest entry, the same order as in collect(), so the window passes its list index
// unchanged.
int AdbgStatusText(int depth, char *out, size_t size) {
  if (!out || size == 0) return 0;
  out[0] = '\0';
  const ThreadRecord *t = ApCurThread;
  if (!t || !t->perform_stack || depth < 0) return 0;
  const unsigned char *base = static_cast<const unsigned char *>(t->perform_stack);
  const unsigned char *top = Arca.perfTop;
  // Four entries allow depths 0 to 3; without this bound the read would fall below the stack's
  // base.
  if (!top || top < base || (top - base) / static_cast<long>(kPerformEntrySize) <= depth) return 0;
  const unsigned char *e = top - (static_cast<size_t>(depth) + 1) * kPerformEntrySize;
  int16_t value;
  // The signed 16-bit type keeps negative values, which stand for events, and memcpy asks for no
  // alignment.
  memcpy(&value, e + kFrameValueAt, sizeof value);
  return AdbgFrameStatusText(e[kPerformMarkAt], value, out, size);
}

int AdbgStackQuery(void) {
  const ThreadRecord *t = ApCurThread;
  const DebugInfo *d = Apgm ? static_cast<const DebugInfo *>(Apgm->debug_syms) : nullptr;
  if (Apgm && (!d || !d->symbols)) {
    (void)Aload_symbol_info();
    // The pointer is read again because the one fetched before the load was null or had no
    // symbols.
    d = static_cast<const DebugInfo *>(Apgm->debug_syms);
  }
  if (!t || !t->perform_stack || !d || !d->symbols) {
    char text[16];
    snprintf(text, sizeof text, "0,%d", 20);
    AdbgIdeSendCounted(text);
    AdbgPrint(AdbgText(0, "Program does not use a PERFORM stack (-Zr0)\n"));
    return 1;
  }
  // Static storage keeps 256 frames of text off the C stack; each call overwrites the last result.
  static Frame frames[kMaxFrames];
  const int n = collect(frames, kMaxFrames);
  char text[300];
  snprintf(text, sizeof text, "%03d", n);
  AdbgIdeSendCounted(text);
  for (int i = 0; i < n; ++i) {
    const char *file = nullptr;
    int line = -1;
    // A failed lookup still sends its string, so the number of strings matches the count sent
    // first.
    if (Atranslate_address(frames[i].address, &file, &line, 1) != 1 || !file || !*file) {
      file = "Unknown file";
      line = -1;
    }
    snprintf(text, sizeof text, "%s,%ld,%d,%s", file, static_cast<long>(line), AdbgFrameQueryKind(frames[i].mark),
             frames[i].name);
    AdbgIdeSendCounted(text);
    AdbgPrintf("%s:%ld - %s\n", file, static_cast<long>(line), frames[i].name);
  }
  return 1;
}

int AdbgPerformStackCommand(void) {
  if (AdbgNeedSource(0)) return 1;
  const ThreadRecord *t = ApCurThread;
  if (!t || !t->perform_stack) {
    AdbgPrint(AdbgText(0, "Program does not use a PERFORM stack (-Zr0)\n"));
    return 1;
  }
  static Frame frames[kMaxFrames];
  const int n = collect(frames, kMaxFrames);
  const int top = Ascrn_hght > kRows ? (Ascrn_hght - kRows) / 2 : 0;
  const int left = (kDbgColumns - kColumns) / 2;
  // The loop below is left only by break, so the matching w_map_stack(0) is reached on each way
  // out.
  w_map_stack(1);
  // Escape closes the window while it is open.
  w_map_key(27, W_ACTION_EXCEPTION, 27);
  // 52 and 53 are the codes the loop tests to move the selection up and down.
  w_map_key(('k' << 8) | 'u', W_ACTION_EXCEPTION, 52);
  w_map_key(('k' << 8) | 'd', W_ACTION_EXCEPTION, 53);
  w_map_key(13, W_ACTION_TERMINATE, 13);
  const AHandle box = w_window_h(0, top, left, kRows, kColumns, W_BOXED | W_POPUP | W_NO_SCROLL | W_NO_WRAP, 0);
  w_mod_title(AdbgText(0, "Perform Stack"), 0);
  w_goto(1, kListColumns + 3);
  w_puts(AdbgText(1298, "Close"));
  w_goto(3, kListColumns + 3);
  // The + 1 skips the leading ampersand, so a catalogue text has to begin with one too.
  w_puts(AdbgText(1300, "&View") + 1);
  const auto saved_okay = *Aui_w_exc_okay();
  *Aui_w_exc_okay() = 1;
  int selected = 0, first = 0;
  for (;;) {
    if (selected < first) first = selected;
    // Scrolls just far enough: selecting index 14 with first at 0 makes first 1.
    if (selected >= first + kListRows) first = selected - kListRows + 1;
    draw(frames, n, first, selected);
    // The status line shows the selected frame's status.
    char status[kColumns];
    char shown[kColumns - 1];
    AdbgStatusText(selected, status, sizeof status);
    // Padding to 65 characters wipes a longer status left by the frame selected before.
    snprintf(shown, sizeof shown, "%-*.*s", kColumns - 2, kColumns - 2, status);
    w_goto(kRows - 2, 1);
    w_puts(shown);
    char key[2] = {0, 0};
    const int code = w_accept(key, kRows - 3, kListColumns, 1, W_ACCEPT_UPDATE, 0);
    if (code == 27 || code < 0) break;
    if (code == 52 && selected > 0) --selected;
    else if (code == 53 && selected + 1 < n) ++selected;
    else if ((code == 0 || code == 13) && n > 0) {
      // "&View": the line's source in the middle of the view, the window
      // staying open.
      const char c = static_cast<char>(tolower(static_cast<unsigned char>(key[0])));
      if (c == 'c') break;
      const long line = AdbgSourceLine(frames[selected].address);
      if (line >= 0) {
        const long rows = AdbgSourceRows();
        AdbgScrollTo(line - rows / 2 > 0 ? line - rows / 2 : 0, line);
      }
    }
  }
  *Aui_w_exc_okay() = saved_okay;
  if (box) w_close_h(box);
  w_map_stack(0);
  AdbgRedrawScreen();
  return 1;
}
