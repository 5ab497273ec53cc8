// The host-variable tree and its expansion into argument texts, and the
// cursor table.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "preproc/internal/esql.h"
#include "preproc/internal/symbol.h"

namespace {

struct Entry {
  const char *level, *name;
  int kind; // picture kind as the descriptor gives it: 1 integer, 2 decimals, 3 alphanumeric
  const char *occurs = nullptr;
  bool redefines = false;
};

void declare(const std::vector<Entry> &entries) {
  symbol_reset();
  for (const Entry &e : entries) {
    set_item_level(e.level);
    set_item_name(e.name);
    if (e.kind) set_item_picture_kind(e.kind);
    if (e.occurs) set_item_occurs(e.occurs);
    if (e.redefines) set_item_redefines();
  }
}

std::vector<std::string> expand(const char *name, const char *indicator = nullptr) {
  std::vector<std::string> r;
  Expansion *e = begin_expansion(name, indicator);
  for (const char *t; (t = next_expansion(e));) r.push_back(t);
  end_expansion(e);
  return r;
}

using V = std::vector<std::string>;

class Symbols : public ::testing::Test {
protected:
  void SetUp() override {
    yyerr = std::tmpfile();
    use_group_varchar = 0;
  }
  void TearDown() override {
    symbol_reset();
    std::fclose(yyerr);
    yyerr = nullptr;
    use_group_varchar = 0;
  }
};

TEST_F(Symbols, TreeFollowsTheLevels) {
  declare({{"01", "REC", 0}, {"05", "A", 3}, {"05", "B", 1}, {"77", "SOLO", 3}, {"01", "NEXT-REC", 0},
           {"10", "C", 2}});
  DataItem *rec = find_host_variable(&sym_root, "REC");
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->kind, ITEM_GROUP);
  EXPECT_STREQ(rec->first_child->name, "A");
  EXPECT_EQ(rec->first_child->kind, ITEM_ALPHA);
  EXPECT_EQ(rec->first_child->next_sibling->kind, ITEM_INTEGER);
  DataItem *solo = find_host_variable(&sym_root, "solo");
  ASSERT_NE(solo, nullptr);
  EXPECT_EQ(solo->level, 1);
  EXPECT_EQ(solo->parent, &sym_root);
  EXPECT_EQ(find_host_variable(&sym_root, "C")->kind, ITEM_DECIMAL);
  EXPECT_EQ(find_host_variable(&sym_root, "NOSUCH"), nullptr);
}

TEST_F(Symbols, QualifiedReferencesBecomePaths) {
  char path[256];
  ASSERT_TRUE(qualified_to_path(path, sizeof path, "X OF Y OF Z"));
  EXPECT_STREQ(path, "Z.Y.X");
  ASSERT_TRUE(qualified_to_path(path, sizeof path, "PLAIN"));
  EXPECT_STREQ(path, "PLAIN");
  std::string long_ref(300, 'A');
  EXPECT_FALSE(qualified_to_path(path, sizeof path, long_ref.c_str()));
  // A OF B finds the A under B, not the one declared first.
  declare({{"01", "OTHER", 0}, {"05", "A", 3}, {"01", "B", 0}, {"05", "A", 1}});
  EXPECT_EQ(find_host_variable(&sym_root, "A OF B")->parent, find_host_variable(&sym_root, "B"));
  EXPECT_EQ(find_host_variable(&sym_root, "A")->parent, find_host_variable(&sym_root, "OTHER"));
}

