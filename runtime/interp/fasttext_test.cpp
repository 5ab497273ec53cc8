// Text statements inside fast regions: a loop of numeric statements with
// STRING, INSPECT, Fill and subscripts between them runs the same with the
// fast path on as with every instruction on its own.
#include "runtime/internal/fastpath.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "cobexec/interp.h"
#include "runtime/convert/convert.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/loadtesting.h"
#include "runtime/internal/perform.h"
#include "runtime/interp/regtesting.h"
#include "runtime/internal/program.h"
#include "runtime/internal/services.h"
#include "runtime/interp/strstmt.h"
#include "support/library/internal/opcodes.h"

namespace {

namespace fast = cobexec::fast;

// The loop: K steps over a table of four words of four digits; each round
// zeroes TEXT, strings WORD (K) delimited by "5", "7" and WORD (K) into it,
// tallies the "1"s into T1 and T2, replaces "2" by "9", and adds TNUM (the
// first four bytes of TEXT, read as a number before and after the text
// statements change them) into ACC, and T2 (the second tally's counter,
// read before and after the text statements too: its carried value must
// follow the tally's store). What comes in front of the text and
// what ends the run are chosen by `front` and `ending`:
//   front 0: a comparison whose jump leads straight to the Fill (in
//     variant 4 with TN3, whose bytes the text statements change);
//   front 1: an ADD, which reads opB behind it (the text's LdB leaves
//     some of its fields) and so is left to the instructions;
//   ending 0: a comparison, then a Fill: opA and opB as it leaves them;
//   ending 1: an ADD, then a Fill: opA as its store leaves it;
//   ending 2: as 1, but the text run ends behind the INSPECT REPLACING
//     with a jump to the end, where nothing loads opA or opB again: the
//     comparison in front of the run is made as it leaves them there.
//   ending 3: the run ends behind the STRING with a jump straight to the
//     stop: opB (not loaded again, nor made by a tally) is the
//     comparison's load with the fields the STRING's LdB gave it, though
//     the comparison's ways lead into the text run, which it leaves to
//     make opB.
// The first three endings then load K (so that opB is given a new value)
// and stop.
// variant: 0 as above; 1: TEXT read as 6 bytes by every text statement
// (the STRING overflows); 2: the delimiter, the pattern "2" and its
// replacement lie in TEXT itself; 3: the first tally counts on PK (a
// signed packed item, negative at the start), stored back into it through
// std entry 8 (tally_std 8), so that it passes zero; 4: the Fill leaves
// TNUM's bytes (TEXT's first four), which then only the STRING and the
// INSPECT REPLACING change; and TN3 (TEXT's first three bytes) is added
// to ACC behind the text statements, and from the second pass on in
// front of them too, so that its id is given behind the text statements'
// first run in the region and its value is carried into later ones.
std::string text_source(int front, int ending, int tally_std = 5, int variant = 0) {
  std::string s =
      "        .program TEXTR\n        .version 73\n        .convflags 0x0002\n"
      "        .stackwords 4\n        .data\n"
      "CNT: .space 3\nLIM: .space 3\nK: .space 1\nACC: .space 7\nT1: .space 1\nT2: .space 3\n"
      "WORDS: .space 16\nTEXT: .space 12\nPAD: .space 2\n"
      "C4: .value \"4\"\nC1: .value \"1\"\nDASH: .value \"7\"\nL5: .value \"5\"\n"
      "LA: .value \"1\"\nLB: .value \"2\"\nLX: .value \"9\"\nPK: .space 2\n"
      "        .desc\n        .word 0\n"
      "DCNT: .descriptor type=16, size=3, at=CNT, digits=3\n"
      "DLIM: .descriptor type=16, size=3, at=LIM, digits=3\n"
      "DK: .descriptor type=16, size=1, at=K, digits=1\n"
      "D4: .descriptor type=16, size=1, at=C4, digits=1\n"
      "DACC: .descriptor type=16, size=7, at=ACC, digits=7\n"
      "DTNUM: .descriptor type=16, size=4, at=TEXT, digits=4\n"
      "DWORD: .descriptor type=10, size=4, at=WORDS\n"
      "DTEXT: .descriptor type=10, size=" + std::string(variant == 1 ? "6" : "12") + ", at=TEXT\n"
      "DDASH: .descriptor type=10, size=1, at=DASH\n" +
      (variant == 2 ? "DL5: .descriptor type=10, size=1, at=TEXT+2\n"
                      "DLA: .descriptor type=10, size=1, at=LA\n"
                      "DLB: .descriptor type=10, size=1, at=TEXT+1\n"
                      "DLX: .descriptor type=10, size=1, at=TEXT+5\n"
                    : "DL5: .descriptor type=10, size=1, at=L5\n"
                      "DLA: .descriptor type=10, size=1, at=LA\n"
                      "DLB: .descriptor type=10, size=1, at=LB\n"
                      "DLX: .descriptor type=10, size=1, at=LX\n") +
      (variant == 3 ? "DT1: .descriptor type=26, size=2, at=PK, digits=3\n"
                    : "DT1: .descriptor type=16, size=1, at=T1, digits=1\n") +
      "DT2: .descriptor type=16, size=3, at=T2, digits=3\n"
      "DTN3: .descriptor type=16, size=3, at=TEXT, digits=3\n"
      "D1: .descriptor type=16, size=1, at=C1, digits=1\n"
      "        .code\n"
      "TOP:    Ext 7\n        AddAB 3\n        StNumBA 3\n"            // ADD 1 TO K
      "        LdBNum DK\n        CmpNumBGtA D4\n        JmpNC KOK\n"  // IF K > 4 MOVE 1 TO K
      "        Ext 7\n        StNumBA 3\n"
      "KOK:    LdBNum DTNUM\n        AddAB 4\n        StNumBA 4\n"    // ADD TNUM TO ACC (old bytes)
      "        LdBNum DT2\n        AddAB 4\n        StNumBA 4\n";       // ADD T2 TO ACC (old count)
  if (variant == 4)
    s += "        LdBNum DCNT\n        CmpNumBLtA D1\n        JmpC FIRST\n"  // IF CNT NOT < 1
         "        LdBNum DTN3\n        AddAB 4\n        StNumBA 4\n";      // ADD TN3 TO ACC (old bytes)
  s += std::string(variant == 4 ? "FIRST:  " : "        ") +
       (front == 0 ? std::string(variant == 4 ? "LdBNum DK\n        CmpNumBGtA DTN3\n"
                                              : "LdBNum DK\n        CmpNumBGtA D4\n") +
                         "        JmpNC TXT\n        Jmp TXT\n"
                   : "LdBNum DK\n        AddAB 4\n        StNumBA 4\n");  // ADD K TO ACC
  s += std::string(variant == 4 ? "TXT:    Fill TEXT+4, '0', 8\n" : "TXT:    Fill TEXT, '0', 12\n") +
       "        LdB DTEXT\n        PrepString 0\n        LdB DL5\n"
       "        SetIdx1Uns K, 4, -1, 1\n        StringDelim DWORD\n"
       "        StringSize DDASH\n"
       "        SetIdx1Uns K, 4, -1, 1\n        StringSize DWORD\n" +
       std::string(ending == 3 ? "        Jmp HALT\n" : "") +
       "        LdB DTEXT\n        PrepString 0\n        PrepInspect DLA, 0x84\n"
       "        Inspect DT1\n        StNumBA " + std::to_string(tally_std) + "\n"
       "        LdB DTEXT\n        PrepString 0\n        LdB DLX\n        PrepInspect DLB, 0x44\n"
       "        Inspect 0\n" +
       // (Ending 2: the run behind the comparison ends where opA and opB
       // are read as the statements left them.)
       std::string(ending == 2 ? "        Jmp END\n" : "") +
       "        LdB DTEXT\n        PrepString 0\n        PrepInspect DLX, 0x84\n"
       "        Inspect DT2\n        StNumBA 6\n"
       "        LdBNum DTNUM\n        AddAB 4\n        StNumBA 4\n"  // ADD TNUM TO ACC (new bytes)
       "        LdBNum DT2\n        AddAB 4\n        StNumBA 4\n" +  // ADD T2 TO ACC (new count)
       std::string(variant == 4 ? "        LdBNum DTN3\n        AddAB 4\n        StNumBA 4\n" : "") +  // TN3's new bytes
       "        Ext 7\n        AddAB 1\n        StNumBA 1\n"        // ADD 1 TO CNT
       "        LdBNum DCNT\n        CmpNumBLtA DLIM\n        JmpC TOP\n";
  s += ending == 0 ? "        LdBNum DK\n        CmpNumBGtA DACC\n        JmpC END\n"
                   : "        Ext 7\n        AddAB 4\n        StNumBA 4\n";
  s += "END:    Fill PAD, '0', 2\n        LdBNum DK\nHALT:   .byte 226\n"
       "        .std 0, CNT, 3, 16, 3, 0\n        .std 0, CNT, 3, 16, 3, 0\n"
       "        .std 0, K, 1, 16, 1, 0\n        .std 0, ACC, 7, 16, 7, 0\n"
       "        .std 0, T1, 1, 16, 1, 0\n        .std 0, T2, 3, 16, 3, 0\n"
       "        .std 0, PAD, 1, 30, 2, 0\n        .std 0, PK, 2, 26, 3, 0\n        .end\n";
  return s;
}
constexpr int kTextData = 48;  // CNT to PAD (then the constants and PK)


struct Outcome {
  std::string bytes;
  uint32_t instructions;
  uint64_t statements, regions, texts;
  int condition;
  int64_t index, saved_index, elemsize, refsize, pointer;
  OperandRecord a, b;
  int q_scale;
  std::string stmt_item;  // where the last text statement's item lies, as an offset and size
};

// (started: the registers as a program's start leaves them, the element
// size 1, which a reference modification multiplies by.)
Outcome run(ProgramRecord *rec, const std::string &start, bool fast_on, bool started = false) {
  std::memcpy(rec->dseg[0], start.data(), start.size());
  Aset_pgm(rec);
  init_convert();
  fresh_registers();
  if (started) Arca.elemsize = 1;
  opA = OperandRecord{};
  opB = OperandRecord{};
  cobexec::interp::reset_loop_state();
  fast::g_enabled = fast_on;
  const uint64_t s0 = fast::g_statements, r0 = fast::g_regions, t0 = fast::g_text_statements;
  run_pgm(1);
  fast::g_enabled = true;
  unsigned char *at;
  int64_t size;
  cobexec::str::statement_item(&at, &size);
  return {std::string(reinterpret_cast<char *>(rec->dseg[0]), start.size()),
          cobexec::interp::instruction_count(),
          fast::g_statements - s0,
          fast::g_regions - r0,
          fast::g_text_statements - t0,
          Arca.condition,
          Arca.index,
          Arca.savedIndex0,
          Arca.elemsize,
          Arca.refsize,
          regX,
          opA,
          opB,
          q_decimal,
          std::to_string(at - rec->dseg[0]) + "+" + std::to_string(size)};
}

// (opA's other fields are those of no reader: a region's last store sets
// only these, as the other tests compare them.)
void expect_same_record(const OperandRecord &q, const OperandRecord &g, const char *which, bool whole) {
  SCOPED_TRACE(which);
  EXPECT_EQ(q.address, g.address);
  EXPECT_EQ(q.size, g.size);
  EXPECT_EQ(q.type, g.type);
  EXPECT_EQ(q.digits, g.digits);
  EXPECT_EQ(q.scale, g.scale);
  EXPECT_EQ(q.state, g.state);
  EXPECT_EQ(q.valueInside, g.valueInside);
  if (whole) {
    EXPECT_EQ(0, std::memcmp(&q, &g, sizeof q)) << "the records differ beyond the fields above";
  }
}

void expect_same(const Outcome &quick, const Outcome &general, bool a_whole = false) {
  EXPECT_EQ(general.statements, 0u);
  EXPECT_EQ(general.texts, 0u);
  EXPECT_EQ(quick.bytes, general.bytes);
  EXPECT_EQ(quick.instructions, general.instructions);
  EXPECT_EQ(quick.condition, general.condition);
  EXPECT_EQ(quick.index, general.index);
  EXPECT_EQ(quick.saved_index, general.saved_index);
  EXPECT_EQ(quick.elemsize, general.elemsize);
  EXPECT_EQ(quick.refsize, general.refsize);
  EXPECT_EQ(quick.pointer, general.pointer);
  EXPECT_EQ(quick.q_scale, general.q_scale);
  EXPECT_EQ(quick.stmt_item, general.stmt_item);
  expect_same_record(quick.a, general.a, "opA", a_whole);
  expect_same_record(quick.b, general.b, "opB", true);
}

// Start: CNT 0, LIM, K and ACC given, T1 and T2 given, the table's words.
std::string text_start(int lim, int k, const std::string &words, int t1, int t2) {
  char head[32];
  std::snprintf(head, sizeof head, "000%03d%d0000000%d%03d", lim, k, t1, t2);
  std::string s = head;
  s += words;
  s += std::string(12, '0') + "00";
  s += "4175129";
  s += std::string("\x99\x7D", 2);  // PK: -997
  return s;
}

TEST(FastTextRegions, LoopsOfTextAndNumericStatementsAsTheInstructionsGive) {
  const std::string kWords[] = {
      "1234567812125912",  // delimiter found in words 2 and 4
      "1111222233334444",  // no delimiter: whole words
      "5555121251115129",  // delimiter at the first byte of some words
      "9999999999999999",  // nothing tallied, nothing replaced
  };
  std::mt19937_64 rng(20261227);
  uint64_t taken = 0, regions = 0;
  for (int variant = 0; variant < 5; ++variant) {
  uint64_t texts = 0;
  for (int front = 0; front < 2; ++front) {
    for (int ending = 0; ending < 4; ++ending) {
      cobexec::testing::ObjectFiles files;
      const std::string source = text_source(front, ending, variant == 3 ? 8 : 5, variant);
      cobexec::testing::Loaded l =
          cobexec::testing::load_path(files.write("t.obj", cobexec::testing::assemble(source)));
      ASSERT_EQ(l.result, 1) << source;
      for (const std::string &words : kWords) {
        for (int round = 0; round < 4; ++round) {
          SCOPED_TRACE(::testing::Message() << "variant " << variant << " front " << front << " ending " << ending
                                            << " words " << words << " round " << round);
          // Up to 120 passes of about 40 instructions: the thousandth-
          // instruction check falls at every place of the loop over the runs.
          const int lim = 1 + static_cast<int>(rng() % 120);
          const std::string start =
              text_start(lim, static_cast<int>(rng() % 5), words, static_cast<int>(rng() % 10), 995 + round);
          ASSERT_EQ(start.size(), static_cast<size_t>(kTextData + 9));
          const Outcome general = run(l.rec, start, false);
          const Outcome quick = run(l.rec, start, true);
          // (Endings 2 and 3 leave opA as the comparison and the text
          // statements leave it: compared whole.)
          expect_same(quick, general, ending >= 2);
          taken += quick.statements;
          regions += quick.regions;
          texts += quick.texts;
          if (::testing::Test::HasFailure()) return;
        }
      }
      fast::forget_plans();
    }
  }
  // The four text statements ran whole (the ADD in front of them leaves
  // some passes to the instructions).
  EXPECT_GT(texts, 4 * 32u) << "variant " << variant;
  }
  // The text statements joined the statements around them: regions of
  // many statements (a region ends only at the thousandth-instruction
  // check and at the run's end).
  EXPECT_GT(taken, 8 * regions);
}

// The first tally's receiver moved by its std entry (5) between runs, the
// plans kept: a run then drops the values of what the receiver overlaps
// now, here ACC's (carried across the text statements, from the ADD in
// front of them to the one behind).
TEST(FastTextRegions, ATallyReceiverMovedDropsTheValuesItNowOverlaps) {
  cobexec::testing::ObjectFiles files;
  cobexec::testing::Loaded l =
      cobexec::testing::load_path(files.write("t.obj", cobexec::testing::assemble(text_source(0, 1))));
  ASSERT_EQ(l.result, 1);
  ProgramRecord *rec = l.rec;
  const std::string start = text_start(30, 1, "1111222233334444", 0, 0);
  expect_same(run(rec, start, true), run(rec, start, false));  // (the plans made)
  const uint64_t t1_at = rec->std[5].address;
  for (const int at : {7, 13}) {  // ACC's first and last bytes
    SCOPED_TRACE(::testing::Message() << "the tally at data byte " << at);
    rec->std[5].address = reinterpret_cast<uintptr_t>(rec->dseg[0] + at);
    const Outcome general = run(rec, start, false);
    const Outcome quick = run(rec, start, true);
    expect_same(quick, general);
    EXPECT_GT(quick.texts, 0u);
  }
  rec->std[5].address = t1_at;
  fast::forget_plans();
}

// The ids a Fill's bytes overlap are kept by its range between runs: an
// item over them that gets its id after the Fill's first run (V, whose
// statements are planned behind it) must lose its carried value at the
// Fill's later runs. V is read, then stepped to 223, then filled with
// "222" again on the next pass, and read.
TEST(FastTextRegions, AFillDropsTheValuesOfItemsGivenIdsAfterItsFirstRun) {
  const std::string source =
      "        .program FILLIDS\n        .version 73\n        .convflags 0x0002\n"
      "        .stackwords 4\n        .data\n"
      "CNT: .space 3\nLIM: .space 3\nACC: .space 7\nV: .space 3\n"
      "        .desc\n        .word 0\n"
      "DCNT: .descriptor type=16, size=3, at=CNT, digits=3\n"
      "DLIM: .descriptor type=16, size=3, at=LIM, digits=3\n"
      "DV: .descriptor type=16, size=3, at=V, digits=3\n"
      "        .code\n"
      "TOP:    Ext 7\n        AddAB 1\n        StNumBA 1\n"            // ADD 1 TO CNT
      "        Fill V, '2', 3\n"                                       // MOVE ALL "2" TO V
      "        LdBNum DV\n        AddAB 2\n        StNumBA 2\n"         // ADD V TO ACC
      "        Ext 7\n        AddAB 3\n        StNumBA 3\n"            // ADD 1 TO V
      "        LdBNum DCNT\n        CmpNumBLtA DLIM\n        JmpC TOP\n"
      "        LdBNum DCNT\n        .byte 226\n"
      "        .std 0, CNT, 3, 16, 3, 0\n        .std 0, ACC, 7, 16, 7, 0\n"
      "        .std 0, V, 3, 16, 3, 0\n        .end\n";
  fast::forget_plans();
  cobexec::testing::ObjectFiles files;
  cobexec::testing::Loaded l = cobexec::testing::load_path(files.write("f.obj", cobexec::testing::assemble(source)));
  ASSERT_EQ(l.result, 1);
  const std::string start = std::string("000") + "040" + "0000000" + "000";
  const Outcome general = run(l.rec, start, false);
  const Outcome quick = run(l.rec, start, true);
  expect_same(quick, general);
  EXPECT_EQ(general.bytes.substr(6, 7), "0008880");  // 40 passes of 222
  EXPECT_GT(quick.statements, 3 * 40u);
  fast::forget_plans();
}

// A text statement's store that lands on a descriptor a later statement
// of the same region reads: the plans are checked again behind it. The
// tally T1 is stored (as a one-byte binary item, std entry 7, at PAD) over the
// scale byte of TNUM's descriptor, which the ADD behind the text reads.
TEST(FastTextRegions, ATallyStoredOverADescriptorIsSeenByTheNextStatement) {
  cobexec::testing::ObjectFiles files;
  cobexec::testing::Loaded l =
      cobexec::testing::load_path(files.write("t.obj", cobexec::testing::assemble(text_source(0, 1, 7))));
  ASSERT_EQ(l.result, 1);
  ProgramRecord *rec = l.rec;
  // KOK, behind ADD 1 TO K and the IF (22 code bytes): LdBNum DTNUM.
  const unsigned char *kok = rec->cseg[0] + 22;
  ASSERT_EQ(kok[0], kelmo::op::LdBNum);
  unsigned char *tnum = rec->xseg + 2 * static_cast<size_t>(kok[1] << 8 | kok[2]);
  ASSERT_EQ(tnum[5], 0);  // TNUM's scale
  const std::string saved(reinterpret_cast<char *>(rec->xseg), rec->xseg_size);
  const uint64_t pad_at = rec->std[7].address;
  struct Case {
    const char *what;
    unsigned char *t1;  // where std entry 7 points
  };
  const Case kCases[] = {
      {"the tally into PAD", reinterpret_cast<unsigned char *>(static_cast<uintptr_t>(pad_at))},
      {"the tally over TNUM's scale: TNUM reads with the tally's places", tnum + 5},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    rec->std[7].address = reinterpret_cast<uintptr_t>(c.t1);
    const std::string start = text_start(20, 1, "1111222233334444", 0, 0);
    std::memcpy(rec->xseg, saved.data(), saved.size());
    const Outcome general = run(rec, start, false);
    const int general_scale = static_cast<int8_t>(tnum[5]);
    std::memcpy(rec->xseg, saved.data(), saved.size());
    const Outcome quick = run(rec, start, true);
    const int quick_scale = static_cast<int8_t>(tnum[5]);
    expect_same(quick, general);
    EXPECT_EQ(quick_scale, general_scale);
    EXPECT_GT(quick.statements, 0u);
  }
  rec->std[7].address = pad_at;
  std::memcpy(rec->xseg, saved.data(), saved.size());
  fast::forget_plans();
}


// Reference modification, character MOVE and comparison inside a region:
// a loop of numeric statements around IF TEXT (START:2) = "34", MOVE TEXT
// (START:LEN) TO OUT and the like, where START is computed by the
// statement in front (whose opB nothing reads when only a character MOVE
// or comparison behind a LdB of a short alphanumeric item follows it).
// ONUM (OUT read as a number) and TNUM (TEXT's first four bytes) are read
// in front of them and behind them, so that their carried values must
// follow the MOVEs. shape:
//   0: IF TEXT (START:2) = "34" ADD 1 TO HITS; MOVE TEXT (START:LEN) TO OUT;
//   1: IF TEXT (START:2) > "34" ADD 1 TO HITS ELSE MOVE "34" TO TEXT
//      (START:2) (the comparison's jump a JmpC, the receiver modified);
//   2: as 0, the ADD behind the comparison's fall-through reading opB as
//      the LdB leaves it (what the COMPUTE left in its digits): the
//      COMPUTE is left to the instructions;
//   3: a StBA behind the COMPUTE (and a reference modification of its
//      receiver), moving its result from opB into SCR (1:2): the COMPUTE
//      is left to the instructions;
//   4, 5: as 0 behind IF K > 2, whose way leads straight into a StNumBA
//      (MOVE K TO HITS through opB) or a StBA of opB into SCR;
//   6: as 5, the run then ending where nothing gives opA a new value (the
//      end of the program): the comparison in front, waiting for the run,
//      must be made before the StBA, which gives opA its receiver.
std::string refmod_source(int shape) {
  std::string s =
      "        .program REFMR\n        .version 73\n        .convflags 0x0002\n"
      "        .stackwords 4\n        .data\n"
      "CNT: .space 3\nLIM: .space 3\nK: .space 1\nACC: .space 7\nSTART: .space 2\nLEN: .space 2\n"
      "TEXT: .space 12\nOUT: .space 4\nHITS: .space 3\nPAD: .space 2\nSCR: .space 4\n"
      "C2: .value \"2\"\nC4: .value \"4\"\nC34: .value \"34\"\n"
      "        .desc\n        .word 0\n"
      "DCNT: .descriptor type=16, size=3, at=CNT, digits=3\n"
      "DLIM: .descriptor type=16, size=3, at=LIM, digits=3\n"
      "DK: .descriptor type=16, size=1, at=K, digits=1\n"
      "D4: .descriptor type=16, size=1, at=C4, digits=1\n"
      "DSTART: .descriptor type=16, size=2, at=START, digits=2\n"
      "DLEN: .descriptor type=16, size=2, at=LEN, digits=2\n"
      "DTEXT: .descriptor type=10, size=12, at=TEXT\n"
      "DOUT: .descriptor type=10, size=4, at=OUT\n"
      "DONUM: .descriptor type=16, size=4, at=OUT, digits=4\n"
      "DTNUM: .descriptor type=16, size=4, at=TEXT, digits=4\n"
      "D34: .descriptor type=10, size=2, at=C34\n"
      "DSCR: .descriptor type=10, size=4, at=SCR\n"
      "DC2: .descriptor type=16, size=1, at=C2, digits=1\n"
      "        .code\n"
      "TOP:    Ext 7\n        AddAB S-K\n        StNumBA S-K\n"            // ADD 1 TO K
      "        LdBNum DK\n        CmpNumBGtA D4\n        JmpNC KOK\n"      // IF K > 4 MOVE 1 TO K
      "        Ext 7\n        StNumBA S-K\n"
      "KOK:    LdBNum DONUM\n        AddAB S-ACC\n        StNumBA S-ACC\n"  // ADD ONUM TO ACC (old bytes)
      "        LdBNum DTNUM\n        AddAB S-ACC\n        StNumBA S-ACC\n"  // ADD TNUM TO ACC (old bytes)
      "        LdBNum DK\n        MultAB S-C2\n        StNumBA S-START\n";  // COMPUTE START = K * 2
  if (shape >= 4)  // IF K > 2, its way straight into an instruction done by its routine
    s += "        LdBNum DK\n        CmpNumBGtA DC2\n        JmpNC WAY\n"
         "WAY:    " + std::string(shape == 4 ? "StNumBA S-HITS\n" : "StBA DSCR\n") +
         (shape == 6 ? "        Jmp END\n" : "");
  switch (shape) {
    case 0:
    case 2:
    case 4:
    case 5:
      s += "        RefMod DSTART, 0x8002\n        LdB DTEXT\n        CmpBEqA D34\n        JmpNC NOHIT\n" +
           std::string(shape == 2 ? "        AddAB S-ACC\n        StNumBA S-ACC\n"
                                  : "        Ext 7\n        AddAB S-HITS\n        StNumBA S-HITS\n") +
           "NOHIT:  RefMod DSTART, DLEN\n        LdB DTEXT\n        StBA DOUT\n";
      break;
    case 1:
      s += "        RefMod DSTART, 0x8002\n        LdB DTEXT\n        CmpBGtA D34\n        JmpC HIGH\n"
           "        LdB D34\n        RefMod DSTART, 0x8002\n        StBA DTEXT\n        Jmp JOIN\n"
           "HIGH:   Ext 7\n        AddAB S-HITS\n        StNumBA S-HITS\n"
           "JOIN:   RefMod DSTART, DLEN\n        LdB DTEXT\n        StBA DOUT\n";
      break;
    default:
      s += "        RefMod 0x8001, 0x8002\n        StBA DSCR\n";
      break;
  }
  s += "        LdBNum DONUM\n        AddAB S-ACC\n        StNumBA S-ACC\n"  // ADD ONUM TO ACC (new bytes)
       "        LdBNum DTNUM\n        AddAB S-ACC\n        StNumBA S-ACC\n"  // ADD TNUM TO ACC (new bytes)
       "        Ext 7\n        AddAB S-CNT\n        StNumBA S-CNT\n"        // ADD 1 TO CNT
       "        LdBNum DCNT\n        CmpNumBLtA DLIM\n        JmpC TOP\n"
       "END:    Fill PAD, '0', 2\n        LdBNum DK\n        .byte 226\n"
       "S-CNT:  .std 0, CNT, 3, 16, 3, 0\n"
       "S-K:    .std 0, K, 1, 16, 1, 0\n"
       "S-ACC:  .std 0, ACC, 7, 16, 7, 0\n"
       "S-START: .std 0, START, 2, 16, 2, 0\n"
       "S-HITS: .std 0, HITS, 3, 16, 3, 0\n"
       "S-C2:   .std 0, C2, 1, 16, 1, 0\n        .end\n";
  return s;
}
constexpr int kRefmodData = 43;  // CNT to SCR

TEST(FastTextRegions, ReferenceModifiedMovesAndComparisonsAsTheInstructionsGive) {
  const char *const kTexts[] = {
      "343434343434",  // every comparison equal
      "123456789012",  // one equal (START 3)
      "993499349934",  // greater and equal
      "000000000000",  // every comparison below
  };
  std::mt19937_64 rng(20261228);
  for (int shape = 0; shape < 7; ++shape) {
    cobexec::testing::ObjectFiles files;
    const std::string source = refmod_source(shape);
    cobexec::testing::Loaded l =
        cobexec::testing::load_path(files.write("t.obj", cobexec::testing::assemble(source)));
    ASSERT_EQ(l.result, 1) << source;
    uint64_t taken = 0, regions = 0;
    for (const char *text : kTexts) {
      for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(::testing::Message() << "shape " << shape << " text " << text << " round " << round);
        // Up to 150 passes of about 40 instructions: the thousandth-
        // instruction check falls at every place of the loop over the runs.
        const int lim = 1 + static_cast<int>(rng() % 150);
        char head[32];
        std::snprintf(head, sizeof head, "000%03d%d0000000", lim, static_cast<int>(rng() % 5));
        std::string start = head;
        start += "0004";  // START, LEN
        start += text;
        start += "0000000";  // OUT, HITS
        start += "00    ";  // PAD, SCR
        ASSERT_EQ(start.size(), static_cast<size_t>(kRefmodData));
        const Outcome general = run(l.rec, start, false, true);
        const Outcome quick = run(l.rec, start, true, true);
        expect_same(quick, general, shape == 6);
        taken += quick.statements;
        regions += quick.regions;
        if (::testing::Test::HasFailure()) return;
      }
    }
    SCOPED_TRACE(::testing::Message() << "shape " << shape);
    if (shape == 6) {
      EXPECT_GT(taken, 0u);  // (one pass)
    } else if (shape < 2 || shape >= 4) {
      // The statements joined across the MOVEs and comparisons: regions
      // of many statements, the COMPUTE among them.
      EXPECT_GT(taken, 30 * regions);
    } else {
      // The COMPUTE, left to the instructions, ends each pass's region.
      EXPECT_LT(taken, 15 * regions);
      EXPECT_GT(regions, 0u);
    }
    fast::forget_plans();
  }
}

