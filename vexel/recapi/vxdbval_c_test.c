/* The record API's value calls used from C, as the SQL link and the COBOL
 * file-system interface use them: returns the number of failed checks. */
#include "vexel/vxcbxddv.h"
#include "vexel/vxdbdate.h"
#include "vexel/vxdbstdr.h"
#include "vexel/vxdbval.h"

#include <string.h>

/* Runs the value calls from plain C and counts the checks that go wrong, so that its caller only
   has to compare the total with zero. The entry function tests decimal numbers and the pointer
   list, then adds the count of the static helper, which takes the other kinds of value. A failed
   check does not end the run. */
int vxdbval_c_checks(void);

/* Dates, masks, money, regular expressions and a COBOL field written. */
static int vxdbval_c_more_checks(void) {
  int failed = 0;
  VXDATE date = 0;
  VXTIME time = 0;
  VXDATETIME ts = 0.0;
  VXMONEY money = 0;
  VXCURRENCY cur = 0;
  VXBIGINT big = 0;
  char text[40];
  char mask[9] = "........";
  regexp *re = vxdb_regnew();
  unsigned char field[5];
  VXNUMBER n;

  failed += vxdbDatePack(&date, 2000, 1, 1) != VXDBRET_OK || date != 109514;
  failed += vxdbDayOfWeek(date) != 6;
  failed += vxdbDateToString(date, VXDATE_YMD, text, (int32_t)sizeof text) != VXDBRET_OK;
  failed += strcmp(text, "000101") != 0;
  failed += vxdbStringToDate("1/2/39", VXDATE_MDY, &date) != VXDBRET_OK;
  failed += vxdbGetYear(date) != 2039;
  /* 12:30 am is half an hour past midnight, 30 * 60 = 1800 seconds, so the hour 12 has to count as
     0. */
  failed += vxdbStringToTime("12:30 am", VXTIME_HMP, &time) != VXDBRET_OK || time != 1800;
  failed += vxdbDateTimeUnpack(0.999999999999, NULL, NULL, NULL, NULL, NULL, NULL) != VXDBRET_INVHOUR;
  failed += vxdbStringFormatToDateTime("20240517", "YYYYMMDD", &ts, 0) != VXDBRET_OK;
  failed += vxdbDateTimeToStringFormat(ts, "YYYYMMDD", mask, 0) != VXDBRET_OK;
  failed += strcmp(mask, "20240517") != 0;
  failed += _vxdbDateTimeStringFormatSort("DDMMYYYY") != 0;

  failed += vxdbStringToMoney("-+3", &money) != VXDBRET_OK || money != -300;
  /* The ratio 1.666... cut to four decimals is 16666 ten-thousandths; rounding would have given
     16667. */
  failed += vxdbCurrencyDiv(5, 3, &cur) != VXDBRET_OK || cur != 16666;
  failed += vxdbStringToBigInt("99999999999999999999", &big) != VXDBRET_OVERFLOW;

  failed += re == NULL;
  failed += vxdb_regcomp(re, "([0-9]+)/([0-9]+)") != RXERR_NONE;
  failed += vxdb_regexec(re, "12/31") != RXERR_NONE;
  failed += vxdb_regtext(re, 2) == NULL || strcmp(vxdb_regtext(re, 2), "31") != 0;
  vxdb_regfree(re);

  failed += vxdbStringToNumber("-12.5", &n) != VXDBRET_OK;
  /* One byte for the leading sign and four digits, the last a decimal: -12.5 becomes -0125, with
     no terminator, hence memcmp. */
  failed += Number2Cobol(&n, field, NumSepLead, 5, 4, 1, A_SIGN_CONV) != VXDBRET_OK;
  failed += memcmp(field, "-0125", 5) != 0;
  return failed;
}

int vxdbval_c_checks(void) {
  int failed = 0;
  VXNUMBER a, b, r;
  char text[40];
  int32_t l = 0;
  pVXDBLIST list = _vxdbListAlloc();
  int items[3];
  int i;

  failed += vxdbStringToNumber("123.456", &a) != VXDBRET_OK;
  /* The digits are held in pairs, 01 23 45 60, behind one leading byte, which makes five bytes;
     the last pair, 60, is 0x3C. */
  failed += a.dec_num != 5 || a.dec_digits[0] != 0xC2 || a.dec_digits[4] != 0x3C;
  failed += vxdbLongToNumber(3, &b) != VXDBRET_OK;
  failed += vxdbNumberDiv(&a, &b, &r) != VXDBRET_OK;
  failed += vxdbNumberToString(&r, text, (int32_t)sizeof text) != VXDBRET_OK;
  failed += strcmp(text, "41.152") != 0;
  failed += vxdbNumberToLong(&r, &l) != VXDBRET_OK || l != 41;

  failed += list == NULL;
  for (i = 0; i < 3; i++) failed += _vxdbListAdd(list, &items[i]) != VXDBRET_OK;
  /* A target equal to the count means the end, so items[0] lands at index 2. */
  failed += _vxdbListMove(list, 0, 3) != VXDBRET_OK;
  failed += _vxdbListItem(list, 2) != &items[0];
  failed += _vxdbListSize(list) != 32;
  failed += _vxdbListFree(list) != NULL;
  return failed + vxdbval_c_more_checks();
}
