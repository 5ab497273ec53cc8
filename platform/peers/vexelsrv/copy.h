// vexel-standin: file copies, temporary directories, truncation and file
// transfer (extended subcodes 57, 66, 85 and 42). Every name is one inside
// the data directory (Store::resolve): ".." components, absolute paths
// elsewhere and links leading out are refused.
#ifndef PLATFORM_VEXELSRV_COPY_H
#define PLATFORM_VEXELSRV_COPY_H

#include <cstdint>
#include <vector>

namespace vexelsrv {

class Store;
class ReplSession;
using Bytes = std::vector<unsigned char>;

struct CopyRequest {
  int conn;
  int16_t sub;
  int32_t fl32, lg, sz, ol, hw, rva;  // file number, position, length, output room, high word, countdown
  bool big;                        // the connection's words most significant byte first
  const Bytes &data;
  ReplSession *repl = nullptr;  // the connection's log: truncations and copies of replicated sets
};

// One reply of a conversation.
struct CopyReply {
  int16_t err = 0, sys = 0;
  int32_t qblg = 0, qbrv = 0;
  int32_t qbef32 = 0;  // the ISAM file field: -1 after a truncation, which leaves no file open
  Bytes out;
};

// Whether the subcode is served here.
bool copy_serves(int16_t sub);
// The replies to one request, in order; none while the client's
// acknowledgement countdown runs. user_hash opens enciphered requests.
void copy_handle(const CopyRequest &q, const Bytes &user_hash, Store &st, std::vector<CopyReply> &out);
// Forgets a connection's conversation (an open transfer file is closed,
// a partial one removed).
void copy_conn_end(int conn);

}  // namespace vexelsrv

#endif
