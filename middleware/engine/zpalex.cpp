// The lexer of the engine's SQL dialect: token classes, keywords with
// their synonyms, function and ODBC type names, numbers, strings,
// parameters and the ODBC escape clauses in braces.
#include <cctype>
#include <cstring>

#include "middleware/engine/internal/znodes.h"
#include "middleware/engine/internal/zpa.h"
#include "qm/qdate.h"
#include "qm/qnum.h"
#include "qm/qval.h"
#include "zpa_parser.h"

namespace {

// One word of the language. Words are in upper case, since lex() raises a name to upper case
// before it looks it up here.
struct Keyword {
  const char *word;
  // Synonyms that share a token cannot be told apart by the parser: INT and INTEGER, or SOME and
  // ANY.
  int token;
  // For a word with a kind, lex() makes the empty node at once and passes it along with the token.
  int kind;  // the node the word comes with, -1 none
};

// The 108 keywords in alphabetical order; synonyms share one token.
constexpr Keyword kKeywords[] = {
    {"ADD", K_ADD, -1}, {"ALL", K_ALL, ZN_ALL}, {"ALTER", K_ALTER, -1}, {"AND", K_AND, ZN_AND},
    {"ANY", K_ANY, ZN_ANY}, {"AS", K_AS, -1}, {"ASC", K_ASC, -1}, {"AVG", K_AVG, ZN_AVG},
    {"BETWEEN", K_BETWEEN, -1}, {"BY", K_BY, -1}, {"CASE", K_CASE, -1}, {"CAST", K_CAST, -1},
    {"CHAR", K_CHAR, -1}, {"CHARACTER", K_CHAR, -1}, {"CHECK", K_CHECK, -1}, {"COLUMN", K_COLUMN, -1},
    {"COMMIT", K_COMMIT, -1}, {"CONCAT", K_CONCAT, -1}, {"CONNECT", K_CONNECT, -1},
    {"CONVERT", K_CONVERT, -1}, {"COUNT", K_COUNT, ZN_COUNT}, {"CREATE", K_CREATE, -1},
    {"DATE", K_DATE, -1}, {"DATETIME", K_DATE, -1}, {"DBA", K_DBA, -1}, {"DEC", K_DEC, -1},
    {"DECIMAL", K_DEC, -1}, {"DELETE", K_DELETE, -1}, {"DESC", K_DESC, -1},
    {"DISTINCT", K_DISTINCT, ZN_DISTINCT}, {"DOUBLE", K_DOUBLE, -1}, {"DROP", K_DROP, -1},
    {"ELSE", K_ELSE, -1}, {"END", K_END, -1}, {"ESCAPE", K_ESCAPE, -1}, {"EXISTS", K_EXISTS, ZN_EXISTS},
    {"FLOAT", K_FLOAT, -1}, {"FOR", K_FOR, -1}, {"FROM", K_FROM, -1}, {"FULL", K_FULL, -1},
    {"GRANT", K_GRANT, -1}, {"GROUP", K_GROUP, -1}, {"HAVING", K_HAVING, -1},
    {"IDENTIFIED", K_IDENTIFIED, -1}, {"IN", K_IN, ZN_IN}, {"INDEX", K_INDEX, -1},
    {"INNER", K_INNER, -1}, {"INSERT", K_INSERT, -1}, {"INT", K_INT, -1}, {"INTEGER", K_INT, -1},
    {"INTO", K_INTO, -1}, {"IS", K_IS, -1}, {"JOIN", K_JOIN, -1}, {"KEY", K_KEY, -1},
    {"LEFT", K_LEFT, -1}, {"LIKE", K_LIKE, ZN_LIKE}, {"MAX", K_MAX, ZN_MAX}, {"MIN", K_MIN, ZN_MIN},
    {"NCHAR", K_NCHAR, -1}, {"NOT", K_NOT, ZN_NOT}, {"NULL", K_NULL, -1}, {"NUMBER", K_DEC, -1},
    {"NUMERIC", K_DEC, -1}, {"NVARCHAR", K_NCHAR, -1}, {"OF", K_OF, -1}, {"OFF", K_OFF, -1},
    {"ON", K_ON, -1}, {"OPTION", K_OPTION, -1}, {"OR", K_OR, ZN_OR}, {"ORDER", K_ORDER, -1},
    {"OUTER", K_OUTER, -1}, {"PASSWORD", K_PASSWORD, -1}, {"POSITION", K_POSITION, -1},
    {"PRECISION", K_PRECISION, -1}, {"PRIMARY", K_PRIMARY, -1}, {"PRIVILEGES", K_PRIVILEGES, -1},
    {"PROCEDURE", K_PROCEDURE, -1}, {"REAL", K_REAL, -1}, {"RENAME", K_RENAME, -1},
    {"RESOURCE", K_RESOURCE, -1}, {"REVOKE", K_REVOKE, -1}, {"RIGHT", K_RIGHT, -1},
    {"ROLLBACK", K_ROLLBACK, -1}, {"SELECT", K_SELECT, -1}, {"SET", K_SET, -1}, {"SKIP", K_SKIP, -1},
    {"SMALLINT", K_SMALLINT, -1}, {"SOME", K_ANY, ZN_ANY}, {"SUM", K_SUM, ZN_SUM},
    {"SYNONYM", K_SYNONYM, -1}, {"SYSDATE", K_SYSDATE, -1}, {"TABLE", K_TABLE, -1},
    {"THEN", K_THEN, -1}, {"TIME", K_DATE, -1}, {"TIMESTAMP", K_DATE, -1}, {"TO", K_TO, -1},
    {"TOP", K_TOP, -1}, {"UNION", K_UNION, -1}, {"UNIQUE", K_UNIQUE, -1}, {"UPDATE", K_UPDATE, -1},
    {"VALUES", K_VALUES, -1}, {"VARCHAR", K_CHAR, -1}, {"VARYING", K_VARYING, -1},
    {"VIEW", K_VIEW, -1}, {"WHEN", K_WHEN, -1}, {"WHERE", K_WHERE, -1}, {"WITH", K_WITH, -1},
    {"WORK", K_WORK, -1},
};
// A new word must be counted here and put at its place in byte order, or the build stops.
static_assert(sizeof kKeywords / sizeof kKeywords[0] == 108, "108 keywords");

// Byte order of a word of the table and a name of len bytes.
constexpr int word_order(const char *a, const char *b, int blen) {
  // b has no terminator, so its end is tested before b[i] is read. When one word starts the other,
  // the shorter comes first: "INT" against "INTEGER" gives -1.
  for (int i = 0;; ++i) {
    if (i == blen) return a[i] == '\0' ? 0 : 1;
    if (a[i] == '\0') return -1;
    // Compared as unsigned, so that name bytes from 128 up sort after the letters.
    if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
  }
}

// Stands in for std::strlen, which need not be usable in a constant expression.
constexpr int word_len(const char *w) {
  int n = 0;
  while (w[n] != '\0') ++n;
  return n;
}

constexpr bool keywords_sorted() {
  // Compares neighbours and refuses equal ones too, so a word cannot be entered twice.
  for (std::size_t i = 1; i < sizeof kKeywords / sizeof kKeywords[0]; ++i)
    if (word_order(kKeywords[i - 1].word, kKeywords[i].word, word_len(kKeywords[i].word)) >= 0) return false;
  return true;
}
static_assert(keywords_sorted(), "the keywords are looked up by halving");

// Every name of a statement is looked up here: by halving the sorted table.
const Keyword *keyword(const char *w, int len) {
  // The word, if present, lies in the half-open range from lo up to but not including hi; the
  // search ends when that range is empty.
  std::size_t lo = 0, hi = sizeof kKeywords / sizeof kKeywords[0];
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    const int r = word_order(kKeywords[mid].word, w, len);
    if (r == 0) return &kKeywords[mid];
    if (r < 0) lo = mid + 1;
    else hi = mid;
  }
  return nullptr;
}

