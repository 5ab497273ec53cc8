// The error status and diagnostic routines: the extended status of the
// last file or transaction operation, the file and operation concerned,
// the last CALL error, the exception stack, the error file, the system log
// and the recovery of the transaction log.
#include <stdio.h>
#include <string.h>

#include <string>

#include "cobexec/fsi.h"
#include "cobexec/osrt.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/statusw.h"
#include "runtime/fsi/stmt/filedesc.h"
#include "runtime/internal/errexit.h"
#include "runtime/internal/filestmt.h"
#include "runtime/internal/program.h"
#include "runtime/internal/thread.h"
#include "runtime/lib/routines.h"
#include "runtime/progmgmt/errfile.h"

namespace {

// Tells numeric item types from the rest by ranges of the type codes, so it depends on the order
// in which those constants are defined.
bool numeric(int type) {
  return (type >= NumUnsigned && type <= NativeUnsigned) || type == Float ||
         (type >= NativeVSigned && type <= BigFloat) || (type >= NatNumUnsigned && type <= NatNumSepLead);
}

// Fills a program's item: the text is cut to the item or padded with spaces, and no NUL is stored.
// Null text gives all spaces, and an item without address or size is left alone.
void fill_text(const ArgumentDescriptor &a, const char *text) {
  if (!a.a_address || a.a_size <= 0) return;
  const size_t room = static_cast<size_t>(a.a_size);
  const size_t n = text ? strnlen(text, room) : 0;
  if (n) memcpy(a.a_address, text, n);
  memset(a.a_address + n, ' ', room - n);
}

// Indexed by the thread's file_op_kind, 0 to 17, so the order of the names is fixed.
const char *const kFileOpNames[18] = {
    "Open",  "Close",   "ReadNoLock", "ReadLock", "ReadNextNoLock", "ReadNextLock",
    "ReadPreviousNoLock", "ReadPreviousLock", "Start", "Write", "Rewrite", "Delete",
    "Unlock", "UnlockAll", "DeleteFile", "StartTransaction", "Commit", "Rollback"};

// The system log keeps a pointer to its identity while it is open.
std::string g_syslog_identity;

}  // namespace

// Writes two status characters followed by a secondary part into the first argument, whose minimum
// of 4 bytes leaves at least two for the latter. Source 1, the default, reports the last file
// error and source 2 the transaction log. The source is read only when three arguments are given.
int c_rerr(const char *name, int argc, ArgumentDescriptor *args, int) {
  if (argc < 1 || argc > 3 || !args[0].a_address || args[0].a_size < 4) Abad_param(name);
  long source = 1;
  if (argc == 3) {
    source = Ac_int_param(name, &args[2]);
    if (source != 1 && source != 2) Abad_param(name);
  }
  unsigned char *out = args[0].a_address;
  char secondary[64] = "";
  const long int2 = *Astdlib_f_int2_errno();
  bool message = false;
  if (source == 1) {
    out[0] = static_cast<unsigned char>(last_err[0]);
    out[1] = static_cast<unsigned char>(last_err[1]);
    // Status 9E refers to the transaction log, so the log's own status becomes the secondary part:
    // log status "01" with secondary 5 gives "01,05".
    if (last_err[0] == '9' && last_err[1] == 'E') {
      snprintf(secondary, sizeof secondary, "%.2s", Alog_status);
      if (Alog_secondary)
        snprintf(secondary + strlen(secondary), sizeof secondary - strlen(secondary), ",%02ld", Alog_secondary);
    } else {
      snprintf(secondary, sizeof secondary, "%02ld", A_cerrno);
      const bool status_9d = last_err[0] == '9' && last_err[1] == 'D';
      // For 9D a second number is added when it is not zero, so 2 and 105 give "02,105". This is
      // also the one status for which the message text is handed out.
      if (status_9d && int2)
        snprintf(secondary + strlen(secondary), sizeof secondary - strlen(secondary), ",%ld", int2);
      message = status_9d;
    }
  } else {
    out[0] = static_cast<unsigned char>(Alog_status[0]);
    out[1] = static_cast<unsigned char>(Alog_status[1]);
    snprintf(secondary, sizeof secondary, "%02ld", Alog_secondary);
    if (Alog_status[0] == '0' && Alog_status[1] == '1' && int2)
      snprintf(secondary + strlen(secondary), sizeof secondary - strlen(secondary), ",%ld", int2);
  }
  // A secondary part longer than the room keeps its last characters.
  const size_t room = static_cast<size_t>(args[0].a_size) - 2;
  const size_t n = strlen(secondary);
  // With a 6-byte item the room is 4, and "02,105" is stored as ",105": the end is kept because
  // the more specific number stands there.
  if (n < room) {
    memcpy(out + 2, secondary, n);
    memset(out + 2 + n, ' ', room - n);
  } else {
    memcpy(out + 2, secondary + (n - room), room);
  }
  if (argc >= 2) {
    // Statuses other than 9D, and the transaction log, blank the message item so that no earlier
    // text stays in it.
    const char *text = message ? *Astdlib_f_errmsg() : nullptr;
    fill_text(args[1], text ? text : "");
  }
  return 0;
}

