// Whole numeric statements on scaled integers: the instruction sequences a
// compiler writes for one statement (a load, arithmetic on StdDescriptor
// items, ROUNDED, the stores; a load, a compare and its conditional jump),
// done in one step when every operand is a plain decimal or binary item
// whose value fits 18 digits, with the same results as the instructions one by one.
#pragma once

#include <stdint.h>

namespace cobexec::fast {

// Off: every statement goes through the instructions one by one, and the
// short INSPECT shortcut takes the general routine (the tests
// compare the two).
extern bool g_enabled;
// Statements taken so far (the tests see that the fast path ran), and the
// regions they were taken in.
extern uint64_t g_statements;
extern uint64_t g_regions;
// Whole text statements (STRING, INSPECT) run as one step, and text runs
// done by their run's plan.
extern uint64_t g_text_statements;
extern uint64_t g_text_runs;
// Subscripted arithmetic statements taken on their short path.
extern uint64_t g_subscripted_quick;
// DIVIDE ... GIVING taken on its 64-bit path, and plain statements taken
// with operands read or opB asked about behind a paragraph end.
extern uint64_t g_divides_plain;
extern uint64_t g_arith_taken;
// LdBs of a reference-modified short text a text run's step took with the
// RefMod in front of them.
extern uint64_t g_refmod_loads;

// The most instructions one statement stands for (a region is at least
// one statement).
constexpr int kLongestStatement = 10;

// What statement() did.
// Sixteen bytes, so that it comes back in two registers.
struct Done {
  unsigned char *next;  // where the loop goes on
  int instructions;     // instructions the region stands for; 0: not taken
  bool compare;         // ends with a comparison: the condition is set, its jump at next
};

// The statement whose first instruction (LdBNum, LdBNumI, or Ext LdBOne) is at pc,
// and the statements after it, as a region: each connecting Jmp, PerformR
// and ParaEndR, and the conditional jump of a comparison, done between
// them, as long as each statement is taken and the instructions stay within
// budget (the loop passes its countdown to the thousandth-instruction
// check, and the checks it may pass over). Not taken (instructions 0)
// changes nothing: the loop then runs the instructions themselves. Taken, the items are stored, opA holds the
// last receiver as its store left it (or, when the region ends right
// behind a comparison, opA and opB are as the comparison leaves them
// unless what follows loads opA afresh), the index registers stand as the
// index instructions of the region leave them, opB, which the next instruction
// reloads on every path, is not kept, and the PERFORM stack stands as the
// instructions leave it. compare: the region ends with a comparison whose
// conditional jump (at next) the loop still makes.
Done statement(unsigned char *pc, uint32_t budget);

// The statement whose code bytes a translated program copied to pc, as one
// statement of a region (none follows; a comparison's condition is set,
// the native code makes its jump). opA and opB as statement() leaves them.
Done copied_statement(unsigned char *pc);

// The statements, text instructions and jumps a translated program
// copied from pc on, as one region of at most budget instructions (no
// PERFORM or paragraph end inside): next is where it stopped, in the copy,
// never inside a run of text instructions (the run is finished first).
Done copied_region(unsigned char *pc, uint32_t budget);

// Plans are made from a statement's code bytes at its first execution and
// kept while the code stays as it was: whatever loads a program, frees its
// code or writes code bytes of a loaded program calls invalidate(), and
// each plan is made again at its next use. (Descriptors, std entries and
// edit pictures are checked against the plan at its first use in each
// region, and at every use when a receiver lies in the descriptor area or
// the std table.)
void invalidate();

// Drops every statement plan (tests).
void forget_plans();

// The plan slot the statement at pc takes (tests: statements that share
// one are planned again in turn).
int plan_slot(const unsigned char *pc);

}  // namespace cobexec::fast
