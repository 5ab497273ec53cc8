/* Security administration: the SA_ calls and their dialogue workers,
 * which take each answer from the caller's record by an answer code and
 * send every change as one SECURITY message; reads walk the security
 * files with the ordinary record calls. */
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <time.h>

#include "internal/vxappx.h"
#include "internal/vxlocal.h"
#include "vexel/vxatrd.h"
#include "vexel/vxblock.h"
#include "vexel/vxfile.h"
#include "vexel/vxiadm.h"
#include "vexel/vxsec.h"
#include "vexel/vxsess.h"

/* One administration session lives in the static sa. SA_LOGON must come first: it connects, opens
   the security host and its member files and keeps their numbers there. SA_USERS, SA_GROUP and
   SA_FILES then lend the caller's record to sa for one call and run the matching worker, which
   pulls its input through answer, looks up records where it needs them, packs a msgbuf and hands
   it to send_security. done and fail record the code that goes back to the caller. SA_LOGOF closes
   the files, disconnects and wipes the passwords. */
#define SEC_HOST "PLEXIDOR.PXD"
#define ADMIN_GROUP "SYSADMIN"
/* Zero is a real file number here (HOST_FILE), so a closed file needs -1. */
#define NO_FILE (-1)
#define HOST_FILE 0
/* Numbers 0 to 4 belong to the files SA_LOGON opens. vxadmfile uses 5 for the host and 6 for the
   file itself. */
#define FIRST_WORK_FILE 5 /* the files SA_FILES opens for a moment */

enum { REC_NONE, REC_USER, REC_GROUP, REC_FILE };

/* Process-wide and unguarded: one administration session per process. */
static struct {
  char admid[32], admpw[64], filepw[10];
  /* These hold NO_FILE while closed. fuval may stay so through a good logon, and after a logon
     without rights the five are closed. */
  int32_t fuser, fuval, fgroup, fug, host;
  int kind;   /* the record the answers come from */
  void *rec;
  int16_t action; /* the group action, for the sign of answer 13 */
  int maskpos;    /* the next character answer 11 reads */
  /* logon_err keeps the raw code behind a failed SA_LOGON, which itself returns one of 1001 to
     1006. */
  int16_t last, logon_err;
  /* Set when opening the security files is refused with 456. The user worker then takes just a
     password or description change for the session's own id, and the group worker nothing. */
  int noperm;
} sa = {.fuser = NO_FILE, .fuval = NO_FILE, .fgroup = NO_FILE, .fug = NO_FILE, .host = NO_FILE};

static void wipe_secrets(void) {
  vx_wipe(sa.admpw, sizeof sa.admpw);
  vx_wipe(sa.filepw, sizeof sa.filepw);
}

/* Zero-fills the target first, so fixed record fields carry no old bytes and end in a zero: a
   32-byte id holds at most 31 characters. A null source gives an empty text, and an unterminated
   one is read no further than size - 1 bytes. */
static void copy_text(char *dst, size_t size, const char *src) {
  memset(dst, 0, size);
  if (src) memcpy(dst, src, strnlen(src, size - 1));
}

static void upcase(char *s) {
  for (; *s; s++) *s = (char)toupper((unsigned char)*s);
}

static int16_t done(int16_t e) { return sa.last = e; }

/* After a failure the instance's user error becomes its ISAM error for
 * the file concerned, when no ISAM error is recorded. */
static int16_t fail(int16_t e, int32_t filno) {
  vxgvars *g = vxThrdGet();
  if (g && !g->sisam_err && g->suerr_cod) g->sisam_err = g->suerr_cod, g->sisam_fil = filno;
  return done(e);
}

/* ---- answers ---- */

/* The answer to a question by its code, from the current record. */
static void answer(int code, char *out, size_t size) {
  /* An empty out stands for no answer, whether the code is unknown, the question does not fit this
     kind of record or the field is empty; callers cannot tell these apart. */
  out[0] = 0;
  saUSRINFO *u = sa.kind == REC_USER ? sa.rec : NULL;
  saGRPINFO *g = sa.kind == REC_GROUP ? sa.rec : NULL;
  saFILINFO *f = sa.kind == REC_FILE ? sa.rec : NULL;
  const char *a = NULL;
  size_t alen = 0; /* the field's size: a caller's field may fill it */
  char sign[40];
#define FIELD(f) (alen = sizeof(f), (const char *)(f))
  switch (code) {
  case 1: case 12: case 17: case 19: a = u ? FIELD(u->usr_pass) : f ? FIELD(f->fil_pass) : NULL; break;
  case 9: case 21: a = u ? FIELD(u->usr_id) : g ? FIELD(g->grp_user) : f ? FIELD(f->fil_owner) : NULL; break;
  case 10: case 15: case 18: a = u ? FIELD(u->usr_group) : g ? FIELD(g->grp_id) : f ? FIELD(f->fil_group) : NULL; break;
  /* Successive calls walk the mask, so the caller sets maskpos to 0 first. A character other than
     + or - gives an empty answer, as does a sixteenth call. */
  case 11:
    if (f && sa.maskpos < 15) {
      char c = f->fil_mask[sa.maskpos++];
      a = c == '+' ? "+" : c == '-' ? "-" : "", alen = 2;
    }
    break;
  case 13:
    if (g) {
      /* The sign comes from sa.action and not from the record: action 4 with BOB gives +BOB,
         action 8 gives -BOB. */
      snprintf(sign, sizeof sign, "%c%.32s", sa.action == 8 ? '-' : '+', g->grp_user);
      a = sign, alen = sizeof sign;
    }
    break;
  case 14: case 20: a = u ? FIELD(u->usr_desc) : g ? FIELD(g->grp_desc) : NULL; break;
  case 30: case 32: a = u ? FIELD(u->usr_memory) : g ? FIELD(g->grp_memory) : NULL; break;
  case 31: case 33: a = u ? FIELD(u->usr_memrule) : g ? FIELD(g->grp_memrule) : NULL; break;
  case 39: a = u ? FIELD(u->usr_xbegdat) : NULL; break;
  case 40: a = u ? FIELD(u->usr_xenddat) : NULL; break;
  case 41: a = u ? FIELD(u->usr_xlgnlmt) : NULL; break;
  case 42: a = u ? FIELD(u->usr_xlgnrsm) : NULL; break;
  case 43: a = u ? FIELD(u->usr_xmstlgn) : NULL; break;
  case 61: a = u ? FIELD(u->usr_authtype) : NULL; break;
  case 64: a = u ? FIELD(u->usr_xpwdexp) : NULL; break;
  default: break;
  }
#undef FIELD
  if (a) {
    /* the record's fields may fill their arrays: read no further */
    size_t n = strnlen(a, alen < size - 1 ? alen : size - 1);
    memcpy(out, a, n);
    out[n] = 0;
  }
}

