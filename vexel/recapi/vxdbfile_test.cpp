// Engine file names: the splitters on one table of names, joining, the
// path prefix, and the path separator asked of the server once.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/peers/vexelsrv/standin_testlib.h"
#include "vexel/recapi/vxdbhndl.h"
#include "vexel/vxatrd.h"
#include "vexel/vxdbsess.h"

namespace {

// Each name split four ways with separator '/': directory part, name part
// (no extension asked), extension, mirror name.
TEST(VxdbFileNames, SplitTheParts) {
  struct Case {
    const char *name, *dir, *base, *ext, *mirror;
  };
  const Case kCases[] = {
      {"dir/super.dat!member.idx|mirror.dat", "dir/super.dat!", "member", ".idx", "mirror"},
      {"file", "", "file", "", ""},
      {"a/b.c/d", "a/b.c", "d", "", ""},
      {"a.b/c", "a.b", "c", "", ""},
      {"x.dat", "", "x", ".dat", ""},
      {"x.dat|m/y.dat", "x.dat|m", "x", ".dat", "y"},
      {"/abs/t.dat", "/abs", "t", ".dat", ""},
      {"sup.dat!t", "sup.dat!", "t", ".dat!t", ""},
      {"a/b!c/d.e", "a/b!c", "d", ".e", ""},
      {"t.", "", "t", ".", ""},
      {".hidden", "", "", ".hidden", ""},
      {"a|b|c.d", "", "a|b", "", "c"},
      {"", "", "", "", ""},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    std::string text = c.name;
    char out[64];
    ASSERT_EQ(_vxdb_GetFilePath(text.data(), out, sizeof out, '/'), VXDBRET_OK);
    EXPECT_STREQ(out, c.dir);
    ASSERT_EQ(_vxdb_GetFileName(text.data(), out, sizeof out, '/'), VXDBRET_OK);
    EXPECT_STREQ(out, c.base);
    ASSERT_EQ(_vxdb_GetFileExt(text.data(), out, sizeof out, '/'), VXDBRET_OK);
    EXPECT_STREQ(out, c.ext);
    ASSERT_EQ(_vxdb_GetMirrorFileName(text.data(), out, sizeof out, '/'), VXDBRET_OK);
    EXPECT_STREQ(out, c.mirror);
    EXPECT_EQ(text, c.name);  // the caller's text is as it was
  }
}

TEST(VxdbFileNames, NamesWithAnExtensionAsked) {
  struct Case {
    const char *name, *ext, *base;
  };
  const Case kCases[] = {
      {"a/T.DAT", ".dat", "T"},      {"a/T.DAT", "", "T.DAT"},   {"a/T.DAT", nullptr, "T"},
      {"a/T.DAT", ".idx", "T.DAT"},  {".dat", ".dat", ".dat"},   {"x.dat|y.idx", ".dat", "x"},
      {"s.dat!m.dat", ".DAT", "m"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.name) + " " + (c.ext ? c.ext : "null"));
    std::string text = c.name;
    char out[32];
    ASSERT_EQ(_vxdb_GetFileNameXtd(text.data(), out, sizeof out, '/', c.ext), VXDBRET_OK);
    EXPECT_STREQ(out, c.base);
    EXPECT_EQ(text, c.name);
  }
}

TEST(VxdbFileNames, ArgumentsAndRoom) {
  char text[] = "dir/name.ext";
  char out[8];
  EXPECT_EQ(_vxdb_GetFilePath(nullptr, out, 8, '/'), VXDBRET_NULARG);
  EXPECT_EQ(_vxdb_GetFilePath(text, nullptr, 8, '/'), VXDBRET_NULARG);
  EXPECT_EQ(_vxdb_GetFileName(nullptr, out, 8, '/'), VXDBRET_NULARG);
  EXPECT_EQ(_vxdb_GetMirrorFileName(text, nullptr, 8, '/'), VXDBRET_NULARG);
  EXPECT_EQ(_vxdb_GetFileExt(nullptr, out, 8, '/'), VXDBRET_ARGNUL);
  EXPECT_EQ(_vxdb_GetFileExt(text, nullptr, 8, '/'), VXDBRET_ARGNUL);
  struct Case {
    int which;  // 0 path, 1 name, 2 extension
    int32_t size;
    VXDBRET r;
  };
  const Case kCases[] = {
      {0, 3, VXDBRET_ARGSMALL}, {0, 4, VXDBRET_OK},       {0, 0, VXDBRET_ARGSMALL},
      {1, 4, VXDBRET_ARGSMALL}, {1, 5, VXDBRET_OK},       {1, -1, VXDBRET_ARGSMALL},
      {2, 4, VXDBRET_ARGSMALL}, {2, 5, VXDBRET_OK},       {2, 0, VXDBRET_ARGSMALL},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::to_string(c.which) + " " + std::to_string(c.size));
    std::memset(out, '#', sizeof out);
    VXDBRET r = c.which == 0   ? _vxdb_GetFilePath(text, out, c.size, '/')
                : c.which == 1 ? _vxdb_GetFileName(text, out, c.size, '/')
                               : _vxdb_GetFileExt(text, out, c.size, '/');
    EXPECT_EQ(r, c.r);
    if (c.size > 0) {
      EXPECT_LE(std::strlen(out), static_cast<size_t>(c.size - 1));  // cleared, never past the room
    }
    EXPECT_STREQ(text, "dir/name.ext");
  }
}

