// External forms of a CGI run: the CGI header, HTML templates filled from
// the program's items, redirects, the submitted form read back into the
// items, and messages written as HTML pages.
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <string>
#include <vector>

#include "cobexec/runtime.h"
#include "kelmo/config.h"
#include "kelmo/filename.h"
#include "kelmo/message.h"
#include "kelmo/pathlist.h"
#include "runtime/internal/extbytes.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/operand.h"
#include "runtime/internal/options.h"
#include "runtime/internal/rtaccept.h"
#include "runtime/internal/services.h"
#include "runtime/screen/cgi/cgi.h"
#include "runtime/internal/msgtext.h"

namespace {

bool g_header_written = false;

// One item of the statement's form: the item, its occurrences and the name
// the form gives it.
struct FormItem {
  OperandRecord item;
  int16_t occurrences;
  uint16_t distance;
  std::string name;  // trailing spaces dropped
};

std::vector<FormItem> &items() {
  static std::vector<FormItem> list;
  return list;
}

std::string trimmed(const unsigned char *data, int64_t size) {
  if (!data || size <= 0) return {};
  size_t n = static_cast<size_t>(size);
  while (n > 0 && data[n - 1] == ' ') --n;
  return std::string(reinterpret_cast<const char *>(data), n);
}

void write_text(const std::string &text) { Acgi_write(text.data(), text.size()); }

[[noreturn]] void automatic_call_failed(const char *operation, int result, const char *statement) {
  char number[16];
  snprintf(number, sizeof number, "%d", result);
  char text[A_MESSAGE_BUFFER];
  cobexec::fill_message(
      text, message_get(1933, 0, "An automatic call to C$SERVER-EXTENSION %1 returned %2 during %3 external-form\n"),
      operation, number, statement);
  run_abort("%s", text);
  __builtin_unreachable();
}

// The item's data from its first occurrence, trailing spaces dropped.
std::string item_text(const FormItem &f) { return trimmed(f.item.address, f.item.size); }

const FormItem *find_item(const char *name, size_t length) {
  for (const FormItem &f : items())
    if (f.name.size() == length && strncasecmp(f.name.data(), name, length) == 0) return &f;
  return nullptr;
}

// Copies line with its "%%NAME%%" placeholders filled in.
std::string fill_line(const std::string &line) {
  std::string out;
  size_t at = 0;
  while (at < line.size()) {
    const size_t open = line.find("%%", at);
    if (open == std::string::npos) break;
    const size_t close = line.find("%%", open + 2);
    if (close == std::string::npos) break;
    out.append(line, at, open - at);
    const FormItem *f = find_item(line.data() + open + 2, close - open - 2);
    if (f) out += item_text(*f);
    else out.append(line, open, close + 2 - open);
    at = close + 2;
  }
  out.append(line, at, std::string::npos);
  return out;
}

bool ends_with_nocase(const std::string &name, const char *suffix) {
  const size_t n = strlen(suffix);
  return name.size() >= n && strcasecmp(name.c_str() + name.size() - n, suffix) == 0;
}

// Opens the template: each directory of HTML_TEMPLATE_PREFIX with the
// name's forms in turn; last_tried is the last path tried.
FILE *open_template(const std::string &name, std::string &last_tried) {
  std::vector<std::string> forms;
  if (ends_with_nocase(name, ".html") || ends_with_nocase(name, ".htm")) {
    forms.push_back(name);
  } else {
    for (const char *suffix : {".html", ".htm", ".HTML", ".HTM", ""}) forms.push_back(name + suffix);
  }
  const char *prefix = ACGetValueRaw("HTML_TEMPLATE_PREFIX", 0);
  char directory[A_PATH_ELEMENT_SIZE];
  const char *cursor = nullptr;
  for (int first = 1; Aget_path_element(directory, nullptr, prefix ? prefix : "", first, &cursor); first = 0) {
    for (const std::string &form : forms) {
      std::string path = form;
      if (*directory) {
        path = directory;
        if (path.back() != '/') path += '/';
        path += form;
      }
      last_tried = path;
      if (FILE *f = fopen(path.c_str(), "r")) return f;
    }
  }
  return nullptr;
}

void write_template(const std::string &name) {
  Acgi_header();
  std::string last;
  FILE *f = open_template(name, last);
  if (!f) {
    write_text("Can't open HTML template \"" + last + "\"<BR>\n");
    return;
  }
  std::string line;
  char piece[257];
  while (fgets(piece, sizeof piece, f)) {
    line += piece;
    if (line.back() != '\n') continue;
    write_text(fill_line(line));
    line.clear();
  }
  if (!line.empty()) write_text(fill_line(line));
  fclose(f);
}

void write_items_without_template() {
  const bool debug = ACGetValueBool("CGI_DEBUG_DISPLAY", 0) != 0;
  if (debug) {
    Acgi_header();
    for (const FormItem &f : items()) {
      const int64_t size = f.item.size > 100 ? 100 : f.item.size;
      write_text(f.name + " = " + trimmed(f.item.address, size) + "<BR>\n");
    }
    return;
  }
  const bool extension = ACGetValueBool("CGI_SERVER_EXTENSION", 0) != 0;
  for (const FormItem &f : items()) {
    const std::string text = item_text(f);
    if (extension) ACSEBufferAppend(text.data(), static_cast<int>(text.size()));
    else write_text(text);
  }
  if (extension) {
    const int result = ACSESend(nullptr, 0);
    if (result != 0) automatic_call_failed("CSE-SEND", result, "DISPLAY");
  }
}

bool numeric_target(int type) {
  return cobexec::is_numeric_type(type) || type == OP_FLOAT || type == OP_NUM_EDITED ||
         type == OP_NUM_EDITED_BWZ || type == OP_UNUM_EDITED;
}

void next_request() {
  int result = ACSESend(nullptr, 0);
  if (result != 0) automatic_call_failed("CSE-SEND", result, "ACCEPT");
  const int timeout = ACGetValueLong("SE_INACTIVITY_TIMEOUT", 0);
  const int length = ACSEWaitForInput(timeout);
  if (length < 1) {
    char operation[48];
    snprintf(operation, sizeof operation, "CSE-WAIT-FOR-INPUT %d", timeout);
    automatic_call_failed(operation, length, "ACCEPT");
  }
  result = ACSEReceive(nullptr, length);
  if (result < 0) automatic_call_failed("CSE-RECEIVE", result, "ACCEPT");
}

// Stores the found value (or its stand-in for a missing one) into
// occurrence c of the item.
void store(const FormItem &f, int c, const char *value, int length) {
  const OperandRecord saved = opA;
  opA = f.item;
  opA.address += static_cast<int64_t>(c - 1) * f.distance;
  if (length <= 0) {
    value = numeric_target(f.item.type) ? "0" : " ";
    length = 1;
  }
  Acnvert(value, length, 0, nullptr);
  opA = saved;
}

}  // namespace

