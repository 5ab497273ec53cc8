// Where a code address lies: the paragraph lookup over the sorted paragraph
// symbols, the text the paragraph trace and the debugger show for it, the
// trace line itself and the change routine of the trace settings.
#include <stdio.h>
#include <string.h>

#include "kelmo/errout.h"
#include "kelmo/message.h"
#include "runtime/debug/dbgsyms.h"
#include "runtime/internal/dbghooks.h"
#include "runtime/internal/neighbours.h"
#include "runtime/internal/program.h"
#include "runtime/internal/thread.h"
#include "runtime/internal/msgtext.h"

namespace {

constexpr size_t kTextSize = 70;

unsigned paragraph_segment(const DebugSymbol &e) {
  uint16_t s;
  memcpy(&s, e.desc + 2, 2);
  return s;
}
unsigned paragraph_offset(const DebugSymbol &e) {
  uint16_t o;
  memcpy(&o, e.desc, 2);
  return o;
}
unsigned long paragraph_address(const DebugSymbol &e) {
  return static_cast<unsigned long>(paragraph_segment(e)) << 16 | paragraph_offset(e);
}

}  // namespace

const DebugSymbol *Adbg_paragraph_at(const DebugInfo *d, unsigned long address) {
  if (!d || !d->symbols || d->para_count <= 0) return nullptr;
  const unsigned seg = static_cast<unsigned>(address >> 16), off = static_cast<unsigned>(address & 0xFFFF);
  long lo = d->data_count, hi = lo + d->para_count, mid = -1;
  for (;;) {
    const long m = (lo + hi) / 2;
    if (m == mid) break;
    mid = m;
    const DebugSymbol &e = d->symbols[m];
    if (paragraph_segment(e) < seg || (paragraph_segment(e) == seg && paragraph_offset(e) <= off)) lo = m;
    else hi = m;
  }
  return &d->symbols[mid];
}

void Adbg_paragraph_text(ProgramRecord *p, unsigned offset, unsigned segment, char *buffer, int prefix) {
  buffer[0] = '\0';
  if (!p) return;
  if (p->version < 50) offset = (offset - 2) & 0xFFFF;
  if (offset == 0 && segment <= 3) {
    snprintf(buffer, kTextSize, "%s", message_get(752, 0, "at Start"));
    return;
  }
  DebugInfo *d = static_cast<DebugInfo *>(p->debug_syms);
  if (!d || !d->symbols) {
    if (p == Apgm) (void)Aload_symbol_info();
    d = static_cast<DebugInfo *>(p->debug_syms);
  }
  if (!d || !d->symbols) {
    snprintf(buffer, kTextSize, "No symbols");
    return;
  }
  if (d->para_count <= 0 || (segment == 0 && offset <= 3)) {
    snprintf(buffer, kTextSize, "Unknown paragraph");
    return;
  }
  const unsigned long address = static_cast<unsigned long>(segment) << 16 | offset;
  const DebugSymbol *e = Adbg_paragraph_at(d, address);
  if (!prefix) {
    snprintf(buffer, kTextSize, "%s", e->name);
    return;
  }
  const bool own = paragraph_address(*e) == address;
  // The catalogue's text has one placeholder: the name is cut to what the
  // buffer holds.
  cobexec::fill_message_cut(buffer, kTextSize, own ? message_get(753, 0, "at %1") : message_get(754, 0, "in %1"),
                            e->name);
}

void AdbgParagraphText(unsigned offset, unsigned segment, char *buffer, int prefix) {
  Adbg_paragraph_text(Apgm, offset, segment, buffer, prefix);
}

void pgh_trace(void) {
  ProgramRecord *p = Apgm;
  if (!p) return;
  unsigned long here = AgetCurrentAddr();
  // The loop of intermediate code from version 50 on has moved past the
  // one-byte paragraph marker; native code gives the marker's own address.
  if (p->kind == 0 && p->version >= 50 && (here & 0xFFFF) > 0) --here;
  char where[kTextSize];
  Adbg_paragraph_text(p, static_cast<unsigned>(here & 0xFFFF), static_cast<unsigned>(here >> 16), where, 1);
  eprintf("%s: %s, Thread %u\n", p->name, where, static_cast<unsigned>(AhCurThread));
}

void *Aset_trace_vars(const char *name, AHandle value, long number, int) {
  if (!name) return nullptr;
  const unsigned char on = value ? static_cast<unsigned char>(number != 0) : 0;
  if (strcmp(name, "PARAGRAPH_TRACE") == 0) dbginfo.paragraph_trace = on;
  else if (strcmp(name, "SCREEN_TRACE") == 0) dbginfo.screen_trace = on;
  return nullptr;
}
