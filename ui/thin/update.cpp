// The automatic update: the display host fetches a newer installer (and,
// when it asks, an installer engine) from this machine, and sends back the
// log of its update, which is kept here.
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "kelmo/config.h"
#include "ui/thin/internal/clientcopy.h"
#include "ui/thin/internal/form.h"
#include "zakterm/control.h"
#include "zakterm/thinclient.h"
#include "zakterm/thinctl.h"
#include "zakterm/thinnames.h"
#include "zakterm/thintrace.h"

namespace {

// A received log is kept only up to this size.
constexpr size_t kMostLog = 1024 * 1024;

// The runtime's progress-dialog record (three texts, two numbers, a flag, a
// line number), as the progress-dialog form reads it.
struct ProgressRecord {
  char title[255], text[255], text3[255];
  long number, number2;
  unsigned char flag;
  long line;
};

const char *value(const char *name) {
  const char *v = ACGetValueRaw(name, 0);
  return v ? v : "";
}

void set_text(char *field, const char *text) { snprintf(field, 255, "%s", text ? text : ""); }

// The download progress dialog with its title, cancel message and the two
// lines of the description; 0 when the display host made none.
uint32_t open_dialog() {
  ProgressRecord r{};
  set_text(r.title, value("TC_DOWNLOAD_DIALOG_TITLE"));
  set_text(r.text, value("TC_DOWNLOAD_CANCEL_MESSAGE"));
  const int made = Athinapp_w_progress_dialog(PROGRESS_DIALOG_CREATE, nullptr, &r);
  const uint32_t dialog = static_cast<uint32_t>(made);
  if (!dialog) return 0;
  void *h = reinterpret_cast<void *>(static_cast<uintptr_t>(dialog));
  const std::string description = value("TC_DOWNLOAD_DESCRIPTION");
  const size_t split = description.find("\\n");
  ProgressRecord line{};
  line.line = 1;
  set_text(line.text, description.substr(0, split).c_str());
  Athinapp_w_progress_dialog(PROGRESS_DIALOG_SET_LINE, h, &line);
  if (split != std::string::npos) {
    line.line = 2;
    set_text(line.text, description.substr(split + 2).c_str());
    Athinapp_w_progress_dialog(PROGRESS_DIALOG_SET_LINE, h, &line);
  }
  Athinapp_w_progress_dialog(PROGRESS_DIALOG_RESET_TIMER, h, nullptr);
  // The download shows its progress in it.
  Athinapp_w_progress_dialog(PROGRESS_DIALOG_C_COPY, h, nullptr);
  return dialog;
}

void close_dialog(uint32_t dialog) {
  if (dialog) Athinapp_w_progress_dialog(PROGRESS_DIALOG_DESTROY, reinterpret_cast<void *>(static_cast<uintptr_t>(dialog)), nullptr);
}

// A download with its own dialog when TC_DOWNLOAD_DIALOG asks for one.
int download(const char *server, const char *client, int ask, bool with_dialog) {
  uint32_t dialog = 0;
  if (with_dialog && !(dialog = open_dialog())) return -8;
  const int r = athinapp_download_file(server, client, ask);
  close_dialog(dialog);
  return r;
}

std::string message_of(int code, const char *server) {
  char text[4200];
  switch (code) {
    case 0: return "";
    case 1: return "Network error";
    case 2: return "Download error on client";
    case 3: return "Incorrect network message size";
    case 5: return "Download cancelled";
    case 6: snprintf(text, sizeof text, "%.4096s does not exist on the server", server); return text;
    case 7: snprintf(text, sizeof text, "Server cannot open %.4096s", server); return text;
    case 8: return "Server could not create the download progress dialog";
    default: return "Unexpected error";
  }
}

// The directory part of a name with either separator, the separator kept.
std::string directory_of(const std::string &name) {
  const size_t at = name.find_last_of("/\\");
  return at == std::string::npos ? std::string() : name.substr(0, at + 1);
}

}  // namespace