// Bytes 128 to 254 count as letters. 255 does not, which matters because the -1 that peek() gives
// at the end of the text turns into 255 when cast.
bool name_start(unsigned char c) { return std::isalpha(c) || (c >= 128 && c <= 254); }
// A colon may stand inside a name but not start one, so ":7" remains a parameter.
bool name_byte(unsigned char c) {
  return std::isalnum(c) || (c >= 128 && c <= 254) || c == '#' || c == '$' || c == '@' || c == '_' || c == ':';
}

// Raises a lexer error (17 to 21) with the position text of off.
[[noreturn]] void lex_error(int num, int off) { ZPARAISE(num, off, nullptr); }

// The text has no terminator, so every look ahead goes through this bound. Bytes come back as 0 to
// 255 and cannot be mistaken for the -1 of the end.
int peek(int k = 0) { return zpa.pos + k < zpa.len ? static_cast<unsigned char>(zpa.text[zpa.pos + k]) : -1; }

int with_node(int token, int kind) {
  zzlval.n = ZPANODE(kind);
  return token;
}

// A quoted text between two equal quote bytes, the quote doubled inside
// standing for one. Returns the length; the bytes go to out.
int quoted(unsigned char q, int max, int toolong, char *out) {
  const int start = zpa.tokpos;
  ++zpa.pos;
  int n = 0;
  for (;;) {
    const int c = peek();
    // Reported at the opening quote, as the end of the text would not show which string was left
    // open.
    if (c < 0) lex_error(20, start);
    ++zpa.pos;
    if (c == q) {
      // A quote followed by another is stored as one, so 'it''s' gives the 4 bytes of it's;
      // followed by anything else, or by the end, it closes the text.
      if (peek() != q) break;
      ++zpa.pos;
    }
    // Tested when a further byte is about to be stored, so exactly max bytes are accepted and a
    // doubled quote counts once.
    if (n == max) lex_error(toolong, start);
    out[n++] = static_cast<char>(c);
  }
  return n;
}

