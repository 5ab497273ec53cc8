// JSON PARSE and JSON GENERATE as compiled programs call them: assembled
// programs CALL "$PARSEJSON" and "$GENJSON" and end by calling T$DUMP,
// which the test answers by saving the data segment, JSON-CODE and cond2.
// L$JSMN is called both ways.
#include "runtime/lib/libprogtest.h"

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cobexec/json.h"
#include "kelmo/statusw.h"
#include "runtime/internal/edit.h"
#include "runtime/json/jsonroutines.h"
#include "runtime/lib/routines.h"

namespace {

using libprog::hex;
using libprog::Item;
using libprog::Outcome;
using libprog::Program;
using libprog::run;

// ---- JSON GENERATE ----

// "$GENJSON" of a group G with the given items (label, name, bytes, type,
// digits, scale) into OUT of out_size bytes; the count item C.
Program generate_group(int out_size, const std::vector<Item> &fields, const std::vector<std::string> &options = {}) {
  // The calls must come in this order: operation 0 names the output, 1 opens the group, 3 adds one
  // item, 2 closes the group and 4 finishes the text. An argument with a leading = stands for the
  // value after it, and a bare name for an item of the program.
  Program p;
  // Filling the output with asterisks shows which bytes the routine wrote.
  p.add("OUT", std::string(static_cast<size_t>(out_size), '*'));
  p.add("C", std::string(8, '\0'), 17, 18);
  std::vector<std::string> start = {"=0", "OUT", "=0", "C"};
  start.insert(start.end(), options.begin(), options.end());
  p.call("$GENJSON", start);
  p.call("$GENJSON", {"=1", "=G", "=0"});
  for (const Item &f : fields) {
    p.add(f.label, f.bytes, f.type, f.digits, f.scale);
    // The label serves twice, as the JSON key and as the name of the item that supplies the value.
    p.call("$GENJSON", {"=3", "=" + f.label, f.label, "=0"});
  }
  p.call("$GENJSON", {"=2", "=G", "=0"});
  p.call("$GENJSON", {"=4"});
  return p;
}

uint64_t count_value(const Outcome &o) {
  uint64_t v = 0;
  const std::string b = o.at("C", 8);
  // The count is an 8-byte integer in native byte order, so it is copied as it stands. A shorter
  // result leaves the value 0.
  if (b.size() == 8) memcpy(&v, b.data(), 8);
  return v;
}

TEST(JsonGenerate, GroupsNumbersAndTexts) {
  struct Case {
    const char *what;
    std::vector<Item> fields;
    std::string want;
  };
  // The packed bytes 12 3D hold the digits 1, 2, 3 and the sign D for minus. A scale of -1 turns
  // the digit 5 into 0.5.
  const Case kCases[] = {
      {"a group of a number and a text", {{"A", "1", 16, 1, 0}, {"B", "x  ", 10, 0, 0}}, "{\"G\":{\"A\":1,\"B\":\"x\"}}"},
      {"one half gets its zero", {{"H", "5", 16, 1, -1}}, "{\"G\":{\"H\":0.5}}"},
      {"a negative packed number", {{"P", "\x12\x3D", 26, 3, 0}}, "{\"G\":{\"P\":-123}}"},
      {"texts are trimmed and escaped", {{"T", " a\"b/ ", 10, 0, 0}}, "{\"G\":{\"T\":\"a\\\"b\\/\"}}"},
      {"a text of zero bytes is null", {{"Z", std::string(3, '\0'), 10, 0, 0}}, "{\"G\":{\"Z\":null}}"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    Program p = generate_group(64, c.fields);
    const Outcome o = run(p);
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.json_code, 0);
    EXPECT_EQ(o.cond2, 0);
    // One byte more than the text is compared to see the ending zero, which the count in C does
    // not include.
    EXPECT_EQ(o.at("OUT", c.want.size() + 1), c.want + std::string(1, '\0'));
    EXPECT_EQ(count_value(o), c.want.size());
  }
}

TEST(JsonGenerate, OutputThatDoesNotFitKeepsWhatFitsAndSets301) {
  // {"AB":"xy is 9 bytes; the closing quotation mark no longer fits.
  Program p;
  p.add("OUT", std::string(10, '*'));
  p.add("C", std::string(8, '\0'), 17, 18);
  p.add("V", "xy", 10);
  p.call("$GENJSON", {"=0", "OUT", "=0", "C"});
  p.call("$GENJSON", {"=3", "=AB", "V", "=0"});
  p.call("$GENJSON", {"=4"});
  const Outcome o = run(p);
  ASSERT_EQ(o.code, 0) << o.err;
  // Too little room does not stop the program: it ends normally and learns of the overflow from
  // JSON-CODE and cond2.
  EXPECT_EQ(o.json_code, 301);
  EXPECT_EQ(o.cond2, 1);
  // The tenth byte is used for the ending zero, so ten bytes of output hold at most nine
  // characters of text.
  EXPECT_EQ(o.at("OUT", 10), std::string("{\"AB\":\"xy") + std::string(1, '\0'));
  EXPECT_EQ(count_value(o), 9u);
}

TEST(JsonGenerate, NullOptionTwoDropsAnEmptyObjectWithItsKey) {
  Program p;
  p.add("OUT", std::string(40, '*'));
  p.add("A", "1", 16, 1);
  // Two zero bytes count as null, which is the value this option leaves out.
  p.add("Z", std::string(2, '\0'));
  // The fourth argument is the option here, where other tests pass the count item.
  p.call("$GENJSON", {"=0", "OUT", "=0", "#2"});
  p.call("$GENJSON", {"=3", "=A", "A", "=0"});
  p.call("$GENJSON", {"=1", "=E", "=0"});
  p.call("$GENJSON", {"=1", "=F", "=0", "=1", "=2"});  // a table of one, replayed
  p.call("$GENJSON", {"=3", "=Z", "Z", "=0"});
  // A group opened as a table is closed with a fourth argument; the plain group E below is closed
  // without one.
  p.call("$GENJSON", {"=2", "=F", "=0", "=1"});
  p.call("$GENJSON", {"=2", "=E", "=0"});
  p.call("$GENJSON", {"=4"});
  const Outcome o = run(p);
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.json_code, 0);
  // "E" is closed outside a table and keeps its braces; the table "F",
  // whose only item was skipped, goes with its key.
  EXPECT_EQ(o.at("OUT", 15), std::string("{\"A\":1,\"E\":{}}") + std::string(1, '\0'));
}

