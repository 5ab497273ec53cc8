// The assembler's own parts: the statements of a program member, the
// symbols and laid-out items, and the assembler of one program, whose
// first pass (layout.cpp) fixes every symbol and whose second pass
// (encode.cpp) writes the blocks of the object file.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "support/library/internal/objfile.h"
#include "support/library/internal/opcodes.h"
#include "tools/objasm/debuginfo.h"
#include "tools/objasm/lexer.h"
#include "tools/objasm/objasm.h"
#include "tools/objasm/oldformat.h"


namespace objasm {
namespace assembling {


namespace o = kelmo::obj;
namespace op = kelmo::op;
using kelmo::store_be16;
using kelmo::store_be32;

// Every step reports failure as false, with the message kept where the
// step's owner can read it; TRY passes a failure on.
#define TRY(step)             \
  do {                        \
    if (!(step)) return false; \
  } while (0)

enum class SymKind { kConst, kData, kDesc, kCode, kIndirect, kStd };
struct Symbol {
  std::int64_t value;
  SymKind kind;
};

struct Failure {
  int line;
  std::string message;
};

enum class Section { kNone, kData, kDesc, kCode };

struct CodeItem {
  int line;
  int opcode = -1;         // -1: raw data
  std::string fields;      // field letters of the operands (raw: b, w or d per arg)
  std::vector<Arg> args;
  std::uint32_t seg = 0, off = 0, len = 0;
};

struct DescItem {
  const Statement *st;
  std::uint32_t off = 0, len = 0;
  std::vector<std::uint8_t> fixed;  // bytes known after layout (descriptors, pictures)
};

struct DataItem {
  const Statement *st;
  std::uint32_t off = 0, len = 0;
};

struct Entry {
  int line;
  std::string name;
  Arg address;
  std::vector<Arg> params;
};

struct Program {
  std::string name;
  std::vector<std::pair<Section, Statement>> stmts;
};
struct Resource {
  int line;
  std::string name;
  std::vector<Statement> stmts;
};
struct Member {
  bool is_program;
  Program program;
  Resource resource;
};

class ProgramAssembler {
 public:
  explicit ProgramAssembler(const Program &p) : p_(p) {}

  // The object file of the program, or false with error() telling why.
  [[nodiscard]] bool run(std::vector<std::uint8_t> *out);
  const Failure &error() const { return err_; }

 private:
  const Program &p_;
  std::map<std::string, Symbol> syms_;
  int version_ = 73;
  std::uint16_t cvt_flags_ = 0;
  std::map<std::string, std::int64_t> header_set_;
  std::vector<std::tuple<int, std::size_t, int, std::int64_t>> header_raw_, info_raw_;
  // The special items' operands (.crtstatus, .cursoritem, .eventstatus, .screenstate).
  std::vector<const Statement *> specials_;
  std::vector<std::tuple<int, std::size_t, int, Arg>> info_late_;
  std::vector<DataItem> data_;
  std::uint32_t data_size_ = 0;
  std::int64_t init_start_ = -1;
  std::uint32_t init_end_ = 0;
  std::vector<DescItem> desc_;
  std::uint32_t desc_size_ = 0;
  std::vector<const Statement *> indirects_, stds_;
  std::vector<Arg> embedded_;
  std::vector<CodeItem> code_;
  std::vector<std::uint32_t> seg_sizes_{0};
  std::vector<Arg> using_;
  std::vector<Entry> entries_;
  struct External {
    int line;
    std::string name;
    Arg size, flags;
    std::vector<Arg> lists[3];  // pointer-table, indirect and descriptor indexes
  };
  std::vector<External> externals_;
  // Class tables (object version 80 and later).
  struct OopItem {
    int line;
    std::string name;
    Arg size;
    std::vector<Arg> lists[3];  // extra-segment slots, indirect and descriptor indexes
  };
  struct OopMethodDef {
    int line;
    std::string name, second;
    std::vector<Arg> args;  // entry, first, last, buffer size[, index[, key]]
    std::vector<std::pair<Arg, Arg>> params;  // linkage index, USING position
  };
  bool is_class_ = false;
  std::vector<OopItem> oop_link_, oop_locals_;
  std::vector<OopItem> *oop_last_ = nullptr;
  std::vector<OopMethodDef> oop_methods_;
  std::vector<std::pair<int, std::vector<Arg>>> oop_entries_;
  std::vector<std::pair<int, std::vector<Arg>>> excepts_, main_params_;
  std::vector<const Statement *> files_;  // .file descriptors in file-number order
  std::string cmdline_;
  bool has_cmdline_ = false;
  // Debug information directives (.dbgdata, .dbgpara, ...), in source order.
  std::vector<const Statement *> dbg_;
  // Header and information-block settings by directive name.
  std::map<std::string, std::int64_t> set_;
  // The first error; later ones are consequences of it.
  mutable Failure err_{0, {}};
  mutable bool failed_ = false;

