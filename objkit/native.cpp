// "-native": the translation driver (options, target, the per-file
// pipeline) and the object input and output of a translation (work files,
// copies, the header patch, the translator's exit).
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "kelmo/alloc.h"
#include "kelmo/cobload.h"
#include "kelmo/filename.h"
#include "kelmo/handle.h"
#include "kelmo/libfile.h"
#include "native/core/codebuf.h"
#include "native/core/fail.h"
#include "native/core/gen.h"
#include "native/core/jumptable.h"
#include "native/core/program.h"
#include "native/core/scan.h"
#include "native/core/state.h"
#include "native/core/targetops.h"
#include "objkit/entrydata.h"
#include "objkit/objkit.h"
#include "support/library/internal/objfile.h"

using kelmo::load_be16;
using kelmo::load_be32;
using kelmo::store_be16;

namespace objkit {
namespace {

namespace o = kelmo::obj;
using native::g_code;
using native::g_settings;

// Files of the run, removed or closed by the translator's exit.
struct RunFiles {
  std::string output;         // being written (deleted on failure)
  // Kept beside the streams because removing a file needs its name after the stream is closed. An
  // empty name means there is nothing to remove.
  std::string patch_name, operand_name;
  // The listing may be stdout itself, which the closing code flushes instead of closing.
  std::FILE *out = nullptr, *listing = nullptr;
} g_files;

// Runs between two attempts, after a finished program and on exit. Streams and names are cleared
// as it goes, so a repeated call does nothing.
void close_work_files() {
  if (g_code.patch) std::fclose(g_code.patch);
  if (g_code.operands) std::fclose(g_code.operands);
  g_code.patch = g_code.operands = nullptr;
  if (!g_files.patch_name.empty()) std::remove(g_files.patch_name.c_str());
  if (!g_files.operand_name.empty()) std::remove(g_files.operand_name.c_str());
  g_files.patch_name.clear();
  g_files.operand_name.clear();
}

// Clears the pointers in g_code along with those in g_files, as both name the same streams and the
// generator must not be left with a closed one.
void close_streams() {
  if (g_files.out) std::fclose(g_files.out);
  g_files.out = nullptr;
  g_code.out = nullptr;
  if (g_files.listing && g_files.listing != stdout) std::fclose(g_files.listing);
  else if (g_files.listing) std::fflush(stdout);
  g_files.listing = nullptr;
  g_code.listing = nullptr;
}

// The one way out after a failure: streams are closed before the files behind them are deleted. An
// empty output name leaves the output alone. std::exit does not unwind the callers, so whatever
// must be cleaned up on disk has to be reachable through g_files or g_code.
[[noreturn]] void translator_exit(int code) {
  close_streams();
  close_work_files();
  if (!g_files.output.empty()) std::remove(g_files.output.c_str());
  std::exit(code);
}

// Given to the generator by native_command, so that a failure deep inside it goes through the same
// cleanup as one found here.
void fail_hook(int code, const char *message) {
  if (message) err(message);
  translator_exit(code);
}

[[noreturn]] void corrupted(const std::string &name) {
  err(name + ": Corrupted program\n");
  translator_exit(3);
}
// Also the end for failed seeks, flushes and truncations of the output and the temporary files.
[[noreturn]] void disk_full() {
  err(format("%s\n", msg(191, "Disk full")));
  translator_exit(3);
}

// Writes at the current position of the output, so the caller seeks first. Zero bytes is accepted
// and writes nothing.
void write_all(const void *p, std::size_t n) {
  if (n && std::fwrite(p, 1, n, g_files.out) != n) disk_full();
}

// Appends to bytes, so the caller passes an empty vector. On a read error it returns false and the
// part already read stays in the vector.
bool read_file(const char *name, std::vector<std::uint8_t> *bytes) {
  std::FILE *f = std::fopen(name, "rb");
  if (!f) return false;
  std::uint8_t piece[4096];
  std::size_t n;
  while ((n = std::fread(piece, 1, sizeof piece, f)) > 0) bytes->insert(bytes->end(), piece, piece + n);
  // fread returns 0 at the end and on an error alike; only ferror tells them apart.
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

// Creates a temporary file open for both writing and reading back. The name is stored through the
// pointer before the open, so translator_exit can already remove the file. Failure ends the run.
std::FILE *open_work_file(const char *prefix, std::string *name) {
  char buf[257];
  if (!Atemp_filename(nullptr, prefix, nullptr, buf, sizeof buf)) {
    perror_name(prefix);
    translator_exit(3);
  }
  *name = buf;
  std::FILE *f = std::fopen(buf, "w+b");
  if (!f) {
    perror_name(buf);
    translator_exit(3);
  }
  return f;
}

std::string program_name(const std::uint8_t *header) {
  char id[32];
  o::Header{header}.program_id(id, sizeof id);
  return id;
}

// Reports why a program is left untranslated. A negative opcode means the reason belongs to no
// single instruction, and the opcode and offset are left out.
void keep_with_warning(const std::string &file, const std::uint8_t *header, const char *why, int opcode,
                       std::size_t offset) {
  std::string name = program_name(header);
  if (opcode >= 0)
    err(format("%s: program %s kept as intermediate code: opcode %02X at offset %06lX %s\n", file.c_str(),
               name.c_str(), opcode, static_cast<unsigned long>(offset), why));
  else
    err(format("%s: program %s kept as intermediate code: %s\n", file.c_str(), name.c_str(), why));
}

// Header block numbers that move with the code's growth.
constexpr std::size_t kMovedBlocks[] = {16, 66, 18, 246, 24, 228, 234, 248, 254};

// The paragraphs the runtime performs of its own accord, as paragraph-table
// entries: the USE declaratives by open mode (information-block words 26,
// 28, 30 and 32), the transaction-error declarative of the programs that
// perform one (word 50, versions up to 51), each file's own declarative
// (word 10 of its description, the descriptions walked as the runtime
// walks them) and an indexed file's bulk-addition progress paragraph (word
// 28, which other files use for their code-set table), the declaratives of
// the exception-condition table (versions 80 and up), the event procedures
// TermDirect names (type 2), and what the data names: the procedures of
// the screen descriptions and of XML PARSE (data_named_paragraphs).
// *known is false when the program sets an XML PARSE procedure at run time.
std::vector<std::uint16_t> runtime_paragraphs(const std::string &file, const std::uint8_t *h, std::size_t size,
                                              const o::Header &hdr, const native::Program &p, bool *known) {
  std::vector<std::uint16_t> out;
  // Zero stands for no paragraph and is skipped. Repeated numbers are let through here and dropped
  // by translate_one.
  const auto add = [&](std::uint16_t n) {
    if (n) out.push_back(n);
  };
  const std::uint16_t info = hdr.u16(o::kHdrInfoBlock);
  // Leaves *known as the caller set it, so the caller must start it at true.
  if (!info) return out;
  const std::size_t at = o::block_offset(info);
  // Testing at > size first keeps the unsigned subtraction from wrapping. 34 bytes reach just past
  // the last word read below, at 32.
  if (at > size || size - at < 34) corrupted(file);
  const std::uint8_t *b = h + at;
  for (std::size_t word : {26, 28, 30, 32}) add(load_be16(b + word));
  // Word 50 ends at byte 52, so a shorter information block is passed over without complaint.
  if (p.version <= 51 && size - at >= 52) add(load_be16(b + 50));
  const std::uint16_t files = load_be16(b + o::kInfoFileCount);
  const std::size_t table_at = o::block_offset(hdr.u16(o::kHdrFileTableBlock));
  const std::size_t table_size = hdr.u16(o::kHdrFileTableSize);
  if (files && hdr.u16(o::kHdrFileTableBlock) && table_at <= size && table_size <= size - table_at) {
    // The organisation part follows the common part of each description.
    const std::size_t extra = p.version >= 62 ? 30 : p.version >= 60 ? 26 : 20;
    std::size_t d = 0;
    for (unsigned i = 0; i < files && table_size - d >= 28; ++i) {
      const std::uint8_t *desc = h + table_at + d;
      const std::size_t len = load_be16(desc + 26);
      // The least length is 40, 46 or 50 bytes for the three values of extra, so the reads at 10
      // and 28 stay inside the description. It also keeps a zero length from leaving d on the same
      // description.
      if (len < std::max<std::size_t>(extra + 20, 28) || len > table_size - d) break;
      add(load_be16(desc + 10));
      // Bits 2 and 3 of byte 13 give the organisation, 3 being indexed: 0x0C shifted right by 2
      // gives 3.
      if (((desc[13] >> 2) & 3) == 3 && p.version >= 20) add(load_be16(desc + 28));
      d += len;
    }
  }
  // Paragraph numbers held in the program's data or tables rather than in
  // its descriptions (checked below).
  std::vector<std::uint16_t> named;
  // The exception-condition table: a count, then (key, value) entries; a
  // key of 0 or a block's end goes on at the next block, as the loader
  // reads it.
  if (p.version >= 80 && size - at >= o::kInfoExceptBlock + 2) {
    if (const std::uint16_t block = load_be16(b + o::kInfoExceptBlock)) {
      std::size_t e = o::block_offset(block);
      // A whole block must lie within the program, since the entries below are read with no check
      // other than the block's end.
      if (e <= size && size - e >= o::kBlockSize) {
        const unsigned count = load_be16(h + e);
        // The first block starts with the two-byte count; blocks that follow start with an entry,
        // so pos goes back to 0 there.
        std::size_t pos = 2;
        // i counts entries taken, not steps made, so it does not advance when the walk moves on to
        // the next block.
        for (unsigned i = 0; i < count;) {
          if (pos + o::kExceptEntrySize > o::kBlockSize || load_be16(h + e + pos) == 0) {
            e += o::kBlockSize;
            pos = 0;
            // A following block that is cut off or opens with key 0 ends the table, whatever the
            // count says. Since e grows at each move, the loop cannot run for ever on a count that
            // is too large.
            if (e > size || size - e < o::kBlockSize || load_be16(h + e) == 0) break;
            continue;
          }
          named.push_back(load_be16(h + e + pos + 2));
          pos += o::kExceptEntrySize;
          ++i;
        }
      }
    }
  }
  // Steps from instruction to instruction, since a byte of 95 inside an operand must not be taken
  // for an opcode. A length that cannot be worked out ends the walk.
  for (std::size_t pc = 0; pc < p.code_size;) {
    const std::uint8_t *c = p.code + pc;
    const long len = native::project_length(c, p.code_size - pc, p.version, p.large_tables);
    if (len <= 0) break;
    // The paragraph number is in bytes 1 and 2 and the type in byte 3, hence the least length of
    // 4.
    if (c[0] == 95 && len >= 4 && c[3] == 2) add(load_be16(c + 1));
    pc += static_cast<std::size_t>(len);
  }
  const ProgramData data(h, size, hdr, p.version, p.desc, p.desc_bytes, p.large_tables);
  *known = data_named_paragraphs(p.code, p.code_size, p.version, p.large_tables, p.cvt_flags, data,
                                 g_settings.target_cpu == 1, &named);
  // Such a number may be anything: only entries of the paragraph table
  // whose address lies in the code are taken.
  for (std::uint16_t n : named)
    if (std::size_t{n} * 2 + 6 <= p.desc_bytes &&
        (std::uint32_t{load_be16(p.desc + 2 * n)} << 16 | load_be16(p.desc + 2 * n + 2)) < p.code_size)
      add(n);
  return out;
}

// Translates one program (the header at start, size bytes) into the
// output. Returns false when it must be kept as it is (a warning printed).
bool translate_one(const std::string &file, H_LIBFILE lib, const std::vector<std::uint8_t> &in, std::size_t start,
                   std::size_t size) {
  // The caller has checked that start and size lie within the input and that size covers at least
  // the 256-byte header, so header fields are read without further tests.
  const std::uint8_t *h = in.data() + start;
  o::Header hdr{h};
  int version = hdr.version();
  if (version >= 80 && hdr.u16(o::kHdrClassBlock) != 0) {
    keep_with_warning(file, h, "a class program", -1, 0);
    return false;
  }
  CobolLoadRequest req{};
  req.offset = static_cast<long>(start);
  req.min_version = 50;
  req.max_version = 81;
  req.native_sizes[0] = 2;
  req.native_sizes[1] = 4;
  // Both sizes come from the installed target, so the install function must have run before any
  // program is loaded.
  req.native_sizes[2] = native::g_ops.word_size;
  req.native_sizes[3] = native::g_ops.ptr_size;
  // This makes 0xBE, and 0xFE once bit 0x40 is put back for the literal optimisation.
  req.flags = 0xFF & ~0x01 & ~0x40;
  if (g_settings.optimize_literals) req.flags |= 0x40;
  AHandle image_handle = AloadCobolObject(lib, &req);
  // Unlike a program that cannot be translated, one that cannot be loaded ends the whole run.
  if (!image_handle) {
    char text[256];
    AloadCobolObjectErrorText(req.result, text, sizeof text);
    err(format("%s: %s\n", file.c_str(), text));
    translator_exit(3);
  }
  auto *image = static_cast<CobolObjectImage *>(H_get(image_handle, H_type(image_handle)));
  // Frees the loaded image on each return from here on. The tables go before the handle, because
  // their pointers are read from the image the handle owns.
  struct Release {
    AHandle h;
    CobolObjectImage *img;
    ~Release() {
      if (img->stds) Afree(img->stds, __FILE__, __LINE__, nullptr);
      if (img->init_data) Afree(img->init_data, __FILE__, __LINE__, nullptr);
      if (img->entry_table) Afree(img->entry_table, __FILE__, __LINE__, nullptr);
      H_FREE(h, __FILE__, __LINE__, nullptr);
    }
  } release{image_handle, image};

  native::Program p;
  // p borrows the code and several tables from the image instead of copying them, so it must not
  // outlive release.
  p.code = image->code;
  p.code_size = image->code_size;
  p.version = version;
  std::uint16_t indirects = hdr.u16(o::kHdrIndirectCount);
  // The tables count from 1, so each has one extra slot and entry 0 stays unused. If the image has
  // no such table, the zeros remain.
  p.indirect_values.assign(indirects + 1u, 0);
  if (image->indirects)
    for (unsigned i = 1; i <= indirects; ++i) p.indirect_values[i] = image->indirects[i].value;
  p.indirect_kinds.assign(indirects + 1u, 0);
  if (image->indirects)
    for (unsigned i = 1; i <= indirects; ++i) p.indirect_kinds[i] = image->indirects[i].kind;
  std::uint16_t descriptors = hdr.u16(o::kHdrDescriptorCount);
  p.descriptors.assign(descriptors + 1u, native::Program::Descriptor{});
  if (image->stds)
    for (unsigned i = 1; i <= descriptors; ++i) {
      const CobolStdDescriptor &d = image->stds[i];
      // The values are matched by position, so their order must follow the field order of
      // native::Program::Descriptor.
      p.descriptors[i] = {d.kind, d.value, d.size, d.type, d.digits, d.scale,
                          static_cast<std::uint8_t>(d.thread_data ? 1 : 0), d.aux};
    }
  p.desc = image->extra_segment;
  std::int64_t extra = hdr.extra_size();
  // Zero without a segment, which makes the bounds check in runtime_paragraphs refuse every named
  // paragraph instead of reading through a null pointer.
  p.desc_bytes = extra > 0 && image->extra_segment ? static_cast<std::size_t>(extra) : 0;
  p.entry_table = image->entry_table;
  // The image counts the entry table in blocks of 256 bytes: 3 blocks make 768.
  p.entry_table_bytes = image->entry_table ? std::size_t{image->entry_blocks} * 256 : 0;
  p.cvt_flags = image->cvt_flags;
  p.work_length = hdr.work_length();
  p.quotient_places = (h[o::kHdrFlags] & o::kFlagRecordBit1) != 0;
  p.large_tables = image->cvt_flags & o::kCvtLongSize;
  p.para_flags.assign(hdr.u16(o::kHdrExtraAdjust) / 4 + 1 + (p.desc_bytes / 6), 0);
  // Entry paragraphs: the ones the runtime itself performs, entered at
  // their native offsets and left at their ends by the mark the runtime
  // puts there (runtime_paragraphs).
  bool all_known = true;
  for (std::uint16_t n : runtime_paragraphs(file, h, size, hdr, p, &all_known)) {
    bool known = false;
    // Several files or open modes may name the same paragraph, so a number already in the list is
    // not added twice.
    for (std::uint16_t e : p.entry_paragraphs) known = known || e == n;
    if (!known) p.entry_paragraphs.push_back(n);
  }
  // Its run would stop where the runtime is to perform that procedure.
  if (!all_known) {
    keep_with_warning(file, h, "an XML PARSE procedure set at run time", -1, 0);
    return false;
  }

  // The last point at which the program can be turned down. Nothing has been written to the output
  // so far, so the caller can copy the original bytes in its place; later failures end the run
  // instead.
  native::Untranslatable u = native::prescan(p);
  if (u.found) {
    keep_with_warning(file, h, u.why.c_str(), u.opcode, u.offset);
    return false;
  }

  // Per-object settings.
  g_settings.object_version = version;
  bool debug = version > 60 ? hdr.u32(o::kHdrDebug) != 0 : h[o::kHdrDebug] != 0;
  g_settings.expansion_bound = debug ? 18 : 14;
  if (version < 73) g_settings.flat_data = g_settings.inline_call = false;
  else if (version >= 81) g_settings.inline_call = true;
  // Tested last so that --noInlineCall also wins over the version rule that turns inline calls on.
  if (g_settings.no_inline_call) g_settings.inline_call = false;

  std::uint16_t code_block = hdr.u16(o::kHdrCodeBlock);
  // A block number of 0 or code running past the program's end would make the copies below read
  // outside the input.
  if (code_block < 1 || o::block_offset(code_block) + p.code_size > size) corrupted(file);
  std::size_t leading = o::block_offset(code_block);
  // The output is built from three parts: the blocks before the code as they are, the new code,
  // and the blocks after it as they are. The old code is counted in whole blocks, so trailing
  // falls on a block boundary.
  std::size_t trailing = leading + std::size_t{o::blocks_for(p.code_size)} * 256;
  if (trailing > size) corrupted(file);

  if (std::fseek(g_files.out, 0, SEEK_END) != 0) disk_full();
  // Where this program starts in the output. Earlier modules of a library may stand before it, so
  // file positions below are counted from here.
  long module_base = std::ftell(g_files.out);
  // Growth of the code in 256-byte blocks, negative if it shrinks. From 300 bytes (2 blocks) to
  // 600 (3 blocks) delta is 1, and a later block numbered 5 becomes 6.
  std::int64_t delta = 0;
  std::vector<native::ShortOverflow> overflow;
  // The listing of a program is collected apart and written once the
  // program is done, so that a second translation lists only once.
  std::FILE *program_listing = nullptr;
  if (g_files.listing) {
    // tmpfile removes its file when it is closed, so the name does not have to be kept for
    // translator_exit.
    program_listing = std::tmpfile();
    if (!program_listing) disk_full();
    g_code.listing = program_listing;
  }
  // Translates the whole program again until the branches fit. Making one branch near lengthens
  // the code and may push another out of reach, so one repeat may not be enough.
  for (int attempt = 0;; ++attempt) {
    if (program_listing && attempt > 0) {
      // The flush comes first, or text still in the buffer would be written after the cut.
      // Truncating does not move the file position, hence the rewind.
      if (std::fflush(program_listing) != 0 || ftruncate(fileno(program_listing), 0) != 0) disk_full();
      std::rewind(program_listing);
    }
    if (attempt > 0) {
      // Again from the program's start, with the branches that did not fit
      // in their short form made near.
      if (std::fflush(g_files.out) != 0 || ftruncate(fileno(g_files.out), module_base) != 0) disk_full();
      // Truncation leaves the position where it was; without this seek the next write would leave
      // a gap after module_base.
      std::fseek(g_files.out, module_base, SEEK_SET);
      // The patches and operands noted by the failed attempt describe code that has just been
      // thrown away, so the new attempt starts with fresh files.
      close_work_files();
      // The branches recorded with jt_force_near_add are not cleared here; that waits until the
      // loop is over, since the next attempt depends on them.
      native::jt_free();
      for (auto &f : p.para_flags) f = 0;
    }
    g_code.patch = open_work_file("NP", &g_files.patch_name);
    g_code.operands = open_work_file("NC", &g_files.operand_name);
    g_code.operand_length = 0;
    native::reset_hold();
    // This includes the header with its old values, which holds the place until the patched header
    // is written over it.
    write_all(h, leading);
    // The position in the file of the first code byte; g_code.position counts from there and
    // starts at 0 for each attempt.
    g_code.code_base = module_base + static_cast<long>(leading);
    g_code.position = 0;
    native::jt_build(p);
    native::translate_program(p);
    std::int64_t pos = g_code.position;
    static const std::uint8_t kZeros[256] = {};
    // Fills the last code block, as the parts after it are found by block number. With 600 bytes
    // of code, 600 % 256 is 88 and 168 zeros bring it to 768.
    if (pos % 256) write_all(kZeros, static_cast<std::size_t>(256 - pos % 256));
    write_all(h + trailing, size - trailing);

    // The header: code size and moved block numbers.
    delta = static_cast<std::int64_t>(o::blocks_for(static_cast<std::uint64_t>(pos))) -
            static_cast<std::int64_t>(o::blocks_for(p.code_size));
    // The changes go to a copy taken anew from the input at each attempt. Patching a header
    // already moved would add delta twice.
    std::uint8_t header[256];
    std::memcpy(header, h, 256);
    o::HeaderWriter w{header};
    w.u16(o::kHdrLastCodeSeg, static_cast<std::uint16_t>(pos & 0xFFFF));
    // The code size is stored in two halves, the bytes in the last 64K segment and the number of
    // segments: 70000 bytes give 4464 and 2.
    w.u16(o::kHdrCodeSegCount, static_cast<std::uint16_t>((pos >> 16) + 1));
    // Moves one 16-bit block number. Zero means there is no such block and must stay zero; a
    // result that no longer fits in 16 bits ends the run, as it could not be stored.
    auto move16 = [&](std::size_t at) {
      std::int64_t v = load_be16(header + at);
      if (v == 0) return;
      v += delta;
      if (v < 1 || v > 0xFFFF) corrupted(file);
      w.u16(at, static_cast<std::uint16_t>(v));
    };
    for (std::size_t at : kMovedBlocks) move16(at);
    std::int64_t dbg = 0;
    // Before version 61 the fields at kHdrDebug, 38 and 42 are three separate 16-bit block
    // numbers. From 61 on the first is 32 bits wide, and 38 and 42 are the high and low halves of
    // a single number.
    if (version < 61) {
      move16(o::kHdrDebug);
      // Read after the move, so dbg is the block's place in the output and can be handed to
      // patch_block.
      dbg = load_be16(header + o::kHdrDebug);
      move16(38);
      move16(42);
    } else {
      std::int64_t v = load_be32(header + o::kHdrDebug);
      if (v) {
        v += delta;
        if (v < 1) corrupted(file);
        w.u32(o::kHdrDebug, static_cast<std::uint32_t>(v));
      }
      dbg = v;
      // The halves are joined before adding so that a carry goes across: 1 and 0xFFFF with a delta
      // of 1 become 2 and 0.
      std::int64_t blocks = (std::int64_t{load_be16(header + 38)} << 16) | load_be16(header + 42);
      if (blocks) {
        blocks += delta;
        if (blocks < 1) corrupted(file);
        w.u16(38, static_cast<std::uint16_t>(blocks >> 16));
        w.u16(42, static_cast<std::uint16_t>(blocks & 0xFFFF));
      }
    }
    // A value other than zero marks the program as native. translate_file tests this byte and
    // copies such a program instead of translating it again.
    header[o::kHdrKind] = static_cast<std::uint8_t>(g_settings.target_cpu);
    if (std::fseek(g_files.out, module_base, SEEK_SET) != 0) disk_full();
    write_all(header, 256);
    std::size_t new_size = size + static_cast<std::size_t>(delta * 256);
    // Turns a block number of the new program into a file position, block 3 being module_base +
    // 512. A block not wholly inside the new program ends the run.
    auto block_at = [&](std::int64_t block) -> long {
      std::int64_t at = (block - 1) * 256;
      if (block < 1 || at + 256 > static_cast<std::int64_t>(new_size)) corrupted(file);
      return module_base + static_cast<long>(at);
    };
    // Adds delta to the given 16-bit fields of a block already written to the output, leaving
    // zeros alone. The block number must be the moved one, because the block is read back from its
    // new place.
    auto patch_block = [&](std::int64_t block, std::initializer_list<std::size_t> fields) {
      std::uint8_t b[256];
      long at = block_at(block);
      if (std::fseek(g_files.out, at, SEEK_SET) != 0 || std::fread(b, 1, 256, g_files.out) != 256) disk_full();
      for (std::size_t f : fields) {
        std::int64_t v = load_be16(b + f);
        if (v == 0) continue;
        v += delta;
        if (v < 1 || v > 0xFFFF) corrupted(file);
        store_be16(b + f, static_cast<std::uint16_t>(v));
      }
      // Besides going back to the block's start, a seek is required by C between reading and
      // writing on the same stream.
      if (std::fseek(g_files.out, at, SEEK_SET) != 0) disk_full();
      write_all(b, 256);
    };
    if (dbg) patch_block(dbg, {6, 8, 14, 16});
    // The exception-condition block moves with the others.
    std::uint16_t info = load_be16(header + o::kHdrInfoBlock);
    if (version >= 80 && info) patch_block(info, {o::kInfoExceptBlock});

    std::uint16_t extra_block = load_be16(header + o::kHdrExtraBlock);
    // The places of both tables come from the patched header, so they are positions in the output.
    // They are set before resolve_patches is called, and are zero if the program has no such
    // table.
    g_code.paragraph_table_place = extra_block ? block_at(extra_block) : 0;
    g_code.paragraph_table_bytes = extra_block ? static_cast<std::int64_t>(p.desc_bytes) : 0;
    // block_at has checked only the table's first block; a longer table must fit to its last byte.
    if (extra_block && (extra_block - 1) * 256 + p.desc_bytes > new_size) corrupted(file);
    std::uint16_t entry_block = load_be16(header + o::kHdrEntryBlock);
    g_code.entry_table_place = entry_block ? block_at(entry_block) : 0;
    g_code.entry_table_bytes = entry_block ? static_cast<std::int64_t>(p.entry_table_bytes) : 0;
    if (entry_block && (entry_block - 1) * 256 + p.entry_table_bytes > new_size) corrupted(file);

    // The patches were written through this stream, so they are flushed and the stream set back to
    // its start before they are resolved.
    if (std::fflush(g_code.patch) != 0 || std::fseek(g_code.patch, 0, SEEK_SET) != 0) disk_full();
    overflow.clear();
    bool fits = native::resolve_patches(&overflow);
    if (fits) break;
    // Attempts count from 0, so the run gives up after the ninth translation.
    if (attempt >= 8) {
      err(file + ": a short branch does not reach its target\n");
      translator_exit(3);
    }
    // Each branch is remembered by its offset in the intermediate code, which stays the same in
    // the next attempt while native positions shift.
    for (const auto &s : overflow) native::jt_force_near_add(s.pcode_offset, s.target);
  }
  native::jt_free();
  // The recorded offsets belong to this program alone; kept, they would be applied to the next
  // program of the library.
  native::jt_force_near_clear();
  close_work_files();
  if (program_listing) {
    std::rewind(program_listing);
    char piece[4096];
    std::size_t got;
    while ((got = std::fread(piece, 1, sizeof piece, program_listing)) > 0)
      if (std::fwrite(piece, 1, got, g_files.listing) != got) disk_full();
    std::fclose(program_listing);
    // g_code.listing still points to the temporary stream just closed, so it goes back to the real
    // listing.
    g_code.listing = g_files.listing;
  }
  if (std::fseek(g_files.out, 0, SEEK_END) != 0) disk_full();
  return true;
}

// Appends a module unchanged. It seeks to the end itself, so it does not matter where the previous
// step left the output.
void copy_bytes(const std::vector<std::uint8_t> &in, std::size_t start, std::size_t size) {
  if (std::fseek(g_files.out, 0, SEEK_END) != 0) disk_full();
  write_all(in.data() + start, size);
}

// Translates one input file, module by module, into one output file. The input is held in memory
// for copying and checking, and is also open as a library because AloadCobolObject reads through
// that handle. Failures end the whole run, not just this file.
void translate_file(const char *name, const char *output_name, const char *listing_name) {
  if (g_settings.verbose) out(format("%s\n", name));
  std::string stem = Abasename(name) ? Abasename(name) : name;
  // Only the last extension is cut: "pay.v2.obj" gives the stem "pay.v2", which takes the place of
  // '@' in the output and listing names.
  std::size_t dot = stem.rfind('.');
  if (dot != std::string::npos) stem.resize(dot);
  std::string out_name, list_name;
  if (output_name) {
    char *s = substitute_at_sign(output_name, stem.c_str());
    out_name = s;
    Afree(s, __FILE__, __LINE__, nullptr);
  }
  if (listing_name) {
    char *s = substitute_at_sign(listing_name, stem.c_str());
    list_name = s;
    Afree(s, __FILE__, __LINE__, nullptr);
  }
  // Without an output name, or with the input's own name, the result is written to a temporary
  // file that replaces the input at the end.
  bool in_place = out_name.empty() || out_name == name;

  std::vector<std::uint8_t> in;
  if (!read_file(name, &in)) {
    perror_name(name);
    translator_exit(3);
  }
  H_LIBFILE lib = Alib_open(name, 0, 1);
  if (!lib) {
    perror_name(name);
    translator_exit(3);
  }
  // The output: in place, a new file beside the input renamed over it at
  // the end, so the input is never cut short.
  std::string target = out_name;
  if (in_place) {
    std::string dir = name;
    std::size_t slash = dir.rfind('/');
    // "lib/prog" gives "lib", "/prog" gives "/" and "prog" gives ".". The temporary file must be
    // in the input's own directory because rename does not work across file systems.
    dir = slash == std::string::npos ? "." : dir.substr(0, slash == 0 ? 1 : slash);
    char buf[4096];
    if (!Atemp_filename(dir.c_str(), "NO", nullptr, buf, sizeof buf)) {
      perror_name(dir);
      Alib_close(lib);
      translator_exit(3);
    }
    target = buf;
  }
  // Recorded before the open, so that a failure from here on removes the unfinished file.
  g_files.output = target;
  g_files.out = std::fopen(target.c_str(), "w+b");
  if (!g_files.out) {
    g_files.output.clear();  // nothing of ours to remove
    perror_name(target);
    Alib_close(lib);
    translator_exit(3);
  }
  // A failed run removes what it wrote, but only a file: an output named
  // by a device or a pipe (-o /dev/null) is not the run's to remove.
  struct stat st;
  if (fstat(fileno(g_files.out), &st) != 0 || !S_ISREG(st.st_mode)) g_files.output.clear();
  g_code.out = g_files.out;
  if (g_settings.listing) {
    g_files.listing = list_name.empty() ? stdout : std::fopen(list_name.c_str(), "w");
    if (!g_files.listing) {
      perror_name(list_name);
      Alib_close(lib);
      translator_exit(3);
    }
    g_code.listing = g_files.listing;
  }

  // The checks below read up to byte 18 of a module, so fewer than 20 bytes cannot be a valid one.
  if (in.size() < 20) corrupted(name);
  std::uint32_t magic = load_be32(in.data());
  if (magic != o::kProgramMagic && magic != o::kResourceMagic) {
    err(format("%s: %s\n", name, "Not a COBOL program"));
    Alib_close(lib);
    translator_exit(3);
  }
  // The input may be shorter than 256 bytes; the rest of the buffer stays zero for
  // GetLibraryModuleCount.
  std::uint8_t first[256] = {};
  std::memcpy(first, in.data(), in.size() < 256 ? in.size() : 256);
  int count = GetLibraryModuleCount(first);
  std::size_t at = 0;
  // at moves on by the size of each module, so the order of the library is kept. The loop also
  // stops when the bytes run out before the count does.
  for (int i = 0; i < count && at < in.size(); ++i) {
    if (in.size() - at < 20) corrupted(name);
    std::uint32_t m = load_be32(in.data() + at);
    std::size_t size;
    if (m == o::kResourceMagic) {
      // A resource has 19 fixed bytes, then as many as byte 18 says, then the length stored at 8:
      // a length of 1000 and a byte of 7 make 1026.
      size = std::size_t{load_be32(in.data() + at + 8)} + in[at + 18] + 19;
      if (size > in.size() - at) corrupted(name);
      copy_bytes(in, at, size);
    } else if (m == o::kProgramMagic) {
      if (in.size() - at < 256) corrupted(name);
      o::Header hdr{in.data() + at};
      size = static_cast<std::size_t>(hdr.program_bytes());
      // A program must cover its header block and end within the input. This is the check
      // translate_one relies on.
      if (size < 256 || size > in.size() - at) corrupted(name);
      // A native program is reported and copied, so running the command again on its own output
      // does no harm to the file's contents.
      if (hdr.version() >= 50 && in[at + o::kHdrKind] != 0) {
        err(message(1393, "%1: already a native object\n", 1, name));
        copy_bytes(in, at, size);
      } else if (!translate_one(name, lib, in, at, size)) {
        copy_bytes(in, at, size);
      }
    } else {
      // With an unknown magic number there is no size to step over, so the modules after it could
      // not be found either.
      corrupted(name);
    }
    at += size;
  }
  Alib_close(lib);
  // ferror also catches a write that failed earlier, while the flush alone reports only the bytes
  // still in the buffer.
  if (std::fflush(g_files.out) != 0 || std::ferror(g_files.out)) disk_full();
  if (std::fclose(g_files.out) != 0) {
    // The stream is gone even when fclose fails, so the pointer is cleared before disk_full, whose
    // cleanup would close it a second time.
    g_files.out = nullptr;
    disk_full();
  }
  g_files.out = nullptr;
  g_code.out = nullptr;
  if (g_files.listing && g_files.listing != stdout) std::fclose(g_files.listing);
  else if (g_files.listing) std::fflush(stdout);
  g_files.listing = nullptr;
  g_code.listing = nullptr;
  // The input is replaced only once the output is complete and closed. If the rename fails,
  // g_files.output still names the temporary file and translator_exit removes it.
  if (in_place && std::rename(target.c_str(), name) != 0) {
    perror_name(name);
    translator_exit(3);
  }
  // The file is finished. Left set, the name would make a failure in a later input delete this
  // good output.
  g_files.output.clear();
}

// The cpu number selects the back end in native_command and is also the value written to the
// header's kind byte.
struct Target {
  const char *word;
  int cpu;
};
// Several words may share a number. A word can be listed here without a back end, as "--ia-64" is;
// it is then accepted as an option and turned down when the target is chosen.
constexpr Target kTargets[] = {{"--intel", 1},    {"--ia-32", 1},        {"--sparc", 2},  {"--pa_risc", 4},
                               {"--pa", 4},       {"--sparc_v9", 5},     {"--ia-64", 6},  {"--powerpc", 7},
                               {"--ppc", 7},      {"--powerpc_64", 8},   {"--ppc64", 8},  {"--pa_risc_2.0", 9},
                               {"--pa2", 9},      {"--power", 10}};

[[noreturn]] void native_usage() {
  err("usage: native [args] object-file\n");
  translator_exit(3);
}

}  // namespace

// Reads the options, picks the back end and translates the files in turn. It returns 0 even if
// some programs were kept as intermediate code, and 3 for a fixed name with several files; other
// errors leave through translator_exit.
int native_command(int count, char **args) {
  native::set_fail_hook(fail_hook);
  // The settings are global, so they go back to their defaults before the options change them.
  g_settings = native::Settings{};
  const char *output_name = nullptr, *listing_name = nullptr;
  bool inline_given = false, no_inline_given = false;
  int i = 0;
  // Options end at the first argument that does not start with '-'; everything after it is taken
  // as a file name.
  for (; i < count && args[i][0] == '-'; ++i) {
    const char *a = args[i];
    bool matched = false;
    for (const Target &t : kTargets)
      if (strcasecmp(a, t.word) == 0) g_settings.target_cpu = t.cpu, matched = true;
    // Pairs a word with the setting it changes and the value to store, so that a "no" word can
    // write false into a setting that is true by default.
    struct Switch {
      const char *word;
      bool *flag;
      bool value;
    };
    const Switch switches[] = {{"--nohelpers", &g_settings.no_helpers, true},
                               {"--inlineCall", &inline_given, true},
                               {"--noInlineCall", &no_inline_given, true},
                               {"--no3190", &g_settings.use_3190, false},
                               {"--noNativeComp3Add", &g_settings.no_native_comp3_add, true},
                               {"--noInlineMovRM", &g_settings.no_inline_mov_rm, true},
                               {"--noInlineCmpRM", &g_settings.no_inline_cmp_rm, true},
                               {"--noNativeBinMath", &g_settings.no_native_bin_math, true},
                               {"--noAlignedIndexing", &g_settings.no_aligned_indexing, true},
                               {"--noInlineTestNum", &g_settings.no_inline_test_num, true},
                               {"--noOptimizeRegs", &g_settings.optimize_regs, false},
                               {"--flatData", &g_settings.flat_data, true},
                               {"--noOptimizeLiterals", &g_settings.optimize_literals, false}};
    for (const Switch &s : switches)
      if (strcasecmp(a, s.word) == 0) *s.flag = s.value, matched = true;
    // Whole words are tried before single letters. An unknown "--word" falls through to the
    // letters, where its second '-' leads to native_usage.
    if (matched) continue;
    const char *l = a + 1;
    char first = static_cast<char>(std::tolower(static_cast<unsigned char>(*l)));
    if (first == 'l') {
      g_settings.listing = true;
      for (++l; *l; ++l) {
        // After the l each further letter must be an o, which takes the next argument as the
        // listing's name; "-l" alone lists to stdout.
        if (std::tolower(static_cast<unsigned char>(*l)) != 'o' || i + 1 >= count) native_usage();
        listing_name = args[++i];
      }
    } else if (first == 'z') {
      for (++l; *l; ++l) {
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(*l)));
        if (c == 'c') g_settings.zc = true;
        else if (c == 'n') g_settings.zn = true;
        else native_usage();
      }
    } else {
      // A lone "-" is refused instead of being taken as a file name.
      if (!*l) native_usage();
      for (; *l; ++l) {
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(*l)));
        if (c == 'v') g_settings.verbose = true;
        else if (c == 'o' && i + 1 < count) output_name = args[++i];
        else native_usage();
      }
    }
  }
  // --noInlineCall wins if both words are given, in whatever order.
  g_settings.inline_call = inline_given && !no_inline_given;
  g_settings.no_inline_call = no_inline_given;
  int files = count - i;
  // Each file would overwrite the result of the one before it, so with several files a given name
  // must contain '@' for the stem.
  if (files > 1 && ((output_name && !std::strchr(output_name, '@')) || (listing_name && !std::strchr(listing_name, '@')))) {
    err(msg(1396, "fixed output name not allowed when translating multiple files\n"));
    return 3;
  }
  // The targets with a back end; any other word (IA-64 among them) leaves
  // nothing to generate with, so the inputs stay as they are.
  void (*install)() = nullptr;
  switch (g_settings.target_cpu) {
    case 1: install = native::install_target_ia32; break;
    case 4: install = native::install_target_pa11; break;
    case 9: install = native::install_target_pa20; break;
    case 7: install = native::install_target_ppc32; break;
    case 10: install = native::install_target_power; break;
    case 8: install = native::install_target_ppc64; break;
    case 2: install = native::install_target_sparc; break;
    case 5: install = native::install_target_sparcv9; break;
    default: break;
  }
  if (!install) {
    err(msg(1449, "Warning: native code not supported on current host, '-n' ignored\n"));
    return 0;
  }
  // Clears the whole table first, so that an operation the chosen target does not fill in is null
  // and not left from another target.
  std::memset(&native::g_ops, 0, sizeof native::g_ops);
  install();
  // The files share the options and the installed target. An error that ends the run leaves the
  // files already finished in place.
  for (; i < count; ++i) translate_file(args[i], output_name, listing_name);
  return 0;
}

}  // namespace objkit
