// The assembler: source text to COBOL object files and object libraries.
// Each program is laid out section by section (data, descriptor area, address
// tables, code) in a first pass that fixes every symbol, then encoded in a
// second pass into the blocks of the object file.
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
namespace {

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
  [[nodiscard]] bool run(std::vector<std::uint8_t> *out) {
    return settings() && layout_data() && layout_desc() && layout_tables() && layout_code() && encode(out);
  }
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

  bool fail(int line, const std::string &m) const {
    if (!failed_) err_ = Failure{line, m};
    failed_ = true;
    return false;
  }

  bool flat() const { return version_ >= 73; }

  [[nodiscard]] bool define(const Statement &st, std::int64_t value, SymKind kind) {
    if (st.label.empty()) return true;
    if (!syms_.emplace(st.label, Symbol{value, kind}).second) return fail(st.line, "symbol " + st.label + " defined twice");
    return true;
  }

  [[nodiscard]] bool eval(int line, const Arg &a, std::int64_t *v, bool *used_code = nullptr) const {
    std::string err;
    Lookup lookup = [&](const std::string &name) -> std::optional<std::int64_t> {
      auto it = syms_.find(name);
      if (it == syms_.end()) return std::nullopt;
      if (used_code && it->second.kind == SymKind::kCode) *used_code = true;
      return it->second.value;
    };
    if (a.toks.empty()) return fail(line, "missing operand");
    if (!evaluate(a.toks, lookup, v, &err)) return fail(line, err);
    return true;
  }
  // The value when every symbol of it is defined already; false otherwise.
  bool eval_quiet(const Arg &a, std::int64_t *v) const {
    std::string err;
    Lookup lookup = [&](const std::string &name) -> std::optional<std::int64_t> {
      auto it = syms_.find(name);
      if (it == syms_.end()) return std::nullopt;
      return it->second.value;
    };
    return !a.toks.empty() && evaluate(a.toks, lookup, v, &err);
  }
  [[nodiscard]] bool eval_range(int line, const Arg &a, std::int64_t lo, std::int64_t hi, const char *what,
                                std::int64_t *v) const {
    TRY(eval(line, a, v));
    if (*v < lo || *v > hi) return fail(line, std::string(what) + " out of range: " + std::to_string(*v));
    return true;
  }
  [[nodiscard]] bool want_args(const Statement &st, std::size_t lo, std::size_t hi) const {
    if (st.args.size() < lo || st.args.size() > hi) return fail(st.line, st.op + ": wrong number of operands");
    return true;
  }
  const Arg *key(const Statement &st, const char *name) const {
    for (const Arg &a : st.args)
      if (a.key == name) return &a;
    return nullptr;
  }

  // Header directives: numbers that must be known before layout.
  [[nodiscard]] bool settings() {
    static const std::map<std::string, std::pair<std::int64_t, std::int64_t>> kRanges = {
        {".version", {20, 81}},     {".maxdigits", {0, 65535}}, {".flags", {0, 255}},
        {".compat", {0, 255}},      {".residence", {0, 2}},     {".kind", {0, 255}},
        {".convflags", {0, 65535}}, {".params", {0, 65535}},    {".fill", {0, 255}},
        {".compiled", {0, 0xFFFFFFFF}}, {".longdata", {0, 0xFFFFFFFF}}, {".overlay", {0, 65535}},
        {".tempoffset", {0, 65535}}, {".tempsize", {0, 0xFFFFFFFF}}, {".semantics", {0, 255}},
        {".stackwords", {0, 65535}}, {".usesets", {0, 65535}}, {".accepts", {0, 65535}},
        {".collating", {0, 65535}},  {".filecount", {0, 65535}}, {".mainparams", {0, 65535}},
        {".reuse", {0, 65535}}};
    for (const auto &[sec, st] : p_.stmts) {
      if (st.op == ".equ") {
        TRY(want_args(st, 2, 2));
        if (st.args[0].toks.size() != 1 || st.args[0].toks[0].kind != Token::kIdent)
          return fail(st.line, ".equ needs a name");
        std::string name = st.args[0].toks[0].text;
        std::int64_t v;
        TRY(eval(st.line, st.args[1], &v));
        if (!syms_.emplace(name, Symbol{v, SymKind::kConst}).second) return fail(st.line, "symbol " + name + " defined twice");
        continue;
      }
      auto r = kRanges.find(st.op);
      if (r != kRanges.end()) {
        TRY(want_args(st, 1, 1));
        TRY(eval_range(st.line, st.args[0], r->second.first, r->second.second, st.op.c_str(), &set_[st.op]));
        continue;
      }
      if (st.op == ".header" || st.op == ".info") {
        TRY(want_args(st, 3, 3));
        std::size_t limit = st.op == ".header" ? o::kHeaderSize : o::kInfoBlockSize;
        std::int64_t width, off, value;
        TRY(eval(st.line, st.args[1], &width));
        if (width != 1 && width != 2 && width != 4) return fail(st.line, "width must be 1, 2 or 4");
        TRY(eval_range(st.line, st.args[0], 0, static_cast<std::int64_t>(limit) - width, "offset", &off));
        // An information-block word may name a descriptor (the special
        // items: CRT STATUS, CURSOR, ...), known only after the layout.
        if (st.op == ".info" && !eval_quiet(st.args[2], &value)) {
          info_late_.emplace_back(st.line, static_cast<std::size_t>(off), static_cast<int>(width), st.args[2]);
          continue;
        }
        TRY(eval(st.line, st.args[2], &value));
        (st.op == ".header" ? header_raw_ : info_raw_)
            .emplace_back(st.line, static_cast<std::size_t>(off), static_cast<int>(width), value);
      }
    }
    if (set_.count(".version")) version_ = static_cast<int>(set_[".version"]);
    cvt_flags_ = static_cast<std::uint16_t>(set_.count(".convflags") ? set_[".convflags"] : 0);
    return true;
  }

