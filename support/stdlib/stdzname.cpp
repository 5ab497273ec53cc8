// Normalisation of program, file and variable names (case, hyphens, quoted
// parts, separators), into the thread's name buffer or in place.
#include "kelmo/stdzname.h"

#include <cstddef>
#include <cstdint>

#include "kelmo/dbcs.h"
#include "support/stdlib/internal/namebuf.h"

namespace {

static_assert(STDZ_NAME_MAX + 1 == kelmo::kNameBufferSize);

// ASCII classes only: bytes 128-255 are never letters here, whatever the
// process locale says.
bool is_space(unsigned c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_upper(unsigned c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(unsigned c) { return c >= 'a' && c <= 'z'; }
bool is_alnum(unsigned c) { return is_upper(c) || is_lower(c) || (c >= '0' && c <= '9'); }
bool is_quote(unsigned c) { return c == '"' || c == '\''; }

struct Outcome {
  size_t length;     // bytes written (or that would be written)
  bool open_quote;   // the name ended inside a quoted part
};

// One pass over the name. With out null nothing is written (a dry run that
// tells how the name ends). out may equal in: a pass never writes ahead of
// what it has read.
Outcome normalise(const unsigned char *in, size_t len, int flags, unsigned char *out,
                  size_t limit) {
  size_t i = 0, n = 0;
  bool quoted = false;
  auto put = [&](unsigned c) {
    if (out) out[n] = static_cast<unsigned char>(c);
    ++n;
  };
  while (i < len && in[i] && is_space(in[i])) ++i;
  while (i < len && in[i] && !is_space(in[i])) {
    const unsigned c = in[i];
    if (quoted) {
      ++i;
      if (is_quote(c)) {
        quoted = false;
      } else {
        if (n >= limit) break;
        put(c);
      }
      continue;
    }
    if (len - i >= 2 && dbc_high(c) && dbc_low(in[i + 1])) {
      if (n + 2 >= limit) break;  // a pair never reaches the end of the buffer
      const unsigned trail = in[i + 1];
      put(c);
      put(trail);
      i += 2;
      continue;
    }
    unsigned o = c;
    if ((flags & STDZ_UPPER) && is_lower(c)) {
      o = c - 'a' + 'A';
    } else if (!(flags & (STDZ_UPPER | STDZ_KEEP_CASE)) && is_upper(c)) {
      o = c - 'A' + 'a';
    } else if (c == '-' && n > 0) {
      o = '_';
    } else if ((flags & STDZ_QUOTES) && is_quote(c)) {
      quoted = true;
      ++i;
      continue;
    } else if ((flags & STDZ_ALNUM) && !is_alnum(c)) {
      o = '_';
    } else if ((flags & STDZ_SLASH) && c == '\\') {
      o = '/';
    }
    if (n >= limit) break;
    put(o);
    ++i;
  }
  // Running into the limit is not the end of the name: only a quoted part
  // still open at the real end sends the name round again.
  const bool at_end = !(i < len && in[i] && !is_space(in[i]));
  return {n, quoted && at_end};
}

}  // namespace

extern "C" {

KELMO_API char *stdz_name(char *name, int length, int flags) {
  if (!name) return nullptr;
  const auto *in = reinterpret_cast<const unsigned char *>(name);
  const size_t len = length < 0 ? SIZE_MAX : static_cast<size_t>(length);

  unsigned char *out;
  size_t limit;
  if (flags & STDZ_IN_PLACE) {
    out = reinterpret_cast<unsigned char *>(name);
    limit = SIZE_MAX;
  } else {
    out = reinterpret_cast<unsigned char *>(kelmo::name_buffer());
    if (!out) return nullptr;
    limit = STDZ_NAME_MAX;
  }
  // Decide on the quotes before the first byte is written: an unclosed quote
  // means starting again from the original text, which the output may
  // already cover (in place, or a name taken from the name buffer itself).
  if ((flags & STDZ_QUOTES) && normalise(in, len, flags, nullptr, limit).open_quote)
    flags &= ~STDZ_QUOTES;
  out[normalise(in, len, flags, out, limit).length] = 0;
  return reinterpret_cast<char *>(out);
}

}  // extern "C"
