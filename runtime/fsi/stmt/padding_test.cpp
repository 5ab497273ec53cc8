// The PADDING CHARACTER that OPEN hands to the sequential file system: the
// item's first byte, through the file's output alphabet when it has one.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "cobexec/fsi.h"
#include "kelmo/config.h"
#include "runtime/fsi/fsys/fstable.h"
#include "runtime/fsi/fsys/recordfs.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/loadtesting.h"
#include "runtime/internal/services.h"

namespace {

using cobexec::testing::assemble;
using cobexec::testing::load_path;
using cobexec::testing::Loaded;
using cobexec::testing::ObjectFiles;

// Starts at -2, which neither case expects, so a run that never reaches capture_open fails the
// comparison instead of passing by chance.
int g_padding = -2;
void *g_handle[4];

// Takes the place of the file system's open: it keeps only the padding argument, the sixth, and
// hands back the address of a static array as the handle, so no real file is opened.
void *capture_open(const char *, int32_t, int32_t, int32_t, int32_t, int32_t padding, int64_t, int32_t) {
  g_padding = padding;
  return g_handle;
}
int quiet_close(void *, int) { return 1; }

// A sequential file padded by PAD ("*"); with an output alphabet that maps
// "*" to "#" when alphabet is set.
std::string source(bool alphabet) {
  std::string table;
  // Builds the 256-byte map as 512 hex digits, two for each byte value in order. Each byte maps to
  // itself except 2A ("*"), whose entry is 23 ("#"); hex has room for two digits and the
  // terminator.
  for (int c = 0; c < 256; ++c) {
    char hex[3];
    snprintf(hex, sizeof hex, "%02X", c == '*' ? '#' : c);
    table += hex;
  }
  return std::string("        .program PAD\n        .version 73\n") +
         "        .file org=1, access=1, kind=0, assign=D-FN, record=REC, max=4, padding=D-PAD" +
         (alphabet ? ", codeout=D-MAP" : "") +
         "\n        .data\nFNAME:  .value \"pad.dat\"\nREC:    .space 4\nPAD:    .value \"*\"\n"
         "MAP:    .value x\"" + table + "\"\n"
         "        .desc\n        .word 0\nD-FN:   .descriptor type=10, size=7, at=FNAME\n"
         "D-PAD:  .descriptor type=10, size=1, at=PAD\nD-MAP:  .descriptor type=10, size=256, at=MAP\n"
         "        .code\n        File 0, 52, 4\n        File 0, 10, 0\n        .byte 226\n        .end\n";
}

TEST(PaddingCharacter, GoesToTheOpenThroughTheOutputAlphabet) {
  struct Case {
    bool alphabet;
    int want;
  };
  const Case kCases[] = {{false, '*'}, {true, '#'}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.alphabet ? "with an output alphabet" : "without");
    ACInit();
    // The recorder supplies the other operations; only open and close are replaced.
    FileSystemOps table = fsi::testing::recorder(0, fsi::testing::named("K"));
    table.s_open = capture_open;
    table.s_close = quiet_close;
    const FileTableEntry entries[] = {{&table, "KELDR", 0, 0}};
    fsi::set_table_for_tests(entries, 1);
    // Set again in each pass, or the value caught in the first case would still be there in the
    // second.
    g_padding = -2;
    ObjectFiles files;
    Loaded l = load_path(files.write("pad.obj", assemble(source(c.alphabet))));
    ASSERT_EQ(l.result, 1) << l.error;
    Aset_pgm(l.rec);
    run_pgm(1);
    EXPECT_EQ(g_padding, c.want);
    FSI_r_exit();
    fsi::reset_table();
  }
}

}  // namespace
