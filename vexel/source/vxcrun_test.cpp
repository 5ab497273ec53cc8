// The conditional expression language: trees, compiler and evaluator over
// small record images.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "vexel/vxatrd.h"
#include "vexel/vxcrun.h"
#include "vexel/vxgvars.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Describes one schema field: its name, then the type code and byte length that the Schema
// constructor copies into a ConvBlk2.
struct Field {
  const char *name;
  int kind, len;
};

// A schema (no alignment, zero delimiter) with its names buffer.
struct Schema {
  Bytes map, names;
  // Builds the map in two passes: room for the header is reserved first, each field appends its
  // block behind it, and the finished header is copied in at the end. The header must come last
  // because maplen is known only once all the blocks are in.
  explicit Schema(const std::vector<Field> &fields) {
    map.resize(sizeof(ConvMap));
    ConvMap h{};
    h.align = 1;
    h.nbrflds = static_cast<VRLEN>(fields.size());
    h.nbrblks = static_cast<VRLEN>(fields.size());
    for (const Field &f : fields) {
      ConvBlk2 b{static_cast<UCOUNT>(f.len), static_cast<UCOUNT>(f.kind), 0, 0};
      const auto *p = reinterpret_cast<const unsigned char *>(&b);
      map.insert(map.end(), p, p + sizeof b);
      size_t n = std::strlen(f.name);
      // The length byte counts itself, the name and its zero byte, so "Qty" is stored as 5, 'Q',
      // 't', 'y', 0. As it is a single byte, a name may have at most 253 characters.
      names.push_back(static_cast<unsigned char>(n + 2));
      names.insert(names.end(), f.name, f.name + n + 1);
    }
    h.maplen = static_cast<VRLEN>(map.size());
    std::memcpy(map.data(), &h, sizeof h);
  }
  // The pointer aims into this object's own buffer, so it is valid only while the Schema lives and
  // its map isn't resized.
  const ConvMap *mp() const { return reinterpret_cast<const ConvMap *>(map.data()); }
};

// Qty, Amount, Price: 4-byte integers; Status (4) and Name (8) fixed
// strings; Bin a 6-byte array; OrderDate a date; Year an integer; then the
// null-flag field.
const Schema &orders() {
  // Built on the first call and kept until the program ends, so pointers to its map and names stay
  // good across tests. The field order must match the order in which Order::image() writes the
  // values.
  static const Schema s({{"Qty", 51, 4},
                         {"Amount", 51, 4},
                         {"Price", 51, 4},
                         {"Status", 144, 4},
                         {"Name", 144, 8},
                         {"Bin", 128, 6},
                         {"OrderDate", 75, 4},
                         {"Year", 51, 4},
                         {"$NULFLD$", 128, 2}});
  return s;
}

// The values behind one record. Many expected results in this suite rest on these defaults, such
// as Qty = 7 giving "i:-14" for "-Qty * 2", so changing one means reworking the expectations.
struct Order {
  int32_t qty = 7, amount = 1500, price = 20;
  const char *status = "X", *name = "abc", *bin = "ABCDEF";
  uint32_t date = 0;
  int32_t year = 2020;
  bool price_null = false;
  Bytes image() const {
    // 40 zeroed bytes: 30 up to the end of Bin, 4 each for date and year, and 2 for the null
    // flags. The zero fill matters, as it supplies the delimiter after short strings.
    Bytes r(4 * 3 + 4 + 8 + 6 + 4 + 4 + 2, 0);
    size_t at = 0;
    // Copies n bytes but moves on by the full field width. "abc" in the 8-byte Name is thus
    // followed by five zeros, while a text of eight characters leaves no delimiter at all. Nothing
    // here checks n, so it must not exceed width.
    auto put = [&](const void *p, size_t n, size_t width) {
      std::memcpy(r.data() + at, p, n);
      at += width;
    };
    put(&qty, 4, 4);
    put(&amount, 4, 4);
    put(&price, 4, 4);
    put(status, std::strlen(status), 4);
    put(name, std::strlen(name), 8);
    put(bin, 6, 6);
    put(&date, 4, 4);
    put(&year, 4, 4);
    // After the eight values, at stands at 38, the first byte of the null-flag field. Price is the
    // third field, so its flag is 0x04.
    if (price_null) r[at] = 1 << 2;  // Price has null bit 2
    return r;
  }
};

class VxCrun : public ::testing::Test {
 protected:
  // Ending the thread's state after each test keeps the evaluation stack, error codes and flags
  // such as sisexpreval from reaching the next one.
  void TearDown() override { vxThrdTerm(); }
};

// Returns a tree the caller must release with cndxfree(), or null on failure. t starts as null, so
// a parse that fails without storing a tree still reads as a failure.
pTREE compile(const std::string &text, int32_t *code = nullptr) {
  const Schema &s = orders();
  pTREE t = nullptr;
  int32_t r = vxcxparse(s.mp(), s.names.data(), text.data(), static_cast<int32_t>(text.size()),
                        &t);
  if (code) *code = r;
  return t;
}