/* An id answer: upper case, trailing blanks removed. */
static void ask_id(int code, char *out, size_t size) {
  /* find_one compares ids exactly, so an id typed in small letters would otherwise miss the record
     that vxadmuser stored in capitals. */
  answer(code, out, size);
  size_t n = strlen(out);
  while (n && out[n - 1] == ' ') out[--n] = 0;
  upcase(out);
}

/* A leading digit gives the number, D or d gives -1, and the rest, an empty answer included, gives
   0: 2048 stays 2048, Default becomes -1. */
static int32_t memory_of(const char *s) {
  if (isdigit((unsigned char)s[0])) return (int32_t)strtol(s, NULL, 10);
  return s[0] == 'D' || s[0] == 'd' ? -1 : 0;
}

static int32_t rule_of(const char *s) {
  if (s[0] == 'A' || s[0] == 'a') return PX_ATTR_ABSOLUTE;
  if (s[0] == 'G' || s[0] == 'g') return PX_ATTR_GUIDELINE;
  return 0;
}

static const char *rule_text(int32_t attr) {
  return attr & PX_ATTR_ABSOLUTE ? "A" : attr & PX_ATTR_GUIDELINE ? "G" : "D";
}

/* ---- the security files ---- */

/* Calls fn on each record of filno in order; 0 at the end, else the
 * first read error or fn's own non-zero result. */
typedef int (*each_fn)(void *rec, void *ctx);
/* rec points into one buffer that is reused for the next read, so fn must copy what it wants to
   keep. A file that is not open gives 26. */
static int16_t each_record(int32_t filno, size_t len, each_fn fn, void *ctx) {
  if (filno == NO_FILE) return 26;
  unsigned char *buf = calloc(1, len);
  if (!buf) return 82;
  vxgvars *g = vxThrdGet();
  /* The numbers after the id (USER and GROUP 4, UVAL 15) are kept in the
   * server's order: turned here for a server of the other order. */
  int32_t words = len == sizeof(PX_UVAL) ? 15 : len == sizeof(PX_UG) ? 0 : 4;
  int16_t e = FRSREC(filno, buf);
  while (!e) {
    if (g && vx_order_differs(g)) revlng(buf + 32, words);
    int r = fn(buf, ctx);
    if (r) {
      free(buf);
      return (int16_t)r;
    }
    e = NXTREC(filno, buf);
  }
  free(buf);
  /* Codes 100 and 101 are taken as the end of the file, on the first read too. */
  return e == 101 || e == 100 ? 0 : e;
}

struct find_ctx {
  const char *id;
  size_t at;
  void *out;
  size_t len;
  int found;
};
static int find_one(void *rec, void *c) {
  struct find_ctx *x = c;
  if (strncmp((const char *)rec + x->at, x->id, 32) != 0) return 0;
  memcpy(x->out, rec, x->len);
  x->found = 1;
  /* A non-zero result ends the walk. It reaches find_record as if it were an error, which is why
     found is tested first there. */
  return -1;
}

/* 1 found, 0 not there, or -(read error). */
static int find_record(int32_t filno, const char *id, void *out, size_t len) {
  /* Reads the file from its start until the id turns up. Callers compare with 1, because a read
     error is negative and would pass as true; a closed file gives -26. out is written just when 1
     is returned. */
  struct find_ctx x = {id, 0, out, len, 0};
  int16_t e = each_record(filno, len, find_one, &x);
  if (x.found) return 1;
  return e ? -e : 0;
}

struct groups_ctx {
  const char *id;
  char (*list)[32];
  int n, max;
};
static int collect_group(void *rec, void *c) {
  struct groups_ctx *x = c;
  PX_UG *r = rec;
  if (strncmp(r->userid, x->id, 32) != 0) return 0;
  if (x->n >= x->max) return 0;
  copy_text(x->list[x->n], 32, r->groupid);
  x->list[x->n][31] = 0;
  x->n++;
  return 0;
}

/* The user's groups from UG (at most max); -1 when they cannot be read. */
static int user_groups(const char *id, char (*list)[32], int max) {
  struct groups_ctx x = {id, list, 0, max};
  /* With UG closed the user counts as having no groups, unlike the -1 for a failed read. */
  if (sa.fug == NO_FILE) return 0;
  return each_record(sa.fug, sizeof(PX_UG), collect_group, &x) ? -1 : x.n;
}

/* The groups blank-separated, as many as fit in size - 1 characters. */
static void groups_text(const char *id, char *out, size_t size) {
  char list[128][32];
  int n = user_groups(id, list, 128);
  out[0] = 0;
  size_t at = 0;
  for (int i = 0; i < n; i++) {
    /* The extra 1 is the separating blank: with size 8, A1 and BCDE make A1 BCDE with its
       terminator, and a further F is left out. A failed read (n is -1) leaves the text empty. */
    size_t l = strlen(list[i]) + (at ? 1 : 0);
    if (at + l >= size) break;
    at += (size_t)snprintf(out + at, size - at, "%s%s", at ? " " : "", list[i]);
  }
}

