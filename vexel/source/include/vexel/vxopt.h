/* Options of the engine client: communication options of the calling
 * thread's instance, the process-wide client library options, the cluster
 * options and the choice of the next server of a cluster. */
#ifndef VEXEL_VXOPT_H
#define VEXEL_VXOPT_H

#include <stdint.h>

#include "vexel/vxgvars.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VXDB_COMMOPT_FSSLTCP_SERVER_CERTIFICATE 1
#define VXDB_COMMOPT_FSSLTCP_DEBUG_LOG 2
#define VXDB_COMMOPT_WRITES_ALLOWED 3
#define VXDB_COMMOPT_SOCKET_TIMEOUT 4
#define VXDB_COMMOPT_SOCKET_WAIT_INTERVAL 5
#define VXDB_COMMOPT_PXTHREADS 6

#define VXDB_CLIOPT_BROADCAST_READ 1
#define VXDB_CLIOPT_BROADCAST_DEBUG 2
#define VXDB_CLIOPT_BROADCAST_PORT 3

#define vxCLUSTER_OPTION_FAILOVER 1
#define vxCLUSTER_OPTION_SERVER_LIST 2
#define vxCLUSTER_OPTION_SERVER_REQUIREMENTS 3
#define vxCLUSTER_OPTION_DIAG_CALLBACK 4

/* Values are texts, numbers decimal. 0; 516 no instance; 446 unknown
 * option; 749 value outside its set or range; 82 no memory. */
int32_t vxSetCommProtocolOption(int32_t option, const char *value);
/* 0; 446 unknown option; 749 bad value. */
int32_t vxSetClientLibraryOption(int32_t option, const char *value);
/* Option 4 takes a callback reference as value. 0; 516 no instance; 446
 * unknown option; 749 bad failover value; 540 null failover value; 82 no
 * memory (the former list stays). */
int32_t vxSetClusterOption(int32_t option, const void *value);

uint32_t vxGetCliOptionsValue(void);
void vxSetCliOptionsValueBit(uint32_t val);
void vxClearCliOptionsValueBit(uint32_t val);
uint16_t vxGetCliBrodCastPort(void);
/* The process-wide failover identifier (at most 36 characters). */
void setCurrentFailoverUniqueID(const char *newFailoverUniqueID);
/* 1 when the calling thread's instance has not acknowledged the current
 * failover identifier, else 0. */
int32_t vxGetFailOverState(void);
void vxResetFailOverState(void);

/* Writes "name@host" of the next server of the instance's cluster list
 * (useCurrentServer non-zero: the current one) into serverName (256
 * bytes). 0; 101 none left or beyond the list; 749 negative index; -1039
 * a list or entry without its members; 540 members that are not texts. */
int32_t getFailoverServerName(vxgvars *instance, int32_t useCurrentServer, char *serverName);

#ifdef __cplusplus
}
#endif
#endif
