/* The file-handler switcher: for the external file-handler host and the
 * Brevik-call host, the local and redirect instances of the interface
 * configuration name handler libraries. The switcher loads them once,
 * resolves their entry routines into the instance records, tells for a
 * file name which handler serves it, and offers a small validated handle a
 * host keeps per file. */
#ifndef VEXEL_VXCBSWTC_H
#define VEXEL_VXCBSWTC_H

#include <stdint.h>

#include "vexel/vxcbconf.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One code pointer seen in three shapes. */
typedef union tagSwitchHandler_fn {
  void (*fn)(void);
  /* operation, position block, data buffer, data length, key buffer, key
   * length, key number, client id */
  uint16_t (*BRVCALLID)(uint16_t op, void *posblk, void *data, uint32_t *datalen, void *key,
                        uint8_t keylen, int8_t keyno, void *clientid);
  /* operation code bytes, file control block */
  int (*ZFHND)(unsigned char *opcode, void *fcd);
} SwitchHandler_fn;

typedef struct tagSWITCH_HANDLE {
  uint64_t validate; /* VXCB_SWTC_VALID while in use, else 0 */
  SwitchHandler_fn fpHandler;
  void *hFile; /* the handler's own file handle */
  void *hTag;  /* the host's */
} SWITCH_HANDLE, *pSWITCH_HANDLE;

#define VXCB_SWTC_VALID 0x5357544348444C31ull /* "SWTCHDL1" */

/* Loads the libraries of every local and redirect instance for host kind
 * intf and stores their entries in the instance records (warnings for
 * what cannot be loaded or resolved); the number of local and redirect
 * instances (0 for a null configuration). Run once before files are
 * opened; the libraries stay loaded for the life of the process. */
int32_t vxcbSwtcLoadRedir(KOBCONF *conf, INTFTYPE intf);
/* The handler of a file of type filorg (0 I, 1 R, 2 L, 3 S): fpHandler
 * (the host's own, the engine) for an engine instance or when no rule is
 * found, an instance's entry for a local or redirect one, or all null when
 * none can serve it. *type gets the serving instance's kind when a rule is
 * found. */
SwitchHandler_fn vxcbSwtcGetHandler(KOBCONF *conf, INTFTYPE intf, const char *filnam,
                                    int32_t filorg, SwitchHandler_fn fpHandler, INSTTYPE *type);
/* A new handle with the three values, not yet valid (free with
 * vxcbSwtcFree); null without memory. */
pSWITCH_HANDLE vxcbSwtcAlloc(void *hFile, SwitchHandler_fn fpHandler, void *hTag);
void vxcbSwtcSet(pSWITCH_HANDLE handle, void *hFile, SwitchHandler_fn fpHandler, void *hTag);
void vxcbSwtcReset(pSWITCH_HANDLE handle);
int32_t vxcbSwtcIsValid(pSWITCH_HANDLE handle);
/* Frees *handle and clears it. */
void vxcbSwtcFree(pSWITCH_HANDLE *handle);

#ifdef __cplusplus
}
#endif
#endif
