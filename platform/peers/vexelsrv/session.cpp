// vexel-standin: a connection's file numbers, contexts, definitions and
// the checks its calls share.
#include "session.h"

namespace vexelsrv {
namespace serving {

Session::Session(int id, Conn &c) : id_(id), c_(c), txn_(id), repl_(c.big, g_store.get()) {
  set_thread_conn(id);
  txn_.set_waits([this](const DataFile &f) { return wait_of(f); });
}

void Session::close_all() {
  txn_.abort();  // a session ending inside a transaction loses its work
  for (auto &c : changed_) reload_conditions(*c.second);  // and its conditions
  changed_.clear();
  for (auto &s : slots_)
    if (s.second.opened) g_store->drop_temp(id_, *s.second.f), g_store->close(id_, s.second.f);
  if (g_store) g_store->unlock_all(id_);
  slots_.clear();
}

LockWait Session::wait_of(const DataFile &f) const {
  int secs = lock_timeout_all_;
  for (const auto &e : file_lock_timeouts_) {
    auto it = slots_.find(e.first);
    if (it != slots_.end() && it->second.f.get() == &f && it->second.idx < 0) secs = e.second;
  }
  if (secs < 0) secs = c_.o.lock_timeout;
  LockWait w;
  w.until = std::chrono::steady_clock::now() + std::chrono::seconds(secs);
  w.abandon = [this] { return stopping() || c_.gone(); };
  return w;
}

void Session::save_set(int datno, SetContext &into) {
  into.cur.clear();
  for (auto &e : slots_)
    if (e.second.datno == datno) into.cur[e.first] = e.second.cur;
  if (Slot *d = data_slot(datno)) into.current = d->current, into.filter = d->filter;
}

void Session::load_set(int datno, const SetContext &from) {
  for (auto &e : slots_)
    if (e.second.datno == datno) {
      auto it = from.cur.find(e.first);
      e.second.cur = it == from.cur.end() ? Cursor{} : it->second;
    }
  if (Slot *d = data_slot(datno)) d->current = from.current, d->filter = from.filter;
}

bool Session::set_context_call(const Request &q, int fno, Reply &r) {
  auto it = set_contexts_.find(fno);
  if (it == set_contexts_.end()) return false;
  int datno = it->second.datno;
  auto act = set_active_.find(datno);
  bool is_current = act != set_active_.end() && act->second == fno;
  if (q.fn == (int16_t)8475 && !is_current) {
    if (act != set_active_.end() && set_contexts_.count(act->second)) save_set(datno, set_contexts_[act->second]);
    else save_set(datno, set_base_[datno]);
    load_set(datno, it->second);
    set_active_[datno] = fno;
  } else if (q.fn == (int16_t)8476) {
    if (is_current) {
      load_set(datno, set_base_[datno]);
      set_active_.erase(datno);
    }
    set_contexts_.erase(it);
  }
  r.err = 0;
  return true;
}

bool Session::field_list(DataFile &f, Bytes &out) {
  Bytes map, names;
  if (!file_schema(f, map, names) || map.size() < sizeof(ConvMap)) return false;
  ConvMap h;
  std::memcpy(&h, map.data(), sizeof h);
  if (h.nbrblks <= 0 || (size_t)h.nbrblks > (map.size() - sizeof h) / sizeof(ConvBlk2)) return false;
  struct Field {
    std::string name;
    uint16_t type, len;
  };
  std::vector<Field> fields;
  size_t at = 0;
  for (VRLEN b = 0; b < h.nbrblks; b++) {
    ConvBlk2 k;
    std::memcpy(&k, &map[sizeof h + sizeof k * (size_t)b], sizeof k);
    for (int rep = 0; rep <= k.repcnt; rep++) {
      if (at >= names.size() || names[at] < 2 || at + names[at] > names.size()) return false;
      size_t n = names[at] - 2;  // the length byte counts itself and the zero
      if (names[at + 1 + n] != 0) return false;
      fields.push_back({std::string((const char *)&names[at + 1], n), k.kind, k.len});
      at += names[at];
    }
  }
  const size_t head = 28 * (fields.size() + 1);
  size_t text = head;
  for (auto &x : fields) text += x.name.size() + 1;
  out.assign(text, 0);
  uint32_t off = 0, name_at = (uint32_t)head;
  bool fixed = true;
  for (size_t i = 0; i < fields.size(); i++) {
    const Field &x = fields[i];
    unsigned char *e = &out[28 * i];
    bool var = x.type == 146 || x.type == 154 || x.type == 162 || x.type == 170 || x.type == 259;
    if (var) fixed = false;
    uint32_t adr = 0;
    if (fixed) {
      // vxadjadr gives the padding to the type's alignment.
      adr = off + vxadjadr(h.align ? h.align : 8, x.type, off);
      off = adr + x.len;
    }
    c_.put32(e, name_at);
    c_.put32(e + 4, adr);
    c_.put16(e + 8, x.type);
    c_.put16(e + 10, x.len);
    c_.put16(e + 12, 1);
    std::memcpy(&out[name_at], x.name.c_str(), x.name.size() + 1);
    name_at += (uint32_t)x.name.size() + 1;
  }
  c_.put16(&out[28 * fields.size() + 12], 0xFFFF);
  return true;
}

Slot *Session::slot(int n) {
  auto it = slots_.find(n);
  return it == slots_.end() ? nullptr : &it->second;
}

Slot *Session::data_slot(int n) {
  Slot *s = slot(n);
  return s && s->idx >= 0 ? slot(s->datno) : s;
}

bool Session::data_xcre(int n, Bytes &b) {
  Slot *d = data_slot(n);
  return d && g_store->get_def(*d->f, kXcreDef, 0, b) && b.size() == 64;
}

bool Session::partitioned(int n) {
  Bytes b;
  return data_xcre(n, b) && (c_.get32(b.data()) & 0x800000);
}

void Session::keep_settings(DataFile &f) {
  if (!encrypt_.empty()) g_store->put_meta(f, "encrypt", Bytes(encrypt_.begin(), encrypt_.end()));
  if (enckey_ != kPlain) {
    const auto n = (uint32_t)enckey_;
    g_store->put_meta(f, "enckey", Bytes{(unsigned char)n, (unsigned char)(n >> 8), (unsigned char)(n >> 16),
                                         (unsigned char)(n >> 24)});
    keep_encryption_resource(f);
  }
  if (compress_) g_store->put_meta(f, "compress", Bytes{1});
}

void Session::keep_encryption_resource(DataFile &f) {
  Bytes body(32, 0);
  c_.put32(&body[0], 0), c_.put32(&body[4], 6);
  std::memcpy(&body[8], "PX!ENCR", 7);
  std::memcpy(&body[16], encrypt_.data(), std::min<size_t>(encrypt_.size(), 15));
  ResRequest add;
  add.fn = 1150, add.sz = (int32_t)body.size(), add.data = &body, add.big = c_.big;
  ResAnswer a;
  (void)resource_call(f, add, a);
}

int Session::free_run(int first, int count) {
  for (int n = first < 0 ? 0 : first;; n++) {
    bool ok = true;
    for (int i = 0; i < count && ok; i++) ok = !slots_.count(n + i);
    if (ok) return n;
  }
}

void Session::put_record(Bytes &out, int fno, int len, int typ, int mode, int key, int rev) {
  size_t at = out.size();
  out.resize(at + 16);
  c_.put32(&out[at], (uint32_t)fno);
  c_.put16(&out[at + 4], (uint16_t)len);
  c_.put16(&out[at + 6], (uint16_t)typ);
  c_.put16(&out[at + 8], (uint16_t)mode);
  c_.put16(&out[at + 10], (uint16_t)key);
  c_.put32(&out[at + 12], (uint32_t)rev);
}

int Session::huge_flag(DataFile &f) {
  Bytes b;
  return g_store->get_def(f, kXcreDef, 0, b) && b.size() == 64 && (c_.get32(b.data()) & 64) ? 0x40 : 0;
}

void Session::attach(const std::shared_ptr<DataFile> &f, int dat, int nidx, int mode, Reply &r) {
  Slot d;
  d.f = f, d.datno = dat, d.mode = mode, d.opened = true;
  slots_[dat] = d;
  const int huge = huge_flag(*f);
  // The data file's mode word: the stored mode with the sharing,
  // permanence and read-only bits of this open.
  put_record(r.out, dat, f->def.reclen, huge, (f->def.filmod & ~0xB) | (mode & 0xF), 0, -1);
  for (int i = 0; i < nidx; i++) {
    Slot x;
    x.f = f, x.idx = i, x.datno = dat, x.mode = mode;
    slots_[dat + 1 + i] = x;
    const IndexDef &ix = f->def.idx[(size_t)i];
    put_record(r.out, dat + 1 + i, ix.keylen, 1 | huge, mode, ix.keytyp + 100 * ix.keydup, dat);
  }
}

void Session::param_session(const Request &q, Reply &r) {
  const bool create = q.fn == (int16_t)12634;
  r.qbr3 = 32;
  if (q.data.size() < 676) {
    r.err = 749;
    return;
  }
  const int room = c_.get16(&q.data[0]);  // the file records the client has room for
  std::string pname((const char *)&q.data[418], strnlen((const char *)&q.data[418], 256)), path;
  ParamFile pf;
  int sys = 0, line = 0;
  int e = pname.empty() || !g_store->resolve(pname, path) ? kOpenFail
                                                          : read_param_file(path, pf, sys, line);
  std::string word = text_of(q.data, 408).substr(0, 10);
  int records = 0;
  for (const ParamSet &ps : pf.sets) {
    if (e) break;
    std::shared_ptr<DataFile> df;
    e = open_check(ps.name);
    if (!e) e = create ? g_store->create(id_, ps.name, ".dat", ".idx", ps.def, df, sys)
                       : g_store->open(id_, ps.name, ".dat", ps.mode, df, sys);
    if (e == kOpenFail && sys == EEXIST && create) e = kExists;
    if (e) break;
    if (!fileword(df, word, create, r)) {
      e = r.err;
      break;
    }
    const int nidx = (int)df->def.idx.size();
    bool free_numbers = ps.datno + nidx < 0x8000 && records + 1 + nidx <= room;
    for (int i = 0; i <= nidx && free_numbers; i++) free_numbers = !slots_.count(ps.datno + i);
    if (!free_numbers) {
      g_store->close(id_, df);
      e = 46;  // a number in use, or more files than the client has room for
      break;
    }
    attach(df, ps.datno, nidx, ps.mode, r);
    repl_.opened(*df, ps.name + ".dat");
    records += 1 + nidx;
  }
  OPENSSL_cleanse(&word[0], word.size());
  if (e) {
    r.err = (int16_t)e, r.sys = (int16_t)sys;
    return;
  }
  size_t at = r.out.size();
  r.out.resize(at + 4);
  c_.put32(&r.out[at], (uint32_t)pf.count());
}

void Session::detach(int dat) {
  Slot *d = slot(dat);
  if (!d) return;
  std::shared_ptr<DataFile> f = d->f;
  for (auto it = slots_.begin(); it != slots_.end();) {
    if (it->second.f == f && (it->first == dat || it->second.datno == dat)) {
      ranges_.erase(it->first);
      fts_.erase(it->first);  // a search ends with its file
      file_lock_timeouts_.erase(it->first);
      it = slots_.erase(it);
    }
    else ++it;
  }
  g_store->drop_temp(id_, *f);
  g_store->close(id_, f);
}

bool Session::enter_write(const std::shared_ptr<DataFile> &f, WriteGate &gate, Reply &r) {
  if (int te = txn_.before_write(f, gate)) {
    r.err = (int16_t)te;
    return false;
  }
  return true;
}

void Session::server_info(const Request &q, Reply &r) {
  Bytes out;
  if (q.md == 137) {
    time_t now = time(nullptr);
    struct tm t {};
    localtime_r(&now, &t);
    const int w[9] = {t.tm_sec, t.tm_min, t.tm_hour, t.tm_mday, t.tm_mon,
                      t.tm_year, t.tm_wday, t.tm_yday, t.tm_isdst};
    out.assign(36, 0);
    for (int i = 0; i < 9; i++) c_.put32(&out[4 * (size_t)i], (uint32_t)w[i]);
  } else {
    out = {'1', 0};
  }
  if ((int32_t)out.size() > q.sz) {
    r.err = kTooSmall, r.qbsz = (int32_t)out.size();
    return;
  }
  r.out = out;
}

int Session::open_check(const std::string &name, Slot **host_slot) {
  if (!c_.admin && g_security->is_security_name(name)) return kNoPermission;
  std::string host, mem, hp;
  if (!split_member(name, host, mem)) return 0;
  Slot *h = nullptr;
  if (g_store->resolve(host, hp))
    for (auto &e : slots_)
      if (e.second.opened && e.second.f->path == hp) h = &e.second;
  if (!h) return kNoHost;
  if (!is_host(*h->f)) return kNoSuperfile;
  if (host_slot) *host_slot = h;
  return 0;
}

void Session::note_changed(int fno) {
  Slot *s = slot(fno);
  if (!txn_.active() || !s) return;
  for (auto &c : changed_)
    if (c.first == fno) return;
  changed_.emplace_back(fno, s->f);
}

void Session::end_list(const Request &q, Reply &r, bool rolled_back, bool ended) {
  for (auto &c : changed_) {
    if (rolled_back) reload_conditions(*c.second);
    if (r.out.size() + 6 > (size_t)(q.ol > 0 ? q.ol : 0)) continue;
    size_t at = r.out.size();
    r.out.resize(at + 6);
    c_.put16(&r.out[at], 2);
    c_.put32(&r.out[at + 2], (uint32_t)c.first);
  }
  if (ended) changed_.clear();
}

bool Session::passes(Slot &d, int64_t pos) {
  Bytes rec;
  return g_store->read(*d.f, pos, rec) == kOk && d.filter->match(rec);
}

bool Session::turn_definition(Bytes &b, bool to_native) {
  size_t n = b.size();
  auto rev = [&](size_t at, size_t w) { std::reverse(b.begin() + (long)at, b.begin() + (long)(at + w)); };
  auto get16 = [&](size_t at) { return (int16_t)(b[at] | b[at + 1] << 8); };
  if (n < 36) return false;
  int nidx = to_native ? 0 : get16(14);
  rev(0, 4), rev(4, 4);
  for (size_t i = 0; i < 6; i++) rev(8 + 2 * i, 2);
  for (size_t i = 0; i < 4; i++) rev(20 + 4 * i, 4);
  if (to_native) nidx = get16(14);
  if (nidx < 0 || 36 + 32 * (size_t)nidx > n) return false;
  std::vector<int> segs((size_t)nidx);
  std::vector<bool> rid((size_t)nidx), aid((size_t)nidx), alt((size_t)nidx), pv((size_t)nidx);
  auto word = [&](size_t at) { return b[at] | b[at + 1] | b[at + 2] | b[at + 3]; };
  for (int i = 0; i < nidx; i++) {
    size_t r0 = 36 + 32 * (size_t)i;
    if (!to_native) segs[(size_t)i] = get16(r0 + 10);
    for (size_t k = 0; k < 6; k++) rev(r0 + 2 * k, 2);
    if (to_native) segs[(size_t)i] = get16(r0 + 10);
    rid[(size_t)i] = word(r0 + 16), aid[(size_t)i] = word(r0 + 20);
    alt[(size_t)i] = word(r0 + 24), pv[(size_t)i] = word(r0 + 28);
    if (segs[(size_t)i] < 0) return false;
  }
  size_t at = 36 + 32 * (size_t)nidx;
  for (int i = 0; i < nidx; i++) {
    if (at + 6 * (size_t)segs[(size_t)i] > n) return false;
    for (int k = 0; k < 3 * segs[(size_t)i]; k++, at += 2) rev(at, 2);
  }
  auto skip_text = [&]() {
    const void *z = at < n ? memchr(&b[at], 0, n - at) : nullptr;
    if (!z) return false;
    at = (size_t)((const unsigned char *)z - b.data()) + 1;
    return true;
  };
  if (!skip_text() || at + 128 > n) return false;
  at += 128;
  for (int i = 0; i < nidx; i++) {
    if (rid[(size_t)i] && !skip_text()) return false;
    if (aid[(size_t)i] && !skip_text()) return false;
    if (alt[(size_t)i]) {
      if (at + 512 > n) return false;
      for (int k = 0; k < 256; k++, at += 2) rev(at, 2);
    }
    if (pv[(size_t)i]) at += 4;
  }
  return true;
}

void Session::range_define(const Request &q, Reply &r) {
  Slot *x = slot(q.fl32);
  if (!x || x->idx < 0) {
    r.err = x ? 48 : 26;
    return;
  }
  const IndexDef &ix = x->f->def.idx[(size_t)x->idx];
  if (q.md == 43) {
    size_t kl = (size_t)std::max(ix.keylen, 0);
    if (q.data.size() != 1 + 2 * kl) {
      r.err = 749;
      return;
    }
    Bytes lo(q.data.begin() + 1, q.data.begin() + 1 + (long)kl), hi(q.data.begin() + 1 + (long)kl, q.data.end());
    if ((q.hw & 3) != 2) hi.assign(kl, 0xFF);  // no upper key: to the end
    native_target(ix, lo), native_target(ix, hi);
    int64_t n = g_store->range_count(*x->f, x->idx, lo, hi);
    r.qblg = (int32_t)n, r.qblg2 = (int32_t)(n >> 32);
    return;
  }
  KeyRange kr;
  if (int e = parse_range(ix, q.lg, (q.hw & 4) != 0, c_.big, q.data, kr)) {
    r.err = (int16_t)e;
    return;
  }
  ranges_[q.fl32] = std::move(kr);
  x->cur = Cursor{};
}

void Session::range_read(const Request &q, int n, Reply &r) {
  Slot *x = slot(q.fl32);
  Slot *d = data_slot(q.fl32);
  if (!x || !d) {
    r.err = 26;
    return;
  }
  if (x->idx < 0) {
    r.err = 48;
    return;
  }
  if (n == 137) {
    ranges_.erase(q.fl32);
    return;
  }
  auto it = ranges_.find(q.fl32);
  if (it == ranges_.end()) {
    r.err = kNoRecord;
    return;
  }
  const IndexDef &ix = x->f->def.idx[(size_t)x->idx];
  Op op = n <= 139 ? Op::First : n <= 145 ? Op::Last : n <= 147 ? Op::Next : Op::Prev;
  Op step = op == Op::First || op == Op::Next ? Op::Next : Op::Prev;
  Cursor found;
  int e = g_store->find(*x->f, x->idx, op, Bytes{}, x->cur, found);
  while (!e && (!in_range(ix, it->second, found.key) || (d->filter && !passes(*d, found.pos)))) {
    Cursor from = found;
    e = g_store->find(*x->f, x->idx, step, Bytes{}, from, found);
  }
  if (e) {
    r.err = (int16_t)(e == kNoRecord ? kNotFound : e);
    return;
  }
  move_into(x->cur, found, *d, r, (n & 1) != 0, q.ol);
}

void Session::set_call(const Request &q, Slot &x, Slot &d, Reply &r) {
  const IndexDef &ix = x.f->def.idx[(size_t)x.idx];
  int n = q.fn & 0xff;
  bool starts = n == 80 || n == 81 || n == 55 || n == 56, mid = n == 52 || n == 57;
  bool var = n == 55 || n == 56 || n == 57 || n == 108 || n == 109;
  SetState &st = sets_[cur_set_];
  Bytes target = q.data;
  native_target(ix, target);
  if (starts || mid) {
    int kp = 0;
    for (auto &sg : ix.segs) kp += sg.len;
    if (ix.keylen > 0 && kp > ix.keylen) kp = ix.keylen;
    int sig = q.md > 0 && q.md < kp ? q.md : kp;
    if (starts) {
      st.prefix.assign(target.begin(), target.begin() + std::min<long>(sig, (long)target.size()));
    } else {
      // The current record becomes the set's position: the set is the
      // entries beginning with the first sig bytes of its key, and the
      // set stands at its entry (the index's current one, else the
      // entry of the data file's current record).
      Cursor found;
      if (x.cur.valid) {
        found = x.cur;
      } else {
        Bytes rec;
        if (!d.current || g_store->read(*x.f, d.current, rec) != kOk) {
          r.err = 100;  // no current record
          return;
        }
        Bytes key = g_store->make_key(*x.f, x.idx, rec);
        Cursor at;
        int e = g_store->set_find(*x.f, x.idx, key, Op::First, Cursor{}, at);
        while (!e && at.pos != d.current) e = g_store->set_find(*x.f, x.idx, key, Op::Next, at, at);
        if (e) {
          r.err = (int16_t)(e == kNoRecord ? kNotFound : e);
          return;
        }
        found = at;
      }
      st.prefix.assign(found.key.begin(), found.key.begin() + std::min<long>(sig, (long)found.key.size()));
      st.keyno = q.fl32;
      st.cur = found;
      x.cur = found;
      read_into(d, found.pos, r, var, q.ol);
      return;
    }
    st.keyno = q.fl32;
  } else if (st.keyno != q.fl32) {
    r.err = 100;  // no set of this index is current
    return;
  }
  Cursor found;
  Op op = n == 80 || n == 55 ? Op::First : n == 81 || n == 56 ? Op::Last
        : n == 47 || n == 108 ? Op::Next : Op::Prev;
  int e = mid ? g_store->set_mid(*x.f, x.idx, st.prefix, found)
              : g_store->set_find(*x.f, x.idx, st.prefix, op, st.cur, found);
  if (e) {
    r.err = (int16_t)(e == kNoRecord ? kNotFound : e);
    return;
  }
  const Cursor was = st.cur;
  st.cur = found;
  move_into(x.cur, found, d, r, var, q.ol);
  if (var && r.err == 938) st.cur = was;
}

void Session::native_target(const IndexDef &x, Bytes &t) const {
  if (c_.big) Store::native_key(x, t);
}

Bytes Session::entry_key(const IndexDef &x, const Cursor &c) {
  Bytes k = c.key;
  size_t kl = (size_t)std::max(x.keylen, 0);
  if (k.size() > kl) k.resize(kl);
  size_t kp = k.size(), room = kl - kp;
  k.resize(kl, 0);
  if (x.keydup)
    for (size_t i = 0; i < room && i < 8; i++) k[kl - 1 - i] = (unsigned char)(c.pos >> (8 * i));
  return k;
}

void Session::put_pos(Reply &r, int64_t pos) {
  r.qblg = (int32_t)(pos & 0xFFFFFFFF), r.qblg2 = (int32_t)(pos >> 32);
}

void Session::key_call(const Request &q, Slot &x, Reply &r) {
  const IndexDef &ix = x.f->def.idx[(size_t)x.idx];
  int n = q.fn & 0xff;
  uint16_t code = (uint16_t)q.fn;
  Cursor found;
  int e = kOk;
  switch (code) {
  case 642: case 643: {  // the entry for the record at the position word
    if (!may_write(x)) {
      r.err = 48;
      return;
    }
    e = g_store->add_key(*x.f, x.idx, q.data, (int64_t)(uint32_t)q.lg);
    if (e == kDupKey) r.qbef32 = q.fl32;
    r.err = (int16_t)e;
    return;
  }
  case 644: case 666: {  // DELCHK at the position word, DELBLD the first entry of the key
    if (!may_write(x)) {
      r.err = 48;
      return;
    }
    int64_t pos = code == 644 ? (int64_t)(uint32_t)q.lg : -1;
    e = g_store->del_key(*x.f, x.idx, q.data, pos);
    r.err = (int16_t)e;
    if (!e && code == 666) put_pos(r, pos);
    return;
  }
  case 673: case 680: {
    // the count's high word too: the client takes it from qblg2
    int64_t n = (int64_t)g_store->key_count(*x.f, x.idx, code == 680);
    r.qblg = (int32_t)(n & 0xFFFFFFFF), r.qblg2 = (int32_t)(n >> 32);
    return;
  }
  case 687:
    r.qblg = q.md;
    return;
  case 3517: case 2238:  // the current key
    if (!x.cur.valid) {
      r.err = 100, r.qbsz = 0;
      return;
    }
    r.out = entry_key(ix, x.cur);
    r.qbsz = (int32_t)r.out.size();
    return;
  case 1749:  // ORDKEY: the offset in the size word
    e = g_store->nth_key(*x.f, x.idx, q.data, q.sz, found);
    break;
  case 19144: {  // FRCKEY: the entry at the mode's percent of the index (0 the first, 100 the last)
    const int64_t entries = (int64_t)g_store->key_count(*x.f, x.idx, false);
    const int64_t percent = q.md < 0 ? 0 : q.md > 100 ? 100 : q.md;
    if (entries <= 0) {
      e = kNoRecord;
      break;
    }
    e = g_store->nth_key(*x.f, x.idx, Bytes(), (entries - 1) * percent / 100, found);
    break;
  }
  case 667:
    e = g_store->find(*x.f, x.idx, Op::Eq, q.data, x.cur, found);
    break;
  default: {
    Op op = n == 150 ? Op::Ge : n == 151 ? Op::Gt : n == 152 ? Op::Lt : n == 153 ? Op::Le
          : n == 156 ? Op::First : n == 157 ? Op::Last : n == 164 ? Op::Next : Op::Prev;
    e = g_store->find(*x.f, x.idx, op, q.data, x.cur, found);
  }
  }
  if (e) {
    r.err = (int16_t)(e == kNoRecord ? kNotFound : e);
    return;
  }
  put_pos(r, found.pos);
  if (code != 667) r.out = entry_key(ix, found);
  x.cur = std::move(found);
}

void Session::deferred_load(const Request &q, Reply &r) {
  const Bytes &d = q.data;
  const bool nine = c_.get16(&d[2]) == 9;
  size_t at = nine ? 8 + 16 : 8 + 8;
  if (d.size() < at) {
    r.err = 749;
    return;
  }
  int32_t datno = (int32_t)c_.get32(&d[nine ? 8 + 8 : 8 + 4]);
  if (nine) {
    int32_t n = (int32_t)c_.get32(&d[8 + 12]);
    if (n < 1 || (size_t)n > (d.size() - at) / 4) {
      r.err = 749;
      return;
    }
    at += 4 * (size_t)n;
  }
  std::string loadid = at < d.size() ? std::string((const char *)&d[at], strnlen((const char *)&d[at], d.size() - at)) : "";
  Slot *f = slot(datno);
  if (!f || f->idx >= 0) {
    r.err = f ? 48 : 26;
    return;
  }
  // The resource as it is, then the load's entry replaced or added.
  constexpr size_t kHead = 24, kEntry = 120;
  Bytes key(8, 0);
  c_.put32(&key[4], 19);
  ResRequest get;
  get.fn = 1702, get.md = 2, get.ol = 1 << 20, get.data = &key, get.big = c_.big;
  ResAnswer have;
  bool found = resource_call(*f->f, get, have) && have.err == 0 && have.out.size() >= kHead;
  Bytes res = found ? have.out : Bytes(kHead, 0);
  if (!found) {
    c_.put32(&res[4], 19);
    memcpy(&res[8], "PX!BGLD", 7);
    c_.put32(&res[16], 1);
  }
  uint32_t count = c_.get32(&res[20]);
  if ((size_t)count > (res.size() - kHead) / kEntry) count = (uint32_t)((res.size() - kHead) / kEntry);
  res.resize(kHead + kEntry * count);
  size_t e = 0;
  while (e < count && strncmp((const char *)&res[kHead + kEntry * e + 88], loadid.c_str(), 32) != 0) e++;
  if (e == count) res.resize(kHead + kEntry * ++count, 0);
  unsigned char *x = &res[kHead + kEntry * e];
  memset(x, 0, kEntry);
  auto put64 = [&](unsigned char *p, int64_t v) {
    c_.put32(p + (c_.big ? 0 : 4), (uint32_t)((uint64_t)v >> 32));
    c_.put32(p + (c_.big ? 4 : 0), (uint32_t)v);
  };
  int64_t now = (int64_t)time(nullptr);
  put64(x, now), put64(x + 8, now);
  put64(x + 24, 1);  // one pass
  c_.put32(x + 40, 2);    // succeeded
  c_.put32(x + 48, 100);  // per cent done
  snprintf((char *)x + 88, 32, "%s", loadid.c_str());
  c_.put32(&res[20], count);
  ResRequest put;
  put.fn = found ? 1149 : 1150, put.data = &res, put.big = c_.big, put.sz = (int32_t)res.size();
  ResAnswer done;
  resource_call(*f->f, put, done);
  r.err = (int16_t)done.err;
}

bool Session::file_set(const Request &q, Bytes &head, FileDef &def, std::string &name, Reply &r,
              bool named) {
  size_t used = 0;
  if (!open_block(q.data, 62, c_.user_hash, head, used)) {
    // a block with a password needs the logon's hash (none without a password step)
    r.err = !q.data.empty() && q.data[0] == 2 && c_.user_hash.empty() ? 454 : 198;
    return false;
  }
  Bytes packed(q.data.begin() + (long)used, q.data.end());
  pending_ksd_.clear();
  if (q.hw == 1 && (q.fn == (int16_t)8543 || q.fn == 354 || q.fn == 355)) {
    // key-segment definitions for the creation: the two lengths, the
    // packed definition, the definitions
    uint32_t plen = packed.size() >= 8 ? c_.get32(&packed[0]) : 0, klen = packed.size() >= 8 ? c_.get32(&packed[4]) : 0;
    if (packed.size() < 8 || (uint64_t)plen + klen != packed.size() - 8) {
      r.err = 198;
      return false;
    }
    pending_ksd_.assign(packed.begin() + 8 + (long)plen, packed.end());
    packed = Bytes(packed.begin() + 8, packed.begin() + 8 + (long)plen);
  }
  if ((c_.big && !native_definition(packed)) || !def_from_packed(packed, def, name) || (named && name.empty())) {
    r.err = 198;
    return false;
  }
  return true;
}

bool Session::fileword(const std::shared_ptr<DataFile> &df, const std::string &word, bool create, Reply &r) {
  Bytes sealed;
  if (create) {
    sealed = fileword_seal(word);
    if (word.empty() || !sealed.empty()) {
      if (!sealed.empty()) g_store->put_def(*df, kFilewordDef, 0, sealed);
      return true;
    }
  } else if (!g_store->get_def(*df, kFilewordDef, 0, sealed) || fileword_check(sealed, word)) {
    return true;
  }
  if (create) g_store->remove(id_, df);
  else g_store->close(id_, df);
  r.err = 12;
  return false;
}

int Session::keep_pending_ksd(DataFile &f, size_t first) {
  const Bytes &d = pending_ksd_;
  if (d.empty()) return 0;
  if (d.size() < 8) return 749;
  uint32_t total = c_.get32(&d[0]), count = c_.get32(&d[4]);
  if (total != d.size() || count > (d.size() - 8) / 8) return 749;
  std::vector<std::pair<int, int>> where;  // index, segment
  for (size_t x = first; x < f.def.idx.size(); x++)
    for (size_t g = 0; g < f.def.idx[x].segs.size(); g++) where.emplace_back((int)x, (int)g);
  size_t at = 8 + 8 * (size_t)count;
  for (uint32_t i = 0; i < count; i++) {
    if (!c_.get32(&d[8 + 8 * i])) continue;  // absent
    if (at + 64 > d.size()) return 749;
    const unsigned char *k = &d[at];
    size_t n = strnlen((const char *)k + 32, d.size() - at - 32);
    size_t desc = n + 1 <= 32 ? 32 : (n + 1 + 7) / 8 * 8;
    if (at + 32 + desc > d.size()) return 749;
    if (i < where.size() && where[i].second < 32) {
      Bytes body(64, 0);
      std::memcpy(body.data(), k, 32);
      std::memcpy(&body[32], k + 32, std::min<size_t>(n, 31));
      g_store->put_def(f, kKsegDef, where[i].first * 32 + where[i].second, body);
    }
    at += 32 + desc;
  }
  return 0;
}

int Session::xcre_number(const Slot &x) {
  if (x.idx < 0) return 0;
  int k = 0;
  for (int i = 0; i <= x.idx && (size_t)i < x.f->def.idx.size(); i++)
    if (i == 0 || !x.f->def.idx[(size_t)i].marker.empty()) k++;
  return k;  // an index without a file of its own lives in the last one made
}

void Session::keep_xcre(DataFile &f) {
  Bytes p = f.def.packed;
  void *buf = malloc(p.size());
  if (!buf) return;
  memcpy(buf, p.data(), p.size());
  VRLEN out = 0;
  XCREblk *x = nullptr;
  IFIL *d = (IFIL *)makifilx(buf, nullptr, nullptr, 1, (VRLEN)p.size(), &out, 2, &x, 0, 4, 4);
  if (!d) {
    free(buf);
    return;
  }
  int n = 0;
  for (int i = 0; i < d->dnumidx; i++) n += i == 0 || d->ix[i].aidxnam;
  if (x)
    for (int k = 0; k <= n; k++) {
      const unsigned char *b = (const unsigned char *)(x + k);
      g_store->put_def(f, kXcreDef, k, Bytes(b, b + 64));
    }
  free(d);
}

std::string Session::extn(const Bytes &head, size_t at, const char *dflt) {
  std::string e((const char *)&head[at], strnlen((const char *)&head[at], 8));
  return e.empty() ? dflt : e;
}

void Session::blocking_read(const Request &q, Reply &r) {
  Slot *s = slot(q.fl32);
  Slot *d = data_slot(q.fl32);
  if (!s || !d) {
    r.err = 26;
    return;
  }
  if (q.data.size() < 8) {
    r.err = 749;
    return;
  }
  uint64_t tl = c_.get32(&q.data[0]), cl = c_.get32(&q.data[4]);
  if (8 + tl + cl != q.data.size()) {
    r.err = 749;
    return;
  }
  Op op;
  switch (q.hw) {
    case 0: op = tl ? Op::Eq : Op::First; break;
    case 1: op = Op::First; break;
    case 2: op = Op::Next; break;
    case 3: op = Op::Prev; break;
    case 4: op = Op::Last; break;
    case 10: op = Op::Gt; break;
    case 11: op = Op::Ge; break;
    case 12: op = Op::Eq; break;
    case 13: op = Op::Le; break;
    case 14: op = Op::Lt; break;
    default: r.err = 116; return;
  }
  const bool keyed = op == Op::Eq || op == Op::Ge || op == Op::Gt || op == Op::Le || op == Op::Lt;
  if (keyed && (!tl || s->idx < 0)) {
    r.err = tl ? 80 : 749;  // a key search needs an index and a target
    return;
  }
  const Op step = op == Op::Last || op == Op::Prev || op == Op::Le || op == Op::Lt ? Op::Prev : Op::Next;
  std::shared_ptr<Condition> cond;
  if (cl) {
    std::string text((const char *)&q.data[8 + tl], strnlen((const char *)&q.data[8 + tl], cl));
    Bytes schema, names;
    int ce = file_schema(*d->f, schema, names) ? Condition::compile(schema, names, text, cond) : 596;
    if (ce) {
      r.err = (int16_t)ce;
      return;
    }
  }
  Bytes target(q.data.begin() + 8, q.data.begin() + 8 + (long)tl);
  if (keyed) native_target(s->f->def.idx[(size_t)s->idx], target);
  // Opcode 0 without a target walked physical order whatever the slot.
  const int idx = q.hw == 0 && !tl ? -1 : s->idx;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(std::max(q.lg, 0));
  // The first record in the direction that the condition passes (for
  // an equal search, among the entries of the target key).
  auto pick = [&](Cursor &found) {
    int e = g_store->find(*s->f, idx, op, target, s->cur, found);
    const Bytes key = found.key;
    while (!e && cond) {
      Bytes rec;
      if (g_store->read(*d->f, found.pos, rec) == kOk && cond->match(rec)) break;
      Cursor from = found;
      e = g_store->find(*s->f, idx, step, target, from, found);
      if (!e && op == Op::Eq && found.key != key) e = kNotFound;
    }
    return e;
  };
  for (;;) {
    Cursor found;
    int e = pick(found);
    if (!e) {
      s->cur = found;
      read_into(*d, found.pos, r, false, q.ol);
      return;
    }
    if (e != kNotFound && e != kNoRecord) {
      r.err = (int16_t)e;
      return;
    }
    if (std::chrono::steady_clock::now() >= until || stopping() || c_.gone()) {
      r.err = kNotFound;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

void Session::move_into(Cursor &cur, const Cursor &found, Slot &d, Reply &r, bool var, int32_t room) {
  const Cursor was = cur;
  cur = found;
  read_into(d, found.pos, r, var, room);
  if (var && r.err == 938) cur = was;
}

void Session::read_into(Slot &d, int64_t pos, Reply &r, bool var, int32_t room, int16_t small) {
  Bytes rec;
  int e = g_store->read(*d.f, pos, rec);
  if (e) {
    r.err = (int16_t)e;
    return;
  }
  if (int m = ops_read_lock_ ? ops_read_lock_ : txn_.read_lock()) {
    // The session lock mode: a read locks the record it reads.
    std::optional<LockWait> w;
    if (waits(m)) w = wait_of(*d.f);
    if ((e = g_store->lock(id_, *d.f, pos, m, nullptr, w ? &*w : nullptr))) {
      r.err = (int16_t)e;
      return;
    }
  }
  d.current = pos;
  r.qblg = (int32_t)(pos & 0xFFFFFFFF), r.qblg2 = (int32_t)(pos >> 32);
  if (var) {
    int64_t faulted = vlen_fault(c_.o.fault);
    r.qbsz = faulted >= 0 ? (int32_t)faulted : (int32_t)rec.size();
    if (r.qbsz > room) {
      r.err = small;
      return;
    }
  } else {
    rec.resize((size_t)d.f->def.reclen);
  }
  r.out = std::move(rec);
}

}  // namespace serving
}  // namespace vexelsrv
