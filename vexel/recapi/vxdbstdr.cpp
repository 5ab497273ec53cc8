// The record API's standard routines: its regular expressions (a two-pass
// compiler from a pattern to a byte program, and a backtracking matcher
// over that program), then the internal services and engine wrappers.
//
// A node is an opcode byte, a two-byte offset to the next node (most
// significant first; 0 = none; measured backwards for BACK) and, for the
// sets and literals, a text operand ended by a zero byte.
#include "vexel/vxdbstdr.h"

#include <strings.h>
#include <time.h>

#include <cstdio>

#include "vexel/recapi/vxdbhndl.h"
#include "vexel/vxatrd.h"
#include "vexel/vxadm.h"
#include "vexel/vxbatch.h"
#include "vexel/vxblock.h"
#include "vexel/vxext.h"
#include "vexel/vxfile.h"
#include "vexel/vxkeycall.h"
#include "vexel/vxreplcall.h"
#include "vexel/vxres.h"
#include "vexel/vxsec.h"
#include "vexel/vxsegm.h"
#include "vexel/vxsess.h"
#include "vexel/vxset.h"
#include "vexel/vxtran.h"

#include "internal/vxlocal.h"
#include "vexel/vxdbval.h"

#include <cctype>
#include <cstring>

namespace {

// The first byte of a compiled program. _vxdb_regexec tests it before it follows an offset, so the
// nodes start at program + 1 and regtry enters there.
constexpr unsigned char kMagic = 156;
// Offsets between nodes are stored in two bytes, so a program must stay small enough that the
// distance between two of its nodes fits. _vxdb_regcomp tests the size after the first pass,
// before it allocates or writes.
constexpr long kMaxProgram = 32766;
// Deep enough for every date and time text; bounds the stack a long input
// under a looping group can take.
constexpr int32_t kMaxDepth = 10000;

// OPEN and CLOSE are the bases of two ranges: group n uses OPEN + n and CLOSE + n, so group 3 is
// 23 and 53. Group 0, the whole match, has no nodes. VXDB_NSUBEXP must not exceed 30, or the OPEN
// codes would run into the CLOSE codes.
enum : unsigned char {
  END = 0, BOL = 1, EOL = 2, ANY = 3, ANYOF = 4, ANYBUT = 5, BRANCH = 6, BACK = 7,
  EXACTLY = 8, NOTHING = 9, STAR = 10, PLUS = 11, WORDA = 12, WORDZ = 13,
  OPEN = 20, CLOSE = 50
};

// Flags of a parsed piece.
constexpr int HASWIDTH = 1;  // never matches the empty text
// regrepeat can run such an operand in a plain loop. Other operands are compiled into branches
// that loop back.
constexpr int SIMPLE = 2;    // one character: a STAR or PLUS operand
// With this flag set, _vxdb_regcomp looks for a literal that has to occur in the input, because
// the start of the pattern gives little to search for. regpiece sets it for ? as well.
constexpr int SPSTART = 4;   // starts with * or +
constexpr int WORST = 0;

// Where a run of literal characters ends. The newline is here because it separates alternatives
// just as | does; a ] outside a set is absent and so stands for itself.
const char kMeta[] = "^$.[()|?+*\\\n";

inline unsigned char op(const char *p) { return static_cast<unsigned char>(*p); }
inline int next_off(const char *p) {
  return ((static_cast<unsigned char>(p[1]) << 8) | static_cast<unsigned char>(p[2]));
}
inline char *operand(char *p) { return p + 3; }
inline const char *operand(const char *p) { return p + 3; }
inline bool is_mult(char c) { return c == '*' || c == '+' || c == '?'; }

// Recursive descent over the pattern: reg handles alternatives, regbranch a sequence, regpiece an
// atom with its repetition, regatom the atom itself. The parse position, the output position and
// the group count live in the regexp handle, so one handle can compile only one pattern at a time.
// A null node pointer means failure, with the reason in reg_err.
struct Compiler {
  regexp *h;

  char *fail(int32_t err) {
    h->reg_err = err;
    return nullptr;
  }
  // In the first pass reg_code points at reg_dummy, and the emitters then only add to reg_size.
  // Both passes run the same parsing code; if one emitted something the other did not count, the
  // second would write beyond the block.
  bool sizing() const { return h->reg_code == &h->reg_dummy; }

  // Emits a node with no successor yet and returns its address, which the callers later link with
  // regtail. While sizing it returns the address of reg_dummy, which is not null, so the callers'
  // failure tests hold in both passes.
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
    // The operand must be the last thing emitted, since all bytes from opnd to reg_code move up by
    // 3. Offsets inside it are relative and stay right. Nothing outside may be linked to it yet:
    // regbranch links a piece only after regpiece has returned. For a*, the 5 bytes of EXACTLY,
    // 'a' and its zero become 8 with STAR in front.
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

  // One step along a chain. The offset is read unsigned, so bytes 1 and 4 give 260, and the opcode
  // alone decides the direction: BACK leads to a lower address, the other nodes to a higher one.
  static char *regnext(char *p) {
    int off = next_off(p);
    if (off == 0) return nullptr;
    return op(p) == BACK ? p - off : p + off;
  }

  // Sets the next pointer of the last node of a chain.
  void regtail(char *p, char *val) {
    // Walks to the node whose offset is still 0 and writes the distance there, 260 as the bytes 1
    // and 4. While sizing there are no nodes to walk, so nothing is done.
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

  // Compiles alternatives up to a closing parenthesis or the end of the pattern. a|b becomes
  // BRANCH(a), BRANCH(b), END: the branches are chained to each other and then to the ender, and
  // the tail of each operand is linked to the ender too. In a group, OPEN comes first and CLOSE
  // takes the place of END.
  char *reg(bool paren, int *flagp) {
    *flagp = HASWIDTH;
    char *ret = nullptr;
    int parno = 0;
    if (paren) {
      // reg_npar starts at 1, so groups are numbered from 1 in the order of their opening
      // parentheses and at most VXDB_NSUBEXP - 1 of them fit. The slots in startp and endp are
      // bounded by this test.
      if (h->reg_npar >= VXDB_NSUBEXP) return fail(RXERR_TOOMANYPAR);
      parno = h->reg_npar++;
      ret = regnode(static_cast<unsigned char>(OPEN + parno));
    }
    int flags;
    char *br = regbranch(&flags);
    if (!br) return nullptr;
    if (ret) regtail(ret, br);
    else ret = br;
    // The whole has width only if no alternative can be empty, so a single empty one clears the
    // flag; SPSTART is set as soon as one alternative has it.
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
    // The chain from ret holds OPEN, the branches and the ender. regoptail passes over the nodes
    // that are not a BRANCH, so only the tails of the alternatives are linked here. This has to
    // follow the linking of the ender, or the chain would be incomplete.
    if (!sizing())
      for (char *b = ret; b; b = regnext(b)) regoptail(b, ender);
    if (paren) {
      if (*h->reg_parse++ != ')') return fail(RXERR_MISSINGPAR);
    } else if (*h->reg_parse != '\0') {
      // regbranch stops at the end, a separator or a ')', and the loop above has used up the
      // separators. At the top level a ')' left here has no opening parenthesis.
      return fail(*h->reg_parse == ')' ? RXERR_MISSINGPAR : RXERR_JUNK);
    }
    return ret;
  }

  // Compiles one alternative: a BRANCH node with the pieces chained behind it. The first piece
  // needs no link, as it directly follows the BRANCH and so is its operand. One piece with width
  // gives the whole sequence width, while SPSTART counts from the first piece alone.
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
    // An empty alternative still needs an operand for the matcher to enter, so a| matches either a
    // or the empty text.
    if (!chain) regnode(NOTHING);
    return ret;
  }

