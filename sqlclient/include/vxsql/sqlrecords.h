/* The control records of the SQL client protocol: statement uuid,
 * transaction handle, attach identifier, SQL text, cost values, SQLCA and
 * administration buffer. Valid C.
 *
 * For each record T: dsn_msh_T(handle, out, record, flag) writes it and
 * returns the bytes written; dsn_umsh_T(handle, in, record, flag) reads it
 * and returns the bytes consumed, or -1 with the handle's error word set
 * (-30008 for a record that does not fit the body or its destination);
 * get_size_T(record) gives the writer's size. A reader that fails leaves
 * the record as it was. With a handle, a reader never reads past the
 * handle's received body; with a null handle the caller vouches for the
 * bytes. */
#ifndef VXSQL_SQLRECORDS_H
#define VXSQL_SQLRECORDS_H

#include <stdint.h>

#include "vxsql/sqlbase.h"
#include "vxsql/sqlca.h"
#include "vxsql/sqlda.h"
#include "vxsql/sqltypes.h"
#include "vxsql/sqlwire.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A statement or transaction uuid: 16 bytes in memory, of which the last
 * four never travel (a reader sets them to 0). */
typedef struct tpe_uuid__t {
  uint32_t time_low;
  uint16_t time_mid;
  uint16_t time_hi;
  unsigned char node[8];
} tpe_uuid__t;

/* The participant information of a transaction; no wire form. */
typedef struct tm_part_info_t {
  unsigned char info[20];
} tm_part_info_t;

/* The transaction handle; zero until the server fills it. */
typedef struct tm_hdl_tag {
  char name[68];           /* at most 65 characters travel */
  uint32_t isolation;
  int16_t flags;
  int16_t word2;
  tpe_uuid__t uuid;
  tm_part_info_t part;     /* cleared by the reader */
  int32_t word3;           /* cleared by the reader */
  char area[200];          /* cleared by the reader */
} tm_hdl_t;

typedef int32_t sql_attachid_t;
/* The SQL text: a terminated string (null travels as the empty one). */
typedef char *stmt_t;
typedef struct sqlca sqlca_t;

/* An administration request or reply. `direction` 0 writes the request
 * form, 1 the reply form; a reader stores the form's marker in it. A
 * client reading a reply gives `data` and its capacity in `length`. */
typedef struct adm_info_t {
  int32_t status;
  int32_t direction;
  int32_t length;
  void *data;
} adm_info_t;

VXSQL_API int dsn_msh_tpe_uuid__t(dnw_hdl_t *h, char *out, const tpe_uuid__t *rec, char flag);
VXSQL_API int dsn_umsh_tpe_uuid__t(dnw_hdl_t *h, const char *in, tpe_uuid__t *rec, char flag);
VXSQL_API int get_size_tpe_uuid__t(const tpe_uuid__t *rec);
VXSQL_API int dsn_msh_tm_hdl_t(dnw_hdl_t *h, char *out, const tm_hdl_t *rec, char flag);
VXSQL_API int dsn_umsh_tm_hdl_t(dnw_hdl_t *h, const char *in, tm_hdl_t *rec, char flag);
VXSQL_API int get_size_tm_hdl_t(const tm_hdl_t *rec);
VXSQL_API int dsn_msh_tm_part_info_t(dnw_hdl_t *h, char *out, const tm_part_info_t *rec, char flag);
VXSQL_API int get_size_tm_part_info_t(const tm_part_info_t *rec);
VXSQL_API int get_size_tm_userinfo_t(const void *rec);
VXSQL_API int dsn_msh_sql_attachid_t(dnw_hdl_t *h, char *out, const sql_attachid_t *rec, char flag);
VXSQL_API int dsn_umsh_sql_attachid_t(dnw_hdl_t *h, const char *in, sql_attachid_t *rec, char flag);
VXSQL_API int get_size_sql_attachid_t(const sql_attachid_t *rec);
VXSQL_API int dsn_msh_stmt_t(dnw_hdl_t *h, char *out, const stmt_t *rec, char flag);
/* Server side: the text is allocated from the handle's heap. */
VXSQL_API int dsn_umsh_stmt_t(dnw_hdl_t *h, const char *in, stmt_t *rec, char flag);
VXSQL_API int get_size_stmt_t(const stmt_t *rec);
VXSQL_API int dsn_msh_cost_val_t(dnw_hdl_t *h, char *out, const cost_val_t *rec, char flag);
VXSQL_API int dsn_umsh_cost_val_t(dnw_hdl_t *h, const char *in, cost_val_t *rec, char flag);
VXSQL_API int get_size_cost_val_t(const cost_val_t *rec);
VXSQL_API int dsn_msh_sqlca_t(dnw_hdl_t *h, char *out, const sqlca_t *rec, char flag);
VXSQL_API int dsn_umsh_sqlca_t(dnw_hdl_t *h, const char *in, sqlca_t *rec, char flag);
VXSQL_API int get_size_sqlca_t(const sqlca_t *rec);
VXSQL_API int dsn_msh_adm_info_t(dnw_hdl_t *h, char *out, const adm_info_t *rec, char flag);
VXSQL_API int dsn_umsh_adm_info_t(dnw_hdl_t *h, const char *in, adm_info_t *rec, char flag);
VXSQL_API int get_size_adm_info_t(const adm_info_t *rec);

