// The parser's entry, its error reports with the position text, the node
// builders of the grammar's actions and SET OPTION.
#include <cerrno>
#include <cstring>

#include "middleware/engine/internal/znodes.h"
#include "middleware/engine/internal/zpa.h"
#include "qm/qdate.h"
#include "qm/qerr.h"
#include "qm/qval.h"

// The state of the one parse under way, shared by the lexer, the grammar's actions and the
// builders below. ZPAMAIN clears and fills it before the first token is read. As it is a single
// global, a second parse must not start while one is still running.
ZPASTATE zpa;

namespace {

QMBCTX *mb() { return &zpa.ctx->mb; }

// One character of the position text: printable as it is, others as "\ooo".
int put_char(unsigned char c, char *out) {
  if (c >= 32 && c < 127) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  out[0] = '\\';
  out[1] = static_cast<char>('0' + (c >> 6));
  out[2] = static_cast<char>('0' + ((c >> 3) & 7));
  out[3] = static_cast<char>('0' + (c & 7));
  return 4;
}

void set_kid(void *node, int k, void *child) { QNOKIDS(mb(), node)[k] = child; }

}  // namespace

// off counts from 0 but is printed from 1, and up to 12 bytes are kept on either side of the "^".
// In "select a from t;" an error at offset 15 prints as "16 '...ect a from t^;'": bytes 3 to 14,
// the mark, then the one byte left. Offsets outside the text are pulled to its ends. The result is
// the full length even when room cuts the copy short.
int ZPAPOS(const char *text, int len, int off, char *out, int room) {
  if (off > len) off = len;
  if (off < 0) off = 0;
  // The longest text: a number, " '", "...", 24 characters of 4 bytes,
  // "^", "...", "'" and the terminator.
  char buf[16 + 3 + 24 * 4 + 1 + 3 + 2];
  int n = std::snprintf(buf, 16, "%d '", off + 1);
  const int from = off > 12 ? off - 12 : 0;
  if (from > 0) n += std::snprintf(buf + n, 4, "...");
  for (int i = from; i < off; ++i) n += put_char(static_cast<unsigned char>(text[i]), buf + n);
  buf[n++] = '^';
  const int to = len - off > 12 ? off + 12 : len;
  for (int i = off; i < to; ++i) n += put_char(static_cast<unsigned char>(text[i]), buf + n);
  if (to < len) n += std::snprintf(buf + n, 4, "...");
  buf[n++] = '\'';
  buf[n] = '\0';
  if (room <= 0) return n;
  std::snprintf(out, static_cast<size_t>(room), "%s", buf);
  return n;
}

void ZPARAISE(int num, int off, const char *msg) {
  ZCTX *ctx = zpa.ctx;
  if ((ctx->options & ZOPT_ERROR) && ctx->log) {
    // The text has no terminator, hence the precision. The width off puts the bar under the byte
    // at fault: offset 22 gives 22 blanks, then "|".
    std::fprintf(ctx->log, "%.*s\n%*s|\n", zpa.len, zpa.text, off, "");
    std::fflush(ctx->log);
  }
  char pos[160];
  ZPAPOS(zpa.text, zpa.len, off, pos, sizeof pos);
  // Number 22 alone carries a message besides the position; for the other numbers msg is dropped.
  if (num == 22)
    QERR2(mb(), num, pos, msg ? msg : "syntax error", zpa.env);
  else
    QERR1(mb(), num, pos, zpa.env);
  // The handler jumps; one that returns must not let the parse go on.
  longjmp(*zpa.env, 1);
}

// The flag lasts for the whole statement, sub-queries included, so "select top 1 ... in (select
// skip 1 ...)" fails at the second restriction.
void ZPARESTRICT() {
  if (zpa.restrict_seen) ZPAFAIL("Only one restriction(skip/top) per query");
  zpa.restrict_seen = true;
}

void ZPAFAIL(const char *msg) { ZPARAISE(22, zpa.tokpos, msg); }

// "select a from" ends with tokpos 13 and len 13 and so becomes error 17. Other messages, such as
// "memory exhausted", keep number 22 wherever they arise.
void zzerror(const char *msg) {
  // A syntax error found at the end of the text: the statement is incomplete.
  if (zpa.tokpos >= zpa.len && std::strcmp(msg, "syntax error") == 0) ZPARAISE(17, zpa.tokpos, nullptr);
  ZPARAISE(22, zpa.tokpos, msg);
}

void *zpa_stack_alloc(unsigned long n) {
  // A jump out of the parser skips its cleanup, so its stack comes from the parse chain, which
  // QMBFREE gives back as a whole.
  return QMBALOC(mb(), &zpa.ctx->parse, static_cast<int>(n), zpa.env);
}

