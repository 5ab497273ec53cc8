// The network layer of the SQL client: the transport handles (TCP, with
// TLS, and the reply side the stand-in server uses), the network handle
// that frames messages with the 68-byte header, and the reply side's
// interface table and receive loop.
#ifndef VXSQL_INTERNAL_NET_H
#define VXSQL_INTERNAL_NET_H

#include <stddef.h>
#include <stdint.h>
#include <sys/socket.h>

#include <atomic>
#include <deque>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "sqlclient/internal/net_handle.h"
#include "vxsql/sqlnet.h"
#include "vxsql/sqlrecords.h"

#include "sqlclient/internal/heap.h"
using vxsql::hm_hdl_t;
struct ssldata_t;

// Codes of the network layer.
enum : int32_t {
  DSN_ERR_INVALID_HANDLE = -30002,
  DSN_ERR_NO_IFACE = -30003,
  DSN_ERR_NO_FUNC = -30004,
  DSN_ERR_IFACE_PRESENT = -30005,
  DSN_ERR_NO_TABLE = -30009,
  DSN_ERR_REQID = -30010,
  DSN_ERR_NOMEM = -30011,
  DSN_ERR_SEND = -30031,
  DSN_ERR_RECV = -30032,
  DSN_ERR_CLOSED = -30033,
  DSN_ERR_RESET = -30034,
  DSN_ERR_NULL_HANDLE = -30051,
  DSN_ERR_PROTOCOL = -30067,
  DSN_ERR_INTR = -30101,
  DSN_ERR_UNICODE = -30102,
  DSN_ERR_DAEMON = -20212,
  DSN_ERR_HOSTNAME = -20215,
  DSN_ERR_SSL = -18104,
};

// An interface of the protocol: name and version.
struct dsn_ciface_t {
  char name[DSN_IFNAME_MAX + 1];
  int32_t version;
};
extern const dsn_ciface_t dsn_netinit_iface;  // "netinit", 10
extern const dsn_ciface_t dsn_netfns_iface;   // "netfns", 10
extern const dsn_ciface_t dsn_pxfns_iface;    // "pxfns", 10

// The decoded control block and message header.
struct snr_hdr_t {
  unsigned char cnv = 0;       // byte 0: conversion flag
  unsigned char hosttype = 0;  // byte 1
  unsigned char unicode = 0;   // byte 2
  int32_t totlen = 0;
  int32_t netver = 0;
  int32_t reqid = 0;
  char ifname[DSN_IFNAME_MAX + 1] = {};
  int32_t ifver = 0;
  int16_t func = 0;
  int32_t status = 0;
};

// Writes the control block and header into the first 68 bytes of msg.
void snr_msh_hdr(char *msg, const snr_hdr_t &h, int level);
// Decodes the first 68 bytes; -30067 for an interface name over 32 bytes.
int snr_umsh_hdr(const char *msg, snr_hdr_t *h);
inline int32_t snr_get_snwver() { return DSN_NETVER; }
inline int32_t snr_gen_reqid() { return 0; }
inline int snr_get_hosttype() { return 0; }

// The eight connection operations of a transport (sockets or shared memory).
struct dxp_osfns_t {
  int (*setsockopt)(int64_t s, int level, int name, const void *value, socklen_t length);
  int (*set_dmnsockopt)(int64_t s);
  int64_t (*socket)(int family);
  int (*socket_close)(int64_t s);
  int (*connect)(int64_t s, const struct sockaddr *address, socklen_t length);
  ssize_t (*send)(int64_t s, const void *data, size_t length, int flags);
  ssize_t (*recv)(int64_t s, void *buffer, size_t length, int flags);
  int (*select)(int64_t s, int for_write, int seconds);
};
extern const dxp_osfns_t dxp_socket_fns;
extern const dxp_osfns_t dxp_shm_fns;

// The process-wide send and receive time-out in seconds (0: none) that
// every TCP connection made afterwards carries.
void dxp_set_io_timeout(int seconds);
int dxp_get_io_timeout();

