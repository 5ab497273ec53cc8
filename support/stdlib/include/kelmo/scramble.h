/* Password scramblers of the remote file access: the keystream behind them
 * (a card-deck generator of 256 cards and two jokers), the reversible
 * password field transform, the 12-byte shuffled field, a byte adder with a
 * running key, and a password prompt without echo.
 *
 * These transforms keep passwords from travelling or resting as plain text;
 * they are obfuscation shared by every program of the system, not encryption
 * against someone who has the key phrase. */
#ifndef KELMO_SCRAMBLE_H
#define KELMO_SCRAMBLE_H

#include "kelmo/export.h"
#include "kelmo/handle.h"

KELMO_BEGIN_DECLS

/* out[i] = in[i] XOR byte i of a fresh keystream keyed with the system's key
 * phrase (setting A_SCRAMBLE_PHRASE), for i below length; the same call on
 * the result gives the input back. out may be in. 1, or 0 when no keystream
 * can be made (out is then untouched). */
KELMO_API int ASAFPassword(char *out, const char *in, int length);

/* encode non-zero: makes the 12-byte field from text (at most 8 characters;
 * a shorter text is completed with zero bytes in place, so text needs room
 * for 8). encode 0: rebuilds the 8 password bytes into text from field (no
 * terminator beyond them). */
KELMO_API void Ashufflepass(char *field, char *text, int encode);

/* Adds to (subtracts from) byte i, modulo 256, the low byte of
 * seed + i * step; AscrambleSubtract undoes AscrambleAdd. */
KELMO_API void AscrambleAdd(char *buffer, int length, unsigned long seed);
KELMO_API void AscrambleSubtract(char *buffer, int length, unsigned long seed);

/* A keystream keyed with the letters and digits of phrase (other characters
 * are skipped); 0 when it cannot be made. Freed with AkeystreamFree. */
KELMO_API AHandle AkeystreamNew(const char *phrase);
/* The next byte (0 to 255), or -1 for a handle that is not a keystream. */
KELMO_API int AkeystreamNext(AHandle keystream);
KELMO_API void AkeystreamFree(AHandle keystream);

/* Writes first, an empty line, second and third to standard output
 * ("%s\n\n%s\n%s") and reads a line without echo into buffer (room for 64
 * bytes). Returns 1. */
KELMO_API int AGetPwdViaPrompt(const char *first, const char *second, const char *third,
                               char *buffer);

KELMO_END_DECLS

#endif