TEST_F(Symbols, ExpansionGivesOneTextPerElementaryItem) {
  struct Case {
    const char *name;
    std::vector<Entry> entries;
    const char *ref, *indicator;
    int group_varchar;
    V want;
  } const kCases[] = {
      {"group", {{"01", "REC", 0}, {"05", "A", 3}, {"05", "B", 1}}, "REC", nullptr, 0,
       {"A OF REC ", "B OF REC "}},
      {"occurs", {{"01", "R", 0}, {"05", "T", 3, "3"}}, "R", nullptr, 0,
       {"T OF R(1) ", "T OF R(2) ", "T OF R(3) "}},
      {"redefines skipped", {{"01", "R", 0}, {"05", "A", 3}, {"05", "B", 3, nullptr, true}, {"05", "C", 3}},
       "R", nullptr, 0, {"A OF R ", "C OF R "}},
      {"varchar 49", {{"01", "V", 0}, {"49", "L", 1}, {"49", "D", 3}}, "V", nullptr, 0, {"V "}},
      {"varchar 05", {{"01", "V", 0}, {"05", "L", 1}, {"05", "D", 3}}, "V", nullptr, 0,
       {"L OF V ", "D OF V "}},
      {"varchar -Pv", {{"01", "V", 0}, {"05", "L", 1}, {"05", "D", 3}}, "V", nullptr, 1, {"V "}},
      {"elementary in a group", {{"01", "G", 0}, {"05", "E", 3}}, "E", nullptr, 0, {"E OF G "}},
      {"indicator table",
       {{"01", "X", 0}, {"05", "F1", 3}, {"05", "F2", 3}, {"05", "F3", 3}, {"01", "IND", 0},
        {"05", "I", 1, "2"}},
       "X", "I", 0, {"F1 OF X I OF IND(1) ", "F2 OF X I OF IND(2) ", "F3 OF X "}},
      {"elementary with indicator", {{"01", "X", 3}, {"01", "XI", 1}}, "X", "XI", 0, {"X XI "}},
      {"three levels bound whole",
       {{"01", "TOP", 0}, {"05", "A", 3}, {"05", "MID", 0}, {"10", "B", 3}, {"10", "LOW", 0},
        {"15", "C", 3}, {"10", "D", 3}, {"05", "E", 3}},
       "TOP", nullptr, 0, {"A OF TOP ", "B OF TOP ", "C OF TOP ", "D OF TOP ", "E OF TOP "}},
      {"subscripts after the qualifiers",
       {{"01", "TOP", 0}, {"05", "R", 0}, {"10", "T", 3, "2"}}, "R", nullptr, 0,
       {"T OF R OF TOP(1) ", "T OF R OF TOP(2) "}},
      {"undeclared", {{"01", "X", 3}}, "Y", nullptr, 0, {}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    declare(c.entries);
    use_group_varchar = c.group_varchar;
    EXPECT_EQ(expand(c.ref, c.indicator), c.want);
    EXPECT_EQ(count_elementary_items(c.ref), static_cast<int>(c.want.size()));
  }
}

TEST_F(Symbols, LevelZeroAndLongNamesBindNothing) {
  esql_return_code = 0;
  declare({{"00", "Z", 3}, {"01", "OK", 3}});
  EXPECT_EQ(find_host_variable(&sym_root, "Z"), nullptr);
  EXPECT_EQ(expand("OK"), V{"OK "});
  EXPECT_EQ(esql_return_code, 2);
  // An argument text over 1023 characters is refused, not cut.
  std::vector<std::string> names;
  std::vector<Entry> chain;
  const char *levels[] = {"01", "02", "03", "04", "05", "06", "07", "08", "09", "10", "11"};
  for (int i = 0; i < 11; ++i) names.push_back(std::string(100, static_cast<char>('A' + i)));
  for (int i = 0; i < 11; ++i) chain.push_back({levels[i], names[static_cast<std::size_t>(i)].c_str(), i == 10 ? 3 : 0});
  declare(chain);
  EXPECT_EQ(expand(names[10].c_str()), V{});
}

TEST_F(Symbols, CursorTable) {
  symbol_reset();
  EXPECT_EQ(cursor_text("C1"), nullptr);
  EXPECT_EQ(cursor_param_count("C1"), -1);
  add_cursor("C1", "SELECT A FROM T WHERE B = ?", "SQLCSTMDFC1");
  set_cursor_param_count("c1", 2);
  set_cursor_param("C1", 0, "B", 0, 1);
  set_cursor_param_indicator("C1", 0, "BI");
  set_cursor_param("C1", 1, "R", 1, 0);
  set_cursor_param_indicator("C1", 1, nullptr);
  EXPECT_STREQ(cursor_statement_name("c1"), "SQLCSTMDFC1");
  EXPECT_EQ(cursor_param_count("C1"), 2);
  EXPECT_STREQ(cursor_param_name("C1", 0), "B");
  EXPECT_STREQ(cursor_param_indicator("C1", 0), "BI");
  EXPECT_EQ(cursor_param_indicator("C1", 1), nullptr);
  EXPECT_EQ(cursor_param_is_output("C1", 0), 1);
  EXPECT_EQ(cursor_param_is_return("C1", 1), 1);
  EXPECT_EQ(cursor_param_name("C1", 5), nullptr);
  // More than the first 100 entries; a second C1 is reported and the
  // first one is still found.
  for (int i = 0; i < 250; ++i) {
    std::string name = "K";
    name += std::to_string(i);
    add_cursor(name.c_str(), "#", "S");
  }
  EXPECT_STREQ(cursor_text("K249"), "#");
  esql_return_code = 0;
  add_cursor("c1", "#", "OTHER");
  EXPECT_EQ(esql_return_code, 2);
  EXPECT_STREQ(cursor_statement_name("C1"), "SQLCSTMDFC1");
  symbol_reset();
  EXPECT_EQ(cursor_text("C1"), nullptr);
}

} // namespace
