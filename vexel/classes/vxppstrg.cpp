// VXString and VXJsonString: texts in blocks of the record API's allocator,
// null and empty kept apart where comparisons need it.
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vexel/classes/vxppint.h"

namespace {

// A new block holding a's n bytes then b's m bytes, or null.
char *join(const char *a, size_t n, const char *b, size_t m) {
  // n + m is a text length: the closing zero byte is neither counted nor written here, so
  // _vxdb_stralloc has to supply it.
  char *t = _vxdb_stralloc((int32_t)(n + m));
  if (!t) return nullptr;
  // a is null when += starts from a null text, and memcpy may not be given a null pointer even for
  // 0 bytes.
  if (n) memcpy(t, a, n);
  if (m) memcpy(t + n, b, m);
  return t;
}

int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

}  // namespace

VXString::VXString() : m_text(nullptr) {}

VXString::VXString(cpTEXT text) : m_text(nullptr) {
  if (text && !(m_text = _vxdb_strdup(text)))
    VXPP_THROW(VXDBRET_NOMEMORY, "Can't allocate memory for VXString object");
}

// A block is made even for size 0 or a null ptr, so the result is empty, not null. Left(0) of
// "abc" is "" for this reason.
VXString::VXString(cpTEXT ptr, NINT size) : m_text(nullptr) {
  m_text = _vxdb_stralloc(size);
  if (!m_text) VXPP_THROW(VXDBRET_NOMEMORY, "Can't allocate memory for VXString object");
  if (ptr && size > 0) memcpy(m_text, ptr, (size_t)size);
}

VXString::VXString(const VXString &other) : VXString(other.m_text) {}
// m_text has to be null before Copy runs, since Copy frees whatever it finds there.
VXString::VXString(int value) : m_text(nullptr) { Copy(value); }
VXString::VXString(double value) : m_text(nullptr) { Copy(value); }
VXString::~VXString() { m_text = (pTEXT)_vxdb_free(m_text); }

VXString &VXString::operator=(const VXString &other) {
  Copy(other.m_text);
  return *this;
}

VXString &VXString::operator=(cpTEXT text) {
  Copy(text);
  return *this;
}

// The assignments and the int form end here. A throw comes before m_text is touched, so the old
// text survives it; a null text frees the old one and leaves the string null.
void VXString::Copy(cpTEXT text) {
  // Copied before the old text goes, so that a string can take its own text.
  char *t = nullptr;
  if (text && !(t = _vxdb_strdup(text)))
    VXPP_THROW(VXDBRET_NOMEMORY, "Not enough memory to copy string.");
  _vxdb_free(m_text);
  m_text = t;
}

void VXString::Copy(const VXString &other) { Copy(other.m_text); }

void VXString::Copy(int value) {
  // The longest 32-bit value, -2147483648, takes 11 characters and the terminator.
  char buf[16];
  snprintf(buf, sizeof buf, "%d", value);
  Copy(buf);
}

void VXString::Copy(double value) {
  // This first call only measures, as %f can print over 300 characters for a large double. For 1.5
  // it returns 8, the length of "1.500000"; the second call gets 9 to fit the terminator.
  int n = snprintf(nullptr, 0, "%f", value);
  char *t = _vxdb_stralloc(n);
  if (!t) VXPP_THROW(VXDBRET_NOMEMORY, "Not enough memory to copy string.");
  snprintf(t, (size_t)n + 1, "%f", value);
  _vxdb_free(m_text);
  m_text = t;
}

NINT VXString::Length() const { return m_text ? (NINT)strlen(m_text) : 0; }

pTEXT VXString::LastChar() const {
  NINT n = Length();
  return n ? m_text + n - 1 : nullptr;
}

// Null sorts before every text, even the empty one, and two nulls are equal.
NINT VXString::Compare(const VXString &other) const {
  if (!m_text) return other.m_text ? -1 : 0;
  if (!other.m_text) return 1;
  return sign(strcmp(m_text, other.m_text));
}

