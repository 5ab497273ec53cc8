/* Prints the request blocks' sizes and the offsets their callers rely on,
   as this build's compiler lays them out. */
#include <stdio.h>

#include "qm/qdb.h"

int main(void) {
  printf("QDB %u MBP %u RBP %u DID %u TL0 %u DRV %u\n", (unsigned)sizeof(QDB), (unsigned)offsetof(QDB, MBP),
         (unsigned)offsetof(QDB, RBP), (unsigned)offsetof(QDB, DID), (unsigned)offsetof(QDB, TL0),
         (unsigned)offsetof(QDB, DRV));
  printf("WDS %u MBP %u CDP %u WBP %u W2P %u DRV %u DDB %u DOB %u\n", (unsigned)sizeof(WDS),
         (unsigned)offsetof(WDS, MBP), (unsigned)offsetof(WDS, CDP), (unsigned)offsetof(WDS, WBP),
         (unsigned)offsetof(WDS, W2P), (unsigned)offsetof(WDS, DRV), (unsigned)offsetof(WDS, DDB),
         (unsigned)offsetof(WDS, DOB));
  printf("WDS_KEY %u WDS_KRANGE %u QDBCOLD %u\n", (unsigned)sizeof(WDS_KEY), (unsigned)sizeof(WDS_KRANGE),
         (unsigned)sizeof(QDBCOLD));
  return 0;
}
