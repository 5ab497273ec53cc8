// vexel-standin: what the calls of one connection share. The connection
// (framing in the order in force), a request and its reply, the file
// numbers of a connection and the Session that serves its calls; the
// calls themselves live by family in session.cpp, session_calls.cpp and
// calls_*.cpp.
#pragma once

#include "conninfo.h"
#include "copy.h"
#include "cryptfile.h"
#include "ext.h"
#include "fulltext.h"
#include "standin.h"
#include "cluster.h"
#include "paramfile.h"
// the interface's remote procedure
#include "rpc.h"
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sched.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <chrono>
#include <thread>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include "vexel/vxblock.h"
#include "vexel/vxifil.h"
#include "replog.h"
#include "store.h"
#include "resource.h"
#include "fileblock.h"
#include "txn.h"
#include "range.h"
#include "autotime.h"
#include "batch.h"
#include "filter.h"
#include "security.h"
#include "superfile.h"
#include "vexel/vxdigest.h"
#include "vexel/vxsec.h"
#include <openssl/crypto.h>

namespace vexelsrv {
namespace serving {

constexpr uint32_t kMaxFrame = 1 << 20;  // the largest message a client may send
constexpr int16_t kNotServed = 454;

// A connection: framing with the length word in the order in force.
struct Conn {
  int fd;
  const Options &o;
  bool big = false;  // words most significant byte first (after the logon, flavour 1)
  SSL *ssl = nullptr;  // after the TLS handshake every byte goes through it
  MsgPort *port = nullptr;  // messages through another transport (shared memory)
  std::string user{};  // the logged-on id in upper case
  bool admin = false;
  Bytes user_hash{};  // SHA-512(salt || password): the key of the client's wrapped data

  uint32_t get32(const unsigned char *p) const {
    return big ? (uint32_t)p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3]
               : p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24;
  }
  uint16_t get16(const unsigned char *p) const {
    return big ? (uint16_t)(p[0] << 8 | p[1]) : (uint16_t)(p[0] | p[1] << 8);
  }
  void put32(unsigned char *p, uint32_t v) const {
    for (int i = 0; i < 4; i++) p[i] = (unsigned char)(v >> (big ? 24 - 8 * i : 8 * i));
  }
  void put16(unsigned char *p, uint16_t v) const {
    p[0] = (unsigned char)(big ? v >> 8 : v), p[1] = (unsigned char)(big ? v : v >> 8);
  }

