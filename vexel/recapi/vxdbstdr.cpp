// The record API's regular expressions: a two-pass compiler from a pattern
// to a byte program, and a backtracking matcher over that program.
//
// A node is an opcode byte, a two-byte offset to the next node (most
// significant first; 0 = none; measured backwards for BACK) and, for the
// sets and literals, a text operand ended by a zero byte.
#include "vexel/vxdbstdr.h"

#include "internal/vxlocal.h"
#include "vexel/vxdbval.h"

#include <cctype>
#include <cstring>

namespace {

constexpr unsigned char kMagic = 156;
constexpr long kMaxProgram = 32766;
// Deep enough for every date and time text; bounds the stack a long input
// under a looping group can take.
constexpr int32_t kMaxDepth = 10000;

enum : unsigned char {
  END = 0, BOL = 1, EOL = 2, ANY = 3, ANYOF = 4, ANYBUT = 5, BRANCH = 6, BACK = 7,
  EXACTLY = 8, NOTHING = 9, STAR = 10, PLUS = 11, WORDA = 12, WORDZ = 13,
  OPEN = 20, CLOSE = 50
};

// Flags of a parsed piece.
constexpr int HASWIDTH = 1;  // never matches the empty text
constexpr int SIMPLE = 2;    // one character: a STAR or PLUS operand
constexpr int SPSTART = 4;   // starts with * or +
constexpr int WORST = 0;

const char kMeta[] = "^$.[()|?+*\\\n";

inline unsigned char op(const char *p) { return static_cast<unsigned char>(*p); }
inline int next_off(const char *p) {
  return ((static_cast<unsigned char>(p[1]) << 8) | static_cast<unsigned char>(p[2]));
}
inline char *operand(char *p) { return p + 3; }
inline const char *operand(const char *p) { return p + 3; }
inline bool is_mult(char c) { return c == '*' || c == '+' || c == '?'; }

struct Compiler {
  regexp *h;

  char *fail(int32_t err) {
    h->reg_err = err;
    return nullptr;
  }
  bool sizing() const { return h->reg_code == &h->reg_dummy; }

  char *regnode(unsigned char o) {
    char *ret = h->reg_code;
    if (sizing()) {
      h->reg_size += 3;
      return ret;
    }
    char *p = ret;
    *p++ = static_cast<char>(o);
    *p++ = 0;
    *p++ = 0;
    h->reg_code = p;
    return ret;
  }

  void regc(char b) {
    if (!sizing()) *h->reg_code++ = b;
    else h->reg_size++;
  }

  // Inserts a node before opnd, moving the operand up.
  void reginsert(unsigned char o, char *opnd) {
    if (sizing()) {
      h->reg_size += 3;
      return;
    }
    std::memmove(opnd + 3, opnd, static_cast<size_t>(h->reg_code - opnd));
    h->reg_code += 3;
    opnd[0] = static_cast<char>(o);
    opnd[1] = 0;
    opnd[2] = 0;
  }

  static char *regnext(char *p) {
    int off = next_off(p);
    if (off == 0) return nullptr;
    return op(p) == BACK ? p - off : p + off;
  }

  // Sets the next pointer of the last node of a chain.
  void regtail(char *p, char *val) {
    if (!p || sizing()) return;
    char *scan = p;
    for (char *t; (t = regnext(scan)) != nullptr;) scan = t;
    long off = op(scan) == BACK ? scan - val : val - scan;
    scan[1] = static_cast<char>((off >> 8) & 0xFF);
    scan[2] = static_cast<char>(off & 0xFF);
  }

  // regtail on the operand of a branch; nothing for other nodes.
  void regoptail(char *p, char *val) {
    if (!p || sizing() || op(p) != BRANCH) return;
    regtail(operand(p), val);
  }

