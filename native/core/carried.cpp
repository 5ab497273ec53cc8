// Values carried across control flow: the choice of the items, and the
// flag clearing of the units that do not keep the slots up to date.
#include "native/core/carried.h"

#include <cstdint>

#include "native/core/codebuf.h"
#include "native/core/decstmt.h"
#include "native/core/jumptable.h"
#include "native/core/scan.h"
#include "native/core/state.h"
#include "native/core/targetops.h"
#include "support/library/internal/opcodes.h"
#include "support/stdlib/internal/endian.h"

using kelmo::load_be16;

namespace native {
namespace {

namespace op = kelmo::op;

CarriedItem g_items[kCarriedSlots];
int g_count = 0;
// No flag can be set where the code is being emitted: cleared just before
// on the only way here.
bool g_clean = true;

bool same(const CarriedItem &a, const CarriedItem &b) {
  return a.type == b.type && a.digits == b.digits && a.scale == b.scale && a.size == b.size && a.at == b.at;
}

std::int32_t flag_disp(int c) { return -16 - 12 * (kKeptSlots + c) + 8; }

// mov dword [ebp + flag], 0
void clear_flag(int c) {
  const std::int32_t d = flag_disp(c);
  std::uint8_t b[11];
  int n = 0;
  b[n++] = 0xC7;
  if (d >= -128 && d <= 127) {
    b[n++] = 0x45;
    b[n++] = static_cast<std::uint8_t>(d);
  } else {
    b[n++] = 0x85;
    for (int i = 0; i < 4; ++i) b[n++] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(d) >> (8 * i));
  }
  for (int i = 0; i < 4; ++i) b[n++] = 0;
  emit_code_held(fmt("mov\tdword [ebp%+d], 0", d).c_str(), n, b);
}

bool reads(int o) {
  return o == op::LdBNum || o == op::LdBNumI || o == op::AddAB || o == op::SubAB || o == op::MultAB ||
         o == op::CmpNumBEqA || o == op::CmpNumBGtA || o == op::CmpNumBLtA;
}

// The item a statement's instruction reads, of a kind the loads take.
bool read_item(const Program &p, std::size_t i, CarriedItem *it) {
  const int o = p.code[i];
  Program::Descriptor d;
  if (!reads(o) || !statement_item(p, o, load_be16(p.code + i + 1), &d) || d.kind != 0 || (d.flags & 1) ||
      d.value < 0 || d.value > 0x7FFFFFF)
    return false;
  if (d.type != 16 && d.type != 18 && d.type != 26 && d.type != 29) return false;
  *it = CarriedItem{d.type, d.digits, d.scale, static_cast<int>(d.size), static_cast<std::int32_t>(d.value)};
  return true;
}

}  // namespace

int carried_plan(const Program &p) {
  g_count = 0;
  g_clean = true;
  if (!(g_ops.flags_a & 0x40)) return 0;
  // Every item the statements read, with how often; an item a statement
  // loads first through a subscript is left out (its slot would send each
  // such load to the general routines).
  struct Seen {
    CarriedItem it;
    int reads = 0;
    bool subscripted = false;
  };
  static Seen seen[256];
  int n = 0;
  bool edits = false;
  for (std::size_t o = 0; o < p.code_size;) {
    const long len = project_length(p.code + o, p.code_size - o, p.version, p.large_tables);
    if (len <= 0) break;
    const std::size_t whole = native_decimal_length(p, o);
    if (!whole) {
      o += static_cast<std::size_t>(len);
      continue;
    }
    int compare = 0;
    edits = edits || !decimal_statement_length(p, o, &compare);
    for (std::size_t i = o; i < o + whole;) {
      const long l = project_length(p.code + i, p.code_size - i, p.version, p.large_tables);
      if (l <= 0) break;
      CarriedItem it;
      if (read_item(p, i, &it)) {
        int k = 0;
        while (k < n && !same(seen[k].it, it)) ++k;
        if (k == n && n < 256) seen[n++] = Seen{it};
        if (k < n) {
          ++seen[k].reads;
          if (i == o && p.code[i] == op::LdBNumI) seen[k].subscripted = true;
        }
      }
      i += static_cast<std::size_t>(l);
    }
    o += whole;
  }
  // The edit marks (no bytes of their own) first, then the most read
  // items (the first read first among equals).
  if (edits) g_items[g_count++] = CarriedItem{kCarriedMarks, 0, 0, 0, 0};
  while (g_count < kCarriedSlots) {
    int best = -1;
    for (int k = 0; k < n; ++k)
      if (seen[k].reads > 0 && !seen[k].subscripted && (best < 0 || seen[k].reads > seen[best].reads)) best = k;
    if (best < 0) break;
    g_items[g_count++] = seen[best].it;
    seen[best].reads = 0;
  }
  return g_count;
}

int carried_count() { return g_count; }
const CarriedItem &carried_item(int c) { return g_items[c]; }

int carried_marks() { return g_count && g_items[0].type == kCarriedMarks ? 0 : -1; }

int carried_index(const CarriedItem &it) {
  for (int c = 0; c < g_count; ++c)
    if (same(g_items[c], it)) return c;
  return -1;
}

bool carried_overlaps(int c, std::int32_t at, int size) {
  const CarriedItem &x = g_items[c];
  return x.at < at + size && at < x.at + x.size;
}

void gen_carried_forget(const Program &p, std::size_t o) {
  if (!g_count) return;
  if (jt_contains(static_cast<std::int64_t>(o))) g_clean = false;
  if (native_decimal_length(p, o)) return;  // (keeps the slots up to date)
  const int code = p.code[o];
  if (code == op::Jmp || code == op::JmpC || code == op::JmpNC || code == op::PerformR || code == op::PerformNR ||
      code == op::ParaEndR || code == op::ParaEndNR) {
    // (Changes no data; where it goes, or what comes back, may set flags.)
    g_clean = false;
    return;
  }
  if (!g_clean) gen_carried_forget_all();
  // (A paragraph PERFORMed, also under the debugger, may set flags before
  // it comes back.)
  if (code == op::PerformDbgR || code == op::PerformDbgNR) g_clean = false;
}

void gen_carried_forget_all() {
  if (!g_count) return;
  list_comment("carried values read from their items again");
  for (int c = 0; c < g_count; ++c) clear_flag(c);
  g_clean = true;
}

void carried_touched() { g_clean = false; }

void gen_carried_prolog() {
  for (int c = 0; c < g_count; ++c) clear_flag(c);
}

}  // namespace native
