// The network handle: the 68-byte framing of every message, send and
// await, the packet buffer, reply blocks, cancels and the communication
// dump; and the reply side's interface table and receive loop.
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <memory>
#include <new>

#ifdef _WIN32
#include <dbghelp.h>
#endif
#include "sqlclient/internal/heap.h"
#include "sqlclient/internal/net.h"
#include "vxsql/sqlwire.h"

// Name and version travel in the header of each request, and dsn_listen finds an interface only
// when both match an entry of its table. Changing a version here needs a server entry of that
// version.
const dsn_ciface_t dsn_netinit_iface = {"netinit", 10};
const dsn_ciface_t dsn_netfns_iface = {"netfns", 10};
const dsn_ciface_t dsn_pxfns_iface = {"pxfns", 10};

namespace {

void put32(char *out, int32_t v, char flag) { dsn_msh_long(nullptr, out, &v, flag); }
int32_t get32(const char *in, char flag) {
  int32_t v = 0;
  dsn_umsh_long(nullptr, in, &v, flag);
  return v;
}

}  // namespace

// Writes the flag byte first and all later numbers in the order it names, so the reader can
// interpret the rest from byte 0 alone. The message must already have room for the header. The
// name field is cleared in full before the copy, so no earlier bytes of a reused buffer travel
// behind a short name.
void snr_msh_hdr(char *msg, const snr_hdr_t &h, int level) {
  msg[0] = static_cast<char>(h.cnv);
  // Host type and wide-character compatibility only travel above 1400.
  msg[1] = level > 1400 ? static_cast<char>(h.hosttype) : 0;
  msg[2] = level > 1400 ? static_cast<char>(h.unicode) : 0;
  msg[3] = 0;
  memset(msg + 4, 0, 4);
  char f = static_cast<char>(h.cnv);
  put32(msg + DSN_OFF_TOTLEN, h.totlen, f);
  put32(msg + DSN_OFF_NETVER, h.netver, f);
  put32(msg + DSN_OFF_REQID, h.reqid, f);
  // The name goes out as a length and at most DSN_IFNAME_MAX characters without a terminator, the
  // same limit the reader enforces.
  size_t n = strnlen(h.ifname, DSN_IFNAME_MAX);
  memset(msg + DSN_OFF_IFNAME, 0, 36);
  put32(msg + DSN_OFF_IFNAME, static_cast<int32_t>(n), f);
  memcpy(msg + DSN_OFF_IFNAME + 4, h.ifname, n);
  put32(msg + DSN_OFF_IFVER, h.ifver, f);
  put32(msg + DSN_OFF_FUNC, h.func, f);
  put32(msg + DSN_OFF_STATUS, h.status, f);
}

// Mirrors snr_msh_hdr, taking the byte order from the message itself. The total length is passed
// on unchecked, so callers must bound it before they size or read anything by it.
int snr_umsh_hdr(const char *msg, snr_hdr_t *h) {
  h->cnv = static_cast<unsigned char>(msg[0]);
  h->hosttype = static_cast<unsigned char>(msg[1]);
  h->unicode = static_cast<unsigned char>(msg[2]);
  char f = msg[0];
  h->totlen = get32(msg + DSN_OFF_TOTLEN, f);
  h->netver = get32(msg + DSN_OFF_NETVER, f);
  h->reqid = get32(msg + DSN_OFF_REQID, f);
  // Read as unsigned, so a negative length turns into a huge one and the single comparison below
  // refuses it before the copy.
  uint32_t n = static_cast<uint32_t>(get32(msg + DSN_OFF_IFNAME, f));
  if (n > DSN_IFNAME_MAX) return DSN_ERR_PROTOCOL;
  memcpy(h->ifname, msg + DSN_OFF_IFNAME + 4, n);
  h->ifname[n] = 0;
  h->ifver = get32(msg + DSN_OFF_IFVER, f);
  h->func = static_cast<int16_t>(get32(msg + DSN_OFF_FUNC, f));
  h->status = get32(msg + DSN_OFF_STATUS, f);
  return 0;
}

// The handle owns its transport and packet buffer. The base heap must go last, because the
// handle's own heap was created in it and is still used by the two calls before.
dnw_nethdl_t::~dnw_nethdl_t() {
  delete xp_;
  free(pkt_);
  if (own_heap_) {
    own_heap_->hmh_hdl_free();
    delete own_heap_;
  }
  own_heap_base_.reset();
}

// Makes a private heap and directs dsn_alloc to it; a second call changes nothing. On failure the
// base is dropped again and heap_ keeps its earlier value.
bool dnw_nethdl_t::own_heap() {
  if (own_heap_) return true;
  own_heap_base_.emplace(1, vxsql::ALLOC_DEFAULT);
  own_heap_ = new (*own_heap_base_) hm_hdl_t(*own_heap_base_, vxsql::ALLOC_DEFAULT);
  if (!own_heap_) {
    own_heap_base_.reset();
    return false;
  }
  heap_ = own_heap_;
  return true;
}

