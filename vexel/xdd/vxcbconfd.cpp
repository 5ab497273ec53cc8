// The dump of an effective configuration as XML text: the global options,
// each instance with what differs from the global level, and each of its
// rules with what differs from the instance.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "internal/vxlocal.h"
#include "vexel/vxcbconf.h"

namespace {

// Pieces are counted whether or not they fit; each piece that fits in the
// buffer with the text so far and a zero is appended, one that does not is
// left out and later pieces are still tried.
struct Out {
  // The buffer belongs to the caller. buflen is its whole size with the closing zero, used is the
  // length of the text in it, and total is the length that all pieces would need, so total can
  // exceed used.
  char *buf;
  int32_t buflen;
  int32_t used;
  int32_t total = 0;

  Out(char *b, int32_t len) : buf(b), buflen(len), used(0) {
    // Text already in the buffer is kept and appended to, so the caller must have ended it with a
    // zero or emptied it. The search is bounded: if no zero is found, used equals buflen and
    // nothing more fits.
    if (buf && buflen > 0) used = static_cast<int32_t>(strnlen(buf, static_cast<size_t>(buflen)));
  }
  void put(const std::string &s) {
    int32_t n = static_cast<int32_t>(s.size());
    total += n;
    // One byte is kept for the zero. With buflen 10 and used 4, a piece of 5 fits as 4 + 5 + 1 =
    // 10, and one of 6 is left out. The 64-bit sum keeps used + n from overflowing.
    if (buf && static_cast<int64_t>(used) + n + 1 <= buflen) {
      memcpy(buf + used, s.data(), s.size());
      used += n;
      buf[used] = 0;
    }
  }
};

// Values are written so that the text stays well-formed XML.
std::string esc(const char *s) {
  std::string r;
  for (; *s; ++s) switch (*s) {
      case '&': r += "&amp;"; break;
      case '<': r += "&lt;"; break;
      case '>': r += "&gt;"; break;
      case '"': r += "&quot;"; break;
      default: r += *s;
    }
  return r;
}

// One setting's value as written, and whether it still holds its default.
struct V {
  bool marked;
  std::string s;
};

const char *yn(int v) { return v ? "yes" : "no"; }
// Bit 7 is the mark and the other bits the value: 0x81 is a default yes, 0x01 a yes that was set,
// 0x80 a default no.
V b8(int8_t v) { return {(v & 0x80) != 0, yn(v & 0x7F)}; }
V n8(int8_t v) { return {(v & 0x80) != 0, std::to_string(v & 0x7F)}; }
// The sign bit is the mark, so 0x8000000A is a default of 10 and is written as "10".
V i32(int32_t v) { return {v < 0, std::to_string(v & 0x7FFFFFFF)}; }
V txt(const char *t, int8_t d) { return {(d & 0x80) != 0, esc(t)}; }
// These texts have no companion mark byte, so an empty text counts as the default and is written
// only in a full dump.
V txt_nomark(const char *t) { return {*t == 0, esc(t)}; }
// The table ends at an entry with a null name. The first name with the mode's number wins, so a
// value given by a synonym may be written with another word. A number without a name is written in
// digits, not dropped.
V mode(int8_t v, const VXCONFMODE *table) {
  int m = v & 0x7F;
  for (; table->str; ++table)
    if (table->mode == m) return {(v & 0x80) != 0, table->str};
  return {(v & 0x80) != 0, std::to_string(m)};
}
// The mark belongs to the whole field, so as long as it is there every bit counts as default. Once
// any kind has been set, all bits of the field count as set, the zero ones included.
V bit32(int32_t field, int32_t bit) { return {field < 0, yn((field & 0x7FFFFFFF & bit) != 0)}; }
V bit8(int8_t field, int bit) { return {(field & 0x80) != 0, yn((field & bit) != 0)}; }

// The options of one level, with the level above (or none at the global
// level), and the rule that decides what is written.
class OptDump {
 public:
  // Nothing is copied: the output, the options and the parent options must outlive this object. A
  // null cp means there is no level above to compare with.
  OptDump(Out *out, const CONFOPTS *co, const CONFOPTS *cp, int32_t level, bool full)
      : out_(out), c_(co), p_(cp), level_(level), full_(full) {}

  void run();

