// The assembler's second pass: the blocks of the object file encoded from
// the laid-out program.
#include "tools/objasm/assembler.h"

namespace objasm {
namespace assembling {

// Turns a program whose sizes and offsets are already fixed into the bytes of an object file. The
// encode method drives the rest: it has the parts encoded into separate vectors, gives the
// non-empty ones consecutive block numbers, copies them into a zero-filled file and then fills in
// the header and information block. Operands are evaluated in this pass, and numbers are stored
// high byte first. Some steps leave results for later ones: the file table enlarges data_size_,
// encode_values sets values_total_, and debug_info sets the counts that write_debug_header stores.
// A failed evaluation or range check reports its source line and ends the encoding with false.
bool ProgramAssembler::encode_code_segment(std::uint32_t seg, std::vector<std::uint8_t> *segment) {
  std::vector<std::uint8_t> &out = *segment;
  // The segment has its final size from the start, so items can be written at their offsets in any
  // order and bytes that no item covers stay 0.
  out.assign(seg_sizes_[seg], 0);
  for (const CodeItem &it : code_) {
    if (it.seg != seg) continue;
    std::uint8_t *p = out.data() + it.off;
    // A negative opcode marks an item without an opcode byte; its fields start right at it.off and
    // the length check below is skipped.
    if (it.opcode >= 0) *p++ = static_cast<std::uint8_t>(it.opcode);
    // Jump distances count from the end of the instruction, in addresses that run on across
    // segments. A three-byte jump at 0xFFBD in segment 0 ends at 0xFFC0, so a target at the start
    // of segment 1 (0x10000) is 64 away.
    std::uint32_t end = code_address(it.seg, it.off + it.len);
    for (std::size_t i = 0; i < it.fields.size(); ++i) {
      char f = it.fields[i];
      std::int64_t v;
      if (f == 'j') {
        bool used_code = false;
        TRY(eval(it.line, it.args[i], &v, &used_code));
        // An operand that refers to code is a target and becomes a distance. A plain number is
        // taken as the distance itself, so 0 means the next instruction.
        if (used_code) v -= end;
        if (v < -32768 || v > 32767) return fail(it.line, "jump distance out of range: " + std::to_string(v));
      } else {
        TRY(eval(it.line, it.args[i], &v));
        // Signed fields of w bytes take the usual two's complement range, for example -32768 to
        // 32767 for two bytes.
        std::int64_t lo = (f == 's' || f == 'c') ? -(std::int64_t{1} << (op::operand_width(f) * 8 - 1)) : 0;
        std::int64_t hi = (f == 's' || f == 'c') ? (std::int64_t{1} << (op::operand_width(f) * 8 - 1)) - 1
                                                  : (std::int64_t{1} << (op::operand_width(f) * 8)) - 1;
        // Unsigned fields also take negative numbers as their two's complement.
        if (f != 's' && f != 'c') lo = -(hi + 1) / 2;
        if (v < lo || v > hi) return fail(it.line, "operand " + std::to_string(i + 1) + " out of range: " + std::to_string(v));
      }
      int w = op::operand_width(f);
      // The cast to unsigned keeps the two's complement bits of a negative value, so the shifts
      // pick out its bytes: -2 in two bytes is stored as 0xFF, 0xFE.
      for (int k = w - 1; k >= 0; --k) *p++ = static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> (8 * k));
    }
    // This has to follow the storing of the fields, because the check reads flags and lengths from
    // the encoded bytes.
    if (it.opcode >= 0) TRY(check_variable(it, out.data() + it.off, out.size() - it.off));
  }
  return true;
}

// Compares the length used in the layout with the length that the encoded bytes themselves imply.
// If they differed, a reader of the code would take the next instruction from the wrong place.
bool ProgramAssembler::check_variable(const CodeItem &it, const std::uint8_t *code, std::size_t remaining) const {
  const op::OpcodeInfo &info = op::info(static_cast<std::uint8_t>(it.opcode));
  if (info.rule == op::LengthRule::MULTIIDX) return true;  // the list follows as .idx lines
  // The large-table flag changes instruction lengths from version 52 on; in older programs it is
  // ignored here.
  bool large = version_ >= 52 && (cvt_flags_ & o::kCvtLongSize);
  // The length rule reads only the instruction's fixed fields; the 4 bytes
  // beyond are the most any rule adds. Ext operands are what was given.
  std::size_t avail = info.rule == op::LengthRule::EXT ? it.len : std::min<std::size_t>(remaining, it.len + 4);
  std::vector<std::uint8_t> copy(code, code + avail);
  // An instruction at the end of its segment has fewer than 4 bytes behind it. The copy is padded
  // with zeros so that the rule can read on: a final three-byte instruction is checked in a buffer
  // of seven.
  copy.resize(it.len + 4, 0);
  // For Ext the callback bases its answer on the number of bytes left rather than on a table of
  // sub-operations, and the buffer length passed is that of the operands given.
  long want = op::instruction_length(copy.data(), info.rule == op::LengthRule::EXT ? it.len : copy.size(), large,
                                     [](std::uint8_t, const std::uint8_t *, std::size_t left) -> long {
                                       return static_cast<long>(left) - 1;
                                     });
  if (want != static_cast<long>(it.len))
    return fail(it.line, std::string(info.name) + ": the operands given do not match its flags (" +
                      std::to_string(want) + " bytes expected)");
  return true;
}

// Fills the descriptor area, whose size and item offsets are fixed already. Items are either
// finished bytes, values evaluated here, or finished bytes with a picture number still to be put
// in.
bool ProgramAssembler::encode_desc(std::vector<std::uint8_t> *area) {
  std::vector<std::uint8_t> &out = *area;
  out.assign(desc_size_, 0);
  for (DescItem &it : desc_) {
    std::uint8_t *p = out.data() + it.off;
    // An item without a statement is complete as it stands and must be handled before it.st is
    // dereferenced.
    if (!it.st) { std::copy(it.fixed.begin(), it.fixed.end(), p); continue; }
    const Statement &st = *it.st;
    if (st.op == ".para") {
      std::int64_t addr, end;
      TRY(eval(st.line, st.args[0], &addr));
      TRY(eval_range(st.line, st.args[1], 0, 0xFFFF, "end number", &end));
      // A paragraph entry is six bytes: a 32-bit address as two words and the end number. Address
      // 0x12345 is stored as the words 0x0001 and 0x2345.
      store_be16(p, static_cast<std::uint16_t>(addr >> 16));
      store_be16(p + 2, static_cast<std::uint16_t>(addr));
      store_be16(p + 4, static_cast<std::uint16_t>(end));
      continue;
    }
    if (st.op == ".byte" || st.op == ".word" || st.op == ".dword") {
      // The width of a value follows from the directive. The pointer p moves on through the item
      // as its arguments are stored one behind the other.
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
      // The type is in the low six bits of the first descriptor byte; the upper two bits must be
      // masked off before the test.
      int type = it.fixed[0] & 0x3F;
      if (edited_type(type)) {
        if (!pic) return fail(st.line, "an edited descriptor needs picture=");
        std::int64_t word;
        TRY(eval_range(st.line, *pic, 0, 0xFFFF, "picture", &word));
        // The picture number replaces the last two of the fixed bytes copied above, so the copy
        // has to come first.
        store_be16(p + it.fixed.size() - 2, static_cast<std::uint16_t>(word));
      } else if (pic) {
        return fail(st.line, "picture= is for edited types only");
      }
    }
  }
  return true;
}

// Writes the value records in the order of data_ and adds up how many data bytes they fill. The
// list also holds .init and .float.block items, which match no branch here and are picked up by
// encode_init and encode_float_block.
bool ProgramAssembler::encode_values(std::vector<std::uint8_t> *records) {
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
      // The record has just the low 16 bits of the offset, and the segment is set once before it.
      // Sixteen bytes at 0xFFF0 end exactly at the boundary and are accepted; seventeen are
      // refused.
      if (flat() && (it.off & 0xFFFF) + it.len > 0x10000) return fail(st.line, "a reversed value may not cross 64K");
      w.set_segment(seg);
      // The size covers the whole record, which is the record code, length, offset and text. It
      // must agree with what is written below.
      w.fit(2 + 4 + it.len);
      w.u16(o::kValReverse);
      w.u16(static_cast<std::uint16_t>(it.len));
      w.u16(static_cast<std::uint16_t>(it.off));
      w.out.insert(w.out.end(), bytes.begin(), bytes.end());
      w.total += it.len;
    } else if (st.op == ".float") {
      string_arg(st.args[1], &bytes);
      // Here the record writer returns the number of data bytes it accounts for, so that is added
      // instead of the length of the text.
      w.total += static_cast<std::uint32_t>(w.float_record(it.off, it.len, bytes, flat()));
    } else if (st.op == ".natspace") {
      if (it.len > 0xFFFF) return fail(st.line, "a national-space fill holds at most 65535 bytes");
      // Offsets above 0xFFFF need the longer form: bit 0x4000 in the record code announces a
      // further word with the high half. Offset 0x12345 is stored as 0x2345 and then 1, making 8
      // bytes instead of 6.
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
      // If either number exceeds 16 bits, both are stored in 32, because one record code describes
      // the two of them.
      bool wide = count > 0xFFFF || stride > 0xFFFF;
      std::uint16_t seg = flat() ? static_cast<std::uint16_t>(it.off >> 16) : 0;
      w.set_segment(seg);
      // The sum includes the two-byte record code: 2 + 4 + 4 for the wide form and 2 + 2 + 2 for
      // the narrow one. The 4 added below covers the text length and the offset.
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
      // The text is stored once in the record and counted once, whatever the repeat count.
      w.total += static_cast<std::uint32_t>(bytes.size());
    }
  }
  // The total is kept for the header, which encode writes after all parts are placed.
  values_total_ = w.total;
  *records = std::move(w.out);
  return true;
}

