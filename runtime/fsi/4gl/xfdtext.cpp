// The text form of XFD dictionaries: records of comma-separated values in a
// fixed order (identification, sizes, conversion settings, keys, conditions,
// item counts, fields with their OCCURS markers), comment lines between them.
#include <errno.h>
#include <string.h>
#include <strings.h>

#include <string>

#include "kelmo/cds.h"
#include "kelmo/handle.h"
#include "runtime/fsi/4gl/xfdreader.h"

namespace xfd {
namespace {

constexpr int kLine = 512;
// A field record has its offset in the first value, where this number stands. A field could really
// start at 90001, so read_fields takes a record as a marker only when the marker text matches too.
constexpr int kStartOccurs = 90001;
constexpr int kEndOccurs = 90002;

// One record's values; freed with the object.
class Values {
 public:
  Values() = default;
  ~Values() { reset(); }
  Values(const Values &) = delete;
  Values &operator=(const Values &) = delete;
  // Takes ownership of h and frees the handle held before; with no argument it only frees. Passing
  // the handle already held would free it and then keep it.
  void reset(AHandle h = 0) {
    if (h_) H_FREE(h_, __FILE__, __LINE__, nullptr);
    h_ = h;
  }
  // Converts by the type the value was stored with. A float loses its fraction (2.9 gives 2), a
  // string goes through atol ("12ab" gives 12, "ab" gives 0), and another type gives 0.
  long number(int i) const {
    const int t = Acds_get_type(h_, i);
    if (t == A_CDS_INT) return Acds_get_int_value(h_, i);
    if (t == A_CDS_FLOAT) return static_cast<long>(Acds_get_float_value(h_, i));
    if (t == A_CDS_STRING) return atol(text(i).c_str());
    return 0;
  }
  std::string text(int i) const {
    const char *s = Acds_get_str_value(h_, i, 0);
    return s ? s : "";
  }
  // A name: an empty value reads as the number 0, which names nothing.
  std::string name(int i) const {
    const int t = Acds_get_type(h_, i);
    if ((t == A_CDS_INT || t == A_CDS_FLOAT) && number(i) == 0) return "";
    return text(i);
  }
  int count() const { return Acds_get_count(h_); }

 private:
  AHandle h_ = 0;
};

class TextReader {
 public:
  TextReader(Reader &r, H_LIBFILE f) : r_(r), file_(f) {}

  // The next record into v; false at the end of the file or on an error
  // (with the failure set), or with the line given back as a comment.
  bool next(Values &v) {
    char line[kLine];
    // Cleared on entry, not on return, so that the comments gathered here are still there while
    // the caller builds a field from the record.
    r_.clear_comment();
    hidden_ = false;
    comments_ = 0;
    for (;;) {
      // Keeps an older error number out of the message. The end of the file fails here as well.
      errno = 0;
      if (!Alib_fgets(line, sizeof line, file_)) {
        r_.fail(19, 1, "Read error on XFD file, error = %d", errno);
        return false;
      }
      size_t n = strlen(line);
      if (n > 0 && line[n - 1] == '\n') {
        line[--n] = '\0';
      } else if (n == sizeof line - 1) {
        // A full buffer with no newline means that the rest of the line is still unread and would
        // come back as a record of its own.
        r_.fail(19, 2, "XFD file line longer than %d characters", kLine - 1);
        return false;
      }
      const char *p = line;
      while (*p == ' ' || *p == '\t') ++p;
      if (!*p || *p == '#') {
        if (*p) {
          r_.add_comment(p);
          // Only the first comment since the last record can hide, and only its first 16
          // characters are compared, so more text may follow. Later comments do not clear the
          // mark.
          hidden_ = hidden_ || (comments_ == 0 && strncasecmp(p, "# ZAKODBC HIDDEN", 16) == 0);
          ++comments_;
        }
        continue;
      }
      const AHandle h = Acds_new(p);
      if (!h) {
        r_.fail(14, 0);
        return false;
      }
      v.reset(h);
      return true;
    }
  }

  // Whether the comment lines before the record just read began with the
  // hidden marker.
  bool hidden() const { return hidden_; }

