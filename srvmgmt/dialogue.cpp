// The administrator's dialogue over the access file: create it when
// missing, then add, remove, modify and display records, or write them to a
// report file. Answers come from standard input (a pipe serves as well as
// a terminal); the end of input ends the dialogue.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "keldra/k5.h"
#include "kelmo/config.h"
#include "kelmo/console.h"
#include "kelmo/scramble.h"
#include "srvmgmt/internal/access.h"

namespace {

constexpr int kAnswer = 129;  // answers are read up to 128 characters
const char kSameAsClient[] = "same as client";

void wipe(std::string &s) {
  volatile char *p = s.data();
  for (size_t i = 0; i < s.size(); ++i) p[i] = '\0';
  s.clear();
}

void say(const char *text) {
  fputs(text, stdout);
  fflush(stdout);
}

// One answer; false at the end of input.
bool ask(const char *prompt, std::string *answer, bool silent = false) {
  say(prompt);
  char buffer[kAnswer] = {};
  const bool got = (silent ? Agetsilent(buffer, sizeof buffer) : Agets(buffer, sizeof buffer)) != nullptr;
  answer->assign(buffer);
  volatile char *p = buffer;
  for (size_t i = 0; i < sizeof buffer; ++i) p[i] = '\0';
  return got || !answer->empty();
}

bool yes(const char *prompt, bool default_yes) {
  std::string a;
  if (!ask(prompt, &a)) return false;
  if (a.empty()) return default_yes;
  return a[0] == 'y' || a[0] == 'Y';
}

std::string trimmed(const char *field, size_t width) {
  size_t n = strnlen(field, width);
  while (n > 0 && field[n - 1] == ' ') --n;
  return std::string(field, n);
}

bool valid_umask(const std::string &u) {
  if (u.size() > 3) return false;
  for (char c : u)
    if (c < '0' || c > '7') return false;
  return true;
}

// A password and its retype, until both agree; false at the end of input.
bool ask_password(const char *prompt, std::string *password) {
  for (;;) {
    std::string again;
    if (!ask(prompt, password, true)) return false;
    if (!ask("\nRetype password for verification: ", &again, true)) {
      wipe(*password);
      return false;
    }
    const bool same = again == *password;
    wipe(again);
    say("\n");
    if (same) return true;
    wipe(*password);
    say("Mismatch - try again.\n\n");
  }
}

bool ask_umask(const char *prompt_format, const std::string &current, std::string *umask, bool *changed) {
  char prompt[64];
  snprintf(prompt, sizeof prompt, prompt_format, current.c_str());
  for (;;) {
    std::string a;
    if (!ask(prompt, &a)) return false;
    if (a.empty()) {
      *umask = current;
      *changed = false;
      return true;
    }
    if (valid_umask(a)) {
      *umask = a;
      *changed = true;
      return true;
    }
    say("Invalid value for umask - try again.\n");
  }
}

void local_user_texts() {
  printf("\nA value of '%s' for local user name\n", kSameAsClient);
  say("means to use the client user name.\n");
  say("If no local user name is entered DEFAULT-USER is used.\n");
}

std::string local_user_of(const std::string &answer) {
  return answer.empty() || strcasecmp(answer.c_str(), kSameAsClient) == 0 ? "%" : answer;
}

void add_record() {
  std::string machine, user, local, password, umask;
  say("\nA value of '*' for client machine name means that this record\n"
      "will match all clients for which there are no other records.\n");
  say("You cannot use alias names. The name must be the official machine name.\n");
  if (!ask("Enter official client machine name [*]: ", &machine)) return;
  if (machine.empty()) machine.push_back('*');
  say("\nIf no client user name is entered it implies any user.\n");
  if (!ask("Enter client user name []: ", &user)) return;
  local_user_texts();
  char prompt[64];
  snprintf(prompt, sizeof prompt, "Enter local user name [%s]: ", kSameAsClient);
  if (!ask(prompt, &local)) return;
  local = local_user_of(local);
  say("\nIf no password is entered it implies none.\n");
  if (!ask_password("Enter password []: ", &password)) return;
  say("\nThe umask defines the file creation mask for all files created by this user.\n");
  say("It must be an octal value between 000 and 777.\n");
  bool changed;
  if (!ask_umask("Enter umask [%s]: ", "002", &umask, &changed)) {
    wipe(password);
    return;
  }
  saf_add(machine.c_str(), user.c_str(), local.c_str(), password.c_str(), umask.c_str());
  wipe(password);
}

bool ask_key(std::string *machine, std::string *user) {
  return ask("Enter official client machine name: ", machine) && ask("Enter client user name: ", user);
}

void remove_record() {
  std::string machine, user;
  if (ask_key(&machine, &user)) saf_remove(machine.c_str(), user.c_str());
}

bool password_set(const SafEntry *e) {
  char clear[65];
  saf_password(e, clear);
  const bool set = clear[0] != '\0';
  volatile char *p = clear;
  for (size_t i = 0; i < sizeof clear; ++i) p[i] = '\0';
  return set;
}

void modify_record() {
  std::string machine, user;
  if (!ask_key(&machine, &user)) return;
  if (!saf_open(2)) return;
  SafEntry *found = saf_read(machine.c_str(), user.c_str());
  if (!found) {
    ki_error("\nError reading record");
    saf_close();
    return;
  }
  SafEntry e = *found;
  const std::string local = trimmed(e.local_user, 16);
  say("\nHere is the record that was found:\n\n");
  printf("Client machine name: %s\n", trimmed(e.machine, 20).c_str());
  printf("Client user name   : %s\n", trimmed(e.user, 16).c_str());
  printf("Local user name    : %s\n", local == "%" ? kSameAsClient : local.c_str());
  printf("Password:          : %s\n", password_set(&e) ? "........" : "<none>");
  printf("Umask              : %s\n", trimmed(e.umask, 3).c_str());
  bool changed = false;
  if (yes("\nDo you want to modify the local user name [N]: ", false)) {
    local_user_texts();
    std::string a;
    if (ask("Enter a new local user name []: ", &a)) {
      const std::string value = a.empty() ? "" : local_user_of(a);
      memset(e.local_user, ' ', 16);
      memcpy(e.local_user, value.data(), std::min<size_t>(value.size(), 16));
      changed = true;
    }
  }
  if (yes("\nDo you want to modify the password [N]: ", false)) {
    std::string password;
    if (ask_password("Enter a new password []: ", &password)) {
      memset(e.password, ' ', 64);
      memcpy(e.password, password.data(), std::min<size_t>(password.size(), 64));
      ASAFPassword(e.password, e.password, 64);
      wipe(password);
      changed = true;
    }
  }
  std::string umask;
  bool umask_changed = false;
  if (ask_umask("\nEnter a new umask [%s]: ", trimmed(e.umask, 3), &umask, &umask_changed) && umask_changed) {
    memset(e.umask, ' ', 3);
    memcpy(e.umask, umask.data(), umask.size());
    changed = true;
  }
  if (!changed) {
    say("\nRecord not modified\n");
  } else if (saf_rewrite(&e)) {
    say("\nRecord modified\n");
  } else {
    ki_error("\nError modifying record");
  }
  memset(&e, 0, sizeof e);
  saf_close();
}

void heading(FILE *out) {
  fputs("Client Machine Name  Client Username  Local Username   Password     Umask\n", out);
  fputs("-------------------- ---------------- ---------------- ------------ -----\n", out);
}

void line(FILE *out, const SafEntry *e) {
  const std::string local = trimmed(e->local_user, 16);
  fprintf(out, "%-20.20s %-16.16s %-16.16s %-12s %.3s\n", std::string(e->machine, 20).c_str(),
          std::string(e->user, 16).c_str(), local == "%" ? "<same as client>" : std::string(e->local_user, 16).c_str(),
          password_set(e) ? "............" : "<none>", std::string(e->umask, 3).c_str());
}

bool regular_or_absent(const std::string &name, bool *exists) {
  struct stat st;
  *exists = stat(name.c_str(), &st) == 0;
  if (*exists && !S_ISREG(st.st_mode)) {
    printf("%s is not a valid file type (not a regular file)\n", name.c_str());
    return false;
  }
  return true;
}

void display() {
  if (yes("Display to the screen [Y]? ", true)) {
    if (!saf_open(0)) return;
    if (!yes("Display all records [Y]? ", true)) {
      std::string machine, user;
      if (ask("Enter official client machine name: ", &machine) && ask("Enter client user name: ", &user)) {
        machine.resize(std::min<size_t>(machine.size(), 29));
        user.resize(std::min<size_t>(user.size(), 25));
        if (SafEntry *e = saf_read(machine.c_str(), user.c_str())) {
          say("\n");
          heading(stdout);
          line(stdout, e);
        } else {
          say("\nRecord not found\n");
        }
      }
      saf_close();
      return;
    }
    say("Displaying all records...\n\n");
    int shown = 0;
    while (SafEntry *e = saf_next()) {
      if (shown > 0 && shown % 22 == 0) {
        std::string a;
        ask("\nPress return to continue: ", &a);
      }
      if (shown % 22 == 0) heading(stdout);
      line(stdout, e);
      ++shown;
    }
    if (shown == 0) say("\nNo matching record found\n");
    saf_close();
    return;
  }
  FILE *out = nullptr;
  std::string name;
  while (!out) {
    say("Enter the name of the Server Report File\n");
    if (!ask("Filename [ZakAccess.rpt]: ", &name)) return;
    if (name.empty()) name = "ZakAccess.rpt";
    bool exists = false;
    if (!regular_or_absent(name, &exists)) return;
    if (exists) {
      printf("\n'%s' exists.  ", name.c_str());
      if (!yes("Do you want to overwrite it [N]? ", false)) return;
    }
    printf("Creating '%s'\n", name.c_str());
    out = fopen(name.c_str(), "w");
    if (!out) printf("Can't open '%s' for output\n", name.c_str());
  }
  int shown = 0;
  if (saf_open(0)) {
    while (SafEntry *e = saf_next()) {
      line(out, e);
      ++shown;
    }
    saf_close();
  }
  fclose(out);
  if (shown == 0) say("\nNo matching record found\n");
}

}  // namespace