extern "C" {

int athinapp_download_file(const char *serverPath, const char *clientPath, int ask) {
  if (!serverPath || !clientPath) return 0;
  if (g_nTraceLevel > 0 && strlen(clientPath) + 5 > static_cast<size_t>(g_nThinMaxMessageSize)) {
    Athin_trace(">>Destination filename too long for message buffer", 1);
  }
  if (strlen(clientPath) + 5 > static_cast<size_t>(g_nThinMaxMessageSize)) {
    thin::set_copy_error(9);
    return 0;
  }
  thin::ClientCopy c;
  c.source = serverPath;
  c.destination = clientPath;
  c.destination_on_client = true;
  c.flag4 = ask;
  return thin::client_copy(c) ? thin::last_copy_status() : 0;
}

void athinapp_auto_update(int responseId, const unsigned char *payload, int32_t length) {
  const bool with_dialog = ACGetValueBool("TC_DOWNLOAD_DIALOG", 0) != 0;
  const std::string server = value("TC_INSTALLER_SERVER_FILE");
  const std::string client = value("TC_INSTALLER_CLIENT_FILE");
  const int ask = ACGetValueBool("TC_AUTO_UPDATE_QUERY", 0) != 0;
  std::string failed_server = server;
  int code = 0;
  int result = download(server.c_str(), client.c_str(), ask, with_dialog);
  if (result < 0) {
    code = 8;
    result = 0;
  } else if (!result) {
    code = thin::copy_error();
  }
  const unsigned char engine = payload && length > 0 ? payload[0] : 0;
  if (result && (engine == 1 || engine == 2)) {
    const char *name = engine == 1 ? "InstMsiA.exe" : "InstMsiW.exe";
    const std::string from = directory_of(server) + name;
    const std::string to = directory_of(client) + name;
    failed_server = from;
    result = download(from.c_str(), to.c_str(), ask, with_dialog);
    if (result < 0) {
      code = 8;
      result = 0;
    } else {
      code = result ? 0 : thin::copy_error();
    }
  }
  const std::string message = result ? "" : message_of(code ? code : 4, failed_server.c_str());
  thin::Pack p;
  p.i8(result ? 1 : 0).i32(result ? 0 : code).sz(message.c_str());
  if (p.ok()) Athin_queue_response(TC_AUTO_UPDATE, 0, responseId, p.data(), p.length());
  Athin_flush();
}

void Athinapp_receive_update_log(const unsigned char *payload, int32_t length) {
  if (!payload || length <= 0) return;
  const unsigned char *nul = static_cast<const unsigned char *>(memchr(payload, 0, static_cast<size_t>(length)));
  if (!nul) return;
  // The display host's name may say anything: only the characters of a
  // plain file name are kept, so the log stays where the setting puts it.
  std::string host;
  for (const unsigned char *c = payload; c < nul; ++c)
    if ((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') || *c == '.' ||
        *c == '_' || *c == '-')
      host += static_cast<char>(*c);
  if (host.find_first_not_of('.') == std::string::npos) host = "_" + host;
  const unsigned char *log = nul + 1;
  size_t log_length = static_cast<size_t>(payload + length - log);
  if (log_length > kMostLog) log_length = kMostLog;

  const char *setting = ACGetValueRaw("TC_SERVER_LOG_FILE", 0);
  if (!setting || !*setting) setting = "autoupdate.%c.%p.log";
  const bool append = *setting == '+';
  if (append) ++setting;
  std::string name;
  for (const char *s = setting; *s; ++s) {
    if (s[0] == '%' && s[1] == 'c') {
      name += host;
      ++s;
    } else if (s[0] == '%' && s[1] == 'p') {
      name += std::to_string(static_cast<long>(getpid()));
      ++s;
    } else {
      name += *s;
    }
  }
  char line[4200];
  if (g_nTraceLevel > 0) {
    snprintf(line, sizeof line, "Received file %.4096s from client", name.c_str());
    Athin_trace(line, 1);
  }
  FILE *f = fopen(name.c_str(), append ? "a" : "w");
  if (!f) {
    if (g_nTraceLevel > 0) {
      snprintf(line, sizeof line, "Can't open %.4096s", name.c_str());
      Athin_trace(line, 1);
    }
    return;
  }
  if (log_length) fwrite(log, 1, log_length, f);
  fclose(f);
}

}  // extern "C"