// Without a heap, a request for 0 bytes still asks calloc for one, so a null result means failure
// and not an empty block.
void *dnw_nethdl_t::dsn_alloc(size_t bytes) {
  if (heap_) return heap_->hmh_alloc(bytes, 0);
  return calloc(1, bytes ? bytes : 1);
}

// The choice between heap and free() follows heap_ as it is now, not as it was at allocation. A
// block therefore has to be released while the same heap is in effect. Pointers into the da_ area
// are skipped, since they were cut from a larger buffer.
void dnw_nethdl_t::dsn_free(void *p) {
  if (!p || in_da(p)) return;
  if (heap_) heap_->hmh_itm_free(p);
  else free(p);
}

char dnw_nethdl_t::dsn_get_mstat() const {
  if (level_ <= 1400) return 1;
  return xp_ ? static_cast<char>(xp_->dxp_get_cnvreqd()) : 1;
}

// The buffer only grows, and its old contents are not carried over. Growing frees the previous
// block, so pointers from earlier calls must not be used afterwards. The new block is obtained
// first, so a failure leaves the old one in place.
int dnw_nethdl_t::dsn_alloc_pkt_buff(char **out, int size) {
  if (size < 0) return DSN_ERR_NOMEM;
  if (!pkt_ || size > pktsz_) {
    int want = !pkt_ && size <= DSN_PKT_BUFF_SIZE ? DSN_PKT_BUFF_SIZE : size;
    char *p = static_cast<char *>(calloc(1, static_cast<size_t>(want)));
    if (!p) return DSN_ERR_NOMEM;
    free(pkt_);
    pkt_ = p;
    pktsz_ = want;
  }
  *out = pkt_;
  return 0;
}

// Sends one request and waits for its reply, or takes a reply that was read ahead. A reply that
// fits *reply_size lands in the caller's buffer. A larger one goes to a block from dsn_alloc,
// reported through alloc_reply and alloc_len, with *reply_size set to 0. The request must begin
// with DSN_HDRSZ bytes of room, which the header fills here.
int dnw_nethdl_t::dsn_rsvp(const dsn_ciface_t *iface, int func, char *req, int reqlen, char *reply,
                           int *reply_size, char **alloc_reply, int *alloc_len, char *flag) {
  *alloc_reply = nullptr;
  *alloc_len = 0;
  body_end_ = nullptr;
  if (!xp_) return DSN_ERR_NULL_HANDLE;
  if (reqlen < DSN_HDRSZ) return DSN_ERR_PACKET_SIZE;
  xp_->reqid = snr_gen_reqid();
  snr_hdr_t h;
  h.cnv = static_cast<unsigned char>(*flag);
  h.totlen = reqlen;
  h.netver = snr_get_snwver();
  h.reqid = xp_->reqid;
  snprintf(h.ifname, sizeof h.ifname, "%s", iface->name);
  h.ifver = iface->version;
  h.func = static_cast<int16_t>(func);
  snr_msh_hdr(req, h, level_);
  // A cancel that arrived before the send is used up here: the request is never sent, and the next
  // one starts without it.
  if (cancel_pending_.exchange(false)) {
    fflush(stdout);
    return DSN_ERR_INTR;
  }
  // Only the owner's announced fetch (its cursor's next block) takes a
  // read-ahead reply: another request of the same bytes (a new
  // execution's) never does. The announced request may differ from the
  // recorded one in its transaction record (a transaction began or ended
  // in between); of the same length it has the same form, takes the reply,
  // and is recorded in its place for the requests sent again after it.
  const bool same = ahead_allowed_ && ahead_outstanding() && static_cast<size_t>(reqlen) == ahead_req_.size();
  if (same && memcmp(req, ahead_req_.data(), ahead_req_.size()) != 0) ahead_req_.assign(req, req + reqlen);
  ahead_fresh_ = false;
  if (same && !ahead_kept_.empty()) {
    // A read-ahead reply came before: it answers this request. The request
    // is recorded first: the reply may go into its buffer.
    record_ahead(req, reqlen);
    // Kept replies are taken from the front, in the order they arrived, which is the order in
    // which their requests were sent.
    std::vector<char> got = std::move(ahead_kept_.front());
    ahead_kept_.pop_front();
    const int n = static_cast<int>(got.size());
    char *dest = reply;
    if (n > *reply_size) {
      dest = static_cast<char *>(dsn_alloc(static_cast<size_t>(n)));
      if (!dest) return DSN_ERR_NOMEM;
    }
    memcpy(dest, got.data(), static_cast<size_t>(n));
    snr_hdr_t rh;
    if (snr_umsh_hdr(dest, &rh) != 0) {
      if (dest != reply) dsn_free(dest);
      return DSN_ERR_PROTOCOL;
    }
    if (dest != reply) {
      *alloc_reply = dest;
      *alloc_len = n;
      *reply_size = 0;
    } else {
      *reply_size = n;
    }
    body_end_ = dest + n;
    *flag = static_cast<char>(rh.cnv);
    // A bare header with a non-zero status is an error code, not a result. With a body behind it,
    // the reply is returned as a success and the status is left in the header.
    if (rh.status != 0 && n == DSN_HDRSZ) {
      if (dest != reply) dsn_free(dest);
      *alloc_reply = nullptr;
      *alloc_len = 0;
      return rh.status;
    }
    return 0;
  }
  int rc = 0;
  if (same) {
    // Sent already: its reply is the next on the connection.
    --ahead_sent_;
    waiting_ = true;
  } else {
    // Another request: what the read-ahead brings is read first and kept
    // for its own requests.
    while (ahead_sent_ > 0)
      if ((rc = keep_ahead_reply()) != 0) return rc;
    // Set before the send, so a dsn_cancel that comes during it already sends a message to the
    // server and does not merely set the flag. A failed send clears both flags, so that no cancel
    // is left over for the next request.
    waiting_ = true;
    rc = xp_->dxp_snd(req, reqlen);
    if (rc != 0) {
      waiting_ = false;
      cancel_pending_ = false;
      return rc;
    }
  }
  record_ahead(req, reqlen);
  return read_reply(reply, reply_size, alloc_reply, alloc_len, flag);
}