NINT VXString::CompareIC(const VXString &other) const {
  if (!m_text) return other.m_text ? -1 : 0;
  if (!other.m_text) return 1;
  const unsigned char *a = (const unsigned char *)m_text;
  const unsigned char *b = (const unsigned char *)other.m_text;
  for (;; a++, b++) {
    // The bytes are read as unsigned because tolower is undefined for most negative values. A
    // shorter text meets its zero byte first and so sorts lower, which also stops the loop before
    // either text is overrun.
    int ca = tolower(*a), cb = tolower(*b);
    if (ca != cb) return ca < cb ? -1 : 1;
    if (!ca) return 0;
  }
}

// An index equal to the length is allowed and refers to the terminator. The reference is good only
// until an operation frees or replaces the text.
TEXT &VXString::operator[](NINT index) {
  if (index < 0 || index > Length())
    VXPP_THROW(VXDBRET_INDEXRANGE, "String index in operator [] out of range.");
  // The terminator of a null text: give it a real one to refer to.
  if (!m_text && !(m_text = _vxdb_stralloc(0)))
    VXPP_THROW(VXDBRET_NOMEMORY, "Not enough memory to allocate string.");
  return m_text[index];
}

// Reading stops at the first character that doesn't fit, so "-12x" gives -12; a text with no
// number gives 0, just as a null one does.
LONG VXString::ToInt() const { return m_text ? (LONG)strtol(m_text, nullptr, 10) : 0; }
VXFLOAT VXString::ToDouble() const { return m_text ? strtod(m_text, nullptr) : 0.0; }

NINT VXString::Pos(const VXString &sub) const {
  if (!m_text || !sub.m_text) return -1;
  const char *p = strstr(m_text, sub.m_text);
  return p ? (NINT)(p - m_text) : -1;
}

VXBOOL VXString::IsDelimiter(const VXString &chars, NINT index) const {
  if (index < 0 || index >= Length())
    VXPP_THROW(VXDBRET_INDEXRANGE, "Index out of range in IsDelimiter.");
  // The range check keeps the terminator out of strchr, which would otherwise find it in any set.
  // It also rules out a null m_text, whose length is 0.
  return chars.m_text && strchr(chars.m_text, m_text[index]) != nullptr;
}

VXBOOL VXString::IsPathDelimiter(NINT index) const {
  if (index < 0 || index >= Length())
    VXPP_THROW(VXDBRET_INDEXRANGE, "Index out of range in IsDelimiter.");
  return m_text[index] == '/';
}

NINT VXString::LastDelimiter(const VXString &chars) const {
  if (!chars.m_text || !chars.m_text[0]) return -1;
  for (NINT i = Length() - 1; i >= 0; i--)
    if (strchr(chars.m_text, m_text[i])) return i;
  return -1;
}

void VXString::Empty() { m_text = (pTEXT)_vxdb_free(m_text); }
void VXString::Free() { Empty(); }

// The old text goes before the new block is asked for, so unlike in Copy a failure leaves the
// string null.
void VXString::Alloc(NINT len) {
  Empty();
  if (!(m_text = _vxdb_stralloc(len)))
    VXPP_THROW(VXDBRET_NOMEMORY, "Not enough memory to allocate string.");
}

// A negative n is ignored and 0 makes the string null. Growing adds room only: the old terminator
// stays, so "abc" set to 10 still has Length 3 until a caller writes more.
void VXString::SetLength(NINT n) {
  if (n < 0) return;
  if (n == 0) {
    Empty();
    return;
  }
  NINT len = Length();
  if (n <= len) {
    m_text[n] = '\0';
    return;
  }
  // _vxdb_realloc is given sizes with the terminator, _vxdb_stralloc the length without it. The
  // result goes to t first so that a failure doesn't overwrite m_text with null.
  char *t = m_text ? (char *)_vxdb_realloc(m_text, 1, len + 1, n + 1) : _vxdb_stralloc(n);
  if (!t) VXPP_THROW(VXDBRET_NOMEMORY, "Not enough memory to set the length of string.");
  m_text = t;
}