  char *reg(bool paren, int *flagp) {
    *flagp = HASWIDTH;
    char *ret = nullptr;
    int parno = 0;
    if (paren) {
      if (h->reg_npar >= VXDB_NSUBEXP) return fail(RXERR_TOOMANYPAR);
      parno = h->reg_npar++;
      ret = regnode(static_cast<unsigned char>(OPEN + parno));
    }
    int flags;
    char *br = regbranch(&flags);
    if (!br) return nullptr;
    if (ret) regtail(ret, br);
    else ret = br;
    if (!(flags & HASWIDTH)) *flagp &= ~HASWIDTH;
    *flagp |= flags & SPSTART;
    while (*h->reg_parse == '|' || *h->reg_parse == '\n') {
      h->reg_parse++;
      br = regbranch(&flags);
      if (!br) return nullptr;
      regtail(ret, br);
      if (!(flags & HASWIDTH)) *flagp &= ~HASWIDTH;
      *flagp |= flags & SPSTART;
    }
    char *ender = regnode(paren ? static_cast<unsigned char>(CLOSE + parno) : static_cast<unsigned char>(END));
    regtail(ret, ender);
    if (!sizing())
      for (char *b = ret; b; b = regnext(b)) regoptail(b, ender);
    if (paren) {
      if (*h->reg_parse++ != ')') return fail(RXERR_MISSINGPAR);
    } else if (*h->reg_parse != '\0') {
      return fail(*h->reg_parse == ')' ? RXERR_MISSINGPAR : RXERR_JUNK);
    }
    return ret;
  }

  char *regbranch(int *flagp) {
    *flagp = WORST;
    char *ret = regnode(BRANCH);
    char *chain = nullptr;
    while (*h->reg_parse != '\0' && *h->reg_parse != '|' && *h->reg_parse != '\n' &&
           *h->reg_parse != ')') {
      int flags;
      char *latest = regpiece(&flags);
      if (!latest) return nullptr;
      *flagp |= flags & HASWIDTH;
      if (!chain) *flagp |= flags & SPSTART;
      else regtail(chain, latest);
      chain = latest;
    }
    if (!chain) regnode(NOTHING);
    return ret;
  }

  char *regpiece(int *flagp) {
    int flags;
    char *ret = regatom(&flags);
    if (!ret) return nullptr;
    char o = *h->reg_parse;
    if (!is_mult(o)) {
      *flagp = flags;
      return ret;
    }
    if (!(flags & HASWIDTH) && o != '?') return fail(RXERR_EMPTY);
    *flagp = o != '+' ? (WORST | SPSTART) : (WORST | HASWIDTH);
    if (o == '*' && (flags & SIMPLE)) {
      reginsert(STAR, ret);
    } else if (o == '*') {
      // x* as (x&|): the branch loops back to itself.
      reginsert(BRANCH, ret);
      regoptail(ret, regnode(BACK));
      regoptail(ret, ret);
      regtail(ret, regnode(BRANCH));
      regtail(ret, regnode(NOTHING));
    } else if (o == '+' && (flags & SIMPLE)) {
      reginsert(PLUS, ret);
    } else if (o == '+') {
      // x+ as x(&|).
      char *next = regnode(BRANCH);
      regtail(ret, next);
      regtail(regnode(BACK), ret);
      regtail(next, regnode(BRANCH));
      regtail(ret, regnode(NOTHING));
    } else {
      // x? as (x|).
      reginsert(BRANCH, ret);
      regtail(ret, regnode(BRANCH));
      char *next = regnode(NOTHING);
      regtail(ret, next);
      regoptail(ret, next);
    }
    h->reg_parse++;
    if (is_mult(*h->reg_parse)) return fail(RXERR_NESTED);
    return ret;
  }

