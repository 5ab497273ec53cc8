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

#include "tools/objasm/assembler.h"

namespace objasm {
using namespace assembling;

namespace assembling {

// A resource member: the header, the name and the data.
[[nodiscard]] bool assemble_resource(const Resource &r, std::vector<std::uint8_t> *out, Failure *err) {
  std::vector<std::uint8_t> data;
  std::int64_t type = 0, mtime = 0;
  // A resource has no symbols: each name looked up comes back empty, which leaves constants as
  // operands.
  Lookup lookup = [](const std::string &) -> std::optional<std::int64_t> { return std::nullopt; };
  auto fail = [&](int line, const std::string &message) {
    *err = Failure{line, message};
    return false;
  };
  // Evaluates one operand and holds it to lo..hi, both ends included. On failure *err already
  // carries the statement's line and the reason, so the caller has only to pass the false on.
  auto num = [&](const Statement &st, const Arg &a, std::int64_t lo, std::int64_t hi, std::int64_t *v) {
    std::string e;
    if (!evaluate(a.toks, lookup, v, &e)) return fail(st.line, e);
    if (*v < lo || *v > hi) return fail(st.line, "value out of range");
    return true;
  };
  for (const Statement &st : r.stmts) {
    // Wholly blank lines were dropped by read_members, so this passes over a line that has just a
    // label.
    if (st.op.empty()) continue;
    // Checked once here, so that st.args[0] exists in the branches below.
    if (st.args.empty()) return fail(st.line, st.op + " needs operands");
    if (st.op == ".type") {
      // The type and time are held until the header is written, so they may stand anywhere among
      // the data; a repeated directive replaces the earlier value.
      TRY(num(st, st.args[0], 0, 0xFFFFFFFF, &type));
    } else if (st.op == ".mtime") {
      TRY(num(st, st.args[0], 0, 0xFFFFFFFF, &mtime));
    } else if (st.op == ".byte") {
      for (const Arg &a : st.args) {
        std::int64_t v;
        // The range takes both signed and unsigned spellings of a byte: -1 and 255 are each stored
        // as 0xFF.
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
      // The path is opened as written, so a relative one is resolved against the working directory
      // and not the source file's.
      std::ifstream in(path, std::ios::binary);
      if (!in) return fail(st.line, "cannot read " + path);
      data.insert(data.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } else {
      return fail(st.line, "unknown directive " + st.op + " in a resource");
    }
  }
  // The header states the data size in 32 bits. No single statement is to blame for the sum, so
  // the error names the line that opened the resource.
  if (data.size() > 0xFFFFFFFFu) return fail(r.line, "resource data too large");
  // Header, name with its terminator, data: sized once, then filled.
  out->assign(o::kResourceHeaderSize + r.name.size() + 1 + data.size(), 0);
  // The stored name length counts the terminator: a 4-character name gives 5, and the data begins
  // 5 bytes after the header.
  o::encode_resource(out->data(), o::ResourceHeader{static_cast<std::uint32_t>(type),
                                                   static_cast<std::uint32_t>(data.size()),
                                                   static_cast<std::uint32_t>(mtime), 0,
                                                   static_cast<std::uint8_t>(r.name.size() + 1)});
  // The terminator needs no copy, since the zero fill above already put it there.
  std::copy(r.name.begin(), r.name.end(), out->begin() + o::kResourceHeaderSize);
  std::copy(data.begin(), data.end(), out->begin() + static_cast<long>(o::kResourceHeaderSize + r.name.size() + 1));
  return true;
}

}  // namespace assembling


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
      // A name may be a string or a single bare identifier; a name made of several tokens has to
      // be given as a string.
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
      // The section does not carry over between members: statements before the member's first
      // .data, .desc or .code are filed under kNone.
      sec = Section::kNone;
      open = true;
      continue;
    }
    // A member need not be closed with .end, as a further .program or .resource simply starts the
    // next one. After .end, statements are refused until another member opens.
    if (st.op == ".end") {
      open = false;
      continue;
    }
    // Tested before the open check, so .count may stand inside or outside a member. It applies to
    // the whole output, and the last one given wins.
    if (st.op == ".count") {
      if (st.args.size() != 1 ||
          !evaluate(st.args[0].toks, [](const std::string &) { return std::optional<std::int64_t>(); },
                    count_override, &e) ||
          *count_override < 0 || *count_override > 0xFFFF)
        return fail(line_no, ".count needs a number from 0 to 65535");
      continue;
    }
    // Once this has passed, members holds at least one entry and back() is valid.
    if (!open) return fail(line_no, "statement outside .program or .resource");
    Member &m = members->back();
    // Resources have no sections: a .data line is kept here like any other statement, and
    // assemble_resource then refuses it.
    if (!m.is_program) {
      m.resource.stmts.push_back(st);
      continue;
    }
    if (st.op == ".data") sec = Section::kData;
    else if (st.op == ".desc") sec = Section::kDesc;
    else if (st.op == ".code") sec = Section::kCode;
    else m.program.stmts.emplace_back(sec, std::move(st));
  }
  // Callers rely on this: assemble reads members[0] without a test of its own.
  if (members->empty()) return fail(line_no, "no .program or .resource");
  return true;
}

}  // namespace

// Splits the source into members, then assembles them in order and joins their bytes. The first
// failure ends the work, and the result then carries a "file:line: message" text and no bytes,
// even if earlier members succeeded.
Result assemble(std::string_view source, std::string_view file_name) {
  Result result;
  std::vector<Member> members;
  // -1 stands for no .count given; read_members accepts 0 to 65535 only, so the two cannot be
  // confused.
  std::int64_t count_override = -1;
  Failure err{0, {}};
  bool ok = read_members(source, &members, &count_override, &err);
  // With ok in the condition, a failed read skips the loop and a failed member stops it, so err
  // keeps the first error.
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
  // The bytes begin with the first member, so the offset for its kind counts from the start of the
  // result. Three members give 3, unless .count 7 makes it 7; without .count the limit of 2048
  // members keeps the value within 16 bits.
  store_be16(result.bytes.data() + (members[0].is_program ? o::kProgramCountOffset : o::kResourceCountOffset), count);
  result.ok = true;
  return result;
}

}  // namespace objasm