// Transport handle: moves the bytes of one connection.
class dxp_hdl_t {
 public:
  dxp_hdl_t() = default;
  dxp_hdl_t(const dxp_hdl_t &) = delete;
  dxp_hdl_t &operator=(const dxp_hdl_t &) = delete;
  virtual ~dxp_hdl_t() = default;
  virtual int get_xpinfo(char *) { return 1; }
  virtual ssldata_t *get_ssldata() { return nullptr; }
  virtual int set_socid(int64_t) { return 1; }
  virtual int dxp_cancel(const char *, int) { return 0; }
  // Sends a whole message.
  virtual int dxp_snd(const char *, int) { return 1; }
  // Reads exactly `length` body bytes.
  virtual int dxp_rcv(char *, int) { return 1; }
  // Reads and decodes one header (68 bytes into `raw`).
  virtual int dxp_pek(char *, snr_hdr_t *) { return 1; }
  virtual int dxp_get_cnvreqd() { return 0; }
  virtual int dxp_get_hdlsz() { return 0; }
  virtual int dxp_test_cancel() { return 0; }
  virtual void cleanup_server(int) {}
  int32_t reqid = 0;
  // The seconds a client's receive waits for its peer: -1 the process-wide
  // time-out (dxp_set_io_timeout), else this many (0: for ever). The
  // connect sequence and the logon run under the login time-out.
  int32_t recv_wait = -1;
};

class dxp_tcphdl_t : public dxp_hdl_t {
 public:
  explicit dxp_tcphdl_t(int64_t socket = -1, int kind = 0);
  ~dxp_tcphdl_t() override;
  int get_xpinfo(char *buffer) override;
  ssldata_t *get_ssldata() override { return ssl_; }
  void set_ssldata(ssldata_t *s) { ssl_ = s; }
  int set_socid(int64_t s) override {
    sock_ = s;
    return 0;
  }
  int64_t socid() const { return sock_; }
  int dxp_cancel(const char *packet, int length) override;
  int dxp_snd(const char *msg, int length) override;
  int dxp_rcv(char *dest, int length) override;
  int dxp_pek(char *raw, snr_hdr_t *h) override;
  int dxp_get_cnvreqd() override { return 1; }
  int dxp_get_hdlsz() override { return 4; }
  void set_os_fns(int kind) { fns_ = kind == 1 ? &dxp_shm_fns : &dxp_socket_fns; }
  // Another table of operations (a server's side of shared memory).
  void set_os_fns_table(const dxp_osfns_t *t) { fns_ = t; }
  int get_protocol() const { return fns_ == &dxp_shm_fns ? 1 : 0; }
  const dxp_osfns_t *fns() const { return fns_; }
  // Disposes of the TLS session, then resets and closes the connection.
  void safe_socket_close();
  // Gives up the connection without closing it (it moved elsewhere).
  void release() {
    sock_ = -1;
    ssl_ = nullptr;
  }

 protected:
  int send_all(const char *msg, int length, bool reset_is_send_error);
  ssize_t read_some(char *dest, size_t length);
  // A receive that waited out the time-out: the connection is shut down
  // (a late reply is never read as a later request's) and reads as reset.
  ssize_t timed_out();
  int io_wait() const { return recv_wait >= 0 ? recv_wait : dxp_get_io_timeout(); }
  int64_t sock_ = -1;
  bool client_ = false;  // the time-outs apply (never to a server's side)
  ssldata_t *ssl_ = nullptr;
  unsigned char peer_host_ = 0;
  const dxp_osfns_t *fns_ = &dxp_socket_fns;
};

// Client side: the connect sequence.
class dxp_rqtcphdl_t : public dxp_tcphdl_t {
 public:
  dxp_rqtcphdl_t(const char *connstr, const char *user, const char *password, int *error,
                 const char *certfile, int login_timeout);
  dxp_rqtcphdl_t(int64_t socket, int kind) : dxp_tcphdl_t(socket, kind) { client_ = true; }
  ~dxp_rqtcphdl_t() override = default;

 private:
  bool terminate_ = false;
};

// Reply side: a connection accepted by a server.
class dxp_rptcphdl_t : public dxp_tcphdl_t {
 public:
  // Argument entries of 72 bytes: a 32-bit key and a 68-byte value.
  dxp_rptcphdl_t(int argc, const char *argv, void (*cleanup)(int));
  ~dxp_rptcphdl_t() override;
  int dxp_snd(const char *msg, int length) override;
  int dxp_pek(char *raw, snr_hdr_t *h) override;
  void cleanup_server(int code) override {
    if (cleanup_) cleanup_(code);
  }

 private:
  void (*cleanup_)(int) = nullptr;
  int32_t daemon_socid_ = 0;
  char arg_[8] = {};
};

