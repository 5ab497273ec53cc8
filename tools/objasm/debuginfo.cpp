// Encodes a program's debug information: the debug header block (versions
// 50 and up), the symbol blocks, the listing, the source-file table and the
// statement line table, big-endian, in 256-byte blocks.
#include "tools/objasm/debuginfo.h"

#include <algorithm>

namespace objasm::dbg {
namespace {

constexpr std::size_t kBlock = 256;

void be(std::vector<std::uint8_t> &out, std::uint64_t v, int bytes) {
  for (int k = bytes - 1; k >= 0; --k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}

void pad_block(std::vector<std::uint8_t> &out) {
  while (out.size() % kBlock) out.push_back(0);
}

// One symbol record; a record never crosses a block.
bool symbol_record(const DataSymbol &s, int version, bool large, bool trailer, std::vector<std::uint8_t> *rec,
                   std::string *error) {
  rec->assign(s.name.begin(), s.name.end());
  rec->push_back(0);
  if (s.desc.size() > 16) return *error = "debug symbol " + s.name + ": descriptor longer than 16 bytes", false;
  rec->push_back(static_cast<std::uint8_t>(s.desc.size()));
  rec->insert(rec->end(), s.desc.begin(), s.desc.end());
  if (s.dims.size() > 127) return *error = "debug symbol " + s.name + ": too many dimensions", false;
  rec->push_back(static_cast<std::uint8_t>(s.dims.size() | (s.has_value ? 0x80 : 0)));
  for (auto d = s.dims.rbegin(); d != s.dims.rend(); ++d) {
    if (large) {
      be(*rec, d->first, 4);
      be(*rec, d->second, 4);
    } else {
      be(*rec, d->first, 2);
      if (version >= 32) be(*rec, d->second, 2);
    }
  }
  if (s.has_value) be(*rec, s.value, 2);
  const int kind = s.desc.empty() ? 0 : (version >= 24 ? s.desc[0] & 0x3F : s.desc[0] & 0xDF);
  if (trailer && kind != 0x1C) {
    rec->push_back(7);
    rec->push_back(static_cast<std::uint8_t>(s.level));
    rec->push_back(static_cast<std::uint8_t>(s.qualifiers));
    be(*rec, s.parent, 4);
  }
  return true;
}

void append_records(std::vector<std::uint8_t> &out, const std::vector<std::vector<std::uint8_t>> &recs,
                    const std::vector<std::size_t> &empty_before) {
  std::size_t used = 0;
  for (std::size_t i = 0; i < recs.size(); ++i) {
    const auto &r = recs[i];
    if (std::find(empty_before.begin(), empty_before.end(), i) != empty_before.end()) {
      if (used) pad_block(out);
      out.insert(out.end(), kBlock, 0);
      used = 0;
    }
    if (used + r.size() > kBlock) {
      pad_block(out);
      used = 0;
    }
    out.insert(out.end(), r.begin(), r.end());
    used += r.size();
  }
  pad_block(out);
}

}  // namespace

bool encode(const Info &info, int version, bool large, std::uint32_t first, Encoded *out, std::string *error) {
  *out = Encoded{};
  std::vector<std::uint8_t> &b = out->bytes;
  const bool modern = version >= 50;
  const std::uint16_t flags = info.flags;
  const bool trailer = modern && (flags & 8);
  if (info.data.size() > 0xFFFF || info.paragraphs.size() > 0xFFFF || info.files.size() > 0xFFFF ||
      info.lines.size() > 0xFFFF)
    return *error = "too many debug entries", false;
  if (!modern && (!info.files.empty() || !info.lines.empty()))
    return *error = "source files and line tables need object version 50 or later", false;

  std::vector<std::vector<std::uint8_t>> recs;
  std::uint64_t names = 0;
  for (const DataSymbol &s : info.data) {
    recs.emplace_back();
    if (!symbol_record(s, version, large, trailer, &recs.back(), error)) return false;
    names += s.name.size() + 1;
  }
  std::vector<Paragraph> paras = info.paragraphs;
  std::stable_sort(paras.begin(), paras.end(),
                   [](const Paragraph &a, const Paragraph &c) { return a.address < c.address; });
  for (const Paragraph &p : paras) {
    std::vector<std::uint8_t> r(p.name.begin(), p.name.end());
    r.push_back(0);
    r.push_back(127);
    be(r, p.address & 0xFFFF, 2);
    r.push_back(static_cast<std::uint8_t>(p.address >> 16));
    recs.push_back(std::move(r));
    names += p.name.size() + 1;
  }
  for (const auto &r : recs)
    if (r.size() > kBlock) return *error = "debug symbol record longer than a block", false;
  const unsigned unit = version < 20 ? 2 : 16;
  names = (names + unit - 1) / unit * unit;
  if (names > 0xFFFFu * unit && !modern) return *error = "names area too large for the version", false;
  out->names_size = static_cast<std::uint32_t>(names);

  std::uint32_t block = first;
  auto here = [&] { return first + static_cast<std::uint32_t>(b.size() / kBlock); };
  if (modern) {
    out->header_block = block;
    b.assign(kBlock, 0);
  }
  out->symbol_block = recs.empty() ? 0 : here();
  append_records(b, recs, info.empty_block_before);
  if (recs.empty() && !modern) out->symbol_block = 0;

  if (!info.listing.empty()) {
    out->listing_block = here();
    const int line_bytes = version >= 23 ? 3 : 2;
    std::vector<std::uint8_t> records;
    std::vector<std::uint8_t> index;
    std::uint16_t marks = 0;
    for (std::size_t i = 0; i < info.listing.size(); ++i) {
      const SourceLine &s = info.listing[i];
      std::size_t lead = s.text.find_first_not_of(' ');
      if (lead == std::string::npos) lead = s.text.size();
      const std::string text = s.text.substr(lead);
      const std::size_t n = line_bytes + 5 + text.size();
      if (n > 255 || lead > 255) return *error = "listing line too long", false;
      // Every eighth line and the last are marked in the index.
      if (i % 8 == 0 || i + 1 == info.listing.size()) {
        be(index, s.line, line_bytes);
        index.push_back(s.has_code ? static_cast<std::uint8_t>(s.address >> 16) : 127);
        be(index, s.address & 0xFFFF, 2);
        be(index, records.size(), 4);
        ++marks;
      }
      records.push_back(static_cast<std::uint8_t>(n));
      be(records, s.line, line_bytes);
      records.push_back(s.has_code ? static_cast<std::uint8_t>(s.address >> 16) : 127);
      be(records, s.has_code ? s.address & 0xFFFF : 0, 2);
      records.push_back(static_cast<std::uint8_t>(lead));
      records.insert(records.end(), text.begin(), text.end());
      records.push_back(static_cast<std::uint8_t>(n));
    }
    records.push_back(0);
    be(b, marks, 2);
    b.insert(b.end(), index.begin(), index.end());
    b.insert(b.end(), records.begin(), records.end());
    pad_block(b);
  }

  std::uint32_t files_block = 0, lines_block = 0;
  if (!info.files.empty()) {
    files_block = here();
    for (const std::string &f : info.files) {
      // A length field never crosses a block.
      if (kBlock - b.size() % kBlock < 2) pad_block(b);
      be(b, f.size() + 1, 2);
      b.insert(b.end(), f.begin(), f.end());
      b.push_back(0);
    }
    pad_block(b);
  }
  if (!info.lines.empty()) {
    lines_block = here();
    for (const Line &l : info.lines) {
      be(b, l.line, 3);
      be(b, l.file, 2);
      b.push_back(static_cast<std::uint8_t>(l.address >> 16));
      be(b, l.address & 0xFFFF, 2);
    }
    pad_block(b);
  }
  if (modern) {
    std::vector<std::uint8_t> h;
    be(h, flags, 2);
    be(h, info.data.size(), 2);
    be(h, info.paragraphs.size(), 2);
    be(h, out->symbol_block, 2);
    be(h, out->listing_block, 2);
    be(h, (names / 16) & 0xFFFF, 2);
    be(h, info.files.size(), 2);
    be(h, lines_block, 2);
    be(h, files_block, 2);
    be(h, info.lines.size(), 2);
    be(h, 0, 2);
    be(h, names / 1048576, 2);
    // The low part counts 16-byte units below 1 MB.
    h[10] = static_cast<std::uint8_t>((names % 1048576) / 16 >> 8);
    h[11] = static_cast<std::uint8_t>((names % 1048576) / 16);
    std::copy(h.begin(), h.end(), b.begin());
  }
  (void)block;
  if (here() > 0xFFFF) return *error = "debug information beyond block 65535", false;
  return true;
}

}  // namespace objasm::dbg
