// Loaded programs: the program record the object loader fills, its
// descriptor tables, the per-thread program records and call lists, the
// ENTRY point table and the EXTERNAL pool; the routines of the loader,
// program entry and the address helpers.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "kelmo/handle.h"
#include "kelmo/hash.h"
#include "zakterm/callparam.h"
#include "runtime/internal/interpregs.h"
#include "runtime/internal/thread.h"

struct ProgramThreadInfo;
struct EntryPoint;

constexpr int kCodeSlots = 17;      // code segments 0-15, the overlay buffer as 16
constexpr int kMaxDataSegments = 77;  // 16-bit sizes from byte 102 up to the header's end
// The parameter buffer of Aload_pgm holds this many 6-byte descriptors.
constexpr int kMainParamMax = 256;

// One std descriptor (entry 0 unused): 24 bytes, 16 in the i386 build,
// where native code reads the table ("stdDesc") with the address first.
struct StdDescriptor {
  uintptr_t address;  // absolute; 0 for an unbound LINKAGE item; or a thread-data offset
  uint32_t size;
  uint32_t word2;
  uint8_t type;
  uint8_t digits;
  int8_t scale;
  uint8_t flags;  // bit 0: the address is relative to the program-thread data
};
constexpr uint8_t kStdThreadRelative = 0x01;
static_assert(sizeof(StdDescriptor) == (sizeof(void *) == 8 ? 24 : 16), "std descriptor entry");

// One LINKAGE reference that call binding patches.
struct LinkagePatchEntry {
  uint32_t value;   // offset into the argument
  uint16_t index;   // into the indirect table or the std table
  uint8_t item;     // LINKAGE item number
  uint8_t source;   // 1 indirect address table, 2 std descriptor table
};
constexpr uint8_t kPatchIndirect = 1;
constexpr uint8_t kPatchStd = 2;

// The argument descriptor of CALL (CallParameter) is shared with the thin
// client, which sends a display host's routine its arguments.

// Whether a program's code is machine code this runtime runs: kind 255
// (the code's last four bytes lead back to its entry) everywhere, and in
// the i386 build kind 1, translated IA-32 code (entered at its first byte,
// its operand stream before the last four bytes).
constexpr uint8_t kKindNativeHere = 255;
constexpr uint8_t kKindTranslatedIA32 = 1;
inline bool Aruns_native(uint8_t kind) {
#if defined(__i386__)
  if (kind == kKindTranslatedIA32) return true;
#endif
  return kind == kKindNativeHere;
}

