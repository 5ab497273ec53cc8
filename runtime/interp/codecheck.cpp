// The load-time code check: every instruction whole, every table index and
// descriptor inside its table, every jump and PERFORM target the start of an
// instruction. The loop reads operands without testing them; this walk is
// what lets it.
#include "runtime/internal/codecheck.h"

#include <cstring>
#include <new>
#include <vector>

#include "cobexec/xconfig.h"
#include "kelmo/errout.h"
#include "support/library/internal/opcodes.h"
#include "runtime/fsi/stmt/filedesc.h"
#include "runtime/internal/cvtinfo.h"
#include "runtime/internal/operand.h"
#include "runtime/internal/program.h"
#include "support/stdlib/internal/endian.h"

namespace cobexec::codecheck {

namespace {

// The bytes a native binary item of a sized class takes: the size field
// names a class (1 to 4; others are taken as 4), as the operand decoder
// reads it.
std::int64_t native_width(std::int64_t size_class) {
  constexpr std::int64_t kWidths[4] = {2, 4, 8, 8};
  return kWidths[(size_class >= 1 && size_class <= 4 ? size_class : 4) - 1];
}


using kelmo::load_be16;
using kelmo::load_be32;
namespace op = kelmo::op;

constexpr int kCodeMask = 0x7F, kWide = 0x80;
constexpr int kExt2Last = 115;
// Prefix descriptors (LINKAGE, per-thread) in front of one item: more than
// this many is damage, not a program.
constexpr int kMaxPrefixes = 4;

struct SubOperation {
  int code;
  const char *name;
  const char *operands;
};
constexpr SubOperation kExt[] = {
#define EXT_OP(code, name, operands) {code, #name, operands},
#define EXT2_OP(code, name, operands)
#include "support/library/internal/extops.def"
#undef EXT_OP
#undef EXT2_OP
};
constexpr SubOperation kExt2[] = {
#define EXT_OP(code, name, operands)
#define EXT2_OP(code, name, operands) {code, #name, operands},
#include "support/library/internal/extops.def"
#undef EXT_OP
#undef EXT2_OP
};
constexpr bool in_order(const SubOperation *t, int count, int first) {
  for (int i = 0; i < count; ++i)
    if (t[i].code != first + i) return false;
  return true;
}
static_assert(sizeof kExt / sizeof kExt[0] == 128 && in_order(kExt, 128, 0),
              "extops.def: every Ext code 0 to 127 once, in order");
static_assert(sizeof kExt2 / sizeof kExt2[0] == kExt2Last && in_order(kExt2, kExt2Last, 1),
              "extops.def: every Ext2 code 1 to 115 once, in order");

// The older format's opcodes (object versions 49 and below).
enum OldOpcode : int {
#define OLD_OPCODE(code, name, fields) kOld##name = code,
#include "support/library/internal/oldopcodes.def"
#undef OLD_OPCODE
};
struct OldEntry {
  const char *name;
  const char *fields;
};
struct OldTable {
  OldEntry e[128];
};
constexpr OldTable make_old_table() {
  OldTable t{};
#define OLD_OPCODE(code, name, fields) t.e[code] = OldEntry{#name, fields};
#include "support/library/internal/oldopcodes.def"
#undef OLD_OPCODE
  return t;
}
constexpr OldTable kOld = make_old_table();

// A code address to check once every segment has been walked.
struct Target {
  int segment;
  std::uint32_t offset;
  std::uint32_t from_segment, from_offset;  // the instruction that names it
  bool declarative = false;  // named by a file declarative, not by code
};

class Checker {
 public:
  explicit Checker(const CodeArea &a) : a_(a) {
    for (int i = 0; i < a.dseg_count; ++i) data_size_ += a.dseg_size[i];
  }

  // One descriptor operand alone, as an instruction would name it.
  bool descriptor(std::uint32_t n) { return operand(n, 0, Area::kData); }

  // The code of an overlay just made resident (segment 16): walked as a
  // segment; its jumps and PERFORMs inside it must reach its instruction
  // starts, those into the other segments their code.
  bool run_overlay(const unsigned char *code, std::uint32_t size, Fault *fault) {
    overlay_ = code;
    overlay_size_ = size;
    try {
      starts_[16].assign(size, 0);
    } catch (const std::bad_alloc &) {
      return fail(fault, 16, 0, "no memory");
    }
    verified_[16] = size;
    if (!(a_.version < 50 ? walk_old(16, fault) : walk(16, fault))) return false;
    for (const Target &t : targets_) {
      if (t.segment != 16 || t.offset >= verified_[16]) continue;
      if (!starts_[16][t.offset])
        return fail(fault, static_cast<int>(t.from_segment), t.from_offset,
                    "jump or PERFORM target inside an instruction");
    }
    return true;
  }

