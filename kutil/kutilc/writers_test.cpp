// The writers of foreign files used by convert_test.cpp.
#include <string.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "kutil/kutilc/writers.h"

namespace kutil::testing {

namespace {

// Builds foreign indexed files in memory and saves each finished image in one go with spill. The
// writers patch numbers into byte vectors through put16 and put32, high byte first; neither helper
// enlarges the vector, so the target bytes must exist already. Space is often reserved first and
// filled in later, once a used length, a link or a root position is known. Header counts can be
// overridden by the spec, so a test can get a file whose header disagrees with its contents.
void put16(std::vector<unsigned char> &b, size_t at, unsigned v) {
  b[at] = static_cast<unsigned char>(v >> 8);
  b[at + 1] = static_cast<unsigned char>(v);
}
void put32(std::vector<unsigned char> &b, size_t at, unsigned long v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}
void spill(const std::string &path, const std::vector<unsigned char> &b) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
}

}  // namespace

void write_cisam(const std::string &name, const CisamSpec &spec) {
  const unsigned ns = spec.node_size;
  // Nodes are numbered from 1 and the header takes at least 1024 bytes, rounded up to whole nodes.
  // With 512-byte nodes this gives (1024 + 511) / 512 + 1 = 3: nodes 1 and 2 are the header, node
  // 3 holds the first descriptions.
  const unsigned first = (1024 + ns - 1) / ns + 1;  // nodes after the header
  // The descriptions, grouped into nodes.
  std::vector<std::vector<unsigned char>> nodes;
  std::vector<unsigned char> node(ns, 0);
  // The first six bytes of a node are its used length (2) and the link to the next node (4), so
  // descriptions start at 6.
  unsigned used = 6, in_node = 0;
  auto close_node = [&] {
    put16(node, 0, used);
    nodes.push_back(node);
    node.assign(ns, 0);
    used = 6;
    in_node = 0;
  };
  // A description takes 7 bytes plus 5 for each part, 12 for a key of one part. It is never split:
  // a node is closed when the description would not fit or the node already holds per_node of
  // them.
  for (const CisamKey &k : spec.keys) {
    unsigned length = 7 + 5 * static_cast<unsigned>(k.parts.size());
    if (in_node == spec.per_node || used + length > ns) close_node();
    put16(node, used, length);
    for (size_t p = 0; p < k.parts.size(); ++p) {
      size_t at = used + 7 + 5 * p;
      // The top bit of the first part's length marks a key that allows duplicates: length 5 is
      // stored as 0x8005. Later parts carry their plain length.
      unsigned len = k.parts[p].first | (p == 0 && k.duplicates ? 0x8000 : 0);
      put16(node, at, len);
      put16(node, at + 2, k.parts[p].second);
      node[at + 4] = static_cast<unsigned char>(k.type);
    }
    used += length;
    ++in_node;
  }
  // This closes the node still being filled. With no keys at all it yields one empty node, so the
  // header's link to node first stays valid.
  close_node();
  // Links are set only now because the last node is not known earlier. With first = 3 and two
  // nodes, the first links to 4 and the second holds 0, or 3 when a loop is asked for.
  for (size_t i = 0; i < nodes.size(); ++i) {
    unsigned long next = i + 1 < nodes.size() ? first + i + 1 : (spec.loop ? first : 0);
    put32(nodes[i], 2, next);
  }
  std::vector<unsigned char> idx(static_cast<size_t>(first - 1) * ns, 0);
  idx[0] = 0xFE;
  idx[1] = 0x53;
  put16(idx, 6, ns - 1);
  put16(idx, 8, spec.header_keys >= 0 ? static_cast<unsigned>(spec.header_keys)
                                      : static_cast<unsigned>(spec.keys.size()));
  put16(idx, 13, spec.record_length);
  put32(idx, 15, first);
  for (const auto &n : nodes) idx.insert(idx.end(), n.begin(), n.end());
  spill(name + ".idx", idx);

  std::vector<unsigned char> dat;
  for (size_t i = 0; i < spec.records.size(); ++i) {
    std::string r = spec.records[i];
    // Short records are padded with blanks and long ones cut, so each slot is record_length + 1
    // bytes with the status byte last. For length 20, slot i starts at 21 * i.
    r.resize(spec.record_length, ' ');
    dat.insert(dat.end(), r.begin(), r.end());
    dat.push_back(spec.deleted.count(i) ? 0 : '\n');
  }
  spill(spec.plain_data ? name : name + ".dat", dat);
}

