// The tests' engine home over the real catalog builder and Keldra files.
#include "middleware/client/internal/testhome.h"

#include <stdlib.h>

#include <cstdio>
#include <cstring>

#include "keldra/k5.h"
#include "kelmo/statusw.h"

namespace qmc_test {

namespace {

// Builds a throwaway engine home under /tmp, with a catalog, a 25-row customer file and a
// data-source file, then points the process environment at it. make_home returns the directory, or
// an empty string with the failed step in why. keldra_record later reads a raw record back from
// that home by key, without going through the engine.
const char *const kNames[25] = {"ADAMS", "BAKER", "CLARK", "DAVIS",  "EVANS",    "FOSTER",   "GREEN",
                                "HILL",  "IRWIN", "JONES", "KING",   "LEWIS",    "MOORE",    "NASH",
                                "OWEN",  "PRICE", "QUINN", "REED",   "SMITH",    "SMITHERS", "SMIRNOV",
                                "TAYLOR", "UNDERWOOD", "VANCE", "WHITE"};

bool write_text(const std::string &path, const std::string &text) {
  FILE *f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  std::fputs(text.c_str(), f);
  // Text may still be buffered until the close, so its result decides success.
  return std::fclose(f) == 0;
}

}  // namespace

std::string make_home(std::string *why) {
  char dir[] = "/tmp/qmc_test_XXXXXX";
  if (!mkdtemp(dir)) {
    *why = "mkdtemp";
    return "";
  }
  const std::string home = dir;
  // The steps are joined with &&, so the first failure stops the rest and fails the whole command.
  const std::string cmd = "cd '" + home + "' && mkdir data && OSTRIVA_HOME='" QM_BUILD_HOME "' '" XFDCAT_BIN
                          "' -z -c -d cat >/dev/null && OSTRIVA_HOME='" QM_BUILD_HOME "' '" XFDCAT_BIN
                          "' -z -d cat -x '" QM_ENGINE_FIXTURES "' -a customer >/dev/null";
  if (std::system(cmd.c_str()) != 0) {
    *why = "xfdcat: " + cmd;
    return "";
  }
  // CUSTOMER: number i * 100 (100 ... 2500), a name, a balance of
  // i * 37.25, a city, born in 1990.
  const std::string path = home + "/data/customer";
  if (k5_make(path.c_str(), nullptr, nullptr, "53,53,1", "1,0,6,0", nullptr) == 0) {
    *why = "k5_make";
    return "";
  }
  void *h = k5_open(path.c_str(), 2, "53,53,1");
  if (!h) {
    *why = "k5_open";
    return "";
  }
  static const char *const kCities[4] = {"OSLO", "ROME", "PARIS", "LIMA"};
  for (int i = 1; i <= 25; ++i) {
    char rec[64];
    // The fields add up to the 53-byte record: 6 + 20 + 7 + 12 + 8. Row 1 is 000100, ADAMS,
    // 0003725, ROME, 19900201. Days run only to 25, so every date is valid in its month.
    std::snprintf(rec, sizeof rec, "%06d%-20s%07d%-12s1990%02d%02d", i * 100, kNames[i - 1], i * 3725,
                  kCities[i % 4], i % 12 + 1, i);
    if (k5_write(h, rec, 53) == 0) {
      *why = "k5_write";
      k5_close(h);
      return "";
    }
  }
  k5_close(h);
  if (!write_text(home + "/custds", "file_prefix :" + home + "/data\ndictsource " + home + "/cat\n")) {
    *why = "custds";
    return "";
  }
  // Set only once the home is complete. The change holds for the whole process, and a later call
  // replaces it.
  setenv("OSTRIVA_HOME", home.c_str(), 1);
  setenv("OSTRIVA_MSG_FILE", QM_BUILD_HOME "/lib/sql.msg", 1);
  return home;
}

std::string keldra_record(const std::string &home, const char *file, const char *key) {
  const std::string path = home + "/data/" + file;
  void *h = k5_open(path.c_str(), 0, nullptr);
  if (!h) return "";
  char buf[128] = {0};
  // The key goes in at the front of the buffer that also receives the record.
  std::memcpy(buf, key, std::strlen(key));
  short *no_lock = Astdlib_f_no_lock();
  // The flag is shared beyond this function, so its former value is put back straight after the
  // read.
  const short kept = *no_lock;
  *no_lock = 1;
  const int n = k5_read(h, buf, 0);
  *no_lock = kept;
  k5_close(h);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

}  // namespace qmc_test
