// The file descriptors of the running program as the file statements see
// them: the current file, its fields by object version, the process tables
// (file pointers, key maps) and the status words the statements share.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/internal/operand.h"
#include "runtime/internal/program.h"

struct ProgramRecord;

// Descriptor of the current file, and where its state lives (the
// descriptor itself, or an EXTERNAL file's shared record).
extern unsigned char *file_ptr;
extern unsigned char *Aext_file;
extern long A_cerrno;  // secondary status, shown after a comma
extern char *ACrecord;
extern int ACrecsize;
extern int ACnumkeys;
extern int AIOFlushCount;
extern int suppress_file_errors;

namespace cobexec::files {

// Statements, the columns of the file-error mapping.
enum class Stmt { kOpen, kClose, kRead, kWrite, kReadNext, kRewrite, kDelete, kStart, kDeleteFile };

enum Org { kSequential = 1, kRelative = 2, kIndexed = 3 };

// Bytes of state at the start of an EXTERNAL file's shared record (the
// descriptor's offsets); its record area follows them.
constexpr size_t kExternalState = 56;

// Open state word.
constexpr uint16_t kStateClosedWithLock = 1;
constexpr uint16_t kStateLockFile = 0x20;
constexpr uint16_t kStateSpoolFile = 0x400;
constexpr uint16_t kStateReversed = 0x2000;
// advance_amt of ADVANCING PAGE.
constexpr int kAdvancePage = 10000;
inline bool state_open(uint16_t s) { return (s & 0xDFFF) > 1; }
inline int state_mode(uint16_t s) { return (s >> 1) & 7; }  // 1 INPUT, 2 OUTPUT, 3 I-O, 6 EXTEND

// Big-endian 16-bit words of descriptors and states.
inline uint16_t be16(const unsigned char *p, size_t off) {
  return static_cast<uint16_t>(p[off] << 8 | p[off + 1]);
}
inline void put_be16(unsigned char *p, size_t off, uint16_t v) {
  p[off] = static_cast<unsigned char>(v >> 8);
  p[off + 1] = static_cast<unsigned char>(v);
}

// The descriptor layout by object version. The common part narrows with
// older objects: before 62 the table slots at 23, 24 and 37 (and the
// LINAGE slot at +21 of the organisation part) are one byte, with no high
// bytes at 46-48 (+22); before 60 sizes and the record offset are 16-bit
// (no high halves at 40-45) and byte 22 names the record's data segment;
// before 20 there is no minimum size (the maximum), CODE-SET, PADDING or
// DEPENDING ON, and messages name the ASSIGN value; before 6 the compression
// flag is bit 6 of byte 13 and the length follows from the organisation.
// extra is the organisation part's offset (Afilextra) for the version.
// These read raw bytes so that every version's layout is known here alone.
namespace desc {
enum class Slot { kMisc, kKeymap, kOpenName, kLinage };
inline uint32_t max_size(const unsigned char *d, int version) {
  return be16(d, 6) | (version >= 60 ? uint32_t{be16(d, 42)} << 16 : 0);
}
inline uint32_t min_size(const unsigned char *d, int version) {
  if (version < 20) return max_size(d, version);
  return be16(d, 20) | (version >= 60 ? uint32_t{be16(d, 44)} << 16 : 0);
}
// The record area as (data segment << 16 | offset in it).
uint32_t record_offset(const unsigned char *d, int version);
// (codeset_out is also the progress paragraph.)
inline uint16_t codeset_out(const unsigned char *d, int version) { return version >= 20 ? be16(d, 28) : 0; }
inline uint16_t codeset_in(const unsigned char *d, int version) { return version >= 20 ? be16(d, 30) : 0; }
uint16_t padding(const unsigned char *d, int version);  // sequential files
inline uint16_t depending(const unsigned char *d, int version) { return version >= 20 ? be16(d, 34) : 0; }
int compression(const unsigned char *d, int version);
// The descriptor's length (0: unusable, shorter than the fields it must
// hold) when avail bytes of the file table are left from d.
size_t length(const unsigned char *d, size_t avail, int version, size_t extra);
// A table slot of the state at st (descriptor or EXTERNAL record).
unsigned slot(const unsigned char *st, int version, size_t extra, Slot which);
// false when v does not fit the version's slot width (nothing stored).
bool set_slot(unsigned char *st, int version, size_t extra, Slot which, unsigned v);
bool messages_use_assign(int version);
// Afilextra of the version: the size of the common part that the
// organisation part's +20 offsets count from (program management keeps the
// running program's in Aextra_file_record).
inline size_t extra(int version) {
  return version >= 62 ? 30 : version >= 60 ? 26 : version >= 20 ? 20 : version == 5 ? 10 : 0;
}
}  // namespace desc

// The load-time checks of a program's file descriptions (each description
// of the table up to the first that is not whole, as Aload_file finds
// them). check_descriptions: null when the record area of every file whose
// state is its own lies inside the program's data, else a short reason.
// declaratives: the paragraph entries (descriptor-area words) a failing
// statement may perform: each file's own declarative, then (versions 24
// and later, which have an information block) the program's USE
// declaratives of the open modes and (versions up to 51) its transaction
// declarative; 0s are left out.
// operands: the descriptor operands the file statements decode from the
// descriptions (ASSIGN, FILE STATUS, DEPENDING ON, a sequential file's
// PADDING, a relative file's RELATIVE KEY) into items, and the CODE-SET
// words into tables, which name either an alphabet or (bulk addition) a
// progress paragraph: of those only their words are known.
const char *check_descriptions(const ProgramRecord *p);
std::vector<uint16_t> declaratives(const ProgramRecord *p);
struct DescriptionOperands {
  std::vector<uint16_t> items;
  std::vector<uint16_t> tables;
};
DescriptionOperands operands(const ProgramRecord *p);

// Selects file n (-1: the current one); false with status "30" when the
// program has no such file.
bool select_file(int n);

// Fields of the current file (file_ptr / Aext_file). The small ones are
// in line: a statement asks them a dozen times.
int file_number();
inline int org() { return (file_ptr[13] >> 2) & 3; }
inline int access_mode() { return (file_ptr[13] >> 4) & 3; }
inline bool optional_file() { return file_ptr[12] & 1; }
inline uint16_t state() { return be16(Aext_file, 14); }
inline void set_state(uint16_t s) { put_be16(Aext_file, 14, s); }
unsigned char *record_area();
inline int object_version() { return Apgm ? Apgm->version : 0; }
inline uint32_t max_size() { return desc::max_size(file_ptr, object_version()); }
inline uint32_t min_size() { return desc::min_size(file_ptr, object_version()); }
inline uint16_t status_operand() { return be16(file_ptr, 4); }
inline uint16_t own_declarative() { return be16(file_ptr, 10); }
// file_ptr + Afilextra of the object version
inline const unsigned char *org_part() { return file_ptr + desc::extra(object_version()); }
inline uint16_t codeset_out() { return desc::codeset_out(file_ptr, object_version()); }
inline uint16_t codeset_in() { return desc::codeset_in(file_ptr, object_version()); }
uint16_t padding_operand();
int compression();
// Table slots of the current file's state (see desc::Slot); set_slot is
// false with file error 14 when the slot number does not fit.
unsigned slot(desc::Slot which);
bool set_slot(desc::Slot which, unsigned v);
// The runtime flags byte of the current file's state (36, its bits below).
// Objects before version 20 have no room for it (byte 36 lies in their
// organisation part): the byte is then kept beside the state instead.
unsigned char *runtime_flags();
inline int semantics_level() { return Apgm ? Apgm->info[5] : 0; }

// Sequential record kind for the file system: -1 fixed, -2 variable, -3
// line sequential, -4 print; strip: trailing spaces are stripped on WRITE
// and records padded on READ.
int record_kind(bool *strip);
// The RELATIVE KEY operand of the current relative file.
uint16_t relative_key();
// The DEPENDING ON item of RECORD VARYING (objects of version 20 and
// later; 0 none) and whether the records are of variable length.
inline uint16_t depend_operand() { return desc::depending(file_ptr, object_version()); }
inline bool variable_records() { return (file_ptr[12] & 2) != 0; }
// The record length that WRITE and REWRITE of a file with variable-length
// records receive: operand B (objects of version 60 and later) or the
// 16-bit work register of the register area. 0 means the maximum size.
int64_t length_operand();
// The length of the record that the last successful READ, READ NEXT or
// READ PREVIOUS of any file returned (for SORT and MERGE USING).
uint32_t last_read_length();
void set_last_read_length(uint32_t length);

// Item of a descriptor operand: its address and size (null for 0).
unsigned char *item(uint16_t operand, int64_t *size);
// The ASSIGN item's value without surrounding spaces.
std::string assign_name();
// The value of a numeric item (RELATIVE KEY, LINAGE items): false when the
// operand is 0. store_number: false on a size error (the item unchanged).
bool item_number(uint16_t operand, int64_t *value);
bool store_number(uint16_t operand, int64_t value);
// The value of a numeric operand record.
int64_t record_number(const OperandRecord &source);

// File pointer table: the current file's handle (null when open without one).
void *handle();
// Enters h (non-null) for the current file; false with file error 14.
bool set_handle(void *h);
void drop_handle();
// Closes every handle still in the table through its file system (the
// shut-down, after the programs are gone) and tells report each one's open
// name and whether its close succeeded; 0 when a close failed.
int close_left_open(const std::function<void(const std::string &name, bool closed)> &report);

// The LOCK_DIR lock file of the current sequential (device) file: its name
// kept in a file pointer table entry whose slot is in the descriptor (not
// in an EXTERNAL file's shared record, which has no room for it). false
// with file error 14 when there is no memory for it.
bool set_lock_name(const std::string &name);
std::string lock_name();
void free_lock_name();

// Key map of the current indexed file: file key of program key k (k itself
// while the file has none).
int file_key(int program_key);
// A new map of count entries, all -1; false with file error 14.
bool new_keymap(int count);
void set_file_key(int program_key, int file_key);
void free_keymap();

// The translated name of the current open file, for messages.
std::string open_name();
void set_open_name(const std::string &name);
void free_open_name();

// LINAGE of the current sequential file: whether it has one; at OPEN the
// page record (0, or the condition of invalid values or no memory); at
// CLOSE its release; at WRITE the line count, which may change
// advance_amt, true for END-OF-PAGE.
inline bool has_linage() { return org() == kSequential && be16(org_part(), 26) != 0; }
int linage_open();
void linage_close();
bool linage_write();

// The saved primary key of an indexed file with sequential access: taken
// at OPEN (false with a file error), freed at CLOSE; stored by READ NEXT,
// PREVIOUS and WRITE, invalidated by START. saved_key_check: WRITE (the
// new key must collate higher) or REWRITE/DELETE (a valid saved key that
// the record's key equals): 0 fine, 39 key sequence error, -1 no current
// record; REWRITE/DELETE invalidate it. DELETE puts the saved key into the
// record for its call (swap) and restores the record's own key after.
bool saved_key_open(void *handle, const char *layout);
void saved_key_close();
bool has_saved_key();
void saved_key_store(const unsigned char *record);
void saved_key_invalidate();
int saved_key_check(const unsigned char *record, bool rewrite);
void saved_key_swap(unsigned char *record, std::vector<unsigned char> *kept);
void saved_key_restore(unsigned char *record, const std::vector<unsigned char> &kept);

// Sets the status of the current file for condition (0 to 45) through the
// active status set: the FILE STATUS item and the condition flag.
void set_condition(int condition);
// Records the statement's open mode (1 INPUT, 2 OUTPUT, 3 I-O, 6 EXTEND)
// with the condition just set, so that a USE declarative for that mode is
// chosen even though the file has no open state to take it from.
void set_condition_mode(int mode);
// FILE_STATUS_CODES or FILE_CONDITION (name) changed to text; report asks
// for the confirmation message.
void status_setting_changed(const char *name, const char *text, int report);
// The condition of file error ferr for statement s.
int map_error(int ferr, Stmt s);
// The active status set's two characters for condition (for messages
// about a file that is no longer any program's).
std::string condition_status(int condition);
// Maps the file error word for s and sets its status.
void fail(Stmt s);
// The open word of OPEN for the current file and io_params, as I/O handler
// programs receive it: without the access-mode and 0x40000 bits.
int32_t handler_open_word();
// The built-in status of condition (0 to 45) in set (0 "02", 1 "74", 2 "85",
// 3 "D/G", 4 "ibm", 5 "vax"), whatever FILE_CONDITION changed; "" outside.
const char *builtin_status(int condition, int set);

}  // namespace cobexec::files