  bool run(Fault *fault) {
    try {
      for (int s = 0; s < segments(); ++s) starts_[s].assign(a_.seg_size[s], 0);
    } catch (const std::bad_alloc &) {
      return fail(fault, 0, 0, "no memory");
    }
    for (int s = 0; s < segments(); ++s) {
      verified_[s] = a_.seg_size[s];
      if (!(a_.version < 50 ? walk_old(s, fault) : walk(s, fault))) return false;
    }
    // The file statements decode their descriptions' operands as the code's.
    for (std::size_t i = 0; i < a_.file_item_count; ++i)
      if (!old_operand(a_.file_items[i])) return fail(fault, 0, 0, why_);
    for (std::size_t i = 0; i < a_.file_table_count; ++i)
      if (!words(a_.file_tables[i], 3)) return fail(fault, 0, 0, why_);
    // A failing file statement performs its declarative as a PERFORM
    // would.
    for (std::size_t i = 0; i < a_.paragraph_count; ++i) {
      seg_ = 0;
      at_ = 0;
      if (!word('P', a_.paragraphs[i])) return fail(fault, 0, 0, why_);
      targets_.back().declarative = true;
    }
    for (const Target &t : targets_) {
      if (t.offset >= verified_[t.segment]) continue;  // behind code the walk could not read
      if (!starts_[t.segment][t.offset])
        return fail(fault, static_cast<int>(t.from_segment), t.from_offset,
                    t.declarative ? "declarative entry inside an instruction"
                                  : "jump or PERFORM target inside an instruction");
    }
    return true;
  }

 private:
  const CodeArea &a_;
  std::uint64_t data_size_ = 0;
  // Segments 0 to 15, and 16 for the overlay that check_overlay walks.
  std::vector<unsigned char> starts_[17];
  std::uint32_t verified_[17] = {};  // the walk read each segment up to here
  const unsigned char *overlay_ = nullptr;  // the overlay being checked
  std::uint32_t overlay_size_ = 0;
  std::vector<Target> targets_;
  int seg_ = 0;
  std::uint32_t at_ = 0;  // the instruction being checked
  const char *why_ = nullptr;

  int segments() const { return a_.seg_count < 16 ? a_.seg_count : 16; }
  bool flat() const { return a_.seg_count == 1 || a_.version >= 73; }

  static bool fail(Fault *f, int seg, std::uint32_t at, const char *what) {
    if (f) *f = {seg, at, what};
    return false;
  }
  bool bad(const char *what) {
    why_ = what;
    return false;
  }

  const unsigned char *segment_code(int s) const { return s == 16 ? overlay_ : a_.seg[s]; }
  std::uint32_t segment_size(int s) const { return s == 16 ? overlay_size_ : a_.seg_size[s]; }

  bool walk(int s, Fault *fault) {
    const unsigned char *code = segment_code(s);
    const std::uint32_t size = segment_size(s);
    if (!code && size) return fail(fault, s, 0, "missing code segment");
    seg_ = s;
    for (std::uint32_t off = 0; off < size;) {
      at_ = off;
      why_ = nullptr;
      const unsigned char *p = code + off;
      const std::size_t avail = size - off;
      if (p[0] >= op::kOpcodeCount) {
        // Not an instruction: the loop stops the run there with internal
        // error 288 and reads nothing more.
        starts_[s][off] = 1;
        ++off;
        continue;
      }
      const op::OpcodeInfo &info = op::info(p[0]);
      long len;
      bool walk_on = true;
      if (info.rule == op::LengthRule::EXT) {
        len = ext(p, avail, &walk_on);
      } else {
        len = op::instruction_length(p, avail, a_.large_tables);
        if (len > 0 && !fields(info.operands, p + 1, p + len)) len = -1;
        // The screen options' number is a descriptor operand that
        // Aset_term_attr decodes (code 95's is an immediate value).
        if (len > 0 && screen_option(p[0]) && !operand(load_be16(p + 1), 0, Area::kData)) len = -1;
      }
      if (len < 0) return fail(fault, s, off, why_ ? why_ : "instruction runs past the end of its segment");
      starts_[s][off] = 1;
      if (!walk_on) {
        verified_[s] = off + 1;
        return true;
      }
      off += static_cast<std::uint32_t>(len);
    }
    return true;
  }

  // The older format: an opcode byte whose high bit makes the operand n 16
  // bits, then the further fields of the opcode's table entry. The walk
  // checks that every instruction is whole, that jumps and PERFORMs reach
  // instruction starts and that the descriptor words an instruction names
  // lie in the descriptor area. Its data offsets are not checked: the loop
  // adds the run's subscript to them. It ends at an instruction whose
  // length the table cannot tell (a subscript list, an Ext sub-operation
  // read by its own code) or that the loop does not run.
  bool walk_old(int s, Fault *fault) {
    const unsigned char *code = segment_code(s);
    const std::uint32_t size = segment_size(s);
    if (!code && size) return fail(fault, s, 0, "missing code segment");
    seg_ = s;
    for (std::uint32_t off = 0; off < size;) {
      at_ = off;
      why_ = nullptr;
      const unsigned char *p = code + off;
      const std::size_t avail = size - off;
      starts_[s][off] = 1;
      const long len = old_instruction(p, avail);
      if (len == 0) {
        verified_[s] = off + 1;
        return true;
      }
      if (len < 0) return fail(fault, s, off, why_ ? why_ : "instruction runs past the end of its segment");
      off += static_cast<std::uint32_t>(len);
    }
    return true;
  }

