// Intermediate-code scanning.
#include "native/core/scan.h"

#include "native/core/jumptable.h"
#include "native/core/program.h"
#include "native/core/state.h"
#include "support/library/internal/opcodes.h"

namespace native {
namespace {

// Fixed lengths of the translator's table by opcode (0: by rule).
struct LengthTable {
  std::uint8_t len[256] = {};
  constexpr LengthTable() {
    auto set = [this](std::initializer_list<int> ops, int n) {
      for (int o : ops) len[o] = static_cast<std::uint8_t>(n);
    };
    auto range = [this](int a, int b, int n) {
      for (int o = a; o <= b; ++o) len[o] = static_cast<std::uint8_t>(n);
    };
    set({0, 19, 27, 48, 179, 180}, 1);
    set({4, 6, 8, 9, 12, 13, 14, 16, 17, 21, 24, 28, 29, 31, 32, 34, 47, 49, 50, 51, 53, 55, 56, 58, 59, 60, 62,
         64, 66, 69, 72, 73, 75, 76, 77, 80, 82, 84, 88, 89, 91, 92, 96, 98, 100, 108, 109, 110, 113, 118, 119,
         124, 178, 181, 183, 184, 206, 218, 219, 222, 223},
        3);
    range(40, 45, 3);
    range(102, 106, 3);
    range(146, 149, 3);
    set({1, 3, 20, 25, 33, 54, 57, 71, 74, 95, 121, 122, 123, 155, 186, 189, 192, 193, 211, 216, 217, 220, 221}, 4);
    range(162, 165, 4);
    set({2, 10, 22, 23, 26, 35, 36, 37, 61, 63, 67, 68, 70, 78, 79, 85, 86, 87, 90, 101, 107, 111, 112, 114, 115,
         141, 142, 143, 166, 167, 168, 182, 185, 187, 190, 194, 196, 209},
        5);
    range(130, 134, 5);
    range(156, 160, 5);
    range(172, 175, 5);
    range(200, 205, 5);
    set({5, 46, 81, 83, 97, 99, 116, 125, 128, 135, 136, 137, 150, 151, 176, 177, 188, 191, 210, 212, 213, 215}, 6);
    set({7, 11, 30, 117, 127, 129, 138, 139, 140, 144, 145, 153, 154, 161, 169, 170, 195, 197, 198, 199, 207, 208},
        7);
    set({171}, 8);
    set({18}, 9);
    set({214}, 15);
  }
};
constexpr LengthTable kTable;

struct ExtTable {
  // Plain and wide lengths; 0 for a rule.
  std::uint8_t plain[128] = {}, wide[128] = {};
  constexpr ExtTable() {
    auto set = [this](std::initializer_list<int> s, int p, int w) {
      for (int k : s) plain[k] = static_cast<std::uint8_t>(p), wide[k] = static_cast<std::uint8_t>(w);
    };
    set({4, 6, 7, 8, 10, 11, 12, 14, 15, 18, 20, 22, 24, 25, 26, 27, 28, 34, 35, 36, 37, 38, 48, 49, 50, 52, 53,
         54, 55, 56, 65, 66, 67, 68, 69, 72, 75, 80, 81, 83, 84, 85, 86, 90, 91, 94, 95, 103, 110, 112, 113, 114,
         115, 116, 117, 118, 119, 126, 127},
        2, 2);
    set({39, 40, 41, 122}, 3, 3);
    set({1, 3, 5, 73, 74, 88, 125}, 4, 4);
    set({0, 2, 76, 99, 101, 120, 121}, 5, 5);
    set({98}, 6, 6);
    set({13, 16, 17, 19, 23, 30, 31, 33, 43, 44, 45, 46, 47, 51, 60, 62, 63, 64, 71, 77, 78, 92, 93, 104, 105,
         106, 107, 108, 109, 111, 123, 124},
        3, 4);
    set({9, 32, 70, 97, 100, 102}, 4, 5);
    set({61, 79, 96}, 5, 6);
    set({29}, 7, 8);
  }
};
constexpr ExtTable kExtTable;

struct Ext2Table {
  std::uint8_t plain[128] = {}, wide[128] = {};
  constexpr Ext2Table() {
    auto set = [this](std::initializer_list<int> s, int p, int w) {
      for (int k : s) plain[k] = static_cast<std::uint8_t>(p), wide[k] = static_cast<std::uint8_t>(w);
    };
    set({1, 2, 3, 4, 6, 7, 8, 10, 12, 14, 15, 16, 17, 20, 21, 22, 26, 27, 28, 29, 30, 31, 32, 36, 37, 38, 40, 41,
         42, 43, 45, 46, 47, 48, 49, 50, 51, 52, 55, 56, 58, 59, 62, 64, 65, 68, 69, 70, 71, 72, 73, 74, 75, 76,
         77, 78, 79, 80, 81, 82, 83, 86, 95, 96, 97, 98, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110,
         111, 112, 113, 114, 115},
        3, 4);
    set({9, 23, 24, 33, 34, 53, 57, 61, 84, 85, 88}, 4, 5);
    set({5, 19, 25, 39, 60, 63, 91}, 5, 6);
    set({92}, 6, 7);
    set({11, 18, 67, 93}, 7, 8);
    set({35}, 19, 20);
  }
};
constexpr Ext2Table kExt2Table;

// Reads byte i of the instruction, or marks it past the end.
struct Bytes {
  const std::uint8_t *b;
  std::size_t avail;
  bool past = false;
  int operator[](std::size_t i) {
    if (i >= avail) {
      past = true;
      return 0;
    }
    return b[i];
  }
};

long ext_length(Bytes &b, int version, bool entry3, bool *unhandled) {
  int s = b[1];
  int k = s & 127;
  bool wide = s & 128;
  if (kExtTable.plain[k]) return wide ? kExtTable.wide[k] : kExtTable.plain[k];
  switch (k) {
    case 21: case 57: case 58: case 59:
      if (!wide) return (b[3] & 0x80) ? 9 : 7;
      return (b[4] & 0x80) ? 10 : 8;
    case 87: return version < 80 ? 6 : 8;
    case 82: case 89: {
      long kk = b[5];
      long p = kk != 0 ? 3 * kk + 7 : 9;
      bool three = version >= 81 || entry3;
      if (!(b[2] & 0x04)) {
        long m = b[p + 1];
        p += three ? 3 * m + 1 : 2 * m + 1;
      }
      if (b[2] & 0x08) return p + 1;
      long j = b[p + 1];
      return (version > 80 || entry3) ? 3 * j + p + 2 : 2 * j + p + 2;
    }
    default:
      *unhandled = true;
      return 2;
  }
}

long ext2_length(Bytes &b, int version, bool *unhandled) {
  int s = b[1];
  int k = s & 127;
  bool wide = s & 128;
  if (kExt2Table.plain[k]) return wide ? kExt2Table.wide[k] : kExt2Table.plain[k];
  switch (k) {
    case 13:
      if (version >= 52) return wide ? 7 : 6;
      if (version >= 50) return wide ? 6 : 5;
      return wide ? 4 : 3;
    case 44:
      if (version < 51) return wide ? 4 : 3;
      return wide ? 10 : 9;
    case 87: return 4L * b[2] + 4;
    case 89: case 90: return wide ? (b[4] & ~1) + 5 : (b[3] & ~1) + 4;
    case 54: {
      int t = b[2];
      switch (t) {
        case 1: return 3;
        case 2: case 4: return 6;
        case 3: case 5: return 7;
        case 10: case 11: return 5;
        case 6: case 7: {
          long q = (t == 6 ? 5 : 6) + 4;
          if (b[t == 6 ? 6 : 7] < 5) q -= 3;
          long len = q + 5;
          if (b[q + 1] < 5) len -= 3;
          return len;
        }
        case 8: case 9: {
          int f = b[t == 8 ? 6 : 7];
          long base = (t == 8 ? 7 : 8) + ((f & 0x10) ? 1 : 0);
          return (f & 0x20) ? base + 3 : base + 1;
        }
        default: *unhandled = true; return 2;
      }
    }
    default:
      *unhandled = true;
      return 2;
  }
}

}  // namespace

long table_length(const std::uint8_t *code, std::size_t avail, int version, bool large_tables, bool entry3,
                  bool *unhandled) {
  *unhandled = false;
  Bytes b{code, avail};
  int op = b[0];
  long len;
  if (kTable.len[op]) {
    len = kTable.len[op];
  } else {
    switch (op) {
      case 15: len = b[3] != 0 ? 10 : 6; break;
      case 39: case 120: len = b[1] + 1; break;
      case 52: {
        int v = b[3];
        len = (v == 10 || v == 52 || v == 86) ? 6 : (v == 56 || v == 60) ? 5 : 4;
        break;
      }
      case 65: len = large_tables ? 5 : 3; break;
      case 93: len = (b[6] & 0x80) ? 9 : 7; break;
      case 94: len = ext_length(b, version, entry3, unhandled); break;
      case 126: len = ext2_length(b, version, unhandled); break;
      default: *unhandled = true; len = 3; break;
    }
  }
  if (b.past || static_cast<std::size_t>(len) > avail) return -1;
  return len;
}

long project_ext_operands(int opcode, const std::uint8_t *sub, std::size_t avail, int version) {
  struct Sub {
    int code;
    const char *ops;
  };
  static constexpr Sub kExt[] = {
#define EXT_OP(code, name, operands) {code, operands},
#define EXT2_OP(code, name, operands)
#include "support/library/internal/extops.def"
#undef EXT_OP
#undef EXT2_OP
  };
  static constexpr Sub kExt2[] = {
#define EXT_OP(code, name, operands)
#define EXT2_OP(code, name, operands) {code, operands},
#include "support/library/internal/extops.def"
#undef EXT_OP
#undef EXT2_OP
  };
  if (avail < 1) return -1;
  int s = sub[0];
  int k = s & 127;
  bool wide = s & 128;
  const char *ops;
  if (opcode == 94) {
    ops = kExt[k].ops;
  } else {
    if (k < 1 || k > static_cast<int>(sizeof kExt2 / sizeof kExt2[0])) return -1;
    ops = kExt2[k - 1].ops;
  }
  long n = 0;  // bytes after the sub-opcode byte
  for (const char *p = ops; *p; ++p) {
    switch (*p) {
      case 'o': case 'v': case 's': case 'i': n += wide ? 2 : 1; break;
      case 'b': n += 1; break;
      case 'w': case 'O': case 'S': case 'I': case 'A': case 'W': n += 2; break;
      case 'T': n += 4; break;
      case 'Y': if (version >= 52) n += 1; break;
      case 'Z': if (version >= 51) n += 6; break;
      case 'L': n += version >= 80 ? 4 : 2; break;
      case 'R':  // a count byte, then (count & ~1) bytes of pairs
        if (static_cast<std::size_t>(n) + 1 >= avail) return -1;
        n += 1 + (sub[1 + n] & ~1);
        break;
      case 'H':
        if (static_cast<std::size_t>(n) + 2 >= avail) return -1;
        n += (sub[1 + n] & 0x80) ? 6 : 4;
        break;
      default: return -1;  // layouts the walk cannot follow here
    }
  }
  return n;
}

long project_length(const std::uint8_t *code, std::size_t avail, int version, bool large_tables) {
  if (avail == 0) return -1;
  if (code[0] == 94 || code[0] == 126) {
    long more = project_ext_operands(code[0], code + 1, avail - 1, version);
    if (more < 0 || static_cast<std::size_t>(2 + more) > avail) return -1;
    return 2 + more;
  }
  return kelmo::op::instruction_length(code, avail, large_tables);
}

void index_state_after(const std::uint8_t *b) {
  static constexpr std::uint8_t kNone = 0, kIndex = 1, kBoth = 2, kUnknown = 3;
  struct EffectTable {
    std::uint8_t e[256];
    constexpr EffectTable() : e() {
      for (auto &x : e) x = kUnknown;
      for (int o : {0, 1, 3, 6, 9, 10, 13, 19, 24, 27, 28, 29, 31, 32, 34, 36, 37, 39, 41, 44, 47, 48, 52, 54, 56,
                    58, 60, 62, 64, 65, 66, 67, 69, 81, 83, 86, 93, 95, 97, 99, 103, 105, 109, 111, 112, 113, 114,
                    115, 116, 118, 120, 127, 128, 129, 131, 134, 146, 147, 148, 149, 169, 170, 208, 218, 219, 222,
                    223})
        e[o] = kNone;
      for (int o = 172; o <= 180; ++o) e[o] = kNone;
      for (int o = 186; o <= 205; ++o) e[o] = kNone;
      for (int o : {4, 8, 12, 14, 15, 16, 17, 20, 21, 22, 25, 26, 30, 33, 40, 42, 43, 45, 46, 49, 50, 51, 53, 55,
                    57, 59, 61, 68, 70, 71, 72, 73, 74, 75, 76, 77, 79, 80, 82, 84, 85, 88, 89, 91, 92, 96, 98, 100,
                    101, 102, 104, 106, 108, 110, 119, 121, 122, 123, 124, 155, 162, 163, 164, 165, 181, 183, 184,
                    206, 207, 211, 214, 215, 216, 217, 220, 221})
        e[o] = kIndex;
      for (int o : {2, 5, 7, 11, 18, 23, 35, 63, 78, 87, 90, 94, 107, 117, 125, 130, 132, 133, 150, 151, 153, 154,
                    156, 157, 158, 159, 160, 161, 166, 167, 168, 171, 182, 185, 209, 210, 212, 213})
        e[o] = kBoth;
      for (int o = 135; o <= 145; ++o) e[o] = kBoth;
    }
  };
  static constexpr EffectTable kEffects;
  int op = b[0];
  std::uint8_t effect = kEffects.e[op];
  if (op == 126) effect = (b[1] == 67 || b[1] == 19) ? kIndex : kBoth;
  if (effect == kIndex || effect == kBoth) g_state.index.live = 0, g_state.index.align = 0;
  if (effect == kBoth) g_state.index2.live = 0, g_state.index2.align = 0;
}

int value_needed(int which, std::size_t offset, const Program &p) {
  if (g_settings.zn) return 1;
  std::size_t o = offset;
  while (o < p.code_size) {
    const std::uint8_t *b = p.code + o;
    if (jt_contains(static_cast<std::int64_t>(o))) return 0;
    int op = b[0];
    switch (op) {
      case 24: case 60: case 62: case 105: return 0;
      case 39: case 67: case 99: case 114: case 116: case 128: case 129: case 170: case 189: case 190: case 191:
      case 193:
        if (which == 2) return 0;
        break;
      case 81: case 83: case 86: case 97: case 111: case 120: case 127: case 169: case 186: case 187: case 188:
      case 192:
        if (which == 1) return 0;
        break;
      case 179: if (which == 1) return 1; break;
      case 180: if (which == 2) return 1; break;
      case 208:
        if (o + 2 < p.code_size && ((b[1] << 8) | b[2]) + 1 == which) return 0;
        break;
      case 1: case 3:
        if (o + 3 < p.code_size && b[3] + 1 == which) return 1;
        break;
      default: break;
    }
    long len = project_length(b, p.code_size - o, p.version, p.large_tables);
    if (len <= 0) break;
    o += static_cast<std::size_t>(len);
  }
  // The end of the code without a decision: the value is not read again.
  return 0;
}

}  // namespace native
