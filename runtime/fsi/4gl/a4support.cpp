// Link stubs of the relational file interface's support routines not built
// yet (see a4support.h); the relational interface replaces them.
#include "runtime/fsi/4gl/a4support.h"

#include <string.h>

extern "C" {

int A4MatchFDInfotoXFD(void *, const char *, const char *) { return 0; }
void A4FreeTable(void *) {}
int A4MatchDBColstoXFD(void *, void *) { return 0; }
int A4MatchDBKeystoXFD(void *, void *, int) { return 0; }
int A4FindColumn(void *, const char *) { return -1; }
void A4fill_nines(char *, void *) {}
void A4build_key(void *, const char *, char *output, int) {
  if (output) memset(output, 0, 8);
}
void A4free_string(AHandle) {}
void A4CurTrace(const char *, int, int) {}
void A4TransactionTrace(const char *, int, int) {}

}  // extern "C"

