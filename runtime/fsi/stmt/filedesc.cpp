// The current file of the running program: selecting it by number, its
// descriptor fields by object version, and the process tables of handles,
// key maps and open names.
#include "runtime/fsi/stmt/filedesc.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <map>

#include <vector>

#include "cobexec/fsi.h"
#include "kelmo/config.h"
#include "kelmo/statusw.h"
#include "runtime/internal/extbytes.h"
#include "runtime/internal/filestmt.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/numops.h"
#include "runtime/internal/program.h"
#include "runtime/interp/opdecode.h"

unsigned char *file_ptr = nullptr;
unsigned char *Aext_file = nullptr;
long A_cerrno = 0;
char *ACrecord = nullptr;
int ACrecsize = 0;
int ACnumkeys = 0;
int AIOFlushCount = 20;
int suppress_file_errors = 0;
char last_err[3] = "00";
uint16_t io_params = 0;
uint16_t Ahandler_io_params = 0;
int AisDoingFileUpdate = 0;

namespace cobexec::files {
// The generation of the tables of places Aload_file keeps (below): it moves
// at every load, free or cancel of a program.
uint64_t description_generation();

namespace desc {

uint32_t record_offset(const unsigned char *d, int version) {
  return be16(d, 2) | (version >= 60 ? uint32_t{be16(d, 40)} << 16 : uint32_t{d[22]} << 16);
}
uint16_t padding(const unsigned char *d, int version) { return version >= 20 ? be16(d, 32) : 0; }
int compression(const unsigned char *d, int version) {
  if (version < 6) return (d[13] & 0x40) ? 1 : 0;
  return d[25];
}
bool messages_use_assign(int version) { return version < 20; }

size_t length(const unsigned char *d, size_t avail, int version, size_t extra) {
  size_t len;
  if (version < 6) {
    // No length field: each organisation has its fixed size, an indexed
    // file 4 bytes more per key.
    if (avail < 14) return 0;
    switch ((d[13] >> 2) & 3) {
      case 1: len = extra + 40; break;
      case 2: len = extra + 32; break;
      case 3:
        if (avail < extra + 22) return 0;
        len = extra + 22 + 4u * be16(d, extra + 20);
        break;
      default: return 0;
    }
  } else {
    if (avail < 28) return 0;
    len = be16(d, 26);
    if (len < std::max<size_t>(extra + 20, 28)) return 0;
  }
  return len <= avail ? len : 0;
}

namespace {
// Offsets of a slot's low byte and, from version 62 on, its high byte.
void slot_bytes(size_t extra, Slot which, size_t *low, size_t *high) {
  switch (which) {
    case Slot::kMisc: *low = 23, *high = 46; break;
    case Slot::kKeymap: *low = 24, *high = 47; break;
    case Slot::kOpenName: *low = 37, *high = 48; break;
    case Slot::kLinage: *low = extra + 21, *high = extra + 22; break;
  }
}
}  // namespace

unsigned slot(const unsigned char *st, int version, size_t extra, Slot which) {
  if (which == Slot::kOpenName && messages_use_assign(version)) return 0;
  size_t low = 0, high = 0;
  slot_bytes(extra, which, &low, &high);
  return st[low] | (version >= 62 ? unsigned{st[high]} << 8 : 0);
}

bool set_slot(unsigned char *st, int version, size_t extra, Slot which, unsigned v) {
  if (which == Slot::kOpenName && messages_use_assign(version)) return v == 0;
  if (v > (version >= 62 ? 0xFFFFu : 0xFFu)) return false;
  size_t low = 0, high = 0;
  slot_bytes(extra, which, &low, &high);
  st[low] = static_cast<unsigned char>(v);
  if (version >= 62) st[high] = static_cast<unsigned char>(v >> 8);
  return true;
}

}  // namespace desc

namespace {

// The descriptions of p's table in order, as Aload_file walks it; each(d)
// for every one the table holds whole.
template <typename Each>
void each_description(const ProgramRecord *p, Each each) {
  if (!p || !p->files) return;
  const size_t extra = desc::extra(p->version);
  uint64_t at = 0;
  for (int i = 0; i < p->file_count && at < p->files_size; ++i) {
    const size_t len = desc::length(p->files + at, static_cast<size_t>(p->files_size - at), p->version, extra);
    if (!len) return;
    each(p->files + at);
    at += len;
  }
}

}  // namespace

const char *check_descriptions(const ProgramRecord *p) {
  const char *why = nullptr;
  each_description(p, [&](const unsigned char *d) {
    // An EXTERNAL file's record follows its shared state, which the run
    // makes to the file's size.
    if (why || (d[12] & 0x80)) return;
    const int v = p->version;
    const uint32_t off = desc::record_offset(d, v);
    const uint64_t size = desc::max_size(d, v);
    uint64_t at, room;
    if (v >= 73) {
      // The offset is one 32-bit number into the single data segment.
      at = off;
      room = p->dseg_total;
    } else {
      const uint32_t seg = off >> 16;
      if (seg >= p->dseg_count) {
        why = "file record area in no data segment";
        return;
      }
      // The segments lie back to back: a record may run into the next.
      at = off & 0xFFFFu;
      room = 0;
      for (uint32_t s = seg; s < p->dseg_count; ++s) room += p->dseg_size[s];
    }
    if (at > room || size > room - at) why = "file record area outside the data";
  });
  return why;
}

DescriptionOperands operands(const ProgramRecord *p) {
  DescriptionOperands out;
  each_description(p, [&](const unsigned char *d) {
    const int v = p->version;
    const auto item = [&](uint16_t w) {
      if (w) out.items.push_back(w);
    };
    item(be16(d, 0));
    item(be16(d, 4));
    item(desc::depending(d, v));
    const int organisation = (d[13] >> 2) & 3;
    if (organisation == kSequential) item(desc::padding(d, v));
    if (organisation == kRelative) item(be16(d + desc::extra(v), 24));
    for (const uint16_t w : {desc::codeset_out(d, v), desc::codeset_in(d, v)})
      if (w) out.tables.push_back(w);
  });
  return out;
}

std::vector<uint16_t> declaratives(const ProgramRecord *p) {
  std::vector<uint16_t> out;
  each_description(p, [&](const unsigned char *d) {
    if (const uint16_t w = be16(d, 10)) out.push_back(w);
  });
  // Objects before version 24 have no information block: the loader makes
  // one of the extra segment's last bytes, whose words are no paragraphs.
  if (p && p->version >= 24) {
    // Information-block words: the USE declaratives of INPUT, OUTPUT, I-O
    // and EXTEND; word 50 is the transaction-error declarative of the
    // programs that perform it on a transaction error (later ones name their
    // event-status item there).
    for (size_t at : {26, 28, 30, 32, 50})
      if (at != 50 || p->version <= 51)
        if (const uint16_t w = be16(p->info, at)) out.push_back(w);
  }
  return out;
}

bool select_file(int n) {
  if (n != -1 && n != 0xFFFF) Aload_file(n);
  if (file_ptr) return true;
  // No such file in the program: a permanent error, with no FILE STATUS
  // item to receive it.
  memcpy(last_err, "30", 3);
  Arca.condition = 0;
  return false;
}

namespace {

int current = -1;  // number of the current file, -1 none
// Slots are 1-based in the descriptor; 0 is none.
std::vector<void *> handles;
std::vector<std::vector<int32_t>> keymaps;
std::vector<bool> keymap_used;
std::vector<std::string> names;
std::vector<bool> name_used;

uint32_t slot32(size_t off) {
  uint32_t v;
  memcpy(&v, Aext_file + off, 4);
  return v;
}
void set_slot32(size_t off, uint32_t v) { memcpy(Aext_file + off, &v, 4); }
template <typename T, typename Used>
int take_slot(std::vector<T> &table, Used &used) {
  try {
    for (size_t i = 0; i < used.size(); ++i)
      if (!used[i]) {
        used[i] = true;
        return static_cast<int>(i) + 1;
      }
    table.emplace_back();
    used.push_back(true);
    return static_cast<int>(table.size());
  } catch (...) {
    *Astdlib_f_errno() = 14;
    return 0;
  }
}

std::vector<bool> handle_used;
// Beside each file handle: its organisation and the name it was opened
// under, so that the shut-down can close what no program closed (by then
// the programs and their descriptors are gone). Lock-name entries keep 0.
struct HandleInfo {
  int org = 0;
  std::string name;
};
std::vector<HandleInfo> handle_info;

void forget_handle_info(uint32_t s) {
  if (s && s <= handle_info.size()) handle_info[s - 1] = HandleInfo{};
}

}  // namespace


int file_number() { return current; }
uint16_t padding_operand() { return desc::padding(file_ptr, object_version()); }
int compression() { return desc::compression(file_ptr, object_version()); }
unsigned slot(desc::Slot which) {
  return desc::slot(Aext_file, object_version(), desc::extra(object_version()), which);
}
unsigned char *runtime_flags() {
  if (object_version() >= 20) return Aext_file + 36;
  static std::map<const unsigned char *, unsigned char> kept;
  static unsigned char scratch;
  try {
    return &kept[Aext_file];
  } catch (...) {
    scratch = 0;  // no memory: the flags of this statement alone
    return &scratch;
  }
}
bool set_slot(desc::Slot which, unsigned v) {
  if (desc::set_slot(Aext_file, object_version(), desc::extra(object_version()), which, v)) return true;
  *Astdlib_f_errno() = 14;
  return false;
}

int record_kind(bool *strip) {
  const int kind = file_ptr[13] & 3;
  const bool variable = file_ptr[12] & 2;
  *strip = false;
  if (variable && kind == 0) return -2;
  if (!variable && kind == 0) return -1;
  if (!variable && kind == 2) {
    *strip = true;
    return -4;
  }
  // The setting is looked up only where it decides: this runs per record.
  *strip = (!variable && kind == 3) || ACGetValueBool("STRIP_TRAILING_SPACES", 0) != 0;
  return -3;
}

uint16_t relative_key() { return be16(org_part(), 24); }


int64_t length_operand() {
  if (object_version() >= 60) return record_number(opB);
  return Arca.regA;
}

namespace {
uint32_t read_length = 0;
}
uint32_t last_read_length() { return read_length; }
void set_last_read_length(uint32_t length) { read_length = length; }

namespace {
// The record area of the description last asked, for the same program, data
// segment and generation (a statement asks up to three times). Objects of
// version 73 and later only: their area is the one data segment's base plus
// the offset; older ones find theirs through the segment table each time.
const unsigned char *g_area_desc = nullptr;
const InterpProgram *g_area_program = nullptr;
const unsigned char *g_area_base = nullptr;
uint64_t g_area_generation = 0;
unsigned char *g_area = nullptr;
}  // namespace

[[gnu::noinline]] unsigned char *find_record_area(const InterpProgram *pg) {
  const uint32_t off = desc::record_offset(file_ptr, object_version());
  unsigned char *area = extops::segment_address(static_cast<int>(off >> 16), static_cast<uint16_t>(off));
  const unsigned char *base = pg && pg->version >= 73 && pg->dseg ? pg->dseg[0] : nullptr;
  // Kept only where the base names it (no hit otherwise).
  g_area_desc = base ? file_ptr : nullptr;
  g_area_program = pg;
  g_area_base = base;
  g_area_generation = description_generation();
  g_area = area;
  return area;
}

unsigned char *record_area() {
  if (Aext_file != file_ptr) return Aext_file + kExternalState;
  const InterpProgram *pg = Ainterp;
  if (file_ptr == g_area_desc && pg == g_area_program && g_area_generation == description_generation() &&
      pg->dseg[0] == g_area_base)
    return g_area;
  return find_record_area(pg);
}

unsigned char *item(uint16_t operand, int64_t *size) {
  *size = 0;
  if (!operand) return nullptr;
  // The common items (FILE STATUS, a RELATIVE KEY: text or display digits
  // of segment 0) take the decoder's short way in line, every other the
  // full decode; both give the same address and size.
  OperandRecord r;
  if (!inline_text_decode(&r, operand) && !inline_numeric_decode(&r, operand)) {
    r = OperandRecord{};
    extops::load_into(&r, operand);
  }
  *size = r.size;
  return r.address;
}

std::string assign_name() {
  int64_t n;
  const unsigned char *p = item(be16(file_ptr, 0), &n);
  if (!p || n <= 0) return {};
  int64_t b = 0;
  while (b < n && (p[b] == ' ' || p[b] == 0)) ++b;
  int64_t e = n;
  while (e > b && (p[e - 1] == ' ' || p[e - 1] == 0)) --e;
  return std::string(reinterpret_cast<const char *>(p + b), static_cast<size_t>(e - b));
}

namespace {
// A signed 18-digit big-endian binary work item over buffer.
void binary_work(OperandRecord *r, unsigned char *buffer) {
  *r = OperandRecord{};
  r->address = buffer;
  r->size = 8;
  r->type = OP_NBS;
  r->digits = 18;
  r->scale = 0;
  r->sign = 11;
}
}  // namespace

bool item_number(uint16_t operand, int64_t *value) {
  *value = 0;
  if (!operand) return false;
  // (A RELATIVE KEY of display digits in segment 0 by the decoder's short
  // way in line, which decodes it as the full decode does.)
  OperandRecord source{};
  if (!inline_numeric_decode(&source, operand)) extops::load_into(&source, operand);
  *value = record_number(source);
  return true;
}

int64_t record_number(const OperandRecord &from) {
  // The usual RELATIVE KEY, an unsigned whole number in display digits, is
  // read directly; any other form, or a byte that is not a digit, takes the
  // general move below.
  if (from.type == OP_NSU && from.scale == 0 && !from.valueInside && from.address && from.size > 0 &&
      from.size <= 18 && from.digits == from.size) {
    int64_t v = 0;
    int64_t i = 0;
    for (; i < from.size; ++i) {
      const unsigned d = static_cast<unsigned>(from.address[i]) - '0';
      if (d > 9) break;
      v = v * 10 + static_cast<int64_t>(d);
    }
    if (i == from.size) return v;
  }
  OperandRecord source = from;
  unsigned char buffer[8] = {};
  OperandRecord target;
  binary_work(&target, buffer);
  int16_t result = 0, condition = 0;
  ops::LdBNum(&source, extops::program_cvt());
  ops::move_num(&target, &source, 0, &result, &condition, extops::program_cvt());
  uint64_t v = 0;
  for (unsigned char b : buffer) v = v << 8 | b;
  return static_cast<int64_t>(v);
}

bool store_number(uint16_t operand, int64_t value) {
  if (!operand) return true;
  OperandRecord target{};
  extops::load_into(&target, operand);
  unsigned char buffer[8];
  for (int i = 7; i >= 0; --i, value >>= 8) buffer[i] = static_cast<unsigned char>(value);
  OperandRecord source;
  binary_work(&source, buffer);
  int16_t result = 0, condition = 0;
  ops::LdBNum(&source, extops::program_cvt());
  ops::move_num(&target, &source, 1, &result, &condition, extops::program_cvt());
  return condition == 0;
}

void *handle() {
  const uint32_t s = slot32(16);
  return s && s <= handles.size() ? handles[s - 1] : nullptr;
}
bool set_handle(void *h) {
  const int s = take_slot(handles, handle_used);
  if (!s) return false;
  try {
    if (handle_info.size() < handles.size()) handle_info.resize(handles.size());
  } catch (...) {
    handle_used[s - 1] = false;
    *Astdlib_f_errno() = 14;
    return false;
  }
  handles[s - 1] = h;
  handle_info[s - 1] = HandleInfo{org(), std::string()};
  set_slot32(16, static_cast<uint32_t>(s));
  return true;
}
void drop_handle() {
  const uint32_t s = slot32(16);
  if (s && s <= handles.size()) {
    handles[s - 1] = nullptr;
    handle_used[s - 1] = false;
    forget_handle_info(s);
  }
  set_slot32(16, 0);
}

int close_left_open(const std::function<void(const std::string &name, bool closed)> &report) {
  int ok = 1;
  for (size_t i = 0; i < handles.size() && i < handle_info.size(); ++i) {
    const HandleInfo info = handle_info[i];
    void *h = handles[i];
    if (!h || !info.org) continue;
    // Taken out of the table first: a close that fails is not tried again.
    handles[i] = nullptr;
    handle_used[i] = false;
    handle_info[i] = HandleInfo{};
    *Astdlib_f_errno() = 0;
    const int closed = info.org == kIndexed ? i_close(h) : info.org == kRelative ? FSI_r_close(h) : FSI_s_close(h, 0);
    if (!closed) ok = 0;
    report(info.name, closed != 0);
  }
  return ok;
}

namespace {
size_t lock_slot_offset() { return desc::extra(object_version()) + 28; }
uint32_t lock_slot() {
  uint32_t v;
  memcpy(&v, file_ptr + lock_slot_offset(), 4);
  return v;
}
void set_lock_slot(uint32_t v) { memcpy(file_ptr + lock_slot_offset(), &v, 4); }
}  // namespace

bool set_lock_name(const std::string &name) {
  char *copy = strdup(name.c_str());
  if (!copy) {
    *Astdlib_f_errno() = 14;
    return false;
  }
  const int s = take_slot(handles, handle_used);
  if (!s) {
    free(copy);
    return false;
  }
  handles[s - 1] = copy;
  set_lock_slot(static_cast<uint32_t>(s));
  return true;
}
std::string lock_name() {
  const uint32_t s = lock_slot();
  return s && s <= handles.size() && handles[s - 1] ? static_cast<const char *>(handles[s - 1]) : "";
}
void free_lock_name() {
  const uint32_t s = lock_slot();
  if (s && s <= handles.size()) {
    free(handles[s - 1]);
    handles[s - 1] = nullptr;
    handle_used[s - 1] = false;
  }
  set_lock_slot(0);
}

int file_key(int program_key) {
  const unsigned s = slot(desc::Slot::kKeymap);
  if (!s || s > keymaps.size()) return program_key;
  const std::vector<int32_t> &m = keymaps[s - 1];
  return program_key >= 0 && static_cast<size_t>(program_key) < m.size() ? m[program_key] : -1;
}
bool new_keymap(int count) {
  const int s = take_slot(keymaps, keymap_used);
  if (!s) return false;
  try {
    keymaps[s - 1].assign(static_cast<size_t>(count), -1);
  } catch (...) {
    keymap_used[s - 1] = false;
    *Astdlib_f_errno() = 14;
    return false;
  }
  if (!set_slot(desc::Slot::kKeymap, static_cast<unsigned>(s))) {
    keymaps[s - 1].clear();
    keymap_used[s - 1] = false;
    return false;
  }
  return true;
}
void set_file_key(int program_key, int file_key) {
  const unsigned s = slot(desc::Slot::kKeymap);
  if (s && s <= keymaps.size() && program_key >= 0 && static_cast<size_t>(program_key) < keymaps[s - 1].size())
    keymaps[s - 1][program_key] = file_key;
}
void free_keymap() {
  const unsigned s = slot(desc::Slot::kKeymap);
  if (s && s <= keymaps.size()) {
    keymaps[s - 1].clear();
    keymap_used[s - 1] = false;
  }
  (void)set_slot(desc::Slot::kKeymap, 0);
}

std::string open_name() {
  const unsigned s = slot(desc::Slot::kOpenName);
  return s && s <= names.size() ? names[s - 1] : assign_name();
}
void set_open_name(const std::string &name) {
  if (const uint32_t h = slot32(16); h && h <= handle_info.size() && handle_info[h - 1].org) {
    try {
      handle_info[h - 1].name = name;
    } catch (...) {
    }
  }
  if (desc::messages_use_assign(object_version())) return;
  const int s = take_slot(names, name_used);
  if (!s) return;
  try {
    names[s - 1] = name;
  } catch (...) {
    name_used[s - 1] = false;
    return;
  }
  if (!set_slot(desc::Slot::kOpenName, static_cast<unsigned>(s))) {
    names[s - 1].clear();
    name_used[s - 1] = false;
  }
}
void free_open_name() {
  const unsigned s = slot(desc::Slot::kOpenName);
  if (s && s <= names.size()) {
    names[s - 1].clear();
    name_used[s - 1] = false;
  }
  (void)set_slot(desc::Slot::kOpenName, 0);
}

}  // namespace cobexec::files