// A reference-modified MOVE into a longer receiver and a comparison with
// it, in a loop, then the MOVE once more right in front of the stop (opB
// as its LdB leaves it), for modifications within TEXT's 12 bytes, to its
// end and beyond it: one within is taken with its LdB in the run's step,
// one beyond (a length of 0, past the end, a start past it) is left to
// the LdB, whose decode reports and clamps it; the bytes behind TEXT are
// not spaces, so that a byte moved from beyond its end shows.
std::string refmod_edge_source() {
  return "        .program REFME\n        .version 73\n        .convflags 0x0002\n"
         "        .stackwords 4\n        .data\n"
         "CNT: .space 3\nLIM: .space 3\nSTART: .space 2\nLEN: .space 2\nTEXT: .space 12\nNEXT: .space 2\n"
         "BIG: .space 14\nHITS: .space 3\n"
         "        .desc\n        .word 0\n"
         "DCNT: .descriptor type=16, size=3, at=CNT, digits=3\n"
         "DLIM: .descriptor type=16, size=3, at=LIM, digits=3\n"
         "DSTART: .descriptor type=16, size=2, at=START, digits=2\n"
         "DLEN: .descriptor type=16, size=2, at=LEN, digits=2\n"
         "DTEXT: .descriptor type=10, size=12, at=TEXT\n"
         "DBIG: .descriptor type=10, size=14, at=BIG\n"
         "        .code\n"
         "TOP:    Ext 7\n        AddAB S-CNT\n        StNumBA S-CNT\n"  // ADD 1 TO CNT
         "        RefMod DSTART, DLEN\n        LdB DTEXT\n        StBA DBIG\n"
         "        RefMod DSTART, DLEN\n        LdB DTEXT\n        CmpBEqA DBIG\n        JmpNC NOHIT\n"
         "        Ext 7\n        AddAB S-HITS\n        StNumBA S-HITS\n"
         "NOHIT:  LdBNum DCNT\n        CmpNumBLtA DLIM\n        JmpC TOP\n"
         "        RefMod DSTART, DLEN\n        LdB DTEXT\n        StBA DBIG\n"
         "        .byte 226\n"
         "S-CNT:  .std 0, CNT, 3, 16, 3, 0\n"
         "S-HITS: .std 0, HITS, 3, 16, 3, 0\n        .end\n";
}