// The value on top of the stack as "i:..", "n:..", "t:..", "NULL".
std::string pop_value() {
  vxgvars *g = vxThrdGet();
  // svxcidxStkPtr is a count, so the top entry lies one below it and the stack must not be empty
  // here. The type has to be read now, because popping takes the entry away.
  auto *top = static_cast<PLEAF_U *>(g->svxcidxStk) + g->svxcidxStkPtr - 1;
  int type = top->vtype;
  char buf[256];
  int32_t len = sizeof buf;
  if (type == PT_NULL) {
    int64_t v;
    // Popping NULL as an integer reports 16, and the entry is still taken off the stack.
    EXPECT_EQ(runPopInteger(&v, g), 16);
    return "NULL";
  }
  if (type == PT_INTEGER) {
    int64_t v;
    EXPECT_EQ(runPopInteger(&v, g), 0);
    return "i:" + std::to_string(v);
  }
  // len goes in as the size of buf and comes back as the length of the text. Numbers come out as
  // text too, which lets 3.5 be compared as "n:3.5" without rounding concerns.
  EXPECT_EQ(runPopString(buf, &len, g), 0);
  return std::string(type == PT_NUMBER ? "n:" : type == PT_TEXT ? "t:" : "?:") +
         std::string(buf, static_cast<size_t>(len));
}

// Compiles, evaluates and pops in one go and turns each outcome into a string: "compile:" with the
// parser's code, "err:" with the evaluator's code, or the typed value from pop_value(). That lets
// one table cover values and failures alike.
std::string run(const std::string &text, const Order &o = Order()) {
  int32_t code;
  pTREE t = compile(text, &code);
  if (!t) return "compile:" + std::to_string(code);
  Bytes rec = o.image();
  vxgvars *g = vxThrdGet();
  int32_t r = cndxrun(t, rec.data(), orders().mp(), static_cast<int32_t>(rec.size()),
                      static_cast<int32_t>(rec.size()), g);
  std::string out;
  if (r) {
    out = "err:" + std::to_string(r);
  } else {
    // A successful run must leave exactly one value; more would mean that an operator failed to
    // consume its operands.
    EXPECT_EQ(g->svxcidxStkPtr, 1) << text;
    out = pop_value();
  }
  // A failed run may leave operands behind, and these would spoil the next expression on the same
  // thread. The loop ends because a pop lowers the count even when the entry is NULL or doesn't
  // convert.
  while (g->svxcidxStkPtr > 0) {
    int64_t v;
    runPopInteger(&v, g);
  }
  cndxfree(t);
  return out;
}

