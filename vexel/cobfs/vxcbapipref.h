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

// What any other record operation does to the reading state: records read
// ahead dropped, the run of READ NEXT or PREVIOUS ended, a held START
// reported with the debug line what (and dropped), the delete-current
// memory cleared unless keep_delcurrent.
void vxl_pref_other(VX_INIT *conn, VX_FILE *file, const char *what, bool keep_delcurrent = false);
// A held START reported with the debug line what and dropped.
void vxl_startread_drop(VX_INIT *conn, VX_FILE *file, const char *what);
// The delete-current memory of a file that keeps one, cleared.
void vxl_delcurrent_clear(VX_FILE *file);

// START on read: holds the START prepared in req for the next READ NEXT or
// PREVIOUS when the rule asks for it (and runs on the server). 1 held, 0
// not held (the caller sends it), -1 refused by the server's features
// (logical 17 in err).
int32_t vxl_startread_hold(VX_INIT *conn, VX_FILE *file, const VX_COMM_INPUT *req);
// The held START put into the READ NEXT or PREVIOUS request req (room
// bytes): the key length it carries, or -1 when it does not fit.
int32_t vxl_startread_put(VX_FILE *file, VX_COMM_INPUT *req, int32_t room);

// Delete current: at open, on when the rule asks for it, the file is
// opened for input-output with a unique primary key (1); 0 with logical 17
// when the server lacks the feature.
int32_t vxl_delcurrent_open(VX_INIT *conn, VX_FILE *file);
// After a READ with lock (request env env) of rec: its primary key kept
// with the current transaction.
void vxl_delcurrent_note(VX_INIT *conn, VX_FILE *file, const char *rec, int32_t mode, int32_t env);
// true when a DELETE of the record with this primary key may go by current
// position: the record last read with lock, in the same transaction.
bool vxl_delcurrent_match(VX_INIT *conn, VX_FILE *file, const char *key, uint16_t keylen);
