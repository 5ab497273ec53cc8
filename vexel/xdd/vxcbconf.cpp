// The interface configuration's option records: the keyword table, the
// value tables, the defaults and the setter of single options, with the
// reader of one option element.
#include "vexel/vxdbval.h"
#include "vexel/vxdbxml.h"
#include "vexel/vxcipher.h"
// The tables are exported data: their declarations take default visibility
// here, where they are defined.
#pragma GCC visibility push(default)
#include "vexel/vxcbconf.h"
#pragma GCC visibility pop

#include <cctype>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "internal/vxlocal.h"
#include "vexel/vxcbstdr.h"

// Keeps a CONFOPTS record of interface options: fills it with defaults, then changes single
// options by keyword or from an XML option element. vxcbConfSettingParse turns an element tree
// into keywords such as log/debug/config?full and hands each to vxcbConfSettingSet, which finds it
// in the sorted confsettings table and lets store check and write the value. Numeric defaults
// carry a mark in their top bit that tells them from values set later; several text fields have a
// separate _d flag byte instead. Some settings read that mark or overwrite other fields, so
// defaults must be filled in first and the order of later calls matters.
static_assert(offsetof(CONFOPTS, allowcorrupt) == 4, "option record layout");
// Together these asserts stop the build when a change to the record shifts one of the named
// fields. Fields behind logfile are not pinned by them.
static_assert(offsetof(CONFOPTS, batchaddrecs) == 8, "option record layout");
static_assert(offsetof(CONFOPTS, datafilesuffix) == 22, "option record layout");
static_assert(offsetof(CONFOPTS, logfile) == 109, "option record layout");