  char *regatom(int *flagp) {
    *flagp = WORST;
    char *ret;
    switch (*h->reg_parse++) {
      case '^': ret = regnode(BOL); break;
      case '$': ret = regnode(EOL); break;
      case '.':
        ret = regnode(ANY);
        *flagp |= HASWIDTH | SIMPLE;
        break;
      case '[': {
        if (*h->reg_parse == '^') {
          ret = regnode(ANYBUT);
          h->reg_parse++;
        } else {
          ret = regnode(ANYOF);
        }
        if (*h->reg_parse == ']' || *h->reg_parse == '-') regc(*h->reg_parse++);
        while (*h->reg_parse != '\0' && *h->reg_parse != ']') {
          if (*h->reg_parse == '-') {
            h->reg_parse++;
            if (*h->reg_parse == ']' || *h->reg_parse == '\0') {
              regc('-');
            } else {
              int from = static_cast<unsigned char>(h->reg_parse[-2]) + 1;
              int to = static_cast<unsigned char>(h->reg_parse[0]);
              if (from > to + 1) return fail(RXERR_INVRANGE);
              for (; from <= to; from++) regc(static_cast<char>(from));
              h->reg_parse++;
            }
          } else {
            regc(*h->reg_parse++);
          }
        }
        regc('\0');
        if (*h->reg_parse != ']') return fail(RXERR_MISSINGBRACKET);
        h->reg_parse++;
        *flagp |= HASWIDTH | SIMPLE;
        break;
      }
      case '(': {
        int flags;
        ret = reg(true, &flags);
        if (!ret) return nullptr;
        *flagp |= flags & (HASWIDTH | SPSTART);
        break;
      }
      case '\0':
      case '|':
      case '\n':
      case ')':
        return fail(RXERR_INTERNAL);  // the callers stop before these
      case '?':
      case '+':
      case '*':
        return fail(RXERR_NOTHING);
      case '\\':
        if (*h->reg_parse == '\0') return fail(RXERR_TRAILING);
        if (*h->reg_parse == '<') {
          ret = regnode(WORDA);
          h->reg_parse++;
        } else if (*h->reg_parse == '>') {
          ret = regnode(WORDZ);
          h->reg_parse++;
        } else {
          ret = regnode(EXACTLY);
          regc(*h->reg_parse++);
          regc('\0');
          *flagp |= HASWIDTH | SIMPLE;
        }
        break;
      default: {
        h->reg_parse--;
        size_t len = std::strcspn(h->reg_parse, kMeta);
        if (len == 0) return fail(RXERR_INTERNAL);
        // The last character before a repetition is an atom of its own.
        if (len > 1 && is_mult(h->reg_parse[len])) len--;
        *flagp |= HASWIDTH;
        if (len == 1) *flagp |= SIMPLE;
        ret = regnode(EXACTLY);
        while (len-- > 0) regc(*h->reg_parse++);
        regc('\0');
        break;
      }
    }
    return ret;
  }
};

struct Matcher {
  regexp *h;

  static const char *regnext(const char *p) {
    int off = next_off(p);
    if (off == 0) return nullptr;
    return op(p) == BACK ? p - off : p + off;
  }

  static bool word_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  }

  int32_t regrepeat(const char *p) {
    int32_t count = 0;
    const char *scan = h->reg_input;
    const char *opnd = operand(p);
    switch (op(p)) {
      case ANY:
        count = static_cast<int32_t>(std::strlen(scan));
        scan += count;
        break;
      case EXACTLY:
        while (*opnd == *scan) count++, scan++;
        break;
      case ANYOF:
        while (*scan != '\0' && std::strchr(opnd, *scan) != nullptr) count++, scan++;
        break;
      case ANYBUT:
        while (*scan != '\0' && std::strchr(opnd, *scan) == nullptr) count++, scan++;
        break;
      default:
        h->reg_err = RXERR_INTERNAL;
        count = 0;
        break;
    }
    h->reg_input = scan;
    return count;
  }

  struct Depth {
    regexp *h;
    explicit Depth(regexp *r) : h(r) { h->reg_depth++; }
    ~Depth() { h->reg_depth--; }
  };