class dnw_nethdl_t;
struct rds_env_t;
struct dsn_doahead_t;
typedef int32_t (*dsn_doahead_fn)(dnw_nethdl_t *h, dsn_doahead_t *rec);
// The recorded fetch of a do-ahead. `fetch_da` and `status` (a block of
// DSN_DOAHEAD_STATUS bytes) lie in the handle's do-ahead buffer when the
// first registration's rows fit there, else they are allocated.
constexpr int DSN_DOAHEAD_STATUS = 1456;
struct dsn_doahead_t {
  int16_t type = 0;
  rds_env_t *env = nullptr;
  char cursor[65] = {};
  tpe_uuid__t uid = {};
  unsigned char flag = 0;
  const sqlda *da = nullptr;  // the request's descriptor area (borrowed)
  dsn_doahead_fn fn = nullptr;
  bool pending = false;
  sqlda *fetch_da = nullptr;
  char *status = nullptr;
  bool in_buffer = false;  // fetch_da and status lie in the buffer
  std::vector<char> own_rows;  // the separate area's item buffers
  ~dsn_doahead_t();
};

class dnw_nethdl_t;

// One call of a served function: the request's body and the reply's.
struct snr_call_t {
  const char *body;
  int body_len;
  char flag;
  int16_t func;
  char *reply;      // reply body (behind the header)
  int reply_cap;
  int reply_len;    // set by the function
  // Runs after the reply is sent (the TLS switch of the server lookup).
  void (*after_reply)(dnw_nethdl_t *, void *) = nullptr;
  void *after_arg = nullptr;
  // The reply buffer of the loop: a function whose reply is larger than
  // reply_cap grows it (up to a whole reply of DSN_MAX_REPLY).
  std::vector<char> *out_buf = nullptr;
  bool reserve(int body) {
    if (body <= reply_cap) return true;
    if (!out_buf || body < 0 || body > DSN_MAX_REPLY - DSN_HDRSZ) return false;
    out_buf->resize(static_cast<size_t>(body) + DSN_HDRSZ);
    reply = out_buf->data() + DSN_HDRSZ;
    reply_cap = body;
    return true;
  }
};
// 0 and the reply body, or an error code sent in a header-only reply.
typedef int32_t (*snr_fn_t)(dnw_nethdl_t *h, snr_call_t *call);

struct snr_ifcent_tag {
  char name[DSN_IFNAME_MAX + 1];
  int32_t version;
  int highest;                 // highest function index served
  const snr_fn_t *functions;   // highest + 1 entries; null: not served
};
struct snr_iface_t {
  std::vector<snr_ifcent_tag> entries;
  // Called for a function of a known interface that is not served.
  void (*unserved)(const char *iface, int func) = nullptr;
  // Called for every request before it is served.
  void (*on_request)(const char *iface, int func) = nullptr;
};

// The network handle: framing, the packet buffer, reply buffers, the
// error word, cancels; and the reply side's receive loop.
class dnw_nethdl_t : public dnw_hdl_t {
 public:
  explicit dnw_nethdl_t(dxp_hdl_t *xp) : xp_(xp) {}
  ~dnw_nethdl_t() override;
  dnw_nethdl_t(const dnw_nethdl_t &) = delete;
  dnw_nethdl_t &operator=(const dnw_nethdl_t &) = delete;

  // dnw_hdl_t
  int32_t error() const override { return err_; }
  void set_error(int32_t code) override { err_ = code; }
  void *dsn_alloc(size_t bytes) override;
  void dsn_free(void *p) override;
  // Rewinds the reply side's data area.
  void reset_da_ptrs() override { da_used_ = 0; }
  const char *body_end() const override { return body_end_; }
  int protocol_level() const override { return level_; }

  static int dsn_build_clthdl(const char *connstr, const char *user, const char *password,
                              const char *certfile, dnw_nethdl_t **out, int login_timeout);
  static int dsn_build_svrhdl(int argc, const char *argv, void (*cleanup)(int), dnw_nethdl_t **out);