// Some rows need working out. In 2021 "February 31" runs three days past the 28th, hence March 3;
// in leap year 2020 it runs two days past the 29th, hence March 2. 0x80000001 has its top bit set,
// so sign extension from 32 bits gives -2147483647. The escape '\0' yields the digit's own code,
// 48, not zero.
TEST_F(VxCrun, ExpressionCases) {
  // With Price NULL, comparisons give 0 rather than NULL, which is why NOT (Price > 10) is 1.
  // Arithmetic and bitwise operators pass NULL on, while AND and OR let a deciding left side win:
  // 1 OR Price is 1, but Price OR 1 is NULL.
  Order null_price;
  null_price.price_null = true;
  Order dflt;
  // Each row names its record by pointer, so both Order objects must outlive the loop below. The
  // prefix in want checks the type as well as the value: nine digits stay an integer, while
  // 1234567890 becomes a number.
  struct Case {
    const char *text;
    const Order *rec;
    const char *want;
  } cases[] = {
      // arithmetic: integer truncation, remainder sign, zero divisor, decimals
      {"7 / 2", &dflt, "i:3"},
      {"-7 % 2", &dflt, "i:-1"},
      {"7 / 0", &dflt, "err:9"},
      {"7 % 0", &dflt, "err:9"},
      {"7.0 / 2", &dflt, "n:3.5"},
      {"Qty - 3 - 2", &dflt, "i:2"},
      {"-Qty * 2", &dflt, "i:-14"},
      {"Qty + Amount * 2", &dflt, "i:3007"},
      // NULL propagation
      {"Price > 10", &null_price, "i:0"},
      {"Price <= 10", &null_price, "i:0"},
      {"Price <> 10", &null_price, "i:0"},
      {"NOT (Price > 10)", &null_price, "i:1"},
      {"Price + 1", &null_price, "NULL"},
      {"-Price", &null_price, "NULL"},
      {"Price OR 1", &null_price, "NULL"},
      {"1 OR Price", &null_price, "i:1"},
      {"0 AND Price", &null_price, "i:0"},
      {"Price & 1", &null_price, "NULL"},
      {"Price IS NULL", &null_price, "i:1"},
      {"Price IS NOT NULL", &null_price, "i:0"},
      {"Price IS NULL", &dflt, "i:0"},
      {"Price > 10", &dflt, "i:1"},
      // texts: trailing blanks count, binary compares the shorter length
      {"Name = \"abc  \"", &dflt, "i:0"},
      {"Name = \"abc\"", &dflt, "i:1"},
      {"Name < \"abd\"", &dflt, "i:1"},
      {"Bin = \"ABC\"", &dflt, "i:1"},
      {"Status <> \"X\"", &dflt, "i:0"},
      {"Amount >= 1000 AND Status <> \"X\"", &dflt, "i:0"},
      {"Amount >= 1000 && Status == \"X\"", &dflt, "i:1"},
      // bitwise: the low 32 bits, sign-extended
      {"5 & 3", &dflt, "i:1"},
      {"5 | 3", &dflt, "i:7"},
      {"5 XOR 3", &dflt, "i:6"},
      {"~0", &dflt, "i:-1"},
      {"0x80000001 & 0xFFFFFFFF", &dflt, "i:-2147483647"},
      {"!Qty", &dflt, "i:0"},
      // literals
      {"0x100000000", &dflt, "i:0"},
      {"0xFFFF", &dflt, "i:65535"},
      {"123456789", &dflt, "i:123456789"},
      {"1234567890", &dflt, "n:1234567890"},
      {"12u", &dflt, "i:12"},
      {"'A'", &dflt, "i:65"},
      {"'\\n'", &dflt, "i:10"},
      {"'\\x41'", &dflt, "i:65"},
      {"'\\''", &dflt, "i:39"},
      {"'\\0'", &dflt, "i:48"},
      {"\"a\\x4Zb\"", &dflt, "t:a\x04Zb"},
      {"\"\"", &dflt, "t:"},
      // grammar
      {"Qty > 5 ) junk", &dflt, "i:1"},
      {"Qty > 5 , junk", &dflt, "i:1"},
      {"[Year] = 2020", &dflt, "i:1"},
      {"qty = 7", &dflt, "i:1"},
      // casts
      {"CAST(Qty AS VARCHAR)", &dflt, "t:7"},
      {"CAST(\"42\" AS INTEGER) + 1", &dflt, "i:43"},
      {"(int) 3.7", &dflt, "i:3"},
      {"(double) Qty / 2", &dflt, "n:3.5"},
      {"CAST(Qty, NUMBER)", &dflt, "n:7"},
      // functions
      {"ADD_MONTHS('2021-01-31', 1) = '2021-03-03'", &dflt, "i:1"},
      {"ADD_MONTHS('2020-01-31', 1) = '2020-03-02'", &dflt, "i:1"},
      {"ADD_MONTHS('2020-01-31', 13) = '2021-03-03'", &dflt, "i:1"},
      {"ADD_MONTHS('2020-03-15', -3) = '2019-12-15'", &dflt, "i:1"},
      {"SUBSTRING(\"abcdef\", 3)", &dflt, "t:cdef"},
      {"SUBSTRING(\"abcdef\", 3, 2)", &dflt, "t:cd"},
      {"SUBSTRING(\"abcdef\", 9, 2)", &dflt, "t:"},
      {"RIGHT(\"abc\", 5)", &dflt, "t:abc"},
      {"LEFT(Name, 2)", &dflt, "t:ab"},
      {"LOCATE(\"abcabc\", \"c\", 4)", &dflt, "i:6"},
      {"LOCATE(\"abc\", \"\")", &dflt, "i:0"},
      {"INSERT(\"abcdef\", 3, 2, \"XY\")", &dflt, "t:abXYef"},
      {"INSERT(\"abcdef\", 5, 10, \"X\")", &dflt, "t:abcdX"},
      {"LPAD(\"7\", 3, \"0\")", &dflt, "t:007"},
      {"RPAD(\"abcd\", 2)", &dflt, "t:ab"},
      {"RPAD(Name, 5) = \"abc  \"", &dflt, "i:1"},
      {"MATCH(\"report.txt\", \"*.txt\")", &dflt, "i:1"},
      {"MATCH(\"reportXtxt\", \"*~.txt\")", &dflt, "i:0"},
      {"MATCH(\"b\", \"*b\")", &dflt, "i:1"},
      {"MATCHI(\"ABC\", \"a*\")", &dflt, "i:1"},
      {"STRCMP(\"abc\", \"abc \")", &dflt, "i:-1"},
      {"STRICMP(\"ABC\", \"abc\")", &dflt, "i:0"},
      {"STRNCMP(\"abcx\", \"abcy\", 3)", &dflt, "i:0"},
      {"ABS(-5)", &dflt, "i:5"},
      {"ABS(-5.5)", &dflt, "n:5.5"},
      {"SIGN(\"\")", &dflt, "i:0"},
      {"MOD(-7, 2)", &dflt, "i:-1"},
      {"MOD(7, 0)", &dflt, "err:9"},
      {"FMOD(7, 0)", &dflt, "err:9"},
      {"UPPER(Name)", &dflt, "t:ABC"},
      {"UPPER(Price)", &null_price, "NULL"},
      {"CONCAT(Name, Status)", &dflt, "t:abcX"},
      {"LENGTH(Qty * 100)", &dflt, "i:3"},
      {"REPEAT(\"ab\", 3)", &dflt, "t:ababab"},
      {"REPEAT(\"ab\", 2147483647)", &dflt, "err:5"},
      {"SPACE(2)", &dflt, "t:  "},
      {"LTRIM(\"  x \")", &dflt, "t:x "},
      {"RTRIM(\"x--\", \"-\")", &dflt, "t:x"},
      {"YEAR('2020-02-03')", &dflt, "i:2020"},
      {"MONTH('2020-02-03') * 100 + DAYOFMONTH('2020-02-03')", &dflt, "i:203"},
      {"DAYOFYEAR('2020-02-03')", &dflt, "i:34"},
      {"QUARTER('2020-11-03')", &dflt, "i:4"},
      {"LAST_DAY('2020-02-03')", &dflt, "i:29"},
      {"ASCII(\"A\")", &dflt, "i:65"},
      {"CHR(66)", &dflt, "t:B"},
      {"FIELD(0, 1) = \"\\x07\"", &dflt, "i:1"},
      {"FIELD(60, 1)", &dflt, "err:12"},
      {"ROWID()", &dflt, "err:15"},
      {"DAYNAME('2020-02-03')", &dflt, "t:MONDAY"},
      {"MONTHNAME('2020-02-03')", &dflt, "t:FEBRUARY"},
      {"TIMET2VXDATE(86400) = '1970-01-02'", &dflt, "i:1"},
  };
  for (const Case &c : cases) EXPECT_EQ(run(c.text, *c.rec), c.want) << c.text;
}

