// The SQL import of a data file: its options, the answers its callback
// gives the link, the print and input functions, and the import itself.
// It makes a session of its own for one call.
#include <dlfcn.h>
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "internal/vxlocal.h"
#include "vexel/sqllink/vxsqlint.h"
#include "vexel/cobfs/vxcbcore.h"
#include "vexel/vxdbdbas.h"
#include "vexel/vxdbtabl.h"
#include "vexel/vxsqlimp.h"

namespace {

using namespace vxsql;

// Returned for a null options pointer, which keeps that case apart from the VXDBRET_NULARG of a
// null table name.
constexpr VXDBRET kNoOptions = 540;

// Without a print function the message is dropped, so callers need no test of their own.
void print(const impctx &c, int32_t level, const char *text) {
  if (c.print_message) c.print_message(level, text, c.usertag);
}

std::string lower(const char *s) {
  std::string r = s ? s : "";
  // The cast to unsigned char matters: tolower is undefined for negative values, which bytes above
  // 127 would give where char is signed.
  for (char &ch : r) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return r;
}

// The caller's buffer must hold 512 bytes; a longer value is cut to 511 and terminated. A null or
// empty value returns false and leaves the buffer as it was.
bool copy_out(const char *value, void *extra) {
  if (!value || !*value || !extra) return false;
  std::snprintf(static_cast<char *>(extra), 512, "%s", value);
  return true;
}

// Asks the user; the end of input takes the default.
int32_t ask_user(const impctx &c, const char *text, int32_t defans) {
  char prompt[600];
  std::snprintf(prompt, sizeof prompt, "%s [%c] ", text ? text : "", defans ? 'y' : 'n');
  // Repeats the question until the line starts with y, n or a newline, or is empty. Only the first
  // character counts, so "yes" gives 1 and "maybe" asks again.
  for (;;) {
    char line[256] = {0};
    if (c.fget_input(prompt, line, sizeof line, c.usertag) != 0) return defans;
    if (line[0] == '\n' || line[0] == 0) return defans;
    if (line[0] == 'y' || line[0] == 'Y') return 1;
    if (line[0] == 'n' || line[0] == 'N') return 0;
  }
}

// Declared here because vxSQLImportTable hands over to it, while its body stands further down with
// its helpers.
VXDBRET link_mode(const VXSQLIMPOPTS *o, impctx &c);

}  // namespace

