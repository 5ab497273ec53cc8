// The jump table and its pre-pass.
#include "native/core/jumptable.h"

#include <map>
#include <set>
#include <utility>
#include <vector>

#include "native/core/codebuf.h"
#include "native/core/fail.h"
#include "native/core/gen.h"
#include "native/core/program.h"
#include "native/core/scan.h"
#include "native/core/state.h"
#include "native/core/targetops.h"
#include "support/stdlib/internal/endian.h"

using kelmo::load_be16;
using kelmo::load_be32;

namespace native {
namespace {

// Keeps one entry for each place that generated code can reach, keyed by p-code offset or label,
// with the native offsets it ends up at. jt_build walks the instructions ahead of translation,
// checks their targets and enters them; jt_place_entry and the setters fill in the offsets as code
// is emitted, and until then an offset stays -1. The functions share one global table, so jt_free
// has to empty it before a new program is built. The set of forced near branches is separate and
// has its own clear.
struct Entry {
  std::int64_t native = -1;
  std::int64_t prolog = -1;
  int perform = 0;
  // How the code reaches it: the relative jumps of the pre-pass (their
  // offsets), and whether anything else does (a paragraph, an entry, a
  // PERFORM, or a place the translation added).
  std::vector<std::int64_t> jumps;
  bool other = false;
};

// Keyed by the key itself: p-code offsets, routine labels above the code,
// negative local labels.
std::map<std::int64_t, Entry> g_table;


// The code address of the paragraph-table entry at word index n.
std::int64_t para_address(const Program &p, std::size_t n) {
  // An index counts 16-bit words: n = 5 reads the address from bytes 10 to 13, and para_number
  // reads the word after it, bytes 14 and 15.
  if (2 * n + 4 > p.desc_bytes) corrupted();
  return load_be32(p.desc + 2 * n);
}
int para_number(const Program &p, std::size_t n) {
  if (2 * n + 6 > p.desc_bytes) corrupted();
  return load_be16(p.desc + 2 * n + 4);
}
void set_para_flag(Program &p, int number, std::uint8_t bits) {
  if (number < 0 || static_cast<std::size_t>(number) >= p.para_flags.size()) corrupted();
  // The bits are ORed in, so a paragraph that is both performed and an entry keeps both marks,
  // whichever is found first.
  p.para_flags[number] |= bits;
}
// A target must start an instruction of this program.
std::int64_t code_target(const Program &p, std::int64_t t) {
  // The range test comes first because t then indexes starts.
  if (t < 0 || static_cast<std::size_t>(t) >= p.code_size || !p.starts[t]) corrupted();
  return t;
}

}  // namespace

std::int64_t jt_add_entry(std::int64_t key, int perform) {
  auto [it, added] = g_table.try_emplace(key);
  // A new entry takes perform as given. An existing one can only be raised to 1, so a later plain
  // reference does not cancel a PERFORM target.
  if (added) it->second.perform = perform;
  else if (perform == 1) it->second.perform = 1;
  it->second.other = true;
  return key;
}
bool jt_jump_sources(std::int64_t key, std::vector<std::int64_t> *sources) {
  auto it = g_table.find(key);
  // One reference of another kind makes the list of jumps incomplete, so the answer is false and
  // sources is left as it was.
  if (it == g_table.end() || it->second.other || it->second.perform) return false;
  *sources = it->second.jumps;
  return true;
}
bool jt_contains(std::int64_t key) { return g_table.count(key) != 0; }
std::int64_t jt_native_offset(std::int64_t key) {
  auto it = g_table.find(key);
  return it == g_table.end() ? -1 : it->second.native;
}
std::int64_t jt_prolog_offset(std::int64_t key) {
  auto it = g_table.find(key);
  return it == g_table.end() ? -1 : it->second.prolog;
}
bool jt_is_perform_target(std::int64_t key) {
  auto it = g_table.find(key);
  return it != g_table.end() && it->second.perform;
}
// Indexing the map creates a missing entry, so a key need not have been added before.
void jt_set_native(std::int64_t key, std::int64_t offset) { g_table[key].native = offset; }
void jt_set_prolog(std::int64_t key, std::int64_t offset) { g_table[key].prolog = offset; }
void jt_define_label(std::int64_t label) {
  g_table[label].native = g_code.position;
  // Local labels are negative keys; the listing shows them as positive numbers.
  list_label(static_cast<long>(-label));
}
void jt_free() { g_table.clear(); }

namespace {
std::set<std::pair<std::int64_t, std::int64_t>> g_force_near;
}
void jt_force_near_add(std::int64_t pcode_offset, std::int64_t target) { g_force_near.insert({pcode_offset, target}); }
bool jt_force_near(std::int64_t pcode_offset, std::int64_t target) {
  return g_force_near.count({pcode_offset, target}) != 0;
}
void jt_force_near_clear() { g_force_near.clear(); }

void jt_build(Program &p) {
  jt_add_entry(0, 0);
  p.debug = false;
  std::size_t o = 0;
  while (o < p.code_size) {
    const std::uint8_t *b = p.code + o;
    long len = project_length(b, p.code_size - o, p.version, p.large_tables);
    if (len <= 0) corrupted();
    // Reads an operand word at byte offset at of the instruction, refusing one that would run past
    // the instruction's own length.
    auto w = [&](int at) -> std::size_t {
      if (static_cast<long>(at + 2) > len) corrupted();
      return load_be16(b + at);
    };
    switch (b[0]) {
      case 9: {
        std::size_t n = w(1);
        // Entry 0 of the address table is unused, so an index of 0 is refused like one past the
        // end.
        if (n < 1 || n >= p.indirect_values.size()) corrupted();
        jt_add_entry(code_target(p, p.indirect_values[n]), 0);
        break;
      }
      case 118: case 32: case 28: case 29: {
        // The signed displacement counts from three bytes after the opcode: at offset 100 the word
        // FFF6 (-10) gives target 93.
        const std::int64_t t = code_target(p, static_cast<std::int64_t>(o) + static_cast<std::int16_t>(w(1)) + 3);
        // Goes round jt_add_entry on purpose of the data: other stays false, so jt_jump_sources
        // can still answer with these offsets.
        g_table.try_emplace(t).first->second.jumps.push_back(static_cast<std::int64_t>(o));
        break;
      }
      case 178: jt_add_entry(code_target(p, para_address(p, w(1))), 0); break;
      case 37:
        jt_add_entry(code_target(p, para_address(p, w(3))), 0);
        g_alter_flag = true;
        break;
      case 56: case 58: case 41: case 44: {
        std::size_t n = w(1);
        jt_add_entry(code_target(p, para_address(p, n)), 1);
        set_para_flag(p, para_number(p, n), 1);
        break;
      }
      case 94: case 126:
        if ((b[0] == 94 && (b[1] & 127) == 29) || (b[0] == 126 && (b[1] & 127) == 93)) {
          // The top bit of the sub-opcode byte moves both operand words, the count and the table
          // index, one byte further on.
          bool wide = b[1] & 128;
          std::size_t c = w(wide ? 4 : 3), t = w(wide ? 6 : 5);
          // This list holds bare four-byte addresses, two words each, so entry k is at word t + 2
          // * k.
          for (std::size_t k = 0; k < c; ++k) jt_add_entry(code_target(p, para_address(p, t + 2 * k)), 0);
        }
        break;
      case 24: case 62: p.perform_mode = 1; break;
      case 60: case 105: p.perform_mode = 2; break;
      case 27: case 48: p.debug = true; break;
      case 38: case 113:
        fail(2, "Segmentation not supported in native mode - recompile without '-Zg'\n");
      default: break;
    }
    o += static_cast<std::size_t>(len);
  }
  for (std::uint16_t n : p.entry_paragraphs) {
    // Sets two bits, of which the PERFORM cases above set only the lower.
    set_para_flag(p, para_number(p, n), 3);
    std::int64_t a = code_target(p, para_address(p, n));
    jt_add_entry(a, 0);
    write_paragraph_patch(n, a, 0);
  }
  if (p.version >= 52 && p.entry_table) {
    auto be16 = [&](std::size_t at) -> std::size_t {
      if (at + 2 > p.entry_table_bytes) corrupted();
      return load_be16(p.entry_table + at);
    };
    std::size_t n = be16(0);
    // The count follows n leading words and is stored less one. With n = 3 it is at byte 8, a
    // stored 0 means one entry, and the entries start at byte 10.
    std::size_t count = be16(2 * n + 2) + 1;
    std::size_t at = 2 * n + 4;
    for (std::size_t e = 0; e < count; ++e) {
      if (at >= p.entry_table_bytes) corrupted();
      std::size_t l = p.entry_table[at];
      // An entry is a length byte, that many bytes, a four-byte address, a count byte k and k
      // words. At 10 with length 5 the address is at 16 and k at 20; with k = 2 the next entry
      // starts at 25.
      std::size_t addr_at = at + 1 + l;
      if (addr_at + 5 > p.entry_table_bytes) corrupted();
      std::int64_t a = code_target(p, load_be32(p.entry_table + addr_at));
      jt_add_entry(a, 0);
      write_entry_patch(static_cast<std::int64_t>(addr_at), a);
      std::size_t k = p.entry_table[addr_at + 4];
      at = addr_at + 5 + 2 * k;
    }
  }
}

void jt_place_entry(Program &p, std::int64_t key, int no_prolog) {
  auto it = g_table.find(key);
  if (it == g_table.end()) return;
  if (!it->second.perform) {
    reset_state();
    it->second.native = g_code.position;
    return;
  }
  // Without a prolog both offsets are the same place, so a lookup of either finds the code.
  if (no_prolog) {
    it->second.prolog = g_code.position;
    reset_state();
    it->second.native = g_code.position;
    return;
  }
  list_comment("Paragraph/Section PERFORM prolog");
  // Code running in from above branches over the prolog to the native offset, since only a PERFORM
  // may execute the push. A PERFORM enters at the prolog offset and runs on into the paragraph.
  g_ops.branch(0, 1, key, key, 1);
  reset_state();
  g_table[key].prolog = g_code.position;
  gen_perform_push(p);
  reset_state();
  g_table[key].native = g_code.position;
}

std::vector<std::int64_t> jt_entry_paragraph_offsets(const Program &p) {
  std::vector<std::int64_t> out;
  // The result keeps the order of entry_paragraphs, with -1 for one that has not been placed.
  for (std::uint16_t n : p.entry_paragraphs) out.push_back(jt_native_offset(code_target(p, para_address(p, n))));
  return out;
}

}  // namespace native
