// The reserved-word tables: DB2 (209 words) for keyword set 0, extended
// (435 words) for the EXT and MSSQL sets.
#ifndef PREPROC_INTERNAL_RESERVED_H
#define PREPROC_INTERNAL_RESERVED_H

// 1 when the word (any case) is in the table of keyword set `mode`.
int is_reserved_word_in(int mode, const char *word);
// The same for the keyword set in force (key_mode).
int is_reserved_word(const char *word);
const char *const *reserved_table(int mode, int *count);

#endif
