// The utility's messages: numbers and built-in texts in one table, the safe
// formatter, and the command-error report.
#include "sort/messages.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "kelmo/message.h"
#include "sort/driver.h"
#include "sort/location.h"
#include "sort/model.h"

namespace zaksort {
namespace msg {
// The number is what text_of looks up and the text is its fallback, so changing a number alone
// would ask for another message. A text's conversions fix the order and kind of the arguments a
// caller passes. Most texts end their own line, since print_message adds no newline.
const Message kVersion{1859, "ZakSort version %s\n"};
const Message kBanner2{1860, "Sort and merge utility of the COBOL runtime environment\n"};
const Message kUsage{1861,
                     "usage: zaksort -v\n       zaksort take <filename>\n       zaksort 'sort fields ...'\n"};
const Message kSignalCaught{1862, "zaksort: %s caught\n"};
const Message kSignalInstall{1863, "zaksort: failed to install signal handler for %s!\n"};
const Message kKeldraInit{1864, "zaksort: failed to initialize Keldra library!\n"};
const Message kCommandLine{1865, "command line"};
const Message kLocation{1866, "zaksort: %1: line %2, column %3: %4"};
const Message kBeforeLocation{1867, "zaksort: %1: before line %2, column %3: %4"};
const Message kWarningPrefix{1868, "warning: "};
const Message kErrorPrefix{1869, "error: "};
const Message kCreate{1870, "zaksort: failed to create %s!\n"};
const Message kOpen{1871, "zaksort: failed to open %s!\n"};
const Message kOpenRead{1872, "zaksort: failed to open %s for reading!\n"};
const Message kOpenWrite{1873, "zaksort: failed to open %s for writing!\n"};
const Message kClose{1874, "zaksort: failed to close %s!\n"};
const Message kBadDecimal{1875, "invalid decimal constant: %s\n"};
const Message kNoGive{1876, "no GIVE files specified\n"};
const Message kNotRun{1877, "zaksort: command not run due to prior error\n"};
const Message kFieldOffset{1882, "invalid field offset: %ld\n"};
const Message kFieldLength{1883, "invalid field length: %ld\n"};
const Message kDataType{1884, "invalid data type: %s\n"};
const Message kUnsupportedType{1885, "unsupported data type: %s\n"};
const Message kOrder{1886, "invalid order: %s\n"};
const Message kUndefinedFormat{1887, "undefined record format\n"};
const Message kRecordFormat{1888, "invalid record format\n"};
const Message kFileOrg{1889, "invalid file organization: %s\n"};
const Message kMinLength{1890, "invalid minimum record length: %ld\n"};
const Message kMaxLength{1891, "invalid maximum record length: %ld\n"};
const Message kFixedMinMax{1892, "minimum and maximum lengths specified for fixed-length records\n"};
const Message kVariableNoMin{1893, "minimum length not specified for variable-length records\n"};
const Message kRecordFields{1894, "record is incompatible with SORT fields\n"};
const Message kKeyNotIndexed{1895, "key specified for non-index file type\n"};
const Message kKeyOffset{1896, "invalid key offset: %ld\n"};
const Message kKeyLength{1897, "invalid key length: %ld\n"};
const Message kKeyType{1898, "invalid key type: %s\n"};
const Message kKeySpec{1899, "invalid key specification\n"};
const Message kMultipleFilters{1900, "multiple INCLUDE/OMIT filters specified\n"};
// Positions let a catalog text name the arguments in another order. The number 2 and the text
// "left" give "missing data type in expr #2, left-hand side".
const Message kMissingType{1901, "missing data type in expr #%1, %2-hand side\n"};
const Message kLeft{1902, "left"};
const Message kRight{1903, "right"};
const Message kFormatUnused{1904, "specified FORMAT never used\n"};
const Message kCondLiteral{1905, "invalid COND literal: %s\n"};
const Message kSsOperator{1906, "expr #%d, SS type requires EQ or NE operator\n"};
const Message kSsRight{1907, "expr #%d, SS type right-hand side must be a string or hex constant\n"};
const Message kTypeCombination{1908, "expr #%d, invalid data type combination\n"};
const Message kConstCombination{1909, "expr #%d, invalid data/constant type combination\n"};
const Message kOpenParen{1910, "matching open paren not found\n"};
const Message kBooleanOp{1911, "invalid boolean operator: %s\n"};
const Message kComparisonOp{1912, "invalid comparison operator: %s\n"};
const Message kHexConstant{1914, "invalid hex constant: %s\n"};
const Message kTempRead{1915, "zaksort: failed to read record from temporary file!\n"};
const Message kConvertFailed{1916, "zaksort: failed to convert %s value!\n"};
const Message kStart{1917, "zaksort: failed to start on %s!\n"};
const Message kNoGiveKeys{1918, "zaksort: no keys specified for output index file %s\n"};
const Message kReadHeader{1919, "zaksort: failed to read record header from %s!\n"};
const Message kReadRecord{1920, "zaksort: failed to read record from %s!\n"};
const Message kWriteHeader{1921, "zaksort: failed to write record header to %s!\n"};
const Message kWriteRecord{1922, "zaksort: failed to write record to %s!\n"};
const Message kMemoryLow{1923,
                         "zaksort: ZAKSORT_MEMORY setting is too low;\n         increase value to hold at least two records.\n"};
const Message kReadError{1924, "zaksort: error reading record #%1 from %2!\n"};
const Message kBadLength{1925, "zaksort: invalid length (%1) record (#%2) read from %3!\n"};
const Message kWriteError{1926, "zaksort: error writing record to %s!\n"};
const Message kRegionBeyond{1927, "zaksort: expression region (offset: %1, length: %2) longer than record #%3 (%4 bytes)!\n"};
const Message kStackUnderflow{1928, "zaksort: stack underflow evaluating filter boolean!\n"};
const Message kNoMemory{1929, "zaksort: memory allocation failure!\n"};
const Message kWriteOffset{1930, "zaksort: failed to write record offset to %s!\n"};
const Message kReadOffset{1931, "zaksort: failed to read record offset from %s!\n"};
const Message kConstant{1987, "invalid constant: %s\n"};
const Message kNationalAlphabet{1990, "invalid NATIONAL-ALPHABET: %s\n"};
const Message kNssOperator{2001, "expr #%d, NSS type requires EQ or NE operator\n"};
const Message kNssRight{2002,
                        "expr #%d, NSS type right-hand side must be a national string or hex constant\n"};
const Message kUnicode{2015, "Unicode string features are not supported in this port.\n"};
const Message kUnicodeHex{2016, "expr #%d, failed to convert hex constant to Unicode\n"};
const Message kNoKeys{2028, "indexed file '%s' lacks key specification\n"};
const Message kNationalMix{2033, "mix of non-national and national fields for line-sequential file\n"};
const Message kNationalLsMix{2034, "mix of national line-sequential file and non line-sequential file\n"};
const Message kNationalField{2035, "national data type field not a multiple of %d bytes\n"};
const Message kNationalMin{2036, "national minimum record length not a multiple of %d bytes\n"};
const Message kNationalMax{2037, "national maximum record length not a multiple of %d bytes\n"};
const Message kSignalLog{2045, "%s caught\n"};
const Message kTakeNameLong{2046, "zaksort: take file name longer than %d characters: %s\n"};
const Message kTakeRead{2047, "zaksort: failed to read %s!\n"};
const Message kParseError{2048, "parse error"};
const Message kStackOverflow{2049, "parser stack overflow"};
}  // namespace msg

// The result may be a catalog text whose conversions differ from those in the table, so
// print_message runs it through format_message, which checks each conversion against its argument.
const char *text_of(const Message &m) { return message_get(m.number, 0, m.text); }

namespace {

// A bounded writer that goes on counting after the buffer is full. Until finish runs, the output
// has no terminator. With size 4, putting "abc" fills the room of 3, putting "def" copies nothing
// but raises len_ to 6, and finish writes the zero at index 3 and returns 6.
class Out {
 public:
  Out(char *out, std::size_t size) : out_(out), size_(size) {}
  void put(const char *p, std::size_t n) {
    // The sizes are unsigned, so size_ - 1 would wrap to a huge value for a zero-sized buffer; the
    // first test keeps that case from copying.
    if (size_ > 0 && len_ < size_ - 1) {
      std::size_t room = size_ - 1 - len_;
      std::memcpy(out_ + len_, p, n < room ? n : room);
    }
    len_ += n;
  }
  std::size_t finish() {
    if (size_ > 0) out_[len_ < size_ - 1 ? len_ : size_ - 1] = '\0';
    return len_;
  }