 private:
  using Get = V (*)(const CONFOPTS *);
  struct Attr {
    const char *name;
    Get get;
  };
  // Decides for each setting whether it is written. A full dump takes everything, a marked value
  // is skipped, and at the global level any other value is written. Below that it is written only
  // if its text differs from the parent's: records 10 set on an instance is left out when the
  // global level holds 10, even if that 10 is only the default there.
  bool shown(Get g) const {
    if (full_) return true;
    V c = g(c_);
    if (c.marked) return false;
    return !p_ || c.s != g(p_).s;
  }
  std::string tabs(int32_t n) const { return std::string(static_cast<size_t>(n), '\t'); }
  // Each attribute passes the rule on its own and brings its own leading space, so the result goes
  // directly behind the element name and may be empty.
  std::string attrs(const std::vector<Attr> &as) const {
    std::string r;
    for (const Attr &a : as)
      if (shown(a.get)) r += std::string(" ") + a.name + "=\"" + a.get(c_).s + "\"";
    return r;
  }
  // The value is written as given, so it has to be escaped already. The whole line goes out as one
  // piece and is therefore either complete in the buffer or absent.
  void value(int32_t lvl, const char *name, const std::string &at, const std::string &v) {
    out_->put(tabs(lvl) + "<" + name + at + ">" + v + "</" + name + ">\n");
  }
  // An element with a value: written when its main setting is.
  void elem(const char *name, Get main, const std::vector<Attr> &as = {}) {
    if (shown(main)) value(level_, name, attrs(as), main(c_).s);
  }
  void open(int32_t lvl, const char *name, const std::string &at = "") {
    out_->put(tabs(lvl) + "<" + name + at + ">\n");
  }
  void close(int32_t lvl, const char *name) { out_->put(tabs(lvl) + "</" + name + ">\n"); }
  // A child value element under the rule for its own setting.
  void child(int32_t lvl, const char *name, Get g, const std::vector<Attr> &as = {}) {
    if (shown(g)) value(lvl, name, attrs(as), g(c_).s);
  }
  void log();
  void permission();

