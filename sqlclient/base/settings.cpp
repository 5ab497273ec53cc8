// Settings: the numbered attributes of env_get_attr with their sources and
// defaults, the installation directories and the cached switches.
#include "sqlclient/internal/settings.h"

#ifdef _WIN32
#include "sqlclient/win/win_layer.h"
#else
#include <pwd.h>
#endif
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <mutex>
#include <string>

#include "sqlclient/internal/os_layer.h"
#include "vxsql/sqlbase.h"

using namespace vxsql;

namespace {

constexpr int kErrConf = -40001;

// Values fixed at first use. One lock covers them all: they are set during
// connection set-up, rarely.
std::mutex g_lock;
struct Fixed {
  bool have_root = false;
  std::string root;
  bool have[7] = {};
  std::string dirs[7];
  int threaded = -1;
  bool have_cutoff = false;
  int cutoff = -1;
} g_fixed;

Fixed &fixed() { return g_fixed; }

std::string collapse(std::string s) {
  std::string out;
  for (char c : s)
    if (!(c == '/' && !out.empty() && out.back() == '/')) out += c;
  return out;
}

std::string compute_root() {
  const char *v = os_getenv("TPEROOT");
  std::string root;
  if (v && *v) {
    root = v;
  } else {
#ifdef _WIN32
    // The installation directory of the registry, with backslashes.
    char dir[512];
    root = vxsql::os_get_default_dir(dir) == 0 && dir[0] ? dir : ".";
    std::string out;
    for (size_t i = 0; i < root.size(); i++)
      if (!(root[i] == '\\' && i > 1 && root[i - 1] == '\\')) out += root[i];
    if (out.empty() || out.back() != '\\') out += '\\';
    return out;
#else
    // The home of the default owner's account.
    struct passwd pw, *found = nullptr;
    char buf[4096];
    if (getpwnam_r("admin", &pw, buf, sizeof buf, &found) == 0 && found && found->pw_dir && *found->pw_dir)
      root = found->pw_dir;
    else
      root.assign(1, '.');
#endif
  }
  return collapse(root + "/");
}

const std::string &root() {
  Fixed &f = fixed();
  if (!f.have_root) {
    f.root = compute_root();
    f.have_root = true;
  }
  return f.root;
}

enum Dir { kBin, kLib, kInc, kTmp, kHelp, kRds, kOs };

struct DirRule {
  const char *variable;
  bool empty_counts;  // the variable is used when set even when empty
  const char *format;
  bool uses_root;
};
const DirRule kDirs[] = {
    {"TPE_BINDIR", false, "%sbin%c", true},
    {"TPE_LIBDIR", false, "%slib%c", true},
    {"TPE_INCDIR", true, "%sinclude%c", true},
    {"TPE_TMPDIR", false, "%ctmp%c", false},
    {"TPE_HELPDIR", false, "%shelp_isql%c", true},
    {"TPE_RDSDIR", false, "%ssrc%csql%crds%c", true},
    {"TPE_OSDIR", false, "%ssrc%cpublic%cos%clinux", true},
};

const char *dir(Dir d) {
  std::lock_guard<std::mutex> guard(g_lock);
  Fixed &f = fixed();
  if (!f.have[d]) {
    const DirRule &r = kDirs[d];
    const char *v = os_getenv(r.variable);
    char buf[4096];
    if (v && (*v || r.empty_counts)) {
      snprintf(buf, sizeof buf, "%s%c", v, '/');
    } else if (r.uses_root) {
      const char *rt = root().c_str();
      snprintf(buf, sizeof buf, r.format, rt, '/', '/', '/', '/');
    } else {
      snprintf(buf, sizeof buf, r.format, '/', '/');
    }
    f.dirs[d] = collapse(buf);
    f.have[d] = true;
  }
  return f.dirs[d].c_str();
}

// One setting of sql_conf: the value of the last line "KEY = value ...".
bool conf_value(const char *key, std::string *value) {
  std::string path;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    char buf[4096];
    snprintf(buf, sizeof buf, "%s%clib%c%s", root().c_str(), '/', '/', "sql_conf");
    path = buf;
  }
  FILE *f = fopen(path.c_str(), "r");
  if (!f) return false;
  bool found = false;
  char line[258];
  while (fgets(line, sizeof line, f)) {
    // A longer line is read on as further lines, as a 256-character reader does.
    char w1[258], w2[258], w3[258];
    if (sscanf(line, "%257s %257s %257s", w1, w2, w3) == 3 && strcmp(w2, "=") == 0 && strcmp(w1, key) == 0) {
      *value = w3;
      found = true;
    }
  }
  fclose(f);
  return found;
}

