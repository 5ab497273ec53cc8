// The relational file interface's support routines that the file-system
// table hands to the file systems by name, and its start and stop. Until
// the relational interface and the XFD reader are built these are link
// stubs with their final forms: each answers "nothing found" or "not done"
// and changes nothing. Dictionaries and table descriptions are opaque here.
#pragma once

#include "kelmo/handle.h"
#include "runtime/internal/services.h"  // A4XFDFree, A4ParseXFD, A4TestCOBOLCond

extern "C" {
// Start and stop: the interface's configuration variables. A4Init answers 0.
int A4Init(void);
void A4Exit(void);

void *A4DBFromPath(const char *path);
int A4FlattenName(char *name);
int A4MatchFDInfotoXFD(void *xfd, const char *sizes, const char *keys);
void A4FreeTable(void *table);
int A4MatchDBColstoXFD(void *xfd, void *table);
int A4ConvertDateTime(void *field, void *date_time, const char *format, int direction,
                      const char *illegal_value, int illegal_allowed);
int A4TestData(void *field, const char *record);
int A4TestDatap(void *field, const char *data);
void A4CheckExtraWhere(char **constraint);
void *A4ParseErrorFile(const char *path, int *capacity, int one_line_per_map);
void A4DefineSuffixes(const char *list);
void A4RemoveSuffix(char *name);
void A4FillWhereMagic(void);
int A4MatchDBKeystoXFD(void *xfd, void *table, int key);
int A4FindColumn(void *table, const char *name);
int A4make_sql_name(char *output, const char *name, const char *suffix, int maximum);
void A4fill_nines(char *output, void *field);
void A4build_key(void *xfd, const char *record, char *output, int empty);
void A4free_string(AHandle string);
void A4CurTrace(const char *text, int level, int cursor);
void A4TransactionTrace(const char *code, int context, int level);
}