TEST(JsonGenerate, TablesAreRecordedAndReplayed) {
  Program p;
  p.add("OUT", std::string(120, '*'));
  // T OCCURS 3 (DEPENDING ON 2) of groups of a 2-byte text; N OCCURS 3 numbers.
  p.add("T", "aabbcc");
  p.add("N", "123");
  // The alias covers only the first occurrence, 2 of the 6 bytes. Replaying the recorded calls
  // moves on by the element length to reach the others.
  p.alias("T1", "T", 2, 10);
  p.alias("N1", "N", 1, 16, 1);
  p.call("$GENJSON", {"=0", "OUT", "=0"});
  // The last three arguments are the 3 occurrences, the element length 2 and the actual count 2,
  // so cc does not appear in the output.
  p.call("$GENJSON", {"=1", "=T", "=0", "=3", "=2", "=2"});
  p.call("$GENJSON", {"=3", "=V", "T1", "=0"});
  p.call("$GENJSON", {"=2", "=T", "=0", "=1"});
  // A table of single items has no group to close, so this one call writes all three numbers.
  p.call("$GENJSON", {"=3", "=N", "N1", "=0", "=3", "=1"});
  p.call("$GENJSON", {"=4"});
  const Outcome o = run(p);
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.json_code, 0) << o.at("OUT", 60);
  const std::string want = "{\"T\":[{\"V\":\"aa\"},{\"V\":\"bb\"}],\"N\":[1,2,3]}";
  EXPECT_EQ(o.at("OUT", want.size() + 1), want + std::string(1, '\0'));
}