  // After the logon a plain connection reads through a buffer: a request's
  // length word and body come with one receive, and a wait for the next
  // request first tries to receive without blocking for a short while,
  // since on loopback a wake-up from a blocking wait costs more than the
  // client's answer. Before it (and under TLS, whose handshake follows the
  // logon block) every byte is read as it is needed.
  // The tries last up to 250 us: a client reading or writing a file a
  // batch at a time sends its next request some 100 to 200 us after the
  // last reply came, once it has used it or made the next batch. A client
  // at a screen, whose requests come seconds apart, soon stops being tried
  // for: tries that found nothing make the next 1, 3, 7 ... waits block at
  // once.
  bool buffered = false;
  Bytes inbuf{};
  size_t inpos = 0, inend = 0;
  unsigned spin_skip = 0, spin_misses = 0;  // waits to block at once after spins that found nothing
  static constexpr long kSpinUs = 250;
  static constexpr unsigned kSpinMissesMax = 10;
  // Receives what is there (at least one byte), into inbuf; false when the
  // peer left.
  bool fill() {
    if (inbuf.empty()) inbuf.resize(64 * 1024);
    inpos = inend = 0;
    if (spin_skip) {
      --spin_skip;
    } else if (Spinner spinner; spinner.on) {
      const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(kSpinUs);
      for (int i = 0; i < 16384; ++i) {
        ssize_t r = recv(fd, inbuf.data(), inbuf.size(), MSG_DONTWAIT);
        if (r > 0) {
          inend = (size_t)r, spin_misses = 0;
          return true;
        }
        if (r == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return false;
        if (std::chrono::steady_clock::now() >= end) break;
      }
      if (spin_misses < kSpinMissesMax) ++spin_misses;
      spin_skip = (1u << spin_misses) - 1;
    }
    for (;;) {
      ssize_t r = recv(fd, inbuf.data(), inbuf.size(), 0);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
      inend = (size_t)r;
      return true;
    }
  }
  // A connection's tries while it holds one of the turns: spinning pays
  // only with a CPU for the peer beside this one, and at most half the
  // CPUs try at once, so that busy connections leave the others to the
  // requests' work.
  struct Spinner {
    static inline std::atomic<int> spinning{0};
    static inline const int turns = [] {
      cpu_set_t set;
      return sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 1 ? CPU_COUNT(&set) / 2 : 0;
    }();
    bool on = turns > 0 && spinning.fetch_add(1, std::memory_order_relaxed) < turns;
    Spinner() = default;
    ~Spinner() {
      if (turns > 0) spinning.fetch_sub(1, std::memory_order_relaxed);
    }
    Spinner(const Spinner &) = delete;
    Spinner &operator=(const Spinner &) = delete;
  };
  bool read_full(unsigned char *b, size_t n) {
    size_t have = 0;
    if (buffered && !ssl) {
      while (have < n) {
        if (inpos == inend && !fill()) return false;
        const size_t k = std::min(n - have, inend - inpos);
        std::memcpy(b + have, inbuf.data() + inpos, k);
        inpos += k, have += k;
      }
      return true;
    }
    while (have < n) {
      ssize_t r = ssl ? SSL_read(ssl, b + have, (int)std::min<size_t>(n - have, 1 << 30))
                      : recv(fd, b + have, n - have, 0);
      if (r < 0 && !ssl && errno == EINTR) continue;
      if (r <= 0) return false;
      have += (size_t)r;
    }
    return true;
  }
  bool write_all(const unsigned char *b, size_t n) {
    size_t done = 0;
    while (done < n) {
      ssize_t w = ssl ? SSL_write(ssl, b + done, (int)std::min<size_t>(n - done, 1 << 30))
                      : send(fd, b + done, n - done, MSG_NOSIGNAL);
      if (w < 0 && !ssl && errno == EINTR) continue;
      if (w <= 0) return false;
      done += (size_t)w;
    }
    return true;
  }
  // Whether the client has closed its end or the connection broke: asked
  // while a request waits (for a lock), when nothing else reads the socket.
  bool gone() const {
    if (port) return port->gone();
    pollfd p{fd, POLLRDHUP, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL));
  }
  // One message; false when the peer left or declared a length out of
  // bounds (the connection is then closed).
  bool read_msg(Bytes &m) {
    if (port) return port->read(m);
    unsigned char w[4];
    for (;;) {
      if (!read_full(w, 4)) return false;
      uint32_t n = get32(w);
      if (n == 0xFFFFFFFFu) continue;
      if (n > kMaxFrame) return false;
      m.resize(n);
      return n == 0 || read_full(m.data(), n);
    }
  }
  bool send_msg(const Bytes &m) {
    if (port) return port->write(m);
    if (!ssl) {  // the length word and the message as one piece, without a copy
      unsigned char w[4];
      put32(w, (uint32_t)m.size());
      iovec v[2] = {{w, 4}, {const_cast<unsigned char *>(m.data()), m.size()}};
      msghdr h{};
      h.msg_iov = v, h.msg_iovlen = 2;
      size_t left = 4 + m.size();
      while (left) {
        ssize_t k = sendmsg(fd, &h, MSG_NOSIGNAL);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        left -= (size_t)k;
        while (k > 0 && h.msg_iovlen) {
          const size_t t = std::min((size_t)k, h.msg_iov->iov_len);
          h.msg_iov->iov_base = (unsigned char *)h.msg_iov->iov_base + t;
          h.msg_iov->iov_len -= t, k -= (ssize_t)t;
          if (!h.msg_iov->iov_len) ++h.msg_iov, --h.msg_iovlen;
        }
      }
      return true;
    }
    Bytes f(4 + m.size());
    put32(f.data(), (uint32_t)m.size());
    std::copy(m.begin(), m.end(), f.begin() + 4);
    return write_all(f.data(), f.size());
  }
};

// The terminated text at the start of a request's data ("" when none).
std::string text_of(const Bytes &d, size_t at = 0);

// PUTHDR mode of our own: value 1 marks a data file as refusing
// alteration (GETFIL 34 bit 0x4000), 0 clears the mark.
constexpr int16_t kNoAlterMode = 250;

// The --fault forms that file calls obey (session_calls.cpp).
bool shared_open_fault_hits(const std::string &fault, int16_t &err);
int64_t vlen_fault(const std::string &fault);

struct Request {
  int16_t fn = 0, fl = 0, md = 0;
  int32_t lg = 0, sz = 0, ol = 0, fl32 = 0;
  int32_t hw = 0;   // the high word (long blocks only)
  int32_t rva = 0;  // a transfer's acknowledgement countdown (long blocks only)
  uint16_t mp = 0;  // the operation flags the client keeps (0x20: reads lock what they find)
  uint16_t vr = 0;  // the client's version word (0x4000: a rebuild takes progress replies)
  Bytes data;
};

// What a reply carries besides its data.
struct Reply {
  int16_t err = 0, sys = 0;
  int32_t qblg = 0, qblg2 = -1, qbr3 = 0, qbrv = 0, qbef32 = 0, qbsz = -1;
  int16_t qbsh = 0;
  Bytes out;
};

// The numbers a definition sent with a request carries, read by the engine
// client's own unpacker; false, with 197 (no memory) or 198 (not a
// definition) in the reply, when it cannot be read.
struct DefNumbers {
  int tfilno = 0, dfilno = 0, dfilmod = 0, dnumidx = 0;
};
bool definition_numbers(const FileDef &def, Reply &r, DefNumbers &n);

// The search a record read's low byte of the function code asks for.
Op op_of(int n);

extern std::unique_ptr<Store> g_store;
extern std::unique_ptr<Security> g_security;
constexpr int kExists = 19;  // a create of a set that is there
constexpr int16_t kTargetExists = 'C';  // a rename onto a name that is there

// One file number of a connection: a data file or one of its indexes.
struct Slot {
  std::shared_ptr<DataFile> f;
  int idx = -1;     // -1: the data file
  int datno = -1;   // the data file's number
  int mode = 0;
  bool opened = false;  // this slot holds the set's open (the data file)
  Cursor cur;       // the position in this index (or in physical order)
  Cursor base;      // the index's own position while a context is current
  int active = -1;  // the current index context, -1 none
  int64_t current = 0;  // the data file's current record
  std::shared_ptr<Condition> filter;  // the data file's record filter (SETFLTR)
};

// The file-set work of one connection.
class Session {
 public:
  Session(int id, Conn &c);
  ~Session() { close_all(); }

