// Reading the alias file, and the administrator's dialogue that keeps it.
#include "plindor/aliasfile.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <vector>

#include "kelmo/config.h"
#include "kelmo/console.h"
#include "kelmo/message.h"
#include "srvadmin/server.h"
#include "zxml/axml.h"

namespace plindor {
namespace {

// Looks up precompiler settings by alias in an XML file and runs the console menu that edits that
// file. Both paths parse the file into a tree with these options and find aliases and settings by
// element name. The lookup copies the settings out and releases the tree at once. The menu holds
// one tree for the whole session: its steps change only that tree, and the file is written once,
// when the loop is left by Exit or at the end of input. An XML error ends the session without
// writing.
constexpr int kOptions = AXML_TRIM_VALUES | AXML_SKIP_BLANKS;
// The longest answer in characters; ask adds one byte for the terminator.
constexpr int kAnswerSize = 131;

// Releases a document when the scope ends.
class Document {
 public:
  // Takes over the handle; 0 is allowed and releases nothing. Copying is disabled because two
  // owners would release the same document twice.
  explicit Document(AxmlHandle h) : h_(h) {}
  ~Document() {
    if (h_) AxmlParser_release(h_);
  }
  Document(const Document &) = delete;
  Document &operator=(const Document &) = delete;
  AxmlHandle get() const { return h_; }