bool yes_on(const std::string &v) { return v == "Y" || v == "ON"; }

int put_text(int size, void *out, const std::string &text) {
  const std::string t = collapse(text);
  if (!out || size < 0 || t.size() + 1 > static_cast<size_t>(size)) return kErrConf;
  memcpy(out, t.c_str(), t.size() + 1);
  return 0;
}

template <typename T>
int put_value(int size, void *out, T v) {
  if (!out || size < static_cast<int>(sizeof(T))) return kErrConf;
  memcpy(out, &v, sizeof v);
  return 0;
}

int put_int(int size, void *out, int v) { return put_value<int>(size, out, v); }

int env_int(const char *name, int size, void *out, int dflt) {
  const char *v = os_getenv(name);
  return put_int(size, out, v ? os_atoi(v) : dflt);
}

// Attributes 17 and 18: 0 to 3 as written, else 1.
int conf_isolation(const char *key, int size, void *out) {
  std::string v;
  int n = 1;
  if (conf_value(key, &v)) {
    const int r = os_atoi(v.c_str());
    if (r >= 0 && r <= 3) n = r;
  }
  return put_int(size, out, n);
}

int conf_flag(const char *key, int size, void *out, int if_yes, int if_no, int missing) {
  std::string v;
  if (!conf_value(key, &v)) return put_int(size, out, missing);
  return put_int(size, out, yes_on(v) ? if_yes : if_no);
}

std::string bin_dir_of_attr() {
  const char *v = os_getenv("TPEBIN_DIR");
  char buf[4096];
  if (v)
    snprintf(buf, sizeof buf, "%s%c", v, '/');
  else {
    std::lock_guard<std::mutex> guard(g_lock);
    snprintf(buf, sizeof buf, "%sbin%c", root().c_str(), '/');
  }
  return buf;
}

std::string root_copy() {
  std::lock_guard<std::mutex> guard(g_lock);
  return root();
}

int log_path(const char *database, const char *variable, const char *file, int size, void *out) {
  const char *v = os_getenv(variable);
  std::string d;
  if (v && *v) {
    d = v;
  } else {
    char buf[4096];
    const int rc = get_tpedatadir(database, buf, sizeof buf);
    if (rc != 0) return rc;
    d = buf;
  }
  char buf[4096];
  snprintf(buf, sizeof buf, file, d.c_str(), '/');
  return put_text(size, out, buf);
}

}  // namespace

