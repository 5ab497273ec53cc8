/* Comma-delimited strings: a line of values separated by commas read as typed
 * values (integers, floating values, strings), changed and written back in
 * the same shape. */
#ifndef KELMO_CDS_H
#define KELMO_CDS_H

#include "kelmo/export.h"
#include "kelmo/handle.h"

KELMO_BEGIN_DECLS

/* Value types. */
#define A_CDS_NONE   0
#define A_CDS_INT    1
#define A_CDS_FLOAT  2
#define A_CDS_STRING 3

/* Parses text (null: no values) into a new handle, released with H_FREE;
 * 0 when memory runs out. Fields are split at commas outside double quotes;
 * each keeps a printf format that writes it back as it was written
 * ("007" keeps "%03d"). A field of digits beyond the 32-bit range is a
 * string. */
KELMO_API AHandle Acds_new(const char *text);
/* Number of values; -1 for a handle of another type. */
KELMO_API int Acds_get_count(AHandle handle);
/* A_CDS_*; 0 for a bad handle or index. */
KELMO_API int Acds_get_type(AHandle handle, int index);
/* The value of an integer / floating value, else 0. */
KELMO_API int Acds_get_int_value(AHandle handle, int index);
KELMO_API double Acds_get_float_value(AHandle handle, int index);
/* A string value's full text (full non-zero) or text without leading and
 * trailing spaces; an integer or floating value printed with its format.
 * The printed text replaces the handle's text and is valid until the next
 * call on the handle that makes a text. Null for type 0, a bad handle or
 * index. The handle owns the text. */
KELMO_API const char *Acds_get_str_value(AHandle handle, int index, int full);
/* Changes the value at index. Without a format (null) the value keeps its
 * type and format and takes the next argument: an int, a double or a
 * string (copied); the index must be below the count. With a format, the
 * format must hold exactly one conversion %d, %f or %s, with flags, a width
 * and a precision allowed, beside literal text and %%: the value takes its
 * type and the next argument, the array growing when index is past its
 * end. Returns 1, or 0 (nothing changed) for a bad handle or index, a
 * format with no or several conversions or any other conversion. */
KELMO_API int Acds_set_value(AHandle handle, int index, const char *format, ...);
/* The whole text: the text last given or made while nothing changed since,
 * else rebuilt from the values joined with commas (a string holding a comma
 * is put in double quotes). The handle owns the text, valid until the next
 * call on the handle that makes a text. Null for a bad handle or when
 * memory runs out. */
KELMO_API const char *Acds_get_string(AHandle handle);
/* True when both have the same number of values and, from index start on,
 * the same types and equal values (and the same formats when
 * compare_formats is set). */
KELMO_API int Acds_compare(AHandle first, AHandle second, int start, int compare_formats);

KELMO_END_DECLS

#endif
