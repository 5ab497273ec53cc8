// The writers of foreign files used by convert_test.cpp.
#include <fstream>
#include <string>
#include <vector>

#include "kutil/kutilc/writers.h"

namespace kutil::testing {

namespace {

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
  const unsigned first = (1024 + ns - 1) / ns + 1;  // nodes after the header
  // The descriptions, grouped into nodes.
  std::vector<std::vector<unsigned char>> nodes;
  std::vector<unsigned char> node(ns, 0);
  unsigned used = 6, in_node = 0;
  auto close_node = [&] {
    put16(node, 0, used);
    nodes.push_back(node);
    node.assign(ns, 0);
    used = 6;
    in_node = 0;
  };
  for (const CisamKey &k : spec.keys) {
    unsigned length = 7 + 5 * static_cast<unsigned>(k.parts.size());
    if (in_node == spec.per_node || used + length > ns) close_node();
    put16(node, used, length);
    for (size_t p = 0; p < k.parts.size(); ++p) {
      size_t at = used + 7 + 5 * p;
      unsigned len = k.parts[p].first | (p == 0 && k.duplicates ? 0x8000 : 0);
      put16(node, at, len);
      put16(node, at + 2, k.parts[p].second);
      node[at + 4] = static_cast<unsigned char>(k.type);
    }
    used += length;
    ++in_node;
  }
  close_node();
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
    r.resize(spec.record_length, ' ');
    dat.insert(dat.end(), r.begin(), r.end());
    dat.push_back(spec.deleted.count(i) ? 0 : '\n');
  }
  spill(spec.plain_data ? name : name + ".dat", dat);
}

}  // namespace kutil::testing