// Collects the .float.block items into a block list of their own, separate from the value records.
// Without such items the result is empty, and encode then gives it no block.
std::vector<std::uint8_t> ProgramAssembler::encode_float_block() {
  ValueWriter w;
  for (const DataItem &it : data_) {
    if (it.st->op != ".float.block") continue;
    std::string bytes;
    string_arg(it.st->args[1], &bytes);
    // A record is 6 bytes plus the text of the number, or 8 when its offset needs more than 16
    // bits. This must match what float_record writes.
    const std::size_t n = (flat() && it.off > 0xFFFF ? 8 : 6) + bytes.size();
    // Two bytes are held back behind a record for either the word 260 or the closing zero. A
    // ten-character number at a low offset takes 16 bytes, so it is written here if at least 18
    // are left.
    if (w.room() < n + 2) {
      // The word 260 closes a block that has no room for the next record. Asking for a whole block
      // afterwards moves the writer to the start of a new one.
      if (w.room() >= 2) w.u16(260);
      w.fit(o::kBlockSize);
    }
    w.float_record(it.off, it.len, bytes, flat());
  }
  if (w.out.empty()) return {};
  w.fit(2);
  // A zero word ends the list, in the room kept by the test above.
  w.u16(0);
  return std::move(w.out);
}

// Joins the .init texts in the order of data_, without offsets. The file thus holds one run of
// bytes, described by a single start and length in the header.
std::vector<std::uint8_t> ProgramAssembler::encode_init() {
  std::vector<std::uint8_t> out;
  for (const DataItem &it : data_) {
    if (it.st->op != ".init") continue;
    std::string bytes;
    string_arg(it.st->args[0], &bytes);
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}

// Writes the USING list of the main program, then the unnamed main entry, then the named entries.
// With USING indexes 7 and 9 and no named entry the table is the words 2, 7, 9 and 0, an empty
// name, a 32-bit address 0, the byte 2 and the words 7 and 9.
bool ProgramAssembler::encode_entries(std::vector<std::uint8_t> *table) {
  std::vector<std::uint8_t> &t = *table;
  // Keeps the low 16 bits of its argument, so ranges have to be checked before the call.
  auto u16 = [&](std::int64_t v) { t.push_back(static_cast<std::uint8_t>(v >> 8)); t.push_back(static_cast<std::uint8_t>(v)); };
  auto u32 = [&](std::int64_t v) { u16(v >> 16); u16(v & 0xFFFF); };
  std::vector<std::int64_t> main_list;
  for (const Arg &a : using_) {
    std::int64_t v;
    TRY(eval_range(0, a, 0, 0xFFFF, "USING index", &v));
    main_list.push_back(v);
  }
  // The main entry stores this count in a single byte, although the word in front of the list
  // could hold more.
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
    // A named entry is a length byte, the name, a 32-bit address, a count byte and that many index
    // words.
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

// Collects the class directives for the encoding methods below. It depends on source order: index
// lists belong to the latest data item and .mparam lines to the latest method.
bool ProgramAssembler::class_directive(const Statement &st) {
  if (version_ < 80) return fail(st.line, st.op + " needs object version 80 or later");
  // Any directive that gets here turns the program into a class, even without a .class line, and
  // encode then writes a class header block.
  is_class_ = true;
  if (st.op == ".class") return want_args(st, 0, 0);
  if (st.op == ".linkdata" || st.op == ".localdata") {
    TRY(want_args(st, 2, 2));
    OopItem it{st.line, {}, st.args[1], {}};
    // The limit is 254 because the length is stored in one byte and a byte of 255 at that place
    // ends the list in encode_oop_items.
    if (!string_arg(st.args[0], &it.name) || it.name.size() > 254)
      return fail(st.line, st.op + " needs a name of at most 254 characters");
    // This points to the list and not to the item, so it stays valid when push_back moves the
    // items in memory.
    oop_last_ = st.op == ".linkdata" ? &oop_link_ : &oop_locals_;
    oop_last_->push_back(std::move(it));
    return true;
  }
  if (st.op == ".oopslot" || st.op == ".oopind" || st.op == ".oopstd") {
    if (!oop_last_) return fail(st.line, st.op + " follows a .linkdata or .localdata");
    int k = st.op == ".oopslot" ? 0 : st.op == ".oopind" ? 1 : 2;
    auto &l = oop_last_->back().lists[k];
    // Repeated lines extend the same list, so a long list of indexes can be spread over several
    // lines.
    l.insert(l.end(), st.args.begin(), st.args.end());
    return true;
  }
  if (st.op == ".method") {
    // Two names are followed by four to six numbers. The last two numbers are optional and get
    // defaults in encode_oop_methods.
    TRY(want_args(st, 6, 8));
    OopMethodDef m{st.line, {}, {}, {st.args.begin() + 2, st.args.end()}, {}};
    // Both names are stored with a closing NUL, so a NUL inside one would cut it short for a
    // reader.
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
  // Whatever directive matched no test above is taken as .localentry, so the caller must pass none
  // but the class directives.
  oop_entries_.emplace_back(st.line, st.args);
  return true;
}

// Adds up the characters weighted by their position from 1, modulo 2^32. "AB" gives 1 * 65 + 2 *
// 66 = 197, while "BA" gives 196. The cast to signed char makes bytes from 0x80 up count as
// negative on every platform, whatever the sign of plain char.
std::uint32_t ProgramAssembler::name_hash(const std::string &s) {
  std::uint32_t h = 0;
  for (std::size_t i = 0; i < s.size(); ++i)
    h += static_cast<std::uint32_t>(i + 1) * static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(s[i])));
  return h;
}

// Writes one record per data item: name, size, three counts, then the three index lists. The part
// up to the counts stays inside one block, while the lists may run across block ends.
bool ProgramAssembler::encode_oop_items(const std::vector<OopItem> &items, std::vector<std::uint8_t> *records) {
  std::vector<std::uint8_t> &t = *records;
  auto u16 = [&](std::int64_t v) { t.push_back(static_cast<std::uint8_t>(v >> 8)); t.push_back(static_cast<std::uint8_t>(v)); };
  for (const OopItem &it : items) {
    // The 12 bytes are the name length, a zero byte, the 32-bit size and three 16-bit counts.
    // Changing what is written below means changing this number too.
    std::size_t fixed = it.name.size() + 12;
    // At a block boundary the remainder is 0, so room is a whole block and not nothing.
    std::size_t room = o::kBlockSize - t.size() % o::kBlockSize;
    if (room < fixed) {
      // A zero where a name length is expected tells that the list goes on in the next block. With
      // 10 bytes left and 20 needed, this writes that zero and 9 more bytes of padding.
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
      // All three counts come before the first list, so a reader knows the length of the lists in
      // advance.
      u16(static_cast<std::int64_t>(it.lists[k].size()));
    }
    for (int k = 0; k < 3; ++k)
      for (const Arg &a : it.lists[k]) {
        std::int64_t v;
        TRY(eval_range(it.line, a, 0, 0xFFFF, "index", &v));
        u16(v);
      }
  }
  // The value 255 cannot be a name length, since names are limited to 254 characters, so it marks
  // the end.
  t.push_back(255);
  return true;
}

// Writes the methods one after another without regard to block ends: two NUL-terminated names, 32
// fixed bytes and the parameter pairs.
bool ProgramAssembler::encode_oop_methods(std::vector<std::uint8_t> *records) {
  std::vector<std::uint8_t> &t = *records;
  for (std::size_t i = 0; i < oop_methods_.size(); ++i) {
    const OopMethodDef &m = oop_methods_[i];
    // These defaults hold for numbers that were not given: the method index is the position in the
    // source and the key is the hash of the first name. Given arguments replace them from the
    // left.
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
    // The field order in the record differs from the order of the arguments: the entry address
    // comes first in v but lands at offset 12. Bytes 8 to 11, 16 to 19 and 24 to 27 are not set
    // and stay zero.
    std::uint8_t f[32] = {};
    store_be16(f + 0, static_cast<std::uint16_t>(v[1]));
    store_be16(f + 2, static_cast<std::uint16_t>(v[2]));
    store_be32(f + 4, static_cast<std::uint32_t>(v[3]));
    store_be32(f + 12, static_cast<std::uint32_t>(v[0]));
    store_be32(f + 20, static_cast<std::uint32_t>(v[5]));
    store_be16(f + 28, static_cast<std::uint16_t>(m.params.size()));
    store_be16(f + 30, static_cast<std::uint16_t>(v[4]));
    t.insert(t.end(), f, f + 32);
    // Each pair is a linkage index and a USING position; the count stored at offset 28 tells a
    // reader how many pairs follow.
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

bool ProgramAssembler::encode_oop_entries(std::vector<std::uint8_t> *records) {
  std::vector<std::uint8_t> &t = *records;
  for (std::size_t i = 0; i < oop_entries_.size(); ++i) {
    // After kLocalsPerBlock entries of 14 bytes the rest of the block is filled with zeros, so no
    // entry crosses a block end. The test of i keeps padding away from the front of the table.
    if (i && i % kLocalsPerBlock == 0) t.resize(t.size() + o::kBlockSize - kLocalsPerBlock * 14, 0);
    const auto &[line, args] = oop_entries_[i];
    std::int64_t v[4];
    static const std::int64_t kHi[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFFFFFF};
    for (int k = 0; k < 4; ++k) TRY(eval_range(line, args[k], 0, kHi[k], "locals entry field", &v[k]));
    // The four fields take 10 of the 14 bytes; the last 4 stay zero.
    std::uint8_t e[14] = {};
    store_be16(e, static_cast<std::uint16_t>(v[0]));
    store_be16(e + 2, static_cast<std::uint16_t>(v[1]));
    store_be16(e + 4, static_cast<std::uint16_t>(v[2]));
    store_be32(e + 6, static_cast<std::uint32_t>(v[3]));
    t.insert(t.end(), e, e + 14);
  }
  return true;
}

// Writes the external items in a form that grows with the version: two more bytes in front of the
// name from version 70 and three counts instead of one from version 50.
bool ProgramAssembler::encode_externals(std::vector<std::uint8_t> *records) {
  std::vector<std::uint8_t> &t = *records;
  auto u16 = [&](std::int64_t v) { t.push_back(static_cast<std::uint8_t>(v >> 8)); t.push_back(static_cast<std::uint8_t>(v)); };
  for (const External &e : externals_) {
    // This is the part that must stay in one block. For an eight-character name at version 73 it
    // is 1 + 2 + 8 + 4 + 2 + 4 = 21 bytes. It has to follow the same version limits as the writes
    // below.
    std::size_t fixed = 1 + (version_ >= 70 ? 2 : 0) + e.name.size() + 4 + 2 + (version_ >= 50 ? 4 : 0);
    std::size_t room = o::kBlockSize - t.size() % o::kBlockSize;
    if (room < fixed) {
      // The marker stands where a name length is expected and sends the reader to the next block;
      // the rest of this one becomes zeros.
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
  // The end marker is written even behind the last item of a full block, so the table can grow by
  // one more block because of it.
  t.push_back(o::kExternalEnd);
  return true;
}

// Writes the number of conditions and then the pairs of key and value. The count covers real
// entries, not the padding between blocks.
bool ProgramAssembler::encode_excepts(std::vector<std::uint8_t> *table) {
  std::vector<std::uint8_t> &t = *table;
  auto u16 = [&](std::int64_t v) { t.push_back(static_cast<std::uint8_t>(v >> 8)); t.push_back(static_cast<std::uint8_t>(v)); };
  u16(static_cast<std::int64_t>(excepts_.size()));
  for (const auto &[line, args] : excepts_) {
    // An entry that would cross a block end moves to the next block, and the gap is filled with
    // zeros. The two-byte count in front means that entries do not line up with the block size by
    // themselves.
    if (t.size() % o::kBlockSize + o::kExceptEntrySize > o::kBlockSize) t.resize((t.size() / o::kBlockSize + 1) * o::kBlockSize, 0);
    std::int64_t key, value;
    TRY(eval_range(line, args[0], 1, 0xFFFF, "condition key", &key));
    TRY(eval_range(line, args[1], 0, 0xFFFF, "value", &value));
    u16(key);
    u16(value);
  }
  return true;
}

// Writes the fields of all parameter lines as one run of 16-bit words. The grouping into lines is
// not stored, so a reader depends on the number of fields per parameter.
bool ProgramAssembler::encode_main_params(std::vector<std::uint8_t> *table) {
  for (const auto &[line, args] : main_params_)
    for (const Arg &a : args) {
      std::int64_t v;
      TRY(eval_range(line, a, 0, 0xFFFF, "parameter field", &v));
      table->push_back(static_cast<std::uint8_t>(v >> 8));
      table->push_back(static_cast<std::uint8_t>(v));
    }
  return true;
}

// Turns a key specification into the text form kept in the file table and counts its keys. Keys
// are separated by semicolons and segments by plus signs, and a final star allows duplicates.
// "0:10+20:5*;30:8" gives "02,1,010,0000000000,005,0000000020,01,0,008,0000000030" and a count of
// 2.
bool ProgramAssembler::key_layout(int line, const std::string &spec, std::string *text, int *count) {
  std::string &t = *text;
  *count = 0;
  std::size_t pos = 0;
  // The test includes the end position so that an empty specification or a closing semicolon still
  // yields an empty key, which is refused below for having no segments.
  while (pos <= spec.size()) {
    std::size_t end = spec.find(';', pos);
    if (end == std::string::npos) end = spec.size();
    std::string key = spec.substr(pos, end - pos);
    // The star belongs to the key as a whole and is removed before the segments are split, or it
    // would spoil the last size.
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
      // The offset must end at the colon and the size at the end of the segment, so stray
      // characters are refused. The limits keep the numbers within the 3 and 10 digits printed
      // below.
      if (colon == std::string::npos || e1 != seg.c_str() + colon || *e2 || size < 1 || size > 999 ||
          off > 9999999999ULL)
        return fail(line, "bad key segment \"" + seg + "\" (offset:size)");
      segs.emplace_back(off, size);
      k = plus + 1;
    }
    // The number of segments is printed with two digits, which sets the limit of 99.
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

// Appends one record per .file statement. The common part comes first, its length depending on the
// version, and then a part that depends on the organization. The result is loaded as part of the
// data, so encode gives it a place there as well as blocks in the file.
bool ProgramAssembler::encode_files(std::vector<std::uint8_t> *table) {
  std::vector<std::uint8_t> &t = *table;
  // The organization part begins 20 bytes after this number: at 50 from version 62, at 46 for
  // versions 60 and 61, and at 40 before. That leaves room for the high halves stored at 40 to 45
  // in the wide form.
  const std::size_t kExtra = version_ >= 62 ? 30 : version_ >= 60 ? 26 : 20;
  const bool wide = version_ >= 60;
  for (const Statement *sp : files_) {
    const Statement &st = *sp;
    for (const Arg &a : st.args)
      if (a.key.empty()) return fail(st.line, ".file takes key=value operands");
    // Looks up one key and checks its range; a missing key gives the default, which is not
    // checked.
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
    // A missing min means records of fixed size, so max serves as its default and has to be read
    // before it.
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
    // Before version 60 the record address has one byte for its upper part, at offset 22, so it
    // ends at 24 bits.
    if (!wide && (record >> 16) > 0xFF) return fail(st.line, "record area beyond data segment 255 before version 60");
    // Indexed files (3) need two bytes for the key count at 20, the key text from 22 and a closing
    // zero. The other two lengths reach to the end of the last field written for them.
    std::size_t len = kExtra + (org == 3 ? 22 + keys.size() + 1 : org == 2 ? 28 : 38);
    // Rounds up to an even length, so that the next record starts at an even offset; 71 becomes
    // 72.
    len = (len + 1) & ~std::size_t{1};
    std::size_t at = t.size();
    t.resize(at + len, 0);
    // The pointer is taken after the resize and is good for this record only, since the next
    // resize may move the buffer.
    std::uint8_t *d = t.data() + at;
    auto w16 = [&](std::size_t off, std::int64_t v) { store_be16(d + off, static_cast<std::uint16_t>(v)); };
    w16(0, assign);
    w16(2, record);
    // The upper half of the record address goes into a word or a single byte. Address 0x12345
    // gives 0x2345 at offset 2, and 1 at offset 40 or 22.
    if (wide) w16(40, record >> 16);
    else d[22] = static_cast<std::uint8_t>(record >> 16);
    w16(4, status);
    w16(6, max);
    if (wide) w16(42, max >> 16);
    w16(8, block);
    w16(10, decl);
    d[12] = static_cast<std::uint8_t>((external ? 0x80 : 0) | (variable ? 2 : 0) | (optional ? 1 : 0));
    // Kind takes bits 0 and 1, the organization bits 2 and 3, and access bits 4 and 5. The
    // defaults 0, 3 and 1 give 0x1C.
    d[13] = static_cast<std::uint8_t>(kind | org << 2 | access << 4);
    if (external) w16(14, external);
    w16(20, min);
    if (wide) w16(44, min >> 16);
    d[25] = static_cast<std::uint8_t>(compress);
    // The record stores its own length, padding included, because records differ in size and a
    // reader needs it to find the next one.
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
      // The zero behind the text comes from the resize above, which set the whole record to zero.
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

// Works in three phases: encode the parts, give them block numbers, then fill the file. Positions
// must be settled before the header can be written. Some checks come after bytes have been stored,
// so the output counts only if true is returned. With file statements a second call would add the
// file table to data_size_ again.
bool ProgramAssembler::encode(std::vector<std::uint8_t> *out) {
  std::vector<std::uint8_t> files;
  TRY(encode_files(&files));
  std::uint32_t files_at = 0;
  if (!files.empty()) {
    // The file table goes behind the program's data at a multiple of 4: a data size of 101 puts it
    // at 104. It has to be done before data_size_ is written to the header.
    files_at = (data_size_ + 3u) & ~3u;
    // The sum is formed in 64 bits, since in 32 it could wrap around and pass the test.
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
  // Reserves whole blocks for a part and returns the first one. An empty part takes no block and
  // gets 0, which the header stores to say that there is none.
  auto place = [&](std::uint64_t bytes) -> std::uint32_t {
    if (bytes == 0) return 0;
    std::uint32_t b = next;
    next += o::blocks_for(bytes);
    return b;
  };
  // The result is not needed, because the values begin at block 2 whenever there are some; without
  // values the code begins there.
  place(values.size());
  std::uint32_t code_block = next;
  std::uint32_t code_size;
  if (segs.size() == 1) {
    code_size = static_cast<std::uint32_t>(segs[0].size());
    next += o::blocks_for(code_size);
  } else {
    // Segments before the last take 256 blocks each, however much code they hold, because a reader
    // finds segment s at 256 * s blocks from the first.
    next += 256 * static_cast<std::uint32_t>(segs.size() - 1) + o::blocks_for(segs.back().size());
    // Earlier segments count as 65536 bytes each, so two segments with 3 bytes in the last give
    // 65539.
    code_size = static_cast<std::uint32_t>((segs.size() - 1) * 65536 + segs.back().size());
  }
  std::uint32_t init_block = place(init.size());
  std::uint32_t extra_block = place(desc.size());
  const std::vector<std::uint8_t> floats = encode_float_block();
  std::uint32_t float_block = place(floats.size());
  std::uint32_t address_block = 0;
  std::uint32_t ind_bytes = static_cast<std::uint32_t>(indirects_.size() * o::kIndirectEntrySize);
  // The numbers of embedded descriptors, two bytes each, follow directly behind the standard
  // entries and share their blocks.
  std::uint32_t std_bytes = static_cast<std::uint32_t>(stds_.size() * o::kStdEntrySize + embedded_.size() * 2);
  if (ind_bytes + std_bytes > 0) {
    address_block = next;
    // The two tables are rounded up separately, so the second begins at a block start, where
    // std_first_block looks for it.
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
    // Nothing may be placed between these two calls: the parameters have no block number of their
    // own in the header and are found right behind the conditions.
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
    // An empty list is not encoded at all, because the encoder would still write its end marker
    // and so claim a block for nothing.
    if (!oop_link_.empty()) TRY(encode_oop_items(oop_link_, &oop_link));
    if (!oop_locals_.empty()) TRY(encode_oop_items(oop_locals_, &oop_locals));
    TRY(encode_oop_methods(&oop_methods));
    TRY(encode_oop_entries(&oop_entries));
    // The header is eight 16-bit fields, a count and a block number for each of the four tables.
    class_block = place(16);
    link_block = place(oop_link.size());
    locals_block = place(oop_locals.size());
    method_block = place(oop_methods.size());
    entries_block = place(oop_entries.size());
  }
  // The extra byte stays zero and ends the text, even when the text would fill its last block.
  std::uint32_t cmdline_block = has_cmdline_ ? place(cmdline_.size() + 1) : 0;
  std::uint32_t files_block = place(files.size());
  dbg::Encoded debug;
  if (!dbg_.empty()) {
    dbg::Info info;
    // This needs the finished descriptor area, because debug symbols copy their descriptors out of
    // it.
    TRY(debug_info(desc, &info));
    std::string why;
    // The debug data is given its own first block number, so it must come last in the plan, when
    // that number is final. The copy below also counts back from the end of the plan to find it.
    if (!dbg::encode(info, version_, (cvt_flags_ & 0x4000) != 0, next, &debug, &why)) return fail(0, why);
    next += o::blocks_for(debug.bytes.size());
  }
  std::uint32_t total_blocks = next - 1;

  std::vector<std::uint8_t> &file = *out;
  // Everything not written below stays zero, including padding, unused header fields and the
  // closing zeros that some parts count on. The size must not change afterwards, since pointers
  // into the file are in use.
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
    // The low three bits of the kind tell the form of address. Linkage addresses from both tables
    // are counted for the patch count in the header.
    if ((e.kind & 7) == o::kAddrLinkage) ++patches;
    o::encode_indirect(at_block(address_block) + i * o::kIndirectEntrySize, e);
  }
  // The standard entries start in the block after the indirect ones. Without an address block both
  // tables and the embedded list are empty, so the 0 is not used.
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
    // Operands that are left out keep the value 0.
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
    // The position follows the last standard entry without a gap, as counted in std_bytes.
    store_be16(at_block(std_block) + stds_.size() * o::kStdEntrySize + 2 * i, static_cast<std::uint16_t>(v));
  }
  if (entry_block) std::copy(entry.begin(), entry.end(), at_block(entry_block));
  if (except_block) {
    std::copy(excepts.begin(), excepts.end(), at_block(except_block));
    // The parameters start at the first whole block behind the conditions, which is what the two
    // place calls reserved.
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
  // The low half of the size and the high half plus one: 70000 bytes of code in one run are stored
  // as 4464 and 2.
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
  // Versions above 60 have a second word for the block count. For older ones the count must fit in
  // 16 bits, and the same word has another use in write_debug_header before version 50.
  if (version_ > 60) h.u16(o::kHdrWord38, static_cast<std::uint16_t>(total_blocks >> 16));
  else if (total_blocks > 0xFFFF) return fail(0, "program too large for its version");
  std::uint32_t init_len = static_cast<std::uint32_t>(init.size());
  h.u16(o::kHdrInitLenLow, static_cast<std::uint16_t>(init_len));
  h.u16(o::kHdrInitLenHigh, static_cast<std::uint16_t>(init_len >> 16));
  h.u32(o::kHdrTotalData, data_size_);
  if (init_len) {
    std::uint32_t start = static_cast<std::uint32_t>(init_start_);
    // Programs with flat data store the start as one 32-bit number; the others have a 16-bit
    // offset within their segment.
    if (flat()) h.u32(o::kHdrInitSegment, start);
    else h.u16(o::kHdrInitOffset, static_cast<std::uint16_t>(start));
  }
  h.u16(o::kHdrOverlaySize, static_cast<std::uint16_t>(get(".overlay")));
  h.u16(o::kHdrInitBlock, static_cast<std::uint16_t>(init_block));
  h.u16(o::kHdrTempOffset, static_cast<std::uint16_t>(get(".tempoffset")));
  // A longer name is cut to the field, and a shorter one is followed by the zeros already there.
  std::size_t id_width = version_ >= 43 ? 30 : 10;
  std::copy_n(p_.name.begin(), std::min(p_.name.size(), id_width), file.begin() + o::kHdrProgramId);
  if (version_ >= 50) h.u8(o::kHdrKind, static_cast<std::uint8_t>(get(".kind")));
  if (flat()) h.u32(o::kHdrDataSegSizes, data_size_);
  else h.u16(o::kHdrDataSegSizes, static_cast<std::uint16_t>(data_size_));
  if (set_.count(".fill")) {
    // The flag is needed because 0 is a possible fill character and could not be told from a
    // missing .fill.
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
    // Older headers get no fields for these tables, so a program using them is refused instead of
    // being written without them.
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
    // The length is counted in blocks minus one, so a table within a single block is stored as 0.
    h.u16(o::kHdrEntryLength, static_cast<std::uint16_t>(o::blocks_for(entry.size()) - 1));
    h.u16(o::kHdrEntryBlock, static_cast<std::uint16_t>(entry_block));
  }
  if (info_block) {
    o::HeaderWriter info{at_block(info_block)};
    // A directive such as .mainparams or .filecount takes the place of the number counted from the
    // source.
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
      // The operator chain ends with the screen state, so that field receives any special
      // directive not named before it. Of two directives of the same kind the later one stays.
      const std::size_t at = st->op == ".crtstatus" ? o::kInfoCrtStatus
                             : st->op == ".cursoritem" ? o::kInfoCursor
                             : st->op == ".eventstatus" ? o::kInfoEventStatus
                                                        : o::kInfoScreenState;
      info.u16(at, static_cast<std::uint16_t>(v));
    }
    // Raw .info values are written after the named fields and therefore replace them where they
    // overlap; the ones that need evaluating come last of all.
    for (const auto &[line, off, width, v] : info_raw_) raw_store(info.b, off, width, v);
      for (const auto &[line, off, width, a] : info_late_) {
        std::int64_t v = 0;
        TRY(eval(line, a, &v));
        raw_store(info.b, off, width, v);
      }
    } else if (!specials_.empty()) {
      // Before version 24 there is no information block to hold these values, so they are refused
      // rather than dropped silently.
      return fail(specials_[0]->line, specials_[0]->op + " needs object version 24 or later");
    } else if (!info_raw_.empty() || !info_late_.empty()) {
      const int line = !info_raw_.empty() ? std::get<0>(info_raw_[0]) : std::get<0>(info_late_[0]);
      return fail(line, ".info needs object version 24 or later");
  }
  if (!dbg_.empty()) write_debug_header(h, debug);
  // Raw header values come at the very end, so they win over everything computed above, the debug
  // fields included.
  for (const auto &[line, off, width, v] : header_raw_) raw_store(file.data(), off, width, v);
  return true;
}

// Stores where the debug data is, in one of three ways. From version 50 a single block number is
// enough, 32 bits wide above version 60. Older headers list the tables one by one and need the
// counts left by debug_info, which must have run before.
void ProgramAssembler::write_debug_header(o::HeaderWriter &h, const dbg::Encoded &d) {
  if (version_ > 60) {
    h.u32(o::kHdrDebug, d.header_block);
  } else if (version_ >= 50) {
    h.u16(o::kHdrDebug, static_cast<std::uint16_t>(d.header_block));
  } else {
    h.u16(o::kHdrWord16, static_cast<std::uint16_t>(dbg_counts_[0]));
    h.u16(o::kHdrDebug, static_cast<std::uint16_t>(d.symbol_block));
    h.u16(o::kHdrWord30, static_cast<std::uint16_t>(dbg_counts_[1]));
    h.u16(o::kHdrWord38, static_cast<std::uint16_t>(d.listing_block));
    // The size of the names is stored in units of 2 or 16 bytes: 320 bytes give 20 at version 40
    // and 160 at version 19. The field is free for this because encode sets the digit limit from
    // version 50 on.
    h.u16(o::kHdrMaxDigits, static_cast<std::uint16_t>(d.names_size / (version_ < 20 ? 2 : 16)));
  }
}

// Translates the debug statements, in source order, into the structure that dbg::encode takes. The
// descriptor area must be encoded already, since descriptors are copied from it.
bool ProgramAssembler::debug_info(const std::vector<std::uint8_t> &desc, dbg::Info *info) {
  for (const Statement *sp : dbg_) {
    const Statement &st = *sp;
    std::vector<Arg> pos;
    // Arguments without a key are separated first, so keys may stand anywhere on the line without
    // shifting the name or the descriptor.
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
        // A string gives the descriptor bytes themselves; anything else is evaluated as a position
        // in the descriptor area, from which the bytes are taken.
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
            // Conversion stops at the colon or the end, and base 0 also admits hexadecimal
            // numbers. "20:5,4:10" gives the pairs (20, 5) and (4, 10), in that order.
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
      // Stores the number of symbols seen so far, so the empty block belongs in front of the
      // symbol that comes next.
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
      // Without a third argument the file index stays 0, because the line was initialized to
      // zeros.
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
        // The flag is needed to tell a line with code at address 0 from a line without code.
        s.has_code = true;
        s.address = static_cast<std::uint32_t>(v);
      }
      info->listing.push_back(std::move(s));
    } else {
      return fail(st.line, "unknown directive " + st.op);
    }
  }
  // Unless .dbgflags was given, versions before 50 get 0 here, and later ones keep the initial
  // value from dbg::Info.
  if (!info->flags_set && version_ < 50) info->flags = 0;
  dbg_counts_[0] = info->data.size();
  dbg_counts_[1] = info->paragraphs.size();
  return true;
}

// Writes the low bytes of v, high byte first, over what is there: 0x1234 with width 2 at offset 10
// puts 0x12 at 10 and 0x34 at 11. No bounds are checked here, so off + width must stay inside the
// buffer behind p.
void ProgramAssembler::raw_store(std::uint8_t *p, std::size_t off, int width, std::int64_t v) {
  for (int k = width - 1; k >= 0; --k) p[off + width - 1 - k] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> (8 * k));
}

}  // namespace assembling
}  // namespace objasm
