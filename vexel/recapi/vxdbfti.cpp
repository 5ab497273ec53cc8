// Record-API full-text indexes: the index and dictionary handles of a
// table, their options and fields, and the two parameter texts in which
// the engine keeps a definition (built from the handles, parsed back from
// the texts the server hands out).
#include <strings.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "internal/vxlocal.h"
#include "vexel/recapi/vxdbhndl.h"
#include "vexel/vxdbfiel.h"
#include "vexel/vxdbindx.h"

// kind_of reads the first bytes of a block without knowing its type, so the kind must sit at
// offset 0 in both structures.
static_assert(offsetof(VXDBFTI, handle_id) == 0 && offsetof(VXDBFTIDICT, handle_id) == 0,
              "the kind leads every handle block");
static_assert(offsetof(VXDBFTI, FTIfields) < offsetof(VXDBFTI, name) &&
                  offsetof(VXDBFTI, dictionary) < offsetof(VXDBFTI, options) &&
                  offsetof(VXDBFTI, sfile) < offsetof(VXDBFTI, resname) &&
                  offsetof(VXDBFTIDICT, tokensize) < offsetof(VXDBFTIDICT, tokenizer) &&
                  offsetof(VXDBFTIDICT, dictname) < offsetof(VXDBFTIDICT, superfile),
              "the full-text blocks keep their order");

namespace {

// Index states; a dictionary's are 0 fixed, 1 new, 2 changed.
constexpr uint32_t kNew = 1, kDeleted = 2, kChanged = 4;
// A fixed dictionary refuses option changes with VXDBRET_CANNOTSET. parse_index sets this state,
// while new_dict starts a dictionary as new.
constexpr uint32_t kDictFixed = 0, kDictNew = 1, kDictChanged = 2;
// The bit lies in the high byte of options, so changing the mode in the low byte leaves it alone.
constexpr uint16_t kBackground = 0x100;
constexpr size_t kMaxOptionText = 512;
// The largest length that fits the four hexadecimal digits in front of a part, ffff.
constexpr size_t kMaxPartLength = 65535;

pVXDBTABLE table_of(VXHANDLE h) {
  return static_cast<pVXDBTABLE>(_vxdbSelectHandle(h, VXDB_TABLE_HANDLE));
}
pVXDBFTI fti_of(VXHANDLE h) {
  return static_cast<pVXDBFTI>(_vxdbSelectHandle(h, VXDB_FTI_HANDLE));
}
// Works on a block whose type is not yet known, and copies the bytes instead of casting the
// pointer. The handle must not be null; the callers test that first.
uint16_t kind_of(const void *h) {
  uint16_t k;
  std::memcpy(&k, h, sizeof k);
  return k;
}

VXDBRET fail(VXHANDLE h, VXDBRET code) {
  (void)vxdbSetError(h, code);
  return code;
}
VXHANDLE fail_null(VXHANDLE h, VXDBRET code) {
  (void)vxdbSetError(h, code);
  return nullptr;
}

// The session may be null: parse_dict has none to give, and parse_index fills it in when there is
// a table. Texts left unset here are later read and freed, so the block must come cleared from
// _vxdb_alloc.
pVXDBFTIDICT new_dict(pVXDBSESSION s) {
  auto *d = static_cast<pVXDBFTIDICT>(_vxdb_alloc(static_cast<int32_t>(sizeof(VXDBFTIDICT)), 1));
  if (!d) return nullptr;
  d->handle_id = VXDB_FTIDICT_HANDLE;
  d->pSession = s;
  d->flags = kDictNew;
  d->tokensize = 45;
  d->tokenizer = 1;
  return d;
}

void free_dict(pVXDBFTIDICT d) {
  if (!d) return;
  char *texts[] = {d->tokenparam, d->tokenparam2, d->stoplist, d->dictpath, d->dictname};
  for (char *t : texts) _vxdb_free(t);
  _vxdb_free(d);
}

// The index starts without a name or a dictionary. vxdbAddFTI supplies both and parse_index reads
// them from the text, but a handle from vxdbAllocFTI stays without a dictionary, so dictionary
// options on it give VXDBRET_NOTFTID.
pVXDBFTI new_fti(pVXDBTABLE t) {
  auto *f = static_cast<pVXDBFTI>(_vxdb_alloc(static_cast<int32_t>(sizeof(VXDBFTI)), 1));
  if (!f) return nullptr;
  f->handle_id = VXDB_FTI_HANDLE;
  f->pTable = t;
  f->flags = kNew;
  f->FTIfields = _vxdbListAlloc();
  if (!f->FTIfields) {
    _vxdb_free(f);
    return nullptr;
  }
  return f;
}

// Releases the index with its field entries, texts and dictionary, and copes with one that is only
// partly built. It does not touch the table's list, so a listed index has to be taken out by the
// code that calls this.
void free_fti(pVXDBFTI f) {
  if (!f) return;
  for (int32_t i = 0; i < _vxdbListCount(f->FTIfields); i++) {
    auto *fld = static_cast<pVXDBFTIFLD>(_vxdbListItem(f->FTIfields, i));
    _vxdb_free(fld->fldname);
    _vxdb_free(fld);
  }
  _vxdbListFree(f->FTIfields);
  _vxdb_free(f->name);
  _vxdb_free(f->resname);
  _vxdb_free(f->cndxExpr);
  free_dict(f->dictionary);
  _vxdb_free(f);
}

bool replace_text(char **slot, const char *text) {
  char *copy = nullptr;
  // The copy is made before the old text goes, so running out of memory leaves the old value in
  // place, and text may even point at the value being replaced. A null text clears the slot.
  if (text && !(copy = _vxdb_strdup(text))) return false;
  _vxdb_free(*slot);
  *slot = copy;
  return true;
}

char *copy_of(const std::string &s) {
  // The length is passed without a terminator and the copy below moves just the characters, so the
  // closing zero has to come from _vxdb_stralloc.
  char *c = _vxdb_stralloc(static_cast<int32_t>(s.size()));
  if (c) std::memcpy(c, s.data(), s.size());
  return c;
}

// A fixed-width lower-case hexadecimal number.
void put_hex(std::string &out, uint32_t v, int digits) {
  char buf[16];
  // The width is a minimum, not a limit, so callers must pass values that fit: 45 in 4 digits
  // gives "002d", but 0x12345 in 4 digits would give five characters and shift the fields after
  // it.
  std::snprintf(buf, sizeof buf, "%0*x", digits, v);
  out += buf;
}

// An optional length-prefixed part: nothing for an empty text, else its
// length in four hexadecimal digits, ",", the text.
VXDBRET put_prefixed(std::string &out, const char *text) {
  if (!text || !*text) return VXDBRET_OK;
  size_t n = std::strlen(text);
  // "abc" becomes "0003,abc". A longer text than this would need a fifth length digit, and the
  // reader takes exactly four.
  if (n > kMaxPartLength) return VXDBRET_TOOBIG;
  put_hex(out, static_cast<uint32_t>(n), 4);
  out += ',';
  out += text;
  return VXDBRET_OK;
}

// Reads a parameter text from the server: every read is checked against
// what remains, and any shortfall is VXDBRET_INTERNAL.
class Cursor {
 public:
  // The text is not copied and must outlive the cursor. at_ stays at or below n_ in every method,
  // which keeps n_ - at_ from wrapping round.
  Cursor(const char *text, size_t len) : p_(text), n_(len) {}
  size_t pos() const { return at_; }
  size_t left() const { return n_ - at_; }
  bool at_end() const { return at_ == n_; }
  // Gives a zero character at the end, so callers can compare without testing for the end first.
  char peek() const { return at_ < n_ ? p_[at_] : '\0'; }
  bool accept(char c) {
    if (at_ < n_ && p_[at_] == c) return ++at_, true;
    return false;
  }
  bool expect(char c) { return accept(c); }
  bool hex(int digits, uint32_t *v) { return number(digits, 16, v); }
  bool dec(int digits, uint32_t *v) { return number(digits, 10, v); }
  // The text up to (not including) the next "|", which must be there.
  bool until_bar(std::string *out) {
    // The cursor stops on the bar itself; callers take it with a separate expect('|').
    const void *bar = std::memchr(p_ + at_, '|', n_ - at_);
    if (!bar) return false;
    size_t end = static_cast<size_t>(static_cast<const char *>(bar) - p_);
    out->assign(p_ + at_, end - at_);
    at_ = end;
    return true;
  }
  // The text up to the next stop character, which must come before any
  // "|".
  bool until(char stop, std::string *out) {
    size_t end = at_;
    while (end < n_ && p_[end] != stop && p_[end] != '|') end++;
    if (end >= n_ || p_[end] != stop) return false;
    out->assign(p_ + at_, end - at_);
    at_ = end;
    return true;
  }
  bool take(size_t count, std::string *out) {
    // The count is compared with what is left instead of being added to the position, so a huge
    // length such as ffffffff from the text cannot overflow the test.
    if (count > left()) return false;
    out->assign(p_ + at_, count);
    at_ += count;
    return true;
  }
  // A length-prefixed part (4 hex digits, ",", the text) or nothing when
  // the next character is "|".
  bool prefixed(std::string *out) {
    out->clear();
    // The bar is left for the caller to take. Because the length decides where the part ends, its
    // text may contain "|": "0003,a|b" gives "a|b".
    if (peek() == '|') return true;
    uint32_t n = 0;
    return hex(4, &n) && expect(',') && take(n, out);
  }

