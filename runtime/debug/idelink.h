// The debugger's link to an IDE over TCP: connecting and negotiating, the
// stop events, the commands read from the socket, the replies (statuses,
// counted strings, values) and the item description record of a handle.
// Numbers on the wire are big-endian.
#pragma once

#include <stdint.h>

#include "cobexec/export.h"
#include "kelmo/handle.h"

struct DebugInfo;

// 1 while the debugger has a window of its own (cleared by a negotiated
// IDE link).
COBEXEC_API extern unsigned char Adbg_have_window;

inline void Adbg_put16(unsigned char *p, unsigned v) {
  p[0] = static_cast<unsigned char>(v >> 8);
  p[1] = static_cast<unsigned char>(v);
}
inline void Adbg_put32(unsigned char *p, uint32_t v) {
  Adbg_put16(p, v >> 16);
  Adbg_put16(p + 2, v & 0xFFFFu);
}

// The link is open; replies go out (open and no playback running).
int AdbgIdeOpen(void);
int AdbgIdeReplies(void);

// init_debug: connects to ide_host:ide_port (five tries two seconds apart)
// and negotiates. 1 linked, 0 failure (reported; the debugger stays off).
int AdbgIdeConnect(void);
// Closes the link and shuts the socket layer down; no-op when closed.
void AdbgIdeClose(void);

// Replies, appended to the connection; AdbgIdeFlush sends them.
void AdbgIdeSendCounted(const char *text);
void AdbgIdeSendValue(const char *text, int length);
void AdbgIdeFlush(void);

// The message text of a kind 1 or 2 stop, kept for its event (the stop
// prints and clears Adbg_ldmsg before the command loop runs).
void AdbgIdeKeepMessage(const char *text);
// The event of the pending stop (dnMessage), which then becomes 0.
void AdbgIdeAnnounce(void);
// An event's bytes into out (size bytes): its length, or 0 for kinds that
// announce nothing or that do not fit. file null: "Unknown file", line -1.
int AdbgIdeEventBytes(int kind, long line, const char *program, const char *file, int number,
                      const char *message, uint32_t handle, unsigned char *out, int size);

// The next command into line (256 bytes): 1 read, 0 refused (too long;
// its bytes dropped, status 1 sent), -1 the link failed.
int AdbgIdeReadCommand(char *line);
// Exactly n raw bytes into buffer: 1, or -1 when the link failed.
int AdbgIdeReadBytes(void *buffer, int n);
// Reads and drops n bytes.
void AdbgIdeDropBytes(int n);

// The item description of a handle (0: status 1 alone) to the IDE.
void AdbgDescribeHandle(AHandle handle);
// The flags byte of symbol entry index: bit 0 subordinate items, bit 1
// level-88 names below it.
int AdbgItemFlags(const DebugInfo *d, int index);
// The reply for a non-zero handle into out (256 bytes): its length.
int AdbgDescriptionBytes(uint32_t handle, int entry_size, int level, int flags, const int32_t *subscripts,
                         const char *program, const char *name, unsigned char *out);