  Out *out_;
  const CONFOPTS *c_;
  const CONFOPTS *p_;
  int32_t level_;
  bool full_;
};

// Makes a getter whose parameter is named o, which the expression must use. An expression with a
// comma inside braces needs an extra pair of parentheses, since the preprocessor splits macro
// arguments at commas that only braces enclose.
#define G(expr) [](const CONFOPTS *o) -> V { return expr; }

void OptDump::log() {
  const Get main[] = {G(b8(o->log)), G(b8(o->logevents)), G(i32(o->logerrorevents))};
  // The element appears if at least one of the three main settings is shown, and its children then
  // go through the rule one by one.
  if (!shown(main[0]) && !shown(main[1]) && !shown(main[2])) return;
  const int32_t l1 = level_ + 1, l2 = level_ + 2;
  open(level_, "log", attrs({{"file", G(txt(o->logfile, o->logfile_d))},
                             {"whoformat", G(txt(o->logwhofmt, o->logwhofmt_d))}}));
  struct Kind {
    const char *name;
    Get get;
  };
  // Writes the error or debug events in one of two forms. If the kinds field was set and at least
  // one kind is shown, the element contains the kinds. Otherwise it is a single yes or no from its
  // bit in logevents. With only the locked kind set globally, the container lists locked as yes
  // and the other six as no, since the field has lost its mark. The member pointer lets the same
  // code serve both fields.
  auto kinds_container = [&](const char *name, Get onoff, int32_t CONFOPTS::*field,
                             const std::vector<Kind> &kinds, const Kind *config_full) {
    // The mark is looked at directly, not through shown, so a full dump also writes default kinds
    // in the short yes or no form.
    bool container = !((c_->*field) < 0);
    bool any = false;
    for (const Kind &k : kinds) any = any || shown(k.get);
    if (container && any) {
      open(l1, name);
      for (const Kind &k : kinds) {
        // Only the config kind takes an attribute, full, and only the debug call passes a getter
        // for it.
        if (config_full && !strcmp(k.name, "config"))
          child(l2, k.name, k.get, {{"full", config_full->get}});
        else
          child(l2, k.name, k.get);
      }
      close(l1, name);
    } else {
      child(l1, name, onoff);
    }
  };
  kinds_container("error", G(bit8(o->logevents, CONF_LOG_ERROR)), &CONFOPTS::logerrorevents,
                  {{"generic", G(bit32(o->logerrorevents, CONF_LOGERR_GENERIC))},
                   {"atend", G(bit32(o->logerrorevents, CONF_LOGERR_ATEND))},
                   {"notfound", G(bit32(o->logerrorevents, CONF_LOGERR_NOTFOUND))},
                   {"duplicate", G(bit32(o->logerrorevents, CONF_LOGERR_DUPLICATE))},
                   {"undefined", G(bit32(o->logerrorevents, CONF_LOGERR_UNDEFINED))},
                   {"locked", G(bit32(o->logerrorevents, CONF_LOGERR_LOCKED))},
                   {"missingfile", G(bit32(o->logerrorevents, CONF_LOGERR_MISSINGFILE))}},
                  nullptr);
  child(l1, "warning", G(bit8(o->logevents, CONF_LOG_WARNING)));
  child(l1, "info", G(bit8(o->logevents, CONF_LOG_INFO)));
  child(l1, "profile", G(bit8(o->logevents, CONF_LOG_PROFILE)));
  const Kind full{"full", G(b8(o->logdebugconfigfull))};
  kinds_container("debug", G(bit8(o->logevents, CONF_LOG_DEBUG)), &CONFOPTS::logdebugevents,
                  {{"generic", G(bit32(o->logdebugevents, CONF_LOGDBG_GENERIC))},
                   {"config", G(bit32(o->logdebugevents, CONF_LOGDBG_CONFIG))},
                   {"prefetch", G(bit32(o->logdebugevents, CONF_LOGDBG_PREFETCH))},
                   {"batchaddition", G(bit32(o->logdebugevents, CONF_LOGDBG_BATCHADDITION))},
                   {"zfhnd", G(bit32(o->logdebugevents, CONF_LOGDBG_ZFHND))},
                   {"file", G(bit32(o->logdebugevents, CONF_LOGDBG_FILE))},
                   {"switcher", G(bit32(o->logdebugevents, CONF_LOGDBG_SWITCHER))},
                   {"transaction", G(bit32(o->logdebugevents, CONF_LOGDBG_TRANSACTION))},
                   {"sqlize", G(bit32(o->logdebugevents, CONF_LOGDBG_SQLIZE))},
                   {"startonread", G(bit32(o->logdebugevents, CONF_LOGDBG_STARTONREAD))},
                   {"lock", G(bit32(o->logdebugevents, CONF_LOGDBG_LOCK))}},
                  &full);
  close(level_, "log");
}

void OptDump::permission() {
  // The field is compared as a whole. If it differs, all four rights of all three classes are
  // written, so the element describes the complete permission and not just the change.
  if (!shown(G(i32(o->permission)))) return;
  open(level_, "permission");
  // A class takes five bits, and a right is found by shifting its bit to the class: group write is
  // 0x4 << 5 = 0x80. For 0x481 that makes group write the only yes. The lowest bit of each class
  // is its none bit and is not written. The mark needs no masking, as the highest bit tested is
  // 0x10 << 10 = 0x4000.
  static const struct {
    const char *name;
    int shift;
  } kClasses[] = {{"owner", 0}, {"group", 5}, {"world", 10}};
  static const struct {
    const char *name;
    int32_t bit;
  } kRights[] = {{"read", 0x2}, {"write", 0x4}, {"def", 0x8}, {"delete", 0x10}};
  for (const auto &c : kClasses) {
    open(level_ + 1, c.name);
    for (const auto &r : kRights)
      value(level_ + 2, r.name, "", yn((c_->permission & (r.bit << c.shift)) != 0));
    close(level_ + 1, c.name);
  }
  close(level_, "permission");
}

// The order of the calls is the order of the elements in the text. Each call decides for itself
// whether to write, so a level that changes nothing produces no output here.
void OptDump::run() {
  elem("allowcorrupt", G(b8(o->allowcorrupt)));
  elem("automkdir", G(b8(o->automkdir)));
  elem("batchaddition", G(b8(o->batchadd)), {{"records", G(i32(o->batchaddrecs))}});
  elem("bulkaddition", G(b8(o->bulkaddition)), {{"prmiidx", G(b8(o->bulkaddprmiidx))}});
  elem("vxfixed", G(b8(o->vxfixed)));
  elem("datacompress", G(b8(o->datacompress)),
       {{"type", G(mode(o->datacompresstype, datacompressTYPES))},
        {"level", G(n8(o->datacompresslevel))},
        {"strategy", G(n8(o->datacompressstrategy))}});
  elem("datafilesuffix", G(txt(o->datafilesuffix, o->datafilesuffix_d)),
       {{"append", G(b8(o->datafilesuffixappend))},
        {"casesensitive", G(b8(o->datafilesuffixcase))}});
  elem("delcurrent", G(b8(o->delcurrent)));
  elem("detectlock", G(b8(o->detectlock)));
  elem("encrypt", G(b8(o->encrypt)), {{"type", G(mode(o->encrypttype, encryptTYPES))}});
  elem("fastdup", G(b8(o->fastdup)));
  elem("filecopy", G(b8(o->filecopy)), {{"overwrite", G(b8(o->filecopyoverwrite))}});
  elem("filepool", G(b8(o->filepool)), {{"size", G(i32(o->filepoolsize))}});
  elem("fileversion", G(i32(o->fileversion)));
  elem("forcedelete", G(b8(o->forcedelete)));
  elem("hugefile", G(b8(o->hugefile)));
  elem("ignorelock", G(b8(o->ignorelock)));
  elem("indexfilesuffix", G(txt(o->indexfilesuffix, o->indexfilesuffix_d)));
  elem("inpool", G(b8(o->inpool)));
  elem("keycheck", G(b8(o->keycheck)));
  // The keycompress switch decides about the element. Once it is open, the three kinds are written
  // without a check of their own, so they appear together.
  if (shown(G(b8(o->keycompress)))) {
    open(level_, "keycompress",
         attrs({{"vlennod", G(b8(static_cast<int8_t>(o->keycompressvlennod)))}}));
    const int32_t kind = c_->keycompresstype & 0x7FFFFFFF;
    value(level_ + 1, "leading", "", yn((kind & CONF_KEYCOMP_LEADING) != 0));
    value(level_ + 1, "padding", "", yn((kind & CONF_KEYCOMP_PADDING) != 0));
    value(level_ + 1, "rle", "", yn((kind & CONF_KEYCOMP_RLE) != 0));
    close(level_, "keycompress");
  }
  // A time-out that was never set is shown as -1 in a full dump.
  elem("locktimeout", G((o->locktimeout < 0 ? V{true, "-1"} : i32(o->locktimeout))));
  elem("locktype", G(mode(o->locktype, lockTYPES)));
  log();
  {
    Get name = G(txt(o->mapname, o->mapname_d)), dir = G(txt(o->mapdir, o->mapdir_d));
    // The enclosing element is opened only if one of its children will be written, which avoids an
    // empty map element.
    if (shown(name) || shown(dir)) {
      open(level_, "map");
      child(level_ + 1, "name", name);
      child(level_ + 1, "dir", dir);
      close(level_, "map");
    }
  }
  elem("maxlencheck", G(b8(o->maxlencheck)));
  elem("memoryfile", G(b8(o->memoryfile)), {{"persist", G(b8(o->memoryfilepersist))}});
  {
    Get drive = G(txt(o->normalizedrive, o->normalizedrive_d));
    Get sep = G(txt(o->normalizesep, o->normalizesep_d));
    if (shown(drive) || shown(sep)) {
      open(level_, "normalize");
      child(level_ + 1, "drive", drive,
            {{"force", G(b8(o->normalizedriveforce))},
             {"relative", G(b8(o->normalizedriverelative))}});
      child(level_ + 1, "relative", G(b8(o->normalizerelative)));
      child(level_ + 1, "sep", sep);
      close(level_, "normalize");
    }
  }
  elem("optimisticadd", G(b8(o->optimisticadd)));
  permission();
  // allowwriters is the reverse of prefetchlock: the default 1 reads as "no", and a stored 0 as
  // "yes".
  elem("prefetch", G(b8(o->prefetch)),
       {{"records", G(i32(o->prefetchrecs))},
        {"allowwriters", G((V{(o->prefetchlock & 0x80) != 0, yn(!(o->prefetchlock & 0x7F))}))},
        {"ttl", G(i32(o->prefetchttl))}});
  elem("readonly", G(b8(o->readonly)));
  elem("rowid", G(b8(o->rowid)),
       {{"size", G(n8(o->rowidsize))}});
  elem("retrylock", G(b8(o->retrylock)));
  elem("rpc", G(b8(o->rpc)), {{"crc", G(b8(o->rpccrc))}});
  elem("runitlockdetect", G(b8(o->runitlockdetect)), {{"anyunlock", G(b8(o->runitanyunlocks))}});
  elem("scancache", G(b8(o->scancache)));
  elem("skiplock", G(b8(o->skiplock)));
  elem("smartcopy", G(b8(o->smartcopy)),
       {{"rpc", G(b8(o->smartcopyrpc))}, {"raw", G(b8(o->smartcopyraw))}});
  // The convention is written as the letter kept in the low seven bits, so 77 gives "M", and not
  // by its name in the mode table.
  elem("sqlize", G(b8(o->sql)),
       {{"xdd", G(txt_nomark(o->sqlxdd))},
        {"xfd", G(txt_nomark(o->sqlxfd))},
        {"database", G(txt(o->sqldb, o->sqldb_d))},
        // The password itself is never written.
        {"password", G((V{(o->sqlpw_d & 0x80) != 0, o->sqlpw[0] ? "********" : ""}))},
        {"symbolic", G(txt_nomark(o->sqlsymb))},
        {"prefix", G(txt_nomark(o->sqlprefix))},
        {"owner", G(txt_nomark(o->sqlowner))},
        {"public", G(mode(o->sqlpublic, publicTYPES))},
        {"convention", G((V{(o->sqlnumfmt & 0x80) != 0, std::string(1, static_cast<char>(o->sqlnumfmt & 0x7F))}))},
        {"rules", G(txt_nomark(o->sqlrules))}});
  elem("startonread", G(b8(o->startonread)));
  elem("temporary", G(b8(o->temporary)));
  elem("transaction", G(b8(o->transaction)),
       {{"logging", G(b8(o->transactionlogging))},
        {"fileoperations", G(b8(o->transactiondepend))},
        {"deferautocommit", G(b8(o->transactionautocommitdefer))}});
  elem("truncateifexist", G(b8(o->truncateifexist)));
  elem("trxholdslocks", G(b8(o->trxholdslocks)));
  elem("writethru", G(b8(o->writethru)));
}

#undef G

// Turns a stored name and its match kind back into a wildcard text: ".dat" with EndswithMatch
// becomes "*.dat". NoMatch gives "*" whatever the text is. The stars are added after escaping, and
// the text must not be null even for NoMatch.
std::string pattern(const char *text, MATCHTYPE kind) {
  std::string t = esc(text);
  switch (kind) {
    case NoMatch: return "*";
    case BeginswithMatch: return t + "*";
    case EndswithMatch: return "*" + t;
    case ContainsMatch: return "*" + t + "*";
    default: return t;
  }
}

// Writes one rule at level 3 with opt, the options of its instance, as the parent to compare with.
// The output may already hold other text, so the count at the start is subtracted and the result
// is the length of this rule alone, including pieces that did not fit.
int32_t dump_file(Out *out, int32_t seq, const CONFOPTS *opt, const CONFFILE *cf, bool full) {
  int32_t before = out->total;
  std::string line = "\t\t<file name=\"" + pattern(cf->name, cf->namematch) + "\" dir=\"" +
                     pattern(cf->dir, cf->dirmatch) + "\" casesensitive=\"" +
                     yn(cf->casesensitive & 0x7F) + "\"";
  // Priority 0 is the normal case and is mentioned only in a full dump.
  if (cf->priority != 0 || full) line += " priority=\"" + std::to_string(cf->priority) + "\"";
  char num[16];
  // The sequence number goes into an XML comment padded to four digits, 7 as 0007. A longer number
  // is not cut, since 16 bytes hold any 32-bit integer with its sign and zero.
  snprintf(num, sizeof num, "%04d", static_cast<int>(seq));
  line += std::string(" type=\"") + vxcbConfFileType(cf->filetype) + "\"><!--" + num + "-->\n";
  out->put(line);
  OptDump(out, &cf->opt, opt, 3, full).run();
  out->put("\t\t</file>\n");
  return out->total - before;
}

// Builds the opening line and tells the caller through element which name the closing tag must
// have, so the two always match. The instance's own attributes are written whether or not they
// hold defaults. The helper a does not escape, so texts pass through esc first.
std::string inst_line(const CONFINST *in, int32_t seq, const char **element) {
  const std::string n = std::to_string(seq);
  auto a = [](const char *name, const std::string &v) { return std::string(" ") + name + "=\"" + v + "\""; };
  auto f = [](int8_t v) { return std::string(yn(v & 0x7F)); };
  switch (in->type) {
    case LocalInstance:
      *element = "localinstance";
      return std::string("\t<localinstance") + a("bufs", std::to_string(in->bufs)) +
             a("fils", std::to_string(in->fils)) + a("sect", std::to_string(in->sect)) +
             a("dbufs", std::to_string(in->dbufs)) + a("logpath", esc(in->logpath)) +
             a("temppath", esc(in->temppath)) + a("sortmem", std::to_string(in->sortmem)) +
             "><!-- " + n + " -->\n";
    case RedirInstance:
      *element = "redirinstance";
      return std::string("\t<redirinstance") + a("lib", esc(in->redirlib)) +
             a("func", esc(in->redirfunc)) + "><!-- " + n + " -->\n";
    // Every type other than local and redirected is written as a server instance. A password
    // appears only as eight stars, or as an empty value if there is none.
    default:
      *element = "instance";
      return std::string("\t<instance") + a("server", esc(in->server)) + a("user", esc(in->user)) +
             a("password", in->password[0] ? "********" : "") + a("connect", f(in->connect)) +
             a("versioncheck", f(in->versioncheck)) + a("name", esc(in->name)) +
             a("authfile", esc(in->authfile)) + a("endiancheck", f(in->endiancheck)) +
             a("ssl", f(in->ssl)) + a("sslcert", esc(in->sslcert)) +
             a("vxshmemdir", esc(in->shmemdir)) + a("autoreconnect", f(in->reconnect)) +
             a("plexidorcluster", f(in->cluster)) + "><!-- " + n + " -->\n";
  }
}

}  // namespace

