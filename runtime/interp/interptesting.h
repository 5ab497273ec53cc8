// Helpers for the interpreter's tests: an assembled program laid out in
// memory the way the loop and the decoder read it, without the loader.
#pragma once

#include <string.h>

#include <string>
#include <vector>

#include "runtime/internal/interp.h"
#include "support/library/internal/objfile.h"
#include "tools/objasm/objasm.h"

namespace cobexec::testing {

class AsmProgram {
 public:
  explicit AsmProgram(const std::string &source) {
    objasm::Result r = objasm::assemble(source, "test.cas");
    error = r.error;
    ok = r.ok;
    if (!ok) return;
    file_ = r.bytes;
    namespace o = kelmo::obj;
    const o::Header h{file_.data()};
    const int version = h.version();
    pg.version = static_cast<signed char>(version);
    const int segments = h.u16(o::kHdrCodeSegCount);
    pg.cseg_count = segments;
    const size_t code_at = o::block_offset(h.u16(o::kHdrCodeBlock));
    // Segments lie apart in memory, with bytes that end the loop between
    // them: a jump that does not select its segment runs into those.
    constexpr size_t kStride = 2 * 65536;
    code_.assign(static_cast<size_t>(segments) * kStride + 16, 226);
    for (int s = 0; s < segments; ++s) {
      const size_t from = code_at + static_cast<size_t>(s) * 65536;
      if (from >= file_.size()) break;
      const size_t n = std::min<size_t>(65536, file_.size() - from);
      memcpy(code_.data() + static_cast<size_t>(s) * kStride, file_.data() + from, n);
      pg.cseg[s] = code_.data() + static_cast<size_t>(s) * kStride;
    }
    const size_t desc_at = o::block_offset(h.u16(o::kHdrExtraBlock));
    desc_.assign(static_cast<size_t>(h.u16(o::kHdrExtraSize)) + 2 + 64, 0);
    const size_t desc_n = std::min<size_t>(h.u16(o::kHdrExtraLoadSize), file_.size() - desc_at);
    memcpy(desc_.data(), file_.data() + desc_at, desc_n);
    pg.desc = desc_.data();
    const size_t data_size = version >= 73 ? h.u32(o::kHdrDataSegSizes) : h.u16(o::kHdrDataSegSizes);
    data_.assign(data_size + 256, 0);
    other_data_.assign(65536, 0);
    long_data_.assign(65536, 0);
    thread_.assign(65536, 0);
    dseg_[0] = data_.data();
    for (int i = 1; i < 4; ++i) dseg_[i] = other_data_.data() + 16384 * (i - 1);
    pg.dseg = dseg_;
    pg.dseg_count = 4;
    pg.long_data = long_data_.data();
    pg.thread_data = thread_.data();
    const int info = h.u16(o::kHdrInfoBlock);
    if (info) pg.cvt_flags = kelmo::load_be16(file_.data() + o::block_offset(info) + o::kInfoCvtFlags);
    pg.max_params = h.u16(o::kHdrParamCount);
    pg.cvt = &Adefault_cvt;
    const int count = h.u16(o::kHdrIndirectCount);
    indirects_.assign(static_cast<size_t>(count) + 1, nullptr);
    const size_t table_at = o::block_offset(h.u16(o::kHdrAddressBlock));
    for (int i = 0; i < count; ++i) {
      const o::IndirectEntry e = o::decode_indirect(file_.data() + table_at + 8 * i);
      if (e.index == 0 || e.index > count) continue;
      unsigned char *at = nullptr;
      if ((e.kind & 7) == o::kAddrData) at = data_.data() + e.value;
      if ((e.kind & 7) == o::kAddrLongData) at = long_data_.data() + e.value;
      indirects_[e.index] = at;
    }
    pg.filename = "test.obj";
    pg.callname = "TEST";
  }

  AsmProgram(const AsmProgram &) = delete;
  AsmProgram &operator=(const AsmProgram &) = delete;
  // The interpreter's registers point into this object while it is the
  // running one: they go back to what they were before, so that nothing
  // after the test reads this object's freed memory through them.
  ~AsmProgram() {
    if (!current_) return;
    if (Ainterp == &pg) Ainterp = saved_interp_;
    if (Aindirects == indirects_.data()) Aindirects = saved_indirects_;
    if (Acseg_base == pg.cseg[0]) Acseg_base = saved_cseg_base_;
    if (APgmPC >= code_.data() && APgmPC <= code_.data() + code_.size()) APgmPC = saved_pc_;
    if (Adseg0 == data_.data()) Adseg0 = saved_dseg0_;
  }

  // Makes the program the running one, at the start of its code.
  void make_current() {
    if (!current_) {
      current_ = true;
      saved_interp_ = Ainterp;
      saved_indirects_ = Aindirects;
      saved_cseg_base_ = Acseg_base;
      saved_pc_ = APgmPC;
      saved_dseg0_ = Adseg0;
    }
    Ainterp = &pg;
    pg.cur_seg = 0;
    Acseg_base = pg.cseg[0];
    APgmPC = pg.cseg[0];
    Adseg0 = pg.dseg[0];
    Aindirects = indirects_.data();
  }
  // Runs it from the start; the loop's result.
  int run() {
    make_current();
    return Aexec_pcode();
  }
  unsigned char *data(size_t offset = 0) { return data_.data() + offset; }
  unsigned char *thread_data(size_t offset = 0) { return thread_.data() + offset; }
  unsigned char *code(int segment = 0) { return pg.cseg[segment]; }

  bool ok = false;
  std::string error;
  InterpProgram pg{};

 private:
  std::vector<std::uint8_t> file_;
  std::vector<unsigned char> code_, desc_, data_, other_data_, long_data_, thread_;
  std::vector<unsigned char *> indirects_;
  unsigned char *dseg_[4] = {};
  // What make_current found, for the destructor.
  bool current_ = false;
  InterpProgram *saved_interp_ = nullptr;
  unsigned char **saved_indirects_ = nullptr;
  unsigned char *saved_cseg_base_ = nullptr, *saved_pc_ = nullptr, *saved_dseg0_ = nullptr;
};

}  // namespace cobexec::testing
