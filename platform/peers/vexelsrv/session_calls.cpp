// vexel-standin: the connection's transactions, compression, full-text
// indexes and searches, conditions, batches, security and connection
// services.
#include "session.h"

namespace vexelsrv {
namespace serving {

std::unique_ptr<Store> g_store;
std::unique_ptr<Security> g_security;

// The terminated text at the start of a request's data ("" when none).
std::string text_of(const Bytes &d, size_t at) {
  if (at >= d.size()) return "";
  return std::string((const char *)&d[at], strnlen((const char *)&d[at], d.size() - at));
}

// The --fault form shared-open:ERR[:N]: the first N (1 to 100, default 1)
// opens in shared mode that a connection makes inside its transaction, in
// the server's life, answer ERR and open nothing. The record API's shared
// dictionary add sends such an open; the opens of dictionaries and of
// reads outside a transaction, and exclusive ones, are not counted.
bool shared_open_fault_hits(const std::string &fault, int16_t &err) {
  static std::atomic<long> used{0};
  static const char kForm[] = "shared-open:";
  if (fault.rfind(kForm, 0) != 0) return false;
  char *end = nullptr;
  const long e = std::strtol(fault.c_str() + sizeof kForm - 1, &end, 10);
  const long n = *end == ':' ? std::clamp(std::strtol(end + 1, nullptr, 10), 1L, 100L) : 1L;
  for (long u = used.load(); u < n;)
    if (used.compare_exchange_weak(u, u + 1)) {
      err = (int16_t)e;
      return true;
    }
  return false;
}
// The --fault form vlen:N: the length every variable-length read and
// GETVLEN report; -1 without it.
int64_t vlen_fault(const std::string &fault) {
  if (fault.rfind("vlen:", 0) != 0) return -1;
  long long v = std::atoll(fault.c_str() + 5);
  return v < 0 ? -1 : std::min<long long>(v, INT32_MAX);
}

bool definition_numbers(const FileDef &def, Reply &r, DefNumbers &n) {
  void *buf = malloc(def.packed.size());
  if (!buf) {
    r.err = 197;
    return false;
  }
  memcpy(buf, def.packed.data(), def.packed.size());
  VRLEN out = 0;
  IFIL *f = (IFIL *)makifilx(buf, nullptr, nullptr, 1, (VRLEN)def.packed.size(), &out, 2, nullptr, 0, 4, 4);
  if (!f) {
    free(buf);  // on success the unpacker frees the form itself
    r.err = 198;
    return false;
  }
  n.tfilno = f->tfilno, n.dfilno = f->dfilno, n.dfilmod = f->dfilmod, n.dnumidx = f->dnumidx;
  free(f);
  return true;
}


// Transactions, save points, the lock mode and free file numbers; false
// when the code is none of them.
bool Session::tran_call(const Request &q, Reply &r) {
  int e = kOk;
  switch ((uint16_t)q.fn) {
  case 8867:  // TRANBEG: the number in the position word
    // Record locks still held under an enabled lock mode would pass into
    // the transaction unseen: the client is told to suspend first (112).
    if (!txn_.active() && txn_.read_lock() && g_store->locks_held(id_) > 0) {
      e = 112;
      break;
    }
    e = txn_.begin(r.qblg);
    if (!e) repl_.begin();
    break;
  case 8205: case 8250:  // TRANEND, TRANRDY
    e = q.fn == 8250 ? (txn_.active() ? (int)kOk : (int)kNoTran) : txn_.commit();
    if (!e && q.fn == 8205) {
      g_store->unlock_all(id_);
      end_list(q, r, false, true);
      repl_.commit();
    }
    break;
  case 8207: case 8223:  // TRANABT, TRANABTX
    e = txn_.abort();
    repl_.abort();
    if (!e) {
      g_store->unlock_all(id_);
      end_list(q, r, true, true);
    }
    break;
  case 8208:  // TRANCLR: whatever runs is abandoned
    repl_.abort();
    if (txn_.active()) {
      txn_.abort();
      Reply none;
      end_list(Request{}, none, true, true);
    }
    break;
  case 8206:  // TRANRST: the save point in the file number
    e = txn_.restore(q.fl32);
    if (!e) end_list(q, r, true, false);
    break;
  case 8912:  // TRANBAK: mode 0 (the file number) answers the running transaction's number
    if (q.fl32 != 0) e = 116;
    else r.qblg = txn_.number();
    break;
  case 8399: case 8935: {  // TRANSAV (number in qbsh), SPCLSAV (in the position word)
    int32_t v = 0;
    e = txn_.save(v);
    if (q.fn == 8399) r.qbsh = (int16_t)v;
    else r.qblg = v;
    break;
  }
  case 8226:  // SAVPCLR
    e = txn_.drop_save();
    break;
  case 8284:  // TRANISO: the level (1 to 3) in the file number; one isolation for all
    if (q.fl32 < 1 || q.fl32 > 3) e = 116;
    break;
  case 8452: {  // LKISAM: the mode in the file number
    int answer = 0;
    e = txn_.set_lock_mode(q.fl32, answer);
    if (!e && q.fl32 == 128) e = answer;
    else if (!e && q.fl32 == 0 && txn_.may_free()) g_store->unlock_all(id_);
    break;
  }
  case 8393:  // AVLFILNUM: the count in the file number
    if (q.fl32 < 1 || q.fl32 > 32767) e = 116;
    else r.qblg = free_run(0, q.fl32);
    break;
  default:
    return false;
  }
  r.err = (int16_t)e;
  return true;
}

// Filters and conditional indexes; false when the code is none of them.
// vxSETCOMPRESS: type 99 (version 0) clears the setting, type 98 (version
// 1) with an open data file's number as the library text compresses like
// that file, any other type compresses.
void Session::set_compress(const Request &q, Reply &r) {
  if (q.fl32 == 99) {
    compress_ = false;
    return;
  }
  if (q.fl32 == 98) {
    std::string num = q.data.empty() ? "" : std::string((const char *)q.data.data(), strnlen((const char *)q.data.data(), q.data.size()));
    Slot *src = num.empty() ? nullptr : slot(std::atoi(num.c_str()));
    if (!src) {
      r.err = 26;
      return;
    }
    Bytes v;
    compress_ = g_store->get_meta(*src->f, "compress", v);
    return;
  }
  compress_ = true;
}

// Full-text indexes (63: 1 create on an open data file, 5 delete by the
// table's path and name), the record-update callback list (61/4) that
// holds their definitions and the queue of background loads (61/5).
// A named dictionary of a new full-text index lives in a file of its own:
// "<path>/<name>.ftd" in the data directory, holding its definition text.
// A dictionary in a superfile ("!name"), one without a name, or a path
// that leaves the data directory is kept nowhere.
static std::string data_dir();

static bool dictionary_file(const std::string &dir, const std::string &name, std::string &file) {
  if (name.empty() || name[0] == '!') return false;
  return g_store->resolve((dir.empty() ? "" : dir + "/") + name + ".ftd", file);
}

void Session::keep_dictionary(const std::string &params) {
  std::string text, dir, name, file;
  if (!fts_dictionary(params, text, dir, name) || !dictionary_file(dir, name, file)) return;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
}

bool Session::read_dictionary(const std::string &dir, const std::string &name, std::string &text) {
  std::string file;
  if (!dictionary_file(dir, name, file)) return false;
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::stringstream all;
  all << in.rdbuf();
  text = all.str();
  // a definition is one text: nothing larger than a request can carry
  return text.size() < (1u << 20) && text.find('\0') == std::string::npos;
}

// Full-text searches (63/2 start, 3 end, 4 move); false for the other
// operations.
bool Session::fts_search_call(const Request &q, Reply &r) {
  const Bytes &d = q.data;
  if (q.md != 63 || d.size() < 8) return false;
  const int op = (int)(c_.big ? d[2] << 8 | d[3] : d[2] | d[3] << 8);
  if (op < 2 || op > 4) return false;
  auto w32 = [&](size_t at) { return (int32_t)c_.get32(&d[at]); };
  if (op == 3) {
    if (d.size() < 16) return r.err = 749, true;
    fts_.erase(w32(12));
    return true;
  }
  if (d.size() < 8 + (op == 2 ? 15 : 12)) return r.err = 749, true;
  const int32_t datno = w32(12);
  Slot *s = slot(datno);
  if (!s || s->idx >= 0) return r.err = s ? 48 : 26, true;
  if (op == 2) {
    const int32_t ftsno = w32(16);
    const void *z = std::memchr(&d[22], 0, d.size() - 22);
    if (!z) return r.err = 749, true;
    std::string query((const char *)&d[22], (const char *)z);
    FtsSearch found;
    int32_t type = 0, pos = 0;
    r.err = (int16_t)fts_search(*s->f, ftsno, query, found.hits, type, pos);
    r.out.resize(8);
    c_.put32(&r.out[0], (uint32_t)type), c_.put32(&r.out[4], (uint32_t)pos);
    if (!r.err) fts_[datno] = std::move(found);
    return true;
  }
  // A move: 1 first, 2 last, 3 next, 4 previous; the room at 16.
  const int how = (int)(c_.big ? d[10] << 8 | d[11] : d[10] | d[11] << 8);
  const int32_t room = w32(16);
  auto it = fts_.find(datno);
  if (it == fts_.end()) return r.err = 101, true;
  FtsSearch &f = it->second;
  const long n = (long)f.hits.size();
  long next = how == 1 ? 0 : how == 2 ? n - 1 : how == 3 ? f.at + 1 : f.at - 1;
  if (how == 3 && f.at < 0) next = 0;
  if (next < 0 || next >= n) return r.err = 101, true;
  Bytes rec;
  if (g_store->read(*s->f, f.hits[(size_t)next], rec) != kOk) return r.err = 101, true;
  if ((int64_t)rec.size() > room) {
    r.err = 938, r.qbsz = (int32_t)rec.size();
    return true;
  }
  f.at = next;
  s->current = f.hits[(size_t)next];
  r.qbsz = (int32_t)rec.size();
  r.out = std::move(rec);
  return true;
}

void Session::fulltext_call(const Request &q, Reply &r) {
  if (fts_search_call(q, r)) return;
  CtlRequest c;
  if ((r.err = (int16_t)ctl_parse(q.md, q.data, c_.big, c)) != 0) {
    if (r.err == kNotServed) std::fprintf(stderr, "vexel-standin: extended call %d not served\n", q.md);
    return;
  }
  if (q.md == 63 && c.op == 6) {  // a dictionary definition from its own file
    std::string text;
    if (!read_dictionary(c.texts[0], c.texts[1], text)) {
      r.err = 12;
      return;
    }
    r.qbsz = (int32_t)text.size() + 1;
    if (c.room < r.qbsz) {
      r.err = 153;  // qbsz: the room needed
      return;
    }
    r.out.assign(text.begin(), text.end());
    r.out.push_back(0);
    return;
  }
  if (q.md == 63 && c.op == 7) {  // renamed indexes of the table now named texts[2]
    std::shared_ptr<DataFile> df;
    int sys = 0;
    int e = g_store->open(id_, c.texts[2], ".dat", 1, df, sys);
    if (e) {
      r.err = (int16_t)e, r.sys = (int16_t)sys;
      return;
    }
    r.err = (int16_t)fts_rename(*df, c);
    g_store->close(id_, df);
    return;
  }
  if ((q.md == 63 && c.op == 5) || (q.md == 61 && c.op == 5 && c.datno < 0)) {
    // the table is named, its files need not be open here
    std::string whole = q.md == 61 ? c.texts[0] : c.texts[1].empty() ? c.texts[2] : c.texts[1] + "/" + c.texts[2];
    std::shared_ptr<DataFile> df;
    int sys = 0;
    int e = g_store->open(id_, whole, ".dat", 1, df, sys);
    if (e) {
      r.err = (int16_t)e, r.sys = (int16_t)sys;
      return;
    }
    r.err = (int16_t)(q.md == 61 ? rucb_queue(*df, c, c_.big) : fts_delete(*df, c.texts[0]));
    g_store->close(id_, df);
    return;
  }
  Slot *d = slot(c.datno);
  if (!d || d->idx >= 0) {
    r.err = d ? 48 : 26;
    return;
  }
  if (q.md == 63) {
    r.err = (int16_t)fts_create(*d->f, c);
    if (!r.err) keep_dictionary(c.texts[0]);
    return;
  }
  if (c.op == 5) {
    r.err = (int16_t)rucb_queue(*d->f, c, c_.big);
    return;
  }
  ExtReply er;
  rucb_list(*d->f, c_.big, q.ol, er);
  r.err = er.err, r.qblg = er.qblg, r.qbsz = er.qbsz, r.out = std::move(er.out);
}

bool Session::condition_call(const Request &q, Reply &r) {
  switch ((uint16_t)q.fn) {
  case 38: {  // SETFLTR: the data file's filter, an empty text removes it
    Slot *d = data_slot(q.fl32);
    if (!d) {
      r.err = 26;
      return true;
    }
    std::string text = text_of(q.data);
    if (text.empty()) {
      d->filter.reset();
      return true;
    }
    // A system filter ("@@?" read, "@@!" write, with or without a name)
    // names a filter kept by the server's administration: none is kept
    // here, so it is taken and filters nothing.
    if (text.rfind("@@?", 0) == 0 || text.rfind("@@!", 0) == 0) return true;
    Bytes schema, names;
    std::shared_ptr<Condition> c;
    r.err = (int16_t)(file_schema(*d->f, schema, names) ? Condition::compile(schema, names, text, c) : 596);
    if (!r.err) d->filter = c;
    return true;
  }
  case 293: {  // UPDCIDX: the condition of an index
    Slot *s = slot(q.fl32);
    if (!s || s->idx < 0) {
      r.err = s ? 48 : 26;
      return true;
    }
    WriteGate gate;
    if (!enter_write(s->f, gate, r)) return true;
    r.err = (int16_t)set_condition(*g_store, *s->f, s->idx, text_of(q.data));
    if (!r.err) note_changed(q.fl32);
    s->cur = Cursor{};
    return true;
  }
  case 1407: {  // PUTCRES: the conditions of a resource set on their indexes
    Slot *d = data_slot(q.fl32);
    if (!d) {
      r.err = 26;
      return true;
    }
    WriteGate gate;
    if (!enter_write(d->f, gate, r)) return true;
    std::vector<std::pair<int, std::string>> conds;
    Bytes res = q.data;
    r.err = (int16_t)(c_.big && !turn_condition_resource(res, true) ? 597 : parse_condition_resource(res, conds));
    for (auto &c : conds)  // every entry names a kept index, or none is set
      if (!r.err && ((size_t)c.first >= d->f->def.idx.size() || (size_t)c.first >= d->f->temporary_from)) r.err = 597;
    for (size_t i = 0; !r.err && i < conds.size(); i++) {
      r.err = (int16_t)set_condition(*g_store, *d->f, conds[i].first, conds[i].second);
      if (!r.err) note_changed(d->datno + 1 + conds[i].first);
    }
    return true;
  }
  case 4024: case 4025: {  // GETCRES, GETCIDX: the room in the position word
    Slot *d = data_slot(q.fl32);
    if (!d) {
      r.err = 26;
      return true;
    }
    Bytes res = condition_resource(*d->f);
    if (res.size() <= 4 && res[0] == 0) {
      r.err = 408;  // no conditions kept
      return true;
    }
    r.qbsz = (int32_t)res.size();
    if (q.lg == 0) return true;  // the size alone
    if (q.lg < (int32_t)res.size() || q.ol < (int32_t)res.size()) {
      r.err = kTooSmall;
      return true;
    }
    if (c_.big) turn_condition_resource(res, false);
    r.out = std::move(res);
    return true;
  }
  default:
    return false;
  }
}

// Batches; false when the code is none of their calls.
bool Session::batch_call(const Request &q, Reply &r) {
  switch ((uint16_t)q.fn) {
  case 1483: case 1983: {  // BATSET, BATSETX
    Slot *s = slot(q.fl32);
    if (!s) {
      r.err = 26;
      return true;
    }
    BatchIn in;
    in.md = q.md, in.lg = (uint32_t)q.lg, in.data = &q.data, in.room = q.ol;
    if (Slot *d = data_slot(q.fl32)) in.filter = d->filter.get();
    in.big = c_.big;
    std::shared_ptr<DataFile> bf = s->f;
    const bool big = c_.big;
    // Each inserted record is added as ADDREC adds one: its serial number,
    // identity value and insert time stamps, in order.
    in.stamp = [this, bf, big](Bytes &rec) -> int {
      int soff = 0, slen = 0;
      if (serial_field(bf->def, soff, slen) && slen >= 4 && (size_t)(soff + 4) <= rec.size())
        c_.put32(&rec[(size_t)soff], (uint32_t)g_store->next_serial(*bf));
      if (int ie = ext_identity_assign(*bf, rec, big)) return ie;
      autotime_stamp(*g_store, *bf, rec, nullptr, big);
      return 0;
    };
    in.keep = [bf](const Bytes &stored, Bytes &rec) {
      int soff = 0, slen = 0;
      if (serial_field(bf->def, soff, slen) && slen > 0 && (size_t)(soff + slen) <= rec.size() &&
          (size_t)(soff + slen) <= stored.size())
        std::memcpy(&rec[(size_t)soff], &stored[(size_t)soff], (size_t)slen);
    };
    {
      Bytes b;
      Slot *d = data_slot(q.fl32);
      in.huge = d && g_store->get_def(*d->f, kXcreDef, 0, b) && b.size() == 64 && (c_.get32(b.data()) & 64);
    }
    in.marker = (c_.o.attributes & 0x200000) != 0;
    BatchOut o;
    batches_.run(*g_store, txn_, id_, s->f, s->idx, in, o);
    r.err = (int16_t)o.err, r.qblg = o.total, r.qbrv = o.avail, r.qbr3 = o.ret, r.qblg2 = o.flags;
    r.out = std::move(o.out);
    return true;
  }
  case 8467: r.err = (int16_t)batches_.alloc(q.fl32); return true;   // ALCBAT
  case 8468: r.err = (int16_t)batches_.change(q.fl32); return true;  // CHGBAT
  case 8469: batches_.free_all(); return true;                       // FREBAT
  case 8581: batches_.free_one(q.fl32); return true;                 // FREBATN
  default:
    return false;
  }
}

Op op_of(int n) {
  switch (n) {
  case 82: case 69: return Op::Eq;
  case 83: case 70: return Op::Ge;
  case 85: case 72: return Op::Gt;
  case 84: case 71: return Op::Le;
  case 86: case 73: return Op::Lt;
  case 42: case 104: return Op::Next;
  case 43: case 105: return Op::Prev;
  case 44: case 106: return Op::First;
  default: return Op::Last;
  }
}

bool Session::security_call(const Request &q, Reply &r) {
  int fno = q.fl32;
  switch ((uint16_t)q.fn) {
  case 8332: {  // CREDATX8: a data file, a superfile host (mode 0x200) or a member
    Bytes blk;
    size_t used = 0;
    if (!open_block(q.data, 380, c_.user_hash, blk, used)) {
      // a block with a password needs the logon's hash (none without a password step)
      r.err = !q.data.empty() && q.data[0] == 2 && c_.user_hash.empty() ? 454 : 749;
      return true;
    }
    int reclen = c_.get16(&blk[0]), mode = (int16_t)c_.get16(&blk[4]);
    uint32_t perm = c_.get32(&blk[12]);
    std::string group = text_of(Bytes(blk.begin() + 16, blk.begin() + 48));
    std::string word = text_of(Bytes(blk.begin() + 48, blk.begin() + 58));
    std::string name = text_of(Bytes(blk.begin() + 58, blk.begin() + 314));
    const Bytes xcre(blk.begin() + 316, blk.begin() + 380);  // the extended create block as it came
    OPENSSL_cleanse(blk.data(), blk.size());
    Slot *host = nullptr;
    int e = open_check(name, &host);
    std::string hn, mem;
    bool member = split_member(name, hn, mem);
    if (!e && g_security->is_security_name(name)) e = kNoPermission;  // made by the server alone
    if (!e && member && (mode & kSuperHostMode)) e = kNoSuperfile;  // a member is no host
    if (fno < 0) fno = free_run(0, 1);
    if (!e && slots_.count(fno)) e = 46;
    FileDef def;
    if (!e && !plain_def(name, reclen, mode, def)) e = 198;
    std::shared_ptr<DataFile> df;
    int sys = 0;
    if (!e) e = g_store->create(id_, name, "", "", def, df, sys);
    if (e) {
      r.err = (int16_t)e, r.sys = (int16_t)sys;
      return true;
    }
    // Only a salted hash of the file's password is kept (12 and nothing made when it cannot be).
    bool sealed = fileword(df, word, true, r);
    OPENSSL_cleanse(&word[0], word.size());
    if (!sealed) return true;
    repl_.opened(*df, name);  // the name its logged changes carry
    if (member) add_member(*g_store, *host->f, mem);
    if (mode & kSuperHostMode) g_store->put_meta(*df, "name", Bytes(name.begin(), name.end()));
    g_store->put_def(*df, kXcreDef, 0, xcre);
    g_store->put_meta(*df, "sec.owner", Bytes(c_.user.begin(), c_.user.end()));
    for (auto &ch : group) ch = (char)toupper((unsigned char)ch);
    if (!group.empty()) g_store->put_meta(*df, "sec.group", Bytes(group.begin(), group.end()));
    if (perm) {
      std::string t = std::to_string(perm);
      g_store->put_meta(*df, "sec.mask", Bytes(t.begin(), t.end()));
    }
    attach(df, fno, 0, mode, r);
    r.qbr3 = 1;
    return true;
  }
  case 3146: case 11339: {  // GETMNAME (member by mode), GETNAM (7 owner, 8 group)
    if (q.fn == (int16_t)11339 && (q.md == 137 || q.md == 141)) {
      server_info(q, r);  // about the server, for any file number
      return true;
    }
    if (q.fn == (int16_t)11339 && q.md == 129) {
      // the server's directory, for any file number
      std::string dir = data_dir() + "/";
      if ((int32_t)dir.size() + 1 > q.sz) {
        r.err = kTooSmall, r.qbsz = (int32_t)dir.size() + 1;
        return true;
      }
      r.out.assign(dir.begin(), dir.end());
      r.out.push_back(0);
      return true;
    }
    Slot *d = data_slot(fno);
    if (!d) {
      r.err = 26;
      return true;
    }
    std::string out;
    if (q.fn == (int16_t)3146) {
      if (!is_host(*d->f)) {
        r.err = kNoSuperfile;
        return true;
      }
      Bytes hn;
      std::string host = g_store->get_meta(*d->f, "name", hn) ? std::string(hn.begin(), hn.end())
                                                               : d->f->path.substr(d->f->path.rfind('/') + 1);
      r.err = (int16_t)member_name(*g_store, *d->f, host, q.md, out);
    } else if (q.md == VXNAM_OWNER || q.md == VXNAM_GROUP) {
      out = q.md == VXNAM_OWNER ? file_owner(*g_store, *d->f) : file_group(*g_store, *d->f);
    } else if (q.md == 0 || q.md == 7 || q.md == 8) {
      // 0 the data file's path, 7 its extension, 8 the extension of the
      // set's first index file (empty without indexes): from the last "."
      // after the last "/".
      auto ext = [](const std::string &path) {
        size_t slash = path.rfind('/'), dot = path.rfind('.');
        return dot == std::string::npos || (slash != std::string::npos && dot < slash) ? std::string()
                                                                                      : path.substr(dot);
      };
      if (q.md == 0)
        out = d->f->path;
      else if (q.md == 7)
        out = ext(d->f->path);
      else
        out = d->f->markers.empty() ? std::string() : ext(d->f->markers[0]);
    } else if (q.md == 136) {
      // the permission mask in the connection's order (an 8-byte value
      // when the room holds one)
      uint32_t mask = file_mask(*g_store, *d->f);
      unsigned char w[8] = {0};
      size_t n = 4;
      if (q.sz >= 8) {
        uint64_t v = mask;
        for (int i = 0; i < 8; i++) w[i] = (unsigned char)(v >> (c_.big ? 56 - 8 * i : 8 * i));
        n = 8;
      } else {
        c_.put32(w, mask);
      }
      if ((int32_t)n > q.sz) {
        r.err = kTooSmall, r.qbsz = (int32_t)n;
        return true;
      }
      r.out.assign(w, w + n);
      return true;
    } else {
      r.err = 116;
    }
    if (r.err) return true;
    if ((int32_t)out.size() + 1 > q.sz) {
      r.err = kTooSmall, r.qbsz = (int32_t)out.size() + 1;
      return true;
    }
    r.out.assign(out.begin(), out.end());
    r.out.push_back(0);
    return true;
  }
  case 9294: {  // SECURITY
    int m = q.md;
    Bytes msg = q.data;
    if ((m == 1 || m == 13 || m == 17 || m == 24 || m == 27) && !unwrap(q.data, c_.user_hash, msg)) {
      r.err = kNotServed;
      return true;
    }
    if (m >= 13) {
      r.err = (int16_t)g_security->op(m, msg, c_.user, c_.admin);
    } else {
      Slot *d = data_slot(fno);
      if (!d) {
        r.err = 26;
      } else {
        std::string own = file_owner(*g_store, *d->f);
        if (!c_.admin && !own.empty() && own != c_.user) r.err = kNoPermission;
        else r.err = (int16_t)file_security(*g_store, *d->f, m, msg, c_.big);
      }
    }
    OPENSSL_cleanse(msg.data(), msg.size());
    return true;
  }
  default:
    return false;
  }
}

// The data file a peer names (as given, or with the data extension)
// among the open ones; empty when none is open.
static std::string open_data_path(const std::string &name) {
  std::string a, b;
  if (g_store->resolve(name, a) && !g_store->file_users(a).empty()) return a;
  if (g_store->resolve(name + ".dat", b) && !g_store->file_users(b).empty()) return b;
  return a.empty() ? b : a;
}

static std::string data_dir() {
  std::string x;
  if (!g_store->resolve("x", x) || x.size() < 2) return "";
  return x.substr(0, x.size() - 2);
}

bool Session::ext_conn_call(const Request &q, Reply &r) {
  auto text = [&](size_t at) {
    if (at >= q.data.size()) return std::string();
    const void *z = std::memchr(&q.data[at], 0, q.data.size() - at);
    return z ? std::string((const char *)&q.data[at]) : std::string();
  };
  size_t room = q.ol > 0 ? (size_t)q.ol : 0;
  int32_t count = 0;
  switch (q.md) {
  case 9: {  // vxSNAPSHOT: the action in the file number, the request text when the long value is 1
    std::string desc = q.lg == 1 ? text(0) : "";
    r.err = (int16_t)snapshot_answer(*g_store, id_, q.fl32, desc, c_.big, r.out);
    if (r.err) r.out.clear();
    return true;
  }
  case 22: {  // TRANUSR: a data file's user entry; its number in qblg
    Slot *d = data_slot(q.fl32);
    if (!d) {
      r.err = 26;
      return true;
    }
    if (q.sz < 0 || (size_t)q.sz > q.data.size()) {
      r.err = 749;
      return true;
    }
    r.qblg = ++tranusr_[d->datno >= 0 ? d->datno : q.fl32];
    return true;
  }
  case 37: case 78:  // the files a connection (0: this one) holds open
    r.err = (int16_t)open_files_answer(*g_store, data_dir(), (int16_t)q.fl32 ? (int16_t)q.fl32 : id_,
                                       q.md == 78, room, c_.big, r.out, count);
    r.qbsz = count;
    if (r.err && r.err != 153) r.out.clear();
    return true;
  case 38: case 39: {  // a file's users, its record locks
    std::string name = text(0);
    if (name.empty()) {
      r.err = 749;
      return true;
    }
    std::string path = open_data_path(name);
    if (q.md == 38) {
      // the count in the position word, the packed entries' length in the size value
      r.err = (int16_t)file_users_answer(*g_store, path, room, c_.big, r.out, count);
      r.qblg = count;
    } else {
      r.err = (int16_t)file_locks_answer(*g_store, path, room, c_.big, r.out, count);
      r.qbsz = count;
    }
    return true;
  }
  case 40:  // vxLOKDYN: dynamic lock dumping on (1) or off (0); 64 asks for the demotion bit
    if (q.lg == 64) r.qblg = 0x40;
    else if (q.lg != 0 && q.lg != 1) r.err = 749;
    else lokdyn_ = q.lg == 1;
    return true;
  case 58: {  // vxVerifyFile: the request comes wrapped (ext.cpp)
    Bytes plain;
    if (!q.data.empty() && !unwrap(q.data, c_.user_hash, plain)) {
      r.err = 454;
      return true;
    }
    bool exists = false;
    if (plain.size() > 17 && std::memchr(&plain[17], 0, plain.size() - 17)) {
      std::string name((const char *)&plain[17]), path;
      struct stat sb;
      exists = (g_store->resolve(name, path) && stat(path.c_str(), &sb) == 0) ||
               (g_store->resolve(name + ".dat", path) && stat(path.c_str(), &sb) == 0);
    }
    ExtReply er;
    ext_verify_file({id_, q.md, q.fl32, q.lg, q.sz, q.ol, q.hw, c_.big, plain}, exists, er);
    r.err = er.err, r.qblg = er.qblg, r.qbrv = er.qbrv, r.out = std::move(er.out);
    return true;
  }
  case 71: {  // USERINFOX: {version, task, width, room}; the task named back in the high word
    if (q.data.size() < 12) {
      r.err = 749;
      return true;
    }
    int version = c_.get16(&q.data[0]), task = (int16_t)c_.get16(&q.data[2]);
    if (version != 1 && version != 2) {
      r.err = 43;
      return true;
    }
    r.err = (int16_t)user_info_answer(*g_store, task, (int32_t)c_.get32(&q.data[4]), room, c_.big, r.out, count);
    r.qbsz = count;
    r.qblg2 = task ? task : id_;
    return true;
  }
  case 77: {  // GetFileRegions: the data file's one region
    Slot *d = data_slot(q.fl32);
    if (!d) {
      r.err = 26;
      return true;
    }
    r.err = (int16_t)file_regions_answer(d->f->path, room, c_.big, r.out, count);
    r.qbsz = count;
    return true;
  }
  case 69:
    r.err = (int16_t)conn_info_answer(*g_store, q.lg, room, c_.big, r.out, count);
    r.qbsz = count;
    if (r.err && r.err != 153) r.out.clear();
    return true;
  default:
    return false;
  }
}

}  // namespace serving
}  // namespace vexelsrv
