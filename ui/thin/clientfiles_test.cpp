// Files of the display host's machine against a peer on a socket pair:
// downloads and uploads with their blocks, progress and cancel, the final
// answer, the directory forms, and the files the display host may fetch
// for its cache.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "ui/thin/internal/clientcopy.h"
#include "ui/thin/thintesting.h"
#include "zakterm/control.h"
#include "zakterm/thinclient.h"
#include "zakterm/thinctl.h"
#include "zakterm/thinnames.h"

namespace {

using thintest::be16;
using thintest::be32;
using thintest::Bytes;
using thintest::cat;
using thintest::Seen;

// A literal of its own and not kCacheBlock, so that a change of the block size in the program
// makes these tests fail.
constexpr int kBlock = 14336;

Bytes str(const std::string &s) { return Bytes(s.begin(), s.end()); }
// The length word counts the closing zero: a four-character name goes as 5, its four bytes and 0.
Bytes sz(const std::string &s) { return cat({be16(static_cast<int>(s.size() + 1)), str(s), {0}}); }

// Gives each test a dispatcher talking to a peer on the other end of a socket pair, and a scratch
// directory for the files of this side. Messages from the peer are prepared first, then the call
// under test runs, then received() shows what it sent.
class ThinClientFiles : public thintest::DispatcherFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(start_dispatcher());
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char dir[] = "/tmp/thinfilesXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    // The offered names live for the whole process. One left by an earlier test could let a file
    // through that the next test expects to be refused.
    thin::forget_offered_files();
  }
  void TearDown() override {
    // The finder is a global pointer as well, and several tests here depend on it being null or
    // set to their own function.
    Athin_find_pgm_link_entry = nullptr;
    thin::forget_offered_files();
    stop_dispatcher();
    // If SetUp failed before the directory was made, the name is empty and there is nothing to
    // remove.
    if (!dir_.empty()) {
      std::string cmd = "rm -rf '" + dir_ + "'";
      ASSERT_EQ(system(cmd.c_str()), 0);
    }
  }
  // The content repeats the alphabet, so it can be predicted from the size: 20 bytes are the
  // letters a to t.
  std::string file(const std::string &name, size_t size) {
    const std::string path = dir_ + "/" + name;
    FILE *f = fopen(path.c_str(), "wb");
    for (size_t i = 0; i < size; ++i) fputc(static_cast<int>('a' + i % 26), f);
    fclose(f);
    return path;
  }
  std::vector<Seen> of_code(const std::vector<Seen> &all, int code) {
    std::vector<Seen> out;
    for (const Seen &s : all)
      if (s.code == code) out.push_back(s);
    return out;
  }
  // Bytes the peer sends from a thread of its own (uploads exceed what the
  // socket pair holds).
  void send_async(const Bytes &bytes) {
    // The thread takes copies of the descriptor and the bytes, because it goes on running after
    // send_async() has returned and its argument is gone.
    writer_ = std::thread([fd = peer_, bytes] {
      for (size_t at = 0; at < bytes.size();) {
        ssize_t n = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        // A closed connection ends the thread quietly: MSG_NOSIGNAL turns the signal that would
        // stop the process into an error return. send may also take only part of the bytes, hence
        // the loop.
        if (n <= 0) return;
        at += static_cast<size_t>(n);
      }
    });
  }
  void join() {
    // A std::thread that is still joinable when destroyed ends the program, so each test that
    // calls send_async() must join before it finishes.
    if (writer_.joinable()) writer_.join();
  }
  // One block as the display host sends it in an upload: the length word and then n bytes, with id
  // 0.
  Bytes block_message(int n) { return frame(TC_CACHE_BLOCK, 0, 0, 0, cat({be16(n), Bytes(static_cast<size_t>(n), 'u')})); }
  std::string dir_;
  std::thread writer_;
};