TEST(FastTextRegions, ReferenceModificationsToAndBeyondTheItemsEndAsTheInstructionsGive) {
  struct Case {
    const char *start, *length;
    bool within;
  };
  const Case kCases[] = {
      {"01", "12", true},  {"12", "01", true},  {"08", "05", true},  {"00", "04", true},
      {"03", "04", true},  {"08", "06", false}, {"12", "02", false}, {"13", "01", false},
      {"01", "00", false}, {"03", "99", false}, {"01", "13", false},
  };
  cobexec::testing::ObjectFiles files;
  const std::string source = refmod_edge_source();
  cobexec::testing::Loaded l = cobexec::testing::load_path(files.write("t.obj", cobexec::testing::assemble(source)));
  ASSERT_EQ(l.result, 1) << source;
  for (const Case &tc : kCases) {
    for (const char *lim : {"001", "037"}) {
      SCOPED_TRACE(::testing::Message() << "start " << tc.start << " length " << tc.length << " passes " << lim);
      // The receiver holds the text's start where the moved text is
      // shorter than it, so that some comparisons are equal.
      const std::string start = std::string("000") + lim + tc.start + tc.length + "ABCDEFGHIJKL" + "XY" +
                                "ABCDEFGHIJKLMN" + "000";
      const Outcome general = run(l.rec, start, false, true);
      const uint64_t loads = fast::g_refmod_loads;
      const Outcome quick = run(l.rec, start, true, true);
      expect_same(quick, general, true);
      EXPECT_EQ(fast::g_refmod_loads > loads, tc.within);
      if (::testing::Test::HasFailure()) return;
    }
  }
  fast::forget_plans();
}