  // One older-format instruction at p: its length with its fields checked,
  // 0 when the walk cannot go on behind it, -1 for damage.
  long old_instruction(const unsigned char *p, std::size_t avail) {
    const int op = p[0] & 0x7F;
    const bool wide = (p[0] & 0x80) != 0;
    const OldEntry &e = kOld.e[op];
    if (!e.name || std::strchr(e.fields, 'X')) return 0;  // 288, or a subscript list
    if (op == kOldSetIdx2_43) return 1;
    const std::size_t head = wide ? 3 : 2;
    // NOP and DbgStatement end one byte before their operand would.
    if (op == kOldNOP || op == kOldDbgStatement) {
      if (head - 1 > avail) return bad("instruction runs past the end of its segment"), -1;
      return static_cast<long>(head - 1);
    }
    if (head > avail) return bad("instruction runs past the end of its segment"), -1;
    const std::uint32_t n = wide ? load_be16(p + 1) : p[1];
    std::size_t len = head;
    const int v = a_.version;
    for (const char *f = e.fields; *f; ++f) {
      switch (*f) {
        case 'w': len += 2; break;
        case 'b': len += 1; break;
        case 'V': len += v >= 32 ? 2 : 0; break;
        case 'v': case 'T': len += v >= 32 ? 1 : 0; break;
        case 'M': len += v >= 20 ? 1 : 0; break;
        case 'P': len += v >= 6 && n != 0 ? 1 : 0; break;
        case 'A': len += v >= 24 ? 1 : 0; break;
        case 'K':
          if (v < 24) {
            len += 2;
          } else {
            if (len >= avail) return bad("instruction runs past the end of its segment"), -1;
            len += p[len] != 0 ? 7 : 3;
          }
          break;
        default: break;
      }
    }
    if (len > avail) return bad("instruction runs past the end of its segment"), -1;
    switch (op) {
      case kOldJmp: case kOldJmpNC: case kOldJmpC: case kOldJmpFileErr: case kOldDecJmpRegA:
        if (!relative(static_cast<std::int16_t>(n), p + len)) return -1;
        break;
      case kOldPerform:
        if (!word('Q', n)) return -1;
        break;
      case kOldJmpLongOV:
        if (!words(n, 2)) return -1;
        if (!address(std::uint32_t{load_be16(a_.desc + 2 * std::uint64_t{n})} << 16 |
                         load_be16(a_.desc + 2 * std::uint64_t{n} + 2),
                     true))
          return -1;
        break;
      case kOldConstIdx: case kOldSetIdx: case kOldAddRegAxNRegB: case kOldLdRegABin:
        if (!words(n, 1)) return -1;
        break;
      case kOldIncTstBin: case kOldIncTstBinLong:
        if (n != 0 && !words(n, 1)) return -1;
        break;
      case kOldLdB: case kOldLdRegA: case kOldMovBA:
        if (!old_operand(n)) return -1;
        break;
      case kOldDisplay: case kOldDisplay21: case kOldAccept14: case kOldAccept:
        if (n != 0 && !old_operand(n)) return -1;
        break;
      case kOldExt: case kOldExt2: {
        // The sub-operation byte is the operand's low byte; its fields
        // follow the instruction.
        unsigned char sub[1 + 1024];
        const std::size_t rest = avail - len < sizeof sub - 1 ? avail - len : sizeof sub - 1;
        sub[0] = static_cast<unsigned char>(n);
        std::memcpy(sub + 1, p + len, rest);
        const long more = sub_operation_length(op == kOldExt ? op::Ext : op::Ext2, sub, rest + 1, v);
        if (more < 0) return 0;  // its length is its own code's
        len += static_cast<std::size_t>(more - 1);
        break;
      }
      default: break;
    }
    return static_cast<long>(len);
  }

  // A descriptor operand that A_load_op decodes: objects up to version 4
  // have their own descriptor layout, of which only the head word is
  // checked.
  bool old_operand(std::uint32_t n) { return a_.version <= 4 ? words(n, 1) : operand(n, 0, Area::kData); }

  static bool screen_option(std::uint8_t opcode) {
    return opcode == op::AlphaTermAttr || (opcode >= op::NumTermAttr && opcode <= op::SetColor) ||
           opcode == op::SetCol;
  }

  // Checks the fields of an opcode's fixed part, which lies in [p, end).
  bool fields(const char *letters, const unsigned char *p, const unsigned char *end) {
    for (const char *f = letters; *f; ++f) {
      const int width = op::operand_width(*f);
      if (p + width > end) return bad("instruction runs past the end of its segment");
      const std::uint32_t v = width == 2 ? load_be16(p) : width == 4 ? load_be32(p) : *p;
      if (*f == 'j') {
        if (!relative(static_cast<std::int16_t>(v), end)) return false;
      } else if (!word(*f, v)) {
        return false;
      }
      p += width;
    }
    return true;
  }