void *ZPAMAIN(ZCTX *ctx, QMBENV env) {
  // What an earlier statement left, such as open braces, parameter numbers and restrict_seen, must
  // go first: a failed parse leaves by a jump and resets nothing.
  zpa = ZPASTATE{};
  zpa.ctx = ctx;
  zpa.env = env;
  zpa.text = ctx->stmt;
  zpa.len = ctx->stmtlen;
  if (zzparse() != 0) ZPARAISE(22, zpa.tokpos, nullptr);
  // A text can satisfy the grammar with an escape still open, because lex() keeps the escape
  // braces from the parser and just counts them. "select {fn ucase(a) from t" gets here with
  // braces at 1.
  if (zpa.braces != 0) ZPARAISE(17, zpa.len, nullptr);
  return zpa.tree;
}

void *ZPANODE(int kind) { return QNOALOC(mb(), &zpa.ctx->parse, kind, zpa.env); }

void *ZPANAM(const char *text, int len) { return QNOS2ID(mb(), &zpa.ctx->parse, text, len, zpa.env); }

void *ZPACONST(int dty, int len, const void *data) {
  return QNOACON(mb(), &zpa.ctx->parse, dty, len, data, zpa.env);
}

// Appends cell, with whatever hangs on its next, by walking to the end. The head changes when list
// is null, so callers must keep the returned pointer.
void *ZPALIST(void *list, void *cell) {
  if (!list) return cell;
  auto *c = static_cast<QNOCELL *>(list);
  while (c->next) c = c->next;
  c->next = static_cast<QNOCELL *>(cell);
  return list;
}

void *ZPAZEB(void *list, void *node) {
  auto *cell = static_cast<QNOCELL *>(QNOALOC(mb(), &zpa.ctx->parse, QNO_LIST, zpa.env));
  cell->item = node;
  cell->next = nullptr;
  return ZPALIST(list, cell);
}

int ZPAINT(void *node, int i, int value) { return QNOATTR(node)[i] = value; }

void ZPAKID(void *node, int k, void *child) { set_kid(node, k, child); }

void ZPASETL(void *node, int l, void *list) {
  // A null list leaves the slot as ZPANODE made it; the tests print that as "[]", as for now().
  if (!list) return;
  // The slot holds an array of pointers. A list takes one entry, its head cell, so the count is 1
  // however many items the list has.
  auto **arr = static_cast<void **>(QMBALOC(mb(), &zpa.ctx->parse, sizeof(void *), zpa.env));
  arr[0] = list;
  QNOLISTS(mb(), node)[l] = arr;
  QNOCNT(mb(), node)[l] = 1;
}

void *ZPAGETL(void *node, int l) {
  if (QNOCNT(mb(), node)[l] != 1) return nullptr;
  void *first = QNOLISTS(mb(), node)[l][0];
  // A node begins with its kind, so an entry that is no QNO_LIST cell yields null instead of being
  // walked as a list.
  return first && *static_cast<int *>(first) == QNO_LIST ? first : nullptr;
}

// The names fill the three slots from the right, so kid 2 is the column itself in every form: "k"
// gives COLUMN(- - K) and "t.k" gives COLUMN(- T K).
void *ZPACOL(void *a, void *b, void *c) {
  void *col = ZPANODE(ZN_COLUMN);
  if (c) {
    set_kid(col, 0, a);
    set_kid(col, 1, b);
    set_kid(col, 2, c);
  } else if (b) {
    set_kid(col, 1, a);
    set_kid(col, 2, b);
  } else {
    set_kid(col, 2, a);
  }
  return col;
}

void *ZPATAB(void *db, void *owner, void *table) {
  void *t = ZPANODE(ZN_TABLE);
  set_kid(t, 0, db);
  set_kid(t, 1, owner);
  set_kid(t, 2, table);
  // Kid 3 is the name the table goes by in the statement. It starts out as the table name in a
  // node of its own, and an alias takes its place: "pub.t x" ends as TABLE:0(- PUB T X).
  set_kid(t, 3, ZPANAM(static_cast<QNOIDENT *>(table)->name, 30));
  return t;
}

void *ZPAPARM() {
  void *p = ZPANODE(ZN_PARM);
  // The numbers follow the order in which the lexer meets the markers, whatever digits follow a
  // colon: "? + :7 + ?" gives 0, 1 and 2.
  ZPAINT(p, 0, zpa.parms++);
  return p;
}

void *ZPAFNC(int code, void *args) {
  void *f = ZPANODE(ZN_BUILTIN);
  ZPAINT(f, 0, code);
  ZPASETL(f, 0, args);
  return f;
}