// A tally's counter is read as the value carried from its last store (by
// a tally of an earlier run, or of this one) or its last load: each pass
// adds T to ACC, fills TEXT's first six bytes with "1"s and tallies the
// "1"s of TEXT into T twice, with what the case puts between the tallies,
// then adds T to ACC again, for TEXT of 7 to 17 bytes (the short texts'
// two words, overlapping or not, and the lengths on either side of
// them). Where T lies in TEXT (its last two bytes) the
// tallies count its own digits, and the REPLACING changes them between
// the tallies; the Fill and the ADD write over T through the routine and
// the numeric statement; the second tally's store may go to U, so that T
// is only read there.
TEST(FastTextRegions, ATallyCounterCarriedFollowsEveryWriteOverIt) {
  struct Case {
    const char *name;
    bool in_text;         // T the last two bytes of TEXT
    const char *between;  // the instructions between the tallies
    int second_std;       // the second tally's receiver (3: T, 4: U)
  };
  const Case kCases[] = {
      {"two tallies, nothing between", false, "", 3},
      {"a Fill over the counter between", false, "        Fill T, '4', 2\n", 3},
      {"a Fill over half the counter", false, "        Fill T+1, '7', 1\n", 3},
      {"an ADD into the counter between", false, "        Ext 7\n        AddAB 3\n        StNumBA 3\n", 3},
      {"the counter in the text, replaced between", true,
       "        LdB DTEXT\n        PrepString 0\n        LdB DLB\n        PrepInspect DLA, 0x44\n"
       "        Inspect 0\n",
       3},
      {"the counter in the text, nothing between", true, "", 3},
      {"the second tally stored elsewhere", false, "", 4},
      {"the counter in the text, stored elsewhere", true, "", 4},
  };
  std::mt19937_64 rng(20261228);
  for (const int text_size : {7, 8, 12, 15, 16, 17}) {
  for (const Case &k : kCases) {
    SCOPED_TRACE(::testing::Message() << k.name << ", TEXT of " << text_size);
    const std::string t_at = k.in_text ? "TEXT+" + std::to_string(text_size - 2) : "T";
    const std::string tally =
        "        LdB DTEXT\n        PrepString 0\n        PrepInspect DLA, 0x84\n        Inspect DT\n";
    const std::string source =
        "        .program TALLYC\n        .version 73\n        .convflags 0x0002\n"
        "        .stackwords 4\n        .data\n"
        "CNT: .space 3\nLIM: .space 3\nACC: .space 7\nTEXT: .space 17\nT: .space 2\nU: .space 2\n"
        "LA: .value \"1\"\nLB: .value \"2\"\n"
        "        .desc\n        .word 0\n"
        "DCNT: .descriptor type=16, size=3, at=CNT, digits=3\n"
        "DLIM: .descriptor type=16, size=3, at=LIM, digits=3\n"
        "DTEXT: .descriptor type=10, size=" + std::to_string(text_size) + ", at=TEXT\n"
        "DLA: .descriptor type=10, size=1, at=LA\n"
        "DLB: .descriptor type=10, size=1, at=LB\n"
        "DT: .descriptor type=16, size=2, at=" + t_at + ", digits=2\n"
        "        .code\n"
        "TOP:    Ext 7\n        AddAB 1\n        StNumBA 1\n"          // ADD 1 TO CNT
        "        LdBNum DT\n        AddAB 2\n        StNumBA 2\n"       // ADD T TO ACC
        // (A comparison whose ways lead into the text: the region goes on
        // into it; an ADD in front would leave opB to it, and so end it.)
        "        LdBNum DCNT\n        CmpNumBGtA DLIM\n        JmpNC TXT\n        Jmp TXT\n"
        "TXT:    Fill TEXT, '1', 6\n" +
        tally + "        StNumBA 3\n" + k.between + tally + "        StNumBA " + std::to_string(k.second_std) +
        "\n"
        "        LdBNum DT\n        AddAB 2\n        StNumBA 2\n"       // ADD T TO ACC
        "        LdBNum DCNT\n        CmpNumBLtA DLIM\n        JmpC TOP\n"
        "        LdBNum DCNT\n        .byte 226\n"
        "        .std 0, CNT, 3, 16, 3, 0\n        .std 0, ACC, 7, 16, 7, 0\n"
        "        .std 0, " + t_at + ", 2, 16, 2, 0\n        .std 0, U, 2, 16, 2, 0\n        .end\n";
    cobexec::testing::ObjectFiles files;
    cobexec::testing::Loaded l = cobexec::testing::load_path(files.write("t.obj", cobexec::testing::assemble(source)));
    ASSERT_EQ(l.result, 1) << source;
    uint64_t texts = 0;
    for (int round = 0; round < 6; ++round) {
      SCOPED_TRACE(::testing::Message() << "round " << round);
      char head[16];
      std::snprintf(head, sizeof head, "000%03d", 1 + static_cast<int>(rng() % 90));
      std::string start = std::string(head) + "0000000";
      for (int i = 0; i < 17; ++i) start += static_cast<char>('0' + rng() % 3);
      start += std::to_string(10 + rng() % 90) + "00";
      const Outcome general = run(l.rec, start, false);
      const Outcome quick = run(l.rec, start, true);
      expect_same(quick, general);
      texts += quick.texts;
      if (::testing::Test::HasFailure()) return;
    }
    EXPECT_GT(texts, 12u);
    fast::forget_plans();
  }
  }
}

}  // namespace

