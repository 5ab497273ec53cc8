// The automatic update against a peer on a socket pair: the installer's
// download, the progress dialog, the installer engine, the answer, and the
// update log the display host sends back.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "kelmo/config.h"
#include "ui/thin/internal/clientcopy.h"
#include "ui/thin/thintesting.h"
#include "zakterm/control.h"
#include "zakterm/thinclient.h"
#include "zakterm/thinnames.h"
#include "zakterm/thinsettings.h"

namespace {

using thintest::be16;
using thintest::be32;
using thintest::Bytes;
using thintest::cat;
using thintest::Seen;

// The bytes alone, with no length and no closing zero. The log messages put their own {0} after
// the name, so they build on this and not on sz.
Bytes str(const std::string &s) { return Bytes(s.begin(), s.end()); }
// A text as the messages carry it: a two-byte length that counts the closing zero, the text, then
// the zero. "b" therefore has length 2, and the empty text still takes length 1 and one zero byte.
Bytes sz(const std::string &s) { return cat({be16(static_cast<int>(s.size() + 1)), str(s), {0}}); }

std::string slurp(const std::string &path) {
  std::string out;
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return "<none>";
  int c;
  while ((c = fgetc(f)) != EOF) out += static_cast<char>(c);
  fclose(f);
  return out;
}

// The settings these tests change, restored afterwards (a value that was
// not set goes back to not set).
const char *const kSettings[] = {"TC_INSTALLER_SERVER_FILE",  "TC_INSTALLER_CLIENT_FILE",   "TC_DOWNLOAD_DIALOG_TITLE",
                                 "TC_DOWNLOAD_CANCEL_MESSAGE", "TC_DOWNLOAD_DESCRIPTION", "TC_SERVER_LOG_FILE"};

// Each test gets its own directory under /tmp and a dispatcher connected to the peer. The settings
// are process-wide, so SetUp saves them and TearDown puts them back for the next test.
class ThinUpdate : public thintest::DispatcherFixture {
 protected:
  void SetUp() override {
    for (const char *name : kSettings) {
      // A null value and an empty one are told apart by the first half of the pair. TearDown
      // relies on it to clear a setting that had no value instead of giving it an empty text.
      const char *v = ACGetValueRaw(name, 0);
      saved_.push_back({v != nullptr, v ? v : ""});
    }
    // A fatal assertion inside start_dispatcher leaves only that function. This wrapper makes it
    // end SetUp as well.
    ASSERT_NO_FATAL_FAILURE(start_dispatcher());
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // literal.
    char dir[] = "/tmp/thinupdXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    // With the dialog off a test needs to supply answers for the copies alone. The dialog test
    // turns it on itself, and TearDown sets it back to 1.
    ACSetValueBool("TC_DOWNLOAD_DIALOG", 0, 0);
  }
  void TearDown() override {
    // Restored while connected: a change without a connection would be
    // kept for the replay of the next one.
    Athin_set_connection(conn_, 26);
    // saved_ was filled in the order of kSettings, so the same index serves both.
    for (size_t i = 0; i < saved_.size(); ++i)
      ACSetValueRaw(kSettings[i], 0, saved_[i].first ? saved_[i].second.c_str() : nullptr);
    ACSetValueBool("TC_DOWNLOAD_DIALOG", 0, 1);
    // The mirrored settings this side kept for a replay go out and are
    // forgotten, so that no later test finds them.
    Athin_send_saved_config_settings();
    // Takes what the restoring above sent to the peer off the socket while the dispatcher is still
    // up.
    received();
    stop_dispatcher();
    std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
  }
  std::string file(const std::string &name, size_t size) {
    const std::string path = dir_ + "/" + name;
    FILE *f = fopen(path.c_str(), "wb");
    for (size_t i = 0; i < size; ++i) fputc('i', f);
    fclose(f);
    return path;
  }
  std::vector<Seen> of_code(const std::vector<Seen> &all, int code) {
    std::vector<Seen> out;
    for (const Seen &s : all)
      if (s.code == code) out.push_back(s);
    return out;
  }
  // The display host asks for the update; the answers it gives are
  // written ahead.
  std::vector<Seen> update(const Bytes &request, const std::vector<std::pair<int, Bytes>> &answers) {
    // Everything runs on one thread, so the answers must already be on the socket when the update
    // waits for them. Each takes the next response id: after a last id of 7 the answers carry 8, 9
    // and so on, and their order in the list must be the order in which the update asks.
    int id = Athin_last_response_id();
    send_peer(TC_AUTO_UPDATE, 0, 300, 0, request);
    for (const auto &a : answers) write_peer(frame(a.first, a.first == TC_W_PROGRESS_DIALOG ? 1 : 0, ++id, 1, a.second));
    EXPECT_EQ(Athin_process_all_socket_requests(), 0);
    return received();
  }
  std::string dir_;
  std::vector<std::pair<bool, std::string>> saved_;
};

// 14336 bytes fill exactly one block, so no second, empty block may follow. An empty file sends no
// block, yet its copy request still goes out, with 0 blocks and 0 bytes.
TEST_F(ThinUpdate, AnInstallerOfOneBlockSendsOneBlockAnEmptyOneNone) {
  for (size_t size : {size_t{14336}, size_t{0}}) {
    SCOPED_TRACE(size);
    const std::string server = file("zakthin.msi", size);
    // The display host's result byte, 3 here, is expected back unchanged as the download's return
    // value.
    answer(TC_C_COPY, 0, {3});
    EXPECT_EQ(athinapp_download_file(server.c_str(), "C:\\z.msi", 1), 3);
    const std::vector<Seen> all = received();
    const std::vector<Seen> copy = of_code(all, TC_C_COPY);
    ASSERT_EQ(copy.size(), 1u);
    EXPECT_EQ(copy[0].payload, cat({{0, 1, 0, 1}, sz("C:\\z.msi"), be32(size ? 1 : 0), be32(static_cast<int64_t>(size))}));
    EXPECT_EQ(of_code(all, TC_CACHE_BLOCK).size(), size ? 1u : 0u);
  }
}

TEST_F(ThinUpdate, TheUpdateShowsItsDialogAndAnswers) {
  const std::string server = file("zakthin.msi", 10);
  // Placed beside the installer on the server. The test expects it to be sent as the second copy,
  // under its own name in the client file's directory.
  file("InstMsiA.exe", 3);
  ACSetValueRaw("TC_INSTALLER_SERVER_FILE", 0, server.c_str());
  ACSetValueRaw("TC_INSTALLER_CLIENT_FILE", 0, "<APPDATA>\\ZAKCOBOL-NX\\zakthin.msi");
  ACSetValueBool("TC_DOWNLOAD_DIALOG", 0, 1);
  ACSetValueRaw("TC_DOWNLOAD_DIALOG_TITLE", 0, "Update");
  ACSetValueRaw("TC_DOWNLOAD_CANCEL_MESSAGE", 0, "Stopping");
  ACSetValueRaw("TC_DOWNLOAD_DESCRIPTION", 0, "a\\nb");
  // Two rounds of dialog and copy, one for each file. The 9 is the first dialog's handle, and it
  // has to come back at the front of that dialog's later messages.
  const std::vector<Seen> all = update({1}, {{TC_W_PROGRESS_DIALOG, be32(9)}, {TC_C_COPY, {1}},
                                             {TC_W_PROGRESS_DIALOG, be32(10)}, {TC_C_COPY, {1}}});
  std::vector<Seen> dialog = of_code(all, TC_W_PROGRESS_DIALOG);
  ASSERT_GE(dialog.size(), 5u);
  EXPECT_EQ(dialog[0].method, PROGRESS_DIALOG_CREATE);
  const Bytes texts = cat({sz("Update"), sz("Stopping")});
  ASSERT_GT(dialog[0].payload.size(), texts.size());
  // Only the leading title and cancel message are compared; what follows them in the payload is
  // left open.
  EXPECT_EQ(Bytes(dialog[0].payload.begin(), dialog[0].payload.begin() + static_cast<long>(texts.size())), texts);
  EXPECT_EQ(dialog[1].method, PROGRESS_DIALOG_SET_LINE);
  EXPECT_EQ(dialog[1].payload, cat({be32(9), {1, 0}, sz("a")}));
  EXPECT_EQ(dialog[2].payload, cat({be32(9), {2, 0}, sz("b")}));
  EXPECT_EQ(dialog[3].method, PROGRESS_DIALOG_RESET_TIMER);
  std::vector<Seen> copies = of_code(all, TC_C_COPY);
  ASSERT_EQ(copies.size(), 2u);
  // The fourth flag is TC_AUTO_UPDATE_QUERY's, whatever it is now.
  ASSERT_GT(copies[1].payload.size(), 4u);
  EXPECT_EQ(copies[1].payload[3], ACGetValueBool("TC_AUTO_UPDATE_QUERY", 0) ? 1 : 0);
  // Cleared once it has been checked, so that the whole payload can be compared with fixed bytes
  // below.
  copies[1].payload[3] = 0;
  EXPECT_EQ(copies[1].payload, cat({{0, 1, 0, 0}, sz("<APPDATA>\\ZAKCOBOL-NX\\InstMsiA.exe"), be32(1), be32(3)}));
  const std::vector<Seen> answer = of_code(all, TC_AUTO_UPDATE);
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_EQ(answer[0].id, 300);
  // Success is a 1, the error code 0 and an empty text, sent under the id 300 of the request.
  EXPECT_EQ(answer[0].payload, cat({{1}, be32(0), sz("")}));
}

TEST_F(ThinUpdate, AFailedUpdateSaysWhy) {
  const std::string missing = dir_ + "/none.msi";
  ACSetValueRaw("TC_INSTALLER_SERVER_FILE", 0, missing.c_str());
  ACSetValueRaw("TC_INSTALLER_CLIENT_FILE", 0, "C:\\z.msi");
  // The missing file is found before anything is asked of the display host, so there are no
  // answers to write ahead.
  std::vector<Seen> all = update({0}, {});
  std::vector<Seen> answer = of_code(all, TC_AUTO_UPDATE);
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_EQ(answer[0].payload, cat({{0}, be32(6), sz(missing + " does not exist on the server")}));
  // The display host's copy failed.
  const std::string server = file("z.msi", 4);
  ACSetValueRaw("TC_INSTALLER_SERVER_FILE", 0, server.c_str());
  // A result byte of 0 from the display host is the failed copy; it is reported as error 2,
  // against 6 for the missing file.
  all = update({0}, {{TC_C_COPY, {0}}});
  answer = of_code(all, TC_AUTO_UPDATE);
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_EQ(answer[0].payload, cat({{0}, be32(2), sz("Download error on client")}));
}

TEST_F(ThinUpdate, TheLogIsKeptUnderTheSettingsName) {
  // The leading '+' asks for appending, and %c stands for the name the log message brings before
  // its zero byte.
  const std::string setting = "+" + dir_ + "/upd.%c.log";
  ACSetValueRaw("TC_SERVER_LOG_FILE", 0, setting.c_str());
  const std::string kept = dir_ + "/upd.pc7.log";
  FILE *f = fopen(kept.c_str(), "w");
  fputs("old\n", f);
  fclose(f);
  send_peer(TC_AUTO_UPDATE_LOG, 0, 0, 0, cat({str("pc7"), {0}, str("line 1\n")}));
  EXPECT_EQ(Athin_process_all_socket_requests(), 0);
  EXPECT_EQ(slurp(kept), "old\nline 1\n");
  // A name with a path stays a name inside the directory.
  const std::string escape = "thinupd_escape" + std::to_string(getpid());
  send_peer(TC_AUTO_UPDATE_LOG, 0, 0, 0, cat({str("../" + escape), {0}, str("L")}));
  EXPECT_EQ(Athin_process_all_socket_requests(), 0);
  // The slash is dropped and the dots stay: "../x" becomes "..x", which in "upd.%c.log" gives
  // "upd...x.log".
  EXPECT_EQ(slurp(dir_ + "/upd..." + escape + ".log"), "L");
  EXPECT_EQ(access(("/tmp/" + escape + ".log").c_str(), F_OK), -1);
  // Without '+' the file is replaced; %p is this process.
  ACSetValueRaw("TC_SERVER_LOG_FILE", 0, (dir_ + "/u.%c.%p.%%").c_str());
  send_peer(TC_AUTO_UPDATE_LOG, 0, 0, 0, cat({str("h"), {0}, str("new")}));
  EXPECT_EQ(Athin_process_all_socket_requests(), 0);
  // The %% is expected to stay in the name as it is written.
  EXPECT_EQ(slurp(dir_ + "/u.h." + std::to_string(getpid()) + ".%%"), "new");
  // A log above 1 MB is cut.
  const Bytes big = frame(TC_AUTO_UPDATE_LOG, 0, 0, 0, cat({str("h"), {0}, Bytes(1024 * 1024 + 10, 'b')}));
  // The frame is larger than the socket may hold, so sending it from this thread could block
  // before anything reads. send may also take only a part, hence the loop. big is captured by
  // reference and has to outlive the join.
  std::thread writer([fd = peer_, &big] {
    for (size_t at = 0; at < big.size();) {
      ssize_t n = send(fd, big.data() + at, big.size() - at, MSG_NOSIGNAL);
      if (n <= 0) return;
      at += static_cast<size_t>(n);
    }
  });
  EXPECT_EQ(Athin_check_one_socket_request(1, 0, 0), TC_AUTO_UPDATE_LOG);
  writer.join();
  // The payload has 10 bytes more than the limit, and they are dropped. The exact size also shows
  // that the earlier "new" was replaced and not added to.
  EXPECT_EQ(slurp(dir_ + "/u.h." + std::to_string(getpid()) + ".%%").size(), 1024u * 1024u);
}

}  // namespace