TEST(VxdbFileNames, Joining) {
  struct Case {
    const char *path, *name, *joined;
  };
  const Case kCases[] = {
      {"data/", "t.dat", "data/t.dat"}, {"data", "t.dat", "data/t.dat"}, {"sup.dat!", "t", "sup.dat!t"},
      {"", "t", "t"},                   {nullptr, "t", "t"},             {"dir", nullptr, "dir"},
      {"data/  ", "t", "data/  t"},     {"data  ", "t", "data  /t"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.path ? c.path : "null") + "+" + (c.name ? c.name : "null"));
    char *j = _vxdb_MakeFilePath(c.path, c.name, '/');
    ASSERT_NE(j, nullptr);
    EXPECT_STREQ(j, c.joined);
    _vxdb_free(j);
  }
  // The joined name has room for 385 characters: a longer one is refused.
  std::string dir(380, 'd'), name4(4, 'n'), name5(5, 'n');
  char *fits = _vxdb_MakeFilePath(dir.c_str(), name4.c_str(), '/');
  ASSERT_NE(fits, nullptr);
  EXPECT_EQ(std::strlen(fits), 385u);
  _vxdb_free(fits);
  EXPECT_EQ(_vxdb_MakeFilePath(dir.c_str(), name5.c_str(), '/'), nullptr);

  char only[] = "name.dat.old";
  _vxdbFileNameOnly(only);
  EXPECT_STREQ(only, "name");
  _vxdbFileNameOnly(nullptr);
  EXPECT_EQ(_vxdbFileExist("dir", "t", ".dat", '/'), VXDBRET_OK);
  EXPECT_EQ(_vxdbFileExist(nullptr, nullptr, nullptr, '/'), VXDBRET_OK);
  char path[] = "x";
  EXPECT_EQ(_vxdb_FullPath(path, 2), VXDBRET_OK);
  EXPECT_STREQ(path, "x");
}

class VxdbPaths : public ::testing::Test {
 protected:
  void TearDown() override { vxThrdTerm(); }
};

TEST_F(VxdbPaths, PathPrefix) {
  VXHANDLE h = vxdbAllocSession(VXSESSION_VEXEL);
  ASSERT_NE(h, nullptr);
  auto *s = static_cast<pVXDBSESSION>(h);
  s->path_sep = '/';  // as if asked of the server already
  char out[VXDB_MAXPATH + 1];
  struct Case {
    const char *prefix, *in;
    VXDBRET r;
    const char *out;
  };
  const Case kCases[] = {
      {"/srv/data", "t.dat", VXDBRET_OK, "/srv/data/t.dat"},
      {"/srv/data/", "t.dat", VXDBRET_OK, "/srv/data/t.dat"},
      {"/srv/data", "/tmp/t.dat", VXDBRET_OK, "/tmp/t.dat"},
      {"/srv/data", "/srv/data/t.dat", VXDBRET_OK, "/srv/data/t.dat"},
      {"/srv/data", "c:/t.dat", VXDBRET_OK, "c:/t.dat"},
      {nullptr, "t.dat", VXDBRET_OK, "t.dat"},
      {"", "t.dat", VXDBRET_OK, "t.dat"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.prefix ? c.prefix : "null") + " " + c.in);
    ASSERT_EQ(vxdbSetPathPrefix(h, c.prefix), VXDBRET_OK);
    EXPECT_EQ(_vxdbFixPathPrefix(h, c.in, out), c.r);
    EXPECT_STREQ(out, c.out);
  }
  // A result longer than the room is refused, nothing written.
  std::string prefix(300, 'p'), in(85, 'i');
  ASSERT_EQ(vxdbSetPathPrefix(h, prefix.c_str()), VXDBRET_OK);
  std::strcpy(out, "untouched");
  EXPECT_EQ(_vxdbFixPathPrefix(h, in.c_str(), out), VXDBRET_TOOBIG);
  EXPECT_STREQ(out, "untouched");
  in.pop_back();
  EXPECT_EQ(_vxdbFixPathPrefix(h, in.c_str(), out), VXDBRET_OK);
  EXPECT_EQ(std::strlen(out), 385u);
  std::string huge(400, 'h');
  ASSERT_EQ(vxdbClearPathPrefix(h), VXDBRET_OK);
  EXPECT_EQ(_vxdbFixPathPrefix(h, huge.c_str(), out), VXDBRET_TOOBIG);
  EXPECT_EQ(_vxdbFixPathPrefix(h, nullptr, out), VXDBRET_NULARG);
  EXPECT_EQ(_vxdbFixPathPrefix(h, "t", nullptr), VXDBRET_NULARG);
  EXPECT_EQ(_vxdbFixPathPrefix(nullptr, "t", out), VXDBRET_NOTSESSION);
  EXPECT_EQ(vxdbFreeSession(h), VXDBRET_OK);
}

// The separator comes from the server's configuration entry 150, asked
// once and kept in the session.
TEST_F(VxdbPaths, SeparatorFromTheServer) {
  standin_test::StandIn srv({"--syscfg", "150=92"});
  VXHANDLE h = vxdbAllocSession(VXSESSION_VEXEL);
  ASSERT_NE(h, nullptr);
  auto *s = static_cast<pVXDBSESSION>(h);
  ASSERT_EQ(vxdbLogon(h, srv.name().c_str(), "alice", "secret"), VXDBRET_OK);
  EXPECT_EQ(s->path_sep, 0);
  size_t before = srv.trace().size();
  EXPECT_EQ(_vxdbGetPathSeparator(h), '\\');
  EXPECT_EQ(s->path_sep, '\\');
  size_t asked = srv.trace().size();
  EXPECT_GT(asked, before);
  EXPECT_EQ(_vxdbGetPathSeparator(h), '\\');
  EXPECT_EQ(srv.trace().size(), asked);  // kept: not asked again
  ASSERT_EQ(vxdbLogout(h), VXDBRET_OK);
  EXPECT_EQ(vxdbFreeSession(h), VXDBRET_OK);
}

}  // namespace
