// vexel-standin: full-text index definitions kept as record-update
// callbacks of their data file (meta row "rucb"), as the client reads
// them back at every open.
#include "fulltext.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <set>
#include <ctime>

#include "filter.h"
#include "store.h"
#include "vexel/vxcvt.h"
#include "vexel/vxschema.h"

namespace vexelsrv {
namespace {

using Bytes = std::vector<unsigned char>;

// The callers check the bounds first. With big false the bytes 01 02 00 00 read as 1 + 2*256 =
// 513; with big true the same bytes read as 0x01020000.
uint32_t get32(const unsigned char *p, bool big) {
  return big ? (uint32_t)p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3]
             : p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24;
}
uint16_t get16(const unsigned char *p, bool big) {
  return (uint16_t)(big ? p[0] << 8 | p[1] : p[0] | p[1] << 8);
}
void put32(Bytes &b, uint32_t v, bool big) {
  for (int i = 0; i < 4; i++) b.push_back((unsigned char)(v >> (big ? 24 - 8 * i : 8 * i)));
}
void put16(Bytes &b, uint16_t v, bool big) {
  b.push_back((unsigned char)(big ? v >> 8 : v));
  b.push_back((unsigned char)(big ? v : v >> 8));
}

// One kept callback. Stored as: call time (4 bytes, least significant
// first), then the name, library and parameter texts with their zeros.
struct Callback {
  int32_t calltm = 0;
  std::string name, dll, params;
};

// Reads the text at offset at and moves at past its zero. In "ab\0c\0" offset 0 gives "ab" and
// leaves at on 3. When no zero follows, at and out stay as they were, so a cut-off text is told
// apart from an empty one.
bool text_at(const Bytes &d, size_t &at, std::string &out) {
  if (at > d.size()) return false;
  const void *z = std::memchr(d.data() + at, 0, d.size() - at);
  if (!z) return false;
  size_t n = (const unsigned char *)z - (d.data() + at);
  out.assign((const char *)d.data() + at, n);
  at += n + 1;
  return true;
}

// While tx_owner is set, or when there is no separate view, reading goes through f.db, the
// connection store() writes to, so changes made there and not yet committed are seen.
sqlite3 *reader(DataFile &f) { return f.tx_owner >= 0 || !f.view ? f.db : f.view; }

// A missing row gives an empty list, and an entry cut off in the middle ends the list with the
// entries before it. Takes no lock; fts_search holds f.mu around its call.
std::vector<Callback> load(DataFile &f) {
  std::vector<Callback> out;
  Bytes b;
  bool cached = false;
  sqlite3_stmt *s = stmt_take(reader(f), "SELECT v FROM meta WHERE k='rucb'", cached);
  if (s && sqlite3_step(s) == SQLITE_ROW) {
    const auto *p = (const unsigned char *)sqlite3_column_blob(s, 0);
    // The blob is copied here because SQLite's pointer to it ends with the statement's next step,
    // reset or finalize.
    b.assign(p, p + sqlite3_column_bytes(s, 0));
  }
  stmt_give(s, cached);
  size_t at = 0;
  while (at + 4 <= b.size()) {
    Callback c;
    // The stored byte order is fixed, least significant first, whatever order the client uses;
    // store() writes it the same way.
    c.calltm = (int32_t)get32(&b[at], false);
    at += 4;
    if (!text_at(b, at, c.name) || !text_at(b, at, c.dll) || !text_at(b, at, c.params)) break;
    out.push_back(std::move(c));
  }
  return out;
}

// Writes the whole list as one value, so a change is made by load, edit and store. An empty list
// deletes the row, which load() then reads as no callbacks.
void store(DataFile &f, const std::vector<Callback> &cbs) {
  Bytes b;
  for (const Callback &c : cbs) {
    put32(b, (uint32_t)c.calltm, false);
    // size() + 1 takes the text's closing zero along, which text_at needs to find the end. An
    // empty library name is thus stored as a single zero byte.
    for (const std::string *t : {&c.name, &c.dll, &c.params}) b.insert(b.end(), t->c_str(), t->c_str() + t->size() + 1);
  }
  sqlite3_stmt *s = nullptr;
  const char *sql = cbs.empty() ? "DELETE FROM meta WHERE k='rucb'" : "INSERT OR REPLACE INTO meta(k,v) VALUES('rucb',?)";
  if (sqlite3_prepare_v2(f.db, sql, -1, &s, nullptr) == SQLITE_OK) {
    if (!cbs.empty()) sqlite3_bind_blob(s, 1, b.data(), (int)b.size(), SQLITE_TRANSIENT);
    sqlite3_step(s);
  }
  sqlite3_finalize(s);
}

// The data file's name without directory and extension.
std::string base_name(const std::string &path) {
  // "/d/cust.dat" gives "cust". Just the last dot counts, so "a.b.dat" gives "a.b".
  size_t slash = path.find_last_of('/');
  std::string n = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = n.find_last_of('.');
  return dot == std::string::npos ? n : n.substr(0, dot);
}

// The index name an index text carries: version 1 its last part, later
// versions the resource name after the optional superfile kind.
std::string index_name(const std::string &params, const std::string &datname) {
  size_t bar = params.find('|');
  if (bar == std::string::npos || bar == 0) return "";
  int version = std::atoi(params.substr(0, bar).c_str());
  // The text must end in "|", and the search for the bar before it starts one character earlier.
  // In "1|a|!idx|" (9 characters) that bar is at 3, so 9 - 2 - 3 = 4 characters from 4 on give
  // "!idx", and the mark is taken off: "idx".
  if (version == 1) {
    if (params.size() < 2 || params.back() != '|') return "";
    size_t prev = params.find_last_of('|', params.size() - 2);
    std::string n = params.substr(prev + 1, params.size() - 2 - prev);
    if (!n.empty() && (n[0] == '?' || n[0] == '!' || n[0] == '*')) n.erase(0, 1);
    return n;
  }
  size_t end = params.find('|', bar + 1);
  if (end == std::string::npos) return "";
  std::string n = params.substr(bar + 1, end - bar - 1);
  if (!n.empty() && (n[0] == '!' || n[0] == '*' || n[0] == '+')) n.erase(0, 1);
  // The superfile kind has been removed by now, so "4|!?_t|" in a file named cust becomes "?_t"
  // and then "cust_t".
  if (version == 4 && !n.empty() && n[0] == '?') n = datname + n.substr(1);
  return n;
}

// An array, not a pointer, so that sizeof works on it: sizeof kFts - 1 is the prefix length 5
// without the closing zero.
const char kFts[] = "$FTS$";

}  // namespace