extern "C" {

SRVADMIN_API void saf_access(void) {
  say("Enter the name of the Server Access File\n");
  char prompt[300];
  snprintf(prompt, sizeof prompt, "Filename [%s]: ", saf_file_name());
  std::string name;
  if (!ask(prompt, &name)) return;
  if (!name.empty()) ACSetValueString("ACCESS_FILE", 0, name.c_str());
  if (!k5_init()) {
    say("\nError initializing");
    exit(1);
  }
  const std::string file = saf_file_name();
  bool exists = false;
  if (!regular_or_absent(file, &exists)) return;
  if (!exists) {
    printf("\n'%s' does not exist.  ", file.c_str());
    if (!yes("Do you want to create it [N]? ", false)) return;
    printf("Creating '%s'\n", file.c_str());
    saf_create();
  }
  char message[1024];
  if (saf_check_access_file(message, sizeof message)) {
    printf("%s\n", message);
    return;
  }
  for (;;) {
    say("\nServer Access File Options\n\n");
    say(" 1 - Add a security record\n");
    say(" 2 - Remove a security record\n");
    say(" 3 - Modify a security record\n");
    say(" 4 - Display one/all security records\n");
    say(" 5 - Exit\n");
    std::string choice;
    if (!ask("\nEnter Choice [4]: ", &choice)) return;
    if (choice == "5") return;
    if (choice == "1") add_record();
    else if (choice == "2") remove_record();
    else if (choice == "3") modify_record();
    else display();
    std::string a;
    if (!ask("Press <Return> to continue...", &a)) return;
  }
}

}  // extern "C"
