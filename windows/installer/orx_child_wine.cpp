// A program the installer's wine harness has the script start: it writes
// what it sees, or talks to the installer's main window.
//   orx_child_wine env NAME FILE      FILE = the variable's value
//   orx_child_wine exit N             ends with code N
//   orx_child_wine progress N FILE    "UPG_PROGBAR:N", FILE = the bar's position
//   orx_child_wine ask PIPE FILE      "MESSAGGIO:ciao|cap|yesno,iconquestion|PIPE", FILE = the answer
//   orx_child_wine bar FILE           FILE = the bar's position
//   orx_child_wine odd                three fields, and data without a terminator
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void write_file(const char *path, const std::string &text) {
  FILE *f = std::fopen(path, "wb");
  if (f == nullptr) return;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

HWND installer() {
  for (int i = 0; i < 100; ++i) {
    HWND w = FindWindowA("ORX_INST_CNAME", nullptr);
    if (w != nullptr) return w;
    Sleep(100);
  }
  return nullptr;
}

void send(HWND w, const void *data, DWORD size) {
  COPYDATASTRUCT cd{0, size, const_cast<void *>(data)};
  DWORD_PTR result;
  SendMessageTimeoutA(w, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cd), SMTO_NORMAL, 30000, &result);
}

void send_text(HWND w, const std::string &text) { send(w, text.c_str(), static_cast<DWORD>(text.size() + 1)); }

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) return 2;
  std::string mode = argv[1];
  if (mode == "env" && argc == 4) {
    char value[8192] = "<unset>";
    GetEnvironmentVariableA(argv[2], value, sizeof value);
    write_file(argv[3], value);
    return 0;
  }
  if (mode == "exit" && argc == 3) return std::atoi(argv[2]);
  HWND w = installer();
  if (w == nullptr) return 3;
  if (mode == "progress" && argc == 4) {
    send_text(w, std::string("UPG_PROGBAR:") + argv[2]);
    LRESULT pos = SendDlgItemMessageA(w, 1008, PBM_GETPOS, 0, 0);
    write_file(argv[3], std::to_string(pos));
    return 0;
  }
  if (mode == "bar" && argc == 3) {
    write_file(argv[2], std::to_string(SendDlgItemMessageA(w, 1008, PBM_GETPOS, 0, 0)));
    return 0;
  }
  if (mode == "ask" && argc == 4) {
    std::string name = std::string("\\\\.\\pipe\\") + argv[2];
    HANDLE pipe = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 256, 256, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) return 4;
    send_text(w, std::string("MESSAGGIO:ciao|cap|yesno,iconquestion|") + argv[2]);
    ConnectNamedPipe(pipe, nullptr);  // already connected by the installer's write
    char answer[64] = "";
    DWORD n = 0;
    ReadFile(pipe, answer, sizeof answer - 1, &n, nullptr);
    answer[n] = '\0';
    CloseHandle(pipe);
    write_file(argv[3], answer);
    return 0;
  }
  if (mode == "odd") {
    send_text(w, "MESSAGGIO:tre|campi|ok");
    const char unterminated[] = {'S', 'C', 'R', 'I', 'V', 'I', ':', 'n', 'o', 'z', 'e', 'r', 'o'};
    send(w, unterminated, sizeof unterminated);
    send_text(w, "SCRIVI:dopo");
    return 0;
  }
  return 2;
}