// Walks the request front to back: head, fixed numbers, texts, then the tail of 63/6 or 63/7. out
// is filled along the way, so after a nonzero return it may be half filled and must not be used.
int ctl_parse(int16_t sub, const Bytes &d, bool big, CtlRequest &out) {
  if (d.size() < 8) return 749;
  if (get16(&d[0], big) != 1) return 43;
  // the head's version travels converted; the operation too for 63, as
  // the client (least significant byte first) holds it for 61
  out.op = (int16_t)get16(&d[2], sub == 63 && big);
  size_t at = 8, texts = 0, fixed = 0;
  // fixed is the number of bytes of numbers after the head, texts the count of zero-ended texts
  // after those. For 63/1 the shortest request that passes is 8 + 24 + 1 = 33 bytes.
  if (sub == 63 && out.op == 1) fixed = 24, texts = 1;
  else if (sub == 63 && out.op == 5) fixed = 16, texts = 3;
  else if (sub == 63 && out.op == 6) fixed = 8, texts = 2;
  else if (sub == 63 && out.op == 7) fixed = 4, texts = 3;
  else if (sub == 61 && out.op == 4) fixed = 12, texts = 1;
  else if (sub == 61 && out.op == 5) fixed = 8, texts = 3;
  else return 454;  // not served here, as before
  // This one check covers the reads through r below: the furthest, mode at r + 20, ends at byte
  // 24, which is the fixed size of 63/1. A new field needs fixed raised with it.
  if (d.size() < at + fixed) return 749;
  const unsigned char *r = &d[at];
  if (sub == 61) {
    out.datno = (int32_t)get32(r + 4, big);
  } else if (out.op == 6) {
    out.datno = (int32_t)get32(r + 4, big);
  } else if (out.op == 7) {
    out.count = (int16_t)get16(r + 2, big);
    if (out.count < 0) return 749;
  } else {
    // 63/1 carries a call time at offset 12 that 63/5 lacks, so the options stand at 16 in the
    // first and at 12 in the second.
    out.datno = (int32_t)get32(r + 8, big);
    out.calltm = out.op == 1 ? (int32_t)get32(r + 12, big) : 0;
    out.opts = (int32_t)get32(r + (out.op == 1 ? 16 : 12), big);
    out.mode = out.op == 1 ? (int32_t)get32(r + 20, big) : 0;
  }
  at += fixed;
  for (size_t i = 0; i < texts; i++) {
    std::string t;
    if (!text_at(d, at, t)) return 749;
    out.texts.push_back(std::move(t));
  }
  if (sub == 63 && out.op == 6) {
    if (d.size() < at + 4) return 749;
    // The room stands wherever the two texts end, so its offset varies and need not be a multiple
    // of four; get32 reads byte by byte and does not mind.
    out.room = (int32_t)get32(&d[at], big);
  } else if (sub == 63 && out.op == 7) {
    // the names' total length, then the old names and the new ones, all
    // inside that length
    if (d.size() < at + 4) return 749;
    uint32_t total = get32(&d[at], big);
    at += 4;
    // Compared with what is left instead of adding total to at, so a huge total cannot wrap
    // around. at is within d here because of the check above.
    if (total > d.size() - at) return 749;
    // The names are cut out into their own buffer so that text_at cannot find a closing zero
    // beyond the announced length.
    Bytes names(d.begin() + (long)at, d.begin() + (long)(at + total));
    size_t k = 0;
    // count old names come first, then count new ones, appended behind the three texts already
    // read. fts_rename relies on this order. For count 1 and "a\0b\0" total must be exactly 4, as
    // leftover bytes are refused below.
    for (int32_t i = 0; i < 2 * out.count; i++) {
      std::string t;
      if (!text_at(names, k, t)) return 749;
      out.texts.push_back(std::move(t));
    }
    if (k != names.size()) return 749;
  }
  return 0;
}

