// Text runs: the Fills, text statements and record file statements
// between numeric statements, as one plan made for the run or one
// instruction at a time as the loop does them.

#include "runtime/interp/fastpath/internal.h"

namespace cobexec::fast::detail {

namespace {
static_assert(std::is_trivially_destructible_v<RunPlan>);

// The plan of the run at pc, or the slot to make it in: two places a run
// (a loop with two runs that share one keeps both), the one not checked
// in this round given up first.
inline RunPlan &run_slot(const unsigned char *pc, uint32_t round) {
  const uint64_t i = slot_index<4>(pc);
  RunPlan &a = g_run_plans[i];
  if (a.pc == pc) [[likely]] return a;
  RunPlan &b = g_run_plans[i ^ 1];
  if (b.pc == pc || a.checked == round) return b;
  return a;
}

static_assert(kRunSlots == 16);

// The run's plan from pc (room: the code's bytes from there), into rp: no
// steps when fewer than one whole text statement lead it.
[[gnu::noinline, gnu::cold]] void make_run_plan(const InterpProgram *pg, const ProgramRecord *rec,
                                                const unsigned char *pc, uint64_t room, RunPlan *rp) {
  make_for(rp, pc, pg, rec);
  rp->checked = 0;
  rp->steps = rp->texts = 0;
  rp->b_value = rp->elemsize = rp->b_given = false;
  rp->last_tally = rp->b_after = -1;
  rp->needs_round = 0;
  rp->end_round = 0;
  const unsigned char *p = pc;
  uint32_t instructions = 0;
  while (rp->steps < kRunSteps && room >= 3) {
    const uint64_t at = static_cast<uint64_t>(p - pc);
    RunStep &st = rp->step[rp->steps];
    if (p[0] == Fill && room >= static_cast<uint64_t>(kOpcodeLengths[Fill]) && p[4] != 0) {
      st = RunStep{be16(p + 1), p[4], 0, 0x0101010101010101ull * p[3], 0};
      rp->last = static_cast<uint16_t>(at + 3);
      ++instructions;
      p += kOpcodeLengths[Fill];
      room -= kOpcodeLengths[Fill];
    } else if (p[0] == LdB && rp->texts < kRunTexts) {
      TextPlan &t = rp->text[rp->texts];
      make_text_plan(pg, rec, p, room, &t);
      if (t.kind == kTextNone) break;
      st = RunStep{0, 0, rp->texts++, 0, 0};
      if (t.kind == kTextTally) {
        rp->b_value = true;
        rp->last_tally = static_cast<int8_t>(rp->texts - 1);
        rp->b_after = -1;
      } else {
        rp->b_after = static_cast<int8_t>(rp->texts - 1);
        if (rp->last_tally < 0) rp->b_given = true;
      }
      if (t.kind != kTextString) rp->elemsize = true;
      rp->last = static_cast<uint16_t>(at + t.last + 3);
      instructions += t.instructions;
      p += t.bytes;
      room -= t.bytes;
    } else {
      break;
    }
    ++rp->steps;
    if (p - pc > 0xFFF0) break;
  }
  if (rp->texts == 0) rp->steps = 0;
  rp->bytes = static_cast<uint16_t>(p - pc);
  rp->instructions = static_cast<uint16_t>(instructions);
  // (What joins a run whatever the threads and the handlers say.)
  const uint8_t op = room >= 3 ? p[0] : 0;
  rp->ends = room < 3 || !(text_op(op) || op == CmpBEqA || op == CmpBGtA || op == CmpBLtA || op == File);
}

// Its statements' plans still as planned in this round, its Fills within
// the data and apart from the tables.
[[gnu::noinline]] bool check_run(const InterpProgram *pg, const ProgramRecord *rec, RunPlan &rp, Carry &c) {
  for (int i = 0; i < rp.steps; ++i) {
    const RunStep &st = rp.step[i];
    if (st.fill_size) {
      if (static_cast<uint64_t>(st.fill_offset) + st.fill_size > rec->dseg_size[0] ||
          touches_tables(rec, rp.dseg0 + st.fill_offset, st.fill_size))
        return false;
    } else if (!check_text(pg, rec, rp.text[st.text], c)) {
      return false;
    }
  }
  rp.checked = c.round;
  rp.needs_round = 0;
  return true;
}

// The counters' ids the run reads as carried, and each Fill's ids; false
// when a counter has no id or a step in front of its tally writes it.
[[gnu::noinline]] void run_needs(RunPlan &rp, uint32_t round) {
  Ids written = 0, needs = 0;
  bool ok = true;
  for (int i = 0; i < rp.steps; ++i) {
    RunStep &st = rp.step[i];
    if (st.fill_size) {
      st.clears = ids_over(rp.dseg0 + st.fill_offset, st.fill_size);
      written |= st.clears;
      continue;
    }
    TextPlan &t = rp.text[st.text];
    if (t.kind == kTextTally) {
      if (t.counter_id == kNoId || ((written >> t.counter_id) & 1)) ok = false;
      else needs |= id_bit(t.counter_id);
    }
    st.clears = text_clears(t);
    written |= st.clears;
  }
  rp.needs = needs;
  rp.needs_ok = ok;
  rp.needs_round = round;
  rp.needs_generation = g_items.generation;
  rp.needs_count = g_items.count;
}

// Whether each tally's counter whose value is not carried reads from its
// bytes (which no step in front of it writes), as text_work reads it.
[[gnu::noinline]] bool counters_read(const RunPlan &rp, const Carry &c) {
  if (numeric_validation()) return false;
  for (int i = 0; i < rp.texts; ++i) {
    const TextPlan &t = rp.text[i];
    if (t.kind != kTextTally || ((c.valid >> t.counter_id) & 1)) continue;
    int64_t base;
    if (!counter_value(t, &base)) return false;
  }
  return true;
}

// The run's plan at p (a Fill or a LdB, its only first steps), ready to
// be done (left: the instructions the run may still do); null: the run's
// step takes it.
[[gnu::noinline]] RunPlan *run_ready(const InterpProgram *pg, const ProgramRecord *rec, const unsigned char *p,
                                     uint64_t room, uint32_t left, Carry &c) {
  RunPlan &rp = run_slot(p, c.round);
  if (rp.pc != p || rp.checked != c.round) [[unlikely]] {
    if (!made_for(rp, p, pg, rec))
      make_run_plan(pg, rec, p, room, &rp);
    if (rp.steps == 0) {
      rp.checked = c.round;  // (an empty plan: nothing to check, nothing taken)
      return nullptr;
    }
    if (rp.instructions > left || rp.bytes > room) return nullptr;
    if (Arca.index != 0 || Arca.refmod || !g_short_decode || pg->hp_compat) [[unlikely]] return nullptr;
    if (!check_run(pg, rec, rp, c)) return nullptr;
  } else if (rp.instructions > left || rp.bytes > room || Arca.index != 0 || Arca.refmod || rp.steps == 0)
      [[unlikely]] {
    return nullptr;
  }
  if (rp.needs_round != c.round || rp.needs_count != g_items.count || rp.needs_generation != g_items.generation)
      [[unlikely]]
    run_needs(rp, c.round);
  if (!rp.needs_ok || !rp.ends) [[unlikely]] return nullptr;
  if (((c.valid & rp.needs) != rp.needs || (rp.needs && numeric_validation())) && !counters_read(rp, c))
    return nullptr;
  return &rp;
}

// Whether the code where run's plan rp ends gives opA and opB new values
// before reading either (*b: opB alone), asked once per PERFORM stack top
// and round.
inline bool run_end_reloads(const ProgramRecord *rec, RunPlan &rp, uint32_t round, bool *b) {
  const ThreadRecord *t = ApCurThread;
  const unsigned char *stack = t ? static_cast<const unsigned char *>(t->perform_stack) : nullptr;
  const unsigned char *top = Arca.perfTop;
  const bool entry = stack && top >= stack + kPerformEntrySize;
  const uint64_t to = entry ? Aperform_entry_return(top - kPerformEntrySize) : 0;
  const uint16_t end = entry ? Aperform_entry_end(top - kPerformEntrySize) : 0;
  if (rp.end_round != round || rp.end_top != top || rp.end_to != to || rp.end_end != end || rp.end_stack != stack ||
      rp.end_code != rec->cseg[0]) [[unlikely]] {
    const unsigned char *const at = rp.pc + rp.bytes;
    bool stacked = false;
    rp.end_ab = reloads_ab(rec, at);
    rp.end_b = reloads_b(rec, at, &stacked);
    rp.end_stack = stack;
    rp.end_top = top;
    rp.end_code = rec->cseg[0];
    rp.end_to = to;
    rp.end_end = end;
    rp.end_round = round;
  }
  *b = rp.end_b;
  return rp.end_ab;
}

// n (1 to 255) bytes of a Fill from w (eight of its character).
inline void fill_bytes(unsigned char *to, uint64_t w, int n) {
  if (n >= 8 && n <= 16) {
    memcpy(to, &w, 8);
    memcpy(to + n - 8, &w, 8);
  } else if (n >= 4 && n < 8) {
    const uint32_t v = static_cast<uint32_t>(w);
    memcpy(to, &v, 4);
    memcpy(to + n - 4, &v, 4);
  } else if (n < 4) {
    for (int i = 0; i < n; ++i) to[i] = static_cast<unsigned char>(w);
  } else {
    memset(to, static_cast<unsigned char>(w), static_cast<size_t>(n));
  }
}

// The run's plan done (run_ready found it ready).
[[gnu::noinline]] void run_planned(const ProgramRecord *rec, RunPlan &rp, Carry &c, LazyB &b) {
  RunOut out{};
  for (int i = 0; i < rp.steps; ++i) {
    const RunStep &st = rp.step[i];
    if (st.fill_size) {
      fill_bytes(rp.dseg0 + st.fill_offset, st.fill_word, st.fill_size);
      c.valid &= ~st.clears;
      continue;
    }
    // (No statement declines: run_ready found every counter read so.)
    [[maybe_unused]] const bool done = text_work<true>(rec, rp.text[st.text], c, b, &out, st.clears);
    assert(done);
  }
  APgmPC = const_cast<unsigned char *>(rp.pc) + rp.last;
  g_text_statements += rp.texts;
  ++g_text_runs;
  // The registers, opA, opB and the statement record as the last
  // statement leaves them (q_decimal and opB's value as the last tally).
  unsigned char *const d0 = rp.dseg0;
  const TextPlan &l = rp.text[rp.texts - 1];
  const TextOperand &t = l.op[0];
  if (l.kind == kTextString) {
    text_into_a(l.op[l.piece[l.pieces - 1].sender], out.src);
    Arca.condition = out.overflow;
    regX = out.pointer;
    g_done_later.put(d0 + t.offset, t.size, t.type, out.used);
  } else {
    if (l.kind == kTextTally) {
      receiver_into_a(rec->std[l.tally_std]);
      g_deferred.a_given = true;
    } else {
      text_into_a(l.op[2], d0 + l.op[2].offset);
    }
    Arca.condition = 0;
    regX = 1;
    g_done_later.put(d0 + t.offset, t.size, t.type, 0);
  }
  if (rp.elemsize) Arca.elemsize = 1;
  if (rp.last_tally >= 0) {
    if (l.kind != kTextTally) q_decimal = static_cast<int16_t>(rec->std[rp.text[rp.last_tally].tally_std].scale);
    b.value = true;
    b.fields = false;
    b.tally = out.tally;
  }
  if (rp.b_given) g_deferred.b_given = true;
  if (rp.b_after >= 0) {
    const TextPlan &a = rp.text[rp.b_after];
    b.decoded(&a.op[a.kind == kTextReplace ? 1 : a.last_b], d0);
  }
}

// Whether descriptor operand (0: none) decodes to at whatever the run's
// state: a plain data-segment form.
bool fixed_operand(const InterpProgram *pg, uint16_t operand, const unsigned char *at) {
  if (!operand) return true;
  if (!pg || !pg->desc) return false;
  Item it;
  if (desc_item(pg, operand, &it)) return it.address == at;
  TextOperand o;
  return text_operand(pg, operand, &o) && pg->dseg[0] + o.offset == at;
}

[[gnu::noinline]] void file_wrote_found(const ProgramRecord *rec, Carry &c, int file, FileClears &e);

// (The common case, the file's ids kept, in line in run_file.)
inline void file_wrote(const ProgramRecord *rec, Carry &c, int file) {
  if (!file_ptr || !Aext_file || cobexec::files::file_number() != file) [[unlikely]] {
    c.valid = 0;
    return;
  }
  FileClears &e = g_file_clears[file & 7];
  if (e.rec == rec && e.desc == file_ptr && e.state == Aext_file && e.file == file &&
      e.generation == g_items.generation && e.count == g_items.count) [[likely]] {
    c.valid &= ~e.ids;
    return;
  }
  file_wrote_found(rec, c, file, e);
}

[[gnu::noinline]] void file_wrote_found(const ProgramRecord *rec, Carry &c, int file, FileClears &e) {
  namespace files = cobexec::files;
  // (The items are decoded as the statement decoded them; what a decode
  // takes from the registers, an index or a reference modification set
  // for a later operand, stays for it.)
  const auto index = Arca.index;
  const auto refmod = Arca.refmod;
  const auto refstart = Arca.refstart;
  const auto refsize = Arca.refsize;
  const InterpProgram *const pg = Ainterp;
  bool keep = !rec->use_giving_table;
  Ids ids = 0;
  const auto wrote = [&](uint16_t operand, unsigned char *at, int64_t bytes) {
    if (operand && !fixed_operand(pg, operand, at)) keep = false;
    if (!at || bytes <= 0) return;
    const uint32_t n = bytes > 0xFFFFFFF ? 0xFFFFFFFu : static_cast<uint32_t>(bytes);
    if (touches_tables(rec, at, n)) [[unlikely]] {
      keep = false;
      new_round(c);
    }
    ids |= ids_over(at, n);
  };
  wrote(0, files::record_area(), files::max_size());
  const auto wrote_item = [&](uint16_t operand) {
    int64_t bytes;
    unsigned char *const at = files::item(operand, &bytes);
    wrote(operand, at, bytes);
  };
  wrote_item(files::status_operand());
  wrote_item(files::depend_operand());
  const int org = files::org();
  if (org == files::kRelative || (org == files::kSequential && be16(files::org_part() + 26) != 0))
    wrote_item(be16(files::org_part() + 24));
  if (rec->use_giving_table) [[unlikely]] {
    for (uint16_t i = 0; i < rec->file_count; ++i) {
      const unsigned char *g = rec->use_giving_table + 16u * i;
      unsigned char *at;
      memcpy(&at, g, sizeof at);
      if (at != file_ptr) continue;
      wrote_item(files::be16(g, 8));
      wrote_item(files::be16(g, 10));
      break;
    }
  }
  Arca.index = index;
  Arca.refmod = refmod;
  Arca.refstart = refstart;
  Arca.refsize = refsize;
  c.valid &= ~ids;
  if (keep) e = FileClears{rec, file_ptr, Aext_file, g_items.generation, g_items.count, file, ids};
}

// The file statement at p done by its routine as the loop's case does it
// (the statement's address, then its parameters); where it ends. Sets
// g_run_stops when something the loop must see first came on.
[[gnu::noinline]] unsigned char *run_file(const ProgramRecord *rec, Carry &c, unsigned char *p) {
  Arepeat_watch(File);
  const uint32_t statement = static_cast<uint32_t>(AgetCurrentAddr()) - 3u;
  const int verb = p[3], length = file_length(p);
  const int params = verb == 56 || verb == 60 ? p[4] : verb == 86 ? be16(p + 4) : 0;
  unsigned char *const behind = p + length;
  APgmPC = behind;
  const int file = be16(p + 1);
  file_op2(verb, file, params, statement);
  if (APgmPC != behind || Apgm != rec || A_debug || interp::forced_trace_on()) [[unlikely]] {
    c.valid = 0;
    g_run_stops = true;
    return behind;
  }
  if (c.valid) file_wrote(rec, c, file);
  return behind;
}

// What a run leaves as it ends at p, as the instructions leave it: a
// waiting comparison made where the code there may read what it leaves
// (first: opB made whole, make_b, comes after it), opB, the statement
// record.
inline void run_end(const ProgramRecord *rec, Carry &c, LazyB &b, const unsigned char *p, bool make_b) {
  if (g_deferred.pending) [[unlikely]] {
    if (make_b || !reloads_ab_seen(rec, p)) remake_deferred(c);
    g_deferred.pending = false;
  }
  if (make_b) b.make();
  g_done_later.make();
}

// A run that plan rp takes whole (run_ready found it ready) and that ends
// behind it, as text_run does it: the count done, *pcp behind it.
[[gnu::noinline]] uint32_t text_run_planned(const ProgramRecord *rec, unsigned char **pcp, Carry &c, RunPlan &rp) {
  unsigned char *const p = *pcp;
  a_as_left(c);
  c.into_a = nullptr;
  // Whether the code where it ends gives opB a new value before reading
  // it (-1: not asked yet).
  int b_reloaded = -1;
  if (c.compared_at == g_statements && (c.compared_pl || c.compared_kept)) [[unlikely]] {
    // (Where the run's end gives both new values, nothing reads what the
    // comparison leaves.)
    bool waits = true, b_now;
    if (run_end_reloads(rec, rp, c.round, &b_now)) {
      b_reloaded = b_now;
      waits = rp.b_value && !b_now;
    }
    if (waits && !defer_compared(rec, c)) compared_at_end(rec, c, p);
  }
  c.compared_pl = nullptr;
  c.compared_kept = false;
  LazyB b{};
  run_planned(rec, rp, c, b);
  unsigned char *const end = p + rp.bytes;
  // As text_run ends.
  if (b.value && b_reloaded < 0) {
    bool b_now;
    run_end_reloads(rec, rp, c.round, &b_now);
    b_reloaded = b_now;
  }
  run_end(rec, c, b, end, b.value && !b_reloaded);
  *pcp = end;
  return rp.instructions;
}

}  // namespace

RunPlan g_run_plans[kRunSlots];

FileClears g_file_clears[8];

namespace {

// The LdB at p behind a RefMod: opB as A_load_op's short way decodes a
// short alphanumeric or alphabetic descriptor of data segment 0 and
// applies the pending modification, while it lies within the item; false,
// with nothing changed, for anything else (the loop's LdB then decodes it
// or reports the modification).
inline bool refmod_load_b(const unsigned char *p) {
  const InterpProgram *pg = Ainterp;
  if (!g_short_decode || pg->version <= 4 || pg->hp_compat || !Arca.refmod) return false;
  const unsigned char *d = pg->desc + 2 * static_cast<size_t>(be16(p + 1));
  const uint8_t head = d[0];
  if ((head & 0xC0) != 0 || d[1] == 0 || ((head & 0x3F) != OP_ALPHANUM && (head & 0x3F) != OP_ALPHABETIC))
    return false;
  const int64_t start = Arca.refstart, length = Arca.refsize;
  if (start < 0 || length < 1 || start + length > d[1]) return false;
  APgmPC = const_cast<unsigned char *>(p) + 3;
  place_short(&opB, pg, d);
  opB.digits = opB.scale = 0;
  Arca.refmod = 0;
  opB.address += start;
  opB.size = length;
  ++g_refmod_loads;
  return true;
}

}  // namespace

[[gnu::noinline]] uint32_t text_run(const ProgramRecord *rec, unsigned char **pcp, Carry &c, uint64_t room,
                                    uint32_t left) {
  unsigned char *p = *pcp;
  if (!run_op(p, room) || (index_front(p[0]) && starts_indexed(p, room))) return 0;
  // What the region defers, made as the instructions would have left it
  // here (behind a comparison: made when something may read it).
  // (A run that a plan takes whole and ends is done by its own function,
  // so that the run's step stays as small as it was.)
  if (p[0] == Fill || p[0] == LdB)
    if (RunPlan *const rp = run_ready(Ainterp, rec, p, room, left, c)) return text_run_planned(rec, pcp, c, *rp);
  a_as_left(c);
  c.into_a = nullptr;
  if (c.compared_at == g_statements && (c.compared_pl || c.compared_kept)) [[unlikely]]
    if (!defer_compared(rec, c)) compared_at_end(rec, c, p);
  c.compared_pl = nullptr;
  c.compared_kept = false;
  LazyB b{};
  uint32_t done = 0;
  const auto statement_wrote = [&] {
    unsigned char *at;
    int64_t size;
    str::statement_item(&at, &size);
    text_wrote(rec, c, at, size);
  };
  do {
    const uint8_t op = p[0];
    if (op == LdB) {
    whole:
      unsigned char *const at = p;
      if (const uint32_t k = text_statement(Ainterp, rec, &p, room, left - done, c, b)) {
        room -= static_cast<uint64_t>(p - at);
        done += k;
        // (Another LdB: one of the run's instructions, no index in front.)
        if (done < left && room >= 3 && p[0] == LdB) goto whole;
        continue;
      }
    }
    const uint16_t n = be16(p + 1);
    // (The routines may read opA and opB; a Fill only writes its bytes,
    // the index settings only the registers. opB made whole comes after
    // the waiting comparison.)
    if (g_deferred.pending &&
        (b.value || (!index_only(op) &&
                     !(op == Fill && p[4] && !touches_tables(rec, Adseg0 + n + Arca.index, p[4]))))) [[unlikely]]
      remake_deferred(c);
    b.make();  // (the routines may read opB and the statement record)
    g_done_later.make();
    APgmPC = p + 3;  // as the loop has it while the instruction runs
    switch (op) {
      case Fill: {
        unsigned char *to = Adseg0 + n + Arca.index;
        Arca.index = 0;
        memset(to, p[3], p[4]);
        text_wrote(rec, c, to, p[4]);
        break;
      }
      case LdB: {
        OperandRecord *saved = opPtr;
        opPtr = &opB;
        A_load_op(n);
        opPtr = saved;
        break;
      }
      case PrepString:
        textops::PrepString(n);
        break;
      case StringDelim:
        textops::StringDelim(n);
        statement_wrote();
        break;
      case StringSize:
        textops::StringSize(n);
        statement_wrote();
        break;
      case PrepInspect:
        textops::PrepInspect(n, p[3]);
        break;
      case Inspect:
        textops::Inspect(n);
        statement_wrote();
        break;
      case StNumBA: {
        load_std_indexed(&opA, n);
        int16_t result = 0, condition = 0;
        ops::StNumBA(&opA, &opB, &result, &condition, running_cvt());
        text_wrote(rec, c, opA.address, opA.size);
        break;
      }
      case ReuseIdx1:
        Arca.index = Arca.savedIndex0;
        break;
      case RefMod:
        APgmPC = p + 5;
        refMod(n, be16(p + 3));
        // The LdB of a short text behind it, and a StBA or a comparison
        // behind that (a reference-modified MOVE or IF), done without the
        // run's step between them: nothing the step makes before an
        // instruction is pending after the RefMod's, and no whole text
        // statement starts with a modification pending.
        if (done + 2 < left && room >= 5 + 3 + 3 && p[5] == LdB && refmod_load_b(p + 5)) {
          p += 8;
          room -= 8;
          done += 2;
          if (p[0] == StBA && done < left) {
            APgmPC = p + 3;
            textops::StBA(be16(p + 1));
            text_wrote(rec, c, opA.address, opA.size);
            p += 3;
            room -= 3;
            ++done;
          } else if ((p[0] == CmpBEqA || p[0] == CmpBGtA || p[0] == CmpBLtA) && done < left) {
            APgmPC = p + 3;
            goto compare;
          }
          continue;
        }
        break;
      case StBA:
        textops::StBA(n);
        text_wrote(rec, c, opA.address, opA.size);
        break;
      case CmpBEqA: case CmpBGtA: case CmpBLtA:
      compare: {
        const uint8_t relation = p[0];
        const int r = textops::CmpBA(be16(p + 1));
        Arca.condition =
            static_cast<int16_t>(relation == CmpBEqA ? r == 0 : relation == CmpBGtA ? r > 0 : r < 0);
        // The conditional jump behind it, as the loop's epilogue makes it
        // (not counted); the run goes on where it leads.
        p += 3;
        room -= 3;
        ++done;
        if (room >= 3 && (p[0] == JmpNC || p[0] == JmpC)) {
          const bool taken = p[0] == JmpNC ? Arca.condition <= 0 : Arca.condition != 0;
          p += 3 + (taken ? static_cast<int16_t>(be16(p + 1)) : 0);
        }
        goto ended;
      }
      case File: {
        unsigned char *const behind = run_file(rec, c, p);
        room -= static_cast<uint64_t>(behind - p);
        p = behind;
        ++done;
        if (g_run_stops) [[unlikely]] goto ended;
        // Its AT END or INVALID KEY jump, counted as an instruction.
        if (done < left && room >= 3 && (p[0] == JmpNC || p[0] == JmpC)) {
          const bool taken = p[0] == JmpNC ? Arca.condition <= 0 : Arca.condition != 0;
          p += 3 + (taken ? static_cast<int16_t>(be16(p + 1)) : 0);
          ++done;
        }
        goto ended;
      }
      case SetIdx1Bin2I:
        Arca.index = Arca.savedIndex0 =
            (static_cast<int64_t>(be16(Aindirects[n])) + static_cast<int8_t>(p[4])) * p[3];
        break;
      default: {  // SetIdx1Uns, SetIdx1UnsI: the digits' low halves, as the loop reads them
        const unsigned char *d = op == SetIdx1Uns ? Adseg0 + n : Aindirects[n];
        int64_t v = 0;
        for (int i = 0; i < p[5]; ++i) v = v * 10 + (d[i] & 0x0F);
        Arca.index = Arca.savedIndex0 = (v + static_cast<int8_t>(p[4])) * p[3];
        break;
      }
    }
    room -= kOpcodeLengths[op];
    p += kOpcodeLengths[op];
    ++done;
  } while (done < left && room >= 3 && run_op(p, room) && !(index_front(p[0]) && starts_indexed(p, room)));
ended:
  run_end(rec, c, b, p, b.value && !reloads_b_seen(rec, p, c.round));
  *pcp = p;
  if (g_run_stops) [[unlikely]] {
    g_run_stops = false;
    g_run_stopped = done;
    return 0;
  }
  return done;
}

}  // namespace cobexec::fast::detail