TEST(JsonGenerate, ArgumentErrors) {
  struct Case {
    std::vector<std::string> args;
    int32_t want;
  };
  // The hundreds digit stands for bad arguments and the last digit tells the operation: 401 for
  // the start, 402 for a group, 403 for an item. In the third case an occurrence count is given
  // without the element length.
  const Case kCases[] = {
      {{"=0", "OUT"}, 401},
      {{"=1", "=G"}, 402},
      {{"=1", "=G", "=0", "=3"}, 402},
      {{"=3", "=G", "OUT"}, 403},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.want);
    Program p;
    p.add("OUT", std::string(20, ' '));
    p.call("$GENJSON", c.args);
    const Outcome o = run(p);
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.json_code, c.want);
    EXPECT_EQ(o.cond2, 1);
  }
}

TEST(JsonGenerate, NullPointerOutputGives303) {
  Program p;
  // An 8-byte unsigned item as output is taken as a pointer to the real output area. Here it is
  // null.
  p.add("PTR", std::string(8, '\0'), 17, 18);
  p.call("$GENJSON", {"=0", "PTR", "=0"});
  const Outcome o = run(p);
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.json_code, 303);
  EXPECT_EQ(o.cond2, 1);
}

TEST(JsonStatements, Latin1AndUtf8Conversions) {
  Program p;
  // The text holds C3 A9, the UTF-8 form of the Latin-1 byte E9. With the third argument 1,
  // parsing turns the two bytes into one, and generating below does the reverse.
  p.add("TXT", "{\"a\":\"\xC3\xA9x\"}");
  p.add("R", "###");
  p.add("OUT", std::string(24, '*'));
  p.add("T", "\xE9");
  p.call("$PARSEJSON", {"=0", "TXT", "=1", "R"});
  p.call("$PARSEJSON", {"=1", "=R", "R", "=0", "=0", "=0", "=0", "=$.a"});
  p.call("$GENJSON", {"=0", "OUT", "=1"});
  p.call("$GENJSON", {"=3", "=T", "T", "=0"});
  p.call("$GENJSON", {"=4"});
  const Outcome o = run(p);
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.json_code, 0);
  // The single byte E9 and the x fill two of the three bytes, and a space pads the rest.
  EXPECT_EQ(hex(o.at("R", 3)), hex("\xE9x "));
  EXPECT_EQ(hex(o.at("OUT", 11)), hex(std::string("{\"T\":\"\xC3\xA9\"}") + std::string(1, '\0')));
}

// The memory-block routines are called directly here: the test is about
// the JSON routines' pointer forms, not CALL's way to M$ALLOC.
ArgumentDescriptor arg(void *p, int64_t size, uint16_t type) {
  // The fields not set here stay zero. The descriptor only points at the caller's storage, which
  // must last until the call is over.
  ArgumentDescriptor a = {};
  a.a_address = static_cast<unsigned char *>(p);
  a.a_size = size;
  a.a_type = type;
  return a;
}

TEST(JsonStatements, PointerFormsUseMemoryBlocks) {
  Program p;
  p.add("PTR", std::string(8, '\0'), 17, 18);
  p.add("P2", std::string(8, '\0'), 17, 18);
  p.add("A", "7", 16, 1);
  p.add("GOT", std::string(12, '*'));
  p.add("R", "##");
  p.call("$GENJSON", {"=0", "PTR", "=0"});
  p.call("$GENJSON", {"=3", "=A", "A", "=0"});
  p.call("$GENJSON", {"=4"});
  p.call("$PARSEJSON", {"=0", "P2", "=0", "R"});
  p.call("$PARSEJSON", {"=1", "=R", "R", "=0", "=0", "=0", "=0", "=$.a"});
  // Must run before the offsets are copied, because the two callbacks find the items through that
  // copy.
  p.source();  // fixes the offsets
  const std::map<std::string, size_t> at = p.offsets;
  // Runs with the data segment in place before the program's calls, so PTR and P2 hold block
  // addresses when the routines read them.
  p.at_start = [at](unsigned char *data) {
    int32_t size = 12;
    ArgumentDescriptor a[2] = {arg(&size, 4, NativeSigned), arg(data + at.at("PTR"), 8, NativeUnsigned)};
    m_alloc("M$ALLOC", 2, a, 1);
    // Exactly the text for P2: nine characters and the ending zero, as sizeof text below also
    // counts.
    size = 10;
    a[1] = arg(data + at.at("P2"), 8, NativeUnsigned);
    m_alloc("M$ALLOC", 2, a, 1);
    char text[] = "{\"a\":\"q\"}";
    ArgumentDescriptor put[2] = {arg(data + at.at("P2"), 8, NativeUnsigned), arg(text, sizeof text, Alphanum)};
    m_put("M$PUT", 2, put, 1);
  };
  // The generated text lies in a block outside the data segment, and only the segment is saved. It
  // is therefore copied into GOT first.
  p.before_dump = [at](unsigned char *data) {
    ArgumentDescriptor get[2] = {arg(data + at.at("PTR"), 8, NativeUnsigned), arg(data + at.at("GOT"), 12, Alphanum)};
    m_get("M$GET", 2, get, 1);
  };
  const Outcome o = run(p);
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.json_code, 0);
  // The block's 12 bytes hold the text and its zero byte.
  EXPECT_EQ(hex(o.at("GOT", 8)), hex(std::string("{\"A\":7}") + std::string(1, '\0')));
  EXPECT_EQ(o.at("R", 2), "q ");
}