 private:
  Reader &r_;
  H_LIBFILE file_;
  bool hidden_ = false;
  int comments_ = 0;
};

// "START OCCURS" or "END OCCURS" in any case, with one separating character.
bool marker_text(const std::string &s, const char *word) {
  // The length test comes first, so the second comparison stays inside the string: "START OCCURS"
  // has 5 + 7 characters and OCCURS begins at index 6. The character at index 5 is not compared.
  const size_t n = strlen(word);
  return s.size() == n + 7 && strncasecmp(s.c_str(), word, n) == 0 && strcasecmp(s.c_str() + n + 1, "OCCURS") == 0;
}

// Each key takes one record for its segments, one for the number of columns and one per column
// name. A successful next replaces v, so a record's values must be used before the following one
// is read.
bool read_keys(Reader &r, TextReader &t, Values &v, long count) {
  if (!r.allocate_keys(count)) return false;
  for (int k = 0; k < r.rec->x_n_keys; ++k) {
    XfdKeyDesc &key = r.rec->x_key_desc[k];
    if (!t.next(v)) return false;
    const long segments = v.number(0);
    if (segments < 0 || segments > XFD_MAX_SEGMENTS)
      return r.fail(19, 2, "Key %d has %ld segments, more than %d", k + 1, segments, XFD_MAX_SEGMENTS);
    key.k_n_segments = static_cast<int16_t>(segments);
    key.k_duplicates = v.number(1) != 0;
    for (int s = 0; s < segments; ++s) {
      // Size and offset alternate from value 2 on: segment 0 uses values 2 and 3, segment 1 uses 4
      // and 5.
      key.k_seg_size[s] = static_cast<uint16_t>(v.number(2 + 2 * s));
      key.k_seg_offset[s] = static_cast<uint16_t>(v.number(3 + 2 * s));
    }
    key.k_reserved = -1;
    if (!t.next(v) || !r.allocate_columns(&key, v.number(0))) return false;
    for (int c = 0; c < key.k_n_columns; ++c) {
      if (!t.next(v)) return false;
      Reader::column_name(&key.k_field[c], v.name(0).c_str());
    }
  }
  return true;
}

bool read_conditions(Reader &r, TextReader &t, Values &v) {
  if (!t.next(v) || !r.allocate_conditions(v.number(0))) return false;
  for (int i = 0; i < r.rec->x_n_conditions; ++i) {
    if (!t.next(v)) return false;
    // Each record names its own slot, so the conditions may come in any order; number 1 fills
    // x_condition[0].
    const long number = v.number(0);
    if (number < 1 || number > r.rec->x_n_conditions)
      return r.fail(19, 2, "Condition number %ld outside 1 to %d", number, r.rec->x_n_conditions);
    XfdCondition &c = r.rec->x_condition[number - 1];
    const long type = v.number(1);
    c.c_type = static_cast<int16_t>(type);
    c.c_operand1 = c.c_operand2 = -1;
    switch (type) {
      case XFD_COND_EQ: case XFD_COND_GT: case XFD_COND_GE:
      case XFD_COND_LT: case XFD_COND_LE: case XFD_COND_NE:
        // The value is read with text, because a comparison with 0 must keep "0", which name would
        // turn into an empty string.
        Reader::condition_texts(&c, v.name(2).c_str(), v.text(3).c_str(), v.name(4).c_str());
        break;
      case XFD_COND_OTHER:
        Reader::condition_texts(&c, v.name(2).c_str(), "", v.name(3).c_str());
        break;
      case XFD_COND_AND: case XFD_COND_OR:
        c.c_operand1 = static_cast<int16_t>(v.number(2));
        c.c_operand2 = static_cast<int16_t>(v.number(3));
        Reader::condition_texts(&c, "", "", v.name(4).c_str());
        break;
      default:
        return r.fail(19, 2, "Unknown condition type: %ld", type);
    }
  }
  return true;
}

// Ends when the field table is full, not at the end of the file. One record inside OCCURS can
// build several entries, and an END OCCURS after the last entry is not read, so levels may still
// be open on return.
bool read_fields(Reader &r, TextReader &t, Values &v) {
  const int version = r.rec->x_version;
  while (!r.full()) {
    if (!t.next(v)) return false;
    const long first = v.number(0);
    if (first == kStartOccurs && marker_text(v.text(3), "START")) {
      const std::string sub = version >= 6 ? v.name(4) : "";
      if (sub.size() > 128) return r.fail(19, 2, "OCCURS subtable name longer than 128 characters");
      if (!r.push(v.number(1), v.number(2), sub.c_str(), t.hidden())) return false;
      continue;
    }
    if (first == kEndOccurs && marker_text(v.text(1), "END")) {
      if (!r.pop()) return false;
      continue;
    }
    FieldSpec f;
    f.offset = static_cast<int>(first);
    f.size = static_cast<int>(v.number(1));
    f.type = static_cast<int>(v.number(2));
    f.digits = static_cast<int>(v.number(3));
    f.scale = static_cast<int>(v.number(4));
    f.user_flags = static_cast<int>(v.number(5));
    f.condition = static_cast<int>(v.number(6));
    int at = 7;
    // From version 5 a level precedes the name: level is value 7, name 8, date format 9. Before
    // that the name is value 7 and the date format value 8.
    if (version >= 5) f.level = static_cast<int>(v.number(at++));
    f.name = v.name(at++);
    f.date_format = v.name(at);
    if (!r.add_field(f)) return false;
  }
  return true;
}

}  // namespace

TextResult read_text(Reader &r, H_LIBFILE file) {
  TextReader t(r, file);
  Values v;
  if (!t.next(v)) {
    // An empty file or one that cannot be read as lines: the XML reader
    // gives the verdict.
    return TextResult::kNotText;
  }
  if (strncmp(v.text(0).c_str(), "XFD", 3) != 0) return TextResult::kNotText;
  XfdRecord *rec = r.rec;
  const long version = v.number(1);
  rec->x_version = static_cast<int16_t>(version);
  if (version > 6) {
    r.fail(19, 2, "XFD file '%s' is a later version than %d", rec->x_xfd_name, 6);
    return TextResult::kFailed;
  }
  snprintf(rec->x_select_name, sizeof rec->x_select_name, "%s", v.name(2).c_str());
  snprintf(rec->x_table_name, sizeof rec->x_table_name, "%s", v.name(3).c_str());
  if (version >= 4) {
    rec->x_organization = static_cast<int16_t>(v.number(4));
    if (rec->x_organization == 0) {
      r.fail(19, 2, "XFD file '%s' missing file type", rec->x_xfd_name);
      return TextResult::kFailed;
    }
  }
  // The total with OCCURS, which sizes the table for group items, is stored only from version 5
  // on.
  r.include_groups = version >= 5 && (r.flags & XFD_GROUP_ITEMS);

  if (!t.next(v)) return TextResult::kFailed;
  rec->x_max_rec_size = static_cast<int32_t>(v.number(0));
  rec->x_min_rec_size = static_cast<int32_t>(v.number(1));
  // Saved now because the settings record of version 6 replaces v before the keys are read.
  const long keys = v.number(2);
  if (version >= 6) {
    if (!t.next(v)) return TextResult::kFailed;
    r.conversion(static_cast<int>(v.number(0)), static_cast<int>(v.number(1)), static_cast<int>(v.number(2)),
                 static_cast<int>(v.number(3)), static_cast<int>(v.number(4)), true);
  }
  // For a relative file the declared key count is ignored and no key records are read: the
  // condition count must follow at once.
  if (rec->x_organization == XFD_RELATIVE) {
    rec->x_n_keys = 0;
  } else if (!read_keys(r, t, v, keys)) {
    return TextResult::kFailed;
  }
  if (!read_conditions(r, t, v)) return TextResult::kFailed;

  if (!t.next(v)) return TextResult::kFailed;
  rec->x_n_elementary = static_cast<int32_t>(v.number(0));
  rec->x_n_elementary_occurs = static_cast<int32_t>(v.number(1));
  if (rec->x_n_elementary_occurs == 0) rec->x_n_elementary_occurs = rec->x_n_elementary;
  if (version >= 4) rec->x_n_total = static_cast<int32_t>(v.number(2));
  if (version >= 5) rec->x_n_total_occurs = static_cast<int32_t>(v.number(3));
  if (!r.allocate_fields(r.include_groups ? rec->x_n_total_occurs : rec->x_n_elementary_occurs))
    return TextResult::kFailed;
  if (!read_fields(r, t, v)) return TextResult::kFailed;
  r.bind_conditions();
  return TextResult::kRead;
}

}  // namespace xfd
