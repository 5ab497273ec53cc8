// Request codes and method names as traces show them, and the request log
// lines of the trace file and of the runtime trace.
#include "zakterm/thinnames.h"

#include <stdio.h>
#include <string.h>

#include "kelmo/errout.h"
#include "zakterm/standin.h"
#include "zakterm/thintrace.h"

extern "C" {

const char *const Athin_requests[136] = {
    "TC_NONE", "TC_W_CANVAS", "TC_W_CLEAR_KEISEN", "TC_W_CLEAR", "TC_QUIT", "TC_W_CONTROL",
    "TC_W_INIT", "TC_W_FONT", "TC_TERMINATION_STATUS", "*** Unused ***", "TC_KEY_AVAIL",
    "TC_W_CONTEXT", "TC_QUEUE_EVENT", "TC_W_TRAVEL_OK", "TC_W_COMMENT", "TC_INIT_FONT",
    "TC_W_BITMAP", "TC_W_TERMINAL", "TC_W_BEGIN_ACCEPT", "TC_W_SET_ATTR", "TC_W_WIND",
    "TC_W_SET_FGBG", "TC_W_SET_WIND_FG", "TC_W_SET_WIND_BG", "TC_W_SET_TERM", "TC_W_RESET_TERM",
    "TC_W_XDISPLAY", "TC_W_BOX", "TC_W_MESSAGE_BOX", "TC_W_MENU", "TC_W_CLOSE_H_EX",
    "TC_W_WINDOW_H", "TC_W_FLUSH", "TC_W_SCL_UP", "TC_W_SCL_DOWN", "TC_W_PUTCH", "TC_W_PUTS",
    "TC_W_SYSTEMSIZE", "TC_W_GOTO", "TC_W_HERE", "TC_W_GETC", "TC_W_PALETTE", "TC_W_PALETTE2",
    "TC_TRACE_LEVEL", "TC_CFG_SHORT", "TC_CFG_BOOL", "TC_CFG_TINYINT", "TC_CFG_BYTE",
    "TC_W_SCREEN_SIZE", "TC_METRICS", "TC_W_READ_WIDE", "TC_W_CLREOL", "TC_W_CLREND",
    "TC_W_MAP_KEY", "TC_W_MAP_EXC", "TC_W_MAP_STACK", "TC_CACHE_FILE", "TC_CACHE_BLOCK",
    "TC_HOST_INFO", "TC_OBJECT_CREATE", "TC_OBJECT_ADDREF", "TC_OBJECT_RELEASE", "TC_SETORGETPROP",
    "TC_SPOOLER", "TC_C_RESOURCE_LOAD", "TC_C_RESOURCE_DESTROY", "TC_W_READ",
    "TC_SAVE_RESTORE_W_WIND", "TC_WIN_VERSION", "TC_ENTRY_ERR", "TC_W_MOD_TITLE", "TC_SPOOLER2",
    "TC_W_ICON", "TC_W_SIGNAL", "TC_FIRE_SIGNAL", "TC_W_MOUSE", "TC_WANT_KEY_AVAIL", "TC_WINHELP",
    "TC_KEISEN", "TC_W_INPUT_MODE", "TC_PREFETCHED_VALUE", "TC_START_PROGRAM",
    "TC_SETORGETEVENTDATA", "TC_SETORGETEVENTPARAM", "TC_W_KEYBUF", "TC_SET_PICN_FONT",
    "TC_W_SET_SEMANTICS", "TC_SET_OBJ_EXCEPTION", "TC_W_PROCESS_INPUT", "TC_W_LAYOUT",
    "TC_SET_CHARS", "TC_C_COPY", "TC_PLAY_SOUND", "TC_ENTER_DEBUG", "TC_EXIT_DEBUG",
    "TC_W_OPENSAVE", "TC_W_CLR_TBL", "TC_REG_CLOSE_KEY", "TC_REG_CREATE_KEY",
    "TC_REG_CREATE_KEY_EX", "TC_REG_DELETE_KEY", "TC_REG_DELETE_VALUE", "TC_REG_ENUM_KEY",
    "TC_REG_ENUM_VALUE", "TC_REG_OPEN_KEY", "TC_REG_OPEN_KEY_EX", "TC_REG_QUERY_VALUE",
    "TC_REG_QUERY_VALUE_EX", "TC_REG_SET_VALUE", "TC_REG_SET_VALUE_EX", "TC_ECHO_PROP", "TC_CALL",
    "TC_CANCEL", "TC_FINAL_OBJECT_RELEASE", "TC_BEGIN_EVENT", "TC_PING", "TC_CFG_RAW",
    "TC_TERMINATE", "TC_AUTO_UPDATE", "TC_W_PROGRESS_DIALOG", "TC_PROGRESS_DIALOG_CANCELLED",
    "TC_SEND_FIELD_INFO", "TC_CLEAR_FIELD_INFO", "TC_SAVE_FIELD_INFO", "TC_RESTORE_FIELD_INFO",
    "TC_VARIANT", "TC_C_FILEINFO", "TC_AUTO_UPDATE_LOG", "TC_C_DEL_FILE", "TC_C_MKDIR",
    "TC_C_CHDIR", "TC_C_RMDIR", "TC_C_LISTDIR", "TC_LM_CTL_UPDATE", "TC_W_SETCOLOR", "TC_POST_MSG",
};
const int Athin_requests_count = 136;

const char *const Athin_signal_names[3] = {"WSIG_QUIT", "WSIG_BREAK", "WSIG_ILL"};
const int Athin_signal_names_count = 3;
const char *const Athin_signal_action_names[6] = {"WSIG_DFL", "WSIG_IGN", "WSIG_ACK",
                                                    "WSIG_REFRESH", "WSIG_QUERY", "WSIG_REMOTEFUNC"};
const int Athin_signal_action_names_count = 6;

}  // extern "C"

