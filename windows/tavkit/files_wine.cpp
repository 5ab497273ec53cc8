// Under wine: tavkit's files and directories, the copy core against other
// names of the same file, substituted drives and line-end conversion on
// Windows.
#include "windows/tavkit/include/tavkit/tavkit.h"
#include "windows/tavkit/internal/wine_check.h"

using wine_check::exists;
using wine_check::read_file;
using wine_check::section;
using wine_check::write_file;

namespace {

const char kWork[] = "C:\\tkwork";

void copy_core() {
  section("copy core");
  write_file("C:\\tkwork\\src.txt", "hello");
  CHECK_EQ(tk_CpFile("C:\\tkwork\\src.txt", "C:\\TKWORK\\SRC.TXT"), -2);
  CHECK_STR(read_file("C:\\tkwork\\src.txt"), "hello");
  // Other names of the same file: relative, and with "/" and "." parts.
  SetCurrentDirectoryA(kWork);
  CHECK_EQ(tk_CpFile("src.txt", "C:\\tkwork\\.\\src.txt"), -2);
  CHECK_EQ(tk_CatFile("C:/tkwork/src.txt", "src.txt"), -2);
  CHECK_STR(read_file("C:\\tkwork\\src.txt"), "hello");
  CHECK_EQ(tk_CpFile("C:\\tkwork\\missing.txt", "C:\\tkwork\\t1.txt"), -4);
  CHECK(!exists("C:\\tkwork\\t1.txt"));
  CHECK_EQ(tk_CpFile("C:\\tkwork\\src.txt", "C:\\tkwork"), -5);  // a directory
  CHECK_EQ(tk_CpFile(nullptr, "x"), -1);
  CHECK_EQ(tk_CatFile("C:\\tkwork\\src.txt", "C:\\tkwork\\cat.txt"), 0);
  CHECK_EQ(tk_CatFile("C:\\tkwork\\src.txt", "C:\\tkwork\\cat.txt"), 0);
  CHECK_STR(read_file("C:\\tkwork\\cat.txt"), "hellohello");
  CHECK_EQ(tk_CpFile("C:\\tkwork\\src.txt", "C:\\tkwork\\cat.txt"), 0);
  CHECK_STR(read_file("C:\\tkwork\\cat.txt"), "hello");
}

void substituted_drive() {
  section("substituted drive");
  CreateDirectoryA("C:\\tkwork\\subst", nullptr);
  write_file("C:\\tkwork\\subst\\s.txt", "subst");
  if (!DefineDosDeviceA(0, "T:", "C:\\tkwork\\subst")) {
    wine_check::fail(__FILE__, __LINE__, "DefineDosDevice T: failed");
    return;
  }
  char out[256] = "";
  CHECK_EQ(tk_GetRealPath("T:\\s.txt", out), 1);
  CHECK_STR(out, "C:\\tkwork\\subst");
  CHECK_EQ(tk_GetRealPath("C:\\tkwork", out), 0);
  CHECK_EQ(tk_GetRealPath(nullptr, out), 0);
  // Wine names the substituted drive but opens no file through it; where
  // it does, the copy core must see the same file.
  if (exists("T:\\s.txt")) CHECK_EQ(tk_CpFile("T:\\s.txt", "C:\\tkwork\\subst\\s.txt"), -2);
  CHECK_STR(read_file("C:\\tkwork\\subst\\s.txt"), "subst");
  DefineDosDeviceA(DDD_REMOVE_DEFINITION, "T:", nullptr);
  // A target longer than the caller's 256 bytes is refused.
  std::string deep = "C:\\tkwork";
  while (deep.size() < 300) {
    deep += "\\dddddddddddddddddddddddddddddd";
    CreateDirectoryA(deep.c_str(), nullptr);
  }
  if (DefineDosDeviceA(0, "U:", deep.c_str())) {
    char guard[300];
    std::memset(guard, 'g', sizeof guard);
    CHECK_EQ(tk_GetRealPath("U:\\", guard), 0);
    CHECK_EQ(guard[0], 'g');
    CHECK_EQ(guard[299], 'g');
    DefineDosDeviceA(DDD_REMOVE_DEFINITION, "U:", nullptr);
  }
}

void shell_copy() {
  section("shell copy");
  CreateDirectoryA("C:\\tkwork\\from", nullptr);
  CreateDirectoryA("C:\\tkwork\\from\\tree", nullptr);
  write_file("C:\\tkwork\\from\\a.txt", "a");
  write_file("C:\\tkwork\\from\\b.log", "b");
  write_file("C:\\tkwork\\from\\tree\\c.txt", "c");
  CreateDirectoryA("C:\\tkwork\\to", nullptr);
  CHECK_EQ(tk_xcopy(nullptr, "C:\\tkwork\\from", "C:\\tkwork\\to", "*.txt", 0), 1);
  CHECK(exists("C:\\tkwork\\to\\a.txt"));
  CHECK(!exists("C:\\tkwork\\to\\b.log"));
  CHECK_EQ(tk_xcopy(nullptr, "C:\\tkwork\\from", "C:\\TKWORK\\FROM", nullptr, 0), 0);
  CHECK_EQ(tk_xcopy(nullptr, nullptr, "C:\\tkwork\\to", nullptr, 0), 0);
  CHECK_EQ(tk_CpFile2("C:\\tkwork\\from", "C:\\tkwork\\copy"), 1);  // the whole tree
  CHECK_STR(read_file("C:\\tkwork\\copy\\tree\\c.txt"), "c");
  CHECK_EQ(tk_CpFile2("C:\\tkwork\\from\\b.log", "C:\\tkwork\\to\\b2.log"), 1);
  CHECK_STR(read_file("C:\\tkwork\\to\\b2.log"), "b");
}

void directories() {
  section("directories");
  CHECK_EQ(tk_exist(nullptr), 0);
  CHECK_EQ(tk_exist("C:\\tkwork"), 1);
  CHECK_EQ(tk_isDir("C:\\tkwork"), 1);
  CHECK_EQ(tk_isFile("C:\\tkwork"), 0);
  CHECK_EQ(tk_isFile("C:\\tkwork\\src.txt"), 1);
  CHECK_EQ(tk_exist("C:\\tkwork\\none"), 0);
  CHECK_EQ(tk_chdir(nullptr), -1);
  CHECK_EQ(tk_chdir("C:\\tkwork\\from"), 1);
  char cwd[MAX_PATH];
  GetCurrentDirectoryA(sizeof cwd, cwd);
  CHECK_STR(cwd, "C:\\tkwork\\from");
  CHECK_EQ(tk_chdir("C:\\tkwork\\none"), 0);
  CHECK_EQ(tk_mkdir("C:\\tkwork\\m1\\m2\\m3", 0), 0);
  CHECK_EQ(tk_mkdir("C:\\tkwork\\m1/m2\\m3", 1), 1);
  CHECK_EQ(tk_isDir("C:\\tkwork\\m1\\m2\\m3"), 1);
  CHECK_EQ(tk_mkdir("C:\\tkwork\\m1", 0), 1);  // exists already
  CHECK_EQ(tk_mkdir(nullptr, 1), 0);
  write_file("C:\\tkwork\\m1\\m2\\f.txt", "f");
  CHECK_EQ(tk_rmdir("C:\\tkwork\\m1\\"), 1);
  CHECK(!exists("C:\\tkwork\\m1"));
  CHECK_EQ(tk_rmdir("C:\\tkwork\\m1"), 1);  // nothing to remove
  CHECK_EQ(tk_rmdir("C:\\tkwork\\src.txt"), 1);
  CHECK(exists("C:\\tkwork\\src.txt"));
  CHECK_EQ(tk_rmdir(nullptr), 0);
}

void sizes_and_locks() {
  section("sizes and locks");
  CHECK(tk_GetDiskFreeSpace("C:\\") > 0);
  CHECK_EQ(tk_GetDiskFreeSpace(""), 0);
  CHECK_EQ(tk_GetDiskFreeSpace(nullptr), 0);
  CHECK_EQ(tk_GetFileSize("C:\\tkwork\\src.txt"), 5);
  CHECK_EQ(tk_GetFileSize("C:\\tkwork\\none"), -1);
  CHECK_EQ(tk_GetFileSize(nullptr), -1);
  CHECK_EQ(tk_IsLock("C:\\tkwork\\src.txt"), 0);
  HANDLE h = CreateFileA("C:\\tkwork\\src.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  CHECK_EQ(tk_IsLock("C:\\tkwork\\src.txt"), 1);
  CloseHandle(h);
  CHECK_EQ(tk_IsLock("C:\\tkwork\\none"), 1);
  CHECK_EQ(tk_IsLock(nullptr), 1);
}

void temporary_names() {
  section("temporary names");
  SetEnvironmentVariableA("TMP", "C:\\tkwork");
  _putenv("TMP=C:\\tkwork");
  char *name = tk_TmpDir();
  CHECK(name != nullptr);
  if (name != nullptr) {
    CHECK(std::strncmp(name, "C:\\tkwork\\sts_", 14) == 0);
    CHECK(!exists(name));
    CHECK(name[14] >= '0' && name[14] <= '9');
  }
  tk_CharFree(&name);
  _putenv("TMP=C:\\tkwork\\none");
  name = tk_TmpDir();
  CHECK(name != nullptr && std::strncmp(name, "C:\\sts_", 7) == 0);
  tk_CharFree(&name);
}

void format_dialog() {
  section("format dialog");
  // Wine has no format dialog: the shell answers that the drive cannot be
  // formatted. The error mode is put back either way.
  SetErrorMode(0);
  int rc = tk_fdformat(nullptr, 'c', 0);
  CHECK_EQ(rc, 0);
  CHECK_EQ(SetErrorMode(0), 0);
}

void line_ends() {
  section("line ends");
  std::string pad(8191, 'a');
  write_file("C:\\tkwork\\le.txt", pad + "\r\nb\r\n");
  CHECK_EQ(tk_Dos2Unix("C:\\tkwork\\le.txt", "C:\\tkwork\\le.work"), 0);
  CHECK(read_file("C:\\tkwork\\le.txt") == pad + "\nb\n");
  CHECK(!exists("C:\\tkwork\\le.work"));
  CHECK_EQ(tk_Unix2Dos("C:\\tkwork\\le.txt", "C:\\tkwork\\le.work"), 0);
  CHECK(read_file("C:\\tkwork\\le.txt") == pad + "\r\nb\r\n");
  // Held open by another with reading shared only: the file cannot be
  // replaced, and stays as it was.
  write_file("C:\\tkwork\\held.txt", "x\r\ny");
  HANDLE h = CreateFileA("C:\\tkwork\\held.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  CHECK_EQ(tk_Dos2Unix("C:\\tkwork\\held.txt", "C:\\tkwork\\held.work"), -5);
  CloseHandle(h);
  CHECK_STR(read_file("C:\\tkwork\\held.txt"), "x\r\ny");
  CHECK(!exists("C:\\tkwork\\held.work"));
  CHECK(!exists("C:\\tkwork\\held.txt.tk~"));
  CHECK_EQ(tk_Dos2Unix("C:\\tkwork\\none.txt", "C:\\tkwork\\w"), -1);
  CHECK_EQ(tk_Dos2Unix("C:\\tkwork\\held.txt", "C:\\tkwork\\none\\w"), -3);
}

void settings_file() {
  section("settings file");
  write_file("C:\\tkwork\\env.txt", "PATHEXT=.COM;.EXE\r\nPATH=C:\\bin\r\n");
  char *v = nullptr;
  CHECK_EQ(tk_GetVarFromFile("C:\\tkwork\\env.txt", "PATH", &v), 0);
  CHECK_STR(v != nullptr ? v : "", ".COM;.EXE");
  tk_CharFree(&v);
}

}  // namespace

int main() {
  setvbuf(stdout, nullptr, _IONBF, 0);
  CreateDirectoryA(kWork, nullptr);
  copy_core();
  substituted_drive();
  shell_copy();
  directories();
  sizes_and_locks();
  temporary_names();
  format_dialog();
  line_ends();
  settings_file();
  return wine_check::finish("tavkit files");
}