// Appends to the text in bufptr, which must end with a zero before the call. The length is added
// to *totlen, so the caller sets it once and can sum several calls. A null bufptr only counts, and
// a null co changes neither the buffer nor *totlen.
extern "C" VX_API void vxcbConfDumpOpts(const CONFOPTS *co, const CONFOPTS *cp, int32_t level,
                                        char *bufptr, int32_t buflen, int32_t *totlen,
                                        int32_t full) {
  if (!co) return;
  Out out(bufptr, buflen);
  OptDump(&out, co, cp, level, full != 0).run();
  if (totlen) *totlen += out.total;
}

// Also appends, and returns the length this rule needs without the closing zero, even if the
// buffer was too small. A null rule or null options give 0.
extern "C" VX_API int32_t vxcbConfDumpFile(int32_t seq, const CONFOPTS *opt, const CONFFILE *cf,
                                           char *bufptr, int32_t buflen, int32_t full) {
  if (!cf || !opt) return 0;
  Out out(bufptr, buflen);
  return dump_file(&out, seq, opt, cf, full != 0);
}

// On entry *buflen is the size of the buffer, on return the size the whole text needs. A caller
// can pass a null buffer first, allocate *buflen bytes and call again. If the returned size is
// larger than the one passed in, pieces were left out. Returns bufptr unchanged.
extern "C" VX_API char *vxcbConfDump(KOBCONF *conf, char *bufptr, int32_t *buflen, int32_t full) {
  if (!buflen) return bufptr;
  // The buffer is emptied first because Out would otherwise append to whatever text it finds
  // there.
  if (bufptr && *buflen > 0) bufptr[0] = 0;
  Out out(bufptr, bufptr ? *buflen : 0);
  if (conf) {
    out.put("<config>\n");
    OptDump(&out, &conf->opt, nullptr, 1, full != 0).run();
    for (int32_t i = 0; i < _vxdbListCount(conf->instlist); ++i) {
      const CONFINST *in = static_cast<const CONFINST *>(_vxdbListItem(conf->instlist, i));
      const char *element = "instance";
      out.put(inst_line(in, i, &element));
      OptDump(&out, &in->opt, &conf->opt, 2, full != 0).run();
      // The rules of all instances share one list, so it is scanned once per instance and a rule
      // is matched by the address of its instance. The number k is therefore the position in the
      // whole list and can have gaps within an instance.
      for (int32_t k = 0; k < _vxdbListCount(conf->filelist); ++k) {
        const CONFFILE *f = static_cast<const CONFFILE *>(_vxdbListItem(conf->filelist, k));
        if (f->institem == in) dump_file(&out, k, &in->opt, f, full != 0);
      }
      out.put(std::string("\t</") + element + ">\n");
    }
    out.put("</config>\n");
  }
  *buflen = out.total + 1;
  return bufptr;
}