// ---- JSON PARSE ----

struct ParseCase {
  // Shown by SCOPED_TRACE when the case fails.
  const char *what;
  std::string text;
  std::string path;
  std::string mode;  // "" for none
  // The bytes are the contents before the parse. The label has to be R, since the check reads that
  // item back.
  Item item;
  // The raw bytes expected in the item; their number also sets how many bytes are compared.
  std::string want;
  // The expected JSON-CODE. cond2 is expected to be 1 whenever this is not 0.
  int32_t code;
};

Outcome parse_one(const ParseCase &c) {
  Program p;
  p.add("TXT", c.text);
  p.add(c.item.label, c.item.bytes, c.item.type, c.item.digits, c.item.scale);
  std::vector<std::string> start = {"=0", "TXT", "=0", c.item.label};
  // Without a mode the argument is left out altogether rather than passed as a blank value.
  if (!c.mode.empty()) start.push_back("=" + c.mode);
  p.call("$PARSEJSON", start);
  p.call("$PARSEJSON", {"=1", "=" + c.item.label, c.item.label, "=0", "=0", "=0", "=0", "=" + c.path});
  p.call("$PARSEJSON", {"=2"});
  return run(p);
}

TEST(JsonParse, ValuesIntoItems) {
  // An item of three digits with scale -2 stores 1.25 as 125, without a decimal point. The packed
  // zero 00 0F carries the unsigned sign F. A missing key leaves the item blank in both modes, but
  // only mode 1 reports it with 503.
  const ParseCase kCases[] = {
      {"a string loses its quotes", "{\"a\":\"xy\"}", "$.a", "", {"R", "####", 10, 0, 0}, "xy  ", 0},
      {"a number into a display item", "{\"a\":{\"b\":42}}", "$.a.b", "", {"R", "0000", 16, 4, 0}, "0042", 0},
      {"a fraction", "{\"a\":1.25}", "$.a", "", {"R", "000", 16, 3, -2}, "125", 0},
      {"an escaped quotation mark", "{\"a\":\"x\\\"y\"}", "$.a", "", {"R", "####", 10, 0, 0}, "x\"y ", 0},
      {"null into packed is zero", "{\"p\":null}", "$.p", "", {"R", "\x12\x3C", 26, 3, 0}, std::string("\x00\x0F", 2), 0},
      {"null into text is zero bytes", "{\"p\":null}", "$.p", "", {"R", "ab", 10, 0, 0}, std::string(2, '\0'), 0},
      {"missing in mode 1", "{\"a\":1}", "$.b", "1", {"R", "####", 10, 0, 0}, "    ", 503},
      {"missing in mode 0", "{\"a\":1}", "$.b", "0", {"R", "####", 10, 0, 0}, "    ", 0},
      // 8 bytes of alphanumeric JSON text are text, never an address.
      {"an 8-byte text", "{\"a\":12}", "$.a", "", {"R", "00", 16, 2, 0}, "12", 0},
      {"a placeholder other than %d", "{\"t\":[1]}", "$.t[%s]", "", {"R", "##", 10, 0, 0}, "  ", 502},
  };
  for (const ParseCase &c : kCases) {
    SCOPED_TRACE(c.what);
    const Outcome o = parse_one(c);
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.json_code, c.code);
    EXPECT_EQ(o.cond2, c.code ? 1 : 0);
    // The items start with # marks or other old contents, so blanks after a missing key show that
    // the item was cleared and not just left alone. The hex form makes zero and packed bytes
    // readable in a failure message.
    EXPECT_EQ(hex(o.at("R", c.want.size())), hex(c.want));
  }
}

