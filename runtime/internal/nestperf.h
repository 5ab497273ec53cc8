// Paragraphs of a program performed from runtime code (screen-section
// procedures, event procedures, file declaratives), and the screen trace's
// indentation.
#pragma once

#include <stdint.h>

#include "cobexec/export.h"
#include "runtime/internal/jumpframes.h"
#include "runtime/internal/operand.h"

struct ProgramRecord;
struct WEVENT;

// Performs the paragraphs of the list (word numbers of paragraph entries in
// program's descriptor area, closed by 0) as one nested PERFORM on the
// current thread: kind is the PERFORM stack mark (2 before, 7 after, 8
// exception, 9 event procedure), event_type goes with the stack entry. With
// an event, the program's event-status item is filled from it for the run
// and put back afterwards. The result is the action byte (0 to 7) the
// procedure left in the last byte of a 21- or 25-byte event-status item, 0
// otherwise, and 3 when program has no program-thread record on this
// thread. A paragraph entry outside the descriptor area stops the run.
int Aperform_nested_paragraphs(ProgramRecord *program, const uint16_t *paragraphs, const WEVENT *event,
                               int kind, int event_type);

// The operand reference of a special item of program (0 none), kept in its
// information block.
enum SpecialItem { kSpecialCrtStatus, kSpecialCursor, kSpecialEventStatus, kSpecialScreenState };
uint16_t Aspecial_item(const ProgramRecord *program, SpecialItem which);
// The running program's item of operand reference n decoded into r (opA and
// opB untouched); false for 0, a reference outside the program's
// descriptors, or an item without an address.
bool Aload_item(uint32_t n, OperandRecord *r);
// The running program's special item decoded into r; false when it has none.
bool Aload_special_item(SpecialItem which, OperandRecord *r);

extern "C" {
// Writes the current thread's screen-trace indentation as blanks to the
// error output; nothing when it is 0.
COBEXEC_API void strace_indent(void);
}
