/* Thin-client request codes and the names traces show for codes and
 * methods; the request log of the trace file. */
#ifndef ZAKTERM_THINNAMES_H
#define ZAKTERM_THINNAMES_H

#include <stdint.h>

#include "zakterm/export.h"

ZAKTERM_BEGIN_DECLS

/* Request codes (the first field of every message header). */
enum {
  TC_NONE = 0,
  TC_W_CANVAS = 1,
  TC_W_CLEAR_KEISEN = 2,
  TC_W_CLEAR = 3,
  TC_QUIT = 4,
  TC_W_CONTROL = 5,
  TC_W_INIT = 6,
  TC_W_FONT = 7,
  TC_TERMINATION_STATUS = 8,
  TC_KEY_AVAIL = 10,
  TC_W_CONTEXT = 11,
  TC_QUEUE_EVENT = 12,
  TC_W_TRAVEL_OK = 13,
  TC_W_COMMENT = 14,
  TC_INIT_FONT = 15,
  TC_W_BITMAP = 16,
  TC_W_TERMINAL = 17,
  TC_W_BEGIN_ACCEPT = 18,
  TC_W_SET_ATTR = 19,
  TC_W_WIND = 20,
  TC_W_SET_FGBG = 21,
  TC_W_SET_WIND_FG = 22,
  TC_W_SET_WIND_BG = 23,
  TC_W_SET_TERM = 24,
  TC_W_RESET_TERM = 25,
  TC_W_XDISPLAY = 26,
  TC_W_BOX = 27,
  TC_W_MESSAGE_BOX = 28,
  TC_W_MENU = 29,
  TC_W_CLOSE_H_EX = 30,
  TC_W_WINDOW_H = 31,
  TC_W_FLUSH = 32,
  TC_W_SCL_UP = 33,
  TC_W_SCL_DOWN = 34,
  TC_W_PUTCH = 35,
  TC_W_PUTS = 36,
  TC_W_SYSTEMSIZE = 37,
  TC_W_GOTO = 38,
  TC_W_HERE = 39,
  TC_W_GETC = 40,
  TC_W_PALETTE = 41,
  TC_W_PALETTE2 = 42,
  TC_TRACE_LEVEL = 43,
  TC_CFG_SHORT = 44,
  TC_CFG_BOOL = 45,
  TC_CFG_TINYINT = 46,
  TC_CFG_BYTE = 47,
  TC_W_SCREEN_SIZE = 48,
  TC_METRICS = 49,
  TC_W_READ_WIDE = 50,
  TC_W_CLREOL = 51,
  TC_W_CLREND = 52,
  TC_W_MAP_KEY = 53,
  TC_W_MAP_EXC = 54,
  TC_W_MAP_STACK = 55,
  TC_CACHE_FILE = 56,
  TC_CACHE_BLOCK = 57,
  TC_HOST_INFO = 58,
  TC_OBJECT_CREATE = 59,
  TC_OBJECT_ADDREF = 60,
  TC_OBJECT_RELEASE = 61,
  TC_SETORGETPROP = 62,
  TC_SPOOLER = 63,
  TC_C_RESOURCE_LOAD = 64,
  TC_C_RESOURCE_DESTROY = 65,
  TC_W_READ = 66,
  TC_SAVE_RESTORE_W_WIND = 67,
  TC_WIN_VERSION = 68,
  TC_ENTRY_ERR = 69,
  TC_W_MOD_TITLE = 70,
  TC_SPOOLER2 = 71,
  TC_W_ICON = 72,
  TC_W_SIGNAL = 73,
  TC_FIRE_SIGNAL = 74,
  TC_W_MOUSE = 75,
  TC_WANT_KEY_AVAIL = 76,
  TC_WINHELP = 77,
  TC_KEISEN = 78,
  TC_W_INPUT_MODE = 79,
  TC_PREFETCHED_VALUE = 80,
  TC_START_PROGRAM = 81,
  TC_SETORGETEVENTDATA = 82,
  TC_SETORGETEVENTPARAM = 83,
  TC_W_KEYBUF = 84,
  TC_SET_PICN_FONT = 85,
  TC_W_SET_SEMANTICS = 86,
  TC_SET_OBJ_EXCEPTION = 87,
  TC_W_PROCESS_INPUT = 88,
  TC_W_LAYOUT = 89,
  TC_SET_CHARS = 90,
  TC_C_COPY = 91,
  TC_PLAY_SOUND = 92,
  TC_ENTER_DEBUG = 93,
  TC_EXIT_DEBUG = 94,
  TC_W_OPENSAVE = 95,
  TC_W_CLR_TBL = 96,
  TC_REG_CLOSE_KEY = 97,
  TC_REG_CREATE_KEY = 98,
  TC_REG_CREATE_KEY_EX = 99,
  TC_REG_DELETE_KEY = 100,
  TC_REG_DELETE_VALUE = 101,
  TC_REG_ENUM_KEY = 102,
  TC_REG_ENUM_VALUE = 103,
  TC_REG_OPEN_KEY = 104,
  TC_REG_OPEN_KEY_EX = 105,
  TC_REG_QUERY_VALUE = 106,
  TC_REG_QUERY_VALUE_EX = 107,
  TC_REG_SET_VALUE = 108,
  TC_REG_SET_VALUE_EX = 109,
  TC_ECHO_PROP = 110,
  TC_CALL = 111,
  TC_CANCEL = 112,
  TC_FINAL_OBJECT_RELEASE = 113,
  TC_BEGIN_EVENT = 114,
  TC_PING = 115,
  TC_CFG_RAW = 116,
  TC_TERMINATE = 117,
  TC_AUTO_UPDATE = 118,
  TC_W_PROGRESS_DIALOG = 119,
  TC_PROGRESS_DIALOG_CANCELLED = 120,
  TC_SEND_FIELD_INFO = 121,
  TC_CLEAR_FIELD_INFO = 122,
  TC_SAVE_FIELD_INFO = 123,
  TC_RESTORE_FIELD_INFO = 124,
  TC_VARIANT = 125,
  TC_C_FILEINFO = 126,
  TC_AUTO_UPDATE_LOG = 127,
  TC_C_DEL_FILE = 128,
  TC_C_MKDIR = 129,
  TC_C_CHDIR = 130,
  TC_C_RMDIR = 131,
  TC_C_LISTDIR = 132,
  TC_LM_CTL_UPDATE = 133,
  TC_W_SETCOLOR = 134,
  TC_POST_MSG = 135,
};