 private:
  bool number(int digits, int base, uint32_t *v) {
    // Needs the full number of digits, and a failure moves neither the cursor nor *v. The calls
    // ask for at most eight hexadecimal digits, which just fit 32 bits; dec(3) on "012" gives 12.
    if (left() < static_cast<size_t>(digits)) return false;
    uint32_t x = 0;
    for (int i = 0; i < digits; i++) {
      int c = static_cast<unsigned char>(p_[at_ + static_cast<size_t>(i)]);
      int d;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else return false;
      x = x * static_cast<uint32_t>(base) + static_cast<uint32_t>(d);
    }
    at_ += static_cast<size_t>(digits);
    *v = x;
    return true;
  }
  const char *p_;
  size_t n_;
  size_t at_ = 0;
};

// The version before the first "|": -1 when there is none.
int32_t version_of(Cursor &c) {
  std::string v;
  // One to four digits are accepted, so the sum below stops at 9999. "0004|" gives 4 and leaves
  // the cursor after the bar; "|" and "00004|" give -1.
  if (!c.until_bar(&v) || v.empty() || v.size() > 4) return -1;
  int32_t n = 0;
  for (char ch : v) {
    if (!std::isdigit(static_cast<unsigned char>(ch))) return -1;
    n = n * 10 + (ch - '0');
  }
  c.expect('|');
  return n;
}

// Reads the layout that _vxdbCreateFTIDictResourceParam writes, and an older one as well. The
// cursor ends right after the stop list, so an enclosing index text goes on from there. *out is
// null unless the parse succeeds.
VXDBRET parse_dict(Cursor &c, pVXDBFTIDICT *out) {
  *out = nullptr;
  int32_t version = version_of(c);
  if (version < 0) return VXDBRET_INTERNAL;
  if (version != 1 && version != 2) return VXDBRET_NOTSUPPORTED;
  uint32_t size = 0, tokenizer = 0;
  if (!c.hex(4, &size) || !c.expect(',') || !c.hex(4, &tokenizer) || !c.expect('|') || size == 0)
    return VXDBRET_INTERNAL;
  std::string p1, p2, path, name, stop;
  // Version 2 carries the two tokenizer parameters with a length, version 1 as plain text up to
  // the bar. A version 1 parameter can therefore not contain "|" itself.
  bool ok = version == 2 ? c.prefixed(&p1) && c.expect('|') && c.prefixed(&p2) && c.expect('|')
                         : c.until_bar(&p1) && c.expect('|') && c.until_bar(&p2) && c.expect('|');
  ok = ok && c.until_bar(&path) && c.expect('|');
  bool super = ok && c.accept('!');
  uint32_t stoplen = 0;
  // The stop list is taken by its length and has no closing bar of its own, so bars inside it are
  // ordinary characters.
  ok = ok && c.until_bar(&name) && c.expect('|') && c.hex(8, &stoplen) && c.expect('|') &&
       c.take(stoplen, &stop);
  if (!ok) return VXDBRET_INTERNAL;
  pVXDBFTIDICT d = new_dict(nullptr);
  if (!d) return VXDBRET_NOMEMORY;
  d->tokensize = static_cast<uint16_t>(size);
  d->tokenizer = static_cast<uint16_t>(tokenizer);
  d->superfile = super ? 1 : 0;
  struct {
    const std::string &text;
    char **slot;
  } parts[] = {{p1, &d->tokenparam}, {p2, &d->tokenparam2}, {stop, &d->stoplist},
               {path, &d->dictpath}, {name, &d->dictname}};
  // Empty parts leave their slot null instead of holding an empty copy. If a copy fails, free_dict
  // also releases the slots filled before it.
  for (auto &part : parts)
    if (!part.text.empty() && !(*part.slot = copy_of(part.text))) {
      free_dict(d);
      return VXDBRET_NOMEMORY;
    }
  *out = d;
  return VXDBRET_OK;
}

// Ordinary and full-text indexes share one set of names, compared without regard to case. An index
// flagged as deleted still stands in the list and keeps its name taken.
bool fti_name_taken(pVXDBTABLE t, const char *name) {
  for (int32_t i = 0; i < _vxdbListCount(t->indices); i++) {
    auto *ix = static_cast<pVXDBINDEX>(_vxdbListItem(t->indices, i));
    if (ix->ridxnam && strcasecmp(ix->ridxnam, name) == 0) return true;
  }
  for (int32_t i = 0; i < _vxdbListCount(t->FTIs); i++) {
    auto *f = static_cast<pVXDBFTI>(_vxdbListItem(t->FTIs, i));
    if (f->name && strcasecmp(f->name, name) == 0) return true;
  }
  return false;
}

void mark_changed(pVXDBFTI f) {
  // A new index stays new and a deleted one stays deleted; the changed flag is for definitions
  // that already exist and are being kept.
  if (!(f->flags & (kNew | kDeleted))) f->flags |= kChanged;
}

}  // namespace

