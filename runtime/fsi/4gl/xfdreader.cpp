// The reader's shared steps: the record's tables, the conversion settings,
// the OCCURS stack with its expansion and copying, field entries with their
// names, dates and key binding, and the binding of conditions to fields.
#include "runtime/fsi/4gl/xfdreader.h"

#include <ctype.h>
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "kelmo/alloc.h"
#include "kelmo/astring.h"
#include "kelmo/errout.h"
#include "kelmo/statusw.h"
#include "kelmo/stdzname.h"
#include "runtime/convert/convert.h"
#include "runtime/fsi/4gl/a4support.h"
#include "runtime/internal/cvtinfo.h"

namespace xfd {
namespace {

constexpr char kHidden[] = "# ZAKODBC HIDDEN ";

// One buffer serves all readers: fail() hands its address to the status words, so the text
// outlives the Reader that wrote it. The next Reader empties the buffer, so a message has to be
// read before then.
char g_message[Reader::kMessageSize];

void copy_text(char *to, size_t room, const char *from) {
  snprintf(to, room, "%s", from ? from : "");
}

std::string lower(std::string s) {
  for (char &c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

// The support library's name normaliser over a name of any length, keeping
// the case.
std::string normalised(const std::string &name, int flags) {
  std::string buffer = name;
  buffer.push_back('\0');
  stdz_name(buffer.data(), -1, STDZ_IN_PLACE | flags);
  return std::string(buffer.c_str());
}

void free_fields(XfdField *fields, int count) {
  for (int i = 0; fields && i < count; ++i)
    if (fields[i].f_comment) ASTRINGDelete(fields[i].f_comment, __FILE__, __LINE__);
}

AHandle new_comment(const std::string &text) {
  AHandle h = ASTRINGNew("XFD comment", static_cast<unsigned>(text.size() + 1), __FILE__, __LINE__, nullptr);
  if (h) ASTRINGAppend(h, text.c_str(), __FILE__, __LINE__, nullptr);
  return h;
}

}  // namespace

// A constructor cannot return a result, so a failure shows in failed_, and rec stays for the
// destructor to free. The record gets its own copy of the running conversion settings, which
// conversion() can change without touching the runtime's. A limit of 0 or less becomes 30.
Reader::Reader(int f, int m, bool x) : flags(f), max_name(m > 0 ? m : 30), xml(x), message(g_message) {
  message[0] = '\0';
  rec = static_cast<XfdRecord *>(Amalloc(sizeof(XfdRecord), 0, __FILE__, __LINE__, "XFD record", 0));
  if (!rec) {
    fail(14, 0);
    return;
  }
  rec->x_cvt_info = static_cast<CvtInfo *>(Amalloc(sizeof(CvtInfo), 0, __FILE__, __LINE__, "XFD CvtInfo", 0));
  if (!rec->x_cvt_info) {
    fail(14, 0);
    return;
  }
  *rec->x_cvt_info = *cobexec::running_cvt();
  rec->x_organization = XFD_INDEXED;
}

Reader::~Reader() {
  A4XFDFree(rec);
}

// errno is saved first because formatting may change it, and it goes into the second internal
// word. A null format keeps the text already in the buffer, an empty one blanks it. The result is
// false so that a caller can fail and return in one statement; here 14 goes with a failed
// allocation and 19 with bad content.
bool Reader::fail(short file_error, long internal_error, const char *format, ...) {
  const int saved = errno;
  if (format) {
    va_list args;
    va_start(args, format);
    vsnprintf(message, kMessageSize, format, args);
    va_end(args);
  }
  failed_ = true;
  *Astdlib_f_int2_errno() = saved;
  *Astdlib_f_errno() = file_error;
  *Astdlib_f_int_errno() = internal_error;
  *Astdlib_f_errmsg() = message;
  return false;
}

// x_n_keys stays 0 until the table exists, as A4XFDFree() loops up to it. The count has to fit the
// 16-bit member; 0 is valid and makes no table.
bool Reader::allocate_keys(long count) {
  if (count < 0 || count > kMaxCount16) return fail(19, 2);
  rec->x_n_keys = 0;
  if (count == 0) return true;
  rec->x_key_desc = static_cast<XfdKeyDesc *>(
      Amalloc(static_cast<unsigned>(count * sizeof(XfdKeyDesc)), 0, __FILE__, __LINE__, "XFD keys", 0));
  if (!rec->x_key_desc) return fail(14, 0);
  rec->x_n_keys = static_cast<int16_t>(count);
  return true;
}

bool Reader::allocate_columns(XfdKeyDesc *key, long count) {
  if (count < 0 || count > kMaxCount16) return fail(19, 2);
  key->k_n_columns = 0;
  if (count == 0) return true;
  key->k_field = static_cast<XfdKeyColumn *>(
      Amalloc(static_cast<unsigned>(count * sizeof(XfdKeyColumn)), 0, __FILE__, __LINE__, "XFD key columns", 0));
  if (!key->k_field) return fail(14, 0);
  for (long i = 0; i < count; ++i) key->k_field[i].kc_field = -1;
  key->k_n_columns = static_cast<int16_t>(count);
  return true;
}

// Normalised without STDZ_KEEP_CASE, the name comes out in lower case, cust_id for CUST-ID, which
// is the form make_entry() compares with.
void Reader::column_name(XfdKeyColumn *column, const char *name) {
  copy_text(column->kc_name, sizeof column->kc_name, normalised(name ? name : "", 0).c_str());
  ATrace(0, 9, "Adding %s to k_field [%d]", column->kc_name, column->kc_field);
}

bool Reader::allocate_conditions(long count) {
  if (count < 0 || count > kMaxCount16) return fail(19, 2);
  rec->x_n_conditions = 0;
  if (count == 0) return true;
  rec->x_condition = static_cast<XfdCondition *>(
      Amalloc(static_cast<unsigned>(count * sizeof(XfdCondition)), 0, __FILE__, __LINE__, "XFD conditions", 0));
  if (!rec->x_condition) return fail(14, 0);
  for (long i = 0; i < count; ++i) {
    rec->x_condition[i].c_operand1 = rec->x_condition[i].c_operand2 = -1;
    rec->x_condition[i].c_field = -1;
  }
  rec->x_n_conditions = static_cast<int16_t>(count);
  return true;
}

void Reader::condition_texts(XfdCondition *c, const char *variable, const char *value, const char *table) {
  copy_text(c->c_variable, sizeof c->c_variable, normalised(variable ? variable : "", 0).c_str());
  copy_text(c->c_value, sizeof c->c_value, value);
  copy_text(c->c_table_name, sizeof c->c_table_name, table);
}

// Unlike the key and condition counts, x_n_fields counts the entries filled so far and starts at
// 0, while capacity_ holds the declared number.
bool Reader::allocate_fields(long count) {
  if (count < 0 || count > kMaxFieldEntries) return fail(19, 2);
  capacity_ = static_cast<int>(count);
  rec->x_n_fields = 0;
  if (count == 0) return true;
  rec->x_fdesc = static_cast<XfdField *>(
      Amalloc(static_cast<unsigned>(count * sizeof(XfdField)), 0, __FILE__, __LINE__, "XFD fields", 0));
  if (!rec->x_fdesc) {
    capacity_ = 0;
    return fail(14, 0);
  }
  return true;
}

// An offset flag with letters gives 16 and 13, the offset flag alone sets signOffset to 64, and
// without it the values stay as they were, or as reset put them. A period or comma of 0 or less
// keeps the running character. signMap is derived from these settings and so comes last.
void Reader::conversion(int sign_flags, int max_digits, int period, int comma, int encoding, bool reset) {
  CvtInfo *c = rec->x_cvt_info;
  if (reset) {
    c->signOffset = 25;
    c->letterSign = 11;
  }
  c->flags = static_cast<uint16_t>(sign_flags);
  if (sign_flags & CVT_NEG_SIGN_OFFSET) {
    if (sign_flags & CVT_NEG_LETTERS) {
      c->signOffset = 16;
      c->letterSign = 13;
    } else {
      c->signOffset = 64;
    }
  }
  c->workLength = static_cast<int16_t>(max_digits == 18 ? CVT_WORK_18 : CVT_WORK_31);
  if (period > 0) c->decimalPoint = static_cast<uint8_t>(period);
  if (comma > 0) c->grouping = static_cast<uint8_t>(comma);
  c->encoding = encoding;
  c->signMap = AsetupNISDecoder(c);
}

// Comment lines gather here, joined by newlines, until add_field() takes them for the field that
// follows.
void Reader::add_comment(const char *line) {
  if (!keep_comments()) return;
  if (!comment_.empty()) comment_ += '\n';
  comment_ += line;
}

// The level remembers where the group's entries begin, for the copying in pop(). A count of 0 is
// let through: expand() then stores nothing for the group's fields, while with XFD_COPY_OCCURS
// they are stored once.
bool Reader::push(long count, long size, const char *subtable, bool hidden) {
  if (depth_ >= XFD_MAX_OCCURS_DEPTH) return fail(19, 2, "OCCURS nested deeper than %d levels", XFD_MAX_OCCURS_DEPTH);
  if (count < 0 || count > kMaxCount16 || size < 0) return fail(19, 2, "Bad OCCURS count %ld or size %ld", count, size);
  OccursLevel &l = levels_[depth_++];
  l.count = static_cast<int>(count);
  l.size = static_cast<int>(size);
  l.first = rec->x_n_fields;
  copy_text(l.subtable, sizeof l.subtable, subtable);
  l.hidden = hidden;
  return true;
}

// Without XFD_COPY_OCCURS, expand() has already repeated the entries. Otherwise the block stored
// since push() is copied count - 1 times. Inner groups close first, so an inner count of 2 within
// an outer count of 3 turns one entry into 2 and then into 6.
bool Reader::pop() {
  if (depth_ == 0) return fail(19, 2, "END OCCURS without START OCCURS");
  const OccursLevel &l = levels_[--depth_];
  if (!(flags & XFD_COPY_OCCURS) || l.count <= 1) return true;
  const int first = l.first, end = rec->x_n_fields, block = end - first;
  if (block <= 0) return true;
  for (int k = 1; k < l.count; ++k) {
    for (int i = first; i < end; ++i) {
      if (full()) return fail(19, 2, "More field entries than the %d declared", capacity_);
      XfdField &to = rec->x_fdesc[rec->x_n_fields];
      to = rec->x_fdesc[i];
      // The struct copy shares the comment handle, and A4XFDFree() deletes the handle of each
      // counted entry, so a shared one would be deleted twice. The new entry gets its own
      // duplicate once it is counted.
      to.f_comment = 0;
      to.f_offset += k * l.size;
      if (!check_extent(to.f_offset, static_cast<long>(to.f_item.a_size))) return false;
      // depth_ is already lowered and so indexes the level being closed. The stored entry has
      // occurrence 1 there, and copy k gets 1 + k.
      to.f_occurrence[depth_] = static_cast<int16_t>(to.f_occurrence[depth_] + k);
      ++rec->x_n_fields;
      if (rec->x_fdesc[i].f_comment) {
        to.f_comment = ASTRINGDup(rec->x_fdesc[i].f_comment, __FILE__, __LINE__);
        if (!to.f_comment) return fail(14, 0);
      }
    }
  }
  return true;
}

// A field may end exactly at the end of the record: in 60 bytes, offset 52 with size 8 passes and
// offset 53 does not.
bool Reader::check_extent(long offset, long size) {
  if (offset < 0 || size < 0 || offset + size > rec->x_max_rec_size)
    return fail(19, 2, "Field at %ld of %ld bytes lies outside the record of %d bytes", offset, size,
                rec->x_max_rec_size);
  return true;
}

bool Reader::check_record_sizes() {
  if (rec->x_max_rec_size < 0 || rec->x_min_rec_size < 0)
    return fail(19, 2, "XFD file '%s' has a negative record size", rec->x_xfd_name);
  return true;
}

// A skipped group item also drops the gathered comment, which would otherwise go to the next
// field. marker tells that the innermost open group is hidden; it is passed by reference, so the
// first entry made can clear it for the remaining occurrences.
bool Reader::add_field(const FieldSpec &spec) {
  if (spec.condition == XFD_GROUP_CONDITION && !include_groups) {
    comment_.clear();
    return true;
  }
  int16_t counts[XFD_MAX_LEVELS] = {}, numbers[XFD_MAX_LEVELS] = {};
  bool marker = depth_ > 0 && levels_[depth_ - 1].hidden;
  const bool ok = expand(0, spec.offset, "", counts, numbers, spec, normalised(spec.name, STDZ_KEEP_CASE), marker);
  comment_.clear();
  return ok;
}

// Takes one OCCURS level per call and makes the entry once the levels are used up. With an outer
// size of 20, an inner size of 4 and a field at 10, occurrences 2 and 3 give 10 + 20 + 8 = 38 and
// the suffix "_2_3". If the innermost group names a subtable, no level adds a suffix.
bool Reader::expand(int level, long offset, const std::string &suffix, int16_t *counts, int16_t *numbers,
                    const FieldSpec &spec, const std::string &name, bool &marker) {
  if (++recursion_ > kMaxRecursion) {
    recursion_ = 0;
    return fail(19, 2, "%s", "");
  }
  bool ok = true;
  if (!(flags & XFD_COPY_OCCURS) && level < depth_) {
    const OccursLevel &l = levels_[level];
    const bool named = levels_[depth_ - 1].subtable[0] != '\0';
    for (int i = 1; ok && i <= l.count; ++i) {
      counts[level] = static_cast<int16_t>(l.count);
      numbers[level] = static_cast<int16_t>(i);
      const std::string next = named ? suffix : suffix + "_" + std::to_string(i);
      ok = expand(level + 1, offset + static_cast<long>(i - 1) * l.size, next, counts, numbers, spec, name, marker);
    }
  } else {
    // For copying, just the first occurrence is stored, with the number 1 at each open level;
    // pop() adds the others.
    if (flags & XFD_COPY_OCCURS) {
      for (int i = 0; i < depth_; ++i) {
        counts[i] = static_cast<int16_t>(levels_[i].count);
        numbers[i] = 1;
      }
    }
    ok = make_entry(offset, suffix, counts, numbers, spec, name, marker);
  }
  --recursion_;
  return ok;
}

// x_n_fields is raised only after the name, extent and date checks. An entry that fails one of
// them is therefore not counted, and A4XFDFree() does not visit it.
bool Reader::make_entry(long offset, const std::string &suffix, const int16_t *counts, const int16_t *numbers,
                        const FieldSpec &spec, const std::string &name, bool &marker) {
  if (full()) return fail(19, 2, "More field entries than the %d declared", capacity_);
  if (!check_extent(offset, spec.size)) return false;
  std::string composite(static_cast<size_t>(max_name) + name.size() + suffix.size() + 2, '\0');
  if (!A4make_sql_name(composite.data(), name.c_str(), suffix.c_str(), max_name)) {
    // The text form reports the field's failure as a bad dictionary.
    if (xml) return fail(19, 6, "%s", *Astdlib_f_errmsg() ? *Astdlib_f_errmsg() : "");
    return fail(19, 2, "%s", "");
  }
  std::string stored(composite.c_str());
  if (stored.size() > 30) stored.resize(30);
  const a4::NameCase mode = a4::name_case();
  for (char &c : stored) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (mode == a4::kLower) c = static_cast<char>(tolower(u));
    else if (mode == a4::kUpper) c = static_cast<char>(toupper(u));
  }
  const std::string key_name = lower(stored);

  const int index = rec->x_n_fields;
  XfdField &f = rec->x_fdesc[index];
  memset(&f, 0, sizeof f);
  copy_text(f.f_name, sizeof f.f_name, stored.c_str());
  f.f_offset = static_cast<int32_t>(offset);
  f.f_item.a_size = spec.size;
  f.f_item.a_type = static_cast<uint16_t>(spec.type == 30 ? 13 : spec.type == 31 ? 14 : spec.type);
  f.f_item.a_digits = static_cast<uint8_t>(spec.digits);
  f.f_item.a_scale = static_cast<int8_t>(spec.scale);
  f.f_user_type = static_cast<int16_t>(spec.user_flags & 0x0F);
  f.f_condition = static_cast<int16_t>(spec.condition);
  f.f_level = static_cast<int16_t>(spec.level);
  for (int i = 0; i < XFD_MAX_LEVELS; ++i) {
    f.f_occurs[i] = counts[i];
    f.f_occurrence[i] = numbers[i];
  }
  if (f.f_user_type == 1 && spec.date_format.empty() && spec.size == 3 && spec.digits == 8) f.f_item.a_digits = 6;
  if (spec.level == 1 && index > 0) rec->x_flags |= XFD_MULTIPLE_RECORDS;
  if (depth_ > 0) {
    std::string sub = levels_[depth_ - 1].subtable;
    if (sub.size() > 30) sub.resize(30);
    for (char &c : sub) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    copy_text(f.f_subtable, sizeof f.f_subtable, sub.c_str());
  }
  if (f.f_user_type == 1 && !spec.date_format.empty()) {
    const int length = static_cast<int>(spec.date_format.size());
    if (length != f.f_item.a_digits || !A4ValidDateFormat(spec.date_format.c_str()))
      return fail(19, 2, "%d != %d or '%s' is invalid", f.f_item.a_digits, length, spec.date_format.c_str());
  }
  copy_text(f.f_date_format, sizeof f.f_date_format, spec.date_format.c_str());

  // The lowered copy of the name is compared, so keys bind whatever the column case is. If two
  // fields share a name, the later one takes the key column.
  bool key = false;
  for (int k = 0; k < rec->x_n_keys; ++k) {
    XfdKeyDesc &d = rec->x_key_desc[k];
    for (int c = 0; c < d.k_n_columns; ++c) {
      if (key_name == d.k_field[c].kc_name) {
        d.k_field[c].kc_field = static_cast<int16_t>(index);
        key = true;
      }
    }
  }
  // Bit 0x10 of the user flags is dropped for a key field, and bind_conditions() clears it on a
  // field that a condition tests.
  uint8_t bits = static_cast<uint8_t>(depth_ & XFD_FIELD_DEPTH);
  if (key) bits |= XFD_FIELD_KEY;
  if ((spec.user_flags & 0x10) && !key) bits |= XFD_FIELD_USER_10;
  if (spec.user_flags & 0x20) bits |= XFD_FIELD_USER_20;
  if (spec.user_flags & 0x40) bits |= XFD_FIELD_USER_40;
  f.f_flags = bits;
  f.f_column = -1;
  rec->x_n_fields = index + 1;

  if (keep_comments()) {
    std::string text = comment_;
    if (marker) text += kHidden;
    if (!text.empty()) {
      f.f_comment = new_comment(text);
      if (!f.f_comment) return fail(14, 0);
    }
  }
  if (marker && depth_ > 0) levels_[depth_ - 1].hidden = false;
  marker = false;
  return true;
}

// Needs the finished field table, because it searches the stored names; the first match wins. AND
// and OR conditions are passed over and keep the -1 from their allocation.
void Reader::bind_conditions() {
  for (int i = 0; i < rec->x_n_conditions; ++i) {
    XfdCondition &c = rec->x_condition[i];
    if (c.c_type == XFD_COND_AND || c.c_type == XFD_COND_OR) continue;
    c.c_field = -1;
    for (int j = 0; j < rec->x_n_fields; ++j) {
      XfdField &f = rec->x_fdesc[j];
      if (f.f_condition == XFD_GROUP_CONDITION || lower(f.f_name) != c.c_variable) continue;
      c.c_field = static_cast<int16_t>(j);
      f.f_flags &= static_cast<uint8_t>(~XFD_FIELD_USER_10);
      // The value becomes a sign and as many digits as the field has, so "5" for a two-digit field
      // turns into "+05". The size test keeps that text and its ending zero within c_value; for a
      // longer field the text stays as it was read.
      if (a4::numeric_type(f.f_item.a_type) && f.f_item.a_digits + 1 < static_cast<int>(sizeof c.c_value)) {
        char digits[sizeof c.c_value] = "";
        ArgumentDescriptor from{};
        from.a_address = reinterpret_cast<unsigned char *>(c.c_value);
        from.a_size = static_cast<int64_t>(strlen(c.c_value));
        from.a_type = 16;
        ArgumentDescriptor to{};
        to.a_address = reinterpret_cast<unsigned char *>(digits);
        to.a_size = f.f_item.a_digits + 1;
        to.a_type = 4;
        to.a_digits = f.f_item.a_digits;
        to.a_scale = f.f_item.a_scale;
        AconvertData(&to, &from, 1, rec->x_cvt_info);
        digits[to.a_size] = '\0';
        copy_text(c.c_value, sizeof c.c_value, digits);
      }
      break;
    }
  }
}

// Ownership goes to the caller, who frees the record with A4XFDFree(). The destructor then finds a
// null pointer and frees nothing.
XfdRecord *Reader::release() {
  XfdRecord *r = rec;
  rec = nullptr;
  return r;
}

void dump_record(const XfdRecord *r) {
  eprintf("XFD '%s': version %d, select %s, table %s, organisation %d, sizes %d-%d\n",
          r->x_xfd_name ? r->x_xfd_name : "", r->x_version, r->x_select_name, r->x_table_name,
          r->x_organization, r->x_min_rec_size, r->x_max_rec_size);
  for (int k = 0; k < r->x_n_keys; ++k) {
    const XfdKeyDesc &d = r->x_key_desc[k];
    eprintf("  key %d: %d segments, duplicates %d, %d columns\n", k, d.k_n_segments, d.k_duplicates, d.k_n_columns);
  }
  for (int i = 0; i < r->x_n_conditions; ++i) {
    const XfdCondition &c = r->x_condition[i];
    // Conditions are printed from 1, the number by which A4TestCOBOLCond() knows them; keys and
    // fields are printed by their index from 0.
    eprintf("  condition %d: type %d %s '%s' field %d\n", i + 1, c.c_type, c.c_variable, c.c_value, c.c_field);
  }
  for (int i = 0; i < r->x_n_fields; ++i) {
    const XfdField &f = r->x_fdesc[i];
    eprintf("  field %d: %s at %d size %ld type %d digits %d scale %d flags 0x%02x\n", i, f.f_name, f.f_offset,
            static_cast<long>(f.f_item.a_size), f.f_item.a_type, f.f_item.a_digits, f.f_item.a_scale, f.f_flags);
  }
}

}  // namespace xfd

// Also takes a record that a failed parse left half built: the loops test the table's pointer and
// run up to a count that is raised once the table or entry exists. What a table points to is freed
// before the table itself.
extern "C" COBEXEC_API void A4XFDFree(XfdRecord *rec) {
  if (!rec) return;
  Afree(rec->x_cvt_info, __FILE__, __LINE__, nullptr);
  for (int k = 0; rec->x_key_desc && k < rec->x_n_keys; ++k) Afree(rec->x_key_desc[k].k_field, __FILE__, __LINE__, nullptr);
  Afree(rec->x_key_desc, __FILE__, __LINE__, nullptr);
  Afree(rec->x_condition, __FILE__, __LINE__, nullptr);
  xfd::free_fields(rec->x_fdesc, rec->x_n_fields);
  Afree(rec->x_fdesc, __FILE__, __LINE__, nullptr);
  Afree(rec->x_xfd_name, __FILE__, __LINE__, nullptr);
  Afree(rec->x_cobol_trigger, __FILE__, __LINE__, nullptr);
  Afree(rec, __FILE__, __LINE__, nullptr);
}