// The path "$.t[%d].v" with sizes "3_10;" stores three occurrences.
Outcome parse_table(const std::string &path, const std::string &sizes, const std::string &text) {
  Program p;
  p.add("TXT", text);
  // Room for three occurrences of 10 bytes each.
  p.add("TAB", std::string(30, '#'), 12);
  // E is only 2 bytes long while the occurrences are 10 bytes apart, so a value fills the first
  // two bytes of each.
  p.alias("E", "TAB", 2, 10);
  p.call("$PARSEJSON", {"=0", "TXT", "=0", "TAB", "=1"});
  p.call("$PARSEJSON", {"=1", "=E", "E", "=0", "=0", "=0", "=0", "=" + path, "=" + sizes});
  return run(p);
}

TEST(JsonParse, SubscriptedPaths) {
  const std::string text = "{\"t\":[{\"v\":\"a\"},{\"v\":\"b\"},{\"v\":\"c\"}]}";
  // Three occurrences 10 bytes apart: the subscripts 0, 1 and 2 go to offsets 0, 10 and 20.
  Outcome o = parse_table("$.t[%d].v", "3_10;", text);
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.json_code, 0);
  EXPECT_EQ(o.at("TAB", 30), "a         b         c         ");

  o = parse_table("$.t[%d].v", "@1_10;", text);  // only index 1, into the item itself
  EXPECT_EQ(o.json_code, 0);
  EXPECT_EQ(o.at("TAB", 30), "b" + std::string(29, ' '));

  o = parse_table("$.t[%d].v", "4_10;", text);  // occurrence 3 is missing: 503 in mode 1
  EXPECT_EQ(o.json_code, 503);
  EXPECT_EQ(o.cond2, 1);
  // The three occurrences found before the missing one stay stored despite the error.
  EXPECT_EQ(o.at("TAB", 30), "a         b         c         ");

  struct Bad {
    const char *what;
    std::string path, sizes;
  };
  // Each case is meant to break one limit. The 21 levels need only 84 characters of sizes, well
  // below 127. The last path has 511 characters as written, but putting 100 in place of %d makes
  // it 507 + 5 = 512.
  const Bad kBad[] = {
      {"a format other than %d", "$.t[%n].v", "3_10;"},
      {"a width is no placeholder", "$.t[%5d].v", "3_10;"},
      {"sizes longer than 127", "$.t[%d].v", "3_10;" + std::string(130, ' ') + "x"},
      {"malformed sizes", "$.t[%d].v", "3x10;"},
      {"more levels than 20", "$" + [] { std::string s; for (int i = 0; i < 21; ++i) s += "[%d]"; return s; }(),
       [] { std::string s; for (int i = 0; i < 21; ++i) s += "1_1;"; return s; }()},
      {"a path grown past 511", "$." + std::string(505, 'k') + "[%d]", "@100_0;"},
  };
  for (const Bad &b : kBad) {
    SCOPED_TRACE(b.what);
    o = parse_table(b.path, b.sizes, text);
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.json_code, 502);
    EXPECT_EQ(o.cond2, 1);
    // The table is blank and holds no value, so a refused path or size stores nothing.
    EXPECT_EQ(o.at("TAB", 30), std::string(30, ' '));
  }
}