/* ---- messages ---- */

typedef struct msgbuf {
  unsigned char b[512];
  /* The fill level and also the length sent. Parts go in with memcpy because texts of varying
     length leave later numbers unaligned. */
  int32_t n;
} msgbuf;

static void put32(msgbuf *m, int32_t v) {
  memcpy(m->b + m->n, &v, 4);
  m->n += 4;
}
static void put16(msgbuf *m, int16_t v) {
  memcpy(m->b + m->n, &v, 2);
  m->n += 2;
}
static void put_bytes(msgbuf *m, const void *p, int32_t n) {
  memcpy(m->b + m->n, p, (size_t)n);
  m->n += n;
}
/* A text and its terminator, at most max bytes with it. */
static void put_text(msgbuf *m, const char *s, size_t max) {
  /* No padding is added: OPS takes four bytes even when max is 32, so later parts have no fixed
     offset. */
  size_t n = strnlen(s, max - 1);
  memcpy(m->b + m->n, s, n);
  m->b[m->n + (int32_t)n] = 0;
  m->n += (int32_t)n + 1;
}

static int16_t send_security(int32_t filno, msgbuf *m, int16_t mode) {
  int16_t e = SECURITY(filno, m->b, m->n, mode);
  /* The whole buffer is cleared after the call, also on failure, as messages may carry passwords;
     it cannot be sent a second time. */
  vx_wipe(m->b, sizeof m->b);
  return e;
}

/* ---- dates ---- */

static int leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

/* "mm/dd/yyyy" as local midnight: 0 with *t, or 1042 (layout), 1043 (no
 * such date), 1044 (before 1970). */
static int16_t parse_date(const char *s, int32_t *t) {
  if (strlen(s) != 10 || s[2] != '/' || s[5] != '/') return 1042;
  for (int i = 0; i < 10; i++)
    if (i != 2 && i != 5 && !isdigit((unsigned char)s[i])) return 1042;
  int mo = atoi(s), d = atoi(s + 3), y = atoi(s + 6);
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (mo < 1 || mo > 12 || d < 1 || y < 1) return 1043;
  /* February gains a day in leap years: 02/29/2024 passes, 02/29/2023 gives 1043. */
  if (d > days[mo - 1] + (mo == 2 && leap(y))) return 1043;
  struct tm tm;
  memset(&tm, 0, sizeof tm);
  tm.tm_year = y - 1900, tm.tm_mon = mo - 1, tm.tm_mday = d, tm.tm_isdst = -1;
  time_t v = mktime(&tm);
  /* Dates past the 32-bit range end here too. East of Greenwich 01/01/1970 is refused as well,
     since its local midnight falls before the epoch. */
  if (v == (time_t)-1 || v < 0 || v > INT32_MAX) return 1044;
  *t = (int32_t)v;
  return 0;
}

static void date_text(int32_t t, char *out, size_t size) {
  time_t v = t;
  struct tm tm;
  if (!localtime_r(&v, &tm)) return;
  snprintf(out, size, "%02u/%02u/%04u", (unsigned)(tm.tm_mon + 1) % 100u, (unsigned)tm.tm_mday % 100u,
           (unsigned)(tm.tm_year + 1900) % 10000u);
}

/* Applies the validation fields of the current user record to v; *changed
 * tells whether any was given. 0 or an SA error. */
static int16_t apply_validation(PX_UVAL *v, int *changed) {
  char a[64];
  /* Dates are worked out in locals, so a bad date leaves both stamps in v as they were. An empty
     answer keeps the stored value, and 0 removes the limit. */
  int32_t beg = v->begstamp, end = v->endstamp;
  *changed = 0;
  answer(39, a, sizeof a);
  if (a[0]) {
    *changed = 1;
    if (!strcmp(a, "0")) beg = 0;
    else {
      int16_t e = parse_date(a, &beg);
      if (e) return e;
    }
  }
  answer(40, a, sizeof a);
  if (a[0]) {
    *changed = 1;
    if (!strcmp(a, "0")) end = 0;
    else {
      int16_t e = parse_date(a, &end);
      if (e) return e;
      end += 86399; /* to the end of that day */
    }
  }
  /* A date not given now takes part with its stored value, so a new end before an old begin is
     refused. Zero means no limit and skips the test. */
  if (beg && end && end < beg) return 1012;
  v->begstamp = beg, v->endstamp = end;
  answer(41, a, sizeof a);
  if (a[0]) *changed = 1, v->lgonover = (int32_t)strtol(a, NULL, 10);
  answer(42, a, sizeof a);
  if (a[0]) {
    long m = strtol(a, NULL, 10);
    *changed = 1;
    /* A positive answer is minutes from now: 30 gives the present time plus 1800 seconds. -1 is
       stored as it is, and the rest becomes 0. */
    v->rsmstamp = m > 0 ? (int32_t)(time(NULL) + m * 60) : m == -1 ? -1 : 0;
  }
  answer(43, a, sizeof a);
  if (a[0]) *changed = 1, v->lgonmust = (int32_t)strtol(a, NULL, 10);
  answer(64, a, sizeof a);
  vxgvars *g = vxThrdGet();
  /* Without this server attribute the answer is passed over silently and does not count as a
     change. */
  if (a[0] && g && (g->svxsrbytatr & 0x2000)) *changed = 1, v->passvaliddays = (int32_t)strtol(a, NULL, 10);
  return 0;
}

/* ---- users ---- */

static int user_exists(const char *id, PX_USER *out) {
  PX_USER u;
  return find_record(sa.fuser, id, out ? out : &u, sizeof u);
}