void Acgi_write(const char *data, size_t length) {
  if (!length) return;
  if (Aoptions.cgi_server_port) {
    ACSEBufferAppend(data, static_cast<int>(length));
    return;
  }
  fwrite(data, 1, length, stdout);
  fflush(stdout);
}

extern "C" {

COBEXEC_API void Acgi_header(void) {
  if (g_header_written || !ACGetValueBool("CGI_AUTO_HEADER", 0)) return;
  g_header_written = true;
  std::string header;
  const char *type = ACGetValueRaw("CGI_CONTENT_TYPE", 0);
  if (type && *type) header = std::string("Content-type: ") + type + "\n";
  if (ACGetValueBool("CGI_NO_CACHE", 0)) header += "Pragma: no-cache\n";
  header += "\n";
  write_text(header);
}

COBEXEC_API void Aext_form_item(int distance) {
  FormItem f;
  f.item = opA;
  f.occurrences = static_cast<int16_t>(Arca.regA);
  f.distance = static_cast<uint16_t>(distance);
  f.name = trimmed(opB.address, opB.size);
  items().push_back(std::move(f));
}

COBEXEC_API void Aext_form_display(void) {
  const std::string target = trimmed(opA.address, opA.size);
  if (target.find("://") != std::string::npos) {
    // Only the text up to a line end: nothing after it may become a header.
    const std::string location = target.substr(0, target.find_first_of("\r\n"));
    write_text("Location: " + location + "\n\n");
  } else if (!target.empty()) {
    write_template(target);
  } else {
    write_items_without_template();
  }
  items().clear();
}

COBEXEC_API void Aext_form_accept(void) {
  if (ACGetValueBool("CGI_SERVER_EXTENSION", 0)) next_request();
  const bool clear_missing = ACGetValueBool("CGI_CLEAR_MISSING_VALUES", 0) != 0;
  // The list is the statement's: copy it, so that a stop inside the
  // conversion cannot leave it half used.
  const std::vector<FormItem> form = std::move(items());
  items().clear();
  for (const FormItem &f : form) {
    if (f.occurrences < 0) continue;
    const int count = f.occurrences == 0 ? 1 : f.occurrences;
    const int64_t room = f.item.size + (f.item.scale ? 1 : 0);
    std::string value(static_cast<size_t>(room > 0 ? room : 1), ' ');
    for (int c = 1; c <= count; ++c) {
      const int found = AgetCGI(f.name.data(), static_cast<int>(f.name.size()), value.data(),
                                static_cast<int>(value.size()), c);
      if (found < 0 && !clear_missing) continue;
      store(f, c, value.data(), found);
    }
  }
}

}  // extern "C"

// Stop messages of a CGI run become a page: the text is written escaped,
// since it names programs and files that may hold markup characters.
void Ahtml_msg(const char *text) {
  Acgi_header();
  std::string page;
  for (const char *p = text ? text : ""; *p; ++p) {
    switch (*p) {
      case '<': page += "&lt;"; break;
      case '>': page += "&gt;"; break;
      case '&': page += "&amp;"; break;
      case '\n': page += "<BR>\n"; break;
      default: page += *p; break;
    }
  }
  write_text(page);
}

void Acgi_reset_forms_for_tests(void) {
  g_header_written = false;
  items().clear();
}

// Ext2 39 ExtFormItem (the item, then the distance word), 40 DispExtForm
// and 41 AcptExtForm: operand A is the descriptor x.
void Aext_form_ext2(int code, uint32_t x) {
  cobexec::extops::load_into(&opA, x);
  switch (code) {
    case 39: Aext_form_item(cobexec::extops::next_word()); break;
    case 40: Aext_form_display(); break;
    default: Aext_form_accept(); break;
  }
}