  // One semantic field of 16 bits (or a 1- or 2-byte Ext field); letters
  // without a meaning to check pass.
  bool word(char f, std::uint32_t v) {
    switch (f) {
      case 'O': return operand(v, 0, Area::kData);
      case 'o': return v == 0 || operand(v, 0, Area::kData);
      case 'S':
        if (v < 1 || v > a_.std_count) return bad("std descriptor index outside the table");
        // An address 0 given as it stands names no item.
        if (a_.std && a_.std[v].address == 0 && !(a_.std[v].flags & kStdThreadRelative))
          return bad("std descriptor without an address");
        return true;
      case 'z': return v == 0 || word('S', v);
      case 'I':
        if (v < 1 || v > a_.indirect_count) return bad("address table entry outside the table");
        if (code_entry(v)) return bad("data named through an address table entry of a code offset");
        return a_.indirects[v] || bad("address table entry without an address");
      case 'J': case 'K':
        // A jump through the table reads a code offset, kept in the entry
        // as it stands; an entry that holds an address names data.
        if (v < 1 || v > a_.indirect_count) return bad("address table entry outside the table");
        if (!code_entry(v)) return bad("jump through an address table entry that holds no code offset");
        return address(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(a_.indirects[v])),
                       f == 'K');
      case 'A': return v < data_size_ || bad("data offset outside the data");
      case 'W': return words(v, 1);
      case 'P': case 'Q': {
        if (!words(v, 3)) return false;
        const unsigned char *w = a_.desc + 2 * std::uint64_t{v};
        const std::uint32_t high = f == 'Q' ? load_be16(w) : (load_be16(w) & 0xFFu);
        return address(high << 16 | load_be16(w + 2), f == 'Q');
      }
      default: return true;
    }
  }

  bool code_entry(std::uint32_t v) const { return a_.indirect_code && a_.indirect_code[v]; }

  // count words of the descriptor area from word w.
  bool words(std::uint64_t w, std::uint64_t count) {
    return 2 * (w + count) <= a_.desc_size || bad("descriptor-area word outside the area");
  }

  // A relative jump from the instruction that ends at end.
  bool relative(std::int16_t s, const unsigned char *end) {
    const std::int64_t from = end - segment_code(seg_);
    if (flat()) {
      const std::int64_t to = from + s;
      if (to < 0 || to >= segment_size(seg_)) return bad("jump outside the code");
      targets_.push_back({seg_, static_cast<std::uint32_t>(to), static_cast<std::uint32_t>(seg_), at_});
      return true;
    }
    const std::int64_t to = (static_cast<std::int64_t>(seg_) << 16 | from) + s;
    if (to < 0) return bad("jump outside the code");
    return segmented(static_cast<std::uint64_t>(to), false);
  }

  // A code address from a table, as the loop's transfer reads it.
  bool address(std::uint32_t addr, bool overlay) {
    if (a_.version >= 73) {
      if (addr >= a_.seg_size[0]) return bad("code address outside the code");
      targets_.push_back({0, addr, static_cast<std::uint32_t>(seg_), at_});
      return true;
    }
    return segmented(addr, overlay);
  }
  bool segmented(std::uint64_t addr, bool overlay) {
    const std::uint64_t seg = addr >> 16, off = addr & 0xFFFF;
    // Overlays are read when they are first entered; their code is not
    // here to check.
    if (overlay && seg >= 16) return a_.has_overlays || bad("overlay named by a program without overlays");
    if (seg == 16 && overlay_) {
      // The resident overlay, reached from its own code.
      if (off >= overlay_size_) return bad("code address outside its segment");
      targets_.push_back({16, static_cast<std::uint32_t>(off), static_cast<std::uint32_t>(seg_), at_});
      return true;
    }
    if (seg >= static_cast<std::uint64_t>(segments())) return bad("code address in no segment");
    if (off >= a_.seg_size[seg]) return bad("code address outside its segment");
    targets_.push_back({static_cast<int>(seg), static_cast<std::uint32_t>(off), static_cast<std::uint32_t>(seg_), at_});
    return true;
  }

  enum class Area { kData, kThread, kLinkage };