// STRING W1 DELIMITED BY "5", W2 DELIMITED BY SIZE INTO TEXT over every
// sender length from 1 to 20 and target lengths from 1 to 24 (the text
// moved and searched a few bytes at a time below 17, by the library's
// calls above), each pass behind a Fill of TEXT in a loop of numeric
// statements; in the second form W2 lies in TEXT itself three bytes on,
// so that the move copies bytes over their own source (memmove's
// order). Data, registers, POINTER, the overflow condition and opA and
// opB as the instructions leave them.
std::string string_lengths_source(int s1, int s2, int t, bool inside) {
  return "        .program STRLEN\n        .version 73\n        .convflags 0x0002\n"
         "        .stackwords 4\n        .data\n"
         "CNT: .space 3\nLIM: .space 3\nSRC: .space 40\nTEXT: .space 24\nPAD: .space 24\nDL: .value \"5\"\n"
         "        .desc\n        .word 0\n"
         "DCNT: .descriptor type=16, size=3, at=CNT, digits=3\n"
         "DLIM: .descriptor type=16, size=3, at=LIM, digits=3\n"
         "DW1: .descriptor type=10, size=" + std::to_string(s1) + ", at=SRC\n"
         "DW2: .descriptor type=10, size=" + std::to_string(s2) + ", at=" + (inside ? "TEXT+3" : "SRC+20") + "\n"
         "DTEXT: .descriptor type=10, size=" + std::to_string(t) + ", at=TEXT\n"
         "DDL: .descriptor type=10, size=1, at=DL\n"
         "        .code\n"
         "TOP:    Fill TEXT, '0', 24\n"
         "        LdB DTEXT\n        PrepString 0\n        LdB DDL\n        StringDelim DW1\n"
         "        StringSize DW2\n"
         "        Ext 7\n        AddAB 1\n        StNumBA 1\n"  // ADD 1 TO CNT
         "        LdBNum DCNT\n        CmpNumBLtA DLIM\n        JmpC TOP\n"
         "        Fill PAD, '0', 2\n        .byte 226\n"
         "        .std 0, CNT, 3, 16, 3, 0\n        .end\n";
}