  // Compiles an atom and the repetition after it. One-character atoms get a STAR or PLUS in front;
  // longer ones are rebuilt from BRANCH, BACK and NOTHING. The regnode calls inside the link
  // arguments matter in the sizing pass as well, where they are counted although regtail and
  // regoptail do nothing.
  char *regpiece(int *flagp) {
    int flags;
    char *ret = regatom(&flags);
    if (!ret) return nullptr;
    char o = *h->reg_parse;
    if (!is_mult(o)) {
      *flagp = flags;
      return ret;
    }
    // Repeating something that can be empty would loop without moving forward, so (a|)* is
    // refused. The ? is allowed since it enters its operand at most once.
    if (!(flags & HASWIDTH) && o != '?') return fail(RXERR_EMPTY);
    *flagp = o != '+' ? (WORST | SPSTART) : (WORST | HASWIDTH);
    if (o == '*' && (flags & SIMPLE)) {
      reginsert(STAR, ret);
    } else if (o == '*') {
      // x* as (x&|): the branch loops back to itself.
      reginsert(BRANCH, ret);
      // The order counts. BACK first becomes the tail of x; the next line then finds BACK as that
      // tail and points it at the BRANCH in front. The second BRANCH has the NOTHING behind it as
      // its operand and is the way out of the loop. For (ab)* the matcher tries ab and returns to
      // the first BRANCH, until ab fails and the second alternative carries on.
      regoptail(ret, regnode(BACK));
      regoptail(ret, ret);
      regtail(ret, regnode(BRANCH));
      regtail(ret, regnode(NOTHING));
    } else if (o == '+' && (flags & SIMPLE)) {
      reginsert(PLUS, ret);
    } else if (o == '+') {
      // x+ as x(&|).
      char *next = regnode(BRANCH);
      // x runs once before a choice is met. The BRANCH after it has BACK as its operand, emitted
      // directly behind it, which returns to x; the other BRANCH leads through NOTHING to what
      // follows.
      regtail(ret, next);
      regtail(regnode(BACK), ret);
      regtail(next, regnode(BRANCH));
      regtail(ret, regnode(NOTHING));
    } else {
      // x? as (x|).
      reginsert(BRANCH, ret);
      regtail(ret, regnode(BRANCH));
      // Both alternatives meet at this NOTHING: the first link ends the chain of branches there,
      // the second the tail of x. Without the second, the match would break off after x.
      char *next = regnode(NOTHING);
      regtail(ret, next);
      regoptail(ret, next);
    }
    h->reg_parse++;
    // A second repetition sign has no atom of its own, so a** and a+? end here.
    if (is_mult(*h->reg_parse)) return fail(RXERR_NESTED);
    return ret;
  }