  std::int64_t get(const char *name, std::int64_t dflt = 0) const {
    auto it = set_.find(name);
    return it == set_.end() ? dflt : it->second;
  }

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
  static bool screen_option_key(const std::string &key, ScreenOption *o) {
    if (key.size() < 2 || std::string("lwdDxL").find(key[0]) == std::string::npos) return false;
    int code = 0;
    for (std::size_t i = 1; i < key.size(); ++i) {
      if (key[i] < '0' || key[i] > '9') return false;
      code = code * 10 + (key[i] - '0');
      if (code > 255) return false;
    }
    // Option 0 exists only in the compact data-item form: the second
    // option of a constructor argument pair (after l70=kind), which only
    // loads its item.
    if ((code < 1 && key[0] != 'D') || code == 63) return false;
    *o = ScreenOption{key[0], code};
    return true;
  }
  static int screen_extra_bytes(int code) { return code == 25 || code == 26 || code == 41 ? 4 : code == 40 ? 1 : 0; }
  // The item's bytes; with values false, only its length counts (the
  // operands may name labels not laid out yet).
  [[nodiscard]] bool screen_item(const Statement &st, bool values, std::vector<std::uint8_t> *out) {
    if (st.args.size() < 3) return fail(st.line, ".sitem needs flags, data operand and attributes");
    std::vector<std::uint8_t> body;
    auto number = [&](const Arg &a, std::int64_t lo, std::int64_t hi, const char *what, std::int64_t *v) {
      if (!values) {
        *v = 0;
        return true;
      }
      return eval_range(st.line, a, lo, hi, what, v);
    };
    auto be = [&](std::int64_t v, int n) {
      for (int i = n - 1; i >= 0; --i) body.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    std::int64_t v;
    for (int i = 0; i < 3; ++i) {
      if (!st.args[i].key.empty()) return fail(st.line, ".sitem: flags, data operand and attributes come first");
      TRY(number(st.args[i], 0, i == 0 ? 255 : 65535, i == 0 ? "item flags" : i == 1 ? "operand" : "attributes", &v));
      be(v, i == 0 ? 1 : 2);
    }
    for (std::size_t i = 3; i < st.args.size(); ++i) {
      const Arg &a = st.args[i];
      if (a.key == "raw") {
        std::string bytes;
        if (!string_arg(a, &bytes)) return fail(st.line, ".sitem: raw needs a string");
        body.insert(body.end(), bytes.begin(), bytes.end());
        continue;
      }
      ScreenOption o{};
      if (!screen_option_key(a.key, &o)) return fail(st.line, ".sitem: unknown option " + a.key);
      const bool escape = o.code > 62;
      const int low = escape ? 63 : o.code;
      switch (o.form) {
        case 'l': body.push_back(static_cast<std::uint8_t>(low)); break;
        case 'w': body.push_back(static_cast<std::uint8_t>(0x80 | low)); break;
        case 'd': body.push_back(static_cast<std::uint8_t>(0x40 | low)); break;
        case 'D': body.push_back(static_cast<std::uint8_t>(0xC0 | low)); break;
        case 'x': body.push_back(0x80); body.push_back(static_cast<std::uint8_t>(low)); break;
        case 'L': body.push_back(0xFF); body.push_back(static_cast<std::uint8_t>(low)); break;
      }
      if (escape) body.push_back(static_cast<std::uint8_t>(o.code));
      const int width = o.form == 'l' || o.form == 'd' ? 1 : o.form == 'L' ? 4 : 2;
      TRY(number(a, 0, width == 1 ? 255 : width == 2 ? 65535 : 0xFFFFFFFFll, "option operand", &v));
      be(v, width);
      if (const int extra = screen_extra_bytes(o.code)) {
        if (i + 1 >= st.args.size() || st.args[i + 1].key != "extra")
          return fail(st.line, ".sitem: option " + std::to_string(o.code) + " needs extra=");
        ++i;
        TRY(number(st.args[i], 0, extra == 1 ? 255 : 0xFFFFFFFFll, "extra bytes", &v));
        be(v, extra);
      }
    }
    const bool long_items = (cvt_flags_ & 0x8000) != 0;
    const std::size_t length = body.size() + (long_items ? 2 : 1);
    if (length > (long_items ? 65535u : 255u))
      return fail(st.line, ".sitem: item too long for its length field");
    out->clear();
    if (long_items) out->push_back(static_cast<std::uint8_t>(length >> 8));
    out->push_back(static_cast<std::uint8_t>(length));
    out->insert(out->end(), body.begin(), body.end());
    return true;
  }
  [[nodiscard]] bool screen_item_length(const Statement &st, std::uint32_t *n) {
    std::vector<std::uint8_t> b;
    TRY(screen_item(st, false, &b));
    *n = static_cast<std::uint32_t>(b.size());
    return true;
  }
  [[nodiscard]] bool screen_item_bytes(const Statement &st, std::vector<std::uint8_t> *b) {
    return screen_item(st, true, b);
  }

  [[nodiscard]] bool layout_data() {
    for (const auto &[sec, st] : p_.stmts) {
      if (sec != Section::kData || st.op.empty()) {
        if (sec == Section::kData && st.op.empty()) TRY(define(st, data_size_, SymKind::kData));
        continue;
      }
      DataItem item{&st, data_size_, 0};
      std::string bytes;
      if (st.op == ".align") {
        TRY(want_args(st, 1, 1));
        std::int64_t a;
        TRY(eval_range(st.line, st.args[0], 1, 4096, "alignment", &a));
        data_size_ = static_cast<std::uint32_t>((data_size_ + a - 1) / a * a);
        TRY(define(st, data_size_, SymKind::kData));
        continue;
      } else if (st.op == ".space" || st.op == ".natspace") {
        TRY(want_args(st, 1, 1));
        std::int64_t n;
        TRY(eval_range(st.line, st.args[0], 1, 0x7FFFFFFF, "size", &n));
        item.len = static_cast<std::uint32_t>(n);
      } else if (st.op == ".value" || st.op == ".value.rev" || st.op == ".init") {
        TRY(want_args(st, 1, 1));
        if (!string_arg(st.args[0], &bytes) || bytes.empty()) return fail(st.line, st.op + " needs a non-empty string");
        if (st.op == ".value.rev" && bytes.size() > o::kValMaxPlain) return fail(st.line, "a reversed value holds at most 255 bytes");
        item.len = static_cast<std::uint32_t>(bytes.size());
      } else if (st.op == ".float" || st.op == ".float.block") {
        TRY(want_args(st, 2, 2));
        std::int64_t size;
        TRY(eval(st.line, st.args[0], &size));
        if (size != 4 && size != 8) return fail(st.line, st.op + " takes an item size of 4 or 8");
        if (!string_arg(st.args[1], &bytes) || bytes.empty() || bytes.size() > 255)
          return fail(st.line, st.op + " needs a literal text of 1 to 255 characters");
        item.len = static_cast<std::uint32_t>(size);
      } else if (st.op == ".table") {
        TRY(want_args(st, 3, 3));
        std::int64_t count;
        TRY(eval_range(st.line, st.args[0], 1, 0xFFFFFFFF, "count", &count));
        std::int64_t stride;
        TRY(eval_range(st.line, st.args[1], 1, 0xFFFFFFFF, "stride", &stride));
        if (!string_arg(st.args[2], &bytes) || bytes.empty() || bytes.size() > o::kValMaxPlain ||
            static_cast<std::int64_t>(bytes.size()) > stride)
          return fail(st.line, ".table needs a value of 1 to 255 bytes, at most the stride");
        if (count > 0x7FFFFFFF / stride) return fail(st.line, "table too large");
        item.len = static_cast<std::uint32_t>(count * stride);
      } else if (st.op == ".sitem") {
        std::uint32_t n = 0;
        TRY(screen_item_length(st, &n));
        item.len = n;
      } else {
        return fail(st.line, "unknown directive " + st.op + " in .data");
      }
      if (st.op == ".init") {
        if (init_start_ < 0) init_start_ = data_size_;
        else if (init_end_ != data_size_) return fail(st.line, "initialised data must be contiguous");
        init_end_ = data_size_ + item.len;
      }
      TRY(define(st, data_size_, SymKind::kData));
      std::uint64_t end = std::uint64_t{data_size_} + item.len;
      if (end > (flat() ? 0x7FFFFFFFull : 0xFFFFull)) return fail(st.line, "data segment too large");
      data_size_ = static_cast<std::uint32_t>(end);
      data_.push_back(item);
    }
    return true;
  }

  static bool edited_type(int t) { return t == 0 || t == 1 || t == 8 || t == 34 || t == 38 || t == 48 || t == 49 || t == 50; }
  static bool numeric_type(int t) {
    return t == 14 || (t >= 16 && t <= 22) || (t >= 24 && t <= 27) || (t >= 29 && t <= 31) || t == 39 ||
           (t >= 41 && t <= 45);
  }

  [[nodiscard]] bool descriptor(const Statement &st, std::vector<std::uint8_t> *out) {
    for (const Arg &a : st.args)
      if (a.key.empty()) return fail(st.line, ".descriptor takes key=value operands");
    const Arg *t = key(st, "type");
    if (!t) return fail(st.line, ".descriptor needs type=");
    // Every keyword operand is evaluated once, up front.
    std::int64_t type, size, at, lng, high, digits, scale, occurs;
    auto num = [&](const char *k, std::int64_t lo, std::int64_t hi, std::int64_t dflt, std::int64_t *v) {
      const Arg *a = key(st, k);
      if (!a) {
        *v = dflt;
        return true;
      }
      return eval_range(st.line, *a, lo, hi, k, v);
    };
    TRY(eval_range(st.line, *t, 0, 63, "type", &type));
    TRY(num("size", 0, 0xFFFFFFFF, 1, &size));
    TRY(num("at", 0, 0xFFFFFFFF, 0, &at));
    TRY(num("long", 0, 1, 0, &lng));
    TRY(num("high", 0, 0xFFFF, (type == 7 || type == 9) ? (size >> 16) : 0, &high));
    TRY(num("digits", 0, 255, 0, &digits));
    TRY(num("scale", -128, 255, 0, &scale));
    TRY(num("occurs", 0, 0xFFFF, 0, &occurs));
    const Arg *ext = key(st, "ext");
    if (!ext && at > 0xFFFF) {
      if (!flat()) return fail(st.line, "data offset above 65535 before version 73");
      lng = true;
    }
    std::vector<std::uint8_t> &d = *out;
    d.clear();
    d.push_back(static_cast<std::uint8_t>(type | (ext ? 0x40 : 0) | (lng ? 0x80 : 0)));
    if (type == 7 || type == 9) size &= 0xFFFF;
    if (size >= 1 && size <= 255) {
      d.push_back(static_cast<std::uint8_t>(size));
    } else {
      d.push_back(0);
      if (cvt_flags_ & o::kCvtLongSize) {
        d.resize(d.size() + 4);
        store_be32(&d[d.size() - 4], static_cast<std::uint32_t>(size));
      } else {
        if (size > 0xFFFF) return fail(st.line, "size above 65535 needs the long-size conversion flag");
        d.resize(d.size() + 2);
        store_be16(&d[d.size() - 2], static_cast<std::uint16_t>(size));
      }
    }
    auto put16 = [&](std::int64_t v) {
      d.push_back(static_cast<std::uint8_t>(v >> 8));
      d.push_back(static_cast<std::uint8_t>(v));
    };
    if (ext) {
      std::int64_t h;
      TRY(eval(st.line, *ext, &h));
      put16(h >> 16);
      put16(h & 0xFFFF);
    } else if (lng) {
      put16(at & 0xFFFF);
      if (flat()) put16(at >> 16);
      else { d.push_back(0); d.push_back(static_cast<std::uint8_t>(at >> 16)); }
    } else {
      put16(at);
    }
    if (edited_type(type) || numeric_type(type)) {
      d.push_back(static_cast<std::uint8_t>(digits));
      d.push_back(static_cast<std::uint8_t>(scale));
      if (edited_type(type)) put16(0);  // picture word, filled in the second pass
    } else if (type == 7) {
      put16(high);
    } else if (type == 9) {
      put16(high);
      put16(occurs);
    } else if (type == 13) {
      put16(occurs);
    }
    if (d.size() % 2) d.push_back(0);
    return true;
  }

  [[nodiscard]] bool layout_desc() {
    for (const auto &[sec, st] : p_.stmts) {
      if (sec != Section::kDesc) continue;
      if (st.op.empty()) {
        if (!st.label.empty()) TRY(define(st, desc_size_ / 2, SymKind::kDesc));
        continue;
      }
      DescItem item{&st, 0, 0, {}};
      bool word_aligned = true;
      if (st.op == ".descriptor") {
        TRY(descriptor(st, &item.fixed));
      } else if (st.op == ".literal") {
        TRY(want_args(st, 1, 1));
        std::int64_t c;
        TRY(eval_range(st.line, st.args[0], 0, 255, "character", &c));
        item.fixed = {2, static_cast<std::uint8_t>(c)};
      } else if (st.op == ".linkage") {
        TRY(want_args(st, 1, 1));
        std::int64_t n;
        TRY(eval_range(st.line, st.args[0], 1, 255, "parameter", &n));
        item.fixed = {6, static_cast<std::uint8_t>(n)};
      } else if (st.op == ".threadrel") {
        TRY(want_args(st, 0, 0));
        item.fixed = {35, 0};
      } else if (st.op == ".picture") {
        TRY(want_args(st, 1, 2));
        std::string pic;
        if (!string_arg(st.args[0], &pic)) return fail(st.line, ".picture needs a picture string");
        char fl = 0;
        if (st.args.size() == 2) {
          if (st.args[1].key != "float") return fail(st.line, ".picture takes float='c'");
          std::int64_t f;
          TRY(eval_range(st.line, st.args[1], 0, 255, "float", &f));
          fl = static_cast<char>(f);
        }
        item.fixed = edit_picture(pic, fl);
        if (item.fixed.empty()) return fail(st.line, "bad picture \"" + pic + "\"");
        if (item.fixed.size() % 2) item.fixed.push_back(0);
      } else if (st.op == ".para") {
        TRY(want_args(st, 2, 2));
        item.len = 6;
      } else if (st.op == ".byte" || st.op == ".word" || st.op == ".dword") {
        if (st.args.empty()) return fail(st.line, st.op + " needs operands");
        item.len = static_cast<std::uint32_t>(st.args.size() * (st.op == ".byte" ? 1 : st.op == ".word" ? 2 : 4));
        word_aligned = st.op != ".byte";
      } else if (st.op == ".ascii") {
        TRY(want_args(st, 1, 1));
        std::string s;
        if (!string_arg(st.args[0], &s)) return fail(st.line, ".ascii needs a string");
        item.fixed.assign(s.begin(), s.end());
        word_aligned = false;
      } else if (st.op == ".align") {
        TRY(want_args(st, 0, 0));
      } else {
        return fail(st.line, "unknown directive " + st.op + " in .desc");
      }
      if (word_aligned && desc_size_ % 2) {
        desc_.push_back(DescItem{nullptr, desc_size_, 1, {0}});
        ++desc_size_;
      }
      if (!st.label.empty()) {
        if (desc_size_ % 2) return fail(st.line, "label " + st.label + " on an odd byte of the descriptor area");
        TRY(define(st, desc_size_ / 2, SymKind::kDesc));
      }
      if (!item.fixed.empty()) item.len = static_cast<std::uint32_t>(item.fixed.size());
      item.off = desc_size_;
      desc_size_ += item.len;
      if (desc_size_ > 0xFFFD) return fail(st.line, "descriptor area too large");
      if (item.len) desc_.push_back(std::move(item));
    }
    return true;
  }

  [[nodiscard]] bool layout_tables() {
    for (const auto &[sec, st] : p_.stmts) {
      if (st.op == ".crtstatus" || st.op == ".cursoritem" || st.op == ".eventstatus" || st.op == ".screenstate") {
        TRY(want_args(st, 1, 1));
        specials_.push_back(&st);
      } else if (st.op == ".indirect") {
        TRY(want_args(st, 2, 2));
        indirects_.push_back(&st);
        TRY(define(st, static_cast<std::int64_t>(indirects_.size()), SymKind::kIndirect));
      } else if (st.op == ".std") {
        TRY(want_args(st, 4, 6));
        stds_.push_back(&st);
        TRY(define(st, static_cast<std::int64_t>(stds_.size()), SymKind::kStd));
      } else if (st.op == ".embedded") {
        if (st.args.empty()) return fail(st.line, ".embedded needs operands");
        embedded_.insert(embedded_.end(), st.args.begin(), st.args.end());
      } else if ((st.op == ".using" || st.op == ".entry") && version_ < 52) {
        return fail(st.line, st.op + " needs object version 52 or later");
      } else if (st.op == ".using") {
        using_.insert(using_.end(), st.args.begin(), st.args.end());
      } else if (st.op == ".external") {
        TRY(want_args(st, 2, 3));
        External e{st.line, {}, st.args[1], st.args.size() > 2 ? st.args[2] : Arg{{}, {Token{Token::kNumber, {}, 0}}}, {}};
        if (!string_arg(st.args[0], &e.name) || e.name.empty() || e.name.size() > 254)
          return fail(st.line, ".external needs a name of 1 to 254 characters");
        externals_.push_back(std::move(e));
      } else if (st.op == ".extptr" || st.op == ".extind" || st.op == ".extstd") {
        if (externals_.empty()) return fail(st.line, st.op + " follows an .external");
        int k = st.op == ".extptr" ? 0 : st.op == ".extind" ? 1 : 2;
        if (k > 0 && version_ < 50) return fail(st.line, st.op + " needs object version 50 or later");
        externals_.back().lists[k].insert(externals_.back().lists[k].end(), st.args.begin(), st.args.end());
      } else if (st.op == ".file") {
        if (version_ < 20) return fail(st.line, ".file needs object version 20 or later");
        files_.push_back(&st);
      } else if (st.op == ".except") {
        TRY(want_args(st, 2, 2));
        if (version_ < 80) return fail(st.line, ".except needs object version 80 or later");
        excepts_.emplace_back(st.line, st.args);
      } else if (st.op == ".mainparam") {
        TRY(want_args(st, 3, 3));
        if (version_ < 24) return fail(st.line, ".mainparam needs object version 24 or later");
        main_params_.emplace_back(st.line, st.args);
      } else if (st.op == ".cmdline") {
        TRY(want_args(st, 1, 1));
        if (version_ < 71) return fail(st.line, ".cmdline needs object version 71 or later");
        if (!string_arg(st.args[0], &cmdline_) || cmdline_.find('\0') != std::string::npos)
          return fail(st.line, ".cmdline needs a text without NUL bytes");
        has_cmdline_ = true;
      } else if (st.op.rfind(".dbg", 0) == 0) {
        dbg_.push_back(&st);
      } else if (st.op == ".class" || st.op == ".linkdata" || st.op == ".localdata" || st.op == ".method" ||
                 st.op == ".mparam" || st.op == ".localentry" || st.op == ".oopslot" || st.op == ".oopind" ||
                 st.op == ".oopstd") {
        TRY(class_directive(st));
      } else if (st.op == ".entry") {
        TRY(want_args(st, 2, 256));
        Entry e{st.line, {}, st.args[1], {st.args.begin() + 2, st.args.end()}};
        if (!string_arg(st.args[0], &e.name) || e.name.empty() || e.name.size() > 255)
          return fail(st.line, ".entry needs a name of 1 to 255 characters");
        entries_.push_back(std::move(e));
      }
    }
    if (indirects_.size() > 0xFFFF || stds_.size() > 0xFFFF || embedded_.size() > 0x7FFF)
      return fail(0, "too many table entries");
    return true;
  }

  std::uint32_t code_address(std::uint32_t seg, std::uint32_t off) const {
    return flat() ? off : (seg << 16) | off;
  }

  [[nodiscard]] bool layout_code() {
    std::uint32_t seg = 0, off = 0;
    for (const auto &[sec, st] : p_.stmts) {
      if (sec != Section::kCode) continue;
      // A label on a table entry names the entry (defined with the tables),
      // not a code address.
      const bool table_entry = st.op == ".indirect" || st.op == ".std";
      if (!table_entry) TRY(define(st, code_address(seg, off), SymKind::kCode));
      if (st.op.empty()) continue;
      CodeItem item;
      item.line = st.line;
      item.args = st.args;
      if (st.op == ".segment") {
        if (flat()) return fail(st.line, ".segment needs a version below 73");
        // Every segment but the last is a full one; NOPs pad it.
        seg_sizes_.back() = o::kFullCodeSegment;
        seg_sizes_.push_back(0);
        ++seg;
        off = 0;
        continue;
      } else if (st.op == ".byte" || st.op == ".word" || st.op == ".dword") {
        if (st.args.empty()) return fail(st.line, st.op + " needs operands");
        item.fields.assign(st.args.size(), st.op[1]);
      } else if (st.op == ".ascii") {
        TRY(want_args(st, 1, 1));
        std::string s;
        if (!string_arg(st.args[0], &s)) return fail(st.line, ".ascii needs a string");
        item.args.clear();
        for (unsigned char ch : s) item.args.push_back(Arg{{}, {Token{Token::kNumber, {}, ch}}});
        item.fields.assign(s.size(), 'b');
      } else if (st.op == ".idx") {
        // One entry of a MultiIdx subscript list; widths follow the flags.
        TRY(want_args(st, 3, 5));
        std::int64_t flags;
        TRY(eval_range(st.line, st.args[0], 0, 255, "flags", &flags));
        item.fields = std::string("b") + ((flags & 0x04) ? "d" : "w") + "w";
        if (flags & 0x18) item.fields += 'b';
        if (!(flags & 0x40) && !(flags & 0x23)) item.fields += 'b';
        if (item.fields.size() != st.args.size()) return fail(st.line, ".idx: these flags take " + std::to_string(item.fields.size()) + " operands");
      } else if (st.op == ".nops") {
        TRY(want_args(st, 1, 1));
        std::int64_t n;
        TRY(eval_range(st.line, st.args[0], 1, 0xFFFF, ".nops count", &n));
        item.args.assign(static_cast<std::size_t>(n), Arg{{}, {Token{Token::kNumber, {}, 0}}});
        item.fields.assign(static_cast<std::size_t>(n), 'b');
      } else if (st.op == ".idxconst") {
        TRY(want_args(st, 1, 1));
        item.fields = "d";
      } else if (st.op[0] == '.') {
        continue;  // header and table directives, handled elsewhere
      } else if (version_ < 50) {
        TRY(old_instruction(st, &item));
      } else {
        int code = op::find_opcode(st.op.c_str());
        if (code < 0) return fail(st.line, "unknown instruction " + st.op);
        if (version_ < 50) return fail(st.line, "instructions need object version 50 or later");
        const op::OpcodeInfo &info = op::info(static_cast<std::uint8_t>(code));
        item.opcode = code;
        item.fields = info.operands;
        std::size_t extra = st.args.size() > item.fields.size() ? st.args.size() - item.fields.size() : 0;
        switch (info.rule) {
          case op::LengthRule::FIXED: break;
          case op::LengthRule::CHECKPARAM: if (extra == 1) item.fields += 'w'; break;
          case op::LengthRule::RAISE: item.fields.append(extra, 'w'); break;
          case op::LengthRule::WINDOW: if (extra == 2) item.fields += "ww"; break;
          case op::LengthRule::TESTIDX: if (extra == 1) item.fields += 'w'; break;
          case op::LengthRule::MULTIIDX: break;
          case op::LengthRule::EXT: item.fields.append(extra, 'b'); break;
          case op::LengthRule::FILE:
            if (extra == 1) {
              std::int64_t verb;
              TRY(eval(st.line, st.args[1], &verb));
              if (verb == 56 || verb == 60) item.fields += 'b';
              else if (verb == 10 || verb == 52 || verb == 86) item.fields += 'w';
            }
            break;
        }
        if (st.args.size() != item.fields.size())
          return fail(st.line, st.op + " takes " + std::to_string(item.fields.size()) + " operands here");
      }
      item.len = 0;
      if (item.opcode >= 0) item.len = 1;
      for (char f : item.fields) item.len += static_cast<std::uint32_t>(op::operand_width(f));
      item.seg = seg;
      item.off = off;
      off += item.len;
      std::uint32_t limit = flat() ? 0x7FFFFFFF : o::kFullCodeSegment;
      if (off > limit) return fail(st.line, "code segment too large");
      seg_sizes_.back() = off;
      code_.push_back(std::move(item));
    }
    return true;
  }

  // An instruction of the older format: a raw item whose first byte is the
  // opcode, the 8-bit operand form when the operand is known now and fits.
  [[nodiscard]] bool old_instruction(const Statement &st, CodeItem *item) const {
    bool wide = true, has_n = true;
    if (!st.args.empty()) {
      Lookup lookup = [&](const std::string &name) -> std::optional<std::int64_t> {
        auto it = syms_.find(name);
        if (it == syms_.end()) return std::nullopt;
        return it->second.value;
      };
      std::int64_t v;
      std::string err;
      if (evaluate(st.args[0].toks, lookup, &v, &err)) {
        wide = v < 0 || v > 255;
        has_n = v != 0;
      }
    }
    std::uint8_t opcode_byte;
    std::string fields, error;
    if (!oldformat::layout(st.op, version_, st.args.size(), wide, has_n, &opcode_byte, &fields, &error))
      return fail(st.line, error);
    item->fields = "b" + fields;
    item->args.insert(item->args.begin(), Arg{{}, {Token{Token::kNumber, {}, opcode_byte}}});
    return true;
  }

  // Second pass: encode.
  [[nodiscard]] bool encode_code_segment(std::uint32_t seg, std::vector<std::uint8_t> *segment) {
    std::vector<std::uint8_t> &out = *segment;
    out.assign(seg_sizes_[seg], 0);
    for (const CodeItem &it : code_) {
      if (it.seg != seg) continue;
      std::uint8_t *p = out.data() + it.off;
      if (it.opcode >= 0) *p++ = static_cast<std::uint8_t>(it.opcode);
      std::uint32_t end = code_address(it.seg, it.off + it.len);
      for (std::size_t i = 0; i < it.fields.size(); ++i) {
        char f = it.fields[i];
        std::int64_t v;
        if (f == 'j') {
          bool used_code = false;
          TRY(eval(it.line, it.args[i], &v, &used_code));
          if (used_code) v -= end;
          if (v < -32768 || v > 32767) return fail(it.line, "jump distance out of range: " + std::to_string(v));
        } else {
          TRY(eval(it.line, it.args[i], &v));
          std::int64_t lo = (f == 's' || f == 'c') ? -(std::int64_t{1} << (op::operand_width(f) * 8 - 1)) : 0;
          std::int64_t hi = (f == 's' || f == 'c') ? (std::int64_t{1} << (op::operand_width(f) * 8 - 1)) - 1
                                                    : (std::int64_t{1} << (op::operand_width(f) * 8)) - 1;
          // Unsigned fields also take negative numbers as their two's complement.
          if (f != 's' && f != 'c') lo = -(hi + 1) / 2;
          if (v < lo || v > hi) return fail(it.line, "operand " + std::to_string(i + 1) + " out of range: " + std::to_string(v));
        }
        int w = op::operand_width(f);
        for (int k = w - 1; k >= 0; --k) *p++ = static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> (8 * k));
      }
      if (it.opcode >= 0) TRY(check_variable(it, out.data() + it.off, out.size() - it.off));
    }
    return true;
  }

