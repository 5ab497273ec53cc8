// The state of one ConfigDSN call and the data-source entry's format: the
// attribute keywords, the keys in the order they are written, and the
// character-set list. OS-neutral, so that attribute parsing is also tested
// natively.
#ifndef WINDOWS_SETUP_DSN_RECORD_H
#define WINDOWS_SETUP_DSN_RECORD_H

#include <cstdint>

namespace vxsetup {

enum Slot {
  kDsn,
  kDescription,
  kHost,
  kDatabase,
  kUserId,
  kPassword,
  kService,
  kOptions,
  kPreserveCursor,
  kCharacterSet,
  kFetchSize,
  kQueryTimeout,
  kScrollableCursor,
  kSsl,
  kSlotCount
};

constexpr int kTextSize = 256;  // 255 characters and the zero

struct Attribute {
  int32_t supplied;  // 1 when the attribute list named it
  char text[kTextSize];
};

struct DSNSetupRecord {
  void *parent;        // the window ConfigDSN received (HWND), null when silent
  const char *driver;  // the driver description, not copied
  Attribute slot[kSlotCount];
  // The name the attribute list brought, whole: a name longer than the
  // dialog's 32 characters must never be mistaken for its prefix.
  char previous[kTextSize];
  int32_t is_new;
  int32_t is_default;
};

// Attribute keywords, matched without regard to case, first match wins.
// The character set is named both by the driver's key "Character Set Name"
// and by the older "CHARACTER SET".
struct Keyword {
  const char *key;
  Slot slot;
};
extern const Keyword kKeywords[];
extern const int kKeywordCount;

// The entry's keys in the order they are written, and the slot each holds.
struct EntryKey {
  const char *key;
  Slot slot;
};
extern const EntryKey kEntryKeys[];
extern const int kEntryKeyCount;

// The character-set list in its order; entry kDefaultCharset is the default.
extern const char *const kCharsets[];
extern const int kCharsetCount;
constexpr int kDefaultCharset = 1;

// Fills the record's slots from an attribute list (texts "key=value", each
// ended by a zero byte, the whole by an empty text; may be null). A text
// without "=" ends the parsing; unknown keys and keys of 32 characters or
// more are skipped; values keep at most 255 characters.
void parse_attributes(const char *list, DSNSetupRecord *record);

// The first character-set entry that begins with `stored` (any case), or
// -1; an empty `stored` gives the default entry.
int find_charset(const char *stored);

}  // namespace vxsetup

#endif
