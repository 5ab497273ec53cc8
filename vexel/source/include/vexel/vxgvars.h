/* The engine client's per-instance state block: every field of one client
 * of one database server, in the order and with the widths the rest of the
 * client and its callers rely on. Made zero-filled; owned by one thread. */
#ifndef VEXEL_VXGVARS_H
#define VEXEL_VXGVARS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Session-level transport operations chosen at logon (TCP or shared
 * memory); "globals" is the connection's transport record, "session" a
 * session block. */
typedef struct CmFuncPtrs {
  void (*CmINIT)(void *globals);
  int32_t (*CmSTART)(void *globals, char *commname);
  int32_t (*CmSTOP)(void *globals);
  int32_t (*CmMAKE)(void *globals, void *session);
  int32_t (*CmCONNECT)(void *globals, void *session);
  int32_t (*CmDISCONNECT)(void *globals, void *session);
  int32_t (*CmREAD)(void *globals, void *session, void *buf1, int32_t len1, void *buf2,
                    int32_t len2, int32_t *got);
  int32_t (*CmWRITE)(void *globals, void *session, void *buf1, int32_t len1, void *buf2,
                     int32_t len2, int32_t *sent);
  int32_t (*CmSETATTR)(void); /* provided by no transport */
  int32_t (*CmOPEN)(void *globals, void *session);
  int32_t (*CmCLOSE)(void *globals, void *session);
  int32_t (*CmPOLICE)(void *globals);
  void (*CmDISPOSE)(void *globals, void *session);
  int32_t (*CmNEW)(void *globals, int32_t cmdsize, char *server, int32_t attributes,
                   int32_t servernum, int32_t rcvtimeout, int32_t sndtimeout);
  void *(*CmVALID)(void *globals, int32_t session);
} CmFuncPtrs;

/* The cryptographic library's entry points used by the logon key
 * exchange; each holds the library function of the same name. */
typedef struct vxssli {
  int32_t svxsslenabled;
  void *sdllname;   /* null: the library is linked, not loaded */
  void *sdllhandle; /* null likewise */
  void *spBIO_free, *spBIO_new_file, *spBN_bin2bn, *spBN_bn2bin, *spBN_dup, *spBN_free,
      *spBN_num_bits, *spDH_compute_key, *spDH_free, *spDH_generate_key, *spDH_new,
      *spERR_get_error, *spPEM_read_bio_DHparams;
} vxssli;

/* Cluster state of an instance: owned texts and the parsed server list. */
typedef struct vxClusterState {
  char *serverList;
  char *serverConnectionAttempted;
  char *serverRequirements;
  void *serverListJsonObject;
  void *diagnosticCallbackFunction;
  char useFailover;
  int32_t currentServer;
  int32_t currentDbEngine;
  int32_t redirectedDbEngine;
  int32_t numberOfServers;
} vxClusterState;

typedef struct vxzlibrec { void *entries[8]; } vxzlibrec;
typedef struct vxRLEfnc { void *compress, *expand; } vxRLEfnc;

