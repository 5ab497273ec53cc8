// Fuzz target: xfdcat, the catalog builder, over a data dictionary. An
// input is a control byte and a dictionary file in either form (text or
// XML): the dictionary is written to the scratch directory and xfdcat runs
// in the process as `xfdcat -z -d CATALOG -x SCRATCH -a NAME`, adding its
// table, columns, keys, record-type views and OCCURS subtables to a fresh
// scratch catalog: the catalog xfdcat -c makes is made once, kept in
// memory, and written out again before each input.
//
// Control byte: bit 0 the name with a table and a data file name of its
// own ("fuzzdict#FUZZ_T#fuzzdata"), bit 1 verbose, bit 2 owner OTHER, bits
// 4-6 the conversion flags (-s a, b, i, m, n, r or v; 0 none).
#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/scratch.h"
#include "middleware/tools/xfdcat.h"

int xfdcat_main(int argc, char **argv);

namespace {

struct File {
  std::string name, bytes;
};

// Runs xfdcat with the arguments, its log going nowhere (it closes the log
// at its end), its options afresh.
void run(std::vector<std::string> args) {
  std::vector<char *> argv;
  for (std::string &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  xfdcat::g_opt = xfdcat::Options{};
  xfdcat::g_log = std::fopen("/dev/null", "w");
  if (!xfdcat::g_log) xfdcat::g_log = stdout;
  xfdcat_main(static_cast<int>(args.size()), argv.data());
  std::free(xfdcat::g_opt.namev);
  xfdcat::g_opt = xfdcat::Options{};
  xfdcat::g_log = stdout;
}

// The files of a fresh catalog, made once.
const std::vector<File> &fresh_catalog(const std::string &dir) {
  static const std::vector<File> files = [&] {
    const std::string made = dir + "/xcat0";
    run({"xfdcat", "-z", "-c", "-d", made});
    std::vector<File> f;
    if (DIR *d = opendir(made.c_str())) {
      while (dirent *e = readdir(d))
        if (e->d_name[0] != '.') f.push_back({e->d_name, fuzz::read_file(made + "/" + e->d_name)});
      closedir(d);
    }
    return f;
  }();
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t control = data[0];
  static const std::string dir = [] {
    setenv("OSTRIVA_HOME", COBENV_MW_BUILD, 1);
    setenv("OSTRIVA_MSG_FILE", COBENV_MW_BUILD "/lib/sql.msg", 1);
    return fuzz::scratch_dir();
  }();
  fuzz::write_input("fuzzdict.xfd", data + 1, size - 1);
  const std::string catalog = dir + "/xcat";
  mkdir(catalog.c_str(), 0755);
  for (const File &f : fresh_catalog(dir)) fuzz::write_file(catalog + "/" + f.name, f.bytes);
  std::vector<std::string> args = {"xfdcat", "-z", "-d", catalog, "-x", dir};
  if (control & 2) args.push_back("-v");
  if (control & 4) args.insert(args.end(), {"-o", "OTHER"});
  static const char *const kSigns[] = {"a", "b", "i", "m", "n", "r", "v"};
  if (const int s = (control >> 4) & 7) args.insert(args.end(), {"-s", kSigns[s - 1]});
  args.push_back("-a");
  args.push_back(control & 1 ? "fuzzdict#FUZZ_T#fuzzdata" : "fuzzdict");
  run(args);
  return 0;
}
