// Inside view of the socket layer: the connection record, the process-wide
// state, the table of system calls every socket call goes through, and the
// routines the layer's files share.
#pragma once

#include <poll.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cstdint>

#include "kelmo/ags.h"

namespace kelmo::socks {

constexpr int kFdSetSize = 1024;  // select sets; sockets above are refused
constexpr int kReceiveChunk = 16384;
constexpr int kInitialBuffer = 128;
constexpr int kWouldBlockTries = 31;

// How the spins of one kind of wait fared: after a spin that found nothing
// the next 2^misses - 1 waits block at once, so a peer that is slow to
// answer (or waits for this very CPU) costs no more spinning.
struct SpinState {
  uint16_t skip;
  uint8_t misses;
};

struct Connection {
  int32_t socket;  // -1 while none
  char peer_host[65];
  char peer_addr[16];
  uint8_t saved_block[16];
  int32_t last_error;
  AHandle owner;  // the listening connection; a listening one names itself
  AHandle self;
  AHandle incoming;
  AHandle outgoing;
  ReadReadyFunc callback;
  long user_data;
  int32_t trace;
  int32_t timeout;  // hundredths of a second; 0 waits without limit
  AHandle write_key, read_key, cipher;
  AHandle raw_incoming, pending_outgoing, decompressed, decrypted, temporary;
  uint16_t records_received;
  uint32_t send_sequence;
  uint32_t packets_received, packets_sent;
  uint32_t bytes_sent[2], bytes_received[2];  // high word first
  int32_t compression;                        // 255 none, 31 zlib, 32 run-length
  int32_t encryption;                         // 255 none, 51 Rijndael
  int32_t last_send_time, last_receive_time;  // HHMMSShh
  int16_t ping_time;                          // seconds; 0 or less: none
  uint8_t flags;
  bool exact_records;  // AGS_CTL_EXACT_RECORDS
  int exact_frames;    // in plain mode: 0, or the length bytes of a frame (AGS_CTL_EXACT_RECORDS 2 and 3)
  SpinState spin;                             // the waits for this connection's answers
  // A socket this layer made blocking (a client connection): its waits for
  // input are a receive that blocks, bounded by SO_RCVTIMEO, instead of a
  // poll and then a receive.
  bool blocking;
  int32_t receive_timeout;  // SO_RCVTIMEO as last set, hundredths (0: none, the system's default)
};

// The system calls of the layer. Filled at start-up; empty before, which is
// how the layer tells that it is not started. Tests replace single slots.
struct SysCalls {
  int (*close)(int fd);
  in_addr_t (*inet_addr)(const char *text);
  int (*accept)(int fd, struct sockaddr *address, socklen_t *length);
  int (*listen)(int fd, int backlog);
  int (*bind)(int fd, const struct sockaddr *address, socklen_t length);
  int (*connect)(int fd, const struct sockaddr *address, socklen_t length);
  struct hostent *(*gethostbyaddr)(const void *address, socklen_t length, int family);
  struct hostent *(*gethostbyname)(const char *name);
  int (*gethostname)(char *name, size_t length);
  int (*getsockname)(int fd, struct sockaddr *address, socklen_t *length);
  int (*getpeername)(int fd, struct sockaddr *address, socklen_t *length);
  ssize_t (*recv)(int fd, void *buffer, size_t length, int flags);
  int (*select)(int count, fd_set *read, fd_set *write, fd_set *except, struct timeval *timeout);
  int (*poll)(struct pollfd *fds, nfds_t count, int timeout_ms);  // the wait on one connection
  ssize_t (*send)(int fd, const void *buffer, size_t length, int flags);
  int (*socket)(int domain, int type, int protocol);
  int (*shutdown)(int fd, int how);
  int (*setsockopt)(int fd, int level, int name, const void *value, socklen_t length);
  char *(*inet_ntoa)(struct in_addr address);
};

struct Layer {
  int start_count = 0;
  int handle_type = 0;  // 0 until the first connection after start-up
  int last_error = 0;
  int global_trace = 0;
  void *conn_trace = nullptr;  // layer streams
  bool conn_header_written = false;
  void *data_trace = nullptr;
  int data_depth = 0;
  int *reserve = nullptr;  // descriptors kept for a server; -1 where given up
  int reserve_count = 0;
  int *bad = nullptr;  // descriptors kept away from sockets
  int bad_count = 0;
  int bad_capacity = 0;
  int block_sleep_ms = -1;  // read on the first blocked send
  long spin_us = -1;        // AGS_SPIN_TIME as it applies here; read on the first wait
  SpinState loop_spin{};    // the event loop's spins
  long long spare_checked_us = 0;  // when spare_cpu last looked (0: never)
  int cpus = 0;                    // this process's CPUs, counted once
  bool spare = true;               // what it saw
  bool run_stop = false;
  int32_t max_send_size = 16000;  // indicator of AGS_MAX_SEND_SIZE
  SysCalls sys{};
};

Layer &layer();
inline SysCalls &sys() { return layer().sys; }

// The connection record of a live connection handle, else null.
Connection *get(AHandle handle);
// Maps a system error number to the socket numbering, stores it as the
// connection's (when handle is one) and the layer's last error, gives event 1
// to a connection already marked peer closed, and returns it.
int map_socket_error(AHandle handle, int system_error);
// Stores an error number of the layer's own as above.
int set_error(AHandle handle, int number);
// The socket number of a system error.
int socket_error_number(int system_error);

// Calls the connection's callback, or returns 0 when it has none.
int notify(AHandle handle, int event);

// Output waiting: outgoing plus pending outgoing.
unsigned int pending_output(const Connection *c);

// Sends buffered output (Part of the read/write file).
int write_outgoing_to_socket(AHandle handle, bool force);
// Receives once into the connection's buffers: the count received, 0 when
// the peer closed, -1 when the receive failed (errno). With flags
// MSG_DONTWAIT, kNothingYet when nothing was there (and nothing changed).
// A timed receive (timed true, a blocking socket with SO_RCVTIMEO) is not
// resumed after a signal: it answers kNothingYet, errno telling EINTR or
// EAGAIN (its time ran out), and the caller decides with the time left.
int read_socket_to_incoming(AHandle handle, int flags = 0, bool timed = false);
constexpr int kNothingYet = -2;
// Takes the receive time-out off a socket that leaves the layer's hands
// (handed out by AGS_CTL_GET_SOCKET, shared with another process), so that
// whoever reads it directly blocks as on any socket.
void clear_receive_timeout(Connection *c);
int wait_for_socket(AHandle handle);
int fill_socket_sets(AHandle listening, fd_set *read, fd_set *write, fd_set *except);

// Sends with MSG_DONTWAIT while set, so that a release never blocks on a
// peer that does not read.
extern bool g_release_sending;

// Longest wait of the drain of a released blocking connection for the
// peer's end of the stream.
constexpr int kDrainLimitMs = 500;

// Traces. The connection trace shows a line when it is open and the
// connection's flag (or, for handle 0, no connection) or the global flag is on.
bool conn_tracing(AHandle handle);
void conn_trace(AHandle handle, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// A line without the time stamp, under the global flag.
void conn_trace_plain(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void conn_trace_dump(AHandle handle, const void *data, int length);
void open_conn_trace();
void close_conn_trace();
void open_data_trace();
void close_data_trace();

// Remote mode (framed records). These are the dispatch points of the plain
// paths; the record layer itself is internal/remotemode.h.
// Turns pending records into wire bytes before a send; returns the buffer to send.
AHandle remote_outgoing_buffer(Connection *c);
// Decodes raw incoming into incoming: 0, -1 incomplete, -2 bad content type.
int remote_decode(AHandle handle);
void clear_remote_mode(AHandle handle);
int remote_control(AHandle handle, int flags);
// Appends an alert record to pending outgoing.
void send_alert(AHandle handle, int code);
// Makes a read or write key from a seed text; false for a bad string.
bool set_seed_key(Connection *c, AHandle seed, bool write_key);
void clear_encryption(Connection *c);

// Configuration variables of the layer.
void define_variables();
void remove_variables();
long var_long(const char *name, long fallback);
// AGS_MAX_SEND_SIZE as the layer uses it (the default when not positive).
long max_send_size();
bool var_bool(const char *name, bool fallback);
const char *var_text(const char *name);
// The value of ENCRYPTION_SEED: the built-in phrase unless set. Never traced.
const char *encryption_seed();
// What the change routine of AGS_BAD_SOCKET does; value null removes the
// kept ones, report prints message 707.
void set_bad_socket(const char *name, const char *value, int report);

// Clock values: time of day as HHMMSShh, and with microseconds.
long clock_time();
void clock_time2(long *hhmmss, long *microseconds);
// Hundredths of a second from start to now (HHMMSShh), across midnight.
long clock_diff(long start, long now);
// Tests fix the clock; null returns to the system clock.
void set_test_clock(long (*now)());

// Sleeps for milliseconds.
void sleep_ms(int milliseconds);

// Microseconds a wait for input polls without sleeping before it blocks:
// AGS_SPIN_TIME (bounded), 0 on a machine (or an affinity) of one CPU.
long spin_time_us();
// Upper bound of the polls of one spin, whatever the clock says.
constexpr int kSpinPollsMax = 4096;
// Most waits in a row that block without a spin after spins that failed.
constexpr int kSpinMissesMax = 10;
// Turns of the event loop in a row that one connection's receive may serve
// before a select looks at every connection again.
constexpr int kDirectTurnsMax = 16;
// Microseconds since an arbitrary start (monotonic), for the spins.
long long spin_clock_us();
// Whether a spin may run: fewer tasks ready to run than this process's
// CPUs (a spin on a full machine takes the CPU the peer needs to answer).
// Looked up at most every kSpareCheckUs; true when the count is unknown.
bool spare_cpu();
constexpr long long kSpareCheckUs = 20000;
// Tests fix the count of ready tasks; null returns to the system's.
void set_test_runnable(int (*runnable)());

// The live connections, listed before a loop calls out (free with
// free_snapshot); count receives their number.
AHandle *snapshot_connections(int *count);
void free_snapshot(AHandle *list);
// The same list in the caller's room when it fits (the event loops take one
// at every turn), else allocated; free_snapshot(list, room) frees only the latter.
AHandle *snapshot_connections(int *count, AHandle *room, int room_size);
void free_snapshot(AHandle *list, const AHandle *room);
constexpr int kSnapshotRoom = 16;

// Release callback of the connection handle type.
void release_connection(AHandle handle);

}  // namespace kelmo::socks
