// Items from their descriptors and std entries, and what the code behind a
// statement reads: whether it gives opA or opB a new value first, so that a
// region need not make them as the instructions would have left them.
// (The parts' shared declarations: include internal.h.)

#pragma once

#include "runtime/interp/fastpath/carry.h"

namespace cobexec::fast::detail {

// A StdDescriptor operand of the running program as an Item.
bool std_item(const ProgramRecord *rec, int index, Item *it);

// A descriptor operand as an Item: only the plain data-segment forms (no
// LINKAGE, per-thread, EXTERNAL or long-data item, no long size).
bool desc_item(const InterpProgram *pg, uint32_t operand, Item *it);

// Instructions that set only the index registers from code bytes, the
// data or regA, reading neither opA nor opB and never failing: a walk
// for what reads opA or opB steps over them (by their fixed length).
inline bool index_only(uint8_t op) {
  switch (op) {
    case ConstIdx: case ConstIdx2: case ReuseIdx1: case ReuseIdx2:
    case SetIdx1: case SetIdx2: case SetTmpIdx:
    case SetIdx1Uns: case SetIdx1UnsI: case SetIdx2Uns: case SetIdx2UnsI:
    case SetIdx1Bin2I: case SetIdx2Bin2I: case SetIdx1Bin2LargeI: case SetIdx2Bin2LargeI:
    case SetIdx1Bin2Off0I: case SetIdx2Bin2Off0I: case SetIdx1BinLargeI: case SetIdx2BinLargeI:
    case SetIdx1Nat4I: case SetIdx2Nat4I: case SetIdx1Nat4LargeI: case SetIdx2Nat4LargeI:
    case SetIdx1Nat4Off0I: case SetIdx2Nat4Off0I:
      return true;
    default:
      return false;
  }
}

// The length of the File instruction at p (its verb at p[3]): verbs 56
// and 60 add a byte, 10, 52 and 86 a word.
inline int file_length(const unsigned char *p) {
  const uint8_t verb = p[3];
  return verb == 56 || verb == 60 ? 5 : verb == 10 || verb == 52 || verb == 86 ? 6 : 4;
}

// Whether the file statement at pc (4 bytes of it within the code) leaves
// opB unread: READ, DELETE and START never read it; WRITE and REWRITE
// read it as the record's length for a file of variable-length records
// only (so also an I/O handler's call). The file's flags are the object's
// and stay while its code does.
inline bool file_keeps_b(const ProgramRecord *rec, const unsigned char *pc) {
  switch (pc[3]) {
    case 18: case 56: case 58: case 60: case 62: case 86:
      return true;
    case 66: case 116:
      break;
    default:
      return false;
  }
  const int n = be16(pc + 1);
  if (!rec->files || n >= rec->file_count) return false;
  const size_t extra = cobexec::files::desc::extra(rec->version);
  uint64_t at = 0;
  for (int i = 0;; ++i) {
    if (at >= rec->files_size) return false;
    const size_t len = cobexec::files::desc::length(rec->files + at, static_cast<size_t>(rec->files_size - at),
                                                    rec->version, extra);
    if (len <= 12) return false;
    if (i == n) break;
    at += len;
  }
  return (rec->files[at + 12] & 2) == 0;  // (the variable-length flag, as the statements read it)
}

// Where the paragraph end at pc sends control as the PERFORM stack now
// stands: on behind it when it does not end the paragraph performed last,
// else the place of return; null when that place cannot be followed.
inline const unsigned char *after_para_end(const unsigned char *pc, const unsigned char *base, uint32_t size) {
  const ThreadRecord *t = ApCurThread;
  const unsigned char *stack = t ? static_cast<const unsigned char *>(t->perform_stack) : nullptr;
  if (!stack || Arca.perfTop < stack + kPerformEntrySize ||
      Aperform_entry_end(Arca.perfTop - kPerformEntrySize) != be16(pc + 1))
    return pc + 3;  // not the end of the paragraph performed last: it goes on
  const uint64_t to = Aperform_entry_return(Arca.perfTop - kPerformEntrySize);
  if (to == kPerformEndMarker || (Ainterp->version < 73 && (to >> 16) != 0) || to >= size) return nullptr;
  return base + to;
}

// Whether a reference modification's start or length operand is a literal
// or a plain data item: read into a record of its own, never failing.
inline bool refmod_operand_plain(const InterpProgram *pg, uint16_t operand) {
  Item it;
  return (operand & 0x8000) != 0 || desc_item(pg, operand, &it);
}

// Whether the descriptor is a short alphanumeric one of data segment 0
// (as text_operand takes it), decoded without a look at what the record
// held before (with hp_compat set the decode first justifies a
// record that held a justified item).
inline bool short_text_desc(const InterpProgram *pg, uint32_t operand) {
  const unsigned char *p = pg->desc + 2 * static_cast<size_t>(operand);
  const int type = p[0] & 0x3F;
  return !pg->hp_compat && (p[0] & 0x40) == 0 && p[1] != 0 && (type == OP_ALPHANUM || type == OP_ALPHABETIC) &&
         (!(p[0] & 0x80) || pg->version >= 73);
}

// Whether the instruction at pc gives opB a new value before anything reads
// it, following unconditional jumps, PERFORM into a paragraph and one
// paragraph end (where the PERFORM stack as it is now sends it); only places
// inside the code segment are followed. *stacked: set when the answer came
// through a paragraph end, and so holds only for the stack as it is.
//
// A character MOVE or comparison behind a LdB of a short alphanumeric
// item does not read what the statement left in opB either: LdB sets
// its address, size, type, digits, scale and value flag, and for such a
// type the move and the comparison read no other field. So the walk goes
// on over reference modifications with plain operands, such a LdB, then
// StBA and the comparisons (both ways of the conditional jump behind one)
// until opB is loaded whole. (text: such a LdB was passed. kAll: the
// walk that knows these; the common one hands over to it at the first.)
template <bool kAll>
[[gnu::noinline]] bool reloads_b_from(const ProgramRecord *rec, const unsigned char *pc, bool *stacked, int hops, bool ended,
                    bool text) {
  const unsigned char *const base = rec->cseg[0];
  const uint32_t size = rec->cseg_size[0];
  for (; hops > 0; --hops) {
    if (pc < base || pc + 3 > base + size) [[unlikely]] return false;
    const uint8_t op = pc[0];
    if (op == LdBNum) return true;
    if (op == Ext) return pc[1] == kExtLdBOne || pc[1] == kExtLdBZero;
    if (index_only(op) || op == Fill) {
      // (Fill, a MOVE of a figurative constant, writes its bytes only.)
      pc += kOpcodeLengths[op];
    } else if (op == Jmp) {
      pc += 3 + static_cast<int16_t>(be16(pc + 1));
    } else if (op == PerformR) {
      // The paragraph's address, as the PERFORM takes it (segment 0 only).
      const InterpProgram *pg = Ainterp;
      const unsigned char *w = pg->desc + 2 * static_cast<size_t>(be16(pc + 1));
      const uint32_t high = be16(w) & 0xFFu;
      if (high != 0 && pg->version < 73) [[unlikely]] return false;
      pc = base + (high << 16 | be16(w + 2));
    } else if (op == ParaEndR && !ended) {
      ended = true;
      *stacked = true;
      pc = after_para_end(pc, base, size);
      if (!pc) return false;
    } else if (!kAll) {
      // (LdBNumI sets every field of opB from its std entry, as LdBNum does
      // from its descriptor, before the value is loaded.)
      if (op == RefMod || op == LdB || op == File) [[unlikely]]
        return reloads_b_from<true>(rec, pc, stacked, hops, ended, false);
      return op == LdBNumI;
    } else if (op == RefMod) {
      if (pc + 5 > base + size || !refmod_operand_plain(Ainterp, be16(pc + 1)) ||
          !refmod_operand_plain(Ainterp, be16(pc + 3)))
        return false;
      pc += 5;
    } else if (op == LdB) {
      if (!short_text_desc(Ainterp, be16(pc + 1))) return false;
      text = true;
      pc += 3;
    } else if (op == StBA && text) {
      pc += 3;
    } else if (op == File) {
      // A file statement that does not read opB, then its AT END or
      // INVALID KEY jump: both ways.
      if (pc + 4 > base + size || !file_keeps_b(rec, pc)) return false;
      pc += file_length(pc);
      if (pc + 3 > base + size) [[unlikely]] return false;
      if (pc[0] == JmpC || pc[0] == JmpNC) {
        const unsigned char *to = pc + 3 + static_cast<int16_t>(be16(pc + 1));
        if (!reloads_b_from<true>(rec, to, stacked, hops - 1, ended, text)) return false;
        pc += 3;
      }
    } else if ((op == CmpBEqA || op == CmpBGtA || op == CmpBLtA) && text) {
      pc += 3;
      if (pc + 3 > base + size) [[unlikely]] return false;
      if (pc[0] == JmpC || pc[0] == JmpNC) {
        // Both ways.
        const unsigned char *to = pc + 3 + static_cast<int16_t>(be16(pc + 1));
        if (!reloads_b_from<true>(rec, to, stacked, hops - 1, ended, text)) return false;
        pc += 3;
      }
    } else {
      return op == LdBNumI;
    }
  }
  return false;
}
inline bool reloads_b(const ProgramRecord *rec, const unsigned char *pc, bool *stacked) {
  return reloads_b_from<false>(rec, pc, stacked, 12, false, false);
}

// Whether the instructions from pc on give opA a new value (every field
// from a descriptor or std entry, as they load their operand) before
// anything reads it: over the index settings, Jmps and the loads of opB,
// to an arithmetic instruction, a store or a numeric comparison.
inline bool reloads_a(const ProgramRecord *rec, const unsigned char *pc) {
  const unsigned char *const base = rec->cseg[0];
  const uint32_t size = rec->cseg_size[0];
  for (int hops = 0; hops < 8; ++hops) {
    if (pc < base || pc + 3 > base + size) [[unlikely]] return false;
    const uint8_t op = pc[0];
    switch (op) {
      case AddAB: case SubAB: case MultAB: case StNumBA: case StNumSizBA:
      case CmpNumBEqA: case CmpNumBGtA: case CmpNumBLtA:
        return true;
      case LdBNum: case LdBNumI:
        pc += 3;
        break;
      case Ext:
        if (pc[1] != kExtLdBOne && pc[1] != kExtLdBZero) return false;
        pc += 2;
        break;
      case Jmp:
        pc += 3 + static_cast<int16_t>(be16(pc + 1));
        break;
      default:
        if (!index_only(op)) return false;
        pc += kOpcodeLengths[op];
        break;
    }
  }
  return false;
}

// Whether the instructions from pc on give both opA and opB new values
// before anything reads either: as reloads_a, over one paragraph end too
// (as the PERFORM stack now stands), and with a load of opB (LdBNum,
// LdBNumI, LdBOne, LdBZero: every field, as reloads_b takes them) before
// the instruction that loads opA, which reads opB.
[[gnu::noinline]] bool reloads_ab(const ProgramRecord *rec, const unsigned char *pc);

// reloads_ab's last answer, with what it depends on besides the code
// (which stays while the generation does): the place, the program and its
// code, and the PERFORM stack's top entry that a paragraph end reads. A
// loop's text run ends at the same place on every pass.
struct ReloadsSeen {
  const unsigned char *pc, *code, *stack, *top;
  const ProgramRecord *rec;
  uint64_t to;
  uint32_t generation;
  uint16_t end;
  bool result;
};
extern ReloadsSeen g_reloads_seen;

inline bool reloads_ab_seen(const ProgramRecord *rec, const unsigned char *pc) {
  ReloadsSeen &s = g_reloads_seen;
  const ThreadRecord *t = ApCurThread;
  const unsigned char *stack = t ? static_cast<const unsigned char *>(t->perform_stack) : nullptr;
  const unsigned char *top = Arca.perfTop;
  const bool entry = stack && top >= stack + kPerformEntrySize;
  const uint64_t to = entry ? Aperform_entry_return(top - kPerformEntrySize) : 0;
  const uint16_t end = entry ? Aperform_entry_end(top - kPerformEntrySize) : 0;
  if (s.pc == pc && s.rec == rec && s.code == rec->cseg[0] && s.generation == g_generation && s.stack == stack &&
      s.top == top && s.to == to && s.end == end) [[likely]]
    return s.result;
  s = ReloadsSeen{pc, rec->cseg[0], stack, top, rec, to, g_generation, end, reloads_ab(rec, pc)};
  return s.result;
}

// reloads_b's last answer at a text run's end, kept the same way and also
// by the round of checks: the walk reads descriptor words (a PERFORM's
// paragraph, which ALTER changes; the LdB and RefMod operands), and
// within a round nothing writes them (a write into the descriptor area
// starts a new round, and so does every region and every PERFORM or
// paragraph end done through the routines).
struct ReloadsBSeen {
  const unsigned char *pc, *code, *stack, *top;
  const ProgramRecord *rec;
  uint64_t to;
  uint32_t generation, round;
  uint16_t end;
  bool result;
};
extern ReloadsBSeen g_reloads_b_seen;

inline bool reloads_b_seen(const ProgramRecord *rec, const unsigned char *pc, uint32_t round) {
  ReloadsBSeen &s = g_reloads_b_seen;
  const ThreadRecord *t = ApCurThread;
  const unsigned char *stack = t ? static_cast<const unsigned char *>(t->perform_stack) : nullptr;
  const unsigned char *top = Arca.perfTop;
  const bool entry = stack && top >= stack + kPerformEntrySize;
  const uint64_t to = entry ? Aperform_entry_return(top - kPerformEntrySize) : 0;
  const uint16_t end = entry ? Aperform_entry_end(top - kPerformEntrySize) : 0;
  if (s.pc == pc && s.round == round && s.rec == rec && s.code == rec->cseg[0] && s.generation == g_generation &&
      s.stack == stack && s.top == top && s.to == to && s.end == end) [[likely]]
    return s.result;
  bool stacked = false;
  s = ReloadsBSeen{pc, rec->cseg[0], stack, top, rec, to, g_generation, round, end, reloads_b(rec, pc, &stacked)};
  return s.result;
}

}  // namespace cobexec::fast::detail