extern "C" {

// Must stay in strcmp order, because lookup searches it by bisection: '/' sorts before '?', and
// both before letters, so log/warning precedes log?file and keycompress?vlennod precedes
// keycompression. A '/' leads to a child element, a '?' to an attribute, and the '?' comes last in
// a keyword. Several keywords may share one id, as temp, temporary and tmp do. An entry out of
// order can become impossible to find.
const CONFSETTING confsettings[CONFSETTINGS_COUNT] = {
    {"allowcorrupt", Allowcorrupt, Bool},
    {"automkdir", Automkdir, Bool},
    {"batchadd", Batchaddition, Bool},
    {"batchadd?records", BatchadditionRecords, Integer},
    {"batchadd?recs", BatchadditionRecords, Integer},
    {"batchaddition", Batchaddition, Bool},
    {"batchaddition?records", BatchadditionRecords, Integer},
    {"batchaddition?recs", BatchadditionRecords, Integer},
    {"bulkadd", Bulkaddition, Bool},
    {"bulkadd?prmiidx", BulkadditionPrmiidx, Bool},
    {"bulkaddition", Bulkaddition, Bool},
    {"bulkaddition?prmiidx", BulkadditionPrmiidx, Bool},
    {"ccc", Allowcorrupt, Deprecated},
    {"ccc?system", Allowcorrupt, Deprecated},
    {"datacompress", Datacompression, Bool},
    {"datacompress?level", DatacompressionLevel, Integer},
    {"datacompress?strategy", DatacompressionStrategy, Integer},
    {"datacompress?type", DatacompressionType, Custom},
    {"datacompression", Datacompression, Bool},
    {"datacompression?level", DatacompressionLevel, Integer},
    {"datacompression?strategy", DatacompressionStrategy, Integer},
    {"datacompression?type", DatacompressionType, Custom},
    {"datafilesuffix", Datafilesuffix, String},
    {"datafilesuffix?append", DatafilesuffixAppend, Bool},
    {"datafilesuffix?casesensitive", DatafilesuffixCasesensitive, Bool},
    {"delcurrent", Delcurrent, Bool},
    {"detectlock", Detectlock, Bool},
    {"encrypt", Encryption, Bool},
    {"encrypt?type", EncryptionType, Custom},
    {"encryption", Encryption, Bool},
    {"encryption?type", EncryptionType, Custom},
    {"fastdup", Fastdup, Bool},
    {"filecopy", Filecopy, Bool},
    {"filecopy?overwrite", FilecopyOverwrite, Bool},
    {"filepool", Filepool, Bool},
    {"filepool?size", FilepoolSize, Integer},
    {"fileversion", Fileversion, Integer},
    {"forcedelete", Forcedelete, Bool},
    {"hugefile", Hugefile, Bool},
    {"ignorelock", Ignorelock, Bool},
    {"indexfilesuffix", Indexfilesuffix, String},
    {"inpool", Inpool, Bool},
    {"keycheck", Keycheck, Bool},
    {"keycompress", Keycompression, Bool},
    {"keycompress/leading", KeycompressionLeading, Bool},
    {"keycompress/padding", KeycompressionPadding, Bool},
    {"keycompress/rle", KeycompressionRle, Bool},
    {"keycompress?vlennod", KeycompressionVlennod, Bool},
    {"keycompression", Keycompression, Bool},
    {"keycompression/leading", KeycompressionLeading, Bool},
    {"keycompression/padding", KeycompressionPadding, Bool},
    {"keycompression/rle", KeycompressionRle, Bool},
    {"keycompression?vlennod", KeycompressionVlennod, Bool},
    {"locktimeout", Locktimeout, Integer},
    {"locktype", Locktype, Custom},
    {"log", Log, Bool},
    {"log/debug", LogDebug, Bool},
    {"log/debug/batchadd", LogDebugBatchaddition, Bool},
    {"log/debug/batchaddition", LogDebugBatchaddition, Bool},
    {"log/debug/config", LogDebugConfig, Bool},
    {"log/debug/config?full", LogDebugConfigFull, Bool},
    {"log/debug/file", LogDebugFile, Bool},
    {"log/debug/generic", LogDebugGeneric, Bool},
    {"log/debug/lock", LogDebugLock, Bool},
    {"log/debug/prefetch", LogDebugPrefetch, Bool},
    {"log/debug/sqlize", LogDebugSqlize, Bool},
    {"log/debug/startonread", LogDebugStartonread, Bool},
    {"log/debug/switcher", LogDebugSwitcher, Bool},
    {"log/debug/tran", LogDebugTransaction, Bool},
    {"log/debug/transaction", LogDebugTransaction, Bool},
    {"log/debug/zfhnd", LogDebugZfhnd, Bool},
    {"log/error", LogError, Bool},
    {"log/error/atend", LogErrorAtend, Bool},
    {"log/error/duplicate", LogErrorDuplicate, Bool},
    {"log/error/locked", LogErrorLocked, Bool},
    {"log/error/missingfile", LogErrorMissingfile, Bool},
    {"log/error/notfound", LogErrorNotfound, Bool},
    {"log/error/undefined", LogErrorUndefined, Bool},
    {"log/info", LogInfo, Bool},
    {"log/profile", LogProfile, Bool},
    {"log/warning", LogWarning, Bool},
    {"log?file", LogFile, String},
    {"log?whoformat", LogWhoformat, String},
    {"map", Map, None},
    {"map/dir", MapDir, String},
    {"map/name", MapName, String},
    {"maxlencheck", Maxlencheck, Bool},
    {"memfile", Memoryfile, Bool},
    {"memfile?persist", MemoryfilePersist, Bool},
    {"memoryfile", Memoryfile, Bool},
    {"memoryfile?persist", MemoryfilePersist, Bool},
    {"normalize", Normalize, None},
    {"normalize/drive", NormalizeDrive, String},
    {"normalize/drive?force", NormalizeDriveForce, Bool},
    {"normalize/drive?relative", NormalizeDriveRelative, Bool},
    {"normalize/relative", NormalizeRelative, Bool},
    {"normalize/sep", NormalizeSep, String},
    {"optimisticadd", Optimisticadd, Bool},
    {"permission", Permission, None},
    {"permission/group", PermissionGroup, None},
    {"permission/group/def", PermissionGroupDef, Bool},
    {"permission/group/delete", PermissionGroupDelete, Bool},
    {"permission/group/read", PermissionGroupRead, Bool},
    {"permission/group/write", PermissionGroupWrite, Bool},
    {"permission/owner", PermissionOwner, None},
    {"permission/owner/def", PermissionOwnerDef, Bool},
    {"permission/owner/delete", PermissionOwnerDelete, Bool},
    {"permission/owner/read", PermissionOwnerRead, Bool},
    {"permission/owner/write", PermissionOwnerWrite, Bool},
    {"permission/world", PermissionWorld, None},
    {"permission/world/def", PermissionWorldDef, Bool},
    {"permission/world/delete", PermissionWorldDelete, Bool},
    {"permission/world/read", PermissionWorldRead, Bool},
    {"permission/world/write", PermissionWorldWrite, Bool},
    {"prefetch", Prefetch, Bool},
    {"prefetch?allowwriters", PrefetchAllowwriters, Bool},
    {"prefetch?records", PrefetchRecords, Integer},
    {"prefetch?recs", PrefetchRecords, Integer},
    {"prefetch?ttl", PrefetchTtl, Integer},
    {"prefetch?writers", PrefetchAllowwriters, Bool},
    {"readonly", Readonly, Bool},
    {"retrylock", Retrylock, Bool},
    {"rowid", Rowid, Bool},
    {"rowid?size", RowidSize, Integer},
    {"rpc", Rpc, Bool},
    {"rpc?crc", RpcCrc, Bool},
    {"runitlockdetect", Runitlockdetect, Bool},
    {"runitlockdetect?anyunlock", RunitlockdetectAnyunlock, Bool},
    {"scancache", Scancache, Bool},
    {"skiplock", Skiplock, Bool},
    {"smartcopy", Smartcopy, Bool},
    {"smartcopy?raw", SmartcopyRaw, Bool},
    {"smartcopy?rpc", SmartcopyRpc, Bool},
    {"sqlize", Sqlize, Bool},
    {"sqlize?conv", SqlizeConvention, Custom},
    {"sqlize?convention", SqlizeConvention, Custom},
    {"sqlize?database", SqlizeDatabase, String},
    {"sqlize?db", SqlizeDatabase, String},
    {"sqlize?numformat", SqlizeConvention, Custom},
    {"sqlize?owner", SqlizeOwner, String},
    {"sqlize?password", SqlizePassword, String},
    {"sqlize?prefix", SqlizePrefix, String},
    {"sqlize?public", SqlizePublic, Custom},
    {"sqlize?pw", SqlizePassword, String},
    {"sqlize?rule", SqlizeRules, String},
    {"sqlize?rules", SqlizeRules, String},
    {"sqlize?symb", SqlizeSymbolic, String},
    {"sqlize?symbolic", SqlizeSymbolic, String},
    {"sqlize?xdd", SqlizeXdd, String},
    {"sqlize?xfd", SqlizeXfd, String},
    {"startonread", Startonread, Bool},
    {"temp", Temporary, Bool},
    {"temporary", Temporary, Bool},
    {"tmp", Temporary, Bool},
    {"transaction", Transaction, Bool},
    {"transaction?deferautocommit", TransactionDeferautocommit, Bool},
    {"transaction?dependent", TransactionFileoperations, Bool},
    {"transaction?fileoperations", TransactionFileoperations, Bool},
    {"transaction?fileops", TransactionFileoperations, Bool},
    {"transaction?logging", TransactionLogging, Bool},
    {"truncateifexist", Truncateifexist, Bool},
    {"trx_holds_locks", Trxholdslocks, Bool},
    {"trxholdslocks", Trxholdslocks, Bool},
    {"vxfixed", Vxfixed, Bool},
    {"writethru", Writethru, Bool},
};

// _doMODE walks these tables up to the null string, so the closing entry is required. Its -1
// equals the result for an unknown word, hence real modes must not be negative.
const VXCONFMODE boolTYPES[] = {
    {"no", 0}, {"n", 0}, {"false", 0}, {"f", 0}, {"off", 0}, {"0", 0},
    {"yes", 1}, {"y", 1}, {"true", 1}, {"t", 1}, {"on", 1}, {"1", 1}, {nullptr, -1}};
// Repeats the boolean words and adds a third state, 2, for readonly; a plain boolean test of
// sqlpublic would not tell 1 from 2.
const VXCONFMODE publicTYPES[] = {
    {"no", 0}, {"n", 0}, {"false", 0}, {"f", 0}, {"off", 0}, {"0", 0},
    {"yes", 1}, {"y", 1}, {"true", 1}, {"t", 1}, {"on", 1}, {"1", 1},
    {"readonly", 2}, {"ro", 2}, {nullptr, -1}};
const VXCONFMODE lockTYPES[] = {{"0", 0}, {"1", 1}, {nullptr, -1}};
const VXCONFMODE datacompressTYPES[] = {{"zlib", 1}, {"rle", 3}, {nullptr, -1}};
const VXCONFMODE fileTYPES[] = {{"I", 0}, {"L", 2}, {"S", 3}, {"R", 1}, {"*", 4}, {nullptr, -1}};
// The mode is itself a capital letter, below 0x80, so it fits the seven value bits that are left
// beside the default mark.
const VXCONFMODE numformatTYPES[] = {
    {"a", 'A'}, {"zak", 'A'}, {"zakcobol", 'A'}, {"b", 'B'}, {"mbp", 'B'}, {"mbpcobol", 'B'},
    {"d", 'D'}, {"datageneral", 'D'}, {"i", 'I'}, {"ibm", 'I'}, {"m", 'M'}, {"qv", 'M'},
    {"quenvik", 'M'}, {"n", 'N'}, {"ncr", 'N'}, {"ncrcobol", 'N'}, {"r", 'R'}, {"realia", 'R'},
    {"realiacobol", 'R'}, {"v", 'V'}, {"vax", 'V'}, {"vaxcobol", 'V'}, {nullptr, -1}};

}  // extern "C"

