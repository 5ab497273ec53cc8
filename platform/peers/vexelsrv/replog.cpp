// vexel-standin's transaction log and its reader (see replog.h).
#include "replog.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fnmatch.h>
#include <fstream>
#include <sstream>

#include "security.h"
#include "vexel/vxcrt.h"
#include "vexel/vxrplpay.h"
#include "vexel/vxschema.h"

namespace vexelsrv {

ReplLog &repl_log() {
  static ReplLog log;
  return log;
}

void ReplLog::append(std::vector<LogChange> &group) {
  if (group.empty()) return;
  std::lock_guard<std::mutex> lk(mu_);
  int64_t now = (int64_t)time(nullptr);
  for (LogChange &c : group) {
    c.logser = 1, c.logpos = next_off_, c.tstamp = now;
    next_off_ += c.size();
    log_.push_back(c);
  }
  cv_.notify_all();
}

int64_t ReplLog::next_tranno() {
  std::lock_guard<std::mutex> lk(mu_);
  return ++tran_;
}

uint32_t ReplLog::file_id(const std::string &path, const std::string &name) {
  std::lock_guard<std::mutex> lk(mu_);
  auto it = ids_.find(path);
  uint32_t id = it != ids_.end() ? it->second : (uint32_t)ids_.size() + 1;
  ids_[path] = id;
  if (!name.empty()) names_[id] = name;
  return id;
}

std::string ReplLog::file_name(uint32_t id) {
  std::lock_guard<std::mutex> lk(mu_);
  auto it = names_.find(id);
  return it == names_.end() ? std::string() : it->second;
}

std::string ReplLog::name_of_path(const std::string &path) {
  std::lock_guard<std::mutex> lk(mu_);
  auto it = ids_.find(path);
  if (it == ids_.end()) return "";
  auto n = names_.find(it->second);
  return n == names_.end() ? std::string() : n->second;
}

size_t ReplLog::seek_pos(int32_t lognum, uint32_t off) {
  std::lock_guard<std::mutex> lk(mu_);
  if (lognum > 1) return log_.size();
  size_t i = 0;
  while (i < log_.size() && lognum == 1 && log_[i].logpos < off) i++;
  return i;
}

size_t ReplLog::seek_time(int64_t t) {
  std::lock_guard<std::mutex> lk(mu_);
  size_t i = 0;
  while (i < log_.size() && log_[i].tstamp < t) i++;
  return i;
}

size_t ReplLog::seek_tran(int64_t tranno, bool &found) {
  std::lock_guard<std::mutex> lk(mu_);
  for (size_t i = 0; i < log_.size(); i++)
    if (log_[i].tranno == tranno) {
      found = true;
      return i;
    }
  found = false;
  return log_.size();
}

bool ReplLog::get(size_t i, LogChange &out, int ms) {
  std::unique_lock<std::mutex> lk(mu_);
  if (ms < 0) ms = 0;
  if (!cv_.wait_for(lk, std::chrono::milliseconds(ms), [&] { return i < log_.size(); })) return false;
  out = log_[i];
  return true;
}

uint32_t ReplLog::end_offset() {
  std::lock_guard<std::mutex> lk(mu_);
  return next_off_;
}

// ---- one connection ----

void ReplSession::put32(unsigned char *p, uint32_t v) const {
  for (int i = 0; i < 4; i++) p[i] = (unsigned char)(v >> (big_ ? 24 - 8 * i : 8 * i));
}
uint32_t ReplSession::get32(const unsigned char *p) const {
  return big_ ? (uint32_t)p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3]
              : p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24;
}

void ReplSession::logon(const Bytes &b) {
  // the logon block's words come in the connection's order
  if (b.size() >= 4) profile_ = (int16_t)(big_ ? b[2] << 8 | b[3] : b[2] | b[3] << 8);
}

void ReplSession::opened(const DataFile &f, const std::string &name) { repl_log().file_id(f.path, name); }

