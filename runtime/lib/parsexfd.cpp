// C$PARSEXFD: an XFD data dictionary read with the runtime's reader and
// handed to the COBOL program through fixed layouts (header, key, condition
// and field areas), its conditions evaluated against a record.
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <set>
#include <string>

#include "cobexec/fsi.h"
#include "cobexec/xfd.h"
#include "kelmo/config.h"
#include "kelmo/statusw.h"
#include "runtime/internal/cvtinfo.h"
#include "runtime/internal/libcall.h"
#include "runtime/lib/directio.h"

namespace {

// The dictionaries operation 0 handed out and operation 9 has not freed:
// any other address is refused before it is used.
std::set<XfdRecord *> &live() {
  static std::set<XfdRecord *> s;
  return s;
}

template <typename T>
void put(unsigned char *area, int at, T value) {
  memcpy(area + at, &value, sizeof value);
}

void put_text(unsigned char *area, int at, int width, const char *text) {
  const size_t n = strnlen(text, static_cast<size_t>(width));
  memset(area + at, ' ', static_cast<size_t>(width));
  memcpy(area + at, text, n);
}

unsigned char *area_of(const char *name, ArgumentDescriptor *a, int64_t at_least) {
  if (!a->a_address || a->a_size < at_least) Abad_param(name);
  return a->a_address;
}

void *pointer_param(const char *name, ArgumentDescriptor *a) {
  void *p = nullptr;
  if (!a->a_address || a->a_size < static_cast<int64_t>(sizeof p)) Abad_param(name);
  memcpy(&p, a->a_address, sizeof p);
  return p;
}

XfdRecord *dictionary_param(const char *name, ArgumentDescriptor *a) {
  auto *x = static_cast<XfdRecord *>(pointer_param(name, a));
  if (!x || !live().count(x)) Abad_param(name);
  return x;
}

// The parse of operation 0: a final ".xfd" goes, and a directory part
// becomes XFD_PREFIX while the base name is read.
XfdRecord *parse(std::string xfd_name, int flags) {
  if (xfd_name.size() >= 4 && strcasecmp(xfd_name.c_str() + xfd_name.size() - 4, ".xfd") == 0)
    xfd_name.resize(xfd_name.size() - 4);
  const size_t slash = xfd_name.rfind('/');
  if (slash == std::string::npos) return A4ParseXFD(xfd_name.c_str(), flags, 30);
  const std::string directory = slash == 0 ? "/" : xfd_name.substr(0, slash);
  const std::string base = xfd_name.substr(slash + 1);
  const bool had = ACIsValueSet("XFD_PREFIX", 0);
  std::string previous;
  if (had) {
    const char *v = ACGetValueRaw("XFD_PREFIX", 0);
    previous = v ? v : "";
  }
  ACSetValueRaw("XFD_PREFIX", 0, directory.c_str());
  XfdRecord *x = A4ParseXFD(base.c_str(), flags, 30);
  // A null text unsets the value and keeps the variable's definition.
  ACSetValueRaw("XFD_PREFIX", 0, had ? previous.c_str() : nullptr);
  return x;
}

void fill_header(const XfdRecord *x, ArgumentDescriptor *a, const char *name) {
  unsigned char *h = area_of(name, a, 77);
  h[0] = static_cast<unsigned char>(x->x_version);
  put_text(h, 1, 30, x->x_select_name);
  put_text(h, 31, 30, x->x_table_name);
  h[61] = static_cast<unsigned char>(x->x_organization);
  put<int32_t>(h, 62, x->x_max_rec_size);
  put<int32_t>(h, 66, x->x_min_rec_size);
  h[70] = static_cast<unsigned char>(x->x_n_keys);
  put<int16_t>(h, 71, x->x_n_conditions);
  put<int32_t>(h, 73, x->x_n_fields);
  // The dictionary record keeps no further identification text, so bytes
  // 77 to 176 stay as they are.
  if (a->a_size > 184 && x->x_cvt_info) {
    const CvtInfo *c = x->x_cvt_info;
    put<uint16_t>(h, 177, c->flags);
    put<int16_t>(h, 179, c->workLength);
    h[181] = c->decimalPoint;
    h[182] = c->grouping;
    put<int16_t>(h, 183, static_cast<int16_t>(c->encoding));
  }
}

struct FileKey {
  unsigned segments = 0;
  unsigned size[XFD_MAX_SEGMENTS] = {};
  unsigned offset[XFD_MAX_SEGMENTS] = {};
};

// A key text of the file layer: a four-character head, then fifteen
// characters per segment.
bool read_key(const char *text, FileKey *k) {
  unsigned duplicates = 0;
  if (sscanf(text, "%u,%u", &k->segments, &duplicates) != 2 || k->segments > XFD_MAX_SEGMENTS) return false;
  const size_t n = strlen(text);
  for (unsigned i = 0; i < k->segments; ++i) {
    const size_t at = 4 + 15 * i;
    if (at >= n) return false;
    char seg[16] = {};
    memcpy(seg, text + at, n - at < 15 ? n - at : 15);
    if (sscanf(seg, ",%u,%u", &k->size[i], &k->offset[i]) != 2) return false;
  }
  return true;
}

bool same_key(const XfdKeyDesc &d, const FileKey &f) {
  if (d.k_n_segments < 0 || static_cast<unsigned>(d.k_n_segments) != f.segments) return false;
  for (unsigned i = 0; i < f.segments; ++i)
    if (d.k_seg_size[i] != f.size[i] || d.k_seg_offset[i] != f.offset[i]) return false;
  return true;
}

// An indexed data file must have the dictionary's sizes and every one of its
// keys; a file that does not open says nothing against the dictionary.
bool file_matches(const XfdRecord *x, const char *data_file) {
  void *f = i_open(data_file, 0, "");
  if (!f) return true;
  char text[4096] = {};
  int mx = 0, mn = 0, keys = 0;
  bool ok = i_info(f, -1, text) && sscanf(text, "%d,%d,%d", &mx, &mn, &keys) == 3 && mx == x->x_max_rec_size &&
            mn == x->x_min_rec_size && keys == x->x_n_keys && keys >= 0 && keys <= 255;
  FileKey file_keys[256];
  for (int j = 0; ok && j < keys; ++j) {
    memset(text, 0, sizeof text);
    ok = i_info(f, j, text) && read_key(text, &file_keys[j]);
  }
  for (int k = 0; ok && k < x->x_n_keys; ++k) {
    bool found = false;
    for (int j = 0; !found && j < keys; ++j) found = same_key(x->x_key_desc[k], file_keys[j]);
    ok = found;
  }
  i_close(f);
  return ok;
}

long parse_operation(const char *name, int argc, ArgumentDescriptor *args) {
  if (argc < 4) Abad_param(name);
  char buffer[1025];
  c_filename_param(name, &args[1], buffer, sizeof buffer);
  const std::string xfd_name = buffer;
  c_filename_param(name, &args[2], buffer, sizeof buffer);
  const std::string data_file = buffer;
  int flags = 0;
  ArgumentDescriptor *header = &args[3];
  if (argc >= 5) {
    flags = static_cast<int>(Ac_int_param(name, &args[3]));
    header = &args[4];
  }
  area_of(name, header, 77);
  XfdRecord *x = parse(xfd_name, flags);
  if (!x) return 0;
  live().insert(x);
  fill_header(x, header, name);
  if (x->x_organization == XFD_INDEXED && !data_file.empty() && !file_matches(x, data_file.c_str())) {
    live().erase(x);
    A4XFDFree(x);
    *Astdlib_f_errno() = 13;
    return 0;
  }
  return static_cast<long>(reinterpret_cast<intptr_t>(x));
}

void fill_key(const XfdKeyDesc &k, unsigned char *a, int64_t size) {
  a[0] = static_cast<unsigned char>(k.k_n_segments);
  a[1] = k.k_duplicates;
  for (int i = 0; i < k.k_n_segments && i < XFD_MAX_SEGMENTS; ++i) {
    a[2 + 5 * i] = static_cast<unsigned char>(k.k_seg_size[i]);
    put<int32_t>(a, 3 + 5 * i, k.k_seg_offset[i]);
  }
  a[82] = static_cast<unsigned char>(k.k_n_columns);
  for (int j = 0; j < k.k_n_columns && k.k_field; ++j) {
    if (84 + 2 * j > size - 2) break;
    put<int16_t>(a, 83 + 2 * j, k.k_field[j].kc_field);
  }
}

void fill_condition(const XfdCondition &c, unsigned char *a) {
  a[0] = static_cast<unsigned char>(c.c_type);
  a[1] = (c.c_result & 1) ? 'Y' : 'N';
  if (c.c_type == XFD_COND_AND || c.c_type == XFD_COND_OR) {
    put<int16_t>(a, 2, c.c_operand1);
    put<int16_t>(a, 4, c.c_operand2);
  } else {
    put<int16_t>(a, 2, c.c_field);
    put_text(a, 4, 30, c.c_variable);
    if (c.c_type != XFD_COND_OTHER) put_text(a, 34, 50, c.c_value);
  }
  put_text(a, 84, 30, c.c_table_name);
}

void fill_field(const XfdField &f, unsigned char *a) {
  put<int32_t>(a, 0, f.f_offset);
  put<uint32_t>(a, 4, static_cast<uint32_t>(f.f_item.a_size));
  a[8] = static_cast<unsigned char>(f.f_item.a_type);
  a[9] = f.f_item.a_digits;
  put<int16_t>(a, 10, f.f_item.a_scale);
  put<int16_t>(a, 12, f.f_user_type);
  put<int16_t>(a, 14, f.f_condition);
  a[16] = static_cast<unsigned char>(f.f_level);
  put_text(a, 17, 30, f.f_name);
  put_text(a, 47, 30, f.f_date_format);
  const int depth = f.f_flags & XFD_FIELD_DEPTH;
  a[77] = static_cast<unsigned char>(depth);
  // The dictionary record keeps each level's count; the size of an
  // occurrence is not kept, so its two bytes stay zero.
  for (int i = 0; i < depth; ++i) put<int16_t>(a, 78 + 4 * i, f.f_occurs[i]);
  for (int i = 0; i < 4; ++i) a[142 + i] = (f.f_flags >> (4 + i)) & 1 ? 'Y' : 'N';
}

}  // namespace

