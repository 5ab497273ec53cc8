// XML PARSE as a compiled program runs it: an assembled program CALLs
// "$PARSEXML" with a processing procedure whose paragraph calls T$EVT,
// which the test answers by logging XML-EVENT, XML-TEXT-LEN$ and the text
// that the XML-TEXT entry points at.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cobexec/xml.h"
#include "kelmo/errout.h"
#include "runtime/internal/edit.h"
#include "runtime/internal/runtesting.h"

extern int (*Aregistered_sub)(int count, void **vector);

namespace {

using cobexec::testing::in_child;
using cobexec::testing::load_running;
using cobexec::testing::ObjectFiles;
using cobexec::testing::read_file;
using cobexec::testing::start_runtime_in;
using cobexec::testing::TempDir;

std::string hex(const std::string &bytes) {
  std::string out;
  char b[3];
  for (unsigned char c : bytes) {
    snprintf(b, sizeof b, "%02X", c);
    out += b;
  }
  return out;
}

// DOC holds the document; the paragraph A (entry word 1) calls T$EVT.
std::string program(const std::string &document) {
  return "        .program XMLP\n        .stackwords 8\n        .data\nRCW:    .value x\"0000\"\nDOC:    .value x\"" + hex(document) +
         "\"\nPARA:   .value x\"01000000\"\nENTRY:  .value x\"01000000\"\nPX:     .value \"$PARSEXML\"\n"
         "EVN:    .value \"T$EVT\"\nDUMPN:  .value \"T$DUMP\"\n"
         "        .desc\n        .word 0\nPA:     .para A, 1\n"
         "D-DOC:  .descriptor type=10, size=" +
         std::to_string(document.size()) +
         ", at=DOC\n"
         "D-PARA: .descriptor type=31, size=4, at=PARA, digits=9\n"
         "D-ENT:  .descriptor type=31, size=4, at=ENTRY, digits=9\n"
         "D-PX:   .descriptor type=10, size=9, at=PX\n"
         "D-EVN:  .descriptor type=10, size=5, at=EVN\n"
         "D-DUMPN: .descriptor type=10, size=6, at=DUMPN\n"
         "        .code\n"
         "        Param D-DOC, 0\n        Param D-PARA, 0\n        Param D-ENT, 0\n        Call D-PX\n"
         "        Call D-DUMPN\n        Stop 0\n"
         "A:      Call D-EVN\n        ParaEndNR 1\n";
}

std::string g_log_path;
std::string g_stop_event;  // the event at which the procedure sets XML-CODE to -1
CallParameter g_entries[2];

std::string event_name() {
  std::string e(Axmlparse_get_xml_event(), XML_EVENT_SIZE);
  while (!e.empty() && e.back() == ' ') e.pop_back();
  return e;
}

void log_line(const std::string &line) {
  FILE *f = fopen(g_log_path.c_str(), "a");
  if (f) {
    fprintf(f, "%s\n", line.c_str());
    fclose(f);
  }
}

int sub(int, void **vector) {
  const char *name = static_cast<const char *>(vector[0]);
  if (strcmp(name, "T$EVT") == 0) {
    const uint64_t len = *Axmlparse_get_xml_text_len();
    std::string text;
    if (len && ApPTInfo && ApPTInfo->params && ApPTInfo->params[0].address)
      text.assign(reinterpret_cast<char *>(ApPTInfo->params[0].address), static_cast<size_t>(ApPTInfo->params[0].length));
    const char *ev = Axmlparse_get_xml_event();
    // The name is space-filled to 30 characters and a zero byte follows.
    const bool form = ev[XML_EVENT_SIZE] == '\0' && strlen(ev) == XML_EVENT_SIZE;
    log_line(event_name() + "|" + std::to_string(len) + "|" + text + (form ? "" : "|BADFORM"));
    if (event_name() == g_stop_event) *Axmlparse_get_xml_code() = -1;
    return 0;
  }
  if (strcmp(name, "T$DUMP") == 0) {
    log_line("END code=" + std::to_string(*Axmlparse_get_xml_code()) + " cond2=" + std::to_string(cond2));
    fflush(nullptr);  // the error output is a buffered file
    _exit(0);
  }
  return -1;
}

struct Outcome {
  int code;
  std::vector<std::string> lines;
  std::string err;
};

Outcome parse(const std::string &document, const std::string &stop_event = "", const char *trace = nullptr) {
  TempDir dir;
  g_log_path = dir.path() + "/log.txt";
  g_stop_event = stop_event;
  Outcome o;
  o.code = in_child([&] {
    start_runtime_in(dir.path());
    if (trace) {
      Atrace_level = atoi(trace);
      RegisterEPrintf(+[](const char *text) {
        log_line(std::string("ERR ") + text);
        return 0;
      });
    }
    ObjectFiles files;
    ProgramRecord *rec = load_running(files, program(document));
    if (!rec) return 90;
    this_pgm = rec;
    // The program-thread's parameter table with room for the XML-TEXT entry.
    ApPTInfo->params = g_entries;
    ApPTInfo->arg_count = 1;
    Aregistered_sub = sub;
    // What earlier tests of this process left: XML-CODE (which XML PARSE
    // never clears), cond2 and a pending reference modification.
    *Axmlparse_get_xml_code() = 0;
    cond2 = 0;
    Arca.refmod = 0;
    run_pgm(1);
    return 91;
  });
  const std::string log = read_file(g_log_path);
  size_t at = 0;
  while (at < log.size()) {
    const size_t nl = log.find('\n', at);
    o.lines.push_back(log.substr(at, nl - at));
    at = nl == std::string::npos ? log.size() : nl + 1;
  }
  o.err = read_file(dir.path() + "/err.txt");
  return o;
}

TEST(XmlParse, EventsOfAnElementWithAnAttribute) {
  const std::string doc = "<a b=\"1\">x</a>";
  const Outcome o = parse(doc);
  ASSERT_EQ(o.code, 0) << o.err;
  const std::vector<std::string> want = {
      "START-OF-DOCUMENT|14|" + doc, "START-OF-ELEMENT|1|a", "ATTRIBUTE-NAME|1|b", "ATTRIBUTE-CHARACTERS|1|1",
      "CONTENT-CHARACTERS|1|x",      "END-OF-ELEMENT|1|a",   "END-OF-DOCUMENT|0|",  "END code=0 cond2=0"};
  EXPECT_EQ(o.lines, want);
}

TEST(XmlParse, DeclarationsCommentsInstructionsCdataAndEntities) {
  const std::string doc =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?><!DOCTYPE r [<!ENTITY e \"v\">]>"
      "<?pi data here?><r><!--note--><![CDATA[<x>]]>&amp;&e;</r>";
  const Outcome o = parse(doc);
  ASSERT_EQ(o.code, 0) << o.err;
  const std::vector<std::string> want = {
      "START-OF-DOCUMENT|" + std::to_string(doc.size()) + "|" + doc,
      "VERSION-INFORMATION|3|1.0",
      "ENCODING-DECLARATION|5|UTF-8",
      "STANDALONE-DECLARATION|2|no",
      "DOCUMENT-TYPE-DECLARATION|30|<!DOCTYPE r [<!ENTITY e \"v\">]>",
      "PROCESSING-INSTRUCTION-TARGET|2|pi",
      "PROCESSING-INSTRUCTION-DATA|9|data here",
      "START-OF-ELEMENT|1|r",
      "COMMENT|4|note",
      "START-OF-CDATA-SECTION|9|<![CDATA[",
      "CONTENT-CHARACTERS|3|<x>",
      "END-OF-CDATA-SECTION|3|]]>",
      // An ampersand alone is one character; the entity's text is content.
      "CONTENT-CHARACTER|1|&",
      "CONTENT-CHARACTERS|1|v",
      "END-OF-ELEMENT|1|r",
      "END-OF-DOCUMENT|0|",
      "END code=0 cond2=0"};
  EXPECT_EQ(o.lines, want);
}

TEST(XmlParse, ErrorsRaiseAnExceptionUpToTheErrorThenEndOfDocument) {
  const std::string doc = "<a><b></a>";
  const Outcome o = parse(doc, "", "1");
  ASSERT_EQ(o.code, 0) << o.err;
  // The trace lines go to the log as they are written.
  std::vector<std::string> events;
  for (const std::string &l : o.lines)
    if (l.rfind("ERR ", 0) != 0) events.push_back(l);
  ASSERT_GE(events.size(), 4u);
  // Tag mismatch is the library's error 7: XML-CODE 107. The parser reports
  // the error at the wrong end tag's name (offset 8), so the text runs
  // through it: 9 bytes.
  EXPECT_EQ(events[events.size() - 3], "EXCEPTION|9|<a><b></a");
  EXPECT_EQ(events[events.size() - 2], "END-OF-DOCUMENT|0|");
  EXPECT_EQ(events.back(), "END code=107 cond2=1");
  bool traced = false;
  for (const std::string &l : o.lines) traced = traced || l == "ERR XML PARSE error: XML_ERROR_TAG_MISMATCH - mismatched tag";
  EXPECT_TRUE(traced);
}

TEST(XmlParse, ExternalEntitiesAreNeverLoaded) {
  char path[] = "/tmp/xmlentXXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "SECRET", 6), 6);
  close(fd);
  const std::string doc = std::string("<!DOCTYPE a [<!ENTITY e SYSTEM \"file://") + path + "\">]><a>&e;</a>";
  const Outcome o = parse(doc);
  unlink(path);
  ASSERT_EQ(o.code, 0) << o.err;
  for (const std::string &l : o.lines) EXPECT_EQ(l.find("SECRET"), std::string::npos) << l;
  // The reference fails the parse (XML_ERROR_EXTERNAL_ENTITY_HANDLING).
  EXPECT_EQ(o.lines.back(), "END code=121 cond2=1");
}

TEST(XmlParse, AProcedureThatSetsXmlCodeEndsTheParseAtOnce) {
  const Outcome o = parse("<a><b>x</b></a>", "START-OF-ELEMENT");
  ASSERT_EQ(o.code, 0) << o.err;
  const std::vector<std::string> want = {"START-OF-DOCUMENT|15|<a><b>x</b></a>", "START-OF-ELEMENT|1|a",
                                         "END code=-1 cond2=1"};
  EXPECT_EQ(o.lines, want);
}

TEST(XmlParse, ACodeLeftByXmlGenerateEndsTheParseAtTheFirstParserEvent) {
  // XML-CODE is shared and the parse never clears it: a code still there
  // when the parse starts stops it once the parser runs.
  TempDir dir;
  g_log_path = dir.path() + "/log.txt";
  g_stop_event.clear();
  const int code = in_child([&] {
    start_runtime_in(dir.path());
    ObjectFiles files;
    ProgramRecord *rec = load_running(files, program("<a/>"));
    if (!rec) return 90;
    this_pgm = rec;
    ApPTInfo->params = g_entries;
    ApPTInfo->arg_count = 1;
    Aregistered_sub = sub;
    *Axmlparse_get_xml_code() = 400;
    cond2 = 0;
    Arca.refmod = 0;
    run_pgm(1);
    return 91;
  });
  EXPECT_EQ(code, 0);
  const std::string log = read_file(g_log_path);
  EXPECT_EQ(log, "START-OF-DOCUMENT|4|<a/>\nSTART-OF-ELEMENT|1|a\nEND code=400 cond2=1\n");
}

TEST(XmlParse, ADocumentOf2GbIsRefusedWithCode1) {
  // The size is never used to read: the routine refuses it first.
  char byte = '<';
  ArgumentDescriptor args[3] = {};
  args[0].a_address = reinterpret_cast<unsigned char *>(&byte);
  args[0].a_size = int64_t{1} << 31;
  args[0].a_type = Alphanum;
  int32_t para = 0, entry = 1;
  args[1].a_address = reinterpret_cast<unsigned char *>(&para);
  args[1].a_size = 4;
  args[1].a_type = NativeSigned;
  args[2].a_address = reinterpret_cast<unsigned char *>(&entry);
  args[2].a_size = 4;
  args[2].a_type = NativeSigned;
  *Axmlparse_get_xml_code() = 0;
  cond2 = 0;
  EXPECT_EQ(c_parse_xml("$PARSEXML", 3, args, 0), 0);
  EXPECT_EQ(*Axmlparse_get_xml_code(), 1);
  EXPECT_EQ(cond2, 1);
  EXPECT_EQ(event_name(), "EXCEPTION");
  EXPECT_EQ(*Axmlparse_get_xml_text_len(), 0u);
  *Axmlparse_get_xml_code() = 0;
  cond2 = 0;
}

TEST(XmlParse, FewerThanThreeArgumentsStopTheRun) {
  // A result of -1 from the routine ends the run with that exit code.
  std::string source = program("<a/>");
  const size_t at = source.find("        Param D-ENT, 0\n");
  source.erase(at, strlen("        Param D-ENT, 0\n"));
  TempDir dir;
  const int code = in_child([&] {
    start_runtime_in(dir.path());
    ObjectFiles files;
    ProgramRecord *rec = load_running(files, source);
    if (!rec) return 90;
    this_pgm = rec;
    Aregistered_sub = sub;
    run_pgm(1);
    return 91;
  });
  EXPECT_EQ(code, 255);
}

}  // namespace
