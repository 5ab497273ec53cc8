// Tests of the library's thread record, status words and runtime variables.
#include "kelmo/libthread.h"
#include "support/stdlib/internal/run_alone.h"

#include <gtest/gtest.h>

#include "kelmo/alloc.h"
#include "kelmo/statusw.h"
#include "support/stdlib/internal/libthread.h"

namespace {

TEST(LibraryThread, RecordIsMadeOnceAndStatusWordsStartAtZero) {
  RUN_ALONE();
  EXPECT_EQ(Astdlib_start(), 1);
  void *td = Astdlib_thread_data();
  ASSERT_NE(td, nullptr);
  EXPECT_EQ(Astdlib_thread_data(), td);
  EXPECT_EQ(*Astdlib_return_code(), 0);
  EXPECT_EQ(*Astdlib_f_errno(), 0);
  EXPECT_EQ(*Astdlib_f_errmsg(), nullptr);
  EXPECT_EQ(*Astdlib_main_argv(), nullptr);
  *Astdlib_return_code() = 42;
  *Astdlib_A_call_err() = -1;
  *Astdlib_f_errno() = 21;
  EXPECT_EQ(static_cast<kelmo::StdlibThreadData *>(td)->return_code, 42);
  EXPECT_EQ(*Astdlib_A_call_err(), -1);
  free_stdlib_thread_data();
  // A new record is zeroed again.
  EXPECT_EQ(*Astdlib_return_code(), 0);
  EXPECT_EQ(*Astdlib_f_errno(), 0);
  free_stdlib_thread_data();
  free_stdlib_thread_data();  // nothing to free: harmless
  EXPECT_EQ(Astdlib_shutdown(), 1);
  EXPECT_EQ(Astdlib_shutdown(), 0);
}

// The accessors keep the record they found; once the key is gone, the
// next accessor starts the library again and gets a record of its own.
TEST(LibraryThread, AccessorsAfterAShutdownGetANewRecord) {
  RUN_ALONE();
  *Astdlib_return_code() = 42;
  auto *old_record = static_cast<kelmo::StdlibThreadData *>(Astdlib_thread_data());
  ASSERT_EQ(&old_record->return_code, Astdlib_return_code());
  EXPECT_EQ(Astdlib_shutdown(), 1);
  EXPECT_EQ(*Astdlib_return_code(), 0);
  EXPECT_NE(Astdlib_return_code(), &old_record->return_code);
  // A shutdown leaves the record it held to its owner.
  Afree(old_record, __FILE__, __LINE__, nullptr);
  free_stdlib_thread_data();
  EXPECT_EQ(Astdlib_shutdown(), 1);
}

TEST(LibraryThread, CodeWordIsTwelveWithoutRecord) {
  RUN_ALONE();
  EXPECT_EQ(kelmo::thread_code(), 12);
  static_cast<kelmo::StdlibThreadData *>(Astdlib_thread_data())->code = 3;
  EXPECT_EQ(kelmo::thread_code(), 3);
  free_stdlib_thread_data();
  EXPECT_EQ(kelmo::thread_code(), 12);
}

TEST(LibraryThread, EveryAccessorHasItsOwnWord) {
  void *words[] = {Astdlib_return_code(),     Astdlib_A_call_err(),    Astdlib_r_recno(),
                   Astdlib_f_errmsg(),        Astdlib_f_int2_errno(),  Astdlib_f_int_errno(),
                   Astdlib_f_extra_info(),    Astdlib_f_upgrade_rlock(), Astdlib_f_no_lock(),
                   Astdlib_f_log_errno(),     Astdlib_f_errno(),       Astdlib_AFR(),
                   Astdlib_main_argc(),       Astdlib_main_argv()};
  for (size_t i = 0; i < std::size(words); ++i)
    for (size_t j = i + 1; j < std::size(words); ++j) EXPECT_NE(words[i], words[j]) << i << " " << j;
  EXPECT_EQ(Astdlib_cp_size[4], 4);
  EXPECT_EQ(Astdlib_cp_size[5], 2);
}

// Both error words cleared by one call; the words beside them kept.
TEST(LibraryThread, ClearErrorsClearsBothErrorWords) {
  *Astdlib_f_errno() = 21;
  *Astdlib_f_int_errno() = 104;
  *Astdlib_f_int2_errno() = 7;
  *Astdlib_f_log_errno() = 3;
  *Astdlib_return_code() = 42;
  Astdlib_f_clear_errors();
  EXPECT_EQ(*Astdlib_f_errno(), 0);
  EXPECT_EQ(*Astdlib_f_int_errno(), 0);
  EXPECT_EQ(*Astdlib_f_int2_errno(), 7);
  EXPECT_EQ(*Astdlib_f_log_errno(), 3);
  EXPECT_EQ(*Astdlib_return_code(), 42);
  Astdlib_f_clear_errors();  // already clear: stays so
  EXPECT_EQ(*Astdlib_f_errno(), 0);
  *Astdlib_f_int2_errno() = 0;
  *Astdlib_f_log_errno() = 0;
  *Astdlib_return_code() = 0;
}

TEST(LibraryThread, RuntimeVariablesByNumber) {
  EXPECT_EQ(get_runtime_var(1), 0);
  int record = 0;
  set_runtime_var(1, reinterpret_cast<intptr_t>(&record));
  set_runtime_var(2, 7);
  set_runtime_var(99, 5);  // out of range: ignored
  EXPECT_EQ(get_runtime_var(1), reinterpret_cast<intptr_t>(&record));
  EXPECT_EQ(get_runtime_var(2), 7);
  EXPECT_EQ(get_runtime_var(99), 0);
  EXPECT_EQ(get_runtime_var(-1), 0);
}

}  // namespace
