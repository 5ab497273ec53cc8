// The debugger's toolbar (fifteen push buttons over the image strip that
// the screen layer gives the debugger), its freeze during auto-step, and
// the colour map, palette and font of the debugger's canvas. A character
// terminal has no image strip: the toolbar is then not made and every call
// on it does nothing.
#include "runtime/debug/toolbar.h"

#include <string.h>
#include <strings.h>

#include "kelmo/config.h"
#include "kelmo/dbcs.h"
#include "kelmo/message.h"
#include "runtime/debug/dbgview.h"
#include "zakterm/canvas.h"
#include "zakterm/control.h"
#include "zakterm/font.h"
#include "zakterm/scrinit.h"
#include "zakterm/termbase.h"
#include "zakterm/thinctl.h"

// Keeps a row of debugger buttons in step with the debugged program, through a table of layer
// functions that tests can replace. AcreateDebugToolbar places the buttons from left to right, and
// later calls address them by their index in this table. Two states are held per button, the one
// wanted and the one last passed to the layer, so that a freeze can disable buttons and a thaw can
// give their states back. The rest picks colours and a font; AdbgBuildFurniture has to run before
// the toolbar is created, because the toolbar canvas takes AdbgFont as it stands then.
const ToolButton kDbgToolButtons[kToolButtons] = {
    {1305, "Step Into", 1, 299, false, true},
    {1306, "Step Over", 2, 298, false, true},
    {1307, "Step Out", 3, 103, false, true},
    {1308, "Run to Cursor (F3)", 6, 3, false, true},
    {1371, "Auto Step", 14, 107, false, true},
    {770, "Find", 7, 305, true, true},
    {1352, "Find from Top", 13, 309, false, true},
    {1309, "Find Next", 8, 1501, false, false},
    {1310, "Find Previous", 9, 1502, false, false},
    {1351, "Find Current Line", 12, 303, false, true},
    {1311, "Go", 4, 101, true, true},
    {1312, "Toggle Breakpoint (F4)", 5, 4, false, true},
    {1313, "Disable Breakpoint", 11, 1503, false, true},
    {1314, "Remove All Breakpoints", 10, 405, false, true},
    {0, "Perform Stack", 15, 201, true, true},
};

AHandle Adbg_toolbar = 0;
unsigned char Adbg_color_tbl[256];
unsigned char Adebug_palette[256][4];
AHandle AdbgFont = 0;

namespace {

// An index into kDbgToolButtons, not a code or message number. Reordering the table means changing
// this and the indexes used in AcreateDebugToolbar and AdbgToolbarEntry.
constexpr int kAutoStep = 4;
constexpr int kToolbarHeight = 250;
constexpr int kButtonSize = 1600;
constexpr int kFirstPosition = 100;
constexpr int kGap = 100;

AHandle g_buttons[kToolButtons];
long g_positions[kToolButtons];
unsigned char g_remembered[kToolButtons];
// The state last passed to the layer, 0 or 1, and -1 while there is no toolbar. It can differ from
// g_remembered during a freeze.
signed char g_shown[kToolButtons];
bool g_frozen = false;

// ---- The screen layer's side ----

int layer_strip() {
  THIN_BITMAP_REC r;
  memset(&r, 0, sizeof r);
  return w_bitmap(WBITMAP_RESOURCE, 0, &r) > 0 ? static_cast<int>(r.bitmap) : 0;
}

AHandle layer_canvas(int height) {
  CANVAS_PARAMS p;
  memset(&p, 0, sizeof p);
  p.version = 1;
  p.kind = 4;
  p.lines = static_cast<int16_t>(height);
  p.font = static_cast<uint32_t>(AdbgFont);
  const AHandle c = static_cast<AHandle>(w_canvas(CANVAS_CREATE, nullptr, &p));
  // Made current so that the buttons created next go to this canvas; AcreateDebugToolbar switches
  // back afterwards.
  if (c) w_canvas(CANVAS_USE, reinterpret_cast<void *>(static_cast<uintptr_t>(c)), nullptr);
  return c;
}

AHandle layer_button(const ToolButton &spec, int strip, int position, int size, long *width) {
  CONTROL_INFO info;
  memset(&info, 0, sizeof info);
  info.version = 1;
  info.kind = CTL_PUSH_BUTTON;
  info.column = static_cast<int16_t>(position);
  info.height = size;
  info.width = size;
  info.id = static_cast<int16_t>(spec.code);
  info.title = message_get(spec.message, 0, spec.caption);
  info.title_length = -1;
  // The image: its index in the strip.
  info.value.number = spec.image;
  info.resource_handle = strip;
  // When creation fails or the width can't be read, the size asked for serves as the width, so the
  // next button still gets a place of its own.
  const AHandle h = static_cast<AHandle>(w_control(CONTROL_CREATE, 0, &info));
  CONTROL_SIZE s;
  memset(&s, 0, sizeof s);
  *width = h && w_control(CONTROL_GET_WIDTH, h, &s) ? static_cast<long>(s.width) : size;
  return h;
}

void layer_enable(AHandle button, int on) {
  unsigned char state = on ? 1 : 0;
  if (button) w_control(CONTROL_ENABLE, button, &state);
}

void layer_current(AHandle canvas) {
  const uint32_t c = canvas ? static_cast<uint32_t>(canvas) : Adbg_canvas;
  if (c) w_canvas(CANVAS_USE, reinterpret_cast<void *>(static_cast<uintptr_t>(c)), nullptr);
}

const ToolbarLayer kScreenLayer = {layer_strip, layer_canvas, layer_button, layer_enable, layer_current};
const ToolbarLayer *g_layer = &kScreenLayer;

void show(int i, int on) {
  if (!Adbg_toolbar || i < 0 || i >= kToolButtons) return;
  // A state the layer already has is not sent again. Since -1 matches neither 0 nor 1, a button
  // without a known state would be sent.
  if (g_shown[i] == (on ? 1 : 0)) return;
  g_shown[i] = on ? 1 : 0;
  g_layer->enable(g_buttons[i], on);
}

void clear_state() {
  Adbg_toolbar = 0;
  g_frozen = false;
  for (int i = 0; i < kToolButtons; ++i) {
    g_buttons[i] = 0;
    g_positions[i] = -1;
    g_remembered[i] = 0;
    g_shown[i] = -1;
  }
}

}  // namespace