// Uses up the permission given by dsn_allow_ahead, which holds for one request only. It then marks
// the request as fresh, which dsn_send_ahead needs. The copy is kept because the caller may reuse
// the request's buffer for the reply.
void dnw_nethdl_t::record_ahead(const char *req, int reqlen) {
  if (!ahead_allowed_) return;
  ahead_allowed_ = false;
  // While replies are outstanding the recorded request is this one.
  if (!ahead_outstanding()) ahead_req_.assign(req, req + reqlen);
  ahead_fresh_ = true;
}

// First step of reading ahead: this call, then dsn_rsvp with the request, then dsn_send_ahead.
// While replies are outstanding, another owner is turned away without an error and its request
// simply runs unannounced. A handle with no transport is turned away too, as the cast of null
// gives null.
void dnw_nethdl_t::dsn_allow_ahead(const void *owner) {
  if (ahead_outstanding() && owner != ahead_owner_) return;
  // Over TCP only: the shared-memory session holds one message at a time.
  auto *t = dynamic_cast<dxp_tcphdl_t *>(xp_);
  if (!t || t->get_protocol() != 0) return;
  ahead_owner_ = owner;
  ahead_allowed_ = true;
}

// Sends copies of the recorded request without waiting, until replies in flight and replies kept
// together reach kAheadDepth. With one reply kept and none in flight, it sends kAheadDepth - 1
// copies. Nothing to do counts as success.
int dnw_nethdl_t::dsn_send_ahead(const void *owner) {
  // Only right after the owner's recorded request was answered.
  if (owner != ahead_owner_ || !ahead_fresh_ || ahead_req_.empty() || !xp_) return 0;
  ahead_fresh_ = false;
  while (ahead_sent_ + static_cast<int>(ahead_kept_.size()) < kAheadDepth) {
    const int rc = xp_->dxp_snd(ahead_req_.data(), static_cast<int>(ahead_req_.size()));
    if (rc != 0) return rc;
    ++ahead_sent_;
  }
  return 0;
}

// A null owner stands for whoever holds the read-ahead. Replies in flight are read off the
// connection before the state is cleared, since otherwise the next request would take one of them
// for its own answer.
void dnw_nethdl_t::dsn_forget_ahead(const void *owner) {
  if (owner && owner != ahead_owner_) return;
  while (ahead_sent_ > 0)
    if (keep_ahead_reply() != 0) break;
  ahead_sent_ = 0;
  ahead_kept_.clear();
  ahead_allowed_ = ahead_fresh_ = false;
  ahead_req_.clear();
  ahead_owner_ = nullptr;
}

// Reads one outstanding reply whole, so the connection stands at the start of the next message.
// The count is lowered first, which lets the caller's loop end. After a failure the position in
// the stream is unknown, so the kept replies and the recorded request are dropped as well.
int dnw_nethdl_t::keep_ahead_reply() {
  --ahead_sent_;
  char raw[DSN_HDRSZ];
  snr_hdr_t rh;
  int rc = xp_ ? xp_->dxp_pek(raw, &rh) : DSN_ERR_NULL_HANDLE;
  // The lower bound also keeps the body length passed to dxp_rcv from going negative; the upper
  // one limits the allocation.
  if (rc == 0 && (rh.totlen < DSN_HDRSZ || rh.totlen > DSN_MAX_REPLY)) rc = DSN_ERR_PROTOCOL;
  std::vector<char> got;
  if (rc == 0) {
    got.resize(static_cast<size_t>(rh.totlen));
    memcpy(got.data(), raw, DSN_HDRSZ);
    rc = xp_->dxp_rcv(got.data() + DSN_HDRSZ, rh.totlen - DSN_HDRSZ);
  }
  if (rc != 0) {
    // The connection is unusable: nothing more is outstanding.
    ahead_sent_ = 0;
    ahead_kept_.clear();
    ahead_req_.clear();
    return rc;
  }
  ahead_kept_.push_back(std::move(got));
  return 0;
}

