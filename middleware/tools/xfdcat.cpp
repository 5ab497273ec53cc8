// xfdcat: makes the middleware's system catalog and describes the
// catalog's own files in it. The run is written in plain C style: the
// library context's error handler jumps back to run(), so nothing between
// holds an object with a destructor.
#include <crypt.h>
#include <unistd.h>

#include <cctype>
#include <cstdarg>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/stat.h>

#include "cobexec/cvtdata.h"
#include "cobexec/xfd.h"
#include "keldra/k5.h"
#include "middleware/tools/xfdcat.h"
#include "kelmo/statusw.h"
#include "qm/qctx.h"
#include "qm/qdate.h"
#include "qm/qerr.h"
#include "qm/qfile.h"
#include "qm/ostcat.h"
#include "qm/qsys.h"
#include "qm/qutil.h"

namespace xfdcat {

Options g_opt;
FILE *g_log = stdout;
QMBCTX *g_ctx = nullptr;
jmp_buf g_env;
void *g_h[H_COUNT];

void log_line(const char *prefix, const char *fmt, ...) {
  std::fputs(prefix, g_log);
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(g_log, fmt, ap);
  va_end(ap);
  std::fputc('\n', g_log);
  std::fflush(g_log);
}

}  // namespace xfdcat

using namespace xfdcat;

namespace {

const char kProduct[] = "OSTRIVA Keldra Data Dictionary Utility";
const char kVersion[] = "1.0.24";
const char *g_prog = "xfdcat";

void usage() {
  if (g_opt.banner) QUTBANNR(kProduct, kVersion, nullptr);
  std::printf("\nusage: %s [-?] [-h] [-l LOGFILE] ", g_prog);
  static const char *const kLines[] = {
      "[-d PATH] [-x PATH] [-o OWNER] [-v] [-p]",
      "\t[-n] [-s<sign>] <-c | -a xfd1 [xfd2...] | -f FILE | -u xfd1 [xfd2...]>\n",
      "\t-a\tAdd table definitions from XFD files.",
      "\t-c\tCreate a new system catalog.",
      "\t-d\tOSTRIVA catalog directory.",
      "\t-f\tAdd table definitions from file of XFD filenames.",
      "\t-l\tLog output file name.",
      "\t-n\tDo not overwrite user/group catalog if it exists.",
      "\t-o\tTable owner name to use, default is PUBLIC.",
      "\t-p[a]\tCreate user/group catalog. The [a] also creates",
      "\t\tthe authorization catalog.",
      "\t-s\tSet the data conversion flags. Valid <sign> values are",
      "\t\ta, b, i, m, n, r, or v.",
      "\t-u\tUpdate table definitions from XFD files.",
      "\t-x\tXFD file directory.",
      "\t-v\tVerbose reporting mode.",
      "\t-h\tThis usage screen.",
      "",
      "XFD filenames are defined as xfilename[#[tablename][#dfilename]]",
      "where xfilename is the XFD filename, tablename is the SQL",
      "tablename to use, and dfilename is the Keldra data filename.\n",
  };
  for (const char *l : kLines) std::puts(l);
  std::fflush(stdout);
}

[[noreturn]] void usage_exit(int status) {
  usage();
  std::exit(status);
}

}  // namespace

// The Keldra library's text for its last error.
const char *xfdcat::keldra_error() {
  static const char *const kFile[] = {
      nullptr, "System error", "Illegal parameter", "Too many open files", "Mode clash",
      "Record locked", "Index file corrupted", "Duplicate key", "Record not found",
      "Current key of reference is undefined", "Data disk full", "File locked",
      "Record size changed", "File type mismatch", "No memory", "File not found",
      "Permission error", "Host does not support operation", "No locks available",
      "File system interface error", nullptr, "Unknown error"};
  static const char *const kLog[] = {
      nullptr, "External log error", "Too many log files", "Log file missing",
      "Log file permission error", "System error", "Log file corrupt", "Log file locked",
      "No memory", "Log disk full", "Log file cannot be created", "Rollback log file corrupt",
      "Log file incomplete", "Open not logged", "Log interface error", "Remote error",
      "Nested transaction start", "Temporary log error"};
  static char other[16];
  int code = *Astdlib_f_errno();
  if (code == 22) {
    int log = *Astdlib_f_log_errno();
    if (log >= 1 && log <= 17) return kLog[log];
    code = log;
  } else if (code >= 1 && code <= 21 && kFile[code] != nullptr) {
    return kFile[code];
  }
  std::snprintf(other, sizeof other, "%d", code);
  return other;
}

