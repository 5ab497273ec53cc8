// Writers of foreign indexed files for the tests of -convert: files laid out
// byte for byte as the foreign products lay them out, with chosen layouts,
// records and damage.
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kutil::testing {

struct CisamKey {
  bool duplicates = false;
  std::vector<std::pair<unsigned, unsigned>> parts;  // length, position
  unsigned type = 0;
};
struct CisamSpec {
  unsigned node_size = 512;
  unsigned record_length = 20;
  std::vector<CisamKey> keys;
  int header_keys = -1;     // -1: the number of keys
  unsigned per_node = 100;  // descriptions per key-description node
  bool loop = false;        // the last node points back at the first
  bool plain_data = false;  // the data file under the name itself
  std::vector<std::string> records;
  std::set<size_t> deleted;  // slots whose last byte is 0
};
// Writes NAME.idx and NAME.dat (or NAME).
void write_cisam(const std::string &name, const CisamSpec &spec);

struct KxKey {
  unsigned position = 0, length = 0;
  bool duplicates = false;
};
struct KxSpec {
  unsigned max_length = 20;
  bool compressed = false;
  unsigned char fill1 = '*', fill2 = '-';
  std::vector<KxKey> keys;
  unsigned block_size = 512, spacing = 512;
  unsigned per_block = 3;          // record entries per data block
  bool index_blocks = true;        // an index block before each data block
  std::vector<std::string> data;   // each record's stored bytes (plain or compressed)
  long header_records = -1;        // -1: the number of records
  unsigned char flags33 = 0, code_set = 0, collating = 0;
  size_t cut = 0;                  // the file cut to this many bytes (0: whole)
  bool bad_tag = false;
};
// Writes NAME as one KX/COBOL-85 file.
void write_kx(const std::string &name, const KxSpec &spec);

struct QvKey {
  std::vector<std::pair<unsigned, unsigned>> parts;  // length, position
  bool duplicates = false;
  unsigned char flags = 0;
};
struct QvSpec {
  unsigned max_length = 40, min_length = 9;
  unsigned idx_record = 64;   // small blocks: a tree of two levels
  unsigned per_leaf = 2;
  std::vector<QvKey> keys;
  std::vector<std::string> records;  // each stored with its own length
  size_t end_data_records = 0;       // End of data after this many records (0: all)
  bool data_as_dat = false;          // the data file only as NAME.dat
  bool root_loops = false;           // the first key's root points at itself
};
// Writes NAME.idx and NAME (or NAME.dat).
void write_qv(const std::string &name, const QvSpec &spec);

}  // namespace kutil::testing
