// Resource members of object libraries: describing a file as a member,
// writing the member header, and telling a file's kind from its first bytes.
#include "kelmo/resource.h"

#include <cctype>
#include <cstring>

#include "kelmo/alloc.h"
#include "support/library/internal/objfile.h"
#include "support/library/internal/libio.h"

namespace o = kelmo::obj;
namespace libio = kelmo::libio;

namespace {

// Recognises a file's kind from its first bytes and builds the header that precedes a file stored
// as a library member. GetStdFileType tries the fixed signatures first, then XML and bitmaps, and
// leaves the rest to a scan for text. AGetResourceInfo fills a ResourceInfo from a file, and
// WriteResourceHeader turns such a record into bytes.
bool starts_nocase(const unsigned char *p, const char *word) {
  for (; *word; ++p, ++word)
    if (std::tolower(*p) != std::tolower(static_cast<unsigned char>(*word))) return false;
  return true;
}

// "<?xml" documents: an XCD document when the first "<x" tag from byte 22 on
// is "<xcd", any other XML is text.
int xml_kind(const unsigned char *buf) {
  // The loop ends at 254 because it reads buf[i + 1] in a 256-byte buffer. The four-byte
  // comparison needs i to be at most 252.
  for (int i = 22; i <= 254; ++i)
    if (buf[i] == '<' && (buf[i + 1] == 'x' || buf[i + 1] == 'X'))
      return (i + 4 <= 256 && starts_nocase(buf + i, "<xcd")) ? A_FILETYPE_XCD : A_FILETYPE_TEXT;
  return A_FILETYPE_TEXT;
}

int text_or_data(void *stream) {
  // The caller has already read from the stream, so the scan must rewind to see the first bytes
  // again.
  if (libio::stream_seek(stream, 0, 0) != 0) return A_FILETYPE_DATA;
  unsigned char buf[512];
  std::size_t n = libio::stream_read(buf, sizeof buf, stream);
  bool line_feed = false;
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char c = buf[i];
    if (c == 127 || c == 255) return A_FILETYPE_DATA;
    if (c < 32 && c != 9 && c != 10 && c != 12 && c != 13) return A_FILETYPE_DATA;
    if (c == 10) line_feed = true;
  }
  // An empty file has n = 0 and counts as text. From 257 bytes on, a line feed must appear within
  // the 512 bytes read.
  return (n < 257 || line_feed) ? A_FILETYPE_TEXT : A_FILETYPE_DATA;
}

}  // namespace

extern "C" {

KELMO_API int GetStdFileType(void *stream, const char *name) {
  unsigned char buf[256] = {0};
  // The zeroed buffer lets the comparisons below run on files shorter than 256 bytes, and after a
  // failed seek.
  if (libio::stream_seek(stream, 0, 0) == 0) libio::stream_read(buf, sizeof buf, stream);
  std::uint32_t magic = kelmo::load_be32(buf);
  if (magic == o::kProgramMagic || magic == o::kResourceMagic) return A_FILETYPE_COBOL;
  if (buf[0] == 0xFF && buf[1] == 0xD8 && buf[2] == 0xFF && buf[3] == 0xE0) return A_FILETYPE_JPEG;
  if (std::memcmp(buf, "RIFF", 4) == 0 && std::memcmp(buf + 8, "WAVEfmt ", 8) == 0) return A_FILETYPE_WAVE;
  if (starts_nocase(buf, "<?xml")) return xml_kind(buf);
  if (buf[0] == 'B' && buf[1] == 'M') {
    std::uint64_t size = 0;
    // The declared size can only be checked against the real one, so a "BM" file without a usable
    // name is data.
    if (!name || !libio::file_status(name, &size, nullptr)) return A_FILETYPE_DATA;
    std::uint32_t declared = kelmo::load_le32(buf + 2);
    if ((declared == 0 && size > 2) || declared <= size) return A_FILETYPE_BMP;
  }
  return text_or_data(stream);
}

KELMO_API int AGetResourceInfo(ResourceInfo *info, void *stream, const char *name, unsigned int type) {
  if (!info || !name) return 0;
  const char *base = libio::base_name(name);
  // The member's length byte counts the terminator: a longer name would wrap
  // it to 0 and break every walk of the library.
  if (std::strlen(base) > o::kMaxResourceName) {
    libio::message_print(344, "Source name too long: %s\n", base);
    return 0;
  }
  std::size_t len = std::strlen(base);
  // The caller owns this copy and releases it with Afree.
  info->name = static_cast<char *>(Amalloc(static_cast<unsigned int>(len + 1), A_MEM_CLASS_OVERHEAD, __FILE__,
                                           __LINE__, "resource name", nullptr));
  if (!info->name) return 0;
  std::memcpy(info->name, base, len + 1);
  // This leaves the stream at its end. GetStdFileType rewinds for itself, so the order of the two
  // does not matter.
  long size = libio::stream_seek(stream, 0, 2) == 0 ? libio::stream_tell(stream) : -1;
  info->size = size < 0 ? 0u : static_cast<unsigned int>(size);
  std::int64_t mtime = 0;
  info->mtime = libio::file_status(name, nullptr, &mtime) && mtime > 0 ? static_cast<unsigned int>(mtime) : 0u;
  info->type = type ? type : static_cast<unsigned int>(GetStdFileType(stream, name));
  return 1;
}

KELMO_API int WriteResourceHeader(void *stream, const ResourceInfo *info) {
  if (!info || !info->name) return 0;
  std::size_t len = std::strlen(info->name);
  if (len > o::kMaxResourceName) return 0;
  unsigned char buf[o::kResourceHeaderSize + o::kMaxResourceName + 1];
  // The length byte includes the terminator: "logo.bmp" is stored as 9. The longest permitted name
  // still fits in the byte.
  o::encode_resource(buf, o::ResourceHeader{info->type, info->size, info->mtime, 0,
                                            static_cast<std::uint8_t>(len + 1)});
  std::memcpy(buf + o::kResourceHeaderSize, info->name, len + 1);
  std::size_t total = o::kResourceHeaderSize + len + 1;
  // Only the header and name are written; the caller appends the member's data.
  return libio::stream_write(buf, total, stream) == total;
}

}  // extern "C"
