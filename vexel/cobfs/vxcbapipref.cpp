// Records read ahead for READ NEXT and PREVIOUS: the buffers of an open
// file sized at its open (prefetch and batch addition), the buffer filled by
// one request on the second read in a row and consumed record by record,
// and dropped by any other operation, a change of direction or context, or
// its lifetime.
#include <sys/time.h>

#include <cstdio>
#include <cstring>

#include "vxcbapipref.h"
#include "vxcblocl.h"

#include "internal/vxlocal.h"

#include "vexel/vxcblog.h"
#include "vexel/vxcbstdr.h"

namespace {

// Bytes set aside for the reply's head, ahead of the records in var. The sizing, the placement and
// the room passed to the call all use this figure and must agree.
constexpr int32_t kReplyBlock = 104;
constexpr uint64_t kMaxBuffer = 1u << 30;  // larger buffers count as an allocation failure
constexpr int32_t kPrefetched = 0x300000, kForward = 0x100000, kBackward = 0x200000;
constexpr int32_t kSkipLocked = 0x800, kReturnLocked = 0x10;
constexpr int32_t kWithHeader = 0x8000;

// Rounds up to a multiple of 8: 1080 stays 1080, 1081 becomes 1088.
uint64_t round8(uint64_t n) { return (n + 7) & ~uint64_t(7); }
// The top bit does not count as a setting: 0x81 is on, 0x80 is off.
bool opt_on(int8_t v) { return (v & 0x7F) != 0; }
int32_t opt_num(int32_t v) { return v & 0x7FFFFFFF; }  // a default carries the top bit

int64_t now_us() {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  return static_cast<int64_t>(tv.tv_sec) * 1000000 + tv.tv_usec;
}

void pdebug(VX_INIT *conn, VX_FILE *file, int32_t line, const char *func, const char *msg) {
  kobFLogDebugX(conn, file->conf, file, "api", line, func, PrefetchDebugEvent, msg);
}

// Entries follow one another without padding, so a word may start at an odd address; hence memcpy
// instead of a cast.
uint32_t get32(const unsigned char *p, bool swap) {
  uint32_t v;
  memcpy(&v, p, 4);
  return swap ? __builtin_bswap32(v) : v;
}

}  // namespace

VxBuffers vxl_buffers_size(VX_INIT *conn, CONFFILE *rule, VX_FILE *logfile, const VX_OPEN2 *open,
                           const VX_OPEN2_OUTPUT *r, int32_t structver) {
  VxBuffers b{};
  const CONFOPTS &o = rule->opt;
  const bool rpc = vxl_rpc(rule) != 0;
  // Computed in 64 bits so that large record counts do not wrap before the kMaxBuffer test. The 4
  // extra bytes make room for the length word in the entry head of a variable file.
  const uint64_t record = uint64_t(r->maxlen) + r->rechdr + (r->got_filtyp == 2 ? 4 : 0);
  // A forced buffer holds at least 1000 records, otherwise at least one: a count of 0 or 1 gives
  // one record, 10 gives ten.
  auto times = [](int32_t recs, bool forced, uint64_t size) {
    if (forced) return uint64_t(recs > 1000 ? recs : 1000) * size;
    return recs > 1 ? uint64_t(recs) * size : size;
  };
  // Mode bit 0x1000 turns prefetch on without the option. When the server is too old, fetsiz stays
  // 0, and reads then go one request at a time.
  if (opt_on(o.prefetch) || (open->mode & 0x1000)) {
    if (!vxcbStructverHas(structver, 11)) {
      kobFLogWarningX(conn, rule, logfile, "api", __LINE__, "open",
                      "<prefetch> is not available due to client/server incompatibility");
    } else {
      if (!rpc) kobFLogWarningX(conn, rule, logfile, "api", __LINE__, "open", "prefetch without RPC may not be effective");
      // Repeats the floors used in times, so that the count in the debug line agrees with the
      // bytes allocated.
      b.fetrecs = (open->mode & 0x1000) ? (opt_num(o.prefetchrecs) > 1000 ? opt_num(o.prefetchrecs) : 1000)
                                         : (opt_num(o.prefetchrecs) > 1 ? opt_num(o.prefetchrecs) : 1);
      // Each entry carries two 4-byte offset words. Ten records of 100 bytes without a header take
      // 10 * 108 = 1080 bytes.
      b.fetsiz = times(opt_num(o.prefetchrecs), (open->mode & 0x1000) != 0, record + 8);
    }
  }
  if (opt_on(o.batchadd) || (r->drvfilemode & 0x2000)) {
    // Batch addition needs one of the 0xC open bits. A file whose low mode bits are exactly 0x1
    // goes without it silently; other modes get the warning.
    if (!(r->drvfilemode & 0xC)) {
      if ((r->drvfilemode & 0xF) != 0x1)
        kobFLogWarningX(conn, rule, logfile, "api", __LINE__, "open", "batch addition available only for OPEN OUTPUT/EXTEND");
    } else {
      if (!rpc)
        kobFLogWarningX(conn, rule, logfile, "api", __LINE__, "open", "batch addition without RPC may not be effective");
      const bool forced = (r->drvfilemode & 0x2000) != 0;
      b.batrecs = forced ? (opt_num(o.batchaddrecs) > 1000 ? opt_num(o.batchaddrecs) : 1000)
                         : (opt_num(o.batchaddrecs) > 1 ? opt_num(o.batchaddrecs) : 1);
      b.batsiz = times(opt_num(o.batchaddrecs), forced, record);
    }
  }
  // Callers must test fits first: when it is false the sizes are still set but room is 0. The
  // limit also lets vxl_buffers_place narrow both sizes to int32_t without loss.
  b.fits = b.fetsiz <= kMaxBuffer && b.batsiz <= kMaxBuffer;
  if (!b.fits) return b;
  // Must add up to the same strides as vxl_buffers_place: 1080 bytes of records need 104 + 1080 =
  // 1184 here.
  b.room = (b.fetsiz ? kReplyBlock + round8(b.fetsiz) : 0) + (b.batsiz ? sizeof(VX_COMM_INPUT) + round8(b.batsiz) : 0);
  return b;
}

