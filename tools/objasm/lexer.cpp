// The assembler's line splitter and expression evaluator.
#include "tools/objasm/lexer.h"

#include <cctype>

namespace objasm {
namespace {

// The leading dot lets directive names lex as ordinary identifiers. Digits are left out here but
// allowed by ident_char, so a token starting with a digit goes to the number branch.
bool ident_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '$'; }
bool ident_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '.'; }

// Decodes one character of a quoted literal and moves *i past everything it consumed. *i must be
// inside the string on entry. A false return means an unknown or truncated escape; the caller
// supplies the message.
bool read_escape(const std::string &s, std::size_t *i, char *out) {
  char c = s[*i];
  if (c != '\\') {
    *out = c;
    ++*i;
    return true;
  }
  if (*i + 1 >= s.size()) return false;
  char e = s[*i + 1];
  *i += 2;
  switch (e) {
    case 'n': *out = '\n'; return true;
    case 'r': *out = '\r'; return true;
    case 't': *out = '\t'; return true;
    case '0': *out = '\0'; return true;
    case '\\': case '\'': case '"': *out = e; return true;
    // Exactly two hex digits are required. \x41 gives 4 * 16 + 1 = 65, and a third digit would be
    // read as the next plain character.
    case 'x': {
      int v = 0;
      for (int k = 0; k < 2; ++k) {
        if (*i >= s.size() || !std::isxdigit(static_cast<unsigned char>(s[*i]))) return false;
        char h = s[(*i)++];
        v = v * 16 + (std::isdigit(static_cast<unsigned char>(h)) ? h - '0' : (std::tolower(h) - 'a' + 10));
      }
      *out = static_cast<char>(v);
      return true;
    }
    default: return false;
  }
}

// Appends tokens to *toks from left to right and stops at the first error, so *toks may hold a
// partial list when this returns false. The order of the branches matters, because several token
// kinds can begin with the same character.
bool tokenize(const std::string &line, std::vector<Token> *toks, std::string *error) {
  std::size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    // The comment test runs only between tokens, so a semicolon inside a quoted literal is kept as
    // data.
    if (c == ';') break;
    if (std::isspace(static_cast<unsigned char>(c))) { ++i; continue; }
    // This must come before the identifier branch, which would otherwise take the x as a name.
    // Spaces between digits are dropped: x"C1 C2" becomes the two bytes 0xC1 and 0xC2.
    if ((c == 'x' || c == 'X') && i + 1 < line.size() && line[i + 1] == '"') {
      std::size_t close = line.find('"', i + 2);
      if (close == std::string::npos) { *error = "unterminated hex string"; return false; }
      std::string hex;
      for (std::size_t k = i + 2; k < close; ++k)
        if (!std::isspace(static_cast<unsigned char>(line[k]))) hex += line[k];
      if (hex.size() % 2) { *error = "odd number of hex digits"; return false; }
      std::string bytes;
      for (std::size_t k = 0; k < hex.size(); k += 2) {
        if (!std::isxdigit(static_cast<unsigned char>(hex[k])) || !std::isxdigit(static_cast<unsigned char>(hex[k + 1]))) {
          *error = "bad hex digit"; return false;
        }
        auto nibble = [](char h) { return std::isdigit(static_cast<unsigned char>(h)) ? h - '0' : std::tolower(h) - 'a' + 10; };
        bytes += static_cast<char>(nibble(hex[k]) * 16 + nibble(hex[k + 1]));
      }
      toks->push_back({Token::kString, bytes});
      i = close + 1;
      continue;
    }
    if (ident_start(c)) {
      std::size_t j = i + 1;
      // COBOL names keep their hyphens: "WS-A" is one name; write "A - 1".
      while (j < line.size() && (ident_char(line[j]) ||
                                 (line[j] == '-' && j + 1 < line.size() && ident_char(line[j + 1]))))
        ++j;
      // Because digits also count after a hyphen, A-1 is a single name while A -1 is three tokens.
      // A trailing hyphen stays outside the name and becomes punctuation.
      toks->push_back({Token::kIdent, line.substr(i, j - i)});
      i = j;
      continue;
    }
    if (std::isdigit(static_cast<unsigned char>(c))) {
      std::size_t j = i;
      int base = 10;
      if (c == '0' && i + 1 < line.size() && (line[i + 1] == 'x' || line[i + 1] == 'X')) { base = 16; j += 2; }
      std::size_t start = j;
      while (j < line.size() && std::isxdigit(static_cast<unsigned char>(line[j]))) ++j;
      std::string digits = line.substr(start, j - start);
      if (digits.empty()) { *error = "bad number"; return false; }
      // The scan above accepts hex digits in either base, so 12ab arrives here whole and is
      // rejected instead of being split into 12 and a name.
      for (char d : digits)
        if (base == 10 && !std::isdigit(static_cast<unsigned char>(d))) { *error = "bad number " + digits; return false; }
      std::uint64_t v = 0;
      for (char d : digits) {
        unsigned digit = std::isdigit(static_cast<unsigned char>(d)) ? static_cast<unsigned>(d - '0')
                                                                     : static_cast<unsigned>(std::tolower(d) - 'a' + 10);
        // The limit is tested before multiplying, so v never wraps and always fits a signed 64-bit
        // value. With v = 922337203685477580 in base 10, a next digit of 7 passes and 8 fails.
        if (v > (0x7FFFFFFFFFFFFFFFull - digit) / static_cast<unsigned>(base)) { *error = "number too large"; return false; }
        v = v * static_cast<unsigned>(base) + digit;
      }
      toks->push_back({Token::kNumber, digits, static_cast<std::int64_t>(v)});
      i = j;
      continue;
    }
    if (c == '\'' || c == '"') {
      std::string bytes;
      std::size_t j = i + 1;
      // An escaped quote is consumed by read_escape as a pair, so it cannot end this loop.
      while (j < line.size() && line[j] != c) {
        char ch;
        if (!read_escape(line, &j, &ch)) { *error = "bad escape"; return false; }
        bytes += ch;
      }
      if (j >= line.size()) { *error = "unterminated quote"; return false; }
      if (c == '\'') {
        if (bytes.size() != 1) { *error = "a character literal holds one character"; return false; }
        // Going through unsigned char keeps the value in 0 to 255; '\xFF' is 255, not -1.
        toks->push_back({Token::kNumber, bytes, static_cast<unsigned char>(bytes[0])});
      } else {
        toks->push_back({Token::kString, bytes});
      }
      i = j + 1;
      continue;
    }
    if (c == '<' || c == '>') {
      // Angle brackets exist only as the doubled shift operators, each stored as one two-character
      // token.
      if (i + 1 < line.size() && line[i + 1] == c) {
        toks->push_back({Token::kPunct, std::string(2, c)});
        i += 2;
        continue;
      }
      *error = std::string("unexpected '") + c + "'";
      return false;
    }
    if (std::string_view(",:()+-*=|&").find(c) != std::string_view::npos) {
      toks->push_back({Token::kPunct, std::string(1, c)});
      ++i;
      continue;
    }
    *error = std::string("unexpected character '") + c + "'";
    return false;
  }
  return true;
}