namespace {

// The default mark is the top bit of a field, which makes a marked value negative. Values set
// through store are not negative, so the sign alone tells a default from a setting.
constexpr int8_t kMark8 = static_cast<int8_t>(0x80);
constexpr int32_t kMark32 = static_cast<int32_t>(0x80000000u);

// Marks a default: d8(3) gives 0x83, which reads as -125, and masking with 0x7F gives the 3 back.
// Code that reads a field must mask before it uses the number.
int8_t d8(int v) { return static_cast<int8_t>(v | 0x80); }
int32_t d32(int32_t v) { return v | kMark32; }
bool marked8(int8_t v) { return (v & 0x80) != 0; }
// Same test as for the byte form: bit 31 is the sign, so d32(10), 0x8000000A, counts as marked and
// a stored 10 does not.
bool marked32(int32_t v) { return v < 0; }

// Cuts text that is too long to size - 1 characters and ends it with a zero. The size must be at
// least 1, since size - 1 would wrap around at 0.
void copy_text(char *dst, size_t size, const char *src) {
  size_t n = strlen(src);
  if (n >= size) n = size - 1;
  memcpy(dst, src, n);
  dst[n] = 0;
}

// The vlennod flag keeps the one-byte form sign-extended.
int32_t vlennod(int v, bool mark) {
  // The mark sits in bit 7 here although the field has 32 bits: vlennod(1, true) becomes 0x81,
  // extended to -127. Readers take the value with & 0x7F, which yields 1 again.
  return static_cast<int32_t>(static_cast<int8_t>(mark ? (v | 0x80) : v));
}

}  // namespace

// Overwrites the whole record, so it has to run before any setting is applied. Defaults depend on
// the interface in three places (forcedelete, rowidsize, sqlnumfmt) and on the log name passed in.
// A null record is returned as it is.
extern "C" VX_API CONFOPTS *vxcbConfSettingDefaults(CONFOPTS *o, int32_t intf,
                                                    const char *vexel_log) {
  if (!o) return o;
  // Clears the text fields that get no default below, such as sqlowner and sqlrules; they have no
  // default mark, so empty is their unset state.
  memset(o, 0, sizeof *o);
  o->_filematch = DefaultFileMatch;
  o->allowcorrupt = d8(0);
  o->automkdir = d8(0);
  o->batchadd = d8(0);
  o->batchaddrecs = d32(10);
  o->bulkaddition = d8(0);
  o->bulkaddprmiidx = d8(0);
  o->vxfixed = d8(0);
  o->datacompress = d8(0);
  o->datacompresstype = d8(3);
  // A marked 0 stands for no chosen level; store accepts 1 to 9, so 0 cannot come from a setting.
  o->datacompresslevel = d8(0);
  o->datacompressstrategy = d8(0);
  strcpy(o->datafilesuffix, ".dat");
  o->datafilesuffix_d = kMark8;
  o->datafilesuffixappend = d8(1);
  o->datafilesuffixcase = d8(1);
  o->delcurrent = d8(0);
  o->detectlock = d8(0);
  o->encrypt = d8(0);
  o->encrypttype = d8(0);
  o->fastdup = d8(0);
  o->filecopy = d8(0);
  o->filecopyoverwrite = d8(0);
  o->filepool = d8(0);
  o->filepoolsize = d32(10);
  o->fileversion = d32(3);
  o->forcedelete = d8(intf == INTF_ZFHND ? 1 : 0);
  o->hugefile = d8(1);
  o->ignorelock = d8(0);
  strcpy(o->indexfilesuffix, ".idx");
  o->indexfilesuffix_d = kMark8;
  o->inpool = d8(0);
  o->keycheck = d8(0);
  o->keycompress = d8(0);
  o->keycompressvlennod = vlennod(1, true);
  o->keycompresstype = d32(CONF_KEYCOMP_RLE);
  o->locktimeout = kMark32;  // not set: negative
  o->locktype = d8(1);
  // Logging starts switched on when the caller passes a log name that is not empty; a null or
  // empty name leaves it off and the file name becomes "-".
  bool haslog = vexel_log && *vexel_log;
  o->log = d8(haslog ? 1 : 0);
  o->logevents = d8(CONF_LOG_ERROR | CONF_LOG_WARNING | CONF_LOG_INFO);
  // Every error kind is on except end of file, not found and duplicate. The constant leaves bit 31
  // free for the mark that d32 adds.
  o->logerrorevents =
      d32(0x7FFFFFFF & ~(CONF_LOGERR_ATEND | CONF_LOGERR_NOTFOUND | CONF_LOGERR_DUPLICATE));
  o->logdebugevents = d32(CONF_LOGDBG_GENERIC);
  o->logdebugconfigfull = d8(0);
  // The name comes from the caller and may exceed the field, so it is cut here, whereas store
  // refuses a text that is too long.
  copy_text(o->logfile, sizeof o->logfile, haslog ? vexel_log : "-");
  o->logfile_d = kMark8;
  strcpy(o->logwhofmt, "%08Xt> ");
  o->logwhofmt_d = kMark8;
  // The map name and directory are empty and still marked, which tells an untouched field from one
  // set to empty text.
  o->mapname_d = kMark8;
  o->mapdir_d = kMark8;
  o->maxlencheck = d8(1);
  o->memoryfile = d8(0);
  o->memoryfilepersist = d8(1);
  o->normalizedrive_d = kMark8;
  o->normalizedriveforce = d8(0);
  o->normalizedriverelative = d8(0);
  o->normalizerelative = d8(0);
  o->normalizesep_d = kMark8;
  o->optimisticadd = d8(1);
  // All twelve rights: 0x7BDE has the four right bits 0x1E set in each of the three groups of five
  // bits, and the lowest bit of each group, which stands for no rights, clear.
  o->permission = d32(0x7BDE);
  o->prefetch = d8(0);
  o->prefetchrecs = d32(10);
  o->prefetchttl = d32(0);
  o->prefetchlock = d8(1);
  o->readonly = d8(0);
  o->retrylock = d8(0);
  o->rowid = d8(0);
  o->rowidsize = d8(intf == INTF_BRVK ? 4 : 8);
  o->rpc = d8(1);
  o->rpccrc = d8(0);
  o->runitlockdetect = d8(1);
  o->runitanyunlocks = d8(0);
  o->scancache = d8(0);
  o->skiplock = d8(0);
  o->smartcopy = d8(1);
  o->smartcopyrpc = d8(1);
  o->smartcopyraw = d8(0);
  o->sql = d8(0);
  strcpy(o->sqldb, "vexelSQL");
  o->sqldb_d = kMark8;
  o->sqlpw_d = kMark8;
  o->sqlpublic = d8(0);
  o->sqlnumfmt = d8(intf == INTF_ZFHND ? 'M' : 'A');
  o->startonread = d8(0);
  o->temporary = d8(0);
  o->transaction = d8(1);
  o->transactionautocommitdefer = d8(0);
  o->transactionlogging = d8(0);
  o->transactiondepend = d8(0);
  o->truncateifexist = d8(0);
  o->trxholdslocks = d8(0);
  o->writethru = d8(0);
  return o;
}

