// The version-5 header, the description area and the index segment header:
// the one module that knows where each field lives.
#include <cstdio>
#include <cstring>

#include "platform/linked/keldra/internal/kfile.h"
#include "support/stdlib/internal/endian.h"

using kelmo::load_be16;
using kelmo::load_be32;
using kelmo::store_be16;
using kelmo::store_be32;

extern "C" {

// Versions 3 and 4 keep the node counters and the maximum record size in 16
// bits; the other fields sit where version 5 has them.
const int16_t K_offsets[3][KO_FIELD_COUNT] = {
    {0, 4, 12, 16, 6, 18, 22, 24, 28, 30, 34, 36, 40, 44, 48, 50, 54, 58, 62, 8, 10, 66, 104, 136, 16, 16},
    {0, 4, 12, 16, 6, 18, 22, 24, 28, 30, 34, 36, 40, 44, 48, 52, 56, 58, 62, 8, 10, 66, 104, 136, 16, 16},
    {0, 4, 12, 16, 6, 18, 22, 24, 28, 30, 34, 36, 40, 44, 48, 50, 54, 58, 62, 8, 10, 66, 104, 136, 16, 16},
};

// Each field's end: its position plus its width (a byte field is the second
// byte of a 16-bit one); a segment's stamp writes its whole header back.
const int16_t K_lengths[3][KO_FIELD_COUNT] = {
    {4, 6, 16, 18, 8, 22, 24, 28, 30, 34, 36, 40, 44, 48, 50, 52, 56, 62, 66, 10, 12, 68, 135, 140, 512, 512},
    {4, 6, 16, 18, 8, 22, 24, 28, 30, 34, 36, 40, 44, 48, 50, 54, 58, 62, 66, 10, 12, 68, 135, 140, 512, 512},
    {4, 6, 16, 18, 8, 22, 24, 28, 30, 34, 36, 40, 44, 48, 50, 54, 58, 62, 66, 10, 12, 70, 135, 140, 512, 512},
};

}  // extern "C"

