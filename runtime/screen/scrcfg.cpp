// The compound screen settings of the configuration: HOT_KEY fills the
// hot-key table, KEYSTROKE and MENU_ITEM the screen manager's key map, and
// KEYBOARD, SCREEN and MOUSE the simple SCRN_, KBD_ and MOUSE_ variables;
// and the statement form of the exception map.
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kelmo/alloc.h"
#include "kelmo/astring.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/message.h"
#include "runtime/convert/convert.h"
#include "runtime/convert/digits.h"
#include "runtime/internal/cvtinfo.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/neighbours.h"
#include "runtime/internal/program.h"
#include "runtime/internal/rtaccept.h"
#include "zakterm/keymap.h"
#include "runtime/internal/msgtext.h"

// Turns the text of configuration settings into screen state: hot-key entries, key mappings and
// simple typed variables. The setters share one call shape, take the text as a string handle and
// return nullptr whatever happens. ACScanOpt splits an entry such as NAME=A,B into a word and two
// values, and small tables turn words into numbers. Both key setters use Ahotkey: set_hot_key
// stores key ranges, while set_keys_and_menu stores a marker there and maps the key to that same
// marker. AsetExcMap stands apart: it takes its number from an operand, not from configuration
// text.
HotKeyEntry Ahotkey[kHotKeys];
// Raised when an entry is added. Removing entries leaves it raised, so a nonzero value does not
// prove that the table still holds one.
int Ahotkey_flag = 0;

namespace {

struct Named {
  const char *name;
  int value;
};

// Exact, case-sensitive match. A miss is -1 rather than 0, because 0 is a real value in some
// tables (DATA, or the DEFAULT prompt attribute).
int find(const Named *table, int n, const char *word) {
  for (int i = 0; i < n; ++i)
    if (strcmp(table[i].name, word) == 0) return table[i].value;
  return -1;
}

// Each value is a case label in set_keys_and_menu and, from 2048 up, also the bits put into the
// action. 3584 contains the bits of 3072, which contains 2048, so EXCEPTION=5 with AT_END=YES
// gives action 3584.
const Named kKeystrokeWords[] = {{"DATA", 0},         {"EDIT", 1},      {"HOT_KEY", 2},
                                 {"TERMINATE", 2048}, {"EXCEPTION", 3072}, {"AT_END", 3584},
                                 {"INVALID", 8192}};

// The codes lie between 1 and 50, apart from ALT (16384 + 2), so they do not collide with the bits
// from 2048 up that other keywords add. No name has code 0.
const Named kEditActions[] = {
    {"BACKSPACE", 8},      {"LEFT", 6},          {"RIGHT", 7},          {"INSERT_SPACE", 11},
    {"INSERT_OFF", 10},    {"INSERT_ON", 13},    {"AUTO_INSERT", 12},   {"TOGGLE_INSERT", 14},
    {"DELETE", 1},         {"ERASE_FIELD", 2},   {"ERASE_TO_END", 3},   {"HOME", 4},
    {"END", 5},            {"DEFAULT_ENTRY", 9}, {"UP", 15},            {"DOWN", 16},
    {"NEXT", 17},          {"PREVIOUS", 18},     {"FIRST", 19},         {"LAST", 20},
    {"NEXT_LINE", 22},     {"PREVIOUS_LINE", 23}, {"ERASE_ALL", 21},    {"DEFAULT_NEXT", 25},
    {"ERASE_NEXT", 24},    {"ERASE_EOS", 26},    {"NUMERIC_DEFAULT", 27}, {"NUMERIC_NEXT", 28},
    {"MENU", 31},          {"ALT", 16386},       {"NEXT_ALL", 32},      {"PREVIOUS_ALL", 33},
    {"SYSTEM_MENU", 35},   {"TOGGLE_EDIT_MODE", 38}, {"SWITCH_WINDOW", 39}, {"PAGE_UP", 40},
    {"PAGE_DOWN", 41},     {"SCROLL_LEFT", 47},  {"SCROLL_RIGHT", 48},  {"PAGE_LEFT", 49},
    {"PAGE_RIGHT", 50}};

const Named kMouseShapes[] = {{"ARROW", 1}, {"BAR", 2}, {"CROSS", 3}, {"WAIT", 4}, {"HELP", 5}};

// Aattribs slot names with the SCRN_PROMPT_ATTR value of each.
const Named kPromptAttrs[] = {
    {"DEFAULT", 0},         {"REVERSE", 21},          {"HIGH", 7},           {"LOW", 6},
    {"EXIT", 0},            {"BLINK", 0},             {"HIGH_REVERSE", 23},  {"LOW_REVERSE", 22},
    {"REVERSE_BLINK", 0},   {"HIGH_BLINK", 0},        {"LOW_BLINK", 0},      {"HIGH_REVERSE_BLINK", 0},
    {"LOW_REVERSE_BLINK", 0}, {"HIGH_UNDERLINE", 11}, {"LOW_UNDERLINE", 10}, {"REVERSE_UNDERLINE", 25},
    {"HIGH_REVERSE_UNDERLINE", 27}, {"LOW_REVERSE_UNDERLINE", 26}, {"UNDERLINE", 9}};

// N is deduced from the array, so a table can grow without a separate count to keep in step.
template <size_t N>
constexpr int count(const Named (&)[N]) {
  return static_cast<int>(N);
}

// The entry owns its program name. Resetting the whole entry also sets first to 0, which is what
// marks the slot as free.
void free_entry(HotKeyEntry &e) {
  if (e.program) Afree(e.program, __FILE__, __LINE__, nullptr);
  e = HotKeyEntry{};
}

// The setting's string belongs to the caller, so the table needs its own copy. It comes from
// Amalloc to match the Afree in free_entry; nullptr means no memory.
char *copy_name(const char *name) {
  const size_t n = strlen(name);
  auto *p = static_cast<char *>(Amalloc(static_cast<unsigned>(n + 1), 0, __FILE__, __LINE__,
                                        "hotkey program name", nullptr));
  if (p) memcpy(p, name, n + 1);
  return p;
}

// A slot is free when first is 0, so no entry may be stored with a first key of 0. Returns -1 when
// the table is full.
int free_slot() {
  for (int i = 0; i < kHotKeys; ++i)
    if (Ahotkey[i].first == 0) return i;
  return -1;
}

// Text without a leading number gives 0, and values beyond 16 bits wrap: 70000 becomes 4464.
short number(const char *text) { return static_cast<short>(strtol(text, nullptr, 10)); }

}  // namespace