struct ProgramRecord {
  ProgramRecord *next;  // global list, and the library list for holders
  AHandle handle;       // its own handle
  AHandle locator;
  unsigned char *cseg[kCodeSlots];
  uint32_t cseg_size[kCodeSlots];
  unsigned char *ovly_buf;
  uint32_t ovly_size;
  int16_t ovly_in_use;  // overlay number in use, -1 none
  unsigned char *dseg[kMaxDataSegments];
  uint32_t dseg_len[kMaxDataSegments];   // after load: part before the initialised data
  uint32_t dseg_size[kMaxDataSegments];  // rounded sizes (the bounds)
  unsigned char *dseg_alloc;
  uint64_t dseg_total;
  unsigned char *long_data;
  uint64_t long_data_len;
  unsigned char *xseg;
  unsigned char *xseg_alloc;
  uint32_t xseg_size;  // bytes allocated
  unsigned char **indirects;  // count + 1
  uint16_t indirect_count;
  // count + 1 flags, or null when there are none: 1 where the entry holds
  // a code offset (an entry of a kind kept as it stands that no EXTERNAL
  // binds), which only jumps may name.
  uint8_t *indirect_code;
  StdDescriptor *std;         // count + 1
  uint16_t std_count;
  LinkagePatchEntry *linkage_patch;
  uint16_t patch_count;
  unsigned char **bind_check;  // USING cache: last argument addresses
  int16_t bind_count;          // their count, -1 none yet
  EntryPoint *bind_entry;      // the entry point they were bound for
  CvtInfo cvt;
  uint8_t old_flag14;  // bit 14 of the conversion flags, versions up to 51
  uint32_t use_set_size, params_ex_size, use_acpt_size;
  uint32_t stack_word;
  uint32_t temp_size;
  uint32_t temp_offset;
  unsigned char *files;
  uint32_t files_size;
  unsigned char *temp_data;  // program-thread data made at load
  char *dir, *filename, *callname, *cp;
  void *debug_syms;
  void *link_table;
  uint16_t link_count;
  uint64_t debug_offset;
  uint64_t file_offset;
  uint32_t compiled, compiled2;
  uint64_t code_size;
  uint16_t cur_cseg;
  uint16_t cseg_count, dseg_count;
  uint16_t rdepth;
  uint16_t file_count, reuse_count, param_count;
  uint8_t compat, residence, version, kind;
  uint8_t header_flags;
  char name[31];
  char *collating;
  uint8_t shared_code;
  uint8_t fill;
  uint8_t share_data;
  uint8_t use_giving;
  unsigned char *use_giving_table;
  uint8_t no_debug_stop;
  uint8_t is_class;
  uint8_t owns_code;   // the code is this record's (not a first copy's)
  uint8_t owns_data;   // the data areas are this record's
  uint8_t code_mapped; // native code in executable pages of code_map_size bytes
  size_t code_map_size;
  // Native code: the base of the operand-stream offsets its helpers take
  // (a translated program's operand stream, else the code's base).
  unsigned char *native_operands;
  uint16_t old_words[2];  // header words 16 and 30 (versions up to 49)
  unsigned char *thread_data;  // data that thread-relative descriptors address
  uint64_t thread_data_size;
  AHashTable *entry_hash;
  uint32_t mem_used;
  uint8_t cache_values;
  unsigned char *cached_values;
  uint32_t cached_len;
  uint16_t *except_conds;  // pairs (key, value)
  uint16_t except_count;
  char *locale_name, *encoding_name;
  uint32_t lc_loads;
  unsigned char info[150];  // the program information block
  uint16_t main_param_count;
  // Kept by program entry.
  uint8_t cancelled;
  // A CANCEL reached this native program while it was active; its code
  // selector cancels it when its code entry returns.
  uint8_t cancel_pending;
  uint8_t cacheIt;
  uint16_t active_calls;
  uint16_t thread_count;
  uint32_t program_id;
  uint16_t subsystem;
  int32_t **patch_lists;  // per USING number: linkage patch indexes ending with -1
  uint32_t ncall, ncancel, nrecursecall, in_memory, in_memory_lc2, in_memory_recurse_load,
      in_linktbl, in_linktbl_lc2, from_disk;
  void *profile_counts;
  unsigned char *perform_mark;  // its mark entry on the PERFORM stack
  // The data as loaded, kept for a program that stays in memory when
  // cancelled (its data is put back at CANCEL); null otherwise.
  unsigned char *initial_data;
  unsigned char *initial_long_data;
  // Class programs (progmgmt/oop): the class key, the INHERITS records, the
  // class tables, the method stack of resume addresses and the entry stack
  // of the methods in execution.
  uint32_t class_key;
  ProgramRecord *supers;
  uint16_t super_count;
  struct OopMethod *methods;
  uint16_t method_count;
  struct OopDataItem *oop_link_data;
  uint16_t oop_link_count;
  struct OopDataItem *locals_data;
  uint16_t locals_count;
  unsigned char **pc_stack;
  uint16_t pc_cap, pc_used;
  struct OopMethod **entry_stack;
  uint16_t entry_cap, entry_used;
  // Screen-section ACCEPT statements of this program in progress (Ext 58
  // and 59 raise it around the statement).
  uint16_t accept_nesting;
};

struct CallReuseRecord {
  char *name;
  int objtype;  // 1 COBOL program, 2 C routine, 3 library routine
  AHandle program;
  uint32_t program_id;
  uint16_t rdepth;
  EntryPoint *entry;
  ProgramThreadInfo *ptinfo;
  void *function;
};

