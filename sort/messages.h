// The utility's numbered messages with their built-in texts, the one safe
// formatter they go through and the command-error report of the grammar
// actions.
#pragma once

#include <cstddef>
#include <initializer_list>

namespace zaksort {

// Every user text of the utility: its catalog number and built-in text.
struct Message {
  int number;
  const char *text;
};

namespace msg {
extern const Message kVersion;           // 1859
extern const Message kBanner2;           // 1860
extern const Message kUsage;             // 1861
extern const Message kSignalCaught;      // 1862
extern const Message kSignalInstall;     // 1863
extern const Message kKeldraInit;        // 1864
extern const Message kCommandLine;       // 1865
extern const Message kLocation;          // 1866
extern const Message kBeforeLocation;    // 1867
extern const Message kWarningPrefix;     // 1868
extern const Message kErrorPrefix;       // 1869
extern const Message kCreate;            // 1870
extern const Message kOpen;              // 1871
extern const Message kOpenRead;          // 1872
extern const Message kOpenWrite;         // 1873
extern const Message kClose;             // 1874
extern const Message kBadDecimal;        // 1875
extern const Message kNoGive;            // 1876
extern const Message kNotRun;            // 1877
extern const Message kFieldOffset;       // 1882
extern const Message kFieldLength;       // 1883
extern const Message kDataType;          // 1884
extern const Message kUnsupportedType;   // 1885
extern const Message kOrder;             // 1886
extern const Message kUndefinedFormat;   // 1887
extern const Message kRecordFormat;      // 1888
extern const Message kFileOrg;           // 1889
extern const Message kMinLength;         // 1890
extern const Message kMaxLength;         // 1891
extern const Message kFixedMinMax;       // 1892
extern const Message kVariableNoMin;     // 1893
extern const Message kRecordFields;      // 1894
extern const Message kKeyNotIndexed;     // 1895
extern const Message kKeyOffset;         // 1896
extern const Message kKeyLength;         // 1897
extern const Message kKeyType;           // 1898
extern const Message kKeySpec;           // 1899
extern const Message kMultipleFilters;   // 1900
extern const Message kMissingType;       // 1901
extern const Message kLeft;              // 1902
extern const Message kRight;             // 1903
extern const Message kFormatUnused;      // 1904
extern const Message kCondLiteral;       // 1905
extern const Message kSsOperator;        // 1906
extern const Message kSsRight;           // 1907
extern const Message kTypeCombination;   // 1908
extern const Message kConstCombination;  // 1909
extern const Message kOpenParen;         // 1910
extern const Message kBooleanOp;         // 1911
extern const Message kComparisonOp;      // 1912
extern const Message kHexConstant;       // 1914
extern const Message kTempRead;          // 1915
extern const Message kConvertFailed;     // 1916
extern const Message kStart;             // 1917
extern const Message kNoGiveKeys;        // 1918
extern const Message kReadHeader;        // 1919
extern const Message kReadRecord;        // 1920
extern const Message kWriteHeader;       // 1921
extern const Message kWriteRecord;       // 1922
extern const Message kMemoryLow;         // 1923
extern const Message kReadError;         // 1924
extern const Message kBadLength;         // 1925
extern const Message kWriteError;        // 1926
extern const Message kRegionBeyond;      // 1927
extern const Message kStackUnderflow;    // 1928
extern const Message kNoMemory;          // 1929
extern const Message kWriteOffset;       // 1930
extern const Message kReadOffset;        // 1931
extern const Message kConstant;          // 1987
extern const Message kNationalAlphabet;  // 1990
extern const Message kNssOperator;       // 2001
extern const Message kNssRight;          // 2002
extern const Message kUnicode;           // 2015
extern const Message kUnicodeHex;        // 2016
extern const Message kNoKeys;            // 2028
extern const Message kNationalMix;       // 2033
extern const Message kNationalLsMix;     // 2034
extern const Message kNationalField;     // 2035
extern const Message kNationalMin;       // 2036
extern const Message kNationalMax;       // 2037
extern const Message kSignalLog;         // 2045
extern const Message kTakeNameLong;      // 2046 (ours)
extern const Message kTakeRead;          // 2047 (ours)
extern const Message kParseError;        // 2048 (ours)
extern const Message kStackOverflow;     // 2049 (ours)
}  // namespace msg

// The catalog's text of a message, else its built-in text.
const char *text_of(const Message &m);

// One argument of a printf-style message text.
struct MsgArg {
  enum Kind { kText, kNumber } kind;
  const char *text;
  long long number;
  MsgArg(const char *t) : kind(kText), text(t), number(0) {}  // NOLINT
  MsgArg(int n) : kind(kNumber), text(nullptr), number(n) {}  // NOLINT
  MsgArg(long n) : kind(kNumber), text(nullptr), number(n) {}  // NOLINT
  MsgArg(long long n) : kind(kNumber), text(nullptr), number(n) {}  // NOLINT
};

// Formats a message text that may come from a catalog: %s, %d, %ld, %u (and
// %x, with flags and a width) take the next argument when it is of their
// kind; %% gives %; anything else is copied as written, so a catalog text is
// never handed to printf. Returns the length of the whole result (the output
// is cut to size - 1 bytes).
std::size_t format_message(char *out, std::size_t size, const char *text,
                           std::initializer_list<MsgArg> args);

// Formats the message and writes it to the error output.
void print_message(const Message &m, std::initializer_list<MsgArg> args = {});

// The command-error report: message 1866 with the commands' source, the
// line and column of location entry k and the prefix "error: ", then the
// message; sets error_seen. report_command_warning uses "warning: " and
// leaves error_seen alone.
void report_command_error(int k, const Message &m, std::initializer_list<MsgArg> args = {});
void report_command_warning(int k, const Message &m, std::initializer_list<MsgArg> args = {});

}  // namespace zaksort