namespace keldra {
namespace {

// The library's own fields, after the ones the utilities read.
constexpr int kMaxRec = 66, kMinRec = 70, kKeyCount = 74, kCompress = 76, kEncrypt = 78,
              kPrealloc = 80, kExtension = 84, kFlags = 88, kChange = 90, kDupSeq = 94,
              kIndexSegs = 98, kLayout = 100, kComment = 104;  // 31 bytes
// One key's fixed share of the description: a segment count byte, a duplicates byte, then a 16-bit
// size and a 32-bit offset for each possible segment. With 16 segments that is 2 + 16 * 6 = 98
// bytes.
constexpr int kDescKeyBytes = 2 + K_MAX_SEGMENTS * 6;

const int16_t *v5() { return K_offsets[2]; }

}  // namespace

// h must have room for K_HEADER_SIZE bytes. They are cleared first, so gaps between fields are
// written as zeros, as is the byte after the 30 copied from the comment.
void encode_header(const FileMeta &m, unsigned char *h) {
  std::memset(h, 0, K_HEADER_SIZE);
  const int16_t *o = v5();
  store_be32(h + o[KO_MAGIC], K_MAGIC_45);
  store_be16(h + o[KO_VERSION], m.version);
  store_be32(h + o[KO_FILE_SIZE], m.file_size);
  store_be16(h + o[KO_DATA_SEGMENTS], m.data_segments);
  store_be16(h + o[KO_BLOCK_FACTOR], m.block_factor);
  store_be32(h + o[KO_FIRST_POS], m.first_pos);
  store_be16(h + o[KO_FIRST_SEG], m.first_seg);
  store_be32(h + o[KO_DELETED_POS], m.deleted_pos);
  store_be16(h + o[KO_DELETED_SEG], m.deleted_seg);
  store_be32(h + o[KO_ABANDONED_POS], m.abandoned_pos);
  store_be16(h + o[KO_ABANDONED_SEG], m.abandoned_seg);
  store_be32(h + o[KO_RECORDS], m.records);
  store_be32(h + o[KO_DELETED], m.deleted);
  store_be32(h + o[KO_ABANDONED], m.abandoned);
  store_be16(h + o[KO_USERS], m.users);
  store_be32(h + o[KO_NODES], m.nodes);
  store_be32(h + o[KO_FREE_NODES], m.free_nodes);
  store_be32(h + o[KO_NODE_SPACE], m.node_space);
  store_be32(h + o[KO_SEGMENT_SIZE], m.segment_size);
  store_be16(h + o[KO_REC_HEADER], m.rec_header);
  store_be16(h + o[KO_KEY_FIELD], m.key_field);
  store_be32(h + kMaxRec, m.max_rec);
  store_be32(h + kMinRec, m.min_rec);
  // The count comes from the key list itself; decode_header sizes the list from it again.
  store_be16(h + kKeyCount, static_cast<uint16_t>(m.keys.size()));
  store_be16(h + kCompress, m.compress);
  store_be16(h + kEncrypt, m.encrypt);
  store_be32(h + kPrealloc, m.prealloc);
  store_be32(h + kExtension, m.extension);
  store_be16(h + kFlags, m.flags);
  store_be32(h + kChange, m.change);
  store_be32(h + kDupSeq, m.dup_seq);
  store_be16(h + kIndexSegs, m.index_segments);
  store_be16(h + kLayout, m.layout);
  std::memcpy(h + kComment, m.comment, 30);
  store_be32(h + o[KO_STAMP], K_FORMAT_STAMP);
}

// Fetches the change counter without decoding the rest. When the magic or version does not fit, it
// returns false and leaves change as it was.
bool header_change(const unsigned char *h, uint32_t &change) {
  const int16_t *o = v5();
  if (load_be32(h + o[KO_MAGIC]) != K_MAGIC_45 || load_be16(h + o[KO_VERSION]) != 5) return false;
  change = load_be32(h + kChange);
  return true;
}

// Tests one flag bit and does not look at the magic, so h must already be known to be a header.
bool header_in_update(const unsigned char *h) { return (load_be16(h + kFlags) & kFlagInUpdate) != 0; }

uint16_t header_users(const unsigned char *h) { return load_be16(h + v5()[KO_USERS]); }
// Patches the two bytes of the user count in an encoded header and leaves the other fields as they
// are.
void set_header_users(unsigned char *h, uint16_t users) { store_be16(h + v5()[KO_USERS], users); }

// Fields go into m before they are checked, so after a result other than kOk m is partly filled
// and must not be used. On success the key list has its length but no contents; decode_description
// supplies those.
int decode_header(const unsigned char *h, FileMeta &m) {
  const int16_t *o = v5();
  if (load_be32(h + o[KO_MAGIC]) != K_MAGIC_45 || load_be16(h + o[KO_VERSION]) != 5)
    return kMismatch;
  m.version = 5;
  m.file_size = load_be32(h + o[KO_FILE_SIZE]);
  m.data_segments = load_be16(h + o[KO_DATA_SEGMENTS]);
  m.block_factor = load_be16(h + o[KO_BLOCK_FACTOR]);
  m.first_pos = load_be32(h + o[KO_FIRST_POS]);
  m.first_seg = load_be16(h + o[KO_FIRST_SEG]);
  m.deleted_pos = load_be32(h + o[KO_DELETED_POS]);
  m.deleted_seg = load_be16(h + o[KO_DELETED_SEG]);
  m.abandoned_pos = load_be32(h + o[KO_ABANDONED_POS]);
  m.abandoned_seg = load_be16(h + o[KO_ABANDONED_SEG]);
  m.records = load_be32(h + o[KO_RECORDS]);
  m.deleted = load_be32(h + o[KO_DELETED]);
  m.abandoned = load_be32(h + o[KO_ABANDONED]);
  m.users = load_be16(h + o[KO_USERS]);
  m.nodes = load_be32(h + o[KO_NODES]);
  m.free_nodes = load_be32(h + o[KO_FREE_NODES]);
  m.node_space = load_be32(h + o[KO_NODE_SPACE]);
  m.segment_size = load_be32(h + o[KO_SEGMENT_SIZE]);
  m.rec_header = static_cast<uint8_t>(load_be16(h + o[KO_REC_HEADER]));
  m.key_field = static_cast<uint8_t>(load_be16(h + o[KO_KEY_FIELD]));
  m.max_rec = load_be32(h + kMaxRec);
  m.min_rec = load_be32(h + kMinRec);
  // Held in a local until the range check below, so a damaged count never sizes the key list.
  size_t keys = load_be16(h + kKeyCount);
  m.compress = load_be16(h + kCompress);
  m.encrypt = load_be16(h + kEncrypt);
  m.prealloc = load_be32(h + kPrealloc);
  m.extension = load_be32(h + kExtension);
  m.flags = load_be16(h + kFlags);
  m.change = load_be32(h + kChange);
  m.dup_seq = load_be32(h + kDupSeq);
  m.index_segments = load_be16(h + kIndexSegs);
  m.layout = load_be16(h + kLayout);
  std::memcpy(m.comment, h + kComment, 30);
  m.comment[30] = 0;
  // These limits protect later arithmetic and reads: the block factor gives the block size, and
  // first_pos must lie at or beyond the end of the description, or records would overlap it.
  if (m.block_factor < 1 || m.block_factor > K_MAX_BLOCK_FACTOR || keys < 1 || keys > K_MAX_KEYS ||
      m.max_rec < 1 || m.max_rec > K_MAX_RECORD || m.min_rec > m.max_rec ||
      m.rec_header != K_REC_HEADER_V5 || m.segment_size < 1024 ||
      m.first_pos < description_end(keys) || m.compress > 100)
    return kMismatch;
  // Checked after the fields every layout shares: a newer layout is told
  // apart from damage.
  if (m.layout > kLayoutKnown) return kNewerLayout;
  // decode_description compares its own count with this length, so it has to run after this.
  m.keys.resize(keys);
  return kOk;
}

// Rounds the description up to whole 512-byte units after the header. For 3 keys n is 2 + 294 +
// 256 = 552, which takes 1024 bytes, so with a 512-byte header the first record can start at 1536.
uint32_t description_end(size_t key_count) {
  size_t n = 2 + key_count * kDescKeyBytes + 256;
  return static_cast<uint32_t>(K_HEADER_SIZE + (n + 511) / 512 * 512);
}

// The result covers the whole rounded area, padding included as zeros, and belongs directly after
// the header.
kvec<unsigned char> encode_description(const FileMeta &m) {
  kvec<unsigned char> d(description_end(m.keys.size()) - K_HEADER_SIZE, 0);
  store_be16(d.data(), static_cast<uint16_t>(m.keys.size()));
  unsigned char *p = d.data() + 2;
  for (const KeyDef &k : m.keys) {
    p[0] = static_cast<unsigned char>(k.segments);
    p[1] = k.dups ? 1 : 0;
    // All segment slots are written, used or not, so each key takes the same space. Segment 1 has
    // its size at p + 8 and its offset at p + 10.
    for (int s = 0; s < K_MAX_SEGMENTS; ++s) {
      store_be16(p + 2 + 6 * s, k.sizes[s]);
      store_be32(p + 4 + 6 * s, k.offsets[s]);
    }
    p += kDescKeyBytes;
  }
  // The loop has left p just past the last key, which is where decode_description expects the
  // collating table.
  std::memcpy(p, m.collate, 256);
  return d;
}

// The description follows a header whose magic, version and fields were
// found right: one that disagrees with it (a key count, a segment beyond
// the record, an offset whose end wraps) is a damaged file (6), not a
// file of another layout (13).
int decode_description(const unsigned char *d, size_t length, FileMeta &m) {
  // The length is tested first, so nothing is read from a buffer too short for the keys and the
  // table.
  if (length < 2 + m.keys.size() * kDescKeyBytes + 256 || load_be16(d) != m.keys.size())
    return kBroken;
  const unsigned char *p = d + 2;
  for (KeyDef &k : m.keys) {
    // Starts from an empty definition because size is summed up below; a second decode into the
    // same m would otherwise add to the old total.
    k = KeyDef{};
    k.segments = p[0];
    k.dups = p[1] != 0;
    if (k.segments < 1 || k.segments > K_MAX_SEGMENTS) return kBroken;
    for (int s = 0; s < k.segments; ++s) {
      k.sizes[s] = load_be16(p + 2 + 6 * s);
      k.offsets[s] = load_be32(p + 4 + 6 * s);
      // Needs max_rec from decode_header. An offset of 35 with a size of 6 ends at 41 and is
      // refused for a 40-byte record.
      if (k.sizes[s] < 1 || segment_end(k, s) > m.max_rec) return kBroken;
      k.size += k.sizes[s];
    }
    if (k.size > K_MAX_KEY_SIZE) return kBroken;
    p += kDescKeyBytes;
  }
  std::memcpy(m.collate, p, 256);
  return kOk;
}

// Each entry carries 6 bytes for the record's segment and position, and 11 bytes of the block are
// taken by its head. An entry length of 10 in a 512-byte block gives 501 / 16 = 31 entries.
int leaf_capacity(const KeyDef &k, uint32_t block_size) {
  return static_cast<int>((block_size - 11) / (entry_length(k) + 6));
}

// Raises the wanted factor until a leaf holds at least 4 entries of each key. With an entry length
// of 200, 512 bytes hold 2 and 1024 hold 4, so 1 becomes 2. The search ends at K_MAX_BLOCK_FACTOR
// even if a key still does not fit.
int block_factor_for(const kvec<KeyDef> &keys, int wanted) {
  int bf = wanted < 1 ? 1 : wanted;
  for (; bf < K_MAX_BLOCK_FACTOR; ++bf) {
    bool fits = true;
    for (const KeyDef &k : keys)
      if (leaf_capacity(k, bf * 512u) < 4) fits = false;
    if (fits) break;
  }
  return bf;
}

// Index segment header: magic, version, kind, segment, block size, block
// count, then per key its root (32), height and built flag (8 each).
void encode_index_header(const FileMeta &m, const IndexMeta &x, unsigned char *h) {
  std::memset(h, 0, K_HEADER_SIZE);
  store_be32(h, K_SEGMENT_MAGIC);
  h[4] = 5;
  h[5] = K_SEGMENT_INDEX;
  store_be16(h + 6, 0);
  store_be32(h + 8, m.block_factor * 512u);
  store_be32(h + 12, x.block_count);
  store_be32(h + K_offsets[2][KO_INDEX_STAMP], K_FORMAT_STAMP);
  // Six bytes a key from 64: key 1 has its root at 70, its height at 74 and its built flag at 75.
  // decode_index_header reads the same places.
  for (size_t k = 0; k < m.keys.size(); ++k) {
    store_be32(h + 64 + 6 * k, x.roots[k]);
    h[68 + 6 * k] = x.heights[k];
    h[69 + 6 * k] = x.built[k];
  }
}

// keys must come from a checked file header, as it bounds the writes into x. A root has to be
// below the block count and a height within 1 to 40, so a damaged root is refused before a block
// is looked up by it.
int decode_index_header(const unsigned char *h, size_t keys, IndexMeta &x) {
  if (load_be32(h) != K_SEGMENT_MAGIC || h[5] != K_SEGMENT_INDEX) return kBroken;
  x.block_count = load_be32(h + 12);
  for (size_t k = 0; k < keys; ++k) {
    x.roots[k] = load_be32(h + 64 + 6 * k);
    x.heights[k] = h[68 + 6 * k];
    x.built[k] = h[69 + 6 * k];
    if (x.roots[k] >= x.block_count || x.heights[k] < 1 || x.heights[k] > 40) return kBroken;
  }
  return kOk;
}

// Writes the part common to both kinds; the kind decides where the stamp goes. For an index the
// block count stays 0, which decode_index_header refuses, so encode_index_header has to supply the
// roots and counts.
void encode_segment_header(int kind, int number, unsigned char *h) {
  std::memset(h, 0, K_HEADER_SIZE);
  store_be32(h, K_SEGMENT_MAGIC);
  h[4] = 5;
  h[5] = static_cast<unsigned char>(kind);
  store_be16(h + 6, static_cast<uint16_t>(number));
  store_be32(h + K_offsets[2][kind == K_SEGMENT_INDEX ? KO_INDEX_STAMP : KO_DATA_STAMP], K_FORMAT_STAMP);
}

}  // namespace keldra

