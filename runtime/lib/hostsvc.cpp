// The display-host services of the library: the display host's printer
// spooler, sound, help and version, the browser front end's status line,
// URL and user-agent hooks, and the progress of a bulk key build. On a
// plain terminal they answer with fixed values.
#include <stdint.h>
#include <string.h>

#include <string>

#include "kelmo/statusw.h"
#include "runtime/fsi/stmt/bulkadd.h"
#include "runtime/lib/displayhost.h"
#include "runtime/lib/routines.h"
#include "zakterm/canvas.h"
#include "zakterm/control.h"
#include "zakterm/standin.h"
#include "zakterm/uivars.h"

namespace {

constexpr int kSetDataColumns = 18;  // WINPRINT_SET_DATA_COLUMNS
constexpr int kGetPageColumn = 22;   // WINPRINT_GET_PAGE_COLUMN
constexpr int kPrinterRequest36 = 36;
constexpr int kRequest36Size = 356;

// The ranges compare type codes by their numeric order, so a type inserted between two of these
// bounds would count as numeric here.
bool numeric(int type) {
  return (type >= NumUnsigned && type <= NativeUnsigned) || type == Float ||
         (type >= NativeVSigned && type <= BigFloat) || (type >= NatNumUnsigned && type <= NatNumSepLead);
}

// The hooks take each argument as its address and size.
typedef void (*Hook2)(void *, int64_t);
// The hooks are stored as plain UI_PROC pointers and cast at the call. The compiler cannot check
// them, so the type chosen must match the number of arguments the hook was written for.
typedef void (*Hook4)(void *, int64_t, void *, int64_t);
typedef void (*Hook6)(void *, int64_t, void *, int64_t, void *, int64_t);

}  // namespace

int win_printer(const char *name, int argc, ArgumentDescriptor *args, int) {
  if (argc < 1) Abad_param(name);
  const long code = Ac_int_param(name, &args[0]);
  int64_t *rc = Astdlib_return_code();
  switch (code) {
    case kSetDataColumns:
      // One request per column; values of 0 and 1 are no columns.
      for (int i = 1; i < argc; ++i) {
        // With arguments 0, 1 and 5 just one request goes out, for column 5. The spooler's answers
        // are dropped and the return code is 1, even when no column was sent.
        const long column = Ac_int_param(name, &args[i]);
        if (column > 1) Awin_spooler(kSetDataColumns, column, 0, nullptr);
      }
      *rc = 1;
      return 0;
    case kGetPageColumn: {
      // The third argument is the buffer the spooler is given, so a shorter list is refused before
      // args[2] is touched.
      if (argc != 3) Abad_param(name);
      const long column = Ac_int_param(name, &args[1]);
      *rc = Awin_spooler(kGetPageColumn, column, args[2].a_size, args[2].a_address);
      return 0;
    }
    case kPrinterRequest36: {
      if (argc < 2 || !numeric(args[1].a_type)) Abad_param(name);
      // The spooler gets the address of a full 356-byte block. The program's number fills the
      // first 4 bytes in machine order and the rest stays zero.
      unsigned char request[kRequest36Size] = {};
      const int32_t value = static_cast<int32_t>(Ac_get_long(&args[1]));
      memcpy(request, &value, sizeof value);
      *rc = Awin_spooler(kPrinterRequest36, 0, kRequest36Size, request);
      return 0;
    }
    // Other codes hand the second argument over as it stands, by address and size. With the code
    // alone, the spooler gets a null address and size 0.
    default:
      *rc = argc >= 2 ? Awin_spooler(static_cast<int>(code), 0, args[1].a_size, args[1].a_address)
                      : Awin_spooler(static_cast<int>(code), 0, 0, nullptr);
      return 0;
  }
}

