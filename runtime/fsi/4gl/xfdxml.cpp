// The XML form of XFD dictionaries: the elements under xfd:xfdfile, read in
// the order identification, keys, conditions, fields whatever their order in
// the document, so that keys exist when fields bind to them.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "kelmo/alloc.h"
#include "kelmo/encoding.h"
#include "kelmo/errout.h"
#include "kelmo/filename.h"
#include "kelmo/ldesc.h"
#include "runtime/internal/cvtinfo.h"
#include "runtime/fsi/4gl/xfdreader.h"
#include "zxml/axml.h"

namespace xfd {
namespace {

// Trimmed values, blank text skipped, names and values in Latin-1.
constexpr int32_t kOptions = 95;

bool named(AxmlHandle e, const char *name) {
  const char *n = AxmlElem_name(e);
  return n && strcmp(n, name) == 0;
}

// The attribute's value, or null.
const char *attribute(AxmlHandle e, const char *name) {
  const int32_t n = AxmlElem_attribute_count(e);
  for (int32_t i = 0; i < n; ++i) {
    const char *a = AxmlElem_attribute_name(e, i);
    if (a && strcmp(a, name) == 0) return AxmlElem_attribute_value(e, i);
  }
  return nullptr;
}

// The absent value stands in only for a missing attribute; one that is present but not a number
// gives 0.
long number_attribute(AxmlHandle e, const char *name, long absent = -1) {
  const char *v = attribute(e, name);
  return v ? strtol(v, nullptr, 10) : absent;
}

std::string value(AxmlHandle e) {
  const char *v = AxmlElem_value(e, nullptr);
  return v ? v : "";
}

long number_value(AxmlHandle e) { return strtol(value(e).c_str(), nullptr, 10); }

// Visits the children in document order and stops at the first false from f. A parent without
// children gives true. Callers use false for a failure, so f returns true for the elements it
// skips.
template <typename F>
bool each_child(AxmlHandle parent, F f) {
  for (AxmlHandle c = AxmlElem_first_child(parent); c; c = AxmlElem_next_sibling(c))
    if (!f(c)) return false;
  return true;
}

// A content error that no step reported: the dictionary is bad.
bool content_error(Reader &r, const char *why) { return r.fail(19, 2, "%s", why); }

// Always returns true: unknown elements are passed over, and an unknown organization name leaves
// the indexed default. x_n_keys is only stored here; read_document sizes the key table from it.
bool read_identification(Reader &r, AxmlHandle e) {
  XfdRecord *rec = r.rec;
  rec->x_organization = XFD_INDEXED;
  rec->x_version = static_cast<int16_t>(number_attribute(e, "xfd:version", 0));
  CvtInfo *cvt = rec->x_cvt_info;
  // Starting values that mean not given. An empty period or comma element also counts as not
  // given, since v[0] of an empty string is 0.
  int sign = -1, digits = -1, period = 0, comma = 0, encoding = -2;
  each_child(e, [&](AxmlHandle c) {
    const std::string v = value(c);
    if (named(c, "xfd:select-name")) snprintf(rec->x_select_name, sizeof rec->x_select_name, "%s", v.c_str());
    else if (named(c, "xfd:table-name")) snprintf(rec->x_table_name, sizeof rec->x_table_name, "%s", v.c_str());
    else if (named(c, "xfd:file-organization")) {
      if (v == "Indexed") rec->x_organization = XFD_INDEXED;
      else if (v == "Relative") rec->x_organization = XFD_RELATIVE;
      else if (v == "Sequential") rec->x_organization = XFD_SEQUENTIAL;
    } else if (named(c, "xfd:cobol-trigger")) {
      // Frees the text of an earlier element before the new copy takes its place.
      Afree(rec->x_cobol_trigger, __FILE__, __LINE__, nullptr);
      rec->x_cobol_trigger = ASTRDUP(v.c_str(), __FILE__, __LINE__);
    } else if (named(c, "xfd:maximum-record-size")) rec->x_max_rec_size = static_cast<int32_t>(number_value(c));
    else if (named(c, "xfd:minimum-record-size")) rec->x_min_rec_size = static_cast<int32_t>(number_value(c));
    else if (named(c, "xfd:number-of-keys")) rec->x_n_keys = static_cast<int16_t>(number_value(c));
    else if (named(c, "xfd:sign-compatibility")) sign = static_cast<int>(number_value(c));
    else if (named(c, "xfd:maximum-numeric-digits")) digits = static_cast<int>(number_value(c));
    else if (named(c, "xfd:period-character")) period = static_cast<unsigned char>(v[0]);
    else if (named(c, "xfd:comma-character")) comma = static_cast<unsigned char>(v[0]);
    else if (named(c, "xfd:alphabet")) encoding = Aencoding_name_to_type(v.c_str());
    return true;
  });
  // Called only when the document gives at least one setting. Missing sign, digits and encoding
  // come from the record's current settings: with only a sign value and a workLength of 40, digits
  // becomes 18; from 41 on it becomes 31. A missing period or comma goes in as 0.
  if (sign >= 0 || digits >= 0 || period || comma || encoding != -2)
    r.conversion(sign >= 0 ? sign : cvt->flags, digits >= 0 ? digits : (cvt->workLength < 41 ? 18 : 31), period,
                 comma, encoding != -2 ? encoding : cvt->encoding, false);
  return true;
}

bool read_key(Reader &r, AxmlHandle e, int slot) {
  XfdKeyDesc &key = r.rec->x_key_desc[slot];
  const long segments = number_attribute(e, "xfd:segment-count", 0);
  if (segments < 0 || segments > XFD_MAX_SEGMENTS)
    return r.fail(19, 2, "Key %d has %ld segments, more than %d", slot + 1, segments, XFD_MAX_SEGMENTS);
  key.k_n_segments = static_cast<int16_t>(segments);
  const char *dup = attribute(e, "xfd:duplicates-allowed");
  // Exactly "true" allows duplicates; a missing attribute or another spelling does not.
  key.k_duplicates = dup && strcmp(dup, "true") == 0;
  return each_child(e, [&](AxmlHandle c) {
    if (named(c, "xfd:segments")) {
      int n = 0;
      if (!each_child(c, [&](AxmlHandle s) {
            if (!named(s, "xfd:segment")) return true;
            // Stops before a surplus segment is written. Too few segments show up as n != segments
            // after the walk, and both cases give the same message: with 2 declared, 1 or 3
            // elements fail.
            if (n >= segments) return false;
            key.k_seg_size[n] = static_cast<uint16_t>(number_attribute(s, "xfd:segment-size", 0));
            key.k_seg_offset[n] = static_cast<uint16_t>(number_attribute(s, "xfd:segment-offset", 0));
            ++n;
            return true;
          }) || n != segments)
        return content_error(r, "Segment count mismatch");
    } else if (named(c, "xfd:key-columns")) {
      if (!r.allocate_columns(&key, number_attribute(c, "xfd:key-column-count", 0))) return false;
      int n = 0;
      return each_child(c, [&](AxmlHandle k) {
        if (!named(k, "xfd:key-column")) return true;
        if (n >= key.k_n_columns)
          return r.fail(19, 2, "More key columns than the %d declared", key.k_n_columns);
        const char *name = attribute(k, "xfd:key-column-name");
        Reader::column_name(&key.k_field[n++], name ? name : "");
        return true;
      });
    }
    return true;
  });
}

bool read_keys(Reader &r, AxmlHandle e) {
  return each_child(e, [&](AxmlHandle k) {
    if (!named(k, "xfd:key")) return true;
    // The slot is the element's position among its siblings, not a count of the keys read, and is
    // checked before it indexes x_key_desc.
    const int slot = AxmlElem_sibling_position(k);
    if (slot < 0 || slot >= r.rec->x_n_keys)
      return r.fail(19, 2, "More xfd:key elements than the %d declared", r.rec->x_n_keys);
    return read_key(r, k, slot);
  });
}

// The result is stored as c_type, so the order of the names is the mapping: "eq" gives 1, "and" 2,
// "or" 9. Moving a name would change the stored types. 0 means no match, and case counts.
int comparison(const std::string &s) {
  static const char *const kNames[] = {"eq", "and", "other", "gt", "ge", "lt", "le", "ne", "or"};
  for (int i = 0; i < 9; ++i)
    if (s == kNames[i]) return i + 1;
  return 0;
}

bool read_conditions(Reader &r, AxmlHandle e) {
  if (!r.allocate_conditions(number_attribute(e, "xfd:condition-count", 0))) return false;
  return each_child(e, [&](AxmlHandle c) {
    if (!named(c, "xfd:condition")) return true;
    const long number = number_attribute(c, "xfd:condition-number", 0);
    // Unlike in the text form, a number out of range skips the condition without failing. Number 1
    // fills x_condition[0].
    if (number < 1 || number > r.rec->x_n_conditions) return true;
    XfdCondition &cond = r.rec->x_condition[number - 1];
    std::string variable, text, table;
    bool ok = true;
    // This walk only collects: the parts may come in any order, and a bad comparison is remembered
    // in ok and reported afterwards, so the result of each_child is not needed.
    each_child(c, [&](AxmlHandle p) {
      if (named(p, "xfd:condition-comparison")) {
        cond.c_type = static_cast<int16_t>(comparison(value(p)));
        if (!cond.c_type) ok = false;
      } else if (named(p, "xfd:condition-variable")) variable = value(p);
      else if (named(p, "xfd:condition-value")) {
        text = value(p);
        // Takes off one pair of quotes; the length test keeps a lone quote from counting as both.
        // The cut to 50 follows, so the quotes use up none of it: 52 characters with quotes keep
        // all 50 inside.
        if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
        if (text.size() > 50) text.resize(50);
      } else if (named(p, "xfd:condition-tablename")) table = value(p);
      else if (named(p, "xfd:condition-and-1")) cond.c_operand1 = static_cast<int16_t>(number_value(p));
      else if (named(p, "xfd:condition-and-2")) cond.c_operand2 = static_cast<int16_t>(number_value(p));
      return true;
    });
    if (!ok) return content_error(r, "Unknown condition comparison");
    Reader::condition_texts(&cond, variable.c_str(), text.c_str(), table.c_str());
    return true;
  });
}

// OCCURS groups are nested elements here, so the recursion follows the reader's level stack: push,
// the group's fields, then pop. A failure inside a group skips the pop, and the whole read ends.
bool read_field_list(Reader &r, AxmlHandle parent) {
  return each_child(parent, [&](AxmlHandle f) {
    if (named(f, "xfd:field-occurs")) {
      if (!r.push(number_attribute(f, "xfd:occurs-count"), number_attribute(f, "xfd:occurs-size"), "", false))
        return false;
      return read_field_list(r, f) && r.pop();
    }
    if (!named(f, "xfd:field")) return true;
    // Each missing number becomes -1 and replaces the 0 that FieldSpec starts with; a missing name
    // or date format becomes an empty string.
    FieldSpec s;
    s.offset = static_cast<int>(number_attribute(f, "xfd:field-offset"));
    s.size = static_cast<int>(number_attribute(f, "xfd:field-bytes"));
    s.type = static_cast<int>(number_attribute(f, "xfd:field-type"));
    s.digits = static_cast<int>(number_attribute(f, "xfd:field-length"));
    s.scale = static_cast<int>(number_attribute(f, "xfd:field-scale"));
    s.user_flags = static_cast<int>(number_attribute(f, "xfd:field-user-flags"));
    s.condition = static_cast<int>(number_attribute(f, "xfd:field-condition"));
    s.level = static_cast<int>(number_attribute(f, "xfd:field-level"));
    const char *name = attribute(f, "xfd:field-name");
    const char *date = attribute(f, "xfd:field-date-format");
    s.name = name ? name : "";
    s.date_format = date ? date : "";
    return r.add_field(s);
  });
}

bool read_fields(Reader &r, AxmlHandle e) {
  XfdRecord *rec = r.rec;
  rec->x_n_elementary = static_cast<int32_t>(number_attribute(e, "xfd:elementary-items", 0));
  rec->x_n_elementary_occurs = static_cast<int32_t>(number_attribute(e, "xfd:elementary-items-with-occurs", 0));
  rec->x_n_total = static_cast<int32_t>(number_attribute(e, "xfd:total-items", 0));
  rec->x_n_total_occurs = static_cast<int32_t>(number_attribute(e, "xfd:total-items-with-occurs", 0));
  // When the count with OCCURS is 0 the plain count is used: 10 and 0 give 10. For group items the
  // total with OCCURS replaces either and has no fallback: if it is missing it is 0, and the read
  // fails.
  long count = rec->x_n_elementary_occurs ? rec->x_n_elementary_occurs : rec->x_n_elementary;
  if (r.include_groups) count = rec->x_n_total_occurs;
  if (count == 0) return content_error(r, "No field count");
  return r.allocate_fields(count) && read_field_list(r, e);
}

bool read_document(Reader &r, AxmlHandle top) {
  if (!named(top, "xfd:xfdfile")) return content_error(r, "Not an XFD document");
  static const char *const kOrder[] = {"xfd:identification", "xfd:keys", "xfd:conditions", "xfd:fields"};
  // Walks the children once per section, which gives the fixed order. A missing section passes the
  // loop without error, and only the first element of each name is read.
  for (const char *section : kOrder) {
    bool seen = false;
    const bool ok = each_child(top, [&](AxmlHandle c) {
      if (!named(c, section) || seen) return true;
      seen = true;
      // Comparing pointers is enough because section is itself taken from kOrder.
      if (section == kOrder[0]) {
        if (!read_identification(r, c)) return false;
        // The key table has the declared size; relative files have none.
        const int16_t keys = r.rec->x_organization == XFD_RELATIVE ? 0 : r.rec->x_n_keys;
        return r.allocate_keys(keys);
      }
      // A relative file has no keys, whatever the document holds.
      if (section == kOrder[1]) return r.rec->x_organization == XFD_RELATIVE || read_keys(r, c);
      if (section == kOrder[2]) return read_conditions(r, c);
      return read_fields(r, c);
    });
    if (!ok) return false;
  }
  // Catches a document without xfd:fields, which the loop lets through.
  if (!r.rec->x_fdesc) return content_error(r, "No field count");
  r.bind_conditions();
  return true;
}

// Parses path; for a name that only the runtime's file layer can open, a
// local copy made through it.
AxmlHandle parse(const char *path) {
  AxmlHandle d = AxmlParser_new(path, kOptions, 0);
  if (d) return d;
  unsigned char info[OS_FILEINFO_SIZE];
  if (os_fileinfo(path, info)) return 0;
  char temp[1024];
  if (!Atemp_filename(nullptr, "XFD", ".tmp", temp, sizeof temp)) return 0;
  bool copied = false;
  if (H_LIBFILE in = Alib_open(path, 0, 0)) {
    if (FILE *out = fopen(temp, "wb")) {
      char buffer[1024];
      int n;
      // Set only when both files are open. A short write clears it, and so does a failing fclose,
      // where buffered data may first reach the disk.
      copied = true;
      while ((n = Alib_read(in, buffer, sizeof buffer)) > 0)
        if (fwrite(buffer, 1, static_cast<size_t>(n), out) != static_cast<size_t>(n)) copied = false;
      if (fclose(out) != 0) copied = false;
    }
    Alib_close(in);
  }
  if (copied) d = AxmlParser_new(temp, kOptions, 0);
  // Reached whether or not the copy or its parsing succeeded, so that the temporary file does not
  // stay behind.
  remove(temp);
  return d;
}

}  // namespace

bool read_xml(Reader &r, const char *path) {
  // Set before the document is read because read_fields chooses the table size by it. Unlike in
  // the text form, the version is not consulted.
  r.include_groups = (r.flags & XFD_GROUP_ITEMS) != 0;
  const AxmlHandle d = parse(path);
  if (!d) {
    ATrace(0, 1, "Failed to parse XML file");
    return content_error(r, AxmlParser_error(0, nullptr));
  }
  if (f_trace > 10) AxmlParser_dump(d);
  const bool ok = read_document(r, AxmlParser_top_element(d));
  AxmlParser_release(d);
  if (!ok) ATrace(0, 1, "Failed to parse XML file");
  return ok;
}

}  // namespace xfd