static int group_exists(const char *id, PX_GROUP *out) {
  PX_GROUP g;
  return find_record(sa.fgroup, id, out ? out : &g, sizeof g);
}

struct list_ctx {
  saUSRINFO *head;
  saGRPINFO *ghead;
  int nomem;
};

/* Runs once per USER record. A failed allocation stops the walk with -1 and sets nomem. The groups
   are not known here; vxadmuser fills them in once the walk is over. */
static int list_user(void *rec, void *c) {
  struct list_ctx *x = c;
  PX_USER *r = rec;
  saUSRINFO *n = calloc(1, sizeof *n);
  if (!n) {
    x->nomem = 1;
    return -1;
  }
  copy_text(n->usr_id, sizeof n->usr_id, r->userid);
  copy_text(n->usr_desc, sizeof n->usr_desc, r->userds);
  if (r->userattr & PX_ATTR_LDAP) copy_text(n->usr_authtype, sizeof n->usr_authtype, "ldap");
  /* in key order: insert before the first greater id */
  saUSRINFO **p = &x->head;
  while (*p && strcmp((*p)->usr_id, n->usr_id) < 0) p = &(*p)->usr_list;
  n->usr_list = *p;
  *p = n;
  return 0;
}

static void free_users(saUSRINFO *l) {
  while (l) {
    saUSRINFO *n = l->usr_list;
    free(l);
    l = n;
  }
}

static void free_groups(saGRPINFO *l) {
  while (l) {
    saGRPINFO *n = l->grp_list;
    free(l);
    l = n;
  }
}

/* Sends the complete new list, not the one change. The count byte stays at 127 or less, clear of
   129 and 130, which vxadmgroup puts in the same place of its mode 15 message. */
static int16_t user_groups_message(const char *id, char (*list)[32], int n) {
  msgbuf m = {.n = 0};
  put32(&m, sa.fgroup);
  put32(&m, sa.fug);
  put_text(&m, id, 32);
  m.b[m.n++] = (unsigned char)n;
  for (int i = 0; i < n; i++) put_text(&m, list[i], 32);
  return send_security(sa.fuser, &m, 15);
}

/* The numbers are those of SA_USERS, except that its 9 arrives as 11; case 9 is reached by a
   direct call alone. An id is taken from the record before the switch, so the cases can rely on it
   being upper case. */
