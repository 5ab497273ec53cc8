// I/O handler programs on assembled programs run by the runtime: a main
// program names its handlers with C$REDIRECT and runs file statements;
// the handlers are COBOL programs found in the working directory. The main
// program ends by calling T$DUMP, which the test answers through the
// embedding hook with what the handler call left behind, and STOP RUN.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>

#include "cobexec/libcall.h"
#include "kelmo/config.h"
#include "kelmo/statusw.h"
#include "runtime/internal/filestmt.h"
#include "runtime/internal/runtesting.h"

extern int (*Aregistered_sub)(int count, void **vector);

namespace {

using cobexec::testing::assemble;
using cobexec::testing::in_child;
using cobexec::testing::load_running;
using cobexec::testing::ObjectFiles;
using cobexec::testing::read_file;
using cobexec::testing::start_runtime_in;
using cobexec::testing::TempDir;

// The main program: file descriptors (".file" lines), more data, more
// descriptors and the code. Items for C$REDIRECT: D-STG0..2, D-FRM1..2
// (one-digit texts), D-REC (100 bytes at REC), D-FS (the FILE STATUS).
std::string main_program(const std::string &files, const std::string &data, const std::string &desc,
                         const std::string &code, const std::string &settings = "") {
  // RETURN-CODE lives outside the data (compat 20): the exit code is not
  // C$REDIRECT's return code.
  return "        .program MAIN\n        .stackwords 4\n        .compat 20\n" + settings + files +
         "        .data\nRC:     .value x\"0000\"\nRDN:    .value \"C$REDIRECT\"\nDUMPN:  .value \"T$DUMP\"\n"
         "FN:     .value \"data.txt\"\nFS:     .value \"  \"\nSTG0:   .value \"0\"\nSTG1:   .value \"1\"\n"
         "STG2:   .value \"2\"\nFRM1:   .value \"1\"\nFRM2:   .value \"2\"\nREC:    .value \"" +
         std::string(100, 'Z') + "\"\n" + data +
         "        .desc\n        .word 0\nD-RDN:  .descriptor type=10, size=10, at=RDN\n"
         "D-DUMPN: .descriptor type=10, size=6, at=DUMPN\nD-FN:   .descriptor type=10, size=8, at=FN\n"
         "D-FS:   .descriptor type=10, size=2, at=FS\nD-REC:  .descriptor type=10, size=30, at=REC\n"
         "D-STG0: .descriptor type=10, size=1, at=STG0\nD-STG1: .descriptor type=10, size=1, at=STG1\n"
         "D-STG2: .descriptor type=10, size=1, at=STG2\nD-FRM1: .descriptor type=10, size=1, at=FRM1\n"
         "D-FRM2: .descriptor type=10, size=1, at=FRM2\n" +
         desc + "        .code\n" + code + "        Call D-DUMPN\n        Stop 0\n";
}

// CALL "C$REDIRECT" USING stage, form, the handler name item D-<name>.
std::string redirect(int stage, int form, const std::string &name) {
  return "        Param D-STG" + std::to_string(stage) + ", 0\n        Param D-FRM" + std::to_string(form) +
         ", 0\n        Param D-" + name + ", 0\n        Call D-RDN\n";
}
// A handler name item: data and descriptor lines.
std::string name_data(const std::string &name) { return name + ": .value \"" + name + "\"\n"; }
std::string name_desc(const std::string &name) {
  return "D-" + name + ": .descriptor type=10, size=" + std::to_string(name.size()) + ", at=" + name + "\n";
}
std::string display(const std::string &d) { return "        Ext 120, 0xC0, " + d + " >> 8, " + d + " & 255\n"; }

// A handler: shows its name and the first 67 bytes of argument 1 (kind,
// operation, calling program), runs code, answers status.
std::string handler(const std::string &name, const std::string &status, const std::string &data = "",
                    const std::string &code = "", const std::string &indirects = "") {
  return "        .program " + name + "\n        .using 0, 1, 2, 3\n        .data\nRC:     .value x\"0000\"\n"
         "ST:     .value \"" + status + "\"\nTAG:    .value \"" + name + "\"\n" + data +
         "        .desc\n        .word 0\nD-TAG:  .descriptor type=10, size=" + std::to_string(name.size()) +
         ", at=TAG\nD-P1:   .linkage 1\n        .descriptor type=10, size=67, at=0\n        .code\n" +
         display("D-TAG") + display("D-P1") + code +
         "        MovI 2, 1, 2\n        Ext 4\n        .indirect linkage(3), 0\n        .indirect 0, ST\n" + indirects;
}

// A read handler: answers status with a record of its own and the record's
// length (argument 3: the length at +10, the record at +12 in form 1;
// +16 and +20 in form 2).
// length: the length it answers, the record's own when negative.
std::string read_handler(const std::string &name, const std::string &status, const std::string &record, int form,
                         int length_given = -1) {
  const unsigned n = length_given < 0 ? static_cast<unsigned>(record.size()) : static_cast<unsigned>(length_given);
  char length[16];
  if (form == 2) snprintf(length, sizeof length, "%02X%02X0000", n & 0xFF, n >> 8);
  else snprintf(length, sizeof length, "%02X%02X", n & 0xFF, n >> 8);
  const std::string at_length = form == 2 ? "16" : "10", at_record = form == 2 ? "20" : "12";
  return handler(name, status, "LEN:    .value x\"" + std::string(length) + "\"\nNEW:    .value \"" + record + "\"\n",
                 "        MovI 4, 3, " + std::to_string(form == 2 ? 4 : 2) + "\n        MovI 6, 5, " +
                     std::to_string(record.size()) + "\n",
                 "        .indirect linkage(2), " + at_length + "\n        .indirect 0, LEN\n        .indirect linkage(2), " +
                     at_record + "\n        .indirect 0, NEW\n");
}

struct Outcome {
  int code;
  std::string out, err;
  std::map<std::string, std::string> dumped;  // T$DUMP's report
  std::string p2, p3;                          // the handler arguments 2 and 3 as the last call left them
  std::string dir;
};

std::string g_dir;
int dump(int, void **vector) {
  if (strcmp(static_cast<const char *>(vector[0]), "T$DUMP") != 0) return -1;
  const ProgramThreadInfo *r = ApPTInfo;
  std::string report = "size=" + std::to_string(Ahandler_read_record_size) + "\n";
  if (r && r->io_handler_args) {
    report += "args=";
    for (int i = 0; i < 4; ++i)
      report += std::to_string(r->io_handler_args[i].a_size) + (i < 3 ? "," : "\n");
    auto save = [](const std::string &path, const ArgumentDescriptor &a) {
      FILE *f = fopen(path.c_str(), "wb");
      if (!f) return;
      fwrite(a.a_address, 1, static_cast<size_t>(a.a_size), f);
      fclose(f);
    };
    save(g_dir + "/p2.bin", r->io_handler_args[1]);
    save(g_dir + "/p3.bin", r->io_handler_args[2]);
  }
  FILE *f = fopen((g_dir + "/report.txt").c_str(), "w");
  if (f) {
    fputs(report.c_str(), f);
    fclose(f);
  }
  // Handled: the program goes on to its STOP RUN, whose exit code is this
  // RETURN-CODE (C$REDIRECT leaves 1 there).
  *Astdlib_return_code() = 0;
  return 0;
}

// Runs main with the handler programs (name, source) in the working
// directory; env: settings put into the environment first.
Outcome run(const std::string &main, const std::map<std::string, std::string> &handlers,
            const std::map<std::string, std::string> &env = {}) {
  TempDir dir;
  Outcome o;
  o.dir = dir.path();
  g_dir = dir.path();
  for (const auto &[name, source] : handlers) {
    const std::vector<std::uint8_t> bytes = assemble(source);
    FILE *f = fopen((dir.path() + "/" + name + ".zak").c_str(), "wb");
    if (f) {
      fwrite(bytes.data(), 1, bytes.size(), f);
      fclose(f);
    }
  }
  o.code = in_child([&] {
    for (const auto &[k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    start_runtime_in(dir.path());
    if (chdir(dir.path().c_str()) != 0) return 93;
    // Earlier tests of the process may have left other search settings.
    ACSetValueRaw("CODE_PREFIX", 0, dir.path().c_str());
    ACSetValueString("CODE_SUFFIX", 0, ".zak");
    const int out = open((dir.path() + "/out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || dup2(out, 1) < 0) return 92;
    ObjectFiles files;
    ProgramRecord *rec = load_running(files, main);
    if (!rec) return 90;
    this_pgm = rec;
    Aregistered_sub = dump;
    run_pgm(1);
    return 91;
  });
  o.out = read_file(dir.path() + "/out.txt");
  o.err = read_file(dir.path() + "/err.txt");
  const std::string report = read_file(dir.path() + "/report.txt");
  for (size_t at = 0; at < report.size();) {
    const size_t nl = report.find('\n', at), eq = report.find('=', at);
    if (nl == std::string::npos || eq == std::string::npos || eq > nl) break;
    o.dumped[report.substr(at, eq - at)] = report.substr(eq + 1, nl - eq - 1);
    at = nl + 1;
  }
  o.p2 = read_file(dir.path() + "/p2.bin");
  o.p3 = read_file(dir.path() + "/p3.bin");
  return o;
}

std::string dumped(const Outcome &o, const std::string &key) {
  const auto it = o.dumped.find(key);
  return it == o.dumped.end() ? std::string() : it->second;
}

const char *const kSeqFile = "        .file org=1, access=1, kind=1, assign=D-FN, record=REC, max=30, status=D-FS\n";

TEST(IoHandler, PreHandlerRefusingOpenKeepsTheFileUnmade) {
  const Outcome o = run(main_program(kSeqFile, name_data("PREH") + name_data("POSTH"),
                                     name_desc("PREH") + name_desc("POSTH"),
                                     redirect(0, 1, "PREH") + redirect(2, 1, "POSTH") + "        File 0, 52, 4\n" +
                                         display("D-FS")),
                        {{"PREH", handler("PREH", "35")}, {"POSTH", handler("POSTH", "00")}});
  ASSERT_EQ(o.code, 0) << o.err;
  // Kind 0, operation 00, then the calling program's name.
  EXPECT_NE(o.out.find("PREH\n000MAIN\n"), std::string::npos) << o.out;
  EXPECT_EQ(o.out.find("POSTH"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("\n35\n"), std::string::npos) << o.out;
  struct stat st;
  EXPECT_NE(stat((o.dir + "/data.txt").c_str(), &st), 0) << "the OPEN made the file";
}

TEST(IoHandler, ReplaceHandlerReadsTheRecordThenPostRuns) {
  // FILE_TRACE shows each call.
  const Outcome o = run(main_program(kSeqFile, name_data("RDH") + name_data("POSTH"),
                                     name_desc("RDH") + name_desc("POSTH"),
                                     redirect(1, 1, "RDH") + redirect(2, 1, "POSTH") + "        File 0, 60, 0\n" +
                                         display("D-REC") + display("D-FS")),
                        {{"RDH", read_handler("RDH", "00", "RECORD-FROM-HANDLER", 1)}, {"POSTH", handler("POSTH", "00")}},
                        {{"FILE_TRACE", "1"}});
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_NE(o.out.find("RDH\n102MAIN\n"), std::string::npos) << o.out;
  // The record area holds the handler's record over what it held before.
  EXPECT_NE(o.out.find("POSTH\n202MAIN\n"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("RECORD-FROM-HANDLERZZZZZZZZZZZ\n00\n"), std::string::npos) << o.out;
  EXPECT_NE(o.err.find("Passing READ to REPLACE handler `RDH'...\n"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("Passing READ to POST handler `POSTH'...\n"), std::string::npos) << o.err;
}

TEST(IoHandler, ReadHandlerGivesTheRecordLength) {
  const Outcome o = run(main_program(kSeqFile, name_data("RDH"), name_desc("RDH"),
                                     redirect(1, 2, "RDH") + "        File 0, 60, 0\n" + display("D-REC")),
                        {{"RDH", read_handler("RDH", "00", "SHORT-RECORD", 2)}});
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_NE(o.out.find("SHORT-RECORDZZZZ"), std::string::npos) << o.out;
  EXPECT_EQ(dumped(o, "size"), "12");
}

TEST(IoHandler, ReadLengthBeyondTheRecordIsCut) {
  // A length of 500 for a record of at most 30 bytes: SORT would read past
  // the record area with it.
  const Outcome o = run(main_program(kSeqFile, name_data("RDH"), name_desc("RDH"),
                                     redirect(1, 1, "RDH") + "        File 0, 60, 0\n"),
                        {{"RDH", read_handler("RDH", "00", "LONG", 1, 500)}});
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(dumped(o, "size"), "30");
}

TEST(IoHandler, ReplaceHandlerInvalidKeyThenTheUnhandledStop) {
  // The first READ takes its INVALID KEY branch; the second has none and
  // its status check stops the run.
  const std::string code = redirect(1, 1, "RDH") + redirect(2, 1, "POSTH") +
                           "        File 0, 60, 0\n        JmpC INV\n        Stop 0\nINV:\n" + display("D-FS") +
                           "        File 0, 60, 0\n        CheckDecl 0, 1\n";
  const Outcome o = run(main_program(kSeqFile, name_data("RDH") + name_data("POSTH") ,
                                     name_desc("RDH") + name_desc("POSTH"), code),
                        {{"RDH", read_handler("RDH", "23", "X", 1)}, {"POSTH", handler("POSTH", "00")}});
  EXPECT_EQ(o.code, 255) << o.out << o.err;
  EXPECT_NE(o.out.find("\n23\n"), std::string::npos) << o.out;
  EXPECT_EQ(o.out.find("POSTH"), std::string::npos) << o.out;
  EXPECT_NE(o.err.find("File error 23 on data.txt\n"), std::string::npos) << o.err;
}

TEST(IoHandler, ParameterSizesByForm) {
  // An indexed file of two keys (10 bytes at 0; 5 at 10 with duplicates)
  // and 100-byte records, read by key 1.
  const std::string files =
      "        .file org=3, access=3, assign=D-FN, record=REC, max=100, min=40, status=D-FS, keys=\"0:10;10:5*\"\n";
  struct Case {
    int form;
    const char *args;
  };
  const Case kCases[] = {{2, "72,1096,120,2"}, {1, "72,920,112,2"}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.form);
    const Outcome o = run(main_program(files, name_data("NOPH"), name_desc("NOPH"),
                                       redirect(1, c.form, "NOPH") + "        File 0, 60, 1\n"),
                          {{"NOPH", handler("NOPH", "00")}});
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(dumped(o, "args"), c.args);
    ASSERT_GE(o.p2.size(), c.form == 2 ? 1091u : 914u);
    const bool wide = c.form == 2;
    // Organisation 1 (indexed), then blocks, the two zero fields, the
    // compression factor and the creation flag, the sizes and keys.
    EXPECT_EQ(o.p2.substr(8, 8), "data.txt");
    EXPECT_EQ(o.p2.substr(264, 2), "01");
    if (wide) {
      EXPECT_EQ(o.p2.substr(266, 24), std::string("00,0000000,0000000,000,0") );
      EXPECT_EQ(o.p2.substr(291, 25), "0000000100,0000000040,002");
      EXPECT_EQ(o.p2.substr(573, 30), std::string(30, ' '));
      EXPECT_EQ(o.p2.substr(603, 19), "01,0,010,0000000000");
      EXPECT_EQ(o.p2.substr(603 + 244, 19), "01,1,005,0000000010");
      EXPECT_EQ(o.p2[622], '\0');  // unused segment slots
    } else {
      EXPECT_EQ(o.p2.substr(266, 17), "00,00000,00,000,0");
      EXPECT_EQ(o.p2.substr(284, 15), "00100,00040,002");
      EXPECT_EQ(o.p2.substr(586, 14), "01,0,010,00000");
      EXPECT_EQ(o.p2.substr(586 + 164, 14), "01,1,005,00010");
    }
    // Argument 3: key number 1, record length 100 and the record.
    ASSERT_GE(o.p3.size(), wide ? 120u : 112u);
    const size_t key_at = wide ? 8 : 4, length_at = wide ? 16 : 10, record_at = wide ? 20 : 12;
    EXPECT_EQ(o.p3[key_at], 1);
    EXPECT_EQ(static_cast<unsigned char>(o.p3[length_at]), 100);
    EXPECT_EQ(o.p3.substr(record_at, 100), std::string(100, 'Z'));
  }
}

TEST(IoHandler, RollbackPassesNoFile) {
  const Outcome o = run(main_program(kSeqFile, name_data("NOPH"), name_desc("NOPH"),
                                     redirect(1, 1, "NOPH") + "        Ext2 4, 0\n"),
                        {{"NOPH", handler("NOPH", "00")}});
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_NE(o.out.find("NOPH\n117MAIN\n"), std::string::npos) << o.out;
  ASSERT_GE(o.p2.size(), 586u);
  EXPECT_EQ(o.p2.substr(0, 8), std::string(8, '\0'));
  EXPECT_EQ(o.p2.substr(8, 256), std::string(256, ' '));
  EXPECT_EQ(o.p2.substr(264, 2), "00");
  EXPECT_EQ(dumped(o, "args"), "72,592,16,2");
}

TEST(IoHandler, MissingHandlerStopsTheRun) {
  const Outcome o = run(main_program(kSeqFile, name_data("NOSUCH"), name_desc("NOSUCH"),
                                     redirect(1, 1, "NOSUCH") + "        File 0, 60, 0\n"),
                        {});
  EXPECT_EQ(o.code, 255);
  EXPECT_NE(o.err.find("NOSUCH: Program missing or inaccessible\n"), std::string::npos) << o.err;
}

TEST(IoHandler, RedirectGivesThePreviousNameAndRefusesOtherForms) {
  // Argument 4 receives the stage's previous name, cut to its size; no
  // name gives spaces.
  const std::string data = name_data("FIRSTH") + "PREV:   .value \"..........\"\nSHORT:  .value \"....\"\nFRM3: .value \"3\"\n";
  const std::string desc = name_desc("FIRSTH") + "D-PREV: .descriptor type=10, size=10, at=PREV\n"
                           "D-SHORT: .descriptor type=10, size=4, at=SHORT\nD-FRM3: .descriptor type=10, size=1, at=FRM3\n";
  const std::string code = "        Param D-STG2, 0\n        Param D-FRM1, 0\n        Param D-FIRSTH, 0\n"
                           "        Param D-PREV, 0\n        Call D-RDN\n" + display("D-PREV") +
                           "        Param D-STG2, 0\n        Param D-FRM1, 0\n        Param D-FIRSTH, 0\n"
                           "        Param D-SHORT, 0\n        Call D-RDN\n" + display("D-SHORT");
  Outcome o = run(main_program(kSeqFile, data, desc, code), {});
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, "\nFIRS\n");  // DISPLAY drops the trailing spaces
  // Form 3, and stage 3 (the one-digit item "3" serves as both).
  for (const char *call : {"        Param D-STG0, 0\n        Param D-FRM3, 0\n        Param D-FIRSTH, 0\n",
                           "        Param D-FRM3, 0\n        Param D-FRM1, 0\n        Param D-FIRSTH, 0\n"}) {
    SCOPED_TRACE(call);
    o = run(main_program(kSeqFile, data, desc, std::string(call) + "        Call D-RDN\n"), {});
    EXPECT_EQ(o.code, 255);
    EXPECT_NE(o.err.find("Invalid or missing parameter to \"C$REDIRECT\""), std::string::npos) << o.err;
  }
}

}  // namespace