extern "C" {

// Data segment 0 is the file itself; data segment n is "<path>.d<n>", index
// segment n "<path>.i<n>".
KELDRA_API const char *ki_segment_name(const char *path, int kind, int n) {
  // One buffer per thread: the next call in the same thread overwrites the name, so a caller that
  // needs two names copies the first. For "a.dat", data segment 2 is "a.dat.d2" and index segment
  // 0 is "a.dat.i0".
  static thread_local char name[4200];
  if (!path || n < 0 || n > 0xFFFF || (kind != K_SEGMENT_DATA && kind != K_SEGMENT_INDEX)) return nullptr;
  int w;
  if (kind == K_SEGMENT_DATA && n == 0)
    w = std::snprintf(name, sizeof name, "%s", path);
  else
    w = std::snprintf(name, sizeof name, "%s.%c%d", path, kind == K_SEGMENT_DATA ? 'd' : 'i', n);
  // A name that does not fit gives null, since a shortened one could denote another file.
  if (w < 0 || static_cast<size_t>(w) >= sizeof name) return nullptr;
  return name;
}

// A compressed body can double in the worst case (every byte escaped).
KELDRA_API int ki_check_record_size(int version, int size) {
  if (size <= 0) return version == 4 ? 6 : 4;  // chain bytes of a deleted record
  // A 40-byte record needs 96 bytes in version 5 and 40 + 20 + 16 = 76 in the earlier ones.
  if (version >= 5) return 2 * size + 16;
  return size + size / 2 + 16;
}

// Fails with kNoSupport for any input and leaves the summary unwritten, so a caller must test the
// result before reading it.
KELDRA_API int ki_header_from_v2(const unsigned char *header, KHeaderSummary *summary) {
  (void)header;
  (void)summary;
  keldra::set_error(keldra::kNoSupport);
  return 0;
}

}  // extern "C"