  void close_all();

  // Handles a file call; false when the code is not a file call.
  bool handle(const Request &q, Reply &r);
  ReplSession &repl() { return repl_; }
  // The connection's operation word (SETOPS), which some file calls obey.
  void set_ops_word(const uint32_t *w) { ops_ = w; }

 private:
  // The families of file calls (calls_*.cpp), each false for a code not its own.
  bool file_set_call(const Request &q, Reply &r);
  bool record_call(const Request &q, Reply &r);
  bool index_call(const Request &q, Reply &r);
  bool extended_call(const Request &q, Reply &r);
  bool attribute_call(const Request &q, Reply &r);
  const uint32_t *ops_ = nullptr;
  // vxLOKTIMOUT for every file of the connection (seconds, -1 none set),
  // and for data file numbers.
  int lock_timeout_all_ = -1;
  std::map<int, int> file_lock_timeouts_;
  // How long a lock of this connection on f may wait: the file's own
  // time-out, else the connection's, else the server's default; and the
  // wait ends at once when the server stops or the client has gone, so
  // that the connection ends and its locks go with it.
  LockWait wait_of(const DataFile &f) const;
  static bool waits(int mode) { return mode == 3 || mode == 11 || mode == 23; }
  // Whether a write may go through this file number: its own open was not
  // read-only (each open of a file has its numbers and mode), and the
  // store lets the connection write the file.
  bool may_write(const Slot &s) const { return !(s.mode & 0x8) && g_store->writable(id_, *s.f); }
  // Lock-on-read: the lock mode a record read of the running request takes
  // (operation flags 0x4 or 0x80 in its pbmp), 0 for none.
  int ops_read_lock_ = 0;
  int id_;
  Conn &c_;
  Txn txn_;
  ReplSession repl_;  // the replication log's side of this connection
  Batches batches_;
  // The running full-text search of each data file (by file number): the
  // matches and the one last returned (-1 before the first).
  struct FtsSearch {
    std::vector<int64_t> hits;
    long at = -1;
  };
  std::map<int32_t, FtsSearch> fts_;
  bool fts_search_call(const Request &q, Reply &r);
  std::map<int, Slot> slots_;
  // A rebuild that reported its progress: its result, answered to the
  // request the client sends again after the progress reply.
  std::optional<Reply> rebuild_final_;
  int16_t rebuild_fn_ = 0;
  // Index numbers whose condition this connection changed inside the
  // running transaction, with their files: the end tells the client to
  // drop what it cached of them, a rollback compiles the kept ones again.
  std::vector<std::pair<int, std::shared_ptr<DataFile>>> changed_;
  struct Context {
    int keyno;
    Cursor cur;
  };
  std::map<int, Context> contexts_;
  int next_context_ = 1;
  // A context over a whole file set (OPNICON with key number -1, as the
  // record API opens one per record): the positions of the data file and
  // of every index of the set. While one is current, the set's own
  // positions wait in set_base_.
  struct SetContext {
    int datno = -1;
    std::map<int, Cursor> cur;  // by file number
    int64_t current = 0;
    // The data file's filter while this context is current: SETFLTR with a
    // context current belongs to it, so records on one table filter apart.
    std::shared_ptr<Condition> filter;
  };
  std::map<int, SetContext> set_contexts_;
  std::map<int, int> set_active_;  // data file number -> the current set context
  std::map<int, SetContext> set_base_;
  void save_set(int datno, SetContext &into);
  void load_set(int datno, const SetContext &from);
  bool set_context_call(const Request &q, int fno, Reply &r);