// The length is learnt from the header, the destination chosen by it, and the body then read
// straight behind the header.
int dnw_nethdl_t::read_reply(char *reply, int *reply_size, char **alloc_reply, int *alloc_len, char *flag) {
  int rc;
  char raw[DSN_HDRSZ];
  snr_hdr_t rh;
  rc = xp_->dxp_pek(raw, &rh);
  if (rc == DSN_ERR_UNICODE) return rc;
  if (rc != 0) {
    waiting_ = false;
    cancel_pending_ = false;
    return rc;
  }
  // From here on dsn_cancel sends no message and only sets cancel_pending_, which is looked at
  // again once the body is in.
  waiting_ = false;
  // The reply's length sizes what is read next: bounded before use.
  if (rh.totlen < DSN_HDRSZ || rh.totlen > DSN_MAX_REPLY) {
    cancel_pending_ = false;
    return DSN_ERR_PROTOCOL;
  }
  char *dest = reply;
  if (rh.totlen > *reply_size) {
    dest = static_cast<char *>(dsn_alloc(static_cast<size_t>(rh.totlen)));
    if (!dest) {
      cancel_pending_ = false;
      return DSN_ERR_NOMEM;
    }
  }
  // The header is already in raw and dxp_rcv is asked only for what follows, so it must be copied
  // to make the message whole.
  memcpy(dest, raw, DSN_HDRSZ);
  rc = xp_->dxp_rcv(dest + DSN_HDRSZ, rh.totlen - DSN_HDRSZ);
  if (rc != 0) {
    if (dest != reply) dsn_free(dest);
    cancel_pending_ = false;
    return rc;
  }
  if (dest != reply) {
    *alloc_reply = dest;
    *alloc_len = rh.totlen;
    *reply_size = 0;
  } else {
    *reply_size = rh.totlen;
  }
  body_end_ = dest + rh.totlen;
  // A cancelled reply is still read to its end before it is discarded. Stopping earlier would
  // leave its remaining bytes in front of the next reply.
  if (cancel_pending_.exchange(false)) {
    fflush(stdout);
    if (dest != reply) dsn_free(dest);
    *alloc_reply = nullptr;
    *alloc_len = 0;
    return DSN_ERR_INTR;
  }
  *flag = static_cast<char>(rh.cnv);
  // A reply may carry an error code in its status word.
  if (rh.status != 0 && rh.totlen == DSN_HDRSZ) {
    if (dest != reply) dsn_free(dest);
    *alloc_reply = nullptr;
    *alloc_len = 0;
    return rh.status;
  }
  return 0;
}

// While a reply is awaited, the first call sends a bare header with status DSN_ERR_INTR, and
// further calls send nothing until that cancel is used up. At other times only the flag is set,
// and the next dsn_rsvp returns DSN_ERR_INTR without sending.
int dnw_nethdl_t::dsn_cancel() {
  if (waiting_ && !cancel_pending_) {
    std::unique_ptr<char, decltype(&free)> pkt(static_cast<char *>(calloc(1, DSN_HDRSZ)), free);
    if (!pkt) return DSN_ERR_NOMEM;
    snr_hdr_t h;
    h.cnv = static_cast<unsigned char>(xp_ ? xp_->dxp_get_cnvreqd() : 1);
    h.totlen = DSN_HDRSZ;
    h.netver = snr_get_snwver();
    snprintf(h.ifname, sizeof h.ifname, "  ");
    h.status = DSN_ERR_INTR;
    snr_msh_hdr(pkt.get(), h, level_);
    int rc = xp_ ? xp_->dxp_cancel(pkt.get(), DSN_HDRSZ) : 0;
    cancel_pending_ = true;
    return rc;
  }
  cancel_pending_ = true;
  return 0;
}

// Until the handle exists the transport is deleted separately; afterwards deleting the handle
// deletes both. *out stays null on failure, so a caller can test either the code or the pointer.
// At most 100 characters of the connection string reach the transport.
int dnw_nethdl_t::dsn_build_clthdl(const char *connstr, const char *user, const char *password,
                                   const char *certfile, dnw_nethdl_t **out, int login_timeout) {
  *out = nullptr;
  char cs[101];
  snprintf(cs, sizeof cs, "%s", connstr ? connstr : "");
  int err = 0;
  auto *xp = new dxp_rqtcphdl_t(cs, user, password, &err, certfile, login_timeout);
  if (!xp) return DSN_ERR_NOMEM;
  if (err != 0) {
    delete xp;
    return err;
  }
  auto *h = new dnw_nethdl_t(xp);
  if (!h) {
    delete xp;
    return DSN_ERR_NOMEM;
  }
  char *p = nullptr;
  if (h->dsn_alloc_pkt_buff(&p, DSN_PKT_BUFF_SIZE) != 0) {
    delete h;
    return DSN_ERR_NOMEM;
  }
  *out = h;
  return 0;
}

// The variable counts units of 1024 bytes: "64" gives 65536. Text with anything after the number,
// such as "64k", or a value outside 10 to 10000 gives the default of 102400.
size_t dnw_nethdl_t::da_buffer_size() {
  const char *v = getenv("ZM_SVR_DA_BUFFER");
  char *end = nullptr;
  long k = v ? strtol(v, &end, 10) : 0;
  if (v && end != v && *end == 0 && k >= 10 && k <= 10000) return static_cast<size_t>(k) * 1024;
  return 102400;
}