  // Descriptor operand n as A_load_op decodes it: every byte it reads
  // inside the descriptor area, its segment a data segment, its picture
  // inside the area, and the item's static extent inside its data.
  bool operand(std::uint32_t n, int prefixes, Area area) {
    const std::uint64_t at = 2 * std::uint64_t{n};
    if (at + 2 > a_.desc_size) return bad("descriptor outside the descriptor area");
    const unsigned char *p = a_.desc + at;
    const std::uint8_t head = p[0];
    const int type = head & 0x3F;
    if (type == OP_LINKAGE || type == OP_THREAD_PREFIX) {
      if (prefixes >= kMaxPrefixes) return bad("descriptor prefixes without an item");
      return operand(n + 1, prefixes + 1, type == OP_LINKAGE ? Area::kLinkage : Area::kThread);
    }
    if (type >= OP_TYPE_COUNT) return bad("descriptor of an unknown type");
    std::int64_t size = p[1];
    if (size == 0 && type != OP_FIGURATIVE) {
      const std::uint64_t extra = a_.large_tables ? 4 : 2;
      if (at + 2 + extra > a_.desc_size) return bad("descriptor outside the descriptor area");
      size = a_.large_tables ? load_be32(p + 2) : load_be16(p + 2);
      p += extra;
    }
    if (type == OP_FIGURATIVE || type == OP_UFIGURATIVE) return true;
    // The address fields; q is where the type's own fields are read from.
    std::uint64_t offset = 0;
    std::uint64_t limit = 0;
    // Whether limit bounds the item: a LINKAGE item's extent is the
    // caller's; every other area is known, the per-thread data of a program
    // without any too (its size is 0).
    bool bounded = true;
    const unsigned char *q = p;
    const auto inside = [&](std::uint64_t bytes) {
      return (p - a_.desc) + bytes <= a_.desc_size;
    };
    if (head & 0x40) {
      if (!inside(6)) return bad("descriptor outside the descriptor area");
      bounded = false;  // an EXTERNAL item through the pointer table
      q += 2;
    } else if (head & 0x80) {
      if (!inside(6)) return bad("descriptor outside the descriptor area");
      if (a_.version >= 73) {
        offset = std::uint64_t{load_be16(p + 4)} << 16 | load_be16(p + 2);
        limit = area_size(area, data_size_);
        bounded = area != Area::kLinkage;
      } else if (p[4] & 0x40) {
        offset = std::uint64_t{p[4] & 0x3Fu} << 24 | std::uint64_t{p[5]} << 16 | load_be16(p + 2);
        limit = a_.long_size;
        if (!limit) return bad("long data item in a program without long data");
      } else {
        if (p[5] >= a_.dseg_count) return bad("descriptor names no data segment");
        offset = load_be16(p + 2);
        limit = 0;
        for (int s = p[5]; s < a_.dseg_count; ++s) limit += a_.dseg_size[s];
      }
      q += 2;
    } else {
      if (!inside(4)) return bad("descriptor outside the descriptor area");
      offset = load_be16(p + 2);
      limit = area_size(area, data_size_);
      bounded = area != Area::kLinkage;
    }
    // Bytes the type's own fields take behind the address.
    std::uint64_t own = 0;
    switch (type) {
      case OP_NUM_EDITED: case OP_NUM_EDITED_BWZ: case OP_ALPHA_EDITED: case OP_NATIONAL_EDITED:
      case OP_WIDE_EDITED: case OP_UNUM_EDITED: case OP_UALPHA_EDITED: case OP_UNUM_EDITED_BWZ:
        own = 8;
        break;
      case OP_PACKED_NOSIGN: case OP_NSU: case OP_NNU: case OP_NSS: case OP_NSS_LEADING:
      case OP_NCU: case OP_NBU: case OP_NCS: case OP_NIS: case OP_NIS_LEADING: case OP_NPS:
      case OP_FLOAT: case OP_NPP: case OP_NBS: case OP_NNS: case OP_EFP: case OP_UNSU:
      case OP_UNIS: case OP_UNIS_LEADING: case OP_UNSS: case OP_UNSS_LEADING:
        own = 6;
        break;
      case OP_GROUP32: own = 6; break;
      // A variable group: its fixed part is checked here; the part that
      // grows with the run's count (regA) is not known before the run.
      case OP_GROUP_VAR32: own = 8; break;
      case OP_GROUP_VAR: own = 6; break;
      case OP_NATIVE_UNSIGNED_SIZED: case OP_NATIVE_SIGNED_SIZED:
        size = native_width(size);
        break;
      case OP_DEC_FLOAT:
        // A decimal intermediate always lies in the per-thread data, as
        // long as the program's work length makes it.
        size = a_.dec_float_size;
        limit = a_.thread_size;
        bounded = true;
        break;
      default: break;
    }
    if (own && (q - a_.desc) + own > a_.desc_size) return bad("descriptor outside the descriptor area");
    if (own == 8 && !words(load_be16(q + 6), 1)) return bad("edit picture outside the descriptor area");
    if (type == OP_GROUP32 || type == OP_GROUP_VAR32) size |= static_cast<std::int64_t>(load_be16(q + 4)) << 16;
    // A big float is read whole, whatever size its descriptor gives.
    if (type == OP_NBFP && size < 16) size = 16;
    if (bounded && (offset > limit || static_cast<std::uint64_t>(size) > limit - offset))
      return bad("item outside its data");
    return true;
  }

  std::uint64_t area_size(Area area, std::uint64_t data) const {
    switch (area) {
      case Area::kData: return data;
      case Area::kThread: return a_.thread_size;
      case Area::kLinkage: return 0;  // the caller's item: known at the call only (not bounded)
    }
    return 0;
  }