// Reads a decimal number and takes white space around it, but none beside a leading sign: " 5 "
// gives 5, while "+ 5" and " -5" fail. Failure returns -1, the same as the text "-1", so callers
// need pError to tell them apart. pError is written on failure and not cleared on success, so it
// must be zero beforehand.
extern "C" VX_API int32_t _doINT(const char *str, int32_t *pError) {
  auto bad = [&]() {
    if (pError) *pError = 1;
    return -1;
  };
  if (!str) return bad();
  const char *p = str;
  bool neg = false;
  if (*p == '+' || *p == '-') {  // a sign only as the very first character
    neg = *p == '-';
    ++p;
    if (*p == 0) return 0;  // a lone sign reads as 0
  } else {
    while (*p && isspace(static_cast<unsigned char>(*p))) ++p;
  }
  // Also catches the empty string and text of blanks, because the closing zero is not a digit.
  if (!isdigit(static_cast<unsigned char>(*p))) return bad();
  int64_t v = 0;
  while (isdigit(static_cast<unsigned char>(*p))) {
    v = v * 10 + (*p - '0');
    // Tested after each digit, so the 64-bit sum cannot overflow however long the text is. The
    // limit applies to the size without the sign, which means -2147483648 is refused too.
    if (v > INT32_MAX) return bad();
    ++p;
  }
  while (*p && isspace(static_cast<unsigned char>(*p))) ++p;
  // Anything left after the digits and trailing blanks, as in "10k", makes the whole text invalid.
  if (*p) return bad();
  return static_cast<int32_t>(neg ? -v : v);
}

// Compares without regard to case and returns the first match. An unknown word, a null token and a
// null table all give -1, which lets store pass the result of custom_table unchecked.
extern "C" VX_API int32_t _doMODE(const char *token, const VXCONFMODE *mode) {
  if (!token || !mode) return -1;
  for (; mode->str; ++mode)
    if (strcasecmp(token, mode->str) == 0) return mode->mode;
  return -1;
}

extern "C" VX_API int vxcbConfCompareSetting(const void *p1, const void *p2) {
  const CONFSETTING *a = static_cast<const CONFSETTING *>(p1);
  const CONFSETTING *b = static_cast<const CONFSETTING *>(p2);
  const char *ka = a ? a->keyword : nullptr;
  const char *kb = b ? b->keyword : nullptr;
  // A null keyword sorts behind every real one. Should confsettings have fewer entries than its
  // declared count, the zeroed rest would stand at the end and the search would still hold.
  if (!ka || !kb) return ka ? -1 : (kb ? 1 : 0);
  return strcmp(ka, kb);  // strcmp compares as unsigned bytes
}