TEST_F(VxCrun, CompileFailuresAndAcceptedForms) {
  // Near misses of accepted forms, all reported as code 1. "Qty IS NULL" compiles, but a field in
  // parentheses before IS doesn't; (int) works as a prefix, while CAST needs a name such as
  // INTEGER; PI may drop its parentheses, UPPER may not.
  const char *bad[] = {"'2020-02-30'", "'24:00:00'", "'1899-12-31 10:00:00'", "Qty Amount",
                       "(Qty) IS NULL", "UPPER", "UPPER(Name, Name)", "CAST(Qty AS int)",
                       "(float) Qty", "   ", "", "Nope > 1", "Qty IS", "Qty >", "Qty $ 1",
                       "CAST(Qty AS Nope)", "#Qty", "Qty > (1"};
  for (const char *t : bad) {
    // Starts at a value the parser isn't expected to return, so a call that never sets the code
    // can't pass for the right answer.
    int32_t code = -1;
    pTREE tree = compile(t, &code);
    EXPECT_EQ(tree, nullptr) << t;
    EXPECT_EQ(code, 1) << t;
  }
  // Forms that must compile; they are not evaluated here. INSERT takes four arguments, LOCATE two
  // or three, and CAST accepts either AS or a comma before the type.
  const char *good[] = {"PI", "PI()", "CAST(Qty AS INTEGER)", "CAST(Qty, VARCHAR)", "(int) Qty",
                        "(unsigned int) Qty", "'2020-2-3'", "'1/2/2020'",
                        "'3-feb-2020 10:20:30'", "{d '2020-01-02'}", "{t '10:11:12'}",
                        "{ts '2020-01-02 10:11:12'}", "'10:11:12:500'", "year(OrderDate)",
                        "YEAR(OrderDate)", "Year(OrderDate)", "INSERT(Name, 1, 2, Name)",
                        "LOCATE(Name, Name)", "LOCATE(Name, Name, 2)", "1.5e3", ".5", "3."};
  for (const char *t : good) {
    int32_t code = -1;
    pTREE tree = compile(t, &code);
    EXPECT_NE(tree, nullptr) << t;
    EXPECT_EQ(code, 0) << t;
    cndxfree(tree);
  }
}

// The shape of a quoted literal picks its type: a date alone is PT_DATE, a date with a time
// PT_STAMP, and a fourth part after the seconds turns PT_TIME into PT_TIMEMS. Double quotes give
// text.
TEST_F(VxCrun, LiteralValuesAndTypes) {
  struct {
    const char *text;
    int vtype;
  } cases[] = {{"'2020-2-3'", PT_DATE},  {"'1/2/2020'", PT_DATE}, {"'3-feb-2020 10:20:30'", PT_STAMP},
               {"'10:11:12'", PT_TIME}, {"'10:11:12:5'", PT_TIMEMS}, {"1.25", PT_NUMBER},
               {"\"x\"", PT_TEXT}};
  for (const auto &c : cases) {
    pTREE t = compile(c.text);
    ASSERT_NE(t, nullptr) << c.text;
    // compile() returns a root node; the expression itself hangs on its right side, so the tests
    // step down once before looking at it.
    EXPECT_EQ(ptGetRight(t)->Branch.Leaf.vtype, c.vtype) << c.text;
    cndxfree(t);
  }
  // Three spellings of February 3, 2020 must pack to the same value; the slash form reads the
  // month first.
  pTREE a = compile("'2020-2-3'"), b = compile("'2/3/2020'"), d = compile("{d '2020-02-03'}");
  EXPECT_EQ(ptGetDate(ptGetRight(a)), ptGetDate(ptGetRight(b)));
  EXPECT_EQ(ptGetDate(ptGetRight(a)), ptGetDate(ptGetRight(d)));
  // Without this the two comparisons above would also pass if all three dates came out as zero.
  EXPECT_NE(ptGetDate(ptGetRight(a)), 0u);
  cndxfree(a), cndxfree(b), cndxfree(d);
}