extern "C" {

// Levels 0 and 1 get a prefix and a newline. Any other level is printed as it comes, so those
// texts must bring their own line end.
VX_API void print_sqlimp_msg(int32_t level, const char *text, void *tag) {
  (void)tag;
  if (!text) return;
  if (level == 0)
    std::printf("Fatal Error: %s\n", text);
  else if (level == 1)
    std::printf("Warning: %s\n", text);
  else
    std::printf("%s", text);
}

VX_API void print_NULL(int32_t level, const char *text, void *tag) { (void)level, (void)text, (void)tag; }

// Flushes because the prompt ends without a newline and could stay in the output buffer while the
// program waits. fgets keeps the newline, which ask_user reads as taking the default; end of input
// returns -1.
VX_API int32_t fget_sqlimp_input(const char *prompt, char *buffer, int32_t size, void *tag) {
  (void)tag;
  std::printf("%s", prompt ? prompt : "");
  std::fflush(stdout);
  if (!buffer || size <= 0 || !std::fgets(buffer, size, stdin)) return -1;
  return 0;
}

// Answers the link's questions from the import options held in the impctx passed as context. A
// case either returns its answer or breaks out to ask_user at the end, so a break is allowed only
// where fget_input is known to be set; a new case must keep to that.
VX_API int32_t SQLLinkCallbackXtd(void *context, int32_t mode, const char *text, int32_t defans, void *extra) {
  auto *c = static_cast<impctx *>(context);
  if (!c) return defans;
  const bool interactive = c->fget_input != nullptr;
  switch (mode) {
    case VXSQLCB_ERROR:
    case VXSQLCB_WARNING:
      print(*c, mode == VXSQLCB_ERROR ? 0 : 1, text);
      return defans;
    case VXSQLCB_CONFIRM_SKIPIDX:
      if (!interactive) {
        print(*c, 2, " Index linkage skipped.\n");
        return 1;
      }
      break;
    case VXSQLCB_CONFIRM_PUTIFIL:
    case VXSQLCB_CONFIRM_PUTPAD:
      // A forced padding settles this question even when a user could be asked.
      if (!interactive || c->frcpad) {
        print(*c, 2, " Resource in file updated.\n");
        return 1;
      }
      break;
    case VXSQLCB_CONFIRM_NOPUTIFIL:
    case VXSQLCB_CONFIRM_NOPUTPAD:
      if (!interactive) return 1;
      break;
    case VXSQLCB_CONFIRM_REPLACELNK:
      // The relink option comes before both the user and the default.
      if (c->relink) {
        print(*c, 2, " Relinking table.\n");
        return 1;
      }
      if (!interactive) return defans;
      break;
    case VXSQLCB_CONFIRM_CHANGEPAD:
      if (c->frcpad) return 1;
      if (!interactive) return 0;
      break;
    case VXSQLCB_CONFIRM_SPACEPAD:
      // A forced padding decides first, then relinking, then the default or the user.
      // VXSQLCB_CONFIRM_NULLTERM follows the same order but with the sense reversed: the
      // SPACE_DELIMITER bit there gives 0.
      if (c->frcpad) return (c->frcpad & SPACE_PADDING) ? 1 : 0;
      if (c->relink) return 1;
      if (!interactive) return defans;
      break;
    case VXSQLCB_CONFIRM_NULLTERM:
      if (c->frcpad) return (c->frcpad & SPACE_DELIMITER) ? 0 : 1;
      if (c->relink) return 1;
      if (!interactive) return defans;
      break;
    case VXSQLCB_CONFIRM_SKPHIDFLD:
      if (!interactive) {
        if (c->skipfld) {
          print(*c, 2, " Field linkage skipped.\n");
          return 1;
        }
        print(*c, 2, " SQL statements must enclose column name in double quotation marks.\n");
        return 0;
      }
      break;
    // For the text questions 1 means that extra was filled in; 0 means no such option was given
    // and extra is unchanged.
    case VXSQLCB_RETURN_SYMTBLNAME: return copy_out(c->symname, extra) ? 1 : 0;
    case VXSQLCB_RETURN_PRIIDXNAME: return copy_out(c->pidxname, extra) ? 1 : 0;
    case VXSQLCB_RETURN_TBLPREFIX: return copy_out(c->prefix, extra) ? 1 : 0;
    // The question is whether to process the indexes while the option says to skip them, hence the
    // inversion.
    case VXSQLCB_ELAB_IDX: return c->skipidx ? 0 : 1;
    case VXSQLCB_PROMOTE_UINT: return c->promote;
    case VXSQLCB_STRING_PARTSEG: return c->partseg;
    case VXSQLCB_GRANT_PUBLIC: return c->grantpub;
    case VXSQLCB_PROMOTE_UINT_CHECK: return c->promote_check;
    case VXSQLCB_GRANT_PUBLIC_RO: return c->grantpub_ro;
    case VXSQLCB_CONFIRM_KEEPEXTRAS: return c->keepextra;
    case VXSQLCB_RETURN_TBLUID:
      // Zero stands for no UID. link_mode sets the value shortly before it drops a table and
      // clears it afterwards, so the answer depends on how far the import has come.
      if (c->tbluid && extra) {
        std::memcpy(extra, &c->tbluid, sizeof c->tbluid);
        return 1;
      }
      return 0;
    case VXSQLCB_RETURN_MAXFLDLEN:
      if (c->maxfldlen && extra) {
        std::memcpy(extra, &c->maxfldlen, sizeof c->maxfldlen);
        return 1;
      }
      return 0;
    case VXSQLCB_FORCE_PADDING: return c->frcpad != 0;
    case VXSQLCB_RETURN_IDXMETHOD: return 1;
    case VXSQLCB_CONFIRM_NONCONVIDS:
      if (!interactive) {
        if (c->nonconvids) {
          print(*c, 2, " SQL statements must enclose column name in double quotation marks.\n");
          return 1;
        }
        return 0;
      }
      break;
    case VXSQLCB_CONFIRM_PRIIDX: return 0;
    case VXSQLCB_RETURN_TBLORIGIN:
    case VXSQLCB_CONFIRM_SKPREGFLD: return defans;
    // Question codes not listed above go to the user if there is one, otherwise they take the
    // default offered by the link.
    default:
      if (!interactive) return defans;
      break;
  }
  return ask_user(*c, text, defans);
}

// Stands between the link and a client's plain callback: the questions that the import options
// decide are answered here, and everything else goes to the session's SQLcallback, or takes the
// default when there is none. tbluid is a pointer, so changes link_mode makes later are seen here.
VX_API int32_t SQLLinkCallbackXtd_bac(void *context, int32_t mode, const char *text, int32_t defans, void *extra) {
  auto *c = static_cast<bac_impctx *>(context);
  if (!c) return defans;
  switch (mode) {
    case VXSQLCB_CONFIRM_SKPHIDFLD: return c->skipfld;
    case VXSQLCB_ELAB_IDX: return c->skipidx ? 0 : 1;
    case VXSQLCB_RETURN_TBLUID:
      if (c->tbluid && *c->tbluid && extra) {
        std::memcpy(extra, c->tbluid, sizeof *c->tbluid);
        return 1;
      }
      return 0;
    case VXSQLCB_CONFIRM_NONCONVIDS: return c->nonconvids;
    case VXSQLCB_GRANT_PUBLIC: return c->grantpub;
    case VXSQLCB_GRANT_PUBLIC_RO: return c->grantpub_ro;
    case VXSQLCB_CONFIRM_KEEPEXTRAS: return c->keepextra;
    default: break;
  }
  pVXDBSESSION s = session_of(c->sess);
  return s && s->SQLcallback ? s->SQLcallback(mode, text, defans, extra) : defans;
}

// Checks the options, copies them into an impctx and then goes one of two ways: without a script
// name link_mode does the work, with one a CREATE statement is written to that file. The session
// keeps a pointer to the impctx on this stack frame, so it must be freed before returning.
VX_API VXDBRET vxSQLImportTable(const VXSQLIMPOPTS *o) {
  if (!o) return kNoOptions;
  // srvnam can hold a small integer in place of a string: 1 asks to attach to the current session
  // and 2 is refused. Both must be tested before the pointer is used as text.
  if (o->srvnam == reinterpret_cast<const char *>(2)) return VXDBRET_INVARG;
  if (!o->tblnam) return VXDBRET_NULARG;
  impctx c{};
  c.skipfld = o->chkfld;
  c.symname = o->symnam;
  c.prefix = o->prefix;
  c.pidxname = o->prikey;
  c.maxfldlen = o->lobsiz;
  c.skipidx = o->skpidx;
  // Asking for the promotion check switches the promotion on as well.
  c.promote = o->promot || o->prmver;
  c.promote_check = o->prmver;
  c.partseg = o->strinz;
  c.grantpub = o->grntpb;
  c.grantpub_ro = o->grntro;
  c.relink = o->nintrl;
  c.nonconvids = o->frctbl;
  c.keepextra = o->keepextra;
  c.usertag = o->usertag;
  c.print_message = o->print_message == VXSQLIMP_STDPRINT ? print_sqlimp_msg : o->print_message;
  // nonint wins over any input function given. A null fget_input is what the callbacks take as
  // having no user to ask, so an interactive call without one is refused just below.
  c.fget_input = o->nonint ? nullptr : o->fget_input == VXSQLIMP_STDINPUT ? fget_sqlimp_input : o->fget_input;
  if (!o->nonint && !c.fget_input) {
    print(c, 0, "interactive mode requires a getinput function");
    return VXDBRET_INVARG;
  }
  if (o->paddin) {
    // The second character is read only when the first is not the terminator. "SZ" selects spaces
    // with zero, "S" plain spaces, "z" zeroes, and an empty string is rejected like any other
    // unknown letter.
    const char a = o->paddin[0], b = a ? o->paddin[1] : 0;
    if (a == 'S' || a == 's')
      c.frcpad = (b == 'Z' || b == 'z') ? SPACESWITHZERO_PADTYPE : SPACES_PADTYPE;
    else if (a == 'Z' || a == 'z')
      c.frcpad = ZEROES_PADTYPE;
    else {
      print(c, 0, "invalid padding strategy");
      return VXDBRET_INVARG;
    }
  }
  if (!o->script) return link_mode(o, c);
  VXDBRET st = VXDBRET_OK;
  VXHANDLE s = vxdbAllocSessionXtd(VXSESSION_VEXEL, &st);
  if (!s) {
    char m[64];
    std::snprintf(m, sizeof m, "ERROR [%d] in vxdbAlloc()", st);
    print(c, 0, m);
    return st ? st : VXDBRET_NOMEMORY;
  }
  if (o->rmlink) print(c, 1, "-r switch ignored");
  if (o->dbsnam) print(c, 1, "-d switch ignored");
  auto *sb = static_cast<pVXDBSESSION>(s);
  // A plain client callback takes precedence over an extended one, and the built-in
  // SQLLinkCallbackXtd serves when neither is given. An extended callback is handed the impctx as
  // its context.
  if (o->clbkfn) {
    (void)vxdbSetSqlCallBack(s, o->clbkfn);
  } else {
    sb->SQLcallback = nullptr;
    sb->SQLcallbackXtd = o->clbkfnX ? o->clbkfnX : SQLLinkCallbackXtd;
    sb->SQLcallbackCtx = &c;
  }
  const bool attach = o->srvnam == reinterpret_cast<const char *>(1);
  VXDBRET r = attach ? vxdbAttachSession(s, nullptr, VXATTACH_CURRENT, 0)
                     : vxdbLogon(s, o->srvnam, o->usrnam, o->usrpwd);
  if (r) {
    char m[256];
    if (attach)
      std::snprintf(m, sizeof m, "ERROR [%d] in vxdbAttachSession", r);
    else
      std::snprintf(m, sizeof m, "ERROR [%d] in vxdbLogon(%s)%s", r, o->srvnam ? o->srvnam : "",
                    r == 133 ? "\nServer is not operational." : "");
    print(c, 0, m);
    (void)vxdbFreeSession(s);
    return r;
  }
  // The data file's name and directory (an index file named after "|"
  // has no part in the script).
  std::string file = o->tblnam;
  // "data/cust.dat|cust.idx" gives the directory "data" and the name "cust.dat". The slash is left
  // off here, whereas link_mode keeps it at the end of its directory.
  const size_t bar = file.rfind('|');
  if (bar != std::string::npos) file.resize(bar);
  const size_t slash = file.find_last_of('/');
  const std::string dir = slash == std::string::npos ? std::string() : file.substr(0, slash);
  const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
  std::string owner = lower(o->tblown);
  if (owner.empty()) {
    char dba[128];
    owner = lower(GetAdminId(dba));
  }
  r = _vxdbSQLBuildSchema(o->script, s, owner.c_str(), name.c_str(), dir.empty() ? nullptr : dir.c_str());
  // Only success is reported from here; a failure reaches the caller as the return code alone.
  if (!r) {
    char m[1024];
    std::snprintf(m, sizeof m, "CREATE statement for table '%s' successfully written into %s\n", name.c_str(),
                  o->script);
    print(c, 2, m);
  }
  // The session is left the way it was entered: an attached one is detached, since a logout
  // belongs only to a logon made here.
  if (attach)
    (void)vxdbDetachSession(s);
  else
    (void)vxdbLogout(s);
  (void)vxdbFreeSession(s);
  return r;
}

}  // extern "C"