 private:
  AxmlHandle h_;
};

// The comparison is exact and case-sensitive, and the first match wins. It returns 0 if there is
// none, so a later element of the same name cannot be reached through this function.
AxmlHandle child_named(AxmlHandle parent, const char *name) {
  for (AxmlHandle e = AxmlElem_first_child(parent); e; e = AxmlElem_next_sibling(e)) {
    const char *n = AxmlElem_name(e);
    if (n && strcmp(n, name) == 0) return e;
  }
  return 0;
}

std::string value_of(AxmlHandle e) {
  const char *v = e ? AxmlElem_value(e, nullptr) : nullptr;
  // Building a std::string from a null pointer is undefined, so a missing element is turned into
  // an empty string here.
  return v ? v : "";
}

void read_settings(AxmlHandle alias, AliasSettings *out) {
  for (int i = 0; i < 4; ++i) {
    const AxmlHandle e = child_named(alias, kSettingNames[i]);
    // The flag is needed because a missing setting and an empty one both give an empty value. The
    // strings are copies and outlive the document.
    out->present[i] = e != 0;
    out->values[i] = value_of(e);
  }
}

void say(const char *text) {
  fputs(text, stdout);
  fflush(stdout);
}

const char *msg(int number, const char *text) { return message_get(number, 0, text); }

// One answer; false at the end of input.
bool ask(const char *prompt, std::string *answer) {
  say(prompt);
  char buffer[kAnswerSize + 1] = {};
  const bool got = Agets(buffer, sizeof buffer) != nullptr;
  answer->assign(buffer);
  // Text left in the buffer counts as an answer even when Agets reports the end of input; only an
  // empty buffer then gives false.
  return got || !answer->empty();
}

bool press_return() {
  std::string a;
  return ask(msg(1235, "Press <Return> to continue..."), &a);
}

// The two error lines of the XML library, then the end of the dialogue.
int xml_failure(AxmlHandle document, AxmlHandle element) {
  // Both calls read the same record in the XML library, so the two lines show the same number and
  // text. The handles may be 0, as after a failed parse.
  int32_t parser_number = 0, element_number = 0;
  const char *parser_text = AxmlParser_error(document, &parser_number);
  const char *element_text = AxmlElem_error(element, &element_number);
  printf("  *** Parser Error: %d, %s ***\n", static_cast<int>(parser_number), parser_text);
  printf("  *** Element Error: %d, %s ***\n", static_cast<int>(element_number), element_text);
  fflush(stdout);
  return 1;
}

void print_settings(AxmlHandle alias) {
  for (const char *name : kSettingNames) {
    const AxmlHandle e = child_named(alias, name);
    const std::string v = value_of(e);
    printf("%s: %s\n", name, v.empty() ? " " : v.c_str());
  }
  fflush(stdout);
}

// An extension typed without its leading period gets one.
std::string with_period(const std::string &ext) {
  // "pc" becomes ".pc", while "a.b" stays as it is because a period anywhere is enough. An answer
  // starting with a space is also left alone.
  if (ext.empty() || ext.find('.') != std::string::npos || ext[0] == ' ') return ext;
  return "." + ext;
}

// Each step answers 0 to go on, 1 after an XML error, -1 at the end of input.
int add(AxmlHandle doc, AxmlHandle root) {
  say(msg(1645, "\nAdd an alias\n"));
  std::string name;
  if (!ask((std::string(msg(1649, "Enter the alias name:")) + " ").c_str(), &name)) return -1;
  if (name.empty()) return 0;
  // A second alias of the same name would be hidden behind the first, as lookups stop at the first
  // match.
  if (child_named(root, name.c_str())) {
    say(msg(1650, "Alias already exists\n"));
    return 0;
  }
  const AxmlHandle alias = AxmlElem_add_child(root, name.c_str());
  if (!alias) return xml_failure(doc, root);
  const char *prompts[4] = {msg(2011, "Enter the name of the precompiler: "), msg(2012, "Enter precompiler options: "),
                            msg(2025, "Enter precompiler directives: "),
                            msg(2027, "Enter required precompiler extension if any: ")};
  for (int i = 0; i < 4; ++i) {
    std::string v;
    // Only the first prompt gives up at the end of input. At the later ones v is simply empty, so
    // the remaining settings are still added, with empty values.
    if (!ask(prompts[i], &v) && i == 0) return -1;
    if (i == 3) v = with_period(v);
    const AxmlHandle e = AxmlElem_add_child(alias, kSettingNames[i]);
    if (!e || !AxmlElem_set_value(e, v.c_str(), static_cast<int32_t>(v.size()), 0)) return xml_failure(doc, alias);
  }
  return 0;
}

int remove(AxmlHandle doc, AxmlHandle root) {
  say(msg(1646, "\nRemove an alias\n"));
  std::string name;
  if (!ask((std::string(msg(1649, "Enter the alias name:")) + " ").c_str(), &name)) return -1;
  if (name.empty()) return 0;
  const AxmlHandle alias = child_named(root, name.c_str());
  if (!alias) {
    say(msg(1653, "Alias does not exist\n"));
    return 0;
  }
  print_settings(alias);
  std::string a;
  if (!ask(msg(1656, "Remove this alias? "), &a)) return -1;
  // Only an answer beginning with y or Y reaches the delete call; an empty answer or any other
  // text keeps the alias.
  if (!a.empty() && (a[0] == 'y' || a[0] == 'Y') && !AxmlElem_delete(alias)) return xml_failure(doc, alias);
  return 0;
}

int modify(AxmlHandle doc, AxmlHandle root) {
  say(msg(1647, "\nModify an alias\n"));
  std::string name;
  if (!ask((std::string(msg(1649, "Enter the alias name:")) + " ").c_str(), &name)) return -1;
  if (name.empty()) return 0;
  const AxmlHandle alias = child_named(root, name.c_str());
  if (!alias) {
    say(msg(1653, "Alias does not exist\n"));
    return 0;
  }
  for (const char *setting : kSettingNames) {
    AxmlHandle e = child_named(alias, setting);
    printf("%s: %s\n", setting, value_of(e).c_str());
    std::string v;
    const std::string prompt = std::string("Enter the ") + setting + ": ";
    // Settings changed before the end of input stay in the tree, and the caller still writes them
    // to the file.
    if (!ask(prompt.c_str(), &v)) return -1;
    // An empty answer keeps the old value. A single space is not empty and does replace it; text
    // of white space alone is dropped when a file is parsed with kOptions.
    if (v.empty()) continue;
    if (strcmp(setting, "Required-Precompiler-Extension") == 0) v = with_period(v);
    // An alias may lack some of the four settings, so the element is created once there is a value
    // to put in it.
    if (!e) e = AxmlElem_add_child(alias, setting);
    if (!e || !AxmlElem_set_value(e, v.c_str(), static_cast<int32_t>(v.size()), 0)) return xml_failure(doc, alias);
  }
  return 0;
}

int display(AxmlHandle root) {
  say(msg(1648, "Display aliases\nTo see a list of all alias names, enter an empty alias name"));
  say("\n");
  std::string name;
  if (!ask((std::string(msg(1649, "Enter the alias name:")) + " ").c_str(), &name)) return -1;
  if (name.empty()) {
    say("\n");
    say(msg(1657, "Current aliases\n\n"));
    for (AxmlHandle e = AxmlElem_first_child(root); e; e = AxmlElem_next_sibling(e)) printf("%s\n", AxmlElem_name(e));
    fflush(stdout);
    return 0;
  }
  const AxmlHandle alias = child_named(root, name.c_str());
  if (!alias) {
    say(msg(1653, "Alias does not exist\n"));
    return 0;
  }
  say(msg(1654, "\nCurrent alias information\n"));
  print_settings(alias);
  say("\n");
  return 0;
}

}  // namespace

std::string alias_file_name() {
  const char *value = ACGetValueRaw("PLINDOR_ALIAS_FILE", 0);
  return value && value[0] ? value : kDefaultAliasFile;
}

int find_alias(const std::string &file, const std::string &alias, AliasSettings *out) {
  struct stat st;
  // Anything that is not a regular file, such as a directory, is answered like a missing file
  // before the parser is tried.
  if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 6;
  Document doc(AxmlParser_new(file.c_str(), kOptions, 0));
  if (!doc.get()) return 6;
  const AxmlHandle root = AxmlParser_top_element(doc.get());
  // A document without a usable root ends in the same answer, 7, as an alias that is not found.
  const AxmlHandle e = root ? child_named(root, alias.c_str()) : 0;
  if (!e) return 7;
  read_settings(e, out);
  return 0;
}

int alias_dialogue() {
  std::string file;
  const std::string prompt = msg(2010, "Enter the name of the alias file: [/etc/plindor_alias.ini] ");
  if (!ask(prompt.c_str(), &file)) return 0;
  if (file.empty()) file = kDefaultAliasFile;
  AxmlHandle h;
  struct stat st;
  if (stat(file.c_str(), &st) != 0) {
    char line[A_MESSAGE_BUFFER];
    msprintf(line, msg(1232, "\n'%1' does not exist.  "), 1, file.c_str());
    say(line);
    // Any result but 1 ends the dialogue with 0 and creates no file.
    if (srv_get_yesno(msg(1233, "Do you want to create it [N]? "), 0) != 1) return 0;
    h = AxmlParser_new(nullptr, kOptions, 0);
    if (!h || !AxmlParser_set_top_element(h, "Aliases")) {
      const int r = xml_failure(h, 0);
      if (h) AxmlParser_release(h);
      return r;
    }
  } else {
    h = AxmlParser_new(file.c_str(), kOptions, 0);
    if (!h) return xml_failure(0, 0);
  }
  // From here on each return releases the tree through doc. The returns above this line have to
  // deal with h themselves.
  Document doc(h);
  AxmlHandle root = AxmlParser_top_element(h);
  if (!root) return xml_failure(h, 0);
  for (;;) {
    say("\nPlindor Alias file options\n");
    say("1 - Add an alias entry\n");
    say("2 - Remove an alias entry\n");
    say("3 - Modify an alias entry\n");
    say("4 - Display alias entries\n");
    say("5 - Exit\n");
    std::string answer;
    const bool got = ask("\nEnter choice [4]: ", &answer);
    // Up to three characters are read as the number; anything else is 4.
    int choice = atoi(answer.substr(0, 3).c_str());
    // "3x" is read as 3. An empty answer gives 0, "12" gives 12 and "0005" is cut to "000", so
    // these three all become 4.
    if (choice < 1 || choice > 5) choice = 4;
    if (!got) choice = 5;  // the end of input leaves the dialogue as Exit does
    if (choice == 5) break;
    int r = 0;
    switch (choice) {
      case 1: r = add(h, root); break;
      case 2: r = remove(h, root); break;
      case 3: r = modify(h, root); break;
      default: r = display(root); break;
    }
    // A result of 1 leaves without saving, so earlier changes of the session are lost. A negative
    // result only breaks the loop and goes on to the write below.
    if (r == 1) return 1;
    if (r < 0 || !press_return()) break;
  }
  // The write happens even if the session only displayed aliases, and it must come before doc
  // releases the tree on return.
  if (!AxmlParser_write(h, file.c_str())) return xml_failure(h, root);
  return 0;
}

}  // namespace plindor