// The items are released before the list is emptied, since the list holds the only pointers used
// to reach them. The list block itself is not freed and stays with its owner.
void _vxdbFreeFTIList(pVXDBLIST list) {
  for (int32_t i = 0; i < _vxdbListCount(list); i++)
    free_fti(static_cast<pVXDBFTI>(_vxdbListItem(list, i)));
  (void)_vxdbListClear(list);
}

// Handles.
VX_API VXHANDLE vxdbAllocFTI(VXHANDLE table) {
  pVXDBTABLE t = table_of(table);
  if (!t) return fail_null(table, VXDBRET_NOTTABLE);
  pVXDBFTI f = new_fti(t);
  if (!f) return fail_null(table, VXDBRET_NOMEMORY);
  // The index knows its table but is not in the table's list, so vxdbGetFTINbr does not find it,
  // and the caller has to release it with vxdbFreeFTI.
  return f;
}

VX_API VXDBRET vxdbFreeFTI(VXHANDLE index) {
  // Failure is reported by the return code alone, with no error stored on a handle. An index that
  // is in a table's list goes through vxdbDelFTI instead, because nothing is unlinked here.
  if (!index || kind_of(index) != VXDB_FTI_HANDLE) return VXDBRET_NOTFTI;
  free_fti(static_cast<pVXDBFTI>(index));
  return VXDBRET_OK;
}

VX_API VXHANDLE vxdbAllocFTIDict(VXHANDLE handle) {
  auto *s = static_cast<pVXDBSESSION>(_vxdbSelectHandle(handle, VXDB_SESSION_HANDLE));
  if (!s) return nullptr;
  pVXDBFTIDICT d = new_dict(s);
  if (!d) return fail_null(handle, VXDBRET_NOMEMORY);
  return d;
}

VX_API VXDBRET vxdbFreeFTIDict(VXHANDLE dictionary) {
  if (!dictionary || kind_of(dictionary) != VXDB_FTIDICT_HANDLE) return VXDBRET_NOTFTID;
  free_dict(static_cast<pVXDBFTIDICT>(dictionary));
  return VXDBRET_OK;
}

VX_API VXHANDLE vxdbAddFTI(VXHANDLE table, const char *name) {
  pVXDBTABLE t = table_of(table);
  if (!t) return fail_null(table, VXDBRET_NOTTABLE);
  if (!name || !*name) return fail_null(table, VXDBRET_NOINDEXNAME);
  if (_vxdbIsReservedName(name)) return fail_null(table, VXDBRET_RESERVEDNAME);
  // A database's tables check the database dictionary's index names,
  // which come with the databases; a free table checks its own.
  if (!t->pDatabase && fti_name_taken(t, name)) return fail_null(table, VXDBRET_INDEXEXIST);
  pVXDBFTI f = new_fti(t);
  // Adding to the list comes last, so when one of the steps fails the index is not yet listed and
  // free_fti can release it without leaving a dangling entry.
  if (f && ((f->name = _vxdb_strdup(name)) == nullptr ||
            (f->dictionary = new_dict(t->pSession)) == nullptr ||
            _vxdbListAdd(t->FTIs, f) != VXDBRET_OK)) {
    free_fti(f);
    f = nullptr;
  }
  if (!f) return fail_null(table, VXDBRET_NOMEMORY);
  return f;
}