int c_rerrname(const char *name, int argc, ArgumentDescriptor *args, int) {
  if (argc != 1) Abad_param(name);
  fill_text(args[0], Alast_error_file_name());
  return 0;
}

// Reports the current thread's last file operation by name, then its statement address as a number
// and as hexadecimal text. Without a current thread the name is blank and the address 0.
int c_getlastfileop(const char *name, int argc, ArgumentDescriptor *args, int) {
  if (argc < 1) Abad_param(name);
  const ThreadRecord *t = ApCurThread;
  const int op = t ? t->file_op_kind : -1;
  const uint32_t address = t ? t->file_statement : 0;
  fill_text(args[0], op >= 0 && op < 18 ? kFileOpNames[op] : "");
  if (argc >= 2 && args[1].a_address) Aset_long(&args[1], static_cast<long>(address));
  if (argc >= 3 && args[2].a_address) {
    char hex[16];
    // At least six digits, so 0x1A2B reads "001A2B"; a larger address uses more digits and is cut
    // on the right by a short item.
    snprintf(hex, sizeof hex, "%06X", address);
    fill_text(args[2], hex);
  }
  return 0;
}

int c_callerr(const char *name, int argc, ArgumentDescriptor *args, int) {
  if (argc < 1 || argc > 2 || numeric(args[0].a_type) || !args[0].a_address || args[0].a_size < 2)
    Abad_param(name);
  const int error = *Astdlib_A_call_err();
  // The last two decimal digits of the error, so 7 is stored as "07". Bytes of the item after the
  // second are not touched.
  args[0].a_address[0] = static_cast<unsigned char>('0' + (error / 10) % 10);
  args[0].a_address[1] = static_cast<unsigned char>('0' + error % 10);
  if (argc == 2) {
    const char *text = nullptr;
    if (error) {
      char variable[32];
      // The message is looked up in the configuration under a number 5 above the error: error 2
      // asks for "TEXT_007". With no error, or no text found, the item is blanked.
      snprintf(variable, sizeof variable, "%s_%03d", "TEXT", error + 5);
      text = ACGetValueString(variable, 0);
    }
    fill_text(args[1], text ? text : "");
  }
  return 0;
}