typedef struct vxgvars {
  void *vxcepfnc;
  struct vxgvars *pinstance; /* next block of the thread's ring; null: not registered */
  char instname[32];
  int16_t svxusrprf;
  int16_t suerr_cod;
  int16_t sisam_err;
  int16_t ssysiocod;
  int32_t sisam_fil;
  void *psysvar;
  void *pusrvar;
  void *pvxcalbks;
  void *svxcidxStk;
  void *srevpre_ptr, *srevdel_ptr, *snumhgh_ptr, *scmprec_ptr, *sdedlst_ptr, *srenrst_ptr,
      *sseglsthdr;
  void *svx_trnfil;
  uint64_t vx_taskid;
  int32_t svxnusers;
  int32_t xvxdivs, svxcamver, xnetrecr;
  uint32_t svxITIMlimit;
  int32_t svxhghwrd;
  int32_t svxops;
  int32_t svxstate, svxstat2, svxstat3, svxstat4, svxstat5, svxstat6;
  int32_t svxxvlen;
  int32_t svxstatg, smemsubflg;
  uint32_t svx_trnfilsz;
  uint32_t svxdfrcls;
  int32_t vxusraflg;
  int32_t svx_dftot, svx_dfnum, sfilmtx_tot, sfilmtx_num;
  int32_t svxcidxStkPtr;
  int32_t svxcidxCurCmd;
  void *sudflist;
  int32_t sisexpreval;
  int32_t srevpre_tot, srevpre_cur, sistranscn81, srevdel_tot, srevdel_cur, snumhgh_tot,
      snumhgh_cur, scmprec_tot, scmprec_cur, sdedlst_tot, sdedlst_cur, sdedlst_avl, srenrst_tot,
      srenrst_cur, svxhshift;
  int32_t svxmaxparm;
  int32_t svxrunfil, svxrcvfil, svx_adfil;
  int32_t sfrschgset, scurchgset, sfrschgbat, scurchgbat;
  int16_t scndxerr;
  int32_t svx_mxfil;
  int32_t ssrtknm, ssrtdat, stmpdat;
  uint8_t svx_uflvr;
  uint8_t svx_ualgn;
  uint8_t svx_upntr;
  void *scommCmds[10];
  void *scommGbls[10];
  int16_t snocamocomm;
  void *svxhicon[6];
  void *srblcbfnc, *srblpcbst, *svfymsgcbfnc, *svfyprgcbfnc;
  int32_t svfyflags;
  void *svfyerrcbfnc;
  void *skobmsgcbfnc;
  void *skobmsgcbusrctx;
  void *scpfprgcbfnc, *stdrprgcbfnc, *sdyndmpcbfnc, *sdyndmpcbctx;
  uint32_t sdyndmpopts, sdyndmpcbsiz;
  char sappalign;
  void *svxlshfnc;
  void *spcidblk;
  int32_t scidblklen;
  int32_t svxbpfx_level;
  void *svxusrbuf;
  void *svxlqmsg;
  void *shlocl;
  void *shauxl;
  int32_t svxhugflg, svxreqsiz, svxrspsiz, svxinpoff, svxoutoff, svxusrlen, svxusrpos, svxsrvlen;
  unsigned char svxsflvr[8];
  char svxnodnam[32];
  int32_t svx_lq, svxautotfrm, svxmaxdatkey, svxisam_flg, svx_autopos_clr, svxsrvopt,
      svxspclogon;
  int16_t svxsrvver;
  uint32_t svxsrbytatr;
  int32_t svxh6flg;
  uint32_t salign_override;
  void *intcalbak;
  void *sucamfnc, *sucamptr, *svx_cam;
  int32_t svx_camsiz, sucamlen;
  void *svxfilexfrfp;
  int32_t svxrecur, sandaborted;
  void *sapicallback;
  int32_t svxsocktimeout, svxSocketWaitInterval;
  int16_t svxShmemConnectTimeout, svxShmemConnectSemTimeout;
  char *svxshmemdir;
  int32_t svxshmemprm;
  unsigned char svxurn[32];
  unsigned char svxuhp[64];
  void *svxmstkeyfil;
  uint32_t svxmaxktouse;
  int32_t svxmaxhandles;
  CmFuncPtrs svxcommfns;
  uint32_t svx_allsup, svx_logsup, svx_logaug;
  int32_t svxcoaltran;
  void *udflist;
  int32_t isexpreval, schkcmprec, sskpimglen;
  void *scmprecbuf;
  int32_t scmprecsiz;
  void *srblhnum;
  int32_t srblrawno, sprmidxcnt;
  int32_t sxtdopnmod, scursuphstno, svxMEMFILEmaxbins;
  void *spvrepstt;
  uint32_t sreploptions, sconnoptions;
  char sfailoverUniqueID[37];
  int32_t susr_cmprec_type, susr_cmprec_vrsn;
  uint32_t susr_cmprec_plen, susr_cmprec_allc;
  void *susr_cmprec_parm;
  char susr_cmprec_dll[255];
  vxssli svxsslinf;
  int32_t svxssl_avail;
  char svxssl_errmsg[256];
  vxzlibrec svxzlib1;
  int32_t svxzlib_avail;
  char svxzlib_errmsg[256];
  void *skbufrec;
  int32_t skbufrecsiz;
  void *srucbsess;
  char *ssslsrvcertfile;
  char *sssldbglog;
  vxClusterState clusterState;
  void *svxdbSessionHandle;
  int32_t stranidx96cont;
  void *sprecmetadata;
  int32_t stmpdirdatno, satotrncre, svxnontranfsflushoff;
  void *spuksegdef;
  int32_t snuksegdef;
  uint8_t skobdrvflavor;
  void *spkcRLEctxCmp, *spkcRLEctxExp;
  vxRLEfnc skcRLEfnc;
  uint64_t transactionId;
  int32_t itim_err_context;
  char checkFileNameValidity;
} vxgvars;

/* The fields later layers read directly: their places are fixed. */
#ifdef __cplusplus
#define VXGV_ASSERT(c, m) static_assert(c, m)
#else
#define VXGV_ASSERT(c, m) _Static_assert(c, m)
#endif
VXGV_ASSERT(offsetof(vxgvars, suerr_cod) == 50 && sizeof(int16_t) == 2, "suerr_cod");
VXGV_ASSERT(offsetof(vxgvars, sisam_err) == 52, "sisam_err");
VXGV_ASSERT(offsetof(vxgvars, ssysiocod) == 54, "ssysiocod");
VXGV_ASSERT(offsetof(vxgvars, sisam_fil) == 56, "sisam_fil");
VXGV_ASSERT(offsetof(vxgvars, svx_ualgn) == offsetof(vxgvars, svx_uflvr) + 1, "svx_ualgn");
VXGV_ASSERT(sizeof(((vxgvars *)0)->svxsflvr) == 8, "svxsflvr");
VXGV_ASSERT(sizeof(((vxgvars *)0)->svxITIMlimit) == 4, "svxITIMlimit");
VXGV_ASSERT(sizeof(((vxgvars *)0)->skobdrvflavor) == 1, "skobdrvflavor");
VXGV_ASSERT(sizeof(((vxgvars *)0)->skobmsgcbfnc) == sizeof(void *), "skobmsgcbfnc");
VXGV_ASSERT(offsetof(vxgvars, skobmsgcbusrctx) == offsetof(vxgvars, skobmsgcbfnc) + sizeof(void *),
            "skobmsgcbusrctx");
VXGV_ASSERT(sizeof(((vxgvars *)0)->svxshmemdir) == sizeof(void *), "svxshmemdir");
#undef VXGV_ASSERT

#ifdef __cplusplus
}
#endif
#endif