TEST_F(VxCrun, GroupingAndNodeTypes) {
  // NOT binds tighter than the comparison, so this reads as (NOT Qty) = Amount. Anyone who wants
  // to negate the comparison has to write parentheses.
  pTREE t = compile("NOT Qty = Amount");
  pTREE e = ptGetRight(t);
  EXPECT_EQ(ptGetNodeType(e), PT_EQ);
  EXPECT_EQ(ptGetNodeType(ptGetLeft(e)), PT_LOGNOT);
  cndxfree(t);
  // AND binds tighter than OR, so the AND node ends up as the right operand of the OR.
  t = compile("Qty OR Amount AND Price");
  e = ptGetRight(t);
  EXPECT_EQ(ptGetNodeType(e), PT_LOGOR);
  EXPECT_EQ(ptGetNodeType(ptGetRight(e)), PT_LOGAND);
  cndxfree(t);
  // Subtraction groups from the left: with the default record Qty - 3 - 2 is (7 - 3) - 2 = 2,
  // where grouping from the right would give 6.
  t = compile("Qty - Amount - Price");
  e = ptGetRight(t);
  EXPECT_EQ(ptGetNodeType(e), PT_SUB);
  EXPECT_EQ(ptGetNodeType(ptGetLeft(e)), PT_SUB);
  EXPECT_EQ(ptGetNodeType(ptGetRight(e)), PT_FIELD);
  cndxfree(t);
  // Comparisons can be chained and also group from the left, so the 0 or 1 from Qty = Amount is
  // what gets compared with Price.
  t = compile("Qty = Amount = Price");
  EXPECT_EQ(ptGetNodeType(ptGetLeft(ptGetRight(t))), PT_EQ);
  cndxfree(t);
  t = compile("-Qty * Amount");
  e = ptGetRight(t);
  EXPECT_EQ(ptGetNodeType(e), PT_MUL);
  EXPECT_EQ(ptGetNodeType(ptGetLeft(e)), PT_MINUS);
  EXPECT_EQ(ptGetExprType(e), PT_INTEGER);
  cndxfree(t);
  // One decimal operand is enough to make the whole sum a PT_NUMBER.
  t = compile("Qty + 1.5");
  EXPECT_EQ(ptGetExprType(ptGetRight(t)), PT_NUMBER);
  cndxfree(t);
  // [Year] is the field, YEAR(...) the function
  t = compile("[Year]");
  EXPECT_EQ(ptGetNodeType(ptGetRight(t)), PT_FIELD);
  // Fields are numbered from zero in schema order, so Year, the eighth, is 7.
  EXPECT_EQ(ptGetField(ptGetRight(t)), 7u);
  cndxfree(t);
  t = compile("YEAR(OrderDate)");
  e = ptGetRight(t);
  EXPECT_EQ(ptGetNodeType(e), PT_FUNCTION);
  // A function node keeps its number as an integer constant on the right and its argument list on
  // the left.
  EXPECT_EQ(ptGetInteger(ptGetRight(e)), 81);
  EXPECT_EQ(ptGetNodeType(ptGetLeft(e)), PT_ARGUMENT);
  // In an argument node, ExprType holds the number of arguments instead of a value type.
  EXPECT_EQ(ptGetExprType(ptGetLeft(e)), 1);
  cndxfree(t);
  // U_STRCMP gets a third argument 0
  t = compile("U_STRCMP(Name, Status)");
  EXPECT_EQ(ptGetExprType(ptGetLeft(ptGetRight(t))), 3);
  cndxfree(t);
}

TEST_F(VxCrun, TokenLimitAndNesting) {
  // A 9000-character text is beyond what one token can hold, so as an operand it fails the
  // compile.
  std::string big(9000, 'x');
  int32_t code;
  EXPECT_EQ(compile("Name = \"" + big + "\"", &code), nullptr);
  EXPECT_EQ(code, 1);
  // Here the same oversized text follows a complete comparison. It ends the expression instead of
  // failing it, and the result is that of Qty > 5 alone.
  EXPECT_EQ(run("Qty > 5 \"" + big + "\""), "i:1");
  // a literal that just fits is read whole
  std::string fits(8190, 'y');
  EXPECT_EQ(run("Name = \"" + fits + "\""), "i:0");
  // Nesting too deep has its own code, 4, apart from the syntax failure 1. The limit lies
  // somewhere between the 40 levels accepted below and the 400 refused here.
  std::string deep = std::string(400, '(') + "1" + std::string(400, ')');
  EXPECT_EQ(compile(deep, &code), nullptr);
  EXPECT_EQ(code, 4);
  std::string ok = std::string(40, '(') + "1" + std::string(40, ')');
  EXPECT_EQ(run(ok), "i:1");
  // the size bounds what is read, a zero byte counts as a blank
  const char text[] = "Qty > 5\0 AND 0";
  pTREE t = nullptr;
  // Seven bytes cover just "Qty > 5". The second call passes all 14, and with the zero byte read
  // as a blank the text goes on with AND 0, so the same record no longer qualifies.
  EXPECT_EQ(vxcxparse(orders().mp(), orders().names.data(), text, 7, &t), 0);
  cndxfree(t);
  EXPECT_EQ(vxcxparse(orders().mp(), orders().names.data(), text, sizeof text - 1, &t), 0);
  Bytes rec = Order().image();
  EXPECT_EQ(cndxeval(t, rec.data(), orders().mp(), (int32_t)rec.size(), (int32_t)rec.size()), 0);
  cndxfree(t);
}

// The true quotient, 2^63, doesn't fit in 64 bits, and in C this division is undefined and can
// stop the process. The evaluator must instead give INT64_MIN for the quotient and 0 for the
// remainder.
TEST_F(VxCrun, SmallestIntegerDividedByMinusOne) {
  for (int kind : {PT_DIV, PT_MOD}) {
    // Built by hand because a decimal literal this long would compile to PT_NUMBER and miss the
    // integer path. It reads no field, so a null record of length 0 will do.
    pTREE t = ptPutNode(kind, PT_INTEGER, ptPutInteger(INT64_MIN), ptPutInteger(-1));
    vxgvars *g = vxThrdGet();
    ASSERT_EQ(cndxrun(t, nullptr, orders().mp(), 0, 0, g), 0);
    // Starts at 1, which neither operator should yield, so a pop that stores nothing is noticed.
    int64_t v = 1;
    EXPECT_EQ(runPopInteger(&v, g), 0);
    EXPECT_EQ(v, kind == PT_DIV ? INT64_MIN : 0);
    ptDestroy(t);
  }
}

