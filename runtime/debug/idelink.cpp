// The IDE link: the connection and its negotiation, the events that
// announce a stop, reading commands within the 256-byte command buffer, the
// reply forms and the item description record. Only the thread stopped in
// the debugger uses the socket (and the error printer while the program
// runs), so nothing here is locked.
#include "runtime/debug/idelink.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "kelmo/ags.h"
#include "kelmo/errout.h"
#include "kelmo/message.h"
#include "runtime/debug/dataref.h"
#include "runtime/debug/dbgcmds.h"
#include "runtime/debug/dbgstate.h"
#include "runtime/debug/dbgsyms.h"
#include "runtime/internal/program.h"
#include "runtime/internal/rtaccept.h"
#include "runtime/internal/services.h"

// Holds 1 at the start, drops to 0 only once AdbgIdeConnect has finished its negotiation, and
// returns to 1 when AdbgIdeClose really closes.
unsigned char Adbg_have_window = 1;

namespace {

// The limit counts the command's closing NUL, so a line has at most 255 characters and
// AdbgIdeReadCommand's caller must supply 256 bytes.
constexpr int kCommandSize = 256;
constexpr int kConnectTries = 5;
constexpr unsigned kRetrySeconds = 2;
// What the IDE recognises the runtime by, and the link's version.
constexpr long kLinkMagic = 425267480;
constexpr int kLinkVersion = 3;

char g_message[sizeof Adbg_ldmsg];
bool g_started = false;  // the socket layer was started for the link
bool g_hold = false;         // a close waits until the shut-down releases the link
bool g_close_waits = false;  // a close came while the link was held

AHandle link() { return static_cast<AHandle>(dbginfo.ide_socket); }

// With the link closed or n at zero the call does nothing, so an event that could not be built (0
// bytes) needs no check by the caller. Write results are dropped.
void send(const void *data, int n) {
  if (AdbgIdeOpen() && n > 0) (void)AGS_write(link(), data, n);
}

}  // namespace

int AdbgIdeOpen(void) { return dbginfo.ide_socket != 0; }
// Bit 1 of link_flags silences the replies while the socket stays open; commands are still read
// then, since the reading routines test only AdbgIdeOpen.
int AdbgIdeReplies(void) { return AdbgIdeOpen() && !(dbginfo.link_flags & 1); }

int AdbgIdeConnect(void) {
  if (!AGS_startup()) return 0;
  g_started = true;
  AHandle h = 0;
  int os_error = 0;
  // Blocks the calling thread: each failed try is followed by a two-second sleep, so five failures
  // cost about ten seconds.
  for (int attempt = 0; attempt < kConnectTries && !h; ++attempt) {
    errno = 0;
    h = AGS_clnt_make_conn(static_cast<unsigned short>(dbginfo.ide_port), dbginfo.ide_host, nullptr);
    if (!h) {
      // Saved at once, because the sleep and the next try may change errno before the error text
      // is built.
      os_error = errno;
      sleep(kRetrySeconds);
    }
  }
  if (!h) {
    char text[400];
    snprintf(text, sizeof text,
             "Unable to connect to ZakBench on machine\n'%s'\n on port: %d, error: (%d / %d)",
             dbginfo.ide_host, static_cast<int>(dbginfo.ide_port), os_error, AGS_get_last_error(0));
    // No message boxes exist: the box's title and text go to the error output.
    eprintf("%s: %s\n", message_get(758, 0, "Debugger"), text);
    AGS_shutdown();
    g_started = false;
    return 0;
  }
  // Stored before the negotiation, so that AdbgIdeClose can find and close the socket if the
  // negotiation fails.
  dbginfo.ide_socket = static_cast<uint32_t>(h);
  char text[32];
  // The greeting is "425267480 3", 11 characters; the count sent ahead of it is 12, because it
  // includes the NUL.
  const int n = snprintf(text, sizeof text, "%ld %d", kLinkMagic, kLinkVersion);
  unsigned char head[2];
  Adbg_put16(head, static_cast<unsigned>(n + 1));
  (void)AGS_write(h, head, 2);
  (void)AGS_write(h, text, n + 1);
  (void)AGS_write_flush(h, nullptr);
  unsigned char got[2];
  bool ok = AGS_read(h, got, 2, 0) == 2;
  if (ok) {
    const int length = got[0] << 8 | got[1];
    char answer[64];
    // At most 63 characters of the answer are kept and the rest is read away, so that the next
    // read starts at a command's count. A length of 100 keeps 63 and drops 37; a length of 0 is
    // accepted and gives the answer 0.
    const int keep = length < static_cast<int>(sizeof answer) - 1 ? length : static_cast<int>(sizeof answer) - 1;
    ok = length == 0 || AGS_read(h, answer, keep, 0) == keep;
    if (ok && length > keep) ok = AGS_trash(h, length - keep) == 0;
    if (ok) {
      answer[keep] = '\0';
      dbginfo.ide_answer = static_cast<int32_t>(strtol(answer, nullptr, 10));
    }
  }
  if (!ok) {
    eprintf("Debugger: the IDE at %s port %d broke off the negotiation\n", dbginfo.ide_host,
            static_cast<int>(dbginfo.ide_port));
    AdbgIdeClose();
    return 0;
  }
  Adbg_have_window = 0;
  return 1;
}