bool ReplSession::replicated(DataFile &f) {
  Bytes v;
  return store_ && store_->get_def(f, kReplFlagKind, 0, v) && !v.empty() && v[0] == 1;
}

void ReplSession::record(LogChange c) {
  if (in_tran_) {
    pending_.push_back(std::move(c));
    return;
  }
  std::vector<LogChange> one{std::move(c)};
  one[0].tranno = repl_log().next_tranno();
  repl_log().append(one);
}

void ReplSession::note_record(DataFile &f, uint8_t op, const Bytes &oldimg, const Bytes &newimg) {
  if (!replicated(f)) return;
  LogChange c;
  c.opcode = op;
  c.fileid = repl_log().file_id(f.path, "");
  const Bytes &keyed = op == 3 || op == 5 ? newimg : oldimg;
  Bytes key;
  if (!f.def.idx.empty()) {
    // the key value of the first index, as a client gives it to a search
    const IndexDef &x = f.def.idx[0];
    for (auto &s : x.segs)
      for (int i = 0; i < s.len; i++) {
        size_t o = (size_t)s.off + (size_t)i;
        key.push_back(s.off >= 0 && o < keyed.size() ? keyed[o] : 0);
      }
    key.resize((size_t)std::max(x.keylen, 0));
  }
  c.keylen = (int32_t)key.size();
  c.oldrln = (uint32_t)oldimg.size(), c.reclen = (uint32_t)newimg.size();
  c.var = key;
  c.var.insert(c.var.end(), oldimg.begin(), oldimg.end());
  c.var.insert(c.var.end(), newimg.begin(), newimg.end());
  record(std::move(c));
}

void ReplSession::note_delete_set(DataFile &f) {
  if (!replicated(f)) return;
  deleteIfilParams_t p{};
  p.verson = 1;
  snprintf(p.fileName, sizeof p.fileName, "%s", repl_log().name_of_path(f.path).c_str());
  char *buf = nullptr;
  int32_t len = 0;
  if (cptDELIFIL(&p, 0, &buf, &len)) return;
  LogChange c;
  c.opcode = 23;
  c.fileid = repl_log().file_id(f.path, "");
  c.var.assign(buf, buf + len);
  mbfree(buf);
  record(std::move(c));
}

void ReplSession::note_create_set(DataFile &f) {
  if (!replicated(f)) return;
  if (f.def.idx.empty()) return note_create_data(f);
  LogChange c;
  c.opcode = 17;
  c.fileid = repl_log().file_id(f.path, "");
  Bytes &v = c.var;
  v.resize(8);
  put32(&v[0], 2), put32(&v[4], 0);  // version 2, no options (in the packing machine's order)
  if (big_) std::reverse(v.begin(), v.begin() + 4), std::reverse(v.begin() + 4, v.begin() + 8);
  v.insert(v.end(), f.def.packed.begin(), f.def.packed.end());
  size_t t = v.size();
  v.resize(t + 94, 0);  // permission mask, group, password slot, extensions, owner
  std::string dext = ".dat", iext = ".idx";
  size_t dot = f.path.rfind('.'), slash = f.path.rfind('/');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) dext = f.path.substr(dot);
  memcpy(&v[t + 46], dext.data(), std::min<size_t>(dext.size(), 7));
  memcpy(&v[t + 54], iext.data(), iext.size());
  // the set's security, so that the target's copy gets the same
  if (store_) {
    put32(&v[t], file_mask(*store_, f));
    std::string grp = file_group(*store_, f), own = file_owner(*store_, f);
    memcpy(&v[t + 4], grp.data(), std::min<size_t>(grp.size(), 31));
    memcpy(&v[t + 62], own.data(), std::min<size_t>(own.size(), 31));
  }
  record(std::move(c));
}