// Cuts zeroed blocks from the da_ area by moving da_used_ forward, on 8-byte boundaries: with 13
// bytes used, the next block starts at 16. When the area is absent or too full, the block comes
// from dsn_alloc. Callers need not tell the two apart, as dsn_free ignores pointers into the area.
void *dnw_nethdl_t::dsn_alloc_from_cache(size_t bytes) {
  size_t at = (da_used_ + 7) & ~static_cast<size_t>(7);
  // The offset is checked before the subtraction; the other way round, an offset past the end
  // would wrap to a huge remainder.
  if (!da_.empty() && at <= da_.size() && bytes <= da_.size() - at) {
    da_used_ = at + bytes;
    memset(da_.data() + at, 0, bytes);
    return da_.data() + at;
  }
  return dsn_alloc(bytes);
}

int dnw_nethdl_t::dsn_build_svrhdl(int argc, const char *argv, void (*cleanup)(int), dnw_nethdl_t **out) {
  *out = nullptr;
  auto *xp = new dxp_rptcphdl_t(argc, argv, cleanup);
  if (!xp) return DSN_ERR_NOMEM;
  auto *h = new dnw_nethdl_t(xp);
  if (!h) {
    delete xp;
    return DSN_ERR_NOMEM;
  }
  // The area gets its full size before the handle is handed out. Resizing it later would move the
  // blocks already cut from it.
  h->da_.assign(da_buffer_size(), 0);
  // Work after a reply is prepared only if the variable starts with Y or y. Otherwise ahead_ stays
  // null, and register_do_ahead refuses each registration.
  const char *ahead = getenv("ZM_DO_AHEAD");
  if (ahead && (ahead[0] == 'Y' || ahead[0] == 'y')) {
    h->ahead_ = std::make_unique<dsn_doahead_t>();
    h->ahead_buf_.assign(h->da_.size() + DSN_DOAHEAD_STATUS, 0);
  }
  *out = h;
  return 0;
}

// With in_buffer set, both pointers lead into the handle's ahead_buf_ and must not be freed here.
dsn_doahead_t::~dsn_doahead_t() {
  if (in_buffer) return;
  delete[] status;
  sqld_free(fetch_da);
}

// Leaves one piece of work for do_ahead to run after the current reply. There is a single slot: a
// second registration before then replaces the first. The descriptor must have consistent counts,
// with sqld between 0 and sqln, because its arrays are walked by them.
int dnw_nethdl_t::register_do_ahead(int16_t type, rds_env_t *env, const char *cursor, const tpe_uuid__t *uid,
                                    unsigned char flag, const sqlda *da, dsn_doahead_fn fn) {
  if (!ahead_) return DSN_ERR_NULL_HANDLE;
  if (!da || !fn || da->sqln < 0 || da->sqld < 0 || da->sqld > da->sqln) return DSN_ERR_NULL_HANDLE;
  dsn_doahead_t &a = *ahead_;
  if (!a.fetch_da) {
    // The fetch area once, for the first registration's rows: an SQLDA
    // of the same items with room for each item's rows and indicators.
    const int n = da->sqld;
    const int rows = da->sqlarrsz > 0 ? da->sqlarrsz : 1;
    size_t row_bytes = 0;
    for (int i = 0; i < n; i++)
      row_bytes += static_cast<size_t>(rows) * ((da->sqllen[i] > 0 ? static_cast<size_t>(da->sqllen[i]) : 0) + 2 + 8);
    const size_t area = (static_cast<size_t>(sqld_getnbytes(n, 0)) + 7) & ~size_t{7};
    char *rows_at = nullptr;
    if (DSN_DOAHEAD_STATUS + area + row_bytes <= ahead_buf_.size()) {
      a.status = ahead_buf_.data();
      a.fetch_da = reinterpret_cast<sqlda *>(ahead_buf_.data() + DSN_DOAHEAD_STATUS);
      sqld_setup(a.fetch_da, n, 0);
      rows_at = ahead_buf_.data() + DSN_DOAHEAD_STATUS + area;
      a.in_buffer = true;
    } else {
      a.status = new (std::nothrow) char[DSN_DOAHEAD_STATUS]();
      a.fetch_da = sqld_alloc(n, 0);
      a.own_rows.assign(row_bytes, 0);
      rows_at = a.own_rows.data();
      // Either allocation may have failed, so both are released and set to null. The null fetch_da
      // makes the next registration try again, and the destructor then has nothing to free twice.
      if (!a.status || !a.fetch_da) {
        delete[] a.status;
        sqld_free(a.fetch_da);
        a.status = nullptr;
        a.fetch_da = nullptr;
        return DSN_ERR_NOMEM;
      }
    }
    sqlda *f = a.fetch_da;
    f->sqld = static_cast<int16_t>(n);
    f->sqlarrsz = static_cast<int16_t>(rows);
    for (int i = 0; i < n; i++) {
      f->sqltype[i] = da->sqltype[i];
      f->sqllen[i] = da->sqllen[i];
      const size_t len = da->sqllen[i] > 0 ? static_cast<size_t>(da->sqllen[i]) : 0;
      f->sqldata[i] = rows_at;
      rows_at += (static_cast<size_t>(rows) * len + 7) & ~size_t{7};
      f->sqlind[i] = reinterpret_cast<int16_t *>(rows_at);
      rows_at += (static_cast<size_t>(rows) * 2 + 7) & ~size_t{7};
    }
  }
  a.type = type;
  a.env = env;
  snprintf(a.cursor, sizeof a.cursor, "%s", cursor ? cursor : "");
  a.uid = uid ? *uid : tpe_uuid__t{};
  a.flag = flag;
  // Only the address is kept, whereas cursor and uid are copied above. The caller's descriptor
  // must therefore still exist when the function runs.
  a.da = da;
  a.fn = fn;
  a.pending = true;
  return 0;
}