// Native code reads its first fields at fixed offsets. In the i386 build
// they are the 32-bit layout of translated code (nativePc 0, stack 4, temp
// 8, stdDesc 12, cseg 16, desc 20, NISmap 24, local 28, useSet 44), filled
// for a native program when it is entered; the x86-64 build keeps four
// interpreter words where the 64-bit layout has stdDesc to local.
struct ProgramThreadInfo {
  unsigned char *nativePc;
  uintptr_t *stack;  // pointer-sized return slots and counters
  unsigned char *temp_data;
#if UINTPTR_MAX > 0xFFFFFFFFu
  int64_t interp_words[4];
#else
  const void *stdDesc;          // the program's std descriptor table
  unsigned char *cseg;          // the native code's base
  unsigned char *desc;          // the descriptor area (paragraph table)
  const unsigned char *NISmap;  // the included-sign table
  unsigned char *local;         // the program-thread data
  uint32_t native_words[3];     // unused: useSet is at 44
#endif
  unsigned char *use_set;
  unsigned char *use_ex_set;
  unsigned char *use_acpt;
  unsigned char *saved_pc;
  ProgramThreadInfo *next;  // caller on the call list
  ProgramRecord *program;
  uint16_t cur_seg;
  CallParameter *params;
  unsigned char *temp_args;
  AHandle call_hash;                // IntKey table of CallReuseRecord
  CallReuseRecord *reuse_array;     // a thread copy's array
  uint16_t reuse_entries;
  int64_t saved_return_code;
  uint8_t caller_kind;
  uint16_t depth;
  uint16_t arg_count;
  uint16_t event_procs;
  uint8_t param_owner;
  uint16_t params_alloc;  // entries of an owned params array
  uint8_t declarative;
  EntryPoint *entry;
  uint8_t state;
  ThreadRecord *thread;  // on whose program list it is
  // The I/O handler programs of this instance (C$REDIRECT): the PRE,
  // REPLACE and POST names (null: none), the parameter form (1 16-bit
  // record sizes, 2 32-bit) and the handler's four arguments with their
  // group memory, kept from the first handler call on.
  char *io_handler[3];
  int16_t io_handler_form;
  struct ArgumentDescriptor *io_handler_args;
  unsigned char *io_handler_memory;
  uint32_t io_handler_memory_size;
};
#if UINTPTR_MAX <= 0xFFFFFFFFu
static_assert(offsetof(ProgramThreadInfo, stack) == 4 && offsetof(ProgramThreadInfo, temp_data) == 8 &&
                  offsetof(ProgramThreadInfo, stdDesc) == 12 && offsetof(ProgramThreadInfo, cseg) == 16 &&
                  offsetof(ProgramThreadInfo, desc) == 20 && offsetof(ProgramThreadInfo, NISmap) == 24 &&
                  offsetof(ProgramThreadInfo, local) == 28 && offsetof(ProgramThreadInfo, use_set) == 44,
              "the program thread information native code reads");
#endif

// Caller kinds.
enum : uint8_t {
  kCallerNone = 0,
  kCallerCall = 1,
  kCallerC = 2,
  kCallerRunUnit = 3,
  kCallerSetPgm = 5,
  kCallerThread = 6,
};

// From the program search, for CallEntryPoint.
struct CallLoadInfo {
  int descriptor;      // -1 none
  long position;       // member position in a library file
  ProgramRecord *copy; // the program copied
  uint8_t must_load;
  uint8_t keep;
};

// ENTRY point element.
constexpr int kEntryMapSlots = 255;
struct EntryPoint {
  char *name;
  uint32_t address;
  uint16_t *params;  // LINKAGE indexes in USING order
  uint16_t param_total;
  int16_t map[kEntryMapSlots];
};

// Where a native program entered at code offset a continues: a translated
// program's prolog starts it from its beginning when nativePc is 0 (and
// would loop entered at its own first byte).
inline unsigned char *Anative_start(const ProgramRecord *p, uint32_t a) {
  if (a == 0 && p->kind == kKindTranslatedIA32) return nullptr;
  return p->cseg[0] + a;
}

// Where the running translated program stands, for its reports: the
// return point of its latest runtime call (set by each entry of the native
// service table, kept across a nested run of native code), and the bytes
// past that call's instruction of the one a service doing several
// instructions is at. ulformat_pc reads them through the program's table
// of return points.
extern const unsigned char *Anative_return_point;
extern uint32_t Anative_statement_step;

// ---- Running state ----
extern ProgramRecord *Apgm;
extern ProgramRecord *this_pgm;
extern ProgramRecord *head_pgm;
extern ProgramThreadInfo *ApPTInfo;
extern unsigned char Ano_lib_load;
extern int advance_amt;
extern unsigned char Aimplied_starts;
extern int64_t Aprogram_memory_total;
// The innermost record of the current thread's call list, or null. A
// thread's call list (ThreadRecord::call_list) links ProgramThreadInfo
// records through `next`; its program list (ThreadRecord::program_list)
// holds every ProgramThreadInfo of the thread, newest first.
ProgramThreadInfo *Acall_list(void);

// ---- Object loader ----
int Aload_pgm(ProgramRecord *record, int descriptor, long long offset, unsigned char *param_buffer,
              ProgramRecord *first_copy);
int Aload(void *buffer, long size, long block);
int Ald_values(uint32_t size);
int LoadExcepConds(uint32_t block);
// Reads 256-byte block `block` (1: the program's header) of the record's
// object file, opening it when it is not the open one; the bytes the file
// had there (the rest zeroed), or -1 when it cannot be read.
long Aread_object_block(ProgramRecord *record, void *buffer, uint32_t block);
int AgetDebugHeaderData(ProgramRecord *record, const unsigned char *header, long *debug_block,
                        long *debug_count, long *debug_size, long *cmd_block);
