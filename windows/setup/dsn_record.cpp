// The data-source entry's tables and the attribute-list parser.
#include "windows/setup/dsn_record.h"

#include "windows/tavkit/internal/nocase.h"

#include <cstring>

namespace vxsetup {

// Maps the spellings accepted in an attribute list to slots. Two spellings may share a slot, such
// as DESC and Description; when a list has both, the later one wins.
const Keyword kKeywords[] = {
    {"DSN", kDsn},
    {"DESC", kDescription},
    {"Description", kDescription},
    {"Host", kHost},
    {"Database", kDatabase},
    {"User ID", kUserId},
    {"Password", kPassword},
    {"Service", kService},
    {"Character Set Name", kCharacterSet},
    {"CHARACTER SET", kCharacterSet},
    {"Options", kOptions},
    {"Preserve Cursor", kPreserveCursor},
    {"Default Fetch Size", kFetchSize},
    {"Default Query Timeout", kQueryTimeout},
    {"Scrollable Cursor", kScrollableCursor},
    {"SSL", kSsl},
};
const int kKeywordCount = sizeof kKeywords / sizeof kKeywords[0];

// The character set is stored under the key the ODBC driver reads.
const EntryKey kEntryKeys[] = {
    {"Description", kDescription},
    {"Database", kDatabase},
    {"Host", kHost},
    {"User ID", kUserId},
    {"Password", kPassword},
    {"Service", kService},
    {"Options", kOptions},
    {"Preserve Cursor", kPreserveCursor},
    {"Scrollable Cursor", kScrollableCursor},
    {"Character Set Name", kCharacterSet},
    {"Default Fetch Size", kFetchSize},
    {"Default Query Timeout", kQueryTimeout},
    {"SSL", kSsl},
};
const int kEntryKeyCount = sizeof kEntryKeys / sizeof kEntryKeys[0];

// An entry starts with the quoted name, which find_charset matches as a prefix, and its position
// is the index returned, so reordering changes what an index means.
const char *const kCharsets[] = {
    "\"ARABIC\" Arabic (CP 1256)",
    "\"ASCII\" ASCII or ISO8859-1(CP 1252)",
    "\"LATIN2\" Central European (CP 1250)",
    "\"LATIN_CYRILLIC\" Cyrillic/Slavic (CP 1251)",
    "\"LATIN_GREEK\" Greek (CP 1253)",
    "\"SHIFT_JIS\" Japanese SHIFT_JIS (CP 932)",
    "\"LATIN5\" Turkish (CP 1254)",
    "\"UTF8\" (CP CP_UTF8)",
};
const int kCharsetCount = sizeof kCharsets / sizeof kCharsets[0];

namespace {

constexpr size_t kKeyMax = 32;  // keys of 32 characters or more are skipped

// The key ends at an equals sign, not a zero byte, so it is copied and terminated before
// comparing.
int lookup(const char *key, size_t len) {
  if (len >= kKeyMax) return -1;
  char k[kKeyMax];
  std::memcpy(k, key, len);
  k[len] = '\0';
  for (const Keyword &w : kKeywords)
    if (tkos::equal_nocase(k, w.key)) return w.slot;
  return -1;
}

}  // namespace

// Walks a list of zero-terminated items closed by an empty one, like "DSN=a\0Host=b\0\0". Unknown
// keys are skipped, but an item without an equals sign ends the parsing. Slots not named keep
// their content.
void parse_attributes(const char *list, DSNSetupRecord *record) {
  if (list == nullptr || record == nullptr) return;
  for (const char *p = list; *p != '\0'; p += std::strlen(p) + 1) {
    const char *eq = std::strchr(p, '=');
    if (eq == nullptr) return;
    int slot = lookup(p, static_cast<size_t>(eq - p));
    if (slot < 0) continue;
    Attribute &a = record->slot[slot];
    a.supplied = 1;
    std::strncpy(a.text, eq + 1, kTextSize - 1);
    // strncpy adds no terminator when the value fills the buffer; longer values are cut.
    a.text[kTextSize - 1] = '\0';
  }
}

// Null or empty gives the default, an unknown name -1. The stored text must include the opening
// quote to match.
int find_charset(const char *stored) {
  if (stored == nullptr || *stored == '\0') return kDefaultCharset;
  size_t n = std::strlen(stored);
  for (int i = 0; i < kCharsetCount; ++i)
    if (tkos::equal_nocase_n(kCharsets[i], stored, n)) return i;
  return -1;
}

}  // namespace vxsetup
