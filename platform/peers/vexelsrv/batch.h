// vexel-standin's batches: per connection a set of numbered batches, each
// the entries a request chose (positions in physical or index order) and
// how far the replies have returned them; deletes and inserts run at once.
#ifndef PLATFORM_VEXELSRV_BATCH_H
#define PLATFORM_VEXELSRV_BATCH_H

#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "store.h"
#include "txn.h"

namespace vexelsrv {

class Condition;

// One batch request as it arrived: the 16-bit mode, the 32-bit mode of the
// position word, the request bytes and the room for the reply.
struct BatchIn {
  int md = 0;
  uint32_t lg = 0;
  const Bytes *data = nullptr;
  int32_t room = 0;
  // The data file's record filter of the connection (none: null): reads
  // and deletes take only the records it passes.
  Condition *filter = nullptr;
  // The connection works most significant byte first (--flavour 1): the
  // request's words and the reply's positions and lengths are in that order.
  bool big = false;
  // Each record an insert adds goes through it first (its serial number,
  // identity value and automatic time stamps; non-zero: that error and
  // nothing more added); none: as it came.
  std::function<int(Bytes &)> stamp;
  // An update's new image takes what the stored one keeps (its serial
  // number); none: as it came.
  std::function<void(const Bytes &stored, Bytes &rec)> keep;
  // The set was made with the huge-file mode: positions travel in 8 bytes
  // (high word first) in read blocks and insert entries.
  bool huge = false;
  // The client puts a marker byte before an extended request (server
  // attribute 0x200000).
  bool marker = false;
};

struct BatchOut {
  int err = 0;
  int32_t total = 0, avail = 0, ret = 0;
  int32_t flags = 0;  // the reply's qblg2: what its entries hold (0 for writes)
  Bytes out;
};

class Batches {
 public:
  // Runs a request of connection conn on file f (idx -1: the data file).
  void run(Store &store, Txn &txn, int conn, const std::shared_ptr<DataFile> &f, int idx,
           const BatchIn &in, BatchOut &o);
  int alloc(int n) { return n < 0 ? 116 : 0; }
  int change(int n) {
    if (n < 0) return 116;
    current_ = n;
    return 0;
  }
  void free_all() { list_.clear(); }
  void free_one(int n) { list_.erase(n); }

 private:
  struct State {
    std::shared_ptr<DataFile> f;
    std::vector<int64_t> left;  // positions still to return, in order
    size_t next = 0;
    int32_t total = 0;
    bool records = false;
    bool physical = false;  // positions ascend: read in one range scan
    bool huge = false;      // 8-byte positions
    // A field mask: entries hold the null bitmap, the row id and the
    // masked fields instead of the record (built at the start).
    struct Masked {
      int kind = 0;  // 0 a field, 1 the null flags, 2 the row id
      int32_t fieldno = 0, bitnum = -1;
    };
    std::vector<Masked> mask;
    Bytes schema;
    int32_t nulfld = -1;  // the schema's null-flag field, -1 none
  };
  // An entry's masked form of record rec (big: its length prefixes most
  // significant byte first); false when a field cannot be found in it.
  static bool masked_entry(const State &s, const Bytes &rec, bool big, Bytes &out);
  std::map<int, State> list_;
  int current_ = 0;
  void emit(Store &store, State &s, int32_t room, bool big, BatchOut &o);
};

}  // namespace vexelsrv

#endif