// Expects sizes that fit and b.room bytes at at. The prefetch reply block comes first, the batch
// request behind it; a size of 0 takes no space and leaves that buffer's pointers untouched.
void vxl_buffers_place(VX_INIT *conn, VX_FILE *file, unsigned char *at, const VxBuffers &b) {
  char msg[96];
  file->fetcnx = -1;
  const int32_t ttl = opt_num(file->conf->opt.prefetchttl);
  // The option counts seconds, the clock microseconds: a ttl of 1 becomes 1000000. Zero means that
  // records read ahead do not expire.
  file->fetttl = ttl > 0 ? int64_t(ttl) * 1000000 : 0;
  if (b.fetsiz) {
    file->fetrep = reinterpret_cast<VX_COMM_OUTPUT *>(at);
    // Equal pointers mean an empty buffer. fetptr stays at the start, while fetpos and fetend move
    // with reads and fills.
    file->fetptr = file->fetpos = file->fetend = file->fetrep->var;
    file->fetsiz = static_cast<int32_t>(b.fetsiz);
    at += kReplyBlock + round8(b.fetsiz);
    snprintf(msg, sizeof msg, "buffer allocated: %d bytes for %d records", file->fetsiz, b.fetrecs);
    pdebug(conn, file, __LINE__, "open", msg);
  }
  if (b.batsiz) {
    file->batreq = reinterpret_cast<VX_COMM_INPUT *>(at);
    file->batptr = file->batreq->var;
    file->batsiz = static_cast<int32_t>(b.batsiz);
    snprintf(msg, sizeof msg, "buffer allocated: %d bytes for %d records", file->batsiz, b.batrecs);
    kobFLogDebugX(conn, file->conf, file, "api", __LINE__, "open", BatchaddDebugEvent, msg);
  }
}

