/* Clusters of servers: the cluster-configuration request (the server list
 * a server reports), the diagnostic callback of the logon's server choice,
 * and the failover broadcast reader with the routines that wait for a
 * server's broadcast. */
#ifndef VEXEL_VXCLUSTER_H
#define VEXEL_VXCLUSTER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Input and output options of vxClusterConfig. */
#define vxCLUSTER_SET_SERVER_REQUIREMENTS 1
#define vxCLUSTER_GET_SERVER_LIST 1

/* The cluster-configuration request as the extended call carries it
 * (subcode 84): 16 bytes, then the input text and its terminator. */
typedef struct vxClusterConfigRequest {
  int16_t structVersion; /* 1 */
  int16_t pad;
  int32_t inputOptions;
  int32_t outputOptions;
  int32_t outputBufferSize;
  const char *inputBuffer; /* null: no input text */
} vxClusterConfigRequest;

/* Asks the server for its cluster configuration (with outputOptions
 * vxCLUSTER_GET_SERVER_LIST the server list as JSON text). The size value
 * is written back: on 153 the room the answer needs. Options without
 * their buffers: 540. */
int32_t vxClusterConfig(int32_t inputOptions, const char *inputBuffer, int32_t outputOptions,
                        char *outputBuffer, int32_t *pOutputBufferSize);

/* The logon's server choice as reported to the cluster option 4 callback:
 * (opcode, format with one %s, "name@host"). */
typedef enum clientClusterDiagOpcode_t {
  CLIENT_CLUSTER_DIAG_CONNECT_TO_SPECIFIED_SERVER = 1,
  CLIENT_CLUSTER_DIAG_CONNECT_TO_CURRENT_SERVER = 2,
  CLIENT_CLUSTER_DIAG_CONNECT_TO_NEXT_SERVER = 3,
  CLIENT_CLUSTER_DIAG_CONNECT_TO_REDIRECTED_SERVER = 4
} clientClusterDiagOpcode_t;
typedef void (*vxClusterDiagCallback)(int32_t opcode, const char *format, const char *serverName);

/* ---- failover broadcasts ---- */

/* The event whose identifier becomes the process-wide failover id. */
#define VX_FAILOVER_EVENT_NAME "Plexidor Failover Event"
/* Files holding the keys that open broadcasts: the server's RSA public
 * key (PEM) and the AES key text (512 hexadecimal characters). */
#define VXCLIENT_BROADCAST_KEY_ENV "VXCLIENT_BROADCAST_KEY"
#define VXCLIENT_BROADCAST_AES_ENV "VXCLIENT_BROADCAST_AES"

/* The listening parameters shared between the reader and a stop. */
typedef struct GET_SERVER_INFO_XTD_PARAMS {
  int64_t socket; /* the receiving socket while a wait is in progress, else -1 */
  void *mutex;    /* the parameters' vxMUTEX */
  char shutdown;  /* set while the reader is being stopped */
} GET_SERVER_INFO_XTD_PARAMS;

/* Starts the reader thread when it is not running (client option bit
 * 0x1 set); the mutex's or the start's code. */
int32_t startClient_BroadcastRead(void);
/* Stops it and waits until it has ended (option bit 0x1 cleared). */
int32_t stopClient_BroadcastRead(void);
/* The thread layer set up and the reader thread started. */
int32_t Client_BroadcastRead(void);
/* Waits up to seconds (90 when 0 or less) for one datagram to the
 * multicast group 234.5.6.7 on port (0: 5595). 0 with the datagram in
 * buffer (an empty buffer when nothing came), -1, or the system error
 * number. Mode 1 refuses a datagram without a terminating zero. */
int32_t iGetServerInfoXtd(char *buffer, int32_t size, int32_t port, int32_t seconds, int32_t mode,
                          GET_SERVER_INFO_XTD_PARAMS *parameters);
int32_t GetServerInfoXtd(char *buffer, int32_t size, int32_t port, int32_t seconds);
int32_t GetServerInfo(char *buffer, int32_t size);

#ifdef __cplusplus
}
#endif
#endif