  // An Ext or Ext2 instruction at p: its length, its fields checked.
  long ext(const unsigned char *p, std::size_t avail, bool *walk_on) {
    if (avail < 2) return bad("instruction runs past the end of its segment"), -1;
    const int s = p[1];
    const int code = s & kCodeMask;
    const bool wide = (s & kWide) != 0;
    const char *letters;
    std::size_t pos = 2;
    std::uint32_t main_value = 0;
    if (p[0] == op::Ext) {
      letters = kExt[code].operands;
    } else {
      // Codes 0 and above 115 are no sub-operations: the dispatcher reads the
      // main operand and stops the run (internal error 290).
      letters = code == 0 || code > kExt2Last ? "v" : kExt2[code - 1].operands;
      // The main operand, whatever the code.
      const std::size_t width = wide ? 2 : 1;
      if (pos + width > avail) return bad("instruction runs past the end of its segment"), -1;
      const std::uint32_t x = wide ? load_be16(p + pos) : p[pos];
      main_value = x;
      pos += width;
      const char kind = *letters++;
      if (kind == 'o' && x != 0 && !operand(x, 0, Area::kData)) return -1;  // 0 names no operand
      if (kind == 's' && !word('S', x)) return -1;
      if (kind == 'i' && !word('I', x)) return -1;
    }
    const auto take = [&](std::size_t n) -> const unsigned char * {
      if (pos + n > avail) return nullptr;
      const unsigned char *f = p + pos;
      pos += n;
      return f;
    };
    for (const char *f = letters; *f; ++f) {
      const unsigned char *q;
      switch (*f) {
        case 'o': case 'v': {
          q = take(wide ? 2 : 1);
          if (!q) break;
          const std::uint32_t v = wide ? load_be16(q) : *q;
          if (*f == 'o' && v != 0 && !operand(v, 0, Area::kData)) return -1;  // 0 names no operand
          continue;
        }
        case 'b': q = take(1); break;
        case 'w': q = take(2); break;
        case 'O': case 'S': case 'I': case 'A': case 'W':
          q = take(2);
          if (q && !word(*f, load_be16(q))) return -1;
          break;
        case 'T': {
          q = take(4);
          if (!q) break;
          const std::uint32_t count = load_be16(q), table = load_be16(q + 2);
          if (2 * std::uint64_t{table} + 4 * std::uint64_t{count} > a_.desc_size)
            return bad("jump table outside the descriptor area"), -1;
          for (std::uint32_t k = 0; k < count; ++k) {
            const std::uint32_t entry = load_be32(a_.desc + 2 * std::uint64_t{table} + 4 * k);
            if (entry && !address(entry, true)) return -1;
          }
          break;
        }
        case 'H':
          q = take(4);
          if (q && (load_be16(q) & 0x8000)) q = take(2);
          break;
        case 'R':
          q = take(1);
          if (q) q = take(*q & ~1u);
          break;
        case 'Y': q = a_.version >= 52 ? take(1) : p; break;
        case 'Z': q = a_.version >= 51 ? take(6) : p; break;
        case 'L': q = take(a_.version < 80 ? 2 : 4); break;
        case 'E':
          // INHERITS: as many entries as the main operand says, each an
          // array index and the std descriptor of a class name.
          q = p;
          for (std::uint32_t k = 0; q && k < main_value; ++k) {
            q = take(4);
            if (q && !word('S', load_be16(q + 2))) return -1;
          }
          break;
        case 'K': {
          // SORT and MERGE: flags, file, key count, [alphabet], keys, USING
          // and GIVING lists.
          const unsigned char *h = take(4);
          q = h;
          if (!h) break;
          const unsigned flags = h[0], keys = h[3];
          if (a_.version > 5 && !(q = take(2))) break;
          // The alphabet of the keys' comparison, a descriptor operand.
          if (a_.version > 5 && load_be16(q) && !operand(load_be16(q), 0, Area::kData)) return -1;
          for (unsigned k = 0; q && k < (keys ? keys : 1); ++k) {
            if (keys && !(q = take(1))) break;
            q = take(2);
            if (q && !word('O', load_be16(q))) return -1;
          }
          for (unsigned list = 0; q && list < 2; ++list) {
            if (flags & (list ? 8u : 4u)) continue;
            q = take(1);
            // The loop reads a flag byte behind each file number in the
            // same objects.
            if (q) q = take(std::size_t{*q} * (a_.version > 80 || a_.flagged_lists ? 3 : 2));
          }
          break;
        }
        case 'X':
          q = dos_vs(p, avail, &pos, wide);
          if (!q && why_) return -1;
          break;
        case '?':
          *walk_on = false;
          return static_cast<long>(pos);
        default: q = p; break;
      }
      if (!q) return bad("instruction runs past the end of its segment"), -1;
    }
    return static_cast<long>(pos);
  }