// Accepts PROGRAM=first,last, PROGRAM=key, PROGRAM=TIMEOUT and PROGRAM=0. No value empties the
// table. Entries add up over calls, and a program may hold several.
void *set_hot_key(const char *, AHandle value, long, int show) {
  const char *text = value ? AStringGet(value) : nullptr;
  if (!text) {
    // The names go with the entries.
    for (HotKeyEntry &e : Ahotkey) free_entry(e);
    return nullptr;
  }
  if (show) cobexec::eprint_message(714, "Set hot key to '%1'\n", text);
  char name[32], first[32], last[32];
  const char *next = ACScanOpt(name, first, last, text);
  // Text that does not scan as an option, or has no "=", leaves the table as it is.
  if (next == text || !name[0] || !strchr(text, '=')) return nullptr;
  int16_t lo = 0, hi = 0;
  if (strcmp(first, "TIMEOUT") == 0) {
    // The timeout is stored as a pseudo key, -100, so it is looked up in the same way as a real
    // key.
    lo = hi = -100;
  } else {
    lo = number(first);
    hi = last[0] ? number(last) : 0;
    if (lo == 0) {
      // A first key of 0 asks for removal: PROG=0 frees each entry whose name matches exactly. It
      // must return here, since a stored 0 would look like a free slot.
      for (HotKeyEntry &e : Ahotkey)
        if (e.first != 0 && e.program && strcmp(e.program, name) == 0) free_entry(e);
      return nullptr;
    }
    // A single key becomes a range of one: PROG=5 is stored as 5 to 5.
    if (hi == 0) hi = lo;
  }
  const int slot = free_slot();
  if (slot < 0) return nullptr;
  // The name is copied before the slot is written, so a failed allocation leaves the slot free.
  char *program = copy_name(name);
  if (!program) return nullptr;
  // The third member, mapped, stays 0 here because no key mapping belongs to this entry.
  Ahotkey[slot] = HotKeyEntry{lo, hi, 0, program};
  Ahotkey_flag = 1;
  return nullptr;
}

