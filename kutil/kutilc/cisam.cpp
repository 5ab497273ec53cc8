// The C-ISAM reader of -convert: the layout from the index file's header
// and its chain of key-description nodes, the records from the data file's
// fixed slots (a last byte of 0 marks a deleted record).
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "kelmo/config.h"
#include "kutil/internal/driver.h"
#include "kutil/kutilc/convert.h"

namespace kutil {

namespace {

// Turns a C-ISAM index and data file into a new file in stages that depend on each other.
// convert_cisam checks the sizes in the index header, then follows the linked key nodes while
// take_descriptions fills the record's keys and counts them. The new file is created only when
// that count equals the header's, so a refused layout leaves nothing behind. After that the live
// slots of the data file are copied one by one. A failure raises the status and returns, and Fds
// closes whatever was opened by then.
struct Fds {
  int idx = -1, dat = -1;
  ~Fds() {
    if (idx >= 0) close(idx);
    if (dat >= 0) close(dat);
  }
};

// Message `message` with the file name and any number it shows (a limit).
template <typename... Number>
void fail(const std::string &name, int message, const char *builtin, const Number &...number) {
  // Standard output is flushed first so that text already printed there appears before the
  // message.
  fflush(stdout);
  print_message(stderr, message, builtin, name.c_str(), number...);
  raise_status(255);
}

// Read at each call because the options -2 to -5 change K_VERSION: 3 gives 6 segments, 5 gives 16.
int segment_limit() { return ACGetValueShort("K_VERSION", 0) < 4 ? 6 : 16; }

// Takes the descriptions of one node into the record; false (after its
// message) when a key stops the conversion.
bool take_descriptions(const std::string &name, const unsigned char *node, unsigned node_size, int &found,
                       ConvertRecord &r) {
  unsigned used = be16(node);
  if (used > node_size) used = node_size;
  // A node holds its used byte count at 0, the next node's number at 2 and descriptions from 6 on.
  unsigned at = 6;
  while (at + 2 <= used) {
    unsigned length = be16(node + at);
    // The lower bound also keeps the loop moving: a length of 0 would never advance `at`.
    if (length < 7 || at + length > used) {
      fflush(stdout);
      fprintf(stderr, "kutil: %s: a key description is broken\n", name.c_str());
      raise_status(255);
      return false;
    }
    // Seven fixed bytes, then five for each part: a length of 17 gives 2 parts.
    int parts = static_cast<int>((length - 7) / 5);
    ConvKey key;
    unsigned total = 0;
    for (int p = 0; p < parts; ++p) {
      const unsigned char *part = node + at + 7 + 5 * p;
      unsigned size = be16(part), position = be16(part + 2), type = part[4];
      // The top bit of the first part's size is the duplicates flag: 0x8006 means duplicates
      // allowed, 6 bytes.
      if (p == 0) key.duplicates = (size & 0x8000) != 0;
      size &= 0x7FFF;
      if (type > 2) {
        fflush(stdout);
        print_message(stderr, 1070, "Warning: Unsupported data type detected in key, (type = %1)\n",
                      static_cast<int>(type));
      }
      // Parts beyond the arrays are counted but not stored; the segment limit below then refuses
      // the key.
      if (p < kConvMaxSegments) {
        key.size[p] = size;
        key.offset[p] = position;
      }
      total += size;
    }
    key.segments = parts;
    int limit = segment_limit();
    if (parts > limit) {
      fail(name, 1071, "%1: too many segments (%2 max)\n", limit);
      return false;
    }
    if (found == 0 && key.duplicates) {
      fflush(stdout);
      fputs(msg(1072, "Primary key allows duplicates!\n"), stderr);
      raise_status(255);
      return false;
    }
    if (total > static_cast<unsigned>(kConvMaxKeySize)) {
      fail(name, 1065, "%1: key too large (%2 bytes max)\n", kConvMaxKeySize);
      return false;
    }
    // Counting goes on past the array, so the caller's comparison with the header's key count
    // still sees the surplus.
    if (found < kConvMaxKeys) r.key[found] = key;
    ++found;
    at += length;
  }
  return true;
}

}  // namespace

void convert_cisam(const std::string &name, ConvertRecord &r, const ConvertOptions &o) {
  Fds f;
  std::string idx = name + ".idx", dat = name + ".dat";
  f.idx = open(idx.c_str(), O_RDONLY | O_CLOEXEC);
  if (f.idx < 0) {
    fflush(stdout);
    perror(idx.c_str());
    raise_status(255);
    return;
  }
  f.dat = open(dat.c_str(), O_RDONLY | O_CLOEXEC);
  if (f.dat < 0) {
    // The data may lie under the bare name, without an extension.
    f.dat = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (f.dat < 0) {
      fflush(stdout);
      perror(name.c_str());
      raise_status(255);
      return;
    }
  }
  unsigned char header[1024] = {};
  long got = read_at(f.idx, 0, header, sizeof header);
  // The last header field read is the four bytes at 15 to 18, hence 19.
  if (got < 19) {
    fflush(stdout);
    fprintf(stderr, "kutil: %s: the index header is incomplete\n", idx.c_str());
    raise_status(255);
    return;
  }
  // Both sizes come from the file: checked before anything is allocated.
  unsigned node_size = be16(header + 6) + 1, keys = be16(header + 8), record_length = be16(header + 13);
  uint32_t node = be32(header + 15);
  // The header stores the node size less one, so 0x01FF means 512. At least 8 bytes keep the
  // node's own six-byte head inside the buffer.
  if ((record_length & 0x8000) || node_size > 32767 || node_size < 8 || record_length == 0) {
    fail(name, 1063, "%1: record or block size too large\n");
    return;
  }
  if (keys > static_cast<unsigned>(kConvMaxKeys)) {
    fail(name, 1064, "%1: too many keys (%2 max)\n", kConvMaxKeys);
    return;
  }
  r.max_length = record_length;
  r.compressed = false;
  r.keys = static_cast<int>(keys);

  // The chain of key-description nodes; a node met again means a loop.
  std::vector<unsigned char> buffer(node_size);
  std::set<uint32_t> seen;
  int found = 0;
  while (node != 0) {
    if (!seen.insert(node).second) {
      fflush(stdout);
      fprintf(stderr, "kutil: %s: the chain of key descriptions returns to node %lu\n", idx.c_str(),
              static_cast<unsigned long>(node));
      raise_status(255);
      return;
    }
    // Nodes are numbered from 1: node 5 of 256 bytes starts at 1024. The 64-bit product cannot
    // wrap.
    uint64_t at = static_cast<uint64_t>(node - 1) * node_size;
    if (read_at(f.idx, at, buffer.data(), node_size) != static_cast<long>(node_size)) {
      fflush(stdout);
      fprintf(stderr, "kutil: %s: key-description node %lu cannot be read\n", idx.c_str(),
              static_cast<unsigned long>(node));
      raise_status(255);
      return;
    }
    if (!take_descriptions(name, buffer.data(), node_size, found, r)) return;
    node = be32(buffer.data() + 2);
  }
  if (found != r.keys) {
    char a2[24], a3[24];
    snprintf(a2, sizeof a2, "%d", found);
    snprintf(a3, sizeof a3, "%d", r.keys);
    emsg(1073, "%1: Key mismatch.  Found %2, should have %3\n", 3, name.c_str(), a2, a3);
    raise_status(255);
    return;
  }

  r.comment = msg(1074, "Converted CISAM file");
  Converted out(o, name);
  if (!out.make(r, name + ".kel")) {
    raise_status(255);
    return;
  }
  print_message(stdout, 1075, "Converting CISAM file %1...", name.c_str());
  fflush(stdout);
  r.record.assign(record_length + 1, ' ');
  for (uint64_t slot = 0;; ++slot) {
    memset(r.record.data(), ' ', r.record.size());
    long n = read_at(f.dat, slot * (record_length + 1), r.record.data(), record_length + 1);
    // A slot is the record plus its mark byte, 25 bytes for a record of 24. The first slot not
    // read whole ends the copy.
    if (n != static_cast<long>(record_length + 1)) break;
    if (r.record[record_length] == 0) continue;
    // Length 0 makes the writer take the maximum length, which leaves the mark byte out.
    if (!out.write(r.record.data(), 0)) {
      raise_status(255);
      return;
    }
  }
  if (!out.finish()) raise_status(255);
}

}  // namespace kutil