TEST(FastTextRegions, StringsOfEveryShortLengthAsTheInstructionsGive) {
  std::mt19937_64 rng(20261229);
  uint64_t texts = 0;
  for (int s1 = 1; s1 <= 20; ++s1) {
    for (const bool inside : {false, true}) {
      const int s2 = 1 + static_cast<int>(rng() % 20);
      const int t = 1 + static_cast<int>(rng() % 24);
      cobexec::testing::ObjectFiles files;
      const std::string source = string_lengths_source(s1, s2, t, inside);
      cobexec::testing::Loaded l =
          cobexec::testing::load_path(files.write("s.obj", cobexec::testing::assemble(source)));
      ASSERT_EQ(l.result, 1) << source;
      for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(::testing::Message() << "W1 " << s1 << " W2 " << s2 << " TEXT " << t
                                          << (inside ? " W2 in TEXT" : "") << " round " << round);
        char head[8];
        std::snprintf(head, sizeof head, "000%03d", 2 + static_cast<int>(rng() % 9));
        std::string start = head;
        // The sources: letters, the delimiter at a place of W1 or not.
        for (int i = 0; i < 40; ++i) start += static_cast<char>('A' + rng() % 26);
        if (round > 0) start[6 + rng() % static_cast<unsigned>(s1)] = '5';
        start += std::string(48, ' ');
        const Outcome general = run(l.rec, start, false);
        const Outcome quick = run(l.rec, start, true);
        expect_same(quick, general);
        texts += quick.texts;
        if (::testing::Test::HasFailure()) return;
      }
      fast::forget_plans();
    }
  }
  EXPECT_GT(texts, 40u);  // the STRING ran whole
}

