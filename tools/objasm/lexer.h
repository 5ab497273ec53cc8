// Tokens and operand expressions of the assembler's text form.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace objasm {

struct Token {
  enum Kind { kIdent, kNumber, kString, kPunct } kind;
  std::string text;      // identifier, string bytes, or the punctuation
  std::int64_t value = 0;  // numbers and character literals
};

// One operand: an optional "key=" and its tokens.
struct Arg {
  std::string key;
  std::vector<Token> toks;
};

struct Statement {
  int line = 0;
  std::string label;  // "" when none
  std::string op;     // directive (with its dot) or mnemonic; "" for a label alone
  std::vector<Arg> args;
};

// Splits one line into a statement; false with a message on a bad line.
bool parse_line(const std::string &line, int number, Statement *out, std::string *error);

// Symbol lookup for expression evaluation: the value, or nullopt when the
// symbol is not (yet) defined.
using Lookup = std::function<std::optional<std::int64_t>(const std::string &)>;

// Evaluates an operand expression: numbers, 'c' characters, symbols,
// + - * << >> | &, parentheses, and the functions linkage(n) (a LINKAGE
// address kind), hi(x) and lo(x) (16-bit halves).
bool evaluate(const std::vector<Token> &toks, const Lookup &lookup, std::int64_t *value,
              std::string *error);

// True when the operand is a single string token (its bytes in *bytes).
bool string_arg(const Arg &arg, std::string *bytes);

}  // namespace objasm