namespace vxsql {

void settings_reset() {
  {
    std::lock_guard<std::mutex> guard(g_lock);
    g_fixed = Fixed();
  }
  os_clear_env_cache();
}
const char *get_tperoot(void) {
  std::lock_guard<std::mutex> guard(g_lock);
  return root().c_str();
}
const char *get_tpebindir(void) { return dir(kBin); }
const char *get_tpelibdir(void) { return dir(kLib); }
const char *get_tpeincdir(void) { return dir(kInc); }
const char *get_tpetmpdir(void) { return dir(kTmp); }
const char *get_tpehelpdir(void) { return dir(kHelp); }
const char *get_tperdsdir(void) { return dir(kRds); }
const char *get_tpeosdir(void) { return dir(kOs); }

int get_tpedatadir(const char *database, char *out, int size) {
  const char *v = os_getenv("TPE_DATADIR");
  char buf[4096];
  if (v && *v)
    snprintf(buf, sizeof buf, "%s%c", v, '/');
  else
    snprintf(buf, sizeof buf, "%s%s%s%c", root_copy().c_str(), database ? database : "", ".dbs", '/');
  return put_text(size, out, buf);
}

void init_zmenv(void) {
  get_tpebindir();
  get_tpelibdir();
  get_tpeincdir();
  get_tperdsdir();
  get_tpeosdir();
  get_tpetmpdir();
}

int env_is_server_threaded(void) {
  std::lock_guard<std::mutex> guard(g_lock);
  Fixed &f = fixed();
  if (f.threaded < 0) {
    const char *v = os_getenv("ZM_SQL_THREAD");
    f.threaded = v && (v[0] == 'N' || v[0] == 'n') ? 0 : 1;
  }
  return f.threaded;
}

void make_server_non_threaded(void) {
  std::lock_guard<std::mutex> guard(g_lock);
  fixed().threaded = 0;
}

int daemon_is_pooling_enabled(void) { return 0; }

int env_get_zm_y2k_status(int year) {
  std::lock_guard<std::mutex> guard(g_lock);
  Fixed &f = fixed();
  if (year != -1) {
    f.cutoff = year;
    f.have_cutoff = true;
    return year;
  }
  if (!f.have_cutoff) {
    const char *v = os_getenv("ZM_Y2K_CUTOFF");
    f.cutoff = -1;
    if (v && *v) {
      const int n = os_atoi(v);
      if (n >= 0 && n <= 100) f.cutoff = n;
    }
    f.have_cutoff = true;
  }
  return f.cutoff;
}

}  // namespace vxsql

using namespace vxsql;

