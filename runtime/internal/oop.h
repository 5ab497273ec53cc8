// Object-oriented COBOL: the class tables a class program's object file
// carries, the class fields of its program record, the name hash and
// normalisation, and the searches for classes and methods.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct ProgramRecord;
struct CallParameter;

// One linkage or locals data item of a class.
struct OopDataItem {
  char *name;                 // kept only while the debugger is active
  uint32_t size;
  uint16_t slot_count;        // extra-segment pointer slots
  uint16_t indirect_count;
  uint16_t std_count;
  uint32_t *slots;            // byte offsets into the extra segment
  uint16_t *indirects;        // indirect-address table indexes
  uint64_t *indirect_offsets; // what those entries held at load
  uint16_t *stds;             // std descriptor indexes
  uint64_t offset;            // in its buffer: the first descriptor's address as loaded
  unsigned char *bound;       // the address it was last bound to, null none
};
static_assert(sizeof(OopDataItem) == (sizeof(void *) == 8 ? 72 : 44), "OopDataItem is 72 bytes");

// One parameter of a method: its linkage item and USING position
// (kOopReturning: the RETURNING item).
struct OopParam {
  uint16_t link_index;
  uint16_t position;
};
constexpr uint16_t kOopReturning = 0xFFFF;
constexpr uint16_t kOopNone = 0xFFFF;  // first index of a method without items

// One method of a class.
struct OopMethod {
  char *name;    // the first name of its record: the method's name
  char *second;  // the second name, kept as read
  uint32_t key;  // oop_string_hash of the method name
  uint16_t link_first, link_last;  // linkage item range; link_first kOopNone: none
  uint16_t param_count;
  uint16_t index;                  // its own number in the table
  uint32_t link_size;              // linkage buffer bytes
  uint32_t entry;                  // entry offset from the start of the code
  unsigned char *link_buffer;      // made at the first call
  uint16_t locals_first, locals_last;
  uint32_t locals_size;
  unsigned char *locals_buffer;
  OopParam *params;
  ProgramRecord *owner;            // the class whose table holds it
  uint64_t active;                 // times it is on an entry stack
};
static_assert(sizeof(OopMethod) == (sizeof(void *) == 8 ? 88 : 60), "OopMethod is 88 bytes");

// Results of the table readers.
enum : int {
  kOopOk = 0,
  kOopNoTableMemory = 1,
  kOopLinkRead = 2,
  kOopMethodRead = 3,
  kOopBadMethod = 4,
  kOopLocalsRead = 5,
  kOopEntryRead = 5,
  kOopNoListMemory = 6,   // 6-10: no memory for a list
  kOopCorrupt = 11,       // a count or index outside the tables it names
};

// Reads the object-class header block and the four class tables into the
// record; 0, or the failing reader's result. The record's tables are freed
// by oop_free_pgm (also after a failure).
int opp_GetHdrValues(uint32_t block, ProgramRecord *record);
int setup_oop_link_data(ProgramRecord *record, uint32_t block, uint16_t count);
int setup_oop_link_entry(ProgramRecord *record, uint32_t block, uint16_t count);
int setup_oop_locals_data(ProgramRecord *record, uint32_t block, uint16_t count);
int setup_oop_locals_entry(ProgramRecord *record, uint32_t block, uint16_t count);
// Frees the class tables and the method buffers.
void oop_free_pgm(ProgramRecord *record);

// Names.
constexpr int kOopNameMax = 64;
uint32_t oop_string_hash(const char *name);
// The operand's (or the text's, when name is not null) bytes without
// spaces, cut at kOopNameMax, then CODE_MAPPING and CODE_CASE; buffer has
// size bytes (at least kOopNameMax + 1; a translation is cut at size - 1).
void oop_load_call_name(int operand, const char *name, size_t length, char *buffer, size_t size);

// Searches (1 found, 0 not).
ProgramRecord *find_oop_classHoriz(uint32_t key);
ProgramRecord *find_oop_classVert(ProgramRecord *record, uint32_t key, int hint);
int verify_oop_handle(ProgramRecord *record);
int oop_universal_search(ProgramRecord *record, uint32_t key, ProgramRecord **klass, int *method);

// Binding (patch_oop_linkage: 0, 1 bad method, 2 no memory, 3 the argument
// count differs from the method's USING parameters; patch_oop_locals: 0,
// 1 no such method, 2 no memory). Method -1: search by key. The entry
// address is the code base plus the method's entry offset; returning is
// the caller's RETURNING item (null: none).
int patch_oop_linkage(ProgramRecord *record, uint32_t key, int method, unsigned char **entry_address, int argc,
                      const CallParameter *args, unsigned char *returning);
