// The zip reader of UNZIP: the central directory is read from the end of
// the archive, each entry from its local header, stored entries copied and
// deflated ones inflated by zlib, with their CRC checked. Every count and
// size is bounded by the archive's own size before it is used.
//
// Layout (little-endian): end record 0x06054b50 with the entry count at 10,
// the directory's size at 12 and offset at 16; each directory entry
// 0x02014b50 with method at 10, CRC at 16, sizes at 20 and 24, name length
// at 28, extra at 30, comment at 32, local offset at 42, name at 46; each
// local header 0x04034b50, 30 bytes, then name and extra, then the data.
#include "windows/installer/archive.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace orx {

namespace {

namespace fs = std::filesystem;

uint32_t le16(const unsigned char *p) { return static_cast<uint32_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const unsigned char *p) { return le16(p) | (le16(p + 2) << 16); }

using archive_io::File;
using archive_io::read_at;

struct Entry {
  std::string name;
  uint32_t method, crc, packed, size, local;
};

// The directory's entries; false when the archive is not a sound zip.
bool read_directory(FILE *f, uint64_t file_size, std::vector<Entry> *entries) {
  size_t tail = static_cast<size_t>(file_size < 65557 ? file_size : 65557);
  if (tail < 22) return false;
  std::vector<unsigned char> end(tail);
  if (!read_at(f, file_size - tail, end.data(), tail)) return false;
  size_t at = tail - 22 + 1;
  do {
    --at;
  } while (at > 0 && le32(&end[at]) != 0x06054b50);
  if (le32(&end[at]) != 0x06054b50) return false;
  uint32_t count = le16(&end[at + 10]), dir_size = le32(&end[at + 12]), dir_offset = le32(&end[at + 16]);
  if (static_cast<uint64_t>(dir_offset) + dir_size > file_size || count > dir_size / 46 + 1) return false;
  std::vector<unsigned char> dir(dir_size);
  if (dir_size > 0 && !read_at(f, dir_offset, dir.data(), dir_size)) return false;
  size_t p = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (p + 46 > dir.size() || le32(&dir[p]) != 0x02014b50) return false;
    size_t name_len = le16(&dir[p + 28]), extra = le16(&dir[p + 30]), comment = le16(&dir[p + 32]);
    if (p + 46 + name_len + extra + comment > dir.size()) return false;
    Entry e{std::string(reinterpret_cast<const char *>(&dir[p + 46]), name_len), le16(&dir[p + 10]),
            le32(&dir[p + 16]), le32(&dir[p + 20]), le32(&dir[p + 24]), le32(&dir[p + 42])};
    entries->push_back(e);
    p += 46 + name_len + extra + comment;
  }
  return true;
}