  bool fail(int line, const std::string &m) const;

  bool flat() const { return version_ >= 73; }

  [[nodiscard]] bool define(const Statement &st, std::int64_t value, SymKind kind);

  [[nodiscard]] bool eval(int line, const Arg &a, std::int64_t *v, bool *used_code = nullptr) const;
  // The value when every symbol of it is defined already; false otherwise.
  bool eval_quiet(const Arg &a, std::int64_t *v) const;
  [[nodiscard]] bool eval_range(int line, const Arg &a, std::int64_t lo, std::int64_t hi, const char *what,
                                std::int64_t *v) const {
    TRY(eval(line, a, v));
    if (*v < lo || *v > hi) return fail(line, std::string(what) + " out of range: " + std::to_string(*v));
    return true;
  }
  [[nodiscard]] bool want_args(const Statement &st, std::size_t lo, std::size_t hi) const;
  const Arg *key(const Statement &st, const char *name) const;

  // Header directives: numbers that must be known before layout.
  [[nodiscard]] bool settings();

  std::int64_t get(const char *name, std::int64_t dflt = 0) const;

  // ---- Screen descriptions (.sitem) ----
  // .sitem flags, data, attributes[, option, ...]: one screen item. Each
  // option is FORMcode=value with the form l (1-byte literal), w (2-byte
  // literal), d (1-byte data item), D (2-byte data item), x (the 0x80 form,
  // a 2-byte data item) or L (the 0xFF form, a 4-byte literal); codes above
  // 62 are written with the escape 63. Options 25, 26 and 41 are followed
  // by extra=v (4 bytes: count << 16 | step), option 40 by extra=slot (1
  // byte). raw="bytes" appends bytes as they stand.
  struct ScreenOption {
    char form;
    int code;
  };
  static bool screen_option_key(const std::string &key, ScreenOption *o);
  static int screen_extra_bytes(int code) { return code == 25 || code == 26 || code == 41 ? 4 : code == 40 ? 1 : 0; }
  // The item's bytes; with values false, only its length counts (the
  // operands may name labels not laid out yet).
  [[nodiscard]] bool screen_item(const Statement &st, bool values, std::vector<std::uint8_t> *out);
  [[nodiscard]] bool screen_item_length(const Statement &st, std::uint32_t *n);
  [[nodiscard]] bool screen_item_bytes(const Statement &st, std::vector<std::uint8_t> *b);

  [[nodiscard]] bool layout_data();

  static bool edited_type(int t) { return t == 0 || t == 1 || t == 8 || t == 34 || t == 38 || t == 48 || t == 49 || t == 50; }
  static bool numeric_type(int t);

  [[nodiscard]] bool descriptor(const Statement &st, std::vector<std::uint8_t> *out);

  [[nodiscard]] bool layout_desc();

  [[nodiscard]] bool layout_tables();

  std::uint32_t code_address(std::uint32_t seg, std::uint32_t off) const;

  [[nodiscard]] bool layout_code();

  // An instruction of the older format: a raw item whose first byte is the
  // opcode, the 8-bit operand form when the operand is known now and fits.
  [[nodiscard]] bool old_instruction(const Statement &st, CodeItem *item) const;