  // The optional operands given must agree with what the length rule reads.
  [[nodiscard]] bool check_variable(const CodeItem &it, const std::uint8_t *code, std::size_t remaining) const {
    const op::OpcodeInfo &info = op::info(static_cast<std::uint8_t>(it.opcode));
    if (info.rule == op::LengthRule::MULTIIDX) return true;  // the list follows as .idx lines
    bool large = version_ >= 52 && (cvt_flags_ & o::kCvtLongSize);
    // The length rule reads only the instruction's fixed fields; the 4 bytes
    // beyond are the most any rule adds. Ext operands are what was given.
    std::size_t avail = info.rule == op::LengthRule::EXT ? it.len : std::min<std::size_t>(remaining, it.len + 4);
    std::vector<std::uint8_t> copy(code, code + avail);
    copy.resize(it.len + 4, 0);
    long want = op::instruction_length(copy.data(), info.rule == op::LengthRule::EXT ? it.len : copy.size(), large,
                                       [](std::uint8_t, const std::uint8_t *, std::size_t left) -> long {
                                         return static_cast<long>(left) - 1;
                                       });
    if (want != static_cast<long>(it.len))
      return fail(it.line, std::string(info.name) + ": the operands given do not match its flags (" +
                        std::to_string(want) + " bytes expected)");
    return true;
  }