namespace {

// Passes the code first and the text second, so a format must use %d before %s. A format with only
// %d is fine, because printf ignores surplus arguments.
void say(const impctx &c, int32_t level, const char *fmt, const char *a = "", int32_t code = 0) {
  char m[1024];
  std::snprintf(m, sizeof m, fmt, code, a);
  print(c, level, m);
}

// Whether a table's alter-table callback is the SQL callback set's: the
// built-in one, or the one of the library the session loaded.
bool is_callback_set_table(VXHANDLE t) {
  // Tries the built-in callback's address first. Otherwise it compares load addresses: if the
  // table's callback and the library's vxsqlSetCallback lie in the same loaded object, dladdr
  // gives both the same dli_fbase. Any lookup that fails counts as no.
  VXDB_CALLBACK_FUNC f = vxdbGetCallback(t, VXDB_ON_TABLE_ALTER);
  if (!f) return false;
  if (f == OnAlterTable) return true;
  pVXDBSESSION s = static_cast<pVXDBTABLE>(t)->pSession;
  if (!s || !s->hLib) return false;
  void *entry = dlsym(s->hLib, "vxsqlSetCallback");
  Dl_info a{}, b{};
  return entry && dladdr(reinterpret_cast<void *>(f), &a) && dladdr(entry, &b) && a.dli_fbase == b.dli_fbase;
}

// The record-type tables of the file: their names and type ids.
struct RecordTypes {
  // Filled while the data file is examined and read later by drop_types and add_types. It stays
  // empty for a file without record types, which makes both of those do nothing.
  std::vector<std::pair<std::string, int32_t>> list;
};

// The file's index names emptied in the file (all but the hidden ones),
// so that the link gives them the record API's names.
void clear_index_names(const impctx &c, VXHANDLE t) {
  // Errors are printed but not returned, so the import goes on to link even when the names could
  // not be cleared.
  const int32_t datno = vxdbGetDatno(t);
  if (datno < 0) {
    say(c, 0, "ERROR [%d] in vxdbGetDatno()", "", vxdbGetError(t));
    return;
  }
  IFIL *ifil = nullptr;
  int32_t size = 0;
  if (VXDBRET e = _vxdbGETIFIL(datno, &ifil, &size)) {
    if (e == 83) {
      print(c, 0, "Not enough memory.");
    } else {
      say(c, 0, "ERROR [%d] in GETIFIL()", "", e);
    }
    return;
  }
  bool emptied = false;
  for (int32_t i = 0; i < ifil->dnumidx; i++) {
    char *n = ifil->ix[i].ridxnam;
    // The two engine indexes, matched without regard to case, keep their names; names that are
    // already empty do not count as a change.
    if (!n || !*n || !strcasecmp(n, "$RECBYT$") || !strcasecmp(n, "$ROWID$")) continue;
    n[0] = 0;
    emptied = true;
  }
  // The file is written only if a name was really emptied. Bit 0x1000 is taken out of both file
  // modes before the IFIL is stored.
  if (emptied) {
    ifil->dfilmod = static_cast<COUNT>(ifil->dfilmod & ~0x1000);
    ifil->ifilmod = static_cast<COUNT>(ifil->ifilmod & ~0x1000);
    if (const int32_t e = store_ifil(datno, ifil)) say(c, 0, "ERROR [%d] in PUTIFILX8()", "", e);
  }
  _vxdb_free(ifil);
}

// The message of an index name that exists already: the first index of
// the file whose name the database dictionary knows, with its table.
void index_exists(VXHANDLE db, const impctx &c, const std::string &table, const std::string &phys,
                  const std::string &dir, bool ignnam) {
  // Opens the data file as a table, looks up its index names in the dictionary and stops at the
  // first one found there. It only builds and prints a message, so the caller's error code stands.
  std::string m;
  auto *d = static_cast<pVXDBDATABASE>(db);
  VXHANDLE t = vxdbAllocTable(d->pSession);
  bool read = false;
  // The file's indexes under the names the database's add gives them,
  // after the table's name when it is not the file's.
  if (t && table != phys) {
    // Must come before the open, so that the index names are formed from the table's name as the
    // failed add formed them.
    auto *tb = static_cast<pVXDBTABLE>(t);
    _vxdb_free(tb->index_basename);
    tb->index_basename = _vxdb_strdup(table.c_str());
  }
  if (t && (dir.empty() || vxdbSetTablePath(t, dir.c_str()) == VXDBRET_OK) &&
      vxdbOpenTable(t, phys.c_str(), VXOPEN_NORMAL) == VXDBRET_OK) {
    read = true;
    const int32_t n = vxdbGetTableIndexCount(t);
    for (int32_t i = 0; i < n && m.empty() && d->pDict; i++) {
      const char *name = vxdbGetIndexName(vxdbGetIndex(t, i));
      // The find positions the dictionary on the entry and the get below reads it, which is where
      // the name of the owning table comes from.
      if (!name || _vxdbFindDict(d->pDict, VXDB_DICT_INDEX, 0, name) != VXDBRET_OK) continue;
      DICTDATA e{};
      if (_vxdbGetDict(d->pDict, &e) != VXDBRET_OK) {
        read = false;
        break;
      }
      char text[400];
      std::snprintf(text, sizeof text, "Index '%.128s' already exists in table '%.128s'.", name, e.link);
      m = text;
    }
    (void)vxdbCloseTable(t);
  }
  if (t) (void)vxdbFreeTable(t);
  // An index that cannot be looked up brings a warning plus the general text; a completed search
  // without a match brings the general text alone. The hint at the end is given only if that
  // option was not already in use.
  if (!read) print(c, 1, "Could not detect existing index name.");
  if (m.empty()) m = "Index name already exists.";
  if (!ignnam) m += " Try with option '-g'.";
  print(c, 0, m.c_str());
}

// The import that links (or, with rmlink, unlinks) the data file in an
// SQL database through a session of its own.
VXDBRET link_mode(const VXSQLIMPOPTS *o, impctx &c) {
  // Runs as a chain on r: each stage is skipped once r holds an error, and the cleanup at the end
  // runs in either case, guided by began, logged and lib. The stages are logon and connect,
  // examining the file, opening a transaction, then linking or unlinking, and the commit.
  VXDBRET st = VXDBRET_OK;
  VXHANDLE s = vxdbAllocSessionXtd(VXSESSION_SQL, &st);
  VXHANDLE db = s ? vxdbAllocDatabase(s) : nullptr;
  if (!s || !db) {
    say(c, 0, "ERROR [%d] in vxdbAlloc()", "", st ? st : VXDBRET_NOMEMORY);
    if (s) (void)vxdbFreeSession(s);
    return st ? st : VXDBRET_NOMEMORY;
  }
  auto *dbb = static_cast<pVXDBDATABASE>(db);
  // While set, a failed exclusive open may fall back to a shared one. The add loop clears it for a
  // second attempt after error 62.
  dbb->shared_dict_add = 1;
  const std::string dbname = o->dbsnam ? o->dbsnam : "vexelSQL";
  auto *sb = static_cast<pVXDBSESSION>(s);
  bac_impctx bac{};
  // A plain client callback is wrapped by SQLLinkCallbackXtd_bac, so the import options still
  // count and only the remaining questions reach the client. bac lives in this frame and holds the
  // address of c.tbluid; both must outlast the session.
  if (o->clbkfn) {
    (void)vxdbSetSqlCallBack(s, o->clbkfn);
    bac = bac_impctx{c.skipfld, c.skipidx, &c.tbluid, c.grantpub, c.grantpub_ro, c.nonconvids, c.keepextra, s};
    sb->SQLcallbackXtd = SQLLinkCallbackXtd_bac;
    sb->SQLcallbackCtx = &bac;
  } else {
    sb->SQLcallback = nullptr;
    sb->SQLcallbackXtd = o->clbkfnX ? o->clbkfnX : SQLLinkCallbackXtd;
    sb->SQLcallbackCtx = &c;
  }
  // Bad-records mode 2 tells the callback set that an import loads it.
  dbb->badrecords = 2;
  static const char kIni[] = "vxsqlcbk.ini";
  // A failed load only brings a warning, and none at all for VXDBRET_INVCALLBACK without extdef;
  // the import carries on. The result is kept because the library may be unloaded at the end only
  // if it was loaded.
  const VXDBRET lib = vxdbLoadCallbackLib(db, "libvxsqlcbk.so", kIni, 1);
  if (lib) {
    char m[300];
    if (o->extdef)
      print(c, 1, "Callback library failed to load. Option -e ignored\n");
    else if (lib == VXDBRET_NOTFOUND) {
      std::snprintf(m, sizeof m, "Callback library failed to load. Configuration file '%s' not found\n", kIni);
      print(c, 1, m);
    } else if (lib != VXDBRET_INVCALLBACK) {
      std::snprintf(m, sizeof m, "Callback initialization failed with error %d\n", lib);
      print(c, 1, m);
    }
  }
  const bool attach = o->srvnam == reinterpret_cast<const char *>(1);
  // These record what the cleanup has to undo: a transaction begun here, and a session that was
  // logged on or attached.
  bool began = false, logged = false;
  VXLOCK_MODE lockwas = VXLOCK_FREE;
  VXDBRET r = attach ? vxdbAttachSession(s, nullptr, VXATTACH_CURRENT, 0)
                     : vxdbLogon(s, o->srvnam, o->usrnam, o->usrpwd);
  if (r) {
    if (attach)
      say(c, 0, "ERROR [%d] in vxdbAttachSession", "", r);
    else {
      char m[512];
      std::snprintf(m, sizeof m, "ERROR [%d] in vxdbLogon(%s)%s", r, o->srvnam ? o->srvnam : "",
                    r == 133 ? "\nServer is not operational." : "");
      print(c, 0, m);
    }
  } else {
    logged = true;
    // An attached session skipped the logon, and with it the callback.
    if (attach)
      if (VXDB_CALLBACK_FUNC f = vxdbGetCallback(s, VXDB_ON_SESSION_LOGON)) (void)f(s);
    if ((r = vxdbConnect(db, dbname.c_str())) != VXDBRET_OK)
      say(c, 0, "ERROR [%d] in vxdbConnect(%s)", dbname.c_str(), r);
    else if ((r = vxdbSetExtensionHint(db, EXT_PRESENT_P)) != VXDBRET_OK)
      say(c, 0, "ERROR [%d] in vxdbSetExtensionHint()", "", r);
  }
  std::string table;
  RecordTypes types;
  if (!r) {
    std::string file = o->tblnam;
    std::string idxfile;
    const size_t bar = file.rfind('|');
    // "data/cust.dat|cust.idx" splits into the index file "cust.idx", the directory "data/" with
    // its slash, and the file name "cust.dat".
    if (bar != std::string::npos) idxfile = file.substr(bar + 1), file.resize(bar);
    const size_t slash = file.find_last_of('/');
    std::string dir = slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
    const std::string phys = slash == std::string::npos ? file : file.substr(slash + 1);
    if (dir.empty()) {
      // A file named without a directory is in the database's (a path
      // that does not end in a separator names that directory itself).
      const char *dbpath = vxdbGetDatabasePath(db);
      const std::string p = dbpath ? dbpath : "";
      if (p.empty()) {
        r = VXDBRET_NOSUCHPATH;
        say(c, 0, "ERROR [%d] in vxdbGetDatabasePath()", "", r);
      } else {
        dir = p.back() == '/' || p.back() == '\\' ? p : p + "/";
      }
    }
    std::string owner = lower(o->tblown);
    if (owner.empty()) {
      char dba[128];
      owner = lower(GetAdminId(dba));
    }
    const bool named_owner = o->tblown && *o->tblown;
    // Cuts the last extension only: "cust.dat" gives "cust" and "a.b.dat" gives "a.b". Without a
    // dot rfind returns npos and the whole name is kept.
    std::string base = phys.substr(0, phys.rfind('.'));
    // With owner "Sales", prefix "x_" and file cust.dat the table becomes "sales_x_cust". A
    // symbolic name replaces only the last part. The owner appears only if it was given, not when
    // it was filled in from the administrator's id.
    table = (named_owner ? owner + "_" : "") + (o->prefix ? o->prefix : "") +
            (o->symnam && *o->symnam ? o->symnam : base);
    if (table.size() > 127) table.resize(127);
    if (!o->dropstrict) dbb->dropdelopt = 1;
    const std::string physical = phys + (idxfile.empty() ? "" : "|" + idxfile);
    // The file itself: its record types, and the refusal of a COBOL file
    // that another callback would link. It is opened as a table of the
    // session, by its file name.
    VXHANDLE t = vxdbAllocTable(s);
    if (!t) {
      r = vxdbGetError(db) ? vxdbGetError(db) : VXDBRET_NOMEMORY;
      say(c, 0, "ERROR [%d] in vxdbAllocTable()", "", r);
    } else if (!dir.empty() && (r = vxdbSetTablePath(t, dir.c_str())) != VXDBRET_OK) {
      say(c, 0, "ERROR [%d] in vxdbSetTablePath(%s)", dir.c_str(), r);
    }
    // Error 101 is treated as no such table. The lookup then tries the name without the owner and
    // its underscore, so "sales_cust" is also searched for as "cust".
    if (!r && o->rmlink && vxdbGetTableUID(db, table.c_str(), &c.tbluid) == 101 && named_owner) {
      // A link made without the owner in the table's name.
      const std::string bare = table.substr(owner.size() + 1);
      if (vxdbGetTableUID(db, bare.c_str(), &c.tbluid) == VXDBRET_OK) table = bare;
    }
    // The record-type tables are unlinked under their own names first:
    // the file's UID answers only for the file's own unlink.
    c.tbluid = 0;
    pVXDBVTABLEINFO vi = nullptr;
    if (!r) {
      vi = vxdbAllocVTableInfo(t, 500);
      if (!vi) {
        r = vxdbGetError(t) ? vxdbGetError(t) : VXDBRET_NOMEMORY;
        say(c, 0, "ERROR [%d] in vxdbAllocVTableInfo()", "", r);
      } else if ((r = vxdbSetExtensionHint(t, EXT_PRESENT)) != VXDBRET_OK) {
        say(c, 0, "ERROR [%d] in vxdbSetExtensionHint()", "", r);
      }
    }
    if (!r) {
      // Exclusive access is tried first; error -8 alone allows a shared open instead.
      VXDBRET e = vxdbOpenTable(t, physical.c_str(), VXOPEN_EXCLUSIVE);
      if (e == -8 && dbb->shared_dict_add) e = vxdbOpenTable(t, physical.c_str(), VXOPEN_NORMAL);
      if (!e) {
        // Such a file is refused unless the session's link callback is coreSQLLinkCallbackXtd. The
        // check comes before the link and unlink branches, so it covers both.
        if (sb->SQLcallbackXtd != coreSQLLinkCallbackXtd && is_callback_set_table(t)) {
          print(c, 0, "KOB tables need to be imported using one of KOB's \"sqlize\" methods.");
          r = VXDBRET_NOTSUPPORTED;
        } else if (!o->rmlink) {
          if (vxdbGetVTableInfoFromTable(vi) == VXDBRET_OK) {
            // Both limits are needed: the number of types found can be larger than the number of
            // entries the buffer holds. The names get the same owner, prefix and 127-character cut
            // as the main table.
            for (uint16_t i = 0; i < vi->actual_elements && i < vi->data_elements; i++) {
              std::string n = (named_owner ? owner + "_" : "") + (o->prefix ? o->prefix : "") + vi->data[i].name;
              if (n.size() > 127) n.resize(127);
              types.list.emplace_back(n, vi->data[i].id);
            }
          }
        } else if (vxdbGetVTableInfoFromDict(db, table.c_str(), VXDB_DICT_VTABLE, vi) == VXDBRET_OK) {
          // These names come from the dictionary and are already complete, so no owner or prefix
          // is put in front.
          for (uint16_t i = 0; i < vi->actual_elements && i < vi->data_elements; i++)
            types.list.emplace_back(vi->data[i].name, vi->data[i].id);
        }
        (void)vxdbCloseTable(t);
        if (!r && o->ignnam && !o->rmlink) {
          // The names are cleared with the file open on its own.
          if (vxdbOpenTable(t, physical.c_str(), VXOPEN_EXCLUSIVE) == VXDBRET_OK) {
            clear_index_names(c, t);
            (void)vxdbCloseTable(t);
          }
        }
      } else if (o->rmlink && e != -8) {
        // The file is gone: its record types are in the dictionary.
        if (vxdbGetVTableInfoFromDict(db, table.c_str(), VXDB_DICT_VTABLE, vi) == VXDBRET_OK)
          for (uint16_t i = 0; i < vi->actual_elements && i < vi->data_elements; i++)
            types.list.emplace_back(vi->data[i].name, vi->data[i].id);
      } else {
        // An unlink that met error -8 ends here too: it fails, and the file is not treated as
        // gone.
        r = e;
        say(c, 0, "ERROR [%d] in vxdbOpenTable(%s)", physical.c_str(), r);
      }
    }
    if (vi) vxdbFreeVTableInfo(vi);
    if (t) (void)vxdbFreeTable(t);
    if (!r && (r = vxdbSetDefaultSqlTableOwner(db, owner.c_str())) != VXDBRET_OK)
      say(c, 0, "ERROR [%d] in vxdbSetDefaultSqlTableOwner(%s)", owner.c_str(), r);
    // An attached session may already be inside a transaction. Then only a savepoint is set and
    // began stays false, so neither the commit nor the abort below touches the caller's
    // transaction.
    const bool own_tx = !r && !vxdbIsTransActive(s);
    if (!r) {
      if (own_tx) (void)vxdbSetKeepLock(s, VXKEEP_OUT);
      r = own_tx ? vxdbBegin(s) : (vxdbSetSavePoint(s) ? VXDBRET_OK : vxdbGetError(s));
      if (r) say(c, 0, "ERROR [%d] in vxdbBegin()/vxdbSetSavePoint()", "", r);
      began = own_tx && !r;
    }
    if (!r) {
      // The previous lock mode is remembered because an attached session lives on after this call
      // and gets it back in the cleanup.
      lockwas = vxdbGetLockMode(s);
      if ((r = vxdbLock(s, VXLOCK_WRITE_BLOCK)) != VXDBRET_OK) say(c, 0, "ERROR [%d] in vxdbLock()\n", "", r);
    }
    auto drop_types = [&]() -> VXDBRET {
      for (const auto &[n, id] : types.list) {
        (void)id;
        const VXDBRET e = vxdbDropTable(db, n.c_str());
        // A record-type table that is not in the dictionary is passed over, so the remaining ones
        // are still dropped.
        if (e && e != 101) {
          say(c, 0, "ERROR [%d] in vxdbDropTable(%s)", n.c_str(), e);
          return e;
        }
      }
      return VXDBRET_OK;
    };
    auto add = [&]() -> VXDBRET {
      // With record types only the record-type tables are linked.
      const int32_t was = dbb->isSQL;
      // The SQL flag is off only during this one call and is put back whether the add succeeds or
      // not, since the record-type tables added next need it.
      if (!types.list.empty() && was) dbb->isSQL = 0;
      const VXDBRET e = vxdbAddTableXtd(db, table.c_str(), physical.c_str(), dir.empty() ? nullptr : dir.c_str());
      dbb->isSQL = was;
      return e;
    };
    auto add_types = [&]() -> VXDBRET {
      for (const auto &[n, id] : types.list) {
        // Refers to the main table by name, so add must have succeeded first. The first failure
        // ends the list, and the code goes back to the caller.
        if (VXDBRET e = vxdbAddMRTTable(db, n.c_str(), table.c_str(), id)) {
          say(c, 0, "ERROR [%d] in vxdbAddMRTTable(%s)", n.c_str(), e);
          return e;
        }
      }
      return VXDBRET_OK;
    };
    if (!r && o->rmlink) {
      // Order matters: the record-type tables go first while c.tbluid is still 0, then the UID is
      // fetched so that the callback can supply it for the drop of the main table.
      if ((r = drop_types()) != VXDBRET_OK) {
      } else if ((r = vxdbGetTableUID(db, table.c_str(), &c.tbluid)) != VXDBRET_OK) {
        say(c, 0, "ERROR [%d] in vxdbGetTableUID(%s)", table.c_str(), r);
      } else if ((r = vxdbDropTable(db, table.c_str())) != VXDBRET_OK) {
        say(c, 0, "ERROR [%d] in vxdbDropTable(%s)", table.c_str(), r);
      }
    } else if (!r) {
      bool retried = false;
      // Runs at most twice, because the only continue is the retry after error 62, guarded by
      // retried; every other path breaks with its result in r.
      for (;;) {
        const int32_t sp = vxdbSetSavePoint(s);
        r = add();
        if (!r) {
          r = add_types();
          break;
        }
        // Takes back whatever the failed add left half done before anything else is tried. A
        // savepoint number of 0 means that none was set.
        if (sp) (void)vxdbRestoreSavePoint(s, sp);
        if (r == 62 && !retried && dbb->shared_dict_add) {
          dbb->shared_dict_add = 0;
          retried = true;
          continue;
        }
        if (r == 2 || r == VXDBRET_TABLEEXIST) {
          char m[512];
          std::snprintf(m, sizeof m, "Table '%s' already exists.", table.c_str());
          // With no user to ask and no relink option the existing table is a fatal error.
          // Otherwise the message is only a warning, and replacing the link is considered.
          if (!c.fget_input && !c.relink) {
            print(c, 0, m);
            break;
          }
          print(c, 1, m);
          // Called directly and not through the session, so this import's options and input
          // function decide even where the client has a callback of its own. A refusal leaves r at
          // the table-exists error, and the import ends with it.
          if (!SQLLinkCallbackXtd(&c, VXSQLCB_CONFIRM_REPLACELNK, " Do you want to replace the existing link?", 1,
                                  nullptr))
            break;
          if ((r = drop_types()) != VXDBRET_OK) break;
          std::string existing = table;
          // The existing link may be stored under another table name. If the UID lookup fails and
          // a symbolic name was given, the dictionary is searched by that name and the table found
          // is dropped.
          if (vxdbGetTableUID(db, table.c_str(), &c.tbluid) != VXDBRET_OK && o->symnam) {
            char found[129] = {0};
            if (_vxdbGetTableNameBySymbolic(db, o->symnam, owner.c_str(), found, sizeof found) == VXDBRET_OK)
              existing = found;
          }
          if ((r = vxdbDropTable(db, existing.c_str())) != VXDBRET_OK) {
            say(c, 0, "ERROR [%d] in vxdbDropTable(%s)", existing.c_str(), r);
            break;
          }
          // Must be cleared before the new add, or the callback would offer it the UID of the
          // table just dropped.
          c.tbluid = 0;
          if ((r = add()) != VXDBRET_OK) {
            say(c, 0, "ERROR [%d] in vxdbAddTableXtd(%s)", table.c_str(), r);
            break;
          }
          r = add_types();
          break;
        }
        if (r == VXDBRET_INDEXEXIST) {
          index_exists(db, c, table, base, dir, o->ignnam != 0);
          break;
        }
        say(c, 0, "ERROR [%d] in vxdbAddTableXtd(%s)", table.c_str(), r);
        break;
      }
    }
    c.tbluid = 0;
    if (!r && began) {
      if ((r = vxdbCommit(s)) != VXDBRET_OK) say(c, 0, "ERROR [%d] in vxdbCommit()", "", r);
      // Cleared even after a failed commit, so the cleanup does not abort a transaction whose
      // commit was already attempted.
      began = false;
    }
    if (!r) {
      char m[512];
      std::snprintf(m, sizeof m, o->rmlink ? "Table '%s' successfully unlinked.\n" : "Table '%s' successfully linked.\n",
                    table.c_str());
      print(c, 2, m);
    }
  }
  // Reached with began still set when a step after the begin failed; dictionary changes made by
  // this import are rolled back with the transaction.
  if (began) (void)vxdbAbort(s);
  if (attach && logged) (void)vxdbLock(s, lockwas);
  (void)vxdbCloseAll(db);
  (void)vxdbDisconnect(db);
  if (!lib) (void)vxdbUnLoadCallbackLib(s, 0);
  (void)vxdbFreeDatabase(db);
  // Undone only if the logon or attach succeeded, and by the matching call. The database has been
  // freed by now, and the session, which everything above depends on, goes last.
  if (logged) {
    if (attach)
      (void)vxdbDetachSession(s);
    else
      (void)vxdbLogout(s);
  }
  (void)vxdbFreeSession(s);
  return r;
}

}  // namespace