  // Second pass: encode.
  [[nodiscard]] bool encode_code_segment(std::uint32_t seg, std::vector<std::uint8_t> *segment);

  // The optional operands given must agree with what the length rule reads.
  [[nodiscard]] bool check_variable(const CodeItem &it, const std::uint8_t *code, std::size_t remaining) const;

  [[nodiscard]] bool encode_desc(std::vector<std::uint8_t> *area);

  // Value records: a record (or an OCCURS record with its value) never
  // crosses a block; the rest of a block is padded with zero bytes.
  struct ValueWriter {
    std::vector<std::uint8_t> out;
    std::uint32_t total = 0;
    std::uint16_t segment = 0;
    std::size_t room() const { return o::kBlockSize - out.size() % o::kBlockSize; }
    void fit(std::size_t n) {
      if (room() < n) out.resize(out.size() + room(), 0);
    }
    void u16(std::uint16_t v) { out.push_back(static_cast<std::uint8_t>(v >> 8)); out.push_back(static_cast<std::uint8_t>(v)); }
    void u32(std::uint32_t v) { u16(static_cast<std::uint16_t>(v >> 16)); u16(static_cast<std::uint16_t>(v)); }
    void set_segment(std::uint16_t s) {
      if (s == segment) return;
      fit(4);
      u16(o::kValSegment);
      u16(s);
      segment = s;
    }
    // A floating-point literal record (code 259): flags (0x40 with a
    // segment word), the text length, the item size, the offset, the
    // segment word, the text. Returns its length.
    std::size_t float_record(std::uint32_t offset, std::uint32_t size, const std::string &text, bool flat) {
      const bool seg = flat && offset > 0xFFFF;
      const std::size_t n = (seg ? 8 : 6) + text.size();
      fit(n);
      out.push_back(static_cast<std::uint8_t>((o::kValFloat >> 8) | (seg ? 0x40 : 0)));
      out.push_back(static_cast<std::uint8_t>(o::kValFloat));
      out.push_back(static_cast<std::uint8_t>(text.size()));
      out.push_back(static_cast<std::uint8_t>(size));
      u16(static_cast<std::uint16_t>(offset));
      if (seg) u16(static_cast<std::uint16_t>(offset >> 16));
      out.insert(out.end(), text.begin(), text.end());
      return n;
    }
    void plain(std::uint32_t offset, const std::uint8_t *bytes, std::uint32_t len, bool flat) {
      while (len > 0) {
        std::uint16_t seg = flat ? static_cast<std::uint16_t>(offset >> 16) : 0;
        set_segment(seg);
        if (room() < 5) fit(o::kBlockSize);
        std::uint32_t piece = std::min<std::uint32_t>({len, o::kValMaxPlain, static_cast<std::uint32_t>(room() - 4)});
        if (flat) piece = std::min<std::uint32_t>(piece, 0x10000 - (offset & 0xFFFF));
        u16(static_cast<std::uint16_t>(piece));
        u16(static_cast<std::uint16_t>(offset));
        out.insert(out.end(), bytes, bytes + piece);
        total += piece;
        offset += piece;
        bytes += piece;
        len -= piece;
      }
    }
  };

  [[nodiscard]] bool encode_values(std::vector<std::uint8_t> *records);
  std::uint32_t values_total_ = 0;

  // The floating-point values block: float records, code 260 where the
  // next one does not fit its block, code 0 at the end.
  std::vector<std::uint8_t> encode_float_block();

  std::vector<std::uint8_t> encode_init();

  [[nodiscard]] bool encode_entries(std::vector<std::uint8_t> *table);

  [[nodiscard]] bool class_directive(const Statement &st);

  // The name hash that method keys are made of: the sum of (position from 1)
  // times the character as a signed byte, in 32-bit unsigned arithmetic.
  static std::uint32_t name_hash(const std::string &s);

  // Linkage or locals data items: the fixed part (n + 12 bytes) never
  // crosses a block (a 0 length byte moves to the next); the index lists
  // may; 255 ends the table.
  [[nodiscard]] bool encode_oop_items(const std::vector<OopItem> &items, std::vector<std::uint8_t> *records);