// Digits alone up to 2147483647 give T_INT with the value in zzlval.i as well. A point, an
// exponent or a larger value gives T_DEC, with i at 0.
int number() {
  const int start = zpa.pos;
  bool dec = false;
  while (peek() >= '0' && peek() <= '9') ++zpa.pos;
  if (peek() == '.') {
    ++zpa.pos;
    while (peek() >= '0' && peek() <= '9') ++zpa.pos;
    dec = true;
  }
  // An "e" belongs to the number just when a digit follows, directly or after a sign. In "1e" the
  // number is 1 and the "e" starts the next token.
  if ((peek() == 'e' || peek() == 'E') &&
      ((peek(1) >= '0' && peek(1) <= '9') ||
       ((peek(1) == '+' || peek(1) == '-') && peek(2) >= '0' && peek(2) <= '9'))) {
    // Steps over the "e" and the sign or first digit, both already checked.
    zpa.pos += 2;
    while (peek() >= '0' && peek() <= '9') ++zpa.pos;
    dec = true;
  }
  const int len = zpa.pos - start;
  if (!dec) {
    long long v = 0;
    // Stops as soon as the limit is passed, so v cannot overflow however many digits there are.
    for (int i = start; i < zpa.pos && v <= 2147483647LL; ++i) v = v * 10 + (zpa.text[i] - '0');
    if (v <= 2147483647LL) {
      unsigned char q[QNUM_BUFLEN];
      const int ql = QCVI42N(static_cast<int>(v), q);
      zzlval.n = ZPACONST(QDT_NUM, ql, q);
      zzlval.i = static_cast<int>(v);
      // Keeps the last two integers, the older first: after "decimal(9, 2)" they are 9 and 2.
      zpa.lastint[0] = zpa.lastint[1];
      zpa.lastint[1] = zzlval.i;
      return T_INT;
    }
  }
  unsigned char q[QNUM_BUFLEN];
  const int ql = QCVS2N(len, zpa.text + start, q);
  if (ql <= 0) ZPAFAIL(nullptr);
  zzlval.n = ZPACONST(QDT_NUM, ql, q);
  zzlval.i = 0;
  return T_DEC;
}