void AdbgSetToolbarLayer(const ToolbarLayer *layer) {
  // The handles held belong to the layer being replaced, so they are forgotten before the switch.
  clear_state();
  g_layer = layer ? layer : &kScreenLayer;
}

int AcreateDebugToolbar(void) {
  clear_state();
  const int strip = g_layer->strip();
  if (strip < 1) return 0;
  const AHandle canvas = g_layer->canvas(kToolbarHeight);
  if (!canvas) return 0;
  // Set before the buttons are made, because AdbgEnableTool returns at once while this is 0 and
  // the two calls below would be lost.
  Adbg_toolbar = canvas;
  long position = kFirstPosition, previous = 0;
  for (int i = 0; i < kToolButtons; ++i) {
    const ToolButton &b = kDbgToolButtons[i];
    // The previous button's reported width is added, not the size asked for. With widths of 1600
    // the positions run 100, 1700, 3300, 4900, 6500, and button 5, which has a gap, comes at 6500
    // + 1600 + 100 = 8200.
    if (i > 0) position += previous + (b.gap ? kGap : 0);
    long width = kButtonSize;
    g_buttons[i] = g_layer->button(b, strip, static_cast<int>(position), kButtonSize, &width);
    g_positions[i] = position;
    previous = width;
    g_remembered[i] = 1;
    // Matches a freshly made button, so that disabling one counts as a change and reaches the
    // layer.
    g_shown[i] = 1;
  }
  // Find Next and Find Previous wait for a search text.
  AdbgEnableTool(7, 0);
  AdbgEnableTool(8, 0);
  // The layer's canvas call left the toolbar current; 0 gives drawing back to the debugger's
  // canvas.
  g_layer->current(0);
  return 1;
}

void AdbgDestroyToolbar(void) { clear_state(); }

void AdbgEnableTool(int index, int state) {
  if (!Adbg_toolbar || index < 0 || index >= kToolButtons) return;
  // Stored even during a freeze, so that the thaw shows the newest state and not the one from
  // before it.
  g_remembered[index] = state ? 1 : 0;
  if (!g_frozen) show(index, state);
}

void AdbgEnableToolbar(int on) {
  if (!Adbg_toolbar) return;
  g_frozen = !on;
  for (int i = 0; i < kToolButtons; ++i) {
    if (i == kAutoStep) continue;
    // Goes to show directly, because AdbgEnableTool would overwrite the remembered states with the
    // zeros of the freeze.
    show(i, on ? g_remembered[i] : 0);
  }
}