namespace {

// One table per object class, indexed by method (less 100 where noted);
// the gaps are methods without a name.
struct MethodTable {
  int request;
  int base;  // the method of index 0
  int count;
  const char *const *names;
};

const char *const Athin_canvas_methods[157] = {
    nullptr, "CANVAS_LAST_ACTIVE", "CANVAS_GET_CURRENT", "CANVAS_GET_MAIN",
    "CANVAS_ACTIVATE_CONTEXT", "CANVAS_GET_ACTIVE_CONTROLLER", "CANVAS_GET_ACTIVE_IN_CONTEXT",
    "CANVAS_SUBWIN_MOVED", "CANVAS_INSURE_EXISTS", "CANVAS_VALIDATE_IO", nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "CANVAS_WRAP", "CANVAS_CREATE",
    "CANVAS_DESTROY", "CANVAS_USE", "CANVAS_ACTIVATE", "CANVAS_ENABLE", "CANVAS_DISABLE",
    "CANVAS_MAXIMIZE", "CANVAS_HIDE", "CANVAS_SHOW", "CANVAS_MINIMIZE", "CANVAS_SET_PROP",
    "CANVAS_DESTROY_CONTROLS", "CANVAS_DISPLAY", "CANVAS_RELEASE_MAIN", "CANVAS_GET_TITLE",
    "CANVAS_SET_TITLE", "CANVAS_GET_SCREEN_POS", "CANVAS_SET_SCREEN_POS", "CANVAS_RESIZE_MAP",
    "CANVAS_GET_PALETTE", "CANVAS_SET_PALETTE", "CANVAS_ACTIVATE_SYSTEM_MENU",
    "CANVAS_GET_CONTROLLER", "CANVAS_GET_STYLE", nullptr, "CANVAS_GET_SIZE", "CANVAS_SET_SIZE",
    "CANVAS_GET_POSITION", "CANVAS_SET_POSITION", "CANVAS_SET_FOCUS", "CANVAS_SWITCH",
    "CANVAS_GET_POPUP_MENU", "CANVAS_SET_POPUP_MENU", "CANVAS_GET_SYSTEM_HANDLE",
    "CANVAS_GET_HIDDEN_STATE", "CANVAS_GET_CELL_SIZE", "CANVAS_SET_COMMENT", "CANVAS_GET_COMMENT",
    "CANVAS_SET_FOREGROUND", "CANVAS_IS_A_CANVAS", "CANVAS_SET_EVENT_PROC", "CANVAS_GET_EVENT_PROC",
    "CANVAS_GET_EXTRA_DATA", "CANVAS_SET_EXTRA_DATA", "CANVAS_UNWRAP", "CANVAS_RESTORE",
    "CANVAS_SET_CELL_SIZE", "CANVAS_SET_CTL_FONT", "CANVAS_NO_IMPORT", "CANVAS_USE_LOCAL",
    "CANVAS_GET_ACTIVATABLE", "CANVAS_GET_LAYOUT", "CANVAS_SET_LAYOUT", "CANVAS_DO_LAYOUT",
    "CANVAS_ENABLE_LOCAL", "CANVAS_DISABLE_LOCAL", "CANVAS_SET_SIZE_LOCAL",
};
const char *const Athin_control_methods[170] = {
    nullptr, nullptr, nullptr, nullptr, "CONTROL_CLASS_VAL_TYPE", "CONTROL_CLASS_ACTIVATABLE",
    "CONTROL_SET_DEFAULT_FONT", "CONTROL_GET_DEFAULT_FONT", "CONTROL_GET_BORDER_SIZE",
    "CONTROL_FIND_BY_POSITION", "CONTROL_GET_FOCUS", "CONTROL_DEACTIVATE",
    "CONTROL_PREFETCH_VALUES", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    "CONTROL_CREATE", "CONTROL_DESTROY", "CONTROL_ACTIVATABLE", "CONTROL_ACCEPT",
    "CONTROL_GET_VALUE_TYPE", "CONTROL_SET_VALUE", "CONTROL_GET_VALUE", "CONTROL_GET_LINE_VALUE",
    "CONTROL_SET_TITLE", "CONTROL_GET_TITLE", "CONTROL_SET_COLOR", "CONTROL_GET_COLOR",
    "CONTROL_SET_FONT", "CONTROL_GET_FONT", "CONTROL_GET_PROP_TYPE", "CONTROL_SET_PROP",
    "CONTROL_GET_PROP", "CONTROL_SET_STYLE", "CONTROL_GET_STYLE", "CONTROL_GET_TAG", "CONTROL_MOVE",
    "CONTROL_GET_COORDINATES", nullptr, "CONTROL_GET_SCREEN_SIZE", "CONTROL_ENABLE", "CONTROL_HIDE",
    "CONTROL_READY", "CONTROL_GET_TYPE", "CONTROL_GET_ID", "CONTROL_PROP_AFTER_VAL",
    "CONTROL_GET_ENABLED", "CONTROL_GET_EVENT_PROC", "CONTROL_SET_EVENT_PROC",
    "CONTROL_GET_EXTRA_DATA", "CONTROL_SET_EXTRA_DATA", "CONTROL_SET_FOCUS", "CONTROL_ACTIVATE",
    "CONTROL_CANCEL", "CONTROL_GET_CANVAS", "CONTROL_GET_HELP_ID", "CONTROL_SET_HELP_ID",
    "CONTROL_ADD_STYLE", "CONTROL_CLEAR_PROP", "CONTROL_GET_ACTIVE_CANVAS", "CONTROL_GET_MENU",
    "CONTROL_SET_MENU", "CONTROL_GET_SYSTEM_HANDLE", "CONTROL_SET_COMMENT", "CONTROL_GET_COMMENT",
    "CONTROL_SUBTRACT_STYLE", "CONTROL_IS_A_CONTROL", "CONTROL_SET_INDEX", "CONTROL_VALIDATE",
    "CONTROL_CREATE_FINISHED", "CONTROL_GET_HIDDEN", "CONTROL_TERMINATING", "CONTROL_GET_CLSID",
    "CONTROL_GET_LICENSE", "CONTROL_CLEAR_COLORS", nullptr, "CONTROL_GET_HEIGHT",
    "CONTROL_GET_WIDTH", "CONTROL_GET_TERMINATE_VALUE", "CONTROL_SET_PROP_LOCAL",
    "CONTROL_GET_ACTIVATABLE_CANVAS", "CONTROL_DESTROY_LOCAL", "CONTROL_GET_LAYOUT_DATA",
    "CONTROL_SET_LAYOUT_DATA", "CONTROL_LAYOUT_MOVE", "CONTROL_GET_ASYNC_VALUE",
};
const char *const Athin_font_methods[108] = {
    nullptr, "FONT_SUPPORTED", "FONT_CHOOSE_FONT", nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, "FONT_GET_STANDARD", "FONT_CREATE", "FONT_CREATE_CLOSEST", "FONT_DESTROY",
    "FONT_GET_SIZES", "FONT_GET_TEXTSIZE", "FONT_DESCRIBE", "FONT_SET_STANDARD",
};
const char *const Athin_context_methods[111] = {
    nullptr, "CONTEXT_GET_CURRENT", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, "CONTEXT_CREATE", "CONTEXT_DESTROY", "CONTEXT_USE", "CONTEXT_KILL_ACCEPT", nullptr,
    "CONTEXT_SET_SCROLL", "CONTEXT_GET_SCROLL", "CONTEXT_SET_EXTERNAL_INPUT", nullptr,
    "CONTEXT_SET_DECIMAL_POINT", "CONTEXT_GET_DECIMAL_POINT",
};
const char *const Athin_bitmap_methods[102] = {
    nullptr, "WBITMAP_DISPLAY", "WBITMAP_DESTROY", "WBITMAP_LOAD", "WBITMAP_SHOW",
    "WBITMAP_LOAD_IMAGELIST", "WBITMAP_DESTROY_IMAGELIST", "WBITMAP_CAPTURE_IMAGE",
    "WBITMAP_CAPTURE_DESKTOP", "WBITMAP_CAPTURE_CLIPBOARD", "WBITMAP_LOAD_PICTURE", nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    "WBITMAP_RESOURCE",
};
const char *const Athin_menu_methods[28] = {
    nullptr, "WMENU_NEW", "WMENU_DESTROY", "WMENU_ADD", "WMENU_CHANGE", "WMENU_DELETE",
    "WMENU_CHECK", "WMENU_UNCHECK", "WMENU_ENABLE", "WMENU_DISABLE", "WMENU_SHOW",
    "WMENU_GET_HANDLE", "WMENU_INPUT", "WMENU_BLOCK", "WMENU_UNBLOCK", "WMENU_GET_BLOCK",
    "WMENU_SET_BLOCK", "WMENU_RELEASE", "WMENU_GET_CONFIG", "WMENU_SET_CONFIG", "WMENU_REFRESH",
    "WMENU_DESTROY_DELAYED", "WMENU_GET_DELAYED_FLAG", "WMENU_SET_DELAYED_FLAG", "WMENU_TEST_INPUT",
    nullptr, "WMENU_NEW_POPUP", "WMENU_POPUP",
};
const char *const Athin_palette_methods[9] = {
    nullptr, "WPALETTE_SUPPORTED", "WPALETTE_NUM_COLORS", "WPALETTE_GET_COLOR",
    "WPALETTE_SET_COLOR", "WPALETTE_UPDATE", "WPALETTE_CHOOSE_COLOR", "WPALETTE_SET_USER_COLOR",
    "WPALETTE_FIND_COLOR",
};
const char *const Athin_palette2_methods[2] = {
    "PALETTE_CREATE", "PALETTE_DESTROY",
};
const char *const Athin_spooler_methods[40] = {
    nullptr, "WINPRINT_SUPPORTED", "WINPRINT_SETUP", "WINPRINT_SET_STD_FONT",
    "WINPRINT_GET_PAGE_LAYOUT", "WINPRINT_GET_SETTINGS_SIZE", "WINPRINT_GET_SETTINGS",
    "WINPRINT_SET_SETTINGS", "WINPRINT_SET_FONT", "WINPRINT_SET_LINES_PER_PAGE",
    "WINPRINT_GET_CAPABILITIES", "WINPRINT_PRINT_BITMAP", "WINPRINT_SET_MARGINS",
    "WINPRINT_GET_NO_PRINTERS", "WINPRINT_GET_PRINTER_INFO", "WINPRINT_SET_PRINTER",
    "WINPRINT_GET_CURRENT_INFO", "WINPRINT_SETUP_OLD", "WINPRINT_SET_DATA_COLUMNS",
    "WINPRINT_CLEAR_DATA_COLUMNS", "WINPRINT_SET_PAGE_COLUMN", "WINPRINT_CLEAR_PAGE_COLUMNS",
    "WINPRINT_GET_PAGE_COLUMN", "WINPRINT_GRAPH_BRUSH", "WINPRINT_GRAPH_PEN", "WINPRINT_GRAPH_DRAW",
    "WINPRINT_SET_CURSOR", "WINPRINT_GET_SPOOL_ERR", "WINPRINT_GET_PRINTER_INFO_EX",
    "WINPRINT_SET_PRINTER_EX", "WINPRINT_GET_CURRENT_INFO_EX", "WINPRINT_SET_TEXT_COLOR",
    "WINPRINT_GET_PRINTER_STATUS", "WINPRINT_GET_PRINTER_MEDIA", "WINPRINT_GET_JOB_STATUS",
    "WINPRINT_SET_JOB_STATUS", "WINPRINT_GET_MARGINS, WINPRINT_SETUP_USE_MARGINS",
    "WINPRINT_UPDATE_PRINTERS", "WINPRINT_SET_BKMODE", "WINPRINT_SETUP_EX",
};
const char *const Athin_spooler2_methods[9] = {
    "WINPRINT_FREE_PRINTER", "WINPRINT_OPEN_PRINTER", "WINPRINT_CLOSE_PRINTER",
    "WINPRINT_ADV_PRINTER", "WINPRINT_WRITE_PRINTER", "WINPRINT_PREFERRED_PRINTER_SET",
    "WINPRINT_PREFERRED_PRINTER_GET", "WINPRINT_PREFERRED_PRINTER_CLR", "WINPRINT_SET_JOB",
};
const char *const Athin_layout_methods[6] = {
    "LAYOUT_CLONE_STANDARD", "LAYOUT_CREATE", "LAYOUT_DESTROY", "LAYOUT_ATTACH", "LAYOUT_DO_LAYOUT",
    "LAYOUT_CONTROL",
};
const char *const Athin_opensave_methods[5] = {
    nullptr, "OPENSAVE_SUPPORTED", "OPENSAVE_OPEN_BOX", "OPENSAVE_SAVE_BOX",
    "OPENSAVE_BROWSE_FOLDER",
};
const char *const Athin_progress_dialog_methods[8] = {
    nullptr, "PROGRESS_DIALOG_CREATE", "PROGRESS_DIALOG_DESTROY", "PROGRESS_DIALOG_SET_PROGRESS",
    "PROGRESS_DIALOG_QUERY_CANCEL", "PROGRESS_DIALOG_SET_LINE", "PROGRESS_DIALOG_RESET_TIMER",
    "PROGRESS_DIALOG_C_COPY",
};

const MethodTable kMethodTables[] = {
    {1, 0, 157, Athin_canvas_methods},
    {5, 0, 170, Athin_control_methods},
    {7, 0, 108, Athin_font_methods},
    {11, 0, 111, Athin_context_methods},
    {16, 0, 102, Athin_bitmap_methods},
    {29, 0, 28, Athin_menu_methods},
    {41, 0, 9, Athin_palette_methods},
    {42, 100, 2, Athin_palette2_methods},
    {63, 0, 40, Athin_spooler_methods},
    {71, 100, 9, Athin_spooler2_methods},
    {89, 100, 6, Athin_layout_methods},
    {95, 0, 5, Athin_opensave_methods},
    {119, 0, 8, Athin_progress_dialog_methods},
};

}  // namespace