int fts_create(DataFile &f, const CtlRequest &q) {
  if (q.texts.empty()) return 749;
  std::string name = index_name(q.texts[0], base_name(f.path));
  if (name.empty()) return 749;
  std::vector<Callback> cbs = load(f);
  for (const Callback &c : cbs)
    if (c.name == kFts + name) return 2;
  // Appended at the end, because fts_search picks an index by its place among the stored
  // callbacks: the numbers of the earlier indexes stay as they are.
  cbs.push_back({q.calltm, kFts + name, "", q.texts[0]});
  store(f, cbs);
  return 0;
}

int fts_delete(DataFile &f, const std::string &idxnam) {
  std::vector<Callback> cbs = load(f), kept;
  for (Callback &c : cbs) {
    // Callbacks without the prefix are kept even when idxnam is empty. Removing an index moves the
    // ones after it down one number for fts_search.
    bool fts = c.name.compare(0, sizeof kFts - 1, kFts) == 0;
    if (!(fts && (idxnam.empty() || c.name == kFts + idxnam))) kept.push_back(std::move(c));
  }
  // The count of cbs still holds although its elements were moved from. With nothing removed the
  // row is not written again.
  if (kept.size() == cbs.size()) return 408;
  store(f, kept);
  return 0;
}

// The renames are made on the loaded list and stored once at the end, so an error at a later pair
// leaves the file as it was. The pairs apply in order, and a later one looks its name up among
// those already changed.
int fts_rename(DataFile &f, const CtlRequest &q) {
  if (q.texts.size() != 3 + 2 * (size_t)q.count) return 749;
  std::vector<Callback> cbs = load(f);
  for (int32_t i = 0; i < q.count; i++) {
    // With count 2, texts 3 and 4 are the old names and 5 and 6 the new ones; pair 0 is 3 with 5.
    const std::string &from = q.texts[3 + (size_t)i], &to = q.texts[3 + (size_t)(q.count + i)];
    // "|" separates the parts of the index text, so a new name holding one would shift the parts
    // after it.
    if (to.empty() || to.find('|') != std::string::npos) return 749;
    Callback *hit = nullptr;
    for (Callback &c : cbs)
      if (c.name == kFts + from) hit = &c;
    if (!hit) return 408;
    // The resource name: after "NNNN|" and an optional superfile kind.
    size_t bar = hit->params.find('|');
    size_t end = bar == std::string::npos ? bar : hit->params.find('|', bar + 1);
    if (end == std::string::npos) return 749;
    size_t at = bar + 1;
    if (at < end && (hit->params[at] == '!' || hit->params[at] == '*' || hit->params[at] == '+')) at++;
    // The kind mark before the name stays: "4|!old|rest" renamed to new becomes "4|!new|rest".
    // Text and callback name change together, since fts_create derives the second from the first.
    hit->params.replace(at, end - at, to);
    hit->name = kFts + to;
  }
  store(f, cbs);
  return 0;
}

