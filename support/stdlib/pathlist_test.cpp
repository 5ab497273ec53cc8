// Tests of the search-path lists and of "$" expansion.
#include "kelmo/pathlist.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "kelmo/alloc.h"
#include "support/stdlib/internal/envexpand.h"

namespace {

// Every element a search for name yields from list.
std::vector<std::string> elements(const char *list, const char *name = nullptr) {
  std::vector<std::string> out;
  char element[A_PATH_ELEMENT_SIZE];
  const char *cursor = nullptr;
  for (int first = 1; Aget_path_element(element, name, list, first, &cursor); first = 0) {
    out.emplace_back(element);
    if (out.size() > 50) break;  // a runaway walk fails the comparison below
  }
  return out;
}

using Elems = std::vector<std::string>;

TEST(PathList, Elements) {
  struct Case { const char *list; Elems want; };
  const Case kCases[] = {
      {"/a \"/b c\":/d", {"/a", "/b c", "/d"}},
      {"@host:/usr/lib", {"@host:/usr/lib"}},
      {"@host:c:/data /x", {"@host:c:/data", "/x"}},
      {"*srv:/p:/q", {"*srv:/p", "/q"}},
      {". /lib", {"", "/lib"}},
      {"  /a\t/b  ", {"/a", "/b"}},
      {"'/x y':'/z'", {"/x y", "/z"}},
      {"/a::/b", {"/a", "", "/b"}},
      {"\"/open quote", {"\"/open", "quote"}},  // unbalanced quote: taken literally
      {"@nocolon", {"@nocolon"}},
      {"@gw:@host:/dir", {"@gw:@host:/dir"}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.list);
    EXPECT_EQ(elements(c.list), c.want);
  }
}

TEST(PathList, LongElementIsCut) {
  std::string longe(300, 'x');
  std::string list = "/" + longe + " /next";
  Elems got = elements(list.c_str());
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].size(), 255u);
  EXPECT_EQ(got[1], "/next");
}

TEST(PathList, EmptyListStillTriesTheNameOnce) {
  EXPECT_EQ(elements(""), Elems({""}));
  EXPECT_EQ(elements(nullptr), Elems({""}));
}

TEST(PathList, AbsoluteNamesFollowApplyCodePath) {
  unsetenv("APPLY_CODE_PATH");
  EXPECT_EQ(elements("/a /b", "/abs/prog"), Elems({""}));
  EXPECT_EQ(elements("/a /b", "prog"), Elems({"/a", "/b"}));
  setenv("APPLY_CODE_PATH", "on", 1);
  EXPECT_EQ(elements("/a /b", "/abs/prog"), Elems({"/a", "/b"}));
  EXPECT_EQ(elements("/a /b", "*star"), Elems({""}));  // never uses the list
}

TEST(PathList, UsePath) {
  unsetenv("APPLY_CODE_PATH");
  EXPECT_EQ(use_path(nullptr), 1);
  EXPECT_EQ(use_path("rel/x"), 1);
  EXPECT_EQ(use_path("*x"), 0);
  EXPECT_EQ(use_path("/x"), 0);
  setenv("APPLY_CODE_PATH", "1", 1);
  EXPECT_EQ(use_path("/x"), 1);
}

TEST(FilePathList, JoinsWithTheNameUnderApplyFilePath) {
  setenv("APPLY_CODE_PATH", "on", 1);
  unsetenv("APPLY_FILE_PATH");
  char path[512];
  const char *cursor = nullptr;
  // A file search asks APPLY_FILE_PATH (off), not APPLY_CODE_PATH.
  EXPECT_EQ(Aget_file_path_element(path, sizeof path, "/abs/f", "/a /b", 1, &cursor), 1);
  EXPECT_STREQ(path, "/abs/f");
  EXPECT_EQ(Aget_file_path_element(path, sizeof path, "/abs/f", "/a /b", 0, &cursor), 0);
  std::vector<std::string> got;
  for (int first = 1; Aget_file_path_element(path, sizeof path, "data.dat", ". /a /b/", first, &cursor);
       first = 0)
    got.emplace_back(path);
  EXPECT_EQ(got, Elems({"data.dat", "/a/data.dat", "/b/data.dat"}));
  char small[8];
  EXPECT_EQ(Aget_file_path_element(small, sizeof small, "data.dat", "/a", 1, &cursor), 1);
  EXPECT_STREQ(small, "");  // the join does not fit
}

TEST(FilePathList, ExpandsDollarReferences) {
  setenv("EXPAND_ENV_VARS", "on", 1);
  unsetenv("FILE_ALIAS_PREFIX");
  setenv("HOME", "/home/u", 1);
  unsetenv("KELMO_UNSET_VAR");
  char path[512];
  const char *cursor = nullptr;
  Aget_file_path_element(path, sizeof path, "$HOME/data", "", 1, &cursor);
  EXPECT_STREQ(path, "/home/u/data");
  Aget_file_path_element(path, sizeof path, "$KELMO_UNSET_VAR/data", "", 1, &cursor);
  EXPECT_STREQ(path, "/data");
  setenv("EXPAND_ENV_VARS", "off", 1);
  Aget_file_path_element(path, sizeof path, "$HOME/data", "", 1, &cursor);
  EXPECT_STREQ(path, "$HOME/data");
}

TEST(EnvExpand, AliasPrefixesAndNesting) {
  setenv("FILE_ALIAS_PREFIX", "ALIAS_ .", 1);
  setenv("ALIAS_dir", "/aliased", 1);
  setenv("dir", "/plain", 1);
  setenv("other", "/o", 1);
  setenv("NEST", "$other\\x", 1);
  struct Case { const char *name, *want; };
  const Case kCases[] = {
      {"$dir/f", "/aliased/f"},   // the first prefix that gives a value wins
      {"$other/f", "/o/f"},       // found through the empty element
      {"$NEST/f", "/o\\x/f"},     // a value may hold references
      {"a$dir", "a/aliased"},
      {"plain", "plain"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    char *got = kelmo::expand_env_refs(c.name);
    ASSERT_NE(got, nullptr);
    EXPECT_STREQ(got, c.want);
    Afree(got, __FILE__, __LINE__, nullptr);
  }
}

TEST(EnvExpand, SelfReferenceTerminates) {
  unsetenv("FILE_ALIAS_PREFIX");
  setenv("LOOP", "$LOOP/x", 1);
  setenv("PING", "$PONG", 1);
  setenv("PONG", "$PING", 1);
  for (const char *name : {"$LOOP", "$PING/f"}) {
    SCOPED_TRACE(name);
    char *got = kelmo::expand_env_refs(name);
    ASSERT_NE(got, nullptr);
    EXPECT_NE(std::string(got).find('$'), std::string::npos);  // left unexpanded past the bound
    EXPECT_LT(std::string(got).size(), 300u);
    Afree(got, __FILE__, __LINE__, nullptr);
  }
}

TEST(EnvExpand, ValueIsCutAt256) {
  unsetenv("FILE_ALIAS_PREFIX");
  setenv("BIG", std::string(400, 'v').c_str(), 1);
  char *got = kelmo::expand_env_refs("$BIG/f");
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(std::string(got), std::string(256, 'v') + "/f");
  Afree(got, __FILE__, __LINE__, nullptr);
}

}  // namespace