namespace {

const CONFSETTING *lookup(const char *kw) {
  // The comparison reads the keyword alone; the id and type here merely fill the structure.
  CONFSETTING key{kw, Allowcorrupt, None};
  return static_cast<const CONFSETTING *>(bsearch(&key, confsettings, CONFSETTINGS_COUNT,
                                                  sizeof(CONFSETTING), vxcbConfCompareSetting));
}

// Tries up to three spellings. A name with dots is looked up as given, then with each dot as '/',
// then with the last separator as '?'. For example log.debug.config.full becomes
// log/debug/config/full, which is not in the table, and then log/debug/config?full, which is.
const CONFSETTING *find_setting(const char *option) {
  const CONFSETTING *s = lookup(option);
  if (s || !strchr(option, '.')) return s;
  std::string k(option);
  for (char &c : k)
    if (c == '.') c = '/';
  if ((s = lookup(k.c_str()))) return s;
  size_t last = k.rfind('/');
  if (last == std::string::npos) return nullptr;
  // Changing the last separator is enough, because no keyword in the table has a '/' after its
  // '?'.
  k[last] = '?';
  return lookup(k.c_str());
}

// These settings are refused with code 2 unless the caller says the scope is global, the same code
// an unknown keyword gets.
bool global_only(CONFSETTINGID id) {
  switch (id) {
    case Filepool: case FilepoolSize: case NormalizeDrive: case NormalizeDriveForce:
    case NormalizeDriveRelative: case NormalizeRelative: case NormalizeSep: case Trxholdslocks:
      return true;
    default: return false;
  }
}

// Each setting of type Custom in confsettings needs a case here; without one _doMODE gets a null
// table and store refuses every value.
const VXCONFMODE *custom_table(CONFSETTINGID id) {
  switch (id) {
    case DatacompressionType: return datacompressTYPES;
    case EncryptionType: return encryptTYPES;
    case Locktype: return lockTYPES;
    case SqlizeConvention: return numformatTYPES;
    case SqlizePublic: return publicTYPES;
    default: return nullptr;
  }
}

// The one-byte and 32-bit option fields of the plain settings.
int8_t *byte_field(CONFOPTS *o, CONFSETTINGID id) {
  // Settings that store handles in a way of their own, such as PrefetchAllowwriters or LogError,
  // are absent here and would give null. A new one-byte setting needs a case, or store ends with
  // code 2.
  switch (id) {
    case Allowcorrupt: return &o->allowcorrupt;
    case Automkdir: return &o->automkdir;
    case Batchaddition: return &o->batchadd;
    case Bulkaddition: return &o->bulkaddition;
    case BulkadditionPrmiidx: return &o->bulkaddprmiidx;
    case Vxfixed: return &o->vxfixed;
    case Datacompression: return &o->datacompress;
    case DatacompressionLevel: return &o->datacompresslevel;
    case DatacompressionStrategy: return &o->datacompressstrategy;
    case DatacompressionType: return &o->datacompresstype;
    case DatafilesuffixAppend: return &o->datafilesuffixappend;
    case DatafilesuffixCasesensitive: return &o->datafilesuffixcase;
    case Delcurrent: return &o->delcurrent;
    case Detectlock: return &o->detectlock;
    case Encryption: return &o->encrypt;
    case EncryptionType: return &o->encrypttype;
    case Fastdup: return &o->fastdup;
    case Filecopy: return &o->filecopy;
    case FilecopyOverwrite: return &o->filecopyoverwrite;
    case Filepool: return &o->filepool;
    case Forcedelete: return &o->forcedelete;
    case Hugefile: return &o->hugefile;
    case Inpool: return &o->inpool;
    case Keycheck: return &o->keycheck;
    case Keycompression: return &o->keycompress;
    case Ignorelock: return &o->ignorelock;
    case Locktype: return &o->locktype;
    case Log: return &o->log;
    case LogDebugConfigFull: return &o->logdebugconfigfull;
    case Maxlencheck: return &o->maxlencheck;
    case Memoryfile: return &o->memoryfile;
    case MemoryfilePersist: return &o->memoryfilepersist;
    case NormalizeDriveForce: return &o->normalizedriveforce;
    case NormalizeDriveRelative: return &o->normalizedriverelative;
    case NormalizeRelative: return &o->normalizerelative;
    case Optimisticadd: return &o->optimisticadd;
    case Prefetch: return &o->prefetch;
    case Readonly: return &o->readonly;
    case Retrylock: return &o->retrylock;
    case Rowid: return &o->rowid;
    case RowidSize: return &o->rowidsize;
    case Rpc: return &o->rpc;
    case RpcCrc: return &o->rpccrc;
    case Runitlockdetect: return &o->runitlockdetect;
    case RunitlockdetectAnyunlock: return &o->runitanyunlocks;
    case Scancache: return &o->scancache;
    case Skiplock: return &o->skiplock;
    case Smartcopy: return &o->smartcopy;
    case SmartcopyRaw: return &o->smartcopyraw;
    case SmartcopyRpc: return &o->smartcopyrpc;
    case Sqlize: return &o->sql;
    case SqlizeConvention: return &o->sqlnumfmt;
    case SqlizePublic: return &o->sqlpublic;
    case Startonread: return &o->startonread;
    case Temporary: return &o->temporary;
    case Transaction: return &o->transaction;
    case TransactionDeferautocommit: return &o->transactionautocommitdefer;
    case TransactionLogging: return &o->transactionlogging;
    case TransactionFileoperations: return &o->transactiondepend;
    case Truncateifexist: return &o->truncateifexist;
    case Trxholdslocks: return &o->trxholdslocks;
    case Writethru: return &o->writethru;
    default: return nullptr;
  }
}

// These fields take the checked number as it is, which also removes the default mark, since the
// number is not negative.
int32_t *int_field(CONFOPTS *o, CONFSETTINGID id) {
  switch (id) {
    case BatchadditionRecords: return &o->batchaddrecs;
    case FilepoolSize: return &o->filepoolsize;
    case Locktimeout: return &o->locktimeout;
    case PrefetchRecords: return &o->prefetchrecs;
    case PrefetchTtl: return &o->prefetchttl;
    default: return nullptr;
  }
}

// Describes where a text setting lives. The pointers lead into the caller's record, so the
// structure must not outlive it.
struct TextField {
  char *text;
  size_t size;
  int8_t *flag;    // null: no default mark
  bool keep_mark;  // the setter leaves the mark on
};

// Fills t and returns true for a text setting; otherwise t stays untouched and must not be read.
bool text_field(CONFOPTS *o, CONFSETTINGID id, TextField *t) {
  switch (id) {
    case Datafilesuffix: *t = {o->datafilesuffix, sizeof o->datafilesuffix, &o->datafilesuffix_d, false}; return true;
    case Indexfilesuffix: *t = {o->indexfilesuffix, sizeof o->indexfilesuffix, &o->indexfilesuffix_d, false}; return true;
    case LogFile: *t = {o->logfile, sizeof o->logfile, &o->logfile_d, true}; return true;
    case LogWhoformat: *t = {o->logwhofmt, sizeof o->logwhofmt, &o->logwhofmt_d, true}; return true;
    case MapName: *t = {o->mapname, sizeof o->mapname, &o->mapname_d, false}; return true;
    case MapDir: *t = {o->mapdir, sizeof o->mapdir, &o->mapdir_d, false}; return true;
    case NormalizeDrive: *t = {o->normalizedrive, sizeof o->normalizedrive, &o->normalizedrive_d, false}; return true;
    case NormalizeSep: *t = {o->normalizesep, sizeof o->normalizesep, &o->normalizesep_d, false}; return true;
    case SqlizeDatabase: *t = {o->sqldb, sizeof o->sqldb, &o->sqldb_d, true}; return true;
    case SqlizePassword: *t = {o->sqlpw, sizeof o->sqlpw, &o->sqlpw_d, true}; return true;
    case SqlizeOwner: *t = {o->sqlowner, sizeof o->sqlowner, nullptr, false}; return true;
    case SqlizePrefix: *t = {o->sqlprefix, sizeof o->sqlprefix, nullptr, false}; return true;
    case SqlizeRules: *t = {o->sqlrules, sizeof o->sqlrules, nullptr, false}; return true;
    case SqlizeSymbolic: *t = {o->sqlsymb, sizeof o->sqlsymb, nullptr, false}; return true;
    case SqlizeXdd: *t = {o->sqlxdd, sizeof o->sqlxdd, nullptr, false}; return true;
    case SqlizeXfd: *t = {o->sqlxfd, sizeof o->sqlxfd, nullptr, false}; return true;
    default: return false;
  }
}

// Bit of an error or debug kind, or of a log event, for the log settings.
int32_t errkind_bit(CONFSETTINGID id) {
  switch (id) {
    case LogErrorMissingfile: return CONF_LOGERR_MISSINGFILE;
    case LogErrorAtend: return CONF_LOGERR_ATEND;
    case LogErrorLocked: return CONF_LOGERR_LOCKED;
    case LogErrorDuplicate: return CONF_LOGERR_DUPLICATE;
    case LogErrorNotfound: return CONF_LOGERR_NOTFOUND;
    case LogErrorUndefined: return CONF_LOGERR_UNDEFINED;
    default: return 0;
  }
}

int32_t dbgkind_bit(CONFSETTINGID id) {
  switch (id) {
    case LogDebugBatchaddition: return CONF_LOGDBG_BATCHADDITION;
    case LogDebugConfig: return CONF_LOGDBG_CONFIG;
    case LogDebugZfhnd: return CONF_LOGDBG_ZFHND;
    case LogDebugFile: return CONF_LOGDBG_FILE;
    case LogDebugGeneric: return CONF_LOGDBG_GENERIC;
    case LogDebugLock: return CONF_LOGDBG_LOCK;
    case LogDebugPrefetch: return CONF_LOGDBG_PREFETCH;
    case LogDebugSqlize: return CONF_LOGDBG_SQLIZE;
    case LogDebugStartonread: return CONF_LOGDBG_STARTONREAD;
    case LogDebugSwitcher: return CONF_LOGDBG_SWITCHER;
    case LogDebugTransaction: return CONF_LOGDBG_TRANSACTION;
    default: return 0;
  }
}

// Permission rights: the class's shift (owner 0, group 5, world 10) and bit.
bool permission_bit(CONFSETTINGID id, int *shift, int32_t *bit) {
  // Each right is the owner's bit moved up by the class's shift: read is 0x2 for the owner, 0x2 <<
  // 5 = 0x40 for the group and 0x2 << 10 = 0x800 for the world.
  static const struct {
    CONFSETTINGID id;
    int shift;
    int32_t bit;
  } kPerm[] = {
      {PermissionOwnerRead, 0, 0x2},   {PermissionOwnerWrite, 0, 0x4},
      {PermissionOwnerDef, 0, 0x8},    {PermissionOwnerDelete, 0, 0x10},
      {PermissionGroupRead, 5, 0x40},  {PermissionGroupWrite, 5, 0x80},
      {PermissionGroupDef, 5, 0x100},  {PermissionGroupDelete, 5, 0x200},
      {PermissionWorldRead, 10, 0x800}, {PermissionWorldWrite, 10, 0x1000},
      {PermissionWorldDef, 10, 0x2000}, {PermissionWorldDelete, 10, 0x4000},
  };
  for (const auto &p : kPerm)
    if (p.id == id) {
      *shift = p.shift;
      *bit = p.bit;
      return true;
    }
  return false;
}

// Drops the default mark but keeps the other default bits, so switching on the end-of-file kind
// adds it to the default error kinds instead of replacing them.
void set_bit32(int32_t *field, int32_t bit, bool on) {
  *field &= 0x7FFFFFFF;
  if (on) *field |= bit; else *field &= ~bit;
}

void set_bit8(int8_t *field, int bit, bool on) {
  // Works on the seven value bits and so clears the mark. The bit passed in must lie below 0x80,
  // or it would set the mark again.
  int v = *field & 0x7F;
  if (on) v |= bit; else v &= ~bit;
  *field = static_cast<int8_t>(v);
}

// Converts the value by the setting's type, checks its limits, then writes it to the one place
// that owns the id. Returns 0 when stored, 1 for a bad value, 2 for a setting that does not apply,
// -1 for a deprecated one. With explct false the element was merely present: a Bool turns on, an
// Integer counts as 0 and a String as empty. A refused value leaves the record unchanged.
int32_t store(CONFOPTS *o, const CONFSETTING *s, const char *value, bool explct) {
  const CONFSETTINGID id = s->id;
  int32_t iv = 0;
  std::string text;
  switch (s->type) {
    // A grouping keyword such as map or permission may be present but has no value of its own, so
    // an explicit one is an error.
    case None: return explct ? 1 : 0;
    case Deprecated: return -1;
    case Bool:
      if (explct) {
        iv = _doMODE(value, boolTYPES);
        if (iv < 0) return 1;
      } else {
        iv = 1;
      }
      break;
    case Integer:
      if (explct) {
        // Has to start at 0, because _doINT sets it on failure alone.
        int32_t err = 0;
        iv = _doINT(value, &err);
        if (err || iv < 0) return 1;
      }
      break;
    case String: text = explct ? value : ""; break;
    case Custom:
      // explct plays no part here: mere presence arrives as an empty value and is looked up like
      // any other word.
      iv = _doMODE(value, custom_table(id));
      if (iv < 0) return 1;
      break;
  }
  const bool on = iv != 0;

  // Limits and the settings stored in a way of their own.
  switch (id) {
    // Negative numbers were already refused above, so the upper limit is enough where 0 is
    // allowed. An Integer that is merely present counts as 0 and therefore fails the level, pool
    // size and row id checks.
    case DatacompressionLevel: if (iv < 1 || iv > 9) return 1; break;
    case DatacompressionStrategy: if (iv > 4) return 1; break;
    case FilepoolSize: if (iv < 2) return 1; break;
    case RowidSize: if (iv != 4 && iv != 8) return 1; break;
    // The field holds the opposite of the keyword: allowing writers stores 0, forbidding them
    // stores 1, which is also the default.
    case PrefetchAllowwriters: o->prefetchlock = static_cast<int8_t>(on ? 0 : 1); return 0;
    case Fileversion:
      o->fileversion = iv;
      // Version 2 or lower changes the defaults of other fields, but just those still marked: a
      // row id size set to 8 before stays 8, an untouched one becomes a marked 4. A later call
      // with version 3 does not bring the earlier defaults back.
      if (iv <= 2) {
        // The mark of the compression type decides for both fields; vlennod's own mark is not
        // looked at.
        if (marked32(o->keycompresstype)) {
          o->keycompresstype = d32(0x30);
          o->keycompressvlennod = vlennod(0, true);
        }
        if (marked8(o->rowidsize)) o->rowidsize = d8(4);
      }
      return 0;
    case KeycompressionVlennod:
      o->keycompressvlennod = on ? 1 : 0;
      // Turning vlennod off replaces the type even if it was set explicitly, so leading, padding
      // or rle have to be set after this one.
      if (!on) o->keycompresstype = d32(0x30);
      return 0;
    case KeycompressionLeading:
    case KeycompressionPadding:
    case KeycompressionRle: {
      // A type that is still a default counts as empty, so the default RLE does not stand in the
      // way: on a fresh record padding finds kind 0 and is accepted.
      int32_t kind = marked32(o->keycompresstype) ? 0 : o->keycompresstype;
      // Masks off the default mark, so the untouched default of 1 counts as on.
      bool vl = (o->keycompressvlennod & 0x7F) != 0;
      if (id == KeycompressionLeading) {
        // Leading compression cannot go with vlennod, which is on by default; vlennod must be
        // turned off before this keyword is accepted.
        if (vl) return 2;
        kind = on ? (kind | CONF_KEYCOMP_LEADING) : (kind & ~CONF_KEYCOMP_LEADING);
      } else if (id == KeycompressionPadding) {
        if (!vl) {
          kind = on ? (kind | CONF_KEYCOMP_PADDING) : (kind & ~CONF_KEYCOMP_PADDING);
        } else {
          // With vlennod on the kinds exclude each other: padding is accepted when nothing or
          // padding itself is set. With it off, leading and padding are independent bits.
          if (kind != 0 && kind != CONF_KEYCOMP_PADDING_VLENNOD) return 2;
          kind = on ? CONF_KEYCOMP_PADDING_VLENNOD : 0;
        }
      } else {
        // Needs vlennod and no other kind set. Turning rle off leaves an unmarked 0, an explicit
        // choice of no kind.
        if (!vl || (kind & ~CONF_KEYCOMP_RLE)) return 2;
        kind = on ? CONF_KEYCOMP_RLE : 0;
      }
      o->keycompresstype = kind;
      return 0;
    }
    case LogError:
      set_bit8(&o->logevents, CONF_LOG_ERROR, on);
      // An explicit yes or no also sets all error kinds or none, while mere presence switches the
      // event on and keeps the chosen kinds. A single kind must therefore come after an explicit
      // log/error, or it is overwritten. LogDebug works the same way.
      if (explct) o->logerrorevents = on ? 0x7FFFFFFF : 0;
      return 0;
    case LogDebug:
      set_bit8(&o->logevents, CONF_LOG_DEBUG, on);
      if (explct) o->logdebugevents = on ? 0x7FFFFFFF : 0;
      return 0;
    case LogInfo: set_bit8(&o->logevents, CONF_LOG_INFO, on); return 0;
    case LogWarning: set_bit8(&o->logevents, CONF_LOG_WARNING, on); return 0;
    case LogProfile: set_bit8(&o->logevents, CONF_LOG_PROFILE, on); return 0;
    default: break;
  }
  // Changes the mask of kinds and leaves logevents alone; choosing a kind does not switch error or
  // debug logging on by itself.
  if (int32_t b = errkind_bit(id)) {
    set_bit32(&o->logerrorevents, b, on);
    return 0;
  }
  if (int32_t b = dbgkind_bit(id)) {
    set_bit32(&o->logdebugevents, b, on);
    return 0;
  }
  int shift;
  int32_t bit;
  if (permission_bit(id, &shift, &bit)) {
    // The first permission set does not edit the default of all rights but starts from 0x421, the
    // no-rights bit of all three classes. Owner read on then gives 0x422: bit 0x2 is added and bit
    // 0x1 goes. Group and world stay without rights until they are set.
    int32_t p = marked32(o->permission) ? 0x421 : o->permission;
    const int32_t none = 1 << shift;
    // The lowest bit of a class is set exactly when its four rights are clear, so granting any
    // right must remove it.
    if (on) {
      p = (p | bit) & ~none;
    } else {
      p &= ~bit;
      // Taking away the last right puts the no-rights bit back: 0x422 without owner read is 0x420,
      // then 0x421.
      if ((p & (0x1E << shift)) == 0) p |= none;
    }
    o->permission = p;
    return 0;
  }
  TextField t;
  if (text_field(o, id, &t)) {
    // One byte is kept for the closing zero. Text that is too long is refused rather than cut, so
    // a path or name is not stored in part.
    if (text.size() > t.size - 1) return 1;
    // A file suffix that cbISSPACESTR accepts is stored as empty text.
    if ((id == Datafilesuffix || id == Indexfilesuffix) && cbISSPACESTR(text.c_str())) text.clear();
    memcpy(t.text, text.c_str(), text.size() + 1);
    // The log file, its line format and the SQL database and password keep their mark after being
    // set, so their flag does not show whether a value is a default.
    if (t.flag && !t.keep_mark) *t.flag = 0;
    return 0;
  }
  if (int8_t *b = byte_field(o, id)) {
    *b = static_cast<int8_t>(iv & 0x7F);
    return 0;
  }
  if (int32_t *i = int_field(o, id)) {
    *i = iv;
    return 0;
  }
  // Reached when no group above owns the id, for instance after a keyword was added to the table
  // without a field.
  return 2;
}

}  // namespace

