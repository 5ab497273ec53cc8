// The argument helpers of library routines, the descriptors CALL hands
// them, and the predefined EXTERNAL data tables.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "cobexec/bigfloat.h"
#include "kelmo/config.h"
#include "kelmo/statusw.h"
#include "runtime/internal/callindex.h"
#include "runtime/internal/libcall.h"
#include "zakterm/uivars.h"
#include "runtime/internal/program.h"
#include "runtime/internal/rtvars.h"
#include "runtime/internal/runtesting.h"

namespace {

using cobexec::testing::in_child;
using cobexec::testing::read_file;
using cobexec::testing::start_runtime_in;
using cobexec::testing::TempDir;

// The const is cast away because the descriptor's address is writable. Literals passed here go
// only to helpers that read; the tests that store pass real arrays.
ArgumentDescriptor arg(const void *bytes, int64_t size, unsigned type, int digits = 0, int scale = 0) {
  ArgumentDescriptor a = {};
  a.a_address = static_cast<unsigned char *>(const_cast<void *>(bytes));
  a.a_size = size;
  a.a_type = static_cast<uint16_t>(type);
  a.a_digits = static_cast<uint8_t>(digits);
  a.a_scale = static_cast<int8_t>(scale);
  return a;
}

TEST(ArgumentHelpers, IntegerValues) {
  struct Case {
    const char *what;
    const char *bytes;
    int64_t size;
    unsigned type;
    int digits, scale;
    long int_param;  // Ac_int_param; LONG_MIN: a bad parameter there
    long get_long;   // Ac_get_long
  };
  // Marks the rows where Ac_int_param would end the process. No row expects this number as a
  // genuine result.
  const long kBad = LONG_MIN;
  // Several rows exist for the difference between the two helpers: binary 5 with scale +1 is 5 to
  // Ac_int_param and 50 to Ac_get_long.
  const Case kCases[] = {
      {"alphanumeric 12A3", "12A3", 4, Alphanum, 0, 0, 123, 0},
      {"zero-length alphanumeric", "", 0, Alphanum, 0, 0, 0, 0},
      {"unsigned display 0125, scale -2", "0125", 4, NumUnsigned, 4, -2, 125, 1},
      {"sign in the last digit 12}", "12}", 3, NumSigned, 3, 0, kBad, -120},
      {"sign in the last digit 12}, scale -1", "12}", 3, NumSigned, 3, -1, kBad, -12},
      {"sign in the first digit J2", "J2", 2, NumLeading, 2, 0, kBad, -12},
      {"trailing separate sign", "12-", 3, NumSignSep, 2, 0, kBad, -12},
      {"leading separate sign", "-12", 3, NumSepLead, 2, 0, kBad, -12},
      {"packed signed 12 3D", "\x12\x3D", 2, PackedSigned, 3, 0, kBad, -123},
      {"packed unsigned 12 34", "\x12\x34", 2, PackedUnsigned, 4, 0, kBad, 1234},
      {"big-endian signed FFFE", "\xFF\xFE", 2, BinarySigned, 4, 0, -2, -2},
      {"big-endian unsigned FFFE", "\xFF\xFE", 2, BinaryUnsigned, 4, 0, 65534, 65534},
      {"native signed FEFF", "\xFE\xFF", 2, NativeSigned, 4, 0, -2, -2},
      {"binary 5 with scale +1", "\x00\x05", 2, BinarySigned, 4, 1, 5, 50},
      {"binary 125 with scale -1", "\x00\x7D", 2, BinarySigned, 4, -1, 125, 12},
      {"128-bit float", "0123456789abcdef", 16, BigFloat, 0, 0, kBad, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    ArgumentDescriptor a = arg(c.bytes, c.size, c.type, c.digits, c.scale);
    // Runs for every row, since an unsupported type such as the 128-bit float gives 0 here and
    // does not stop the run.
    EXPECT_EQ(Ac_get_long(&a), c.get_long);
    if (c.int_param != kBad) {
      EXPECT_EQ(Ac_int_param("TEST", &a), c.int_param);
    }
  }
}

TEST(ArgumentHelpers, ABadParameterEndsTheRunWith813) {
  TempDir dir;
  // The call is expected to end its process, so it runs in a child and the exit code is checked
  // from outside.
  const int code = in_child([&] {
    start_runtime_in(dir.path());
    ArgumentDescriptor a = arg("\x12\x3D", 2, PackedSigned, 3);
    Ac_int_param("C$TEST", &a);
    // Reached only if Ac_int_param returns, so a code of 91 would tell that failure apart from the
    // expected 255.
    return 91;
  });
  EXPECT_EQ(code, 255);
  EXPECT_NE(read_file(dir.path() + "/err.txt").find("Invalid or missing parameter to \"C$TEST\""),
            std::string::npos);
}

TEST(ArgumentHelpers, Strings) {
  char buffer[256];
  ArgumentDescriptor a = arg("AB CD", 5, Alphanum);
  EXPECT_STREQ(Ac_str_param("T", &a, buffer, sizeof buffer), "AB");
  // Leading and inner blanks survive; only the two at the end go.
  a = arg("  A B  ", 7, Alphanum);
  EXPECT_STREQ(Ac_full_str_param("T", &a, buffer, sizeof buffer), "  A B");
  a = arg("      ", 6, Alphanum);
  EXPECT_STREQ(Ac_full_str_param("T", &a, buffer, sizeof buffer), "");
  // Longer than the 256-byte buffer, so both helpers must cut at 255 characters and leave room for
  // the NUL.
  const std::string long_text(300, 'x');
  a = arg(long_text.data(), 300, Alphanum);
  EXPECT_EQ(strlen(Ac_str_param("T", &a, buffer, sizeof buffer)), 255u);
  EXPECT_EQ(strlen(Ac_full_str_param("T", &a, buffer, sizeof buffer)), 255u);
  // The explicit size of 5 takes in the bytes after the embedded NUL, which shows that the copy
  // stops at the NUL and not at the item's end.
  a = arg("AB\0CD", 5, Alphanum);
  EXPECT_STREQ(Ac_str_param("T", &a, buffer, sizeof buffer), "AB");
}

TEST(ArgumentHelpers, FileNamesFollowFilenameSpaces) {
  // Without these definitions the setting has no value to start from; the first expectation
  // depends on its being on before it is changed below.
  Adefine_runtime_variables();
  char buffer[1025];
  ArgumentDescriptor a = arg("my file.dat  ", 13, Alphanum);
  EXPECT_STREQ(c_filename_param("T", &a, buffer, sizeof buffer), "my file.dat");
  ACSetValueBool("FILENAME_SPACES", 0, 0);
  // With the setting off, the name ends at its first blank.
  EXPECT_STREQ(c_filename_param("T", &a, buffer, sizeof buffer), "my");
}

TEST(ArgumentHelpers, SetString) {
  // Neither array has room for a terminator, so the results are compared by explicit length.
  char five[5] = {}, two[2] = {};
  ArgumentDescriptor a = arg(five, 5, Alphanum);
  Aset_string(&a, "ABC");
  EXPECT_EQ(std::string(five, 5), "ABC  ");
  Aset_string(&a, nullptr);
  EXPECT_EQ(std::string(five, 5), "     ");
  // The count of 99 has no effect: two characters are stored and three blanks follow.
  Aset_string_n(&a, "XY", 99);
  EXPECT_EQ(std::string(five, 5), "XY   ");
  ArgumentDescriptor b = arg(two, 2, Alphanum);
  // Text longer than the item loses its tail.
  Aset_string(&b, "ABC");
  EXPECT_EQ(std::string(two, 2), "AB");
}

TEST(ArgumentHelpers, ConversionsThroughTheGeneralConverter) {
  Adefine_runtime_variables();
  // The conversion set-up has to come before the first helper that goes through the general
  // converter.
  init_convert();
  char digits[4];
  ArgumentDescriptor d = arg(digits, 4, NumUnsigned, 4);
  Aset_int(&d, 42);
  EXPECT_EQ(std::string(digits, 4), "0042");
  Aset_long(&d, 1234);
  EXPECT_EQ(std::string(digits, 4), "1234");
  // Replaces all four digits of the earlier 1234, leading zeros included, and the next step reads
  // the same item back.
  Ac_int_to_arg(&d, 7);
  EXPECT_EQ(std::string(digits, 4), "0007");
  EXPECT_EQ(Ac_arg_to_int(&d), 7);
}

// A 128-bit float argument: the exact value stored, truncation read back,
// and the low 32 bits of a 64-bit integer part.
TEST(ArgumentHelpers, IntegersAndTheBigFloat) {
  BIGFLOAT v{};
  ArgumentDescriptor q = arg(reinterpret_cast<char *>(&v), 16, BigFloat);
  Ac_int_to_arg(&q, -123456789);
  const BIGFLOAT want = ltoq(-123456789);
  // Compares the stored bytes, so a value that is merely close would fail.
  EXPECT_EQ(memcmp(&v, &want, sizeof v), 0);
  EXPECT_EQ(Ac_arg_to_int(&q), -123456789);
  // Truncation goes toward zero; rounding down would give -8.
  v = atoq("-7.9");
  EXPECT_EQ(Ac_arg_to_int(&q), -7);
  v = ltoq((int64_t{1} << 32) + 5);
  EXPECT_EQ(Ac_arg_to_int(&q), 5);
  // Eight bytes are too few for a 128-bit float, so the item is refused and reads as 0 although v
  // still holds a value.
  ArgumentDescriptor short_item = arg(reinterpret_cast<char *>(&v), 8, BigFloat);
  EXPECT_EQ(Ac_arg_to_int(&short_item), 0);
}

// A routine that records what it received.
int g_argc;
// A copy, because the descriptors are gone once Acall_library_routine returns.
ArgumentDescriptor g_first;
int g_cancel;
int recorder(const char *, int argc, ArgumentDescriptor *args, int cancel_state) {
  g_argc = argc;
  if (argc > 0) g_first = args[0];
  g_cancel = cancel_state;
  return 7;
}

TEST(LibraryCall, RoutinesReceiveArgumentDescriptors) {
  unsigned char data[4] = {1, 2, 3, 4};
  // The second parameter is entirely empty, yet it still counts toward argc.
  CallParameter params[2] = {{data, 4, NativeSigned, 9, -2, 2}, {nullptr, 0, 0, 0, 0, 0}};
  // The 7 is the recorder's own result, so this also checks that the routine's return value is
  // handed back.
  EXPECT_EQ(Acall_library_routine("REC", reinterpret_cast<void *>(recorder), 2, params, 1), 7);
  EXPECT_EQ(g_argc, 2);
  EXPECT_EQ(g_first.a_address, data);
  EXPECT_EQ(g_first.a_size, 4);
  EXPECT_EQ(g_first.a_type, NativeSigned);
  EXPECT_EQ(g_first.a_digits, 9);
  EXPECT_EQ(g_first.a_scale, -2);
  // Only the low 16 bits are compared; the test leaves the higher ones open.
  EXPECT_EQ(g_first.a_passing & 0xFFFF, static_cast<uint64_t>(ARG_BY_VALUE));
  EXPECT_EQ(g_cancel, 1);
}

TEST(LibraryTables, TheIndexHoldsOnlyRoutinesThatExist) {
  // The index is built for this test and freed at its end, so every lookup must stand between the
  // two calls.
  Ainit_call_index();
  // A name whose routine this runtime lacks is left to the program search.
  for (const StdlibEntry *e = STDLIB; e->name; ++e) {
    // A table entry may have a name and a null routine; such a name must not be found in the
    // index.
    if (!e->routine) {
      EXPECT_EQ(Acall_index_find(e->name), nullptr) << e->name;
    }
  }
  EXPECT_NE(Acall_index_find("KEISEN"), nullptr);
  EXPECT_NE(Acall_index_find("REG_OPEN_KEY"), nullptr);
  ASSERT_NE(Acall_index_find("C$JUSTIFY"), nullptr);
  CallIndexEntry *e = Acall_index_find("SYSTEM");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->kind, CALL_INDEX_LIBTABLE);
  Afree_call_index();
}

TEST(LibraryTables, DirectRoutinesInTableOrder) {
  // The screen manager's two entries first, the screen buffers last.
  const char *const kOrder[] = {"WGETCHAR", "W$FORGET", "W$MESSAGEBOX", "C$TOLOWER", "C$TOUPPER", "C$MEMCPY"};
  for (size_t i = 0; i < sizeof kOrder / sizeof *kOrder; ++i) EXPECT_STREQ(STDDIRECT[i].name, kOrder[i]) << i;
  size_t n = 0;
  while (STDDIRECT[n].name) ++n;
  // Stops the test here if the table is too short, since n is unsigned and n - 16 would otherwise
  // wrap to a huge index.
  ASSERT_GT(n, 16u);
  EXPECT_STREQ(STDDIRECT[n - 16].name, "CBL_CLEAR_SCR");
  EXPECT_STREQ(STDDIRECT[n - 1].name, "CBL_WRITE_SCR_TTY");
  // A strict comparison of neighbours also rules out duplicate names among the last 16 entries.
  for (size_t i = n - 16; i + 1 < n; ++i) EXPECT_LT(strcmp(STDDIRECT[i].name, STDDIRECT[i + 1].name), 0);
  EXPECT_EQ(STDDIRECT[1].kind, 6);  // W$FORGET has no result
  Ainit_call_index();
  CallIndexEntry *e = Acall_index_find("CBL_READ_SCR_CHARS");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->kind, CALL_INDEX_STD_DIRECT);
  Afree_call_index();
}