TEST_F(ThinClientFiles, ADownloadAnnouncesItsBlocksAndSendsThem) {
  struct Case {
    size_t size;
    int blocks;
    std::vector<int> lengths;
  };
  // The edges of the split: exactly one block, one byte more, and an empty file, which is
  // announced as 0 blocks and sends none but still needs its final answer.
  const Case kCases[] = {{14336, 1, {14336}}, {14337, 2, {14336, 1}}, {0, 0, {}}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.size);
    const std::string src = file("down", c.size);
    answer(TC_C_COPY, 0, {1});
    EXPECT_EQ(Athinapp_c_copy(src.c_str(), "C:\\x.dat", 0, 1, 0, 3), 1);
    EXPECT_EQ(Athinapp_copy_error(), 0);
    const std::vector<Seen> all = received();
    const std::vector<Seen> copy = of_code(all, TC_C_COPY);
    ASSERT_EQ(copy.size(), 1u);
    // The payload begins with the four flags: source here, destination on the display host, no
    // delete, and 3 handed through as given.
    EXPECT_EQ(copy[0].payload,
              cat({{0, 1, 0, 3}, sz("C:\\x.dat"), be32(c.blocks), be32(static_cast<int64_t>(c.size))}));
    const std::vector<Seen> blocks = of_code(all, TC_CACHE_BLOCK);
    ASSERT_EQ(blocks.size(), c.lengths.size());
    for (size_t i = 0; i < blocks.size(); ++i) {
      // Each block message is two bytes longer than its data because of the length word.
      EXPECT_EQ(blocks[i].payload.size(), static_cast<size_t>(c.lengths[i]) + 2);
      EXPECT_EQ(Bytes(blocks[i].payload.begin(), blocks[i].payload.begin() + 2), be16(c.lengths[i]));
    }
    // Without the delete flag the source must still be there after a successful copy.
    EXPECT_EQ(access(src.c_str(), F_OK), 0);
  }
}

TEST_F(ThinClientFiles, TheDeleteFlagRemovesTheSourceOnlyAfterSuccess) {
  const std::string src = file("moved", 10);
  // A status byte of 0 is a proper answer that says the copy failed, so the code is 2 and not the
  // 3 of a missing answer, and the source must survive.
  answer(TC_C_COPY, 0, {0});
  EXPECT_EQ(Athinapp_c_copy(src.c_str(), "C:\\m", 0, 1, 1, 0), 0);
  EXPECT_EQ(Athinapp_copy_error(), 2);
  EXPECT_EQ(access(src.c_str(), F_OK), 0);
  answer(TC_C_COPY, 0, {1});
  EXPECT_EQ(Athinapp_c_copy(src.c_str(), "C:\\m", 0, 1, 1, 0), 1);
  EXPECT_NE(access(src.c_str(), F_OK), 0);
}

// An answer that does not come whole is a failure, never a success.
TEST_F(ThinClientFiles, AMissingFinalAnswerFails) {
  const std::string src = file("f", 5);
  // Neither reply is exactly one byte long. The second begins with 1 and would pass if only its
  // first byte were looked at.
  for (const Bytes &reply : {Bytes{}, Bytes{1, 1}}) {
    SCOPED_TRACE(reply.size());
    answer(TC_C_COPY, 0, reply);
    EXPECT_EQ(Athinapp_c_copy(src.c_str(), "C:\\f", 0, 1, 0, 0), 0);
    EXPECT_EQ(Athinapp_copy_error(), 3);
  }
  // With both files on the display host the copy ends in the same final answer, so an empty one
  // must fail it in the same way.
  answer(TC_C_COPY, 0, {});
  EXPECT_EQ(Athinapp_c_copy("C:\\a", "C:\\b", 1, 1, 0, 0), 0);
  EXPECT_EQ(Athinapp_copy_error(), 3);
}

