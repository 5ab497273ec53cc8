// The disassembler: intermediate code back into the assembler's text form.
#include <cstdio>
#include <map>
#include <sstream>

#include "support/library/internal/objfile.h"
#include "support/library/internal/opcodes.h"
#include "tools/objasm/objasm.h"
#include "tools/objasm/oldformat.h"

namespace objasm {
namespace {

namespace o = kelmo::obj;
namespace op = kelmo::op;

struct Segment {
  const std::uint8_t *code;
  std::uint32_t size;
};

class Lister {
 public:
  Lister(std::vector<Segment> segs, const DisasmOptions &opts) : segs_(std::move(segs)), opts_(opts) {}

  std::string run() {
    for (int pass = 0; pass < 2; ++pass) {
      out_.str("");
      for (std::uint32_t s = 0; s < segs_.size(); ++s) {
        if (s > 0) out_ << "        .segment\n";
        list_segment(s, pass == 1);
      }
    }
    return out_.str();
  }

 private:
  std::vector<Segment> segs_;
  DisasmOptions opts_;
  std::map<std::uint32_t, std::string> labels_;
  std::ostringstream out_;

  bool flat() const { return segs_.size() == 1; }
  std::uint32_t address(std::uint32_t seg, std::uint32_t off) const { return flat() ? off : (seg << 16) | off; }
  std::string label_name(std::uint32_t addr) const {
    char buf[32];
    if (flat()) std::snprintf(buf, sizeof buf, "L%u", addr);
    else std::snprintf(buf, sizeof buf, "L%u_%u", addr >> 16, addr & 0xFFFF);
    return buf;
  }

  static long ext_unknown(std::uint8_t, const std::uint8_t *, std::size_t) { return -1; }

  void raw_bytes(const std::uint8_t *p, std::uint32_t n) {
    for (std::uint32_t i = 0; i < n; i += 16) {
      out_ << "        .byte ";
      for (std::uint32_t k = i; k < n && k < i + 16; ++k) out_ << (k > i ? ", " : "") << unsigned{p[k]};
      out_ << "\n";
    }
  }

  void list_segment(std::uint32_t s, bool print) {
    const Segment &seg = segs_[s];
    std::uint32_t size = seg.size;
    // The assembler pads every segment but the last with NOPs: leave them out.
    if (s + 1 < segs_.size())
      while (size > 0 && seg.code[size - 1] == op::NOP && !labels_.count(address(s, size - 1))) --size;
    std::uint32_t off = 0;
    std::map<std::uint32_t, bool> starts;
    while (off < size) {
      std::uint32_t addr = address(s, off);
      if (print) {
        auto l = labels_.find(addr);
        if (l != labels_.end()) out_ << l->second << ":\n";
      }
      const std::uint8_t *p = seg.code + off;
      long len = op::instruction_length(p, size - off, opts_.large_tables, ext_unknown);
      if (len < 0) {
        if (print) raw_bytes(p, size - off);
        return;
      }
      const op::OpcodeInfo &info = op::info(p[0]);
      std::string fields = info.operands;
      // Optional operands beyond the fixed ones: one byte, or words.
      if (info.rule != op::LengthRule::FIXED && info.rule != op::LengthRule::MULTIIDX) {
        long extra = len - info.length;
        if (extra == 1) fields += 'b';
        else fields.append(static_cast<std::size_t>(extra / 2), 'w');
      }
      if (print) out_ << "        " << info.name;
      const std::uint8_t *q = p + 1;
      std::uint32_t end = address(s, off + static_cast<std::uint32_t>(info.rule == op::LengthRule::MULTIIDX ? 3 : len));
      for (std::size_t i = 0; i < fields.size(); ++i) {
        char f = fields[i];
        int w = op::operand_width(f);
        std::uint32_t u = 0;
        for (int k = 0; k < w; ++k) u = (u << 8) | *q++;
        std::int64_t v = u;
        if (f == 's' || f == 'j') v = static_cast<std::int16_t>(u);
        if (f == 'c') v = static_cast<std::int8_t>(u);
        std::string text = std::to_string(v);
        if (f == 'j') {
          std::uint32_t target = static_cast<std::uint32_t>(static_cast<std::int64_t>(end) + v);
          if (!print) labels_.emplace(target, label_name(target));
          else if (is_start(target)) text = labels_.at(target);
        }
        if (print) out_ << (i ? ", " : " ") << text;
      }
      if (print) out_ << "\n";
      if (info.rule == op::LengthRule::MULTIIDX) list_subscripts(p, print);
      off += static_cast<std::uint32_t>(len);
    }
  }

  // A jump target is written as a label only when it starts an instruction;
  // the first pass records candidates, the second checks them.
  bool is_start(std::uint32_t target) {
    std::uint32_t seg = flat() ? 0 : target >> 16;
    std::uint32_t want = flat() ? target : target & 0xFFFF;
    if (seg >= segs_.size()) return false;
    std::uint32_t off = 0;
    while (off < segs_[seg].size && off < want) {
      long len = op::instruction_length(segs_[seg].code + off, segs_[seg].size - off, opts_.large_tables, ext_unknown);
      if (len < 0) return false;
      off += static_cast<std::uint32_t>(len);
    }
    return off == want && off < segs_[seg].size;
  }

