// Tests of the indexed, relative and sequential entry points: handles and
// their tables, the "/dev/null" handles, the redirect to entry 0 and the
// registry it leaves behind.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "cobexec/fsi.h"
#include "kelmo/array.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/fsoverride.h"
#include "kelmo/statusw.h"
#include "runtime/fsi/byname.h"
#include "runtime/fsi/extnames.h"
#include "runtime/fsi/recordfs.h"
#include "runtime/internal/testing.h"

namespace {

using fsi::testing::call_log;
using fsi::testing::named;
using fsi::testing::recorder;
using fsi::testing::script;
using Log = std::vector<std::string>;

// Both tables are recorders: each call is logged as "K." or "V." with its slot and arguments, and
// script() sets what a slot answers. Tests therefore prove the route of a call by the log. SetUp
// is also called by hand between the cases of one test, so it has to work on a state already used.
class FileInterface : public ::testing::Test {
 protected:
  // KELDR (K) and VEXEL (V), VEXEL chosen by default; V takes indexed
  // files only.
  void SetUp() override {
    ACInit();
    // The name registry lives as long as the process: earlier tests' opens
    // leave their names in it.
    fsi::free_names();
    tables_[0] = recorder(0, named("K"));
    tables_[1] = recorder(1, named("V"));
    // A null make slot marks a kind of file the table does not take. Relative and sequential calls
    // therefore go to entry 0, even with VEXEL as the default.
    tables_[1].r_make = nullptr;
    tables_[1].s_make = nullptr;
    const FileTableEntry entries[] = {{&tables_[0], "KELDR", 0, 0}, {&tables_[1], "VEXEL", 0, 0}};
    // The entries point at tables_ itself, so a slot that a test sets to null afterwards is
    // missing from the next call on.
    fsi::set_table_for_tests(entries, 2);
    ACSetValueString("DEFAULT_FILESYSTEM", 0, "vexel");
    call_log().clear();
    // A mark of three bytes, the terminator included. A followed redirect writes "00" over it, so
    // "77" still standing means that none took place.
    memcpy(fs_override, "77", 3);
    *Astdlib_f_errno() = 0;
  }
  void TearDown() override {
    ACSetValueString("DEFAULT_FILESYSTEM", 0, "");
    FSI_r_exit();  // frees the registry
    // tables_ goes away with the fixture, so the interface must not keep pointing at it.
    fsi::reset_table();
  }
  // V answers the slot with 99 and a name for the file.
  void redirect(const char *slot, const char *to) {
    // The three belong together: result 0 makes the call fail, error 99 turns the failure into a
    // redirect, and the message carries the name to use instead.
    script(1).results[slot] = 0;
    script(1).errors[slot] = 99;
    script(1).messages[slot] = to;
  }
  FileSystemOps tables_[2];
};

TEST_F(FileInterface, AnOpenHandleCarriesItsTableAndEveryCallGoesThroughIt) {
  void *h = i_open("cust.dat", 2, "");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(fsi::table_of(h), &tables_[1]);
  char record[8] = "";
  EXPECT_EQ(i_write(h, record, 8), 1);
  EXPECT_EQ(i_read(h, record, 0), 1);
  EXPECT_EQ(i_delete(h, record), 1);
  EXPECT_EQ(i_close(h), 1);
  // Slot 55 is asked for the trigger's dictionary before each record
  // operation and after its success.
  const char *const d = "V.trigger_dictionary";
  // Two dictionary requests in a row belong to different operations: the first follows the write's
  // success, the second comes before the read. Open and close ask for none.
  EXPECT_EQ(call_log(), (Log{"V.open cust.dat 2", d, "V.write 8", d, d, "V.read 0", d, d, "V.delete", d,
                             "V.close"}));

  void *r = FSI_r_open("rel.dat", 0, 80, 10, nullptr);  // V has no relative side
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(fsi::table_of(r), &tables_[0]);
  EXPECT_EQ(FSI_r_close(r), 1);
  void *s = FSI_s_open("seq.dat", 1, 0, 0, 0, 0, 0, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(FSI_s_seek(s, 0, 2), 1);
  EXPECT_EQ(FSI_s_close(s, 0), 1);
}

TEST_F(FileInterface, ASlotTheTableLacksFailsWithNoSupport) {
  void *h = i_open("cust.dat", 2, "");
  ASSERT_NE(h, nullptr);
  // Removed while the file is open: the slot is looked at on each call, not once at the open, and
  // the handle can still be closed.
  tables_[1].unlock = nullptr;
  EXPECT_EQ(i_unlock(h), 0);
  EXPECT_EQ(*Astdlib_f_errno(), fsi::kNoSupport);
  EXPECT_EQ(i_close(h), 1);
  void *s = FSI_s_open("seq.dat", 1, 0, 0, 0, 0, 0, 0);
  // Sequential files live in entry 0, so the slot is taken from there. The error word is cleared
  // next, so that the second kNoSupport cannot be left over from i_unlock.
  tables_[0].s_info = nullptr;
  *Astdlib_f_errno() = 0;
  long result = 0;
  EXPECT_EQ(FSI_s_info(s, 1, &result, 0), 0);
  EXPECT_EQ(*Astdlib_f_errno(), fsi::kNoSupport);
  EXPECT_EQ(FSI_s_close(s, 0), 1);
  // Without a handle there is no table to ask, and the error is kParamErr, not the kNoSupport of
  // an empty slot.
  EXPECT_EQ(i_close(nullptr), 0);  // no handle at all
  EXPECT_EQ(*Astdlib_f_errno(), fsi::kParamErr);
}

TEST_F(FileInterface, DevNullHandlesAnswerForThemselves) {
  void *h = i_open("/dev/null", 2, "");
  void *r = FSI_r_open("/dev/null", 2, 80, 80, nullptr);
  void *s = FSI_s_open("/dev/null", 1, 0, 0, 0, 0, 0, 0);
  ASSERT_TRUE(h && r && s);
  // Each of the three kinds of file has its own null handle.
  EXPECT_TRUE(h != r && r != s);
  // No table stands behind the handle, so every entry point has to recognise it before looking for
  // a slot.
  EXPECT_EQ(fsi::table_of(h), nullptr);
  EXPECT_EQ(i_make("/dev/null", "", "", "", "", ""), 1);
  EXPECT_EQ(FSI_r_make("/dev/null", nullptr, nullptr), 1);
  EXPECT_EQ(FSI_s_make("/dev/null", ""), 1);

  char record[8];
  struct Case {
    const char *what;
    int result;
    short error;  // -1: left alone
  };
  auto check = [](const Case &c, int result) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(result, c.result);
    if (c.error >= 0) EXPECT_EQ(*Astdlib_f_errno(), c.error);
    else EXPECT_EQ(*Astdlib_f_errno(), 55);
  };
  // Sets the error word to 55 before the call, so that a call which leaves it alone can be told
  // from one that stores an error. A case with error -1 expects the 55 to be still there.
  const auto run = [&](const Case &c, auto call) {
    *Astdlib_f_errno() = 55;
    check(c, call());
  };
  // The null handles accept writes, starts and unlocks without touching the error, and report
  // every read and delete as not found.
  run({"i_write", 1, -1}, [&] { return i_write(h, record, 8); });
  run({"i_rewrite", 1, -1}, [&] { return i_rewrite(h, record, 8); });
  run({"i_start", 1, -1}, [&] { return i_start(h, record, 0, 0, 0); });
  run({"i_unlock", 1, -1}, [&] { return i_unlock(h); });
  run({"i_read", 0, fsi::kNotFound}, [&] { return i_read(h, record, 0); });
  run({"i_next", 0, fsi::kNotFound}, [&] { return i_next(h, record); });
  run({"i_previous", 0, fsi::kNotFound}, [&] { return i_previous(h, record); });
  // No record to delete: "not found", never the stale 55.
  run({"i_delete", 0, fsi::kNotFound}, [&] { return i_delete(h, record); });
  run({"FSI_r_write", 1, -1}, [&] { return FSI_r_write(r, record, 8, 1); });
  run({"FSI_r_start", 1, -1}, [&] { return FSI_r_start(r, 1, 0); });
  run({"FSI_r_unlock", 1, -1}, [&] { return FSI_r_unlock(r); });
  // The result pointer is null here and for FSI_s_info below, so the null handle has to answer
  // without storing through it.
  run({"FSI_r_info", 1, -1}, [&] { return FSI_r_info(r, 0, nullptr, 0); });
  run({"FSI_r_read", 0, fsi::kNotFound}, [&] { return FSI_r_read(r, record, 1); });
  run({"FSI_r_next", 0, fsi::kNotFound}, [&] { return FSI_r_next(r, record); });
  run({"FSI_r_delete", 0, fsi::kNotFound}, [&] { return FSI_r_delete(r, 1); });
  run({"FSI_s_write", 1, -1}, [&] { return FSI_s_write(s, record, 8, 1); });
  run({"FSI_s_rewrite", 1, -1}, [&] { return FSI_s_rewrite(s, record, 8); });
  run({"FSI_s_seek", 1, -1}, [&] { return static_cast<int>(FSI_s_seek(s, 0, 1)); });
  run({"FSI_s_info", 1, -1}, [&] { return FSI_s_info(s, 0, nullptr, 0); });
  run({"FSI_s_read", 0, fsi::kNotFound}, [&] { return FSI_s_read(s, record); });

  struct InfoCase {
    int mode, result;
    short error;
  };
  // The result alone does not tell the outcome: modes -5, -3 and -2 return 1 and still set
  // kNoSupport, while mode 0 returns 0 and sets nothing. Modes it does not know, such as 3 and -9,
  // fail with kParamErr.
  const InfoCase kInfo[] = {{-5, 1, fsi::kNoSupport}, {-3, 1, fsi::kNoSupport},
                            {-2, 1, fsi::kNoSupport}, {-4, 1, -1},
                            {-1, 1, -1},              {0, 0, -1},
                            {3, 0, fsi::kParamErr},   {-9, 0, fsi::kParamErr}};
  for (const InfoCase &c : kInfo) {
    char text[256] = "untouched";
    // The temporary string lives until the end of this full expression, so the pointer kept in the
    // Case is valid for the whole call of run.
    run({("i_info " + std::to_string(c.mode)).c_str(), c.result, c.error},
        [&] { return i_info(h, c.mode, text); });
    EXPECT_STREQ(text, "untouched");
  }
  EXPECT_EQ(i_close(h), 1);
  EXPECT_EQ(FSI_r_close(r), 1);
  EXPECT_EQ(FSI_s_close(s, 0), 1);
  EXPECT_TRUE(call_log().empty());  // nothing reached a file system
}

TEST_F(FileInterface, ARedirectedOpenGoesToEntryZeroUnderTheNewName) {
  redirect("open", "/real/cust.idx");
  void *h = i_open("cust.dat", 2, "");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(fsi::table_of(h), &tables_[0]);
  EXPECT_STREQ(fs_override, "00");
  // Only the name changes on the second call; the mode 2 is passed on as given.
  EXPECT_EQ(call_log(), (Log{"V.open cust.dat 2", "K.open /real/cust.idx 2"}));
  EXPECT_EQ(i_close(h), 1);

  // The registry keeps both names.
  ASSERT_NE(ExtFilenameArray, nullptr);
  ASSERT_EQ(Array_count(ExtFilenameArray), 2u);
  // The array is read directly as a pointer to its first element. One assign name has a record for
  // each file system: entry 0 holds the redirected name, entry 1 the name as the program gave it.
  const ExtFilename *e = static_cast<const ExtFilename *>(ExtFilenameArray);
  EXPECT_STREQ(e[0].assign_name, "cust.dat");
  EXPECT_EQ(e[0].file_system, 0);
  EXPECT_STREQ(e[0].external_name, "/real/cust.idx");
  EXPECT_STREQ(e[1].assign_name, "cust.dat");
  EXPECT_EQ(e[1].file_system, 1);
  EXPECT_STREQ(e[1].external_name, "cust.dat");
}

TEST_F(FileInterface, ARedirectToDevNullGivesTheNullHandle) {
  redirect("open", "/dev/null");
  void *h = i_open("cust.dat", 2, "");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(fsi::table_of(h), nullptr);
  EXPECT_STREQ(fs_override, "00");
  // The new name is recognised before entry 0 is called, so no "K.open" follows, although
  // fs_override was already set to "00".
  EXPECT_EQ(call_log(), (Log{"V.open cust.dat 2"}));
  redirect("make", "/dev/null");
  EXPECT_EQ(i_make("new.dat", "", "", "", "", ""), 1);
}

TEST_F(FileInterface, RedirectFailures) {
  struct Case {
    const char *what;
    int mode;
    short second_error;  // entry 0's error for the new name; 0: it opens
    bool keldra_takes_it;
    short want;
  };
  // A redirect is followed once: a second 99 becomes kNoSupport and starts no further retry. A
  // missing file under the new name is a mismatch in modes 1 and 5 but stays missing in mode 2.
  // When entry 0 has no make slot the redirect is not followed, and the caller gets VEXEL's 99.
  const Case kCases[] = {
      {"a second 99 is no support", 2, 99, true, fsi::kNoSupport},
      {"missing in mode 1 is a mismatch", 1, fsi::kMissingFile, true, fsi::kMismatch},
      {"missing in mode 5 too", 5, fsi::kMissingFile, true, fsi::kMismatch},
      {"missing in mode 2 stays missing", 2, fsi::kMissingFile, true, fsi::kMissingFile},
      {"entry 0 without the capability keeps the 99", 2, 0, false, 99},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    // The framework runs SetUp once for the test, not for each case. Running it again rebuilds
    // both tables and sets the error word and fs_override back.
    SetUp();
    redirect("open", "/real/x");
    if (c.second_error) {
      script(0).results["open"] = 0;
      script(0).errors["open"] = c.second_error;
    }
    if (!c.keldra_takes_it) tables_[0].make = nullptr;
    EXPECT_EQ(i_open("x.dat", c.mode, ""), nullptr);
    EXPECT_EQ(*Astdlib_f_errno(), c.want);
    // Drops the names this case registered, as TearDown does only after the last one.
    FSI_r_exit();
  }
}

TEST_F(FileInterface, A99FromEntryZeroIsReturnedWithoutARetry) {
  // With no default named, entry 0 is chosen from the start. A redirect leads to entry 0, so its
  // own 99 has nowhere further to go and is handed to the caller.
  ACSetValueString("DEFAULT_FILESYSTEM", 0, "");
  script(0).results["open"] = 0;
  script(0).errors["open"] = 99;
  script(0).messages["open"] = "/elsewhere";
  EXPECT_EQ(i_open("x.dat", 0, ""), nullptr);
  EXPECT_EQ(*Astdlib_f_errno(), 99);
  EXPECT_STREQ(fs_override, "77");
  EXPECT_EQ(call_log(), (Log{"K.open x.dat 0"}));
}

TEST_F(FileInterface, ANameRegisteredBeforeKeepsItsExternalName) {
  // Entry 0's own redirect record: a later open of the name that chooses
  // entry 0 takes the external name stored then.
  redirect("open", "/real/x");
  void *h = i_open("x.dat", 0, "");
  ASSERT_NE(h, nullptr);
  i_close(h);
  // Now entry 0 is chosen directly and nothing redirects. The log would show "K.open x.dat 0" if
  // the record of the first open had not outlived its close.
  ACSetValueString("DEFAULT_FILESYSTEM", 0, "");
  call_log().clear();
  h = i_open("x.dat", 0, "");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(call_log(), (Log{"K.open /real/x 0"}));
  i_close(h);
}

TEST_F(FileInterface, ByNameOperationsRedirectTheirFirstName) {
  redirect("rename", "/real/a");
  EXPECT_EQ(i_rename("a.dat", "b.dat"), 1);
  redirect("copy", "/real/c");
  EXPECT_EQ(i_copy("c.dat", "d.dat"), 1);
  EXPECT_STREQ(fs_override, "00");
  EXPECT_EQ(i_remove("e.dat"), 1);
  EXPECT_EQ(FSI_r_remove("f.dat"), 1);  // relative: KELDR
  EXPECT_EQ(FSI_s_rename("g.dat", "h.dat"), 1);
  // Only the first name is replaced: the copy goes to entry 0 as "/real/c" with "d.dat" unchanged.
  // The removal of e.dat has no redirect scripted yet and stays with VEXEL.
  EXPECT_EQ(call_log(), (Log{"V.rename a.dat b.dat", "K.rename /real/a b.dat", "V.copy c.dat d.dat",
                             "K.copy /real/c d.dat", "V.remove e.dat", "K.r_remove f.dat",
                             "K.s_rename g.dat h.dat"}));
  // Nothing is registered by them.
  EXPECT_EQ(ExtFilenameArray, nullptr);

  call_log().clear();
  // Both entries now answer 99, and the second one ends as kNoSupport, just as for an open.
  redirect("remove", "/real/e");
  script(0).results["remove"] = 0;
  script(0).errors["remove"] = 99;
  EXPECT_EQ(i_remove("e.dat"), 0);
  EXPECT_EQ(*Astdlib_f_errno(), fsi::kNoSupport);
}

TEST_F(FileInterface, InfoAnswersAreRewrittenWhateverTheResult) {
  void *h = i_open("cust.dat", 2, "");
  ASSERT_NE(h, nullptr);
  // The first field is widened to two digits and the last to ten, so "1" becomes "01" and "00004"
  // becomes "0000000004"; the two between stay as they are. This happens although the slot returns
  // 0, and that 0 still reaches the caller.
  script(1).info = "1,0,012,00004";
  script(1).results["info"] = 0;
  char text[256];
  EXPECT_EQ(i_info(h, 0, text), 0);
  EXPECT_STREQ(text, "01,0,012,0000000004");
  EXPECT_EQ(i_close(h), 1);
}

TEST_F(FileInterface, TheRegistryTracesWithFileTrace) {
  const short old = f_trace;
  f_trace = 1;
  cobexec::testing::CapturedErrors errors;
  void *h = i_open("cust.dat", 2, "");
  i_close(h);
  // The same name in the same file system finds its record from the first open, so the trace says
  // "use existing" and no second record is inserted.
  h = i_open("cust.dat", 2, "");
  i_close(h);
  // Put back before the comparison, so that a failing check does not leave the trace on for later
  // tests.
  f_trace = old;
  EXPECT_EQ(errors.str(),
            "-->insert (0), assign_name: cust.dat, filesystem: 1, filetype: 1, external_name: "
            "cust.dat\n"
            "-->use existing (0), assign_name: cust.dat, filesystem: 1, filetype: 1, "
            "external_name: cust.dat\n");
}

}  // namespace
