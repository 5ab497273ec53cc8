// The request stubs: one function per request of the "netfns", "pxfns"
// and "netinit" interfaces. Each encodes its body into the network
// handle's packet buffer, waits for the reply and decodes it into the
// caller's structures; the outcome is the handle's error word.
#ifndef VXSQL_INTERNAL_STUBS_H
#define VXSQL_INTERNAL_STUBS_H

#include <stdint.h>

#include "sqlclient/internal/net.h"
#include "vxsql/sqlstp.h"

// Request types (sqlm_type_t) that the stubs and the handles name.
enum sqlm_type_t : int16_t {
  SQLM_PREPARE = 0,
  SQLM_EXECUTE = 1,
  SQLM_DESCRIBE = 3,
  SQLM_DESCRIBE_PARAM = 4,
  SQLM_FETCH = 5,
  SQLM_CLOSE = 6,
  SQLM_SELECT = 7,
  SQLM_GETDATA = 8,
  SQLM_FETCHRID = 9,
  SQLM_TM_BEGIN = 10,
  SQLM_TM_COMMIT = 11,
  SQLM_TM_ABORT = 12,
  SQLM_TM_MARK_ABORT = 13,
  SQLM_TM_SYNC = 14,
  SQLM_TM_ABORTALL = 15,
  SQLM_ADM_ATTACHID = 17,
  SQLM_PUTDATA = 18,
  SQLM_TM_SYNC_FLAG = 19,
  SQLM_EXECUTEBATCH = 23,
  SQLM_FETCH2 = 24,
  SQLM_EXECDIRECT = 25,
  SQLM_OPEN = 26,
  SQLM_DESCRIBE2 = 27,
  SQLM_DESCRIBE_PARAM2 = 28,
  SQLM_FETCH3 = 29,
  SQLM_FETCH4 = 30,
  SQLM_POOLCLOSE = 1001,
  SQLM_STPDUMP = 1002,
  SQLM_STPDEPLOY = 1003,
};

void rem_attach_cs(dnw_hdl_t *h, const char *db, const char *user, const char *password, const char *options,
                   sqlca_t *ca, int32_t *status, const void *attach_data, int attach_len);
void rem_sqlexec_cs(dnw_hdl_t *h, int16_t type, tm_hdl_t *tm, const tpe_uuid__t *uuid, const char *name,
                    unsigned char flag, const char *sql, sql_attachid_t attachid, insqlda_t in,
                    sqlca_t *ca, int32_t *status);
void rem_sqlselect_cs(dnw_hdl_t *h, int16_t type, tm_hdl_t *tm, const tpe_uuid__t *uuid, const char *name,
                      unsigned char flag, const char *sql, sql_attachid_t attachid, insqlda_t in, sn_fst_t *fst,
                      sqlca_t *ca, int32_t *status);
void rem_sqlfetch_cs(dnw_hdl_t *h, int16_t type, tm_hdl_t *tm, const tpe_uuid__t *uuid, const char *name,
                     unsigned char flag, const char *sql, sql_attachid_t attachid, sn_fst_t *fst, sqlca_t *ca,
                     int32_t *status);
void rem_sqldescribe_cs(dnw_hdl_t *h, int16_t type, tm_hdl_t *tm, const tpe_uuid__t *uuid, const char *name,
                        unsigned char flag, const char *sql, sql_attachid_t attachid, sn_desc_t *desc, sqlca_t *ca,
                        int32_t *status);
void rem_sqldescribe_param_cs(dnw_hdl_t *h, int16_t type, tm_hdl_t *tm, const tpe_uuid__t *uuid,
                              unsigned char flag, const char *sql, sn_desc_t *desc, sqlca_t *ca, int32_t *status);
void rem_sqlfetch2_cs(dnw_hdl_t *h, int16_t type, tm_hdl_t *tm, const tpe_uuid__t *uuid, const char *name,
                      unsigned char flag, const char *sql, sql_attachid_t attachid, sn_fst2_t *fst, sqlca_t *ca,
                      int32_t *status);
void rem_sqldescribe2_cs(dnw_hdl_t *h, int16_t type, tm_hdl_t *tm, const tpe_uuid__t *uuid, const char *name,
                         unsigned char flag, const char *sql, sql_attachid_t attachid, sn_desc2_t *desc, sqlca_t *ca,
                         int32_t *status);
// Functions 14 and 15 carry the caller's in/out word after the flag byte.
void rem_sqlfetch3_cs(dnw_hdl_t *h, int16_t type, tm_hdl_t *tm, const tpe_uuid__t *uuid, const char *name,
                      unsigned char flag, int32_t *word, const char *sql, sql_attachid_t attachid, sn_fst2_t *fst,
                      sqlca_t *ca, int32_t *status);
void rem_sqlfetch4_cs(dnw_hdl_t *h, int16_t type, tm_hdl_t *tm, const tpe_uuid__t *uuid, const char *name,
                      unsigned char flag, int32_t *word, const char *sql, sql_attachid_t attachid, sn_fst2_t *fst,
                      sqlca_t *ca, int32_t *status);
// Get-data (function 4) and put-data (function 11): one piece of a long
// value; the record's direction is set to the request form.
void rem_sqlgetdata_cs(dnw_hdl_t *h, int16_t type, tm_hdl_t *tm, const tpe_uuid__t *uuid, const char *name,
                       unsigned char flag, const char *sql, sn_getdata_t *rec, sqlca_t *ca, int32_t *status);
void rem_sqlputdata_cs(dnw_hdl_t *h, int16_t type, tm_hdl_t *tm, const tpe_uuid__t *uuid, const char *name,
                       unsigned char flag, const char *sql, sn_putdata_t *rec, sqlca_t *ca, int32_t *status);
// Function 10 with the parameter record; its SQLDA may be null (the
// record's form without parameters). The record's direction is set to
// the request form; output parameter values come back into the SQLDA.
void rem_sqlexec_11_cs(dnw_hdl_t *h, int16_t type, tm_hdl_t *tm, const tpe_uuid__t *uuid, const char *name,
                       unsigned char flag, const char *sql, sql_attachid_t attachid, sn_iosqlda_t *io, sqlca_t *ca,
                       int32_t *status);
void rem_tmexec_cs(dnw_hdl_t *h, int16_t type, tm_hdl_t *tm, sqlca_t *ca, int32_t *status);
void rem_admexec_cs(dnw_hdl_t *h, int16_t type, adm_info_t *out, int32_t *status, const adm_info_t *in);
void rem_px_poolclose_cs(dnw_hdl_t *h, int32_t *result);
// Stored-procedure dump (pxfns 2) and deploy (pxfns 3). The outcome is
// the handle's error word: the reply's status (dump) or result (deploy).
void rem_px_stpdump_cs(dnw_hdl_t *h, tm_hdl_t *tm, px_stpdump_wrap_t *wrap, sqlca_t *ca, int32_t *status);
void rem_px_stpdeploy_cs(dnw_hdl_t *h, tm_hdl_t *tm, px_stpdump_wrap_t *wrap, sqlca_t *ca, int32_t *status);

#endif
