// SQLGetInfo: what the driver and its data source can do, from fixed
// tables and from the connection.
#include <stdio.h>
#include <string.h>

#include "odbc/internal/connstr.h"
#include "odbc/internal/handles.h"
#include "odbc/internal/stmt.h"
#include "sqlclient/internal/net.h"
#include "vxsql/sqlcatalog.h"

namespace vxodbc {

namespace {

constexpr int32_t kErrInfoType = -33;
constexpr int32_t kErrNotCapable = -26;

const char kVersion[] = "3.0.2.954(Build-230625)";

const char kKeywords[] =
    "acos,add_month,after,an,array,ascii,asin,atan,atan2,before,begin,bigint,binary,bind,binding,blob,call,ceiling,"
    "chartorowid,chr,cleanup,clob,clustered,colgroup,complex,compress,concat,contains ,cos,cot,curdate,current_date,"
    "current_user,curtime,cvar,database,datapages, day,dayname,dayofmonth,dayofweek,dayofyear,db_name,dba,"
    "declaration,decode,definition,degrees,zmtype,difference,each,exclusive,exit,exp,explicit,extract,field,file,"
    "floor,go,goto,grant,greatest, hour,identified,ifnull,indexpages,initcap,inout,instr,interface,large,lastday,"
    "lcase,leading,least,length,link,list,localtime,localtimestamp,locate,lock,log,log10,long,lpad,ltrim,lvarbinary,"
    "lvarchar,main,metadata_only,millisecond,minus,minute,mod,mode,modify,money,month,monthname,months_between,"
    "newrow,next_day,nocompress,now,nowait,nullvalue,number,nvl,object,object_id,octet_length,odbc_convert,odbcinfo,"
    "oldrow,out,overlay,pctfree,pi,placing, position,power,prefix,quarter,radians,rand,range,raw,referencing,rename,"
    "repeat,replace,resource,row,rowid,rowidtochar,rpad,rtrim,rownum,searched_case,second,service,session_user,share,"
    "short,sign,simple_case,sin,soundex,sql_bigint,sql_binary,sql_bit,sql_char,sql_date,sql_decimal,sql_double,"
    "sql_float,sql_integer,sql_longvarbinary,sql_longvarchar,sql_numeric,sql_real,sql_smallint,sql_time,"
    "sql_timestamp,sql_tinyint,sql_tsi_day,sql_tsi_dayofyear,sql_tsi_frac_second,sql_tsi_hour,sql_tsi_minute,"
    "sql_tsi_month,sql_tsi_quarter,sql_tsi_second,sql_tsi_week,sql_tsi_year,sql_varbinary,sql_varchar,sqrt,start,"
    "statement,statistics,stop,storage_attributes,storage_manager,store_in_zemora,substr,suffix,suser_name,synonym,"
    "sysdate,systime,systimestamp,tan,timeout,timestampadd,timestampdiff,tinyint,to_char,to_date,to_number,to_time,"
    "to_timestamp, tpe,trailing,trigger,trim,type,ucase,uid,unsigned,user_id,user_name,uuid,varbinary,variables,"
    "version,week,year";

enum class Form { kNone, k32, k16, kHandle, kText };

struct Answer {
  Form form = Form::kNone;
  uint32_t number = 0;
  SQLHANDLE handle = nullptr;
  char text[520] = {};
  int32_t error = 0;  // posted instead of an answer
};

struct Fixed {
  uint16_t type;
  uint32_t value;
};

// 16-bit answers.
const Fixed k16[] = {
    {0, 0},    {1, 0},   {22, 0},  {34, 0},   {84, 0},  {97, 0},  {99, 0},  {100, 0}, {114, 0},  {116, 0},
    {9, 1},    {12, 1},  {75, 1},  {85, 1},   {15, 2},  {46, 2},  {74, 2},  {88, 2},  {30, 64},  {31, 64},
    {32, 64},  {33, 64}, {35, 64}, {107, 64}, {10005, 64}, {98, 100}, {101, 2500}, {102, 1024}, {106, 250},
};

// 32-bit answers other than 0.
const Fixed k32[] = {
    {43, 1},          {48, 1},         {86, 1},         {118, 1},         {141, 1},        {143, 1},
    {146, 1},         {152, 1},        {166, 1},        {10001, 1},       {10022, 1},      {26, 2},
    {153, 2},         {96, 3},         {134, 3},        {148, 3},         {154, 3},        {170, 3},
    {172, 5},         {159, 6},        {51, 7},         {80, 7},          {155, 7},        {165, 0xD},
    {72, 0xF},        {91, 0x1F},      {95, 0x1F},      {115, 0x71},      {169, 0x7F},     {164, 0xDF},
    {109, 0x1FF},     {110, 0x1FF},    {160, 0xF07},    {147, 0x1081},    {132, 0x1205},   {158, 0x1FE0},
    {162, 0x7FF0},    {108, 65500},    {112, 65500},    {67, 0x38101},    {52, 0x1FFFFF},  {58, 0xA061FF},
    {59, 0xA061FF},   {60, 0xA061FF},  {61, 0xA061FF},  {63, 0xA061FF},   {64, 0xA061FF},  {65, 0xA061FF},
    {68, 0xA061FF},   {53, 0xA071B9},  {66, 0xA30001},  {56, 0xA3E1FF},   {70, 0xA3E1FF},  {57, 0x828101},
    {50, 0xF6FDFF},   {49, 0xFFFFFF},
};

// 32-bit answers of 0 (single types and ranges, both ends included).
const uint16_t kZero32[][2] = {
    {54, 55},   {62, 62},   {69, 69},   {71, 71},   {78, 79},   {81, 83},   {92, 92},   {104, 105},
    {117, 117}, {119, 131}, {133, 133}, {135, 140}, {142, 142}, {144, 145}, {149, 151}, {156, 157},
    {161, 161}, {163, 163}, {168, 168}, {10021, 10021},
};

struct FixedText {
  uint16_t type;
  const char *text;
};

const FixedText kTexts[] = {
    {6, "vxodbc9.DLL"}, {7, kVersion}, {18, kVersion}, {17, "vexelSQL"}, {77, "03.52"}, {171, "03.00"},
    {10000, "1995"},    {14, "\\"},    {29, "\""},     {39, "owner"},    {40, "procedure"}, {45, "Table"},
    {41, ""},           {42, ""},      {94, ""},       {10004, ""},      {20, "Y"},  {21, "Y"},  {27, "Y"},
    {38, "Y"},          {73, "Y"},     {87, "Y"},      {113, "Y"},       {10002, "Y"}, {11, "N"}, {19, "N"},
    {25, "N"},          {36, "N"},     {37, "N"},      {90, "N"},        {103, "N"}, {111, "N"}, {10003, "N"},
    {89, kKeywords},
};

uint16_t case_code(const char *text, uint16_t other) {
  if (strcmp(text, "IC_UPPER") == 0) return 1;
  if (strcmp(text, "IC_LOWER") == 0) return 2;
  if (strcmp(text, "IC_SENSITIVE") == 0) return 3;
  if (strcmp(text, "IC_MIXED") == 0) return 4;
  return other;
}

void put_text(Answer &a, const char *s) {
  a.form = Form::kText;
  snprintf(a.text, sizeof a.text, "%s", s);
}

// The answer for `type`; `value` is read for SQL_DRIVER_HSTMT.
Answer answer_of(odbc_dbc_t *dbc, SQLUSMALLINT type, SQLPOINTER value, const char **long_text) {
  Answer a;
  *long_text = nullptr;
  for (const FixedText &t : kTexts) {
    if (t.type == type) {
      a.form = Form::kText;
      *long_text = t.text;
      return a;
    }
  }
  for (const Fixed &f : k16)
    if (f.type == type) return a.form = Form::k16, a.number = f.value, a;
  for (const Fixed &f : k32)
    if (f.type == type) return a.form = Form::k32, a.number = f.value, a;
  for (const auto &r : kZero32)
    if (type >= r[0] && type <= r[1]) return a.form = Form::k32, a.number = 0, a;
  switch (type) {
    case SQL_DATA_SOURCE_NAME:
      put_text(a, dbc->attrs && dbc->attrs[kDsn] ? dbc->attrs[kDsn]->value : "");
      return a;
    case SQL_DRIVER_HDBC: return a.form = Form::kHandle, a.handle = dbc, a;
    case SQL_DRIVER_HENV: return a.form = Form::kHandle, a.handle = dbc->env, a;
    case SQL_DRIVER_HSTMT: {
      SQLHANDLE h = value ? *static_cast<SQLHANDLE *>(value) : nullptr;
      for (odbc_stmt_t *s = dbc->stmt_first; s; s = s->next) {
        if (s == h) return a.form = Form::kHandle, a.handle = h, a;
      }
      a.error = kErrBadValue;  // HY024
      return a;
    }
    case SQL_FETCH_DIRECTION: return a.form = Form::k32, a.number = dbc->scroll_cursor ? 9 : 1, a;
    case SQL_SERVER_NAME: {
      char host[512] = {};
      if (tpe_get_remhost(dbc->dbname, host) != 0) host[0] = '\0';
      put_text(a, host);
      return a;
    }
    case SQL_DATABASE_NAME: {
      char db[512] = {};
      if (tpe_get_remdb(dbc->dbname, db) != 0) db[0] = '\0';
      db[64] = '\0';
      put_text(a, db);
      return a;
    }
    case SQL_CURSOR_COMMIT_BEHAVIOR:
    case SQL_CURSOR_ROLLBACK_BEHAVIOR: return a.form = Form::k16, a.number = dbc->preserve_cursor ? 2 : 1, a;
    case SQL_IDENTIFIER_CASE: return a.form = Form::k16, a.number = case_code(dbc->identifier_case, 2), a;
    case SQL_SCROLL_OPTIONS: return a.form = Form::k32, a.number = dbc->scroll_cursor ? 16 : 1, a;
    case SQL_USER_NAME: put_text(a, dbc->user); return a;
    case SQL_QUOTED_IDENTIFIER_CASE: return a.form = Form::k16, a.number = case_code(dbc->db_case, 3), a;
    case SQL_STATIC_CURSOR_ATTRIBUTES1: return a.form = Form::k32, a.number = dbc->scroll_cursor ? 7 : 1, a;
    case SQL_ODBC_VER: a.error = kErrNotCapable; return a;
    default: a.error = kErrInfoType; return a;  // SQL_DRIVER_HLIB among them
  }
}

SQLRETURN get_info(odbc_dbc_t *dbc, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT size, SQLSMALLINT *length) {
  dbc->error = 0;
  // Unconnected, only the two version types are answered.
  const int s = dbc->state;
  if (s == 0 || s == 1) return SQL_INVALID_HANDLE;
  if ((s == 2 && type != SQL_ODBC_VER && type != SQL_DRIVER_ODBC_VER) || s == 3) {
    dbc->error = kErrNoConnection;
    return SQL_ERROR;
  }
  if (size < 0) {
    dbc->error = kErrBadLength;
    return SQL_ERROR;
  }
  // The SQL client answers no information requests; a future one that
  // does would answer here.
  sqlca ca{};
  zm_odbcgetinfo(dbc->sql_env, type, value, size, nullptr, &ca);
  if (ca.sqlcode != -20024) return static_cast<SQLRETURN>(static_cast<int16_t>(ca.sqlcode & 0xFFFF));
  const char *long_text = nullptr;
  Answer a = answer_of(dbc, type, value, &long_text);
  if (a.error) {
    dbc->error = a.error;
    return SQL_ERROR;
  }
  switch (a.form) {
    case Form::k32:
      if (value) memcpy(value, &a.number, 4);
      if (length) *length = 4;
      return SQL_SUCCESS;
    case Form::k16: {
      const uint16_t v = static_cast<uint16_t>(a.number);
      if (value) memcpy(value, &v, 2);
      if (length) *length = 2;
      return SQL_SUCCESS;
    }
    case Form::kHandle:
      if (value) memcpy(value, &a.handle, sizeof a.handle);
      if (length) *length = 8;
      return SQL_SUCCESS;
    case Form::kText: {
      const char *text = long_text ? long_text : a.text;
      const size_t n = strlen(text);
      if (length) *length = static_cast<SQLSMALLINT>(n);
      if (!value || size == 0) return SQL_SUCCESS;
      if (n < static_cast<size_t>(size)) {
        memcpy(value, text, n + 1);
        return SQL_SUCCESS;
      }
      memcpy(value, text, static_cast<size_t>(size - 1));
      static_cast<char *>(value)[size - 1] = '\0';
      dbc->error = kErrTruncated;
      return SQL_SUCCESS_WITH_INFO;
    }
    case Form::kNone: break;
  }
  dbc->error = kErrInfoType;
  return SQL_ERROR;
}

}  // namespace

}  // namespace vxodbc

using namespace vxodbc;

VXODBC_API SQLRETURN SQL_API SQLGetInfo(SQLHDBC h, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT size,
                                        SQLSMALLINT *length) {
  odbc_dbc_t *dbc = as_dbc(h);
  if (!dbc) return SQL_INVALID_HANDLE;
  return with_lock(dbc->lock, &dbc->error, [&] { return get_info(dbc, type, value, size, length); });
}
