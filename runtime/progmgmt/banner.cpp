// The version banner and the failure for an unknown option.
#include <stdio.h>
#include <unistd.h>

#include "cobexec/osrt.h"
#include "kelmo/astring.h"
#include "kelmo/errout.h"
#include "kelmo/fileops.h"
#include "kelmo/message.h"
#include "runtime/internal/neighbours.h"
#include "runtime/internal/options.h"

const char Aruntime_version[] = "1.0.0 patch set 0";

namespace {

constexpr int kBuildNumber = 33001;
constexpr const char *kTitle = "ZAKCOBOL-NX";
constexpr int kFileSystemText = 64;

void *title_word() { return const_cast<char *>(kTitle); }

const char *first_line_format() {
  return Aoptions.cgi_mode ? message_get(1643, 0, "ZAKCOBOL-NX CGI runtime version %s")
                           : message_get(843, 0, "ZAKCOBOL-NX runtime version %s");
}

bool build_banner(AHandle s, int level) {
  bool ok = AStringPrintf(s, 0, first_line_format(), Aruntime_version) != 0;
  if (IsZaknetEnabled()) ok = ok && AStringPrintf(s, 1, "\nZakServer client") != 0;
  int64_t extra = 0;
  char name[kFileSystemText], version[kFileSystemText], interface_version[kFileSystemText];
  const int count = i_version(name, version, interface_version, 0, &extra);
  for (int i = 0; i < count && ok; ++i) {
    i_version(name, version, interface_version, i, &extra);
    if (!name[0]) continue;
    ok = AStringPrintf(s, 1, "\n%s", name) != 0;
    if (version[0]) ok = ok && AStringPrintf(s, 1, message_get(850, 0, " version %s"), version) != 0;
    ok = ok && AStringPrintf(s, 1, "%s", message_get(851, 0, " file system")) != 0;
    if (level >= 1 && interface_version[0])
      ok = ok && AStringPrintf(s, 1, message_get(852, 0, " (interface v%s)"), interface_version) != 0;
  }
  ok = ok && AStringPrintf(s, 1, "\n%s",
                           message_get(891, 0, "Licensed software of Norvane; all rights reserved.")) != 0;
  if (level >= 1) {
    ok = ok && AStringPrintf(s, 1, "\n") != 0;
    ok = ok && AStringPrintf(s, 1, message_get(854, 0, "Configuration: %s"), "UNIX") != 0;
  }
  ok = ok && AStringPrintf(s, 1, "\nBuild:%d", kBuildNumber) != 0;
  if (level >= 2) {
    ok = ok && AStringPrintf(s, 1, "\n%s", message_get(1798, 0, "UNIX port configuration:\n")) != 0;
    for (int i = 0; ok && Aportunix_db[i]; ++i)
      ok = AStringPrintf(s, 1, i ? "\n%s" : "%s", Aportunix_db[i]) != 0;
  }
  return ok;
}

}  // namespace

void Aprint_banner(int level) {
  AHandle s = ASTRINGNew("banner", 256, __FILE__, __LINE__, nullptr);
  if (!s || !build_banner(s, level)) {
    if (s) ASTRINGDelete(s, __FILE__, __LINE__);
    eprintf(first_line_format(), Aruntime_version);
    eputs("\n");
    return;
  }
  if (!w_message_box(AStringGet(s), 0, title_word())) {
    eputs(AStringGet(s));
    eputs("\n");
  }
  ASTRINGDelete(s, __FILE__, __LINE__);
}

void Aunknown_option(void) {
  const int shown = w_message_box(message_get(856, 0, "Unknown command-line option"), 512,
                                  title_word());
  // Without a screen the box itself went to the error output: the usage line
  // follows it there.
  if (!shown || !Aterminal_open)
    eputs(message_get(857, 0, "usage: cobexec [options] [program] [parameters]\n"));
  os_stop(255);
}
