// Runs a fuzz target over saved inputs without the fuzzing engine: each
// argument is a file or a directory of files (absent ones are skipped).
// `make test` uses it over the seeds and the saved findings.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

namespace {

int run_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
  return 1;
}

int run_path(const std::string &path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return 0;
  if (!S_ISDIR(st.st_mode)) return run_file(path);
  DIR *d = opendir(path.c_str());
  if (!d) return 0;
  std::vector<std::string> names;
  while (dirent *e = readdir(d))
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  closedir(d);
  int n = 0;
  for (const std::string &name : names) n += run_path(path + "/" + name);
  return n;
}

}  // namespace

int main(int argc, char **argv) {
  int n = 0;
  for (int i = 1; i < argc; ++i) n += run_path(argv[i]);
  std::printf("%d inputs run\n", n);
  return n > 0 ? 0 : 1;
}