// Called by dsn_listen once the reply is sent. The pending mark is cleared before the call, so the
// function may register the next piece of work itself. A registration of a type not listed here is
// used up without a call.
void dnw_nethdl_t::do_ahead() {
  if (!ahead_ || !ahead_->pending) return;
  dsn_doahead_t &a = *ahead_;
  a.pending = false;
  if (a.type == 5 || a.type == 24 || a.type == 29 || a.type == 30) a.fn(this, &a);
}

// The receive loop of a server connection. Each request is read whole
// (its length bounded first), its function looked up and its reply sent;
// the loop ends at the first transport or protocol failure, or after a
// shutdown request.
int dnw_nethdl_t::dsn_listen(snr_iface_t *table, int flags) {
  if (!table) return DSN_ERR_NO_TABLE;
  if (!xp_) return DSN_ERR_NULL_HANDLE;
  std::vector<char> in(DSN_PKT_BUFF_SIZE), out(DSN_PKT_BUFF_SIZE);
  const bool one = (flags & 1) != 0;
  sigset_t chld, saved;
  if (one) {
    // One request, without a scratch heap and with SIGCHLD held off; the
    // request must come within 50 seconds.
    sigemptyset(&chld);
    sigaddset(&chld, SIGCHLD);
    pthread_sigmask(SIG_BLOCK, &chld, &saved);
    auto *t = dynamic_cast<dxp_tcphdl_t *>(xp_);
    if (t && t->fns()->select(t->socid(), 0, 50) <= 0 && t->get_protocol() == 0) {
      // The guard object below does not exist yet, so this return has to put the signal mask back
      // itself.
      pthread_sigmask(SIG_SETMASK, &saved, nullptr);
      return DSN_ERR_PROTOCOL;
    }
  }
  // Restores the mask on each return from here on. Without the one-request flag, saved was never
  // filled, and the on member keeps it from being used.
  struct Restore {
    bool on;
    sigset_t *mask;
    ~Restore() {
      if (on) pthread_sigmask(SIG_SETMASK, mask, nullptr);
    }
  } restore{one, &saved};
  for (;;) {
    snr_hdr_t rh;
    int rc = xp_->dxp_pek(in.data(), &rh);
    if (rc != 0) return rc;
    if (rh.totlen < DSN_HDRSZ || rh.totlen > DSN_MAX_REPLY) return DSN_ERR_PROTOCOL;
    // A larger request gets a new buffer, and the header already read is copied over because only
    // the rest is still to come. The buffer keeps its new size for later requests.
    if (static_cast<size_t>(rh.totlen) > in.size()) {
      std::vector<char> bigger(static_cast<size_t>(rh.totlen));
      memcpy(bigger.data(), in.data(), DSN_HDRSZ);
      in.swap(bigger);
    }
    rc = xp_->dxp_rcv(in.data() + DSN_HDRSZ, rh.totlen - DSN_HDRSZ);
    if (rc != 0) return rc;
    body_end_ = in.data() + rh.totlen;
    const snr_ifcent_tag *e = nullptr;
    for (const auto &c : table->entries)
      if (strcmp(c.name, rh.ifname) == 0 && c.version == rh.ifver) e = &c;
    bool cancel = rh.status == DSN_ERR_INTR;
    if (!e && !cancel) return DSN_ERR_PROTOCOL;
    snr_fn_t fn = nullptr;
    // A number outside the table, or an empty slot, leaves fn null. That is answered with
    // DSN_ERR_NO_FUNC and the connection goes on, whereas an unknown interface ends it.
    if (e && rh.func >= 0 && rh.func <= e->highest && rh.func < 100) fn = e->functions[rh.func];
    snr_call_t call{in.data() + DSN_HDRSZ, rh.totlen - DSN_HDRSZ, static_cast<char>(rh.cnv), rh.func,
                    out.data() + DSN_HDRSZ, static_cast<int>(out.size()) - DSN_HDRSZ, 0};
    call.out_buf = &out;
    int32_t status = 0;
    if (e && table->on_request) table->on_request(rh.ifname, rh.func);
    if (cancel) status = DSN_ERR_INTR;
    else if (!fn) {
      if (table->unserved) table->unserved(rh.ifname, rh.func);
      status = DSN_ERR_NO_FUNC;
    } else if (one) {
      // With no heap set, dsn_alloc falls back to calloc, so what the function allocates is not
      // released as a group afterwards.
      heap_ = nullptr;
      status = fn(this, &call);
    } else {
      // A scratch heap per request: what the function leaves goes with it.
      hm_hdl_t local(1, vxsql::ALLOC_DEFAULT);
      hm_hdl_t *scratch = new (local) hm_hdl_t(local, vxsql::ALLOC_DEFAULT);
      heap_ = scratch;
      status = fn(this, &call);
      // Detached before the scratch heap is freed, so after_reply and do_ahead cannot allocate
      // from it. The heap is gone before the reply is sent, so the function must have put its
      // whole reply into the output buffer by then.
      heap_ = nullptr;
      if (scratch) {
        scratch->hmh_hdl_free();
        delete scratch;
      }
    }
    if (status == 0 && (call.reply_len < 0 || call.reply_len > call.reply_cap)) status = DSN_ERR_PROTOCOL;
    err_ = 0;
    snr_hdr_t h;
    h.cnv = static_cast<unsigned char>(rh.cnv);
    // A failed call sends the header alone, which is the form the client's read_reply takes for an
    // error code.
    h.totlen = DSN_HDRSZ + (status == 0 ? call.reply_len : 0);
    // Keeps the top byte of this side's version and puts the level into the lower three: level
    // 1500 gives 0005DC there.
    h.netver = (snr_get_snwver() & ~0xFFFFFF) | (level_ & 0xFFFFFF);
    h.reqid = rh.reqid;
    snprintf(h.ifname, sizeof h.ifname, "%s", rh.ifname);
    h.ifver = rh.ifver;
    h.func = rh.func;
    h.status = status;
    snr_msh_hdr(out.data(), h, level_);
    rc = xp_->dxp_snd(out.data(), h.totlen);
    if (rc != 0) return rc;
    // A request the function found malformed ends the connection.
    if (status == DSN_ERR_PROTOCOL) return status;
    if (call.after_reply) call.after_reply(this, call.after_arg);
    do_ahead();
    // Checked after the reply has gone out, so the client that asked for the shutdown still gets
    // its answer.
    if (e && strcmp(rh.ifname, "cntl_iface") == 0 && rh.func == 2) shutdown_ = true;
    if (shutdown_ || one) return 0;
  }
}