  int dsn_rsvp(const dsn_ciface_t *iface, int func, char *req, int reqlen, char *reply, int *reply_size,
               char **alloc_reply, int *alloc_len, char *flag);
  int dsn_cancel();
  int dsn_alloc_pkt_buff(char **out, int size);
  int pkt_buff_size() const { return pktsz_; }
  int dsn_get_hdrsz() const { return 4 + (xp_ ? xp_->dxp_get_hdlsz() : 4) + 60; }
  char dsn_get_mstat() const;
  void set_level(int level) { level_ = level; }
  void set_body_end(const char *end) { body_end_ = end; }
  dxp_hdl_t *xp() const { return xp_; }
  // Takes the transport away (the handle no longer owns it).
  dxp_hdl_t *release_xp() {
    dxp_hdl_t *x = xp_;
    xp_ = nullptr;
    return x;
  }
  hm_hdl_t *get_hmhdl() const { return heap_; }
  void set_hmhdl(hm_hdl_t *h) { heap_ = h; }
  // A heap of the handle's own, freed with it.
  bool own_heap();

  // Reply side. The data area that fetched rows are read into: its size
  // from ZM_SVR_DA_BUFFER (kilobytes, 10 to 10000), else 102400 bytes.
  static size_t da_buffer_size();
  int da_size() const { return static_cast<int>(da_.size()); }
  // A zero-filled block from the data area (8-byte aligned) when it has
  // room, else from dsn_alloc; freed with dsn_free unless it lies in the
  // data area (see in_da).
  void *dsn_alloc_from_cache(size_t bytes);
  bool in_da(const void *p) const {
    return !da_.empty() && p >= da_.data() && p < da_.data() + da_.size();
  }
  int dsn_listen(snr_iface_t *table, int flags);
  bool shutdown() const { return shutdown_; }

  // Do-ahead (only with ZM_DO_AHEAD beginning with Y or y): a served
  // fetch registers the next fetch of its cursor, which the listen loop
  // runs once the reply has gone, so that the following request finds
  // its rows ready. -30051 when the handle has no do-ahead or the area is
  // unusable, -30011 when the separate area cannot be allocated.
  int register_do_ahead(int16_t type, rds_env_t *env, const char *cursor, const tpe_uuid__t *uid,
                        unsigned char flag, const sqlda *da, dsn_doahead_fn fn);
  // Runs a registered fetch (request types 5, 24, 29 and 30 only) and
  // forgets it.
  void do_ahead();
  const dsn_doahead_t *doahead() const { return ahead_.get(); }

  // Read-ahead of fetch blocks (client side). The owner (a caller's
  // statement) allows the next request to be repeated; once its reply has
  // come, dsn_send_ahead sends that same request again at once, so that the
  // server makes the next block while the caller works through this one. A
  // later identical request takes that reply instead of going out again;
  // another request first reads it off the connection and keeps it for
  // the identical requests to come; at most kAheadDepth are outstanding.
  // One owner at a time; dsn_forget_ahead
  // (the owner's close, re-execution or transaction end) reads and drops
  // what is outstanding. The server sees the requests it would see
  // without read-ahead, each sent once, and at most kAheadDepth more
  // fetches of the owner's cursor (answered past its end with no rows or
  // "cursor not open"), whose replies are dropped at the owner's close.
  void dsn_allow_ahead(const void *owner);
  int dsn_send_ahead(const void *owner);
  void dsn_forget_ahead(const void *owner);
  bool ahead_outstanding() const { return ahead_sent_ > 0 || !ahead_kept_.empty(); }
  // Requests sent again at most: the server works on the next one while
  // the reply of the one before travels.
  static constexpr int kAheadDepth = 2;

 private:
  // Reads one reply (header and body) into `reply` of `*reply_size`
  // bytes, or a block it allocates; the tail of dsn_rsvp.
  int read_reply(char *reply, int *reply_size, char **alloc_reply, int *alloc_len, char *flag);
  // Reads the next outstanding read-ahead reply into ahead_kept_.
  int keep_ahead_reply();
  // Records the request when the owner allowed it.
  void record_ahead(const char *req, int reqlen);
  dxp_hdl_t *xp_;
  hm_hdl_t *heap_ = nullptr;
  int32_t err_ = 0;
  char *pkt_ = nullptr;
  int pktsz_ = 0;
  int level_ = 1401;
  const char *body_end_ = nullptr;
  std::atomic<bool> cancel_pending_{false};
  std::atomic<bool> waiting_{false};
  bool shutdown_ = false;
  std::vector<char> da_;
  size_t da_used_ = 0;
  std::unique_ptr<dsn_doahead_t> ahead_;
  std::vector<char> ahead_buf_;
  hm_hdl_t *own_heap_ = nullptr;
  std::optional<hm_hdl_t> own_heap_base_;
  const void *ahead_owner_ = nullptr;  // whose request may be repeated
  bool ahead_allowed_ = false;         // the next request is recorded
  std::vector<char> ahead_req_;        // that request, whole
  bool ahead_fresh_ = false;           // the last reply answered the recorded request
  int ahead_sent_ = 0;                 // repeated, their replies still on the connection
  std::deque<std::vector<char>> ahead_kept_;  // replies read first, in their order
};

