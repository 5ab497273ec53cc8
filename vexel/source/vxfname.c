/* File names before they reach the server: wildcard matching, superfile
 * member matching, redirection rules, path clean-up, file-set member
 * names, directory prefixes and drive substitution. */
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "internal/vxlocal.h"
#include "vexel/vxcrt.h"
#include "vexel/vxfname.h"

/* The process-wide redirection list: the array, its allocated slots and the slots in use. The
   three belong together. vxredirectadd and vxredirect pass them as one uredlst to the functions
   that take a list from their caller, so both kinds of list follow the same rules. */
VX_API redlst *vxredlst_ptr = NULL;
VX_API int32_t vxredlst_tot = 0;
VX_API int32_t vxredlst_cur = 0;
/* Non-zero makes uredirect turn backslashes into slashes. It acts on every list, also one owned by
   the caller. */
VX_API int32_t vxredlst_sep = 0;

/* As the old path of a rule, this stands for the whole directory part of a name. uredirectadd
   stores it with "*" appended, and uredirect compares with that longer text, so the two spellings
   must change together. */
static const char kEntirePath[] = "<entirepath>";

/* `casen` 0 ignores case, 1 compares exactly, 2 ignores case and treats "/" and "\" as equal, 3
   only treats the slashes as equal. */
static int same_char(char a, char b, int32_t casen) {
  if (a == b) return 1;
  if ((casen == 0 || casen == 2) && toupper((unsigned char)a) == toupper((unsigned char)b)) return 1;
  if ((casen == 2 || casen == 3) && ((a == '/' && b == '\\') || (a == '\\' && b == '/'))) return 1;
  return 0;
}

/* Returns 0 for a match and 1 for none. `ep` and `et` point at the last character, not past it, so
   a start beyond its end means an empty string. Each "*" tries the rest of the pattern by
   recursion at every remaining place of the text. */
VX_API int32_t vxmatch(const char *pp, const char *ep, const char *tp, const char *et, int32_t casen) {
  while (pp <= ep) {
    char c = *pp;
    if (c == '*') {
      /* A "*" at the end of the pattern accepts whatever is left, including nothing: "x*" matches
         "x". */
      if (pp == ep) return 0;
      /* The rest of the pattern against every remaining place of the text;
       * an exhausted text does not match it. */
      for (const char *t = tp; t <= et; ++t)
        if (vxmatch(pp + 1, ep, t, et, casen) == 0) return 0;
      /* Reached for "a**" against "a": no text is left at the first "*", so the loop never runs
         and the second "*" is not tried. */
      return 1;
    }
    int literal = 0;
    /* 0x01 makes the next character literal, so 0x01 and "*" match only a star. As the last
       character of the pattern it has nothing to escape and is compared as itself. */
    if (c == 0x01 && pp < ep) {
      c = *++pp;
      literal = 1;
    }
    /* Must come before `*tp` is read below, since the pattern may be longer than the text. */
    if (tp > et) return 1;
    if (!(c == '?' && !literal) && !same_char(c, *tp, casen)) return 1;
    ++pp;
    ++tp;
  }
  return tp <= et ? 1 : 0;
}

/* Tells whether a name needs matching rather than plain comparison. "^" counts only in first
   place, where it inverts a match; the escape 0x01 counts anywhere. */
VX_API int32_t vxchkWC(const char *pp) {
  if (!pp) return 0;
  if (pp[0] == '^') return 1;
  return strpbrk(pp, "*?\x01") != NULL ? 1 : 0;
}

/* The length of the part before the first "!", so 4 for "host!member". 0 means that the name is
   not a superfile member, and a leading "!" does not make it one. */
VX_API int32_t vxsname1(const char *fn) {
  if (!fn || !fn[0] || fn[0] == '!') return 0;
  const char *bang = strchr(fn, '!');
  return bang ? (int32_t)(bang - fn) : 0;
}

/* Whole texts: 0 for a match. */
static int32_t match_whole(const char *p, size_t plen, const char *t, size_t tlen, int32_t casen) {
  return vxmatch(p, p + plen - 1, t, t + tlen - 1, casen);
}

/* Returns 0 for a match, like vxmatch, and a leading "^" swaps the two results. Case always
   counts; option bit 0x2 only makes the two slashes equal. A NULL argument gives 1 before any
   inversion. */