TEST_F(VxCrun, EvalQualifiesAndReportsCodes) {
  pTREE t = compile("Amount >= 1000 AND Status <> \"Y\"");
  Order o;
  Bytes rec = o.image();
  int32_t n = static_cast<int32_t>(rec.size());
  EXPECT_EQ(cndxeval(t, rec.data(), orders().mp(), n, n), 1);
  o.amount = 999;
  rec = o.image();
  EXPECT_EQ(cndxeval(t, rec.data(), orders().mp(), n, n), 0);
  // cndxeval() returns 0 both for a record that doesn't match and for an error; scndxerr tells
  // them apart. It must also leave the stack empty.
  EXPECT_EQ(vxThrdGet()->scndxerr, 0);
  EXPECT_EQ(vxThrdGet()->svxcidxStkPtr, 0);
  cndxfree(t);
  // a record that ends after two fields: the third is absent (10)
  t = compile("Price > 1");
  // Eight bytes hold Qty and Amount, and Price would begin at offset 8, just past the end.
  EXPECT_EQ(cndxeval(t, rec.data(), orders().mp(), 8, 8), 0);
  EXPECT_EQ(vxThrdGet()->scndxerr, 10);
  cndxfree(t);
  // a fixed string cut by the record's end without a delimiter (12)
  t = compile("Name = \"abc\"");
  Order full;
  // Eight characters fill Name completely, so image() leaves no zero byte after them.
  full.name = "abcdefgh";
  rec = full.image();
  EXPECT_EQ(cndxeval(t, rec.data(), orders().mp(), n, n), 0);
  // the record ends inside Name: Name and what follows are absent
  EXPECT_EQ(cndxeval(t, rec.data(), orders().mp(), 16, 20), 0);
  EXPECT_EQ(vxThrdGet()->scndxerr, 10);
  cndxfree(t);
  EXPECT_EQ(cndxrun(nullptr, nullptr, nullptr, 0, 0, vxThrdGet()), 16);
}

TEST_F(VxCrun, FieldTypesReadAtAnyAddress) {
  // unaligned 16/64-bit integers, a length-prefixed string, a variable
  // delimited string
  Schema s({{"a", 16, 1}, {"b", 33, 2}, {"c", 231, 8}, {"d", 154, 0}, {"e", 146, 0}});
  // The first byte is a = -1; the next two are b, low byte first: 0x1234 = 4660. That puts b at
  // offset 1 and the 8-byte c at offset 3, both unaligned.
  Bytes rec = {0xFF, 0x34, 0x12};
  int64_t big = -5;
  const auto *p = reinterpret_cast<const unsigned char *>(&big);
  rec.insert(rec.end(), p, p + 8);
  // The variable part: a length byte 3 with "xyz", then "qr" with its zero. The fixed part takes 1
  // + 2 + 8 = 11 bytes and these add 7, hence the lengths 11 and 18 used below.
  rec.insert(rec.end(), {3, 'x', 'y', 'z', 'q', 'r', 0});
  auto eval = [&](const char *text, int32_t fixlen, int32_t datlen) {
    pTREE t = nullptr;
    EXPECT_EQ(vxcxparse(s.mp(), s.names.data(), text, (int32_t)strlen(text), &t), 0) << text;
    int r = cndxeval(t, rec.data(), s.mp(), fixlen, datlen);
    cndxfree(t);
    return r;
  };
  for (const char *c : {"a = -1", "b = 4660", "c = -5", "d = \"xyz\"", "e = \"qr\""})
    EXPECT_EQ(eval(c, 11, 18), 1) << c << " " << vxThrdGet()->scndxerr;
  // the delimited string has no delimiter before the end: 12
  EXPECT_EQ(eval("e = \"q\"", 11, 17), 0);
  EXPECT_EQ(vxThrdGet()->scndxerr, 12);
  // the length byte announces more than the record holds
  EXPECT_EQ(eval("d = \"xy\"", 11, 14), 0);
  EXPECT_EQ(vxThrdGet()->scndxerr, 10);
}

// Value sets and ranges come only from the construction interface.
TEST_F(VxCrun, SetsAndRanges) {
  // Appends the arguments in order and puts the function number on the right, the same layout the
  // compiler makes for a call. The returned tree takes in the arguments, so destroying it releases
  // them as well.
  auto call = [](int fn, std::vector<pTREE> args) {
    pTREE list = nullptr;
    for (pTREE a : args) list = vxdbptAddToExprList(list, a);
    return vxdbptPutNode(PT_FUNCTION, PT_INTEGER, list, vxdbptPutInteger(fn));
  };
  // Evaluates and destroys the tree. An error code r comes back as -100 - r, so code 14 shows up
  // as -114 and can't be mistaken for a result of 0 or 1.
  auto value = [](pTREE t) {
    vxgvars *g = vxThrdGet();
    int32_t r = cndxrun(t, nullptr, orders().mp(), 0, 0, g);
    int64_t v = -1;
    if (!r) runPopInteger(&v, g);
    vxdbptDestroy(t);
    return r ? -100 - r : v;
  };
  auto set = [] {
    pTREE s = vxdbptPutSet(3);
    for (const char *t : {"red", "Green", "blue"}) {
      pTREE v = vxdbptPutText(const_cast<char *>(t), (int32_t)strlen(t), 0);
      vxdbptCopyIntoSet(s, v);
      // The set keeps its own element, so just the emptied node is released here, with
      // vxdbptFreeMem() rather than vxdbptDestroy().
      vxdbptFreeMem(v);
    }
    return s;
  };
  // Function 90 ignores trailing blanks but not case; 91 ignores case, so "green" finds "Green"
  // only there.
  EXPECT_EQ(value(call(90, {set(), vxdbptPutText(const_cast<char *>("blue  "), 6, 0)})), 1);
  EXPECT_EQ(value(call(90, {set(), vxdbptPutText(const_cast<char *>("green"), 5, 0)})), 0);
  EXPECT_EQ(value(call(91, {set(), vxdbptPutText(const_cast<char *>("green"), 5, 0)})), 1);
  EXPECT_EQ(value(call(90, {set()})), -114);
  // Both ends of the range belong to it: 5 lies within 1 to 5, 6 doesn't.
  EXPECT_EQ(value(call(86, {vxdbptPutInteger(5), vxdbptPutInteger(1), vxdbptPutInteger(5)})), 1);
  EXPECT_EQ(value(call(86, {vxdbptPutInteger(6), vxdbptPutInteger(1), vxdbptPutInteger(5)})), 0);
  // Function 87 compares without case. By byte value 'b' (98) lies above 'C' (67) and would fall
  // outside the range.
  EXPECT_EQ(value(call(87, {vxdbptPutText(const_cast<char *>("b"), 1, 0),
                            vxdbptPutText(const_cast<char *>("A"), 1, 0),
                            vxdbptPutText(const_cast<char *>("C"), 1, 0)})),
            1);
  EXPECT_EQ(value(call(50, {})), -113);
}