/* One SQL value in the form of its type code (short_flag: callers pass
 * 1). The reader stores into a value of the type: a text value takes at
 * most 65,500 characters and its terminator, a binary one at most 65,500
 * bytes behind its length; 0 for codes without a form, -1 (error word
 * set) for a value that does not fit or a BIT of another length than 1. */
VXSQL_API int dsn_msh_sqltypes(dnw_hdl_t *h, char *out, const void *value, char flag, int type, int short_flag);
VXSQL_API int dsn_umsh_sqltypes(dnw_hdl_t *h, const char *in, void *value, char flag, int type, int short_flag);
VXSQL_API int get_size_sqltypes(const void *value, int type);
VXSQL_API int dsn_msh_sqldate(dnw_hdl_t *h, char *out, const tpe_date_t *value, char flag);
VXSQL_API int dsn_umsh_sqldate(dnw_hdl_t *h, const char *in, tpe_date_t *value, char flag);
VXSQL_API int dsn_msh_sqltime(dnw_hdl_t *h, char *out, const tpe_time_t *value, char flag);
VXSQL_API int dsn_umsh_sqltime(dnw_hdl_t *h, const char *in, tpe_time_t *value, char flag);

/* The parameters of one row: a pointer to an SQLDA (null: none). The
 * reader is the server's; it allocates the area and its blocks from the
 * handle's heap (dsn_free_insqlda_t frees them). */
typedef struct sqlda *insqlda_t;
VXSQL_API int dsn_msh_insqlda_t(dnw_hdl_t *h, char *out, const insqlda_t *rec, char flag);
VXSQL_API int dsn_umsh_insqlda_t(dnw_hdl_t *h, const char *in, insqlda_t *rec, char flag);
VXSQL_API int get_size_insqlda_t(const insqlda_t *rec);
VXSQL_API int dsn_alloc_insqlda_t(dnw_hdl_t *h, insqlda_t *rec);
VXSQL_API int dsn_free_insqlda_t(dnw_hdl_t *h, insqlda_t *rec);

/* A describe: the client's request says how many items and how long a
 * name its SQLDA takes (direction 0); the server's reply (direction 1)
 * fills the SQLDA's descriptions. sn_desc2_t sends the arrays as raw
 * memory when no byte reversal is needed and compresses the texts. A
 * reply describing more items than the SQLDA holds (sqlnalloc), or names
 * for an SQLDA without names, fails with -20066 and leaves it as it was. */
