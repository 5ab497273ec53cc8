// The code buffer, the listing lines and the patch records.
#include "native/core/codebuf.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "native/core/fail.h"
#include "support/library/internal/objfile.h"
#include "native/core/jumptable.h"
#include "native/core/state.h"
#include "native/core/targetops.h"

namespace native {

// Instruction bytes pass from emit_code_held through emit_code to write_out, which appends them to
// the output file or, while a nested buffer is open, to memory; g_code.position advances either
// way. A displacement still to be filled in is noted as a record in the patch file, and
// resolve_patches goes back over the output once the jump table knows the targets. Return and
// entry points gather in memory until append_operand_stream writes them behind the code. The held
// instruction, the buffer and these lists are shared state, which reset_hold empties for a new
// translation.
CodeOutput g_code;

namespace {

// The instruction held back for a delay slot.
struct Held {
  char text[112];
  std::uint8_t bytes[16];
  int count = 0;
  bool held = false;
  bool hold_mode = false;
  // Set once a branch has claimed the held instruction: the next one through emit_code_held is
  // written first and the held one right behind it.
  bool taken = false;
} g_held;

// The nested output buffer.
struct Buffer {
  std::uint8_t bytes[512];
  // Bytes in use, counted over all nesting levels together, so nested users share the 512.
  int fill = 0;
  int nesting = 0;
} g_buffer;

// P-code offset of the instruction behind each kind-0 record, by record
// number, for the retranslation of a short branch that did not fit.
std::vector<std::int64_t> g_record_pcode;
std::int64_t g_record_count = 0;

// The return points noted so far: native offset, p-code offset (none for
// code that is no instruction's, such as the local routines).
struct ReturnPoint {
  std::uint32_t native, pcode;
};
std::vector<ReturnPoint> g_return_points;
std::vector<std::uint32_t> g_entry_points;

[[noreturn]] void disk_full() { fail(3, "Disk full\n"); }

// The buffer is chosen by nesting alone, so callers need not know whether one is open. Bytes that
// would not fit end the run before anything is copied.
void write_out(const std::uint8_t *bytes, int n) {
  if (g_buffer.nesting > 0) {
    if (g_buffer.fill + n > static_cast<int>(sizeof g_buffer.bytes)) fail(3, "code buffer overflow\n");
    std::memcpy(g_buffer.bytes + g_buffer.fill, bytes, n);
    g_buffer.fill += n;
    return;
  }
  if (n > 0 && std::fwrite(bytes, 1, n, g_code.out) != static_cast<std::size_t>(n)) disk_full();
}

}  // namespace

// The offset returned is the stream's length before the append, which is where these bytes begin.
std::int64_t write_operand_bytes(const std::uint8_t *bytes, int n) {
  std::int64_t at = g_code.operand_length;
  if (n > 0 && g_code.operands) std::fwrite(bytes, 1, n, g_code.operands);
  g_code.operand_length += n;
  return at;
}

// Must follow the call's emission directly, since it records the current position. With calls
// returning at 100 and 120 for p-code 40 and at 150 for p-code 48, only 100 and 150 are kept; a
// lookup of 120 finds 100 and still answers 40.
void note_return_point() {
  const std::uint32_t pcode = g_code.report_offset < 0 ? kelmo::obj::kReturnPointNoInstruction
                                                      : static_cast<std::uint32_t>(g_code.report_offset);
  // The lookup takes the last point at or below the place: a point of the
  // same instruction as the one before it adds nothing.
  if (!g_return_points.empty() && g_return_points.back().pcode == pcode) return;
  g_return_points.push_back({static_cast<std::uint32_t>(g_code.position), pcode});
}

void note_entry_point(std::int64_t native) { g_entry_points.push_back(static_cast<std::uint32_t>(native)); }

namespace {
// Two tables go to the operand stream, entry points first, each followed by its count and a tag so
// that it can be recognized from its end. Three entry points give 12 bytes of offsets, the count
// at 12 and the tag at 16. Without return points neither table is written.
void write_return_points() {
  if (g_return_points.empty()) return;
  std::vector<std::uint8_t> entries(4 * g_entry_points.size() + kelmo::obj::kReturnPointTrailerSize);
  for (std::size_t i = 0; i < g_entry_points.size(); ++i) kelmo::store_be32(entries.data() + 4 * i, g_entry_points[i]);
  kelmo::store_be32(entries.data() + 4 * g_entry_points.size(), static_cast<std::uint32_t>(g_entry_points.size()));
  std::memcpy(entries.data() + 4 * g_entry_points.size() + 4, kelmo::obj::kEntryPointTag, 4);
  write_operand_bytes(entries.data(), static_cast<int>(entries.size()));
  std::vector<std::uint8_t> table(g_return_points.size() * kelmo::obj::kReturnPointEntrySize +
                                  kelmo::obj::kReturnPointTrailerSize);
  std::uint8_t *at = table.data();
  for (const ReturnPoint &r : g_return_points) {
    kelmo::store_be32(at, r.native);
    kelmo::store_be32(at + 4, r.pcode);
    at += kelmo::obj::kReturnPointEntrySize;
  }
  kelmo::store_be32(at, static_cast<std::uint32_t>(g_return_points.size()));
  std::memcpy(at + 4, kelmo::obj::kReturnPointTag, 4);
  write_operand_bytes(table.data(), static_cast<int>(table.size()));
}
}  // namespace

void append_operand_stream() {
  std::uint8_t piece[256];
  // Has to come first: it lengthens the operand stream, and both the copy and the length below
  // must include the tables.
  write_return_points();
  if (g_code.operands) {
    // The work file was written until now; C requires a flush or a reposition before the same
    // stream is read.
    if (std::fflush(g_code.operands) != 0 || std::fseek(g_code.operands, 0, SEEK_SET) != 0) disk_full();
    std::int64_t left = g_code.operand_length;
    while (left > 0) {
      std::size_t want = left > 256 ? 256 : static_cast<std::size_t>(left);
      std::size_t got = std::fread(piece, 1, want, g_code.operands);
      if (got != want) disk_full();
      write_out(piece, static_cast<int>(got));
      left -= static_cast<std::int64_t>(got);
    }
  }
  // The length does not count its own four bytes: a stream of 600 bytes is copied as 256, 256 and
  // 88, followed by 00 00 02 58, and the position grows by 604.
  std::uint32_t n = static_cast<std::uint32_t>(g_code.operand_length);
  std::uint8_t len[4] = {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                         static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
  write_out(len, 4);
  g_code.position += g_code.operand_length + 4;
}

// Writes at once, past any held instruction, so code that may meet one goes through emit_code_held
// instead.
void emit_code(const char *text, int n, const std::uint8_t *bytes) {
  if (g_code.listing) {
    char line[64];
    int len = std::snprintf(line, sizeof line, "%06lX", static_cast<unsigned long>(g_code.position));
    // The tabs go by every character built for the instruction, the lines
    // already written included, so a continuation line takes one tab.
    int total = len;
    for (int i = 0; i < n; ++i) {
      if (i > 0 && i % 6 == 0) {
        std::fprintf(g_code.listing, "%s\n", line);
        len = std::snprintf(line, sizeof line, "      ");
        total += len;
      }
      if (i % 2 == 0) line[len++] = ' ', ++total;
      int w = std::snprintf(line + len, sizeof line - len, "%02X", bytes[i]);
      len += w;
      total += w;
    }
    // Three bytes make 6 + 5 + 3 = 14 characters and take two tabs, four bytes make 16 and take
    // one; with tab stops of eight the text starts at column 24 both times.
    const char *tabs = total < 8 ? "\t\t\t" : total > 15 ? "\t" : "\t\t";
    std::fprintf(g_code.listing, "%s%s%s\n", line, tabs, text ? text : "");
  }
  write_out(bytes, n);
  g_code.position += n;
}

std::string fmt(const char *f, ...) {
  char buf[256];
  va_list ap;
  va_start(ap, f);
  std::vsnprintf(buf, sizeof buf, f, ap);
  va_end(ap);
  return buf;
}

// In hold mode each instruction waits until the next one comes: A is held, B writes A and is held
// itself. If B is then taken, the branch that follows is written first, B lands behind it in the
// delay slot, and hold mode ends. A waiting instruction is not yet counted in g_code.position.
void emit_code_held(const char *text, int n, const std::uint8_t *bytes) {
  if (g_held.held && !g_held.taken) {
    emit_code(g_held.text, g_held.count, g_held.bytes);
    g_held.held = false;
  }
  if (g_held.hold_mode && !g_held.taken) {
    std::snprintf(g_held.text, sizeof g_held.text, "%s", text ? text : "");
    g_held.count = n > 16 ? 16 : n;
    std::memcpy(g_held.bytes, bytes, g_held.count);
    g_held.held = true;
    return;
  }
  emit_code(text, n, bytes);
  if (g_held.taken) {
    if (g_held.held) emit_code(g_held.text, g_held.count, g_held.bytes);
    g_held.held = g_held.taken = g_held.hold_mode = false;
  }
}

void emit_bytes(const char *text, int n, ...) {
  std::uint8_t bytes[32];
  if (n > 32) n = 32;
  va_list ap;
  va_start(ap, n);
  // Bytes arrive as int through the variable arguments, and only the low eight bits are kept, so a
  // displacement of -8 becomes F8.
  for (int i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(va_arg(ap, int));
  va_end(ap);
  emit_code_held(text, n, bytes);
}

void set_hold_mode(bool on) {
  // On a target without this flag hold mode never starts, and each instruction is written as it
  // comes.
  if (!(g_ops.flags_b & 0x08)) return;
  if (on) {
    g_held.hold_mode = true;
    return;
  }
  g_held.hold_mode = g_held.taken = false;
  // An instruction still waiting is written here, or it would be lost when the mode ends.
  if (g_held.held) {
    g_held.held = false;
    emit_code(g_held.text, g_held.count, g_held.bytes);
  }
}

// After an answer of 1 the caller must emit the branch next, because whatever comes next is placed
// ahead of the held instruction. An answer of 0 means there is nothing to move and the slot must
// be filled otherwise.
int take_held_for_delay_slot() {
  if (g_held.hold_mode && g_held.held) {
    g_held.taken = true;
    return 1;
  }
  return 0;
}

// A held instruction or buffered bytes are dropped, not written. Record numbers start again at 0,
// so the patch file must start afresh as well.
void reset_hold() {
  g_held = Held{};
  g_buffer.fill = g_buffer.nesting = 0;
  g_record_pcode.clear();
  g_record_count = 0;
  g_return_points.clear();
  g_entry_points.clear();
}

void list_label(long n) {
  if (g_code.listing) std::fprintf(g_code.listing, "L%ld:\n", n);
}

void list_comment(const char *format, ...) {
  if (!g_code.listing) return;
  char text[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  std::fprintf(g_code.listing, "\n; %s\n\n", text);
}

// The result is the index at which the caller's next byte will land, to be used with
// set_code_buffer_byte before the outermost end writes the buffer out.
int begin_code_buffer() {
  if (g_buffer.nesting == 0) g_buffer.fill = 0;
  ++g_buffer.nesting;
  return g_buffer.fill;
}

void set_code_buffer_byte(int position, std::uint8_t value) {
  if (position >= 0 && position < g_buffer.fill) g_buffer.bytes[position] = value;
}

void end_code_buffer() {
  if (g_buffer.nesting == 0) return;
  // An inner end only lowers the count; the bytes reach the file when the outermost one closes,
  // with nesting already 0 so that write_out does not buffer them again.
  if (--g_buffer.nesting == 0 && g_buffer.fill > 0) {
    int n = g_buffer.fill;
    g_buffer.fill = 0;
    write_out(g_buffer.bytes, n);
  }
}

namespace {
void put_record(const PatchRecord &r) {
  if (std::fwrite(&r, sizeof r, 1, g_code.patch) != 1) disk_full();
  if (r.kind == 0) g_record_pcode.push_back(g_code.pcode_offset);
  else g_record_pcode.push_back(-1);
  ++g_record_count;
}
}  // namespace

// Both positions are kept because they serve different ends: place is where to seek in the output,
// origin is what the displacement is reckoned from.
void write_patch_record(std::int64_t code_offset, std::int64_t target, int wants_prolog, int form, int length) {
  PatchRecord r{};
  r.kind = 0;
  r.place = g_code.code_base + code_offset;
  r.origin = code_offset;
  r.target = target;
  r.wants_prolog = wants_prolog;
  r.form = static_cast<std::int16_t>(form);
  r.length = static_cast<std::int16_t>(length);
  put_record(r);
}

void write_paragraph_patch(std::int64_t paragraph_index, std::int64_t target, int wants_prolog) {
  PatchRecord r{};
  r.kind = 1;
  r.origin = paragraph_index;
  r.target = target;
  r.wants_prolog = wants_prolog;
  r.length = 4;
  put_record(r);
}

void write_entry_patch(std::int64_t place, std::int64_t target) {
  PatchRecord r{};
  r.kind = 2;
  r.place = place;
  r.target = target;
  put_record(r);
}

namespace {
[[noreturn]] void io_error(std::FILE *f) {
  // errno counts only when the stream's error flag is set, as it may otherwise be left over from
  // an earlier call.
  if (std::ferror(f) && errno != 0 && errno != ENOSPC) {
    std::string m = std::strerror(errno);
    m += "\n";
    fail(3, m.c_str());
  }
  disk_full();
}
bool seek(std::FILE *f, std::int64_t at) { return at >= 0 && fseeko(f, at, SEEK_SET) == 0; }
void put_be32_at(std::int64_t at, std::int64_t value) {
  std::uint8_t b[4] = {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                       static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
  if (!seek(g_code.out, at) || std::fwrite(b, 1, 4, g_code.out) != 4) io_error(g_code.out);
}
}  // namespace

ShortForm g_short_form;

// Records are numbered as they are read, so reading must begin at the first one for g_record_pcode
// to match. A branch out of reach does not stop the loop: all such branches are collected in one
// pass.
bool resolve_patches(std::vector<ShortOverflow> *overflow) {
  PatchRecord r;
  std::int64_t number = 0;
  bool fits = true;
  while (std::fread(&r, sizeof r, 1, g_code.patch) == 1) {
    std::int64_t index = number++;
    if (!jt_contains(r.target)) fail(3, "Corrupted program\n");
    std::int64_t target = r.wants_prolog ? jt_prolog_offset(r.target) : jt_native_offset(r.target);
    if (target < 0) fail(3, "Corrupted program\n");
    if (r.kind == 0) {
      std::uint8_t bytes[16];
      if (r.length < 1 || r.length > 16) fail(3, "Corrupted program\n");
      if (!seek(g_code.out, r.place) || std::fread(bytes, 1, r.length, g_code.out) != static_cast<std::size_t>(r.length))
        io_error(g_code.out);
      if (r.form == g_short_form.form) {
        // For a two-byte branch at 100 counted from its end, a target at 229 gives 127 and fits
        // the default reach, while 230 gives 128 and does not. The bytes of a branch that does not
        // fit stay unpatched.
        std::int64_t value = target - (g_short_form.from_end ? r.origin + r.length : r.origin);
        if (value < g_short_form.low || value > g_short_form.high) {
          fits = false;
          std::int64_t pc = index < static_cast<std::int64_t>(g_record_pcode.size()) ? g_record_pcode[index] : -1;
          overflow->push_back({pc, r.target});
          continue;
        }
      }
      g_ops.patch_branch(bytes, target, r.origin, r.form, r.length);
      // The seek back is needed twice over: the read moved past the instruction, and C requires a
      // reposition between reading and writing one stream.
      if (!seek(g_code.out, r.place) || std::fwrite(bytes, 1, r.length, g_code.out) != static_cast<std::size_t>(r.length))
        io_error(g_code.out);
    } else if (r.kind == 1) {
      // An entry lies at twice the paragraph index: index 6 fills bytes 12 to 15, so the table
      // must have at least 16. In the entry-point table below, place is already a byte offset.
      if (r.origin < 0 || 2 * r.origin + 4 > g_code.paragraph_table_bytes) fail(3, "Corrupted program\n");
      put_be32_at(g_code.paragraph_table_place + 2 * r.origin, target);
    } else if (r.kind == 2) {
      if (r.place < 0 || r.place + 4 > g_code.entry_table_bytes) fail(3, "Corrupted program\n");
      put_be32_at(g_code.entry_table_place + r.place, target);
    }
  }
  if (std::ferror(g_code.patch)) io_error(g_code.patch);
  // Writes may still sit in the stream's buffer, so a failure among them can first show here.
  if (std::fflush(g_code.out) != 0) io_error(g_code.out);
  return fits;
}

}  // namespace native
