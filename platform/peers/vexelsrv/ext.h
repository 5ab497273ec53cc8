// vexel-standin: the extended call (9899) by subcode, kept apart from the
// request switch; what it serves is listed in README.md.
#ifndef PLATFORM_VEXELSRV_EXT_H
#define PLATFORM_VEXELSRV_EXT_H

#include <cstdint>
#include <vector>

namespace vexelsrv {

struct DataFile;

struct ExtRequest {
  int conn;        // the connection's id
  int16_t sub;     // the subcode (the request's mode word)
  int32_t fl32, lg, sz, ol, hw;  // file number, position, length, output room, high word
  bool big;        // the connection's words most significant byte first
  const std::vector<unsigned char> &data;
};

struct ExtReply {
  int16_t err = 0;
  int32_t qblg = 0, qbsz = -1;  // qbsz -1: the length of out
  int32_t qbrv = 0;             // a dump reply: 1 while more follow
  std::vector<unsigned char> out;
};

// Serves a subcode kept here; false for the others (not served).
bool ext_handle(const ExtRequest &q, ExtReply &r);
// The dump stream (9415): the request's text is the script; its replies
// follow one per request.
void ext_dump(const ExtRequest &q, ExtReply &r);
// Identity fields (subcodes 49 to 53) of a data file.
void ext_identity(DataFile &f, const ExtRequest &q, ExtReply &r);
// Before an add: the file's next identity value written into its field of
// the record (in the connection's order); 0, or the error of the add.
int ext_identity_assign(DataFile &f, std::vector<unsigned char> &rec, bool big);
// Forgets what a connection held (its sequence handles).
void ext_conn_end(int conn);
// Index verification (subcode 48), one reply per request: a message and
// a progress report when the request's flag byte asks for them, then the
// result block with the index's key count; pblg 910 ends it with 910.
void ext_verify(const ExtRequest &q, int64_t keys, ExtReply &r);
// File verification (subcode 58), the request's data unwrapped: one
// reply per request: progress, a message, an error record (a record of
// another version first when the options have 0x100) as the flag byte
// asks, then the final reply with the text "verified NAME"; pblg 910 or
// 909 ends it with that error; a data file that is not there 12.
void ext_verify_file(const ExtRequest &q, bool exists, ExtReply &r);
// The Unicode key request (subcode 4): the field's bytes as the key bytes
// of a Unicode segment; wide: the 6-byte conversion block (attribute 0x100).
void ext_unicode(const ExtRequest &q, bool wide, ExtReply &r);

}  // namespace vexelsrv

#endif
