// Text runs: the Fills, text statements and record file statements
// between numeric statements, as one plan made for the run or one
// instruction at a time as the loop does them.
// (The parts' shared declarations: include internal.h.)

#pragma once

#include "runtime/interp/fastpath/text.h"

namespace cobexec::fast::detail {

// ---- A run's plan: the Fills and whole text statements from a run's first
// instruction on (the second benchmark loop's MOVE SPACES, STRING and three
// INSPECTs), found once at the place into one plan with the statements'
// own plans in it, checked once per round of checks, then done straight
// through without the run's step between them. It is taken only where
// none of its statements can decline: its count within the budget, no
// index or reference modification pending, and every tally's counter
// carried and not written by a step in front of it (so read as carried).
// Where the run must end behind it (the instruction there joins no run),
// the comparison in front need not wait for it when the code there gives
// opA and opB new values before reading them (reloads_ab) and, if a tally
// left opB its value, opB too (reloads_b): nothing inside reads them.
inline constexpr int kRunSteps = 8;
inline constexpr int kRunTexts = 6;
inline constexpr int kRunSlots = 16;

struct RunStep {
  uint16_t fill_offset;  // a Fill: in data segment 0
  uint8_t fill_size;     // (0: a whole text statement, text)
  uint8_t text;
  uint64_t fill_word;    // eight of its character
  Ids clears;            // a Fill's ids (as needs_* say)
};

struct RunPlan {
  const unsigned char *pc;  // null: empty
  uint32_t generation;
  const ProgramRecord *rec;
  unsigned char *dseg0;
  uint32_t checked;     // the round it was checked in (0: not)
  uint8_t steps, texts;
  bool ends;            // the instruction behind it joins no run
  bool b_value;         // a tally among the statements: opB is its value
  bool elemsize;        // an INSPECT among them (which sets the element size)
  int8_t last_tally;    // the last tally's statement (-1: none)
  int8_t b_after;       // the last statement behind it whose LdB opB shows (-1: none)
  bool b_given;         // a LdB's fields given to opB in front of the first tally
  uint16_t bytes;       // the code bytes it stands for
  uint16_t instructions;
  uint16_t last;        // where APgmPC is left, from pc
  // The carried values the tallies read (each counter's id), and whether
  // that holds: worked out in round needs_round for the ids as they were
  // (needs_count of generation needs_generation).
  Ids needs;
  bool needs_ok;
  uint32_t needs_round, needs_generation;
  int needs_count;
  // What the code where it ends does with opA and opB (reloads_ab,
  // reloads_b), as the PERFORM stack's top entry, the code and the round
  // were when it was asked (the walks read the entry, the code bytes and
  // descriptor words, which nothing changes within a round).
  const unsigned char *end_stack, *end_top, *end_code;
  uint64_t end_to;
  uint32_t end_round;
  uint16_t end_end;
  bool end_ab, end_b;
  RunStep step[kRunSteps];
  TextPlan text[kRunTexts];
};
extern RunPlan g_run_plans[kRunSlots];
inline void forget_run_checks() {
  for (RunPlan &r : g_run_plans) {
    r.checked = 0;
    for (TextPlan &t : r.text) t.checked = 0;
  }
}

// What a file statement of file may have written, as its description
// names it: the record area (its largest record), the FILE STATUS item,
// the DEPENDING ON item, a relative file's RELATIVE KEY or a sequential
// file's LINAGE-COUNTER (the same word of the organisation part), and the
// file's USE GIVING items (stored on a failure). The values carried over
// those bytes go; the others stay. Should the current file not be the
// statement's (nothing is known then), every value goes.
// The ids those bytes overlap are kept by file (a few places) while the
// program record, the file's state, the ids given and the generation stay
// as they were, when every item is of a form whose address holds (a
// plain data-segment descriptor) and none lies in the tables; otherwise
// the items are decoded behind each statement.
struct FileClears {
  const ProgramRecord *rec;  // null: empty
  const unsigned char *desc, *state;
  uint32_t generation;
  int count, file;
  Ids ids;
};
extern FileClears g_file_clears[8];

// The instructions from *pcp on (room: the code's bytes from there) while
// each is one of text_op's, lies whole within the code and is not the
// subscript of a statement's load, at most left of them, each as the
// loop's case does it. *pcp moves behind them; the count done (0, the
// count in g_run_stopped, when the region must end behind them).
[[gnu::noinline]] uint32_t text_run(const ProgramRecord *rec, unsigned char **pcp, Carry &c, uint64_t room,
                                    uint32_t left);

}  // namespace cobexec::fast::detail