  // The DOS/VS statements: the main operand (just read) is the sub-code.
  const unsigned char *dos_vs(const unsigned char *p, std::size_t avail, std::size_t *pos, bool wide) {
    const std::uint32_t sub = wide ? load_be16(p + *pos - 2) : p[*pos - 1];
    const auto take = [&](std::size_t n) -> const unsigned char * {
      if (*pos + n > avail) return nullptr;
      const unsigned char *f = p + *pos;
      *pos += n;
      return f;
    };
    // An item: a data offset with a length byte, or an address table entry
    // with a length word.
    const auto item = [&](bool indirect) -> bool {
      const unsigned char *q = take(indirect ? 4 : 3);
      return q && word(indirect ? 'I' : 'A', load_be16(q));
    };
    const auto transform_operand = [&]() -> bool {
      const unsigned char *k = take(1);
      if (!k) return false;
      if (*k == 5) return item(false);
      if (*k == 6) {
        const unsigned char *q = take(3);
        return q && word('I', load_be16(q));
      }
      return true;
    };
    switch (sub) {
      case 2: case 4: case 10: case 11:
        if (sub >= 10) {
          const unsigned char *q = take(2);
          return q && word('A', load_be16(q)) ? q : nullptr;
        }
        return item(false) ? p : nullptr;
      case 3: case 5: return item(true) ? p : nullptr;
      case 6: case 7:
        return item(sub == 7) && transform_operand() && transform_operand() ? p : nullptr;
      case 8: case 9: {
        if (!item(sub == 9)) return nullptr;
        const unsigned char *q = take(3);  // flags, mode, character
        if (!q) return nullptr;
        const std::uint8_t flags = q[0];
        if ((flags & 0x10) && !take(1)) return nullptr;
        if (flags & 0x20) {
          const unsigned char *t = take(2);
          if (!t || !word('A', load_be16(t))) return nullptr;
        }
        return p;
      }
      default: return p;  // 1 reads nothing; the others end the run when they run
    }
  }
};

}  // namespace

bool check(const CodeArea &area, Fault *fault) {
  if (area.seg_count < 1) {
    if (fault) *fault = {0, 0, "no code segment"};
    return false;
  }
  Checker c(area);
  return c.run(fault);
}

bool check_overlay(const CodeArea &area, const unsigned char *code, std::uint32_t size, Fault *fault) {
  if (area.seg_count < 1) {
    if (fault) *fault = {16, 0, "no code segment"};
    return false;
  }
  Checker c(area);
  return c.run_overlay(code, size, fault);
}

long sub_operation_length(std::uint8_t opcode, const unsigned char *code, std::size_t avail, int version) {
  if (avail < 1) return -1;
  // Only the length is wanted: walk the fields without their meaning.
  const int s = code[0] & kCodeMask;
  const bool wide = (code[0] & kWide) != 0;
  const char *letters;
  std::size_t pos = 1;
  if (opcode == op::Ext) {
    letters = kExt[s].operands;
  } else if (opcode == op::Ext2) {
    if (s == 0 || s > kExt2Last) return -1;
    letters = kExt2[s - 1].operands + 1;
    pos += wide ? 2 : 1;
  } else {
    return -1;
  }
  for (const char *f = letters; *f; ++f) {
    std::size_t n = 0;
    switch (*f) {
      case 'o': case 'v': n = wide ? 2 : 1; break;
      case 'b': case 'Y': n = (*f == 'Y' && version < 52) ? 0 : 1; break;
      case 'w': case 'O': case 'S': case 'I': case 'A': case 'W': n = 2; break;
      case 'T': n = 4; break;
      case 'Z': n = version >= 51 ? 6 : 0; break;
      case 'L': n = version < 80 ? 2 : 4; break;
      case 'E':
        if (pos > avail) return -1;
        n = 4 * static_cast<std::size_t>(wide ? load_be16(code + 1) : code[1]);
        break;
      case 'H':
        if (pos + 2 > avail) return -1;
        n = (load_be16(code + pos) & 0x8000) ? 6 : 4;
        break;
      case 'R':
        if (pos + 1 > avail) return -1;
        n = 1 + (code[pos] & ~1u);
        break;
      default: return -1;  // X and ?: the length depends on more than the table
    }
    if (pos + n > avail) return -1;
    pos += n;
  }
  return pos > avail ? -1 : static_cast<long>(pos);
}

}  // namespace cobexec::codecheck

namespace {

// The items of the std descriptors: each inside the area its address lies
// in, an edit picture inside the descriptor area. Addresses given as they
// stand (kinds 3, 5-7) and LINKAGE items are the call's and the program's.
const char *std_items(const ProgramRecord *rec) {
  if (!rec->std) return nullptr;
  for (uint32_t i = 1; i <= rec->std_count; ++i) {
    const StdDescriptor &d = rec->std[i];
    const uint64_t size = d.size;
    if (d.flags & kStdThreadRelative) {
      if (d.address > rec->thread_data_size || size > rec->thread_data_size - d.address)
        return "std descriptor item outside the per-thread data";
    } else {
      const auto within = [&](const unsigned char *base, uint64_t length) {
        const uintptr_t b = reinterpret_cast<uintptr_t>(base);
        return base && d.address >= b && d.address < b + length;
      };
      const auto fits = [&](const unsigned char *base, uint64_t length) {
        return size <= reinterpret_cast<uintptr_t>(base) + length - d.address;
      };
      if (within(rec->dseg_alloc, rec->dseg_total) && !fits(rec->dseg_alloc, rec->dseg_total))
        return "std descriptor item outside the data";
      if (within(rec->long_data, rec->long_data_len) && !fits(rec->long_data, rec->long_data_len))
        return "std descriptor item outside the long data";
    }
    switch (d.type) {
      case OP_NUM_EDITED: case OP_NUM_EDITED_BWZ: case OP_ALPHA_EDITED: case OP_NATIONAL_EDITED:
      case OP_WIDE_EDITED: case OP_UNUM_EDITED: case OP_UALPHA_EDITED: case OP_UNUM_EDITED_BWZ:
        if (2 * uint64_t{d.word2} + 2 > rec->xseg_size) return "std descriptor picture outside the descriptor area";
        break;
      default: break;
    }
  }
  return nullptr;
}

}  // namespace