// Parses option words and one key word in any order, then works out the key code, and maps only if
// both steps succeed. Example: "EXCEPTION=77 k5" gives action 3072, value 77 and code 27445.
void *set_keys_and_menu(const char *name, AHandle value, long, int show) {
  const bool menu = name && strcmp(name, "MENU_ITEM") == 0;
  const char *text = value ? AStringGet(value) : nullptr;
  if (!text) {
    // With no value, codes 32 to 126 are passed as a range to be removed from the key map. Hot-key
    // entries are not touched.
    w_map_key(32, W_MAP_REMOVE_RANGE, 126);
    return nullptr;
  }
  int action = 0, mapped_value = 0, givers = 0;
  char program[32] = "";
  bool error = false;
  const char *p = text;
  char key_word[32] = "";
  for (;;) {
    while (*p == ' ' || *p == '\t') ++p;
    if (!*p) break;
    // A word without "=" is the key.
    const char *blank = strpbrk(p, " \t");
    // The position of "=" or ":" against the next blank decides what the word is. In "^H
    // EDIT=LEFT" the blank comes first, so ^H is the key; in "EDIT=LEFT ^H" the sign comes first,
    // so an option follows.
    const char *equal = strpbrk(p, "=:");
    if (!equal || (blank && blank < equal)) {
      const size_t n = blank ? static_cast<size_t>(blank - p) : strlen(p);
      if (n == 0 || n > 31) {
        error = true;
        break;
      }
      // The length check above keeps 31 characters and the terminator within the buffer. A second
      // key word replaces the first.
      memcpy(key_word, p, n);
      key_word[n] = '\0';
      p += n;
      continue;
    }
    char option[32], option_value[32], extra[32];
    const char *next = ACScanOpt(option, option_value, extra, p);
    if (next == p) {
      error = true;
      break;
    }
    p = next;
    const int kw = find(kKeystrokeWords, count(kKeystrokeWords), option);
    switch (kw) {
      case 0:
        mapped_value = number(option_value);
        // DATA, TERMINATE and EXCEPTION each supply the mapped value, and a key has room for one,
        // so givers counts them and a second one is an error.
        ++givers;
        break;
      case 1: {
        // An unknown action adds nothing.
        const int a = find(kEditActions, count(kEditActions), option_value);
        if (a > 0) action |= a;
        break;
      }
      case 2:
        snprintf(program, sizeof program, "%s", option_value);
        break;
      case 2048:
      case 3072:
        mapped_value = number(option_value);
        action |= kw;
        ++givers;
        break;
      case 3584:
      case 8192:
        if (toupper(static_cast<unsigned char>(option_value[0])) == 'Y') action |= kw;
        break;
      default:
        error = true;
        break;
    }
    // The break inside the switch leaves just the switch; this test is what ends the loop.
    if (error || givers > 1) {
      error = true;
      break;
    }
  }
  // 0 stands for "no key" in each form below, which is why an empty key word ends as an error.
  int code = 0;
  if (!error) {
    const unsigned char c0 = static_cast<unsigned char>(key_word[0]);
    if (menu) {
      // Menu item numbers carry the bit 0x1000 to tell them from key codes: item 5 becomes 4101.
      // The empty word is reset to 0, since the bit would otherwise hide it.
      code = static_cast<int>(strtol(key_word, nullptr, 10)) | 0x1000;
      if (!key_word[0]) code = 0;
    } else if (c0 >= 128 || (!isdigit(c0) && c0 != '^')) {
      // A named key packs its first two characters: k5 is 107 * 256 + 53 = 27445. Further
      // characters do not count.
      code = c0 * 256 + static_cast<unsigned char>(key_word[1]);
      if (!c0) code = 0;
    } else if (isdigit(c0)) {
      code = static_cast<int>(strtol(key_word, nullptr, 10));
    } else {
      // ^H and ^h both give 72 - 64 = 8. A caret alone has no letter and is refused.
      code = toupper(static_cast<unsigned char>(key_word[1])) - 64;
      if (!key_word[1]) code = 0;
    }
    if (code == 0) error = true;
  }
  if (!error) {
    // Whatever the key is mapped to next, its old hot-key entry goes first, which also lets a
    // remapped key reuse its slot when the table is full. The cast matches the one used when
    // storing, so codes above 32767 still compare equal.
    for (HotKeyEntry &e : Ahotkey)
      if (e.first != 0 && e.mapped == static_cast<int16_t>(code)) free_entry(e);
    if (program[0]) {
      const int slot = free_slot();
      char *copy = slot < 0 ? nullptr : copy_name(program);
      if (!copy) {
        error = true;
      } else {
        // The marker ties the key to its slot: slot 0 gives -1000, slot 3 gives -997. It is both
        // the range in the entry and the value the key yields.
        const int16_t marker = static_cast<int16_t>(slot - 1000);
        Ahotkey[slot] = HotKeyEntry{marker, marker, static_cast<int16_t>(code), copy};
        Ahotkey_flag = 1;
        // A program name overrides any action and value collected from the other options.
        action = W_ACTION_TERMINATE;
        mapped_value = marker;
      }
    }
  }
  if (error) {
    if (show) {
      if (menu) cobexec::eprint_message(1350, "Error parsing menu-item entry: %1", text);
      else cobexec::eprint_message(1349, "Error parsing keystroke entry: '%1'\n", text);
    }
    return nullptr;
  }
  w_map_key(code, action, mapped_value);
  if (show) {
    if (menu) cobexec::eprint_message(712, "Set menu item to '%1'\n", text);
    else cobexec::eprint_message(710, "Set keystroke to '%1'\n", text);
  }
  return nullptr;
}