  bool regmatch(const char *prog) {
    Depth guard(h);
    if (h->reg_depth > kMaxDepth) {
      h->reg_err = RXERR_INTERNAL;
      return false;
    }
    const char *scan = prog;
    while (scan) {
      const char *next = regnext(scan);
      unsigned char o = op(scan);
      switch (o) {
        case BOL:
          if (h->reg_input != h->reg_bol) return false;
          break;
        case EOL:
          if (*h->reg_input != '\0') return false;
          break;
        case WORDA:
          if (!word_char(*h->reg_input)) return false;
          if (h->reg_input > h->reg_bol && word_char(h->reg_input[-1])) return false;
          break;
        case WORDZ:
          if (word_char(*h->reg_input)) return false;
          break;
        case ANY:
          if (*h->reg_input == '\0') return false;
          h->reg_input++;
          break;
        case EXACTLY: {
          const char *opnd = operand(scan);
          if (*opnd != *h->reg_input) return false;
          size_t len = std::strlen(opnd);
          if (len > 1 && std::strncmp(opnd, h->reg_input, len) != 0) return false;
          h->reg_input += len;
          break;
        }
        case ANYOF:
          if (*h->reg_input == '\0' || !std::strchr(operand(scan), *h->reg_input)) return false;
          h->reg_input++;
          break;
        case ANYBUT:
          if (*h->reg_input == '\0' || std::strchr(operand(scan), *h->reg_input)) return false;
          h->reg_input++;
          break;
        case NOTHING:
        case BACK:
          break;
        case BRANCH: {
          if (!next || op(next) != BRANCH) {
            next = operand(scan);  // one alternative: no choice to make
          } else {
            do {
              const char *save = h->reg_input;
              if (regmatch(operand(scan))) return true;
              h->reg_input = save;
              scan = regnext(scan);
            } while (scan && op(scan) == BRANCH);
            return false;
          }
          break;
        }
        case STAR:
        case PLUS: {
          char nextch = '\0';
          if (next && op(next) == EXACTLY) nextch = *operand(next);
          int32_t min = o == STAR ? 0 : 1;
          const char *save = h->reg_input;
          int32_t no = regrepeat(operand(scan));
          while (no >= min) {
            if (nextch == '\0' || *h->reg_input == nextch)
              if (regmatch(next)) return true;
            no--;
            h->reg_input = save + no;
          }
          return false;
        }
        case END:
          return true;
        default:
          if (o > OPEN && o < OPEN + VXDB_NSUBEXP) {
            int no = o - OPEN;
            const char *save = h->reg_input;
            if (!regmatch(next)) return false;
            // Set on the way back, once: a group in a loop keeps its last
            // iteration.
            if (!h->reg_startp[no]) h->reg_startp[no] = save;
            return true;
          }
          if (o > CLOSE && o < CLOSE + VXDB_NSUBEXP) {
            int no = o - CLOSE;
            const char *save = h->reg_input;
            if (!regmatch(next)) return false;
            if (!h->reg_endp[no]) h->reg_endp[no] = save;
            return true;
          }
          h->reg_err = RXERR_BADMEMORY;
          return false;
      }
      scan = next;
    }
    h->reg_err = RXERR_BADPOINTER;
    return false;
  }

  bool regtry(_regexp *prog, const char *at) {
    h->reg_input = at;
    h->reg_startp = prog->startp;
    h->reg_endp = prog->endp;
    for (int i = 0; i < VXDB_NSUBEXP; i++) prog->startp[i] = prog->endp[i] = nullptr;
    if (regmatch(prog->program + 1)) {
      prog->startp[0] = at;
      prog->endp[0] = h->reg_input;
      return true;
    }
    return false;
  }
};

void regreset(regexp *h) {
  if (h->prog) h->prog = static_cast<_regexp *>(_vxdb_free(h->prog));
  for (auto &t : h->Text)
    if (t) t = static_cast<char *>(_vxdb_free(t));
  std::memset(h, 0, sizeof *h);
}

void free_texts(regexp *h) {
  for (auto &t : h->Text)
    if (t) t = static_cast<char *>(_vxdb_free(t));
}

}  // namespace