typedef struct sn_desc_t {
  int32_t status;
  int32_t direction;
  struct sqlda *da;
} sn_desc_t;
typedef sn_desc_t sn_desc2_t;
VXSQL_API int dsn_msh_sn_desc_t(dnw_hdl_t *h, char *out, const sn_desc_t *rec, char flag);
VXSQL_API int dsn_umsh_sn_desc_t(dnw_hdl_t *h, const char *in, sn_desc_t *rec, char flag);
VXSQL_API int get_size_sn_desc_t(const sn_desc_t *rec);
VXSQL_API int dsn_msh_sn_desc2_t(dnw_hdl_t *h, char *out, const sn_desc2_t *rec, char flag);
VXSQL_API int dsn_umsh_sn_desc2_t(dnw_hdl_t *h, const char *in, sn_desc2_t *rec, char flag);
VXSQL_API int get_size_sn_desc2_t(const sn_desc2_t *rec, char flag);
VXSQL_API int dsn_alloc_sn_desc_t(dnw_hdl_t *h, sn_desc_t *rec);
VXSQL_API int dsn_free_sn_desc_t(dnw_hdl_t *h, sn_desc_t *rec);
VXSQL_API int dsn_alloc_sn_desc2_t(dnw_hdl_t *h, sn_desc2_t *rec);
VXSQL_API int dsn_free_sn_desc2_t(dnw_hdl_t *h, sn_desc2_t *rec);

/* A fetch: the request gives the layout of the client's output SQLDA, the
 * reply a block of `rows` rows into its buffers. sn_fst2_t moves whole
 * column buffers as raw memory when no byte reversal is needed. A reply
 * with more items than the SQLDA holds (sqlnalloc) or more rows than its
 * buffers (sqlarrsz) fails with -30008 and leaves the buffers as they
 * were. */
typedef struct sn_fst_t {
  int32_t status;
  int32_t direction;
  int16_t rows;
  struct sqlda *da;
} sn_fst_t;
typedef sn_fst_t sn_fst2_t;
VXSQL_API int dsn_msh_sn_fst_t(dnw_hdl_t *h, char *out, const sn_fst_t *rec, char flag);
VXSQL_API int dsn_umsh_sn_fst_t(dnw_hdl_t *h, const char *in, sn_fst_t *rec, char flag);
VXSQL_API int get_size_sn_fst_t(const sn_fst_t *rec, char flag);
VXSQL_API int dsn_msh_sn_fst2_t(dnw_hdl_t *h, char *out, const sn_fst2_t *rec, char flag);
VXSQL_API int dsn_umsh_sn_fst2_t(dnw_hdl_t *h, const char *in, sn_fst2_t *rec, char flag);
VXSQL_API int get_size_sn_fst2_t(const sn_fst2_t *rec, char flag);
VXSQL_API int dsn_alloc_sn_fst_t(dnw_hdl_t *h, sn_fst_t *rec);
VXSQL_API int dsn_free_sn_fst_t(dnw_hdl_t *h, sn_fst_t *rec);
VXSQL_API int dsn_alloc_sn_fst2_t(dnw_hdl_t *h, sn_fst2_t *rec);
VXSQL_API int dsn_free_sn_fst2_t(dnw_hdl_t *h, sn_fst2_t *rec);

/* The parameters of an execute: the request carries the SQLDA's layout,
 * indicators and values to the server; the reply brings back the values
 * of the items whose output flag is 1. A reply with more than 100 flags,
 * more items than the SQLDA holds (sqlnalloc) or a value that does not
 * fit its item (sqllen) fails with -30008 and leaves the record and the
 * SQLDA's buffers as they were. */
#define SN_IOSQLDA_MAX_FLAGS 100
typedef struct sn_iosqlda_t {
  int32_t status;
  int32_t direction;
  int32_t outflags[SN_IOSQLDA_MAX_FLAGS];
  int16_t noutflags;
  struct sqlda *da;
} sn_iosqlda_t;
VXSQL_API int dsn_msh_sn_iosqlda_t(dnw_hdl_t *h, char *out, const sn_iosqlda_t *rec, char flag);
VXSQL_API int dsn_umsh_sn_iosqlda_t(dnw_hdl_t *h, const char *in, sn_iosqlda_t *rec, char flag);
VXSQL_API int get_size_sn_iosqlda_t(const sn_iosqlda_t *rec);
VXSQL_API int dsn_alloc_sn_iosqlda_t(dnw_hdl_t *h, sn_iosqlda_t *rec);
VXSQL_API int dsn_free_sn_iosqlda_t(dnw_hdl_t *h, sn_iosqlda_t *rec);