  [[nodiscard]] bool encode_desc(std::vector<std::uint8_t> *area) {
    std::vector<std::uint8_t> &out = *area;
    out.assign(desc_size_, 0);
    for (DescItem &it : desc_) {
      std::uint8_t *p = out.data() + it.off;
      if (!it.st) { std::copy(it.fixed.begin(), it.fixed.end(), p); continue; }
      const Statement &st = *it.st;
      if (st.op == ".para") {
        std::int64_t addr, end;
        TRY(eval(st.line, st.args[0], &addr));
        TRY(eval_range(st.line, st.args[1], 0, 0xFFFF, "end number", &end));
        store_be16(p, static_cast<std::uint16_t>(addr >> 16));
        store_be16(p + 2, static_cast<std::uint16_t>(addr));
        store_be16(p + 4, static_cast<std::uint16_t>(end));
        continue;
      }
      if (st.op == ".byte" || st.op == ".word" || st.op == ".dword") {
        int w = st.op == ".byte" ? 1 : st.op == ".word" ? 2 : 4;
        for (const Arg &a : st.args) {
          std::int64_t v;
        TRY(eval(st.line, a, &v));
          for (int k = w - 1; k >= 0; --k) *p++ = static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> (8 * k));
        }
        continue;
      }
      std::copy(it.fixed.begin(), it.fixed.end(), p);
      if (st.op == ".descriptor") {
        const Arg *pic = key(st, "picture");
        int type = it.fixed[0] & 0x3F;
        if (edited_type(type)) {
          if (!pic) return fail(st.line, "an edited descriptor needs picture=");
          std::int64_t word;
          TRY(eval_range(st.line, *pic, 0, 0xFFFF, "picture", &word));
          store_be16(p + it.fixed.size() - 2, static_cast<std::uint16_t>(word));
        } else if (pic) {
          return fail(st.line, "picture= is for edited types only");
        }
      }
    }
    return true;
  }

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

  [[nodiscard]] bool encode_values(std::vector<std::uint8_t> *records) {
    ValueWriter w;
    for (const DataItem &it : data_) {
      const Statement &st = *it.st;
      std::string bytes;
      if (st.op == ".value") {
        string_arg(st.args[0], &bytes);
        w.plain(it.off, reinterpret_cast<const std::uint8_t *>(bytes.data()), it.len, flat());
      } else if (st.op == ".sitem") {
        std::vector<std::uint8_t> item;
        TRY(screen_item_bytes(st, &item));
        // Written as plain value records of at most 255 bytes each.
        for (std::size_t at = 0; at < item.size(); at += o::kValMaxPlain) {
          const std::size_t n = std::min<std::size_t>(o::kValMaxPlain, item.size() - at);
          w.plain(static_cast<std::uint32_t>(it.off + at), item.data() + at, static_cast<std::uint32_t>(n), flat());
        }
      } else if (st.op == ".value.rev") {
        string_arg(st.args[0], &bytes);
        std::uint16_t seg = flat() ? static_cast<std::uint16_t>(it.off >> 16) : 0;
        if (flat() && (it.off & 0xFFFF) + it.len > 0x10000) return fail(st.line, "a reversed value may not cross 64K");
        w.set_segment(seg);
        w.fit(2 + 4 + it.len);
        w.u16(o::kValReverse);
        w.u16(static_cast<std::uint16_t>(it.len));
        w.u16(static_cast<std::uint16_t>(it.off));
        w.out.insert(w.out.end(), bytes.begin(), bytes.end());
        w.total += it.len;
      } else if (st.op == ".float") {
        string_arg(st.args[1], &bytes);
        w.total += static_cast<std::uint32_t>(w.float_record(it.off, it.len, bytes, flat()));
      } else if (st.op == ".natspace") {
        if (it.len > 0xFFFF) return fail(st.line, "a national-space fill holds at most 65535 bytes");
        bool seg = flat() && it.off > 0xFFFF;
        w.fit(seg ? 8 : 6);
        w.u16(static_cast<std::uint16_t>(o::kValNatSpace | (seg ? 0x4000 : 0)));
        w.u16(static_cast<std::uint16_t>(it.len));
        w.u16(static_cast<std::uint16_t>(it.off));
        if (seg) w.u16(static_cast<std::uint16_t>(it.off >> 16));
        w.total += it.len;
      } else if (st.op == ".table") {
        string_arg(st.args[2], &bytes);
        std::int64_t count, stride;
        TRY(eval(st.line, st.args[0], &count));
        TRY(eval(st.line, st.args[1], &stride));
        bool wide = count > 0xFFFF || stride > 0xFFFF;
        std::uint16_t seg = flat() ? static_cast<std::uint16_t>(it.off >> 16) : 0;
        w.set_segment(seg);
        std::size_t dim = wide ? 10 : 6;
        w.fit(dim + 4 + bytes.size());
        if (wide) {
          w.u16(o::kValOccurs32);
          w.u32(static_cast<std::uint32_t>(count));
          w.u32(static_cast<std::uint32_t>(stride));
        } else {
          w.u16(o::kValOccurs16);
          w.u16(static_cast<std::uint16_t>(count));
          w.u16(static_cast<std::uint16_t>(stride));
        }
        w.u16(static_cast<std::uint16_t>(bytes.size()));
        w.u16(static_cast<std::uint16_t>(it.off));
        w.out.insert(w.out.end(), bytes.begin(), bytes.end());
        w.total += static_cast<std::uint32_t>(bytes.size());
      }
    }
    values_total_ = w.total;
    *records = std::move(w.out);
    return true;
  }
  std::uint32_t values_total_ = 0;

  // The floating-point values block: float records, code 260 where the
  // next one does not fit its block, code 0 at the end.
  std::vector<std::uint8_t> encode_float_block() {
    ValueWriter w;
    for (const DataItem &it : data_) {
      if (it.st->op != ".float.block") continue;
      std::string bytes;
      string_arg(it.st->args[1], &bytes);
      const std::size_t n = (flat() && it.off > 0xFFFF ? 8 : 6) + bytes.size();
      if (w.room() < n + 2) {
        if (w.room() >= 2) w.u16(260);
        w.fit(o::kBlockSize);
      }
      w.float_record(it.off, it.len, bytes, flat());
    }
    if (w.out.empty()) return {};
    w.fit(2);
    w.u16(0);
    return std::move(w.out);
  }

  std::vector<std::uint8_t> encode_init() {
    std::vector<std::uint8_t> out;
    for (const DataItem &it : data_) {
      if (it.st->op != ".init") continue;
      std::string bytes;
      string_arg(it.st->args[0], &bytes);
      out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
  }

  [[nodiscard]] bool encode_entries(std::vector<std::uint8_t> *table) {
    std::vector<std::uint8_t> &t = *table;
    auto u16 = [&](std::int64_t v) { t.push_back(static_cast<std::uint8_t>(v >> 8)); t.push_back(static_cast<std::uint8_t>(v)); };
    auto u32 = [&](std::int64_t v) { u16(v >> 16); u16(v & 0xFFFF); };
    std::vector<std::int64_t> main_list;
    for (const Arg &a : using_) {
      std::int64_t v;
      TRY(eval_range(0, a, 0, 0xFFFF, "USING index", &v));
      main_list.push_back(v);
    }
    if (main_list.size() > 255) return fail(0, "too many USING parameters");
    u16(static_cast<std::int64_t>(main_list.size()));
    for (std::int64_t v : main_list) u16(v);
    u16(static_cast<std::int64_t>(entries_.size()));  // entry points minus 1: the unnamed one comes first
    t.push_back(0);
    u32(0);
    t.push_back(static_cast<std::uint8_t>(main_list.size()));
    for (std::int64_t v : main_list) u16(v);
    for (const Entry &e : entries_) {
      std::int64_t address;
      TRY(eval(e.line, e.address, &address));
      if (e.params.size() > 255) return fail(e.line, "too many ENTRY parameters");
      t.push_back(static_cast<std::uint8_t>(e.name.size()));
      t.insert(t.end(), e.name.begin(), e.name.end());
      u32(address);
      t.push_back(static_cast<std::uint8_t>(e.params.size()));
      for (const Arg &a : e.params) {
        std::int64_t v;
        TRY(eval_range(e.line, a, 0, 0xFFFF, "USING index", &v));
        u16(v);
      }
    }
    return true;
  }

  [[nodiscard]] bool class_directive(const Statement &st) {
    if (version_ < 80) return fail(st.line, st.op + " needs object version 80 or later");
    is_class_ = true;
    if (st.op == ".class") return want_args(st, 0, 0);
    if (st.op == ".linkdata" || st.op == ".localdata") {
      TRY(want_args(st, 2, 2));
      OopItem it{st.line, {}, st.args[1], {}};
      if (!string_arg(st.args[0], &it.name) || it.name.size() > 254)
        return fail(st.line, st.op + " needs a name of at most 254 characters");
      oop_last_ = st.op == ".linkdata" ? &oop_link_ : &oop_locals_;
      oop_last_->push_back(std::move(it));
      return true;
    }
    if (st.op == ".oopslot" || st.op == ".oopind" || st.op == ".oopstd") {
      if (!oop_last_) return fail(st.line, st.op + " follows a .linkdata or .localdata");
      int k = st.op == ".oopslot" ? 0 : st.op == ".oopind" ? 1 : 2;
      auto &l = oop_last_->back().lists[k];
      l.insert(l.end(), st.args.begin(), st.args.end());
      return true;
    }
    if (st.op == ".method") {
      TRY(want_args(st, 6, 8));
      OopMethodDef m{st.line, {}, {}, {st.args.begin() + 2, st.args.end()}, {}};
      if (!string_arg(st.args[0], &m.name) || !string_arg(st.args[1], &m.second) ||
          m.name.find('\0') != std::string::npos || m.second.find('\0') != std::string::npos)
        return fail(st.line, ".method needs two names without NUL bytes");
      oop_methods_.push_back(std::move(m));
      return true;
    }
    if (st.op == ".mparam") {
      TRY(want_args(st, 2, 2));
      if (oop_methods_.empty()) return fail(st.line, ".mparam follows a .method");
      oop_methods_.back().params.emplace_back(st.args[0], st.args[1]);
      return true;
    }
    TRY(want_args(st, 4, 4));  // .localentry
    oop_entries_.emplace_back(st.line, st.args);
    return true;
  }

  // The name hash that method keys are made of: the sum of (position from 1)
  // times the character as a signed byte, in 32-bit unsigned arithmetic.
  static std::uint32_t name_hash(const std::string &s) {
    std::uint32_t h = 0;
    for (std::size_t i = 0; i < s.size(); ++i)
      h += static_cast<std::uint32_t>(i + 1) * static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(s[i])));
    return h;
  }

  // Linkage or locals data items: the fixed part (n + 12 bytes) never
  // crosses a block (a 0 length byte moves to the next); the index lists
  // may; 255 ends the table.
  [[nodiscard]] bool encode_oop_items(const std::vector<OopItem> &items, std::vector<std::uint8_t> *records) {
    std::vector<std::uint8_t> &t = *records;
    auto u16 = [&](std::int64_t v) { t.push_back(static_cast<std::uint8_t>(v >> 8)); t.push_back(static_cast<std::uint8_t>(v)); };
    for (const OopItem &it : items) {
      std::size_t fixed = it.name.size() + 12;
      std::size_t room = o::kBlockSize - t.size() % o::kBlockSize;
      if (room < fixed) {
        t.push_back(0);
        t.resize(t.size() + room - 1, 0);
      }
      std::int64_t size;
      TRY(eval_range(it.line, it.size, 0, 0xFFFFFFFF, "size", &size));
      t.push_back(static_cast<std::uint8_t>(it.name.size()));
      t.push_back(0);
      t.insert(t.end(), it.name.begin(), it.name.end());
      u16(size >> 16);
      u16(size & 0xFFFF);
      for (int k = 0; k < 3; ++k) {
        if (it.lists[k].size() > 0xFFFF) return fail(it.line, "too many data item indexes");
        u16(static_cast<std::int64_t>(it.lists[k].size()));
      }
      for (int k = 0; k < 3; ++k)
        for (const Arg &a : it.lists[k]) {
          std::int64_t v;
          TRY(eval_range(it.line, a, 0, 0xFFFF, "index", &v));
          u16(v);
        }
    }
    t.push_back(255);
    return true;
  }

  // Method records: two NUL-terminated names, 32 bytes, the parameter pairs.
  [[nodiscard]] bool encode_oop_methods(std::vector<std::uint8_t> *records) {
    std::vector<std::uint8_t> &t = *records;
    for (std::size_t i = 0; i < oop_methods_.size(); ++i) {
      const OopMethodDef &m = oop_methods_[i];
      std::int64_t v[6] = {0, 0xFFFF, 0xFFFF, 0, static_cast<std::int64_t>(i), name_hash(m.name)};
      static const char *const kWhat[6] = {"entry", "first linkage index", "last linkage index",
                                           "buffer size", "method index", "method key"};
      static const std::int64_t kHi[6] = {0xFFFFFFFF, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFF, 0xFFFFFFFF};
      for (std::size_t k = 0; k < m.args.size() && k < 6; ++k)
        TRY(eval_range(m.line, m.args[k], 0, kHi[k], kWhat[k], &v[k]));
      if (m.params.size() > 0xFFFF) return fail(m.line, "too many method parameters");
      t.insert(t.end(), m.name.begin(), m.name.end());
      t.push_back(0);
      t.insert(t.end(), m.second.begin(), m.second.end());
      t.push_back(0);
      std::uint8_t f[32] = {};
      store_be16(f + 0, static_cast<std::uint16_t>(v[1]));
      store_be16(f + 2, static_cast<std::uint16_t>(v[2]));
      store_be32(f + 4, static_cast<std::uint32_t>(v[3]));
      store_be32(f + 12, static_cast<std::uint32_t>(v[0]));
      store_be32(f + 20, static_cast<std::uint32_t>(v[5]));
      store_be16(f + 28, static_cast<std::uint16_t>(m.params.size()));
      store_be16(f + 30, static_cast<std::uint16_t>(v[4]));
      t.insert(t.end(), f, f + 32);
      for (const auto &[index, position] : m.params) {
        std::int64_t a, b;
        TRY(eval_range(m.line, index, 0, 0xFFFF, "linkage index", &a));
        TRY(eval_range(m.line, position, 0, 0xFFFF, "USING position", &b));
        std::uint8_t pair[4];
        store_be16(pair, static_cast<std::uint16_t>(a));
        store_be16(pair + 2, static_cast<std::uint16_t>(b));
        t.insert(t.end(), pair, pair + 4);
      }
    }
    return true;
  }

  // Locals entries: 14 bytes each, 18 to a block, the rest of a block unused.
  [[nodiscard]] bool encode_oop_entries(std::vector<std::uint8_t> *records) {
    std::vector<std::uint8_t> &t = *records;
    for (std::size_t i = 0; i < oop_entries_.size(); ++i) {
      if (i && i % kLocalsPerBlock == 0) t.resize(t.size() + o::kBlockSize - kLocalsPerBlock * 14, 0);
      const auto &[line, args] = oop_entries_[i];
      std::int64_t v[4];
      static const std::int64_t kHi[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFFFFFF};
      for (int k = 0; k < 4; ++k) TRY(eval_range(line, args[k], 0, kHi[k], "locals entry field", &v[k]));
      std::uint8_t e[14] = {};
      store_be16(e, static_cast<std::uint16_t>(v[0]));
      store_be16(e + 2, static_cast<std::uint16_t>(v[1]));
      store_be16(e + 4, static_cast<std::uint16_t>(v[2]));
      store_be32(e + 6, static_cast<std::uint32_t>(v[3]));
      t.insert(t.end(), e, e + 14);
    }
    return true;
  }
  static constexpr std::size_t kLocalsPerBlock = 18;

  [[nodiscard]] bool encode_externals(std::vector<std::uint8_t> *records) {
    std::vector<std::uint8_t> &t = *records;
    auto u16 = [&](std::int64_t v) { t.push_back(static_cast<std::uint8_t>(v >> 8)); t.push_back(static_cast<std::uint8_t>(v)); };
    for (const External &e : externals_) {
      std::size_t fixed = 1 + (version_ >= 70 ? 2 : 0) + e.name.size() + 4 + 2 + (version_ >= 50 ? 4 : 0);
      std::size_t room = o::kBlockSize - t.size() % o::kBlockSize;
      if (room < fixed) {
        t.push_back(o::kExternalNextBlock);
        t.resize(t.size() + room - 1, 0);
      }
      std::int64_t flags, size;
      TRY(eval_range(e.line, e.flags, 0, 255, "flags", &flags));
      TRY(eval_range(e.line, e.size, 0, 0xFFFFFFFF, "size", &size));
      t.push_back(static_cast<std::uint8_t>(e.name.size()));
      if (version_ >= 70) {
        t.push_back(static_cast<std::uint8_t>(flags));
        t.push_back(0);
      }
      t.insert(t.end(), e.name.begin(), e.name.end());
      u16(size >> 16);
      u16(size & 0xFFFF);
      for (int k = 0; k < (version_ >= 50 ? 3 : 1); ++k) u16(static_cast<std::int64_t>(e.lists[k].size()));
      for (int k = 0; k < 3; ++k)
        for (const Arg &a : e.lists[k]) {
          std::int64_t v;
          TRY(eval_range(e.line, a, 0, 0xFFFF, "index", &v));
          u16(v);
        }
    }
    t.push_back(o::kExternalEnd);
    return true;
  }

  // Exception conditions: the count, then entries; the last 2 bytes of the
  // first block stay 0 (continue at the next block), later blocks hold 64.
  [[nodiscard]] bool encode_excepts(std::vector<std::uint8_t> *table) {
    std::vector<std::uint8_t> &t = *table;
    auto u16 = [&](std::int64_t v) { t.push_back(static_cast<std::uint8_t>(v >> 8)); t.push_back(static_cast<std::uint8_t>(v)); };
    u16(static_cast<std::int64_t>(excepts_.size()));
    for (const auto &[line, args] : excepts_) {
      if (t.size() % o::kBlockSize + o::kExceptEntrySize > o::kBlockSize) t.resize((t.size() / o::kBlockSize + 1) * o::kBlockSize, 0);
      std::int64_t key, value;
      TRY(eval_range(line, args[0], 1, 0xFFFF, "condition key", &key));
      TRY(eval_range(line, args[1], 0, 0xFFFF, "value", &value));
      u16(key);
      u16(value);
    }
    return true;
  }

  [[nodiscard]] bool encode_main_params(std::vector<std::uint8_t> *table) {
    for (const auto &[line, args] : main_params_)
      for (const Arg &a : args) {
        std::int64_t v;
        TRY(eval_range(line, a, 0, 0xFFFF, "parameter field", &v));
        table->push_back(static_cast<std::uint8_t>(v >> 8));
        table->push_back(static_cast<std::uint8_t>(v));
      }
    return true;
  }

  // The key text of a file descriptor from keys="off:size[+off:size...][*];...":
  // "%02u,%1u" per key (segments, duplicates), ",%03u,%010u" per segment.
  [[nodiscard]] bool key_layout(int line, const std::string &spec, std::string *text, int *count) {
    std::string &t = *text;
    *count = 0;
    std::size_t pos = 0;
    while (pos <= spec.size()) {
      std::size_t end = spec.find(';', pos);
      if (end == std::string::npos) end = spec.size();
      std::string key = spec.substr(pos, end - pos);
      bool dup = !key.empty() && key.back() == '*';
      if (dup) key.pop_back();
      std::vector<std::pair<unsigned long, unsigned long>> segs;
      std::size_t k = 0;
      while (k < key.size()) {
        std::size_t plus = key.find('+', k);
        if (plus == std::string::npos) plus = key.size();
        std::string seg = key.substr(k, plus - k);
        std::size_t colon = seg.find(':');
        char *e1 = nullptr, *e2 = nullptr;
        unsigned long long off = colon == std::string::npos ? 0 : std::strtoull(seg.c_str(), &e1, 10);
        unsigned long size = colon == std::string::npos ? 0 : std::strtoul(seg.c_str() + colon + 1, &e2, 10);
        if (colon == std::string::npos || e1 != seg.c_str() + colon || *e2 || size < 1 || size > 999 ||
            off > 9999999999ULL)
          return fail(line, "bad key segment \"" + seg + "\" (offset:size)");
        segs.emplace_back(off, size);
        k = plus + 1;
      }
      if (segs.empty() || segs.size() > 99) return fail(line, "a key needs 1 to 99 segments");
      char buf[32];
      std::snprintf(buf, sizeof buf, "%s%02u,%1u", t.empty() ? "" : ",", static_cast<unsigned>(segs.size()),
                    dup ? 1u : 0u);
      t += buf;
      for (const auto &[off, size] : segs) {
        std::snprintf(buf, sizeof buf, ",%03lu,%010lu", size, off);
        t += buf;
      }
      ++*count;
      pos = end + 1;
    }
    return true;
  }

  // The file table: one descriptor per .file in the layout of the object
  // version (organisation part from byte 30 from version 62, 26 from 60, 20
  // before; 16-bit sizes and the record's data segment in byte 22 before
  // 60), appended to the data segment at a 4-byte boundary.
  [[nodiscard]] bool encode_files(std::vector<std::uint8_t> *table) {
    std::vector<std::uint8_t> &t = *table;
    const std::size_t kExtra = version_ >= 62 ? 30 : version_ >= 60 ? 26 : 20;
    const bool wide = version_ >= 60;
    for (const Statement *sp : files_) {
      const Statement &st = *sp;
      for (const Arg &a : st.args)
        if (a.key.empty()) return fail(st.line, ".file takes key=value operands");
      auto num = [&](const char *k, std::int64_t lo, std::int64_t hi, std::int64_t dflt, std::int64_t *v) {
        const Arg *a = key(st, k);
        if (!a) {
          *v = dflt;
          return true;
        }
        return eval_range(st.line, *a, lo, hi, k, v);
      };
      std::int64_t org, access, assign, record, status, max, min, block, decl, optional, variable, kind,
          depend, relkey, linage, counter, top, bottom, footing, padding, compress, external, errflags,
          errrecord, codeout, codein;
      TRY(num("org", 1, 3, 3, &org));
      TRY(num("access", 1, 3, 1, &access));
      TRY(num("assign", 0, 0xFFFF, 0, &assign));
      TRY(num("record", 0, 0xFFFFFFFF, 0, &record));
      TRY(num("status", 0, 0xFFFF, 0, &status));
      TRY(num("max", 1, 0xFFFFFFFF, 1, &max));
      TRY(num("min", 0, 0xFFFFFFFF, max, &min));
      TRY(num("block", 0, 0xFFFF, 0, &block));
      TRY(num("decl", 0, 0xFFFF, 0, &decl));
      TRY(num("optional", 0, 1, 0, &optional));
      TRY(num("external", 0, 0xFFFF, 0, &external));
      TRY(num("variable", 0, 1, 0, &variable));
      TRY(num("kind", 0, 3, 0, &kind));
      TRY(num("depend", 0, 0xFFFF, 0, &depend));
      TRY(num("padding", 0, 0xFFFF, 0, &padding));
      TRY(num("codeout", 0, 0xFFFF, 0, &codeout));
      TRY(num("codein", 0, 0xFFFF, 0, &codein));
      TRY(num("compress", 0, 255, 0, &compress));
      TRY(num("relkey", 0, 0xFFFF, 0, &relkey));
      TRY(num("errflags", 0, 0xFFFF, 0, &errflags));
      TRY(num("errrecord", 0, 0xFFFF, 0, &errrecord));
      TRY(num("linage", 0, 0xFFFF, 0, &linage));
      TRY(num("counter", 0, 0xFFFF, 0, &counter));
      TRY(num("top", 0, 0xFFFF, 0, &top));
      TRY(num("bottom", 0, 0xFFFF, 0, &bottom));
      TRY(num("footing", 0, 0xFFFF, 0, &footing));
      std::string keys;
      int nkeys = 0;
      if (const Arg *k = key(st, "keys")) {
        std::string spec;
        if (!string_arg(*k, &spec)) return fail(st.line, "keys= needs a string");
        TRY(key_layout(st.line, spec, &keys, &nkeys));
      }
      if (org == 3 && nkeys == 0) return fail(st.line, "an indexed .file needs keys=");
      if (!wide && (max > 0xFFFF || min > 0xFFFF))
        return fail(st.line, "record size above 65535 needs object version 60 or later");
      if (!wide && (record >> 16) > 0xFF) return fail(st.line, "record area beyond data segment 255 before version 60");
      std::size_t len = kExtra + (org == 3 ? 22 + keys.size() + 1 : org == 2 ? 28 : 38);
      len = (len + 1) & ~std::size_t{1};
      std::size_t at = t.size();
      t.resize(at + len, 0);
      std::uint8_t *d = t.data() + at;
      auto w16 = [&](std::size_t off, std::int64_t v) { store_be16(d + off, static_cast<std::uint16_t>(v)); };
      w16(0, assign);
      w16(2, record);
      if (wide) w16(40, record >> 16);
      else d[22] = static_cast<std::uint8_t>(record >> 16);
      w16(4, status);
      w16(6, max);
      if (wide) w16(42, max >> 16);
      w16(8, block);
      w16(10, decl);
      d[12] = static_cast<std::uint8_t>((external ? 0x80 : 0) | (variable ? 2 : 0) | (optional ? 1 : 0));
      d[13] = static_cast<std::uint8_t>(kind | org << 2 | access << 4);
      if (external) w16(14, external);
      w16(20, min);
      if (wide) w16(44, min >> 16);
      d[25] = static_cast<std::uint8_t>(compress);
      w16(26, static_cast<std::int64_t>(len));
      w16(28, codeout);
      w16(30, codein);
      w16(34, depend);
      // The file-error items (programs with header flag 0x08): the loader
      // moves them out before the runtime uses bytes 36 to 39.
      w16(36, errflags);
      w16(38, errrecord);
      if (org == 3) {
        w16(kExtra + 20, nkeys);
        std::copy(keys.begin(), keys.end(), d + kExtra + 22);
      } else if (org == 2) {
        w16(kExtra + 24, relkey);
      } else {
        w16(32, padding);
        w16(kExtra + 24, counter);
        w16(kExtra + 26, linage);
        w16(kExtra + 32, top);
        w16(kExtra + 34, bottom);
        w16(kExtra + 36, footing);
      }
    }
    return true;
  }

  [[nodiscard]] bool encode(std::vector<std::uint8_t> *out) {
    std::vector<std::uint8_t> files;
    TRY(encode_files(&files));
    std::uint32_t files_at = 0;
    if (!files.empty()) {
      files_at = (data_size_ + 3u) & ~3u;
      if (std::uint64_t{files_at} + files.size() > 0xFFFFFFFFu) return fail(0, "file table beyond the data limit");
      data_size_ = files_at + static_cast<std::uint32_t>(files.size());
      if (!flat() && data_size_ > 0xFFFF) return fail(0, "file table beyond the data segment");
    }
    std::vector<std::uint8_t> values, desc;
    TRY(encode_values(&values));
    std::vector<std::uint8_t> init = encode_init();
    TRY(encode_desc(&desc));
    std::vector<std::vector<std::uint8_t>> segs(seg_sizes_.size());
    for (std::uint32_t s = 0; s < seg_sizes_.size(); ++s) TRY(encode_code_segment(s, &segs[s]));

    // Block plan.
    std::uint32_t next = 2;
    auto place = [&](std::uint64_t bytes) -> std::uint32_t {
      if (bytes == 0) return 0;
      std::uint32_t b = next;
      next += o::blocks_for(bytes);
      return b;
    };
    place(values.size());
    std::uint32_t code_block = next;
    std::uint32_t code_size;
    if (segs.size() == 1) {
      code_size = static_cast<std::uint32_t>(segs[0].size());
      next += o::blocks_for(code_size);
    } else {
      next += 256 * static_cast<std::uint32_t>(segs.size() - 1) + o::blocks_for(segs.back().size());
      code_size = static_cast<std::uint32_t>((segs.size() - 1) * 65536 + segs.back().size());
    }
    std::uint32_t init_block = place(init.size());
    std::uint32_t extra_block = place(desc.size());
    const std::vector<std::uint8_t> floats = encode_float_block();
    std::uint32_t float_block = place(floats.size());
    std::uint32_t address_block = 0;
    std::uint32_t ind_bytes = static_cast<std::uint32_t>(indirects_.size() * o::kIndirectEntrySize);
    std::uint32_t std_bytes = static_cast<std::uint32_t>(stds_.size() * o::kStdEntrySize + embedded_.size() * 2);
    if (ind_bytes + std_bytes > 0) {
      address_block = next;
      next += o::blocks_for(ind_bytes) + o::blocks_for(std_bytes);
    }
    std::vector<std::uint8_t> entry;
    std::uint32_t entry_block = 0;
    if (version_ >= 52) {
      TRY(encode_entries(&entry));
      entry_block = place(entry.size());
    }
    // The main program's parameter descriptors are read where the previous
    // read stopped: right behind the information block, or behind the last
    // exception-condition block.
    std::vector<std::uint8_t> params, excepts;
    TRY(encode_main_params(&params));
    if (!excepts_.empty()) TRY(encode_excepts(&excepts));
    std::uint32_t info_block = version_ >= 24 ? place(o::kInfoBlockSize + (excepts.empty() ? params.size() : 0)) : 0;
    std::uint32_t except_block = 0;
    if (!excepts.empty()) {
      except_block = place(excepts.size());
      place(params.size());
    }
    std::vector<std::uint8_t> externals;
    std::uint32_t external_block = 0;
    if (!externals_.empty()) {
      TRY(encode_externals(&externals));
      external_block = place(externals.size());
    }
    // The class header block, then its four tables, each from a block start.
    std::vector<std::uint8_t> oop_link, oop_locals, oop_methods, oop_entries;
    std::uint32_t class_block = 0, link_block = 0, locals_block = 0, method_block = 0, entries_block = 0;
    if (is_class_) {
      if (oop_link_.size() > 0xFFFF || oop_locals_.size() > 0xFFFF || oop_methods_.size() > 0xFFFF ||
          oop_entries_.size() > 0xFFFF)
        return fail(0, "too many class table entries");
      if (!oop_link_.empty()) TRY(encode_oop_items(oop_link_, &oop_link));
      if (!oop_locals_.empty()) TRY(encode_oop_items(oop_locals_, &oop_locals));
      TRY(encode_oop_methods(&oop_methods));
      TRY(encode_oop_entries(&oop_entries));
      class_block = place(16);
      link_block = place(oop_link.size());
      locals_block = place(oop_locals.size());
      method_block = place(oop_methods.size());
      entries_block = place(oop_entries.size());
    }
    std::uint32_t cmdline_block = has_cmdline_ ? place(cmdline_.size() + 1) : 0;
    std::uint32_t files_block = place(files.size());
    dbg::Encoded debug;
    if (!dbg_.empty()) {
      dbg::Info info;
      TRY(debug_info(desc, &info));
      std::string why;
      if (!dbg::encode(info, version_, (cvt_flags_ & 0x4000) != 0, next, &debug, &why)) return fail(0, why);
      next += o::blocks_for(debug.bytes.size());
    }
    std::uint32_t total_blocks = next - 1;

    std::vector<std::uint8_t> &file = *out;
    file.assign(std::uint64_t{total_blocks} * o::kBlockSize, 0);
    auto at_block = [&](std::uint32_t b) { return file.data() + o::block_offset(b); };
    std::copy(values.begin(), values.end(), at_block(2));
    for (std::size_t s = 0; s < segs.size(); ++s)
      std::copy(segs[s].begin(), segs[s].end(), at_block(code_block + 256 * static_cast<std::uint32_t>(s)));
    if (init_block) std::copy(init.begin(), init.end(), at_block(init_block));
    if (extra_block) std::copy(desc.begin(), desc.end(), at_block(extra_block));
    if (float_block) std::copy(floats.begin(), floats.end(), at_block(float_block));
    int patches = 0;
    for (std::size_t i = 0; i < indirects_.size(); ++i) {
      const Statement &st = *indirects_[i];
      std::int64_t kind, value;
      TRY(eval_range(st.line, st.args[0], 0, 0xFFFF, "address kind", &kind));
      TRY(eval_range(st.line, st.args[1], -0x80000000LL, 0xFFFFFFFF, "value", &value));
      o::IndirectEntry e{static_cast<std::uint16_t>(i + 1), static_cast<std::uint16_t>(kind),
                         static_cast<std::uint32_t>(value)};
      if ((e.kind & 7) == o::kAddrLinkage) ++patches;
      o::encode_indirect(at_block(address_block) + i * o::kIndirectEntrySize, e);
    }
    std::uint32_t std_block = address_block ? o::std_first_block(address_block, static_cast<std::uint32_t>(indirects_.size())) : 0;
    for (std::size_t i = 0; i < stds_.size(); ++i) {
      const Statement &st = *stds_[i];
      struct Field {
        std::int64_t lo, hi;
        const char *what;
      };
      static const Field kFields[6] = {{0, 0xFFFF, "address kind"}, {-0x80000000LL, 0xFFFFFFFF, "value"},
                                       {0, 0xFFFFFFFF, "size"},     {0, 255, "type"},
                                       {0, 255, "digits"},          {-128, 127, "scale"}};
      std::int64_t v[6] = {};
      for (std::size_t k = 0; k < st.args.size() && k < 6; ++k)
        TRY(eval_range(st.line, st.args[k], kFields[k].lo, kFields[k].hi, kFields[k].what, &v[k]));
      o::StdEntry e{static_cast<std::uint16_t>(i + 1),  static_cast<std::uint16_t>(v[0]),
                    static_cast<std::uint32_t>(v[1]),   static_cast<std::uint32_t>(v[2]),
                    static_cast<std::uint8_t>(v[3]),    static_cast<std::uint8_t>(v[4]),
                    static_cast<std::int8_t>(v[5])};
      if ((e.kind & 7) == o::kAddrLinkage) ++patches;
      o::encode_std(at_block(std_block) + i * o::kStdEntrySize, e);
    }
    for (std::size_t i = 0; i < embedded_.size(); ++i) {
      std::int64_t v;
      TRY(eval_range(0, embedded_[i], 1, 0xFFFF, "embedded descriptor", &v));
      store_be16(at_block(std_block) + stds_.size() * o::kStdEntrySize + 2 * i, static_cast<std::uint16_t>(v));
    }
    if (entry_block) std::copy(entry.begin(), entry.end(), at_block(entry_block));
    if (except_block) {
      std::copy(excepts.begin(), excepts.end(), at_block(except_block));
      std::copy(params.begin(), params.end(), at_block(except_block) + o::blocks_for(excepts.size()) * o::kBlockSize);
    } else if (info_block) {
      std::copy(params.begin(), params.end(), at_block(info_block) + o::kInfoBlockSize);
    }
    if (external_block) std::copy(externals.begin(), externals.end(), at_block(external_block));
    if (class_block) {
      std::uint8_t *c = at_block(class_block);
      store_be16(c + 0, static_cast<std::uint16_t>(oop_locals_.size()));
      store_be16(c + 2, static_cast<std::uint16_t>(locals_block));
      store_be16(c + 4, static_cast<std::uint16_t>(oop_entries_.size()));
      store_be16(c + 6, static_cast<std::uint16_t>(entries_block));
      store_be16(c + 8, static_cast<std::uint16_t>(oop_link_.size()));
      store_be16(c + 10, static_cast<std::uint16_t>(link_block));
      store_be16(c + 12, static_cast<std::uint16_t>(oop_methods_.size()));
      store_be16(c + 14, static_cast<std::uint16_t>(method_block));
      if (link_block) std::copy(oop_link.begin(), oop_link.end(), at_block(link_block));
      if (locals_block) std::copy(oop_locals.begin(), oop_locals.end(), at_block(locals_block));
      if (method_block) std::copy(oop_methods.begin(), oop_methods.end(), at_block(method_block));
      if (entries_block) std::copy(oop_entries.begin(), oop_entries.end(), at_block(entries_block));
    }
    if (cmdline_block) std::copy(cmdline_.begin(), cmdline_.end(), at_block(cmdline_block));
    if (files_block) std::copy(files.begin(), files.end(), at_block(files_block));
    if (!debug.bytes.empty()) std::copy(debug.bytes.begin(), debug.bytes.end(), at_block(next - o::blocks_for(debug.bytes.size())));

    o::HeaderWriter h{file.data()};
    h.u32(o::kHdrMagic, o::kProgramMagic);
    h.u16(o::kHdrVersion, static_cast<std::uint16_t>(version_));
    h.u16(o::kHdrLastCodeSeg, static_cast<std::uint16_t>(code_size & 0xFFFF));
    h.u16(o::kHdrCodeSegCount, static_cast<std::uint16_t>((code_size >> 16) + 1));
    if (segs.size() > 1) {
      h.u16(o::kHdrLastCodeSeg, static_cast<std::uint16_t>(segs.back().size()));
      h.u16(o::kHdrCodeSegCount, static_cast<std::uint16_t>(segs.size()));
    }
    h.u16(o::kHdrDataSegCount, 1);
    h.u16(o::kHdrValuesLow, static_cast<std::uint16_t>(values_total_));
    h.u16(o::kHdrValuesHigh, static_cast<std::uint16_t>(values_total_ >> 16));
    h.u16(o::kHdrCodeBlock, static_cast<std::uint16_t>(code_block));
    h.u16(o::kHdrFloatBlock, static_cast<std::uint16_t>(float_block));
    h.u16(o::kHdrExtraSize, static_cast<std::uint16_t>(desc.size()));
    h.u16(o::kHdrExtraBlock, static_cast<std::uint16_t>(extra_block));
    h.u16(o::kHdrExtraLoadSize, static_cast<std::uint16_t>(desc.size()));
    h.u8(o::kHdrFlags, static_cast<std::uint8_t>(get(".flags")));
    h.u8(o::kHdrCompat, static_cast<std::uint8_t>(get(".compat")));
    h.u16(o::kHdrResidence, static_cast<std::uint16_t>(get(".residence")));
    if (version_ >= 50) h.u16(o::kHdrMaxDigits, static_cast<std::uint16_t>(get(".maxdigits", 18)));
    h.u16(o::kHdrProgramBlocks, static_cast<std::uint16_t>(total_blocks));
    if (version_ > 60) h.u16(o::kHdrWord38, static_cast<std::uint16_t>(total_blocks >> 16));
    else if (total_blocks > 0xFFFF) return fail(0, "program too large for its version");
    std::uint32_t init_len = static_cast<std::uint32_t>(init.size());
    h.u16(o::kHdrInitLenLow, static_cast<std::uint16_t>(init_len));
    h.u16(o::kHdrInitLenHigh, static_cast<std::uint16_t>(init_len >> 16));
    h.u32(o::kHdrTotalData, data_size_);
    if (init_len) {
      std::uint32_t start = static_cast<std::uint32_t>(init_start_);
      if (flat()) h.u32(o::kHdrInitSegment, start);
      else h.u16(o::kHdrInitOffset, static_cast<std::uint16_t>(start));
    }
    h.u16(o::kHdrOverlaySize, static_cast<std::uint16_t>(get(".overlay")));
    h.u16(o::kHdrInitBlock, static_cast<std::uint16_t>(init_block));
    h.u16(o::kHdrTempOffset, static_cast<std::uint16_t>(get(".tempoffset")));
    std::size_t id_width = version_ >= 43 ? 30 : 10;
    std::copy_n(p_.name.begin(), std::min(p_.name.size(), id_width), file.begin() + o::kHdrProgramId);
    if (version_ >= 50) h.u8(o::kHdrKind, static_cast<std::uint8_t>(get(".kind")));
    if (flat()) h.u32(o::kHdrDataSegSizes, data_size_);
    else h.u16(o::kHdrDataSegSizes, static_cast<std::uint16_t>(data_size_));
    if (set_.count(".fill")) {
      h.u8(o::kHdrFillFlag, 1);
      h.u8(o::kHdrFillChar, static_cast<std::uint8_t>(get(".fill")));
    }
    h.u16(o::kHdrEmbeddedCount, static_cast<std::uint16_t>(embedded_.size()));
    if (version_ >= 50) {
      h.u16(o::kHdrLinkagePatches, static_cast<std::uint16_t>(patches));
      h.u16(o::kHdrDescriptorCount, static_cast<std::uint16_t>(stds_.size()));
      h.u16(o::kHdrIndirectCount, static_cast<std::uint16_t>(indirects_.size()));
      h.u16(o::kHdrAddressBlock, static_cast<std::uint16_t>(address_block));
    } else if (!indirects_.empty() || !stds_.empty()) {
      return fail(0, "address tables need object version 50 or later");
    }
    h.u16(o::kHdrExternalBlock, static_cast<std::uint16_t>(external_block));
    if (class_block) h.u16(o::kHdrClassBlock, static_cast<std::uint16_t>(class_block));
    if (cmdline_block) h.u16(o::kHdrWord16, static_cast<std::uint16_t>(cmdline_block));
    if (files_block) {
      h.u16(o::kHdrFileTableBlock, static_cast<std::uint16_t>(files_block));
      h.u16(o::kHdrFileTableSize, static_cast<std::uint16_t>(files.size()));
      h.u16(o::kHdrFileTableOffset, static_cast<std::uint16_t>(files_at));
      if (flat()) h.u16(o::kHdrFileTableOffHigh, static_cast<std::uint16_t>(files_at >> 16));
      if (files.size() > 0xFFFF) return fail(0, "file table larger than 65535 bytes");
    }
    h.u32(o::kHdrCompileTime, static_cast<std::uint32_t>(get(".compiled")));
    h.u32(o::kHdrLongDataSize, static_cast<std::uint32_t>(get(".longdata")));
    h.u16(o::kHdrInfoBlock, static_cast<std::uint16_t>(info_block));
    if (version_ >= 24) h.u16(o::kHdrParamCount, static_cast<std::uint16_t>(get(".params", static_cast<std::int64_t>(using_.size()))));
    if (entry_block) {
      h.u16(o::kHdrEntryLength, static_cast<std::uint16_t>(o::blocks_for(entry.size()) - 1));
      h.u16(o::kHdrEntryBlock, static_cast<std::uint16_t>(entry_block));
    }
    if (info_block) {
      o::HeaderWriter info{at_block(info_block)};
      info.u16(o::kInfoMainParams, static_cast<std::uint16_t>(get(".mainparams", static_cast<std::int64_t>(main_params_.size()))));
      info.u16(o::kInfoExceptBlock, static_cast<std::uint16_t>(except_block));
      info.u8(o::kInfoSemantics, static_cast<std::uint8_t>(get(".semantics")));
      info.u16(o::kInfoFileCount, static_cast<std::uint16_t>(get(".filecount", static_cast<std::int64_t>(files_.size()))));
      info.u16(o::kInfoUseSetCount, static_cast<std::uint16_t>(get(".usesets")));
      info.u16(o::kInfoAcceptCount, static_cast<std::uint16_t>(get(".accepts")));
      info.u16(o::kInfoCollating, static_cast<std::uint16_t>(get(".collating")));
      info.u16(o::kInfoCvtFlags, cvt_flags_);
      info.u16(o::kInfoStackWords, static_cast<std::uint16_t>(get(".stackwords")));
      std::uint32_t temp = static_cast<std::uint32_t>(get(".tempsize"));
      info.u16(o::kInfoTempSizeLow, static_cast<std::uint16_t>(temp));
      info.u16(o::kInfoTempSizeHigh, static_cast<std::uint16_t>(temp >> 16));
      info.u16(o::kInfoReuseCount, static_cast<std::uint16_t>(get(".reuse")));
      for (const Statement *st : specials_) {
        std::int64_t v;
        TRY(eval_range(st->line, st->args[0], 0, 65535, "operand", &v));
        const std::size_t at = st->op == ".crtstatus" ? o::kInfoCrtStatus
                               : st->op == ".cursoritem" ? o::kInfoCursor
                               : st->op == ".eventstatus" ? o::kInfoEventStatus
                                                          : o::kInfoScreenState;
        info.u16(at, static_cast<std::uint16_t>(v));
      }
      for (const auto &[line, off, width, v] : info_raw_) raw_store(info.b, off, width, v);
        for (const auto &[line, off, width, a] : info_late_) {
          std::int64_t v = 0;
          TRY(eval(line, a, &v));
          raw_store(info.b, off, width, v);
        }
      } else if (!specials_.empty()) {
        return fail(specials_[0]->line, specials_[0]->op + " needs object version 24 or later");
      } else if (!info_raw_.empty() || !info_late_.empty()) {
        const int line = !info_raw_.empty() ? std::get<0>(info_raw_[0]) : std::get<0>(info_late_[0]);
        return fail(line, ".info needs object version 24 or later");
    }
    if (!dbg_.empty()) write_debug_header(h, debug);
    for (const auto &[line, off, width, v] : header_raw_) raw_store(file.data(), off, width, v);
    return true;
  }

  // The header fields that lead to the debug information: the debug header
  // block from version 50 on (32-bit above 60), the symbol words before.
  void write_debug_header(o::HeaderWriter &h, const dbg::Encoded &d) {
    if (version_ > 60) {
      h.u32(o::kHdrDebug, d.header_block);
    } else if (version_ >= 50) {
      h.u16(o::kHdrDebug, static_cast<std::uint16_t>(d.header_block));
    } else {
      h.u16(o::kHdrWord16, static_cast<std::uint16_t>(dbg_counts_[0]));
      h.u16(o::kHdrDebug, static_cast<std::uint16_t>(d.symbol_block));
      h.u16(o::kHdrWord30, static_cast<std::uint16_t>(dbg_counts_[1]));
      h.u16(o::kHdrWord38, static_cast<std::uint16_t>(d.listing_block));
      h.u16(o::kHdrMaxDigits, static_cast<std::uint16_t>(d.names_size / (version_ < 20 ? 2 : 16)));
    }
  }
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
  [[nodiscard]] bool debug_info(const std::vector<std::uint8_t> &desc, dbg::Info *info) {
    for (const Statement *sp : dbg_) {
      const Statement &st = *sp;
      std::vector<Arg> pos;
      for (const Arg &a : st.args)
        if (a.key.empty()) pos.push_back(a);
      std::int64_t v = 0;
      if (st.op == ".dbgflags") {
        TRY(want_args(st, 1, 1));
        TRY(eval_range(st.line, st.args[0], 0, 0xFFFF, "flags", &v));
        info->flags = static_cast<std::uint16_t>(v);
        info->flags_set = true;
      } else if (st.op == ".dbgdata") {
        dbg::DataSymbol s;
        if (pos.empty() || pos.size() > 2 || !string_arg(pos[0], &s.name) || s.name.find('\0') != std::string::npos)
          return fail(st.line, ".dbgdata needs a name and an optional descriptor");
        if (pos.size() == 2) {
          std::string raw;
          if (string_arg(pos[1], &raw)) {
            s.desc.assign(raw.begin(), raw.end());
          } else {
            TRY(eval_range(st.line, pos[1], 0, 0xFFFF, "descriptor", &v));
            TRY(descriptor_bytes(st.line, desc, static_cast<std::uint32_t>(v), &s.desc));
          }
        }
        for (const Arg &a : st.args) {
          if (a.key.empty()) continue;
          if (a.key == "occurs") {
            std::string text;
            if (!string_arg(a, &text)) return fail(st.line, "occurs needs \"stride:max,...\"");
            std::size_t at = 0;
            while (at < text.size()) {
              std::size_t end = text.find(',', at);
              if (end == std::string::npos) end = text.size();
              const std::string one = text.substr(at, end - at);
              const std::size_t colon = one.find(':');
              if (colon == std::string::npos) return fail(st.line, "occurs needs \"stride:max,...\"");
              s.dims.emplace_back(static_cast<std::uint32_t>(std::strtoul(one.c_str(), nullptr, 0)),
                                  static_cast<std::uint32_t>(std::strtoul(one.c_str() + colon + 1, nullptr, 0)));
              at = end + 1;
            }
            continue;
          }
          TRY(eval(st.line, a, &v));
          if (a.key == "level") s.level = static_cast<int>(v & 0xFF);
          else if (a.key == "quals") s.qualifiers = static_cast<int>(v & 0xFF);
          else if (a.key == "parent") s.parent = static_cast<std::uint32_t>(v);
          else if (a.key == "value") s.has_value = true, s.value = static_cast<std::uint16_t>(v);
          else return fail(st.line, ".dbgdata: unknown key " + a.key);
        }
        info->data.push_back(std::move(s));
      } else if (st.op == ".dbgemptyblock") {
        TRY(want_args(st, 0, 0));
        info->empty_block_before.push_back(info->data.size());
      } else if (st.op == ".dbgpara") {
        dbg::Paragraph p;
        if (st.args.size() != 2 || !string_arg(st.args[0], &p.name)) return fail(st.line, ".dbgpara needs a name and a code label");
        TRY(eval_range(st.line, st.args[1], 0, 0xFFFFFF, "code address", &v));
        p.address = static_cast<std::uint32_t>(v);
        info->paragraphs.push_back(std::move(p));
      } else if (st.op == ".dbgfile") {
        std::string f;
        if (st.args.size() != 1 || !string_arg(st.args[0], &f)) return fail(st.line, ".dbgfile needs a file name");
        info->files.push_back(f);
      } else if (st.op == ".dbgline") {
        TRY(want_args(st, 2, 3));
        dbg::Line l{};
        TRY(eval_range(st.line, st.args[0], 0, 0xFFFFFF, "code address", &v));
        l.address = static_cast<std::uint32_t>(v);
        TRY(eval_range(st.line, st.args[1], 0, 0xFFFFFF, "line", &v));
        l.line = static_cast<std::uint32_t>(v);
        if (st.args.size() == 3) {
          TRY(eval_range(st.line, st.args[2], 0, 0xFFFF, "file index", &v));
          l.file = static_cast<std::uint16_t>(v);
        }
        info->lines.push_back(l);
      } else if (st.op == ".dbgsrc") {
        TRY(want_args(st, 2, 3));
        dbg::SourceLine s{};
        TRY(eval_range(st.line, st.args[0], 0, 0xFFFFFF, "line", &v));
        s.line = static_cast<std::uint32_t>(v);
        if (!string_arg(st.args[1], &s.text)) return fail(st.line, ".dbgsrc needs the line's text");
        if (st.args.size() == 3) {
          TRY(eval_range(st.line, st.args[2], 0, 0xFFFFFF, "code address", &v));
          s.has_code = true;
          s.address = static_cast<std::uint32_t>(v);
        }
        info->listing.push_back(std::move(s));
      } else {
        return fail(st.line, "unknown directive " + st.op);
      }
    }
    if (!info->flags_set && version_ < 50) info->flags = 0;
    dbg_counts_[0] = info->data.size();
    dbg_counts_[1] = info->paragraphs.size();
    return true;
  }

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

  static void raw_store(std::uint8_t *p, std::size_t off, int width, std::int64_t v) {
    for (int k = width - 1; k >= 0; --k) p[off + width - 1 - k] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> (8 * k));
  }
};

