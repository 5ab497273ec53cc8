// The KX/COBOL-85 reader of -convert: the header block, the key
// descriptions (continued in the following blocks), and the records of the
// data blocks in block order, plain or compressed. The new file takes the
// foreign file's own name, unless the data ended before the records the
// header announces: then the original is kept and the new file stays under
// its temporary name.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "kutil/internal/driver.h"
#include "kutil/kutilc/convert.h"

namespace kutil {

namespace {

constexpr unsigned kEntry = 36;

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

// Message `number` with the file name and any value it shows (a limit).
template <typename... Value>
void refuse(const std::string &name, int number, const char *builtin, const Value &...value) {
  fflush(stdout);
  print_message(stderr, number, builtin, name.c_str(), value...);
  raise_status(255);
}

// Decodes one compressed record into r.record (blank-filled, the maximum
// length); false when a piece passes the end of the record or the record
// is full before the source is used up.
bool expand(const unsigned char *src, size_t length, ConvertRecord &r) {
  unsigned char *out = r.record.data();
  size_t room = r.max_length, at = 0, i = 0;
  while (i < length) {
    if (at == room) return false;
    unsigned n = src[i++];
    size_t count;
    unsigned char fill;
    if (n < 0x80) {
      if (i + n > length || at + n > room) return false;
      memcpy(out + at, src + i, n);
      i += n;
      at += n;
      continue;
    }
    if (n < 0xC0) {
      count = n - 126;
      fill = r.fill1;
    } else if (n < 0xD4) {
      count = n - 190;
      fill = r.fill2;
    } else if (n < 0xE8) {
      count = n - 210;
      fill = 0;
    } else {
      if (i >= length) return false;
      count = n - 229;
      fill = src[i++];
    }
    if (at + count > room) return false;
    memset(out + at, fill, count);
    at += count;
  }
  return true;
}

}  // namespace

void convert_kx85(const std::string &name, ConvertRecord &r, const ConvertOptions &o) {
  Fd f;
  f.fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (f.fd < 0) {
    fflush(stdout);
    perror(name.c_str());
    raise_status(255);
    return;
  }
  unsigned char h[256] = {};
  long got = read_at(f.fd, 0, h, sizeof h);
  if (got < 256 || be16(h) != 1 || memcmp(h + 6, "KXKF", 4) != 0) {
    refuse(name, 1060, "%1: not an KX/COBOL-85 indexed file\n");
    return;
  }
  if (h[33] & 0x10) {
    refuse(name, 1061, "%1: incomplete indexed file\n");
    return;
  }
  if ((h[105] != 0 && h[105] != 2) || (h[107] != 0 && h[107] != 2) || h[110] || h[111]) {
    refuse(name, 1062, "%1: non-ASCII code-set or collating sequence\n");
    return;
  }
  unsigned max_length = be16(h + 18), block_size = be16(h + 26), spacing = be16(h + 28);
  // Sizes from the file, checked before anything is allocated from them: a
  // block must hold its header, and blocks must not overlap (so that every
  // walk over them ends with the file).
  if ((max_length & 0x8000) || (block_size & 0x8000) || max_length == 0 || block_size < 8 ||
      spacing < block_size) {
    refuse(name, 1063, "%1: record or block size too large\n");
    return;
  }
  int keys = h[25];
  if (keys > kConvMaxKeys) {
    refuse(name, 1064, "%1: too many keys (%2 max)\n", kConvMaxKeys);
    return;
  }
  r.max_length = max_length;
  r.compressed = (h[20] & 0x02) != 0;
  r.fill1 = h[21];
  r.fill2 = h[22];
  r.keys = keys;
  r.block_size = block_size;
  r.spacing = spacing;
  r.blocks = be32(h + 42);
  r.records = be32(h + 50);

  uint64_t block = 0;
  unsigned at = 256;
  for (int k = 0; k < keys; ++k) {
    if (at + kEntry > block_size) {
      ++block;
      at = 6;
      if (at + kEntry > block_size) {
        refuse(name, 1063, "%1: record or block size too large\n");
        return;
      }
    }
    unsigned char e[kEntry];
    if (read_at(f.fd, block * spacing + at, e, kEntry) != static_cast<long>(kEntry)) {
      fflush(stdout);
      fprintf(stderr, "kutil: %s: the key descriptions end early\n", name.c_str());
      raise_status(255);
      return;
    }
    ConvKey &key = r.key[k];
    key.segments = 1;
    key.offset[0] = be16(e);
    key.size[0] = be16(e + 2);
    key.duplicates = e[4] != 0;
    if (key.size[0] > static_cast<unsigned>(kConvMaxKeySize)) {
      refuse(name, 1065, "%1: key too large (%2 bytes max)\n", kConvMaxKeySize);
      return;
    }
    if (key.duplicates) ++r.duplicate_keys;
    at += kEntry;
  }

  r.comment = msg(1066, "Converted KX/COBOL-85 file");
  Converted out(o, name);
  if (!out.make(r, name)) {
    raise_status(255);
    return;
  }
  r.block.assign(block_size, 0);
  r.record.assign(max_length, ' ');
  print_message(stdout, 1067, "Converting KX-85 file %1...", name.c_str());
  fflush(stdout);

  const unsigned entry_head = 2 + 4 * static_cast<unsigned>(r.duplicate_keys) + 2;
  bool corrupt = false;
  uint64_t next_block = 1;
  unsigned pos = 0, used = 0;
  for (;;) {
    // The next block with records when this one is used up.
    while (pos >= used) {
      if (next_block >= r.blocks) break;
      long n = read_at(f.fd, next_block * spacing, r.block.data(), block_size);
      ++next_block;
      if (n <= 0) {
        next_block = r.blocks;
        break;
      }
      if (static_cast<unsigned long>(n) < block_size) memset(r.block.data() + n, 0, block_size - n);
      unsigned type = be16(r.block.data());
      if (type != 6 && type != 7) continue;
      used = be16(r.block.data() + 6);
      if (used > static_cast<unsigned long>(n)) used = static_cast<unsigned>(n);
      pos = 8;
    }
    if (pos >= used) break;
    const unsigned char *b = r.block.data();
    if (pos + entry_head > used) {
      corrupt = true;
      break;
    }
    unsigned length = be16(b + pos + entry_head - 2);
    const unsigned char *data = b + pos + entry_head;
    if (pos + entry_head + length > used) {
      corrupt = true;
      break;
    }
    pos += entry_head + length;
    memset(r.record.data(), ' ', r.record.size());
    if (!r.compressed) {
      if (length > max_length) break;
      memcpy(r.record.data(), data, length);
    } else if (!expand(data, length, r)) {
      corrupt = true;
      break;
    }
    if (!out.write(r.record.data(), 0)) {
      raise_status(255);
      return;
    }
  }
  if (corrupt) {
    printf("\n");
    fflush(stdout);
    fputs(msg(1015, "Error: the chain of records appears to be corrupt!\n"), stderr);
  }
  long count = out.count();
  if (corrupt || static_cast<uint64_t>(count) < r.records) {
    // The records not read would be lost with the original: it stays.
    print_message(stdout, 1068, "%1 records\n", static_cast<long>(count));
    fflush(stdout);
    if (static_cast<uint64_t>(count) != r.records)
      print_message(stderr, 1069, "Warning: expected to find %1 records\n", static_cast<long>(r.records));
    out.keep_temporary();
    fprintf(stderr, "kutil: %s is kept as it was; the %ld records read are in %s\n", name.c_str(), count,
            out.temporary().c_str());
    raise_status(2);
    return;
  }
  f.fd = (close(f.fd), -1);
  if (!out.finish()) {
    raise_status(255);
    return;
  }
  if (static_cast<uint64_t>(count) != r.records) {
    fflush(stdout);
    print_message(stderr, 1069, "Warning: expected to find %1 records\n", static_cast<long>(r.records));
  }
}

}  // namespace kutil