VX_API int32_t ivxrt_filmtc(const char *pp, const char *tp, int32_t options) {
  if (!pp || !tp) return 1;
  const int invert = pp[0] == '^';
  if (invert) ++pp;
  const int32_t casen = (options & 0x2) ? 3 : 1;
  int32_t result;
  const int32_t host = vxsname1(pp);
  /* A pattern with a host part needs a text with one, and the two parts are matched separately, so
     a "*" in the host cannot run across the "!". A pattern without a host is matched against the
     whole text. */
  if (host > 0) {
    const int32_t thost = vxsname1(tp);
    if (thost <= 0 || match_whole(pp, (size_t)host, tp, (size_t)thost, casen) != 0) {
      result = 1;
    } else {
      /* The members compare exactly: slash equivalence is dropped. */
      const char *pm = pp + host + 1, *tm = tp + thost + 1;
      result = match_whole(pm, strlen(pm), tm, strlen(tm), 1);
    }
  } else {
    result = match_whole(pp, strlen(pp), tp, strlen(tp), casen);
  }
  return invert ? !result : result;
}

VX_API int32_t vxrt_filmtc(const char *pp, const char *tp) { return ivxrt_filmtc(pp, tp, 0); }

/* Unlike the file-name match, this ignores case and gives "!" no special meaning. */
VX_API int32_t vxrt_usrmtc(const char *pp, const char *tp) {
  if (!pp || !tp) return 1;
  const int invert = pp[0] == '^';
  if (invert) ++pp;
  const int32_t result = match_whole(pp, strlen(pp), tp, strlen(tp), 0);
  return invert ? !result : result;
}

/* Trims both ends in place and returns the new length; blanks inside the text stay. A text of
   blanks only becomes empty and gives 0. */
VX_API int32_t stripwhitespace(char *tp) {
  if (!tp) return 0;
  size_t begin = 0, n = strlen(tp);
  while (begin < n && isspace((unsigned char)tp[begin])) ++begin;
  while (n > begin && isspace((unsigned char)tp[n - 1])) --n;
  memmove(tp, tp + begin, n - begin);
  tp[n - begin] = '\0';
  return (int32_t)(n - begin);
}

/* One name at *pp into out (255 bytes): 1, or 0 when none, a quote is not
 * closed or the name does not fit. */
static int one_name(const char **pp, char *out) {
  const char *p = *pp;
  while (*p && isspace((unsigned char)*p)) ++p;
  if (!*p) return 0;
  const char *begin, *end;
  /* A quoted name may hold blanks and may be empty. There is no escape for a quote inside it. */
  if (*p == '"') {
    begin = ++p;
    end = strchr(p, '"');
    if (!end) return 0;
    p = end + 1;
  } else {
    begin = p;
    while (*p && !isspace((unsigned char)*p)) ++p;
    end = p;
  }
  const size_t n = (size_t)(end - begin);
  if (n >= VXFN_NAME_SIZE) return 0;
  memcpy(out, begin, n);
  out[n] = '\0';
  *pp = p;
  return 1;
}

/* Both names must be present, and text after the second is ignored. `filnam1` may already be
   filled when the result is 1. */
VX_API int32_t ireadfilenames(const char *inbuf, char *filnam1, char *filnam2) {
  if (!inbuf || !filnam1 || !filnam2) return 1;
  const char *p = inbuf;
  return one_name(&p, filnam1) && one_name(&p, filnam2) ? 0 : 1;
}

VX_API int32_t readfilenames(FILE *ifp, char *filnam1, char *filnam2) {
  char line[510];
  if (!ifp || !fgets(line, sizeof line, ifp)) return 1;
  line[strcspn(line, "\r\n")] = '\0';
  return ireadfilenames(line, filnam1, filnam2);
}

/* Adds one rule from text such as "/old /new". Any failure is logged and gives 2; a text that
   cannot be read leaves the list untouched. `neu` has one spare byte for the slash that may be
   added below. */