namespace {
// Gives null for a null handle as well as for one of another class. The functions below rely on
// this, and each has its own fallback for that case.
dnw_nethdl_t *nh(dnw_hdl_t *h) { return dynamic_cast<dnw_nethdl_t *>(h); }
}  // namespace

int dsn_rsvp(dnw_hdl_t *h, const dsn_ciface_t *iface, int func, char *req, int reqlen, char *reply,
             int *reply_size, char **alloc_reply, int *alloc_len, char *flag) {
  auto *n = nh(h);
  return n ? n->dsn_rsvp(iface, func, req, reqlen, reply, reply_size, alloc_reply, alloc_len, flag)
           : DSN_ERR_NULL_HANDLE;
}
int dsn_get_hdrsz(dnw_hdl_t *h) {
  auto *n = nh(h);
  return n ? n->dsn_get_hdrsz() : DSN_HDRSZ;
}
char dsn_get_mstat(dnw_hdl_t *h) {
  auto *n = nh(h);
  return n ? n->dsn_get_mstat() : 1;
}
// A null handle, a negative length and lack of memory all end as a null *out with DSN_ERR_NOMEM.
// The length is tested before the cast, which would turn -1 into a huge size.
int dsn_alloc(dnw_hdl_t *h, void **out, int length) {
  *out = h && length >= 0 ? h->dsn_alloc(static_cast<size_t>(length)) : nullptr;
  return *out ? 0 : DSN_ERR_NOMEM;
}
int dsn_alloc_from_cache(dnw_hdl_t *h, void **out, int length) {
  auto *n = nh(h);
  if (!n) return dsn_alloc(h, out, length);
  *out = length >= 0 ? n->dsn_alloc_from_cache(static_cast<size_t>(length)) : nullptr;
  return *out ? 0 : DSN_ERR_NOMEM;
}
void dsn_free(dnw_hdl_t *h, void *block) {
  if (h && block) h->dsn_free(block);
}
int dsn_alloc_pkt_buff(dnw_hdl_t *h, char **out, int size) {
  auto *n = nh(h);
  return n ? n->dsn_alloc_pkt_buff(out, size) : DSN_ERR_NOMEM;
}
int dsn_alloc_get_pkt_buff_size(dnw_hdl_t *h) {
  auto *n = nh(h);
  return n ? n->pkt_buff_size() : 0;
}
dxp_hdl_t *dsn_get_xphdl(dnw_hdl_t *h) {
  auto *n = nh(h);
  return n ? n->xp() : nullptr;
}
int dsn_get_xpinfo(dnw_hdl_t *h, char *buffer) {
  dxp_hdl_t *x = dsn_get_xphdl(h);
  return x ? x->get_xpinfo(buffer) : 1;
}
ssldata_t *dsn_get_ssldata(dnw_hdl_t *h) {
  dxp_hdl_t *x = dsn_get_xphdl(h);
  return x ? x->get_ssldata() : nullptr;
}
int dsn_set_socid(dnw_hdl_t *h, int64_t socket) {
  dxp_hdl_t *x = dsn_get_xphdl(h);
  return x ? x->set_socid(socket) : 1;
}
int dsn_test_cancel(dnw_hdl_t *h) {
  dxp_hdl_t *x = dsn_get_xphdl(h);
  return x ? x->dxp_test_cancel() : 0;
}
int dsn_create_nwhdl(dxp_hdl_t *xp, dnw_nethdl_t **out, int heap) {
  *out = new dnw_nethdl_t(xp);
  if (!*out) return -20001;
  // When the heap cannot be made, the transport is released first because the handle's destructor
  // would delete it. The caller gets a failure and still owns what it passed in.
  if (heap && !(*out)->own_heap()) {
    (*out)->release_xp();
    delete *out;
    *out = nullptr;
    return -20001;
  }
  return 0;
}
snr_iface_t *dsn_svr_init() { return new snr_iface_t; }
void dsn_svr_delete(snr_iface_t *t) { delete t; }