  // Method records: two NUL-terminated names, 32 bytes, the parameter pairs.
  [[nodiscard]] bool encode_oop_methods(std::vector<std::uint8_t> *records);

  // Locals entries: 14 bytes each, 18 to a block, the rest of a block unused.
  [[nodiscard]] bool encode_oop_entries(std::vector<std::uint8_t> *records);
  static constexpr std::size_t kLocalsPerBlock = 18;

  [[nodiscard]] bool encode_externals(std::vector<std::uint8_t> *records);

  // Exception conditions: the count, then entries; the last 2 bytes of the
  // first block stay 0 (continue at the next block), later blocks hold 64.
  [[nodiscard]] bool encode_excepts(std::vector<std::uint8_t> *table);

  [[nodiscard]] bool encode_main_params(std::vector<std::uint8_t> *table);

  // The key text of a file descriptor from keys="off:size[+off:size...][*];...":
  // "%02u,%1u" per key (segments, duplicates), ",%03u,%010u" per segment.
  [[nodiscard]] bool key_layout(int line, const std::string &spec, std::string *text, int *count);

  // The file table: one descriptor per .file in the layout of the object
  // version (organisation part from byte 30 from version 62, 26 from 60, 20
  // before; 16-bit sizes and the record's data segment in byte 22 before
  // 60), appended to the data segment at a 4-byte boundary.
  [[nodiscard]] bool encode_files(std::vector<std::uint8_t> *table);

  [[nodiscard]] bool encode(std::vector<std::uint8_t> *out);

  // The header fields that lead to the debug information: the debug header
  // block from version 50 on (32-bit above 60), the symbol words before.
  void write_debug_header(o::HeaderWriter &h, const dbg::Encoded &d);
  std::size_t dbg_counts_[2] = {0, 0};

  // The debug directives as the encoder's record, their labels resolved.
  //   .dbgflags n                     the debug header's flags (default 8)
  //   .dbgdata "NAME"[, D][, key=v]   a data item: D a descriptor label (its
  //       bytes, with the item behind a prefix) or a string of bytes; keys
  //       level, quals, parent, value, occurs="stride:max,..." (outermost
  //       first); without D a section title
  //   .dbgpara "NAME", LABEL          a paragraph at a code label
  //   .dbgfile "name"                 the next source file
  //   .dbgline LABEL, line[, file]    a statement line
  //   .dbgsrc line, "text"[, LABEL]   a listing line (with code at LABEL)
  //   .dbgemptyblock                  an empty symbol block before the next item
  [[nodiscard]] bool debug_info(const std::vector<std::uint8_t> &desc, dbg::Info *info);

  // The bytes of the descriptor at word w: its item, and the item behind
  // it when it is a LINKAGE or per-thread prefix.
  [[nodiscard]] bool descriptor_bytes(int line, const std::vector<std::uint8_t> &desc, std::uint32_t w,
                                      std::vector<std::uint8_t> *out) {
    std::uint32_t at = 2 * w, len = 0;
    for (std::size_t i = 0; i < desc_.size(); ++i) {
      if (desc_[i].off != at || !desc_[i].st) continue;
      len = desc_[i].len;
      const std::string &op = desc_[i].st->op;
      if ((op == ".linkage" || op == ".threadrel") && i + 1 < desc_.size()) len += desc_[i + 1].len;
      break;
    }
    if (len == 0 || at + len > desc.size()) return fail(line, "no descriptor at that label");
    out->assign(desc.begin() + at, desc.begin() + at + len);
    if (out->size() > 16) return fail(line, "descriptor longer than 16 bytes");
    return true;
  }

  static void raw_store(std::uint8_t *p, std::size_t off, int width, std::int64_t v);
};

// A resource member: the header, the name and the data.
[[nodiscard]] bool assemble_resource(const Resource &r, std::vector<std::uint8_t> *out, Failure *err);

}  // namespace assembling
}  // namespace objasm