namespace {

// One KEYBOARD or SCREEN keyword: false when it is unknown (or stops the
// parsing).
bool keyboard_keyword(const char *k, const char *v, const char *x) {
  // Most keywords look at the first letter of the value alone, in either case; c is that letter
  // for the first value and e for the second. Other letters fall to the last alternative.
  const char c = static_cast<char>(toupper(static_cast<unsigned char>(v[0])));
  const char e = static_cast<char>(toupper(static_cast<unsigned char>(x[0])));
  auto tiny = [](const char *name, short value) { ACSetValueTinyint(name, 0, value); };
  auto flag = [](const char *name, bool value) { ACSetValueBool(name, 0, value ? 1 : 0); };
  auto shrt = [](const char *name, short value) { ACSetValueShort(name, 0, value); };
  auto byte = [](const char *name, char value) { ACSetValueByte(name, 0, value); };
  if (!strcmp(k, "DATA_RANGE") || !strcmp(k, "EXCEPTION_RANGE")) {
    const bool data = k[0] == 'D';
    // A range needs both ends. Without the second value the caller treats the entry as
    // unrecognized.
    if (!x[0]) return false;
    byte(data ? "KBD_DATA_RANGE_LOW" : "KBD_EXCEPTION_RANGE_LOW", static_cast<char>(number(v)));
    byte(data ? "KBD_DATA_RANGE_HIGH" : "KBD_EXCEPTION_RANGE_HIGH", static_cast<char>(number(x)));
  } else if (!strcmp(k, "AUTO_RETURN")) {
    shrt("KBD_AUTO_RETURN", number(v));
  } else if (!strcmp(k, "KX_2_DEFAULT_HANDLING")) {
    flag("KBD_KX_2_DEFAULT_HANDLING", c == 'Y');
  } else if (!strcmp(k, "INPUT_DISPLAY")) {
    tiny("SCRN_INPUT_DISPLAY", c == 'S' ? 2 : c == 'V' ? 1 : c == 'P' ? 3 : 0);
  } else if (!strcmp(k, "INPUT_MODE")) {
    tiny("SCRN_INPUT_MODE", c == 'P' ? 2 : c == 'U' ? 1 : 0);
  } else if (!strcmp(k, "CONVERT_OUTPUT")) {
    flag("SCRN_CONVERT_OUTPUT", c == 'Y');
  } else if (!strcmp(k, "JUSTIFY")) {
    tiny("SCRN_JUSTIFY", c == 'L' ? 1 : c == 'R' ? 2 : 0);
  } else if (!strcmp(k, "ERROR_BELL")) {
    // A turns on both the warning and the bell, Y the bell alone, and any other letter turns both
    // off.
    flag("SCRN_WARN", c == 'A');
    flag("SCRN_ERROR_BELL", c == 'Y' || c == 'A');
  } else if (!strcmp(k, "ERROR_LINE")) {
    shrt("SCRN_ERROR_LINE", number(v));
  } else if (!strcmp(k, "ERROR_COLOR")) {
    shrt("SCRN_ERROR_COLOR", number(v));
  } else if (!strcmp(k, "CHECK_NUMBERS")) {
    tiny("KBD_CHECK_NUMBERS", c == 'N' ? 0 : c == 'V' ? 2 : 1);
  } else if (!strcmp(k, "NUMERIC_UPDATES")) {
    tiny("SCRN_NUMERIC_UPDATES", c == 'U' ? 3 : 0);
    flag("SCRN_NUMERIC_AUTO_PROMPT", e == 'A');
  } else if (!strcmp(k, "PROMPT")) {
    const char p = v[0] ? v[0] : ' ';
    byte("SCRN_PROMPT", p);
    byte("SCRN_PROMPT_DEFAULT", p);
  } else if (!strcmp(k, "SCREEN_DEFAULT")) {
    flag("KBD_SCREEN_DEFAULT", c == 'Y');
  } else if (!strcmp(k, "EDITED_UPDATES")) {
    tiny("SCRN_EDITED_UPDATES", c == 'L' ? 2 : c == 'U' ? 3 : c == 'F' ? 1 : 0);
    flag("SCRN_EDITED_AUTO_PROMPT", e == 'A');
  } else if (!strcmp(k, "CURSOR_PAST_END")) {
    flag("KBD_CURSOR_PAST_END", c == 'Y');
  } else if (!strcmp(k, "COUNT_DECIMAL")) {
    flag("SCRN_COUNT_DECIMAL", c == 'Y');
  } else if (!strcmp(k, "ALPHA_UPDATES")) {
    // The stored mode is 3 whatever the first value says; just the second value matters, for the
    // automatic prompt.
    tiny("SCRN_ALPHA_UPDATES", 3);
    flag("SCRN_ALPHA_AUTO_PROMPT", e == 'A');
  } else if (!strcmp(k, "SHADOW_STYLE")) {
    tiny("SCRN_SHADOW_STYLE", c == 'N' ? 0 : c == 'D' ? 1 : c == 'L' ? 3 : c == 'T' ? 4 : 2);
  } else if (!strcmp(k, "CASE")) {
    // Stored as scanned, not through the upper-cased c.
    byte("KBD_CASE", v[0]);
  } else if (!strcmp(k, "SIZE")) {
    const short rows = number(v), cols = number(x);
    // Both sizes are at least 1, so SIZE=0,0 gives 1 by 1, and a missing column count also gives
    // 1.
    shrt("SCRN_SIZE_ROWS", rows < 1 ? 1 : rows);
    shrt("SCRN_SIZE_COLS", cols < 1 ? 1 : cols);
  } else if (!strcmp(k, "WINDOW")) {
    shrt("SCRN_WINDOW_Y", number(v));
    shrt("SCRN_WINDOW_X", number(x));
  } else if (!strcmp(k, "ERROR_BOX")) {
    flag("SCRN_ERROR_BOX", c == 'Y');
  } else if (!strcmp(k, "IMPLIED_DECIMAL")) {
    flag("KBD_IMPLIED_DECIMAL", c == 'Y');
  } else if (!strcmp(k, "PROMPT_ALL")) {
    tiny("SCRN_PROMPT_ALL", c == 'P' ? 2 : c == 'Y' ? 1 : 0);
  } else if (!strcmp(k, "PROMPT_ATTR")) {
    const int a = find(kPromptAttrs, count(kPromptAttrs), v);
    // An unknown attribute name changes nothing but still counts as a known keyword, so parsing
    // goes on.
    if (a >= 0) byte("SCRN_PROMPT_ATTR", static_cast<char>(a));
  } else if (!strcmp(k, "REFRESH_LINES")) {
    shrt("SCRN_REFRESH_LINES", number(v));
  } else if (!strcmp(k, "REFRESH_MODE")) {
    tiny("SCRN_REFRESH_MODE", number(v));
  } else if (!strcmp(k, "FORM_FEED")) {
    flag("SCRN_FORM_FEED", c == 'Y');
  } else {
    return false;
  }
  return true;
}

bool mouse_keyword(const char *k, const char *v, const char *x) {
  const char c = static_cast<char>(toupper(static_cast<unsigned char>(v[0])));
  auto shape = [](const char *word) {
    const int s = find(kMouseShapes, count(kMouseShapes), word);
    // An unknown or missing shape name becomes 1, the arrow.
    return static_cast<short>(s < 0 ? 1 : s);
  };
  const char *select = nullptr, *shape_name = nullptr;
  if (!strcmp(k, "ALPHA")) select = "MOUSE_ALPHA_SELECT", shape_name = "MOUSE_ALPHA_SHAPE";
  else if (!strcmp(k, "EDITED")) select = "MOUSE_EDITED_SELECT", shape_name = "MOUSE_EDITED_SHAPE";
  else if (!strcmp(k, "NUMERIC")) select = "MOUSE_NUMERIC_SELECT", shape_name = "MOUSE_NUMERIC_SHAPE";
  if (select) {
    // NUMERIC=C,WAIT stores select 2 and shape 4. N gives select 0, and other letters give 1.
    ACSetValueTinyint(select, 0, c == 'C' ? 2 : c == 'N' ? 0 : 1);
    ACSetValueTinyint(shape_name, 0, shape(x));
    return true;
  }
  if (!strcmp(k, "CURRENT")) {
    ACSetValueTinyint("MOUSE_CURRENT_SHAPE", 0, shape(v));
    return true;
  }
  return false;
}

// Message 1677 names its two values by position.
void unrecognized(const char *name, const char *text) {
  // The message is walked by hand so that its text may place %1 and %2 in either order. Other
  // characters go out one at a time as short strings.
  const char *m = message_get(1677, 0, "Unrecognized value for %1: %2\n");
  for (; *m; ++m) {
    if (m[0] == '%' && (m[1] == '1' || m[1] == '2')) {
      eputs(m[1] == '1' ? name : text);
      ++m;
    } else {
      const char one[2] = {*m, 0};
      eputs(one);
    }
  }
}

}  // namespace

