// The "butil" record file of the JSON file utility: each record is its
// length in decimal, a comma (or a blank), exactly that many bytes and a
// line end; and the reject file's name beside the input. Declared here for
// vxcbjson.cpp and its tests.
#ifndef VEXEL_COBFS_VXCBBUTIL_H
#define VEXEL_COBFS_VXCBBUTIL_H

#include <cstdint>
#include <cstdio>

// What reading one record gave.
enum ButilRead {
  kButilEnd = 0,         // the input ended before a record began
  kButilRecord = 1,      // *len bytes in buf
  kButilCorrupt = -1,    // a length text that is no number, one longer than
                         // the room, or a record cut short by the end
  kButilZeroLength = -2  // a length of 0
};

// Reads one record into buf (maxlen bytes of room). Leading zeros of the
// length are dropped; the line end may be any run of CR and LF.
ButilRead vxcbButilRead(FILE *in, unsigned char *buf, uint32_t maxlen, uint32_t *len);
// Writes one record as "%u," with the bytes and a line feed: 1, or 0.
int vxcbButilWrite(FILE *out, const void *rec, uint32_t len);
// The reject file of an input file: its name (the first 255 characters)
// with the extension of its last path element replaced by ".rej", or
// ".rej" appended when that element has none. out holds 260 bytes.
void vxcbButilRejectName(const char *input, char *out);

#endif
