// The middleware targets' home, made once: a catalog xfdcat makes from the
// engine tests' dictionaries (customers, orders, keyed customers, record
// types, pairs, a relative file), their files empty, the read-only data
// source "custds" over them, and the environment the engine reads. The
// targets define COBENV_XFDCAT, COBENV_ODS4, COBENV_MW_BUILD and
// COBENV_MW_SOURCE.
#pragma once

#include <dlfcn.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "fuzz/scratch.h"
#include "keldra/k5.h"

namespace fuzz {

inline void middleware_home(const std::string &home) {
  mkdir(home.c_str(), 0755);
  mkdir((home + "/data").c_str(), 0755);
  mkdir((home + "/lib").c_str(), 0755);
  const std::string cat = "cd '" + home + "' && OSTRIVA_HOME='" COBENV_MW_BUILD "' '" COBENV_XFDCAT "' -z ";
  const std::string made = cat + "-c -d cat >/dev/null && " + cat + "-d cat -x '" COBENV_MW_SOURCE
                           "/engine/testdata' -a customer orders kcust >/dev/null && " + cat +
                           "-d cat -x '" COBENV_MW_SOURCE "/tools/testdata' -a multi pair rel >/dev/null";
  if (std::system(made.c_str()) != 0) std::fprintf(stderr, "fuzz: xfdcat failed, no catalog\n");
  // The tables' files, empty: the targets read no rows.
  static const char *const kFiles[][3] = {{"customer", "53,53,1", "1,0,6,0"},
                                          {"orders", "15,15,1", "1,0,4,0"},
                                          {"kcust", "38,38,3", "1,0,6,0,1,1,12,26,1,1,20,6"},
                                          {"multi", "20,20,1", "1,0,5,0"},
                                          {"pair", "10,10,1", "2,0,3,0,3,3"}};
  for (const auto &f : kFiles) (void)k5_make((home + "/data/" + f[0]).c_str(), nullptr, nullptr, f[1], f[2], nullptr);
  write_file(home + "/custds", "file_prefix :" + home + "/data\ndictsource " + home + "/cat\nread_only yes\n");
  unsetenv("ZELTRA_HOME");
  unsetenv("VELM_HOME");
  unsetenv("OSTRIVA_INITSQL");
  setenv("OSTRIVA_HOME", home.c_str(), 1);
  setenv("OSTRIVA_MSG_FILE", COBENV_MW_BUILD "/lib/sql.msg", 1);
  // The engine loads "ODS4.so" by name: loaded here from the build first,
  // it is found by that name (the sanitizers' loader hook hides the
  // target's run path).
  if (!dlopen(COBENV_ODS4, RTLD_NOW)) std::fprintf(stderr, "fuzz: %s\n", dlerror());
}

}  // namespace fuzz