// A resource member: the header, the name and the data.
[[nodiscard]] bool assemble_resource(const Resource &r, std::vector<std::uint8_t> *out, Failure *err) {
  std::vector<std::uint8_t> data;
  std::int64_t type = 0, mtime = 0;
  Lookup lookup = [](const std::string &) -> std::optional<std::int64_t> { return std::nullopt; };
  auto fail = [&](int line, const std::string &message) {
    *err = Failure{line, message};
    return false;
  };
  auto num = [&](const Statement &st, const Arg &a, std::int64_t lo, std::int64_t hi, std::int64_t *v) {
    std::string e;
    if (!evaluate(a.toks, lookup, v, &e)) return fail(st.line, e);
    if (*v < lo || *v > hi) return fail(st.line, "value out of range");
    return true;
  };
  for (const Statement &st : r.stmts) {
    if (st.op.empty()) continue;
    if (st.args.empty()) return fail(st.line, st.op + " needs operands");
    if (st.op == ".type") {
      TRY(num(st, st.args[0], 0, 0xFFFFFFFF, &type));
    } else if (st.op == ".mtime") {
      TRY(num(st, st.args[0], 0, 0xFFFFFFFF, &mtime));
    } else if (st.op == ".byte") {
      for (const Arg &a : st.args) {
        std::int64_t v;
        TRY(num(st, a, -128, 255, &v));
        data.push_back(static_cast<std::uint8_t>(v));
      }
    } else if (st.op == ".space") {
      std::int64_t n;
      TRY(num(st, st.args[0], 0, 0x7FFFFFFF, &n));
      data.resize(data.size() + static_cast<std::size_t>(n), 0);
    } else if (st.op == ".ascii") {
      std::string text;
      if (!string_arg(st.args[0], &text)) return fail(st.line, ".ascii needs a string");
      data.insert(data.end(), text.begin(), text.end());
    } else if (st.op == ".file") {
      std::string path;
      if (!string_arg(st.args[0], &path)) return fail(st.line, ".file needs a file name");
      std::ifstream in(path, std::ios::binary);
      if (!in) return fail(st.line, "cannot read " + path);
      data.insert(data.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } else {
      return fail(st.line, "unknown directive " + st.op + " in a resource");
    }
  }
  if (data.size() > 0xFFFFFFFFu) return fail(r.line, "resource data too large");
  // Header, name with its terminator, data: sized once, then filled.
  out->assign(o::kResourceHeaderSize + r.name.size() + 1 + data.size(), 0);
  o::encode_resource(out->data(), o::ResourceHeader{static_cast<std::uint32_t>(type),
                                                   static_cast<std::uint32_t>(data.size()),
                                                   static_cast<std::uint32_t>(mtime), 0,
                                                   static_cast<std::uint8_t>(r.name.size() + 1)});
  std::copy(r.name.begin(), r.name.end(), out->begin() + o::kResourceHeaderSize);
  std::copy(data.begin(), data.end(), out->begin() + static_cast<long>(o::kResourceHeaderSize + r.name.size() + 1));
  return true;
}

}  // namespace

