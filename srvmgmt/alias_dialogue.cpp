// The administrator's dialogue over the alias file: create it when missing,
// then add, remove, modify and display aliases. Answers come from standard
// input (a pipe serves as well as a terminal); the end of input ends the
// dialogue.
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "kelmo/cmdsplit.h"
#include "kelmo/config.h"
#include "kelmo/console.h"
#include "srvmgmt/internal/alias.h"

namespace {

using srvalias::RclAliasEntry;

// choose_file() spells this path out again in its prompt, so the two must change together.
const char kDefaultFile[] = "/etc/zakrcl.ini";
// Names shown between two stops of display()'s own listing; a pager does its own paging.
constexpr int kPageLines = 22;

// The flush matters because prompts end without a newline and would otherwise stay in the buffer
// while the dialogue waits for input.
void say(const char *text) {
  fputs(text, stdout);
  fflush(stdout);
}

// One answer of at most size - 1 characters; false at the end of input.
bool ask(const char *prompt, int size, std::string *answer) {
  say(prompt);
  std::vector<char> buffer(static_cast<size_t>(size) + 1, '\0');
  const bool got = Agets(buffer.data(), size + 1) != nullptr;
  answer->assign(buffer.data());
  // Text that arrives without a final newline still counts as an answer. The buffer starts as
  // zeros, so when nothing was read the answer is empty and the result false; a bare Return is
  // true with an empty answer, which callers take as the default.
  return got || !answer->empty();
}

// Looks at the first character only: "yes" and "Y" agree, while an empty answer, a leading blank
// or the end of input means no.
bool yes(const char *prompt) {
  std::string a;
  if (!ask(prompt, 80, &a)) return false;
  return !a.empty() && (a[0] == 'y' || a[0] == 'Y');
}

bool press_return() {
  std::string a;
  return ask("Press <Return> to continue...", 80, &a);
}

// For display only: words are not quoted, so {"a b", "c"} and {"a", "b", "c"} both read "a b c".
std::string joined(const RclAliasEntry &e) {
  std::string line;
  for (const std::string &w : e.words) {
    if (!line.empty()) line += " ";
    line += w;
  }
  return line;
}

void show(const RclAliasEntry &e) {
  say("\nCurrent alias information\n");
  printf("Working directory: %s\n", e.working_directory.c_str());
  printf("%s\n", joined(e).c_str());
  fflush(stdout);
}

// Splits a command line into words and adds the alias from them.
int add_from_line(const std::string &name, const std::string &directory, const std::string &line) {
  std::vector<char> text(line.begin(), line.end());
  text.push_back('\0');
  // Words are parted by at least one character, so text.size() / 2 bounds their number. "a b c"
  // with its terminator is 6 characters: 6 / 2 + 2 = 5 slots, for slot 0, three words and one
  // spare.
  std::vector<char *> words(text.size() / 2 + 2, nullptr);
  // Slot 0 does not belong to the line; the - 1 here and the + 1 in the next statement both leave
  // it out.
  const int n = ConvertCmdlineToArgcArgv(text.data(), words.data(), static_cast<int>(words.size())) - 1;
  return rcl_add_alias_entry(name.c_str(), directory.c_str(), n, words.data() + 1);
}

// Returns false only when the input ends. A refused name or a failed add returns true, so the menu
// carries on.
bool add() {
  say("\nAdd an alias\n");
  std::string name, directory, line;
  if (!ask("Enter the alias name:", 30, &name)) return false;
  if (name.empty()) return true;
  // rcl_add_alias_entry() replaces an alias that already has the name, so this test is what keeps
  // an add from overwriting one.
  if (srvalias::find_alias(name.c_str())) {
    say("Alias already exists\n");
    return true;
  }
  if (!ask("Enter the working directory:\n", 1024, &directory)) return false;
  if (!ask("Enter the command line:\n", 1024, &line)) return false;
  const int rc = add_from_line(name, directory, line);
  if (rc) printf("Alias not added: error %d\n", rc);
  return true;
}

bool remove() {
  say("\nRemove an alias\n");
  std::string name;
  if (!ask("Enter the alias name:", 30, &name)) return false;
  const RclAliasEntry *e = srvalias::find_alias(name.c_str());
  if (!e) {
    say("Alias does not exist\n");
    return true;
  }
  show(*e);
  // The end of input here counts as no; press_return() then meets it too and ends the dialogue.
  if (yes("Remove this alias? ")) remove_alias(name.c_str());
  return true;
}

bool modify() {
  say("\nModify an alias\n");
  std::string name, directory, line;
  if (!ask("Enter the alias name:", 30, &name)) return false;
  const RclAliasEntry *e = srvalias::find_alias(name.c_str());
  if (!e) {
    say("Alias does not exist\n");
    return true;
  }
  // Copies, because e points into the list and the entry leaves it below. The name comes from the
  // entry, so its stored spelling survives however the user typed it.
  const std::string old_directory = e->working_directory;
  const std::vector<std::string> old_words = e->words;
  const std::string old_name = e->name;
  printf("Working directory: %s\n", old_directory.c_str());
  if (!ask("Enter the working directory:\n", 1024, &directory)) return false;
  // An empty answer keeps the old directory, and an empty command line below keeps the old words.
  if (directory.empty()) directory = old_directory;
  printf("%s\n", joined(*e).c_str());
  // Both questions come before the removal, so input ending at either one leaves the alias
  // untouched.
  if (!ask("Enter the command line:\n", 1024, &line)) return false;
  // The old alias leaves the list and comes back with the new values.
  remove_alias(old_name.c_str());
  int rc;
  if (line.empty()) {
    std::vector<char *> words;
    // The old words go back one by one instead of through joined() and a new split, so a word with
    // a blank inside stays one word. The pointers refer to copy, which must not change before the
    // call.
    std::vector<std::string> copy = old_words;
    for (std::string &w : copy) words.push_back(w.data());
    words.push_back(nullptr);
    rc = rcl_add_alias_entry(old_name.c_str(), directory.c_str(), static_cast<int>(copy.size()), words.data());
  } else {
    rc = add_from_line(old_name, directory, line);
  }
  if (rc) printf("Alias not changed: error %d\n", rc);
  return true;
}

// The names through the pager; false when it cannot be started or fails.
bool through_pager(const std::vector<std::string> &names) {
  const char *pager = getenv("PAGER");
  if (!pager || !*pager) pager = "more";
  // Puts what the dialogue has printed so far ahead of the pager's output.
  fflush(stdout);
  // A pager that cannot run closes the pipe at once: a write then must fail
  // with EPIPE rather than end the dialogue by SIGPIPE, so that the names
  // are listed directly.
  struct sigaction ignore = {}, old = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &old);
  FILE *p = popen(pager, "w");
  bool written = p != nullptr;
  if (p) {
    written = fputs("Current aliases\n\n", p) >= 0;
    for (const std::string &n : names) written = written && fprintf(p, "%s\n", n.c_str()) >= 0;
    // A short list only fills the stream's buffer, so a broken pipe may show up no earlier than
    // this flush. It stands first in the expression so that it runs even after a failed write.
    written = fflush(p) == 0 && written;
  }
  // pclose() waits for the pager; a command the shell cannot find gives a nonzero status, and the
  // caller then lists the names itself.
  const int status = p ? pclose(p) : -1;
  sigaction(SIGPIPE, &old, nullptr);
  return written && status == 0;
}