// All argument checks come before the first store, so a refused call leaves the program's items
// unchanged.
int c_excepinfo(const char *name, int argc, ArgumentDescriptor *args, int) {
  if (argc < 1 || argc > 7 || !args[0].a_address || args[0].a_size != 8) Abad_param(name);
  if (argc >= 5 && (args[4].a_type != NativeUnsigned || args[4].a_size != 8 || !args[4].a_address))
    Abad_param(name);
  if (argc >= 6 && (args[5].a_size != 4 || !args[5].a_address)) Abad_param(name);
  if (argc >= 7 && (args[6].a_size != 2 || !args[6].a_address)) Abad_param(name);
  uint32_t code = 0;
  char *source = nullptr, *description = nullptr, *help = nullptr;
  void *data = nullptr;
  int64_t value = 0;
  int16_t short_value = 0;
  AGetExcepInfo(&code, &source, &description, &help, &data, &value, &short_value);
  unsigned char *out = args[0].a_address;
  // The code is split as well as stored whole: 0x80070005 gives facility 7 and low part 5. The
  // three values fill the 8 bytes as 4, 2 and 2, in machine order.
  const uint16_t facility = static_cast<uint16_t>((code >> 16) & 0x7FF);
  const uint16_t low = static_cast<uint16_t>(code);
  memcpy(out, &code, 4);
  memcpy(out + 4, &facility, 2);
  memcpy(out + 6, &low, 2);
  if (argc >= 2) fill_text(args[1], source);
  if (argc >= 3) fill_text(args[2], description);
  if (argc >= 4) fill_text(args[3], help);
  if (argc >= 5) {
    // An 8-byte pointer item, whatever the width of our pointers.
    const uint64_t address = reinterpret_cast<uintptr_t>(data);
    memcpy(args[4].a_address, &address, 8);
  }
  if (argc >= 6) {
    // The item has 4 bytes, so the upper half of the 64-bit value is dropped.
    const int32_t v = static_cast<int32_t>(value);
    memcpy(args[5].a_address, &v, 4);
  }
  if (argc >= 7) {
    // Stored high byte first, unlike the other numbers here, which go out in machine order: 0x0102
    // becomes the bytes 01 and 02.
    args[6].a_address[0] = static_cast<unsigned char>(static_cast<uint16_t>(short_value) >> 8);
    args[6].a_address[1] = static_cast<unsigned char>(short_value);
  }
  return 0;
}

int c_geterrorfile(const char *name, int argc, ArgumentDescriptor *args, int) {
  if (argc != 1) Abad_param(name);
  fill_text(args[0], AerrorFileName ? AerrorFileName : "");
  return 0;
}

// The return code is 1 when the error file could be renamed and 0 when it could not.
int c_seterrorfile(const char *name, int argc, ArgumentDescriptor *args, int) {
  if (argc != 1) Abad_param(name);
  char file[256];
  Ac_str_param(name, &args[0], file, sizeof file);
  *Astdlib_return_code() = ArenameErrorFile(file) ? 1 : 0;
  return 0;
}

// Operation 0 opens the log, 1 writes an entry and 2 closes it; any other code ends the run.
int c_syslog(const char *name, int argc, ArgumentDescriptor *args, int) {
  if (argc < 1) Abad_param(name);
  const long op = Ac_int_param(name, &args[0]);
  switch (op) {
    case 0: {
      if (argc < 3 || !args[2].a_address) Abad_param(name);
      char host[1025] = "";
      bool with_host = false;
      // An argument without an address means that no host was named, and null is handed to
      // Aopenlog rather than an empty name.
      if (args[1].a_address) {
        Ac_str_param(name, &args[1], host, sizeof host);
        with_host = true;
      }
      char identity[1025];
      Ac_full_str_param(name, &args[2], identity, sizeof identity);
      // Copied to the global before the open, because the local buffer is gone once this call
      // returns.
      g_syslog_identity = identity;
      Aopenlog(with_host ? host : nullptr, g_syslog_identity.c_str(), 0);
      return 0;
    }
    case 1: {
      if (argc < 3) Abad_param(name);
      long level = Ac_int_param(name, &args[1]);
      // A level outside 0 to 3 is logged as 3, not refused.
      if (level < 0 || level > 3) level = 3;
      if (args[2].a_address) {
        const int64_t size = args[2].a_size;
        // The item has no terminating NUL, so its size is passed as the precision, which must be
        // an int and is therefore limited. As an argument and not the format, a text with percent
        // signs is logged unchanged.
        const int n = size < 0 ? 0 : size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size);
        Asyslog(static_cast<int>(level), "%.*s", n, reinterpret_cast<const char *>(args[2].a_address));
      }
      return 0;
    }
    case 2:
      Acloselog();
      return 0;
    default:
      Abad_param(name);
  }
}

// Unlike operation 19 of I$IO, this does not put the result of i_recover in the return code; the
// outcome goes through Alog_set_err and, for programs of version 52 or later, Atrx_file_error.
int c_recover(const char *, int, ArgumentDescriptor *, int) {
  i_recover();
  Alog_set_err();
  // Programs of the current format have the transaction-error declarative.
  if (Apgm && Apgm->version >= 52) Atrx_file_error();
  return 0;
}
