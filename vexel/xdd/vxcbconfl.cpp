// The interface configuration's lists: instance and file-rule records,
// reading a configuration document into them, the file rules' match kinds,
// order and the check of a freshly read configuration.
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "internal/vxlocal.h"
#include "vexel/vxcbconf.h"
#include "vexel/vxcbstdr.h"

namespace {

const char kNoItem[] = "Not enough memory to allocate configuration item";
const char kNoAdd[] = "Not enough memory to add configuration item to list";
const char kBadPattern[] = "File name or directory format not supported";

void put_msg(char *errmsg, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void put_msg(char *errmsg, const char *fmt, ...) {
  if (!errmsg) return;
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(errmsg, 256, fmt, ap);
  va_end(ap);
}

const char *nz(const char *s) { return s ? s : ""; }

// A text attribute: 0 set (a null value sets nothing), 1 too long.
int32_t set_text(char *field, size_t size, const char *value) {
  if (!value) return 0;
  size_t n = strlen(value);
  if (n > size - 1) return 1;
  memcpy(field, value, n + 1);
  return 0;
}

const char *inst_element(const CONFINST *inst) {
  switch (inst->type) {
    case ClientInstance: return "instance";
    case LocalInstance: return "localinstance";
    case RedirInstance: return "redirinstance";
    default: return "unknown";
  }
}

}  // namespace

// ---- Records ----

extern "C" VX_API void vxcbConfInstDefaults(CONFINST *inst, int32_t intf) {
  if (!inst) return;
  memset(inst, 0, sizeof *inst);
  inst->fils = 32;
  inst->bufs = 1280;
  inst->dbufs = 1280;
  inst->sect = 256;
  inst->endiancheck = 1;
  inst->ssl = static_cast<int8_t>(CONF_DFLT8);
  vxcbConfSettingDefaults(&inst->opt, intf, nullptr);
}

extern "C" VX_API void vxcbConfFileDefaults(CONFFILE *file, int32_t intf) {
  if (!file) return;
  memset(file, 0, sizeof *file);
  strcpy(file->name, "*");
  strcpy(file->dir, "*");
  file->namematch = NoMatch;
  file->dirmatch = NoMatch;
  file->priority = -32768;
  file->casesensitive = 1;
  file->filetype = 4;
  vxcbConfSettingDefaults(&file->opt, intf, nullptr);
}

extern "C" VX_API CONFINST *vxcbConfInstAlloc(int32_t intf) {
  CONFINST *p = static_cast<CONFINST *>(malloc(sizeof(CONFINST)));
  if (p) vxcbConfInstDefaults(p, intf);
  return p;
}

extern "C" VX_API CONFFILE *vxcbConfFileAlloc(int32_t intf) {
  CONFFILE *p = static_cast<CONFFILE *>(malloc(sizeof(CONFFILE)));
  if (p) vxcbConfFileDefaults(p, intf);
  return p;
}

extern "C" VX_API void vxcbConfInstFree(CONFINST *item) { free(item); }
extern "C" VX_API void vxcbConfFileFree(CONFFILE *item) { free(item); }

extern "C" VX_API int32_t vxcbConfInstAdd(pVXDBLIST list, CONFINST *item) {
  return _vxdbListAdd(list, item);
}

extern "C" VX_API CONFINST *vxcbConfGetInst(pVXDBLIST list, int32_t index) {
  return static_cast<CONFINST *>(_vxdbListItem(list, index));
}

extern "C" VX_API int32_t vxcbConfInstDel(pVXDBLIST list, CONFINST *item) {
  return _vxdbListDeleteEx(list, item);
}

extern "C" VX_API int32_t vxcbConfFileDel(pVXDBLIST list, CONFFILE *item) {
  return _vxdbListDeleteEx(list, item);
}

extern "C" VX_API CONFINST *vxcbConfInstanceCreate(pVXDBLIST instlist, const CONFOPTS *optsitem,
                                                   char *errmsg, int32_t intf, int32_t type) {
  CONFINST *inst = vxcbConfInstAlloc(intf);
  if (!inst) {
    put_msg(errmsg, "%s", kNoItem);
    return nullptr;
  }
  inst->type = static_cast<INSTTYPE>(type);
  if (optsitem) inst->opt = *optsitem;
  if (vxcbConfInstAdd(instlist, inst) != VXDBRET_OK) {
    free(inst);
    put_msg(errmsg, "%s", kNoAdd);
    return nullptr;
  }
  return inst;
}

extern "C" VX_API int32_t vxcbConfInstanceRemove(pVXDBLIST list, CONFINST *item) {
  if (!item || _vxdbListIndexOf(list, item) < 0) return 2;
  vxcbConfInstDel(list, item);
  vxcbConfInstFree(item);
  return 0;
}

extern "C" VX_API int32_t vxcbConfFileRemove(pVXDBLIST list, CONFFILE *item) {
  if (!item || _vxdbListIndexOf(list, item) < 0) return 2;
  vxcbConfFileDel(list, item);
  vxcbConfFileFree(item);
  return 0;
}

// ---- Attributes ----

extern "C" VX_API int32_t vxcbConfInstSetAttr(CONFINST *inst, const char *name, const char *value,
                                              int32_t lineno, char *errmsg) {
  if (!inst) return 2;
  const char *el = inst_element(inst);
  enum Kind { TEXT, BOOL, INT, UINT };
  struct Attr {
    const char *name;
    Kind kind;
    size_t off;
    size_t size;  // text field size
    int32_t max;  // integer limit
  };
#define T_(n, f) {n, TEXT, offsetof(CONFINST, f), sizeof(CONFINST::f), 0}
#define B_(n, f) {n, BOOL, offsetof(CONFINST, f), 1, 0}
#define I_(n, f, m) {n, INT, offsetof(CONFINST, f), 2, m}
  static const Attr kAttrs[] = {
      T_("server", server), T_("user", user), T_("password", password), T_("pw", password),
      T_("authfile", authfile), T_("name", name), B_("connect", connect),
      B_("versioncheck", versioncheck), B_("endiancheck", endiancheck), B_("ssl", ssl),
      T_("sslcert", sslcert), T_("vxshmemdir", shmemdir), B_("autoreconnect", reconnect),
      B_("reconnect", reconnect), B_("plexidorcluster", cluster), B_("cluster", cluster),
      I_("bufs", bufs, 32767), I_("fils", fils, 32767), I_("sect", sect, 512),
      I_("dbufs", dbufs, 32767), T_("logpath", logpath), T_("temppath", temppath),
      {"sortmem", UINT, offsetof(CONFINST, sortmem), 4, 0}, T_("lib", redirlib),
      T_("func", redirfunc),
  };
#undef T_
#undef B_
#undef I_
  const Attr *at = nullptr;
  if (name)
    for (const Attr &a : kAttrs)
      if (strcmp(a.name, name) == 0) at = &a;
  if (!at) {
    put_msg(errmsg, "Invalid <%s> attribute '%s' near line %d", el, nz(name), lineno);
    return 2;
  }
  char *field = reinterpret_cast<char *>(inst) + at->off;
  auto invalid = [&]() {
    put_msg(errmsg, "Invalid <%s %s> attribute value '%s' near line %d", el, name, nz(value),
            lineno);
    return 2;
  };
  switch (at->kind) {
    case TEXT:
      if (set_text(field, at->size, value)) {
        put_msg(errmsg, "Oversized <%s %s> attribute value '%s' near line %d", el, name, value,
                lineno);
        return 1;
      }
      return 0;
    case BOOL: {
      int32_t m = _doMODE(value, boolTYPES);
      if (m < 0) return invalid();
      *reinterpret_cast<int8_t *>(field) = static_cast<int8_t>(m);
      return 0;
    }
    case INT: {
      int32_t err = 0, v = value ? _doINT(value, &err) : 0;
      if (!value || err || v < 0 || v > at->max) return invalid();
      int16_t s = static_cast<int16_t>(v);
      memcpy(field, &s, sizeof s);
      return 0;
    }
    case UINT: {
      int32_t err = 0, v = value ? _doINT(value, &err) : 0;
      if (!value || err || v < 0) return invalid();
      uint32_t u = static_cast<uint32_t>(v);
      memcpy(field, &u, sizeof u);
      return 0;
    }
  }
  return 2;
}

extern "C" VX_API int32_t vxcbConfFileSetAttr(CONFFILE *file, const char *name, const char *value,
                                              int32_t lineno, char *errmsg) {
  if (!file) return 2;
  if (!name) {
    put_msg(errmsg, "Invalid <%s> attribute '%s' near line %d", "file", "", lineno);
    return 2;
  }
  auto invalid = [&]() {
    put_msg(errmsg, "Invalid <%s %s> attribute value '%s' near line %d", "file", name, value,
            lineno);
    return 2;
  };
  auto text = [&](char *field, size_t size) {
    if (set_text(field, size, value)) {
      put_msg(errmsg, "Oversized <%s %s> attribute value '%s' near line %d", "file", name, value,
              lineno);
      return 1;
    }
    return 0;
  };
  bool known = !strcmp(name, "name") || !strcmp(name, "dir") || !strcmp(name, "priority") ||
               !strcmp(name, "casesensitive") || !strcmp(name, "case") || !strcmp(name, "type");
  if (!known) {
    put_msg(errmsg, "Invalid <%s> attribute '%s' near line %d", "file", name, lineno);
    return 2;
  }
  if (!value) return 0;
  if (!strcmp(name, "name")) return text(file->name, sizeof file->name);
  if (!strcmp(name, "dir")) return text(file->dir, sizeof file->dir);
  if (!strcmp(name, "priority")) {
    int32_t err = 0, v = _doINT(value, &err);
    if (err || v < -32767 || v > 32767) return invalid();
    file->priority = static_cast<int16_t>(v);
    return 0;
  }
  if (!strcmp(name, "type")) {
    int32_t m = _doMODE(value, fileTYPES);
    if (m < 0) return invalid();
    file->filetype = static_cast<int8_t>(m);
    return 0;
  }
  int32_t m = _doMODE(value, boolTYPES);
  if (m < 0) return invalid();
  file->casesensitive = static_cast<int8_t>(m);
  return 0;
}

// ---- File rules ----

namespace {

// A pattern's stored text and match kind; false for a refused pattern.
bool parse_pattern(const char *pat, char *out, size_t size, MATCHTYPE *kind) {
  size_t n = strlen(pat);
  const char *from = pat;
  size_t len = n;
  if (strcmp(pat, "*") == 0) {
    *kind = NoMatch;
    len = 0;
  } else if (n <= 1) {
    *kind = ExactMatch;
  } else {
    bool starts = pat[0] == '*', ends = pat[n - 1] == '*';
    if (starts && ends) {
      *kind = ContainsMatch;  // inner stars stay ordinary characters
      from = pat + 1;
      len = n - 2;
    } else if (ends) {
      *kind = BeginswithMatch;
      len = n - 1;
    } else if (starts) {
      *kind = EndswithMatch;
      from = pat + 1;
      len = n - 1;
    } else {
      *kind = ExactMatch;
    }
    if (*kind != ContainsMatch && memchr(from, '*', len)) return false;
  }
  if (len >= size) len = size - 1;
  memmove(out, from, len);
  out[len] = 0;
  return true;
}

bool is_default(const CONFFILE *f) { return f->namematch == NoMatch && f->dirmatch == NoMatch; }

}  // namespace

extern "C" VX_API int32_t vxcbConfFileAdd(pVXDBLIST filelist, CONFFILE *f) {
  if (!filelist || !f) return VXDBRET_FAILURE;
  char name[sizeof f->name], dir[sizeof f->dir];
  MATCHTYPE nk, dk;
  if (!parse_pattern(f->name, name, sizeof name, &nk) || !parse_pattern(f->dir, dir, sizeof dir, &dk))
    return -1;
  uint32_t ordinal = static_cast<uint32_t>(_vxdbListCount(filelist));
  int32_t rc = _vxdbListInsert(filelist, 0, f);
  if (rc != VXDBRET_OK) return rc;
  memcpy(f->name, name, sizeof name);
  memcpy(f->dir, dir, sizeof dir);
  f->namematch = nk;
  f->dirmatch = dk;
  if (f->priority == -32768) f->priority = (is_default(f) && f->filetype == 4) ? -32767 : 0;
  f->ordinal = ordinal;
  return 0;
}

extern "C" VX_API CONFFILE *vxcbConfFileCreate(pVXDBLIST filelist, CONFINST *institem,
                                               const CONFOPTS *optsitem, char *errmsg,
                                               int32_t intf, const char *name, const char *dir,
                                               const char *priority, const char *casesensitive,
                                               const char *type) {
  CONFFILE *f = vxcbConfFileAlloc(intf);
  if (!f) {
    put_msg(errmsg, "%s", kNoItem);
    return nullptr;
  }
  const struct {
    const char *attr;
    const char *value;
  } kGiven[] = {{"name", name}, {"dir", dir}, {"priority", priority},
                {"casesensitive", casesensitive}, {"type", type}};
  for (const auto &g : kGiven)
    if (g.value && vxcbConfFileSetAttr(f, g.attr, g.value, 0, errmsg) != 0) {
      free(f);
      return nullptr;
    }
  if (optsitem) f->opt = *optsitem;
  f->institem = institem;
  int32_t rc = vxcbConfFileAdd(filelist, f);
  if (rc != 0) {
    put_msg(errmsg, "%s", rc == -1 ? kBadPattern : kNoAdd);
    free(f);
    return nullptr;
  }
  return f;
}

extern "C" VX_API int32_t vxcbConfFileGetDefault(pVXDBLIST filelist, CONFINST **deflinst,
                                                 CONFFILE **deflfile, int32_t filetype) {
  int32_t count = 0;
  CONFFILE *found = nullptr;
  for (int32_t i = 0; i < _vxdbListCount(filelist); ++i) {
    CONFFILE *f = static_cast<CONFFILE *>(_vxdbListItem(filelist, i));
    if (f && is_default(f) && f->filetype == filetype) {
      ++count;
      found = f;
    }
  }
  if (count != 1) found = nullptr;
  if (deflfile) *deflfile = found;
  if (deflinst) *deflinst = found ? found->institem : nullptr;
  return count;
}

extern "C" VX_API int32_t vxcbConfFileMatchTypeWeight(int32_t matchtype) {
  switch (matchtype) {
    case NoMatch: return 3;
    case ExactMatch: return 0;
    case BeginswithMatch: case EndswithMatch: case ContainsMatch: return 1;
    default: return 128;
  }
}

extern "C" VX_API const char *vxcbConfFileType(int32_t filetype) {
  static const char *const kTypes[] = {"I", "R", "L", "S", "*"};
  return filetype >= 0 && filetype <= 4 ? kTypes[filetype] : "?";
}

namespace {

uint8_t weight(const CONFFILE *f) {
  return static_cast<uint8_t>(vxcbConfFileMatchTypeWeight(f->namematch) +
                              vxcbConfFileMatchTypeWeight(f->dirmatch) + 10 * f->filetype);
}

size_t wild_len(const CONFFILE *f) {
  return strlen(f->namematch > ExactMatch ? f->name : f->dir);
}

int by_ordinal(const CONFFILE *a, const CONFFILE *b) {
  return a->ordinal > b->ordinal ? -1 : (a->ordinal < b->ordinal ? 1 : 0);
}

int longer_first(size_t la, size_t lb) { return la > lb ? -1 : (la < lb ? 1 : 0); }

// Nulls last, higher priority first, lower weight first; 0 when these tie.
int common(const CONFFILE *a, const CONFFILE *b, int *digit) {
  if (!a || !b) return a ? -1 : (b ? 1 : 0);
  if (a->priority != b->priority) return a->priority > b->priority ? -1 : 1;
  uint8_t wa = weight(a), wb = weight(b);
  if (wa != wb) return wa < wb ? -1 : 1;
  *digit = wa % 10;
  return 0;
}

}  // namespace

extern "C" VX_API int vxcbConfSortFileList1(const void *p1, const void *p2) {
  const CONFFILE *a = *static_cast<CONFFILE *const *>(p1);
  const CONFFILE *b = *static_cast<CONFFILE *const *>(p2);
  int digit = 0;
  if (int c = common(a, b, &digit)) return c;
  if (!a || !b) return 0;
  switch (digit) {
    case 1: case 4:
      if (int c = longer_first(wild_len(a), wild_len(b))) return c;
      return by_ordinal(a, b);
    case 2:
      if (int c = longer_first(strlen(a->name) + strlen(a->dir), strlen(b->name) + strlen(b->dir)))
        return c;
      return by_ordinal(a, b);
    case 0: case 3: return by_ordinal(a, b);
    default: return 0;
  }
}

extern "C" VX_API int vxcbConfSortFileList0(const void *p1, const void *p2) {
  const CONFFILE *a = *static_cast<CONFFILE *const *>(p1);
  const CONFFILE *b = *static_cast<CONFFILE *const *>(p2);
  int digit = 0;
  if (int c = common(a, b, &digit)) return c;
  if (!a || !b) return 0;
  switch (digit) {
    case 1: case 4:
      if (int c = longer_first(wild_len(a), wild_len(b))) return c;
      break;
    case 2: {
      size_t an = strlen(a->name), ad = strlen(a->dir), bn = strlen(b->name), bd = strlen(b->dir);
      if (int c = longer_first(an + ad, bn + bd)) return c;
      size_t amax = an > ad ? an : ad, bmax = bn > bd ? bn : bd;
      if (amax > bn && amax > bd) return -1;
      if (bmax > an && bmax > ad) return 1;
      break;
    }
    default: return 0;
  }
  if (int c = strcmp(a->dir, b->dir)) return c < 0 ? -1 : 1;
  int c = strcmp(a->name, b->name);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

static void sort_rules(pVXDBLIST filelist, FILEMATCHVER ver) {
  _vxdbListSort(filelist, ver == OriginalFileMatch ? vxcbConfSortFileList0 : vxcbConfSortFileList1);
}

extern "C" VX_API void vxcbConfSort(KOBCONF *conf) {
  if (conf) sort_rules(conf->filelist, conf->opt._filematch);
}

extern "C" VX_API int32_t vxcbConfCheckList(CONFOPTS *optsitem, pVXDBLIST instlist,
                                            pVXDBLIST filelist, char *errmsg, int32_t intf) {
  if (!optsitem || !instlist || !filelist) {
    put_msg(errmsg, "List pointer is invalid");
    return 1;
  }
  int32_t counts[5];
  for (int32_t t = 0; t < 5; ++t) {
    counts[t] = vxcbConfFileGetDefault(filelist, nullptr, nullptr, t);
    if (counts[t] > 1) {
      put_msg(errmsg, "Ambiguous default file matching rule");
      return 1;
    }
  }
  const int32_t configured = _vxdbListCount(instlist);
  auto client = [&]() {
    return vxcbConfInstanceCreate(instlist, optsitem, errmsg, intf, ClientInstance);
  };
  if (counts[4] == 0) {
    bool need = false;
    for (int32_t t = 0; t < 4; ++t) need = need || counts[t] == 0;
    if (need) {
      CONFINST *inst;
      if (configured == 0) {
        if (!(inst = client())) return 1;
      } else if (configured == 1) {
        inst = vxcbConfGetInst(instlist, 0);
      } else {
        put_msg(errmsg, "Missing default file matching rule");
        return 1;
      }
      if (!vxcbConfFileCreate(filelist, inst, &inst->opt, errmsg, intf, nullptr, nullptr, nullptr,
                              nullptr, nullptr))
        return 1;
    } else if (configured == 0 && !client()) {
      return 1;
    }
  } else if (configured == 0 && !client()) {
    return 1;
  }
  for (int32_t i = 0; i < _vxdbListCount(filelist); ++i) {
    CONFFILE *f = static_cast<CONFFILE *>(_vxdbListItem(filelist, i));
    if (f->institem) continue;
    if (configured == 0 && _vxdbListCount(instlist) == 1) {
      f->institem = vxcbConfGetInst(instlist, 0);
    } else {
      put_msg(errmsg, "Ambiguous file's instance");
      return 1;
    }
  }
  sort_rules(filelist, optsitem->_filematch);
  return 0;
}

// ---- Reading a document ----

namespace {

class Reader {
 public:
  Reader(VXXML *x, pVXDBLIST instlist, pVXDBLIST filelist, int32_t intf)
      : x_(x), instlist_(instlist), filelist_(filelist), intf_(intf) {}

  // Option elements of a level; false when one failed.
  bool options(VXXMLNODE *parent, CONFOPTS *opts, bool skip_levels) {
    for (VXXMLNODE *n = parent->child; n; n = n->next) {
      if (n->type != VXXML_BEGIN || !n->name) continue;
      if (skip_levels && is_level(n->name)) continue;
      int32_t before = x_->errflag;
      vxcbConfSettingParse(x_, n, opts);
      if (x_->errflag != before) return false;
    }
    return true;
  }

  bool rule(VXXMLNODE *node, const CONFOPTS *base, CONFINST *inst) {
    CONFFILE *f = vxcbConfFileAlloc(intf_);
    if (!f) return fail(kNoItem);
    CONFOPTS work = *base;
    for (VXXMLNODE *a = node->attr; a; a = a->next)
      if (vxcbConfFileSetAttr(f, a->name, a->value, a->lineno, x_->errmsg)) x_->errflag++;
    for (VXXMLNODE *c = node->child; c; c = c->next) {
      if (c->type != VXXML_BEGIN) continue;
      int32_t before = x_->errflag;
      vxcbConfSettingParse(x_, c, &work);
      if (x_->errflag != before) {
        free(f);
        return false;
      }
    }
    f->opt = work;
    f->institem = inst;
    int32_t rc = vxcbConfFileAdd(filelist_, f);
    if (rc) {
      free(f);
      return fail(rc == -1 ? kBadPattern : kNoAdd);
    }
    return true;
  }

  bool instance(VXXMLNODE *node, INSTTYPE type, const CONFOPTS *glob) {
    CONFINST *inst = vxcbConfInstAlloc(intf_);
    if (!inst) return fail(kNoItem);
    inst->type = type;
    CONFOPTS work = *glob;
    for (VXXMLNODE *a = node->attr; a; a = a->next)
      if (vxcbConfInstSetAttr(inst, a->name, a->value, a->lineno, x_->errmsg)) x_->errflag++;
    for (VXXMLNODE *c = node->child; c; c = c->next) {
      if (c->type == VXXML_ATTRIBUTE) {
        free(inst);
        return fail("Unexpected invalid parse tree");
      }
      if (c->type != VXXML_BEGIN || !c->name || !strcmp(c->name, "file")) continue;
      int32_t before = x_->errflag;
      vxcbConfSettingParse(x_, c, &work);
      if (x_->errflag != before) {
        free(inst);
        return false;
      }
    }
    // Rules made before an insertion that fails keep a pointer to inst; the
    // caller frees the whole configuration on any error without reading it.
    for (VXXMLNODE *c = node->child; c; c = c->next)
      if (c->type == VXXML_BEGIN && c->name && !strcmp(c->name, "file") && !rule(c, &work, inst)) {
        unlink(inst);
        free(inst);
        return false;
      }
    inst->opt = work;
    if (_vxdbListInsert(instlist_, 0, inst) != VXDBRET_OK) {
      unlink(inst);
      free(inst);
      return fail(kNoAdd);
    }
    return true;
  }

  static bool is_level(const char *name) {
    return !strcmp(name, "file") || !strcmp(name, "instance") || !strcmp(name, "localinstance") ||
           !strcmp(name, "redirinstance") || !strcmp(name, "cluster");
  }

 private:
  bool fail(const char *msg) {
    snprintf(x_->errmsg, sizeof x_->errmsg, "%s", msg);
    x_->errflag++;
    return false;
  }
  // Drops the instance from the rules that point at it.
  void unlink(CONFINST *inst) {
    for (int32_t i = 0; i < _vxdbListCount(filelist_); ++i) {
      CONFFILE *f = static_cast<CONFFILE *>(_vxdbListItem(filelist_, i));
      if (f && f->institem == inst) f->institem = nullptr;
    }
  }

  VXXML *x_;
  pVXDBLIST instlist_;
  pVXDBLIST filelist_;
  int32_t intf_;
};

}  // namespace

extern "C" VX_API int32_t vxcbConfGetList(VXXML *handle, CONFOPTS *optsitem, pVXDBLIST instlist,
                                          pVXDBLIST filelist, int32_t intf, const char *vexel_log) {
  if (!handle) return 1;
  auto err = [&](const char *msg) {
    snprintf(handle->errmsg, sizeof handle->errmsg, "%s", msg);
    return ++handle->errflag;
  };
  if (!handle->tree) return err("XML document has no parse tree");
  if (!instlist || !filelist || !optsitem) return err("List pointer is invalid");
  VXXMLNODE *root = handle->tree;
  if (!root->name || strcmp(root->name, "config") != 0) return err("<config> is not the root element");
  CONFOPTS glob;
  vxcbConfSettingDefaults(&glob, intf, vexel_log);
  for (VXXMLNODE *a = root->attr; a; a = a->next) {
    if (a->name && !strcmp(a->name, "prev12filematch")) {
      int32_t m = _doMODE(a->value, boolTYPES);
      if (m < 0) {
        put_msg(handle->errmsg, "Invalid <%s %s> attribute value '%s' near line %d", "config",
                "prev12filematch", nz(a->value), a->lineno);
        handle->errflag++;
      } else {
        glob._filematch = m ? OriginalFileMatch : DefaultFileMatch;
      }
    } else {
      put_msg(handle->errmsg, "Invalid <%s> attribute '%s' near line %d", "config", nz(a->name),
              a->lineno);
      handle->errflag++;
    }
  }
  Reader rd(handle, instlist, filelist, intf);
  bool ok = rd.options(root, &glob, true);
  for (VXXMLNODE *n = root->child; ok && n; n = n->next)
    if (n->type == VXXML_BEGIN && n->name && !strcmp(n->name, "file")) ok = rd.rule(n, &glob, nullptr);
  for (VXXMLNODE *n = root->child; ok && n; n = n->next) {
    if (n->type != VXXML_BEGIN || !n->name) continue;
    if (!strcmp(n->name, "instance")) ok = rd.instance(n, ClientInstance, &glob);
    else if (!strcmp(n->name, "localinstance")) ok = rd.instance(n, LocalInstance, &glob);
    else if (!strcmp(n->name, "redirinstance")) ok = rd.instance(n, RedirInstance, &glob);
  }
  *optsitem = glob;
  return handle->errflag;
}

extern "C" VX_API void vxcbConfPut(KOBCONF **pconf) {
  if (!pconf || !*pconf) return;
  KOBCONF *c = *pconf;
  if (c->filelist) {
    for (int32_t i = _vxdbListCount(c->filelist) - 1; i >= 0; --i)
      vxcbConfFileFree(static_cast<CONFFILE *>(_vxdbListItem(c->filelist, i)));
    _vxdbListFree(c->filelist);
  }
  if (c->instlist) {
    for (int32_t i = _vxdbListCount(c->instlist) - 1; i >= 0; --i)
      vxcbConfInstFree(static_cast<CONFINST *>(_vxdbListItem(c->instlist, i)));
    _vxdbListFree(c->instlist);
  }
  kobFREE(c->xml);
  free(c);
  *pconf = nullptr;
}

extern "C" VX_API KOBCONF *vxcbConfGet(VXXML *handle, int32_t empty, int32_t *errflag,
                                       char *errmsg, int32_t intf, const char *vexel_log) {
  if (errflag) *errflag = 0;
  auto failed = [&](KOBCONF *c, int32_t count, const char *msg) -> KOBCONF * {
    if (errflag) *errflag = count > 0 ? count : 1;
    put_msg(errmsg, "%s", msg);
    vxcbConfPut(&c);
    return nullptr;
  };
  KOBCONF *conf = static_cast<KOBCONF *>(calloc(1, sizeof(KOBCONF)));
  if (!conf) return failed(nullptr, 1, "Not enough memory to allocate configuration handle");
  if (!(conf->instlist = _vxdbListAlloc()))
    return failed(conf, 1, "Not enough memory to allocate configuration instance list");
  if (!(conf->filelist = _vxdbListAlloc()))
    return failed(conf, 1, "Not enough memory to allocate configuration file list");
  if (handle) {
    int32_t rc = vxcbConfGetList(handle, &conf->opt, conf->instlist, conf->filelist, intf, vexel_log);
    if (rc) return failed(conf, handle->errflag, handle->errmsg);
  } else {
    vxcbConfSettingDefaults(&conf->opt, intf, vexel_log);
  }
  if (!empty) {
    char msg[256] = "";
    if (vxcbConfCheckList(&conf->opt, conf->instlist, conf->filelist, msg, intf))
      return failed(conf, 1, msg);
  }
  return conf;
}