void write_kx(const std::string &name, const KxSpec &spec) {
  const unsigned bs = spec.block_size, sp = spec.spacing;
  std::vector<std::vector<unsigned char>> blocks(1, std::vector<unsigned char>(bs, 0));
  // This reference is usable only until blocks grows, since emplace_back may move the elements.
  // Later changes to the header therefore go through blocks[0].
  std::vector<unsigned char> &h = blocks[0];
  put16(h, 0, 1);
  memcpy(&h[6], spec.bad_tag ? "KXKG" : "KXKF", 4);
  put16(h, 18, spec.max_length);
  h[20] = spec.compressed ? 0x02 : 0;
  h[21] = spec.fill1;
  h[22] = spec.fill2;
  h[25] = static_cast<unsigned char>(spec.keys.size());
  put16(h, 26, bs);
  put16(h, 28, sp);
  h[33] = spec.flags33;
  h[105] = spec.code_set;
  h[107] = spec.collating;
  // Key descriptions from byte 256, continued at byte 6 of the next block.
  size_t block = 0, at = 256;
  unsigned dups = 0;
  for (const KxKey &k : spec.keys) {
    // In a 512-byte block seven 36-byte descriptions fit from 256 and end at 508; the eighth opens
    // a new block at byte 6. Only key blocks exist so far, so the counter block and blocks.back()
    // name the same block.
    if (at + 36 > bs) {
      blocks.emplace_back(bs, 0);
      put16(blocks.back(), 0, 1);
      ++block;
      at = 6;
    }
    put16(blocks[block], at, k.position);
    put16(blocks[block], at + 2, k.length);
    blocks[block][at + 4] = k.duplicates ? 1 : 0;
    dups += k.duplicates ? 1 : 0;
    at += 36;
  }
  // Data blocks (types 6 and 7 in turn), each after an index block.
  size_t i = 0;
  unsigned type = 6;
  while (i < spec.data.size()) {
    if (spec.index_blocks) {
      blocks.emplace_back(bs, 0xEE);
      put16(blocks.back(), 0, 2);
      put16(blocks.back(), 6, bs);
    }
    std::vector<unsigned char> b(bs, 0);
    put16(b, 0, type);
    type = type == 6 ? 7 : 6;
    size_t used = 8;
    for (unsigned n = 0; n < spec.per_block && i < spec.data.size(); ++n, ++i) {
      const std::string &d = spec.data[i];
      // An entry is a 2-byte mark, 4 bytes for each key with duplicates, a 2-byte length and the
      // data. With one such key and 20 data bytes that is 2 + 4 + 2 + 20 = 28.
      size_t need = 2 + 4 * dups + 2 + d.size();
      // The break skips ++i, so the record that did not fit becomes the first of the next block.
      // An entry must therefore fit in the bs - 8 bytes of an empty block.
      if (used + need > bs) break;
      put16(b, used, 0x1234);
      for (unsigned k = 0; k < dups; ++k) put32(b, used + 2 + 4 * k, i);
      put16(b, used + 2 + 4 * dups, static_cast<unsigned>(d.size()));
      memcpy(&b[used + 4 + 4 * dups], d.data(), d.size());
      used += need;
    }
    put16(b, 6, static_cast<unsigned>(used));
    blocks.push_back(b);
  }
  // The totals wait until every block exists; the block count includes the header block itself.
  put32(blocks[0], 42, blocks.size());
  put32(blocks[0], 50, spec.header_records >= 0 ? static_cast<unsigned long>(spec.header_records)
                                                : spec.data.size());
  std::vector<unsigned char> file;
  for (auto &b : blocks) {
    // Padding to the spacing puts block n at byte n * sp, whatever the block size.
    b.resize(sp, 0);
    file.insert(file.end(), b.begin(), b.end());
  }
  if (spec.cut && spec.cut < file.size()) file.resize(spec.cut);
  spill(name, file);
}