TEST(LibraryTables, DataTablesAreInByteOrderAndResolve) {
  // A null name ends the table. The condition looks one entry ahead, so the last name is never
  // compared with the terminator.
  for (const StdDataEntry *e = STDDATA; e->name && e[1].name; ++e) EXPECT_LT(strcmp(e->name, e[1].name), 0);
  for (const StdData2Entry *e = STDDATA2; e->name && e[1].name; ++e) EXPECT_LT(strcmp(e->name, e[1].name), 0);
  // The lookup must yield the very address of the runtime's variable, not a copy of its value.
  EXPECT_EQ(Astd_data_address("RETURN-CODE"), Astdlib_return_code());
  EXPECT_EQ(Astd_data_address("F-ERRNO"), Astdlib_f_errno());
  EXPECT_EQ(memcmp(Astd_data_address("ZAK-CLIENT-PASSWORD"), "        ", 8), 0);
  EXPECT_NE(Astd_data_address("HP$CC"), nullptr);
  // The screen manager's words are its state record's.
  EXPECT_EQ(Astd_data_address("H-ZAK-SPOOLER-DC"), static_cast<void *>(Aui_w_hZakSpoolerDC()));
  EXPECT_EQ(Astd_data_address("W-DEFAULT-COLOR-TABLE"), static_cast<void *>(Aui_w_default_tbl()));
  EXPECT_EQ(Astd_data_address("W-COLOR-TABLE"), static_cast<void *>(Aui_w_default_tbl()));  // none set
  EXPECT_EQ(Astd_data_address("ERRNO"), &errno);
  // Names are matched with case, so the lower-case spelling finds nothing, just as an unknown name
  // does.
  EXPECT_EQ(Astd_data_address("return-code"), nullptr);
  EXPECT_EQ(Astd_data_address("NO-SUCH-ITEM"), nullptr);
}

}  // namespace