VX_API int16_t vxadmuser(int16_t c) {
  saUSRINFO *u = sa.kind == REC_USER ? sa.rec : NULL;
  if (!u) return done(1008);
  if ((vxi_apvr & 0x1F) < 5) return done(1007);
  char id[40];
  ask_id(9, id, sizeof id);
  /* Without rights, password and description remain open to the session's own id. Case is ignored
     because admid is upper-cased just for root. */
  if (sa.noperm && !((c == 4 || c == 6) && !strcasecmp(id, sa.admid))) return done(589);
  char a[256];
  int16_t e = 0;
  switch (c) {
  case 1: { /* add */
    if (!id[0]) return done(1008);
    if (!strcasecmp(id, "anonymous")) return done(1009);
    PX_USER r;
    PX_UVAL v;
    /* Both records travel as raw bytes, padding included, so they are cleared whole before being
       filled. */
    memset(&r, 0, sizeof r);
    memset(&v, 0, sizeof v);
    copy_text(r.userid, sizeof r.userid, id);
    r.userstmp = (int32_t)time(NULL);
    answer(30, a, sizeof a);
    r.usermem = memory_of(a);
    answer(31, a, sizeof a);
    r.userattr = rule_of(a);
    answer(14, a, sizeof a);
    copy_text(r.userds, sizeof r.userds, a);
    answer(1, a, sizeof a);
    copy_text(r.userword, sizeof r.userword, a);
    /* a held the password, and from here r does too: each way out below has to wipe r. */
    vx_wipe(a, sizeof a);
    char grp[40];
    ask_id(10, grp, sizeof grp);
    if (grp[0] && group_exists(grp, NULL) != 1) {
      vx_wipe(&r, sizeof r);
      return done(1011);
    }
    /* With UVAL closed v is still sent, all zero, and its file number goes as -1, so the message
       keeps its layout. */
    if (sa.fuval != NO_FILE) {
      int changed;
      copy_text(v.userid, sizeof v.userid, id);
      e = apply_validation(&v, &changed);
      if (e) {
        vx_wipe(&r, sizeof r);
        return done(e);
      }
    }
    msgbuf m = {.n = 0};
    put32(&m, sa.fuval);
    put32(&m, sa.fgroup);
    put32(&m, sa.fug);
    put16(&m, (int16_t)sizeof r);
    put_bytes(&m, &r, sizeof r);
    put16(&m, (int16_t)sizeof v);
    put_bytes(&m, &v, sizeof v);
    /* One byte for the number of groups, then the name; with no group the empty name still adds
       its terminator. */
    m.b[m.n++] = grp[0] ? 1 : 0;
    put_text(&m, grp, 32);
    vx_wipe(&r, sizeof r);
    e = send_security(sa.fuser, &m, 13);
    if (e == 2) return fail(1013, sa.fuser);
    if (e == 82) return fail(1014, sa.fuser);
    return e ? fail(e, sa.fuser) : done(0);
  }
  case 2: { /* remove */
    if (!id[0]) return done(1008);
    if (!strcasecmp(id, "root")) return done(1017);
    msgbuf m = {.n = 0};
    put32(&m, sa.fuval);
    put32(&m, sa.fug);
    put_text(&m, id, 32);
    e = send_security(sa.fuser, &m, 14);
    return e ? fail(e, sa.fuser) : done(0);
  }
  case 3: { /* list */
    struct list_ctx x = {NULL, NULL, 0};
    e = each_record(sa.fuser, sizeof(PX_USER), list_user, &x);
    /* nomem comes first, since list_user's -1 would otherwise be reported as a read error. */
    if (x.nomem || e == 82) {
      free_users(x.head);
      return done(1030);
    }
    if (e) {
      free_users(x.head);
      return fail(1031, sa.fuser);
    }
    for (saUSRINFO *n = x.head; n; n = n->usr_list) groups_text(n->usr_id, n->usr_group, sizeof n->usr_group);
    /* The list passes to the caller here, replacing the pointer that was in the record. */
    u->usr_list = x.head;
    return done(0);
  }
  case 4: { /* password */
    /* Without rights USER is closed and user_exists cannot give 1, so the server is left to judge
       the id. */
    if (user_exists(id, NULL) != 1 && !sa.noperm) return done(1018);
    answer(1, a, sizeof a);
    msgbuf m = {.n = 0};
    put_text(&m, id, 32);
    put_text(&m, a, 64);
    vx_wipe(a, sizeof a);
    e = send_security(sa.fuser, &m, 17);
    return e ? fail(e, sa.fuser) : done(0);
  }
  case 5:
  case 11: { /* add to or remove from usr_group */
    if (user_exists(id, NULL) != 1) return done(1018);
    char list[128][32];
    int n = user_groups(id, list, 128);
    if (n < 0) return fail(1025, sa.fug);
    char grp[40];
    ask_id(10, grp, sizeof grp);
    if (c == 5) {
      if (!grp[0] || group_exists(grp, NULL) != 1) return done(1026);
      if (n >= 127) return done(1038);
      copy_text(list[n++], 32, grp);
    } else {
      int at = -1;
      for (int i = 0; i < n; i++)
        if (!strcmp(list[i], grp)) at = i;
      if (at < 0) return done(1037);
      /* Closes the gap: with n = 4 and at = 1, two entries move down. */
      memmove(list[at], list[at + 1], (size_t)(n - at - 1) * sizeof list[0]);
      n--;
    }
    e = user_groups_message(id, list, n);
    return e ? fail(e, sa.fuser) : done(0);
  }
  case 6: { /* description: at most 32 bytes with the terminator */
    answer(14, a, sizeof a);
    msgbuf m = {.n = 0};
    put_text(&m, id, 32);
    put_text(&m, a, 32);
    e = send_security(sa.fuser, &m, 16);
    return e ? fail(e, sa.fuser) : done(0);
  }
  case 7: { /* memory limit and rule */
    PX_USER r;
    if (user_exists(id, &r) != 1) return done(1018);
    answer(30, a, sizeof a);
    int32_t lim = memory_of(a);
    answer(31, a, sizeof a);
    /* The record is read first so that its other attribute bits, such as PX_ATTR_LDAP, survive.
       Limit and rule go out together, and an empty answer sends 0 for its part instead of keeping
       the old value. */
    int32_t attr = (r.userattr & ~(PX_ATTR_ABSOLUTE | PX_ATTR_GUIDELINE)) | rule_of(a);
    vx_wipe(&r, sizeof r);
    msgbuf m = {.n = 0};
    put_text(&m, id, 32);
    put32(&m, lim);
    put32(&m, attr);
    e = send_security(sa.fuser, &m, 18);
    return e ? fail(e, sa.fuser) : done(0);
  }
  case 8: { /* logon validation */
    PX_UVAL v;
    /* Three outcomes: 1 edits the stored record, 0 starts an empty one, and a negative value is an
       error, which is also what a closed UVAL gives. */
    int f = find_record(sa.fuval, id, &v, sizeof v);
    if (f < 0) return fail(1041, sa.fuval);
    if (f == 0) {
      /* made by the server with the change (mode 19 adds a record that
       * is not there) */
      if (user_exists(id, NULL) != 1) return done(1039);
      memset(&v, 0, sizeof v);
      copy_text(v.userid, sizeof v.userid, id);
    }
    int changed;
    e = apply_validation(&v, &changed);
    if (e) return done(e);
    /* No validation answer means nothing to send, and that counts as success. */
    if (!changed) return done(0);
    msgbuf m = {.n = 0};
    put32(&m, sa.fuval);
    put32(&m, sa.fug);
    put16(&m, (int16_t)sizeof v);
    put_bytes(&m, &v, sizeof v);
    e = send_security(sa.fuser, &m, 19);
    if (e == 82) return fail(1046, sa.fuser);
    if (e && f == 0) return fail(1040, sa.fuval);
    return e ? fail(e, sa.fuser) : done(0);
  }
  case 9: { /* logon limit: no answer serves it, so no limit */
    msgbuf m = {.n = 0};
    put_text(&m, id, 32);
    put32(&m, 0);
    e = send_security(sa.fuser, &m, 25);
    return e ? fail(e, sa.fuser) : done(0);
  }
  case 10: { /* read one */
    PX_USER r;
    if (user_exists(id, &r) != 1) return done(1018);
    copy_text(u->usr_desc, sizeof u->usr_desc, r.userds);
    /* The caller gets fixed asterisks; r holds the stored word and is wiped once its other fields
       are out. */
    copy_text(u->usr_pass, sizeof u->usr_pass, "*******");
    snprintf(u->usr_memory, sizeof u->usr_memory, "%d", r.usermem);
    copy_text(u->usr_memrule, sizeof u->usr_memrule, rule_text(r.userattr));
    vx_wipe(&r, sizeof r);
    PX_UVAL v;
    if (find_record(sa.fuval, id, &v, sizeof v) == 1) {
      /* Just these three may go unwritten below, so they are emptied to lose what the caller left
         in them. Without a UVAL record the validation fields stay untouched. */
      u->usr_xbegdat[0] = u->usr_xenddat[0] = u->usr_xpwdexp[0] = 0;
      if (v.begstamp) date_text(v.begstamp, u->usr_xbegdat, sizeof u->usr_xbegdat);
      if (v.endstamp) date_text(v.endstamp, u->usr_xenddat, sizeof u->usr_xenddat);
      snprintf(u->usr_xlgnlmt, sizeof u->usr_xlgnlmt, "%d", v.lgonover);
      snprintf(u->usr_xlgnrsm, sizeof u->usr_xlgnrsm, "%d", v.rsmstamp);
      snprintf(u->usr_xmstlgn, sizeof u->usr_xmstlgn, "%d", v.lgonmust);
      if (v.passvaliddays) snprintf(u->usr_xpwdexp, sizeof u->usr_xpwdexp, "%d", v.passvaliddays);
    }
    groups_text(id, u->usr_group, sizeof u->usr_group);
    return done(0);
  }
  default:
    return done(1048);
  }
}