 private:
  char *out_;
  std::size_t size_;
  std::size_t len_ = 0;
};

// Widths above this are taken as text, not as a conversion.
constexpr int kMaxWidth = 64;

}  // namespace

// Arguments are picked in two independent ways: %1 to %6 index the list directly, while
// printf-style conversions consume it in order through next. A return value of size or more tells
// the caller that the output was cut.
std::size_t format_message(char *out, std::size_t size, const char *text,
                           std::initializer_list<MsgArg> args) {
  Out o(out, size);
  const MsgArg *next = args.begin();
  for (const char *p = text; *p;) {
    if (*p != '%') {
      const char *q = std::strchr(p, '%');
      std::size_t n = q ? static_cast<std::size_t>(q - p) : std::strlen(p);
      o.put(p, n);
      p += n;
      continue;
    }
    if (p[1] == '%') {
      o.put("%", 1);
      p += 2;
      continue;
    }
    // %1 to %6 take the argument of that number, in either kind.
    if (p[1] >= '1' && p[1] <= '6' && static_cast<std::size_t>(p[1] - '1') < args.size()) {
      // A position does not move next, so it can repeat an argument that a later %s also takes. A
      // digit past the argument count does not get here: with two arguments "%5s" has a width of
      // 5, with five or more it is the fifth argument followed by an s.
      const MsgArg &a = args.begin()[p[1] - '1'];
      char num[32];
      const char *t = a.text ? a.text : "(null)";
      if (a.kind == MsgArg::kNumber) {
        std::snprintf(num, sizeof num, "%lld", a.number);
        t = num;
      }
      o.put(t, std::strlen(t));
      p += 2;
      continue;
    }
    // %[-0]width[l|ll]conversion, rebuilt into a format of our own.
    const char *q = p + 1;
    char flags[4] = "";
    int nf = 0;
    while ((*q == '-' || *q == '0') && nf < 3) flags[nf++] = *q++;
    flags[nf] = '\0';
    // The digit loop stops once the value passes kMaxWidth, so it cannot overflow: 999999 is read
    // as 9, then 99, and 99 already fails the test in ok.
    int width = 0;
    while (std::isdigit(static_cast<unsigned char>(*q)) && width <= kMaxWidth) width = width * 10 + (*q++ - '0');
    while (*q == 'l') ++q;
    char conv = *q;
    // The comparison with args.end() has to stay before the reads of next->kind, since next may
    // already be past the last argument.
    bool ok = width <= kMaxWidth && next != args.end() &&
              ((conv == 's' && next->kind == MsgArg::kText) ||
               ((conv == 'd' || conv == 'u' || conv == 'x') && next->kind == MsgArg::kNumber));
    if (!ok) {
      // Only the % is consumed; what follows is copied as plain text on the next pass. next stays
      // put, so "%d %s" with the text "ab" as next argument gives "%d ab".
      o.put("%", 1);
      ++p;
      continue;
    }
    char spec[32], buf[kMaxWidth + 32];
    int n;
    if (conv == 's') {
      std::snprintf(spec, sizeof spec, "%%%s%ds", flags, width);
      const char *t = next->text ? next->text : "(null)";
      // Without a width the text is copied directly, whatever its length; n = -1 tells the put
      // after the branches that the output is already done.
      if (width == 0) {
        o.put(t, std::strlen(t));
        n = -1;
      } else {
        n = std::snprintf(buf, sizeof buf, spec, t);
        // snprintf returns the uncut length. At 96 characters or more the text is longer than any
        // accepted width, so it needs no padding and is copied whole instead of being cut to buf.
        if (n >= static_cast<int>(sizeof buf)) {
          o.put(t, std::strlen(t));
          n = -1;
        }
      }
    } else if (conv == 'd') {
      // The argument is held as long long, so the rebuilt format gets ll whatever the text said:
      // "%-4d" becomes "%-4lld" and prints -7 as "-7" and two spaces.
      std::snprintf(spec, sizeof spec, "%%%s%dlld", flags, width);
      n = std::snprintf(buf, sizeof buf, spec, next->number);
    } else {
      std::snprintf(spec, sizeof spec, "%%%s%dll%c", flags, width, conv);
      n = std::snprintf(buf, sizeof buf, spec, static_cast<unsigned long long>(next->number));
    }
    if (n > 0) o.put(buf, static_cast<std::size_t>(n) < sizeof buf ? static_cast<std::size_t>(n) : sizeof buf - 1);
    ++next;
    p = q + 1;
  }
  return o.finish();
}

void print_message(const Message &m, std::initializer_list<MsgArg> args) {
  char buf[A_MESSAGE_BUFFER];
  format_message(buf, sizeof buf, text_of(m), args);
  // The finished text goes in as an argument, not as the format, so a % inside a file name or
  // constant is not taken for a position.
  mprintf("%1", 1, buf);
}

namespace {

// Writes in two steps: location and prefix through mprintf, then the message, whose own newline
// ends the line. If location_get has no entry k, the wording changes to "before line", because the
// scanner's position may lie past the place meant.
void report_at(int k, const Message &prefix, const Message &m, std::initializer_list<MsgArg> args) {
  char line[16], column[16];
  LocationEntry e;
  const Message *form = &msg::kLocation;
  if (!location_get(k, &e)) {
    // The stack lost its entries (a failed push): the scanner's position.
    form = &msg::kBeforeLocation;
    e = scanner_position();
  }
  std::snprintf(line, sizeof line, "%u", e.line);
  std::snprintf(column, sizeof column, "%u", e.column);
  mprintf(text_of(*form), 4, take_source_name(), line, column, text_of(prefix));
  print_message(m, args);
}

}  // namespace

void report_command_error(int k, const Message &m, std::initializer_list<MsgArg> args) {
  report_at(k, msg::kErrorPrefix, m, args);
  parse_state.error_seen = true;
}

void report_command_warning(int k, const Message &m, std::initializer_list<MsgArg> args) {
  report_at(k, msg::kWarningPrefix, m, args);
}

}  // namespace zaksort