namespace {
// A field up to the next "|" from at (at moves past the "|").
bool field(const std::string &s, size_t &at, std::string &out) {
  size_t bar = s.find('|', at);
  if (bar == std::string::npos) return false;
  out = s.substr(at, bar - at);
  at = bar + 1;
  return true;
}
// A part of 4 hex digits of length, ",", the text; or empty.
bool counted(const std::string &s, size_t &at) {
  // The length lets the text itself hold bars: in "0003,a|b|" it covers "a|b" and the bar after
  // that closes the part. A bar standing right at the start is an empty part.
  if (at < s.size() && s[at] == '|') return ++at, true;
  if (at + 5 > s.size() || s[at + 4] != ',') return false;
  char *e = nullptr;
  unsigned long n = std::strtoul(s.substr(at, 4).c_str(), &e, 16);
  if (!e || *e) return false;
  at += 5;
  if (n > s.size() - at) return false;
  at += n;
  return at < s.size() && s[at++] == '|';
}
}  // namespace

// Steps through the parts in order and keeps where the dictionary part starts. On false, path and
// name may already be set, so they count just after true.
bool fts_dictionary(const std::string &params, std::string &text, std::string &path, std::string &name) {
  size_t at = 0;
  std::string v, skip;
  if (!field(params, at, v) || std::atoi(v.c_str()) < 3) return false;
  if (!field(params, at, skip) || !field(params, at, skip)) return false;  // resource name, options
  size_t start = at;
  std::string dv;
  if (!field(params, at, dv) || !field(params, at, skip)) return false;  // version, token size and tokenizer
  // Version 2 dictionaries carry the next two parts with a length in front, others as plain fields
  // ended by a bar. Reading one form as the other would lose the place for path and name.
  bool two = std::atoi(dv.c_str()) == 2;
  for (int i = 0; i < 2; i++)
    if (two ? !counted(params, at) : !field(params, at, skip)) return false;
  if (!field(params, at, path) || !field(params, at, name)) return false;
  std::string len;
  if (!field(params, at, len)) return false;
  char *e = nullptr;
  // The last length must be exactly 8 hex digits and fit in what is left. With start 10, at 40 and
  // a length of 0000000A, text becomes the 40 characters from 10 up to 50.
  unsigned long n = std::strtoul(len.c_str(), &e, 16);
  if (len.size() != 8 || !e || *e || n > params.size() - at) return false;
  text = params.substr(start, at + n - start);
  return true;
}

