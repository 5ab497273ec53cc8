// The windowless control that carries an object's events to the
// statement's event paragraph, and the address of the option record for
// the outside routines that fill it.
#include <stdint.h>

#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "runtime/internal/conio.h"
#include "runtime/internal/eventproc.h"
#include "runtime/internal/nestperf.h"
#include "runtime/internal/rtaccept.h"
#include "runtime/internal/rtscreen.h"
#include "runtime/internal/services.h"
#include "zakterm/control.h"
#include "zakterm/uivars.h"

namespace {
// The parameter room every windowless chain control gets.
constexpr int kChainExtraSize = 24;
}  // namespace

uint32_t ANoWinCtlEventChain(int kind) {
  AHandle h = 0;
  const uint32_t made = static_cast<uint32_t>(w_NoWindowControlChain(kind, nullptr, kChainExtraSize, 0, 0, 0, &h));
  const bool trace = ACGetValueBool("SCREEN_TRACE", 0) != 0;
  if (made) {
    attach_event_procedure(made, static_cast<uint16_t>(conio.event_paragraph));
    if (trace) {
      strace_indent();
      eprintf("ANoWinCtlEventChain type %d, handle = %u\n", kind, made);
    }
    return made;
  }
  if (trace || *Aui_w_last_error()) {
    if (trace) strace_indent();
    eprintf("!!!ANoWinCtlEventChain type %d failed\n", kind);
  }
  return 0;
}

ConioRecord *get_conio(void) { return &conio; }