extern "C" {

const char *Athin_get_method_name(int request, int method) {
  for (const MethodTable &t : kMethodTables) {
    if (t.request != request) continue;
    int i = method - t.base;
    if (i < 0 || i >= t.count || !t.names[i]) return "";
    return t.names[i];
  }
  return "";
}

const char *Athin_name(int index, const char *const *table, int count) {
  if (table && index >= 0 && index < count && table[index]) return table[index];
  // Four buffers in turn, so that one trace line can show four such names.
  static char buffers[4][16];
  static unsigned next = 0;
  char *b = buffers[next++ % 4];
  snprintf(b, sizeof buffers[0], "(0x%08X)", static_cast<unsigned>(index));
  return b;
}

void Athin_write_log(int request, int method, const char *text, int level) {
  if (!(level & g_nTraceLevel)) return;
  char line[512];
  snprintf(line, sizeof line, "%s %s - %s", Athin_name(request, Athin_requests, Athin_requests_count),
           Athin_get_method_name(request, method), text ? text : "");
  Athin_trace(line, level);
}

void Athin_trace_value(uint32_t control, int kind, const void *value, int level) {
  if (!(level & g_nTraceLevel)) return;
  char line[128];
  int n = control ? snprintf(line, sizeof line, ">>hCtl = %u, value = ", control)
                  : snprintf(line, sizeof line, ">>Value = ");
  size_t room = sizeof line - static_cast<size_t>(n);
  if (kind == 1 && value) {
    const char *text = static_cast<const char *>(value);
    size_t len = strlen(text);
    if (len > 25)
      snprintf(line + n, room, "\"%.25s...\"", text);
    else
      snprintf(line + n, room, "\"%s\"", text);
  } else if (kind == 2 && value) {
    snprintf(line + n, room, "%ld", *static_cast<const long *>(value));
  } else if (kind == 5 && value) {
    long v = *static_cast<const long *>(value);
    unsigned long mag = v < 0 ? 0UL - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
    snprintf(line + n, room, "%s%lu.%02lu", v < 0 ? "-" : "", mag / 100, mag % 100);
  } else {
    snprintf(line + n, room, "<none>");
  }
  Athin_trace(line, level);
}

}  // extern "C"

namespace {
AthinRequestHandler s_handler = nullptr;
}

extern "C" {

AthinRequestHandler Athin_set_request_handler(AthinRequestHandler handler) {
  AthinRequestHandler old = s_handler;
  s_handler = handler;
  return old;
}

int tc_dispatch_request(int request, int method, int flag, int id, unsigned char *payload, int32_t length) {
  if (Atc_trace >= 1) {
    char when[32];
    Athin_tc_time(when, sizeof when);
    const char *rq = Athin_name(request, Athin_requests, Athin_requests_count);
    const char *mt = Athin_get_method_name(request, method);
    if (flag)
      ATrace(0, 0, "INFO %s tc_dispatch_request(): dispatching response (%d) request=%s method=%s[%d]", when,
             id, rq, mt, method);
    if (id < 1)
      ATrace(0, 0, "INFO %s tc_dispatch_request(): dispatching request=%s method=%s[%d]", when, rq, mt, method);
    else
      ATrace(0, 0, "INFO %s tc_dispatch_request(): dispatching requested response (%d) request=%s method=%s[%d]",
             when, id, rq, mt, method);
  }
  return s_handler ? s_handler(request, method, flag, id, payload, length) : 0;
}

}  // extern "C"
