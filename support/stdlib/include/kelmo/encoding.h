/* Character encodings of alphanumeric and national data: the encoding kinds,
 * one character of an item at a time, byte-order marks and significant length. */
#ifndef KELMO_ENCODING_H
#define KELMO_ENCODING_H

#include "kelmo/export.h"

KELMO_BEGIN_DECLS

/* Encoding kinds, as the object header and the runtime carry them. Kind 1 is
 * double-byte set data. Unit sizes: 1, 2, 1, 2, 4, 2, 4, 1. -1 stands for "no
 * kind" (a failed detection) and is treated as single bytes. */
#define A_ENC_ASCII    0
#define A_ENC_WIDE     1
#define A_ENC_UTF8     2
#define A_ENC_UTF16LE  3
#define A_ENC_UTF32LE  4
#define A_ENC_UTF16BE  5
#define A_ENC_UTF32BE  6
#define A_ENC_UNDEFINED 7

/* A text in some kind. The length is in bytes for every kind. */
typedef struct EncodedText {
  void *data;
  int length;
  int kind;
} EncodedText;

/* "ASCII", "Wide", "UTF-8", "UTF-16LE", "UTF-32LE", "UTF-16BE", "UTF-32BE";
 * "Undefined" for any other kind. Static text. */
KELMO_API const char *Aencoding_type_to_name(int kind);
/* The kind of an exact (case-sensitive) name; -1 for "Undefined" and
 * unknown names. */
KELMO_API int Aencoding_name_to_type(const char *name);

/* One character at *position. "advance" non-zero moves *position past the
 * character; each returns the address after the character.
 * Put stores the byte value as one character of the kind (UTF-16LE [v,0],
 * UTF-32LE [v,0,0,0], UTF-16BE [0,v], UTF-32BE [0,0,0,v], others [v]).
 * Add, Sub and And combine the value with the byte holding the character's
 * low byte and zero the unit's other bytes. Get stores that low byte. */
KELMO_API unsigned char *AuPutDigitEC(unsigned char **position, int value, int kind, int advance);
KELMO_API unsigned char *AuAddDigitEC(unsigned char **position, int value, int kind, int advance);
KELMO_API unsigned char *AuSubDigitEC(unsigned char **position, int value, int kind, int advance);
KELMO_API unsigned char *AuAndDigitEC(unsigned char **position, int value, int kind, int advance);
KELMO_API unsigned char *AuGetDigitEC(unsigned char **position, unsigned char *byte, int kind,
                                      int advance);

/* The first unit from start up to and including the unit at last that holds
 * the 7-bit character c in the kind's form; null when none. */
KELMO_API unsigned char *AustrchrEC(const unsigned char *start, int c, const unsigned char *last,
                                    int kind);
/* Store value into count 16-bit or 32-bit units in host byte order. */
KELMO_API void Aufillch_16(void *area, int count, unsigned short value);
KELMO_API void Aufillch_32(void *area, int count, unsigned int value);
/* Byte order of count units: kind 2 unchanged; kinds 3 and 5 swap the bytes
 * of 16-bit units; every other kind reverses the bytes of 32-bit units. */
KELMO_API void AuSwapUnits(int kind, void *area, int count);

/* Byte length of the character at address, from its first unit. Always at
 * least 1, so that a walk over bad data moves on: a UTF-8 continuation byte
 * or invalid lead byte (C0, C1, F5-FF) counts as a character of one byte.
 * UTF-16 kinds read one 16-bit unit (2 bytes) and give 4 for a surrogate.
 * A caller walking an item must not step past its end: a sequence cut short
 * by the end of the item ends there. */
KELMO_API int ACPByteInc(int kind, const void *address);
/* Kinds 0, 1, 4, 6 and negative kinds: length. Otherwise the item holds
 * length / 4 characters and the result is the byte length of those first
 * characters (never beyond length). */
KELMO_API int AuActualByteLength(const void *data, int length, int kind);

/* Writes the byte-order mark of the kind into buffer (room for 4 bytes) and
 * returns its length; 0 for kinds without one. */
KELMO_API int Afill_bom(int kind, unsigned char *buffer);
/* Looks for a byte-order mark at the start of the text. Returns the kind it
 * names (2, 3, 4, 5, 6), 0 for a text that cannot start with one (first byte
 * not 00, EF, FE or FF, or an empty text), or -1 for a text starting with one
 * of those bytes without a complete mark. The result is stored as the text's
 * kind; a mark found is stepped over (data and length move past it). */
KELMO_API int AuDetectBOM(EncodedText *text);

/* The next character at *position as a Latin-1 byte, moving past it. A zero
 * byte gives 0 without moving. Code points above 255 give '?'; a lead byte
 * above 0xF7 gives '?' and moves one byte. Continuation bytes are not
 * checked, but a sequence cut short by a zero byte gives '?' and stops at
 * the zero byte. */
KELMO_API int AUTF8ToISO88591(const unsigned char **position);
/* The first byte equal to c among the text's bytes, stopping at a zero
 * byte (c 0 finds it); never reads beyond length. */
KELMO_API char *Austrchr(const EncodedText *text, int c);
/* True when the byte at address is a 7-bit white-space character. */
KELMO_API int AuIsSpaceEC(const void *address);
/* True. Stores the byte offset of the first character that is not a space
 * and the offset just after the last such character (both 0 for an empty or
 * all-space text); either pointer may be null. Kinds other than 0, 2 and 7
 * need ICU; without it the message is reported and nothing is stored. */
KELMO_API int AuClipEC(const EncodedText *text, int *start, int *end);

/* Latin-1 to UTF-8 and back, without ICU. Return the converted length in
 * bytes, or -1 when the destination (size bytes) is too small, in which case
 * the whole characters that fit are written. terminate non-zero adds a
 * zero byte after the text (counted against size, not in the result).
 * UTF-8 characters above 255 and bytes that do not form a character become
 * '?'. */
KELMO_API int translate_latin1_to_utf8(const char *source, int length, char *destination,
                                       int size, int terminate);
KELMO_API int translate_utf8_to_latin1(const char *source, int length, char *destination,
                                       int size, int terminate);

KELMO_END_DECLS

#endif