extern "C" {

int tpe_get_charset_name(char *out, int size) {
  const char *v = os_getenv("ZM_CHARSET_NAME");
  if (!v) v = "";
  while (*v == ' ' || *v == '\t' || *v == '\n') ++v;
  const size_t n = strlen(v);
  if (!out || size < 0 || n + 1 > static_cast<size_t>(size)) return kErrConf;
  memcpy(out, v, n + 1);
  return 0;
}

int env_get_attr(const char *database, int attr, int size, void *out) {
  switch (attr) {
    case 0: {
      const char *be = os_getenv("SQL_BE");
      return put_text(size, out, bin_dir_of_attr() + (be ? be : "sql_be"));
    }
    case 1: return put_text(size, out, bin_dir_of_attr() + "gtwy");
    case 2: return put_text(size, out, "SQL SERVER");
    case 3: {
      const char *v = os_getenv("TPESQLDBG");
      return put_text(size, out, v ? v : "");
    }
    case 4: return log_path(database, "TPESQLOUT", "%s%csql_server.log", size, out);
    case 5: return log_path(database, "TPESQLERR", "%s%csqlerr.log", size, out);
    case 6: {
      const char *v = os_getenv("HELPDIRENV");
      char buf[4096];
      snprintf(buf, sizeof buf, "%s%c%s", v ? v : root_copy().c_str(), '/', "help_isql");
      return put_text(size, out, buf);
    }
    case 7: return env_int("CACHED_STATEMENTS", size, out, 0);
    case 8: return env_int("ZM_OPEN_CURSORS", size, out, 0);
    case 9: return env_int("SQL_SERVERS", size, out, 0);
    case 10: return env_int("COST_LIMIT", size, out, 0);
    case 11: {
      const char *v = os_getenv("TUNE_COSTS");
      if (!v || (v[0] != 'Y' && v[0] != 'y')) return -1;
      char buf[4096];
      snprintf(buf, sizeof buf, "%s%clib%c%s", root_copy().c_str(), '/', '/', "tpe_cost_conf");
      return put_text(size, out, buf);
    }
    case 12: return env_int("MAX_TRANS_TIME", size, out, 0);
    case 13:
    case 14: {
      const char *v = os_getenv(attr == 13 ? "HM_TREE_SIZE" : "HM_PARAM_SIZE");
      return v ? put_int(size, out, os_atoi(v)) : 0;
    }
    case 17: return conf_isolation("ESQL_DEFAULT_ISOLATION", size, out);
    case 18: return conf_isolation("ISQL_DEFAULT_ISOLATION", size, out);
    case 19: return conf_flag("ISQL_AUTOCOMMIT", size, out, 0, 1, 1);
    case 20: {
      std::string v;
      int n = 250;
      if (conf_value("ISQL_HISTORY", &v)) {
        const int r = os_atoi(v.c_str());
        if (r >= 1 && r <= 250) n = r;
      }
      return put_int(size, out, n);
    }
    case 21: {
      std::string v;
      int n = 20;
      if (conf_value("ISQL_CMD_LINES", &v)) {
        n = os_atoi(v.c_str());
        if (n < 1) n = 20;
      }
      return put_int(size, out, n);
    }
    case 22: return conf_flag("ISQL_PAUSE", size, out, 1, 0, 1);
    case 23: return conf_flag("ISQL_TIME", size, out, 0, 1, 1);
    case 24: return conf_flag("ISQL_REPORT", size, out, 0, 1, 1);
    case 25:
    case 26: {
      std::string v;
      const bool have = conf_value(attr == 25 ? "ISQL_LINESIZE" : "ISQL_PAGESIZE", &v);
      return put_int(size, out, have ? os_atoi(v.c_str()) : attr == 25 ? 78 : 72);
    }
    case 27: return conf_flag("ISQL_ECHO", size, out, 1, 0, 0);
    case 28:
    case 29:
    case 30: {
      static const char *const kVar[] = {"TPEBIN_DIR", "TPELIB_DIR", "TPEINC_DIR"};
      static const char *const kFmt[] = {"%sbin%c", "%slib%c", "%sinclude%c"};
      const char *v = os_getenv(kVar[attr - 28]);
      char buf[4096];
      if (v)
        snprintf(buf, sizeof buf, "%s%c", v, '/');
      else
        snprintf(buf, sizeof buf, kFmt[attr - 28], root_copy().c_str(), '/');
      return put_text(size, out, buf);
    }
    case 31: return put_text(size, out, get_tpetmpdir());
    case 32: return put_text(size, out, "admin");
    case 33:
    case 41: {
      char buf[4096];
      snprintf(buf, sizeof buf, "%slib%c", root_copy().c_str(), '/');
      return put_text(size, out, std::string(buf) + (attr == 33 ? "zmerrors" : "zmerrors_cust"));
    }
    case 34: {
      const char *v = os_getenv("TPE_DFLT_DATE");
      unsigned char b = 0;
      if (v && strncmp(v, "uk", 2) == 0) b = 1;
      else if (v && strncmp(v, "iso", 3) == 0) b = 2;
      return put_value<unsigned char>(size, out, b);
    }
    case 35:
    case 36: {
      const char *v = os_getenv(attr == 35 ? "MEM_FOR_EXT_BUFFERS" : "REAL_MEM_SIZE");
      return put_value<double>(size, out, v ? os_atof(v) : attr == 35 ? 0.01 : 16777216.0);
    }
    case 37: {
      const char *v = os_getenv("ZM_NEW_BASETBLS_REQ");
      short n = 1;
      if (v) {
        if (v[0] == 'Y' || v[0] == 'y') n = 0;
        else if (v[0] == 'N' || v[0] == 'n') n = 1;
        else return -20155;
      }
      return put_value<short>(size, out, n);
    }
    case 38:
    case 39: {
      const char *v = os_getenv(attr == 38 ? "ZM_CACHED_STATEMENTS" : "ZM_DYN_CACHED_STATEMENTS");
      return put_value<short>(size, out, static_cast<short>(v ? os_atoi(v) : 0));
    }
    case 40: {
      std::string v;
      if (!conf_value("ISQL_OUTPUT", &v)) return put_int(size, out, 1);
      if (v == "N" || v == "OFF") return put_int(size, out, 0);
      return 0;
    }
    default: return 0;
  }
}

}  // extern "C"