int c_parsexfd(const char *name, int argc, ArgumentDescriptor *args, int) {
  if (argc < 1) Abad_param(name);
  const long op = Ac_int_param(name, &args[0]);
  switch (op) {
    case 0: *Astdlib_return_code() = parse_operation(name, argc, args); return 0;
    case 1:
    case 2:
    case 3: {
      if (argc < 4) Abad_param(name);
      XfdRecord *x = dictionary_param(name, &args[1]);
      const long n = Ac_int_param(name, &args[2]);
      ArgumentDescriptor *area = &args[3];
      if (!area->a_address || area->a_size < 0) Abad_param(name);
      memset(area->a_address, 0, static_cast<size_t>(area->a_size));
      const long count = op == 1 ? x->x_n_keys : op == 2 ? x->x_n_conditions : x->x_n_fields;
      if (n < 0 || n >= count) {
        *Astdlib_return_code() = 0;
        return 0;
      }
      if (op == 1) fill_key(x->x_key_desc[n], area_of(name, area, 115), area->a_size);
      else if (op == 2) fill_condition(x->x_condition[n], area_of(name, area, 114));
      else fill_field(x->x_fdesc[n], area_of(name, area, 146));
      *Astdlib_return_code() = 1;
      return 0;
    }
    case 4: {
      if (argc < 3) Abad_param(name);
      XfdRecord *x = dictionary_param(name, &args[1]);
      const char *record = static_cast<const char *>(pointer_param(name, &args[2]));
      if (!record) Abad_param(name);
      for (int i = 1; i <= x->x_n_conditions; ++i) {
        const int holds = A4TestCOBOLCond(x, i, record) ? 1 : 0;
        XfdCondition &c = x->x_condition[i - 1];
        c.c_result = static_cast<uint8_t>((c.c_result & ~1u) | static_cast<unsigned>(holds));
      }
      return 0;
    }
    case 9: {
      if (argc < 2) Abad_param(name);
      XfdRecord *x = dictionary_param(name, &args[1]);
      live().erase(x);
      A4XFDFree(x);
      return 0;
    }
    default: Abad_param(name);
  }
}
