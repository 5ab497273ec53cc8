// Message texts filled with their arguments. A text may come from the
// message file, so it never reaches printf as a format: the message
// module's counted formatter replaces %1 to %6 by as many arguments as the
// caller really passes, and prints any other "%" sequence as it stands.
#pragma once

#include <stdio.h>

#include "kelmo/errout.h"
#include "kelmo/message.h"

namespace cobexec {

// One argument of a message: a text, or a number shown in decimal.
class MessageArg {
 public:
  MessageArg() = default;
  MessageArg(const char *text) : text_(text ? text : "(null)") {}  // NOLINT: texts convert implicitly
  MessageArg(char *text) : MessageArg(static_cast<const char *>(text)) {}  // NOLINT
  MessageArg(int n) : MessageArg(static_cast<long long>(n)) {}  // NOLINT
  MessageArg(long n) : MessageArg(static_cast<long long>(n)) {}  // NOLINT
  MessageArg(long long n) {  // NOLINT
    snprintf(number_, sizeof number_, "%lld", n);
    text_ = nullptr;
  }
  MessageArg(const MessageArg &) = default;
  MessageArg &operator=(const MessageArg &) = default;
  const char *text() const { return text_ ? text_ : number_; }

 private:
  const char *text_ = "";
  char number_[24] = "";
};

// `text` (a message text) with up to six arguments, into out
// (A_MESSAGE_BUFFER bytes).
template <typename... Args>
int fill_message(char *out, const char *text, const Args &...args) {
  static_assert(sizeof...(Args) <= 6, "a message takes at most six arguments");
  const MessageArg a[6] = {MessageArg(args)...};
  return msprintf(out, text, static_cast<int>(sizeof...(Args)), a[0].text(), a[1].text(), a[2].text(), a[3].text(),
                  a[4].text(), a[5].text());
}

// The same into a smaller buffer, cut to its size.
template <typename... Args>
void fill_message_cut(char *out, unsigned long size, const char *text, const Args &...args) {
  char whole[A_MESSAGE_BUFFER];
  fill_message(whole, text, args...);
  unsigned long i = 0;
  for (; size > 0 && i + 1 < size && whole[i]; ++i) out[i] = whole[i];
  if (size > 0) out[i] = '\0';
}

// Message `number` (else `fallback`) filled and written to the error output.
template <typename... Args>
void eprint_message(int number, const char *fallback, const Args &...args) {
  char whole[A_MESSAGE_BUFFER];
  fill_message(whole, message_get(number, 0, fallback), args...);
  eputs(whole);
}

}  // namespace cobexec
