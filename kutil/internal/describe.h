// The description texts that kutil and the Keldra library exchange: the
// record-size, storage and record-count texts, key descriptions in their
// fixed and free forms, key lists, and the open and start modes.
#pragma once

#include <string>

namespace kutil {

// Open modes kutil passes to k5_open (the third argument is always kOpenParams).
enum OpenMode {
  kOpenRead = 0,
  kOpenCheck = 0x100,
  kOpenExclusive = 0x200,
  kOpenLoadLow = 2,
  kOpenMass = 0x602,
  kOpenBulk = 0x8602,
};
inline constexpr const char *kOpenParams = "0,0,0";
// Start modes of k5_start.
enum StartMode { kStartFirst = 1, kStartLast = 4 };

constexpr int kMaxKeySegments = 16;
// Room of one key description in a key list.
constexpr int kKeyListRoom = 245;

struct RecordSizes {
  unsigned max = 0, min = 0, keys = 0;
};
struct Storage {
  unsigned block_factor = 0, preallocate = 0, per_extension = 0, compress = 0, encrypt = 0;
};
struct KeyDesc {
  int segments = 0;
  bool duplicates = false;
  unsigned size[kMaxKeySegments] = {};
  unsigned offset[kMaxKeySegments] = {};
  // The key's size (its segments' sizes added) and offset (its first segment's).
  unsigned total_size() const;
  unsigned first_offset() const { return segments ? offset[0] : 0; }
};

// Parsers of the texts; false when the text does not have the form.
bool parse_record_sizes(const char *text, RecordSizes &out);
bool parse_storage(const char *text, Storage &out);
bool parse_record_count(const char *text, long &out);
// The fixed form that k5_info gives: exactly 4 + 15 * segments characters.
bool parse_key_fixed(const char *text, KeyDesc &out);
// The free form: segments, duplicates, then size and offset per segment;
// `end` receives the position after the description (at a comma or the end).
bool parse_key_free(const char *text, KeyDesc &out, const char **end = nullptr);
// The fixed form of a description (what k5_info returns).
std::string format_key_fixed(const KeyDesc &key);
// A key list: the descriptions joined by commas.
std::string join_key_list(const std::string *descriptions, int count);

// Reads from an open library handle; false when the item is missing or not
// of its form.
bool info_record_sizes(void *handle, RecordSizes &out);
bool info_storage(void *handle, Storage &out);
bool info_comment(void *handle, std::string &out);
bool info_record_count(void *handle, long &out);
bool info_key(void *handle, int key, KeyDesc &out);
// The 256-byte collating table; false when the file has none.
bool info_table(void *handle, unsigned char table[256]);

// The key buffer that starts a read at the first (kStartFirst) or the last
// (kStartLast) record: the lowest (highest) weight's code of the table in
// every byte, 0 (0xFF) without a table.
unsigned char start_fill(const unsigned char *table, StartMode mode);

}  // namespace kutil