// Ending the hold carries out a close that came meanwhile; without one the link stays open.
void AdbgHoldIdeLink(int hold) {
  g_hold = hold != 0;
  if (!g_hold && g_close_waits) AdbgIdeClose();
}

// While the link is held this only notes that there is something to release, so AdbgIdeOpen still
// answers 1 for an open socket. Otherwise the socket is closed before the socket layer is shut
// down, and a second call finds nothing left to release.
void AdbgIdeClose(void) {
  if (g_hold) {
    g_close_waits = dbginfo.ide_socket != 0 || g_started;
    return;
  }
  g_close_waits = false;
  if (dbginfo.ide_socket) {
    (void)AGS_close_socket(link());
    dbginfo.ide_socket = 0;
  }
  if (g_started) {
    AGS_shutdown();
    g_started = false;
  }
  Adbg_have_window = 1;
}

void AdbgIdeSendCounted(const char *text) {
  if (!AdbgIdeReplies() || !text) return;
  size_t n = strlen(text);
  // The 16-bit count includes the NUL, so the text is cut at 65534 bytes to keep the count within
  // 65535.
  if (n > 0xFFFE) n = 0xFFFE;
  unsigned char head[2];
  Adbg_put16(head, static_cast<unsigned>(n + 1));
  send(head, 2);
  send(text, static_cast<int>(n));
  send("", 1);
}

// Unlike AdbgIdeSendCounted this sends no NUL and does not count one, so the value may hold zero
// bytes and may be empty.
void AdbgIdeSendValue(const char *text, int length) {
  if (!AdbgIdeReplies() || !text || length < 0) return;
  if (length > 0xFFFF) length = 0xFFFF;
  unsigned char head[2];
  Adbg_put16(head, static_cast<unsigned>(length));
  send(head, 2);
  send(text, length);
}

void AdbgIdeFlush(void) {
  if (AdbgIdeOpen() && !(dbginfo.link_flags & 1)) (void)AGS_write_flush(link(), nullptr);
}

// The text is copied, and cut to the buffer, because it is sent only at the next AdbgIdeAnnounce;
// a null text empties it.
void AdbgIdeKeepMessage(const char *text) { snprintf(g_message, sizeof g_message, "%s", text ? text : ""); }

