// C$ZIP and C$UNZIP run by assembled programs on real files and archives
// in a temporary directory; archives are read back with unzip(1), a reader
// independent of ours.
#include "runtime/zip/zipfront.h"

#include <gtest/gtest.h>

#include <minizip/zip.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>

#include "runtime/lib/libprogtest.h"

namespace {

using libprog::Outcome;
using libprog::Program;
using cobexec::testing::read_file;
using libprog::run_in;
using cobexec::testing::TempDir;

// A failed ASSERT_NE leaves only this helper, so the calling test goes on after the failure has
// been recorded.
void write(const std::string &path, const std::string &text) {
  FILE *f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
}

bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// Returns just the command's standard output. The exit status is dropped and a failed popen gives
// an empty string, so the tests judge a command by its text alone.
std::string shell(const std::string &command) {
  std::string out;
  FILE *p = popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[512];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

// The entry names of an archive, sorted, as unzip lists them.
std::vector<std::string> entries(const std::string &archive) {
  std::vector<std::string> names;
  const std::string out = shell("unzip -Z1 '" + archive + "' 2>/dev/null");
  size_t at = 0;
  for (size_t nl; (nl = out.find('\n', at)) != std::string::npos; at = nl + 1) names.push_back(out.substr(at, nl - at));
  // The scan that fills an archive takes names in readdir order, which is not fixed. Sorting lets
  // the tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

// rep/a.txt and rep/sub/b.txt under root.
void make_tree(const std::string &root) {
  mkdir((root + "/rep").c_str(), 0755);
  mkdir((root + "/rep/sub").c_str(), 0755);
  write(root + "/rep/a.txt", "alpha\n");
  // 50,000 bytes take more than one block: at 16,384 bytes a read, three full blocks and a last
  // one of 848.
  write(root + "/rep/sub/b.txt", std::string(50000, 'b'));
}

// RETURN-CODE after each CALL of the program.
std::vector<long> results(const Outcome &o) {
  std::vector<long> r;
  for (const auto &s : o.snaps) r.push_back(s.rc);
  return r;
}

// Adds one CALL and one snapshot to p, so results() holds one number per zip_call, in call order.
// Nothing runs until p is passed to run_in, and files made between the two are there when the
// program starts.
void zip_call(Program &p, const char *routine, int mode, const std::string &archive, const std::string &path,
              const char *password = nullptr) {
  std::vector<std::string> args = {p.number(mode), p.text(archive), p.text(path)};
  // Without a password the routine is called with three arguments, not with an empty fourth.
  if (password) args.push_back(p.text(password));
  p.call(routine, args);
  p.snap();
}

TEST(ZipRoutines, ArchivesNameEntriesFromTheBaseDirectory) {
  TempDir dir;
  const std::string root = dir.path();
  make_tree(root);
  write(root + "/x.txt", "x");
  // One line ends in CR LF, one is a directory marked by "dir:", and the last names a file that
  // does not exist. The call must still return 0 and archive the other sources.
  write(root + "/list.txt", "dir:" + root + "/rep\r\n" + root + "/x.txt\n" + root + "/missing.txt\n");
  Program p;
  zip_call(p, "C$ZIP", 1, root + "/tree.zip", root + "/rep");
  // A trailing slash is trimmed before the base directory is worked out, so this archive must list
  // the same names as tree.zip.
  zip_call(p, "C$ZIP", 1, root + "/slash.zip", root + "/rep/");
  zip_call(p, "C$ZIP", 1, root + "/file.zip", root + "/x.txt");
  zip_call(p, "C$ZIP", 2, root + "/list.zip", root + "/list.txt");
  const Outcome o = run_in(p, root);
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(results(o), (std::vector<long>{0, 0, 0, 0}));
  const std::vector<std::string> tree = {"rep/a.txt", "rep/sub/b.txt"};
  EXPECT_EQ(entries(root + "/tree.zip"), tree);
  EXPECT_EQ(entries(root + "/slash.zip"), tree);
  EXPECT_EQ(entries(root + "/file.zip"), std::vector<std::string>{"x.txt"});
  EXPECT_EQ(entries(root + "/list.zip"), (std::vector<std::string>{"rep/a.txt", "rep/sub/b.txt", "x.txt"}));
  EXPECT_EQ(shell("unzip -p '" + root + "/tree.zip' rep/sub/b.txt"), std::string(50000, 'b'));
  // Deflated: 50,000 equal bytes take far less room.
  struct stat st;
  ASSERT_EQ(stat((root + "/tree.zip").c_str(), &st), 0);
  EXPECT_LT(st.st_size, 5000);
}

TEST(ZipRoutines, BadModesAndMissingSources) {
  TempDir dir;
  const std::string root = dir.path();
  make_tree(root);
  Program p;
  zip_call(p, "C$ZIP", 3, root + "/m3.zip", root + "/rep");
  zip_call(p, "C$ZIP", 0, root + "/m0.zip", root + "/rep");
  zip_call(p, "C$ZIP", 1, root + "/none.zip", root + "/nothing");
  zip_call(p, "C$ZIP", 2, root + "/nolist.zip", root + "/nolist.txt");
  zip_call(p, "C$UNZIP", 3, root + "/m3.zip", root + "/out");
  zip_call(p, "C$UNZIP", 1, root + "/nothing.zip", root + "/out");
  zip_call(p, "C$ZIP", 1, root + "/no/such/dir/a.zip", root + "/rep");
  const Outcome o = run_in(p, root);
  ASSERT_EQ(o.code, 0) << o.err;
  // A bad mode gives -201 and a missing source or list file -202. The two -1 results are an
  // archive that cannot be opened for reading and one that cannot be created because its directory
  // does not exist.
  EXPECT_EQ(results(o), (std::vector<long>{-201, -201, -202, -202, -201, -1, -1}));
  // The refused calls must leave nothing behind. Even /out is absent, because the archive is
  // opened before the target directory is made.
  for (const char *f : {"/m3.zip", "/m0.zip", "/none.zip", "/nolist.zip", "/out"}) EXPECT_FALSE(exists(root + f)) << f;
}

TEST(ZipRoutines, ExtractionWithAndWithoutDirectories) {
  TempDir dir;
  const std::string root = dir.path();
  make_tree(root);
  // A date the entries carry over (a whole even second: zip dates count two).
  struct utimbuf when = {1577934246, 1577934246};
  utime((root + "/rep/a.txt").c_str(), &when);
  Program p;
  zip_call(p, "C$ZIP", 1, root + "/tree.zip", root + "/rep");
  zip_call(p, "C$UNZIP", 1, root + "/tree.zip", root + "/full");
  zip_call(p, "C$UNZIP", 2, root + "/tree.zip", root + "/flat");
  // A target of nothing but spaces is refused with -302, the same result as the next call, whose
  // target lacks a parent directory. Only the last component of a target is ever created.
  zip_call(p, "C$UNZIP", 1, root + "/tree.zip", "     ");
  zip_call(p, "C$UNZIP", 1, root + "/tree.zip", root + "/no/parent");
  // Clears the umask so that the mode passed to mkdir arrives unchanged. Under a umask of 022 the
  // 0775 directories checked below would come out as 0755.
  const Outcome o = run_in(p, root, [](ProgramRecord *) { umask(0); });
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(results(o), (std::vector<long>{0, 0, 0, -302, -302}));
  EXPECT_EQ(read_file(root + "/full/rep/a.txt"), "alpha\n");
  EXPECT_EQ(read_file(root + "/full/rep/sub/b.txt"), std::string(50000, 'b'));
  EXPECT_EQ(read_file(root + "/flat/a.txt"), "alpha\n");
  EXPECT_EQ(read_file(root + "/flat/b.txt"), std::string(50000, 'b'));
  // Mode 2 drops the directory part of the names, so both files land directly in /flat and no rep
  // directory appears.
  EXPECT_FALSE(exists(root + "/flat/rep"));
  struct stat st;
  ASSERT_EQ(stat((root + "/full").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0775u);
  ASSERT_EQ(stat((root + "/full/rep/sub").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0775u);
  ASSERT_EQ(stat((root + "/full/rep/a.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, when.modtime);
}

TEST(ZipRoutines, PasswordsEncryptTheEntries) {
  TempDir dir;
  const std::string root = dir.path();
  make_tree(root);
  Program p;
  zip_call(p, "C$ZIP", 1, root + "/secret.zip", root + "/rep/a.txt", "s3cret");
  zip_call(p, "C$UNZIP", 1, root + "/secret.zip", root + "/good", "s3cret");
  const Outcome o = run_in(p, root);
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(results(o), (std::vector<long>{0, 0}));
  EXPECT_EQ(read_file(root + "/good/a.txt"), "alpha\n");
  // Reading the entry with unzip shows that the encryption follows the common zip format and does
  // not merely round-trip through our own code.
  EXPECT_EQ(shell("unzip -P s3cret -p '" + root + "/secret.zip' a.txt"), "alpha\n");
  EXPECT_NE(shell("unzip -P wrong -p '" + root + "/secret.zip' a.txt 2>/dev/null"), "alpha\n");
  EXPECT_EQ(read_file(root + "/secret.zip").find("alpha"), std::string::npos);
}

// An archive whose entries are written as they are given.
void raw_archive(const std::string &path, const std::vector<std::string> &names) {
  zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  ASSERT_NE(zf, nullptr);
  for (const std::string &n : names) {
    zip_fileinfo info = {};
    ASSERT_EQ(zipOpenNewFileInZip64(zf, n.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0), ZIP_OK);
    // Each entry's content is its own name as given, so a test can tell from an extracted file
    // which entry it came from.
    ASSERT_EQ(zipWriteInFileInZip(zf, n.data(), static_cast<unsigned>(n.size())), ZIP_OK);
    zipCloseFileInZip(zf);
  }
  zipClose(zf, nullptr);
}

// Names that would leave the target refuse the whole archive before
// anything is written; the working directory is the same after every
// extraction, so relative paths keep meaning the same files.
TEST(ZipRoutines, EntriesNeverLeaveTheTargetDirectory) {
  TempDir dir;
  const std::string root = dir.path();
  // The first two archives start with a harmless ok.txt, which would be written if names were
  // checked only as their turn came. The others cover an absolute name, backslashes as separators
  // and a name that is just "..".
  const std::vector<std::vector<std::string>> kBad = {
      {"ok.txt", "../x"}, {"ok.txt", "a/../../x"}, {"/tmp/abs"}, {"sub\\..\\..\\x"}, {".."},
  };
  Program p;
  for (size_t i = 0; i < kBad.size(); ++i) {
    raw_archive(root + "/bad" + std::to_string(i) + ".zip", kBad[i]);
    // Both modes must refuse. Mode 2 would reduce "../x" to "x", yet the check looks at the full
    // name first.
    for (int mode : {1, 2}) zip_call(p, "C$UNZIP", mode, "bad" + std::to_string(i) + ".zip", "t/in");
  }
  raw_archive(root + "/good.zip", {"d\\e.txt", "./f.txt", "g/"});
  // The path is 303 characters long (2 + 150 + 1 + 150), more than the 256 kept of an entry name,
  // so it shows that this limit does not apply to output paths.
  const std::string deep = "t/" + std::string(150, 'p') + "/" + std::string(150, 'q');
  zip_call(p, "C$UNZIP", 1, "good.zip", deep);
  zip_call(p, "C$UNZIP", 1, "good.zip", "out");
  // Only the last component of a target is created by the extraction, so the parents of t/in and
  // of the deep path must exist before the program runs.
  mkdir((root + "/t").c_str(), 0755);
  mkdir((root + "/t/" + std::string(150, 'p')).c_str(), 0755);
  // The archive and target names in the calls are relative, so the program has to start in root
  // for them to be found.
  const Outcome o = run_in(p, root, [&](ProgramRecord *) { ASSERT_EQ(chdir(root.c_str()), 0); });
  ASSERT_EQ(o.code, 0) << o.err;
  // Five bad archives in two modes give ten results of -1, followed by the two good extractions.
  std::vector<long> want(kBad.size() * 2, -1);
  want.push_back(0);
  want.push_back(0);
  EXPECT_EQ(results(o), want);
  EXPECT_FALSE(exists(root + "/x"));
  // From the target t/in, both "../x" and "a/../../x" would lead to t/x.
  EXPECT_FALSE(exists(root + "/t/x"));
  EXPECT_FALSE(exists(root + "/t/in/ok.txt"));
  EXPECT_EQ(read_file(root + "/" + deep + "/d/e.txt"), "d\\e.txt");
  EXPECT_EQ(read_file(root + "/out/d/e.txt"), "d\\e.txt");
  EXPECT_EQ(read_file(root + "/out/f.txt"), "./f.txt");
  struct stat st;
  // The entry "g/" has no file behind it. Its trailing slash alone makes it a directory.
  EXPECT_EQ(stat((root + "/out/g").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// The front end on its own: the table limit and the names it records.
TEST(ZipFrontEnd, SourceTables) {
  TempDir dir;
  const std::string root = dir.path();
  make_tree(root);
  char *files[3], *names[3];
  // A table of three holds two sources, because the last place is kept for the null that ends it.
  // With a capacity of 2 further down, the second file already gives -203.
  EXPECT_EQ(zip_prepare_source_files(1, (root + "/rep").c_str(), files, names, 3), 2);
  std::vector<std::pair<std::string, std::string>> got = {{files[0], names[0]}, {files[1], names[1]}};
  std::sort(got.begin(), got.end());
  // The recorded name is the file's directory with the parent of the scanned directory cut off:
  // root/rep/sub becomes /rep/sub. The file's base name is added later, when the archive is
  // written.
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{{root + "/rep/a.txt", "/rep"},
                                                                   {root + "/rep/sub/b.txt", "/rep/sub"}}));
  EXPECT_EQ(files[2], nullptr);
  zip_clean_sources(files, names, 3);
  EXPECT_EQ(files[0], nullptr);
  EXPECT_EQ(zip_prepare_source_files(1, (root + "/rep").c_str(), files, names, 2), -203);
  // A full table still owns the sources added before it filled up, so it must be cleaned after the
  // error as well.
  zip_clean_sources(files, names, 2);
  EXPECT_EQ(zip_prepare_source_files(7, (root + "/rep").c_str(), files, names, 2), 0);
  // A link back up the tree is not followed.
  ASSERT_EQ(symlink("..", (root + "/rep/sub/up").c_str()), 0);
  // Following the link would list the tree again and overflow the table with -203, so a result of
  // 2 shows it was passed over.
  EXPECT_EQ(zip_prepare_source_files(1, (root + "/rep").c_str(), files, names, 3), 2);
  zip_clean_sources(files, names, 3);
}

TEST(ZipFrontEnd, AWrongPasswordThatPassesTheCheckByteIsStillRefused) {
  // The check byte lets about one wrong password in 256 through to the
  // data: among 4,096 candidates some do, and every one must be refused
  // with nothing left behind, for a stored and for a deflated entry.
  TempDir dir;
  const std::string root = dir.path();
  write(root + "/p.txt", "secret text " + std::string(300, 'q'));
  char file[64];
  // zip_compress takes arrays of writable char pointers, hence the copy of the path into a local
  // buffer.
  snprintf(file, sizeof file, "%s", (root + "/p.txt").c_str());
  char *files[] = {file, nullptr};
  char empty[] = "";
  char *names[] = {empty, nullptr};
  // Level 0 stores and level 6 deflates. Wrong data is caught by the CRC alone in the first case,
  // and by inflate or the CRC in the second.
  for (int level : {0, 6}) {
    SCOPED_TRACE(level);
    const std::string archive = root + "/p" + std::to_string(level) + ".zip";
    ASSERT_EQ(zip_compress(files, 1, names, 1, archive.c_str(), level, "pw", 1), 0);
    const std::string out = root + "/w" + std::to_string(level);
    // At one in 256, about 16 of the 4,096 candidates should get past the check byte at each
    // level.
    for (int i = 0; i < 4096; ++i) {
      const std::string wrong = "wrong" + std::to_string(i);
      ASSERT_EQ(zip_uncompress(archive.c_str(), wrong.c_str(), out.c_str(), 0), -1) << wrong;
      ASSERT_FALSE(exists(out + "/p.txt")) << wrong;
    }
  }
}

TEST(ZipFrontEnd, StoredEntriesWithAPasswordAreEnciphered) {
  TempDir dir;
  const std::string root = dir.path();
  // The text is longer than one 16,384-byte block, so the cipher has to carry its state from one
  // block to the next.
  const std::string text = "plain words that must not show " + std::string(20000, 'z');
  write(root + "/p.txt", text);
  char file[64];
  snprintf(file, sizeof file, "%s", (root + "/p.txt").c_str());
  char *files[] = {file, nullptr};
  char empty[] = "";
  char *names[] = {empty, nullptr};
  const std::string archive = root + "/p.zip";
  ASSERT_EQ(zip_compress(files, 1, names, 1, archive.c_str(), 0, "pw", 1), 0);
  EXPECT_EQ(read_file(archive).find("plain words"), std::string::npos);
  EXPECT_EQ(shell("unzip -P pw -p '" + archive + "' p.txt"), text);
  EXPECT_EQ(zip_uncompress(archive.c_str(), "wrong", (root + "/w").c_str(), 0), -1);
  EXPECT_FALSE(exists(root + "/w/p.txt"));
  // Without a password the entry is refused before its output file is opened, so nothing appears
  // in /n.
  EXPECT_EQ(zip_uncompress(archive.c_str(), nullptr, (root + "/n").c_str(), 0), -1);
  EXPECT_FALSE(exists(root + "/n/p.txt"));
  EXPECT_EQ(zip_uncompress(archive.c_str(), "pw", (root + "/r").c_str(), 0), 0);
  EXPECT_EQ(read_file(root + "/r/p.txt"), text);
  // A password given for entries that have none does not stand in the way.
  ASSERT_EQ(zip_compress(files, 1, names, 1, archive.c_str(), -1, nullptr, 1), 0);
  EXPECT_EQ(zip_uncompress(archive.c_str(), "pw", (root + "/q").c_str(), 0), 0);
  EXPECT_EQ(read_file(root + "/q/p.txt"), text);
}

TEST(ZipFrontEnd, LargeFilesAreThoseOf4GBOrMore) {
  TempDir dir;
  const std::string path = dir.path() + "/sparse";
  write(path, "");
  // truncate makes a sparse file, so the sizes on both sides of the limit cost almost no disk
  // space. 4,294,967,294 bytes is still small and 4,294,967,295 is the first size that counts as
  // large.
  ASSERT_EQ(truncate(path.c_str(), 0xfffffffeLL), 0);
  EXPECT_EQ(isLargeFile(path.c_str()), 0);
  ASSERT_EQ(truncate(path.c_str(), 0xffffffffLL), 0);
  EXPECT_EQ(isLargeFile(path.c_str()), 1);
  EXPECT_EQ(isLargeFile((dir.path() + "/none").c_str()), 0);
}

}  // namespace
