// vxsql-standin: the few things the server reads from SQL texts itself,
// over a small tokenizer that knows strings, quoted names and comments.
#include "platform/peers/sqlsrv/sqltext.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

namespace sqlsrv {

namespace {

enum class Tok { word, name, string, number, punct, param, end };

struct Token {
  Tok kind;
  size_t begin, end;  // bytes of the text
  std::string text;   // a word upper-cased; a quoted name without quotes
};

std::vector<Token> tokens(const std::string &s) {
  std::vector<Token> out;
  size_t i = 0, n = s.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (isspace(c)) {
      i++;
      continue;
    }
    if (c == '-' && i + 1 < n && s[i + 1] == '-') {
      while (i < n && s[i] != '\n') i++;
      continue;
    }
    if (c == '/' && i + 1 < n && s[i + 1] == '*') {
      size_t e = s.find("*/", i + 2);
      i = e == std::string::npos ? n : e + 2;
      continue;
    }
    size_t b = i;
    if (c == '\'') {
      for (i++; i < n; i++)
        if (s[i] == '\'') {
          if (i + 1 < n && s[i + 1] == '\'') i++;
          else break;
        }
      i = i < n ? i + 1 : n;
      out.push_back({Tok::string, b, i, s.substr(b, i - b)});
    } else if (c == '"' || c == '`' || c == '[') {
      char close = c == '[' ? ']' : static_cast<char>(c);
      size_t e = s.find(close, i + 1);
      i = e == std::string::npos ? n : e + 1;
      out.push_back({Tok::name, b, i, s.substr(b + 1, (e == std::string::npos ? n : e) - b - 1)});
    } else if (isalpha(c) || c == '_') {
      while (i < n && (isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_' || s[i] == '$')) i++;
      std::string w = s.substr(b, i - b);
      for (char &ch : w) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
      out.push_back({Tok::word, b, i, w});
    } else if (isdigit(c) || (c == '.' && i + 1 < n && isdigit(static_cast<unsigned char>(s[i + 1])))) {
      while (i < n && (isalnum(static_cast<unsigned char>(s[i])) || s[i] == '.')) i++;
      out.push_back({Tok::number, b, i, s.substr(b, i - b)});
    } else if (c == '?') {
      for (i++; i < n && isdigit(static_cast<unsigned char>(s[i]));) i++;
      out.push_back({Tok::param, b, i, s.substr(b, i - b)});
    } else if ((c == ':' || c == '@' || c == '$') && i + 1 < n &&
               (isalpha(static_cast<unsigned char>(s[i + 1])) || s[i + 1] == '_')) {
      for (i++; i < n && (isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_');) i++;
      out.push_back({Tok::param, b, i, s.substr(b, i - b)});
    } else {
      i++;
      out.push_back({Tok::punct, b, i, std::string(1, static_cast<char>(c))});
    }
  }
  out.push_back({Tok::end, n, n, ""});
  return out;
}

bool is(const Token &t, const char *word) { return t.kind == Tok::word && t.text == word; }
bool is_p(const Token &t, char c) { return t.kind == Tok::punct && t.text[0] == c; }
bool is_ident(const Token &t) { return t.kind == Tok::word || t.kind == Tok::name; }

// The index after the parenthesis that closes the one at `i`.
size_t skip_parens(const std::vector<Token> &t, size_t i) {
  int depth = 0;
  for (; t[i].kind != Tok::end; i++) {
    if (is_p(t[i], '(')) depth++;
    else if (is_p(t[i], ')') && --depth == 0) return i + 1;
  }
  return i;
}

// Splits the tokens from `i` up to the closing parenthesis of the current
// level (or `stop` words at depth 0) into comma-separated items.
std::vector<std::pair<size_t, size_t>> items(const std::vector<Token> &t, size_t i,
                                             const std::vector<const char *> &stop) {
  std::vector<std::pair<size_t, size_t>> out;
  size_t b = i;
  int depth = 0;
  for (; t[i].kind != Tok::end; i++) {
    if (is_p(t[i], '(')) depth++;
    else if (is_p(t[i], ')')) {
      if (depth == 0) break;
      depth--;
    } else if (depth == 0 && is_p(t[i], ',')) {
      out.push_back({b, i});
      b = i + 1;
    } else if (depth == 0 && t[i].kind == Tok::word) {
      bool hit = false;
      for (const char *w : stop) hit |= t[i].text == w;
      if (hit) break;
    }
  }
  if (i > b) out.push_back({b, i});
  return out;
}

int number_in(const std::string &s, size_t *pos) {
  while (*pos < s.size() && !isdigit(static_cast<unsigned char>(s[*pos]))) {
    if (s[*pos] == ')') return -1;
    (*pos)++;
  }
  if (*pos >= s.size()) return -1;
  int v = atoi(s.c_str() + *pos);
  while (*pos < s.size() && isdigit(static_cast<unsigned char>(s[*pos]))) (*pos)++;
  return v;
}

// The name our CREATE TABLE rewrite gives an exact numeric type: it holds
// "TEXT", which gives the column text affinity.
const char kTextSuffix[] = "_VXTEXT";

// The check a column of this type gets: 'D' a date, 'T' a timestamp, 'C'
// a text of at most n bytes, 'N' of at most n characters; 0 none.
char value_check_kind(const std::string &type) {
  if (type == "DATE") return 'D';
  if (type == "TIMESTAMP") return 'T';
  if (type == "CHAR" || type == "CHARACTER" || type == "VARCHAR") return 'C';
  if (type == "NCHAR" || type == "NVARCHAR") return 'N';
  return 0;
}

}  // namespace

bool valid_date(int year, int month, int day) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

namespace {

// Digits from p, at least one and at most `most`; -1 without one.
int digits(const char *&p, int most) {
  int v = 0, n = 0;
  while (n < most && *p >= '0' && *p <= '9') v = v * 10 + (*p++ - '0'), n++;
  return n ? v : -1;
}

}  // namespace

bool valid_value_text(char kind, const char *text) {
  const char *p = text;
  const int y = digits(p, 4);
  if (y < 0 || *p++ != '-') return false;
  const int mo = digits(p, 2);
  if (mo < 0 || *p++ != '-') return false;
  const int d = digits(p, 2);
  if (d < 0 || !valid_date(y, mo, d)) return false;
  if (*p == 0) return true;
  if (kind != 'T' || (*p != ' ' && *p != 'T')) return false;
  p++;
  const int h = digits(p, 2);
  if (h < 0 || h > 23 || *p++ != ':') return false;
  const int mi = digits(p, 2);
  if (mi < 0 || mi > 59) return false;
  if (*p == ':') {
    p++;
    const int sec = digits(p, 2);
    if (sec < 0 || sec > 61) return false;
  }
  if (*p == '.') {
    p++;
    if (digits(p, 9) < 0) return false;
  }
  return *p == 0;
}

bool is_long_type(int t) { return t == 14 || t == 15 || (t >= 22 && t <= 25); }

SqlType type_of_decl(const std::string &decl_in) {
  SqlType r;
  std::string d;
  for (char c : decl_in) d += static_cast<char>(toupper(static_cast<unsigned char>(c)));
  size_t p = d.find_first_not_of(" \t\n");
  if (p == std::string::npos) return r;
  size_t e = p;
  while (e < d.size() && (isalnum(static_cast<unsigned char>(d[e])) || d[e] == '_')) e++;
  std::string name = d.substr(p, e - p);
  if (name.size() > sizeof kTextSuffix - 1 && name.compare(name.size() - (sizeof kTextSuffix - 1), std::string::npos, kTextSuffix) == 0)
    name.resize(name.size() - (sizeof kTextSuffix - 1));
  // A second word: DOUBLE PRECISION, CHARACTER VARYING.
  size_t e2 = d.find_first_not_of(" \t", e);
  std::string second;
  if (e2 != std::string::npos) {
    size_t e3 = e2;
    while (e3 < d.size() && isalpha(static_cast<unsigned char>(d[e3]))) e3++;
    second = d.substr(e2, e3 - e2);
  }
  size_t q = e;
  int a = -1, b = -1;
  size_t open = d.find('(', e);
  if (open != std::string::npos) {
    q = open + 1;
    a = number_in(d, &q);
    size_t comma = d.find(',', q);
    size_t close = d.find(')', q);
    if (comma != std::string::npos && (close == std::string::npos || comma < close)) {
      q = comma + 1;
      b = number_in(d, &q);
    }
  }
  auto set = [&](int16_t t, int32_t len, int32_t prec, int16_t scale = 0) {
    r.type = t, r.len = len, r.precision = prec, r.scale = scale;
  };
  auto text = [&](int16_t t, int n) {
    if (n <= 0) n = 1;
    if (n > 65000) n = 65000;
    set(t, n + 1, n);
  };
  if (name == "INTEGER" || name == "INT") set(4, 4, 10);
  else if (name == "SMALLINT") set(3, 2, 5);
  else if (name == "TINYINT") set(11, 1, 3);
  else if (name == "BIGINT") set(16, 8, 19);
  else if (name == "BIT") set(13, 1, 1);
  else if (name == "REAL") set(5, 4, 7);
  else if (name == "FLOAT" || name == "DOUBLE") set(6, 8, 15);
  else if (name == "NUMERIC" || name == "DECIMAL" || name == "DEC")
    set(2, 20, a > 0 ? (a > 32 ? 32 : a) : 32, static_cast<int16_t>(b > 0 ? b : 0));
  else if (name == "MONEY") set(8, 20, a > 0 ? a : 19, static_cast<int16_t>(b >= 0 ? b : 2));
  else if ((name == "CHAR" || name == "CHARACTER") && second == "VARYING") text(21, a > 0 ? a : 1);
  else if (name == "CHAR" || name == "CHARACTER") text(1, a > 0 ? a : 1);
  else if (name == "VARCHAR") text(21, a > 0 ? a : 255);
  else if (name == "NCHAR") text(17, a > 0 ? a : 1);
  else if (name == "NVARCHAR") text(18, a > 0 ? a : 255);
  else if (name == "DATE") set(7, 4, 10);
  else if (name == "TIME") set(9, 6, 8);
  else if (name == "TIMESTAMP") set(10, 10, 23);
  else if (name == "BINARY") set(12, (a > 0 ? a : 1) + 4, a > 0 ? a : 1);
  else if (name == "VARBINARY") set(26, (a > 0 ? a : 255) + 4, a > 0 ? a : 255);
  else if (name == "LVARCHAR") set(14, 64, 2147483647);
  else if (name == "NLVARCHAR") set(24, 64, 2147483647);
  else if (name == "CLOB") set(23, 64, 2147483647);
  else if (name == "LVARBINARY") set(15, 64, 2147483647);
  else if (name == "BLOB") set(22, 64, 2147483647);
  return r;
}

std::string statement_kind(const std::string &text) {
  auto t = tokens(text);
  size_t i = 0;
  while (is_p(t[i], '(') || is_p(t[i], '{')) i++;
  if (t[i].kind != Tok::word) return "";
  const std::string &w = t[i].text;
  if (w == "SELECT" || w == "WITH" || w == "VALUES") {
    for (size_t k = i; t[k].kind != Tok::end; k++)
      if (is(t[k], "FOR") && is(t[k + 1], "UPDATE")) return "SELECT FOR UPDATE";
    return "SELECT";
  }
  if (w == "CALL" || w == "EXEC" || w == "EXECUTE") return "CALL PROCEDURE";
  if ((w == "CREATE" || w == "DROP" || w == "ALTER") && t[i + 1].kind == Tok::word) {
    size_t k = i + 1;
    while (is(t[k], "UNIQUE") || is(t[k], "TEMP") || is(t[k], "TEMPORARY")) k++;
    return w + " " + t[k].text;
  }
  return w;
}

std::string sqlite_text(const std::string &text, bool *for_update) {
  auto t = tokens(text);
  std::string out = text;
  if (for_update) *for_update = false;
  // A trailing FOR UPDATE [OF cols].
  for (size_t k = 0; t[k].kind != Tok::end; k++)
    if (is(t[k], "FOR") && is(t[k + 1], "UPDATE")) {
      if (for_update) *for_update = true;
      size_t stop = text.size();
      size_t m = k + 2;
      if (is(t[m], "OF")) {
        for (m++; is_ident(t[m]) || is_p(t[m], ','); m++) {
        }
      }
      if (t[m].kind == Tok::end || is_p(t[m], ';')) {
        out = text.substr(0, t[k].begin) + (t[m].kind == Tok::end ? std::string() : text.substr(t[m].begin, stop));
        t = tokens(out);
      }
      break;
    }
  size_t i = 0;
  if (!(is(t[i], "CREATE") || is(t[i], "ALTER"))) return out;
  bool table = false;
  for (size_t k = 0; k < 4 && t[k].kind != Tok::end; k++) table |= is(t[k], "TABLE");
  if (!table) return out;
  const bool alter = is(t[0], "ALTER");
  std::string s;
  size_t last = 0;
  int depth = 0;
  for (size_t k = 0; t[k].kind != Tok::end; k++) {
    if (is_p(t[k], '(')) depth++;
    else if (is_p(t[k], ')')) depth--;
    if (t[k].kind == Tok::word && (t[k].text == "NUMERIC" || t[k].text == "DECIMAL" || t[k].text == "DEC" || t[k].text == "MONEY") &&
        k > 0 && is_ident(t[k - 1])) {
      s += out.substr(last, t[k].end - last);
      s += kTextSuffix;
      last = t[k].end;
    }
    // A column definition (name, type) of the column list or of ALTER
    // TABLE … ADD: a date, timestamp or sized text column gets a CHECK
    // that refuses what the column cannot hold.
    const bool column = k >= 2 && is_ident(t[k - 1]) &&
                        (alter ? depth == 0 && (is(t[k - 2], "ADD") || is(t[k - 2], "COLUMN"))
                               : depth == 1 && (is_p(t[k - 2], '(') || is_p(t[k - 2], ',')));
    if (!column || t[k].kind != Tok::word) continue;
    const char kind = value_check_kind(t[k].text);
    if (!kind) continue;
    size_t e = k + 1;
    if (is(t[e], "VARYING")) e++;
    if (is_p(t[e], '(')) e = skip_parens(t, e);
    const size_t type_end = t[e - 1].end;
    const SqlType ty = type_of_decl(out.substr(t[k].begin, type_end - t[k].begin));
    const int limit = kind == 'C' || kind == 'N' ? ty.precision : 0;
    s += out.substr(last, type_end - last);
    s += " CHECK (vxsql_valid('" + std::string(1, kind) + "', " + std::to_string(limit) + ", " +
         out.substr(t[k - 1].begin, t[k - 1].end - t[k - 1].begin) + "))";
    last = type_end;
    k = e - 1;
  }
  s += out.substr(last);
  return s;
}

std::vector<std::string> select_casts(const std::string &text) {
  auto t = tokens(text);
  std::vector<std::string> out;
  size_t i = 0;
  while (t[i].kind != Tok::end && !is(t[i], "SELECT")) {
    if (is_p(t[i], '(')) i = skip_parens(t, i);
    else i++;
  }
  if (t[i].kind == Tok::end) return out;
  i++;
  if (is(t[i], "DISTINCT") || is(t[i], "ALL")) i++;
  for (auto [b, e] : items(t, i, {"FROM", "WHERE", "GROUP", "ORDER", "UNION", "LIMIT", "HAVING", "EXCEPT", "INTERSECT"})) {
    std::string cast;
    if (is(t[b], "CAST") && is_p(t[b + 1], '(')) {
      size_t close = skip_parens(t, b + 1);
      // CAST(...) alone, or with an alias
      bool alone = close == e || (close + 1 == e && is_ident(t[close])) ||
                   (close + 2 == e && is(t[close], "AS") && is_ident(t[close + 1]));
      if (alone) {
        // the type after the last AS at the cast's own level
        int depth = 0;
        size_t as = 0;
        for (size_t k = b + 2; k + 1 < close; k++) {
          if (is_p(t[k], '(')) depth++;
          else if (is_p(t[k], ')')) depth--;
          else if (depth == 0 && is(t[k], "AS")) as = k;
        }
        if (as) cast = text.substr(t[as + 1].begin, t[close - 1].begin - t[as + 1].begin);
      }
    } else if (is(t[b], "CONVERT") && is_p(t[b + 1], '(') && t[b + 2].kind == Tok::string) {
      // convert('type', value): the catalog's own spelling of a cast
      size_t close = skip_parens(t, b + 1);
      bool alone = close == e || (close + 1 == e && is_ident(t[close])) ||
                   (close + 2 == e && is(t[close], "AS") && is_ident(t[close + 1]));
      const std::string &q = t[b + 2].text;
      if (alone && q.size() >= 2) cast = q.substr(1, q.size() - 2);
    }
    out.push_back(cast);
  }
  return out;
}

std::string insert_table(const std::string &text) {
  auto t = tokens(text);
  size_t i = 0;
  if (!(is(t[i], "INSERT") || is(t[i], "REPLACE"))) return "";
  for (i++; t[i].kind == Tok::word && !is(t[i], "INTO"); i++) {
  }
  if (!is(t[i], "INTO") || !is_ident(t[i + 1])) return "";
  std::string name = t[i + 1].kind == Tok::name ? t[i + 1].text : text.substr(t[i + 1].begin, t[i + 1].end - t[i + 1].begin);
  if (is_p(t[i + 2], '.') && is_ident(t[i + 3]))
    name = t[i + 3].kind == Tok::name ? t[i + 3].text : text.substr(t[i + 3].begin, t[i + 3].end - t[i + 3].begin);
  return name;
}

std::vector<ParamTarget> param_targets(const std::string &text) {
  auto t = tokens(text);
  std::vector<ParamTarget> out;
  for (const auto &k : t)
    if (k.kind == Tok::param) out.push_back({});
  auto raw = [&](const Token &k) { return k.kind == Tok::name ? k.text : text.substr(k.begin, k.end - k.begin); };
  // The marker index of token position p.
  auto marker_at = [&](size_t p) {
    int n = 0;
    for (size_t k = 0; k < p; k++) n += t[k].kind == Tok::param;
    return n;
  };
  size_t i = 0;
  if (is(t[i], "INSERT") || is(t[i], "REPLACE")) {
    std::string table = insert_table(text);
    while (t[i].kind != Tok::end && !is(t[i], "INTO")) i++;
    if (t[i].kind == Tok::end) return out;
    i += 2;
    if (is_p(t[i], '.')) i += 2;
    std::vector<std::string> cols;
    if (is_p(t[i], '(')) {
      for (auto [b, e] : items(t, i + 1, {}))
        cols.push_back(e == b + 1 && is_ident(t[b]) ? raw(t[b]) : std::string());
      i = skip_parens(t, i);
    }
    if (!is(t[i], "VALUES") || !is_p(t[i + 1], '(')) return out;
    int pos = 0;
    for (auto [b, e] : items(t, i + 2, {})) {
      if (e == b + 1 && t[b].kind == Tok::param) {
        int m = marker_at(b);
        ParamTarget &p = out[static_cast<size_t>(m)];
        p.table = table;
        if (!cols.empty()) {
          if (static_cast<size_t>(pos) < cols.size()) p.column = cols[static_cast<size_t>(pos)];
        } else {
          p.position = pos;
        }
      }
      pos++;
    }
    return out;
  }
  if (is(t[i], "UPDATE")) {
    size_t n = i + 1;
    while (is(t[n], "OR") || is(t[n], "ROLLBACK") || is(t[n], "ABORT") || is(t[n], "REPLACE") || is(t[n], "FAIL") ||
           is(t[n], "IGNORE"))
      n++;
    if (!is_ident(t[n])) return out;
    std::string table = raw(t[n]);
    n++;
    if (is_p(t[n], '.') && is_ident(t[n + 1])) table = raw(t[n + 1]), n += 2;
    while (t[n].kind != Tok::end && !is(t[n], "SET")) n++;
    if (t[n].kind == Tok::end) return out;
    for (auto [b, e] : items(t, n + 1, {"WHERE", "FROM", "RETURNING"})) {
      if (e == b + 3 && is_ident(t[b]) && is_p(t[b + 1], '=') && t[b + 2].kind == Tok::param) {
        ParamTarget &p = out[static_cast<size_t>(marker_at(b + 2))];
        p.table = table;
        p.column = raw(t[b]);
      }
    }
  }
  return out;
}

bool decimal_to_num(const char *t, size_t n, void *out) {
  size_t i = 0;
  bool negative = false;
  if (i < n && t[i] == '-') negative = true, i++;
  const size_t int_start = i;
  while (i < n && t[i] >= '0' && t[i] <= '9') i++;
  const size_t int_end = i;
  size_t frac_start = i, frac_end = i;
  if (i < n && t[i] == '.') {
    frac_start = ++i;
    while (i < n && t[i] >= '0' && t[i] <= '9') i++;
    frac_end = i;
  }
  if (i != n || (int_end == int_start && frac_end == frac_start)) return false;
  // Decimal digits with the point after `point` of them, without the
  // integer part's leading zeros and the fraction's trailing zeros.
  size_t a = int_start, b = frac_end;
  while (a < int_end && t[a] == '0') a++;
  while (b > frac_start && t[b - 1] == '0') b--;
  const size_t int_len = int_end - a, frac_len = b - frac_start;
  if (int_len + frac_len > 64) return false;
  char digits[68];
  size_t nd = 0;
  if (int_len % 2) digits[nd++] = '0';
  memcpy(digits + nd, t + a, int_len);
  nd += int_len;
  memcpy(digits + nd, t + frac_start, frac_len);
  nd += frac_len;
  if (frac_len % 2) digits[nd++] = '0';
  int e = static_cast<int>((int_len + 1) / 2);
  int pairs[34];
  size_t np = 0;
  for (size_t k = 0; k < nd; k += 2) pairs[np++] = (digits[k] - '0') * 10 + (digits[k + 1] - '0');
  size_t lead = 0;
  while (lead < np && pairs[lead] == 0) lead++, e--;
  while (np > lead && pairs[np - 1] == 0) np--;
  unsigned char data[18] = {};
  short length;
  const size_t count = np - lead;
  if (count == 0) {
    data[0] = 0xC1;  // zero
    length = 2;
  } else {
    if (count > 16 || e + 64 < 0 || e + 64 > 127) return false;
    data[0] = static_cast<unsigned char>(negative ? 127 - (e + 64) : 0x80 | (e + 64));
    for (size_t k = 0; k < count; k++) {
      int d = pairs[lead + k];
      if (negative) d = k + 1 < count ? 99 - d : 100 - d;
      data[k + 1] = static_cast<unsigned char>(d);
    }
    length = static_cast<short>(1 + count);
  }
  unsigned char *o = static_cast<unsigned char *>(out);
  memcpy(o, &length, sizeof length);
  memcpy(o + sizeof length, data, sizeof data);
  return true;
}

}  // namespace sqlsrv

namespace sqlsrv {

bool parse_call(const std::string &text, std::string &owner, std::string &proc, std::vector<CallArg> &args) {
  auto t = tokens(text);
  owner.clear(), proc.clear(), args.clear();
  size_t i = 0;
  if (!is(t[i], "CALL")) return false;
  i++;
  if (!is_ident(t[i])) return false;
  proc = t[i].kind == Tok::name ? t[i].text : text.substr(t[i].begin, t[i].end - t[i].begin);
  i++;
  if (is_p(t[i], '.')) {
    owner = proc;
    if (!is_ident(t[i + 1])) return false;
    proc = t[i + 1].kind == Tok::name ? t[i + 1].text : text.substr(t[i + 1].begin, t[i + 1].end - t[i + 1].begin);
    i += 2;
  }
  if (!is_p(t[i], '(')) return false;
  i++;
  if (is_p(t[i], ')')) return t[i + 1].kind == Tok::end || (is_p(t[i + 1], ';') && t[i + 2].kind == Tok::end);
  for (;;) {
    CallArg a;
    bool negative = false;
    if (is_p(t[i], '-')) negative = true, i++;
    if (t[i].kind == Tok::string && !negative) {
      const std::string &q = t[i].text;
      if (q.size() < 2 || q.back() != '\'' ) return false;
      for (size_t k = 1; k + 1 < q.size(); k++) {
        a.text.push_back(q[k]);
        if (q[k] == '\'') k++;  // a doubled quote is one quote
      }
      a.is_text = true;
    } else if (t[i].kind == Tok::number) {
      char *end = nullptr;
      long long v = strtoll(t[i].text.c_str(), &end, 10);
      if (!end || *end) return false;
      a.number = negative ? -v : v;
    } else if (t[i].kind == Tok::param) {
      a.marker = true;
    } else {
      return false;
    }
    args.push_back(std::move(a));
    i++;
    if (is_p(t[i], ',')) {
      i++;
      continue;
    }
    if (!is_p(t[i], ')')) return false;
    i++;
    break;
  }
  if (is_p(t[i], ';')) i++;
  return t[i].kind == Tok::end;
}

}  // namespace sqlsrv