int AdbgIdeEventBytes(int kind, long line, const char *program, const char *file, int number,
                      const char *message, uint32_t handle, unsigned char *out, int size) {
  if (kind != 1 && kind != 2 && kind != 4 && kind != 5 && kind != 7) return 0;
  if (!file) {
    file = "Unknown file";
    line = -1;
  }
  char text[600];
  int n = snprintf(text, sizeof text, "%05ld,%s,%s", line, program ? program : "", file);
  const int m = message ? static_cast<int>(strlen(message)) : 0;
  if (kind == 1 || kind == 2)
    n += snprintf(text + n, sizeof text - static_cast<size_t>(n), ",%d,%d", number, m);
  if (n >= static_cast<int>(sizeof text)) return 0;
  // Only kind 5 puts a four-byte handle between the header and the text.
  const int prefix = kind == 5 ? 4 : 0;
  const int total = 6 + prefix + n + (kind == 1 || kind == 2 ? m : 0);
  if (total > size) return 0;
  out[0] = 'N';
  out[1] = '!';
  Adbg_put16(out + 2, static_cast<unsigned>(kind));
  Adbg_put16(out + 4, static_cast<unsigned>(prefix + n));
  if (prefix) Adbg_put32(out + 6, handle);
  memcpy(out + 6 + prefix, text, static_cast<size_t>(n));
  if (kind == 1 || kind == 2) memcpy(out + 6 + prefix + n, message, static_cast<size_t>(m));
  return total;
}

void AdbgIdeAnnounce(void) {
  const int kind = dnMessage;
  // Cleared even when replies are off, so a stop that was not announced does not turn up at a
  // later one.
  dnMessage = 0;
  if (!AdbgIdeReplies()) return;
  const char *file = nullptr;
  int line = -1;
  if (Atranslate_address(AgetCurrentAddr(), &file, &line, 1) != 1 || !file || !*file) file = nullptr;
  uint32_t handle = 0;
  // fired_monitor counts from 1, with 0 for none; outside the table's range the handle stays 0.
  if (kind == 5 && dbginfo.fired_monitor > 0 && dbginfo.fired_monitor <= Adbg_monitor_count)
    handle = static_cast<const MonitorRecord *>(dbginfo.monitors)[dbginfo.fired_monitor - 1].handle;
  unsigned char bytes[6 + 4 + 600 + sizeof g_message];
  const int n = AdbgIdeEventBytes(kind, line, Apgm ? Apgm->name : "", file, kind == 1 ? dneWParam : dnwWParam,
                                  g_message, handle, bytes, sizeof bytes);
  g_message[0] = '\0';
  send(bytes, n);
}

// Returns 1 with a line to run, 0 when an oversized command was dropped, and -1 when the link is
// closed or fails.
int AdbgIdeReadCommand(char *line) {
  line[0] = '\0';
  if (!AdbgIdeOpen()) return -1;
  unsigned char head[2];
  if (AGS_read(link(), head, 2, 0) != 2) return -1;
  const int n = head[0] << 8 | head[1];
  if (n > kCommandSize) {
    // The command cannot be held: its bytes are dropped to keep the link in
    // step and nothing runs.
    if (AGS_trash(link(), n) != 0) return -1;
    unsigned char status[2] = {0, 1};
    send(status, 2);
    AdbgIdeFlush();
    return 0;
  }
  if (n > 0 && AGS_read(link(), line, n, 0) != n) return -1;
  // The NUL that the length counts; a command sent without one is cut there.
  line[n > 0 ? n - 1 : 0] = '\0';
  return 1;
}

// A request for no bytes succeeds even without a link.
int AdbgIdeReadBytes(void *buffer, int n) {
  if (n <= 0) return 1;
  return AdbgIdeOpen() && AGS_read(link(), buffer, n, 0) == n ? 1 : -1;
}

void AdbgIdeDropBytes(int n) {
  if (n > 0 && AdbgIdeOpen()) (void)AGS_trash(link(), n);
}

// Looks at the entries after the item until one has a level no higher than its own: bit 1 means
// subordinate items, bit 2 level-88 names. A 01 followed by an 05 and an 88 gives 3; an 88 itself
// gives 0.
int AdbgItemFlags(const DebugInfo *d, int index) {
  if (!d || !d->symbols || index < 0 || index >= d->data_count) return 0;
  const int level = d->symbols[index].level;
  int flags = 0;
  for (int i = index + 1; i < d->data_count && d->symbols[i].level > level; ++i)
    flags |= d->symbols[i].level == 88 ? 2 : 1;
  return flags;
}