VX_API int16_t SA_USERS(int16_t action, saUSRINFO *usrinfo) {
  if (!usrinfo) return done(1008);
  if (action < 1 || action > 10) return done(1048);
  sa.kind = REC_USER, sa.rec = usrinfo;
  int16_t e = vxadmuser(action == 9 ? 11 : action);
  /* The caller's record is borrowed for this one call; clearing sa.rec leaves no pointer to it
     behind. */
  sa.kind = REC_NONE, sa.rec = NULL;
  return e;
}

/* ---- groups ---- */

static int list_group(void *rec, void *c) {
  struct list_ctx *x = c;
  PX_GROUP *r = rec;
  saGRPINFO *n = calloc(1, sizeof *n);
  if (!n) {
    x->nomem = 1;
    return -1;
  }
  copy_text(n->grp_id, sizeof n->grp_id, r->groupid);
  copy_text(n->grp_desc, sizeof n->grp_desc, r->groupds);
  saGRPINFO **p = &x->ghead;
  while (*p && strcmp((*p)->grp_id, n->grp_id) < 0) p = &(*p)->grp_list;
  n->grp_list = *p;
  *p = n;
  return 0;
}

/* SA_GROUP's 7 arrives as 9, so case 7 is reached by a direct call alone. */
VX_API int16_t vxadmgroup(int16_t c) {
  saGRPINFO *g = sa.kind == REC_GROUP ? sa.rec : NULL;
  if (!g) return done(2001);
  if (sa.noperm) return done(589);
  char id[40], a[128];
  ask_id(15, id, sizeof id);
  int16_t e = 0;
  /* Must be set before answer 13 is asked, which takes its sign from it. */
  sa.action = c;
  switch (c) {
  case 1: { /* add */
    if (!id[0]) return done(2001);
    if (!strcasecmp(id, "GUEST")) return done(2002);
    PX_GROUP r;
    memset(&r, 0, sizeof r);
    copy_text(r.groupid, sizeof r.groupid, id);
    r.groupstmp = (int32_t)time(NULL);
    answer(32, a, sizeof a);
    r.groupmem = memory_of(a);
    answer(33, a, sizeof a);
    r.groupattr = rule_of(a);
    answer(20, a, sizeof a);
    copy_text(r.groupds, sizeof r.groupds, a);
    msgbuf m = {.n = 0};
    put16(&m, (int16_t)sizeof r);
    put_bytes(&m, &r, sizeof r);
    e = send_security(sa.fgroup, &m, 20);
    if (e == 2) return fail(2003, sa.fgroup);
    if (e == 82) return fail(2004, sa.fgroup);
    return e ? fail(e, sa.fgroup) : done(0);
  }
  case 2: { /* remove */
    if (!strcasecmp(id, "sysadmin")) return done(2007);
    msgbuf m = {.n = 0};
    put32(&m, sa.fug);
    put_text(&m, id, 32);
    e = send_security(sa.fgroup, &m, 21);
    if (e == 101) return fail(2008, sa.fgroup);
    return e ? fail(e, sa.fgroup) : done(0);
  }
  case 3: { /* list */
    struct list_ctx x = {NULL, NULL, 0};
    e = each_record(sa.fgroup, sizeof(PX_GROUP), list_group, &x);
    if (x.nomem || e == 82) {
      free_groups(x.ghead);
      return done(2018);
    }
    if (e) {
      free_groups(x.ghead);
      return fail(2019, sa.fgroup);
    }
    g->grp_list = x.ghead;
    return done(0);
  }
  case 4:
  case 8: { /* membership */
    if (group_exists(id, NULL) != 1) return done(2008);
    /* This call lets root alone change the members of sysadmin. */
    if (!strcasecmp(id, "sysadmin") && strcasecmp(sa.admid, "root")) return done(1010);
    answer(13, a, sizeof a);
    char uid[40];
    /* a + 1 skips the sign. Action 8 with ann gives -ann, so uid becomes ANN and the byte below is
       130; action 4 sends 129. */
    copy_text(uid, sizeof uid, a + 1);
    upcase(uid);
    if (!uid[0] || user_exists(uid, NULL) != 1) return done(1018);
    msgbuf m = {.n = 0};
    put32(&m, sa.fgroup);
    put32(&m, sa.fug);
    put_text(&m, uid, 32);
    m.b[m.n++] = a[0] == '-' ? 130 : 129;
    put_text(&m, id, 32);
    e = send_security(sa.fuser, &m, 15);
    if (e == 82) return fail(1014, sa.fuser);
    return e ? fail(e, sa.fuser) : done(0);
  }
  case 5: { /* description */
    answer(20, a, sizeof a);
    msgbuf m = {.n = 0};
    put_text(&m, id, 32);
    put_text(&m, a, 64);
    e = send_security(sa.fgroup, &m, 22);
    return e ? fail(e, sa.fgroup) : done(0);
  }
  case 6: { /* memory */
    PX_GROUP r;
    if (group_exists(id, &r) != 1) return done(2008);
    answer(32, a, sizeof a);
    int32_t lim = memory_of(a);
    answer(33, a, sizeof a);
    /* Bits outside the memory rule are carried over from the stored record, so it must be read
       first. */
    int32_t attr = (r.groupattr & ~(PX_ATTR_ABSOLUTE | PX_ATTR_GUIDELINE)) | rule_of(a);
    msgbuf m = {.n = 0};
    put_text(&m, id, 32);
    put32(&m, lim);
    put32(&m, attr);
    e = send_security(sa.fgroup, &m, 23);
    return e ? fail(e, sa.fgroup) : done(0);
  }
  case 7: { /* logon limit, set to none */
    msgbuf m = {.n = 0};
    put_text(&m, id, 32);
    put32(&m, 0);
    e = send_security(sa.fgroup, &m, 26);
    return e ? fail(e, sa.fgroup) : done(0);
  }
  case 9: { /* read one */
    PX_GROUP r;
    if (group_exists(id, &r) != 1) return done(2008);
    copy_text(g->grp_id, sizeof g->grp_id, r.groupid);
    copy_text(g->grp_desc, sizeof g->grp_desc, r.groupds);
    snprintf(g->grp_memory, sizeof g->grp_memory, "%d", r.groupmem);
    copy_text(g->grp_memrule, sizeof g->grp_memrule, rule_text(r.groupattr));
    return done(0);
  }
  default:
    return done(2020);
  }
}