namespace {

// Catalog file names: the table name under the catalog directory.
void catpath(const char *name, char *out, int room) {
  if (g_opt.catdir == nullptr) {
    std::snprintf(out, static_cast<std::size_t>(room), "%s", name);
  } else if (QUTPATH(g_opt.catdir, nullptr, name, nullptr, out, room) < 0) {
    out[0] = '\0';
  }
}

void sizes_text(const OSTCATFILE *f, char *out) {
  std::sprintf(out, "%d,%d,%d", f->reclen, f->reclen, f->nkeys);
}

// Opens (with make: makes first) a catalog file; null after logging the
// error under label.
void *open_file(int file, bool make, const char *label, const char *make_label) {
  const OSTCATFILE *f = OSTCATFIL(file);
  char path[QFI_PATHMAX], sizes[48];
  catpath(f->name, path, sizeof path);
  sizes_text(f, sizes);
  if (make && !k5_make(path, nullptr, nullptr, sizes, f->keys, nullptr)) {
    ERROR("%s: %s", make_label, keldra_error());
    return nullptr;
  }
  void *h = k5_open(path, 2, sizes);
  if (h == nullptr) ERROR("%s: %s", label, keldra_error());
  return h;
}

// Makes dir and its missing parents; 0, or -1 after logging the error.
int make_dir(const char *dir) {
  if (mkdir(dir, 0777) == 0 || errno == EEXIST) return 0;
  if (errno == ENOENT) {
    char part[QFI_PATHMAX];
    std::snprintf(part, sizeof part, "%s", dir);
    for (char *p = part + 1; *p; ++p) {
      if (*p != '/') continue;
      *p = '\0';
      if (mkdir(part, 0777) != 0 && errno != EEXIST) goto fail;
      *p = '/';
    }
    if (mkdir(dir, 0777) == 0 || errno == EEXIST) return 0;
  }
fail:
  char text[512];
  QUTERRNO(text, "'%s' : '%s'", dir);
  ERROR("%s", text);
  return -1;
}

// Removes a table's definition: its row, its column, index, index-column
// and condition rows, and the views that depend on it. The key is the
// first 90 bytes of its table row. 1 found (and removed with remove), 0
// not found, -1 on a library error.
int delete_prefix(void *h, const unsigned char *key, int reclen) {
  char rec[OSTCAT_VIEWS_ROW];
  for (;;) {
    std::memcpy(rec, key, 90);
    std::memset(rec + 90, 0, static_cast<std::size_t>(reclen - 90));
    if (!k5_start(h, rec, 0, 90, 1)) return *Astdlib_f_errno() == 8 ? 0 : -1;
    if (!k5_next(h, rec)) return *Astdlib_f_errno() == 8 ? 0 : -1;
    if (std::memcmp(rec, key, 90) != 0) {
      k5_unlock(h);
      return 0;
    }
    if (!k5_delete(h, rec)) return -1;
    k5_unlock(h);
  }
}

}  // namespace

int xfdcat::lookup_table(const unsigned char *key, bool remove) {
  char rec[OSTCAT_TABLES_ROW];
  std::memset(rec, ' ', sizeof rec);
  std::memcpy(rec, key, 90);
  if (!k5_read(g_h[H_TABLES], rec, 0)) {
    const int err = *Astdlib_f_errno();  // the unlock clears it
    k5_unlock(g_h[H_TABLES]);
    if (err != 8) return -1;
    // The error word again, for the caller's message.
    *Astdlib_f_errno() = err;
    return 0;
  }
  k5_unlock(g_h[H_TABLES]);
  if (!remove) return 1;
  if (!k5_delete(g_h[H_TABLES], rec)) return -1;
  static const struct { int h, reclen; } kHang[] = {
      {H_COLUMNS, OSTCAT_COLUMNS_ROW}, {H_INDEXES, OSTCAT_INDEXES_ROW},
      {H_XCOLUMNS, OSTCAT_XCOLUMNS_ROW}, {H_CONDITIONS, OSTCAT_CONDITIONS_ROW}};
  for (const auto &k : kHang)
    if (delete_prefix(g_h[k.h], key, k.reclen) < 0) return -1;
  // Views that read the table: their dependency rows (key 1), their text,
  // table row and columns.
  for (;;) {
    char dep[OSTCAT_DEPENDS_ROW];
    std::memset(dep, 0, sizeof dep);
    std::memcpy(dep + 90, key, 90);
    if (!k5_start(g_h[H_DEPENDS], dep, 1, 90, 1) || !k5_next(g_h[H_DEPENDS], dep)) {
      if (*Astdlib_f_errno() != 8) return -1;
      break;
    }
    if (std::memcmp(dep + 90, key, 90) != 0) break;
    if (!k5_delete(g_h[H_DEPENDS], dep)) return -1;
    unsigned char view[90];
    std::memcpy(view, dep, 90);
    if (delete_prefix(g_h[H_VIEWS], view, OSTCAT_VIEWS_ROW) < 0) return -1;
    std::memset(rec, ' ', sizeof rec);
    std::memcpy(rec, view, 90);
    if (k5_read(g_h[H_TABLES], rec, 0)) {
      if (!k5_delete(g_h[H_TABLES], rec)) return -1;
    } else if (*Astdlib_f_errno() != 8) {
      return -1;
    }
    if (delete_prefix(g_h[H_COLUMNS], view, OSTCAT_COLUMNS_ROW) < 0) return -1;
  }
  k5_unlock(g_h[H_DEPENDS]);
  return 1;
}

