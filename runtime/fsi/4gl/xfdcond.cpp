// Record-type conditions of a dictionary tested against a record: the
// comparisons of a field with its value, AND, OR and OTHER. Each test keeps
// its outcome in bit 0 of the condition's result byte, which AND and OTHER
// read for conditions that come before them.
#include <string.h>

#include "runtime/convert/convert.h"
#include "runtime/fsi/4gl/a4support.h"

namespace a4 {

int compare_digits(const char *a, const char *b, int length) {
  const bool na = a[0] == '-', nb = b[0] == '-';
  if (na != nb) return na ? -1 : 1;
  const int c = length > 1 ? memcmp(a + 1, b + 1, static_cast<size_t>(length - 1)) : 0;
  const int order = c < 0 ? -1 : c > 0 ? 1 : 0;
  return na ? -order : order;
}

}  // namespace a4

namespace {

// -1, 0 or 1: the field's data in the record against the condition's value.
int compare_field(const XfdRecord *xfd, const XfdField &f, const XfdCondition &c, const char *record) {
  const unsigned char *data = reinterpret_cast<const unsigned char *>(record) + f.f_offset;
  if (a4::numeric_type(f.f_item.a_type) && f.f_item.a_digits + 1 < static_cast<int>(sizeof c.c_value)) {
    char digits[sizeof c.c_value] = "";
    ArgumentDescriptor from = f.f_item;
    from.a_address = const_cast<unsigned char *>(data);
    // Some types are read at their own width (a 16-byte float is read
    // whole): a dictionary that declares such a field shorter gives the
    // converter a zero-padded copy, so that nothing past the field is read.
    unsigned char padded[32] = {};
    if (f.f_item.a_size >= 0 && f.f_item.a_size < static_cast<int64_t>(sizeof padded)) {
      memcpy(padded, data, static_cast<size_t>(f.f_item.a_size));
      from.a_address = padded;
    }
    ArgumentDescriptor to{};
    to.a_address = reinterpret_cast<unsigned char *>(digits);
    to.a_size = f.f_item.a_digits + 1;
    to.a_type = 4;
    to.a_digits = f.f_item.a_digits;
    to.a_scale = f.f_item.a_scale;
    AconvertData(&to, &from, 1, xfd->x_cvt_info);
    return a4::compare_digits(digits, c.c_value, f.f_item.a_digits + 1);
  }
  const size_t n = f.f_item.a_size < 50 ? static_cast<size_t>(f.f_item.a_size) : 50;
  const size_t value_length = strlen(c.c_value);
  for (size_t i = 0; i < n; ++i) {
    if (i >= value_length) {
      // The value has ended: equal when the rest of the record is blank.
      for (size_t j = i; j < n; ++j)
        if (data[j] != ' ') return 1;
      return 0;
    }
    const unsigned char v = static_cast<unsigned char>(c.c_value[i]);
    if (data[i] != v) return data[i] < v ? -1 : 1;
  }
  return 0;
}

int test(XfdRecord *xfd, int number, const char *record);

// An operand of AND and OR: tested when it comes after the condition, else
// its stored outcome.
int operand(XfdRecord *xfd, int self, int number, const char *record) {
  if (number == 0) return 1;
  if (number < 0 || number > xfd->x_n_conditions) return 0;
  if (number > self) return test(xfd, number, record);
  return xfd->x_condition[number - 1].c_result & 1;
}

int evaluate(XfdRecord *xfd, int number, const char *record) {
  XfdCondition &c = xfd->x_condition[number - 1];
  switch (c.c_type) {
    case XFD_COND_EQ: case XFD_COND_GT: case XFD_COND_GE:
    case XFD_COND_LT: case XFD_COND_LE: case XFD_COND_NE: {
      // A condition whose variable names no field never holds.
      if (c.c_field < 0 || c.c_field >= xfd->x_n_fields) return 0;
      const int r = compare_field(xfd, xfd->x_fdesc[c.c_field], c, record);
      switch (c.c_type) {
        case XFD_COND_EQ: return r == 0;
        case XFD_COND_GT: return r > 0;
        case XFD_COND_GE: return r >= 0;
        case XFD_COND_LT: return r < 0;
        case XFD_COND_LE: return r <= 0;
        default: return r != 0;
      }
    }
    case XFD_COND_AND:
      if (!operand(xfd, number, c.c_operand2, record)) return 0;
      return operand(xfd, number, c.c_operand1, record);
    case XFD_COND_OR:
      if (operand(xfd, number, c.c_operand2, record)) return 1;
      return operand(xfd, number, c.c_operand1, record);
    case XFD_COND_OTHER:
      if (c.c_field < 0) return 0;
      for (int i = 1; i <= xfd->x_n_conditions; ++i) {
        const XfdCondition &o = xfd->x_condition[i - 1];
        if (i == number || o.c_field != c.c_field || o.c_type == XFD_COND_AND || o.c_type == XFD_COND_OR) continue;
        const int holds = i < number ? (xfd->x_condition[i - 1].c_result & 1) : test(xfd, i, record);
        if (holds) return 0;
      }
      return 1;
    default:
      return 0;
  }
}

int test(XfdRecord *xfd, int number, const char *record) {
  const int r = evaluate(xfd, number, record) ? 1 : 0;
  XfdCondition &c = xfd->x_condition[number - 1];
  c.c_result = static_cast<uint8_t>((c.c_result & ~1u) | static_cast<unsigned>(r));
  return r;
}

}  // namespace

extern "C" COBEXEC_API int A4TestCOBOLCond(XfdRecord *xfd, int condition, const char *record) {
  if (condition == 0) return 1;
  if (!xfd || !record || condition < 0 || condition > xfd->x_n_conditions) return 0;
  return test(xfd, condition, record);
}