void AloadStd(OperandRecord *operand, int index);
void AloadAStd(int index);
void AloadAStd2(int index);
void AloadBStd(int index);
void AloadBStd2(int index);
ProgramRecord *AGetPgm(void);
// The record being loaded, else the running one.
ProgramRecord *Aloading_program(void);
extern unsigned char Aplugin_host;
void AfreeExecutableMemory(void *code, size_t size);
// The load-time normalisation of a descriptor read from a file.
void AnormaliseStd(StdDescriptor *d);
// Frees everything the loader gave the record (not the record itself).
void Afree_program_memory(ProgramRecord *record);

// ---- ENTRY points ----
int load_entry_point_hash(ProgramRecord *record, const unsigned char *table, long blocks,
                          long first_block);
AHashTable *get_entry_point_hash(const unsigned char *table, size_t size, int version,
                                 int param_count);
EntryPoint *find_entry_point_by_name(AHashTable *hash, const char *name);
void free_entry_point_hash(ProgramRecord *record);
extern unsigned char Aliteral_entry;

// ---- EXTERNAL data ----
// An item's storage, made on first use with a size; a size that contradicts
// the stored item or the runtime's own area stops the run (message 803).
unsigned char *Aextern_addr(const char *name, int name_length, uint32_t size, int flags);
// While a program loads, a mismatch only fails the load; the loader calls
// this once it has let the program go, and the run stops there.
void Aextern_stop_on_mismatch(void);
// Message 1106 ("NAME loaded") on the error output. The text may come from
// the message file, so the name goes through the counted formatter, never a
// printf format.
void Aprint_loaded(const char *name);
int Aload_externs(uint32_t block);
void pextptr_tbl(uint32_t offset, void *address);
void *gextptr_tbl(uint32_t slot);
// Empties the pool (end of run, tests).
void Aextern_reset(void);
// Puts the pool aside and starts an empty one (null when memory ran out,
// nothing changed); restoring frees the pool in use and brings the saved
// one back (null: just empties the pool).
struct AexternTable;
AexternTable *Aextern_save(void);
void Aextern_restore(AexternTable *saved);
// A copy of the pool table (the pool stays in use), and putting it back:
// a pool that only grew since keeps what was added; one replaced since is
// replaced by the copy. The copy is freed either way.
AexternTable *Aextern_copy(void);
void Aextern_put_back(AexternTable *copy);
extern int Aextern_area_count;

// ---- Program records and entry ----
ProgramRecord *AllocPgm(void);
ProgramThreadInfo *AllocPTInfo(ThreadRecord *thread, ProgramRecord *program);
// Frees a record and what it owns; the caller has unlinked it from its
// thread's program list (a thread that ends frees its records so).
void Afree_ptinfo(ProgramThreadInfo *record);
void *Aldalloc(unsigned size, const char *file, int line, const char *description);
int AllocStack(ProgramThreadInfo *record);
int A_allocUseSet(ProgramThreadInfo *record, ProgramRecord *program);
int CallEntryPoint(const char *name, int argc, CallParameter *args, ProgramRecord *program,
                   EntryPoint **entry, ProgramThreadInfo *record, CallLoadInfo *load);
void AddToCallList(ProgramThreadInfo *record);
ProgramThreadInfo *AddPgmToCallList(ProgramRecord *program);
ProgramThreadInfo *RemovePgmFromCallList(void);
void Aset_pgm(ProgramRecord *program);
void CopyToRunPgm(ProgramRecord *program);
void Acheck_pgm(void);
void SyncPgm(void);
ProgramThreadInfo *FindPTInfo(ProgramRecord *program);
int ActiveDepth(ProgramRecord *program);
int GetCaller(ProgramRecord *program, ProgramThreadInfo **next);
int Aget_caller(char *buffer, int size, int want_file_name);
int Aget_programname(char *buffer, int size);
void AbindParam(int using_number);
void AbindLinkage(void);
int Acheck_obj_file(void);
void Aclose_obj_file(void);
void RecordCall(ProgramThreadInfo *record, int call_id, const char *name,
                const CallReuseRecord *values);
// Installs the stop report's and the run statistics' readers of the
// program records (done by the first AllocPgm).
void Ainstall_program_reports(void);
// Unlinks and frees a record that never ran (failed entry) or is unloaded.
void Afree_program(ProgramRecord *program);
extern int Aobj_descriptor;      // the one open object file, -1 none
extern ProgramRecord *Aobj_program;  // the program it belongs to
extern int Aextra_file_record;   // size of the extra file-record area

// ---- Program addresses and small routines ----
unsigned long ulformat_pc(ProgramThreadInfo *record, ProgramRecord *program);
const char *format_pc(ProgramThreadInfo *record, ProgramRecord *program);
unsigned long AgetCurrentAddr(void);
unsigned long AdbgStatementAddr(void);
int hash_id(const char *name, int length);
void load_ovly(int overlay);
int mk_binary(OperandRecord *operand, long value);
int mk_long(OperandRecord *operand, long long value);