void rucb_list(DataFile &f, bool big, int32_t room, ExtReply &r) {
  std::vector<Callback> cbs = load(f);
  if (cbs.empty()) {
    r.err = 408;
    return;
  }
  constexpr size_t kRec = 56;
  Bytes out;
  for (const Callback &c : cbs) {
    put16(out, 1, big), put16(out, 0, big);
    put32(out, 0, big);  // the data file's number: the connection's own, not known here
    put32(out, (uint32_t)c.calltm, big);
    put32(out, 0, big);  // no function names
    // The numbers above take 2 + 2 + 4 + 4 + 4 = 16 bytes; zeros fill the record up to its 56. The
    // records stand together at the front, and the text blocks follow in the same order.
    out.resize(out.size() + kRec - 16, 0);
  }
  std::string dat = base_name(f.path);
  for (const Callback &c : cbs) {
    Bytes texts;
    for (const std::string *t : {(const std::string *)&dat, &c.name, &c.dll, &c.params}) texts.insert(texts.end(), t->c_str(), t->c_str() + t->size() + 1);
    // The length counts the four closing zeros but not itself. For "cust", "$FTS$i", "" and "p" it
    // is 5 + 7 + 1 + 2 = 15.
    put32(out, (uint32_t)texts.size(), big);
    out.insert(out.end(), texts.begin(), texts.end());
  }
  // Compared as signed 64-bit numbers, so a negative room counts as too small and does not turn
  // into a huge one. qbsz then holds bytes, while on success it holds the number of callbacks.
  if ((int64_t)out.size() > room) {
    r.qblg = 153, r.qbsz = (int32_t)out.size();
    return;
  }
  r.qblg = 0, r.qbsz = (int32_t)cbs.size();
  r.out = std::move(out);
}

namespace {

// The background-load resource (type 0, number 19, "PX!BGLD"): a 24-byte
// head (type, number, name, version 1, count), then 120-byte entries
// (times, offset, counts in 8 bytes; status, error, percent, pad; the
// callback's and the load's names in 32 bytes each).
constexpr size_t kBgHead = 24, kBgEntry = 120;

void put64(unsigned char *p, int64_t v, bool big) {
  for (int i = 0; i < 8; i++) p[i] = (unsigned char)((uint64_t)v >> (big ? 56 - 8 * i : 8 * i));
}
// Overwrites four bytes in a buffer that already has its size, where put32 appends.
void put32at(unsigned char *p, uint32_t v, bool big) {
  for (int i = 0; i < 4; i++) p[i] = (unsigned char)(v >> (big ? 24 - 8 * i : 8 * i));
}

}  // namespace

