/* The named-pipe layer of the engine client: a connection seen as a pipe
 * with a handle (the client's only session is 1), its fourteen operations,
 * the connection's transport record and its service callbacks. */
#ifndef VEXEL_VXNPIP_H
#define VEXEL_VXNPIP_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct SrvrGbls;

/* Pipe operations; every one returns an engine error number (0 success). */
typedef struct CommFuncStruct {
  int32_t (*NpINIT)(struct SrvrGbls *g);
  int32_t (*NpSTART)(struct SrvrGbls *g, char *name, char *commname);
  int32_t (*NpSTOP)(struct SrvrGbls *g);
  int32_t (*NpMAKE)(struct SrvrGbls *g, char *name, uint16_t *handle, int32_t openmode,
                    int32_t users, int32_t cmdsize, int32_t protocol, uint32_t timeouts,
                    char *servname);
  int32_t (*NpCONNECT)(struct SrvrGbls *g, uint16_t handle);
  int32_t (*NpDISCONNECT)(struct SrvrGbls *g, uint16_t handle, int32_t mode);
  int32_t (*NpREAD)(struct SrvrGbls *g, uint16_t handle, void *part1, int32_t len1, void *part2,
                    int32_t total, int32_t *bytes);
  int32_t (*NpWRITE)(struct SrvrGbls *g, uint16_t handle, void *part1, int32_t len1, void *part2,
                     int32_t total, int32_t *bytes);
  int32_t (*NpSETATTR)(struct SrvrGbls *g, uint16_t handle, int32_t attribute, void *value);
  int32_t (*NpGETATTR)(struct SrvrGbls *g, uint16_t handle, int32_t attribute, void *value);
  int32_t (*NpOPEN)(struct SrvrGbls *g, char *server, uint16_t *handle, int32_t *action,
                    int32_t cmdsize, int32_t protocol, int32_t openflag, int32_t openmode,
                    void **bufref);
  int32_t (*NpCLOSE)(struct SrvrGbls *g, uint16_t handle);
  int32_t (*NpPACKSIZ)(struct SrvrGbls *g, int32_t size, int32_t *result);
  int32_t (*NpPOLICE)(struct SrvrGbls *g);
} CommFuncStruct;

/* Service callbacks; the client fills SvDEFER, SvMBALLC, SvMBFREE,
 * SvGETMEM, SvPUTMEM and SvREVOBJ. */
typedef struct SrvrFuncStruct {
  void (*SvDEFER)(int32_t ms);
  void *SvCTTCRE, *SvBLKRQS, *SvBLKCLR, *SvBLKWAT, *SvSEMRQS, *SvSEMCLR, *SvSEMWAT, *SvTIMRQS,
      *SvTIMCLR, *SvTIMWAT;
  void *(*SvMBALLC)(uint32_t count, uint32_t size);
  void (*SvMBFREE)(void *p);
  void *(*SvGETMEM)(uint32_t size);
  void (*SvPUTMEM)(void *p);
  void *SvWAITWHILE;
  void (*SvREVOBJ)(void *p, int32_t len);
  void *SvUSRSTAT, *SvGETSRVAR, *SvPRINTF, *SvSetInactive, *SvGetActvStatus, *SvLOGERR,
      *SvUserAlive;
} SrvrFuncStruct;

typedef struct vxsemrec {
  int32_t flag, ownr, padg;
} vxsemrec;

/* The connection's transport record. */
typedef struct SrvrGbls {
  int64_t hServerGlobalData;
  vxsemrec srvSema;
  int32_t signature; /* 0x43434343 once started */
  int16_t nbrSessions;
  uint32_t maxPacketSize;
  CommFuncStruct *com_cmds;
  SrvrFuncStruct *srv_callBackCmds;
  void *freeafterstop[2];
  void *sSess[2];
  void *cSess[2];
  char sName[255];
  char ProtocolText[24];
  void *ntpSession;
  void *ntDllLoadHandle;
  int32_t ntpProtocol; /* 100 TCP, 400 shared memory */
  int32_t ntpShutDown;
  vxsemrec SelectProtect;
  int32_t sslError;
  int32_t xfrmode, xfrinit, xfrackn;
  int32_t xfrcbsz, xfrsbsz;
  int64_t xfrtotbytes, xfrcurbytes;
} SrvrGbls;

/* Fills the record's pipe table (allocated when it has none) with the
 * operations below and returns it; the record owns the table. */
CommFuncStruct *vxNpGlobals(SrvrGbls *record);
int32_t vxNpInit(SrvrGbls *g);
int32_t vxNpStart(SrvrGbls *g, char *name, char *commname);
int32_t vxNpStop(SrvrGbls *g);
int32_t vxNpMakeNmPipe(SrvrGbls *g, char *name, uint16_t *handle, int32_t openmode, int32_t users,
                       int32_t cmdsize, int32_t protocol, uint32_t timeouts, char *servname);
int32_t vxNpConnectNmPipe(SrvrGbls *g, uint16_t handle);
int32_t vxNpDisconnectNmPipe(SrvrGbls *g, uint16_t handle, int32_t mode);
int32_t vxNpRead(SrvrGbls *g, uint16_t handle, void *part1, int32_t len1, void *part2,
                 int32_t total, int32_t *bytes);
int32_t vxNpWrite(SrvrGbls *g, uint16_t handle, void *part1, int32_t len1, void *part2,
                  int32_t total, int32_t *bytes);
int32_t vxNpSetAttribute(SrvrGbls *g, uint16_t handle, int32_t attribute, void *value);
int32_t vxNpGetAttribute(SrvrGbls *g, uint16_t handle, int32_t attribute, void *value);
int32_t vxNpOpen(SrvrGbls *g, char *server, uint16_t *handle, int32_t *action, int32_t cmdsize,
                 int32_t protocol, int32_t openflag, int32_t openmode, void **bufref);
int32_t vxNpClose(SrvrGbls *g, uint16_t handle);
int32_t vxNpPackSiz(SrvrGbls *g, int32_t size, int32_t *result);
int32_t vxNpPolice(SrvrGbls *g);

#ifdef __cplusplus
}
#endif
#endif