VX_API int32_t uredirectadd(const char *kv, uredlst *puredlst) {
  char old[VXFN_NAME_SIZE], neu[VXFN_NAME_SIZE + 1];
  if (!puredlst || ireadfilenames(kv, old, neu) != 0 || strlen(old) > VXFN_RULE_PATH ||
      strlen(neu) > VXFN_RULE_PATH) {
    vxrcvlog("could not read REDIRECT file names", 0);
    return 2;
  }
  /* vxdallc takes the array's address through `anchor` and can replace it, so the list gets it
     back before the slot is tested and `r` is taken only afterwards. */
  void *anchor = puredlst->uredlst_ptr;
  const int32_t slot = vxdallc(&puredlst->uredlst_tot, &puredlst->uredlst_cur, &anchor, (int32_t)sizeof(redlst), 4);
  puredlst->uredlst_ptr = anchor;
  if (slot < 0) {
    vxrcvlog("could not allocate REDIRECT list", 0);
    return 2;
  }
  const size_t nl = strlen(neu);
  /* The file name is later joined directly to the new path, so "<entirepath> /data" has to be
     stored as "/data/". */
  if (strcmp(old, kEntirePath) == 0 && nl >= 1 && neu[nl - 1] != '/') strcat(neu, "/");
  redlst *r = &puredlst->uredlst_ptr[slot];
  /* The copies below bring no terminators; these zeros supply them. */
  memset(r, 0, sizeof *r);
  /* Both paths were checked to hold at most 253 characters (254 with the
   * slash added), so the pattern's "*" and every terminator fit. */
  const size_t ol = strlen(old), nn = strlen(neu);
  memcpy(r->orgpth, old, ol);
  r->orgpth[ol] = '*';
  memcpy(r->newpth, neu, nn);
  /* The length without the "*", which is how much of a matching name is replaced: 4 for "/old*". */
  r->orglen = (int32_t)ol;
  r->newlen = (int32_t)nn;
  return 0;
}

VX_API int32_t vxredirectadd(const char *kv) {
  uredlst list = {vxredlst_ptr, vxredlst_tot, vxredlst_cur};
  const int32_t r = uredirectadd(kv, &list);
  /* All three are stored back whatever the result, because the array may have changed even when no
     rule was added. */
  vxredlst_ptr = list.uredlst_ptr;
  vxredlst_tot = list.uredlst_tot;
  vxredlst_cur = list.uredlst_cur;
  return r;
}

/* Backslashes after the first character become slashes: whether one did. */
static int slashes(char *name) {
  int changed = 0;
  /* An empty name starts at its terminator, since one further would be past the end. */
  for (char *p = name[0] ? name + 1 : name; *p; ++p)
    if (*p == '\\') {
      *p = '/';
      changed = 1;
    }
  return changed;
}

/* Returns 1 with the new name in `newbuf`, 0 when nothing changed, or 77 when the new name would
   be too long. `newbuf` must hold 255 bytes. It stays untouched on 77, and also on 0 unless the
   backslash switch is on. */
VX_API int32_t uredirect(const char *oldbuf, char *newbuf, const char *msgsuc, const char *msgerr, uredlst *puredlst) {
  if (!oldbuf || !newbuf) return 0;
  char name[VXFN_NAME_SIZE];
  /* Working on a copy lets the caller pass the same buffer for both names. */
  snprintf(name, sizeof name, "%s", oldbuf);
  int32_t result = 0;
  const int32_t count = puredlst ? puredlst->uredlst_cur : 0;
  for (int32_t i = 0; i < count; ++i) {
    const redlst *r = &puredlst->uredlst_ptr[i];
    size_t replaced;
    if (strcmp(r->orgpth, "<entirepath>*") == 0) {
      /* Everything up to and including the last "/" goes: "/u/app/f.dat" loses 7 characters and
         "/data/" gives "/data/f.dat". A name without a slash loses nothing. */
      const char *slash = strrchr(name, '/');
      replaced = slash ? (size_t)(slash - name) + 1 : 0;
    } else if (ivxrt_filmtc(r->orgpth, name, 0x2) == 0) {
      replaced = (size_t)r->orglen;
      /* An old path with its own wildcards can be longer than the name it matches: "/a*b" is
         stored with length 4 but matches the 3 characters of "/ab". */
      if (replaced > strlen(name)) replaced = strlen(name);
    } else {
      continue;
    }
    const char *rest = name + replaced;
    if (strlen(r->newpth) + strlen(rest) <= VXFN_NAME_SIZE - 1) {
      snprintf(newbuf, VXFN_NAME_SIZE, "%s%s", r->newpth, rest);
      result = 1;
    } else {
      result = 77;
      if (msgerr) {
        char line[4 * VXFN_NAME_SIZE];
        snprintf(line, sizeof line, "%s%s\n<%s><%s>\n", msgerr, name, r->orgpth, r->newpth);
        vxrt_printf("%s", line);
        vxrcvlog(line, 77);
      }
    }
    /* The first matching rule decides, even when its result is too long, so the order in which
       rules were added matters. */
    break;
  }
  if (vxredlst_sep && result == 1) {
    slashes(newbuf);
  } else if (vxredlst_sep && result == 0) {
    snprintf(newbuf, VXFN_NAME_SIZE, "%s", name);
    if (slashes(newbuf)) result = 1;
  }
  if (result == 1 && msgsuc) {
    char line[4 * VXFN_NAME_SIZE];
    snprintf(line, sizeof line, "%s\n\t%s -> %s\n", msgsuc, name, newbuf);
    vxrt_printf("%s", line);
    vxrcvlog(line, 0);
  }
  return result;
}