int win_playsound(const char *name, int argc, ArgumentDescriptor *args, int) {
  if (argc != 2) Abad_param(name);
  char sound[257];
  c_filename_param(name, &args[0], sound, sizeof sound);
  // Both arguments are read before the display host is looked for, so a bad one is refused on a
  // plain terminal too. An empty sound name goes on as a null pointer, and without a host the
  // answer is -1.
  const long flags = Ac_int_param(name, &args[1]);
  *Astdlib_return_code() = Adisplay_host() ? Athinapp_play_sound(sound[0] ? sound : nullptr, flags) : -1;
  return 0;
}

int win_help(const char *name, int argc, ArgumentDescriptor *args, int) {
  if (argc < 2 || argc > 3) Abad_param(name);
  char file[257];
  c_filename_param(name, &args[0], file, sizeof file);
  const long command = Ac_int_param(name, &args[1]);
  // Kind tells the display host how to take the third argument: 0 for a number in value (0 if
  // there is none), 1 for the item's own bytes, 2 for a text copy.
  int kind = 0;
  int64_t value = 0;
  const void *data = nullptr;
  // Declared at function level because data may point at it until the call at the end.
  char text[255] = "";
  if (argc == 3) {
    // For these commands the item's address is passed on unconverted, whatever its type, so this
    // test must come before the numeric one.
    if (command == 513 || command == 515 || command == 10 || command == 12 || command == 13) {
      kind = 1;
      data = args[2].a_address;
    } else if (numeric(args[2].a_type)) {
      value = Ac_int_param(name, &args[2]);
    } else {
      kind = 2;
      Ac_str_param(name, &args[2], text, sizeof text);
      data = text;
    }
  }
  if (Adisplay_host()) Athinapp_winhelp(file, command, kind, value, data);
  return 0;
}

int win_version(const char *name, int argc, ArgumentDescriptor *args, int) {
  // The item must be exactly 4 bytes, since that many are zeroed when there is no display host.
  if (argc < 1 || args[0].a_size != 4 || !args[0].a_address) Abad_param(name);
  if (Adisplay_host()) Athinapp_win_version(args[0].a_address);
  else memset(args[0].a_address, 0, 4);
  return 0;
}

int w_status(const char *name, int argc, ArgumentDescriptor *args, int) {
  if (argc < 1) Abad_param(name);
  if (UI_PROC hook = *Aui_w_status()) {
    // The canvas must exist before the hook runs. Without a hook none is made, and the call does
    // nothing.
    w_canvas(CANVAS_INSURE_EXISTS, nullptr, nullptr);
    reinterpret_cast<Hook2>(hook)(args[0].a_address, args[0].a_size);
  }
  return 0;
}

int w_url(const char *name, int argc, ArgumentDescriptor *args, int) {
  const bool post = strcmp(name, "W$POSTURL") == 0;
  // The post form hands three arguments to its hook and the get form two. Extra arguments are
  // ignored.
  if (argc < (post ? 3 : 2)) Abad_param(name);
  UI_PROC hook = post ? *Aui_w_post_url() : *Aui_w_get_url();
  if (!hook) return 0;
  w_canvas(CANVAS_INSURE_EXISTS, nullptr, nullptr);
  if (post)
    reinterpret_cast<Hook6>(hook)(args[0].a_address, args[0].a_size, args[1].a_address, args[1].a_size,
                                  args[2].a_address, args[2].a_size);
  else
    reinterpret_cast<Hook4>(hook)(args[0].a_address, args[0].a_size, args[1].a_address, args[1].a_size);
  return 0;
}

int w_browserinfo(const char *name, int argc, ArgumentDescriptor *args, int) {
  if (argc < 1 || args[0].a_size < 2 || !args[0].a_address) Abad_param(name);
  // The last two bytes of the item are kept for the browser version and the rest holds the user
  // agent, cut or padded with spaces. An item of 10 bytes has room for 8 characters; one of 2
  // bytes holds the version alone.
  const size_t room = static_cast<size_t>(args[0].a_size) - 2;
  const char *agent = *Aui_w_user_agent();
  const size_t n = agent ? strnlen(agent, room) : 0;
  unsigned char *p = args[0].a_address;
  if (n) memcpy(p, agent, n);
  memset(p + n, ' ', room - n);
  const uint16_t version = static_cast<uint16_t>(*Aui_w_browser_version());
  // High byte first, whatever the machine's order: version 300 is stored as 1 and 44.
  p[room] = static_cast<unsigned char>(version >> 8);
  p[room + 1] = static_cast<unsigned char>(version);
  return 0;
}