void ReplSession::note_create_data(DataFile &f) {
  // a data file without indexes (CREDATX8): its record length, mode and
  // security settings, no password
  std::string name = repl_log().name_of_path(f.path), group;
  createDataFileParams_t p{};
  p.verson = 1;
  p.datlen = (UCOUNT)f.def.reclen;
  p.filmod = (COUNT)f.def.filmod;
  if (store_) p.permmask = (LONG)file_mask(*store_, f), group = file_group(*store_, f);
  p.groupid = const_cast<char *>(group.c_str());
  p.fileword = const_cast<char *>("");
  p.filnam = const_cast<char *>(name.c_str());
  char *buf = nullptr;
  int32_t len = 0;
  if (!name.empty() && !cptCREDATX8(&p, 0, &buf, &len)) note_op(id_of(f), 30, buf, len);
}

void ReplLog::keep_min_log(const std::string &inst, int32_t lognum) {
  std::lock_guard<std::mutex> lk(mu_);
  min_logs_[inst] = lognum;
}

int32_t ReplLog::min_log() {
  std::lock_guard<std::mutex> lk(mu_);
  int32_t m = 0;
  for (auto &e : min_logs_)
    if (m == 0 || e.second < m) m = e.second;
  return m;
}

void ReplSession::set_filter(const std::string &text) {
  take_.clear(), drop_.clear();
  std::istringstream in(text);
  std::string w;
  while (in >> w) {
    if (w[0] == '!') {
      if (w.size() > 1) drop_.push_back(w.substr(1));
    } else {
      take_.push_back(w);
    }
  }
}

bool ReplSession::passes(const std::string &name) const {
  bool in = take_.empty();
  for (auto &p : take_) in = in || fnmatch(p.c_str(), name.c_str(), 0) == 0;
  for (auto &p : drop_)
    if (fnmatch(p.c_str(), name.c_str(), 0) == 0) return false;
  return in;
}

bool ReplSession::passes(const LogChange &c) const {
  // transaction marks belong to no file
  return c.fileid == 0 || (take_.empty() && drop_.empty()) || passes(repl_log().file_name(c.fileid));
}

bool ReplSession::next_passing(LogChange &c, int ms) {
  while (repl_log().get(next_, c, ms)) {
    if (passes(c)) return true;
    next_++;
  }
  return false;
}

uint32_t ReplSession::id_of(DataFile &f) { return repl_log().file_id(f.path, ""); }

void ReplSession::note_op(uint32_t id, uint8_t op, char *payload, int32_t len) {
  LogChange c;
  c.opcode = op;
  c.fileid = id;
  c.var.assign(payload, payload + len);
  mbfreel(payload);
  record(std::move(c));
}

void ReplSession::note_delete_data(DataFile &f) {
  if (!replicated(f)) return;
  std::string name = repl_log().name_of_path(f.path);
  deleteDataFileParams_t p{1, 0, 0, const_cast<char *>(name.c_str())};
  char *buf = nullptr;
  int32_t len = 0;
  if (!cptDELFIL(&p, 0, &buf, &len)) note_op(id_of(f), 31, buf, len);
}

void ReplSession::note_resource(DataFile &f, uint8_t op, const Bytes &res) {
  if (!replicated(f)) return;
  resourceParams_t p{1, (LONG)res.size(), (void *)res.data()};
  char *buf = nullptr;
  int32_t len = 0;
  if (!cptRESADD(&p, 0, &buf, &len)) note_op(id_of(f), op, buf, len);
}

// A definition of a request (packed) unpacked for the library's packers.
static IFIL *unpacked(const Bytes &packed) {
  void *b = malloc(packed.size() ? packed.size() : 1);
  if (!b) return nullptr;
  memcpy(b, packed.data(), packed.size());
  VRLEN out = 0;
  IFIL *f = (IFIL *)makifilx(b, nullptr, nullptr, 1, (VRLEN)packed.size(), &out, 2, nullptr, 0, 4, 4);
  if (!f) free(b);
  return f;
}