// Recursive descent over one token list, with pos as the shared cursor. From loosest to tightest
// the levels are expr, sum, product and primary. Each returns false once *error is set, and
// callers pass that straight up. The token list, lookup and error string are held by reference or
// pointer and must outlive the evaluator.
struct Evaluator {
  const std::vector<Token> &t;
  const Lookup &lookup;
  std::string *error;
  std::size_t pos = 0;

  bool overflow() {
    *error = "value out of range in expression";
    return false;
  }
  // Advances only on a match, so callers can try one operator after another. The kind check keeps
  // a string literal containing "(" from acting as a parenthesis.
  bool punct(const char *p) {
    if (pos < t.size() && t[pos].kind == Token::kPunct && t[pos].text == p) { ++pos; return true; }
    return false;
  }
  bool primary(std::int64_t *v) {
    if (pos >= t.size()) { *error = "missing operand"; return false; }
    if (punct("-")) {
      if (!primary(v)) return false;
      // Only the most negative 64-bit value fails here. It can't be written as a literal but can
      // be computed, as in -9223372036854775807 - 1.
      if (__builtin_sub_overflow(std::int64_t{0}, *v, v)) return overflow();
      return true;
    }
    if (punct("(")) {
      if (!expr(v)) return false;
      if (!punct(")")) { *error = "missing ')'"; return false; }
      return true;
    }
    const Token &tok = t[pos++];
    if (tok.kind == Token::kNumber) { *v = tok.value; return true; }
    if (tok.kind == Token::kIdent) {
      // A name directly followed by "(" is always a function call and never reaches lookup. The
      // argument is evaluated before the function name is checked, so an error in the argument is
      // reported first.
      if (pos < t.size() && t[pos].kind == Token::kPunct && t[pos].text == "(") {
        ++pos;
        std::int64_t a;
        if (!expr(&a)) return false;
        if (!punct(")")) { *error = "missing ')'"; return false; }
        if (tok.text == "linkage") {
          // The bound keeps the result within 16 bits: 0x1FFF gives 0xFFF9, and linkage(2) gives
          // 17.
          if (a < 0 || a > 0x1FFF) return overflow();
          *v = (a << 3) | 1;
        }
        else if (tok.text == "hi") *v = (a >> 16) & 0xFFFF;
        else if (tok.text == "lo") *v = a & 0xFFFF;
        else { *error = "unknown function " + tok.text; return false; }
        return true;
      }
      auto found = lookup(tok.text);
      if (!found) { *error = "undefined symbol " + tok.text; return false; }
      *v = *found;
      return true;
    }
    *error = "unexpected '" + tok.text + "' in expression";
    return false;
  }
  bool product(std::int64_t *v) {
    if (!primary(v)) return false;
    while (punct("*")) {
      std::int64_t r;
      if (!primary(&r)) return false;
      if (__builtin_mul_overflow(*v, r, v)) return overflow();
    }
    return true;
  }
  bool sum(std::int64_t *v) {
    if (!product(v)) return false;
    for (;;) {
      std::int64_t r;
      if (punct("+")) { if (!product(&r)) return false; if (__builtin_add_overflow(*v, r, v)) return overflow(); }
      else if (punct("-")) { if (!product(&r)) return false; if (__builtin_sub_overflow(*v, r, v)) return overflow(); }
      else return true;
    }
  }
  // Shifts, | and & share one precedence level and group from the left, unlike in C: 1 | 2 << 4 is
  // (1 | 2) << 4 = 48. Addition binds tighter, so 1 + 2 << 3 is 24.
  bool expr(std::int64_t *v) {
    if (!sum(v)) return false;
    for (;;) {
      std::int64_t r;
      if (punct("<<")) {
        if (!sum(&r)) return false;
        // Checked before shifting so the result is at most 1 << 62. For r = 60 the largest left
        // operand accepted is 4.
        if (r < 0 || r > 62 || *v < 0 || *v > (std::int64_t{1} << (62 - r))) return overflow();
        *v <<= r;
      } else if (punct(">>")) {
        if (!sum(&r)) return false;
        // Unlike <<, a negative left operand is accepted; only the shift count is limited.
        if (r < 0 || r > 63) return overflow();
        *v >>= r;
      }
      else if (punct("|")) { if (!sum(&r)) return false; *v |= r; }
      else if (punct("&")) { if (!sum(&r)) return false; *v &= r; }
      else return true;
    }
  }
};

}  // namespace

