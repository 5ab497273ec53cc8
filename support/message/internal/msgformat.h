// Filling message texts with arguments. A message text may come from a
// message file, so it is never handed to printf: only the placeholders below
// are replaced and every other "%" sequence is copied as it stands.
#pragma once

#include <cstddef>
#include <initializer_list>

namespace kelmo::message {

// One argument: a text, or a number when `is_number`.
struct Arg {
  const char *text = nullptr;
  long long number = 0;
  bool is_number = false;

  Arg(const char *t) : text(t) {}  // NOLINT: texts convert implicitly
  Arg(int n) : number(n), is_number(true) {}
  Arg(long n) : number(n), is_number(true) {}
  Arg(unsigned int n) : number(n), is_number(true) {}
  Arg(long long n) : number(n), is_number(true) {}
};

// Formats `text` into out (size bytes, always terminated when size > 0):
// %1 to %6 take the argument of that number; %% gives %. With `sequential`,
// a printf-style conversion (%s, %d, %08x, ...) also takes the next argument
// in order when the argument is of the conversion's kind (a text for s, a
// number for d i u x X o). Returns the length of the whole result, which may
// exceed size - 1 (the output is then cut).
std::size_t format(char *out, std::size_t size, const char *text, const Arg *args, int count,
                   bool sequential);

// Formats message text as above (sequential conversions allowed) and writes it
// to the error output.
void eprint(const char *text, std::initializer_list<Arg> args);

}  // namespace kelmo::message
