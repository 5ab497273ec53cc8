// vexel-standin: the record, position, lock, range, set and index calls.
#include "session.h"

namespace vexelsrv {
namespace serving {

// Records: adds, rewrites, deletes and reads, the current position, record
// locks, ranges and record sets; false for the other calls.
bool Session::record_call(const Request &q, Reply &r) {
  int n = q.fn & 0xff;
  int fno = q.fl32;
  switch ((uint16_t)q.fn) {
  case 296: case 1400: {  // ADDREC, ADDVREC
    Slot *d = slot(fno);
    if (!d || d->idx >= 0) {
      r.err = d ? 48 : 26;
      return true;
    }
    if (!may_write(*d)) {
      r.err = kBadWrite;
      return true;
    }
    WriteGate gate;
    if (!enter_write(d->f, gate, r)) return true;
    load_conditions(*d->f);
    Bytes rec = q.data;
    if (q.fn == 296) rec.resize((size_t)d->f->def.reclen);
    int soff = 0, slen = 0;
    int64_t serial = 0;
    if (serial_field(d->f->def, soff, slen) && slen >= 4 && (size_t)(soff + 4) <= rec.size()) {
      Bytes keep;
      if (g_store->get_meta(*d->f, "keepserial", keep) && keep.size() == 1 && keep[0] == 1) {
        // PUTHDR 23: the serial value the record brings is kept (a copy
        // of another file's records), the counter not below it.
        serial = c_.get32(&rec[(size_t)soff]);
        if (serial > g_store->serial(*d->f)) g_store->set_serial(*d->f, serial);
      } else {
        serial = g_store->next_serial(*d->f);
        c_.put32(&rec[(size_t)soff], (uint32_t)serial);
      }
    }
    if (int ie = ext_identity_assign(*d->f, rec, c_.big)) {
      r.err = (int16_t)ie;
      return true;
    }
    autotime_stamp(*g_store, *d->f, rec, nullptr, c_.big);
    int64_t pos = 0;
    int bad = -1;
    int e = g_store->add(*d->f, rec, pos, bad);
    if (e == kDupKey) r.qbef32 = fno + 1 + bad;
    if (e) {
      r.err = (int16_t)e;
      return true;
    }
    d->current = pos;
    repl_.note_record(*d->f, 3, {}, rec);
    r.qblg = (int32_t)pos, r.qblg2 = (int32_t)(pos >> 32);
    r.qbrv = (int32_t)serial;
    return true;
  }
  case 297: case 1401: case 261: case 264:  // RWTREC, RWTVREC, DELREC, DELVREC
  case 1399: {                              // RWTPREC: the first bytes replaced, the rest kept
    Slot *d = slot(fno);
    if (!d || d->idx >= 0) {
      r.err = d ? 48 : 26;
      return true;
    }
    if (!d->current) {
      r.err = kNoRecord;
      return true;
    }
    if (!may_write(*d)) {
      r.err = kBadWrite;
      return true;
    }
    if (g_store->locked_by_other(id_, *d->f, d->current)) {
      r.err = kNoLock;
      return true;
    }
    WriteGate gate;
    if (!enter_write(d->f, gate, r)) return true;
    load_conditions(*d->f);
    int bad = -1, e = 0;
    Bytes before;
    if (repl_.replicated(*d->f)) g_store->read(*d->f, d->current, before);
    if (q.fn == 261 || q.fn == 264) {
      e = g_store->erase(*d->f, d->current);
      if (!e) d->current = 0;
      if (!e) repl_.note_record(*d->f, 5, {}, before);
    } else {
      Bytes rec = q.data;
      if (q.fn == 297) rec.resize((size_t)d->f->def.reclen);
      if (q.fn == 1399 && !(e = g_store->read(*d->f, d->current, rec))) {
        if (rec.size() < q.data.size()) rec.resize(q.data.size());
        std::copy(q.data.begin(), q.data.end(), rec.begin());
      }
      Bytes old;
      if (!e && !g_store->read(*d->f, d->current, old)) autotime_stamp(*g_store, *d->f, rec, &old, c_.big);
      if (!e) e = g_store->rewrite(*d->f, d->current, rec, bad);
      if (!e) repl_.note_record(*d->f, 4, before, rec);
      // Unlock-after-rewrite (operation word 0x2): the record's lock goes
      // with the rewrite, kept like any free inside a transaction.
      if (!e && ops_ && (*ops_ & 0x2u) && txn_.may_free()) (void)g_store->lock(id_, *d->f, d->current, 0);
      if (e == kDupKey) r.qbef32 = fno + 1 + bad;
      r.qblg = (int32_t)d->current;
    }
    r.err = (int16_t)e;
    return true;
  }
  case 338: case 339: case 340: case 341: case 342:  // EQLREC ... LTREC
  case 2346: case 2347: case 2348: case 2349:         // NXTREC ... LSTREC
  case 325: case 326: case 327: case 328: case 329:   // EQLVREC ... LTVREC
  case 2408: case 2409: case 2410: case 2411: {       // NXTVREC ... LSTVREC
    Slot *s = slot(fno);
    Slot *d = data_slot(fno);
    if (!s || !d) {
      r.err = 26;
      return true;
    }
    bool var = n >= 69 && n <= 73 ? true : n >= 104 && n <= 107;
    Cursor found;
    Op op = op_of(n);
    Bytes target = q.data;
    if (s->idx >= 0) native_target(s->f->def.idx[(size_t)s->idx], target);
    int e = g_store->find(*s->f, s->idx, op, target, s->cur, found);
    while (!e && d->filter && !passes(*d, found.pos)) {
      // A record the filter refuses is stepped over in the search's direction.
      op = op == Op::Eq ? Op::Eq : (op == Op::Le || op == Op::Lt || op == Op::Last || op == Op::Prev) ? Op::Prev : Op::Next;
      if (op == Op::Eq) e = kNotFound;
      else {
        Cursor from = found;
        e = g_store->find(*s->f, s->idx, op, q.data, from, found);
      }
    }
    if (e) {
      r.err = (int16_t)(e == kNoRecord ? kNotFound : e);
      return true;
    }
    if ((q.mp & 0x20) && g_store->locked_by_other(id_, *d->f, found.pos)) {
      r.err = kNoLock;  // a read under operation flag 0x20 takes what it finds
      return true;
    }
    move_into(s->cur, found, *d, r, var, q.ol);
    return true;
  }
  case 2350: case 2903: case 3041: {  // RRDREC, REDIREC, REDIVREC
    Slot *d = data_slot(fno);
    if (!d) {
      r.err = 26;
      return true;
    }
    int64_t pos = q.fn == 2350 ? d->current : (int64_t)(uint32_t)q.lg;
    if (!pos) {
      r.err = kNoRecord;
      return true;
    }
    read_into(*d, pos, r, q.fn == 3041, q.sz, 153);
    if (q.fn == 3041 && r.err == 0 && vlen_fault(c_.o.fault) < 0) r.qbsz = (int32_t)r.out.size();
    return true;
  }
  case 393: case 2442: case 2443: case 2448: case 2449:  // FRERNG, FRSRNG, FRSVRNG, LSTRNG, LSTVRNG
  case 2450: case 2451: case 2452: case 2453:             // NXTRNG, NXTVRNG, PRVRNG, PRVVRNG
    range_read(q, n, r);
    return true;
  case 1856: case 1860: {  // SETCURI (1856 with the record's image): the position becomes current
    Slot *d = data_slot(fno);
    if (!d) {
      r.err = 26;
      return true;
    }
    int64_t pos = (int64_t)(uint32_t)q.lg;
    Bytes rec;
    if (!pos || g_store->read(*d->f, pos, rec)) {
      r.err = kNoRecord;
      return true;
    }
    d->current = pos;
    // a physical-order read goes on from it as well
    d->cur = Cursor{true, Bytes(), pos};
    // the set's indexes stand at the record's keys, so that their next
    // and previous reads go on from it
    for (auto &e : slots_)
      if (e.second.f == d->f && e.second.idx >= 0 && e.second.datno == d->datno)
        e.second.cur = Cursor{true, g_store->make_key(*d->f, e.second.idx, rec), pos};
    r.qblg = (int32_t)pos;
    return true;
  }
  case 3450: {  // REDVREC: the current record again into the room of the length word
    Slot *d = data_slot(fno);
    if (!d) {
      r.err = 26;
      return true;
    }
    if (!d->current) {
      r.err = kNoRecord;
      return true;
    }
    read_into(*d, d->current, r, true, q.sz, 153);
    return true;
  }
  case 1461: {  // GETVLEN
    Slot *d = data_slot(fno);
    Bytes rec;
    if (!d || !d->current || g_store->read(*d->f, d->current, rec)) {
      r.err = d ? kNoRecord : 26;
      return true;
    }
    int64_t faulted = vlen_fault(c_.o.fault);
    r.qbsz = faulted >= 0 ? (int32_t)faulted : (int32_t)rec.size();
    return true;
  }
  case 672: case 674: case 926: {  // DATENT, SERIALNUM, GETCURP
    Slot *d = data_slot(fno);
    if (!d) {
      r.err = 26;
      return true;
    }
    // With operation bit 0x80000 on, SERIALNUM advances the counter and
    // answers the new value (the record API hands out dictionary uids so).
    const bool advance = q.fn == 674 && ops_ && (*ops_ & 0x80000u);
    int64_t v = q.fn == 672 ? g_store->count(*d->f)
                : q.fn == 674 ? (advance ? g_store->next_serial(*d->f) : g_store->serial(*d->f))
                              : d->current;
    r.qblg = (int32_t)v, r.qblg2 = (int32_t)(v >> 32);
    return true;
  }
  case 716: {  // LOKREC
    // The free-all forms carry their form in a negative file number with
    // mode 18: every lock of the connection goes.
    if (fno < 0 && q.md == 18) {
      g_store->unlock_all(id_);
      return true;
    }
    Slot *d = data_slot(fno);
    if (!d) {
      r.err = 26;
      return true;
    }
    if (q.md == 26) {  // whether any connection holds a lock on the file: 1 or 0 in the system code
      r.sys = g_store->file_locks(d->f->path).empty() && !g_store->file_locked(d->f->path) ? 0 : 1;
      return true;
    }
    int held = 0;
    // Locks taken inside a transaction are kept until its end.
    bool freeing = q.md == 0 || q.md == 18 || q.md == 22 || q.md == 25;
    std::optional<LockWait> w;
    if (waits(q.md)) w = wait_of(*d->f);
    int e = freeing && !txn_.may_free()
                ? kOk
                : g_store->lock(id_, *d->f, (int64_t)(uint32_t)q.lg, q.md, &held, w ? &*w : nullptr);
    if (q.md == 21 || q.md == 27) r.sys = (int16_t)held;  // the lock queries answer in the system code
    r.err = (int16_t)(e == kOk || e == kNoLock || e == kNotLocked || e == kLockTimeOut ? e : 116);
    return true;
  }
  case 8454: case 8459: case 8582: case 8455:  // ALCSET, FRESET, FRESETN, CHGSET
    if (q.fn == (int16_t)8459) sets_.clear(), cur_set_ = 0;
    else if (q.fn == (int16_t)8582) sets_.erase(fno);
    else if (q.fn == (int16_t)8455) cur_set_ = fno;
    return true;
  case 336: case 337: case 2356: case 2351: case 2352:  // FRSSET, LSTSET, MIDSET, NXTSET, PRVSET
  case 311: case 312: case 2361: case 2412: case 2413: {  // and the variable forms
    Slot *x = slot(fno);
    Slot *d = data_slot(fno);
    if (!x || !d || x->idx < 0) {
      r.err = x ? 48 : 26;
      return true;
    }
    set_call(q, *x, *d, r);
    return true;
  }
  default:
    return false;
  }
}

// Indexes: the key map and segments, key estimates, index contexts and
// the key-level calls; false for the other calls.
bool Session::index_call(const Request &q, Reply &r) {
  int fno = q.fl32;
  switch ((uint16_t)q.fn) {
  case 3405: {  // the key map of a data file
    Slot *d = slot(fno);
    if (!d || d->idx >= 0) {
      r.err = d ? 48 : 26;
      return true;
    }
    int32_t n = q.sz / 4;
    if (n < 0 || n > 1024) n = 0;
    std::vector<int32_t> map((size_t)n, -1);
    int soff = 0, slen = 0;
    bool srl = serial_field(d->f->def, soff, slen);
    if (n > 0) map[0] = srl ? soff + 1 : 0;
    int k = 1;
    for (auto &e : slots_)
      if (e.second.f == d->f && e.second.idx >= 0 && e.second.datno == fno && k <= 32 && k < n)
        map[(size_t)k++] = e.first;
    if (n > 34) map[34] = srl ? slen : -1;
    r.out.resize((size_t)n * 4);
    for (int32_t i = 0; i < n; i++) c_.put32(&r.out[(size_t)i * 4], (uint32_t)map[(size_t)i]);
    return true;
  }
  case 3404: {  // the segment list of an index: 99 words
    Slot *x = slot(fno);
    if (!x || x->idx < 0) {
      r.err = x ? 48 : 26;
      return true;
    }
    const IndexDef &ix = x->f->def.idx[(size_t)x->idx];
    std::vector<int16_t> w(99, 0);
    w[0] = (int16_t)(ix.nulkey & 0xF), w[1] = (int16_t)ix.empchr, w[2] = (int16_t)ix.segs.size();
    size_t k = 3;
    for (size_t i = 0; i < ix.segs.size() && i < 31; i++, k += 3)
      w[k] = (int16_t)ix.segs[i].off, w[k + 1] = (int16_t)ix.segs[i].len, w[k + 2] = (int16_t)ix.segs[i].mode;
    w[k] = -1;
    size_t n = std::min<size_t>(99, (size_t)std::max(q.sz, 0) / 2);
    r.out.resize(n * 2);
    for (size_t i = 0; i < n; i++) c_.put16(&r.out[i * 2], (uint16_t)w[i]);
    return true;
  }
  case 717: case 724: {  // ESTKEY, RNGENT
    Slot *s = slot(fno);
    if (!s || s->idx < 0 || q.data.size() < 2048) {
      r.err = s ? 48 : 26;
      return true;
    }
    Bytes lo(q.data.begin(), q.data.begin() + 1024), hi(q.data.begin() + 1024, q.data.begin() + 2048);
    r.qblg = (int32_t)g_store->range_count(*s->f, s->idx, lo, hi);
    return true;
  }
  case 982: {  // OPNICON: keyno in the position word, a wished number in the mode
    if (q.lg == -1) {  // the whole file set
      Slot *d = data_slot(fno);
      if (!d) {
        r.err = 26;
        return true;
      }
      int id = q.md > 0 && !contexts_.count(q.md) && !set_contexts_.count(q.md) ? q.md : 0;
      while (!id || contexts_.count(id) || set_contexts_.count(id)) id = next_context_++;
      set_contexts_[id].datno = d->datno;
      r.qbsh = (int16_t)id;
      return true;
    }
    Slot *x = slot(q.lg);
    if (!x || x->idx < 0 || !slot(fno)) {
      r.err = x ? 48 : 26;
      return true;
    }
    int id = q.md > 0 && !contexts_.count(q.md) && !set_contexts_.count(q.md) ? q.md : 0;
    while (!id || contexts_.count(id) || set_contexts_.count(id)) id = next_context_++;
    contexts_[id] = Context{q.lg, Cursor{}};
    r.qbsh = (int16_t)id;
    return true;
  }
  case 8475: case 8476: {  // CHGICON, CLSICON: the file number is the context
    if (set_context_call(q, fno, r)) return true;
    auto it = contexts_.find(fno);
    if (it == contexts_.end()) {
      r.err = 26;
      return true;
    }
    Slot *x = slot(it->second.keyno);
    if (x) {
      // The index's position goes back to its owner, the context's comes in.
      if (x->active >= 0 && contexts_.count(x->active)) contexts_[x->active].cur = x->cur;
      else if (x->active < 0) x->base = x->cur;
      if (q.fn == (int16_t)8475) x->cur = it->second.cur, x->active = fno;
      else if (x->active == fno) x->cur = x->base, x->active = -1;
    }
    if (q.fn == (int16_t)8476) contexts_.erase(it);
    return true;
  }
  case 642: case 643: case 644: case 666: case 667:  // ADDKEY, LOADKEY, DELCHK, DELBLD, EQLKEY
  case 17046: case 17047: case 17048: case 17049:     // GTEKEY, GTKEY, LTKEY, LTEKEY
  case 19100: case 19101: case 19108: case 19109:     // FRSKEY, LSTKEY, NXTKEY, PRVKEY
  case 1749: case 673: case 680: case 687:            // ORDKEY, IDXENT, vxDISTINCTest, vxDISTINCTset
  case 19144:                                         // FRCKEY
  case 3517: case 2238: {                             // GETCURK, GETCURKL
    Slot *x = slot(fno);
    if (x && x->idx < 0 && q.fn == (int16_t)673 && (x->f->def.filmod & 0x4)) {
      // IDXENT of a variable-length data file: its deleted records, none
      // in this store (a deleted record is gone at once)
      r.qblg = 0, r.qblg2 = 0;
      return true;
    }
    if (!x || x->idx < 0) {
      r.err = x ? 48 : 26;
      return true;
    }
    key_call(q, *x, r);
    return true;
  }
  default:
    return false;
  }
}

}  // namespace serving
}  // namespace vexelsrv