TEST_F(VxCrun, TreesShareAndFree) {
  pTREE t = ptPutInteger(5);
  // ptCopy() makes no second node; it raises the count on the same one, so each copy needs a
  // ptDestroy() of its own.
  EXPECT_EQ(ptCopy(t), t);
  EXPECT_EQ(t->refcount, 2u);
  ptDestroy(t);
  EXPECT_EQ(t->refcount, 1u);
  ptDestroy(t);  // freed here (the sanitizer sees a second free)
  char *own = static_cast<char *>(malloc(3));
  memcpy(own, "abc", 3);
  // The last argument, 1, hands the buffer over to the node, so it must come from malloc. Passing
  // 0, as for the string literals elsewhere, leaves the memory with the caller.
  pTREE txt = ptPutText(own, 3, 1);
  EXPECT_EQ(ptGetText(txt), own);
  ptDestroy(txt);  // frees own too
  pTREE set = ptPutSet(2);
  for (int i = 0; i < 3; i++) {
    pTREE v = ptPutText(const_cast<char *>("xy"), 2, 0);
    // A set of capacity 2 refuses the third element with null. The refused node still belongs to
    // the caller and is destroyed whole, while for the accepted ones only the node is freed.
    pTREE r = ptCopyIntoSet(set, v);
    if (i < 2) {
      EXPECT_EQ(r, set);
      ptFreeMem(v);
    } else {
      EXPECT_EQ(r, nullptr);
      ptDestroy(v);
    }
  }
  EXPECT_EQ(set->Branch.Leaf.set_offset, 2);
  EXPECT_EQ(set->Branch.Leaf.var.set_elem[1].len, 2);
  EXPECT_EQ(ptGetLeft(set), nullptr);
  ptDestroy(set);
  EXPECT_EQ(ptGetLeft(nullptr), nullptr);
  EXPECT_EQ(ptGetNodeType(nullptr), 0);
  EXPECT_EQ(ptPutUTF16(nullptr, 0, 0), nullptr);
  EXPECT_EQ(ptPutNumber(nullptr), nullptr);
  EXPECT_EQ(cndxSetCondIdxFlag(nullptr), 16);
  // A null list starts a new one, and the node's ExprType then counts the arguments added so far.
  pTREE list = ptAddToExprList(ptAddToExprList(nullptr, ptPutInteger(1)), ptPutInteger(2));
  EXPECT_EQ(ptGetExprType(list), 2);
  ptDestroy(list);
}

TEST_F(VxCrun, RecordInformationAndNullBits) {
  // The $DELFLD$ and $NULFLD$ fields take no null bit and don't use up a number, so a, b and c get
  // bits 0, 1 and 2 although b is the third field.
  Schema s({{"a", 51, 4}, {"$DELFLD$", 128, 1}, {"b", 51, 4}, {"c", 51, 4}, {"$NULFLD$", 128, 1}});
  pTREE root = ptPutRecinfo(s.mp(), s.names.data(), ptPutInteger(1));
  ASSERT_NE(root, nullptr);
  RECINFO *ri = ptGetLeft(root)->Branch.Leaf.var.recinfo;
  EXPECT_EQ(ri->fldcount, 5);
  EXPECT_EQ(ri->bitnum[0], 0);
  EXPECT_EQ(ri->bitnum[1], -1);
  EXPECT_EQ(ri->bitnum[2], 1);
  EXPECT_EQ(ri->bitnum[3], 2);
  EXPECT_EQ(ri->bitnum[4], -1);
  EXPECT_EQ(ri->nulfld, &ri->doda[4]);
  EXPECT_STREQ(ri->doda[2].fsymb, "b");
  EXPECT_EQ(cndxSetCondIdxFlag(root), 0);
  EXPECT_EQ(ri->attrib & 1, 1);
  ptDestroy(root);
  // The name alone isn't enough: with type 51 the field isn't taken for the null flags and gets
  // bit 1 like an ordinary one.
  Schema wrong({{"a", 51, 4}, {"$NULFLD$", 51, 4}});
  root = ptPutRecinfo(wrong.mp(), wrong.names.data(), nullptr);
  ri = ptGetLeft(root)->Branch.Leaf.var.recinfo;
  EXPECT_EQ(ri->nulfld, nullptr);
  EXPECT_EQ(ri->bitnum[1], 1);
  ptDestroy(root);
}

