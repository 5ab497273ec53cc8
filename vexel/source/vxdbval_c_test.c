/* The record API's value calls used from C, as the SQL link and the COBOL
 * file-system interface use them: returns the number of failed checks. */
#include "vexel/vxdbval.h"

#include <string.h>

int vxdbval_c_checks(void);

int vxdbval_c_checks(void) {
  int failed = 0;
  VXNUMBER a, b, r;
  char text[40];
  int32_t l = 0;
  pVXDBLIST list = _vxdbListAlloc();
  int items[3];
  int i;

  failed += vxdbStringToNumber("123.456", &a) != VXDBRET_OK;
  failed += a.dec_num != 5 || a.dec_digits[0] != 0xC2 || a.dec_digits[4] != 0x3C;
  failed += vxdbLongToNumber(3, &b) != VXDBRET_OK;
  failed += vxdbNumberDiv(&a, &b, &r) != VXDBRET_OK;
  failed += vxdbNumberToString(&r, text, (int32_t)sizeof text) != VXDBRET_OK;
  failed += strcmp(text, "41.152") != 0;
  failed += vxdbNumberToLong(&r, &l) != VXDBRET_OK || l != 41;

  failed += list == NULL;
  for (i = 0; i < 3; i++) failed += _vxdbListAdd(list, &items[i]) != VXDBRET_OK;
  failed += _vxdbListMove(list, 0, 3) != VXDBRET_OK;
  failed += _vxdbListItem(list, 2) != &items[0];
  failed += _vxdbListSize(list) != 32;
  failed += _vxdbListFree(list) != NULL;
  return failed;
}
