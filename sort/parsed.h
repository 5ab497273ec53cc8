// The grammar actions of the command language other than the filter: mode
// statements, commands, fields, files, records, keys and the command check.
// Every action takes over the token texts it receives.
#pragma once

#include <cstdint>

#include "sort/model.h"

namespace zaksort {

void set_char_ascii();
void set_char_ebcdic();
void set_sign_ascii();
void set_sign_ebcdic();
// The two statements no word of the language reaches (tokens 273 and 274).
void set_national_alphabet(char *word);
void set_converter_name(char *word);

void begin_command(CommandType type);
void end_command();
void add_field_spec(char *offset, char *length, char *type, char *order);
void begin_use_file(char *path);
void begin_give_file(char *path);
void add_file_spec(char *path, AList *list);
void end_use_file();
void set_file_org(char *word);
// minimum may be null (one length written).
void set_rec_spec(char *format, char *minimum, char *maximum);
void begin_key_specs();
void add_key_spec(char *offset, char *length, char *type);
bool check_command(SortCommand *command);
// Reads text as a signed decimal number into *destination; message 1875 at
// location k when it is empty or has characters after the number.
void parse_decimal(int64_t *destination, const char *text, int k);

bool parser_init();
void parser_cleanup();

// The converter name of the second hidden statement, or null.
const char *converter_name();

// Limits of the indexed-file library on the keys of one file.
// The largest number a position, length or record size may be given as:
// the checks add two of them in 64 bits.
constexpr int64_t kMaxDecimal = 2147483647;
constexpr int kMaxKeys = 64;
constexpr int kMaxKeySegments = 16;
constexpr int64_t kMaxKeyBytes = 250;

}  // namespace zaksort