TEST_F(ThinClientFiles, ADownloadRefusesWhatItCannotSend) {
  // The missing source is found by stat before a request is queued.
  EXPECT_EQ(Athinapp_c_copy((dir_ + "/none").c_str(), "C:\\n", 0, 1, 0, 0), 0);
  EXPECT_EQ(Athinapp_copy_error(), 6);
  // Longer than the limit for names, so the copy stops with error 9 before the source is even
  // opened.
  const std::string long_name(14460, 'n');
  const std::string src = file("s", 1);
  EXPECT_EQ(Athinapp_c_copy(src.c_str(), long_name.c_str(), 0, 1, 0, 0), 0);
  EXPECT_EQ(Athinapp_copy_error(), 9);
  // Both refusals come before the copy request, so the peer must have seen nothing at all.
  EXPECT_TRUE(received().empty());
}

// The upload's answer is a TC_C_COPY of the display host to the request's
// id, then the blocks; the dialog's progress after blocks 1, 21, 41 and at
// the end.
TEST_F(ThinClientFiles, AnUploadWritesItsBlocksAndShowsItsProgress) {
  // While this dialog is open, copies report their progress to its handle, 5, which is the first
  // word of each progress message below.
  ASSERT_EQ(Athinapp_w_progress_dialog(PROGRESS_DIALOG_C_COPY, reinterpret_cast<void *>(uintptr_t{5}), nullptr), 1);
  // Takes away the message that opened the dialog, so that only the copy's own traffic is examined
  // later.
  received();
  // 44 full blocks and 100 bytes make 630884 bytes in 45 blocks.
  const int64_t size = 44 * int64_t{kBlock} + 100;
  // The answer is written before the request exists, so its id is worked out ahead: the copy will
  // use the one after the last.
  Bytes wire = frame(TC_C_COPY, 0, Athin_last_response_id() + 1, 1, cat({be32(45), be32(size), {1}}));
  for (int i = 0; i < 44; ++i) wire = cat({wire, block_message(kBlock)});
  wire = cat({wire, block_message(100)});
  send_async(wire);
  const std::string dst = dir_ + "/up";
  EXPECT_EQ(Athinapp_c_copy("C:\\big", dst.c_str(), 1, 0, 0, 0), 1);
  join();
  EXPECT_EQ(Athinapp_copy_error(), 0);
  struct stat st;
  ASSERT_EQ(stat(dst.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, size);
  const std::vector<Seen> all = received();
  const std::vector<Seen> copy = of_code(all, TC_C_COPY);
  ASSERT_EQ(copy.size(), 1u);
  EXPECT_EQ(copy[0].payload, cat({{1, 0, 0, 0}, sz("C:\\big")}));
  std::vector<Bytes> progress;
  for (const Seen &s : of_code(all, TC_W_PROGRESS_DIALOG))
    if (s.method == PROGRESS_DIALOG_SET_PROGRESS) progress.push_back(s.payload);
  // The loop reports at index 0, 20 and 40, which are blocks 1, 21 and 41. Block 45 has index 44
  // and is not reported in the loop, so the fourth message is the closing one.
  const std::vector<Bytes> want = {cat({be32(5), be32(1), be32(45)}), cat({be32(5), be32(21), be32(45)}),
                                   cat({be32(5), be32(41), be32(45)}), cat({be32(5), be32(45), be32(45)})};
  EXPECT_EQ(progress, want);
  Athinapp_w_progress_dialog(PROGRESS_DIALOG_DESTROY, reinterpret_cast<void *>(uintptr_t{5}), nullptr);
}

TEST_F(ThinClientFiles, ACancelStopsTheUpload) {
  ASSERT_EQ(Athinapp_w_progress_dialog(PROGRESS_DIALOG_C_COPY, reinterpret_cast<void *>(uintptr_t{6}), nullptr), 1);
  received();
  // Announces 45 blocks though only 22 follow. The copy must stop by itself, or it would wait for
  // blocks that never come.
  Bytes wire = frame(TC_C_COPY, 0, Athin_last_response_id() + 1, 1, cat({be32(45), be32(45 * int64_t{kBlock}), {1}}));
  for (int i = 0; i < 22; ++i) {
    wire = cat({wire, block_message(kBlock)});
    // The cancel arrives behind the fifth block. The upload looks at it at index 20, after block
    // 21, so 22 blocks are enough to get there.
    if (i == 4) wire = cat({wire, frame(TC_PROGRESS_DIALOG_CANCELLED, 0, 0, 0, {})});
  }
  send_async(wire);
  EXPECT_EQ(Athinapp_c_copy("C:\\big", (dir_ + "/c").c_str(), 1, 0, 0, 0), 0);
  EXPECT_EQ(Athinapp_copy_error(), 5);
  join();
  Athinapp_w_progress_dialog(PROGRESS_DIALOG_DESTROY, reinterpret_cast<void *>(uintptr_t{6}), nullptr);
}

// A count that does not match the size fails the copy; the announced
// blocks are still read, so the next request is answered in step.
TEST_F(ThinClientFiles, AnUploadWithAWrongCountOrLengthFailsInStep) {
  struct Case {
    const char *what;
    int count;
    int size;
    std::vector<int> lengths;
  };
  // 100 bytes need one block, so a count of 3 is wrong; -1 stands for a block that claims 20000
  // bytes, more than 14336, and carries 30; the last one brings 200 bytes where 100 were
  // announced.
  const Case kCases[] = {
      {"three blocks for 100 bytes", 3, 100, {40, 40, 20}},
      {"a length past the block size", 1, 100, {-1}},
      {"a block longer than the size", 1, 100, {200}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    Bytes wire = frame(TC_C_COPY, 0, Athin_last_response_id() + 1, 1, cat({be32(c.count), be32(c.size), {1}}));
    for (int n : c.lengths) wire = cat({wire, n > 0 ? block_message(n) : frame(TC_CACHE_BLOCK, 0, 0, 0, cat({be16(20000), Bytes(30, 'z')}))});
    // These messages are small enough to be written at once, without the writer thread.
    write_peer(wire);
    const std::string dst = dir_ + "/bad";
    EXPECT_EQ(Athinapp_c_copy("C:\\s", dst.c_str(), 1, 0, 0, 0), 0);
    EXPECT_EQ(Athinapp_copy_error(), 3);
    // This is the proof of staying in step: if blocks of the failed upload were still unread, the
    // delete would meet them before its own answer.
    answer(TC_C_DEL_FILE, 0, {1});
    EXPECT_EQ(Athinapp_c_del_file("C:\\s", 0), 1);
    received();
  }
}

// Runs through the directory calls in one go and compares both the results and the requests.
// received() empties the record between the groups, so the indexes below count from the last call
// of it.
TEST_F(ThinClientFiles, TheDirectoryFormsTakeTheirReplies) {
  // Asking sends method 1; the reply carries method 0.
  answer(TC_C_CHDIR, 0, cat({be32(0), sz("C:\\Users\\pc7")}));
  const char *where = nullptr;
  EXPECT_EQ(Athinapp_c_chdir(nullptr, &where), 0);
  std::vector<Seen> got = received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].method, 1);
  // The text outlives the reply buffer and the next request.
  answer(TC_C_MKDIR, 0, {1});
  EXPECT_EQ(Athinapp_c_mkdir("C:\\d", 2), 1);
  ASSERT_NE(where, nullptr);
  EXPECT_STREQ(where, "C:\\Users\\pc7");
  got = received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].payload, cat({{2}, sz("C:\\d")}));

  // A change of directory is answered by the status alone, with no text behind it.
  answer(TC_C_CHDIR, 0, be32(0));
  EXPECT_EQ(Athinapp_c_chdir("D:\\", nullptr), 0);
  got = received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].method, 0);
  EXPECT_EQ(got[0].payload, sz("D:\\"));

  // The file information needs its 16 bytes.
  unsigned char info[16] = {};
  // The status is 0 but only 15 bytes follow. The call must fail and leave the caller's buffer
  // untouched, which the zero in info[0] shows.
  answer(TC_C_FILEINFO, 0, cat({be32(0), be32(15), Bytes(15, 7)}));
  EXPECT_EQ(Athinapp_c_fileinfo("C:\\f", info), -1);
  EXPECT_EQ(info[0], 0);
  answer(TC_C_FILEINFO, 0, cat({be32(0), be32(16), Bytes(16, 7)}));
  EXPECT_EQ(Athinapp_c_fileinfo("C:\\f", info), 0);
  EXPECT_EQ(info[15], 7);
  received();

  // A listing whose open fails has handle 0; a listed entry fills the
  // directory-entry record.
  answer(TC_C_LISTDIR, 0, {1});
  EXPECT_EQ(Athinapp_c_listdir_open("C:\\none", "*"), 0u);
  // A status byte of 0 and then the handle, which travels in two bytes.
  answer(TC_C_LISTDIR, 0, cat({{0}, be16(33)}));
  EXPECT_EQ(Athinapp_c_listdir_open("C:\\", "*.txt"), 33u);
  // Eight bytes as in the entry record: the year in two, then six single ones. The reply repeats
  // it for the three times of an entry.
  const Bytes time = cat({be16(2026), {12, 28, 7, 5, 9, 0}});
  answer(TC_C_LISTDIR, 0, cat({{0}, sz("readme.txt"), {'F'}, time, time, time, be32(0), be32(1234)}));
  // Too small for readme.txt on purpose: seven characters and the closing zero must fit.
  char name[8];
  unsigned char entry[36] = {};
  EXPECT_EQ(Athinapp_c_listdir_next(33, name, sizeof name, entry), 1);
  EXPECT_STREQ(name, "readme.");
  EXPECT_EQ(entry[0], 'F');
  uint32_t low = 0;
  // The low word of the size is at offset 32 of the record, behind the high word at 28.
  memcpy(&low, entry + 32, 4);
  EXPECT_EQ(low, 1234u);
  // A nonzero status is how a listing ends, and the call then returns 0.
  answer(TC_C_LISTDIR, 0, {1});
  EXPECT_EQ(Athinapp_c_listdir_next(33, name, sizeof name, entry), 0);
  answer(TC_C_LISTDIR, 0, {0});
  EXPECT_EQ(Athinapp_c_listdir_close(33), 1);
  got = received();
  // In order: the open that failed, the open that worked, the entry, the end of the listing and
  // the close.
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[1].method, 1);
  EXPECT_EQ(got[1].payload, cat({sz("C:\\"), sz("*.txt")}));
  EXPECT_EQ(got[2].method, 2);
  EXPECT_EQ(got[2].payload, cat({be16(33), be16(8)}));
  EXPECT_EQ(got[4].payload, be16(33));
  EXPECT_EQ(got[4].method, 3);
}

