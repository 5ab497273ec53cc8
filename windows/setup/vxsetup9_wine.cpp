// Under wine and xvfb: vxsetup9 loaded as the ODBC administrator loads it,
// silent requests and dialog 1001 driven by caption and control id. The
// store is read back through the installer's own calls: the entry's keys,
// and the list of data sources (wine keeps a removed data source's section,
// so a removal shows in the list).
#include "windows/setup/dsn_record.h"
#include "windows/setup/resource.h"
#include "windows/tavkit/internal/wine_check.h"

#include <odbcinst.h>

using wine_check::answer_box;
using wine_check::drive;
using wine_check::item_text;
using wine_check::press;
using wine_check::section;
using wine_check::wait_window;
using vxsetup::DSNSetupRecord;

namespace {

const char kDriver[] = "Vexelon ODBC Driver";
const char kCaption[] = "Vexelon ODBC Setup";
const char kAbsent[] = "<absent>";

typedef BOOL(WINAPI *ConfigDSNFn)(HWND, WORD, LPCSTR, LPCSTR);
typedef void(WINAPI *ParseFn)(LPCSTR, DSNSetupRecord *);
typedef BOOL(WINAPI *SetFn)(HWND, DSNSetupRecord *);
ConfigDSNFn config_dsn;
ParseFn parse_attributes;
SetFn set_attributes;
HWND g_parent;

// An attribute list: texts ended by a zero byte, the whole by an empty one.
std::string attrs(std::initializer_list<std::string> texts) {
  std::string s;
  for (const std::string &t : texts) s.append(t).push_back('\0');
  s.push_back('\0');
  return s;
}

std::string value(const std::string &dsn, const char *key) {
  char buf[512];
  SQLGetPrivateProfileString(dsn.c_str(), key, kAbsent, buf, sizeof buf, "ODBC.INI");
  return buf;
}

// Wine's installer keeps the list of data sources under the local machine,
// where its profile reads do not look: the list is read from the registry.
std::string listed(const std::string &dsn) {
  HKEY k;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\ODBC\\ODBC.INI\\ODBC Data Sources", 0, KEY_READ, &k) != ERROR_SUCCESS)
    return kAbsent;
  char buf[256] = "";
  DWORD size = sizeof buf;
  LONG rc = RegQueryValueExA(k, dsn.c_str(), nullptr, nullptr, reinterpret_cast<BYTE *>(buf), &size);
  RegCloseKey(k);
  return rc == ERROR_SUCCESS ? buf : kAbsent;
}

BOOL silent(WORD request, const std::string &list) { return config_dsn(nullptr, request, kDriver, list.c_str()); }

void silent_requests() {
  section("silent requests");
  CHECK(silent(ODBC_ADD_DSN, attrs({"DSN=d1", "DESC=a", "Description=b", "host=h"})));
  CHECK_STR(value("d1", "Description"), "b");
  CHECK_STR(value("d1", "Host"), "h");
  CHECK_STR(value("d1", "Database"), kAbsent);
  CHECK_STR(value("d1", "Preserve Cursor"), kAbsent);
  CHECK_STR(listed("d1"), kDriver);

  CHECK(silent(ODBC_ADD_DSN, attrs({"DSN=d2", "Host=h2", "no equals sign", "Database=db"})));
  CHECK_STR(value("d2", "Host"), "h2");
  CHECK_STR(value("d2", "Database"), kAbsent);

  // Skipped keys: 32 characters or more, and unknown ones.
  CHECK(silent(ODBC_ADD_DSN, attrs({"DSN=d3", std::string(32, 'K') + "=v", "Unknown=u", "Host=h3"})));
  CHECK_STR(value("d3", "Host"), "h3");

  // Only the supplied keys: the stored Database stays.
  CHECK(silent(ODBC_ADD_DSN, attrs({"DSN=d4", "Database=db4", "Host=old"})));
  CHECK(silent(ODBC_CONFIG_DSN, attrs({"DSN=d4", "Host=h4"})));
  CHECK_STR(value("d4", "Host"), "h4");
  CHECK_STR(value("d4", "Database"), "db4");
  CHECK(silent(7, attrs({"DSN=d4", "Host=other request"})));  // handled as configure
  CHECK_STR(value("d4", "Host"), "other request");

  // A name longer than 32 characters never stands for its first 32.
  const std::string n32 = "abcdefghijklmnopqrstuvwxyz012345", n40 = n32 + "67890123";
  CHECK(silent(ODBC_ADD_DSN, attrs({"DSN=" + n32, "Host=short"})));
  // The installer may refuse the longer name; either way the shorter one
  // keeps its entry.
  if (silent(ODBC_ADD_DSN, attrs({"DSN=" + n40, "Host=long"}))) {
    CHECK_STR(listed(n40), kDriver);
    CHECK_STR(value(n40, "Host"), "long");
  } else {
    CHECK_STR(listed(n40), kAbsent);
  }
  CHECK_STR(listed(n32), kDriver);
  CHECK_STR(value(n32, "Host"), "short");

  // Both names of the character-set key are stored under the one the
  // driver reads.
  const std::string utf8 = "\"UTF8\" (CP CP_UTF8)", latin2 = "\"LATIN2\" Central European (CP 1250)";
  CHECK(silent(ODBC_ADD_DSN, attrs({"DSN=c1", "Character Set Name=" + utf8})));
  CHECK(silent(ODBC_ADD_DSN, attrs({"DSN=c2", "CHARACTER SET=" + latin2})));
  CHECK_STR(value("c1", "Character Set Name"), utf8);
  CHECK_STR(value("c2", "Character Set Name"), latin2);
  CHECK_STR(value("c1", "CHARACTER SET"), kAbsent);
  CHECK_STR(value("c2", "CHARACTER SET"), kAbsent);

  // Without a name: nothing to do.
  CHECK(!silent(ODBC_CONFIG_DSN, attrs({"Host=x"})));
  CHECK(!silent(ODBC_REMOVE_DSN, attrs({"Host=x"})));
  CHECK(!config_dsn(nullptr, ODBC_ADD_DSN, kDriver, nullptr));

  CHECK(silent(ODBC_REMOVE_DSN, attrs({"DSN=d2"})));
  CHECK_STR(listed("d2"), kAbsent);

  // Through the installer, which finds vxsetup9 by the driver's Setup value.
  CHECK(SQLConfigDataSource(nullptr, ODBC_ADD_DSN, kDriver, attrs({"DSN=viaodbc", "Host=hx"}).c_str()));
  CHECK_STR(value("viaodbc", "Host"), "hx");
  CHECK_STR(listed("viaodbc"), kDriver);

  DSNSetupRecord r{};
  std::string list = attrs({"DSN=p1", "SSL=yes"});
  parse_attributes(list.c_str(), &r);
  CHECK_STR(r.slot[vxsetup::kSsl].text, "yes");
  CHECK_EQ(r.slot[vxsetup::kSsl].supplied, 1);
  DSNSetupRecord fresh{};
  fresh.is_new = 1;
  CHECK(!set_attributes(nullptr, &fresh));  // a new data source without a name
}

struct DialogSeen {
  std::string dsn, host, charset, password_style;
  LRESULT preserve = -2, scrollable = -2, limit = 0;
  bool dsn_enabled = true, ok_enabled = false, ok_enabled_after = false, centred = false;
  std::string box;
  bool still_open = false;
};

HWND wait_dialog() { return wait_window(kCaption, 15000, IDC_DSN); }

std::string selected(HWND dlg, int id) {
  LRESULT sel = SendDlgItemMessageA(dlg, id, CB_GETCURSEL, 0, 0);
  if (sel == CB_ERR) return "<none>";
  char buf[256] = "";
  SendDlgItemMessageA(dlg, id, CB_GETLBTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(buf));
  return buf;
}

void look(HWND dlg, DialogSeen &s) {
  s.dsn = item_text(dlg, IDC_DSN);
  s.host = item_text(dlg, IDC_HOST);
  s.charset = selected(dlg, IDC_CHARSET);
  s.preserve = SendDlgItemMessageA(dlg, IDC_PRESERVE, CB_GETCURSEL, 0, 0);
  s.scrollable = SendDlgItemMessageA(dlg, IDC_SCROLLABLE, CB_GETCURSEL, 0, 0);
  s.limit = SendDlgItemMessageA(dlg, IDC_DSN, EM_GETLIMITTEXT, 0, 0);
  s.dsn_enabled = IsWindowEnabled(GetDlgItem(dlg, IDC_DSN));
  s.ok_enabled = IsWindowEnabled(GetDlgItem(dlg, IDOK));
  s.password_style = (GetWindowLongA(GetDlgItem(dlg, IDC_PASSWORD), GWL_STYLE) & ES_PASSWORD) ? "masked" : "plain";
  RECT d, p;
  GetWindowRect(dlg, &d);
  GetClientRect(g_parent, &p);
  POINT corner = {0, 0};
  ClientToScreen(g_parent, &corner);
  s.centred = d.left == corner.x + ((p.right - (d.right - d.left)) >> 1) &&
              d.top == corner.y + ((p.bottom - (d.bottom - d.top)) >> 1);
}

void set_name(HWND dlg, const char *name) {
  SetDlgItemTextA(dlg, IDC_DSN, name);
  Sleep(100);
}

void dialog_requests() {
  section("dialog: stored values");
  g_parent = CreateWindowA("STATIC", "Tk Administrator", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 40, 800, 700, nullptr,
                           nullptr, nullptr, nullptr);
  const std::string latin2 = "\"LATIN2\" Central European (CP 1250)";
  const std::string ascii = "\"ASCII\" ASCII or ISO8859-1(CP 1252)";

  // Stored values shown; "on" is not "ON"; OK writes every key.
  CHECK(silent(ODBC_ADD_DSN, attrs({"DSN=g1", "Host=h7", "Preserve Cursor=on", "Scrollable Cursor=ON",
                                    "Character Set Name=\"LATIN2\"", "Password=pw"})));
  DialogSeen s;
  {
    auto *d = drive([&] {
      HWND dlg = wait_dialog();
      if (dlg == nullptr) return;
      look(dlg, s);
      press(dlg, IDOK);
    });
    CHECK(config_dsn(g_parent, ODBC_CONFIG_DSN, kDriver, attrs({"DSN=g1"}).c_str()));
    delete d;
  }
  CHECK_STR(s.dsn, "g1");
  CHECK_STR(s.host, "h7");
  CHECK_EQ(s.preserve, 1);
  CHECK_EQ(s.scrollable, 0);
  CHECK_STR(s.charset, latin2);
  CHECK_EQ(s.limit, 32);
  CHECK_STR(s.password_style, "masked");
  CHECK(s.ok_enabled);
  CHECK(s.centred);
  for (int i = 0; i < vxsetup::kEntryKeyCount; ++i)
    if (value("g1", vxsetup::kEntryKeys[i].key) == kAbsent)
      wine_check::fail(__FILE__, __LINE__, std::string("not written: ") + vxsetup::kEntryKeys[i].key);
  CHECK_STR(value("g1", "Description"), "");
  CHECK_STR(value("g1", "Preserve Cursor"), "OFF");
  CHECK_STR(value("g1", "Scrollable Cursor"), "ON");
  CHECK_STR(value("g1", "Password"), "pw");
  CHECK_STR(value("g1", "Character Set Name"), latin2);
  CHECK_STR(value("g1", "CHARACTER SET"), kAbsent);

  section("new data source");
  // A new data source: OK only with a name; the default character set.
  DialogSeen n;
  {
    auto *d = drive([&] {
      HWND dlg = wait_dialog();
      if (dlg == nullptr) return;
      look(dlg, n);
      set_name(dlg, "g2");
      n.ok_enabled_after = IsWindowEnabled(GetDlgItem(dlg, IDOK));
      press(dlg, IDOK);
    });
    CHECK(config_dsn(g_parent, ODBC_ADD_DSN, kDriver, nullptr));
    delete d;
  }
  CHECK(!n.ok_enabled);
  CHECK(n.ok_enabled_after);
  CHECK_EQ(n.preserve, 1);
  CHECK_STR(n.charset, ascii);
  CHECK_STR(listed("g2"), kDriver);
  CHECK_STR(value("g2", "Character Set Name"), ascii);
  CHECK_STR(value("g2", "Preserve Cursor"), "OFF");

  section("cancel");
  // Cancel writes nothing.
  {
    auto *d = drive([&] {
      HWND dlg = wait_dialog();
      if (dlg != nullptr) press(dlg, IDCANCEL);
    });
    CHECK(!config_dsn(g_parent, ODBC_ADD_DSN, kDriver, attrs({"DSN=g3", "Host=h3"}).c_str()));
    delete d;
  }
  CHECK_STR(listed("g3"), kAbsent);
  CHECK_STR(value("g3", "Host"), kAbsent);

  section("rename");
  // A renamed data source is listed only under its new name.
  CHECK(silent(ODBC_ADD_DSN, attrs({"DSN=g4", "Host=h4"})));
  {
    auto *d = drive([&] {
      HWND dlg = wait_dialog();
      if (dlg == nullptr) return;
      set_name(dlg, "g4new");
      press(dlg, IDOK);
    });
    CHECK(config_dsn(g_parent, ODBC_CONFIG_DSN, kDriver, attrs({"DSN=g4"}).c_str()));
    delete d;
  }
  CHECK_STR(listed("g4new"), kDriver);
  CHECK_STR(listed("g4"), kAbsent);
  CHECK_STR(value("g4new", "Host"), "h4");
  // Another letter case is the same name: nothing removed.
  {
    auto *d = drive([&] {
      HWND dlg = wait_dialog();
      if (dlg == nullptr) return;
      set_name(dlg, "G4NEW");
      press(dlg, IDOK);
    });
    CHECK(config_dsn(g_parent, ODBC_CONFIG_DSN, kDriver, attrs({"DSN=g4new"}).c_str()));
    delete d;
  }
  CHECK(listed("g4new") == kDriver || listed("G4NEW") == kDriver);

  section("invalid name");
  // An invalid name: the message, and the dialog stays open.
  DialogSeen v;
  {
    auto *d = drive([&] {
      HWND dlg = wait_dialog();
      if (dlg == nullptr) return;
      set_name(dlg, "bad[name");
      press(dlg, IDOK);
      HWND box = wait_window(kCaption, 10000, wine_check::kBoxText, IDC_DSN);
      if (box != nullptr) {
        v.box = item_text(box, wine_check::kBoxText);
        press(box, IDOK);
        Sleep(300);
      }
      v.still_open = IsWindow(dlg) && IsWindowVisible(dlg);
      press(dlg, IDCANCEL);
    });
    CHECK(!config_dsn(g_parent, ODBC_ADD_DSN, kDriver, attrs({"DSN=g5"}).c_str()));
    delete d;
  }
  CHECK_STR(v.box, "Invalid character entered in data source name.");
  CHECK(v.still_open);
  CHECK_STR(listed("bad[name"), kAbsent);

  section("default data source");
  // The default data source keeps its name.
  DialogSeen def;
  {
    auto *d = drive([&] {
      HWND dlg = wait_dialog();
      if (dlg == nullptr) return;
      look(dlg, def);
      press(dlg, IDCANCEL);
    });
    config_dsn(g_parent, ODBC_CONFIG_DSN, kDriver, attrs({"DSN=DEFAULT"}).c_str());
    delete d;
  }
  CHECK_STR(def.dsn, "DEFAULT");
  CHECK(!def.dsn_enabled);

  section("supplied character set");
  // A supplied character set selects its entry.
  DialogSeen cs;
  {
    auto *d = drive([&] {
      HWND dlg = wait_dialog();
      if (dlg == nullptr) return;
      look(dlg, cs);
      press(dlg, IDCANCEL);
    });
    config_dsn(g_parent, ODBC_ADD_DSN, kDriver, attrs({"DSN=g6", "CHARACTER SET=\"utf8\""}).c_str());
    delete d;
  }
  CHECK_STR(cs.charset, "\"UTF8\" (CP CP_UTF8)");

  // The installer refuses to register the name: the warning of messages
  // 500 and 501 with a window, nothing written; silently just FALSE.
  section("registration refused");
  CHECK(!silent(ODBC_ADD_DSN, attrs({"DSN=bad]name", "Host=x"})));
  CHECK_STR(value("bad]name", "Host"), kAbsent);
  DSNSetupRecord bad{};
  std::string list = attrs({"DSN=bad]name", "Host=x"});
  parse_attributes(list.c_str(), &bad);
  bad.driver = kDriver;
  std::string warning;
  {
    auto *d = drive([&] { warning = answer_box("Data source not registered", IDOK); });
    CHECK(!set_attributes(g_parent, &bad));
    delete d;
  }
  CHECK_STR(warning, "The ODBC installer refused to register the data source \"bad]name\".");
  CHECK_STR(value("bad]name", "Host"), kAbsent);

  section("removal");
  // Removing shows nothing, even with a parent window.
  bool shown = false;
  {
    auto *d = drive([&] {
      HWND dlg = wait_window(kCaption, 1500);
      shown = dlg != nullptr;
      if (dlg != nullptr) press(dlg, IDCANCEL);
    });
    CHECK(config_dsn(g_parent, ODBC_REMOVE_DSN, kDriver, attrs({"DSN=g2"}).c_str()));
    delete d;
  }
  CHECK(!shown);
  CHECK_STR(listed("g2"), kAbsent);
  DestroyWindow(g_parent);
}

}  // namespace

int main() {
  setvbuf(stdout, nullptr, _IONBF, 0);
  HMODULE m = LoadLibraryA("vxsetup9.dll");
  if (m == nullptr) {
    std::printf("vxsetup9.dll not loaded\n");
    return 1;
  }
  config_dsn = reinterpret_cast<ConfigDSNFn>(reinterpret_cast<void (*)()>(GetProcAddress(m, "ConfigDSN")));
  parse_attributes = reinterpret_cast<ParseFn>(reinterpret_cast<void (*)()>(GetProcAddress(m, "ParseAttributes")));
  set_attributes = reinterpret_cast<SetFn>(reinterpret_cast<void (*)()>(GetProcAddress(m, "SetDSNAttributes")));
  if (config_dsn == nullptr || parse_attributes == nullptr || set_attributes == nullptr) {
    std::printf("vxsetup9.dll exports missing\n");
    return 1;
  }
  silent_requests();
  dialog_requests();
  return wine_check::finish("vxsetup9");
}