// The START sent from here is built in the file's own request area and clears the run bits in
// env2, so callers must drop before they prepare a request or test those bits. There is no
// recursion, because vxl_start skips the drop for a current-key START.
void vxl_pref_drop(VX_INIT *conn, VX_FILE *file, int32_t mode) {
  if (file->env & kPrefetched) {
    char msg[64];
    snprintf(msg, sizeof msg, "invalidating %u records", static_cast<unsigned>(file->fetret > 0 ? file->fetret : 0));
    pdebug(conn, file, __LINE__, "invalidate", msg);
    // The engine stands behind the records sent ahead: a current-key START
    // puts it back on the program's record. Its failure is no failure of
    // the operation (the executing side repositions on its own too).
    vxl_invalidate(conn, file, mode);
    // vxl_invalidate clears these bits only when its START succeeds. Clearing them here as well
    // keeps a failed START from being repeated by the next drop.
    file->env &= ~kPrefetched;
    file->io_env &= ~kPrefetched;
    memset(&conn->err, 0, sizeof conn->err);
  }
  file->fetret = 0;
  file->fetcnx = -1;
  file->fetpos = file->fetend = file->fetptr;
}

void vxl_pref_keep(VX_INIT *conn, VX_FILE *file, int32_t d, int32_t mode) {
  // Both bits are compared together, so a file with neither or both set matches no direction.
  // First and last reads (d 3 and 0) never match and drop what is held.
  const bool forward = (file->env & kPrefetched) == kForward, backward = (file->env & kPrefetched) == kBackward;
  if (!((forward && d == 1) || (backward && d == 2))) {
    if (file->env & kPrefetched) vxl_pref_drop(conn, file, mode);
    return;
  }
  // With a ttl of 1, records filled at 5000000 are still good at 6000000 and dropped at 6000001. A
  // zero lifetime or fill time skips the test.
  if (file->fetttl && file->fettime && file->fettime + file->fetttl < now_us()) {
    // Zeroed so that the same fill is not reported as expired twice.
    file->fettime = 0;
    char msg[80];
    snprintf(msg, sizeof msg, "timeout with still %u records to read", static_cast<unsigned>(file->fetret));
    pdebug(conn, file, __LINE__, "nextprev", msg);
    vxl_pref_drop(conn, file, mode);
  }
}

uint32_t vxl_pref_read(VX_INIT *conn, VX_FILE *file, VX_COMM_INPUT *req, int32_t lreq, int32_t mode, char *rec,
                       uint32_t reclen) {
  // A context of -1 in the request stands for the file's active one.
  const int16_t ctx = req->context == -1 ? file->act_context : req->context;
  // Records fetched under another context are not handed out; the new fill overwrites them.
  if (file->fetret <= 0 || file->fetcnx != ctx || file->fetpos >= file->fetend) {
    // Tells the executing side how many bytes of entries it may send.
    req->fetsiz = file->fetsiz;
    VX_COMM_OUTPUT *rep = file->fetrep;
    const int32_t room = kReplyBlock + static_cast<int32_t>(round8(static_cast<uint64_t>(file->fetsiz)));
    memset(rep, 0, kReplyBlock);
    int32_t status = 0;
    VX_CALL(VXFN_NEXTPREV, &status, conn, req, lreq, rep, room, file->conf, file);
    VX_READ_POST(conn, rep, file, mode);
    // Emptied before the status is looked at, so a failed fill leaves no old entries to be read.
    // On success fetret is not set here: the count must already be in the file from the call and
    // its post step.
    file->fetpos = file->fetend = file->fetptr;
    if (status <= 0) {
      file->fetret = 0;
      return 0;
    }
    // What the server says it sent never reaches past the buffer.
    if (status > file->fetsiz) status = file->fetsiz;
    file->fetcnx = file->act_context;
    file->fetend = file->fetptr + status;
    char msg[80];
    snprintf(msg, sizeof msg, "returned %u records in %d bytes", static_cast<unsigned>(rep->fetret), status);
    pdebug(conn, file, __LINE__, "nextprev", msg);
    file->fettime = file->fetttl ? now_us() : 0;
  }
  // One entry: offset high and low word, a variable file's length with
  // header, then header and record.
  const bool var = (file->drvfilemode & 0x10000) != 0;  // as the executing side tells the entries
  const int32_t head = var ? 12 : 8;
  const uint32_t full = file->rechdr + file->maxlen;
  // A rest too short for an entry head ends the buffer; with fetret at 0 the next read fills it
  // again.
  if (file->fetend - file->fetpos < head) {
    file->fetret = 0;
    return 0;
  }
  // In the process the words are already in native order; only a server of the other byte order
  // needs the swap.
  const bool swap = vxl_rpc(file->conf) && conn->instance[file->inst].byteswap;
  const unsigned char *e = file->fetpos;
  const int32_t posh = static_cast<int32_t>(get32(e, swap)), pos = static_cast<int32_t>(get32(e + 4, swap));
  uint32_t stored = var ? get32(e + 8, swap) : full;
  const uint32_t left = static_cast<uint32_t>(file->fetend - file->fetpos - head);
  // The length sent is cut to the largest record and then to the bytes left: 500 with full 100 and
  // 60 left becomes 60.
  if (stored > full) stored = full;
  if (stored > left) stored = left;
  // Without this test, stored - rechdr below would wrap to a huge copy length.
  if (stored < file->rechdr) {
    file->fetret = 0;
    return 0;
  }
  const unsigned char *image = e + head;
  int32_t recnum = 0;
  if ((file->drvfilemode & 0x40000000) && file->rechdr >= file->srlsegsiz) {
    uint32_t n = 0;
    if (vxcbGetRecordNumber(&n, image, file->rechdr, file->srlsegsiz)) recnum = static_cast<int32_t>(n);
  }
  // The offsets come from this entry, so the position follows the record handed to the program,
  // not the last one fetched.
  VX_READ_POST_OFFSETS(file, pos, posh, mode, recnum, image);
  const bool header = (mode & kWithHeader) != 0;
  const unsigned char *from = header ? image : image + file->rechdr;
  const uint32_t len = header ? stored : stored - file->rechdr;
  // Points into the prefetch buffer, so it holds good only until the next fill.
  file->recptr = const_cast<unsigned char *>(from);
  // A reclen of 0 copies the whole record. A shorter one cuts the copy but not the result: 40 of
  // 100 bytes copied still returns 100.
  const uint32_t n = reclen && reclen < len ? reclen : len;
  if (rec && n) memcpy(rec, from, n);
  --file->fetret;
  file->fetpos = const_cast<unsigned char *>(image) + stored;
  // Tested after the entry is consumed, so a record that fails under the lock rules is not offered
  // again.
  if ((req->env & (kSkipLocked | kReturnLocked)) && conn->err.logical) return 0;
  return len;
}