VX_API int16_t SA_GROUP(int16_t action, saGRPINFO *grpinfo) {
  if (!grpinfo) return done(2001);
  if (action < 1 || action > 8) return done(2020);
  sa.kind = REC_GROUP, sa.rec = grpinfo;
  int16_t e = vxadmgroup(action == 7 ? 9 : action);
  sa.kind = REC_NONE, sa.rec = NULL;
  return e;
}

/* ---- files ---- */

static const int32_t mask_bits[15] = {0x2,   0x4,   0x8,    0x10,   0x8000,  0x40,   0x80,  0x100,
                                      0x200, 0x10000, 0x800, 0x1000, 0x2000, 0x4000, 0x20000};
/* One bit for each run of five mask characters, set when none of the five is granted. */
static const int32_t none_bits[3] = {0x1, 0x20, 0x400};

VX_API int16_t vxadmfile(const char *f, int16_t c) {
  saFILINFO *fi = sa.kind == REC_FILE ? sa.rec : NULL;
  if (!fi || !f || c < 1 || c > 5) return done(3010);
  /* A full mask needs its 15 characters before a file is opened. Mode r may leave gaps, which are
     filled later. */
  if (c == 2 && fi->fil_maskmode != 'r' && strnlen(fi->fil_mask, sizeof fi->fil_mask) != 15)
    return done(3004);
  int32_t host = NO_FILE, file = FIRST_WORK_FILE + 1;
  const char *bang = strchr(f, '!');
  /* For a name of the form host!member the host is opened first, under its own number, and then
     the full name. */
  if (bang) {
    char hn[256];
    size_t n = (size_t)(bang - f) < sizeof hn - 1 ? (size_t)(bang - f) : sizeof hn - 1;
    memcpy(hn, f, n);
    hn[n] = 0;
    if (OPNFILX(FIRST_WORK_FILE, hn, 0x201, sa.filepw)) return fail(3001, FIRST_WORK_FILE);
    host = FIRST_WORK_FILE;
  }
  int16_t e = 0;
  if (OPNFILX(file, f, c == 5 ? 1 : 0, sa.filepw)) {
    /* fail runs before the host is closed, so it notes the error of this open and not one from the
       close. */
    e = fail(3002, file);
    if (host != NO_FILE) CLSFIL(host, 0);
    return e;
  }
  msgbuf m = {.n = 0};
  char a[64];
  m.b[m.n++] = 0;
  switch (c) {
  case 1:
    answer(12, a, sizeof a);
    put_text(&m, a, 10);
    vx_wipe(a, sizeof a);
    e = send_security(file, &m, 1) ? 3003 : 0;
    break;
  case 2: {
    /* Relative change: a zero character takes the sign the file has now. If bit 0x4 is set and
       fil_mask[1] is zero, that character becomes +. The signs are written into the caller's
       record. */
    if (fi->fil_maskmode == 'r') {
      int32_t cur = GETFIL(file, VXGETFIL_PERMMASK);
      if (cur < 0) {
        e = 3011;
        break;
      }
      for (int i = 0; i < 15; i++)
        if (!fi->fil_mask[i]) fi->fil_mask[i] = (cur & mask_bits[i]) ? '+' : '-';
    }
    int32_t mask = 0;
    sa.maskpos = 0;
    for (int i = 0; i < 15 && !e; i++) {
      answer(11, a, sizeof a);
      if (!strcmp(a, "+")) mask |= mask_bits[i];
      else if (strcmp(a, "-")) e = 3004;
    }
    if (e) break;
    /* If characters 0 to 4 are all minus, bit 0x1 goes in; characters 5 to 9 go with 0x20 and 10
       to 14 with 0x400. */
    for (int k = 0; k < 3; k++) {
      int any = 0;
      for (int i = 0; i < 5; i++) any |= mask & mask_bits[5 * k + i];
      if (!any) mask |= none_bits[k];
    }
    /* The mask starts at offset 1 of the message, hence memcpy. */
    memcpy(m.b + m.n, &mask, 4);
    m.n += 4;
    e = send_security(file, &m, 3) ? 3005 : 0;
    break;
  }
  case 3:
  case 4:
    answer(c == 3 ? 18 : 21, a, sizeof a);
    upcase(a);
    put_text(&m, a, 32);
    e = send_security(file, &m, c == 3 ? 2 : 4) ? (c == 3 ? 3007 : 3009) : 0;
    break;
  case 5: {
    GETNAM(file, fi->fil_group, sizeof fi->fil_group, VXNAM_GROUP);
    GETNAM(file, fi->fil_owner, sizeof fi->fil_owner, VXNAM_OWNER);
    int32_t cur = GETFIL(file, VXGETFIL_PERMMASK);
    if (cur > 0) {
      for (int i = 0; i < 15; i++) fi->fil_mask[i] = (cur & mask_bits[i]) ? '+' : '-';
      fi->fil_mask[15] = 0;
    }
    break;
  }
  }
  /* Noted before the closes, which may set errors of their own. The file is closed before its
     host. */
  if (e) fail(e, file);
  CLSFIL(file, 0);
  if (host != NO_FILE) CLSFIL(host, 0);
  return done(e);
}