namespace {

// A run's plan (the Fill and the whole text statements behind it done in
// one step) over every text length the word forms take, 1 to 17 bytes
// (the Fill's and the INSPECTs' first and last words overlapping or not,
// the shorter lengths byte by byte): each pass adds TNUM (TEXT's first
// digits) and the tallies' counters T and U to ACC, fills TEXT (whole, its
// first half or not at all: the run then starts at the STRING), strings WORD (K) delimited by "5" into it, tallies the
// "1"s into T (one digit, so that its sum passes its digits), replaces
// the "2"s by "1"s, tallies the "1"s into U, then adds TNUM and U again
// (their carried values must follow the run's writes). The table of
// cases says where the pattern and the counter lie and what comes in
// front of the run and behind it:
//   front 0: a comparison whose ways lead into the run (it waits for the
//     run, or need not be made again where the run's end loads both
//     registers); front 1: an ADD (which the text's LdB leaves to the
//     instructions, so that the run's statements run one by one);
//   ending 0: numeric statements behind the run (both registers loaded
//     again); 1: an ADD of opB (the last tally's digits) into ACC right
//     behind it; 2: a jump to the stop behind the second tally (opA and
//     opB as the tally leaves them, compared whole); 3: the same behind
//     the REPLACING (opB the first tally's value with its LdB's fields);
//     4: the comparison and the run a performed paragraph, performed
//     twice a pass: behind one PERFORM both registers are loaded again,
//     behind the other opB is added into ACC (what the run's end does
//     with them follows the PERFORM stack's top entry).
struct RunCase {
  const char *name;
  bool pattern_in_text;  // the pattern "2" is TEXT's second byte (its first for one byte)
  bool counter_in_text;  // T is TEXT's last byte (the run's plan is not taken then)
  int front, ending;
  bool bad_counter;  // T starts as a space, which the first tally does not read as a number
  bool only_tally;   // the run only the Fill and the first tally, ending behind it
};

std::string run_plan_source(const RunCase &k, int n, int fill) {
  const std::string sn = std::to_string(n), digits = std::to_string(n < 4 ? n : 4);
  const std::string t_at = k.counter_in_text ? "TEXT+" + std::to_string(n - 1) : "T";
  std::string s =
      "        .program RUNPL\n        .version 73\n        .convflags 0x0002\n"
      "        .stackwords 4\n        .data\n"
      "CNT: .space 3\nLIM: .space 3\nK: .space 1\nACC: .space 7\nT: .space 1\nU: .space 2\n"
      "TEXT: .space 17\nPAD: .space 2\nSRC: .space 20\n"
      "C4: .value \"4\"\nL5: .value \"5\"\nLA: .value \"1\"\nLB: .value \"2\"\n"
      "        .desc\n        .word 0\n"
      "DCNT: .descriptor type=16, size=3, at=CNT, digits=3\n"
      "DLIM: .descriptor type=16, size=3, at=LIM, digits=3\n"
      "DK: .descriptor type=16, size=1, at=K, digits=1\n"
      "D4: .descriptor type=16, size=1, at=C4, digits=1\n"
      "DTNUM: .descriptor type=16, size=" + digits + ", at=TEXT, digits=" + digits + "\n"
      "DTEXT: .descriptor type=10, size=" + sn + ", at=TEXT\n"
      "DWORD: .descriptor type=10, size=4, at=SRC\n"
      "DL5: .descriptor type=10, size=1, at=L5\n"
      "DLA: .descriptor type=10, size=1, at=LA\n"
      "DLB: .descriptor type=10, size=1, at=" + std::string(k.pattern_in_text ? (n > 1 ? "TEXT+1" : "TEXT") : "LB") +
      "\n"
      "DT: .descriptor type=16, size=1, at=" + t_at + ", digits=1\n"
      "DU: .descriptor type=16, size=2, at=U, digits=2\n" +
      std::string(k.ending == 4 ? "P-TXT: .para PTX, 1\n" : "") +
      "        .code\n"
      "TOP:    Ext 7\n        AddAB S-K\n        StNumBA S-K\n"            // ADD 1 TO K
      "        LdBNum DK\n        CmpNumBGtA D4\n        JmpNC KOK\n"      // IF K > 4 MOVE 1 TO K
      "        Ext 7\n        StNumBA S-K\n"
      "KOK:    LdBNum DTNUM\n        AddAB S-ACC\n        StNumBA S-ACC\n"  // ADD TNUM TO ACC (old bytes)
      "        LdBNum DT\n        AddAB S-ACC\n        StNumBA S-ACC\n"     // ADD T TO ACC
      "        LdBNum DU\n        AddAB S-ACC\n        StNumBA S-ACC\n";    // ADD U TO ACC
  const std::string front =
      k.front == 0 ? "        LdBNum DK\n        CmpNumBGtA D4\n        JmpNC TXT\n        Jmp TXT\n"
                   : "        LdBNum DK\n        AddAB S-ACC\n        StNumBA S-ACC\n";
  const std::string tally_t =
      "LdB DTEXT\n        PrepString 0\n        PrepInspect DLA, 0x84\n        Inspect DT\n        StNumBA S-T\n";
  std::string text = std::string(fill ? "TXT:    Fill TEXT, '2', " + std::to_string(fill) + "\n        " : "TXT:    ");
  if (k.only_tally) {
    text += tally_t + "        Jmp HALT\n";
  } else {
    text += "LdB DTEXT\n        PrepString 0\n        LdB DL5\n"
            "        SetIdx1Uns K, 4, -1, 1\n        StringDelim DWORD\n        " +
            tally_t +
            "        LdB DTEXT\n        PrepString 0\n        LdB DLA\n        PrepInspect DLB, 0x44\n"
            "        Inspect 0\n" +
            std::string(k.ending == 3 ? "        Jmp HALT\n" : "") +
            "        LdB DTEXT\n        PrepString 0\n        PrepInspect DLA, 0x84\n"
            "        Inspect DU\n        StNumBA S-U\n" +
            std::string(k.ending == 2 ? "        Jmp HALT\n" : "");
  }
  const std::string behind =
      "        LdBNum DTNUM\n        AddAB S-ACC\n        StNumBA S-ACC\n"  // ADD TNUM TO ACC (new bytes)
      "        LdBNum DU\n        AddAB S-ACC\n        StNumBA S-ACC\n";    // ADD U TO ACC (new count)
  const std::string stop = "        LdBNum DCNT\n        CmpNumBLtA DLIM\n        JmpC TOP\n"
                           "        Fill PAD, '0', 2\n        LdBNum DK\n"
                           "HALT:   .byte 226\n";
  if (k.ending == 4) {
    // The front and the text a performed paragraph, ending at its end:
    // behind its first PERFORM both registers are loaded again, behind
    // the second opB (the last tally's digits) is added into ACC.
    s += "        PerformR P-TXT\n" + behind + "        Ext 7\n        AddAB S-CNT\n        StNumBA S-CNT\n"
         "        PerformR P-TXT\n        AddAB S-ACC\n        StNumBA S-ACC\n" +
         stop + "PTX:" + front.substr(4) + text + "        ParaEndR 1\n";
  } else {
    s += front + text + (k.ending == 1 ? "        AddAB S-ACC\n        StNumBA S-ACC\n" : "") + behind +
         "        Ext 7\n        AddAB S-CNT\n        StNumBA S-CNT\n" + stop;  // ADD 1 TO CNT
  }
  s += "S-CNT:  .std 0, CNT, 3, 16, 3, 0\n"
       "S-K:    .std 0, K, 1, 16, 1, 0\n"
       "S-ACC:  .std 0, ACC, 7, 16, 7, 0\n"
       "S-T:    .std 0, " + t_at + ", 1, 16, 1, 0\n"
       "S-U:    .std 0, U, 2, 16, 2, 0\n        .end\n";
  return s;
}
constexpr int kRunData = 56;  // CNT to SRC

TEST(FastTextRegions, RunPlansOfEveryShortLengthAsTheInstructionsGive) {
  const RunCase kCases[] = {
      {"behind a comparison, numbers behind", false, false, 0, 0, false, false},
      {"behind a comparison, opB added behind", false, false, 0, 1, false, false},
      {"behind a comparison, ending behind the tally", false, false, 0, 2, false, false},
      {"behind a comparison, ending behind the REPLACING", false, false, 0, 3, false, false},
      {"behind an ADD, numbers behind", false, false, 1, 0, false, false},
      {"a performed paragraph, two ways behind its end", false, false, 0, 4, false, false},
      {"the pattern in the text", true, false, 0, 0, false, false},
      {"the pattern in the text, ending behind the REPLACING", true, false, 0, 3, false, false},
      {"the counter in the text", false, true, 0, 0, false, false},
      {"the counter in the text, ending behind the tally", false, true, 0, 2, false, false},
      // (Where the Fill covers the counter the statements run one by one.)
      {"the counter in the text, the run a tally alone", false, true, 0, 2, false, true},
      {"a counter that is no number at the start", false, false, 0, 0, true, false},
  };
  std::mt19937_64 rng(20261229);
  for (const RunCase &k : kCases) {
    uint64_t runs = 0, texts = 0;
    for (int n = 1; n <= 17; ++n) {
      for (const int fill : {n, (n + 1) / 2, 0}) {
        SCOPED_TRACE(::testing::Message() << k.name << ", TEXT of " << n << ", a Fill of " << fill);
        cobexec::testing::ObjectFiles files;
        const std::string source = run_plan_source(k, n, fill);
        cobexec::testing::Loaded l =
            cobexec::testing::load_path(files.write("r.obj", cobexec::testing::assemble(source)));
        ASSERT_EQ(l.result, 1) << source;
        for (int round = 0; round < 2; ++round) {
          SCOPED_TRACE(::testing::Message() << "round " << round);
          // Up to 80 passes of about 45 instructions: the thousandth-
          // instruction check falls at every place of the loop, the run's
          // among them, over the lengths.
          char head[24];
          std::snprintf(head, sizeof head, "000%03d%d0000000%d%02d", 1 + static_cast<int>(rng() % 80),
                        static_cast<int>(rng() % 5), static_cast<int>(rng() % 10), static_cast<int>(rng() % 100));
          std::string start = head;
          if (k.bad_counter) start[14] = ' ';
          for (int i = 0; i < 17; ++i) start += static_cast<char>('0' + rng() % 3);
          start += "00";
          // (A letter moved over the counter in the text is no digit.)
          const char kSource[] = "1125A";
          for (int i = 0; i < 20; ++i) start += kSource[rng() % 5];
          ASSERT_EQ(start.size(), static_cast<size_t>(kRunData));
          const Outcome general = run(l.rec, start, false);
          const uint64_t r0 = fast::g_text_runs;
          const Outcome quick = run(l.rec, start, true);
          runs += fast::g_text_runs - r0;
          texts += quick.texts;
          // (Endings 2 and 3 leave opA as the text statements leave it.)
          expect_same(quick, general, k.ending >= 2);
          if (::testing::Test::HasFailure()) return;
        }
        fast::forget_plans();
      }
    }
    SCOPED_TRACE(k.name);
    if (k.front == 0) {
      EXPECT_GT(texts, 100u);
    }
    if (k.front == 1) {
      EXPECT_EQ(texts + runs, 0u);
    } else if (k.only_tally) {
      EXPECT_GT(runs, 0u);  // (without the Fill)
    } else if (k.counter_in_text) {
      EXPECT_EQ(runs, 0u);  // (the Fill and the STRING write the counter's bytes)
    } else {
      EXPECT_GT(runs, k.ending >= 2 ? 60u : 100u);  // (endings 2 and 3: one pass)
    }
  }
}

}  // namespace