// The subscripts end at the first zero or after four. The name has no NUL, so its length follows
// from the count: TOTAL without subscripts gives 9 + 11 + 5 = 25, and 29 bytes in all. The largest
// record is 132 bytes, which out must hold.
int AdbgDescriptionBytes(uint32_t handle, int entry_size, int level, int flags, const int32_t *subscripts,
                         const char *program, const char *name, unsigned char *out) {
  int n = 0;
  while (n < 4 && subscripts && subscripts[n] != 0) ++n;
  size_t name_length = name ? strlen(name) : 0;
  if (name_length > 100) name_length = 100;
  const int rest = 9 + 2 * n + 11 + static_cast<int>(name_length);
  // These two zero bytes stand where AdbgDescribeHandle's refusal has 0 and 1, so a reader can
  // tell the two replies apart before reading on.
  out[0] = 0;
  out[1] = 0;
  Adbg_put16(out + 2, static_cast<unsigned>(rest));
  unsigned char *r = out + 4;
  Adbg_put32(r, handle);
  Adbg_put16(r + 4, static_cast<unsigned>(entry_size));
  r[6] = static_cast<unsigned char>(level);
  r[7] = static_cast<unsigned char>(flags);
  r[8] = static_cast<unsigned char>(n);
  for (int k = 0; k < n; ++k) Adbg_put16(r + 9 + 2 * k, static_cast<unsigned>(subscripts[k]));
  unsigned char *field = r + 9 + 2 * n;
  // The program name takes at most 10 of the 11 cleared bytes, so a NUL always follows it.
  memset(field, 0, 11);
  if (program) memcpy(field, program, strnlen(program, 10));
  if (name_length) memcpy(field + 11, name, name_length);
  return 4 + rest;
}

void AdbgDescribeHandle(AHandle handle) {
  if (!AdbgIdeReplies()) return;
  if (!handle || !AdbgHandleValid(handle)) {
    unsigned char status[2] = {0, 1};
    send(status, 2);
    return;
  }
  const ItemInfo *it = static_cast<const ItemInfo *>(H_get(handle, Adbg_op_class));
  OperandRecord op;
  memset(&op, 0, sizeof op);
  AdbgHandleOperand(handle, &op);
  const DebugInfo *d = Apgm ? static_cast<const DebugInfo *>(Apgm->debug_syms) : nullptr;
  // These values stand for an item that is neither a figurative constant nor within the symbol
  // table: level 0, no name, no subscripts.
  int level = 0, flags = 0;
  const char *name = "";
  const int32_t *subscripts = nullptr;
  if (it->flags & kItemFigurative) {
    // A figurative constant has no symbol entry: its record carries the
    // constant's name and nothing below it.
    name = Adbg_figurative_name(it->index);
  } else if (d && d->symbols && it->index >= 0 && it->index < d->data_count) {
    level = d->symbols[it->index].level;
    flags = AdbgItemFlags(d, it->index);
    name = d->symbols[it->index].name ? d->symbols[it->index].name : "";
    subscripts = it->subscripts;
  }
  unsigned char out[256];
  const int n = AdbgDescriptionBytes(static_cast<uint32_t>(handle), op.address ? AentrySize(&op, 0) : 0, level,
                                     flags, subscripts, Apgm ? Apgm->name : "", name, out);
  send(out, n);
}

// Sends the low 16 bits, high byte first: 300 goes out as 1 and 44. Nothing is flushed here.
void AdbgSendStatus(int status) {
  if (!dbginfo.ide_socket || (dbginfo.link_flags & 1)) return;
  const unsigned char reply[2] = {static_cast<unsigned char>(status >> 8), static_cast<unsigned char>(status)};
  (void)AGS_write(dbginfo.ide_socket, reply, 2);
}