VX_API int16_t SA_FILES(int16_t action, saFILINFO *filinfo) {
  if (!filinfo || action < 1 || action > 5) return done(3010);
  char name[256];
  /* fil_name may fill its array, and the worker's strchr needs a terminator. */
  copy_text(name, sizeof name, filinfo->fil_name);
  sa.kind = REC_FILE, sa.rec = filinfo;
  int16_t e = vxadmfile(name, action);
  sa.kind = REC_NONE, sa.rec = NULL;
  return e;
}

/* ---- the session ---- */

static void close_files(int16_t *first) {
  /* UG first and the host last, the reverse of opening. Marking a closed file NO_FILE makes a
     second call harmless, and first keeps the earliest error. */
  int32_t *f[5] = {&sa.fug, &sa.fgroup, &sa.fuval, &sa.fuser, &sa.host};
  for (int i = 0; i < 5; i++) {
    if (*f[i] == NO_FILE) continue;
    int16_t e = CLSFIL(*f[i], 0);
    if (e && first && !*first) *first = e;
    *f[i] = NO_FILE;
  }
}

VX_API int16_t SA_LOGON(const char *admnuid, const char *admnpwd, const char *filepwd,
                        const char *servername) {
  /* The numbers are forgotten, not closed, so an earlier session must have ended with SA_LOGOF. */
  sa.fuser = sa.fuval = sa.fgroup = sa.fug = sa.host = NO_FILE;
  sa.last = sa.logon_err = 0;
  sa.noperm = 0;
  copy_text(sa.admid, sizeof sa.admid, admnuid ? admnuid : "root");
  if (!strcasecmp(sa.admid, "root")) upcase(sa.admid);
  copy_text(sa.admpw, sizeof sa.admpw, admnpwd);
  copy_text(sa.filepw, sizeof sa.filepw, filepwd);
  int16_t e = INTISAMX4(10, 139, 4, 10, 33, sa.admid, sa.admpw, servername);
  /* Code 738 gets one retry after vxThrdInit; another error, or a second failure, ends the logon. */
  if (e == 738) {
    vxThrdInit(2, 0, NULL);
    e = INTISAMX4(10, 139, 4, 10, 33, sa.admid, sa.admpw, servername);
  }
  if (e) {
    sa.logon_err = e;
    wipe_secrets();
    return done(1001);
  }
  static const struct {
    const char *name;
    int16_t err;
    int32_t *fno;
    int32_t num;
  } opens[] = {{SEC_HOST, 1002, &sa.host, HOST_FILE},
               {SEC_HOST "!USER.dat", 1003, &sa.fuser, 1},
               {SEC_HOST "!UVAL.dat", 1004, &sa.fuval, 2},
               {SEC_HOST "!GROUP.dat", 1005, &sa.fgroup, 3},
               {SEC_HOST "!UG.dat", 1006, &sa.fug, 4}};
  /* The host must be open before its members, so the order of the table matters. */
  for (size_t i = 0; i < sizeof opens / sizeof opens[0]; i++) {
    int16_t oe = OPNFILX(opens[i].num, opens[i].name, i == 0 ? 0x201 : 0x1, sa.filepw);
    if (!oe) {
      *opens[i].fno = opens[i].num;
      continue;
    }
    vxgvars *g = vxThrdGet();
    if (oe == 456) {
      /* not an administrator: the session goes on without the files */
      close_files(NULL);
      /* The connection stays up, so SA_LOGOF is still due, and both passwords stay in sa. */
      sa.noperm = 1;
      return done(0);
    }
    /* err marks the UVAL row here. fuval stays NO_FILE and the loop goes on to GROUP and UG. */
    if (opens[i].err == 1004 && g && g->svxsrvver >= -4) continue; /* no UVAL on older servers */
    /* SA_ERROR hands out this raw code, while the caller of SA_LOGON sees 1002 to 1006. */
    sa.logon_err = oe;
    close_files(NULL);
    STPUSR();
    wipe_secrets();
    return fail(opens[i].err, opens[i].num);
  }
  return done(0);
}

VX_API int16_t SA_LOGOF(void) {
  int16_t first = 0;
  /* Files are closed while still connected. The first close error takes precedence over the result
     of STPUSR. */
  close_files(&first);
  int16_t e = STPUSR();
  wipe_secrets();
  memset(sa.admid, 0, sizeof sa.admid);
  sa.noperm = 0;
  return done(first ? first : e);
}

VX_API int16_t SA_ERROR(void) { return sa.logon_err; }

/* For tests: whether the passwords kept for the session are all zero. */
int vxadm_secrets_clear(void);
int vxadm_secrets_clear(void) {
  for (size_t i = 0; i < sizeof sa.admpw; i++)
    if (sa.admpw[i]) return 0;
  for (size_t i = 0; i < sizeof sa.filepw; i++)
    if (sa.filepw[i]) return 0;
  return 1;
}