void ReplSession::note_add_indexes(DataFile &f, const Bytes &packed) {
  if (!replicated(f)) return;
  IFIL *d = unpacked(packed);
  if (!d) return;
  createIsamIndexParams_t p{};
  p.verson = 1;
  p.pifilblk.ptr_ifil = d;  // no create blocks: the target takes its defaults
  char *buf = nullptr;
  int32_t len = 0;
  if (!cptCreateIsamIndex(&p, 0, &buf, &len)) note_op(id_of(f), 19, buf, len);
  free(d);
}

void ReplSession::note_drop_index(DataFile &f, int relkey, const std::string &data_name) {
  if (!replicated(f)) return;
  dropIndexParams_t p{};
  p.verson = 1, p.relkey = relkey;
  snprintf(p.dataFileName, sizeof p.dataFileName, "%s", data_name.c_str());
  char *buf = nullptr;
  int32_t len = 0;
  if (!cptDROPIDX(&p, 0, &buf, &len)) note_op(id_of(f), 24, buf, len);
}

void ReplSession::note_rename(DataFile &f, uint32_t id, const Bytes &packed, const std::string &dext,
                              const std::string &iext) {
  if (!replicated(f)) return;
  IFIL *d = unpacked(packed);
  if (!d) return;
  renameIfilParams_t p{};
  p.verson = 1;
  p.pifilblk.ptr_ifil = d;
  memcpy(p.pifilblk.dataextn, dext.data(), std::min<size_t>(dext.size(), 7));
  memcpy(p.pifilblk.indxextn, iext.data(), std::min<size_t>(iext.size(), 7));
  snprintf(p.fileName, sizeof p.fileName, "%s", repl_log().file_name(id).c_str());
  char *buf = nullptr;
  int32_t len = 0;
  if (!cptRENIFIL(&p, 0, &buf, &len)) note_op(id, 25, buf, len);
  free(d);
}

void ReplSession::note_identity(DataFile &f, int md, int32_t lg, int32_t sz, int32_t hw, const Bytes &in) {
  if (!replicated(f)) return;
  char *buf = nullptr;
  int32_t len = 0, e = 1;
  uint8_t op = 0;
  int64_t v = (int64_t)((uint64_t)(uint32_t)hw << 32 | (uint32_t)lg);
  if (md == 49) {
    addIdFieldParams_t p{1, in.size() >= 4 ? (LONG)get32(in.data()) : 0, v, sz};
    e = cptADDIDFIELD(&p, 0, &buf, &len), op = 26;
  } else if (md == 50) {
    delIdFieldParams_t p{1};
    e = cptDELIDFIELD(&p, 0, &buf, &len), op = 27;
  } else if (md == 52) {
    resetIdFieldParams_t p{1, 0, v};
    e = cptRESETIDFIELD(&p, 0, &buf, &len), op = 28;
  }
  if (!e) note_op(id_of(f), op, buf, len);
}

void ReplSession::note_truncate(DataFile &f, const std::string &name) {
  if (!replicated(f)) return;
  std::string known = repl_log().name_of_path(f.path);
  const std::string &n = known.empty() ? name : known;
  // the plain request: version 1 (little-endian), 14 zero bytes, the name
  // and an empty password (passwords are not logged)
  Bytes p(16, 0);
  p[0] = 1;
  p.insert(p.end(), n.begin(), n.end()), p.push_back(0);
  p.push_back(0);
  LogChange c;
  c.opcode = 15;
  c.fileid = id_of(f);
  c.var = std::move(p);
  record(std::move(c));
}

void ReplSession::note_copy(int conn, const std::string &source, const Bytes &payload) {
  if (!store_) return;
  std::shared_ptr<DataFile> f;
  int sys = 0;
  if (store_->open(conn, source, "", 0x1, f, sys) != kOk) return;  // no set of ours: not logged
  if (replicated(*f)) {
    LogChange c;
    c.opcode = 35;
    c.fileid = id_of(*f);
    c.var = payload;
    record(std::move(c));
  }
  store_->close(conn, f);
}

