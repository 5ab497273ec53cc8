// The interpreter's side of the file statements: the statement frame, and
// what it uses of the file I/O layer (the status words, the I/O handler
// calls and the work routine of each verb).
#pragma once

#include <stdint.h>

// ---- File I/O layer (fsi/) ----
#include "kelmo/fsoverride.h"  // fs_override, the status override
extern char last_err[3];      // two status characters of the statement and a zero
extern uint16_t io_params;    // the statement's I/O parameters
extern uint16_t Ahandler_io_params;
extern int AisDoingFileUpdate;
// Whether the running program-thread has the I/O handler program of stage
// which (0 pre, 1 replace, 2 post), and the call of it for operation kind
// on file (-1: the current one, or none for UNLOCK ALL and the transaction
// verbs). 1 when the handler ran; 0 when there is none, the parameters
// could not be made (file error 14) or the file cannot be selected. A
// handler that cannot be called stops the run.
int Ahas_io_handler(int which);
int Ahandle_io(int which, int kind, int file);
// After a read handler: the record length it returned (at most the
// record's maximum size).
extern long Ahandler_read_record_size;
// The work of the verbs: non-zero on success, 0 with the status set.
int Afile_open(int file);
int Afile_close(int file, int mode);
int read_file(int file, int lock);
int read_next(int file, int lock, int previous);
int write_file(int file, int mode, int full_record);
int rewrite_file(int file, int remove);
int start_file(int file);
int unlock_file(int file);
int Aload_file(int file);
// Forgets where the descriptions of every program's file table begin
// (Aload_file keeps them per program): called when a program is loaded,
// freed or cancelled.
void Aforget_file_descriptions(void);
// Stores length into the current file's DEPENDING ON item (0: none).
int Aset_depend_item(long length);
// DELETE FILE of the current file.
int remove_file(void);
// The file system's file id of open file n, -1 when not open or unknown.
long AgetFileId(int file);
// The status of the last START TRANSACTION, COMMIT or ROLLBACK, and the
// transaction-error declarative that follows it.
void Alog_set_err(void);
void Atrx_file_error(void);
// The last transaction status (two characters and a zero) and its
// secondary value (0 none), as Alog_set_err left them.
extern char Alog_status[3];
extern long Alog_secondary;
// The name of the file of the last file error ("" none).
const char *Alast_error_file_name(void);
// Closes (unlock: unlocks) every open file of the running program without
// status; skip_print leaves print files open, external takes EXTERNAL files too.
void close_files(int skip_print, int unlock, int external);
// Closes the files of program (made the running one meanwhile) at its
// cancel; close mode 0 (one program, a thread's end) leaves EXTERNAL files
// open, any other mode (the end of the run unit) closes them too.
struct ProgramRecord;
void Aclose_program_files(ProgramRecord *program, int close_mode);
// Closes every file, EXTERNAL ones too, of each program of the current
// thread's run unit.
void Aclose_all_runit_files(void);
// Closes what is still open once no program is left to close it (the end
// of the run); 0 when a close failed (reported on the error output).
int Aclose_files_left_open(void);
extern "C" void Astd_file_error(int file, int flags);
// The status of condition (0 to 45) for the current file, or with -1 the
// last condition handled again; returns the declarative to perform, 0 none.
int file_err(int condition, int check, int mode);
// The current file's FILE STATUS item from the last status.
void LoadFileStatus(void);
// Performs declarative d (a paragraph entry word) returning behind the
// statement.
void PerformDeclarative(int d);

// The file sub-operations of Ext (s: the sub-operation byte) and Ext2.
namespace cobexec::files {
void RemoveFile();
void Advance(int kind);  // 6 AdvAfter, 8 AdvBefore, 10 PageAfter, 12 PageBefore, 117 AdvNone
void ReadPrevious(int s, int lock);
void UnlockAll();
void CommitTran();
void FullRec();
void StartTran();
void RollbackTran();
void StFileId(int file);  // Ext2 60: AgetFileId(file) into the std item that follows
}  // namespace cobexec::files

// Operation kinds of the file statements (AbeginFileOp, the I/O handlers).
enum FileOpKind : int {
  kFileOpen = 0, kFileClose = 1, kFileRead = 2, kFileReadLock = 3, kFileReadNext = 4,
  kFileReadNextLock = 5, kFileReadPrevious = 6, kFileReadPreviousLock = 7, kFileStart = 8,
  kFileWrite = 9, kFileRewrite = 10, kFileDelete = 11, kFileUnlock = 12, kFileUnlockAll = 13,
  kFileDeleteFile = 14, kFileStartTransaction = 15, kFileCommit = 16, kFileRollback = 17,
};

// Bits of the thread's file-state byte.
constexpr unsigned char kFileStateErrorPending = 0x08;
constexpr unsigned char kFileStateInDeclarative = 0x04;
constexpr unsigned char kFileStateFullRecord = 0x10;

extern "C" {
// The prologue of every file statement.
void AbeginFileOp(int kind, int file, uint32_t statement);
// One file statement of the current format (statement: its code address)
// and of older native code (statement address 0).
void file_op2(int verb, int file, int params, uint32_t statement);
void file_op(int verb, int file, int params);
// The frame of the file sub-operations of Ext and Ext2 (operation kind,
// file number or -1): the prologue, then body or the I/O handler program.
void file_kind_op(int kind, int file, bool update, void (*body)(int file));
// The first character of the last status is not "0".
int fileError(void);
}