int patch_oop_locals(ProgramRecord *record, uint32_t key, int method);
// The stacks of a class record (0 pushed, 1 no memory). Popping an entry
// frees the method's buffers once no other activation of it remains.
int push_oop_entry_stack(ProgramRecord *record, OopMethod *method);
OopMethod *pop_oop_entry_stack(ProgramRecord *record);
int push_oop_pc_stack(ProgramRecord *record, unsigned char *pc);
unsigned char *pop_oop_pc_stack(ProgramRecord *record);
// The address of a data item of the running method, by name (the debugger
// keeps item names), or null.
unsigned char *oop_getdebug_sym(const char *name);

// ---- The object run stack and class records (ooprun.cpp) ----
// Saves the caller's context (its program, thread, PERFORM top, program
// and call lists, a copy of the EXTERNAL pool table): 0, or 1 no memory.
int push_oop_run_stack(ProgramRecord *record);
// Takes the newest entry off: the running program leaves the call list,
// the caller runs again at its saved address. The caller's method stack
// depth at the push goes to *pc_depth. Null when the stack is empty.
ProgramRecord *pop_oop_run_stack(uint16_t *pc_depth = nullptr);
int oop_run_stack_depth(void);
// The newest entry's method call: the record entered and its entry stack
// depth before the binding (-1: no method of that record was entered).
void oop_run_stack_note_callee(ProgramRecord *callee, uint16_t entry_depth);
int oop_run_stack_entry_depth(const ProgramRecord *callee);
// The address the newest entry's caller goes on at (behind its INVOKE).
void oop_run_stack_note_resume(unsigned char *pc);
// Frees the stack (the end of the run).
void oop_run_stack_free(void);
// Pushes a PERFORM stack entry of the kind with no paragraph end (message
// 833 and the stop on overflow).
void Aoop_push_perform_mark(uint8_t kind);
// count zeroed records, each with its own program-thread record; null when
// memory ran out. Freed with oop_free_block (the class frees its own).
ProgramRecord *BlockAllocPgm(int count);
void oop_free_block(ProgramRecord *records, int count);
// Puts a loaded copy behind the head program and makes it the running one.
void Link_oop_pgm_info(ProgramRecord *record);

// ---- INVOKE, RAISE, INHERITS (oopinvoke.cpp) ----
// The INVOKE of object operand; APgmPC is at its 12-byte operand block, and
// Invoke has pushed the run stack.
void do_oop_invoke(int operand);
// Binds and enters a method of record: 1, or 0 after the exception (or the
// stop) of the failing step.
int oop_setup_method_call(int argc, CallParameter *args, ProgramRecord *record, int method, uint32_t key,
                          unsigned char *returning);
// Loading a class into record: 0 loaded, 1 no memory, 2 file not found, 3
// load failed; oop_cobol_call also answers kOopThinClient when the display
// host ran the call.
constexpr int kOopThinClient = 4;
int invoke_cobol(const char *name, ProgramRecord *record);
int invoke_from_disk(const char *dir, const char *name, ProgramRecord *record, ProgramRecord *first_copy);
int oop_cobol_call(const char *name, int argc, CallParameter *args, ProgramRecord *record);
// -1 call error (1), 1 done with its return code in RETURN-CODE; the
// display host's last error goes into the current thread's word.
int oop_call_thinclient(const char *name, int argc, CallParameter *args);
// The current thread's last-error word of its display-host calls (a word
// of the process's own while no thread exists).
uint32_t *oop_thin_last_error(void);
// Performs the declarative of the condition (else of condition 100) and
// returns its value; 0 when the program has neither.
int oopThrowExcep(int condition);
// "Internal Error in ROUTINE : return code : CODE" through the error
// procedures (message 1970).
void oop_internal_error(const char *routine, const char *code);
int oop_setup_to_run(int operand);
// INHERITS: count 4-byte entries follow at APgmPC (superclass array index,
// class-name std descriptor); APgmPC ends behind them. count, or 0.
int oop_linked_load(int count);

// The instructions: Invoke, ExitMethod (0 to go on, else the loop's
// result), Raise with its code and object words.
void Aoop_invoke(int operand);
int Aoop_exit_method(int n);
void Aoop_raise(unsigned code, unsigned object);