// The order of the checks decides the code: an unknown keyword gives 2 and a deprecated one -1
// even without a record, while a known one with a null record gives 1. value may not be null even
// when explct is 0; the XML reader passes an empty string then.
extern "C" VX_API int32_t vxcbConfSettingSet(CONFOPTS *opt, const char *option, const char *value,
                                             int32_t global, int32_t explct) {
  if (!option || !value) return 1;
  const CONFSETTING *s = find_setting(option);
  if (!s) return 2;
  if (s->type == Deprecated) return -1;
  if (!global && global_only(s->id)) return 2;
  if (!opt) return 1;
  return store(opt, s, value, explct != 0);
}

namespace {

void doc_error(VXXML *x, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// Replaces the previous message, cut to the size of errmsg, and counts the error. The format
// attribute on the declaration lets the compiler check arguments, so text from the document must
// be passed as an argument, not as the format.
void doc_error(VXXML *x, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(x->errmsg, sizeof x->errmsg, fmt, ap);
  va_end(ap);
  x->errflag++;
}

// Printing a null with %s or adding it to a std::string is undefined, and names and values in the
// tree may be null.
const char *nz(const char *s) { return s ? s : ""; }

}  // namespace

// Handles an option element, its children and its grandchildren, building the keyword on the way
// down: log, log/debug, log/debug/config. It stops at the first error with one message in the
// handle. Settings applied before that stay in the record, so the caller has to check errflag.
extern "C" VX_API void vxcbConfSettingParse(VXXML *handle, VXXMLNODE *node, CONFOPTS *opts) {
  if (!handle || !node || !opts || !node->name) return;
  // Settings meant for the whole configuration are accepted directly under the config element;
  // deeper down they are reported as invalid.
  const int32_t global =
      node->parent && node->parent->name && strcmp(node->parent->name, "config") == 0;
  const std::string e = node->name;
  auto set = [&](const std::string &kw, const char *v, bool ex) {
    return vxcbConfSettingSet(opts, kw.c_str(), v ? v : "", global, ex);
  };
  // Attributes of E or of a child C (messages name E).
  auto attrs = [&](VXXMLNODE *el, const std::string &prefix) {
    for (VXXMLNODE *a = el->attr; a; a = a->next) {
      int32_t rc = set(prefix + "?" + nz(a->name), a->value, true);
      // Code 1 means the name is known and its value is bad, so the message shows the value; other
      // codes blame the name itself, deprecated ones included.
      if (rc == 1) {
        doc_error(handle, "Invalid <%s %s> attribute value '%s' near line %d", e.c_str(),
                  nz(a->name), nz(a->value), a->lineno);
        return false;
      }
      if (rc) {
        doc_error(handle, "Invalid <%s> attribute '%s' near line %d", e.c_str(), nz(a->name),
                  a->lineno);
        return false;
      }
    }
    return true;
  };
  auto presence = [&](const std::string &kw, VXXMLNODE *el) {
    // Applies the element without a value: <readonly/> turns the option on, and a grouping element
    // such as <map> passes without storing anything.
    int32_t rc = set(kw, "", false);
    if (rc == -1) {
      doc_error(handle, "Option <%s> near line %d is deprecated", nz(el->name), el->lineno);
      return false;
    }
    if (rc) {
      doc_error(handle, "Invalid element <%s> near line %d", nz(el->name), el->lineno);
      return false;
    }
    return true;
  };
  // Attributes go before the children because later settings build on them: vlennod="no" on
  // keycompress must be stored before a <leading> child, which is refused while vlennod is on.
  if (!attrs(node, e)) return;
  for (VXXMLNODE *n = node->child; n; n = n->next) {
    // An end node in the child list counts as mere presence of the element, a content node as an
    // explicit value. The two deeper levels treat them alike.
    if (n->type == VXXML_END) {
      if (!presence(e, node)) return;
    } else if (n->type == VXXML_CONTENT) {
      // Every code other than 0 ends here, so content in a grouping element, which store answers
      // with 1, is reported as invalid content.
      if (set(e, n->value, true)) {
        doc_error(handle, "Invalid <%s> content '%s' near line %d", e.c_str(), nz(n->value),
                  n->lineno);
        return;
      }
    } else if (n->type == VXXML_BEGIN && n->name) {
      const std::string c = e + "/" + n->name;
      // As above, the child's attributes are stored before its own content and children.
      if (!attrs(n, c)) return;
      for (VXXMLNODE *m = n->child; m; m = m->next) {
        if (m->type == VXXML_END) {
          if (!presence(c, n)) return;
        } else if (m->type == VXXML_CONTENT) {
          if (set(c, m->value, true)) {
            doc_error(handle, "Invalid <%s><%s> content '%s' near line %d", e.c_str(), n->name,
                      nz(m->value), m->lineno);
            return;
          }
        } else if (m->type == VXXML_BEGIN && m->name) {
          const std::string g = c + "/" + m->name;
          // Spelled out instead of calling attrs, because the messages here name all three
          // elements. An attribute full on <config> inside <log><debug> gives
          // log/debug/config?full.
          for (VXXMLNODE *a = m->attr; a; a = a->next) {
            int32_t rc = set(g + "?" + nz(a->name), a->value, true);
            if (rc == 1) {
              doc_error(handle, "Invalid <%s><%s><%s %s> attribute value '%s' near line %d",
                        e.c_str(), n->name, m->name, nz(a->name), nz(a->value), a->lineno);
              return;
            }
            if (rc) {
              doc_error(handle, "Invalid <%s><%s><%s> attribute '%s' near line %d", e.c_str(),
                        n->name, m->name, nz(a->name), a->lineno);
              return;
            }
          }
          for (VXXMLNODE *k = m->child; k; k = k->next) {
            if (k->type == VXXML_END) {
              if (!presence(g, m)) return;
            } else if (k->type == VXXML_CONTENT) {
              if (set(g, k->value, true)) {
                doc_error(handle, "Invalid <%s><%s><%s> content '%s' near line %d", e.c_str(),
                          n->name, m->name, nz(k->value), k->lineno);
                return;
              }
            }  // elements below the grandchild are ignored
          }
        }
      }
    }
  }
}