int c_keyprogress(const char *name, int argc, ArgumentDescriptor *args, int) {
  // The record is 12 bytes: two 2-byte numbers, then two 4-byte ones, in machine order. The item
  // must also start on a 4-byte boundary.
  if (argc < 1 || args[0].a_size < 12 || !args[0].a_address ||
      reinterpret_cast<uintptr_t>(args[0].a_address) % 4 != 0)
    Abad_param(name);
  unsigned char *p = args[0].a_address;
  // The program sees key numbers one higher than the stored ones, so a stored 0 is reported as 1.
  const int16_t key = static_cast<int16_t>(AbulkAddStatus.key + 1);
  const uint16_t next = static_cast<uint16_t>(AbulkAddStatus.next);
  const uint32_t done = static_cast<uint32_t>(AbulkAddStatus.done);
  const uint32_t total = static_cast<uint32_t>(AbulkAddStatus.total);
  memcpy(p, &key, 2);
  memcpy(p + 2, &next, 2);
  memcpy(p + 4, &done, 4);
  memcpy(p + 8, &total, 4);
  return 0;
}

int w_progressdialog(const char *name, int argc, ArgumentDescriptor *args, int) {
  if (argc < 1) Abad_param(name);
  const long code = Ac_int_param(name, &args[0]);
  int64_t *rc = Astdlib_return_code();
  *rc = 0;
  // An unknown code answers 0 before the argument count or the handle is checked.
  if (code < 1 || code > 7) return 0;
  if (code >= 2 && argc < 2) Abad_param(name);
  // Code 1 creates a dialog and has no handle yet; codes 2 to 7 name theirs in the second
  // argument.
  const AHandle h = code >= 2 ? static_cast<AHandle>(Ac_int_param(name, &args[1])) : 0;
  // The dialog's texts, at most 254 bytes each, and its numbers.
  struct {
    char title[255], text[255], text3[255];
    long number, number2;
    unsigned char flag;
    long line;
  } r;
  // Fields a code does not fill must reach the dialog as zero or empty text. The record is passed
  // as an untyped address, so its layout has to stay as w_progress_dialog reads it.
  memset(&r, 0, sizeof r);
  auto text = [&](int i, char *out) {
    if (argc > i) Ac_full_str_param(name, &args[i], out, 255);
  };
  // A missing argument takes the fallback, while the text helper leaves its field empty.
  auto number = [&](int i, long fallback) { return argc > i ? Ac_int_param(name, &args[i]) : fallback; };
  switch (code) {
    case PROGRESS_DIALOG_CREATE:
      text(1, r.title);
      text(2, r.text);
      r.number = number(3, 0);
      r.flag = static_cast<unsigned char>(number(4, 0));
      text(5, r.text3);
      r.number2 = number(6, 0);
      break;
    case PROGRESS_DIALOG_SET_PROGRESS:
      // Both numbers are required here, unlike the optional arguments of the other codes.
      if (argc < 4) Abad_param(name);
      r.number = number(2, 0);
      r.number2 = number(3, 0);
      break;
    case PROGRESS_DIALOG_SET_LINE:
      text(2, r.text);
      // Line and flag both default to 1 when left out, not to the 0 of the cleared record.
      r.line = number(3, 1);
      r.flag = static_cast<unsigned char>(number(4, 1));
      break;
    default: break;
  }
  *rc = w_progress_dialog(static_cast<int>(code), h, &r);
  return 0;
}