using namespace cobexec::files;

namespace {

// Where each description of a program's file table begins, worked out at the
// program's first file statement, so that Aload_file walks the table once
// per program instead of at every statement. An entry holds while no
// program was loaded, freed or cancelled since (the generation) and the
// record still names the same table.
constexpr uint32_t kNoDescription = 0xFFFFFFFFu;
struct DescriptionIndex {
  const ProgramRecord *program = nullptr;
  const unsigned char *files = nullptr;
  uint64_t files_size = 0;
  int file_count = 0;
  uint64_t generation = 0;
  std::vector<uint32_t> at;  // offset of description i, kNoDescription: none whole
};
constexpr int kIndexes = 8;  // the programs of a run that use files in turn
DescriptionIndex g_indexes[kIndexes];
int g_index_next = 0;
uint64_t g_generation = 1;

bool index_holds(const DescriptionIndex &x, const ProgramRecord *p) {
  return x.program == p && x.generation == g_generation && x.files == p->files && x.files_size == p->files_size &&
         x.file_count == p->file_count;
}

const DescriptionIndex *g_last_index = nullptr;  // the one a run of statements uses

// The offsets of p's descriptions from another kept table or a new one
// (out of line: the common case is the last table).
[[gnu::noinline]] const uint32_t *other_offsets(const ProgramRecord *p) {
  for (const DescriptionIndex &x : g_indexes)
    if (index_holds(x, p)) {
      g_last_index = &x;
      return x.at.data();
    }
  DescriptionIndex &x = g_indexes[g_index_next];
  g_last_index = &x;
  g_index_next = (g_index_next + 1) % kIndexes;
  x.program = nullptr;
  try {
    x.at.assign(static_cast<size_t>(p->file_count), kNoDescription);
  } catch (...) {
    return nullptr;
  }
  const size_t extra = desc::extra(p->version);
  uint64_t at = 0;
  for (int i = 0; i < p->file_count && at < p->files_size && at < kNoDescription; ++i) {
    const size_t len = desc::length(p->files + at, static_cast<size_t>(p->files_size - at), p->version, extra);
    if (!len) break;
    x.at[static_cast<size_t>(i)] = static_cast<uint32_t>(at);
    at += len;
  }
  x.program = p;
  x.files = p->files;
  x.files_size = p->files_size;
  x.file_count = p->file_count;
  x.generation = g_generation;
  return x.at.data();
}

// The offsets of p's descriptions (p has a table and file_count > 0); null
// when no room could be had for them (the caller walks the table).
inline const uint32_t *description_offsets(const ProgramRecord *p) {
  if (g_last_index && index_holds(*g_last_index, p)) return g_last_index->at.data();
  return other_offsets(p);
}

// Description n of p found by walking the table; 0 when it is not there whole.
[[gnu::noinline]] bool walk_to(const ProgramRecord *p, int n, uint64_t &at) {
  const int version = p->version;
  const size_t extra = desc::extra(version);
  at = 0;
  for (int i = 0;; ++i) {
    if (at >= p->files_size) return false;
    const size_t len = desc::length(p->files + at, static_cast<size_t>(p->files_size - at), version, extra);
    if (!len) return false;
    if (i == n) return true;
    at += len;
  }
}

}  // namespace