namespace {

// Splits the source into members; false with *err on a bad line.
[[nodiscard]] bool read_members(std::string_view source, std::vector<Member> *members, std::int64_t *count_override,
                                Failure *err) {
  auto fail = [&](int line, const std::string &message) {
    *err = Failure{line, message};
    return false;
  };
  std::istringstream in{std::string(source)};
  std::string line;
  Section sec = Section::kNone;
  bool open = false;
  int line_no = 0;
  while (std::getline(in, line)) {
    ++line_no;
    Statement st;
    std::string e;
    if (!parse_line(line, line_no, &st, &e)) return fail(line_no, e);
    if (st.op.empty() && st.label.empty()) continue;
    if (st.op == ".program" || st.op == ".resource") {
      if (st.args.size() != 1) return fail(line_no, st.op + " needs a name");
      std::string name;
      if (!string_arg(st.args[0], &name)) {
        if (st.args[0].toks.size() != 1 || st.args[0].toks[0].kind != Token::kIdent)
          return fail(line_no, st.op + " needs a name");
        name = st.args[0].toks[0].text;
      }
      Member m{st.op == ".program", {}, {}};
      if (m.is_program) {
        if (name.size() > 30) return fail(line_no, "a PROGRAM-ID has at most 30 characters");
        m.program.name = name;
      } else {
        // The length byte counts the terminator: 255 characters would wrap it to 0.
        if (name.empty() || name.size() > o::kMaxResourceName)
          return fail(line_no, "a resource name has 1 to 254 characters");
        m.resource = Resource{line_no, name, {}};
      }
      members->push_back(std::move(m));
      if (members->size() > o::kMaxLibraryMembers) return fail(line_no, "a library holds at most 2048 members");
      sec = Section::kNone;
      open = true;
      continue;
    }
    if (st.op == ".end") {
      open = false;
      continue;
    }
    if (st.op == ".count") {
      if (st.args.size() != 1 ||
          !evaluate(st.args[0].toks, [](const std::string &) { return std::optional<std::int64_t>(); },
                    count_override, &e) ||
          *count_override < 0 || *count_override > 0xFFFF)
        return fail(line_no, ".count needs a number from 0 to 65535");
      continue;
    }
    if (!open) return fail(line_no, "statement outside .program or .resource");
    Member &m = members->back();
    if (!m.is_program) {
      m.resource.stmts.push_back(st);
      continue;
    }
    if (st.op == ".data") sec = Section::kData;
    else if (st.op == ".desc") sec = Section::kDesc;
    else if (st.op == ".code") sec = Section::kCode;
    else m.program.stmts.emplace_back(sec, std::move(st));
  }
  if (members->empty()) return fail(line_no, "no .program or .resource");
  return true;
}

}  // namespace

Result assemble(std::string_view source, std::string_view file_name) {
  Result result;
  std::vector<Member> members;
  std::int64_t count_override = -1;
  Failure err{0, {}};
  bool ok = read_members(source, &members, &count_override, &err);
  for (std::size_t i = 0; ok && i < members.size(); ++i) {
    std::vector<std::uint8_t> bytes;
    if (members[i].is_program) {
      ProgramAssembler program(members[i].program);
      ok = program.run(&bytes);
      if (!ok) err = program.error();
    } else {
      ok = assemble_resource(members[i].resource, &bytes, &err);
    }
    result.bytes.insert(result.bytes.end(), bytes.begin(), bytes.end());
  }
  if (!ok) {
    result.error = std::string(file_name) + ":" + std::to_string(err.line) + ": " + err.message;
    result.bytes.clear();
    return result;
  }
  // The member count goes into the first member once all are written.
  std::uint16_t count = static_cast<std::uint16_t>(count_override >= 0 ? count_override : static_cast<std::int64_t>(members.size()));
  store_be16(result.bytes.data() + (members[0].is_program ? o::kProgramCountOffset : o::kResourceCountOffset), count);
  result.ok = true;
  return result;
}

}  // namespace objasm
