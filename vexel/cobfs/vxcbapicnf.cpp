// The configuration at run time: loading it (plain or enciphered), path
// normalisation, the rule of a file name, name mapping, "vexel://" names
// and the data-file suffix.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <strings.h>

#include <string>
#include <utility>
#include <vector>

extern "C" {
#include "internal/vxlocal.h"
}
#include "vexel/vxcbapi.h"
#include "vexel/vxcblog.h"
#include "vexel/vxcbstdr.h"
#include "vexel/vxdbxml.h"

namespace {

constexpr int kName = 256;

void cut_copy(char *dst, const char *src, size_t room) {
  size_t n = strnlen(src ? src : "", room - 1);
  memmove(dst, src ? src : "", n);
  dst[n] = '\0';
}

bool is_sep(char c) { return c == '/' || c == '\\'; }

// Logs a failure of the configuration's loading through the temporary
// options of VEXEL_LOG, or only records it.
void load_failure(const char *vexel_log, const char *fname, VX_ERROR *err, char *errmsg,
                  int32_t logical, int32_t vexel, int32_t system, const char *msg) {
  char line[600];
  snprintf(line, sizeof line, "%s: %s", fname, msg);
  VX_ERROR e;
  if (vexel_log && *vexel_log) {
    KOBCONF tmp;
    memset(&tmp, 0, sizeof tmp);
    tmp.opt.log = static_cast<int8_t>(1 | 0x80);
    tmp.opt.logevents = static_cast<int8_t>((ErrorEvent | WarningEvent | InfoEvent) | 0x80);
    tmp.opt.logerrorevents = static_cast<int32_t>(-15 | CONF_DFLT32);
    tmp.opt.logdebugevents = GenericDebugEvent | CONF_DFLT32;
    cut_copy(tmp.opt.logfile, vexel_log, sizeof tmp.opt.logfile);
    tmp.opt.logfile_d = static_cast<int8_t>(0x80);
    kobCLogError(&tmp, "api", __LINE__, "initcnf", &e, logical, vexel, system, line);
  } else {
    vxcbSetError(&e, logical, vexel, system, nullptr, nullptr);
  }
  vxcbGetError(nullptr, nullptr, nullptr, errmsg, nullptr, msg);
  if (err) *err = e;
}

bool eq(const char *a, const char *b, size_t n, bool cs) {
  return (cs ? strncmp(a, b, n) : strncasecmp(a, b, n)) == 0;
}

bool match(int32_t kind, const char *text, size_t tlen, const char *pat, bool cs) {
  size_t plen = strlen(pat);
  switch (kind) {
  case NoMatch: return true;
  case ExactMatch: return tlen == plen && eq(text, pat, plen, cs);
  case BeginswithMatch: return tlen >= plen && eq(text, pat, plen, cs);
  case EndswithMatch: return tlen >= plen && eq(text + tlen - plen, pat, plen, cs);
  case ContainsMatch: {
    std::string t(text, tlen);
    return kobSTRSTR(t.c_str(), pat, cs) != nullptr;
  }
  default: return false;
  }
}

}  // namespace