TEST(JsonParse, ArgumentErrors) {
  Program p;
  p.add("TXT", "{}");
  // The start call lacks the flag and the target, which gives 501.
  p.call("$PARSEJSON", {"=0", "TXT"});
  Outcome o = run(p);
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.json_code, 501);
  EXPECT_EQ(o.cond2, 1);

  Program q;
  q.add("TXT", "{}");
  q.add("R", "  ");
  q.call("$PARSEJSON", {"=0", "TXT", "=0", "R"});
  // The start before this is complete, so the 502 comes from the item call, which has no path.
  q.call("$PARSEJSON", {"=1", "=R", "R", "=0"});
  o = run(q);
  EXPECT_EQ(o.json_code, 502);

  Program n;
  n.add("PTR", std::string(8, '\0'), 17, 18);
  n.call("$PARSEJSON", {"=0", "PTR", "=0"});
  o = run(n);
  // The same code as for a null output pointer in JSON GENERATE.
  EXPECT_EQ(o.json_code, 303);
}

// ---- L$JSMN ----

TEST(LJsmn, InitialisesAndParsesIntoAGroup) {
  unsigned char state[12];
  // The filler is neither 0 nor -1, so the values checked below can only come from the
  // initialisation.
  memset(state, 0x55, sizeof state);
  int32_t op0 = 0, op1 = 1, length, count = 3;
  const char *text = "[1,\"a\",{}]";
  length = static_cast<int32_t>(strlen(text));
  alignas(8) unsigned char tokens[1 + 8 * sizeof(JsmnToken)];  // deliberately unaligned below
  ArgumentDescriptor init[2] = {arg(&op0, 4, NativeSigned), arg(state, 12, Alphanum)};
  EXPECT_EQ(l_jsmn("L$JSMN", 2, init, 0), 0);
  JsmnParser p;
  // Copied rather than cast, because a byte array need not have the alignment of the structure.
  memcpy(&p, state, sizeof p);
  EXPECT_EQ(p.pos, 0u);
  EXPECT_EQ(p.toksuper, -1);
  // The text is passed as an 8-byte item that holds its address, hence the address of the pointer.
  // The state, the length and the token area are passed directly.
  ArgumentDescriptor parse[6] = {arg(&op1, 4, NativeSigned), arg(state, 12, Group),
                                 arg(&text, 8, NativeUnsigned), arg(&length, 4, NativeSigned),
                                 arg(tokens + 1, 8 * sizeof(JsmnToken), Group), arg(&count, 4, NativeSigned)};
  EXPECT_EQ(l_jsmn("L$JSMN", 6, parse, 0), 0);
  // The routine itself returns 0 even when the array is full; the tokenizer's result is found in
  // the return code.
  EXPECT_EQ(*Astdlib_return_code(), JSMN_ERROR_NOMEM);  // 4 tokens, room for 3
  // The descriptor points at count, so changing it is enough to call again with the same
  // arguments. The state was not initialised again, so the parse resumes at the brace that found
  // no room.
  count = 8;
  EXPECT_EQ(l_jsmn("L$JSMN", 6, parse, 0), 0);
  // All four tokens are reported, including the three stored by the first call.
  EXPECT_EQ(*Astdlib_return_code(), 4);
  JsmnToken t;
  // The fourth token is the empty object at offsets 7 and 8, so its end is 9. It is copied out
  // because the token area is not aligned.
  memcpy(&t, tokens + 1 + 3 * sizeof(JsmnToken), sizeof t);
  EXPECT_EQ(t.type, JSMN_OBJECT);
  EXPECT_EQ(t.start, 7);
  EXPECT_EQ(t.end, 9);
}

TEST(LJsmn, RefusesBadArguments) {
  struct Case {
    const char *what;
    std::vector<std::string> args;
  };
  // S has the 12 bytes the state needs, so the first and third cases fail for their operation
  // number and their argument count alone.
  const Case kCases[] = {
      {"an unknown operation", {"#2", "S"}},
      {"a state of 10 bytes", {"#0", "SHORT"}},
      {"init with 3 arguments", {"#0", "S", "S"}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    Program p;
    p.add("S", std::string(12, ' '));
    p.add("SHORT", std::string(10, ' '));
    p.call("L$JSMN", c.args);
    const Outcome o = run(p);
    // Unlike the JSON routines, which report through JSON-CODE and let the program go on, a bad
    // call here ends the run with an error message.
    EXPECT_EQ(o.code, 255);
    EXPECT_NE(o.err.find("Invalid or missing parameter to \"L$JSMN\""), std::string::npos) << o.err;
  }
}

}  // namespace