/* One piece of a long value (40 bytes). In a get-data reply `offset` is
 * the number of bytes delivered (negative for a null value); `length` is
 * the number of bytes asked for, and the capacity of `destination`: a
 * text piece takes at most `length` characters and its terminator, a
 * binary one at most `length` bytes behind its length word, a long value
 * (kind 15) at most `length` bytes. `source` names the long value on the
 * server; `kind` is its SQL type code. */
typedef struct sn_dataitem_t {
  int32_t offset;
  void *destination;
  int32_t length;
  char *source;
  int16_t kind;
} sn_dataitem_t;

/* Put-data and get-data: direction 0 writes the request form, 1 the
 * reply form; a reader stores the form's marker in it. The client reads
 * a reply into its own item; the server reads a request into an item
 * allocated from the handle's heap (dsn_free_sn_*data_t frees it). */
typedef struct sn_putdata_t {
  int32_t status;
  int32_t direction;
  sn_dataitem_t *item;
} sn_putdata_t;
typedef struct sn_getdata_t {
  int32_t status;
  int32_t direction;
  sn_dataitem_t *item;
} sn_getdata_t;
VXSQL_API int dsn_msh_sn_putdata_t(dnw_hdl_t *h, char *out, const sn_putdata_t *rec, char flag);
VXSQL_API int dsn_umsh_sn_putdata_t(dnw_hdl_t *h, const char *in, sn_putdata_t *rec, char flag);
VXSQL_API int get_size_sn_putdata_t(const sn_putdata_t *rec);
VXSQL_API int dsn_msh_sn_getdata_t(dnw_hdl_t *h, char *out, const sn_getdata_t *rec, char flag);
VXSQL_API int dsn_umsh_sn_getdata_t(dnw_hdl_t *h, const char *in, sn_getdata_t *rec, char flag);
VXSQL_API int get_size_sn_getdata_t(const sn_getdata_t *rec);
VXSQL_API int dsn_alloc_sn_putdata_t(dnw_hdl_t *h, sn_putdata_t *rec);
VXSQL_API int dsn_free_sn_putdata_t(dnw_hdl_t *h, sn_putdata_t *rec);
VXSQL_API int dsn_alloc_sn_getdata_t(dnw_hdl_t *h, sn_getdata_t *rec);
VXSQL_API int dsn_free_sn_getdata_t(dnw_hdl_t *h, sn_getdata_t *rec);

/* Allocating readers: a string (with its terminator) or a binary item
 * into a new block of `heap`, whose address goes to the out pointer. They
 * return the bytes consumed; 4 for an empty item (nothing allocated, the
 * out pointer as it was); 0 for a null heap or input, or no memory (the
 * error word then -30011); -1 for an item longer than the body (-30008).
 * The block goes with the heap. */
VXSQL_API int dsn_umsh_charptr_new(dnw_hdl_t *h, vxsql_heap_t *heap, const char *in, char **text, char flag);
VXSQL_API int dsn_umsh_binary_new(dnw_hdl_t *h, vxsql_heap_t *heap, const char *in, void **data, char flag);

/* Record helpers of the server side. */
VXSQL_API int dsn_alloc_tpe_uuid__t(dnw_hdl_t *h, tpe_uuid__t *rec);
VXSQL_API int dsn_free_tpe_uuid__t(dnw_hdl_t *h, tpe_uuid__t *rec);
VXSQL_API int dsn_alloc_tm_hdl_t(dnw_hdl_t *h, tm_hdl_t *rec);
VXSQL_API int dsn_free_tm_hdl_t(dnw_hdl_t *h, tm_hdl_t *rec);
VXSQL_API int dsn_alloc_sql_attachid_t(dnw_hdl_t *h, sql_attachid_t *rec);
VXSQL_API int dsn_free_sql_attachid_t(dnw_hdl_t *h, sql_attachid_t *rec);
VXSQL_API int dsn_alloc_stmt_t(dnw_hdl_t *h, stmt_t *rec);
VXSQL_API int dsn_free_stmt_t(dnw_hdl_t *h, stmt_t *rec);
VXSQL_API int dsn_alloc_adm_info_t(dnw_hdl_t *h, adm_info_t *rec);
VXSQL_API int dsn_free_adm_info_t(dnw_hdl_t *h, adm_info_t *rec);

#ifdef __cplusplus
}
#endif

#endif