void VXString::PadLeft(NINT n, TEXT ch) {
  NINT len = Length();
  if (len >= n) return;
  char *t = _vxdb_stralloc(n);
  if (!t) VXPP_THROW(VXDBRET_NOMEMORY, "Not enough memory to left pad string.");
  // For "42" padded to 5 with '0', three fill bytes go first and the text lands at t + 3: "00042".
  memset(t, ch, (size_t)(n - len));
  if (len) memcpy(t + n - len, m_text, (size_t)len);
  _vxdb_free(m_text);
  m_text = t;
}

void VXString::PadRight(NINT n, TEXT ch) {
  NINT len = Length();
  if (len >= n) return;
  char *t = _vxdb_stralloc(n);
  if (!t) VXPP_THROW(VXDBRET_NOMEMORY, "Not enough memory to right pad string.");
  if (len) memcpy(t, m_text, (size_t)len);
  memset(t + len, ch, (size_t)(n - len));
  _vxdb_free(m_text);
  m_text = t;
}

void VXString::Delete(NINT index, NINT count) {
  NINT len = Length();
  if (index < 0 || index > len) VXPP_THROW(VXDBRET_INDEXRANGE, "Index out of range in Delete.");
  if (count <= 0 || !m_text) return;
  // The sum is taken in 64 bits so that a huge count meaning "to the end" can't overflow.
  // Delete(6, 5) on "abcdefgh" has 11 >= 8 and cuts at 6.
  if ((int64_t)index + count >= len) {
    m_text[index] = '\0';
    return;
  }
  // Source and target overlap, hence memmove. Delete(1, 2) on "abcdefgh" moves 6 bytes: "defgh"
  // and its terminator.
  memmove(m_text + index, m_text + index + count, (size_t)(len - index - count) + 1);
}

// The new text is built in a block of its own and the old one freed last, so sub may be this same
// string. The index is checked before sub is, so a bad one throws even when there is nothing to
// insert.
void VXString::Insert(const VXString &sub, NINT index) {
  NINT len = Length();
  if (index < 0 || index > len) VXPP_THROW(VXDBRET_INDEXRANGE, "Index out of range in Insert.");
  NINT sublen = sub.Length();
  if (sublen == 0) return;
  char *t = _vxdb_stralloc(len + sublen);
  if (!t) VXPP_THROW(VXDBRET_NOMEMORY, "Not enough memory to perform insertion.");
  if (index) memcpy(t, m_text, (size_t)index);
  memcpy(t + index, sub.m_text, (size_t)sublen);
  if (len > index) memcpy(t + index + sublen, m_text + index, (size_t)(len - index));
  _vxdb_free(m_text);
  m_text = t;
}

void VXString::LowerCase() {
  for (char *p = m_text; p && *p; p++) *p = (char)tolower((unsigned char)*p);
}

void VXString::UpperCase() {
  for (char *p = m_text; p && *p; p++) *p = (char)toupper((unsigned char)*p);
}

void VXString::TrimLeft() {
  if (!m_text) return;
  const char *p = m_text;
  while (*p && isspace((unsigned char)*p)) p++;
  // A text of blanks only, or an empty one, becomes null here, while TrimRight leaves such a text
  // empty.
  if (!*p) {
    Empty();
    return;
  }
  memmove(m_text, p, strlen(p) + 1);
}

void VXString::TrimRight() {
  NINT n = Length();
  while (n > 0 && isspace((unsigned char)m_text[n - 1])) n--;
  if (m_text) m_text[n] = '\0';
}

void VXString::Trim() {
  // Left goes first, so blanks only end as null and TrimRight then finds nothing to do.
  TrimLeft();
  TrimRight();
}

