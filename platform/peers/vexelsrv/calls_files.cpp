// vexel-standin: the calls on a set's files (create, open, close, delete,
// rename, rebuild, definitions, indexes of an open set) and the entry
// that hands each request to its family.
#include "session.h"

namespace vexelsrv {
namespace serving {

bool Session::handle(const Request &q, Reply &r) {
  // The client keeps the lock-on-read flags itself and sends them with
  // every request: a read under them write-locks what it reads.
  ops_read_lock_ = (q.mp & 0x84) ? 2 : 0;
  if (q.fn == 12655 || q.fn == 12398 || q.fn == 12634 || q.fn == 12635 || q.fn == 13273)
    repl_.logon(q.data);
  // The extended call: the replication reader's subcodes here, the
  // other services below and in ext.cpp.
  // A file's users are listed for every connection (the replication
  // reader's diagnosis among them).
  if ((uint16_t)q.fn == 9899 && q.md == 38 && ext_conn_call(q, r)) return true;
  if ((uint16_t)q.fn == 9899 && repl_.xcall(q.md, q.fl32, q.lg, q.sz, q.hw, q.data, r.err, r.qblg, r.qblg2, r.qbsz, r.out))
    return true;
  if (tran_call(q, r) || batch_call(q, r) || condition_call(q, r)) return true;
  return file_set_call(q, r) || record_call(q, r) || index_call(q, r) || extended_call(q, r) || attribute_call(q, r);
}

// The sets' files: create, open, close, delete, rename and rebuild, their
// definitions and the indexes of an open set; false for the other calls.
bool Session::file_set_call(const Request &q, Reply &r) {
  int fno = q.fl32;
  switch ((uint16_t)q.fn) {
  case 12634: case 12635:  // CREISAMX4, OPNISAMX4
    param_session(q, r);
    return true;
  case 8543: case 8545: {  // CREIFILX8, OPNIFILX
    Bytes head;
    FileDef def;
    std::string name;
    if (!file_set(q, head, def, name, r)) return true;
    if (!c_.admin && g_security->is_security_name(name)) {
      r.err = kNoPermission;
      return true;
    }
    if (q.fn == (int16_t)8543) {
      // a member set ("host!member") is made only inside a host this connection has open
      if (int oc = open_check(name)) {
        r.err = (int16_t)oc;
        return true;
      }
    }
    VRLEN dummy = 0;
    (void)dummy;
    // The caller's definition gives its numbers and open mode.
    // (def.packed: the form in our own order)
    DefNumbers nums;
    if (!definition_numbers(def, r, nums)) return true;
    int dat = nums.dfilno, mode = nums.dfilmod, nidx = nums.dnumidx;
    if (g_security->is_security_name(name)) {
      // The security files are made by the server and changed only through SECURITY.
      if (q.fn == (int16_t)8543) {
        r.err = kNoPermission;
        return true;
      }
      mode |= 0x8;
    }
    std::string dext = extn(head, 46, ".dat"), iext = extn(head, 54, ".idx");
    std::shared_ptr<DataFile> df;
    int sys = 0;
    int e;
    {
      CreateKey ck(encrypt_.empty() ? kPlain : enckey_);
      e = q.fn == (int16_t)8543 ? g_store->create(id_, name, dext, iext, def, df, sys)
                                : g_store->open(id_, name, dext, mode, df, sys);
    }
    if (e == kOpenFail && sys == EEXIST && q.fn == (int16_t)8543) e = kExists;
    if (e) {
      r.err = (int16_t)e, r.sys = (int16_t)sys;
      return true;
    }
    if (!fileword(df, text_of(head, 36).substr(0, 10), q.fn == (int16_t)8543, r)) return true;
    if (q.fn == (int16_t)8543) keep_settings(*df);
    if (nidx > (int)df->def.idx.size() || nidx < 0) nidx = (int)df->def.idx.size();
    if (dat < 0) dat = free_run(0, nidx + 1);
    for (int i = 0; i <= nidx; i++)
      if (slots_.count(dat + i)) {
        g_store->close(id_, df);
        r.err = 46;  // a number already in use
        return true;
      }
    if (q.fn == (int16_t)8543) {
      if (int ke = keep_pending_ksd(*df)) {
        g_store->remove(id_, df);
        r.err = (int16_t)ke;
        return true;
      }
      keep_xcre(*df);
      // a member set is listed in its host, as CREDATX8's members are
      std::string hn, mem;
      Slot *host = nullptr;
      if (split_member(name, hn, mem) && open_check(name, &host) == 0 && host) add_member(*g_store, *host->f, mem + dext);
    }
    attach(df, dat, nidx, mode, r);
    repl_.opened(*df, name + dext);  // the name an open by name takes
    r.qbr3 = nidx + 1;
    return true;
  }
  case 8548: {  // PUTIFILX8: the definition of the open set its tfilno names, stored again
    Bytes head;
    FileDef def;
    std::string name;
    if (!file_set(q, head, def, name, r, false)) return true;
    DefNumbers nums;
    if (!definition_numbers(def, r, nums)) return true;
    int dat = nums.tfilno;
    Slot *d = slot(dat);
    if (!d || d->idx >= 0) {
      r.err = d ? 48 : 26;
      return true;
    }
    WriteGate gate;
    if (!enter_write(d->f, gate, r)) return true;
    r.err = (int16_t)g_store->put_definition(*d->f, def);
    return true;
  }
  case 9156: case 8394: {  // OPNRFILX, OPNFILX
    // A block with a file password comes encrypted under the logon's hash.
    Bytes ob;
    size_t used = 0;
    if (!open_block(q.data, 268, c_.user_hash, ob, used)) {
      r.err = !q.data.empty() && q.data[0] == 2 && c_.user_hash.empty() ? 454 : 12;
      return true;
    }
    int mode = (int16_t)c_.get16(&ob[0]);
    std::string name((const char *)&ob[12], strnlen((const char *)&ob[12], 256));
    std::string word = text_of(ob, 2).substr(0, 10);
    OPENSSL_cleanse(ob.data(), ob.size());
    if ((mode & 0x1) && txn_.active() && shared_open_fault_hits(c_.o.fault, r.err)) {
      OPENSSL_cleanse(&word[0], word.size());
      if (q.fn == (int16_t)9156) r.qblg = -1;
      return true;
    }
    // "Open if not open yet" (extended open mode 0x10, the high word of
    // OPNFILX): a file this connection holds already answers its number
    // with the system code -1043, and is not opened twice.
    if (q.fn == (int16_t)8394 && (q.hw & 0x10)) {
      std::string path;
      if (open_check(name) == 0 && g_store->resolve(name, path))
        for (auto &s : slots_)
          if (s.second.idx < 0 && s.second.f && s.second.f->path == path) {
            r.sys = -1043, r.qbef32 = s.first;
            return true;
          }
    }
    std::shared_ptr<DataFile> df;
    int sys = 0;
    int e = open_check(name);
    if (!e && g_security->is_security_name(name)) mode |= 0x8;  // changed only through SECURITY
    if (!e) e = g_store->open(id_, name, "", mode, df, sys);
    if (!e && (mode & kSuperHostMode) && !is_host(*df)) {
      g_store->close(id_, df);
      e = kNoSuperfile;
    }
    if (!e && !fileword(df, word, false, r)) e = r.err;
    OPENSSL_cleanse(&word[0], word.size());
    if (e) {
      r.err = (int16_t)e, r.sys = (int16_t)sys;
      if (q.fn == (int16_t)9156) r.qblg = -1;
      return true;
    }
    int nidx = q.fn == (int16_t)9156 ? (int)df->def.idx.size() : 0;
    if (q.fn == (int16_t)9156) {
      // The set's index files must be there: a missing member is 12 with
      // ENOENT, and the member's number (from 1) tells it is an index.
      for (size_t m = 0; m < df->markers.size(); m++) {
        struct stat st;
        if (lstat(df->markers[m].c_str(), &st) != 0) {
          g_store->close(id_, df);
          r.err = 12, r.sys = ENOENT, r.qbef32 = (int32_t)m + 1, r.qblg = -1;
          return true;
        }
      }
    }
    int dat = q.fn == (int16_t)9156 ? free_run(fno, nidx + 1) : fno;
    if (slots_.count(dat)) {
      g_store->close(id_, df);
      r.err = 46;
      return true;
    }
    attach(df, dat, nidx, mode, r);
    repl_.opened(*df, name);
    r.qblg = dat, r.qbr3 = nidx + 1;
    return true;
  }
  case 352: case 349: case 273: case 274: case 12:  // CLIFIL, DELIFIL, CLRFIL, DELRFIL, CLSFIL
  case 3: {                                           // DELFIL: a data file (with what it holds)
    Slot *s = slot(fno);
    if (!s) {
      r.err = 26;
      return true;
    }
    if (q.fn == 3 && s->idx >= 0) {
      // An index file: deleted by a connection that holds its set alone,
      // the set staying open until it is closed.
      if (!may_write(*s) || s->f->excl != id_) {
        r.err = 12, r.sys = -8;
        return true;
      }
      if (g_store->drop_index_file(*s->f, s->idx) != kOk) r.err = 12;
      return true;
    }
    if (q.fn == 12 && s->idx >= 0) {
      slots_.erase(fno);
      r.qbr3 = 1;
      return true;
    }
    int dat = s->idx >= 0 ? s->datno : fno;
    std::shared_ptr<DataFile> f = slot(dat) ? slot(dat)->f : s->f;
    int count = 0;
    for (auto &e : slots_)
      if (e.second.f == f) count++;
    bool del = q.fn == 349 || q.fn == 274 || q.fn == 3;
    if (del && !g_store->writable(id_, *f)) {
      r.err = 12;
      return true;
    }
    if (del && q.fn == 3) repl_.note_delete_data(*f);
    else if (del) repl_.note_delete_set(*f);
    detach(dat);
    if (del && g_store->remove(id_, f) != kOk) r.err = 12;
    r.qbr3 = q.fn == 12 ? 1 : count;
    return true;
  }
  case 1: {  // PUTFIL: the set's open mode (the mode word), for the data file and its indexes
    Slot *d = data_slot(fno);
    if (!d) {
      r.err = 26;
      return true;
    }
    int sys = 0, mode = q.md;
    if (g_security->is_security_name(d->f->path)) mode |= 0x8;  // changed only through SECURITY
    int e = g_store->change_mode(id_, *d->f, mode, sys);
    r.err = (int16_t)e, r.sys = (int16_t)sys;
    if (!e)
      for (auto &s : slots_)
        if (s.second.f == d->f) s.second.mode = mode;
    return true;
  }
  case 563: case 51: {  // SETDEFBLKX: {8 bytes, length, total, kind, type, 4 bytes} and the body
    Slot *d = slot(fno);
    if (!d || d->idx >= 0) {
      r.err = d ? 48 : 26;
      return true;
    }
    if (q.data.size() < 24) {
      r.err = 749;
      return true;
    }
    int32_t len = (int32_t)c_.get32(&q.data[8]);
    int kind = (int16_t)c_.get16(&q.data[16]);
    if (len < 0 || (size_t)len > q.data.size() - 24 || (kind != 1 && kind != 2) ||
        (kind == 1 && len < 16)) {
      r.err = 749;
      return true;
    }
    g_store->put_def(*d->f, kind, q.lg, Bytes(q.data.begin() + 24, q.data.begin() + 24 + len));
    return true;
  }
  case 4022: {  // GETIFILX: the definition the set was made with (number 0 only)
    Slot *d = data_slot(fno);
    if (!d) {
      r.err = 26;
      return true;
    }
    if (q.sz != 0) {
      r.err = 408, r.qbsz = 0;
      return true;
    }
    Bytes b = d->f->def.packed;
    if (c_.big && !turn_definition(b, false)) {
      r.err = 198, r.qbsz = 0;
      return true;
    }
    r.qbsz = (int32_t)b.size();
    if (q.ol >= 0 && (size_t)q.ol < b.size()) b.resize((size_t)q.ol);
    r.out = b;
    return true;
  }
  case 36: {  // vxRENFIL: a data file of this connection to the name sent (as given)
    Slot *d = slot(fno);
    if (!d || d->idx >= 0) {
      r.err = d ? 48 : 26;
      return true;
    }
    const void *z = memchr(q.data.data(), 0, q.data.size());
    if (!z || q.data[0] == 0) {
      r.err = 749;
      return true;
    }
    if (!may_write(*d) || g_security->is_security_name((const char *)q.data.data())) {
      r.err = !may_write(*d) ? 48 : kNoPermission;  // the security files keep their names
      return true;
    }
    int sys = 0;
    r.err = (int16_t)g_store->rename(id_, *d->f, std::string((const char *)q.data.data()), nullptr, sys);
    r.sys = (int16_t)sys;
    if (r.err == kOpenFail && sys == EEXIST) r.err = kTargetExists;
    return true;
  }
  case 8542: case 8549: {  // RBLIFILX8, CMPIFILX8: the named set's indexes derived again from its records
    if (rebuild_final_ && rebuild_fn_ == q.fn) {
      r = *rebuild_final_;
      rebuild_final_.reset();
      return true;
    }
    rebuild_final_.reset();
    Bytes head;
    FileDef def;
    std::string name;
    if (!file_set(q, head, def, name, r)) return true;
    if (g_security->is_security_name(name)) {
      r.err = kNoPermission;  // changed only through SECURITY
      return true;
    }
    DefNumbers nums;
    if (!definition_numbers(def, r, nums)) return true;
    // The temporary-file member says how: -101 and -200 purge duplicate
    // keys, -99 and -200 keep the definition sent.
    int tf = nums.tfilno;
    bool purge = tf == -101 || tf == -200, keep = tf == -99 || tf == -200;
    // Below -1 without 0x4000: the negated rebuild options (0x4 purge
    // duplicate keys, 0x20 the compression switched to what the
    // connection's vxSETCOMPRESS says, 0x200 repair).
    bool recompress = false;
    if (tf < -1 && !(tf & 0x4000)) {
      const int options = -(tf | 0x4000);
      purge = (options & 0x4) != 0, recompress = (options & 0x20) != 0;
    }
    std::string dext = extn(head, 46, ".dat"), iext = extn(head, 54, ".idx");
    std::shared_ptr<DataFile> df;
    int sys = 0;
    int e = open_check(name);
    if (!e) e = g_store->open(id_, name, dext, 0, df, sys);
    if (e) {
      r.err = (int16_t)e, r.sys = (int16_t)sys;
      return true;
    }
    if (!fileword(df, text_of(head, 36).substr(0, 10), false, r)) return true;
    std::vector<std::string> markers;
    if (keep && !g_store->marker_paths(name, iext, def, markers)) {
      g_store->close(id_, df);
      r.err = 12;
      return true;
    }
    int bad = -1;
    int64_t purged = 0;
    e = g_store->rebuild_set(*df, purge, keep ? &def : nullptr, keep ? &markers : nullptr, bad, purged);
    if (!e && recompress) {
      if (compress_) g_store->put_meta(*df, "compress", Bytes{1});
      else g_store->drop_meta(*df, "compress");
      compress_ = false;
    }
    g_store->close(id_, df);
    r.err = (int16_t)e;
    r.qblg = (int32_t)purged;
    if (q.vr & 0x4000) {
      // One progress reply before the result, the rebuild being done: kind
      // 109 with its text, then the 12-byte status in the connection's
      // order (its length 12, the per cent done, the word the client
      // answers with, 0).
      rebuild_final_ = r;
      rebuild_fn_ = q.fn;
      Reply p;
      std::string text = (q.fn == (int16_t)8549 ? "compacting " : "rebuilding ") + name;
      p.out.assign(text.begin(), text.end());
      p.out.push_back(0);
      Bytes st(12, 0);
      c_.put32(&st[0], 12);
      c_.put32(&st[4], 100);
      p.out.insert(p.out.end(), st.begin(), st.end());
      p.qbrv = 109;
      p.qblg = 100;
      r = p;
    }
    return true;
  }
  case 8562: {  // RENIFILX: the open set (tfilno of the definition) to the definition's names
    Bytes head;
    FileDef def;
    std::string name;
    if (!file_set(q, head, def, name, r)) return true;
    if (!c_.admin && g_security->is_security_name(name)) {
      r.err = kNoPermission;
      return true;
    }
    DefNumbers nums;
    if (!definition_numbers(def, r, nums)) return true;
    int tf = nums.tfilno;
    Slot *d = slot(tf);
    if (!d || d->idx >= 0 || !may_write(*d)) {
      r.err = d ? 48 : 26;  // read-only opens (the security files among them) keep their names
      return true;
    }
    std::string dext = extn(head, 46, ".dat"), iext = extn(head, 54, ".idx");
    std::vector<std::string> markers;
    if (def.idx.size() != d->f->def.idx.size() || !g_store->marker_paths(name, iext, def, markers)) {
      r.err = 12;
      return true;
    }
    int sys = 0;
    uint32_t was = repl_.id_of(*d->f);
    r.err = (int16_t)g_store->rename(id_, *d->f, name + dext, &markers, sys);
    r.sys = (int16_t)sys;
    if (r.err == kOpenFail && sys == EEXIST) r.err = kTargetExists;
    if (!r.err) {
      // The definition kept with the set takes the names sent.
      g_store->rename_definition(*d->f, def.packed);
      repl_.note_rename(*d->f, was, def.packed, dext, iext);
      repl_.opened(*d->f, name + dext);  // later changes name the file by its new name
    }
    return true;
  }
  case 3767: {  // GETDODAX: mode 1 the schema map, 2 the field names; the number in the size word
    Slot *d = data_slot(fno);
    if (!d) {
      r.err = 26;
      return true;
    }
    Bytes body;
    if (q.md == 4) {
      // The field list: built from the schema and names stored for the
      // file's own schema (number 0).
      if (q.sz != 0 || !field_list(*d->f, body)) {
        r.err = 401, r.qbsz = 0;
        return true;
      }
    } else if ((q.md != 1 && q.md != 2) || !g_store->get_def(*d->f, q.md, q.sz, body)) {
      r.err = q.md == 1 || q.md == 2 ? 401 : 116, r.qbsz = 0;
      return true;
    }
    r.qbsz = (int32_t)body.size();
    if (q.ol >= 0 && (size_t)q.ol < body.size()) body.resize((size_t)q.ol);
    r.out = body;
    return true;
  }
  case 354: case 355: case 359: {  // PRMIIDX8, TMPIIDXX8, RBLIIDX: indexes of the open data file
    Slot *d = slot(fno);
    if (!d || d->idx >= 0) {
      r.err = d ? 48 : 26;
      return true;
    }
    Bytes head;
    FileDef def;
    std::string name;
    if (!file_set(q, head, def, name, r, false)) return true;
    if (q.fn != 359 && def.idx.size() > 32) {
      r.err = 198;
      return true;
    }
    if (!may_write(*d)) {
      r.err = kBadWrite;
      return true;
    }
    WriteGate gate;
    if (!enter_write(d->f, gate, r)) return true;
    int bad = -1;
    if (q.fn == 359) {
      r.err = (int16_t)g_store->rebuild_indexes(*d->f, bad);
      if (bad >= 0) r.qbef32 = fno + 1 + bad;
      return true;
    }
    size_t had = d->f->def.idx.size();
    int e = g_store->add_indexes(id_, *d->f, def.packed, q.fn == 355, bad);
    if (e) {
      r.err = (int16_t)e, r.sys = e == kOpenFail ? -8 : 0;
      return true;
    }
    // The new indexes under the first free numbers after the data file.
    int n = (int)(d->f->def.idx.size() - had), at = free_run(fno + 1, n), dat = fno;
    std::shared_ptr<DataFile> f = d->f;
    int mode = d->mode;
    for (int i = 0; i < n; i++) {
      Slot x;
      x.f = f, x.idx = (int)had + i, x.datno = dat, x.mode = mode;
      slots_[at + i] = x;
      const IndexDef &ix = f->def.idx[had + (size_t)i];
      put_record(r.out, at + i, ix.keylen, 1 | huge_flag(*f), mode, ix.keytyp + 100 * ix.keydup, dat);
    }
    r.qbr3 = n;
    // Key-segment definitions that came with the request belong to the
    // added indexes.
    if (int ke = keep_pending_ksd(*f, had)) r.err = (int16_t)ke;
    if (q.fn == 354) repl_.note_add_indexes(*f, def.packed);
    return true;
  }
  case 8333: case 142:  // CREIDXX8, CREMEM: index files alone are not kept by this store
    r.err = 454;
    return true;
  case 143: {  // vxDROPIDX: the index leaves its set; the later ones keep their numbers
    Slot *x = slot(fno);
    if (!x || x->idx < 0) {
      r.err = x ? 48 : 26;
      return true;
    }
    if (!may_write(*x)) {
      r.err = kBadWrite;
      return true;
    }
    std::shared_ptr<DataFile> f = x->f;
    int gone = x->idx;
    if (int e = g_store->drop_index(id_, *f, gone)) {
      r.err = (int16_t)e, r.sys = -8;
      return true;
    }
    slots_.erase(fno);
    for (auto &e : slots_)
      if (e.second.f == f && e.second.idx > gone) e.second.idx--;
    r.qbr3 = 1;
    repl_.note_drop_index(*f, gone, "");
    return true;
  }
  default:
    return false;
  }
}

}  // namespace serving
}  // namespace vexelsrv