// Flat entry points of the stubs.
int dsn_get_error(dnw_hdl_t *h);
int dsn_set_error(dnw_hdl_t *h, int code);
int dsn_chk_hdl(dnw_hdl_t *h);
int dsn_cancel(dnw_hdl_t *h);
int dsn_delete_nwhdl(dnw_hdl_t *h);
int dsn_rsvp(dnw_hdl_t *h, const dsn_ciface_t *iface, int func, char *req, int reqlen, char *reply,
             int *reply_size, char **alloc_reply, int *alloc_len, char *flag);
int dsn_get_hdrsz(dnw_hdl_t *h);
char dsn_get_mstat(dnw_hdl_t *h);
// -30011 when no block can be had.
int dsn_alloc(dnw_hdl_t *h, void **out, int length);
int dsn_alloc_from_cache(dnw_hdl_t *h, void **out, int length);
void dsn_free(dnw_hdl_t *h, void *block);
int dsn_alloc_pkt_buff(dnw_hdl_t *h, char **out, int size);
int dsn_alloc_get_pkt_buff_size(dnw_hdl_t *h);
dxp_hdl_t *dsn_get_xphdl(dnw_hdl_t *h);
int dsn_get_xpinfo(dnw_hdl_t *h, char *buffer);
ssldata_t *dsn_get_ssldata(dnw_hdl_t *h);
int dsn_set_socid(dnw_hdl_t *h, int64_t socket);
int dsn_test_cancel(dnw_hdl_t *h);
// A network handle around a transport (owned from then on); with `heap`
// non-zero it gets a pooled heap of its own. -20001 when it cannot be made.
int dsn_create_nwhdl(dxp_hdl_t *xp, dnw_nethdl_t **out, int heap);
snr_iface_t *dsn_svr_init();
void dsn_svr_delete(snr_iface_t *t);
int dsn_attach_iface(snr_iface_t *t, const snr_ifcent_tag &e);
int dsn_detach_iface(snr_iface_t *t, const char *name, int32_t version);
// Appends a dump of the exchange to dbgcomm<socket>.log when DEBUG_COMM exists.
void log_comm_error(dnw_hdl_t *h, const char *text, int code, const char *data, unsigned expected,
                    unsigned actual);
// Runs the stack-dump command when VXSQL_DEBUG asks for it.
void DNSvxdmpstack();

// Connect strings (work on copies; never change their input).
extern "C" {
VXSQL_API int tpe_get_modified_connstr(const char *connstr, char *modified, char *host);
VXSQL_API int tpe_get_ncolons(const char *text, int *count);
VXSQL_API int tpe_get_remhost(const char *connstr, char *host);
VXSQL_API int tpe_get_servicename(const char *connstr, char *service);
VXSQL_API int tpe_get_remdb(const char *connstr, char *db);
VXSQL_API int tpe_get_remdb_type(void);
VXSQL_API int tpe_get_dbstr(void);
}
// The port of a service in network order (6597 for a non-number or 0).
uint16_t i_getservbyname(const char *service);
// -20215 or 0; `address` holds at least 128 bytes.
int os_getaddr_forservice(const char *service, const char *host, struct sockaddr_storage *address,
                          int *family);

// The server lookup of the netinit interface (with TLS when a
// certificate file is given, checked against `host`), and the
// interface's other requests, which no path of the library sends.
void find_svr1_cs(dnw_nethdl_t *h, const char *db, const char *user, const char *certfile,
                  const char *host);
void find_svr_cs(dnw_nethdl_t *h, const char *text);
void pool_svr_cs(dnw_nethdl_t *h, int32_t value, int32_t *result);
// `info`: the record's leading 32-bit word and its 376 bytes.
void get_socket_info_cs(dnw_nethdl_t *h, int32_t value, unsigned char info[380], int32_t *result);

#endif