int rucb_queue(DataFile &f, const CtlRequest &q, bool big) {
  if (q.texts.size() < 3 || q.texts[1].empty() || q.texts[2].empty()) return 749;
  Bytes res;
  {
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(reader(f), "SELECT data FROM res WHERE type=0 AND num=19", -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW) {
      const auto *p = (const unsigned char *)sqlite3_column_blob(s, 0);
      res.assign(p, p + sqlite3_column_bytes(s, 0));
    }
    sqlite3_finalize(s);
  }
  // a kept resource that does not hold what its count says starts afresh
  size_t n = res.size() >= kBgHead ? get32(&res[20], big) : 0;
  // Dividing keeps a wild count from overflowing a multiplication. A resource of 264 bytes has
  // room for (264 - 24) / 120 = 2 entries, so a count of 3 is refused.
  if (res.size() < kBgHead || n > (res.size() - kBgHead) / kBgEntry) {
    res.assign(kBgHead, 0);
    put32at(&res[0], 0, big), put32at(&res[4], 19, big);
    std::memcpy(&res[8], "PX!BGLD", 8);
    put32at(&res[16], 1, big);
    n = 0;
  }
  // Bytes behind the last counted entry are cut off, so that an entry appended below lands exactly
  // at number n.
  res.resize(kBgHead + n * kBgEntry);
  // 31 characters in a 32-byte field leave at least one zero from the memset below, which strnlen
  // finds on the next call.
  std::string cb = q.texts[1].substr(0, 31), ld = q.texts[2].substr(0, 31);
  size_t at = res.size();
  for (size_t i = 0; i < n; i++) {
    // Offset 88 is the load's name. Entries are matched by it alone, so queueing a load of the
    // same name again overwrites its entry, callback name included, and the count stays.
    const char *id = (const char *)&res[kBgHead + i * kBgEntry + 88];
    if (strnlen(id, 32) == ld.size() && std::memcmp(id, ld.data(), ld.size()) == 0) at = kBgHead + i * kBgEntry;
  }
  if (at == res.size()) {
    res.resize(res.size() + kBgEntry, 0);
    put32at(&res[20], (uint32_t)(n + 1), big);
  }
  // Taken after the resize above, which may have moved the bytes.
  unsigned char *e = &res[at];
  std::memset(e, 0, kBgEntry);
  int64_t now = (int64_t)std::time(nullptr);
  // the store holds no words to load: a queued load has succeeded at once
  put64(e, now, big), put64(e + 8, now, big);
  // Offset 40 is the status and 48 the percentage; the error between them at 44 keeps the zero of
  // the memset.
  put32at(e + 40, 2, big), put32at(e + 48, 100, big);
  std::memcpy(e + 56, cb.data(), cb.size());
  std::memcpy(e + 88, ld.data(), ld.size());
  sqlite3_stmt *s = nullptr;
  int rc = sqlite3_prepare_v2(f.db, "INSERT OR REPLACE INTO res(type,num,name,data) VALUES(0,19,'PX!BGLD',?)", -1, &s, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_bind_blob(s, 1, res.data(), (int)res.size(), SQLITE_TRANSIENT);
    rc = sqlite3_step(s) == SQLITE_DONE ? SQLITE_OK : SQLITE_ERROR;
  }
  sqlite3_finalize(s);
  return rc == SQLITE_OK ? 0 : 749;
}

namespace {

// The field names of an index text: after the dictionary, a three-digit
// count and ";name,mode" per field, closed by "|".
std::vector<std::string> index_fields(const std::string &params) {
  std::vector<std::string> out;
  // Tries the spot after each bar and takes the first that reads as a complete field list. In
  // "|002;a,0000;b,0000|" the count is 2, "a" ends at its comma, and comma + 5 lands on the next
  // ";".
  for (size_t bar = params.find('|'); bar != std::string::npos; bar = params.find('|', bar + 1)) {
    size_t at = bar + 1;
    if (at + 4 > params.size() || !std::isdigit((unsigned char)params[at]) ||
        !std::isdigit((unsigned char)params[at + 1]) || !std::isdigit((unsigned char)params[at + 2]) ||
        params[at + 3] != ';')
      continue;
    const int n = std::atoi(params.substr(at, 3).c_str());
    at += 3;
    std::vector<std::string> names;
    for (int i = 0; i < n && at < params.size() && params[at] == ';'; i++) {
      size_t comma = params.find(',', at + 1);
      if (comma == std::string::npos) break;
      names.push_back(params.substr(at + 1, comma - at - 1));
      at = comma + 5;  // ",XXXX"
    }
    // Fewer names than the count, or no closing bar, means the digits were something else, and the
    // scan goes on from the next bar. An empty result tells the caller that no list was found.
    if ((int)names.size() == n && at < params.size() && params[at] == '|') return names;
  }
  return out;
}

void words_of(const unsigned char *p, size_t n, std::set<std::string> &out) {
  std::string w;
  // Runs one step past the end so that a word touching the end is added too. "Red-car 2" gives
  // "2", "car" and "red"; repeated words fall together in the set.
  for (size_t i = 0; i <= n; i++) {
    unsigned char c = i < n ? p[i] : 0;
    if (i < n && std::isalnum(c)) {
      w += (char)std::tolower(c);
    } else {
      if (!w.empty()) out.insert(w);
      w.clear();
      if (i < n && !c) break;  // a zero ends the text
    }
  }
}

}  // namespace

