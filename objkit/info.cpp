// "-info": one line per object, a library member by member, a linked object
// directory entry by entry, any other file by its kind; with "-x" the
// compile command stored in each object.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "kelmo/lstream.h"
#include "kelmo/resource.h"
#include "kelmo/libfile.h"
#include "objkit/objfields.h"
#include "objkit/objkit.h"
#include "support/library/internal/objfile.h"

namespace objkit {
namespace {

namespace o = kelmo::obj;

constexpr std::uint32_t kLinkedMagic = 0x10121421;
constexpr std::size_t kLinkedDirectorySize = 512;
constexpr std::size_t kLinkedEntrySize = 20;
constexpr std::size_t kLinkedNameSize = 16;
// The entries that lie in the directory block after its 8 bytes of header.
constexpr std::size_t kLinkedMaxEntries = (kLinkedDirectorySize - 8) / kLinkedEntrySize;
constexpr const char kComment[] = "zak_lib.cmnt";
constexpr const char kPrefix[] = "   ";

struct Reader {
  void *stream;
  // Fills buffer from offset with up to size bytes, zeroing it first so
  // that a short read never leaves another header's bytes behind; the
  // bytes read.
  std::size_t read_at(std::uint64_t offset, unsigned char *buffer, std::size_t size) const {
    std::memset(buffer, 0, size);
    if (os_fseek(stream, static_cast<long>(offset), 0) != 0) return 0;
    long n = os_fread(buffer, 1, static_cast<long>(size), stream);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  }
};

std::string date_suffix(std::int32_t t) {
  if (t <= 0) return {};
  static const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::time_t when = t;
  std::tm tm{};
  if (!localtime_r(&when, &tm)) return {};
  return format(" (%02d-%s-%04d %02d:%02d:%02d)", tm.tm_mday, msg(494 + tm.tm_mon, kMonths[tm.tm_mon]),
                tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

const char *kind_name(std::uint32_t kind) {
  static const char *const kNames[] = {"ZAKCOBOL object", "bitmap (BMP format)", "text", "data",
                                       "bitmap (JPEG format)", "wave", "XCD"};
  return kind >= 1 && kind <= 7 ? kNames[kind - 1] : nullptr;
}

std::string target_name(int kind) {
  static const char *const kTargets[] = {"IA-32",  "SPARC",      "Alpha",      "PA-RISC", "SPARC v9",
                                         "IA-64",  "PowerPC",    "PowerPC_64", "PA-RISC 2.0", "POWER"};
  if (kind >= 1 && kind <= 10) return kTargets[kind - 1];
  return format("unknown target %d", kind);
}

void object_line(const unsigned char *h, const char *prefix, const std::string &name) {
  o::Header hdr{h};
  std::string line = format("%s%s:  ", prefix, name.c_str());
  const int v = hdr.u16(o::kHdrVersion);
  long total = object_size(h);
  line += format("%s %ld (%lX), v%d.%d, %s", "size:", total, static_cast<unsigned long>(total),
                 v / 10 ? v / 10 : 1, v % 10,
                 h[o::kHdrCompat] == 2 ? "ICOBOL" : h[o::kHdrCompat] == 0 ? "VAX-mode" : "KX-mode");
  std::uint16_t residence = hdr.u16(o::kHdrResidence);
  if (residence) line += format(", %s", residence == 2 ? "resident" : "initial");
  if (v > 49 && h[o::kHdrKind]) line += ", " + target_name(h[o::kHdrKind]);
  if (h[o::kHdrFlags] & o::kFlagTablesChecked) line += ", tables checked";
  if (v < 61) {
    if (hdr.u16(o::kHdrDebug) || hdr.u16(o::kHdrWord38)) line += ", debug";
  } else {
    std::uint32_t debug = hdr.u32(o::kHdrDebug);
    if (debug == 0xFFFFFFFFu) line += ", no stop";
    else if (debug) line += ", debug";
  }
  line += date_suffix(static_cast<std::int32_t>(hdr.u32(o::kHdrCompileTime)));
  out(line + "\n");
}

// The compile command stored from block b of the object at start: printed
// up to its zero byte, or up to the end of the file when none comes.
void compile_command(const Reader &r, std::uint64_t start, const unsigned char *h) {
  o::Header hdr{h};
  if (hdr.u16(o::kHdrVersion) < 71) return;
  auto block = static_cast<std::int16_t>(hdr.u16(o::kHdrWord16));
  if (block < 1) return;
  out("    cblcomp ");
  unsigned char text[o::kBlockSize];
  std::uint64_t at = start + o::block_offset(static_cast<std::uint32_t>(block));
  for (;;) {
    std::size_t n = r.read_at(at, text, sizeof text);
    const void *zero = std::memchr(text, 0, n);
    std::size_t shown = zero ? static_cast<std::size_t>(static_cast<const unsigned char *>(zero) - text) : n;
    out(std::string(reinterpret_cast<const char *>(text), shown));
    if (zero || n < sizeof text) break;
    at += n;
  }
  out("\n");
}

// The comment's S bytes, read from the file behind the member's name; a
// last newline, and a carriage return before it, are not shown.
void comment_text(const Reader &r, std::uint64_t data, std::uint32_t size) {
  std::string pending;
  unsigned char chunk[4096];
  std::uint64_t done = 0;
  while (done < size) {
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof chunk, size - done));
    std::size_t n = r.read_at(data + done, chunk, want);
    if (n == 0) break;
    pending.append(reinterpret_cast<const char *>(chunk), n);
    done += n;
    // Everything but the last two bytes can go out now.
    if (pending.size() > 2) {
      out(pending.substr(0, pending.size() - 2));
      pending.erase(0, pending.size() - 2);
    }
    if (n < want) break;
  }
  if (!pending.empty() && pending.back() == '\n') {
    pending.pop_back();
    if (!pending.empty() && pending.back() == '\r') pending.pop_back();
  }
  out(pending + "\n");
}

void walk_library(const Reader &r, unsigned char *h, std::size_t got, bool show_command) {
  const int count = GetLibraryModuleCount(h);
  std::uint64_t offset = 0;
  for (int i = 0; i < count; ++i) {
    if (i > 0) got = r.read_at(offset, h, o::kHeaderSize);
    if (got < 4) return;
    const std::uint32_t magic = o::Header{h}.magic();
    if (magic != o::kResourceMagic) {
      // An object member: its header must be there whole.
      if (got < o::kHeaderSize) return;
      char id[32];
      o::Header{h}.program_id(id, sizeof id);
      object_line(h, kPrefix, id);
      if (show_command && magic == o::kProgramMagic) compile_command(r, offset, h);
      std::uint64_t bytes = member_program_bytes(h);
      // A member shorter than its header cannot be right (and would never
      // move the walk on).
      if (bytes < o::kHeaderSize) return;
      offset += bytes;
      continue;
    }
    if (got < o::kResourceHeaderSize) return;
    const o::ResourceHeader e = o::decode_resource(h);
    // The name as far as its length byte and the buffer reach.
    std::size_t room = std::min<std::size_t>(e.name_length, got - o::kResourceHeaderSize);
    const char *name_at = reinterpret_cast<const char *>(h + o::kResourceHeaderSize);
    std::string name(name_at, strnlen(name_at, room));
    const std::uint64_t data = offset + o::kResourceHeaderSize + e.name_length;
    if (e.type == 3 && name == kComment) {
      comment_text(r, data, e.data_size);
    } else {
      const char *kind = kind_name(e.type);
      std::string line = format("%s%s: ", kPrefix, name.c_str());
      line += kind ? format("  %s", kind) : std::string("  unknown type");
      line += format(", size: %ld", static_cast<long>(e.data_size));
      line += date_suffix(static_cast<std::int32_t>(e.mtime));
      out(line + "\n");
    }
    offset = data + e.data_size;
  }
}

void show_linked(const Reader &r, const char *file) {
  out(format("%s: linked object format\n", file));
  unsigned char directory[kLinkedDirectorySize];
  r.read_at(0, directory, sizeof directory);
  std::size_t count = kelmo::load_be16(directory + 6);
  if (count > kLinkedMaxEntries) count = kLinkedMaxEntries;
  unsigned char h[o::kHeaderSize];
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char *e = directory + 8 + i * kLinkedEntrySize;
    const char *name_at = reinterpret_cast<const char *>(e);
    std::string name(name_at, strnlen(name_at, kLinkedNameSize));
    r.read_at(std::uint64_t{kelmo::load_be16(e + 16)} * o::kBlockSize, h, sizeof h);
    object_line(h, kPrefix, name);
  }
}

void show_file(const char *file, bool show_command) {
  void *stream = os_fopen(file, "rb", 1);
  if (!stream) {
    perror_name(file);
    return;
  }
  Reader r{stream};
  unsigned char h[o::kHeaderSize];
  std::size_t got = r.read_at(0, h, sizeof h);
  const std::uint32_t magic = got >= 4 ? o::Header{h}.magic() : 0;
  if (magic == kLinkedMagic) {
    show_linked(r, file);
  } else if (magic == o::kProgramMagic || magic == o::kResourceMagic) {
    if (magic == o::kProgramMagic && GetLibraryModuleCount(h) < 2) {
      object_line(h, "", file);
      if (show_command) compile_command(r, 0, h);
    } else {
      out(format("%s: object library\n", file));
      walk_library(r, h, got, show_command);
    }
  } else {
    const char *kind = kind_name(static_cast<std::uint32_t>(GetStdFileType(stream, file)));
    out(format("%s: %s\n", file, kind ? kind : "data"));
  }
  os_fclose(stream);
}

}  // namespace

int info_command(int count, char **args) {
  bool show_command = false;
  int i = 0;
  for (; i < count && args[i][0] == '-'; ++i)
    for (const char *p = args[i] + 1; *p; ++p) {
      if (*p != 'x' && *p != 'X') usage();
      show_command = true;
    }
  if (i >= count) usage();
  for (; i < count; ++i) show_file(args[i], show_command);
  return 0;
}

}  // namespace objkit