/* Names by request code (136), and of the signal requests' values. */
ZAKTERM_API extern const char *const Athin_requests[136];
ZAKTERM_API extern const int Athin_requests_count;
ZAKTERM_API extern const char *const Athin_signal_names[3];
ZAKTERM_API extern const int Athin_signal_names_count;
ZAKTERM_API extern const char *const Athin_signal_action_names[6];
ZAKTERM_API extern const int Athin_signal_action_names_count;

/* The method's name within the request's class, or "" (never null). */
ZAKTERM_API const char *Athin_get_method_name(int request, int method);
/* table[index] when 0 <= index < count, else the index as "(0x%08X)" in one
 * of four buffers used in turn (valid until the fourth call after). */
ZAKTERM_API const char *Athin_name(int index, const char *const *table, int count);
/* "%s %s - %s" (request, method, text) into the trace file when level shares
 * a bit with the trace level. */
ZAKTERM_API void Athin_write_log(int request, int method, const char *text, int level);
/* A value into the trace file. kind 1: value is a NUL-terminated text; 2: a
 * long; 5: a long counting hundredths; other kinds show "<none>". */
ZAKTERM_API void Athin_trace_value(uint32_t control, int kind, const void *value, int level);

/* The handler of messages the display host sends: request code, method,
 * response flag, response id, payload and its length. */
typedef int (*AthinRequestHandler)(int request, int method, int flag, int id, unsigned char *payload,
                                   int32_t length);
/* Installs the handler (null removes it); returns the previous one. */
ZAKTERM_API AthinRequestHandler Athin_set_request_handler(AthinRequestHandler handler);
/* Traces the dispatch and calls the installed handler; 0 without one. */
ZAKTERM_API int tc_dispatch_request(int request, int method, int flag, int id, unsigned char *payload,
                                    int32_t length);

ZAKTERM_END_DECLS

#endif