// Drops first, since the START it may send uses the file's request area. A caller that still has
// to ask vxl_delcurrent_match must pass keep_delcurrent.
void vxl_pref_other(VX_INIT *conn, VX_FILE *file, const char *what, bool keep_delcurrent) {
  vxl_pref_drop(conn, file, 0);
  file->env2 &= ~(0x20 | 0x40);
  vxl_startread_drop(conn, file, what);
  if (!keep_delcurrent) vxl_delcurrent_clear(file);
}

void vxl_startread_drop(VX_INIT *conn, VX_FILE *file, const char *what) {
  if (!file->startread) return;
  char msg[160];
  snprintf(msg, sizeof msg, "%s", what);
  kobFLogDebugX(conn, file->conf, file, "api", __LINE__, "startonread", StartonreadDebugEvent, msg);
  file->startread = 0;
}

// delcurrent itself stays on; with delcurrent_found at 0 the stale key length no longer matters.
void vxl_delcurrent_clear(VX_FILE *file) {
  if (!file->delcurrent) return;
  file->delcurrent_found = 0;
  memset(file->delcurrent_key, 0, sizeof file->delcurrent_key);
  file->delcurrent_trnid = 0;
}

int32_t vxl_startread_hold(VX_INIT *conn, VX_FILE *file, const VX_COMM_INPUT *req) {
  // The executing side runs a held START only when the request goes to the
  // server: in the process the START is sent at once.
  if (!opt_on(file->conf->opt.startonread) || !vxl_rpc(file->conf)) return 0;
  if (!vxcbStructverHas(conn->instance[file->inst].structver, VXSV_STARTREAD)) {
    const char *msg = "server does not support <startonread> configuration";
    kobFLogErrorX(conn, file->conf, file, "api", __LINE__, "start", 17, -4, 0, msg);
    vxcbSetError(&conn->err, 17, -4, 0, conn->errmsg, msg);
    conn->err.vexel = -4, conn->err.system = 0;
    return -1;
  }
  // A negative length counts as 0, and a longer key is cut to 1024 bytes.
  const int32_t keylen = req->keylen < 0 ? 0 : req->keylen > 1024 ? 1024 : req->keylen;
  memcpy(file->startread_key, req->var, static_cast<size_t>(keylen));
  file->startread_keyno = req->keyno;
  file->startread_keylen = static_cast<int16_t>(keylen);
  file->startread_keysiz = req->keysiz;
  file->startread_keytype = req->keytype;
  file->startread = 1;
  // The READ NEXT that carries it reads along its key.
  file->curr_index = req->keyno;
  return 1;
}

