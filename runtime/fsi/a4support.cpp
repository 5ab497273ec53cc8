// Link stubs of the relational file interface's support routines (see
// a4support.h); the relational interface and the XFD reader replace them.
#include "runtime/fsi/a4support.h"

#include <string.h>

extern "C" {

int A4Init(void) { return 0; }
void A4Exit(void) {}

void *A4DBFromPath(const char *) { return nullptr; }
int A4FlattenName(char *) { return 0; }
int A4MatchFDInfotoXFD(void *, const char *, const char *) { return 0; }
void A4FreeTable(void *) {}
int A4MatchDBColstoXFD(void *, void *) { return 0; }
int A4ConvertDateTime(void *, void *, const char *, int, const char *, int) { return 0; }
int A4TestData(void *, const char *) { return 0; }
int A4TestDatap(void *, const char *) { return 0; }
void A4CheckExtraWhere(char **) {}
void *A4ParseErrorFile(const char *, int *capacity, int) {
  if (capacity) *capacity = 0;
  return nullptr;
}
void A4DefineSuffixes(const char *) {}
void A4RemoveSuffix(char *) {}
void A4FillWhereMagic(void) {}
int A4MatchDBKeystoXFD(void *, void *, int) { return 0; }
int A4FindColumn(void *, const char *) { return -1; }
int A4make_sql_name(char *output, const char *, const char *, int) {
  if (output) output[0] = '\0';
  return 0;
}
void A4fill_nines(char *, void *) {}
void A4build_key(void *, const char *, char *output, int) {
  if (output) memset(output, 0, 8);
}
void A4free_string(AHandle) {}
void A4CurTrace(const char *, int, int) {}
void A4TransactionTrace(const char *, int, int) {}

}  // extern "C"

// The dictionary routines that the remote-access client also receives.
int A4XFDFree(void) { return 0; }
int A4ParseXFD(void) { return 0; }
int A4TestCOBOLCond(void) { return 0; }
