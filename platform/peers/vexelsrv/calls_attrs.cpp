// vexel-standin: the extended call's subcodes served with the file set,
// and a file's attributes (header, resources, encryption, GETFIL).
#include "session.h"

namespace vexelsrv {
namespace serving {

// The extended call's subcodes served here (the rest in ext.cpp); false
// for the other calls.
bool Session::extended_call(const Request &q, Reply &r) {
  int fno = q.fl32;
  switch ((uint16_t)q.fn) {
  case 9899: {  // BLKIREC (21), vxLOKLST (30), identity fields (49-53); the rest in ext.cpp
    if (q.md == 55) {  // vxSETCOMPRESS: kept for the sets created next
      set_compress(q, r);
      return true;
    }
    if (q.md == 61 || q.md == 63) {  // callback lists and full-text indexes (fulltext.cpp)
      fulltext_call(q, r);
      return true;
    }
    if (q.md == 21) {
      blocking_read(q, r);
      return true;
    }
    if (q.md == 35) {  // vxLOKTIMOUT: the time-out (long value) of a data file's waits, or of all (-1)
      const int secs = q.lg > 0 ? (int)q.lg : -1;  // 0 or less: back to the default
      if (fno == -1) {
        lock_timeout_all_ = secs;
        return true;
      }
      // Kept by the number, for the data file open (or opened next) under
      // it; its close drops it.
      if (secs < 0) file_lock_timeouts_.erase(fno);
      else file_lock_timeouts_[fno] = secs;
      return true;
    }
    if (q.md == 60 && q.data.size() >= 8 && (c_.get16(&q.data[2]) == 9 || c_.get16(&q.data[2]) == 10)) {
      deferred_load(q, r);
      return true;
    }
    if (q.md == 46 || q.md == 47) {  // vxDISTINCTestXtd, vxDISTINCTsetXtd
      // Per leading segment count k (1 to the segments asked for, at most
      // the index's): a 16-byte entry of four words in the connection's
      // order: k, 0, and the number of distinct keys told apart by their
      // first k segments (high, low). The size value answers the entries
      // given; the set's action is taken and kept nowhere.
      Slot *x = slot(fno);
      if (!x || x->idx < 0) {
        r.err = x ? 48 : 26;
        return true;
      }
      const IndexDef &ix = x->f->def.idx[(size_t)x->idx];
      int32_t n = q.sz;
      if (n < 0 || n > 4096) {
        r.err = 749;
        return true;
      }
      if (n > (int32_t)ix.segs.size()) n = (int32_t)ix.segs.size();
      int len = 0, kp = ix.keylen;  // never past the key itself
      r.out.assign((size_t)n * 16, 0);
      for (int32_t k = 0; k < n; k++) {
        len += ix.segs[(size_t)k].len;
        int64_t c = g_store->prefix_count(*x->f, x->idx, kp > 0 ? std::min(len, kp) : len);
        c_.put32(&r.out[(size_t)k * 16], (uint32_t)(k + 1));
        c_.put32(&r.out[(size_t)k * 16 + 8], (uint32_t)(c >> 32));
        c_.put32(&r.out[(size_t)k * 16 + 12], (uint32_t)c);
      }
      r.qbsz = n;
      return true;
    }
    if (q.md == 20 || q.md == 43) {  // ALCRNG, ESTRNG
      range_define(q, r);
      return true;
    }
    if (q.md >= 73 && q.md <= 76) {  // automatic time-stamp fields (autotime.cpp)
      Slot *d = slot(fno);
      if (!d || d->idx >= 0) {
        r.err = d ? 48 : 26;
        return true;
      }
      // a change of the definition is a write: 42 while another
      // connection's transaction holds the file
      WriteGate gate;
      if (q.md != 75 && !enter_write(d->f, gate, r)) return true;
      ExtReply er;
      autotime_call(*g_store, *d->f, {id_, q.md, q.fl32, q.lg, q.sz, q.ol, q.hw, c_.big, q.data}, er);
      r.err = er.err, r.qblg = er.qblg, r.qbsz = er.qbsz, r.out = std::move(er.out);
      return true;
    }
    if (q.md == 5) {  // GETXCREBLK: the block kept for the physical file
      Slot *x = slot(fno);
      if (!x) {
        r.err = 26;
        return true;
      }
      Bytes b;
      if (!g_store->get_def(*x->f, kXcreDef, xcre_number(*x), b) || b.size() != 64) {
        r.err = 408;
        return true;
      }
      r.out = b;
      return true;
    }
    if (ext_conn_call(q, r)) return true;  // open files, users, locks, snapshots ... (conninfo.cpp)
    if (q.md == 48) {  // vxVERIFYidx (ext.cpp)
      Slot *x = slot(fno);
      if (!x || x->idx < 0) {
        // The number after a set's last index: no such index (22), which
        // ends a walk over the indexes.
        r.err = x ? 48 : slot(fno - 1) ? 22 : 26;
        return true;
      }
      ExtReply er;
      ext_verify({id_, q.md, q.fl32, q.lg, q.sz, q.ol, q.hw, c_.big, q.data},
                 g_store->key_count(*x->f, x->idx, false), er);
      r.err = er.err, r.qblg = er.qblg, r.qbrv = er.qbrv, r.out = std::move(er.out);
      return true;
    }
    if (q.md == 8) {  // vxksegswpchk: this store keeps Unicode units as they come, nothing to swap
      Slot *x = slot(fno);
      if (!x || x->idx < 0) r.err = x ? 48 : 26;
      r.qblg = 0;
      return true;
    }
    if (q.md == 1 || q.md == 2) {  // PUTKSEGDEF, GETKSEGDEF: an index segment's definition
      Slot *x = slot(fno);
      if (!x || x->idx < 0) {
        r.err = x ? 48 : 26;
        return true;
      }
      if (q.data.size() != 68) {
        r.err = 749;
        return true;
      }
      int32_t segno = (int32_t)c_.get32(&q.data[0]);
      if (segno < 0 || segno >= 32) {
        r.err = 749;
        return true;
      }
      int alt = x->idx * 32 + segno;
      if (q.md == 1) {
        g_store->put_def(*x->f, kKsegDef, alt, Bytes(q.data.begin() + 4, q.data.begin() + 68));
        return true;
      }
      Bytes def;
      if (!g_store->get_def(*x->f, kKsegDef, alt, def) || def.size() < 64) {
        r.err = 408;
        return true;
      }
      if (q.sz < (int32_t)def.size()) {
        // too small: the size needed goes back in kseg_rsv1
        uint32_t need = (uint32_t)def.size();
        def.resize(64);
        c_.put32(&def[24], need);
        r.err = 153;
      }
      r.out = def;
      return true;
    }
    if (q.md >= 49 && q.md <= 53) {
      Slot *d = slot(fno);
      if (!d || d->idx >= 0) {
        r.err = d ? 48 : 26;
        return true;
      }
      ExtReply er;
      ext_identity(*d->f, {id_, q.md, q.fl32, q.lg, q.sz, q.ol, q.hw, c_.big, q.data}, er);
      r.err = er.err, r.qblg = er.qblg, r.out = std::move(er.out);
      if (!r.err) repl_.note_identity(*d->f, q.md, q.lg, q.sz, q.hw, q.data);
      return true;
    }
    if (q.md != 30) return false;
    Slot *d = data_slot(fno);
    if (!d) {
      r.err = 26;
      return true;
    }
    std::vector<int> who = g_store->lock_holders(*d->f, (int64_t)(uint32_t)q.lg);
    // The counts always; as many 68-byte entries as the room holds.
    size_t room = q.ol >= 8 ? ((size_t)q.ol - 8) / 68 : 0;
    r.out.assign(8 + 68 * std::min(room, who.size()), 0);
    if (q.ol < 8) r.out.clear();
    if (r.out.size() >= 8) c_.put32(&r.out[0], (uint32_t)who.size()), c_.put32(&r.out[4], 0);
    for (size_t i = 0; i < who.size() && 8 + 68 * (i + 1) <= r.out.size(); i++) {
      unsigned char *e = &r.out[8 + 68 * i];
      c_.put32(e, (uint32_t)who[i]);
      std::string u = "task" + std::to_string(who[i]);
      std::memcpy(e + 4, u.data(), u.size());
      std::memcpy(e + 36, "localhost", 9);
    }
    return true;
  }
  default:
    return false;
  }
}

// A file's attributes: alternate sequences, pad bytes, the header, the
// partition settings, resources, encryption, GETFIL, and the server's names
// and security calls; false for the other calls.
bool Session::attribute_call(const Request &q, Reply &r) {
  int fno = q.fl32;
  switch ((uint16_t)q.fn) {
  case 49: case 2098: {  // SETALTSEQ, GETALTSEQ: 512 bytes kept by index as they came
    Slot *x = slot(fno);
    if (!x || x->idx < 0) {
      r.err = x ? 48 : 26;
      return true;
    }
    if (q.fn == 49) {
      if (q.data.size() < 512) r.err = 749;
      else g_store->put_def(*x->f, 3, x->idx, Bytes(q.data.begin(), q.data.begin() + 512));
      return true;
    }
    Bytes seq;
    if (!g_store->get_def(*x->f, 3, x->idx, seq)) r.err = 438;  // the index has no sequence
    else r.out = seq;
    return true;
  }
  case 54: {  // SETVARBYTS: the two pad bytes kept with the file
    Slot *d = data_slot(fno);
    if (!d || q.data.size() < 2) {
      r.err = d ? 749 : 26;
      return true;
    }
    g_store->put_def(*d->f, 4, 0, Bytes(q.data.begin(), q.data.begin() + 2));
    return true;
  }
  case 728: {  // PUTHDR (kNoAlterMode: our own mark of a file that refuses alteration)
    if (fno >= -3 && fno <= -1) return true;  // the session's marks (-1 to -3): taken, kept nowhere
    Slot *d = data_slot(fno);
    if (!d) {
      r.err = 26;
      return true;
    }
    if (q.md == 1) g_store->set_serial(*d->f, (uint32_t)q.lg);
    if (q.md == 23) g_store->put_meta(*d->f, "keepserial", Bytes{(unsigned char)(q.lg == 1)});
    // 20 switches header bits on, 21 off: the transaction-dependent one
    // (0x10) is kept and told by GETFIL 33.
    if ((q.md == 20 || q.md == 21) && (q.lg & 0x10)) g_store->put_meta(*d->f, "trandep", Bytes{(unsigned char)(q.md == 20)});
    if (q.md == kNoAlterMode) g_store->put_meta(*d->f, "noalter", Bytes{(unsigned char)(q.lg == 1)});
    if (q.md == 25) {  // the maximum partition members, kept in the connection's order
      Bytes v(4);
      c_.put32(v.data(), (uint32_t)q.lg);
      g_store->put_meta(*d->f, "ptmaxmbr", v);
    }
    if (q.md == 24) {
      bool was = repl_.replicated(*d->f);
      g_store->put_def(*d->f, kReplFlagKind, 0, Bytes{(unsigned char)(q.lg == 1)});
      if (!was && q.lg == 1) repl_.note_create_set(*d->f);
    }
    return true;
  }
  case 641: {  // PTADMIN: the partition settings a create makes; administration 454
    if (q.md != 8192 && q.md != 132) {  // the rule text, the base raw number
      r.err = 454;
      return true;
    }
    Slot *d = slot(fno);
    if (!d || d->idx >= 0) {
      r.err = d ? 48 : 26;
      return true;
    }
    WriteGate gate;
    if (!enter_write(d->f, gate, r)) return true;
    if (q.md == 132) {
      Bytes v(4);
      c_.put32(v.data(), (uint32_t)q.lg);
      g_store->put_meta(*d->f, "ptbase", v);
      return true;
    }
    // The rule as the partition rule resource (type 0, number 10): its
    // text 16 bytes in, after an empty name; no text is "none".
    std::string rule;
    if (!q.data.empty()) rule.assign((const char *)q.data.data(), strnlen((const char *)q.data.data(), q.data.size()));
    if (rule.empty()) rule = "none";
    Bytes body(16, 0);
    c_.put32(&body[4], 10);
    body.insert(body.end(), rule.begin(), rule.end());
    body.push_back(0);
    ResRequest rq;
    rq.fn = 1149, rq.sz = (int32_t)body.size(), rq.data = &body, rq.big = c_.big;
    rq.writable = may_write(*d);
    ResAnswer a;
    resource_call(*d->f, rq, a);
    if (a.err == 408) {
      rq.fn = 1150, a = ResAnswer();
      resource_call(*d->f, rq, a);
    }
    r.err = (int16_t)a.err;
    return true;
  }
  case 1150: case 1149: case 123: case 124: case 1702:  // ADDRES, UPDRES, DELRES, ENARES, GETRES
  case 8309: {                                          // vxSETSEG
    Slot *d = slot(fno);
    if (!d || d->idx >= 0) {
      r.err = d ? 48 : 26;
      return true;
    }
    ResRequest rq;
    rq.fn = q.fn, rq.md = q.md, rq.sz = q.sz, rq.ol = q.ol, rq.data = &q.data, rq.big = c_.big;
    rq.writable = may_write(*d);
    WriteGate gate;
    if (q.fn != (int16_t)1702 && q.fn != 124 && !enter_write(d->f, gate, r)) return true;
    ResAnswer a;
    resource_call(*d->f, rq, a);
    r.err = (int16_t)a.err, r.qbrv = a.qbrv, r.qbsz = a.qbsz, r.out = a.out;
    if (!a.err && (q.fn == 1150 || q.fn == 1149 || q.fn == 123))
      repl_.note_resource(*d->f, q.fn == 1150 ? 20 : q.fn == 1149 ? 21 : 22, q.data);
    put_pos(r, a.pos);
    return true;
  }
  case 9444: {  // vxSETENCRYPT: kept for the sets created next, which cryptfile.h enciphers
    if (q.data.empty() || !memchr(q.data.data(), 0, q.data.size())) {
      r.err = 749;
      return true;
    }
    std::string cipher((const char *)q.data.data());
    const size_t z = cipher.size() + 1;
    if (cipher == "98") {  // like the open data file whose number is the key text
      std::string key = z < q.data.size() ? std::string((const char *)&q.data[z], strnlen((const char *)&q.data[z], q.data.size() - z)) : "";
      Slot *src = slot(std::atoi(key.c_str()));
      if (!src) {
        r.err = 26;
        return true;
      }
      Bytes v, k;
      encrypt_ = g_store->get_meta(*src->f, "encrypt", v) ? std::string(v.begin(), v.end()) : "";
      enckey_ = kPlain;
      if (g_store->get_meta(*src->f, "enckey", k) && k.size() == 4)
        enckey_ = (int64_t)((uint32_t)k[0] | (uint32_t)k[1] << 8 | (uint32_t)k[2] << 16 | (uint32_t)k[3] << 24);
    } else if (cipher.empty()) {
      encrypt_.clear(), enckey_ = kPlain;
    } else if (!crypt_enabled()) {
      r.err = kNotServed;  // advanced encryption: no file keys in the server's configuration
    } else {
      // The key bytes name one of the server's file keys: a number of up to
      // 4 bytes, least significant first.
      uint32_t n = 0;
      for (size_t i = z; i < q.data.size() && i < z + 4; ++i) n |= (uint32_t)q.data[i] << (8 * (i - z));
      if (q.data.size() > z + 4 || !crypt_has_key(n)) r.err = 116;
      else encrypt_ = cipher, enckey_ = n;
    }
    return true;
  }
  case 8332: case 3146: case 11339: case 9294:  // CREDATX8, GETMNAME, GETNAM, SECURITY
    return security_call(q, r);
  case 682: {  // GETFIL, the modes not answered by the client
    Slot *s = slot(fno);
    if (!s) {
      r.err = 26, r.qblg = -1;
      return true;
    }
    switch (q.md) {
    case 1: case 0: r.qblg = s->idx >= 0 ? s->f->def.idx[(size_t)s->idx].keylen : s->f->def.reclen; break;
    case 4: r.qblg = s->idx >= 0 ? s->datno : -1; break;
    case 26: {  // the extended mode: 0x40 where positions travel in 8 bytes
      int room = 8;
      if (s->idx < 0) {
        // A data file is a huge file only when its set was made so (the
        // huge-file bit 64 of its extended create block).
        Bytes b;
        room = g_store->get_def(*s->f, kXcreDef, 0, b) && b.size() == 64 && (c_.get32(b.data()) & 64) ? 8 : 0;
      } else {
        const IndexDef &x = s->f->def.idx[(size_t)s->idx];
        int kp = 0;
        for (auto &sg : x.segs) kp += sg.len;
        room = x.keydup ? x.keylen - kp : 0;
      }
      r.qblg = room >= 8 ? 0x40 : 0;
      // 0x08: a data file with the replication flag (PUTHDR 24).
      if (s->idx < 0 && repl_.replicated(*s->f)) r.qblg |= 0x08;
      break;
    }
    case 13: case 29: {
      // The index file an index lives in: the first index's, or the one
      // a later index with a file name of its own starts. 13 the number of
      // indexes that file holds, 29 the index's place among them.
      if (s->idx < 0) {
        r.qblg = -1, r.err = 48;
        break;
      }
      const auto &ix = s->f->def.idx;
      size_t first = (size_t)s->idx;
      while (first > 0 && ix[first].marker.empty()) first--;
      size_t last = first + 1;
      while (last < ix.size() && ix[last].marker.empty()) last++;
      r.qblg = q.md == 13 ? (int32_t)(last - first) : (int32_t)((size_t)s->idx - first);
      break;
    }
    case 21: r.qblg = 0; break;  // alignment
    // Partitions: a set made with the partition bit of its data file's
    // extended create block answers its flags (bit 22), its key number
    // (the block's prtkey) and the maximum members PUTHDR 25 kept; it
    // holds no partition of its own, so first and last are 0.
    case 33: {
      // 0x10: transaction-dependent, as made (the data file's create block)
      // or as switched since (PUTHDR 20, 21)
      r.qblg = partitioned(fno) ? 1 << 22 : 0;
      Slot *d = data_slot(fno);
      Bytes v, x;
      bool dep = false;
      if (d && g_store->get_meta(*d->f, "trandep", v) && v.size() == 1) dep = v[0] == 1;
      else if (d && g_store->get_def(*d->f, kXcreDef, 0, x) && x.size() == 64) dep = (c_.get32(x.data()) & 0x10) != 0;
      if (dep) r.qblg |= 0x10;
      break;
    }
    case 25: r.qblg = 0; break;  // damaged: the store marks no file so
    case 30: {
      Bytes b;
      r.qblg = partitioned(fno) && data_xcre(fno, b) ? (int32_t)c_.get32(&b[36]) : -1;
      break;
    }
    case 38: case 39: r.qblg = 0; break;
    case 32: r.qblg = s->f->def.idx.empty() ? -1 : 0; break;  // the key replication uses
    case 34: {  // the third mode: 0x08 replicated, 0x200 compressed
      Bytes v;
      Slot *d = data_slot(fno);
      r.qblg = (repl_.replicated(*s->f) ? 0x08 : 0) | (d && g_store->get_meta(*d->f, "compress", v) ? 0x200 : 0);
      // 0x400: a fixed-length file kept as a variable-length one (the data
      // file's create block asked for it)
      Bytes x;
      if (d && g_store->get_def(*d->f, kXcreDef, 0, x) && x.size() == 64) {
        if (c_.get32(&x[40]) & 0x400) r.qblg |= 0x400;  // splval, in the maker's order
      }
      Bytes na;
      if (d && g_store->get_meta(*d->f, "noalter", na) && na.size() == 1 && na[0] == 1) r.qblg |= 0x4000;
      break;
    }
    case 23: r.qblg = (int32_t)file_mask(*g_store, *s->f); break;  // the permission mask
    case 19: r.qblg = (int32_t)file_mask(*g_store, *s->f); break;  // the same mask
    case 44: {  // the maximum partition members (0: none)
      Bytes v;
      Slot *d = data_slot(fno);
      r.qblg = d && g_store->get_meta(*d->f, "ptmaxmbr", v) && v.size() == 4 ? (int32_t)c_.get32(v.data()) : 0;
      break;
    }
    case 11: {  // the data file's size in bytes, as its one region says
      struct stat sb;
      Slot *d = data_slot(fno);
      if (!d || stat(d->f->path.c_str(), &sb) != 0) {
        r.qblg = -1, r.err = 26;
        break;
      }
      // The high word travels too: the client reads it with the size.
      const uint64_t n = (uint64_t)sb.st_size;
      r.qblg = (int32_t)(n & 0xFFFFFFFF), r.qblg2 = (int32_t)(n >> 32);
      break;
    }
    default: r.qblg = -1, r.err = 116;
    }
    return true;
  }
  default:
    return false;
  }
}

}  // namespace serving
}  // namespace vexelsrv