int dsn_get_error(dnw_hdl_t *h) { return h ? h->error() : DSN_ERR_NULL_HANDLE; }

int dsn_set_error(dnw_hdl_t *h, int code) {
  if (!h) return 1;
  h->set_error(code);
  return 0;
}

int dsn_chk_hdl(dnw_hdl_t *h) { return h ? 0 : DSN_ERR_NULL_HANDLE; }

int dsn_cancel(dnw_hdl_t *h) {
  auto *n = dynamic_cast<dnw_nethdl_t *>(h);
  return n ? n->dsn_cancel() : DSN_ERR_NULL_HANDLE;
}

int dsn_delete_nwhdl(dnw_hdl_t *h) {
  delete h;
  return 0;
}

// An interface is identified by name and version together, so two versions of one name can be
// attached side by side. Only an exact duplicate is refused.
int dsn_attach_iface(snr_iface_t *t, const snr_ifcent_tag &e) {
  if (!t) return DSN_ERR_NO_TABLE;
  for (const auto &c : t->entries)
    if (strcmp(c.name, e.name) == 0 && c.version == e.version) return DSN_ERR_IFACE_PRESENT;
  t->entries.push_back(e);
  return 0;
}

// Returns right after the erase, since the loop's iterator is no longer valid then. A pair that is
// not in the table gives DSN_ERR_NO_IFACE.
int dsn_detach_iface(snr_iface_t *t, const char *name, int32_t version) {
  if (!t) return DSN_ERR_NO_TABLE;
  for (auto it = t->entries.begin(); it != t->entries.end(); ++it)
    if (strcmp(it->name, name) == 0 && it->version == version) {
      t->entries.erase(it);
      return 0;
    }
  return DSN_ERR_NO_IFACE;
}

// Writes only if DEBUG_COMM exists, whatever its value. The file name carries the socket number,
// with -1 when the handle has no TCP transport, and entries are appended. The data is written raw,
// so it must hold at least actual bytes.
void log_comm_error(dnw_hdl_t *h, const char *text, int code, const char *data, unsigned expected,
                    unsigned actual) {
  if (!getenv("DEBUG_COMM")) return;
  long long sock = -1;
  if (auto *n = dynamic_cast<dnw_nethdl_t *>(h))
    if (auto *t = dynamic_cast<dxp_tcphdl_t *>(n->xp())) sock = t->socid();
  char name[64];
  snprintf(name, sizeof name, "dbgcomm%lld.log", sock);
  FILE *f = fopen(name, "a");
  if (!f) return;
  if (expected == actual) fprintf(f, "\n%s %d length %u\n", text, code, actual);
  else fprintf(f, "\n%s %d expected %u actual %u\n", text, code, expected, actual);
  if (data && actual) fwrite(data, 1, actual, f);
  fclose(f);
}

// The variable is read once, on the first call, so setting it later in the process has no effect.
// The counter gives each dump its own file: the second one of process 4242 goes to
// pstack4242_2.log, or to stack4242_2.mdmp on Windows.
void DNSvxdmpstack() {
  static int enabled = -1;
  static int count = 0;
  if (enabled < 0) {
    const char *v = getenv("VXSQL_DEBUG");
    enabled = v && (strcmp(v, "NET_ERR_FULL") == 0 || strcmp(v, "NET_ERR") == 0);
  }
  if (!enabled) return;
#ifdef _WIN32
  // A minidump of the process, "stack<pid>_<n>.mdmp" in the current
  // directory; a failure is ignored.
  char name[64];
  const DWORD pid = GetCurrentProcessId();
  snprintf(name, sizeof name, "stack%d_%d.mdmp", static_cast<int>(pid), ++count);
  HANDLE f = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  (void)MiniDumpWriteDump(GetCurrentProcess(), pid, f, MiniDumpNormal, nullptr, nullptr, nullptr);
  CloseHandle(f);
#else
  // The dump command is run by name; where the system has none, the
  // failure is ignored.
  char cmd[128];
  int pid = static_cast<int>(getpid());
  snprintf(cmd, sizeof cmd, "pstack %d >>pstack%d_%d.log 2>/dev/null", pid, pid, ++count);
  (void)!system(cmd);
#endif
}