VXString &VXString::operator+=(const VXString &other) {
  // Adding null changes nothing, but adding "" to a null string makes it empty. The old text is
  // freed only after the join, so s += s works.
  if (!other.m_text) return *this;
  char *t = join(m_text, (size_t)Length(), other.m_text, (size_t)other.Length());
  if (!t) VXPP_THROW(VXDBRET_NOMEMORY, "Not enough memory to perform insertion.");
  _vxdb_free(m_text);
  m_text = t;
  return *this;
}

VXString VXString::Left(NINT count) const {
  if (count >= Length()) return *this;
  return VXString(m_text, count < 0 ? 0 : count);
}

VXString VXString::Right(NINT count) const {
  NINT len = Length();
  if (count >= len) return *this;
  if (count < 0) count = 0;
  return VXString(m_text + len - count, count);
}

// Only a negative index throws; one at or past the end gives null. The count is cut to what is
// left: SubString(3, 10) of "abcde" takes 2.
VXString VXString::SubString(NINT index, NINT count) const {
  if (index < 0) VXPP_THROW(VXDBRET_INDEXRANGE, "Index out of range in SubString.");
  NINT len = Length();
  if (index >= len) return VXString();
  if (count < 0) count = 0;
  if (count > len - index) count = len - index;
  return VXString(m_text + index, count);
}

VXString VXString::StringOfChar(TEXT ch, NINT count) {
  VXString s;
  if (count <= 0) return s;
  s.Alloc(count);
  memset(s.m_text, ch, (size_t)count);
  return s;
}

VXString VXString::IntToHex(NINT value, NINT digits) {
  // digits is a minimum width, so 255 with 4 gives "00ff". The limit of 256 keeps the padded
  // number and its terminator within buf.
  if (digits > 256) return VXString();
  char buf[272];
  snprintf(buf, sizeof buf, "%0*x", (int)digits, (unsigned)value);
  return VXString(buf);
}

VXString operator+(const VXString &left, const VXString &right) {
  // Returning the other side keeps null apart from empty: null + null stays null, while "" + ""
  // goes through += and gives "".
  if (!left.c_str()) return right;
  if (!right.c_str()) return left;
  VXString s(left);
  s += right;
  return s;
}

VXString operator+(const VXString &left, cpTEXT right) { return left + VXString(right); }
VXString operator+(cpTEXT left, const VXString &right) { return VXString(left) + right; }

VXJsonString::VXJsonString() : m_jsonstring(nullptr) {}
// A null text still makes a VXString object, itself null, whereas the default constructor makes
// none; c_str() is null for both.
VXJsonString::VXJsonString(cpTEXT text) : m_jsonstring(new VXString(text)) {}
VXJsonString::VXJsonString(cpTEXT ptr, NINT size) : m_jsonstring(new VXString(ptr, size)) {}
VXJsonString::VXJsonString(const VXJsonString &other)
    : m_jsonstring(other.m_jsonstring ? new VXString(*other.m_jsonstring) : nullptr) {}
VXJsonString::~VXJsonString() { delete m_jsonstring; }

VXJsonString &VXJsonString::operator=(cpTEXT text) {
  // The new string is made before the old one is deleted, so text may point into the old one, and
  // a throw leaves this object as it was.
  VXString *s = new VXString(text);
  delete m_jsonstring;
  m_jsonstring = s;
  return *this;
}

VXJsonString &VXJsonString::operator=(const VXString &value) {
  VXString *s = new VXString(value);
  delete m_jsonstring;
  m_jsonstring = s;
  return *this;
}

VXJsonString &VXJsonString::operator=(const VXJsonString &other) {
  VXString *s = other.m_jsonstring ? new VXString(*other.m_jsonstring) : nullptr;
  delete m_jsonstring;
  m_jsonstring = s;
  return *this;
}

cpTEXT VXJsonString::c_str() const { return m_jsonstring ? m_jsonstring->c_str() : nullptr; }