void AdbgToolbarEntry(int source, int search_text, int perform_stack) {
  if (!Adbg_toolbar) return;
  // Buttons 0, 10 and 13 are missing here and from the calls below, so they keep their state
  // whether or not there is source.
  static const int kNeedSource[] = {1, 2, 3, 4, 5, 6, 9, 11, 12};
  for (int i : kNeedSource) AdbgEnableTool(i, source);
  AdbgEnableTool(7, source && search_text);
  AdbgEnableTool(8, source && search_text);
  AdbgEnableTool(14, perform_stack);
}

long AdbgToolPosition(int index) {
  return Adbg_toolbar && index >= 0 && index < kToolButtons ? g_positions[index] : -1;
}
int AdbgToolRemembered(int index) {
  return Adbg_toolbar && index >= 0 && index < kToolButtons ? g_remembered[index] : 0;
}
int AdbgToolShown(int index) { return Adbg_toolbar && index >= 0 && index < kToolButtons ? g_shown[index] : -1; }

// ---- Colours, palette and font ----

void AdbgBuildColours(int graphical) {
  // The whole map is reset first, so a call with 0 after one with 1 leaves none of the graphical
  // colours behind.
  for (int i = 0; i < 256; ++i) Adbg_color_tbl[i] = static_cast<unsigned char>(i);
  if (graphical) {
    static const unsigned char kAt[] = {2, 3, 4, 7, 12, 240};
    static const unsigned char kColour[] = {249, 240, 252, 240, 252, 112};
    // The two arrays are read in pairs: entry 2 becomes 249, entry 240 becomes 112.
    for (size_t k = 0; k < sizeof kAt; ++k) Adbg_color_tbl[kAt[k]] = kColour[k];
  }
  memset(Adebug_palette, 0, sizeof Adebug_palette);
  // The cast wraps the last entry: 255 + 1 is stored as 0.
  for (int i = 0; i < 256; ++i) Adebug_palette[i][0] = static_cast<unsigned char>(i + 1);
}

namespace {
// "ＭＳ 明朝" in Shift-JIS.
const char kDoubleByteFace[] = "\x82\x6c\x82\x72\x20\x96\xbe\x92\xa9";
}  // namespace

DebugFontChoice AdbgDebugFontChoice(int dbc_set, const char *thin_type, int screen_width) {
  // The double-byte sets are decided first, so neither the thin client type nor the screen width
  // affects them.
  if (dbc_set == 1 || dbc_set == 2) return {kDoubleByteFace, 10};
  // Nine characters are compared without regard to case, so "RENDERING-x" counts and "render" does
  // not.
  const bool rendering = thin_type && strncasecmp(thin_type, "rendering", 9) == 0;
  // A width of 0 or less counts as unknown and gives size 10; 640 gives 9 and 641 gives 10.
  return {rendering ? "debug" : "Courier New", screen_width > 0 && screen_width <= 640 ? 9 : 10};
}

DebugFontChoice AdbgFallbackFontChoice(int dbc_set) {
  if (dbc_set != 0) return {kDoubleByteFace, 12};
  return {nullptr, 0};
}

namespace {
AHandle make_font(const DebugFontChoice &c) {
  if (!c.face) {
    WFONT_INDEX index = {0};
    return static_cast<AHandle>(w_font(FONT_GET_STANDARD, 0, &index));
  }
  THIN_FONT_DESC d;
  memset(&d, 0, sizeof d);
  // One byte less than the field is copied, so the zero from the memset still ends a face name
  // that is too long.
  strncpy(d.face, c.face, sizeof d.face - 1);
  return static_cast<AHandle>(w_font(FONT_CREATE, 0, &d));
}
}  // namespace

void AdbgBuildFurniture(void) {
  WTERMINAL t;
  memset(&t, 0, sizeof t);
  // A failed query counts as a character terminal, whatever was left in the structure.
  const bool graphical = w_terminal(&t) && t.graphical;
  AdbgBuildColours(graphical ? 1 : 0);
  if (graphical) {
    // Each palette entry is registered with the screen layer; a character
    // terminal keeps no palette.
    for (int i = 0; i < 256; ++i) w_palette(WPALETTE_SET_USER_COLOR, Adebug_palette[i]);
  }
  const int set = Aget_dbc_set();
  if (graphical) {
    const DebugFontChoice c = AdbgDebugFontChoice(set, ACGetValueRaw("PG_ZAKTHIN_TYPE", 0), t.physical_columns);
    AdbgFont = make_font(c);
  }
  // Reached on a character terminal and also when the graphical font could not be made.
  if (!AdbgFont) AdbgFont = make_font(AdbgFallbackFontChoice(set));
}