void *set_keyboard_mouse_screen(const char *name, AHandle value, long, int show) {
  const char *text = value ? AStringGet(value) : nullptr;
  if (!text || !name) return nullptr;
  // KEYBOARD and SCREEN share one keyword list, so either setting accepts the other's keywords.
  const bool mouse = strcmp(name, "MOUSE") == 0;
  const char *p = text;
  while (p && *p) {
    while (*p == ' ') ++p;
    if (!*p) break;
    char k[32], v[32], x[32];
    const char *next = ACScanOpt(k, v, x, p);
    // An entry must move the scan forward and be known. The first that fails ends the parsing, and
    // entries before it stay in force.
    const bool known = next != p && k[0] && (mouse ? mouse_keyword(k, v, x) : keyboard_keyword(k, v, x));
    if (!known) {
      if (show) unrecognized(name, text);
      break;
    }
    p = next;
  }
  if (show) {
    if (mouse) cobexec::eprint_message(711, "Set mouse handling to '%1'\n", text);
    else cobexec::eprint_message(709, "Set term attributes to '%1'\n", text);
  }
  return nullptr;
}

void AsetExcMap(uint32_t operand, int code) {
  if (operand == 0) {
    w_map_exc(0, 0);
    return;
  }
  // A_load_op overwrites the global opA, so it is put back before converting; the conversion works
  // on the copy n.
  OperandRecord saved = opA;
  A_load_op(operand);
  long v = 0;
  OperandRecord n = opA;
  opA = saved;
  // The operand's numeric value as a 16-bit number.
  n.valueInside = 0;
  // If the operand is not numeric, v stays 0. The value is then cut to a signed 16-bit number, so
  // 65535 maps as -1.
  if (A_op_to_num(&n, cobexec::running_cvt()) == 0) v = static_cast<long>(A_cvt_long(&n, cobexec::running_cvt()));
  w_map_exc(static_cast<int16_t>(v), code);
}