  void list_subscripts(const std::uint8_t *p, bool print) {
    std::uint16_t n = static_cast<std::uint16_t>((p[1] << 8) | p[2]);
    const std::uint8_t *q = p + 3;
    auto get = [&](int w) { std::uint32_t v = 0; while (w--) v = (v << 8) | *q++; return v; };
    for (int i = 0; i < (n & 0x1F); ++i) {
      std::uint8_t flags = *q++;
      std::uint32_t size = get((flags & 0x04) ? 4 : 2);
      std::uint32_t f = get(2);
      std::string line = "        .idx " + std::to_string(flags) + ", " + std::to_string(size) + ", " + std::to_string(f);
      if (flags & 0x18) line += ", " + std::to_string(get(1));
      if (!(flags & 0x40) && !(flags & 0x23)) line += ", " + std::to_string(get(1));
      if (print) out_ << line << "\n";
    }
    if ((n & 0x20) && print) out_ << "        .idxconst " << get(4) << "\n";
  }
};

}  // namespace

std::string disassemble(const std::uint8_t *code, std::size_t size, const DisasmOptions &options,
                        const std::vector<std::uint32_t> &segment_sizes) {
  std::vector<Segment> segs;
  if (segment_sizes.empty()) {
    segs.push_back({code, static_cast<std::uint32_t>(size)});
  } else {
    std::size_t pos = 0;
    for (std::uint32_t n : segment_sizes) {
      if (pos + n > size) break;
      segs.push_back({code + pos, n});
      pos += n;
    }
  }
  return Lister(std::move(segs), options).run();
}

Result disassemble_file(const std::vector<std::uint8_t> &file) {
  Result r;
  std::ostringstream out;
  std::size_t pos = 0;
  unsigned count = 0, members = 1;
  while (pos < file.size() && count < members) {
    if (file.size() - pos < 4) break;
    std::uint32_t magic = kelmo::load_be32(&file[pos]);
    if (magic == o::kResourceMagic && file.size() - pos >= o::kResourceHeaderSize) {
      o::ResourceHeader h = o::decode_resource(&file[pos]);
      if (count == 0) members = h.member_count ? h.member_count : 1;
      std::uint64_t len = o::resource_member_bytes(h);
      if (h.name_length == 0 || pos + len > file.size()) { r.error = "damaged resource member"; return r; }
      std::string name(reinterpret_cast<const char *>(&file[pos + o::kResourceHeaderSize]), h.name_length - 1);
      out << "; resource \"" << name << "\", type " << h.type << ", " << h.data_size << " bytes\n";
      pos += len;
    } else if (magic == o::kProgramMagic && file.size() - pos >= o::kHeaderSize) {
      o::Header h{&file[pos]};
      if (count == 0) members = h.u16(o::kHdrProgramCount) ? h.u16(o::kHdrProgramCount) : 1;
      std::uint64_t len = h.program_bytes();
      if (len < o::kHeaderSize || pos + len > file.size()) { r.error = "damaged program member"; return r; }
      char id[31];
      h.program_id(id, sizeof id);
      int v = h.version();
      out << "        .program " << (id[0] ? id : "\"\"") << "\n        .version " << v << "\n";
      out << "; code " << h.code_size() << " bytes at block " << h.u16(o::kHdrCodeBlock) << ", "
          << h.u16(o::kHdrIndirectCount) << " indirect, " << h.u16(o::kHdrDescriptorCount) << " std descriptors\n";
      std::uint16_t cvt = 0;
      std::uint32_t info = h.u16(o::kHdrInfoBlock);
      if (v >= 24 && info && o::block_offset(info) + o::kInfoBlockSize <= len)
        cvt = kelmo::load_be16(&file[pos + o::block_offset(info) + o::kInfoCvtFlags]);
      if (cvt) out << "        .convflags " << cvt << "\n";
      bool native = v >= 50 && file[pos + o::kHdrKind] != 0;
      if (!native) {
        std::uint32_t block = h.u16(o::kHdrCodeBlock);
        std::uint32_t code_size = h.code_size();
        std::uint32_t nseg = v >= 73 ? 1 : h.u16(o::kHdrCodeSegCount);
        if (nseg == 0 || nseg > 4096) { r.error = "damaged code segment count"; return r; }
        std::vector<std::uint8_t> code;
        std::vector<std::uint32_t> sizes;
        for (std::uint32_t s = 0; s < nseg; ++s) {
          std::uint32_t n = v >= 73 ? code_size : (s + 1 < nseg ? o::kFullCodeSegment : h.u16(o::kHdrLastCodeSeg));
          std::uint64_t at = o::block_offset(block + 256 * s);
          if (block == 0 || at + n > len) { r.error = "code outside the program"; return r; }
          code.insert(code.end(), &file[pos + at], &file[pos + at] + n);
          sizes.push_back(n);
        }
        DisasmOptions opts{v, v >= 52 && (cvt & o::kCvtLongSize)};
        out << "        .code\n";
        if (v >= 50) {
          out << disassemble(code.data(), code.size(), opts, nseg > 1 ? sizes : std::vector<std::uint32_t>{});
        } else {
          out << oldformat::list(code.data(), code.size(), v);
        }
      }
      out << "        .end\n";
      pos += len;
    } else {
      r.error = "not a COBOL object file or library";
      return r;
    }
    ++count;
  }
  std::string text = out.str();
  r.bytes.assign(text.begin(), text.end());
  r.ok = true;
  return r;
}

}  // namespace objasm
