// Validity tests of a field's data against its type (low values, spaces and
// high values where the type holds digits), and the signed digit-string
// comparison offered to the file systems.
#include "runtime/fsi/4gl/a4support.h"

namespace {

// The codes of the quick test that a type cannot hold. Types above 22 hold
// any byte, like the alphanumeric ones.
int rejected(int type) {
  if (type >= 1 && type <= 5) return A4_DATA_LOW_VALUES | A4_DATA_SPACES | A4_DATA_HIGH_VALUES;
  if (type == 6 || type == 7) return A4_DATA_SPACES | A4_DATA_HIGH_VALUES;
  if (type >= 8 && type <= 10) return A4_DATA_HIGH_VALUES;
  return 0;
}

int quick_test(int type, const unsigned char *data) {
  const int code = data[0] == ' ' ? A4_DATA_SPACES : data[0] == 255 ? A4_DATA_HIGH_VALUES
                   : data[0] == 0 ? A4_DATA_LOW_VALUES : A4_DATA_VALID;
  return (rejected(type) & code) ? code : A4_DATA_VALID;
}

int display_digits(const unsigned char *data, int from, int to) {
  for (int i = from; i < to; ++i) {
    if (data[i] >= '0' && data[i] <= '9') continue;
    if (data[i] == ' ') return A4_DATA_SPACES;
    return data[i] < '0' ? A4_DATA_LOW_VALUES : A4_DATA_HIGH_VALUES;
  }
  return A4_DATA_VALID;
}

int full_test(int type, const unsigned char *data, int size) {
  switch (type) {
    case 1: return display_digits(data, 0, size);
    case 2: case 3: return display_digits(data, 0, size - 1);
    case 4: case 5: return display_digits(data, 1, size);
    case 6: case 7:
      if (size <= 1) return A4_DATA_VALID;
      for (int i = 0; i < size - 1; ++i) {
        if (data[i] <= 9) continue;
        return data[i] <= 32 ? A4_DATA_SPACES : A4_DATA_HIGH_VALUES;
      }
      return A4_DATA_VALID;
    case 8: case 9: case 10:
      for (int i = 0; i < size; ++i) {
        const bool high_ok = (data[i] >> 4) <= 9;
        const bool low_ok = i == size - 1 || (data[i] & 0x0F) <= 9;
        if (high_ok && low_ok) continue;
        return data[i] >= 240 ? A4_DATA_HIGH_VALUES : A4_DATA_SPACES;
      }
      return A4_DATA_VALID;
    default:
      return A4_DATA_VALID;
  }
}

}  // namespace

extern "C" {

COBEXEC_API int A4TestDatap(const XfdField *field, const char *data) {
  if (!field || !data || field->f_item.a_size <= 0) return A4_DATA_VALID;
  const auto *p = reinterpret_cast<const unsigned char *>(data);
  const int type = field->f_item.a_type;
  if (!a4::full_data_test) return quick_test(type, p);
  return full_test(type, p, static_cast<int>(field->f_item.a_size));
}

COBEXEC_API int A4TestData(const XfdField *field, const char *record) {
  if (!field || !record) return A4_DATA_VALID;
  return A4TestDatap(field, record + field->f_offset);
}

COBEXEC_API int A4Compare(const char *a, const char *b, int length) {
  if (!a || !b || length <= 0) return 0;
  return a4::compare_digits(a, b, length);
}

}  // extern "C"