namespace {

const char *kLabels[OSTCAT_NFILES] = {
    "OSTRIVA_TABLES",   "'OSTRIVA_COLUMNS'", "'OSTRIVA_INDEXES'",  "'OSTRIVA_XCOLUMNS'",
    "'OSTRIVA_DEPENDS'", "'OSTRIVA_VIEWS'",  "'OSTRIVA_USERS'",    "'OSTRIVA_FORKEYS'",
    "'OSTRIVA_CONDITIONS'", "'OSTRIVA_AUTHS'"};

int write_self(void *, int file, const unsigned char *row, int len) {
  int h = file == OSTCAT_TABLES    ? H_TABLES
          : file == OSTCAT_COLUMNS ? H_COLUMNS
          : file == OSTCAT_INDEXES ? H_INDEXES
                                   : H_XCOLUMNS;
  char rec[OSTCAT_TABLES_ROW];
  std::memcpy(rec, row, static_cast<std::size_t>(len));
  if (!k5_write(g_h[h], rec, len)) {
    ERROR("%s: %s", kLabels[file], keldra_error());
    return 1;
  }
  return 0;
}

// The administrator's row of a new user catalog; the password comes from
// the environment and only its crypt(3) hash is stored.
int write_system_user(void *h, const char *password) {
  const long now = static_cast<long>(std::time(nullptr));
  const long mixed = now ^ (static_cast<long>(getpid()) * 2654435761L);
  char salt[3] = {static_cast<char>('A' + now % 26), static_cast<char>('a' + (mixed % 26 + 26) % 26),
                  '\0'};
  // Hashed as the engine hashes a password at CONNECT: upper case, at most
  // 30 characters, without trailing blanks; so a password given in lower
  // case here logs in.
  char upper[OSTCAT_NAMELEN + 1];
  int n = 0;
  for (; password[n] && n < OSTCAT_NAMELEN; ++n)
    upper[n] = static_cast<char>(std::toupper(static_cast<unsigned char>(password[n])));
  while (n > 0 && upper[n - 1] == ' ') --n;
  upper[n] = '\0';
  const char *hash = crypt(upper, salt);
  std::memset(upper, 0, sizeof upper);
  if (hash == nullptr || std::strlen(hash) != 13 || hash[0] == '*') {
    ERROR("'OSTRIVA_USERS': password hash failed");
    return -1;
  }
  char row[OSTCAT_USERS_ROW];
  OSTCATPUTC(row, OSTCAT_USERS_U_NAME, OSTCAT_NAMELEN, "SYSTEM");
  std::memcpy(row + OSTCAT_USERS_U_PASSWORD, hash, 13);
  row[OSTCAT_USERS_U_DBA] = row[OSTCAT_USERS_U_CONNECT] = row[OSTCAT_USERS_U_RESOURCE] = 'Y';
  if (!k5_write(h, row, OSTCAT_USERS_ROW)) {
    ERROR("'OSTRIVA_USERS': %s", keldra_error());
    return -1;
  }
  return 0;
}

const char *need_value(int argc, char **argv, int *i, const char *what) {
  if (*i + 1 >= argc || argv[*i + 1][0] == '-') {
    std::printf("Expected %s parameter", what);
    usage_exit(1);
  }
  return argv[++*i];
}

void parse(int argc, char **argv) {
  if (argc < 2) usage_exit(1);
  static char *none[1];
  g_opt.namev = static_cast<char **>(std::calloc(static_cast<std::size_t>(argc), sizeof(char *)));
  if (g_opt.namev == nullptr) g_opt.namev = none;
  for (int i = 1; i < argc; ++i) {
    const char *w = argv[i];
    if (w[0] != '-') {
      if (g_opt.first_name >= 0) g_opt.namev[g_opt.names++] = argv[i];
      continue;
    }
    const int letter = std::tolower(static_cast<unsigned char>(w[1]));
    const char *rest = w[1] ? w + 2 : w + 1;
    switch (letter) {
      case '?':
      case 'h': usage_exit(0);
      case 'c':
      case 'u':
        if (*rest) usage_exit(0);
        if (g_opt.create || g_opt.update) {
          ERROR("Invalid option %s", w);
          usage_exit(0);
        }
        if (letter == 'c') {
          g_opt.create = true;
          break;
        }
        g_opt.update = true;
        [[fallthrough]];
      case 'a':
        if (*rest) usage_exit(0);
        if (g_opt.listfile != nullptr) usage_exit(1);
        g_opt.first_name = i + 1;
        break;
      case 'n':
        if (*rest) usage_exit(0);
        g_opt.keep_users = true;
        break;
      case 'v':
        if (*rest) usage_exit(0);
        g_opt.verbose = true;
        break;
      case 'z': g_opt.banner = false; break;
      case 'p':
        if (*rest == '\0') g_opt.users = 1;
        else if (std::tolower(static_cast<unsigned char>(*rest)) == 'a' && rest[1] == '\0')
          g_opt.users = 2;
        else usage_exit(1);
        g_opt.users_asked = true;
        break;
      case 'f': g_opt.listfile = need_value(argc, argv, &i, "FILENAME"); break;
      case 'l': {
        const char *name = need_value(argc, argv, &i, "LOGFIL");
        FILE *f = std::fopen(name, "w");
        if (f == nullptr) {
          const int err = errno;
          ERROR("Cannot open logfile %s", name);
          std::exit(err);
        }
        if (g_log != stdout) std::fclose(g_log);
        g_log = f;
        break;
      }
      case 'o': g_opt.owner = need_value(argc, argv, &i, "OWNER"); break;
      case 'd': g_opt.catdir = need_value(argc, argv, &i, "PATH"); break;
      case 'x': g_opt.xfddir = need_value(argc, argv, &i, "PATH"); break;
      case 's': {
        const char *v = *rest ? rest : need_value(argc, argv, &i, "SIGN");
        static const struct { char c; int flags; } kSigns[] = {
            {'a', 0}, {'b', 72}, {'i', 4}, {'m', 8}, {'n', 20}, {'r', 128}, {'v', 36}};
        int flags = -1;
        for (const auto &s : kSigns)
          if (v[1] == '\0' && std::tolower(static_cast<unsigned char>(v[0])) == s.c) flags = s.flags;
        if (flags < 0) {
          std::printf("Invalid SIGN value '%s', expected one of a, b, i, m, n, r, or v", v);
          usage_exit(1);
        }
        g_opt.sign = flags;
        break;
      }
      default: usage_exit(1);
    }
  }
}

// XFD names: words after -a or -u that are no option values, or a -f file.
bool has_names() { return g_opt.listfile != nullptr || g_opt.names > 0; }

void close_all() {
  for (void *&h : g_h) {
    if (h != nullptr) k5_close(h);
    h = nullptr;
  }
}

int run() {
  if (g_opt.banner) QUTBANNR(kProduct, kVersion, nullptr);
  unsigned char now[16] = {};
  char when[64];
  QOSTIME(1, now);
  const char mask[] = "YYYY-MM-DD HH:MI:SS";
  int n = QCVD2S(now, 7, mask, static_cast<int>(sizeof mask - 1), when);
  when[n > 0 && n < 63 ? n : 0] = '\0';
  std::fprintf(g_log, "Started at %s\n", when);
  std::fflush(g_log);

  if (!k5_init()) {
    std::fprintf(g_log, "%s\n", *Astdlib_f_errno() == 14 ? "k5_init returned E_NO_MEMORY"
                                                         : "k5_init failed");
    return 1;
  }
  A4Init();
  if (g_opt.create && g_opt.users > 0 && g_opt.keep_users) {
    char path[QFI_PATHMAX], sizes[48];
    catpath("OSTRIVA_USERS", path, sizeof path);
    sizes_text(OSTCATFIL(OSTCAT_USERS), sizes);
    if (void *h = k5_open(path, 2, sizes)) {
      k5_close(h);
      g_opt.users = 0;
    }
  }
  const char *home = std::getenv("OSTRIVA_HOME");
  if (home == nullptr) {
    ERROR("'OSTRIVA_HOME' environment variable not found");
    return 1;
  }
  char msgpath[QFI_PATHMAX];
  const char *msgfile = std::getenv("OSTRIVA_MSG_FILE");
  if (msgfile == nullptr) {
    if (QUTPATH(home, "lib", "sql", "msg", msgpath, sizeof msgpath) < 0) msgpath[0] = '\0';
    msgfile = msgpath;
  }
  QFIOPEN(g_ctx, msgfile, QFI_READ, 0, 1, &g_ctx->msgfile, &g_env);
  const char *password = nullptr;
  if (g_opt.create && g_opt.users > 0) {
    password = std::getenv("OSTRIVA_INIT_PASSWORD");
    if (password == nullptr || *password == '\0') {
      ERROR("'OSTRIVA_INIT_PASSWORD' environment variable not found");
      return 1;
    }
  }
  if (g_opt.catdir != nullptr && make_dir(g_opt.catdir) < 0) return 1;

  const bool make = g_opt.create;
  struct Step { int h, file; };
  static const Step kFirst[] = {{H_TABLES, OSTCAT_TABLES},     {H_COLUMNS, OSTCAT_COLUMNS},
                                {H_COLUMNS2, OSTCAT_COLUMNS},  {H_INDEXES, OSTCAT_INDEXES},
                                {H_XCOLUMNS, OSTCAT_XCOLUMNS}, {H_DEPENDS, OSTCAT_DEPENDS},
                                {H_VIEWS, OSTCAT_VIEWS}};
  for (const auto &s : kFirst) {
    g_h[s.h] = open_file(s.file, make && s.h != H_COLUMNS2, kLabels[s.file], kLabels[s.file]);
    if (g_h[s.h] == nullptr) return 1;
  }
  if (make && g_opt.users >= 1) {
    void *users = open_file(OSTCAT_USERS, true, kLabels[OSTCAT_USERS], kLabels[OSTCAT_USERS]);
    if (users == nullptr) return 1;
    const int rc = write_system_user(users, password);
    k5_close(users);
    if (rc < 0) return 1;
  }
  if (make && g_opt.users == 2) {
    void *auths = open_file(OSTCAT_AUTHS, true, kLabels[OSTCAT_AUTHS], "'OSTRIVA_AUTHSS'");
    if (auths == nullptr) return 1;
    k5_close(auths);
  }
  g_h[H_FORKEYS] = open_file(OSTCAT_FORKEYS, make, kLabels[OSTCAT_FORKEYS], kLabels[OSTCAT_FORKEYS]);
  if (g_h[H_FORKEYS] == nullptr) return 1;
  g_h[H_CONDITIONS] =
      open_file(OSTCAT_CONDITIONS, make, kLabels[OSTCAT_CONDITIONS], kLabels[OSTCAT_CONDITIONS]);
  if (g_h[H_CONDITIONS] == nullptr) return 1;

  if (g_opt.create) {
    INFO("Begin Standard Dictionary definitions");
    if (OSTCATSELF(write_self, nullptr) != 0) return 1;
    if (!g_opt.users_asked) {
      unsigned char key[90];
      OSTCATPUTC(key, 0, 30, "");
      OSTCATPUTC(key, 30, 30, "PUBLIC");
      OSTCATPUTC(key, 60, 30, "OSTRIVA_USERS");
      if (lookup_table(key, true) < 0) {
        ERROR("%s: %s", "Deleting OSTRIVA_USERS", keldra_error());
        return 1;
      }
    }
    INFO("End Standard Dictionary definitions");
  }
  if (!has_names()) return 0;
  return xfd_run();
}

}  // namespace

// The conversion's report of non-numeric data.
extern "C" void Anum_err(struct OperandRecord *) {
  std::fputs("Non numeric Data in Numeric Field\n", stderr);
}

int main(int argc, char **argv) {
  const char *slash = argc > 0 ? std::strrchr(argv[0], '/') : nullptr;
  if (argc > 0) g_prog = slash ? slash + 1 : argv[0];
  parse(argc, argv);
  g_ctx = QMBINIT(0, 0, nullptr);
  if (g_ctx == nullptr) {
    ERROR("No memory");
    return 1;
  }
  int status;
  if (setjmp(g_env) == 0) {
    status = run();
  } else {
    ERROR("%.*s", g_ctx->msglen, g_ctx->msg);
    status = 1;
  }
  close_all();
  if (g_ctx->msgfile.fd >= 0) QFICLOS(g_ctx, &g_ctx->msgfile, nullptr);
  k5_exit(status);
  std::free(g_ctx);
  if (g_log != stdout) std::fclose(g_log);
  return status;
}