VX_API int32_t vxredirect(const char *oldbuf, char *newbuf, const char *msgsuc, const char *msgerr) {
  uredlst list = {vxredlst_ptr, vxredlst_tot, vxredlst_cur};
  return uredirect(oldbuf, newbuf, msgsuc, msgerr, &list);
}

/* Returns -1 when the directory was put in front, 0 when the name already starts with a slash or a
   drive, 139 when the result would not fit. No separator is added, so `dirnam` must end with its
   own. */
VX_API int32_t ivxcnvfn(char *fn, const char *dirnam) {
  if (!fn || !dirnam) return 0;
  if (fn[0] == '/' || fn[0] == '\\' || (fn[0] && fn[1] == ':')) return 0;
  const size_t d = strlen(dirnam), n = strlen(fn);
  /* The name's buffer holds 255 bytes with its terminator. */
  if (d + n > VXFN_NAME_SIZE - 1) return 139;
  /* The name moves up first, terminator included, to free the room for the directory; the areas
     can overlap. */
  memmove(fn + d, fn, n + 1);
  memcpy(fn, dirnam, d);
  return -1;
}

/* `len` limits both the characters read and the size of `out`, so `in` needs no terminator within
   it. ".." is kept as it is. */
VX_API void vxReducePath(const char *in, char *out, int32_t len, int32_t insensitive) {
  if (!in || !out || len < 1) return;
  int32_t o = 0;
  for (int32_t i = 0; i < len && in[i]; ++i) {
    const char c = in[i];
    if (c != '/') {
      if (o < len - 1) out[o++] = insensitive ? (char)tolower((unsigned char)c) : c;
      continue;
    }
    if (o > 0 && out[o - 1] == '/') continue;
    /* A "." component is recognised only when the "/" after it arrives, by looking back at what
       was written. In "a./b" the character before the dot is not a slash, so the dot stays. */
    if (o > 0 && out[o - 1] == '.') {
      if (o == 1) {
        o = 0;  /* "./a" is "a" */
        continue;
      }
      if (out[o - 2] == '/') {
        --o;  /* "/./" is "/" */
        continue;
      }
    }
    if (o < len - 1) out[o++] = '/';
  }
  /* Removes trailing "/" and "/." until neither is left, so "a/." becomes "a". The limits on `o`
     keep "/" and "/." themselves from becoming empty. */
  for (;;) {
    if (o > 1 && out[o - 1] == '/') {
      --o;
    } else if (o > 2 && out[o - 1] == '.' && out[o - 2] == '/') {
      o -= 2;
    } else {
      break;
    }
  }
  out[o] = '\0';
}

VX_API void vxRemoveRelativePathReferences(const char *in, char *out, int32_t len) {
  if (!in || !out || len < 1) return;
  const int32_t room = len - 1;
  int32_t o = 0;
  /* A relative path is only copied, because its leading ".." may refer to directories that are not
     in the text. */
  if (in[0] != '/') {
    while (o < room && in[o]) {
      out[o] = in[o];
      ++o;
    }
    out[o] = '\0';
    return;
  }
  for (size_t i = 0; in[i];) {
    if (in[i] == '.' && in[i + 1] == '.' && (in[i + 2] == '/' || in[i + 2] == '\0')) {
      /* For "/a/b/../c" the output is "/a/b/" here and is cut back to "/a/". With only "/" written
         there is no parent, so the ".." is dropped and "/../a" gives "/a". */
      if (o >= 3) {
        /* Back to, and keeping, the "/" before the last component. */
        if (out[o - 1] == '/') --o;
        while (o > 0 && out[o - 1] != '/') --o;
      }
      i += in[i + 2] == '/' ? 3 : 2;
      continue;
    }
    if (o < room) out[o++] = in[i];
    ++i;
  }
  out[o] = '\0';
}

/* Mode 0 builds the data file's name, any other mode the index file's. `nambuf` needs 256 bytes
   and `ext` 9; an empty `nambuf` reports that no name could be built. */