void ReplSession::commit() {
  in_tran_ = false;
  if (pending_.empty()) return;
  int64_t t = repl_log().next_tranno();
  std::vector<LogChange> g;
  LogChange b;
  b.opcode = 0;
  g.push_back(b);
  for (LogChange &c : pending_) g.push_back(std::move(c));
  LogChange e;
  e.opcode = 1;
  g.push_back(e);
  for (LogChange &c : g) c.tranno = t;
  pending_.clear();
  repl_log().append(g);
}

// Entry: [length] variable part, the 52-byte header, the next position.
void ReplSession::put_entry(Bytes &out, const LogChange &c, bool with_length) const {
  size_t at = out.size();
  out.resize(at + (with_length ? 4 : 0) + c.var.size() + 60);
  unsigned char *p = &out[at];
  if (with_length) put32(p, (uint32_t)c.var.size()), p += 4;
  if (!c.var.empty()) memcpy(p, c.var.data(), c.var.size());
  unsigned char *h = p + c.var.size();
  auto put64 = [&](unsigned char *q, int64_t v) {
    put32(q + (big_ ? 0 : 4), (uint32_t)((uint64_t)v >> 32));
    put32(q + (big_ ? 4 : 0), (uint32_t)v);
  };
  put64(h, c.tranno);
  put64(h + 8, c.tstamp);
  put32(h + 16, (uint32_t)c.logser), put32(h + 20, c.logpos), put32(h + 24, c.fileid);
  put32(h + 28, c.oldrln), put32(h + 32, c.reclen), put32(h + 36, (uint32_t)c.var.size());
  put32(h + 40, (uint32_t)c.oldkln), put32(h + 44, (uint32_t)c.keylen);
  h[48] = c.opcode, h[49] = c.flags, h[50] = c.keyno, h[51] = c.flags2;
  put32(h + 52, 1), put32(h + 56, c.logpos + c.size());
}