void Aforget_file_descriptions(void) { ++g_generation; }

namespace cobexec::files {
uint64_t description_generation() { return g_generation; }
}  // namespace cobexec::files

namespace {
// The last description selected (not an EXTERNAL one): a run of
// statements on one file selects it again with one test of the program,
// its table and the generation.
struct LastSelected {
  const ProgramRecord *program = nullptr;
  const unsigned char *files = nullptr;
  uint64_t files_size = 0, generation = 0;
  int file_count = 0, n = -1;
  unsigned char *desc = nullptr;
};
LastSelected g_selected;
}  // namespace

// Selects file n of the running program (-1: answers the current number).
int Aload_file(int n) {
  if (n == -1 || n == 0xFFFF) return current;
  ProgramRecord *p = Apgm;
  const LastSelected &last = g_selected;
  if (p && last.program == p && last.n == n && last.generation == g_generation && last.files == p->files &&
      last.files_size == p->files_size && last.file_count == p->file_count && !(last.desc[12] & 0x80)) [[likely]] {
    file_ptr = Aext_file = last.desc;
    current = n;
    return 1;
  }
  // A number the program's file table does not hold selects no file.
  file_ptr = Aext_file = nullptr;
  current = -1;
  if (!p || !p->files || n < 0 || n >= p->file_count) return 0;
  uint64_t at = 0;
  if (const uint32_t *offsets = description_offsets(p)) {
    if (offsets[n] == kNoDescription) return 0;
    at = offsets[n];
  } else if (!walk_to(p, n, at)) {
    return 0;
  }
  unsigned char *d = p->files + at;
  // An EXTERNAL file keeps its state in the EXTERNAL item that descriptor
  // bytes 14-15 name (its pointer-table index), shared by every program of
  // the run that declares the file: kExternalState bytes of state, then the
  // record area.
  unsigned char *state = d;
  if (d[12] & 0x80) {
    state = static_cast<unsigned char *>(gextptr_tbl(2u * be16(d, 14)));
    if (!state) return 0;
  }
  file_ptr = d;
  Aext_file = state;
  current = n;
  if (state == d) g_selected = LastSelected{p, p->files, p->files_size, g_generation, p->file_count, n, d};
  return 1;
}

unsigned char *GetRecordArea(void) { return file_ptr ? record_area() : nullptr; }
long get_max_rec_size(void) { return file_ptr ? static_cast<long>(max_size()) : 0; }
long get_min_rec_size(void) { return file_ptr ? static_cast<long>(min_size()) : 0; }

// Stores a record length into the current file's DEPENDING ON item; 0 when
// the file names none (or the length does not fit the item).
int Aset_depend_item(long length) {
  if (!file_ptr) return 0;
  const uint16_t d = depend_operand();
  if (!d) return 0;
  return store_number(d, length) ? 1 : 0;
}