void write_qv(const std::string &name, const QvSpec &spec) {
  const unsigned bs = spec.idx_record;
  // Four bits of the length word hold the record type, which leaves 12 bits for the length in the
  // short form. So 4095 is the largest maximum for a 2-byte word; a 9-byte record is stored as
  // 0x4009.
  const unsigned width = spec.max_length < 4096 ? 2 : 4;
  // The data file: a few bytes before the first record, lengths with a
  // record type in their top four bits.
  std::vector<unsigned char> dat(16, 0);
  // Each entry is the offset of a record's length word, not of its data; the index leaves point
  // there.
  std::vector<uint32_t> where;
  uint32_t end_data = 0;
  for (size_t i = 0; i < spec.records.size(); ++i) {
    // The mark is the offset where this record starts. It and the later records are still written
    // and indexed, so they lie beyond the stated end of data. Offsets begin at 16, which leaves 0
    // free to mean that no end was set.
    if (spec.end_data_records && i == spec.end_data_records) end_data = static_cast<uint32_t>(dat.size());
    where.push_back(static_cast<uint32_t>(dat.size()));
    const std::string &r = spec.records[i];
    size_t at = dat.size();
    dat.resize(at + width, 0);
    if (width == 2) put16(dat, at, 0x4000 | static_cast<unsigned>(r.size()));
    else put32(dat, at, 0x40000000UL | r.size());
    dat.insert(dat.end(), r.begin(), r.end());
  }
  if (!end_data) end_data = static_cast<uint32_t>(dat.size());
  spill(spec.data_as_dat ? name + ".dat" : name, dat);

  // The index file: header, one key-information block, then per key a root
  // block (level 1) over leaf blocks (level 0).
  std::vector<unsigned char> idx(512, 0);
  auto key_of = [&](const QvKey &k, const std::string &r) {
    std::string out;
    // The pair holds length first, while substr wants the position first. Each record must reach
    // the position of each part, or substr throws.
    for (auto &p : k.parts) out += r.substr(p.second, p.first);
    return out;
  };
  std::vector<uint32_t> roots;
  // The key-information block is reserved here but filled last, because it needs the root offsets.
  size_t info_at = idx.size();
  idx.resize(idx.size() + bs, 0);
  for (size_t kn = 0; kn < spec.keys.size(); ++kn) {
    const QvKey &k = spec.keys[kn];
    std::vector<size_t> order(spec.records.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // The sort keeps equal keys in record order, so duplicates appear in the index in the order
    // they were stored.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return key_of(k, spec.records[a]) < key_of(k, spec.records[b]);
    });
    size_t root = idx.size();
    idx.resize(idx.size() + bs, 0);
    roots.push_back(static_cast<uint32_t>(root));
    size_t root_used = 2;
    // Each pass makes one leaf and one root entry holding the leaf's lowest key. Five records with
    // two to a leaf give three leaves and three root entries, all of which must fit in the single
    // root block.
    for (size_t i = 0; i < order.size(); i += spec.per_leaf) {
      size_t leaf = idx.size();
      idx.resize(idx.size() + bs, 0);
      size_t used = 2;
      for (size_t j = i; j < i + spec.per_leaf && j < order.size(); ++j) {
        std::string key = key_of(k, spec.records[order[j]]);
        memcpy(&idx[leaf + used], key.data(), key.size());
        used += key.size();
        // Keys with duplicates have two more bytes after the key, left zero here; the root entries
        // leave the same gap.
        if (k.duplicates) used += 2;
        put32(idx, leaf + used, 0x80000000UL | where[order[j]]);
        used += 4;
      }
      put16(idx, leaf, static_cast<unsigned>(used));
      std::string first = key_of(k, spec.records[order[i]]);
      memcpy(&idx[root + root_used], first.data(), first.size());
      root_used += first.size() + (k.duplicates ? 2 : 0);
      // The first entry still leads to a real leaf, so only the later entries of the first key
      // turn back to the root. The loop needs more records than one leaf holds.
      put32(idx, root + root_used, spec.root_loops && kn == 0 && i > 0 ? root : leaf);
      root_used += 4;
    }
    put16(idx, root, static_cast<unsigned>(root_used));
    // The last byte of a block is its level. Leaves need no such line, as their zero fill already
    // says level 0.
    idx[root + bs - 1] = 1;
  }
  size_t at = info_at + 6;
  for (size_t kn = 0; kn < spec.keys.size(); ++kn) {
    const QvKey &k = spec.keys[kn];
    unsigned length = 7 + 5 * static_cast<unsigned>(k.parts.size());
    put16(idx, at, length);
    put32(idx, at + 2, roots[kn]);
    idx[at + 6] = k.flags;
    for (size_t p = 0; p < k.parts.size(); ++p) {
      put16(idx, at + 7 + 5 * p, k.parts[p].first | (p == 0 && k.duplicates ? 0x8000 : 0));
      put16(idx, at + 9 + 5 * p, k.parts[p].second);
    }
    at += length;
  }
  idx[0] = 0x30;
  idx[1] = 0x00;
  put16(idx, 56, spec.max_length);
  put16(idx, 60, spec.min_length);
  // The file size is final only after the last root and leaf have been added.
  put32(idx, 124, idx.size());
  put32(idx, 132, end_data);
  put16(idx, 140, static_cast<unsigned>(spec.keys.size()));
  put32(idx, 148, info_at);
  put16(idx, 174, bs);
  spill(name + ".idx", idx);
}

}  // namespace kutil::testing