void *ZPADAT(int dty, int len, int scale) {
  if (len <= 0) ZPAFAIL("zero-length columns disallowed");
  if (dty == QDT_NUM && len > 38) ZPAFAIL("Max precision is 38");
  void *d = ZPANODE(ZN_DATATYPE);
  ZPAINT(d, 0, dty);
  ZPAINT(d, 1, len);
  ZPAINT(d, 2, scale);
  return d;
}

namespace {

// The three numbers of "YYYY-MM-DD" (up to 4, 2 and 2 digits), false
// when the text has another form.
bool split_date(const char *text, int len, int out[3]) {
  static const int kWidth[3] = {4, 2, 2};
  int pos = 0;
  for (int part = 0; part < 3; ++part) {
    if (part > 0) {
      if (pos >= len || text[pos] != '-') return false;
      ++pos;
    }
    int digits = 0, v = 0;
    // The width ends the digits, so "20040-01-01" reads 2004 and then fails on the "0" where a "-"
    // is due.
    while (pos < len && text[pos] >= '0' && text[pos] <= '9' && digits < kWidth[part]) {
      v = v * 10 + (text[pos++] - '0');
      ++digits;
    }
    if (digits == 0) return false;
    out[part] = v;
  }
  return pos == len;
}

}  // namespace

void *ZPADAT2(int year, int month, int day) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // The month is tested before the day because it indexes kDays. February has 29 days in 2000 and
  // 2004 but 28 in 1900.
  if (year < 0 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > kDays[month - 1] + (month == 2 && leap ? 1 : 0))
    ZPAFAIL("Invalid date constant (expected 'YYYY-MM-DD')");
  // The 4-byte QDATE: century and year of the century each plus 100,
  // then month and day.
  const unsigned char out[4] = {static_cast<unsigned char>(year / 100 + 100),
                                static_cast<unsigned char>(year % 100 + 100), static_cast<unsigned char>(month),
                                static_cast<unsigned char>(day)};
  return ZPACONST(QDT_DATE, 4, out);
}

void *ZPADATE(int kind, void *str) {
  const auto *s = static_cast<const QNOCONST *>(str);
  const char *text = reinterpret_cast<const char *>(s->data);
  unsigned char out[10];
  int n = 0;
  if (kind == 'd') {
    int ymd[3];
    if (!split_date(text, s->len, ymd)) ZPAFAIL("Invalid date constant (expected 'YYYY-MM-DD')");
    return ZPADAT2(ymd[0], ymd[1], ymd[2]);
  } else if (kind == 't') {
    // n becomes the length of the constant: 7 bytes for a time, 10 for a full time stamp, and 0
    // when the text does not fit the mask.
    n = QCVS2D(out, 7, "HH:MI:SS", 8, text, s->len);
    if (n == 0) ZPAFAIL("Invalid time constant (expected 'HH:MI:SS')");
  } else {
    static const char kStamp[] = "YYYY-MM-DD HH:MI:SS.UUUUUU";
    n = QCVS2D(out, 10, kStamp, sizeof kStamp - 1, text, s->len);
    // A time stamp without a time of day is still accepted, as a 4-byte date.
    if (n == 0) n = QCVS2D(out, 4, "YYYY-MM-DD", 10, text, s->len);
  }
  if (n == 0) ZPAFAIL("Invalid date constant (expected 'YYYY-MM-DD')");
  return ZPACONST(QDT_DATE, n, out);
}

void *ZPAAUTH(int kind, int bits, void *table, void *users) {
  void *a = ZPANODE(kind);
  ZPAINT(a, 0, bits);
  ZPASETL(a, 0, users);
  set_kid(a, 0, table);
  return a;
}

// op is the node the lexer made along with the operator's token, so just the operands are missing.
void *ZPABIN(void *op, void *l, void *r) {
  set_kid(op, 0, l);
  set_kid(op, 1, r);
  return op;
}

// Makes a node of its own, since the token's node can be of another kind: "-" arrives with ZN_SUB,
// while "-a" needs MINUS.
void *ZPAUN(int kind, void *operand) {
  void *n = ZPANODE(kind);
  set_kid(n, 0, operand);
  return n;
}