TEST_F(VxCrun, ParseEntryPoints) {
  vxgvars *g = vxThrdGet();
  int32_t kind = -1;
  EXPECT_EQ(cndxparse(orders().mp(), orders().names.data(), nullptr, 0, &kind), nullptr);
  EXPECT_EQ(g->suerr_cod, 540);
  const char cb[] = "@myfilter";
  // Text starting with '@' isn't compiled. The result is a copy of the text behind the pTREE type,
  // and kind 1 is what tells the caller, who must not treat it as a tree.
  pTREE f = cndxparse(nullptr, nullptr, cb, 9, &kind);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(kind, 1);
  EXPECT_STREQ(reinterpret_cast<char *>(f), "@myfilter");
  uint32_t uses;
  // A 4-byte use count sits right before the text, so the allocation begins four bytes earlier and
  // must be freed from there.
  memcpy(&uses, reinterpret_cast<char *>(f) - 4, 4);
  EXPECT_EQ(uses, 1u);
  free(reinterpret_cast<char *>(f) - 4);
  kind = 7;
  // A leading '#' is refused with 454 before kind is touched, whereas the syntax error further
  // down does set it to 0.
  EXPECT_EQ(cndxparse(nullptr, nullptr, "#x", 2, &kind), nullptr);
  EXPECT_EQ(g->suerr_cod, 454);
  EXPECT_EQ(kind, 7);
  EXPECT_EQ(cndxparse(orders().mp(), orders().names.data(), "Qty >", 5, &kind), nullptr);
  EXPECT_EQ(g->scndxerr, 1);
  EXPECT_EQ(kind, 0);
  pTREE t = cndxparse(orders().mp(), orders().names.data(), "Qty > 1", 7, &kind);
  EXPECT_NE(t, nullptr);
  EXPECT_EQ(g->scndxerr, 0);
  cndxfree(t);
  cndxfree(nullptr);
  // without names no field resolves
  EXPECT_EQ(cndxparse(orders().mp(), nullptr, "Qty > 1", 7, &kind), nullptr);
}

TEST_F(VxCrun, SymbolTable) {
  // The lookup ignores case, and unknown or null names give null.
  const VXSYMBOL *s = ptSymbolLookup("locate");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->sclass, 270);
  EXPECT_EQ(s->funcno, 37);
  EXPECT_EQ(s->minargs, 2);
  EXPECT_EQ(s->maxargs, 3);
  EXPECT_EQ(ptSymbolLookup("VarChar")->sclass, 271);
  EXPECT_EQ(ptSymbolLookup("VarChar")->rettype, PT_TEXT);
  EXPECT_EQ(ptSymbolLookup("as")->sclass, 268);
  EXPECT_EQ(ptSymbolLookup("Cast")->sclass, 269);
  // ABS has function number 0, so 0 can't serve as a mark for "no function".
  EXPECT_EQ(ptSymbolLookup("ABS")->funcno, 0);
  EXPECT_EQ(ptSymbolLookup("YEAR")->funcno, 81);
  EXPECT_EQ(ptSymbolLookup("U_STRCMP")->funcno, 95);
  // The name isn't in the table although "(int) Qty" compiles, which fits with CAST(Qty AS int)
  // being rejected.
  EXPECT_EQ(ptSymbolLookup("int"), nullptr);
  EXPECT_EQ(ptSymbolLookup("nope"), nullptr);
  EXPECT_EQ(ptSymbolLookup(nullptr), nullptr);
}

// Arguments and result are raw buffers; copying with memcpy avoids relying on their alignment.
void twice(void **args, void *ret) {
  int32_t v;
  memcpy(&v, args[0], 4);
  v *= 2;
  memcpy(ret, &v, 4);
}

void join(void **args, void *ret) {
  // buffer 0 holds the last argument
  snprintf(static_cast<char *>(ret), 256, "%s-%s", static_cast<char *>(args[1]),
           static_cast<char *>(args[0]));
}

TEST_F(VxCrun, UserDefinedFunctions) {
  vxgvars *g = vxThrdGet();
  udfInit(g);
  int32_t one_int[] = {51}, two_texts[] = {144, 144};
  EXPECT_EQ(udfAdd("MyFunc", twice, 51, one_int, 1, g), 0);
  // Names are unique without regard to case, so the second spelling is a duplicate and gives 13.
  EXPECT_EQ(udfAdd("MYFUNC", twice, 51, one_int, 1, g), 13);
  EXPECT_EQ(udfAdd("Join", join, 146, two_texts, 2, g), 0);
  // A result type that isn't supported is refused with 4 when the function is added, not when it
  // is first called.
  EXPECT_EQ(udfAdd("Bad", twice, 259, one_int, 1, g), 4);
  EXPECT_NE(udfFind("myfunc", g), nullptr);
  EXPECT_EQ(udfFind("other", g), nullptr);
  // only record expressions see them
  int32_t code;
  EXPECT_EQ(compile("MyFunc(Qty)", &code), nullptr);
  // The compiler looks at registered functions only while this flag is set, so it must be on
  // before run() compiles. Then MyFunc(Qty) + 1 is 7 * 2 + 1 = 15.
  g->sisexpreval = 1;
  EXPECT_EQ(run("MyFunc(Qty) + 1"), "i:15");
  EXPECT_EQ(run("Join(Name, Status)"), "t:abc-X");
  // The number of arguments is checked against the registration while compiling, so the mismatch
  // never reaches twice().
  EXPECT_EQ(compile("MyFunc(Qty, Qty)", &code), nullptr);
  EXPECT_EQ(code, 1);
  g->sisexpreval = 0;
  // A second start drops the functions of the first (freed: the leak
  // checker sees), and knows only its own.
  udfInit(g);
  EXPECT_EQ(udfFind("myfunc", g), nullptr);
  EXPECT_EQ(udfAdd("MyFunc", twice, 51, one_int, 1, g), 0);
  udfTerm(g);
  EXPECT_EQ(g->sudflist, nullptr);
}

}  // namespace
