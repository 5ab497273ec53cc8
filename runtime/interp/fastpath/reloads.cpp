// Items from their descriptors and std entries, and what the code behind a
// statement reads: whether it gives opA or opB a new value first, so that a
// region need not make them as the instructions would have left them.

#include "runtime/interp/fastpath/internal.h"

namespace cobexec::fast::detail {

bool std_item(const ProgramRecord *rec, int index, Item *it) {
  // Indexes count from 1: taken as unsigned, index 0 wraps to 4294967295 and fails the same test
  // as one past the end, while with a std_count of 5 index 5 gives 4 and passes.
  if (static_cast<unsigned>(index - 1) >= rec->std_count) [[unlikely]] return false;
  const StdDescriptor &d = rec->std[index];
  if ((d.flags & kStdThreadRelative) || d.address == 0) [[unlikely]] return false;
  if (!fast_kind(d.type, d.digits, d.scale) || !fast_size(d.type, d.size)) [[unlikely]] return false;
  // *it is written only from here on, so a false answer leaves the caller's Item as it was.
  it->address = reinterpret_cast<unsigned char *>(static_cast<uintptr_t>(d.address));
  it->type = d.type;
  it->digits = d.digits;
  it->scale = d.scale;
  it->size = static_cast<int>(d.size);
  it->shape = shape_of(d.type, d.digits, d.scale);
  return true;
}

bool desc_item(const InterpProgram *pg, uint32_t operand, Item *it) {
  // The operand counts two-byte words: operand 3 is byte 6 of the descriptors.
  const unsigned char *p = pg->desc + 2 * static_cast<size_t>(operand);
  const uint8_t head = p[0];
  const int type = head & 0x3F;
  if ((head & 0x40) || p[1] == 0) [[unlikely]] return false;
  const uint32_t size = p[1];
  unsigned char *address;
  if (head & 0x80) {
    if (pg->version >= 73) {
      // The high word stands behind the low one: 1 at p + 4 and 0x0010 at p + 2 give offset
      // 0x10010.
      address = pg->dseg[0] + (static_cast<uint32_t>(be16(p + 4)) << 16 | be16(p + 2));
    } else {
      if ((p[4] & 0x40) || p[5] >= pg->dseg_count) [[unlikely]] return false;
      address = pg->dseg[p[5]] + be16(p + 2);
    }
    // The long form has one word more; past it, digits and scale are at p[4] and p[5] in both
    // forms. The address must be read before this.
    p += 2;
  } else {
    address = pg->dseg[0] + be16(p + 2);
  }
  // The scale is signed: byte 0xFE is -2.
  const int digits = p[4], scale = static_cast<int8_t>(p[5]);
  if (!fast_kind(type, digits, scale) || !fast_size(type, size)) [[unlikely]] return false;
  *it = Item{address, type, digits, scale, static_cast<int>(size), shape_of(type, digits, scale)};
  return true;
}

[[gnu::noinline]] bool reloads_ab(const ProgramRecord *rec, const unsigned char *pc) {
  const unsigned char *const base = rec->cseg[0];
  const uint32_t size = rec->cseg_size[0];
  bool ended = false, b_loaded = false;
  // The bound ends a walk round a loop of Jmps; running out answers false, as does whatever cannot
  // be followed.
  for (int hops = 0; hops < 8; ++hops) {
    if (pc < base || pc + 3 > base + size) [[unlikely]] return false;
    const uint8_t op = pc[0];
    switch (op) {
      case AddAB: case SubAB: case MultAB: case StNumBA: case StNumSizBA:
      case CmpNumBEqA: case CmpNumBGtA: case CmpNumBLtA:
        // These load opA themselves but read opB, so the answer rests on a load of opB passed
        // earlier.
        return b_loaded;
      case LdBNum: case LdBNumI:
        b_loaded = true;
        pc += 3;
        break;
      case Ext:
        if (pc[1] != kExtLdBOne && pc[1] != kExtLdBZero) return false;
        b_loaded = true;
        pc += 2;
        break;
      case Jmp:
        // The offset counts from behind the Jmp: -3 leads back to the Jmp itself.
        pc += 3 + static_cast<int16_t>(be16(pc + 1));
        break;
      case ParaEndR:
        // after_para_end reads the stack's present top entry, which a second paragraph end would
        // no longer find there.
        if (ended) return false;
        ended = true;
        pc = after_para_end(pc, base, size);
        if (!pc) return false;
        break;
      default:
        if (!index_only(op)) return false;
        pc += kOpcodeLengths[op];
        break;
    }
  }
  return false;
}

// One entry, replaced on each miss; it starts zeroed, so its null pc matches no real place.
ReloadsSeen g_reloads_seen;

ReloadsBSeen g_reloads_b_seen;

}  // namespace cobexec::fast::detail