// Writes one entry's bytes to out: 0, or the code of extract_zip.
int write_entry(FILE *in, uint64_t file_size, const Entry &e, FILE *out) {
  unsigned char local[30];
  if (!read_at(in, e.local, local, sizeof local) || le32(local) != 0x04034b50) return 3;
  uint64_t data = static_cast<uint64_t>(e.local) + 30 + le16(local + 26) + le16(local + 28);
  if (data + e.packed > file_size) return 3;
  if (!read_at(in, data, local, 0)) return 3;  // the reads below start at the data
  constexpr size_t kChunk = 16384;
  std::unique_ptr<unsigned char[]> inbuf(new (std::nothrow) unsigned char[kChunk]);
  std::unique_ptr<unsigned char[]> outbuf(new (std::nothrow) unsigned char[kChunk]);
  if (!inbuf || !outbuf) return 4;
  z_stream z{};
  if (e.method == 8 && inflateInit2(&z, -MAX_WBITS) != Z_OK) return 4;
  uLong crc = crc32(0, nullptr, 0);
  uint64_t left = e.packed, written = 0;
  int rc = 0, zr = Z_OK;
  while (rc == 0 && (left > 0 || (e.method == 8 && zr != Z_STREAM_END))) {
    size_t n = static_cast<size_t>(left < kChunk ? left : kChunk);
    if (n > 0 && std::fread(inbuf.get(), 1, n, in) != n) {
      rc = 3;
      break;
    }
    left -= n;
    if (e.method == 0) {
      if (std::fwrite(inbuf.get(), 1, n, out) != n) rc = 50;
      crc = crc32(crc, inbuf.get(), static_cast<uInt>(n));
      written += n;
      continue;
    }
    z.next_in = inbuf.get();
    z.avail_in = static_cast<uInt>(n);
    do {
      z.next_out = outbuf.get();
      z.avail_out = kChunk;
      zr = inflate(&z, Z_NO_FLUSH);
      if (zr != Z_OK && zr != Z_STREAM_END && !(zr == Z_BUF_ERROR && n == 0 && z.avail_out == kChunk)) {
        rc = 3;
        break;
      }
      size_t got = kChunk - z.avail_out;
      if (std::fwrite(outbuf.get(), 1, got, out) != got) rc = 50;
      crc = crc32(crc, outbuf.get(), static_cast<uInt>(got));
      written += got;
    } while (rc == 0 && z.avail_out == 0 && zr != Z_STREAM_END);
    if (rc == 0 && n == 0 && zr != Z_STREAM_END) rc = 3;  // the data ended early
  }
  if (e.method == 8) inflateEnd(&z);
  if (rc == 0 && (written != e.size || crc != e.crc)) rc = 3;
  return rc;
}

}  // namespace

namespace archive_io {

bool read_at(FILE *f, uint64_t offset, void *buf, size_t n) {
#ifdef _WIN32
  if (_fseeki64(f, static_cast<long long>(offset), SEEK_SET) != 0) return false;
#else
  if (fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
#endif
  return std::fread(buf, 1, n, f) == n;
}

bool entry_target(Script &s, const std::string &name, const char *dir, fs::path *target, bool *is_dir) {
  std::string rel;
  if (!entry_path_inside(name, &rel)) {
    add_step_line(s.host, ("Voce saltata, il nome esce dalla directory: " + name).c_str());
    return false;
  }
  *target = fs::path(dir) / fs::path(std::u8string(rel.begin(), rel.end()));
  *is_dir = name.back() == '/' || name.back() == '\\';
  return true;
}

FILE *open_write(const fs::path &path) {
#ifdef _WIN32
  return _wfopen(path.c_str(), L"wb");
#else
  return std::fopen(path.c_str(), "wb");
#endif
}

void count_entry(Script &s, uint64_t size) {
  s.state.progress += size;
  update_progress(s.host, s.state);
}

}  // namespace archive_io

bool entry_path_inside(const std::string &name, std::string *path) {
  if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find(':') != std::string::npos) return false;
  path->clear();
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    std::string part = name.substr(start, end - start);
    if (part == "..") return false;
    if (!part.empty() && part != ".") {
      if (!path->empty()) path->push_back('/');
      path->append(part);
    }
    start = end + 1;
  }
  return !path->empty();
}

int extract_zip(Script &s, const char *archive, const char *dir) {
  File in;
  in.f = std::fopen(archive, "rb");
  if (in.f == nullptr) return 9;
  std::error_code ec;
  uint64_t file_size = fs::file_size(archive, ec);
  if (ec) return 9;
  std::vector<Entry> entries;
  if (!read_directory(in.f, file_size, &entries)) return 3;
  for (const Entry &e : entries) {
    fs::path target;
    bool is_dir;
    if (!archive_io::entry_target(s, e.name, dir, &target, &is_dir)) continue;
    fs::create_directories(is_dir ? target : target.parent_path(), ec);
    if (is_dir) continue;
    if (e.method != 0 && e.method != 8) return 81;
    File out;
    out.f = archive_io::open_write(target);
    if (out.f == nullptr) return 50;
    int rc = write_entry(in.f, file_size, e, out.f);
    if (std::fclose(out.f) != 0 && rc == 0) rc = 50;
    out.f = nullptr;
    if (rc != 0) return rc;
    archive_io::count_entry(s, e.size);
  }
  return 0;
}

}  // namespace orx