extern "C" {

VX_API regexp *vxdb_regnew(void) {
  return static_cast<regexp *>(_vxdb_alloc(static_cast<int32_t>(sizeof(regexp)), 1));
}

VX_API void vxdb_regfree(regexp *handle) {
  if (!handle) return;
  regreset(handle);
  _vxdb_free(handle);
}

VX_API _regexp *_vxdb_regcomp(regexp *handle, const char *pattern) {
  if (!handle) return nullptr;
  if (!pattern) {
    handle->reg_err = RXERR_NULL;
    return nullptr;
  }
  Compiler c{handle};
  // First pass: only the size.
  handle->reg_parse = pattern;
  handle->reg_npar = 1;
  handle->reg_size = 0;
  handle->reg_code = &handle->reg_dummy;
  c.regc(static_cast<char>(kMagic));
  int flags;
  if (!c.reg(false, &flags)) return nullptr;
  if (handle->reg_size > kMaxProgram) {
    handle->reg_err = RXERR_TOOBIG;
    return nullptr;
  }
  auto *r = static_cast<_regexp *>(
      _vxdb_alloc(static_cast<int32_t>(sizeof(_regexp) + handle->reg_size), 1));
  if (!r) {
    handle->reg_err = RXERR_NOMEMORY;
    return nullptr;
  }
  // Second pass: the nodes.
  handle->reg_parse = pattern;
  handle->reg_npar = 1;
  handle->reg_code = r->program;
  c.regc(static_cast<char>(kMagic));
  if (!c.reg(false, &flags)) {
    _vxdb_free(r);
    return nullptr;
  }
  // What the matcher may use to skip positions: only for a single top-level
  // alternative.
  r->regstart = '\0';
  r->reganch = 0;
  r->regmust = nullptr;
  r->regmlen = 0;
  const char *scan = r->program + 1;
  const char *nx = Matcher::regnext(scan);
  if (nx && op(nx) == END) {
    scan = operand(scan);
    if (op(scan) == EXACTLY) r->regstart = *operand(scan);
    else if (op(scan) == BOL) r->reganch = 1;
    if (flags & SPSTART) {
      const char *longest = nullptr;
      size_t len = 0;
      for (; scan; scan = Matcher::regnext(scan))
        if (op(scan) == EXACTLY && std::strlen(operand(scan)) >= len) {
          longest = operand(scan);
          len = std::strlen(longest);
        }
      r->regmust = longest;
      r->regmlen = static_cast<int32_t>(len);
    }
  }
  handle->reg_err = RXERR_NONE;
  return r;
}

VX_API int32_t _vxdb_regexec(regexp *handle, _regexp *prog, const char *input) {
  if (!handle) return RXERR_NULL;
  if (!prog || !input) return handle->reg_err = RXERR_NOMATCH;
  if (static_cast<unsigned char>(prog->program[0]) != kMagic)
    return handle->reg_err = RXERR_CORRUPTED;
  if (prog->regmust && !std::strstr(input, prog->regmust)) return handle->reg_err = RXERR_NOMATCH;
  Matcher m{handle};
  handle->reg_bol = input;
  handle->reg_depth = 0;
  handle->reg_err = RXERR_NONE;
  bool found = false;
  if (prog->reganch) {
    found = m.regtry(prog, input);
  } else if (prog->regstart != '\0') {
    for (const char *s = input; (s = std::strchr(s, prog->regstart)) != nullptr && !found; s++)
      found = m.regtry(prog, s);
  } else {
    const char *s = input;
    do {
      found = m.regtry(prog, s);
    } while (!found && !handle->reg_err && *s++ != '\0');
  }
  if (found) return handle->reg_err = RXERR_NONE;
  if (!handle->reg_err) handle->reg_err = RXERR_NOMATCH;
  return handle->reg_err;
}

VX_API int32_t vxdb_regcomp(regexp *handle, const char *pattern) {
  if (!handle) return RXERR_NULL;
  regreset(handle);
  if (!pattern) return handle->reg_err = RXERR_NULL;
  handle->prog = _vxdb_regcomp(handle, pattern);
  return handle->reg_err;
}

VX_API int32_t vxdb_regexec(regexp *handle, const char *input) {
  if (!handle || !input) return RXERR_NULL;
  free_texts(handle);
  int32_t r = _vxdb_regexec(handle, handle->prog, input);
  if (r) return r;
  for (int i = 0; i < VXDB_NSUBEXP; i++) {
    int32_t len = _reglen(handle->prog, i);
    if (len <= 0) continue;
    handle->Text[i] = _vxdb_stralloc(len);
    if (!handle->Text[i]) {
      r = RXERR_NOMEMORY;
      continue;
    }
    r = _regcopy(handle->prog, i, handle->Text[i], len + 1);
  }
  return handle->reg_err = r;
}

VX_API const char *vxdb_regtext(regexp *handle, int32_t group) {
  if (!handle || group < 0 || group >= VXDB_NSUBEXP) return nullptr;
  return handle->Text[group];
}

VX_API int32_t vxdb_regerror(regexp *handle) { return handle ? handle->reg_err : RXERR_NULL; }

VX_API int32_t _regcopy(const _regexp *prog, int32_t group, char *dest, int32_t size) {
  if (!prog || group < 0 || group >= VXDB_NSUBEXP || !dest || size <= 0) return RXERR_NULL;
  const char *s = prog->startp[group], *e = prog->endp[group];
  if (!s || !e || e < s) return RXERR_NOMATCH;
  long len = e - s;
  if (len >= size) return RXERR_SIZE;
  std::memcpy(dest, s, static_cast<size_t>(len));
  dest[len] = '\0';
  return RXERR_NONE;
}

VX_API int32_t _reglen(const _regexp *prog, int32_t group) {
  if (!prog || group < 0 || group >= VXDB_NSUBEXP) return 0;
  const char *s = prog->startp[group], *e = prog->endp[group];
  if (!s || !e || e < s) return 0;
  return static_cast<int32_t>(e - s);
}

}  // extern "C"