// The result may be 0 for an empty key, so callers must test for a negative value to learn that
// nothing was put in.
int32_t vxl_startread_put(VX_FILE *file, VX_COMM_INPUT *req, int32_t room) {
  const int32_t keylen = file->startread_keylen;
  // The key takes its length rounded up to 8, as the request is sent: 13 bytes need 16.
  if (static_cast<int32_t>(sizeof(VX_COMM_INPUT)) + ((keylen + 7) & ~7) > room) return -1;
  req->keyno = file->startread_keyno;
  req->keylen = static_cast<int16_t>(keylen);
  req->keysiz = file->startread_keysiz;
  // Added to the direction bits that vxl_nextprev has already set, which a plain assignment would
  // lose.
  req->keytype |= file->startread_keytype;
  memcpy(req->var, file->startread_key, static_cast<size_t>(keylen));
  req->startread = 1;
  // Cleared before the request runs, so the START goes out once even if that read fails.
  file->startread = 0;
  return keylen;
}

// Returns 1 also when the feature does not apply, so the open goes on; 0 means the server refused
// it.
int32_t vxl_delcurrent_open(VX_INIT *conn, VX_FILE *file) {
  const CONFOPTS &o = file->conf->opt;
  if (!opt_on(o.delcurrent) || !(file->drvfilemode & 0x2) || !file->nkeys || (file->drvfilemode & 0x200000)) return 1;
  if (!vxcbStructverHas(conn->instance[file->inst].structver, 0x10)) {
    const char *msg = "server does not support <delcurrent> configuration";
    kobFLogErrorX(conn, file->conf, file, "api", __LINE__, "open", 17, -4, 0, msg);
    vxcbSetError(&conn->err, 17, -4, 0, conn->errmsg, msg);
    conn->err.vexel = -4, conn->err.system = 0;
    return 0;
  }
  // With duplicates the key would not single out one record, and a match could name a different
  // one from the record last read.
  if (file->keys[0].type & 0x1) {
    kobFLogWarningX(conn, file->conf, file, "api", __LINE__, "open",
                    "<delcurrent> is not available: primary key allows duplicates");
    return 1;
  }
  file->delcurrent = 1;
  return 1;
}

void vxl_delcurrent_note(VX_INIT *conn, VX_FILE *file, const char *rec, int32_t mode, int32_t env) {
  // Returning early leaves the memory as it is; vxl_read has cleared it beforehand, so an unlocked
  // or failed read ends with nothing to match.
  if (!file->delcurrent || !rec || (mode & (0x8000 | 0x200)) || !(env & 0x8) || conn->err.logical == 5) return;
  char key[1024 + 8];
  const uint16_t n = vxl_buildkey(conn, file, const_cast<char *>(rec), 1, key, 1024);
  memset(file->delcurrent_key, 0, sizeof file->delcurrent_key);
  memcpy(file->delcurrent_key, key, n > 1024 ? 1024 : n);
  file->delcurrent_keylen = static_cast<int16_t>(n > 1024 ? 1024 : n);
  file->delcurrent_found = 1;
  // The transaction count ties the key to this transaction; once it changes, vxl_delcurrent_match
  // fails.
  file->delcurrent_trnid = conn->instance[file->inst].trncnt;
}

bool vxl_delcurrent_match(VX_INIT *conn, VX_FILE *file, const char *key, uint16_t keylen) {
  // The lengths are compared before memcmp, which keeps it within the stored key. After a locked
  // read of K02, a DELETE of K04 does not match and goes by its key.
  return file->delcurrent && file->delcurrent_found &&
         conn->instance[file->inst].trncnt == file->delcurrent_trnid && keylen == file->delcurrent_keylen &&
         memcmp(key, file->delcurrent_key, keylen) == 0;
}