VX_API VXDBRET vxdbDelFTI(VXHANDLE table, int32_t Number) {
  pVXDBTABLE t = table_of(table);
  if (!t) return fail(table, VXDBRET_NOTTABLE);
  if (Number < 0 || Number >= _vxdbListCount(t->FTIs)) return fail(table, VXDBRET_INDEXRANGE);
  auto *f = static_cast<pVXDBFTI>(_vxdbListItem(t->FTIs, Number));
  if (!f) return fail(table, VXDBRET_NOSUCHFTI);
  // A new index is dropped at once: out of the list first, then freed. An existing one is only
  // flagged, so it keeps its place and number in the list and its handle stays valid.
  if (f->flags & kNew) {
    (void)_vxdbListDelete(t->FTIs, Number);
    free_fti(f);
  } else {
    f->flags |= kDeleted;
  }
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbAddFTIField(VXHANDLE index, VXHANDLE field, int32_t mode) {
  pVXDBFTI f = fti_of(index);
  if (!f) return fail(index, VXDBRET_NOTFTI);
  if (mode != 1 && mode != 2 && mode != 4) return fail(index, VXDBRET_INVARG);
  auto *fld = static_cast<pVXDBFIELD>(_vxdbSelectHandle(field, VXDB_FIELD_HANDLE));
  // The field must be in the list of the index's own table and not be marked deleted; a field
  // handle from another table is refused.
  if (!fld || !f->pTable || _vxdbListIndexOf(f->pTable->fields, fld) < 0 ||
      (fld->flags & VXDBFIELD_DELETED))
    return fail(index, VXDBRET_NOSUCHFIELD);
  // One field per index is accepted through this call; a second one gets VXDBRET_NOTSUPPORTED.
  if (_vxdbListCount(f->FTIfields) >= 1) return fail(index, VXDBRET_NOTSUPPORTED);
  auto *entry = static_cast<pVXDBFTIFLD>(_vxdb_alloc(static_cast<int32_t>(sizeof(VXDBFTIFLD)), 1));
  // The entry holds a copy of the field's name, not its handle; vxdbGetFTIField looks the field up
  // again by that name.
  if (!entry || !(entry->fldname = _vxdb_strdup(fld->name)) ||
      _vxdbListAdd(f->FTIfields, entry) != VXDBRET_OK) {
    if (entry) _vxdb_free(entry->fldname);
    _vxdb_free(entry);
    return fail(index, VXDBRET_NOMEMORY);
  }
  entry->mode = mode;
  mark_changed(f);
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbAddFTIFieldByName(VXHANDLE table, int32_t Number, const char *FieldName,
                                     int32_t mode) {
  pVXDBTABLE t = table_of(table);
  if (!t) return fail(table, VXDBRET_NOTTABLE);
  VXHANDLE f = _vxdbListItem(t->FTIs, Number);
  if (!f) return fail(table, VXDBRET_NOTFTI);
  VXHANDLE fld = vxdbGetFieldByName(table, FieldName);
  // The failed lookup left its error on the table handle, so that code is passed on instead of a
  // new one.
  if (!fld) return vxdbGetError(table);
  return vxdbAddFTIField(f, fld, mode);
}

// Options.
static VXDBRET set_dict_option(pVXDBFTIDICT d, int32_t option, const void *pvalue,
                               int32_t lvalue) {
  if (d->flags == kDictFixed) return VXDBRET_CANNOTSET;
  const char *text = static_cast<const char *>(pvalue);
  // Refuses a null text and allows up to 511 characters.
  auto short_text = [&] { return text && std::strlen(text) < kMaxOptionText; };
  switch (option) {
    case VXFTI_OPT_TOKENSIZE:
      if (lvalue == 0 || lvalue < 0 || lvalue > 0xFFFF) return VXDBRET_INVARG;
      d->tokensize = static_cast<uint16_t>(lvalue);
      break;
    case VXFTI_OPT_TOKENIZER:
      if (lvalue < 0 || lvalue > 0xFFFF) return VXDBRET_INVARG;
      d->tokenizer = static_cast<uint16_t>(lvalue);
      break;
    case VXFTI_OPT_TOKENPARAM:
    case VXFTI_OPT_TOKENLIB:
    case VXFTI_OPT_TOKENLIBPARAM: {
      // The tokenizer has to be chosen before its parameters: TOKENPARAM needs tokenizer 3 and the
      // two library options need 0. A fresh dictionary has tokenizer 1, so all three are refused
      // until that is changed.
      int32_t need = option == VXFTI_OPT_TOKENPARAM ? 3 : 0;
      if (d->tokenizer != need || !short_text()) return VXDBRET_INVARG;
      // TOKENPARAM and TOKENLIB share one slot, which works because they belong to different
      // tokenizers; TOKENLIBPARAM goes into the second.
      char **slot = option == VXFTI_OPT_TOKENLIBPARAM ? &d->tokenparam2 : &d->tokenparam;
      if (!replace_text(slot, text)) return VXDBRET_NOMEMORY;
      break;
    }
    case VXFTI_OPT_TOKENPARAM2: {
      if (d->tokenizer != 3) return VXDBRET_INVARG;
      char hex[9];
      // The number is kept as eight hexadecimal digits of text: 10 becomes "0000000a" and -1
      // becomes "ffffffff".
      std::snprintf(hex, sizeof hex, "%08x", static_cast<uint32_t>(lvalue));
      if (!replace_text(&d->tokenparam2, hex)) return VXDBRET_NOMEMORY;
      break;
    }
    case VXFTI_OPT_SUPERFILE:
      if (lvalue < 0 || lvalue > 2) return VXDBRET_INVARG;
      // The dictionary just records yes or no, so 1 and 2 both become 1; the index keeps the exact
      // value in its sfile.
      d->superfile = lvalue ? 1 : 0;
      break;
    case VXFTI_OPT_STOPLIST:
      if (!replace_text(&d->stoplist, text)) return VXDBRET_NOMEMORY;
      break;
    default: return VXDBRET_INVARG;
  }
  if (d->flags == kDictNew) d->flags = kDictChanged;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbSetFTIDictOption(VXHANDLE dictionary, int32_t option, const void *pvalue,
                                    int32_t lvalue) {
  if (!dictionary || kind_of(dictionary) != VXDB_FTIDICT_HANDLE) {
    if (dictionary) (void)vxdbSetError(dictionary, VXDBRET_NOTFTID);
    return VXDBRET_NOTFTID;
  }
  auto *d = static_cast<pVXDBFTIDICT>(_vxdbSelectHandle(dictionary, VXDB_FTIDICT_HANDLE));
  if (!d) return VXDBRET_NOTFTID;
  VXDBRET r = set_dict_option(d, option, pvalue, lvalue);
  return r ? fail(dictionary, r) : VXDBRET_OK;
}

VX_API VXDBRET vxdbSetFTIOption(VXHANDLE handle, int32_t option, const void *pvalue,
                                int32_t lvalue) {
  // A dictionary handle is welcome here too and goes straight to the dictionary's own call.
  if (handle && kind_of(handle) == VXDB_FTIDICT_HANDLE)
    return vxdbSetFTIDictOption(handle, option, pvalue, lvalue);
  pVXDBFTI f = fti_of(handle);
  if (!f) return fail(handle, VXDBRET_NOTFTI);
  switch (option) {
    case VXFTI_OPT_MODE: {
      uint32_t v = static_cast<uint32_t>(lvalue) & 0xFFFF;
      // A value with a low byte, or zero, replaces the low byte and keeps the high bits; one with
      // high bits alone is added to what is there. From 0x0102, value 1 gives 0x0101 and value 0
      // gives 0x0100; from 0x0002, value 0x100 gives 0x0102.
      if ((v & 0xFF) || v == 0)
        f->options = static_cast<uint16_t>((f->options & 0xFF00) | v);
      else
        f->options = static_cast<uint16_t>(f->options | v);
      break;
    }
    case VXFTI_OPT_SUPERFILE: {
      // Kind 3 comes from a parsed text and cannot be set or changed through this option.
      if (lvalue < 0 || lvalue > 2 || f->sfile == 3) return fail(handle, VXDBRET_INVARG);
      f->sfile = static_cast<char>(lvalue);
      if (f->dictionary) {
        VXDBRET r = set_dict_option(f->dictionary, option, pvalue, lvalue);
        // A fixed dictionary does not block the option: the index takes the new value and the
        // dictionary keeps its old one. Other errors are reported.
        if (r && r != VXDBRET_CANNOTSET) return fail(handle, r);
      }
      break;
    }
    case VXFTI_OPT_CONDITION:
      // A condition is compiled against a record when the table is open;
      // records come with open.
      if (!replace_text(&f->cndxExpr, static_cast<const char *>(pvalue)))
        return fail(handle, VXDBRET_NOMEMORY);
      break;
    case VXFTI_OPT_BACKGROUND:
      f->options = static_cast<uint16_t>(lvalue ? f->options | kBackground
                                                : f->options & ~kBackground);
      break;
    default: {
      // Options the index does not handle itself belong to its dictionary, which a handle from
      // vxdbAllocFTI does not have.
      if (!f->dictionary) return fail(handle, VXDBRET_NOTFTID);
      VXDBRET r = set_dict_option(f->dictionary, option, pvalue, lvalue);
      if (r) return fail(handle, r);
      break;
    }
  }
  // Reached after a successful change; the failure exits above return before the index is marked.
  mark_changed(f);
  return VXDBRET_OK;
}

// Accessors.
VX_API VXHANDLE vxdbGetFTI(VXHANDLE Handle, int32_t Number) {
  pVXDBTABLE t = table_of(Handle);
  if (!t) return fail_null(Handle, VXDBRET_NOTTABLE);
  if (Number < 0 || Number >= _vxdbListCount(t->FTIs)) return fail_null(Handle, VXDBRET_INDEXRANGE);
  return _vxdbListItem(t->FTIs, Number);
}

VX_API int32_t vxdbGetTableFTICount(VXHANDLE Handle) {
  pVXDBTABLE t = table_of(Handle);
  // The comma stores the error on the handle and then yields -1, so the error code is not mistaken
  // for a count. The accessors below use the same form.
  if (!t) return fail(Handle, VXDBRET_NOTTABLE), -1;
  return t->FTIs ? _vxdbListCount(t->FTIs) : -1;
}

VX_API int32_t vxdbGetFTINbrByName(VXHANDLE Handle, const char *name) {
  pVXDBTABLE t = table_of(Handle);
  if (!t) return fail(Handle, VXDBRET_NOTTABLE), -1;
  if (!name) return fail(Handle, VXDBRET_NULARG), -1;
  for (int32_t i = 0; i < _vxdbListCount(t->FTIs); i++) {
    auto *f = static_cast<pVXDBFTI>(_vxdbListItem(t->FTIs, i));
    if (f->name && strcasecmp(f->name, name) == 0) return i;
  }
  return fail(Handle, VXDBRET_NOSUCHFTI), -1;
}

VX_API VXHANDLE vxdbGetFTIByName(VXHANDLE Handle, const char *name) {
  int32_t n = vxdbGetFTINbrByName(Handle, name);
  // A number of 0 or more proves that the handle led to a table, so table_of needs no second test.
  return n >= 0 ? _vxdbListItem(table_of(Handle)->FTIs, n) : nullptr;
}

VX_API VXDBRET vxdbGetFTINbr(VXHANDLE Handle, int32_t *pNumber) {
  pVXDBFTI f = fti_of(Handle);
  if (!f) return fail(Handle, VXDBRET_NOTFTI);
  if (!pNumber) return fail(Handle, VXDBRET_NULARG);
  int32_t n = f->pTable ? _vxdbListIndexOf(f->pTable->FTIs, f) : -1;
  if (n < 0) return fail(Handle, VXDBRET_NOSUCHINDEX);
  *pNumber = n;
  return VXDBRET_OK;
}

VX_API VXHANDLE vxdbGetFTIByUID(VXHANDLE Handle, uint32_t uid) {
  pVXDBTABLE t = table_of(Handle);
  // The search is made for an active table. An inactive table, or a handle that is no table, ends
  // in the same VXDBRET_NOSUCHINDEX as an unknown uid.
  if (t && t->is_active)
    for (int32_t i = 0; i < _vxdbListCount(t->FTIs); i++) {
      auto *f = static_cast<pVXDBFTI>(_vxdbListItem(t->FTIs, i));
      if (f->uid == uid) return f;
    }
  return fail_null(Handle, VXDBRET_NOSUCHINDEX);
}

VX_API const char *vxdbGetFTIName(VXHANDLE Handle) {
  pVXDBFTI f = fti_of(Handle);
  if (!f) return fail(Handle, VXDBRET_NOTFTI), nullptr;
  // The text still belongs to the index and must not be freed by the caller. It is null, with no
  // error stored, for an index that has no name yet.
  return f->name;
}

VX_API uint32_t vxdbGetFTIStatus(VXHANDLE Handle) {
  pVXDBFTI f = fti_of(Handle);
  // Zero is also the status of an unchanged index that was read from a text, so a caller has to
  // look at the handle's error to tell the two apart.
  if (!f) return fail(Handle, VXDBRET_NOTFTI), 0;
  return f->flags;
}

VX_API int32_t vxdbGetFTIFieldCount(VXHANDLE Handle) {
  pVXDBFTI f = fti_of(Handle);
  if (!f) return fail(Handle, VXDBRET_NOTFTI), -1;
  return _vxdbListCount(f->FTIfields);
}

static pVXDBFTIFLD fti_field(VXHANDLE Handle, int32_t n) {
  pVXDBFTI f = fti_of(Handle);
  if (!f) return fail(Handle, VXDBRET_NOTFTI), nullptr;
  if (n < 0 || n >= _vxdbListCount(f->FTIfields)) return fail(Handle, VXDBRET_INDEXRANGE), nullptr;
  return static_cast<pVXDBFTIFLD>(_vxdbListItem(f->FTIfields, n));
}

VX_API VXHANDLE vxdbGetFTIField(VXHANDLE Handle, int32_t FieldNumber) {
  pVXDBFTIFLD fld = fti_field(Handle, FieldNumber);
  if (!fld) return nullptr;
  // The field is looked up at the time of the call, so one that is no longer found under the
  // stored name gives VXDBRET_NOSUCHFIELD. fti_of cannot fail here, because fti_field has already
  // accepted the handle.
  pVXDBFIELD f = _vxdbFindField(fti_of(Handle)->pTable, fld->fldname);
  if (!f) return fail_null(Handle, VXDBRET_NOSUCHFIELD);
  return f;
}

VX_API int32_t vxdbGetFTIFieldMode(VXHANDLE Handle, int32_t FieldNumber) {
  pVXDBFTIFLD fld = fti_field(Handle, FieldNumber);
  return fld ? fld->mode : -1;
}

VX_API VXDBRET vxdbSetFTICndxExpr(VXHANDLE Handle, const char *conditionExpr) {
  return vxdbSetFTIOption(Handle, VXFTI_OPT_CONDITION, conditionExpr, 0);
}

// Parameter texts: building.
// Without rtext the text is built and released again: a check that the
// dictionary can be written.
VXDBRET _vxdbCreateFTIDictResourceParam(pVXDBFTIDICT d, char **rtext) {
  // When rtext is given, the old *rtext is released first, so it must be null or a heap text on
  // entry. It stays null unless the whole text could be built.
  char *scratch = nullptr;
  if (!rtext) {
    VXDBRET r = _vxdbCreateFTIDictResourceParam(d, &scratch);
    _vxdb_free(scratch);
    return r;
  }
  *rtext = static_cast<char *>(_vxdb_free(*rtext));
  if (!d) return VXDBRET_INTERNAL;
  // A dictionary with default values and no texts gives "0002|002d,0001|||||00000000|": size 45
  // and tokenizer 1 in hexadecimal, four empty parts, and a stop list of length zero.
  std::string out = "0002|";
  put_hex(out, d->tokensize, 4);
  out += ',';
  put_hex(out, d->tokenizer, 4);
  out += '|';
  VXDBRET r = put_prefixed(out, d->tokenparam);
  if (r) return r;
  out += '|';
  if ((r = put_prefixed(out, d->tokenparam2)) != VXDBRET_OK) return r;
  out += '|';
  if (d->dictpath) out += d->dictpath;
  out += '|';
  if (d->superfile) out += '!';
  if (d->dictname) out += d->dictname;
  out += '|';
  size_t stop = d->stoplist ? std::strlen(d->stoplist) : 0;
  if (stop > 0xFFFFFFFFu) return VXDBRET_TOOBIG;
  put_hex(out, static_cast<uint32_t>(stop), 8);
  out += '|';
  if (d->stoplist) out += d->stoplist;
  if (!(*rtext = copy_of(out))) return VXDBRET_NOMEMORY;
  return VXDBRET_OK;
}

VXDBRET _vxdbCreateFTIAttribParam(pVXDBFTIDICT, char **rtext) {
  if (!rtext) return VXDBRET_NULARG;
  // As in the other builders, an old text in *rtext is released, so the pointer must be set to
  // null before first use. The result is an empty text, matching what _vxdbParseFTIAttribParam
  // accepts.
  _vxdb_free(*rtext);
  *rtext = _vxdb_strdup("");
  return *rtext ? VXDBRET_OK : VXDBRET_NOMEMORY;
}

VXDBRET _vxdbCreateFTIResourceParam(pVXDBFTI f, char **rtext) {
  if (!rtext) return VXDBRET_NULARG;
  *rtext = static_cast<char *>(_vxdb_free(*rtext));
  if (!f || !f->dictionary) return VXDBRET_INTERNAL;
  int32_t count = _vxdbListCount(f->FTIfields);
  if (count <= 0) return VXDBRET_FTI_NOFIELD;
  // The count is written in three decimal digits, and the parser reads exactly three.
  if (count > 999) return VXDBRET_TOOBIG;
  static const char kKinds[] = {'\0', '!', '*', '+'};
  // An index "ix" with options 1, a default dictionary and one field "body" of mode 1 gives
  // "0004|ix|0001|0002|002d,0001|||||00000000||001;body,0001|||".
  std::string out = "0004|";
  if (f->sfile > 0 && f->sfile <= 3) out += kKinds[static_cast<int>(f->sfile)];
  // The stored form of the name goes first, so a leading "?" that stands for the table's file name
  // survives being read and written again. An index that was not parsed has just its plain name.
  const char *res = f->resname ? f->resname : f->name;
  if (res) out += res;
  out += '|';
  put_hex(out, f->options, 4);
  out += '|';
  char *dict = nullptr;
  VXDBRET r = _vxdbCreateFTIDictResourceParam(f->dictionary, &dict);
  if (r) return r;
  out += dict;
  _vxdb_free(dict);
  out += '|';
  char num[8];
  std::snprintf(num, sizeof num, "%03d", count);
  out += num;
  for (int32_t i = 0; i < count; i++) {
    auto *fld = static_cast<pVXDBFTIFLD>(_vxdbListItem(f->FTIfields, i));
    out += ';';
    if (fld->fldname) out += fld->fldname;
    out += ',';
    // The mode is cut to 16 bits so that it fits the four digits the parser expects.
    put_hex(out, static_cast<uint32_t>(fld->mode) & 0xFFFF, 4);
  }
  out += '|';
  if ((r = put_prefixed(out, f->cndxExpr)) != VXDBRET_OK) return r;
  out += '|';
  char *attr = nullptr;
  if ((r = _vxdbCreateFTIAttribParam(f->dictionary, &attr)) != VXDBRET_OK) return r;
  out += attr;
  _vxdb_free(attr);
  out += '|';
  if (!(*rtext = copy_of(out))) return VXDBRET_NOMEMORY;
  return VXDBRET_OK;
}

// Parameter texts: parsing.
VXDBRET _vxdbParseFTIDictResourceParam(const char *params, pVXDBFTIDICT *pFTID_out,
                                       int32_t *fwd) {
  if (pFTID_out) *pFTID_out = nullptr;
  if (!params) return VXDBRET_NULARG;
  Cursor c(params, std::strlen(params));
  pVXDBFTIDICT d = nullptr;
  VXDBRET r = parse_dict(c, &d);
  if (r) return r;
  // The offset just after the stop list lets the caller carry on with the text that follows; what
  // stands there is not checked.
  if (fwd) *fwd = static_cast<int32_t>(c.pos());
  if (pFTID_out) *pFTID_out = d;
  else free_dict(d);
  return VXDBRET_OK;
}

VXDBRET _vxdbParseFTIAttribParam(const char *params, int32_t *fwd) {
  if (!params) return VXDBRET_NULARG;
  if (params[0] == '|') {
    if (fwd) *fwd = 0;
    return VXDBRET_OK;
  }
  // Only an empty attribute part is understood. Text before a bar gives VXDBRET_NOTYET, and a part
  // with no bar at all counts as damaged.
  return std::strchr(params, '|') ? VXDBRET_NOTYET : VXDBRET_INTERNAL;
}

namespace {

// The body of the index text's parser; *out holds what was built, which
// the caller releases on failure.
VXDBRET parse_index(pVXDBTABLE t, const char *datname, Cursor &c, int32_t calltm, pVXDBFTI *out) {
  int32_t version = version_of(c);
  if (version < 0) return VXDBRET_INTERNAL;
  if (version < 1 || version > 4) return VXDBRET_NOTSUPPORTED;
  // Either the table or the data file's name must be given, because a version 4 name may have to
  // be completed from one of them.
  if (!t && !datname) return VXDBRET_NULARG;
  pVXDBFTI f = new_fti(t);
  if (!f) return VXDBRET_NOMEMORY;
  *out = f;
  std::string name, resname;
  uint32_t options = 0;
  if (version >= 2) {
    // Kind 3 is written "+" in version 4 but "?" before that, since in version 4 a leading "?" is
    // part of the name. Version 1 has its mark near the end of the text and is dealt with there.
    char k = c.peek();
    if (k == '!') f->sfile = 1;
    else if (k == '*') f->sfile = 2;
    else if ((k == '+' && version == 4) || (k == '?' && version < 4)) f->sfile = 3;
    if (f->sfile) c.accept(k);
    if (!c.until_bar(&resname) || !c.expect('|')) return VXDBRET_INTERNAL;
    name = resname;
    // The "?" is replaced by the table's physical name, or by datname without a table: "?_ft" with
    // "orders" gives "orders_ft". resname keeps "?_ft" for writing the text again.
    if (version == 4 && !resname.empty() && resname[0] == '?')
      name = std::string(t ? (t->physical_name ? t->physical_name : "") : datname) +
             resname.substr(1);
    if (version >= 3 && !(c.hex(4, &options) && c.expect('|'))) return VXDBRET_INTERNAL;
  }
  pVXDBFTIDICT d = nullptr;
  VXDBRET r = parse_dict(c, &d);
  if (r) return r;
  // The index owns the dictionary from here on, so the later failure exits release it together
  // with the index.
  f->dictionary = d;
  if (t) d->pSession = t->pSession;
  uint32_t count = 0;
  if (!c.expect('|') || !c.dec(3, &count)) return VXDBRET_INTERNAL;
  // Each field takes at least ";", ",", and four digits.
  if (static_cast<size_t>(count) * 6 > c.left()) return VXDBRET_INTERNAL;
  for (uint32_t i = 0; i < count; i++) {
    std::string fld;
    uint32_t mode = 0;
    if (!c.expect(';') || !c.until(',', &fld) || !c.expect(',') || !c.hex(4, &mode))
      return VXDBRET_INTERNAL;
    // With a table, each field named in the text must exist in it; without one the names are
    // accepted unchecked.
    if (t && !_vxdbFindField(t, fld.c_str())) return VXDBRET_NOSUCHFIELD;
    auto *entry =
        static_cast<pVXDBFTIFLD>(_vxdb_alloc(static_cast<int32_t>(sizeof(VXDBFTIFLD)), 1));
    if (!entry) return VXDBRET_NOMEMORY;
    entry->mode = static_cast<int32_t>(mode);
    if (!(entry->fldname = copy_of(fld)) || _vxdbListAdd(f->FTIfields, entry) != VXDBRET_OK) {
      _vxdb_free(entry->fldname);
      _vxdb_free(entry);
      return VXDBRET_NOMEMORY;
    }
  }
  if (!c.expect('|')) return VXDBRET_INTERNAL;
  // Version 1 ends with the kind mark, the name and a closing bar, and has no condition or
  // attributes. Later versions had their name at the start and end with those two parts.
  if (version == 1) {
    char k = c.peek();
    if (k == '?') f->sfile = 3;
    else if (k == '!') f->sfile = 1;
    else if (k == '*') f->sfile = 2;
    if (f->sfile) c.accept(k);
    if (!c.until_bar(&name)) return VXDBRET_INTERNAL;
  } else {
    std::string cond;
    // Tells a missing condition from an empty one: "0000," stores an empty text, while no part at
    // all leaves cndxExpr null.
    bool has_cond = c.peek() != '|';
    if (!c.prefixed(&cond) || !c.expect('|')) return VXDBRET_INTERNAL;
    if (has_cond && !(f->cndxExpr = copy_of(cond))) return VXDBRET_NOMEMORY;
    std::string rest;
    (void)c.take(c.left(), &rest);
    int32_t fwd = 0;
    if ((r = _vxdbParseFTIAttribParam(rest.c_str(), &fwd)) != VXDBRET_OK) return r;
    // The remaining text is read through a second cursor, starting where the attribute parser
    // stopped. Exactly one bar must be left, so trailing characters make the whole text invalid.
    Cursor tail(rest.c_str() + fwd, rest.size() - static_cast<size_t>(fwd));
    if (!tail.expect('|') || !tail.at_end()) return VXDBRET_INTERNAL;
  }
  // The closing "|" of a version-1 text.
  if (version == 1 && !(c.expect('|') && c.at_end())) return VXDBRET_INTERNAL;
  if (!(f->name = copy_of(name))) return VXDBRET_NOMEMORY;
  if (version >= 2 && !(f->resname = copy_of(resname))) return VXDBRET_NOMEMORY;
  f->options = static_cast<uint16_t>(options);
  // Versions 1 and 2 carry no options, so the low three bits of calltm supply them: 1 and 2 are
  // taken over, 0 and 3 give 0, and 4 to 7 are refused.
  if (version <= 2) {
    switch (calltm & 7) {
      case 0: break;
      case 1: f->options = 1; break;
      case 2: f->options = 2; break;
      case 3: f->options = 0; break;
      default: return VXDBRET_INTERNAL;
    }
  }
  // Replaces the new state set by new_fti: the definition already exists, so vxdbDelFTI will flag
  // it instead of dropping it, and its dictionary refuses changes.
  f->flags = 0;
  d->flags = kDictFixed;
  return VXDBRET_OK;
}

}  // namespace

VXDBRET _vxdbParseFTIResourceParam(pVXDBTABLE pTable, const char *datname, const char *params,
                                   int32_t calltm, pVXDBFTI *pFTI_out) {
  if (pFTI_out) *pFTI_out = nullptr;
  VXDBRET r = VXDBRET_NULARG;
  pVXDBFTI f = nullptr;
  if (params) {
    Cursor c(params, std::strlen(params));
    r = parse_index(pTable, datname, c, calltm, &f);
  }
  // With a table, the index goes into its list and *pFTI_out stays null; the caller reaches it
  // through the table.
  if (r == VXDBRET_OK && pTable && _vxdbListAdd(pTable->FTIs, f) != VXDBRET_OK)
    r = VXDBRET_NOMEMORY;
  if (r) {
    // f may be null, partly built, or complete but not listed; free_fti handles these cases, so
    // parse_index can return early without cleaning up.
    free_fti(f);
    if (pTable) (void)vxdbSetError(pTable, r);
    return r;
  }
  // Without a table the caller gets the index and must release it. If there is no place to put it
  // either, the call was just a check of the text.
  if (!pTable && pFTI_out) *pFTI_out = f;
  else if (!pTable) free_fti(f);
  return VXDBRET_OK;
}

// Replaces the name inside a parameter text without parsing the rest. The result is a new heap
// text owned by the caller; params is left unchanged.
VXDBRET _vxdbUpdateNameInFTIParam(const char *params, const char *name, char **paramsout) {
  if (!params || !name || !paramsout) return VXDBRET_NULARG;
  *paramsout = nullptr;
  std::string text(params);
  size_t first = text.find('|');
  if (first == std::string::npos || first == 0 || first > 4) return VXDBRET_INTERNAL;
  int32_t version = 0;
  for (size_t i = 0; i < first; i++) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return VXDBRET_INTERNAL;
    version = version * 10 + (text[i] - '0');
  }
  size_t from, to;
  if (version == 1) {
    if (text.size() < 2 || text.back() != '|') return VXDBRET_INTERNAL;
    // In version 1 the name stands between the last two bars, so the search goes backwards from
    // just before the closing one. Finding no bar beyond the one after the version means there is
    // no name part.
    to = text.size() - 1;
    size_t before = text.rfind('|', to - 1);
    if (before == std::string::npos || before <= first) return VXDBRET_INTERNAL;
    from = before + 1;
  } else {
    // From version 2 on the name is the part between the first and second bars. A kind mark in
    // front of it lies inside that span and is replaced with it.
    from = first + 1;
    to = text.find('|', from);
    if (to == std::string::npos) return VXDBRET_INTERNAL;
  }
  char head[8];
  std::snprintf(head, sizeof head, "%04d", version);
  // Puts together the version, rewritten in four digits, the text before the name, the new name
  // and the rest: "4|a|0001" with name "b" gives "0004|b|0001".
  std::string out = std::string(head) + text.substr(first, from - first) + name + text.substr(to);
  if (!(*paramsout = copy_of(out))) return VXDBRET_NOMEMORY;
  return VXDBRET_OK;
}

// The background load of a full-text index is known to the engine as
// "$LDR$" and the index's name, asked for in an area of 280 bytes: a
// longer name is refused rather than cut.
VX_API VXDBRET vxdbCheckFTIBackgroundLoad(VXHANDLE pFTI, BGLDINF *status) {
  pVXDBFTI f = fti_of(pFTI);
  if (!f) return fail(pFTI, VXDBRET_NOTFTI);
  if (!status) return fail(pFTI, VXDBRET_NULARG);
  constexpr size_t kArea = 280;
  static const char kPrefix[] = "$LDR$";
  const char *name = f->name ? f->name : "";
  size_t n = std::strlen(name);
  // Counts the five characters of the prefix, the name and the closing zero, so the longest
  // accepted name has 274 characters. The copies below depend on this test.
  if (sizeof kPrefix - 1 + n + 1 > kArea) return fail(pFTI, VXDBRET_TOOBIG);
  if (!f->pTable) return fail(pFTI, VXDBRET_NOTTABLE);
  char loadid[kArea];
  std::memcpy(loadid, kPrefix, sizeof kPrefix - 1);
  // The prefix was copied without its zero; this copy takes n + 1 bytes and so brings the
  // terminator along.
  std::memcpy(loadid + sizeof kPrefix - 1, name, n + 1);
  union {
    BGLDRES res;
    unsigned char bytes[sizeof(BGLDRES)];
  } answer{};
  BGLDRES *pres = &answer.res;
  int32_t len = static_cast<int32_t>(sizeof answer);
  int16_t r = vxGetBackgroundLoadStatus(f->pTable->datno, loadid, &pres, &len);
  // These two codes are reported as there being no load; other engine codes go back to the caller
  // unchanged, and *status is not written in either case.
  if (r == 408 || r == 101) return fail(pFTI, VXDBRET_NOLOAD);
  if (r) return fail(pFTI, r);
  *status = answer.res.bgldi[0];
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbFTICheckBackgroundLoad(VXHANDLE pFTI, BGLDINF *status) {
  return vxdbCheckFTIBackgroundLoad(pFTI, status);
}
