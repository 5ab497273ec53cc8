// Records read ahead for READ NEXT and PREVIOUS, and the sizes of an open
// file's prefetch and batch buffers (placed behind its request area).
#pragma once

#include <cstdint>

#include "vexel/vxcbapi.h"

struct VxBuffers {
  uint64_t fetsiz = 0, batsiz = 0;  // bytes of records read ahead, queued for a batch
  int32_t fetrecs = 0, batrecs = 0;  // the record counts they were sized for
  uint64_t room = 0;                 // bytes the two need behind the request area
  bool fits = true;                  // false: too large to allocate
};

// The buffers of a file opened with open that the server described in r,
// with the warnings of the rule's options (logged for logfile).
VxBuffers vxl_buffers_size(VX_INIT *conn, CONFFILE *rule, VX_FILE *logfile, const VX_OPEN2 *open,
                           const VX_OPEN2_OUTPUT *r, int32_t structver);
// Points the file's buffers into the b.room bytes at at, with their debug
// lines; fetcnx and fetttl as after an open.
void vxl_buffers_place(VX_INIT *conn, VX_FILE *file, unsigned char *at, const VxBuffers &b);

// Drops records read ahead ("invalidating %u records" and a current-key
// START when the file holds some); the buffer is empty afterwards.
void vxl_pref_drop(VX_INIT *conn, VX_FILE *file, int32_t mode);
// Keeps the records read ahead for a read in direction d (1 next, 2
// previous, 3 first, 0 last) when they run that way and have not outlived
// the file's lifetime; drops them otherwise.
void vxl_pref_keep(VX_INIT *conn, VX_FILE *file, int32_t d, int32_t mode);
// A READ NEXT or PREVIOUS from the buffer: req (lreq bytes, prepared by
// the caller) fills it first when it is empty or of another context. The
// record's length (with header under mode 0x8000), 0 on failure or when no
// record came.
uint32_t vxl_pref_read(VX_INIT *conn, VX_FILE *file, VX_COMM_INPUT *req, int32_t lreq, int32_t mode, char *rec,
                       uint32_t reclen);