// Knows one member, member.bmp, with time 1000 and size 50. For any other name it returns 0, which
// leads the cache request on to the offered names.
int finder(const char *name, char *library, int capacity, int32_t *time, int32_t *size) {
  if (strcmp(name, "member.bmp") != 0) return 0;
  snprintf(library, static_cast<size_t>(capacity), "/lib/pgm.lib");
  *time = 1000;
  *size = 50;
  return 1;
}

// Only program-library members and files this run named to the display
// host are sent; any other name is answered 0 and 0.
TEST_F(ThinClientFiles, TheCacheGetsOnlyOfferedFilesAndMembers) {
  const std::string secret = file("secret.cfg", 300);
  const std::string bitmap = file("logo.bmp", kBlock + 5);
  // Plays one cache request: the peer sends the time and size of its copy and a name, the
  // dispatcher handles it, and whatever was sent back is returned.
  auto ask = [&](int id, int32_t time, int32_t size, const std::string &name) {
    send_peer(TC_CACHE_FILE, 0, id, 0, cat({be32(time), be32(size), sz(name)}));
    EXPECT_EQ(Athin_process_all_socket_requests(), 0);
    return received();
  };
  std::vector<Seen> got = ask(40, 0, 0, secret);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].payload, cat({be32(0), be32(0)}));  // no finder: nothing at all
  Athin_find_pgm_link_entry = finder;
  // The file exists and can be read, and a finder is set now. It is refused only because the
  // program never offered its name.
  got = ask(41, 0, 0, secret);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].code, TC_CACHE_FILE);
  // The answer goes back as a response, with the id of the request, so the display host can match
  // the two.
  EXPECT_EQ(got[0].flag, 1);
  EXPECT_EQ(got[0].id, 41);
  EXPECT_EQ(got[0].payload, cat({be32(0), be32(0)}));

  thin::offer_file(bitmap.c_str());
  got = ask(42, 0, 0, bitmap);
  ASSERT_EQ(got.size(), 3u);
  // 14341 bytes make two blocks; the second carries 5 bytes and its length word, 7 in all.
  EXPECT_EQ(got[0].payload, cat({be32(2), be32(kBlock + 5)}));
  EXPECT_EQ(got[1].code, TC_CACHE_BLOCK);
  EXPECT_EQ(got[1].id, 42);
  EXPECT_EQ(got[1].payload.size(), static_cast<size_t>(kBlock) + 2);
  EXPECT_EQ(got[2].payload.size(), 7u);
  struct stat st;
  ASSERT_EQ(stat(bitmap.c_str(), &st), 0);
  // The display host's copy is current: nothing to send.
  got = ask(43, static_cast<int32_t>(st.st_mtime), kBlock + 5, bitmap);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].payload, cat({be32(0), be32(0)}));
  // A member with the member's size and a newer time is current.
  got = ask(44, 2000, 50, "member.bmp");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].payload, cat({be32(0), be32(0)}));
}

