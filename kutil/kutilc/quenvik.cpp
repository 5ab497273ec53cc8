// The QuenVik reader of -convert: the index file's header, its chain of
// key-information blocks, and the index trees whose leaves point at the
// records of the data file; the records go to the new file in the order of
// the first key. The walks follow positions taken from the file, so each
// chain and each tree visits a block at most once and a tree's depth is
// bounded.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "kutil/internal/driver.h"
#include "kutil/kutilc/convert.h"

namespace kutil {

namespace {

// The root block is read at depth 0, so depths 0 to 32 are accepted and a block at depth 33 makes
// the whole walk fail.
constexpr int kMaxDepth = 32;
constexpr unsigned kMaxIdxRecord = 32768;

// Null unless qv_fail_allocation has set it. Only the pointer is kept, so the string passed in
// must outlive the conversion.
const char *failing_allocation;

// One allocation of the reader, named as the reader's messages name it.
// When it cannot be had the message goes to the error output and the step
// fails; the size checks keep every request bounded, so this is a real
// shortage of memory, not a damaged file.
template <class Allocate>
bool qv_alloc(const char *what, const char *where, Allocate &&allocate) {
  try {
    // A forced failure throws what a real shortage throws, so both take the same path through the
    // handler below.
    if (failing_allocation && strcmp(failing_allocation, what) == 0) throw std::bad_alloc();
    allocate();
    return true;
  } catch (const std::bad_alloc &) {
    fflush(stdout);
    fprintf(stderr, "Out of memory allocating %s in %s()!\n", what, where);
    return false;
  }
}

// The lengths, compression, keys, end_idx, end_data, key_info and idx_record steer the conversion;
// the other fields are only stored.
struct QvHeader {
  unsigned header_length = 0, sequence = 0, integrity = 0;
  char date[15] = {};
  unsigned organization = 0, compression = 0, format = 0, rec_mode = 0;
  unsigned max_length = 0, min_length = 0;
  uint32_t version = 0, end_idx = 0, end_data = 0;
  unsigned keys = 0, idx_format4 = 0, occurrence_size = 0;
  uint32_t key_info = 0, free_space = 0, idx_free = 0;
  unsigned idx_record = 0;
};

// A leaf's position is an offset in the data file; any other entry's is the offset of a child
// block in the index file. The two must not be mixed up.
struct QvEntry {
  uint32_t position;
  bool leaf;
};

struct QvComponent {
  unsigned size, offset;
  bool duplicates;
};

// The layout is built from the components and sets the entry size used to walk the tree, so it has
// to be complete before the entries are read.
struct QvKey {
  std::vector<QvComponent> components;
  ConvKey layout;
  std::vector<QvEntry> entries;
};

// The record buffer, made at the first record.
struct QvRecord {
  std::vector<unsigned char> rec_Data;
};

struct QvKeyBlock {
  std::vector<QvKey> keys;
};

// Owns both descriptors, where -1 means not open; every early return of convert_qv relies on the
// destructor to close them.
struct Qv {
  std::string name;
  int idx = -1, dat = -1;
  QvHeader hdr;
  std::vector<QvKeyBlock> blocks;
  std::unique_ptr<QvRecord> data;
  ~Qv() {
    if (idx >= 0) close(idx);
    if (dat >= 0) close(dat);
  }
};

bool qv_ReadHeader(Qv &q) {
  std::vector<unsigned char> hdr;
  if (!qv_alloc("hdr", __func__, [&] { hdr.resize(512); })) return false;
  const unsigned char *b = hdr.data();
  if (read_at(q.idx, 0, hdr.data(), hdr.size()) != static_cast<long>(hdr.size())) return false;
  QvHeader &h = q.hdr;
  h.max_length = be16(b + 56);
  h.min_length = be16(b + 60);
  // The maximum length has to be read first, since it picks the form. Up to 4095 the length is the
  // low 12 bits of the first two bytes: 0x307E gives 0x07E, or 126. Above that it is in bytes 2
  // and 3.
  h.header_length = h.max_length > 4095 ? be16(b + 2) : be16(b) & 0x0FFF;
  h.sequence = be16(b + 4);
  h.integrity = be16(b + 6);
  memcpy(h.date, b + 8, 14);
  h.organization = b[39];
  h.compression = b[41];
  h.format = b[43];
  h.rec_mode = b[48];
  h.version = be32(b + 108);
  h.end_idx = be32(b + 124);
  h.end_data = be32(b + 132);
  h.keys = be16(b + 140);
  h.idx_format4 = b[142];
  h.occurrence_size = b[143];
  h.key_info = be32(b + 148);
  h.free_space = be32(b + 156);
  h.idx_free = be32(b + 164);
  h.idx_record = be16(b + 174);
  return true;
}

// The components of one key description; the layout takes the first 16.
bool qv_ReadKeyComponents(const unsigned char *d, unsigned length, QvKey &key) {
  // The caller has checked that length is at least 7, otherwise this subtraction would wrap. A
  // length of 17 gives two components; one of 19 also gives two, and the last two bytes are
  // ignored.
  int parts = static_cast<int>((length - 7) / 5);
  for (int p = 0; p < parts; ++p) {
    const unsigned char *c = d + 7 + 5 * p;
    unsigned size = be16(c);
    // The top bit of the size is the duplicates flag: 0x800A means 10 bytes with duplicates.
    QvComponent curr_kc{size & 0x7FFF, be16(c + 2), (size & 0x8000) != 0};
    if (!qv_alloc("curr_kc", __func__, [&] { key.components.push_back(curr_kc); })) return false;
  }
  ConvKey &k = key.layout;
  for (const QvComponent &c : key.components) {
    // No segment has been counted yet at the first component, so its flag alone decides for the
    // whole key.
    if (k.segments == 0) k.duplicates = c.duplicates;
    if (k.segments == kConvMaxSegments) break;
    k.size[k.segments] = c.size;
    k.offset[k.segments] = c.offset;
    ++k.segments;
  }
  return true;
}

unsigned key_length(const ConvKey &k) {
  unsigned n = 0;
  for (int s = 0; s < k.segments; ++s) n += k.size[s];
  return n;
}

// The entries of the tree below the block at `position`, in key order.
bool qv_ReadKeys(Qv &q, uint32_t position, const ConvKey &k, std::vector<QvEntry> &out,
                 std::set<uint32_t> &seen, int depth) {
  // Meeting a block a second time fails the whole walk instead of skipping the block, so a loop in
  // the file ends here.
  if (depth > kMaxDepth || !seen.insert(position).second) return false;
  const unsigned size = q.hdr.idx_record;
  std::vector<unsigned char> block;
  if (!qv_alloc("key_buff", __func__, [&] { block.resize(size); })) return false;
  if (lseek(q.idx, static_cast<off_t>(position), SEEK_SET) < 0) {
    printf("Error (%d): %s\n", errno, "qv_ReadKey() couldn't seek file");
    return false;
  }
  // A short read does not set errno; clearing it keeps the message below from showing an older
  // error.
  errno = 0;
  if (read(q.idx, block.data(), size) != static_cast<ssize_t>(size)) {
    printf("Error (%d): %s\n", errno, "qv_ReadKey() couldn't read file");
    return false;
  }
  unsigned used = be16(block.data()) & 0x7FFF;
  // The last byte of the block holds the level tested below, so entries must end before it.
  if (used > size - 1) used = size - 1;
  bool leaf = (block[size - 1] & 0x7F) == 0;
  // An entry is the key, two more bytes if it has duplicates, and a four-byte position. A 10-byte
  // key with duplicates takes 16 bytes: the first entry starts at 2, its position at 14, and the
  // next entry at 18.
  const unsigned entry = key_length(k) + (k.duplicates ? 2 : 0) + 4;
  for (unsigned at = 2; at + entry <= used; at += entry) {
    uint32_t where = be32(block.data() + at + entry - 4) & 0x7FFFFFFF;
    if (leaf) {
      // A position at or past the end of the data ends this block's entries without an error.
      if (where >= q.hdr.end_data) break;
      if (!qv_alloc("curr_key", __func__, [&] { out.push_back({where, true}); })) return false;
      continue;
    }
    if (where >= q.hdr.end_idx) break;
    // The child's own entry goes in ahead of everything below it. Leaves still come out in tree
    // order, and convert_qv passes over the others.
    if (!qv_alloc("curr_key", __func__, [&] { out.push_back({where, false}); })) return false;
    if (!qv_ReadKeys(q, where, k, out, seen, depth + 1)) return false;
  }
  return true;
}

bool qv_ReadKeyBlocks(Qv &q, const unsigned char *block, QvKeyBlock &kb) {
  const unsigned size = q.hdr.idx_record;
  unsigned at = 6;
  for (unsigned n = 0; n < q.hdr.keys; ++n) {
    // The fixed part of a description is 7 bytes, with the root's position at 2 and the
    // compression byte at 6; it must lie within the block before any of it is read.
    if (at + 7 > size) return false;
    unsigned length = be16(block + at);
    if (length < 7 || at + length > size) return false;
    if (block[at + 6] != 0) {
      printf("Key compression not supported yet.\n");
      return false;
    }
    QvKey key;
    if (!qv_ReadKeyComponents(block + at, length, key)) return false;
    if (key_length(key.layout) == 0) return false;
    // A new set for each key, because the visit-once rule holds within one tree.
    std::set<uint32_t> seen;
    uint32_t root = be32(block + at + 2);
    // A root at or past the end of the index is not an error: the key is kept with no entries.
    if (root < q.hdr.end_idx && !qv_ReadKeys(q, root, key.layout, key.entries, seen, 0)) return false;
    if (!qv_alloc("curr_kb", __func__, [&] { kb.keys.push_back(std::move(key)); })) return false;
    at += length;
  }
  return true;
}

bool qv_ReadKeyInfo(Qv &q) {
  const unsigned size = q.hdr.idx_record;
  // These limits protect later steps: the key count bounds the copy into r.key, and the block size
  // bounds each allocation and keeps the size arithmetic from wrapping.
  if (q.hdr.keys == 0 || q.hdr.keys > static_cast<unsigned>(kConvMaxKeys) || size < 8 || size > kMaxIdxRecord)
    return false;
  std::vector<unsigned char> block;
  if (!qv_alloc("kp", __func__, [&] { block.resize(size); })) return false;
  std::set<uint32_t> seen;
  // Position 0 ends the chain. If it is 0 at the start no block is read and the result is false,
  // so after success convert_qv can use blocks[0].
  for (uint32_t at = q.hdr.key_info; at != 0;) {
    if (!seen.insert(at).second) return false;
    if (read_at(q.idx, at, block.data(), size) != static_cast<long>(size)) return false;
    QvKeyBlock kb;
    if (!qv_ReadKeyBlocks(q, block.data(), kb)) return false;
    if (!qv_alloc("k", __func__, [&] { q.blocks.push_back(std::move(kb)); })) return false;
    at = be32(block.data() + 2);
  }
  return !q.blocks.empty();
}

// The record at a leaf's position; false when it cannot be read whole or
// its length passes the maximum record length.
bool qv_GetRecord(Qv &q, uint32_t position, ConvertRecord &r, unsigned &length) {
  // The buffer is made once and reused, so a record must be written out before the next call
  // overwrites it.
  if (!q.data && !qv_alloc("data", __func__, [&] { q.data = std::make_unique<QvRecord>(); })) return false;
  std::vector<unsigned char> &rec = q.data->rec_Data;
  if (rec.size() < r.max_length &&
      !qv_alloc("data->rec_Data", __func__, [&] { rec.resize(r.max_length); }))
    return false;
  unsigned char head[4];
  unsigned width = static_cast<unsigned>(r.length_width);
  if (read_at(q.dat, position, head, width) != static_cast<long>(width)) return false;
  // The top four bits of the length field are not part of the length: 0x4050 gives 0x050, or 80
  // bytes.
  length = width == 2 ? be16(head) & 0x0FFF : be32(head) & 0x0FFFFFFF;
  // Must come before the read, as the buffer is only sure to hold max_length bytes.
  if (length > r.max_length) return false;
  return read_at(q.dat, static_cast<uint64_t>(position) + width, rec.data(), length) ==
         static_cast<long>(length);
}

}  // namespace

// Makes each later qv_alloc with this name fail; null turns that off.
void qv_fail_allocation(const char *what) { failing_allocation = what; }

void convert_qv(const std::string &name, ConvertRecord &r, const ConvertOptions &o) {
  Qv q;
  q.name = name;
  std::string idx = name + ".idx";
  q.idx = open(idx.c_str(), O_RDONLY | O_CLOEXEC);
  if (q.idx < 0) {
    fflush(stdout);
    perror(idx.c_str());
    raise_status(255);
    return;
  }
  q.dat = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  // The data file is tried under the plain name first, then with .dat; the index is looked for
  // only with .idx.
  if (q.dat < 0) {
    std::string dat = name + ".dat";
    q.dat = open(dat.c_str(), O_RDONLY | O_CLOEXEC);
    if (q.dat < 0) {
      fflush(stdout);
      perror(dat.c_str());
      raise_status(255);
      return;
    }
  }
  if (!qv_ReadHeader(q)) {
    printf("Couldn't read headers\n");
    raise_status(255);
    return;
  }
  if (!qv_ReadKeyInfo(q)) {
    printf("Couldn't read keys\n");
    raise_status(255);
    return;
  }
  r.max_length = q.hdr.max_length;
  r.min_length = q.hdr.min_length;
  r.compressed = q.hdr.compression != 0;
  r.keys = static_cast<int>(q.hdr.keys);
  r.block_size = 512;
  // qv_GetRecord reads this many bytes ahead of each record, so it must be set before the loop
  // below.
  r.length_width = q.hdr.max_length < 4096 ? 2 : 4;
  // Each block read holds hdr.keys descriptions, so the first one has a layout for every k.
  for (int k = 0; k < r.keys; ++k) r.key[k] = q.blocks[0].keys[static_cast<size_t>(k)].layout;
  if (r.max_length == 0) {
    printf("Couldn't read headers\n");
    raise_status(255);
    return;
  }

  r.comment = msg(1077, "Converted QuenVik file");
  Converted out(o, name);
  if (!out.make(r, name + ".kel")) {
    raise_status(255);
    return;
  }
  print_message(stdout, 1076, "Converting QuenVik file %1...", name.c_str());
  fflush(stdout);
  for (const QvKeyBlock &kb : q.blocks) {
    for (const QvEntry &e : kb.keys[0].entries) {
      if (!e.leaf) continue;
      unsigned length = 0;
      // One unreadable record gives up the whole conversion; records already written are not kept
      // as a partial result.
      if (!qv_GetRecord(q, e.position, r, length)) {
        out.abandon();
        raise_status(255);
        return;
      }
      if (!out.write(q.data->rec_Data.data(), static_cast<int>(length))) {
        raise_status(255);
        return;
      }
    }
  }
  if (!out.finish()) raise_status(255);
}

}  // namespace kutil