// Splits a line into an optional label, an op and comma-separated operands, without evaluating
// anything. *out is untouched if tokenizing fails, but may be partly filled after a later error.
bool parse_line(const std::string &line, int number, Statement *out, std::string *error) {
  std::vector<Token> toks;
  if (!tokenize(line, &toks, error)) return false;
  *out = Statement{};
  out->line = number;
  std::size_t i = 0;
  if (toks.size() >= 2 && toks[0].kind == Token::kIdent && toks[1].kind == Token::kPunct && toks[1].text == ":") {
    out->label = toks[0].text;
    i = 2;
  }
  // A blank line, a comment or a lone label succeeds with an empty op, so callers must allow for
  // that.
  if (i >= toks.size()) return true;
  if (toks[i].kind != Token::kIdent) { *error = "expected a directive or mnemonic"; return false; }
  out->op = toks[i++].text;
  Arg arg;
  bool any = false;
  for (; i < toks.size(); ++i) {
    const Token &tok = toks[i];
    if (tok.kind == Token::kPunct && tok.text == ",") {
      if (!any) { *error = "empty operand"; return false; }
      // The move leaves arg in an unspecified state, hence the reset before the next operand.
      out->args.push_back(std::move(arg));
      arg = Arg{};
      any = false;
      continue;
    }
    // The any test limits key= to the start of an operand. In size=4+1 the key is size and the
    // tokens are 4, + and 1.
    if (!any && tok.kind == Token::kIdent && i + 1 < toks.size() && toks[i + 1].kind == Token::kPunct &&
        toks[i + 1].text == "=") {
      arg.key = tok.text;
      ++i;
      continue;
    }
    arg.toks.push_back(tok);
    any = true;
  }
  if (any) out->args.push_back(std::move(arg));
  else if (!arg.key.empty()) { *error = "missing value after " + arg.key + "="; return false; }
  return true;
}

// An empty token list fails with "missing operand". *value may already be overwritten when this
// returns false.
bool evaluate(const std::vector<Token> &toks, const Lookup &lookup, std::int64_t *value, std::string *error) {
  Evaluator e{toks, lookup, error};
  if (!e.expr(value)) return false;
  // expr stops at the first token it can't use, so leftovers such as the second number in "1 2"
  // must be rejected here.
  if (e.pos != toks.size()) { *error = "unexpected '" + toks[e.pos].text + "'"; return false; }
  return true;
}

// Returns false without an error message, which lets a caller try another reading of the operand.
// "A" qualifies, but 'A' doesn't, since character literals are number tokens.
bool string_arg(const Arg &arg, std::string *bytes) {
  if (arg.toks.size() != 1 || arg.toks[0].kind != Token::kString) return false;
  *bytes = arg.toks[0].text;
  return true;
}

}  // namespace objasm