namespace {

struct OptionBit {
  const char *name;
  unsigned bit;
};
const OptionBit kOptionBits[] = {
    {"TREE", ZOPT_TREE},         {"EXPR", ZOPT_EXPR},         {"HASH", ZOPT_HASH},
    {"TRACE", ZOPT_TRACE},       {"QDB", ZOPT_QDB},           {"OPTIMIZE", ZOPT_OPTIMIZE},
    {"ERROR", ZOPT_ERROR},       {"COMPSORT", ZOPT_COMPSORT}, {"TMPINDEX", ZOPT_TMPINDEX},
    {"OJNESTON", ZOPT_OJNESTON}, {"PLAN", ZOPT_PLAN},         {"MKEYOP", ZOPT_MKEYOP},
    {"PREOPT", ZOPT_PREOPT},     {"RECORD", ZOPT_RECORD},     {"XML", ZOPT_XML},
};

// The option name of a 30-byte IDENT field without its padding.
bool is(const char *name30, const char *word) {
  const size_t n = std::strlen(word);
  // The byte after the word must be padding, or "SORTPAGES" would match a field holding
  // "SORTPAGESIZE". A word of 30 bytes fills the field and has no byte after it to look at.
  return std::memcmp(name30, word, n) == 0 && (n == 30 || name30[n] == ' ');
}

void open_log(ZCTX *ctx, const QNOCONST *s) {
  // ownlog marks a file opened here; a log that came from elsewhere, stdout for one, must stay
  // open.
  if (ctx->ownlog && ctx->log) std::fclose(ctx->log);
  ctx->ownlog = false;
  // The fields go back to stdout before the step that can fail, because ZPAFAIL jumps away and may
  // itself write to ctx->log, which has just been closed.
  ctx->log = stdout;
  char path[4001];
  std::memcpy(path, s->data, s->len);
  path[s->len] = '\0';
  FILE *f = s->len ? std::fopen(path, "w") : nullptr;
  if (!f) ZPAFAIL("Cannot open log file");
  ctx->log = f;
  ctx->ownlog = true;
}

}  // namespace

// form 0: name ON (a 1) or OFF; 1: name 'text'; 2: name n; 3: name n m;
// 4: DATE [n] 'mask'.
void ZPAOPT(int form, const char *name, int a, int b, void *str) {
  // Each accepted option returns from inside the switch. An unknown name, or a known one in a form
  // it does not take, drops to the last line.
  ZCTX *ctx = zpa.ctx;
  const auto *s = static_cast<const QNOCONST *>(str);
  switch (form) {
    case 0:
      for (const OptionBit &o : kOptionBits)
        if (is(name, o.name)) {
          if (a)
            ctx->options |= o.bit;
          else
            ctx->options &= ~o.bit;
          return;
        }
      break;
    case 1:
      if (is(name, "LOGFILE")) return open_log(ctx, s);
      break;
    case 2:
      // SORTPAGES needs two numbers, so one alone gets its own message rather than "Unknown
      // option".
      if (is(name, "SORTPAGES")) ZPAFAIL("Invalid SORTPAGES parameters");
      if (is(name, "HEAPBLOCKSIZE")) {
        if (a < 0 || a > 1000000) ZPAFAIL("Invalid HEAPBLOCKSIZE parameter");
        ctx->heapblock = a;
        return;
      }
      if (is(name, "SORTPAGESIZE")) {
        if (a < 4096 || a > 65535) ZPAFAIL("Invalid SORTPAGESIZE parameter");
        ctx->sortpagesize = a;
        return;
      }
      if (is(name, "MERGESIZE")) {
        // 0 is accepted besides the range 100 to 65535.
        if (a != 0 && (a < 100 || a > 65535)) ZPAFAIL("Invalid MERGESIZE parameter");
        ctx->mergesize = a;
        return;
      }
      if (is(name, "MAXOPTLOOP")) {
        if (a < 0) ZPAFAIL("Invalid MAXOPTLOOP parameter");
        ctx->maxoptloop = a;
        return;
      }
      if (is(name, "OPSTIX")) {
        if (a < 0) ZPAFAIL("Invalid OPSTIX parameter");
        ctx->opstix = a;
        return;
      }
      break;
    case 3:
      if (is(name, "SORTPAGES")) {
        if (a < 1000 || b < 100 || a < b) ZPAFAIL("Invalid SORTPAGES parameters");
        ctx->sortpages = a;
        ctx->sortmempages = b;
        return;
      }
      break;
    case 4:
      // The tests' mask without a number arrives with index 0. The terminator means that a row of
      // masks needs ZCTX_MASKMAX + 1 bytes.
      if (a < 0 || a >= ZCTX_NMASKS) ZPAFAIL("Datetime format mask index out of range");
      if (s->len > ZCTX_MASKMAX) ZPAFAIL("Datetime format mask too long");
      std::memcpy(ctx->masks[a], s->data, s->len);
      ctx->masks[a][s->len] = '\0';
      return;
  }
  ZPAFAIL("Unknown option");
}