// A bitmap the program loads through the bitmap form is one the display
// host may then fetch; a file beside it that the program never named is not.
TEST_F(ThinClientFiles, ABitmapTheProgramLoadedIsSentWhenAsked) {
  // This finder knows no member, but it has to be set: with none, cache requests are answered 0
  // and 0 before the offered names are looked at. Returning 0 also makes the bitmap form examine
  // the file itself and offer it.
  Athin_find_pgm_link_entry = [](const char *, char *, int, int32_t *, int32_t *) { return 0; };
  const std::string bitmap = file("loaded.bmp", 20);
  const std::string other = file("beside.bmp", 20);
  // The record wants a pointer to writable text, so it gets a copy, which must live until the call
  // is over.
  std::string name = bitmap;
  THIN_BITMAP_REC rec{};
  rec.file = name.data();
  // Method 3 is the load. The record's flags are 0, so the form waits for this one-byte answer and
  // returns it.
  answer(TC_W_BITMAP, 3, {1});
  EXPECT_EQ(Athinapp_w_bitmap(3, reinterpret_cast<void *>(uintptr_t{8}), &rec), 1);
  received();
  struct Case {
    const std::string *name;
    Bytes answer;
    size_t blocks;
  };
  // Both files are alike and lie in the same directory; the only difference is that the first was
  // named in a load.
  const Case kCases[] = {{&bitmap, cat({be32(1), be32(20)}), 1}, {&other, cat({be32(0), be32(0)}), 0}};
  int id = 50;
  for (const Case &c : kCases) {
    SCOPED_TRACE(*c.name);
    send_peer(TC_CACHE_FILE, 0, ++id, 0, cat({be32(0), be32(0), sz(*c.name)}));
    EXPECT_EQ(Athin_process_all_socket_requests(), 0);
    const std::vector<Seen> got = received();
    ASSERT_EQ(got.size(), 1 + c.blocks);
    EXPECT_EQ(got[0].code, TC_CACHE_FILE);
    EXPECT_EQ(got[0].payload, c.answer);
    if (c.blocks) {
      EXPECT_EQ(got[1].code, TC_CACHE_BLOCK);
      // The bytes themselves are compared here, not just their number: 20 letters from a to t
      // behind the length word.
      EXPECT_EQ(got[1].payload, cat({be16(20), str("abcdefghijklmnopqrst")}));
    }
  }
}

}  // namespace