  // The field list of GETDODAX mode 4: 28-byte entries (name offset from
  // the start of the reply, record offset, type, length, fwhat 1) in the
  // connection's order, an end entry with fwhat -1, then the names, each
  // with its zero. The record offsets are those of the fixed part, aligned
  // as the map says; fields of the variable part get 0.
  bool field_list(DataFile &f, Bytes &out);

  Slot *slot(int n);
  Slot *data_slot(int n);
  // The extended create block the data file of file n was made with (64
  // bytes, in the order of the connection that made it), when it keeps one.
  bool data_xcre(int n, Bytes &b);
  // Whether file n belongs to a set made partitioned (x8mode bit 0x800000).
  bool partitioned(int n);
  // The extended call's connection services: 9 snapshots, 22 TRANUSR,
  // 37 and 78 open files, 38 file users, 39 file locks, 40 lock dumping,
  // 69 connections, 71 users, 77 file regions; false for the other subcodes.
  bool ext_conn_call(const Request &q, Reply &r);
  void fulltext_call(const Request &q, Reply &r);
  // Full-text dictionaries in files of their own (written when an index
  // naming one is created, read by request 6).
  void keep_dictionary(const std::string &params);
  bool read_dictionary(const std::string &dir, const std::string &name, std::string &text);
  // The encryption and compression settings the connection gave for the
  // sets it creates next (vxSETENCRYPT, vxSETCOMPRESS): kept with each
  // new data file (meta rows "encrypt", "compress"); the store keeps the
  // records plain whatever they say.
  std::string encrypt_;
  int64_t enckey_ = kPlain;  // the file key number of the sets created next
  bool compress_ = false;
  void set_compress(const Request &q, Reply &r);
  void keep_settings(DataFile &f);
  // The engine's encryption resource (type 0, number 6) on an enciphered
  // file: its 16-byte head and the cipher's name in 16 bytes.
  void keep_encryption_resource(DataFile &f);
  // Files created while it lives are enciphered under the connection's key.
  struct CreateKey {
    explicit CreateKey(int64_t n) { crypt_set_create_key(n); }
    ~CreateKey() { crypt_set_create_key(kPlain); }
  };
  std::map<int, int32_t> tranusr_;  // TRANUSR entries written, by data file number
  bool lokdyn_ = false;
  // A free run of count numbers from first on.
  int free_run(int first, int count);
  void put_record(Bytes &out, int fno, int len, int typ, int mode, int key, int rev);
  // The type flag 0x40 of a file record of a set made with the huge-file
  // mode (bit 64 of its extended create block): the client then reads and
  // sends the set's record positions in 8 bytes, as the batch, resource
  // and position replies carry them.
  int huge_flag(DataFile &f);
  // Gives a set its numbers from dat on and describes them in the reply.
  void attach(const std::shared_ptr<DataFile> &f, int dat, int nidx, int mode, Reply &r);
  // CREISAMX4, OPNISAMX4: the sets a parameter file (a name inside the
  // data directory) names, created or opened under their numbers; the
  // reply holds their file records and the session's file count.
  void param_session(const Request &q, Reply &r);
  void detach(int dat);
  // Takes the file's write gate for a change inside or outside a
  // transaction; false with the transaction's error in the reply.
  bool enter_write(const std::shared_ptr<DataFile> &f, WriteGate &gate, Reply &r);
  bool tran_call(const Request &q, Reply &r);
  // GETNAM's questions about the server itself: 137 its local time as
  // nine words in the connection's order (seconds, minutes, hours, day,
  // month from 0, years since 1900, weekday, day of the year, summer
  // time), 141 "1": this server is the primary one.
  void server_info(const Request &q, Reply &r);
  bool security_call(const Request &q, Reply &r);
  // Whether this connection may open or make the file: 456 for the
  // security files unless an administrator, 413 for a member whose host
  // this connection has not open, 920 when that is no superfile host.
  int open_check(const std::string &name, Slot **host_slot = nullptr);
  void note_changed(int fno);
  // The transaction-file list of an end: a type-2 entry (16-bit type,
  // 32-bit file number, in the connection's order) per index whose
  // condition changed, as many as the room holds. rolled_back: the
  // conditions kept in the files are compiled again.
  void end_list(const Request &q, Reply &r, bool rolled_back, bool ended);
  bool condition_call(const Request &q, Reply &r);
  bool passes(Slot &d, int64_t pos);
  bool batch_call(const Request &q, Reply &r);
  // A packed definition sent most significant byte first turned into our
  // own order, every count checked against its length; false when they
  // lead past it. The index records' presence words and the extended
  // blocks are left as they came (the client does not turn the former;
  // the latter are kept, and given back by GETXCREBLK, as sent).
  static bool native_definition(Bytes &b) { return turn_definition(b, true); }
  // to_native: the counts are read after turning (a form that came in the
  // other order), else before (our own form, to be sent).
  static bool turn_definition(Bytes &b, bool to_native);
  // One key-prefix set of the connection: its index, prefix and entry.
  struct SetState {
    int keyno = -1;
    Bytes prefix;
    Cursor cur;
  };
  std::map<int, SetState> sets_;
  int cur_set_ = 0;
  std::map<int, KeyRange> ranges_;  // the connection's range of an index, by its number
  // ALCRNG (20): the block checked against the index, then kept (a new
  // one replaces the old); ESTRNG (43): the keys from the lower to the
  // upper whole key, both included, in qblg.
  void range_define(const Request &q, Reply &r);
  // FRERNG frees the index's range; the reads (first, last, next,
  // previous; the odd function numbers variable-length) walk the index's
  // entries whose keys lie inside it (and that the file's filter passes).
  // A read without a range gives 100.
  void range_read(const Request &q, int n, Reply &r);
  void set_call(const Request &q, Slot &x, Slot &d, Reply &r);
  // A key of an ISAM-level call from a client of the other order: it put
  // the integer segments in our byte order; they go back to the compared
  // form the store keeps (most significant byte first).
  void native_target(const IndexDef &x, Bytes &t) const;
  // An index entry as the client sees its key: the key part, then for an
  // index with duplicates the position most significant byte first in the
  // room the key length leaves.
  static Bytes entry_key(const IndexDef &x, const Cursor &c);
  static void put_pos(Reply &r, int64_t pos);
  // The key-level calls on one index.
  void key_call(const Request &q, Slot &x, Reply &r);
  // vxDeferredIndexControl 9 (build indexes in the background) and 10
  // (convert the records to the stored schema in the background): this
  // store keeps every index whole and every record in its schema at all
  // times, so the work is done at once; the load's entry in the data
  // file's load status resource (type 0, number 19) says it succeeded.
  // The record: the control block (8 bytes), the operation's numbers (9:
  // version, pad, the data file, the index count, then the index numbers;
  // 10: version, pad, the data file), then the load id.
  void deferred_load(const Request &q, Reply &r);
  bool file_set(const Request &q, Bytes &head, FileDef &def, std::string &name, Reply &r,
                bool named = true);
  // A file's password: kept sealed when a create gives one; an open must
  // give the same (12 otherwise, and the file is closed again).
  bool fileword(const std::shared_ptr<DataFile> &df, const std::string &word, bool create, Reply &r);
  Bytes pending_ksd_;  // key-segment definitions that came with the last file-set block
  // The definitions that came with a creation, kept per index and segment
  // as PUTKSEGDEF keeps them: segment i of the list is the i-th segment
  // counting through the indexes in order from first (0 for a new set, the
  // first added index for an addition). 749 for a list that does not add
  // up.
  int keep_pending_ksd(DataFile &f, size_t first = 0);
  static constexpr int kFilewordDef = 90;
  // The extended create blocks as they came, by physical file: 0 the data
  // file, then the index files in the order the definition makes them.
  static constexpr int kXcreDef = 92;
  static int xcre_number(const Slot &x);
  // A creation's blocks kept: those the packed definition carries.
  void keep_xcre(DataFile &f);
  static constexpr int kKsegDef = 91;  // extended key-segment definitions, by index * 32 + segment  // the definition row of the sealed password
  static std::string extn(const Bytes &head, size_t at, const char *dflt);
  // BLKIREC: {target length, condition length, target, condition}; the
  // opcode in the high word: 1 first, 2 next, 3 previous, 4 last (from the
  // slot's position, in its index or in physical order), 10 greater, 11
  // greater or equal, 12 equal, 13 less or equal, 14 less than the target
  // in the index. The record found in that direction that satisfies the
  // condition, when one is given (compiled as a filter is: 596 without a
  // schema, 597 when it does not compile), awaited up to the time-out (the
  // position word, in seconds) for another connection to add it, then 101.
  // Opcode 0 (the form before opcodes): with a target the first record
  // whose key equals it, else the first record of the file.
  void blocking_read(const Request &q, Reply &r);

  // A move's read: the cursor takes the entry found, except when the
  // record does not fit the room (938), so that the client's call again
  // with a larger buffer reads that record rather than the one after it.
  void move_into(Cursor &cur, const Cursor &found, Slot &d, Reply &r, bool var, int32_t room);

  // A variable-length read whose record passes the room answers small
  // (938 for the finds, 153 for the reads at a position) with the length
  // in qbsz.
  void read_into(Slot &d, int64_t pos, Reply &r, bool var, int32_t room, int16_t small = 938);
};

}  // namespace serving
}  // namespace vexelsrv
