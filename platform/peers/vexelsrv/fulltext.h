// vexel-standin: full-text index definitions and the record-update
// callbacks that carry them (extended subcodes 61 and 63).
#ifndef PLATFORM_VEXELSRV_FULLTEXT_H
#define PLATFORM_VEXELSRV_FULLTEXT_H

#include <cstdint>
#include <string>
#include <vector>

#include "ext.h"

namespace vexelsrv {

struct DataFile;

// A versioned control request as the client packs it: the 8-byte head
// (version, operation, record size), the record's numbers and its texts.
struct CtlRequest {
  int16_t op = 0;
  int32_t datno = -1, calltm = 0, opts = 0, mode = 0;
  int32_t room = 0;  // 63/6: the room of the caller's buffer
  int32_t count = 0;  // 63/7: the number of index names renamed
  std::vector<std::string> texts;
};

// Reads a request of subcode 61 or 63; 0, 43 for another version, 749 for
// a request that does not hold what its operation needs, 454 for an
// operation not served here.
int ctl_parse(int16_t sub, const std::vector<unsigned char> &d, bool big, CtlRequest &out);

// 63/1: the index text kept as the callback "$FTS$" and the index's name
// (a resource name "?rest" names the data file's name and rest); 2 when
// the file has that index already, 749 for a text without a name.
int fts_create(DataFile &f, const CtlRequest &q);
// 63/5: the index named (every index for an empty name) removed; 408 when
// none goes.
int fts_delete(DataFile &f, const std::string &idxnam);
// 63/7: the callbacks "$FTS$" of the old names take the new names, and
// their texts the new names as resource names; 408 when one of the old
// names has no index; 749 for a name list that does not pair up.
int fts_rename(DataFile &f, const CtlRequest &q);
// The dictionary an index text names (its dictionary part, path and name;
// a name in a superfile starts with "!"); false for a text whose parts do
// not add up or that is older than version 3.
bool fts_dictionary(const std::string &params, std::string &text, std::string &path, std::string &name);
// 61/4: the file's callbacks as 56-byte records, each followed by its
// length and texts; qbsz the count, or qblg 153 with qbsz the size needed
// when room is smaller; 408 without callbacks.
void rucb_list(DataFile &f, bool big, int32_t room, ExtReply &r);

// 61/5: a background load queued: its entry (the callback's and the
// load's names, cut to 31 characters) in the file's load resource, the
// load succeeded at once; 749 without the names.
int rucb_queue(DataFile &f, const CtlRequest &q, bool big);

// 63/2 as a word search: the positions, in record order, of the records
// whose fields named by the file's index ftsno (0 the first "$FTS$"
// callback) hold every word of query, letters and digits compared
// without case. A query holding anything but words and blanks is 597
// with errtype 1 and errpos the offset of the first such character; a
// query without a word 597 with errpos 0; no such index 408.
int fts_search(DataFile &f, int32_t ftsno, const std::string &query, std::vector<int64_t> &hits,
               int32_t &errtype, int32_t &errpos);

}  // namespace vexelsrv

#endif