extern "C" {

VX_API CONFTYPE vxl_initcnf(KOBENV *env, const char *name, KOBCONF **conf, char *fname,
                            int32_t fnamelen, VX_ERROR *err, char *errmsg) {
  if (!env) return CONF_NONE;
  const char *vexel_log = getenv("VEXEL_LOG");
  if (vexel_log && !*vexel_log) vexel_log = nullptr;
  const char *file = name && *name ? name : nullptr;
  if (!file) {
    const char *e = getenv("VEXEL_CONF");
    if (e && *e) file = e;
  }
  if (!file) {
    if (FILE *f = fopen("vexel.conf", "r")) {
      fclose(f);
      file = "vexel.conf";
    }
  }
  VXXML *doc = nullptr;
  // The name is told also when the file cannot be read, for the message.
  if (fname && fnamelen > 0) cut_copy(fname, file ? file : "", static_cast<size_t>(fnamelen));
  if (file) {
    if (!vxcbFileExist(file)) {
      load_failure(vexel_log, file, err, errmsg, 32, 0, 0, "configuration file does not exist");
      return CONF_NONE;
    }
    int32_t rc;
    struct stat st;
    if (stat(file, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) {
      // Nothing to read: not an enciphered file that failed to open.
      load_failure(vexel_log, file, err, errmsg, 32, 0, 0, "configuration file is empty");
      return CONF_NONE;
    }
    if (!vxcbIsXmlFile(file)) {
      VX_ERROR de;
      int32_t size = vxcbDecryptFile(file, nullptr, 0, &de);
      unsigned char *text = size > 0 ? static_cast<unsigned char *>(kobMALLOC(size)) : nullptr;
      if (size > 0 && !text) {
        load_failure(vexel_log, file, err, errmsg, 14, 0, 0,
                     "not enough memory to decrypt configuration file");
        return CONF_NONE;
      }
      int32_t got = size > 0 ? vxcbDecryptFile(file, text, size, &de) : 0;
      if (size <= 0 || got != size) {
        kobFREE(text);
        load_failure(vexel_log, file, err, errmsg, de.logical ? de.logical : 1, de.vexel,
                     de.system, "failed to decrypt configuration file");
        return CONF_NONE;
      }
      // The buffer ends in a zero block, so the text is terminated.
      rc = vxxmlParser(&doc, reinterpret_cast<char *>(text),
                       static_cast<int32_t>(strlen(reinterpret_cast<char *>(text))));
      vx_wipe(text, static_cast<size_t>(size));
      kobFREE(text);
    } else {
      rc = vxxmlFileParser(&doc, file);
    }
    if (rc != 0) {
      if (!doc) {
        load_failure(vexel_log, file, err, errmsg, 14, 0, 0,
                     "not enough memory to parse configuration file");
      } else {
        load_failure(vexel_log, file, err, errmsg, 31, -31, doc->errflag ? doc->errflag : rc,
                     doc->errmsg);
        vxxmlFree(doc);
      }
      return CONF_NONE;
    }
  }
  if (fname && fnamelen > 0) cut_copy(fname, file ? file : "", static_cast<size_t>(fnamelen));
  int32_t errflag = 0;
  char msg[256] = "";
  KOBCONF *c = vxcbConfGet(doc, 0, &errflag, msg, env->intf, vexel_log);
  vxxmlFree(doc);
  if (!c) {
    load_failure(vexel_log, file ? file : "", err, errmsg, 32, -32, errflag, msg);
    return CONF_NONE;
  }
  if (vxcbLogIsEnabled(c, nullptr, nullptr, nullptr, DebugEvent, ConfigDebugEvent)) {
    int32_t len = 0;
    int32_t full = c->opt.logdebugconfigfull & 0x7F;
    vxcbConfDump(c, nullptr, &len, full);
    if (char *text = len > 0 ? static_cast<char *>(kobMALLOC(len)) : nullptr) {
      vxcbConfDump(c, text, &len, full);
      kobCLogDebugConfig(c, "api", __LINE__, "initcnf", text, "");
      kobFREE(text);
    }
  }
  if (conf) *conf = c;
  return CONF_NEW;
}

VX_API void vxl_exitcnf(KOBCONF *conf) {
  if (conf) vxcbConfPut(&conf);
}

VX_API CONFINST *vxl_confinst(KOBCONF *conf, int32_t n) {
  return conf ? static_cast<CONFINST *>(_vxdbListItem(conf->instlist, n)) : nullptr;
}

VX_API int32_t vxl_confinstcount(KOBCONF *conf) {
  return conf ? _vxdbListCount(conf->instlist) : 0;
}

// ---- Paths ----

VX_API char *vxl_filename(const char *path) {
  if (!path) return nullptr;
  const char *last = path;
  for (const char *p = path; *p; ++p)
    if (is_sep(*p)) last = p + 1;
  return const_cast<char *>(last);
}

VX_API void vxl_dirname(const char *path, char *out, int32_t size) {
  if (!path || !*path || !out || size <= 0) return;
  const char *name = vxl_filename(path);
  size_t n = static_cast<size_t>(name - path);
  if (n == 0) {
    if (size > 2) strcpy(out, "./");
    else out[0] = '\0';
    return;
  }
  if (n >= static_cast<size_t>(size)) {
    out[0] = '\0';
    return;
  }
  memcpy(out, path, n);
  out[n] = '\0';
}

VX_API char *vxl_issep(char *p) { return p && is_sep(*p) ? p : nullptr; }

VX_API void vxl_stripsep(char *path) {
  if (!path) return;
  size_t n = strlen(path);
  while (n > 0 && is_sep(path[n - 1])) path[--n] = '\0';
}

VX_API char vxl_getdirsep(const char *name, int32_t length) {
  if (!name) return '/';
  size_t n = length > 0 ? strnlen(name, static_cast<size_t>(length)) : strlen(name);
  for (size_t i = n; i > 0; --i)
    if (is_sep(name[i - 1])) return name[i - 1];
  return '/';
}

VX_API void vxl_appendsep(char *path) {
  if (!path || !*path) return;
  size_t n = strlen(path);
  if (is_sep(path[n - 1])) return;
  path[n] = vxl_getdirsep(path, 0);
  path[n + 1] = '\0';
}

VX_API void vxl_replsep(char *path, char c) {
  for (; path && *path; ++path)
    if (is_sep(*path)) *path = c;
}

VX_API int32_t vxl_normalize(KOBCONF *conf, const char *path, char *out) {
  if (!conf || !path || !out) return 0;
  char work[kName];
  cut_copy(work, path, sizeof work);
  int32_t changed = 0;
  const CONFOPTS &o = conf->opt;
  if (!(o.normalizedrive_d & 0x80)) {
    char drive[4];
    cut_copy(drive, o.normalizedrive, sizeof drive);
    size_t dl = strlen(drive);
    while (dl > 0 && (drive[dl - 1] == ':' || drive[dl - 1] == ' ' || drive[dl - 1] == '\t'))
      drive[--dl] = '\0';
    bool has_drive = work[0] && work[1] == ':';
    std::string s = work;
    if (dl == 0) {
      if (has_drive) s = s.substr(2), changed = 1;
    } else if (!has_drive) {
      if (is_sep(work[0]) || (o.normalizedriverelative & 0x7F)) s = std::string(drive) + ":" + s, changed = 1;
    } else if (o.normalizedriveforce & 0x7F) {
      s = std::string(drive) + s.substr(1), changed = 1;
    }
    cut_copy(work, s.c_str(), sizeof work);
  }
  if (!(o.normalizesep_d & 0x80) && o.normalizesep[0]) {
    for (char *p = work; *p; ++p)
      if (is_sep(*p) && *p != o.normalizesep[0]) *p = o.normalizesep[0], changed = 1;
  }
  if (o.normalizerelative & 0x7F) {
    size_t at = work[0] && work[1] == ':' ? 2 : 0;
    const char *p = work + at;
    if (*p && !is_sep(*p) && !(p[0] == '.' && is_sep(p[1]))) {
      char sep = vxl_getdirsep(work, 0);
      std::string s = std::string(work, at) + "." + sep + p;
      cut_copy(work, s.c_str(), sizeof work);
    }
  }
  strcpy(out, work);
  return changed;
}

VX_API int32_t vxl_expandname(VX_INIT *conn, const char *pattern, char *out, int32_t outlen,
                              const char *path) {
  char dir[kName] = "";
  const char *name = nullptr;
  if (path) {
    vxl_dirname(path, dir, sizeof dir);
    name = vxl_filename(path);
  }
  const int16_t *inst = conn && conn->a_instance >= 0 ? &conn->a_instance : nullptr;
  const KOBTASKID *task =
      conn && conn->a_instance >= 0 ? &conn->instance[conn->a_instance].taskid : nullptr;
  return vxcbExpandName(pattern, out, outlen, path ? dir : nullptr, name, inst, task);
}

VX_API CONFFILE *vxl_conffile3(KOBCONF *conf, const char *path, int32_t filetype,
                               int32_t normalize) {
  if (!conf || !path) return nullptr;
  char work[kName];
  if (!(normalize && vxl_normalize(conf, path, work))) cut_copy(work, path, sizeof work);
  const char *fname = vxl_filename(work);
  size_t flen = strlen(fname);
  char dir[kName] = "";
  vxl_dirname(work, dir, sizeof dir);
  bool has_dir = fname != work;
  for (int32_t i = 0; i < _vxdbListCount(conf->filelist); ++i) {
    CONFFILE *r = static_cast<CONFFILE *>(_vxdbListItem(conf->filelist, i));
    if (!r) continue;
    bool cs = r->casesensitive == 1;
    char pat[kName];
    vxl_expandname(nullptr, r->name, pat, sizeof pat, work);
    if (!match(r->namematch, fname, flen, pat, cs)) continue;
    vxl_expandname(nullptr, r->dir, pat, sizeof pat, work);
    size_t plen = strlen(pat);
    bool pat_sep = plen > 0 && is_sep(pat[plen - 1]);
    size_t dlen = has_dir ? strlen(dir) : 0;
    bool dir_ok;
    switch (r->dirmatch) {
    case NoMatch: dir_ok = true; break;
    case ExactMatch:
      if (plen == 0) {
        dir_ok = !has_dir;
      } else {
        size_t n = dlen;
        if (n && !pat_sep) --n;  // the directory's own trailing separator
        dir_ok = has_dir && n == plen && eq(dir, pat, plen, cs);
      }
      break;
    case BeginswithMatch: dir_ok = has_dir && dlen >= plen && eq(dir, pat, plen, cs); break;
    case EndswithMatch: {
      size_t n = dlen;
      if (n && !pat_sep) --n;
      dir_ok = has_dir && n >= plen && eq(dir + n - plen, pat, plen, cs);
      break;
    }
    case ContainsMatch: dir_ok = has_dir && kobSTRSTR(dir, pat, cs) != nullptr; break;
    default: dir_ok = false;
    }
    if (!dir_ok) continue;
    if (r->filetype != filetype && r->filetype != 4) continue;
    return r;
  }
  return nullptr;
}

VX_API CONFFILE *vxl_conffile2(KOBCONF *conf, const char *path, int32_t normalize) {
  return vxl_conffile3(conf, path, 0, normalize);
}

VX_API CONFFILE *vxl_conffile(KOBCONF *conf, const char *path) {
  return vxl_conffile2(conf, path, 1);
}

// A mapped name longer than 255 characters would name another file: the
// mapping fails instead of cutting it.
VX_API int32_t vxl_mapfile(VX_INIT *conn, CONFFILE *rule, char *name) {
  if (!rule || !name) return 0;
  bool cs = rule->casesensitive == 1;
  if (!(rule->opt.mapdir_d & 0x80)) {
    char map[kName];
    vxl_expandname(conn, rule->opt.mapdir, map, sizeof map, name);
    const char *fname = vxl_filename(name);
    std::string dir(name, static_cast<size_t>(fname - name));
    std::string out;
    size_t plen = strlen(rule->dir);
    switch (rule->dirmatch) {
    case NoMatch:
    case ExactMatch:
      if (rule->dirmatch == NoMatch && !map[0]) {
        out = name;
        break;
      }
      out = map;
      if (!out.empty() && !is_sep(out.back())) out += vxl_getdirsep(map, 0);
      out += fname;
      break;
    case BeginswithMatch:
      out = std::string(map) + (strlen(name) > plen ? name + plen : "");
      break;
    case EndswithMatch: {
      std::string d = dir.size() >= plen ? dir.substr(0, dir.size() - plen) : std::string();
      out = d + map + fname;
      break;
    }
    case ContainsMatch: {
      const char *hit = kobSTRSTR(dir.c_str(), rule->dir, cs);
      if (hit && plen) {
        size_t at = static_cast<size_t>(hit - dir.c_str());
        dir.replace(at, plen, map);
      }
      out = dir + fname;
      break;
    }
    default: return 0;
    }
    if (out.size() > 255) return 0;
    kobFLogDebug(conn, rule, "api", __LINE__, "mapfile", FileDebugEvent,
                 (std::string("map dir from: ") + name).c_str());
    strcpy(name, out.c_str());
    kobFLogDebug(conn, rule, "api", __LINE__, "mapfile", FileDebugEvent,
                 (std::string("map dir to..: ") + name).c_str());
  }
  if (!(rule->opt.mapname_d & 0x80)) {
    char map[kName];
    vxl_expandname(conn, rule->opt.mapname, map, sizeof map, name);
    const char *fname = vxl_filename(name);
    std::string dir(name, static_cast<size_t>(fname - name));
    std::string f = fname;
    size_t plen = strlen(rule->name);
    switch (rule->namematch) {
    case NoMatch:
      if (map[0]) f = map;
      break;
    case ExactMatch: f = map; break;
    case BeginswithMatch: f = std::string(map) + (f.size() > plen ? f.substr(plen) : ""); break;
    case EndswithMatch: f = (f.size() > plen ? f.substr(0, f.size() - plen) : "") + map; break;
    case ContainsMatch: {
      const char *hit = kobSTRSTR(f.c_str(), rule->name, cs);
      if (hit && plen) f.replace(static_cast<size_t>(hit - f.c_str()), plen, map);
      break;
    }
    default: return 0;
    }
    std::string out = dir + f;
    if (out.size() > 255) return 0;
    kobFLogDebug(conn, rule, "api", __LINE__, "mapfile", FileDebugEvent,
                 (std::string("map name from: ") + name).c_str());
    strcpy(name, out.c_str());
    kobFLogDebug(conn, rule, "api", __LINE__, "mapfile", FileDebugEvent,
                 (std::string("map name to..: ") + name).c_str());
  }
  return 1;
}

VX_API void vxl_maskname(const char *name, char *out, int32_t outlen) {
  if (!out || outlen <= 0) return;
  cut_copy(out, name ? name : "", static_cast<size_t>(outlen));
  if (strncmp(out, "vexel://", 8) != 0) return;
  char *user = out + 8;
  char *at = strchr(user, '@');
  char *slash = strchr(user, '/');
  if (!at || (slash && slash < at)) return;
  char *colon = static_cast<char *>(memchr(user, ':', static_cast<size_t>(at - user)));
  if (!colon) return;
  std::string s = std::string(out, static_cast<size_t>(colon + 1 - out)) + "***" + at;
  cut_copy(out, s.c_str(), static_cast<size_t>(outlen));
}

VX_API int32_t vxl_getfileinst_no(VX_INIT *conn, char **name, CONFFILE **rule) {
  if (!conn || !conn->conf || !name || !*name) return -1;
  char norm[kName];
  if (vxl_normalize(conn->conf, *name, norm) == 1) {
    char line[600], a[kName], b[kName];
    vxl_maskname(*name, a, sizeof a);
    vxl_maskname(norm, b, sizeof b);
    snprintf(line, sizeof line, "\"%s\" normalized to \"%s\"", a, b);
    kobLogDebug(conn, "api", __LINE__, "getfileinst", FileDebugEvent, line);
    if (*name != conn->rname) cut_copy(conn->rname, norm, sizeof conn->rname), *name = conn->rname;
    else strcpy(conn->rname, norm);
  }
  CONFFILE *r = vxl_conffile2(conn->conf, *name, 0);
  if (!r) return -1;
  if (rule) *rule = r;
  if (!vxl_mapfile(conn, r, *name)) return -1;
  int32_t n = _vxdbListIndexOf(conn->conf->instlist, r->institem);
  return n;
}

VX_API int32_t vxl_getfileinst2(VX_INIT *conn, char **name, CONFFILE **rule) {
  if (!conn || !name || !*name) return -1;
  const char *given = *name;
  char keep[kName];
  cut_copy(keep, given, sizeof keep);
  cut_copy(conn->oname, keep, sizeof conn->oname);
  cut_copy(conn->rname, keep, sizeof conn->rname);
  *name = conn->rname;
  if (vxl_dynamic(conn)) {
    cut_copy(conn->fname, keep, sizeof conn->fname);
    cut_copy(conn->oname, conn->rname, sizeof conn->oname);
  }
  return vxl_getfileinst_no(conn, name, rule);
}

VX_API int32_t vxl_getfileinst(VX_INIT *conn, char **name) {
  return vxl_getfileinst2(conn, name, nullptr);
}

VX_API int32_t vxl_dynamic(VX_INIT *conn) {
  if (!conn || !conn->conf || strncmp(conn->rname, "vexel://", 8) != 0) return 0;
  std::string url(conn->rname, strnlen(conn->rname, 2047));
  std::string rest = url.substr(8);
  size_t slash = rest.find('/');
  if (slash == std::string::npos) return 0;
  std::string head = rest.substr(0, slash), tail = rest.substr(slash + 1);
  std::string user, word, host, server;
  size_t at = head.find('@');
  std::string hostpart = head;
  if (at != std::string::npos) {
    std::string cred = head.substr(0, at);
    size_t c = cred.find(':');
    user = cred.substr(0, c);
    if (c != std::string::npos) word = cred.substr(c + 1);
    hostpart = head.substr(at + 1);
  }
  size_t c = hostpart.find(':');
  host = hostpart.substr(0, c);
  if (c != std::string::npos) server = hostpart.substr(c + 1);
  std::string path = tail, options;
  size_t q = tail.find('?');
  if (q != std::string::npos) path = tail.substr(0, q), options = tail.substr(q + 1);
  std::vector<std::pair<std::string, std::string>> opts;
  bool has_value_null = false;
  (void)has_value_null;
  while (!options.empty()) {
    size_t e = options.find('?');
    std::string o = options.substr(0, e);
    options = e == std::string::npos ? std::string() : options.substr(e + 1);
    if (o.empty()) continue;
    size_t eqp = o.find('=');
    opts.emplace_back(o.substr(0, eqp), eqp == std::string::npos ? std::string("\x01") : o.substr(eqp + 1));
  }
  int16_t prof = server == "LOCAL" ? 0x40 : 0;
  std::string sname;
  if (!prof) sname = host.empty() ? server : (server.empty() ? "PLEXIDORS" : server) + "@" + host;
  int32_t found = -1;
  for (int32_t i = 0; i < conn->n_instance; ++i) {
    VX_INSTANCE &vi = conn->instance[i];
    if (vi.status & VXINST_REDIR) continue;
    if (!prof) {
      if (sname != vi.server_name || user != vi.server_user) continue;
      if (word != vi.server_word) cut_copy(vi.server_word, word.c_str(), sizeof vi.server_word);
    }
    if ((vi.server_prof & ~1) == prof) {
      found = i;
      break;
    }
  }
  char line[700];
  CONFINST *ci = nullptr;
  int32_t n = found;
  if (found >= 0 && opts.empty()) {
    ci = vxl_confinst(conn->conf, found);
    if (!ci || conn->instance[found].conf != ci) {
      snprintf(line, sizeof line, "URL: instance is not in configuration list: %d", found);
      kobLogError(conn, "api", __LINE__, "dynamic", &conn->err, 19, 0, 0, line);
      return 0;
    }
    snprintf(line, sizeof line, "URL: using existing instance: %d", found);
    kobLog(conn, "api", __LINE__, "dynamic", line);
  } else {
    if (conn->n_instance >= VX_MAX_INSTANCES) return 0;
    n = conn->n_instance;
    if (prof) {
      ci = vxl_confaddinst(conn, conn->intf, conn->conf, LocalInstance, nullptr, 0);
      snprintf(line, sizeof line, "URL: create new local instance: %d", n);
    } else {
      char *argv[3] = {const_cast<char *>(sname.c_str()), const_cast<char *>(user.c_str()),
                       const_cast<char *>(word.c_str())};
      ci = vxl_confaddinst(conn, conn->intf, conn->conf, ClientInstance, argv, 3);
      snprintf(line, sizeof line, "URL: create new instance: %d server=%s user=%s", n,
               sname.c_str(), user.c_str());
    }
    if (!ci) return 0;
    kobLog(conn, "api", __LINE__, "dynamic", line);
  }
  char pattern[32];
  snprintf(pattern, sizeof pattern, "*<%d>", n);
  char dir[kName] = "";
  vxl_dirname(path.c_str(), dir, sizeof dir);
  CONFFILE *rule = vxl_confaddfile(conn, conn->intf, conn->conf, ci, pattern, dir, nullptr,
                                   nullptr, nullptr);
  if (!rule) return 0;
  vxcbConfSettingSet(&rule->opt, "map/name", "", 0, 1);
  std::string rn = path + "<" + std::to_string(n) + ">";
  if (rn.size() > 255) return 0;
  strcpy(conn->rname, rn.c_str());
  if (found < 0 || !opts.empty()) {
    for (auto &o : opts) {
      const char *v = o.second == "\x01" ? nullptr : o.second.c_str();
      snprintf(line, sizeof line, "URL: set configuration option: %s=%s", o.first.c_str(),
               v ? v : "");
      kobLog(conn, "api", __LINE__, "dynamic", line);
      if (!vxl_confsetinstopt(conn->conf, ci, o.first.c_str(), v) ||
          !vxl_confsetfileopt(conn->conf, rule, o.first.c_str(), v)) {
        snprintf(line, sizeof line, "URL: invalid configuration option: %s=%s", o.first.c_str(),
                 v ? v : "");
        kobLogError(conn, "api", __LINE__, "dynamic", &conn->err, 19, 0, 0, line);
        return 0;
      }
    }
  }
  return 1;
}

VX_API int32_t vxl_rpc(CONFFILE *rule) {
  if (!rule || !(rule->opt.rpc & 0x7F)) return 0;
  return (rule->opt.rpccrc & 0x7F) ? 2 : 1;
}

VX_API int32_t vxl_getfilename(CONFFILE *rule, char *out, char *name, const char *suffix) {
  if (!name || !suffix) return 0;
  size_t n = strlen(name), s = strlen(suffix);
  bool append = rule && (rule->opt.datafilesuffixappend & 0x7F);
  bool cs = rule && (rule->opt.datafilesuffixcase & 0x7F);
  size_t keep = n;
  if (!append && s && n >= s && eq(name + n - s, suffix, s, cs)) keep = n - s;
  if (out) {
    memmove(out, name, keep);
    out[keep] = '\0';
  } else {
    name[keep] = '\0';
  }
  return 1;
}

}  // extern "C"