int fts_search(DataFile &f, int32_t ftsno, const std::string &query, std::vector<int64_t> &hits,
               int32_t &errtype, int32_t &errpos) {
  errtype = errpos = 0;
  std::set<std::string> want;
  for (size_t i = 0; i < query.size(); i++) {
    unsigned char c = (unsigned char)query[i];
    // Just the space separates words here, so a tab or a sign is refused: "red+car" gives errpos
    // 3.
    if (!std::isalnum(c) && c != ' ') {
      errtype = 1, errpos = (int32_t)i;
      return 597;
    }
  }
  words_of((const unsigned char *)query.data(), query.size(), want);
  if (want.empty()) {
    errtype = 1;
    return 597;
  }
  std::vector<std::string> fields;
  {
    // The lock ends with this block, before file_schema is called: filter.h keeps a separate
    // file_map_held for callers that already hold it. k counts just the callbacks with the prefix,
    // and a ftsno that matches none leaves fields empty.
    std::lock_guard<std::mutex> lk(f.mu);
    int k = 0;
    for (const Callback &c : load(f))
      if (c.name.compare(0, sizeof kFts - 1, kFts) == 0 && k++ == ftsno) fields = index_fields(c.params);
  }
  if (fields.empty()) return 408;
  Bytes schema, names;
  if (!file_schema(f, schema, names)) return 596;
  // Field numbers by name: each name is its entry's length (one byte,
  // counting itself and the zero), the name and a zero, in field order.
  std::vector<int32_t> numbers;
  for (const std::string &want_name : fields) {
    int32_t no = 0, found = -1;
    // "qty" is stored as 05 q t y 00. A length below 2 ends the walk, as len - 2 would wrap and a
    // length of 0 would never move at.
    for (size_t at = 0; at < names.size() && names[at] >= 2 && found < 0; no++) {
      const size_t len = names[at];
      if (at + len > names.size()) break;
      if (std::string((const char *)&names[at + 1], len - 2) == want_name && names[at + len - 1] == 0) found = no;
      at += len;
    }
    if (found < 0) return 408;
    numbers.push_back(found);
  }
  // mp points into schema, which must stay alive and unchanged until the scan is over.
  const auto *mp = reinterpret_cast<const ConvMap *>(schema.data());
  std::lock_guard<std::mutex> lk(f.mu);
  sqlite3_stmt *s = nullptr;
  if (sqlite3_prepare_v2(read_db(f), "SELECT pos,data FROM rec ORDER BY pos", -1, &s, nullptr) != SQLITE_OK)
    return 36;
  while (sqlite3_step(s) == SQLITE_ROW) {
    const auto *d = (const unsigned char *)sqlite3_column_blob(s, 1);
    Bytes rec(d, d + sqlite3_column_bytes(s, 1));
    std::set<std::string> have;
    for (int32_t no : numbers) {
      int32_t ln = 0, var = 0, kind = 0;
      unsigned char *fa = vxfldadr(rec.data(), mp, &ln, &var, (int32_t)rec.size(), f.def.reclen, no, &kind);
      if (!fa || fa < rec.data() || fa >= rec.data() + rec.size()) continue;
      // The length is held between 0 and the end of the record: a field at 90 with length 20 in a
      // 100-byte record is read for 10 bytes.
      size_t n = std::min((size_t)std::max(ln, 0), (size_t)(rec.data() + rec.size() - fa));
      // The words of the index's fields go into one set, so a query "red car" also finds a record
      // with "red" in one field and "car" in another.
      words_of(fa, n, have);
    }
    bool all = true;
    for (const std::string &w : want) all = all && have.count(w);
    if (all) hits.push_back(sqlite3_column_int64(s, 0));
  }
  sqlite3_finalize(s);
  return 0;
}

}  // namespace vexelsrv
