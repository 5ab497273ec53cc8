// The XFD reader's working state while one dictionary is read, and the steps
// that both forms share: allocating the tables, the OCCURS stack, building
// field entries and binding conditions. xfdtext.cpp and xfdxml.cpp read the
// two forms into it; xfdparse.cpp finds the file and hands out the record.
#pragma once

#include <string>

#include "cobexec/xfd.h"
#include "kelmo/libfile.h"

namespace xfd {

// Declared counts above these are refused before they size a table.
constexpr int kMaxFieldEntries = 1000000;
constexpr int kMaxCount16 = 32767;
constexpr int kMaxRecursion = 20;

struct OccursLevel {
  int count = 0;
  int size = 0;
  int first = 0;             // first field entry of the group
  char subtable[129] = "";
  bool hidden = false;       // the next field built gets the hidden marker
};

// One field record as the dictionary gives it.
struct FieldSpec {
  int offset = 0, size = 0, type = 0, digits = 0, scale = 0, user_flags = 0;
  int condition = 0, level = 0;
  std::string name, date_format;
};

class Reader {
 public:
  Reader(int flags, int max_name, bool xml);
  ~Reader();
  Reader(const Reader &) = delete;
  Reader &operator=(const Reader &) = delete;

  // Sets the status words (the system error word to errno now) and the
  // message; always false, so that callers can return it.
  bool fail(short file_error, long internal_error, const char *format = nullptr, ...)
      __attribute__((format(printf, 4, 5)));
  bool failed() const { return failed_; }

  bool allocate_keys(long count);
  bool allocate_conditions(long count);
  bool allocate_fields(long count);
  // The key columns of key k.
  bool allocate_columns(XfdKeyDesc *key, long count);
  // Stores a key column name, normalised to lower case.
  static void column_name(XfdKeyColumn *column, const char *name);
  // Fills the condition's variable (lower case) and value (at most 50).
  static void condition_texts(XfdCondition *c, const char *variable, const char *value,
                              const char *table);

  // The conversion settings from the dictionary's values; reset: the text
  // form first resets the sign-handling bytes.
  void conversion(int sign_flags, int max_digits, int period, int comma, int encoding, bool reset);

  bool push(long count, long size, const char *subtable, bool hidden);
  bool pop();
  int depth() const { return depth_; }

  // Builds the entries of one field record (none for a group item left
  // out); false on failure.
  bool add_field(const FieldSpec &spec);
  bool full() const { return rec->x_n_fields >= capacity_; }
  int capacity() const { return capacity_; }

  void bind_conditions();
  // After the whole dictionary is read: the record sizes, which size the
  // record buffers of the dictionary's users, cannot be negative.
  bool check_record_sizes();
  // The record, now the caller's.
  XfdRecord *release();

  // Comments (flag 1): the lines since the last field record.
  void add_comment(const char *line);
  void clear_comment() { comment_.clear(); }
  bool keep_comments() const { return (flags & XFD_KEEP_COMMENTS) != 0; }

  XfdRecord *rec = nullptr;
  int flags;
  int max_name;
  bool xml;
  bool include_groups = false;
  // The message of the last failure: static storage, so that the status
  // words may point at it after the reader is gone.
  char *message;
  static constexpr size_t kMessageSize = 1024;

 private:
  bool expand(int level, long offset, const std::string &suffix, int16_t *counts, int16_t *numbers,
              const FieldSpec &spec, const std::string &name, bool &marker);
  bool make_entry(long offset, const std::string &suffix, const int16_t *counts, const int16_t *numbers,
                  const FieldSpec &spec, const std::string &name, bool &marker);
  bool check_extent(long offset, long size);

  int capacity_ = 0;
  OccursLevel levels_[XFD_MAX_OCCURS_DEPTH];
  int depth_ = 0;
  int recursion_ = 0;
  std::string comment_;
  bool failed_ = false;
};

// The text form from an open file whose first record was not yet read:
// kNotText when the file does not begin with "XFD".
enum class TextResult { kRead, kNotText, kFailed };
TextResult read_text(Reader &r, H_LIBFILE file);
// The XML form of the file at path.
bool read_xml(Reader &r, const char *path);

// A record's fields and keys on the error output (trace level above 10).
void dump_record(const XfdRecord *rec);

}  // namespace xfd