bool display() {
  say("Display aliases\nTo see a list of all alias names, enter an empty alias name");
  std::string name;
  if (!ask("\nEnter the alias name:", 30, &name)) return false;
  if (!name.empty()) {
    const RclAliasEntry *e = srvalias::find_alias(name.c_str());
    if (e) show(*e);
    else say("Alias does not exist\n");
    return true;
  }
  rcl_load_alias_file();
  std::vector<std::string> names;
  for (const RclAliasEntry &e : srvalias::alias_list().entries) names.push_back(e.name);
  if (names.empty()) {
    say("No current aliases\n\n");
    return true;
  }
  if (through_pager(names)) return true;
  say("Current aliases\n\n");
  int line = 0;
  for (const std::string &n : names) {
    printf("%s\n", n.c_str());
    // Stops only when names remain: 44 names pause once, after the 22nd, and 45 pause after the
    // 22nd and the 44th.
    if (++line % kPageLines == 0 && line < static_cast<int>(names.size())) {
      std::string a;
      if (!ask("Press ENTER for more: ", 80, &a)) return false;
    }
  }
  fflush(stdout);
  return true;
}

// The file to keep; false when the dialogue ends here.
bool choose_file() {
  for (;;) {
    std::string name;
    if (!ask("Enter the name of the alias file: [/etc/zakrcl.ini] ", 80, &name)) return false;
    if (name.empty()) name = kDefaultFile;
    struct stat st;
    if (stat(name.c_str(), &st) != 0) {
      printf("\n'%s' does not exist.  ", name.c_str());
      if (!yes("Do you want to create it [N]? ")) return false;
      // O_EXCL makes the call fail if the file has appeared since stat(). Mode 0644 gives write
      // permission to the owner alone, as loading refuses a file that others can write.
      const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      if (fd < 0) {
        printf("%s cannot be created: %s\n", name.c_str(), strerror(errno));
        return false;
      }
      close(fd);
    } else if (!S_ISREG(st.st_mode)) {
      printf("%s is not a valid file type (not a regular file)\n", name.c_str());
      continue;
    }
    // Must precede the load, which takes the path from this setting.
    ACSetValueString("SERVER_ALIAS_FILE", 0, name.c_str());
    rcl_load_alias_file();
    return true;
  }
}

}  // namespace

// Runs the menu until choice 5 or the end of input, and returns 0 either way. Choices are compared
// as whole strings, so Return, "7" or " 1" all lead to display().
extern "C" SRVADMIN_API int rcl_alias_maintenance(void) {
  if (!choose_file()) return 0;
  for (;;) {
    say("\nRCL Alias file options\n");
    say("1 - Add an alias entry\n");
    say("2 - Remove an alias entry\n");
    say("3 - Modify an alias entry\n");
    say("4 - Display alias entries\n");
    say("5 - Exit\n");
    std::string choice;
    if (!ask("\nEnter choice [4]: ", 80, &choice)) return 0;
    bool go_on;
    if (choice == "1") go_on = add();
    else if (choice == "2") go_on = remove();
    else if (choice == "3") go_on = modify();
    else if (choice == "5") return 0;
    else go_on = display();
    // A false go_on skips the pause, as there is no input left to wait for.
    if (!go_on || !press_return()) return 0;
  }
}
