// The assembler's first pass: header settings, then the data, descriptor,
// table and code sections laid out in turn, every symbol fixed.
#include "tools/objasm/assembler.h"

namespace objasm {
namespace assembling {

bool ProgramAssembler::run(std::vector<std::uint8_t> *out) {
  return settings() && layout_data() && layout_desc() && layout_tables() && layout_code() && encode(out);
}

bool ProgramAssembler::fail(int line, const std::string &m) const {
  if (!failed_) err_ = Failure{line, m};
  failed_ = true;
  return false;
}

bool ProgramAssembler::define(const Statement &st, std::int64_t value, SymKind kind) {
  if (st.label.empty()) return true;
  if (!syms_.emplace(st.label, Symbol{value, kind}).second) return fail(st.line, "symbol " + st.label + " defined twice");
  return true;
}

bool ProgramAssembler::eval(int line, const Arg &a, std::int64_t *v, bool *used_code) const {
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

bool ProgramAssembler::eval_quiet(const Arg &a, std::int64_t *v) const {
  std::string err;
  Lookup lookup = [&](const std::string &name) -> std::optional<std::int64_t> {
    auto it = syms_.find(name);
    if (it == syms_.end()) return std::nullopt;
    return it->second.value;
  };
  return !a.toks.empty() && evaluate(a.toks, lookup, v, &err);
}

bool ProgramAssembler::want_args(const Statement &st, std::size_t lo, std::size_t hi) const {
  if (st.args.size() < lo || st.args.size() > hi) return fail(st.line, st.op + ": wrong number of operands");
  return true;
}

const Arg *ProgramAssembler::key(const Statement &st, const char *name) const {
  for (const Arg &a : st.args)
    if (a.key == name) return &a;
  return nullptr;
}

bool ProgramAssembler::settings() {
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

std::int64_t ProgramAssembler::get(const char *name, std::int64_t dflt) const {
  auto it = set_.find(name);
  return it == set_.end() ? dflt : it->second;
}

bool ProgramAssembler::screen_option_key(const std::string &key, ScreenOption *o) {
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

bool ProgramAssembler::screen_item(const Statement &st, bool values, std::vector<std::uint8_t> *out) {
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

bool ProgramAssembler::screen_item_length(const Statement &st, std::uint32_t *n) {
  std::vector<std::uint8_t> b;
  TRY(screen_item(st, false, &b));
  *n = static_cast<std::uint32_t>(b.size());
  return true;
}

bool ProgramAssembler::screen_item_bytes(const Statement &st, std::vector<std::uint8_t> *b) {
  return screen_item(st, true, b);
}

bool ProgramAssembler::layout_data() {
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

bool ProgramAssembler::numeric_type(int t) {
  return t == 14 || (t >= 16 && t <= 22) || (t >= 24 && t <= 27) || (t >= 29 && t <= 31) || t == 39 ||
         (t >= 41 && t <= 45);
}

bool ProgramAssembler::descriptor(const Statement &st, std::vector<std::uint8_t> *out) {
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

bool ProgramAssembler::layout_desc() {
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

bool ProgramAssembler::layout_tables() {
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

std::uint32_t ProgramAssembler::code_address(std::uint32_t seg, std::uint32_t off) const {
  return flat() ? off : (seg << 16) | off;
}

bool ProgramAssembler::layout_code() {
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

bool ProgramAssembler::old_instruction(const Statement &st, CodeItem *item) const {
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

}  // namespace assembling
}  // namespace objasm
