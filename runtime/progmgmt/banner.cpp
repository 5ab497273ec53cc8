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
#include "runtime/internal/msgtext.h"

const char Aruntime_version[] = "1.0.0 patch set 0";

namespace {

constexpr int kBuildNumber = 33001;
constexpr const char *kTitle = "ZAKCOBOL-NX";
constexpr int kFileSystemText = 64;

void *title_word() { return const_cast<char *>(kTitle); }

// The banner's first line; message texts are filled, never formats.
const char *first_line(char *text) {
  cobexec::fill_message(text,
                        Aoptions.cgi_mode ? message_get(1643, 0, "ZAKCOBOL-NX CGI runtime version %1")
                                          : message_get(843, 0, "ZAKCOBOL-NX runtime version %1"),
                        Aruntime_version);
  return text;
}

// Message `number` filled with one text, appended to s.
bool append_message(AHandle s, int number, const char *fallback, const char *arg) {
  char text[A_MESSAGE_BUFFER];
  cobexec::fill_message(text, message_get(number, 0, fallback), arg);
  return AStringPrintf(s, 1, "%s", text) != 0;
}

bool build_banner(AHandle s, int level) {
  char line[A_MESSAGE_BUFFER];
  bool ok = AStringPrintf(s, 0, "%s", first_line(line)) != 0;
  if (IsZaknetEnabled()) ok = ok && AStringPrintf(s, 1, "\nZakServer client") != 0;
  int64_t extra = 0;
  char name[kFileSystemText], version[kFileSystemText], interface_version[kFileSystemText];
  const int count = i_version(name, version, interface_version, 0, &extra);
  for (int i = 0; i < count && ok; ++i) {
    i_version(name, version, interface_version, i, &extra);
    if (!name[0]) continue;
    ok = AStringPrintf(s, 1, "\n%s", name) != 0;
    if (version[0]) ok = ok && append_message(s, 850, " version %1", version);
    ok = ok && AStringPrintf(s, 1, "%s", message_get(851, 0, " file system")) != 0;
    if (level >= 1 && interface_version[0])
      ok = ok && append_message(s, 852, " (interface v%1)", interface_version);
  }
  ok = ok && AStringPrintf(s, 1, "\n%s",
                           message_get(891, 0, "Licensed software of Norvane; all rights reserved.")) != 0;
  if (level >= 1) {
    ok = ok && AStringPrintf(s, 1, "\n") != 0;
    ok = ok && append_message(s, 854, "Configuration: %1", "UNIX");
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
    char line[A_MESSAGE_BUFFER];
    eputs(first_line(line));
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