namespace {
void code_area(const ProgramRecord *rec, cobexec::codecheck::CodeArea *out);
}  // namespace

int Acheck_program_code(const ProgramRecord *rec) {
  using namespace cobexec::codecheck;
  if (!rec) return 0;
  if (const char *why = cobexec::files::check_descriptions(rec)) {
    if (Xconfig.listing) eprintf("%s: damaged file description: %s\n", rec->name, why);
    return 3;
  }
  // Native code keeps the std descriptors of its items in the same table.
  if (static_cast<signed char>(rec->version) >= 50) {
    if (const char *why = std_items(rec)) {
      if (Xconfig.listing) eprintf("%s: damaged descriptors: %s\n", rec->name, why);
      return 3;
    }
  }
  if (rec->kind != 0) return 0;
  CodeArea a{};
  code_area(rec, &a);
  std::vector<std::uint16_t> paragraphs;
  cobexec::files::DescriptionOperands files;
  try {
    paragraphs = cobexec::files::declaratives(rec);
    files = cobexec::files::operands(rec);
  } catch (const std::bad_alloc &) {
    return 4;
  }
  a.paragraphs = paragraphs.data();
  a.paragraph_count = paragraphs.size();
  a.file_items = files.items.data();
  a.file_item_count = files.items.size();
  a.file_tables = files.tables.data();
  a.file_table_count = files.tables.size();
  Fault f;
  if (check(a, &f)) return 0;
  // The loader's trace says where: the load error alone says only
  // "Corrupted program".
  if (Xconfig.listing)
    eprintf("%s: damaged code in segment %d at offset %u: %s\n", rec->name, f.segment, f.offset, f.what);
  return 3;
}

bool Acheck_program_descriptor(const ProgramRecord *rec, std::uint32_t word) {
  if (!rec || !rec->xseg) return false;
  cobexec::codecheck::CodeArea a{};
  code_area(rec, &a);
  cobexec::codecheck::Checker c(a);
  return c.descriptor(word);
}

int Acheck_overlay_code(const ProgramRecord *rec) {
  using namespace cobexec::codecheck;
  if (!rec || rec->kind != 0 || !rec->ovly_buf) return 0;
  CodeArea a{};
  code_area(rec, &a);
  Fault f;
  if (check_overlay(a, rec->ovly_buf, rec->cseg_size[16], &f)) return 0;
  if (Xconfig.listing)
    eprintf("%s: damaged overlay code at offset %u: %s\n", rec->name, f.offset, f.what);
  return 3;
}

namespace {

// The check's view of a loaded program (without the declaratives).
void code_area(const ProgramRecord *rec, cobexec::codecheck::CodeArea *out) {
  cobexec::codecheck::CodeArea &a = *out;
  const int count = rec->cseg_count < 16 ? rec->cseg_count : 16;
  for (int i = 0; i < count; ++i) {
    a.seg[i] = rec->cseg[i];
    a.seg_size[i] = rec->cseg_size[i];
  }
  a.seg_count = rec->cseg_count;
  a.version = rec->version;
  a.large_tables = (rec->cvt.flags & 0x4000) != 0;
  a.has_overlays = rec->ovly_size != 0;
  a.desc = rec->xseg;
  a.desc_size = rec->xseg ? rec->xseg_size : 0;
  a.indirects = rec->indirects;
  a.indirect_count = rec->indirects ? rec->indirect_count : 0;
  a.indirect_code = rec->indirect_code;
  a.std_count = rec->std ? rec->std_count : 0;
  a.std = rec->std;
  a.dseg_size = rec->dseg_size;
  a.dseg_count = rec->dseg_count;
  a.long_size = rec->long_data ? rec->long_data_len : 0;
  a.thread_size = rec->thread_data ? rec->thread_data_size : 0;
  a.flagged_lists = (rec->compat & 0x10) != 0;
  // State, scale and a spare byte, the digits of half the work length and
  // the sign; or the state and a binary float.
  const std::uint32_t digits = static_cast<std::uint32_t>(cobexec::work_length(&rec->cvt)) / 2;
  a.dec_float_size = 4 + digits > 9 ? 4 + digits : 9;
}

}  // namespace
