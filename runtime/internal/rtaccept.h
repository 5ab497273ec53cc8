// The field ACCEPT of the screen: the per-thread accept state, numeric entry
// and conversion, hot keys, entry errors and the screen settings that the
// configuration carries in compound texts.
#pragma once

#include <stdint.h>

#include "cobexec/export.h"
#include "runtime/internal/operand.h"
#include "zakterm/uivars.h"

// Entry text room: 190 characters may be typed; the screen manager may copy
// up to 199 characters and a zero byte into the data area it is given.
constexpr int kEntryMax = 190;
constexpr int kEntryRoom = 200;

// Information-block words of the program that name its special items by
// operand reference (0: none).
constexpr int kInfoCrtStatus = 40, kInfoCursor = 42, kInfoEventStatus = 50, kInfoScreenState = 52;

// State flags of the accept state.
constexpr unsigned char kCheckFormat = 0x4, kNoItem = 0x8, kEndedException = 0x10,
                        kControlForm = 0x20;
// Entry flags added to the display attributes for w_begin_accept.
constexpr uint32_t kEntryDefault = 0x80, kEntryAutoPrompt = 0x1000, kEntryNumeric = 0x2000,
                   kEntryPromptAll = 0x4000;

extern "C" {
// Set while a screen-section ACCEPT shows its input fields prompted
// (SCRN_PROMPT_ALL): DISPLAY and the field ACCEPT then show the prompt.
COBEXEC_API extern unsigned char Aprompting;
}

// What an ACCEPT needs between its start and its end; it survives yields.
struct AcceptState {
  int32_t section_line, section_column;
  unsigned char section_flag;
  unsigned char saved_scroll;
  unsigned char numeric_class;
  UI_ENTRY_ERR_FUNC saved_entry_err;
  UI_TERM_KEY_FUNC saved_term_key;
  unsigned char saved_exc_okay;
  char *saved_num_chars;
  int64_t timeout;
  int32_t entry_width;
  uint32_t entry_flags;
  int32_t saved_input_mode;
  char buffer[kEntryRoom + 1];
  WEVENT last_event;
  OperandRecord item;
  unsigned char state_flags;
  // Kept per thread beside the state (the thread record has no room).
  int16_t last_key;
  char decimal_point, currency;
  // The window active in the thread's context when the ACCEPT started.
  uint32_t active_at_start;
  // Non-zero: an event procedure left its program with a non-local jump of
  // this code, repeated when the interrupted ACCEPT regains control.
  unsigned char deferred_unwind;
  // A control ACCEPT: the control and the statement's options.
  uint32_t control;
  uint32_t options;
};

// The accept state of the current thread (one per thread, made on first use
// and kept for the process; valid until the thread's next ACCEPT).
AcceptState *Acurrent_accept_state(void);
// The accept state of thread h when it has one (null otherwise).
AcceptState *Aaccept_state_of(AHandle h);

// ---- Numeric entry and conversion (numentry.cpp) ----
extern "C" {
// Characters the entry of item needs.
COBEXEC_API int AentrySize(const OperandRecord *item, int numeric_rule);
// The entry buffer (kEntryRoom + 1 bytes) from the item's value.
COBEXEC_API void Aload_default(char *buffer, OperandRecord *item, int width, int screen_read_allowed);
// Stores text into the item in opA: 0 not a number, 1 stored, 2 no non-zero
// digit. cursor may be null.
COBEXEC_API int Acnvert(const char *text, int length, int flags, int *cursor);
int form_edit_image(const char *text, int key, char *image, int cursor, int suppress);
}
// The decimal point and currency sign of an entry into the state and the
// screen manager.
void set_entry_point_and_currency(AcceptState *s);
void set_numeric_entry_chars(AcceptState *s, int type);
// begin_entry's numeric set-up for a numeric or numeric-edited item.
void numeric_entry_setup(AcceptState *s, const OperandRecord *item);
// 1 when text fits the item's digits; else 0 and Aui_Wfield_format holds
// the format.
int check_numeric_format(const OperandRecord *item, const char *text);
void redisplay_accepted(int width);
void store_cursor_item(void);
// Stores a key into the program's CRT STATUS item: a numeric item takes
// the number in opB (the caller makes it with mk_binary from the whole
// key), any other item the three bytes, as many as it holds. Nothing
// without a CRT STATUS item.
void Acrtstatus(unsigned char first, unsigned char second, unsigned char third);
// The value of the program's CURSOR item (-1 none).
long read_cursor_item(void);
// The digit-position table of formatted editing (32 places and the decimal
// point) and whether it was built.
extern unsigned char Adigit_positions[33];

// ---- Hot keys, the help program and entry errors (hotkeys.cpp) ----
struct HotKeyEntry {
  int16_t first, last;
  int16_t mapped;
  char *program;
};
constexpr int kHotKeys = 16;
extern HotKeyEntry Ahotkey[kHotKeys];
extern int Ahotkey_flag;
extern "C" {
COBEXEC_API extern int16_t ACalling_from_hot_key;
COBEXEC_API void Aentry_error(int error, int key);
}
int find_hot_key(int key);
int call_hot_key(const HotKeyEntry &entry, int key, char *text, int minimum);
long run_nested_program(const char *name, int count, void *arguments);
void show_entry_error(const char *message, int key);
int numeric_entry_error(int kind);
void run_help_program(AcceptState *s);
// The text of entry error n (TEXT_%03d of n + 1).
const char *entry_error_text(int error);

// ---- Settings (scrcfg.cpp) ----
extern "C" void AsetExcMap(uint32_t operand, int code);

// ---- The ACCEPT (rtaccept.cpp) ----
extern "C" {
COBEXEC_API int Aterm_key_handling(int key);
}
// ACCEPT of a control (ctlaccept.cpp): Ext2 11's handler (the item in
// opB, the options in conio) and the start it calls; handle 0 is the
// control at the statement's position.
extern "C" {
COBEXEC_API void Aacpt_ctl_op(int no_item, uint32_t handle);
COBEXEC_API void AcptControl(int no_item, uint32_t handle);
// The resume routine of a control ACCEPT that waited for its window while
// another thread held the input (state: the thread's accept state).
COBEXEC_API void AwakeControl(void *state);
// The option record (exported for outside routines).
COBEXEC_API struct ConioRecord *get_conio(void);
}
// The end step of a control ACCEPT, with the key or resume code (-100 to
// -103, 97) that ended the wait: it may activate the control again and wait.
void Actl_accept_done(AcceptState *s, int key);
// A windowless control of kind whose events go to the statement's event
// paragraph (ctlchain.cpp); its handle, 0 when it cannot be made.
uint32_t ANoWinCtlEventChain(int kind);
extern "C" {
COBEXEC_API int AtestWindowActivation(int window);
COBEXEC_API void AwakeAccept(void *state);
COBEXEC_API void get_key_status(OperandRecord *operand);
}
void start_entry(AcceptState *s);
int begin_entry(AcceptState *s);
void finish_accept(AcceptState *s, int key);
void accept_input_ready(void *state);
// The ACCEPT's sub-operations of Ext (53, 55, 64, 92, 93) with their
// operand (0 when they take none).
void Aaccept_ext(int code, uint32_t operand);