bool ReplSession::xcall(int16_t md, int32_t fl32, int32_t lg, int32_t sz, int32_t lg2, const Bytes &in,
                        int16_t &err, int32_t &qblg, int32_t &qblg2, int32_t &qbsz, Bytes &out) {
  ReplLog &log = repl_log();
  auto position = [&](size_t idx) {
    LogChange c;
    uint32_t off = log.get(idx, c, 0) ? c.logpos : log.end_offset();
    out.resize(8);
    put32(&out[0], 1), put32(&out[4], off);
  };
  switch (md) {
  case 23:  // by log position: log number in the high word, offset in the long value
    if (log.min_log() > 0 && lg2 < log.min_log()) {
      err = 101;  // an agent said it needs nothing before its minimum log
      return true;
    }
    next_ = log.seek_pos(lg2, (uint32_t)lg);
    position(next_);
    return true;
  case 24: {  // by time: the time stamp as text, seconds since 1970
    std::string t((const char *)in.data(), strnlen((const char *)in.data(), in.size()));
    next_ = log.seek_time(std::strtoll(t.c_str(), nullptr, 10));
    position(next_);
    return true;
  }
  case 79: case 86: {  // by transaction: high word and long value
    bool found = false;
    size_t i = log.seek_tran((int64_t)((uint64_t)(uint32_t)lg2 << 32 | (uint32_t)lg), found);
    if (!found) {
      err = 101;
      return true;
    }
    if (md == 79) next_ = i;
    position(i);
    if (md == 86) {
      out.resize(16);
      put32(&out[8], 1), put32(&out[12], log.end_offset());
    }
    return true;
  }
  case 25: {  // the name of a file id
    std::string n = log.file_name((uint32_t)lg);
    if (n.empty()) {
      err = 101;
      return true;
    }
    out.assign(n.begin(), n.end());
    out.push_back(0);
    return true;
  }
  case 26: {  // the next change, or with profile 0x800 a batch
    bool batch = (profile_ & 0x0800) != 0;
    LogChange c;
    if (!next_passing(c, lg)) {
      err = 156;  // nothing within the time-out: where the reader stands
      qblg2 = 1, qbsz = (int32_t)log.end_offset();
      return true;
    }
    if (!batch) {
      if ((int32_t)(c.var.size() + 60) > sz) {
        err = 620, qbsz = (int32_t)(c.var.size() + 60);
        return true;
      }
      put_entry(out, c, false);
      next_++;
      return true;
    }
    if ((int64_t)c.size() + 4 > sz) {
      err = 620, qbsz = (int32_t)c.size() + 4;
      return true;
    }
    out.resize(4);
    uint32_t n = 0;
    while ((int64_t)out.size() + c.size() <= sz) {
      put_entry(out, c, true);
      n++, next_++;
      if (!next_passing(c, 0)) break;
    }
    put32(&out[0], n);
    qblg = 0;
    return true;
  }
  case 27: {  // minimum log: mode 8 (the instance's name) and 32 (name, agent and replica)
    std::string t((const char *)in.data(), strnlen((const char *)in.data(), in.size()));
    if (lg == 32) {
      // INST_NAME=x|AGENT_SVN=y|REPLICA_SVN=z
      size_t bar = t.find('|');
      if (t.compare(0, 10, "INST_NAME=") != 0 || bar == std::string::npos ||
          t.find("|AGENT_SVN=") == std::string::npos || t.find("|REPLICA_SVN=") == std::string::npos) {
        err = 749;
        return true;
      }
      log.keep_min_log(t.substr(10, bar - 10), fl32);
    } else if (lg == 8) {
      log.keep_min_log(t, fl32);
    }
    return true;  // the other modes are taken and kept nowhere
  }
  case 62: {  // the file filter: a file inside the data directory, else the text sent is the filter
    std::string t((const char *)in.data(), strnlen((const char *)in.data(), in.size())), path, text = t;
    if (store_ && store_->resolve(t, path)) {
      std::ifstream f(path);
      if (f) {
        std::stringstream b;
        b << f.rdbuf();
        text = b.str();
      }
    }
    set_filter(text);
    return true;
  }
  case 65: {  // the file list checked: the names ("|" between them) that pass the filter
    std::string t((const char *)in.data(), strnlen((const char *)in.data(), in.size())), kept;
    size_t at = 0;
    while (at <= t.size()) {
      size_t bar = t.find('|', at);
      std::string n = t.substr(at, bar == std::string::npos ? std::string::npos : bar - at);
      if (!n.empty() && passes(n)) kept += (kept.empty() ? "" : "|") + n;
      if (bar == std::string::npos) break;
      at = bar + 1;
    }
    out.assign(kept.begin(), kept.end());
    out.push_back(0);
    return true;
  }
  case 81: {  // raw log bytes from the position in the request: the entries as batches hold them
    if (in.size() < 20) {
      err = 749;
      return true;
    }
    size_t i = log.seek_pos((int32_t)get32(&in[4]), get32(&in[8]));
    LogChange c;
    while (log.get(i, c, 0) && (int64_t)out.size() + c.size() <= sz) put_entry(out, c, true), i++;
    qblg2 = log.get(i, c, 0) ? 0 : 1;
    return true;
  }
  case 83:  // transaction-state keys: none kept here
    out.resize(12);
    if (in.size() >= 12) memcpy(&out[0], &in[4], 8);
    put32(&out[8], 0);
    return true;
  case 98:  // connection attribute (the lock wait time-out, 35, is the session's)
    return true;
  case 38:  // the users of a file: none listed
    qblg = 0;
    return true;
  default:
    (void)fl32;
    return false;
  }
}

}  // namespace vexelsrv