VX_API void vxiflnam(const IFILBLK *piblk, char *nambuf, int32_t mode, char *ext) {
  if (ext) ext[0] = '\0';
  if (!nambuf) return;
  nambuf[0] = '\0';
  if (!piblk || !piblk->ptr_ifil || !piblk->ptr_ifil->pfilnam || !piblk->ptr_ifil->pfilnam[0]) return;
  const IFIL *f = piblk->ptr_ifil;
  char extension[9] = {0};
  /* With this bit set the name is used as it stands and `ext` comes back empty. */
  if (!(f->dfilmod & 0x0200)) {
    const char *field = mode == 0 ? piblk->dataextn : piblk->indxextn;
    /* The field may fill all 8 bytes without a terminator; the ninth, zeroed byte ends it. */
    memcpy(extension, field, 8);
    if (!extension[0]) {
      strcpy(extension, mode == 0 ? ".dat" : ".idx");
    } else if (strspn(extension, " ") == strlen(extension)) {
      strcpy(extension, " ");
    }
  }
  /* An extension of blanks only means none, and is handed back as one blank. */
  const char *used = strcmp(extension, " ") == 0 ? "" : extension;
  if (strlen(f->pfilnam) + strlen(used) > VXFN_NAME_SIZE) return;
  snprintf(nambuf, VXFN_NAME_SIZE + 1, "%s%s", f->pfilnam, used);
  if (ext) strcpy(ext, extension);
}

/* Each drive in use takes its letter, a terminator, its path and a terminator, hence n + 3, and
   one more zero byte closes the list. No drives at all gives 0, not 1. copySubstDriveList relies
   on this sum and must write the same layout. */
VX_API int32_t getSubstDriveListLength(const char (*substDrives)[VXFN_NAME_SIZE]) {
  if (!substDrives) return 0;
  int32_t total = 0;
  for (int d = 0; d < 26; ++d) {
    const size_t n = strnlen(substDrives[d], VXFN_NAME_SIZE - 1);
    if (n) total += (int32_t)n + 3;
  }
  return total ? total + 1 : 0;
}

VX_API int32_t copySubstDriveList(const char (*substDrives)[VXFN_NAME_SIZE], char *outputBuffer,
                                  int32_t *pOutputBufferLength) {
  if (!outputBuffer || !pOutputBufferLength) return 540;
  /* A NULL table counts as empty and leaves here with 0, so the loop below never sees it. */
  const int32_t needed = getSubstDriveListLength(substDrives);
  if (needed == 0) {
    *pOutputBufferLength = 0;
    return 0;
  }
  if (needed > *pOutputBufferLength) return 153;
  int32_t at = 0;
  for (int d = 0; d < 26; ++d) {
    const size_t n = strnlen(substDrives[d], VXFN_NAME_SIZE - 1);
    if (!n) continue;
    outputBuffer[at++] = (char)('A' + d);
    outputBuffer[at++] = '\0';
    memcpy(outputBuffer + at, substDrives[d], n);
    at += (int32_t)n;
    outputBuffer[at++] = '\0';
  }
  outputBuffer[at++] = '\0';
  *pOutputBufferLength = at;
  return 0;
}

/* A result of 0 does not mean that a drive was replaced: without a drive letter or a path for it,
   `afilnam` is just empty, and the caller must check for that. */
VX_API int32_t vx_substnameXtd(const char *filnam, char *afilnam, int32_t bufsiz,
                               const char (*substDrives)[VXFN_NAME_SIZE]) {
  if (!filnam || !afilnam) return 540;
  if (!substDrives) return 129;
  if (bufsiz > 0) afilnam[0] = '\0';
  const int letter = toupper((unsigned char)filnam[0]);
  if (letter < 'A' || letter > 'Z' || filnam[1] != ':') return 0;
  const char *subst = substDrives[letter - 'A'];
  const size_t sn = strnlen(subst, VXFN_NAME_SIZE - 1);
  if (!sn) return 0;
  const char *rest = filnam + 2;
  /* One backslash is always inserted after the path, so one that follows the colon is skipped.
     "c:\f" and "c:f" give the same name. */
  if (*rest == '\\') ++rest;
  /* A negative `bufsiz` counts as 0 here; converted directly it would become a huge size. */
  if (sn + 1 + strlen(rest) + 1 > (size_t)(bufsiz > 0 ? bufsiz : 0)) return 153;
  memcpy(afilnam, subst, sn);
  afilnam[sn] = '\\';
  strcpy(afilnam + sn + 1, rest);
  return 0;
}

/* Without a table this can only give 540 for a NULL name or buffer and 129 otherwise. */
VX_API int32_t vx_substname(const char *filnam, char *afilnam, int32_t bufsiz) {
  return vx_substnameXtd(filnam, afilnam, bufsiz, NULL);
}

VX_API int32_t fileNameIsValid(const char *fileName) { return fileName != NULL; }