  // Compiles the smallest unit. SIMPLE is set just for the nodes that regrepeat can count one
  // character at a time.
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
        // A ] or - directly after the opening, or after [^, belongs to the set, so []a] holds ]
        // and a.
        if (*h->reg_parse == ']' || *h->reg_parse == '-') regc(*h->reg_parse++);
        while (*h->reg_parse != '\0' && *h->reg_parse != ']') {
          if (*h->reg_parse == '-') {
            h->reg_parse++;
            if (*h->reg_parse == ']' || *h->reg_parse == '\0') {
              regc('-');
            } else {
              // The low end was stored when it was read, so the range goes on with the character
              // after it: for a-e the a is already there and b, c, d and e are added. a-a adds
              // nothing and passes, because from is then to + 1; b-a gives 99 against a limit of
              // 98 and fails. The counters are int, so a range up to 255 ends instead of wrapping.
              // The written-out characters count towards the program size.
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
        // SIMPLE is not passed on even for a group of one character. A repeated group has to go
        // through its OPEN and CLOSE nodes for its text to be recorded.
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
        // The switch has already stepped over this character, which belongs to the run. For abc*
        // the run is 3 long and is cut to ab; the next call then emits c alone, and the star
        // applies to that.
        h->reg_parse--;
        size_t len = std::strcspn(h->reg_parse, kMeta);
        if (len == 0) return fail(RXERR_INTERNAL);
        // The last character before a repetition is an atom of its own.
        if (len > 1 && is_mult(h->reg_parse[len])) len--;
        *flagp |= HASWIDTH;
        // regrepeat compares with the first operand character only, so a longer literal must not
        // be marked as a STAR or PLUS operand.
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

// Runs a compiled program against the input. The input position, the group arrays, the depth and
// the error are kept in the handle, so one handle runs one match at a time. regtry makes an
// attempt at one position, regmatch follows the nodes, and regrepeat counts repetitions for it.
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

  // Takes as many characters as the operand allows, leaves reg_input behind them and returns the
  // count; regmatch then gives them back one by one. The set loops test for the end of input
  // themselves, because strchr would find the zero that ends the set.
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

  // regmatch returns from many places, and the destructor lowers the count on each of them.
  struct Depth {
    regexp *h;
    explicit Depth(regexp *r) : h(r) { h->reg_depth++; }
    ~Depth() { h->reg_depth--; }
  };

  // True only if the rest of the program from prog matches through to END, with reg_input then at
  // the end of the match. Plain nodes are followed in the loop; choices, repetitions and group
  // ends recurse, since they have to act on the outcome of everything after them. On failure
  // reg_input may have moved, and callers that try something else put it back.
  bool regmatch(const char *prog) {
    Depth guard(h);
    // Each round of (ab)* adds three levels, for BRANCH, OPEN and CLOSE, so some 3333 rounds reach
    // the limit.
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
          // A word starts where a word character lies ahead and none lies behind. At reg_bol there
          // is no character behind to look at, so the second test is left out there.
          if (!word_char(*h->reg_input)) return false;
          if (h->reg_input > h->reg_bol && word_char(h->reg_input[-1])) return false;
          break;
        case WORDZ:
          // Looks only at the character ahead. The zero at the end of the input is not a word
          // character, so the node also holds there.
          if (word_char(*h->reg_input)) return false;
          break;
        case ANY:
          if (*h->reg_input == '\0') return false;
          h->reg_input++;
          break;
        case EXACTLY: {
          const char *opnd = operand(scan);
          // Comparing the first character here rejects most positions before the length is needed.
          // The compiler never emits an empty literal, so this also fails at the end of the input.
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
        // Alternatives are tried from left to right, and the first that lets the rest of the
        // program match is taken, not the longest: a|ab on "ab" matches just a. The input position
        // is restored between attempts.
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
          // When a literal follows, its first character tells cheaply whether an attempt can
          // succeed, which saves a recursive call for the other lengths.
          if (next && op(next) == EXACTLY) nextch = *operand(next);
          int32_t min = o == STAR ? 0 : 1;
          const char *save = h->reg_input;
          int32_t no = regrepeat(operand(scan));
          // Longest first. For a*ab on "aaab", regrepeat takes three a's; the character ahead is
          // b, not a, so one a is given back, and the literal ab then matches after two. PLUS
          // stops at one repetition, STAR at none.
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
            // The start is recorded only after the rest has matched to END, so attempts that were
            // given up leave nothing behind in startp. CLOSE treats endp in the same way.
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
          // An opcode outside the known set means the program bytes are not what the compiler
          // wrote.
          h->reg_err = RXERR_BADMEMORY;
          return false;
      }
      scan = next;
    }
    // A chain may finish only at END; running out of nodes before it is an error, not a failed
    // match.
    h->reg_err = RXERR_BADPOINTER;
    return false;
  }

  // One attempt starting exactly at the given position. The group pointers of the previous attempt
  // are cleared first, because regmatch fills only slots that are null. Slot 0 receives the whole
  // match. The pointers lead into the caller's input and are of use only while that text exists.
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

// Releases the program and the copied texts and zeroes the whole handle, including the last error,
// so an error code to be kept must be set afterwards.
void regreset(regexp *h) {
  if (h->prog) h->prog = static_cast<_regexp *>(_vxdb_free(h->prog));
  for (auto &t : h->Text)
    if (t) t = static_cast<char *>(_vxdb_free(t));
  std::memset(h, 0, sizeof *h);
}

// Drops the texts of the previous match but keeps the program for the next one. The slots take
// what _vxdb_free returns, and vxdb_regtext relies on that being null.
void free_texts(regexp *h) {
  for (auto &t : h->Text)
    if (t) t = static_cast<char *>(_vxdb_free(t));
}

}  // namespace

extern "C" {

// vxdb_regcomp passes a new handle straight to regreset, which tests prog and Text, so the block
// has to arrive zeroed.
VX_API regexp *vxdb_regnew(void) {
  return static_cast<regexp *>(_vxdb_alloc(static_cast<int32_t>(sizeof(regexp)), 1));
}

VX_API void vxdb_regfree(regexp *handle) {
  if (!handle) return;
  regreset(handle);
  _vxdb_free(handle);
}

// Returns the program, which the caller owns and releases with _vxdb_free, or null with the reason
// in reg_err. It does not store the program in the handle; vxdb_regcomp does that.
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
  // The magic byte is written through regc as in the first pass, where it was counted, so the
  // nodes start at the same place in both.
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
  // The first node after the magic byte is the BRANCH of the first alternative. If END follows it
  // directly there is no other one, and what its operand starts with holds for every match. For
  // a|b the hints stay empty and each position is tried.
  const char *nx = Matcher::regnext(scan);
  if (nx && op(nx) == END) {
    scan = operand(scan);
    // A literal at the start gives the one character a match can begin with, so _vxdb_regexec can
    // jump between its occurrences with strchr. A leading ^ leaves the start of the input as the
    // single position to try.
    if (op(scan) == EXACTLY) r->regstart = *operand(scan);
    else if (op(scan) == BOL) r->reganch = 1;
    if (flags & SPSTART) {
      const char *longest = nullptr;
      size_t len = 0;
      // This chain passes over optional parts, which hang below a BRANCH or STAR, so a literal
      // found on it must occur in any matching input. For .*foo.*quux the result is quux with
      // length 4; of two equally long literals the later wins. regmust points into the program and
      // ends with it.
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

// Searches for the first position at which the program matches and answers RXERR_NONE or an error,
// which also stays in reg_err. The group pointers are left in prog. A null program or input counts
// as no match.
VX_API int32_t _vxdb_regexec(regexp *handle, _regexp *prog, const char *input) {
  if (!handle) return RXERR_NULL;
  if (!prog || !input) return handle->reg_err = RXERR_NOMATCH;
  if (static_cast<unsigned char>(prog->program[0]) != kMagic)
    return handle->reg_err = RXERR_CORRUPTED;
  // One strstr call rules out inputs that lack the required literal, before any backtracking
  // starts.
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
    // The position of the terminating zero is tried as well, so $ and x* can match there: "ab"
    // gives up to three attempts. An error ends the search, since it would not be a plain failure
    // to match.
    do {
      found = m.regtry(prog, s);
    } while (!found && !handle->reg_err && *s++ != '\0');
  }
  // A match that was found overrides an error set by an alternative that was given up on the way.
  if (found) return handle->reg_err = RXERR_NONE;
  if (!handle->reg_err) handle->reg_err = RXERR_NOMATCH;
  return handle->reg_err;
}

// The handle is emptied first, so the old program and texts are gone even when the new pattern is
// bad. prog is then null, and a later vxdb_regexec answers RXERR_NOMATCH.
VX_API int32_t vxdb_regcomp(regexp *handle, const char *pattern) {
  if (!handle) return RXERR_NULL;
  regreset(handle);
  if (!pattern) return handle->reg_err = RXERR_NULL;
  handle->prog = _vxdb_regcomp(handle, pattern);
  return handle->reg_err;
}

// Matches with the handle's own program and copies the groups into Text, so they outlive the
// input. ([0-9]+)-([0-9]+) on "10-25" gives "10-25", "10" and "25" in slots 0 to 2. The copies of
// the previous match are released first, so a pointer from vxdb_regtext is good until the next
// match, compile or free.
VX_API int32_t vxdb_regexec(regexp *handle, const char *input) {
  if (!handle || !input) return RXERR_NULL;
  free_texts(handle);
  int32_t r = _vxdb_regexec(handle, handle->prog, input);
  if (r) return r;
  for (int i = 0; i < VXDB_NSUBEXP; i++) {
    int32_t len = _reglen(handle->prog, i);
    // An empty group and one that took no part both leave a null text: for (x*)b on "b", group 1
    // has no copy.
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

// The text still belongs to the handle and must not be freed by the caller.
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
  // The text is never cut short: a group of 5 characters needs a size of at least 6, for the zero
  // at the end.
  if (len >= size) return RXERR_SIZE;
  std::memcpy(dest, s, static_cast<size_t>(len));
  dest[len] = '\0';
  return RXERR_NONE;
}

// 0 stands for an empty group as well as for one that was not matched; _regcopy tells the two
// apart.
VX_API int32_t _reglen(const _regexp *prog, int32_t group) {
  if (!prog || group < 0 || group >= VXDB_NSUBEXP) return 0;
  const char *s = prog->startp[group], *e = prog->endp[group];
  if (!s || !e || e < s) return 0;
  return static_cast<int32_t>(e - s);
}

}  // extern "C"

// ---------------------------------------------------------------------
// The services every record-API unit stands on, and the wrappers through
// which the record API reaches the engine: 16-bit engine results widened
// with their sign, 64-bit positions through the per-thread high word, and
// calls that answer with a value turned into an error number and an
// out-parameter, the error read from the current instance's state.


namespace {

// Handle blocks start with their 16-bit kind, which is what lets one untyped handle stand for any
// of them. The pointer is read without a null test, so that is up to the callers.
uint16_t kind_of(const void *h) {
  uint16_t k;
  std::memcpy(&k, h, sizeof k);
  return k;
}

// The current instance's state, null when the thread has none.
vxgvars *instance() { return GETVEXEL(WCHVEXEL()); }
// Must be read straight after the engine call it belongs to, because a later call may replace the
// state. -1 means that the thread has no instance to ask.
int32_t user_error() {
  vxgvars *g = instance();
  return g ? g->suerr_cod : -1;
}
int32_t isam_error() {
  vxgvars *g = instance();
  return g ? g->sisam_err : -1;
}

// A position the engine answered: the low word and the high word it left
// (read once: reading clears it).
VXOFFSET whole(LONG low) {
  // The low word is widened as unsigned, or a value with its top bit set would fill the high half
  // with ones. High word 1 and low word 16 give 4294967312.
  uint32_t hw = static_cast<uint32_t>(vxGETHGH());
  return static_cast<VXOFFSET>((static_cast<uint64_t>(hw) << 32) | static_cast<uint32_t>(low));
}

// The result of a key call that answers a position: 0 with the position
// kept, else -1 without an instance, 101 for "no key", the user error.
VXDBRET key_result(LONG low, VXOFFSET *pOffset) {
  // The test is on the joined position: a low word of 0 with high word 1 is the valid position
  // 4294967296, not a missing key.
  VXOFFSET at = whole(low);
  if (at != 0) {
    if (pOffset) *pOffset = at;
    return VXDBRET_OK;
  }
  vxgvars *g = instance();
  if (!g) return -1;
  return g->suerr_cod ? g->suerr_cod : 101;
}

// The engine takes the upper half of a position from the per-thread word, so this has to come
// directly before the call that passes low_of. 4294967312 is sent as 1 and 16.
void set_high(VXOFFSET at) { vxSETHGH(static_cast<int32_t>(static_cast<uint64_t>(at) >> 32)); }
LONG low_of(VXOFFSET at) { return static_cast<LONG>(static_cast<uint32_t>(at)); }

struct TypeName {
  int32_t type;
  const char *name;
};
const TypeName kTypeNames[] = {
    {8, "VX_BOOL"},       {16, "VX_CHAR"},      {24, "VX_CHARU"},     {33, "VX_INT2"},
    {41, "VX_INT2U"},     {51, "VX_INT4"},      {59, "VX_INT4U"},     {67, "VX_MONEY"},
    {75, "VX_DATE"},      {83, "VX_TIME"},      {91, "VX_SFLOAT"},    {103, "VX_DFLOAT"},
    {105, "VX_NUMBER"},   {119, "VX_EFLOAT"},   {124, "VX_TIMES"},    {128, "VX_ARRAY"},
    {143, "VX_CURRENCY"}, {144, "VX_FSTRING"},  {146, "VX_STRING"},   {152, "VX_FPSTRING"},
    {154, "VX_PSTRING"},  {160, "VX_F2STRING"}, {162, "VX_2STRING"},  {168, "VX_F4STRING"},
    {170, "VX_4STRING"},  {257, "VX_TIMES_MS"}, {258, "VX_TIME_MS"},  {259, "VX_JSON"},
};

const char *const kReserved[] = {"$DELFLD$", "$NULFLD$", "$RECBYT$", "$ROWID$"};

// Has the side effect of _vxdbSelectHandle: the session's instance becomes the current one. Null
// can therefore also mean that the switch failed.
pVXDBSESSION session_of(VXHANDLE h) {
  return static_cast<pVXDBSESSION>(_vxdbSelectHandle(h, VXDB_SESSION_HANDLE));
}

// Releases the entry and its copied name, and does not take it off the list. After a failed copy
// in _vxdbAddDropList, fname is still null here.
void free_drop(pVXDBDROP d) {
  if (!d) return;
  _vxdb_free(d->fname);
  _vxdb_free(d);
}

// The schema fetch behind the three forms. The work area is tried first;
// a larger schema is fetched again into a block of the size the server
// reported, which is bounded first.
constexpr int32_t kSchemaArea = 8192;
// 16777216 bytes. The size comes from the server, so it is checked against this limit before
// memory of that size is requested.
constexpr int32_t kSchemaMax = 16 << 20;

// On success *out is a single block that the caller owns; for mode 4 the field names lie inside
// it, so one free releases everything. On failure *out stays null. Mode 3 passes no area to the
// first call and uses it just to learn the size.
VXDBRET get_schema(int32_t datno, COUNT mode, void **out, int32_t *pSize) {
  if (!out) return 33;
  *out = nullptr;
  unsigned char area[kSchemaArea];
  VRLEN need = GETDODA(datno, mode == 3 ? 0 : kSchemaArea, mode == 3 ? nullptr : area, mode);
  if (need <= 0) return user_error();
  void *block = nullptr;
  // A schema of exactly 8192 bytes still fits and is copied; one of 10000 bytes goes to the other
  // branch and is fetched a second time.
  if (mode != 3 && need <= kSchemaArea) {
    block = _vxdb_alloc(need, 1);
    if (!block) return 82;
    std::memcpy(block, area, static_cast<size_t>(need));
  } else {
    if (need > kSchemaMax) return VXDBRET_TOOBIG;
    block = _vxdb_alloc(need, 1);
    if (!block) return 82;
    VRLEN got = GETDODA(datno, need, block, mode);
    // The second answer may differ from the first. One larger than the block is refused, since the
    // size of the block was based on the first.
    if (got <= 0 || got > need) {
      _vxdb_free(block);
      return got <= 0 ? user_error() : VXDBRET_INTERNAL;
    }
  }
  // The buffer that the engine filled, and so the one the name pointers refer to: the work area
  // after a copy, the block itself after a second fetch.
  const unsigned char *from = mode != 3 && need <= kSchemaArea ? area : static_cast<unsigned char *>(block);
  if (mode == 4) {
    // Field descriptions: each entry's name points into the area it was
    // read into; the names move with the block. The entries end at the
    // one with a null name, which must lie inside the block.
    auto *e = static_cast<DATOBJ *>(block);
    size_t count = static_cast<size_t>(need) / sizeof(DATOBJ);
    size_t i = 0;
    for (; i < count && e[i].fsymb; i++) {
      auto p = reinterpret_cast<uintptr_t>(e[i].fsymb);
      auto lo = reinterpret_cast<uintptr_t>(from);
      // A name must start inside the filled buffer before its distance is carried over: one at
      // area + 120 becomes block + 120. After a second fetch both bases are equal and the pointer
      // keeps its value.
      if (p < lo || p >= lo + static_cast<uintptr_t>(need)) {
        _vxdb_free(block);
        return VXDBRET_INTERNAL;
      }
      e[i].fsymb = static_cast<char *>(block) + (p - lo);
    }
    // No entry with a null name was found within the block. Callers walk the entries up to that
    // one, so such a schema is not handed out.
    if (i == count) {
      _vxdb_free(block);
      return VXDBRET_INTERNAL;
    }
  }
  *out = block;
  if (pSize) *pSize = need;
  return VXDBRET_OK;
}

}  // namespace

extern "C" {

// Memory.
void *_vxdb_alloc_ex(int32_t size, int32_t count, VXDB_ALLOC_TYPE) {
  return _vxdb_alloc(size, count);
}

void *_vxdb_free_ex(void *ptr, VXDB_ALLOC_TYPE type) {
  if (!ptr) return nullptr;
  if (type == UNDEF_POINTER && ptr == reinterpret_cast<void *>(1)) return nullptr;  // the "no buffer yet" marker
  return _vxdb_free(ptr);
}

int16_t *_vxdb_wstralloc(int32_t size) {
  // The limit keeps the byte count within 32 bits: 0x3ffffffe units and the terminator take
  // 2147483646 bytes, just below the largest int32_t.
  if (size < 0 || size > 0x3ffffffe) return nullptr;
  return static_cast<int16_t *>(_vxdb_alloc(2, size + 1));
}

// Clock.
static void put_parts(const struct tm &t, int32_t *y, int32_t *mo, int32_t *d, int32_t *h,
                      int32_t *mi, int32_t *s) {
  // struct tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1. Parts
  // passed as null are left out.
  if (y) *y = t.tm_year + 1900;
  if (mo) *mo = t.tm_mon + 1;
  if (d) *d = t.tm_mday;
  if (h) *h = t.tm_hour;
  if (mi) *mi = t.tm_min;
  if (s) *s = t.tm_sec;
}

VXDBRET _vxdbSysTime(int32_t *pYear, int32_t *pMonth, int32_t *pDay, int32_t *pHour,
                            int32_t *pMinute, int32_t *pSecond) {
  // Local time, while _vxdbUTCTime converts a given moment to UTC. The _r form fills a struct of
  // the caller's, so threads do not share a result.
  time_t now = time(nullptr);
  struct tm t {};
  if (!localtime_r(&now, &t)) return VXDBRET_INVTIME;
  put_parts(t, pYear, pMonth, pDay, pHour, pMinute, pSecond);
  return VXDBRET_OK;
}

VXDBRET _vxdbUTCTime(int64_t when, int32_t *pYear, int32_t *pMonth, int32_t *pDay,
                            int32_t *pHour, int32_t *pMinute, int32_t *pSecond) {
  time_t w = static_cast<time_t>(when);
  struct tm t {};
  if (!gmtime_r(&w, &t)) return VXDBRET_INVTIME;
  put_parts(t, pYear, pMonth, pDay, pHour, pMinute, pSecond);
  return VXDBRET_OK;
}

int32_t _vxdbUnixTime(VXTIMESPEC *tp) {
  if (!tp) return -1;
  struct timespec ts {};
  int r = clock_gettime(CLOCK_REALTIME, &ts);
  if (r == 0) tp->tv_sec = ts.tv_sec, tp->tv_nsec = ts.tv_nsec;
  return r;
}

// Handles.
VX_API int32_t _vxdbGetHandleId(VXHANDLE Handle) {
  if (!Handle) return 0;
  uint16_t k = kind_of(Handle);
  return k >= VXDB_SESSION_HANDLE && k <= VXDB_FIELD_HANDLE ? k : 0;
}

// Covers another set of kinds than _vxdbGetHandleId: the run from session to segment and the two
// result-set kinds. Anything else gives 0.
VX_API int32_t vxdbGetHandleType(VXHANDLE handle) {
  if (!handle) return 0;
  uint16_t k = kind_of(handle);
  if ((k >= VXDB_SESSION_HANDLE && k <= VXDB_SEGMENT_HANDLE) || k == VXDB_RESULTSET_HANDLE ||
      k == VXDB_RESULTSETCRI_HANDLE)
    return k;
  return 0;
}

VX_API VXLIB_TYPE vxdbGetLibType(VXHANDLE) {
  return static_cast<VXLIB_TYPE>(VXLIB_CLIENT + VXLIB_THREA + VXLIB_TRAN + VXLIB_HUGE);
}

// The owner of kind HandleId on the way up from Handle: a segment leads
// to its index, an index, a field or a full-text index to its table, a
// table and a full-text dictionary to their session. The session found on
// the way is made current whatever kind is asked for.
VXHANDLE _vxdbSelectHandle(VXHANDLE Handle, int32_t HandleId) {
  if (!Handle) return nullptr;
  pVXDBSESSION session = nullptr;
  pVXDBTABLE table = nullptr;
  pVXDBINDEX index = nullptr;
  VXHANDLE self = nullptr;  // the handle itself, for the kinds that lead nowhere above
  pVXDBDATABASE database = nullptr;
  pVXDBFTIDICT dictionary = nullptr;  // a full-text index's, or the dictionary itself
  pVXDBFIELD field = nullptr;         // a field, or a criterion's
  // The first switch collects what the handle leads to, the steps after it complete the session
  // and database, and the last switch picks the answer. The casts rely on the kind word matching
  // the block.
  uint16_t kind = kind_of(Handle);
  switch (kind) {
    case VXDB_RECORD_HANDLE:
      self = Handle;
      table = static_cast<pVXDBRECORD>(Handle)->pTable;
      if (!table) session = static_cast<pVXDBRECORD>(Handle)->pSession;
      break;
    case VXDB_SESSION_HANDLE:
      session = static_cast<pVXDBSESSION>(Handle);
      break;
    case VXDB_TABLE_HANDLE:
      table = static_cast<pVXDBTABLE>(Handle);
      break;
    case VXDB_FIELD_HANDLE:
      self = Handle;
      field = static_cast<pVXDBFIELD>(Handle);
      table = field->pTable;
      break;
    case VXDB_INDEX_HANDLE:
      index = static_cast<pVXDBINDEX>(Handle);
      table = index->pTable;
      break;
    case VXDB_SEGMENT_HANDLE:
      self = Handle;
      index = static_cast<pVXDBISEG>(Handle)->pIndex;
      table = index ? index->pTable : nullptr;
      break;
    case VXDB_FTI_HANDLE:
      self = Handle;
      table = static_cast<pVXDBFTI>(Handle)->pTable;
      dictionary = static_cast<pVXDBFTI>(Handle)->dictionary;
      if (!table && dictionary) session = dictionary->pSession;
      break;
    case VXDB_FTIDICT_HANDLE:
      self = Handle;
      dictionary = static_cast<pVXDBFTIDICT>(Handle);
      session = dictionary->pSession;
      break;
    case VXDB_RESULTSET_HANDLE:
      self = Handle;
      table = static_cast<pVXDBRESULTSET>(Handle)->pTable;
      break;
    case VXDB_RESULTSETCRI_HANDLE: {
      self = Handle;
      field = static_cast<pVXDBRESULTSETCRI>(Handle)->pField;
      pVXDBRESULTSET owner = static_cast<pVXDBRESULTSETCRI>(Handle)->pResulSet;
      table = owner ? owner->pTable : nullptr;
      break;
    }
    case VXDB_DATABASE_HANDLE:
      database = static_cast<pVXDBDATABASE>(Handle);
      session = database->pSession;
      break;
    default:
      return nullptr;
  }
  // A table's own session replaces one found above. The database is taken from the table unless
  // the handle was a database itself.
  if (table) session = table->pSession;
  if (table && !database) database = static_cast<pVXDBDATABASE>(table->pDatabase);
  // Callers go on to make engine calls, which work on the current instance. If the switch fails,
  // the code is kept in the session and null is answered, so that no call reaches the wrong
  // instance.
  if (session && session->vexelid) {
    VXDBRET e = _vxdbSWTVEXEL(session->vexelid);
    if (e) {
      session->error_code = e;
      return nullptr;
    }
  }
  switch (HandleId) {
    case VXDB_SESSION_HANDLE: return session;
    case VXDB_DATABASE_HANDLE: return database;
    case VXDB_TABLE_HANDLE: return table;
    case VXDB_INDEX_HANDLE: return index;
    case VXDB_FIELD_HANDLE: return field;
    case VXDB_FTIDICT_HANDLE: return dictionary;
    case VXDB_SEGMENT_HANDLE:
    case VXDB_FTI_HANDLE:
    case VXDB_RECORD_HANDLE:
    // These kinds are not reached from any other handle: asking an index for its segment gives
    // null, asking a segment for itself gives the segment.
    case VXDB_RESULTSETCRI_HANDLE: return kind == HandleId ? self : nullptr;
    case VXDB_RESULTSET_HANDLE:
      if (kind == VXDB_RESULTSETCRI_HANDLE) return static_cast<pVXDBRESULTSETCRI>(Handle)->pResulSet;
      return kind == HandleId ? self : nullptr;
    default: return nullptr;
  }
}

// These functions look like simple getters but also switch the current instance, as
// _vxdbSelectHandle does.
#define VXDB_RESOLVER(name, kind) \
  VX_API VXHANDLE name(VXHANDLE handle) { return _vxdbSelectHandle(handle, kind); }
VXDB_RESOLVER(vxdbGetSessionHandle, VXDB_SESSION_HANDLE)
VXDB_RESOLVER(vxdbGetDatabaseHandle, VXDB_DATABASE_HANDLE)
VXDB_RESOLVER(vxdbGetTableHandle, VXDB_TABLE_HANDLE)
VXDB_RESOLVER(vxdbGetFieldHandle, VXDB_FIELD_HANDLE)
VXDB_RESOLVER(vxdbGetIndexHandle, VXDB_INDEX_HANDLE)
VXDB_RESOLVER(vxdbGetSegmentHandle, VXDB_SEGMENT_HANDLE)
VXDB_RESOLVER(vxdbGetResultSetHandle, VXDB_RESULTSET_HANDLE)
VXDB_RESOLVER(vxdbGetResultSetCriHandle, VXDB_RESULTSETCRI_HANDLE)
VXDB_RESOLVER(vxdbGetFTIHandle, VXDB_FTI_HANDLE)
VXDB_RESOLVER(vxdbGetFTIDictHandle, VXDB_FTIDICT_HANDLE)
#undef VXDB_RESOLVER

// Strings and bits.
char *_vxdb_strlastchar(char *str) {
  if (!str) return nullptr;
  // Points at the last character that is not white space: the c in "abc  ". It stays null for an
  // empty or blank text.
  char *last = nullptr;
  for (char *p = str; *p; p++)
    if (!std::isspace(static_cast<unsigned char>(*p))) last = p;
  return last;
}

char *_vxdb_strrev(char *str) {
  if (!str) return nullptr;
  size_t n = std::strlen(str);
  for (size_t i = 0; i < n / 2; i++) {
    char c = str[i];
    str[i] = str[n - 1 - i];
    str[n - 1 - i] = c;
  }
  return str;
}

int32_t _vxdb_lastdelimiter(const char *str, char delimiter) {
  if (!str) return -1;
  const char *p = std::strrchr(str, delimiter);
  // strrchr finds the terminator when asked for a zero byte, so that delimiter is answered with
  // -1. For "dir/sub/f" and '/' the result is 7.
  return p && delimiter ? static_cast<int32_t>(p - str) : -1;
}

// Despite its name it does not toggle: flag decides whether the bit becomes 1 or 0. Bit 10 is mask
// 4 in byte 1. The length of the array is not known here, so the upper bound is the caller's duty.
void _vxdbFlipBit(unsigned char *pArray, int32_t BitNumber, int32_t flag) {
  if (!pArray || BitNumber < 0) return;
  unsigned char m = static_cast<unsigned char>(1u << (BitNumber % 8));
  if (flag) pArray[BitNumber / 8] |= m;
  else pArray[BitNumber / 8] &= static_cast<unsigned char>(~m);
}
void _vxdbSetBit(unsigned char *pArray, int32_t BitNumber) { _vxdbFlipBit(pArray, BitNumber, 1); }
void _vxdbClearBit(unsigned char *pArray, int32_t BitNumber) { _vxdbFlipBit(pArray, BitNumber, 0); }
int32_t _vxdbTestBit(const unsigned char *pArray, int32_t BitNumber) {
  if (!pArray || BitNumber < 0) return 0;
  return (pArray[BitNumber / 8] >> (BitNumber % 8)) & 1;
}

// Names.
VX_API const char *_vxdbFieldTypeName(int32_t ftype) {
  for (const auto &t : kTypeNames)
    if (t.type == ftype) return t.name;
  return nullptr;
}

int32_t _vxdbIsReservedName(const char *Name) {
  if (!Name) return 0;
  for (const char *r : kReserved)
    if (strcasecmp(Name, r) == 0) return 1;
  return 0;
}

// Drop list.
VXDBRET _vxdbAddDropList(VXHANDLE Handle, int32_t datno, const char *fname, int32_t isindex) {
  if (!fname) return VXDBRET_NULARG;
  pVXDBSESSION s = session_of(Handle);
  if (!s) return VXDBRET_NOTSESSION;
  auto *d = static_cast<pVXDBDROP>(_vxdb_alloc(static_cast<int32_t>(sizeof(VXDBDROP)), 1));
  if (!d) return VXDBRET_NOMEMORY;
  d->datno = datno;
  d->isindex = isindex ? 1 : 0;
  d->fname = _vxdb_strdup(fname);
  if (!d->fname) {
    free_drop(d);
    return VXDBRET_NOMEMORY;
  }
  // From here on the list holds the entry, and the functions that remove it also free it. If it
  // could not be added, nobody else refers to it and it is freed here.
  VXDBRET r = _vxdbListAdd(s->droplist, d);
  if (r) free_drop(d);
  return r;
}

VXDBRET _vxdbDelDropList(VXHANDLE Handle, int32_t datno, const char *fname) {
  if (!fname) return VXDBRET_NULARG;
  pVXDBSESSION s = session_of(Handle);
  if (!s) return VXDBRET_NOTSESSION;
  // Both the number and the name must agree, the name in any case. The first match is taken out of
  // the list before it is freed, and the search stops there.
  for (int32_t i = 0; i < _vxdbListCount(s->droplist); i++) {
    auto *d = static_cast<pVXDBDROP>(_vxdbListItem(s->droplist, i));
    if (d->datno == datno && strcasecmp(d->fname, fname) == 0) {
      _vxdbListDelete(s->droplist, i);
      free_drop(d);
      return VXDBRET_OK;
    }
  }
  return VXDBRET_NOTFOUND;
}

VXDBRET _vxdbClearDropList(VXHANDLE Handle) {
  pVXDBSESSION s = session_of(Handle);
  if (!s) return VXDBRET_NOTSESSION;
  // Forgets the entries without touching the files they name; _vxdbAbortDropList is the one that
  // also closes them.
  for (int32_t i = 0; i < _vxdbListCount(s->droplist); i++)
    free_drop(static_cast<pVXDBDROP>(_vxdbListItem(s->droplist, i)));
  return _vxdbListClear(s->droplist);
}

VXDBRET _vxdbAbortDropList(VXHANDLE Handle) {
  pVXDBSESSION s = session_of(Handle);
  if (!s) return VXDBRET_NOTSESSION;
  while (_vxdbListCount(s->droplist) > 0) {
    // The first entry is taken each time, since deleting it moves the others down. The results of
    // the close calls are ignored so that one failing file does not keep the rest open. The entry
    // is freed last because its number is needed for the close.
    auto *d = static_cast<pVXDBDROP>(_vxdbListItem(s->droplist, 0));
    if (d->isindex) (void)_vxdbCLSFIL(d->datno);
    else (void)_vxdbCLRFIL(d->datno);
    _vxdbListDelete(s->droplist, 0);
    free_drop(d);
  }
  return VXDBRET_OK;
}

// Child links. The session's children are databases and tables; until
// their blocks exist no handle has a parent list to join.
// The list a child belongs to: a table's is its database's, or its
// session's when it has none (databases join with their blocks).
static pVXDBLIST child_list(VXHANDLE child) {
  if (!child) return nullptr;
  if (kind_of(child) == VXDB_DATABASE_HANDLE) {
    auto *db = static_cast<pVXDBDATABASE>(child);
    return db->pSession ? db->pSession->children : nullptr;
  }
  if (kind_of(child) != VXDB_TABLE_HANDLE) return nullptr;
  auto *t = static_cast<pVXDBTABLE>(child);
  // A table that has a database is listed there alone, not in its session as well.
  if (t->pDatabase) return static_cast<pVXDBDATABASE>(t->pDatabase)->children;
  if (!t->pSession) return nullptr;
  return t->pSession->children;
}

// Linking twice is harmless, and a child with no list to join is not an error.
VXDBRET _vxdbLinkChild(VXHANDLE child) {
  pVXDBLIST list = child_list(child);
  if (!list || _vxdbListIndexOf(list, child) >= 0) return VXDBRET_OK;
  return _vxdbListAdd(list, child);
}

// Finds the list through the child's own pSession or pDatabase, so it must run before those are
// cleared.
VXDBRET _vxdbUnlinkChild(VXHANDLE child) {
  pVXDBLIST list = child_list(child);
  if (!list || _vxdbListIndexOf(list, child) < 0) return VXDBRET_OK;
  return _vxdbListDeleteEx(list, child);
}

// Clears the way up from the children, so that those that outlive the parent do not keep a pointer
// to it. A database's list is emptied too, while a session's keeps its items. handle_id matters
// for a session only.
VXDBRET _vxdbUnlinkChildren(VXHANDLE parent, int32_t handle_id) {
  if (!parent) return VXDBRET_NULARG;
  if (kind_of(parent) == VXDB_SESSION_HANDLE && handle_id == VXDB_SESSION_HANDLE) {
    auto *s = static_cast<pVXDBSESSION>(parent);
    for (int32_t i = 0; i < _vxdbListCount(s->children); i++) {
      VXHANDLE c = _vxdbListItem(s->children, i);
      if (kind_of(c) == VXDB_TABLE_HANDLE) static_cast<pVXDBTABLE>(c)->pSession = nullptr;
      if (kind_of(c) == VXDB_DATABASE_HANDLE) static_cast<pVXDBDATABASE>(c)->pSession = nullptr;
    }
  }
  if (kind_of(parent) == VXDB_DATABASE_HANDLE) {
    // The database's tables stay allocated without a database.
    auto *db = static_cast<pVXDBDATABASE>(parent);
    for (int32_t i = 0; i < _vxdbListCount(db->children); i++) {
      VXHANDLE c = _vxdbListItem(db->children, i);
      if (kind_of(c) == VXDB_TABLE_HANDLE) static_cast<pVXDBTABLE>(c)->pDatabase = nullptr;
    }
    _vxdbListClear(db->children);
  }
  return VXDBRET_OK;
}

// Acts on an active session alone, by logging it out; other parents are accepted and left
// unchanged.
VXDBRET _vxdbDeactivateChildren(VXHANDLE parent) {
  if (!parent) return VXDBRET_NULARG;
  if (kind_of(parent) != VXDB_SESSION_HANDLE) return VXDBRET_OK;
  auto *s = static_cast<pVXDBSESSION>(parent);
  if (!s->is_active) return VXDBRET_OK;
  return vxdbLogout(s);
}

// Debug file.
VXDBRET _vxdbStartDebug(pVXDBDBUG hDebug, const char *fileName) {
  if (!hDebug) return VXDBRET_NULARG;
  // Append mode keeps what earlier runs wrote to the file.
  hDebug->stream = std::fopen(fileName ? fileName : "vxdbdbug.txt", "a");
  return hDebug->stream ? VXDBRET_OK : VXDBRET_NOTOPEN;
}

VXDBRET _vxdbEndDebug(pVXDBDBUG hDebug) {
  if (!hDebug) return VXDBRET_NULARG;
  if (hDebug->stream) std::fclose(hDebug->stream);
  // With the stream cleared, ending twice does not close the file twice.
  hDebug->stream = nullptr;
  return VXDBRET_OK;
}

// Engine instances.
VXDBRET _vxdbREGVEXEL(const char *regid) { return regid ? REGVEXEL(regid) : 0; }
VXDBRET _vxdbUNRVEXEL(const char *regid) { return regid ? UNRVEXEL(regid) : 0; }
// Without a name nothing is switched and 0 is answered, so the current instance stays as it was.
VXDBRET _vxdbSWTVEXEL(const char *regid) { return regid ? SWTVEXEL(regid) : 0; }
const char *_vxdbWCHVEXEL(void) { return WCHVEXEL(); }

// Plain wrappers.
VXDBRET _vxdbCLRFIL(int32_t datno) { return CLRFIL(datno); }
VXDBRET _vxdbCLIFIL(void *ifil) { return CLIFIL(static_cast<IFIL *>(ifil)); }
VXDBRET _vxdbDELRFIL(int32_t datno) { return DELRFIL(datno); }
VXDBRET _vxdbRENIFIL(void *ifilptr) { return RENIFIL(static_cast<IFIL *>(ifilptr)); }
VXDBRET _vxdbLKISAM(int32_t mode) { return LKISAM(static_cast<COUNT>(mode)); }
VXDBRET _vxdbCLSICON(int32_t context) { return CLSICON(context); }
VXDBRET _vxdbCHGICON(int32_t context) { return CHGICON(context); }
VXDBRET _vxdbFRESET(void) { return FRESET(); }
VXDBRET _vxdbFRESETN(int32_t setnum) { return FRESETN(static_cast<COUNT>(setnum)); }
VXDBRET _vxdbDELREC(int32_t datno) { return DELREC(datno); }
VXDBRET _vxdbDELVREC(int32_t datno) { return DELVREC(datno); }
VXDBRET _vxdbCLSFIL(int32_t datno) { return CLSFIL(datno, 0); }
VXDBRET _vxdbDELFIL(int32_t datno) { return DELFIL(datno); }
VXDBRET _vxdbSETCBRBL(void *funcptr, int32_t step) { return SETCBRBL(funcptr, step); }
VXDBRET _vxdbADDRES(int32_t datno, void *resptr, int32_t varlen) { return ADDRES(datno, resptr, varlen); }
VXDBRET _vxdbUPDRES(int32_t datno, void *buffer, int32_t bufsize) { return UPDRES(datno, buffer, bufsize); }
VXDBRET _vxdbDELRES(int32_t datno, void *buffer) { return DELRES(datno, buffer); }
VXDBRET _vxdbDROPIDX(int32_t idxno) { return vxDROPIDX(idxno); }
VXDBRET _vxdbSETFLTR(int32_t datno, const char *condexpr) { return SETFLTR(datno, condexpr); }
VXDBRET _vxdbSETFLTRN(int32_t datno, uint16_t fltnum, uint16_t fltopts, const char *condexpr) {
  return SETFLTRN(datno, static_cast<COUNT>(fltnum), static_cast<COUNT>(fltopts), condexpr);
}
VXDBRET _vxdbSETFLTRX(int32_t datno, void *expr) {
  return SETFLTRX(datno, static_cast<const char *>(expr));
}
int32_t _vxdbESTKEY(int32_t keyno, void *key1, void *key2) { return ESTKEY(keyno, key1, key2); }
VXDBRET _vxdbGETNAM(int32_t filno, char *buffer, int32_t buflen, int32_t mode) {
  return GETNAM(filno, buffer, buflen, static_cast<COUNT>(mode));
}
VXDBRET _vxdbBATSETX(int32_t filno, void *request, void *bufptr, int32_t bufsiz, uint32_t mode) {
  return BATSETX(filno, request, bufptr, bufsiz, mode);
}
VXDBRET _vxdbFREBATN(int32_t batchnum) { return FREBATN(static_cast<COUNT>(batchnum)); }
VXDBRET _vxdbCHGBAT(int32_t batchnum) { return CHGBAT(static_cast<COUNT>(batchnum)); }
VX_API VXDBRET _vxdbSYSCFG(void *bufptr) { return SYSCFG(bufptr); }
VXDBRET _vxdbREDVREC(int32_t datno, void *recbuf, int32_t recsize) { return REDVREC(datno, recbuf, recsize); }
VXDBRET _vxdbGETXCREBLK(int32_t datno, void *xcreblk) {
  return static_cast<int16_t>(GETXCREBLK(datno, static_cast<struct XCREblk *>(xcreblk)));
}
VXDBRET _vxdbTRANISO(int32_t) { return 0; }
VXDBRET _vxdbAGGRLOCK(int32_t) { return 0; }

// Wrappers that report the failing file.
static VXDBRET with_errfil(int16_t r, int32_t *errfil) {
  // The engine call is the argument r, so it has finished before the state is read. *errfil is
  // written on failure only; callers that look at it after a success see their own initial value.
  if (r && errfil) {
    vxgvars *g = instance();
    *errfil = g ? g->sisam_fil : -1;
  }
  return r;
}
VXDBRET _vxdbADDREC(int32_t datno, void *recbuf, int32_t *errfil) {
  return with_errfil(ADDREC(datno, recbuf), errfil);
}
VXDBRET _vxdbADDVREC(int32_t datno, void *recbuf, int32_t reclen, int32_t *errfil) {
  return with_errfil(ADDVREC(datno, recbuf, reclen), errfil);
}
VXDBRET _vxdbRWTREC(int32_t datno, void *recbuf, int32_t *errfil) {
  return with_errfil(RWTREC(datno, recbuf), errfil);
}
VXDBRET _vxdbRWTVREC(int32_t datno, void *recbuf, int32_t reclen, int32_t *errfil) {
  return with_errfil(RWTVREC(datno, recbuf, reclen), errfil);
}

VXDBRET _vxdbRWTPREC(int32_t datno, void *recptr, int32_t varlen, int32_t *errfil) {
  return with_errfil(RWTPREC(datno, recptr, varlen), errfil);
}

// 64-bit positions in.
VXDBRET _vxdbSETCURI(int32_t datno, VXOFFSET offset, void *recbuf, int32_t reclen) {
  set_high(offset);
  return SETCURI(datno, low_of(offset), recbuf, reclen);
}
VXDBRET _vxdbREDIREC(int32_t datno, VXOFFSET offset, void *recbuf) {
  set_high(offset);
  return REDIREC(datno, low_of(offset), recbuf);
}
VXDBRET _vxdbREDIVREC(int32_t datno, VXOFFSET offset, void *recbuf, int32_t *pLen) {
  set_high(offset);
  return REDIVREC(datno, low_of(offset), recbuf, pLen);
}
VXDBRET _vxdbLOKREC(int32_t datno, int32_t mode, VXOFFSET recbyt) {
  set_high(recbyt);
  return LOKREC(datno, static_cast<COUNT>(mode), low_of(recbyt));
}

// Values turned into out-parameters.
VXDBRET _vxdbGETFIL(int32_t datno, int32_t mode, int32_t *pInfo) {
  LONG v = GETFIL(datno, static_cast<COUNT>(mode));
  if (v < 0) return user_error();
  if (pInfo) *pInfo = v;
  return VXDBRET_OK;
}

VXDBRET _vxdbOPNICON(int32_t datno, int32_t *pContext) {
  // -1 is the failure mark, not a context, and *pContext then stays untouched.
  int32_t c = OPNICON(datno, -1, -1);
  if (c == -1) return isam_error();
  if (pContext) *pContext = c;
  return VXDBRET_OK;
}

VXDBRET _vxdbGETCURP(int32_t datno, VXOFFSET *pOffset) {
  LONG low = GETCURP(datno);
  // Read at once, so the high word is taken even if an error follows. A low word of 0 is
  // ambiguous, and the ISAM error decides: without one, the position is accepted as it is.
  VXOFFSET at = whole(low);
  if (low == 0) {
    vxgvars *g = instance();
    if (!g) return -1;
    if (g->sisam_err) return g->sisam_err;
  }
  if (pOffset) *pOffset = at;
  return VXDBRET_OK;
}

VXDBRET _vxdbGETVLEN(int32_t datno, int32_t *pLen) {
  VRLEN n = GETVLEN(datno);
  if (n == 0) return isam_error();
  if (pLen) *pLen = n;
  return VXDBRET_OK;
}

VXDBRET _vxdbAVLFILNBR(int32_t numfils, int32_t *pDatno) {
  FILNO f = AVLFILNUM(static_cast<COUNT>(numfils));
  if (f < 0) return user_error();
  if (pDatno) *pDatno = f;
  return VXDBRET_OK;
}

VXDBRET _vxdbTFRMKEY(int32_t keyno, void *target) {
  // The engine answers with a pointer, and null means failure.
  return TFRMKEY(keyno, target) ? VXDBRET_OK : isam_error();
}

VXDBRET _vxdbGETRES(int32_t datno, void *resptr, void *buffer, int32_t bufsize, int32_t resmode) {
  LONG at = GETRES(datno, resptr, buffer, bufsize, static_cast<COUNT>(resmode));
  VXOFFSET pos = whole(at);
  return pos != 0 ? VXDBRET_OK : user_error();
}

VXDBRET _vxdbREADRES(int32_t datno, void *resptr, void *resbuf, int32_t buflen, int32_t mode,
                            VXOFFSET *pOffset) {
  LONG at = GETRES(datno, resptr, resbuf, buflen, static_cast<COUNT>(mode));
  VXOFFSET pos = whole(at);
  if (pOffset) *pOffset = pos;
  // The error code is the result whatever the position is, so *pOffset is set even when the call
  // failed. _vxdbGETRES instead judges by the position and does not report it.
  return user_error();
}

VXDBRET _vxdbfrmkey(int32_t idxno, void *recbuf, void *key, int32_t pntr, int32_t datlen) {
  // pntr is used as a yes or no: any value but 0 sets both halves of the position to all ones.
  vxSETHGH(pntr ? -1 : 0);
  (void)frmkeyx(idxno, recbuf, key, pntr ? -1 : 0, datlen, 1);
  return user_error();
}

VXDBRET _vxdbFRCKEY(int32_t keyno, void *keyptr, int32_t percent, VXOFFSET *recbyt) {
  LONG low = FRCKEY(keyno, keyptr, static_cast<COUNT>(percent));
  return key_result(low, recbyt);
}

VXDBRET _vxdbIDXENT(int32_t idxno, int32_t *pCount) {
  LONG n = IDXENT(idxno);
  // Taking the high word also clears it for later calls. A low word of 0 with a high word of 1 is
  // a count of 4294967296 and not a failure. *pCount receives the low 32 bits;
  // _vxdbGetNumberOfIndexEntries gives the full count.
  int32_t hw = vxGETHGH();
  if (n == 0 && hw == 0) {
    int32_t e = user_error();
    if (e) return e;
  }
  if (pCount) *pCount = n;
  return VXDBRET_OK;
}

VXDBRET _vxdbGetNumberOfIndexEntries(int32_t idxno, int64_t *pCount) {
  if (!pCount) return VXDBRET_NULARG;
  LONG n = IDXENT(idxno);
  VXOFFSET all = whole(n);
  // An empty index and a failed call both answer 0, so the user error is asked to tell them apart.
  // _vxdbGetNumberOfRecords does the same.
  if (all == 0) {
    int32_t e = user_error();
    if (e) return e;
  }
  *pCount = all;
  return VXDBRET_OK;
}

VXDBRET _vxdbGetNumberOfRecords(int32_t filnum, int32_t IsVarLen, int64_t *pCount) {
  if (!pCount) return VXDBRET_NULARG;
  if (IsVarLen) {
    *pCount = 0;
    return VXDBRET_NOTSUPPORTED;
  }
  LONG n = DATENT(filnum);
  VXOFFSET all = whole(n);
  if (all == 0) {
    int32_t e = user_error();
    if (e) return e;
  }
  *pCount = all;
  return VXDBRET_OK;
}

VXDBRET _vxdbSETOPS(int32_t mode, int32_t status, int32_t *state) {
  int32_t w = SETOPS(mode, status);
  int32_t e = user_error();
  // *state is written only when there was no error.
  if (e == 0 && state) *state = w;
  return e;
}

// File-mode inquiries.
int32_t _vxdbISHUGEFILE(int32_t datno) {
  int32_t v = 0;
  // A failed inquiry gives 0, the same answer as a cleared bit.
  return _vxdbGETFIL(datno, 26, &v) == 0 && (v & 64) ? 1 : 0;
}

int32_t _vxdbPartKeyNo(int32_t datno) {
  int32_t flags = 0, key = 0;
  // Either of the two bits is enough to go on to the second inquiry. -1 covers both bits being
  // clear and a failure of either call.
  if (_vxdbGETFIL(datno, 33, &flags) != 0 || !(flags & ((1 << 22) | (1 << 23)))) return -1;
  return _vxdbGETFIL(datno, 30, &key) == 0 ? key : -1;
}

void _vxdbGetFLMOD3(int32_t datno, int32_t *compressed, int32_t *fixed, int32_t *noflush,
                           int32_t *flexrec) {
  int32_t v = 0;
  // On failure the outputs keep their values, so callers should preset them. Otherwise each
  // receives one bit as 0 or 1: for v = 1536, bits 9 and 10 are set, so compressed and fixed
  // become 1 and the other two 0.
  if (_vxdbGETFIL(datno, 34, &v) != 0) return;
  if (compressed) *compressed = (v >> 9) & 1;
  if (fixed) *fixed = (v >> 10) & 1;
  if (noflush) *noflush = (v >> 13) & 1;
  if (flexrec) *flexrec = (v >> 15) & 1;
}

// Record schemas.
VXDBRET _vxdbGETDODA(int32_t datno, void **ppDoda, int32_t *pSize) {
  return get_schema(datno, 4, ppDoda, pSize);
}
VXDBRET _vxdbGETSCHEMA(int32_t datno, void **ppSchema, int32_t *pSize) {
  return get_schema(datno, 1, ppSchema, pSize);
}
VXDBRET _vxdbGETSCHEMANAMES(int32_t datno, void **Names, int32_t *pSize) {
  return get_schema(datno, 2, Names, pSize);
}

// Navigation over keys and key sets.
VXDBRET _vxdbMOVKEY(int32_t datno, int32_t idxno, VXOFFSET *pOffset, void *pKeyval,
                           int32_t keylen, int32_t Direction) {
  (void)datno, (void)keylen;
  // The engine call writes the key to pKeyval and answers the position; key_result turns a zero
  // position into an error number.
  LONG low;
  switch (Direction) {
    case VXDB_MOVE_FIRST: low = FRSKEY(idxno, pKeyval); break;
    case VXDB_MOVE_LAST: low = LSTKEY(idxno, pKeyval); break;
    case VXDB_MOVE_NEXT: low = NXTKEY(idxno, pKeyval); break;
    case VXDB_MOVE_PREV: low = PRVKEY(idxno, pKeyval); break;
    default: return VXDBRET_INTERNAL;
  }
  return key_result(low, pOffset);
}

VXDBRET _vxdbFINDKEY(int32_t datno, int32_t idxno, void *target, void *keyval, int32_t keylen,
                            VXOFFSET *pOffset, VXFIND_MODE FindMode) {
  (void)datno;
  LONG low;
  switch (FindMode) {
    case VXFIND_EQ:
      low = EQLKEY(idxno, target);
      // EQLKEY has no output for the key, so the target is copied to give callers the same result
      // as the other modes. This happens whether or not the key was found. memmove allows both
      // pointers to name the same buffer.
      if (keyval && target && keylen > 0) std::memmove(keyval, target, static_cast<size_t>(keylen));
      break;
    case VXFIND_LT: low = LTKEY(idxno, target, keyval); break;
    case VXFIND_LE: low = LTEKEY(idxno, target, keyval); break;
    case VXFIND_GT: low = GTKEY(idxno, target, keyval); break;
    case VXFIND_GE: low = GTEKEY(idxno, target, keyval); break;
    default: return VXDBRET_INVFIND;
  }
  return key_result(low, pOffset);
}

VXDBRET _vxdbMOVSET(int32_t datno, int32_t idxno, void *target, void *recbuf, int32_t siglen,
                           VXOFFSET *pOffset, int32_t Direction, int32_t *pLen) {
  // A non-null pLen selects the calls for variable-length records. target and siglen are used for
  // first and last; next and previous take neither.
  int16_t r;
  COUNT sig = static_cast<COUNT>(siglen);
  switch (Direction) {
    case VXDB_MOVE_FIRST:
      r = pLen ? FRSVSET(idxno, target, recbuf, sig, pLen) : FRSSET(idxno, target, recbuf, sig);
      break;
    case VXDB_MOVE_LAST:
      r = pLen ? LSTVSET(idxno, target, recbuf, sig, pLen) : LSTSET(idxno, target, recbuf, sig);
      break;
    case VXDB_MOVE_NEXT: r = pLen ? NXTVSET(idxno, recbuf, pLen) : NXTSET(idxno, recbuf); break;
    case VXDB_MOVE_PREV: r = pLen ? PRVVSET(idxno, recbuf, pLen) : PRVSET(idxno, recbuf); break;
    default: return VXDBRET_INTERNAL;
  }
  if (r) return r;
  // The set calls return a status, not a position, so the position is asked for separately, and a
  // failure there becomes the result.
  return pOffset ? _vxdbGETCURP(datno, pOffset) : VXDBRET_OK;
}

VXDBRET _vxdbMOVFTS(int32_t datno, void *recbuf, VXOFFSET *pOffset, int32_t Direction, int32_t *pLen) {
  int32_t r;
  switch (Direction) {
    case VXDB_MOVE_FIRST: r = FirstInFT(datno, recbuf, pLen); break;
    case VXDB_MOVE_LAST: r = LastInFT(datno, recbuf, pLen); break;
    case VXDB_MOVE_NEXT: r = NextInFT(datno, recbuf, pLen); break;
    case VXDB_MOVE_PREV: r = PrevInFT(datno, recbuf, pLen); break;
    default: return VXDBRET_INTERNAL;
  }
  // Keeps the low 16 bits with their sign, as the 16-bit results of the set calls are widened.
  r = static_cast<int16_t>(r);
  if (r) return r;
  return pOffset ? _vxdbGETCURP(datno, pOffset) : VXDBRET_OK;
}

VXLOCK_MODE _vxdbGETLOK(int32_t datno, VXOFFSET recbyt) {
  // The lock state is left in the instance's ssysiocod, so it has to be read before another engine
  // call. A refused inquiry is reported as VXLOCK_FREE; a missing instance or a code not listed
  // below gives VXLOCK_SUSPEND.
  if (_vxdbLOKREC(datno, 21, recbyt) != 0) return VXLOCK_FREE;
  vxgvars *g = instance();
  if (!g) return VXLOCK_SUSPEND;
  switch (g->ssysiocod) {
    case 0: return VXLOCK_FREE;
    case 2: return VXLOCK_WRITE;
    case 3: return VXLOCK_WRITE_BLOCK;
    case 4: return VXLOCK_READ;
    case 11: return VXLOCK_READ_BLOCK;
    default: return VXLOCK_SUSPEND;
  }
}

}  // extern "C"