// The string after a date-time escape letter: kind 'd', 't' or 's'.
int datetime_escape(int kind) {
  while (peek() == ' ' || peek() == '\t' || peek() == '\r' || peek() == '\n') ++zpa.pos;
  const int c = peek();
  // Byte 30 is the other string quote. The error points to the "{", where tokpos still stands.
  if (c != '\'' && c != 30) lex_error(18, zpa.tokpos);
  static char buf[4001];
  const int n = quoted(static_cast<unsigned char>(c), 4000, 21, buf);
  // The "}" is not read here. zpa.braces still counts the escape, so the next call of lex()
  // swallows it.
  zzlval.n = ZPADATE(kind, ZPACONST(QDT_CHAR, n, buf));
  return T_DTESC;
}

int lex() {
  // Goes round again after a part that gives no token of its own, such as "{fn", "{oj" or the "}"
  // of an escape.
  for (;;) {
    while (peek() == ' ' || peek() == '\t' || peek() == '\r' || peek() == '\n') ++zpa.pos;
    // Set after the blanks, so errors point to the token itself, and at the end of the text it
    // equals len even with trailing blanks, which zzerror relies on.
    zpa.tokpos = zpa.pos;
    zzlval.n = nullptr;
    // Until a value replaces it, i holds the token's offset.
    zzlval.i = zpa.pos;
    const int c = peek();
    if (c < 0) return T_END;
    if (name_start(static_cast<unsigned char>(c))) {
      char w[31];
      int n = 0;
      while (peek() >= 0 && (n == 0 || name_byte(static_cast<unsigned char>(peek())))) {
        if (n == 30) lex_error(19, zpa.tokpos);
        w[n++] = static_cast<char>(std::toupper(peek()));
        ++zpa.pos;
      }
      // After "{fn" most words are looked up as functions alone, so LEFT is the function in "{fn
      // left(name, 2)}" although it is a join keyword elsewhere.
      if (zpa.fnnext) {
        zpa.fnnext = false;
        // Inside "{fn": CONCAT, POSITION and CONVERT keep their own syntax.
        const Keyword *k = keyword(w, n);
        if (k && (k->token == K_CONCAT || k->token == K_POSITION || k->token == K_CONVERT)) return k->token;
        const int code = ZFNCODE(w, n);
        if (code < 0) lex_error(18, zpa.tokpos);
        zzlval.i = code;
        return T_FUNC;
      }
      // The order decides what a word means: keyword first, then function, then ODBC type, and a
      // plain name when none fits. A column called like one of these has to be written in double
      // quotes.
      if (const Keyword *k = keyword(w, n)) {
        if (k->kind >= 0) zzlval.n = ZPANODE(k->kind);
        // DATE among its synonyms: a date without a time of day.
        zzlval.i = k->token == K_DATE && n == 4 && std::memcmp(w, "DATE", 4) == 0;
        return k->token;
      }
      const int code = ZFNCODE(w, n);
      if (code >= 0) {
        zzlval.i = code;
        return T_FUNC;
      }
      // A type name becomes a numeric constant, so it can be an argument: convert(a, SQL_INTEGER)
      // has 10 as its second one.
      const int packed = ZSQPACK(w, n);
      if (packed >= 0) {
        unsigned char q[QNUM_BUFLEN];
        const int ql = QCVI42N(packed, q);
        zzlval.n = ZPACONST(QDT_NUM, ql, q);
        zzlval.i = packed;
        return T_ODBCTYPE;
      }
      zzlval.n = ZPANAM(w, n);
      return T_NAME;
    }
    // A point starts a number just before a digit, as in ".5"; otherwise it is the dot between
    // names.
    if ((c >= '0' && c <= '9') || (c == '.' && peek(1) >= '0' && peek(1) <= '9')) return number();
    switch (c) {
      case '"': {
        char w[30];
        // No keyword lookup and no change of case here, so "Mixed" stays as written. At most 30
        // bytes fit, and more give error 19.
        const int n = quoted('"', 30, 19, w);
        zzlval.n = ZPANAM(w, n);
        return T_NAME;
      }
      case '\'':
      case 30: {
        static char buf[4000];
        const int n = quoted(static_cast<unsigned char>(c), 4000, 21, buf);
        zzlval.n = ZPACONST(QDT_CHAR, n, buf);
        return T_STRING;
      }
      case '<':
        ++zpa.pos;
        // The second byte must be consumed before the node is made and returned, hence the comma.
        // Longer operators are tried ahead of the single "<".
        if (peek() == '>') return ++zpa.pos, with_node(T_CMP, ZN_NEQ);
        if (peek() == '=') return ++zpa.pos, with_node(T_CMP, ZN_LEQ);
        return with_node(T_CMP, ZN_LES);
      case '>':
        ++zpa.pos;
        if (peek() == '=') return ++zpa.pos, with_node(T_CMP, ZN_GEQ);
        return with_node(T_CMP, ZN_GRT);
      case '=': ++zpa.pos; return with_node(T_EQU, ZN_EQU);
      case '+': ++zpa.pos; return with_node(T_PLUS, ZN_ADD);
      case '-': ++zpa.pos; return with_node(T_MINUS, ZN_SUB);
      case '*': ++zpa.pos; return with_node(T_STAR, ZN_MUL);
      case '/': ++zpa.pos; return with_node(T_SLASH, ZN_DIV);
      case '|':
        ++zpa.pos;
        // One bar or two give the same token.
        if (peek() == '|') ++zpa.pos;
        return with_node(T_CONCAT, ZN_CONCAT);
      case '(':
        ++zpa.pos;
        // The mark "(+)" is recognised just when its three bytes are adjacent; with a blank inside
        // it is an ordinary "(".
        if (peek() == '+' && peek(1) == ')') {
          zpa.pos += 2;
          return T_OJMARK;
        }
        return '(';
      case '?':
        ++zpa.pos;
        zzlval.n = ZPAPARM();
        return T_PARM;
      case ':':
        ++zpa.pos;
        // The digits are passed over and not kept; ZPAPARM gives the number.
        if (peek() >= '0' && peek() <= '9') {
          while (peek() >= '0' && peek() <= '9') ++zpa.pos;
          zzlval.n = ZPAPARM();
          return T_PARM;
        }
        return ':';
      case '.': case ',': case ';': case ')':
        ++zpa.pos;
        return c;
      case '{': {
        ++zpa.pos;
        // Counted at once and given back when the matching "}" is swallowed; what is still open at
        // the end makes ZPAMAIN raise 17.
        ++zpa.braces;
        while (peek() == ' ' || peek() == '\t' || peek() == '\r' || peek() == '\n') ++zpa.pos;
        const int a = std::tolower(peek()), b = std::tolower(peek(1));
        // The letter must stand alone, so "{date" is not taken for "{d". At the end of the text
        // peek() gives -1, which name_byte() refuses, so that counts as a boundary too.
        const bool alone = !name_byte(static_cast<unsigned char>(peek(1)));
        if (a == 'd' && alone) return ++zpa.pos, datetime_escape('d');
        if (a == 't' && alone) return ++zpa.pos, datetime_escape('t');
        if (a == 't' && b == 's' && !name_byte(static_cast<unsigned char>(peek(2))))
          return zpa.pos += 2, datetime_escape('s');
        if (a == 'f' && b == 'n' && !name_byte(static_cast<unsigned char>(peek(2)))) {
          zpa.pos += 2;
          // The flag reaches over to the next name, which may come after blanks.
          zpa.fnnext = true;
          continue;
        }
        if (a == 'o' && b == 'j' && !name_byte(static_cast<unsigned char>(peek(2)))) {
          zpa.pos += 2;
          continue;
        }
        // Other words that start with "f" or "o" are refused here, at the letter and not at the
        // brace: "{fx" at offset 7 is reported at 9.
        if (a == 'f' || a == 'o') lex_error(18, zpa.pos);
        // The brace form of ESCAPE: the brace is a token of its own, and
        // its "}" then closes it as punctuation.
        --zpa.braces;
        return T_LBRACE;
      }
      case '}':
        ++zpa.pos;
        // An open escape takes the nearest "}". With none open the brace goes to the parser, which
        // needs it to close "{escape '!'}".
        if (zpa.braces > 0) {
          --zpa.braces;
          continue;
        }
        return '}';
      default:
        lex_error(18, zpa.tokpos);
    }
  }
}

}  // namespace

// The parser's way in to lex(), which has no linkage outside this unit.
int zzlex() { return lex(); }
