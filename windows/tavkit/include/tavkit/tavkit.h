/* tavkit: the utility library of the firm's Windows programs (files and
 * directories, registry, system and processes, dialogs, text and log).
 *
 * Conventions: texts are zero-terminated ANSI byte strings; a call that can
 * only succeed or fail answers 1 or 0, one with several causes 0 or a
 * negative code; a null pointer where a text is required gives the result
 * the call states. Texts the library allocates for a caller come from
 * tk_CharMalloc (zero-filled) and are freed with tk_CharFree. Every export
 * uses the Windows calling convention under its plain name.
 *
 * The OS-neutral routines (text buffers and text routines, EBCDIC, the
 * scrambler, the copy core, path texts, settings-file reading and line-end
 * conversion) are also built natively; the rest exists only on Windows. */
#ifndef TAVKIT_TAVKIT_H
#define TAVKIT_TAVKIT_H

#ifdef _WIN32
#include <windows.h>
#ifdef TAVKIT_BUILD
#define TK_EXPORT __declspec(dllexport)
#else
#define TK_EXPORT __declspec(dllimport)
#endif
#define TK_API WINAPI
#else
#define TK_EXPORT
#define TK_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Text buffers and text routines ---- */

/* Allocates size + 1 zero bytes into *var: 1; 0 for size 0, a held buffer
 * (left alone) or no memory (after the out-of-memory box). Free with
 * tk_CharFree. */
TK_EXPORT int TK_API tk_CharMalloc(char **var, int size);
/* Frees the held buffer, if any, and empties *var. */
TK_EXPORT void TK_API tk_CharFree(char **var);
TK_EXPORT int TK_API tk_CharLen(const char *text);
/* A copy of text into the empty *var: 0; -2 when *var holds a buffer or text
 * is null or empty; -1 without memory. */
TK_EXPORT int TK_API tk_CharDup(char **var, const char *text);
/* Replaces *var by a copy of text (a null or empty text leaves it): 1, or 0
 * and an empty *var without memory. */
TK_EXPORT int TK_API tk_Val2Mem(const char *text, char **var);
TK_EXPORT int TK_API tk_LTrim(char *text);
TK_EXPORT int TK_API tk_RTrim(char *text);
TK_EXPORT int TK_API tk_Trim(char *text);
/* Splits at the first character of sep; a null text goes on from the kept
 * (process-wide) position. Never null: the end gives an empty token. */
TK_EXPORT char *TK_API tk_strtok(char *text, const char *sep);
/* Mode 0 EBCDIC to ISO 8859-1, mode 1 back; *var gets a new buffer of the
 * text's length + 1 (freed with tk_CharFree). */
TK_EXPORT int TK_API tk_EbcdicConvert(const char *text, char **var, int mode);
/* The reversible text scrambler: a null buffer seeds it with length. */
TK_EXPORT int TK_API tk_crypt2(char *buffer, int length);

/* ---- Files: copy core, path texts ---- */

/* 0, or -1 null name, -2 the same file, -3 no memory, -4 source cannot be
 * opened, -5 target cannot be opened, -6 read error, -7 write error. */
TK_EXPORT int TK_API tk_CpFile(const char *source, const char *target);
TK_EXPORT int TK_API tk_CatFile(const char *source, const char *target);
TK_EXPORT char *TK_API tk_basename(char *path);
TK_EXPORT char *TK_API tk_dirname(char *path);
TK_EXPORT int TK_API tk_isPath(const char *text);
TK_EXPORT int TK_API tk_isPathRel(const char *text);
TK_EXPORT int TK_API tk_exist(const char *path);

/* ---- Settings file, line ends ---- */

/* 0 found (stored in *var with tk_Val2Mem), 1 no file or no memory, 2 not
 * readable, 3 no such variable. */
TK_EXPORT int TK_API tk_GetVarFromFile(const char *file, const char *name, char **var);
/* 0, or -1 no file, -2 not readable, -3 work file, -4 no memory, -5 a write
 * or the replacement failed; on any failure the file is as it was. */
TK_EXPORT int TK_API tk_Unix2Dos(const char *file, const char *work);
TK_EXPORT int TK_API tk_Dos2Unix(const char *file, const char *work);

#ifdef _WIN32
/* ---- Files and directories ---- */
TK_EXPORT int TK_API tk_xcopy(HWND window, const char *source, const char *target, const char *name,
                              int confirm);
TK_EXPORT int TK_API tk_CpFile2(const char *source, const char *target);
TK_EXPORT int TK_API tk_fdformat(HWND window, int drive, int keep_error_mode);
TK_EXPORT int TK_API tk_isDir(const char *path);
TK_EXPORT int TK_API tk_isFile(const char *path);
TK_EXPORT int TK_API tk_chdir(const char *path);
TK_EXPORT int TK_API tk_mkdir(const char *path, int make_parents);
TK_EXPORT int TK_API tk_rmdir(const char *path);
/* Saturates at 2147483647 when the free bytes do not fit. */
TK_EXPORT long TK_API tk_GetDiskFreeSpace(const char *path);
TK_EXPORT long TK_API tk_GetFileSize(const char *path);
TK_EXPORT int TK_API tk_IsLock(const char *path);
/* out has room for 256 bytes; a longer target gives 0, out untouched. */
TK_EXPORT int TK_API tk_GetRealPath(const char *path, char *out);
/* A new name ("sts_" and a number), freed with tk_CharFree; null if none. */
TK_EXPORT char *TK_API tk_TmpDir(void);

/* ---- Registry, system and processes ---- */
TK_EXPORT extern char SYSOP_TABLE[12][8];
TK_EXPORT int TK_API tk_getsysop(void);
TK_EXPORT int TK_API tk_isRemoteSession(void);
/* The caller closes the key. *value_name points into location. */
TK_EXPORT HKEY TK_API tk_RegOpenKey(char *location, int mode, char **value_name);
TK_EXPORT long TK_API tk_SZRegistrySize(const char *location);
TK_EXPORT int TK_API tk_SZRegistry(const char *location, char *buffer, int size, int mode);
TK_EXPORT int TK_API tk_SZRegistry2(const char *location, char *buffer, int size, int mode);
TK_EXPORT int TK_API tkb_DelReg(const char *location);
/* *out must be empty; freed with tk_CharFree. */
TK_EXPORT int TK_API tk_GetProgramFilesPath(char **out);
TK_EXPORT int TK_API tk_yeld(void);
TK_EXPORT void TK_API tk_sleep(int seconds);
TK_EXPORT int TK_API tk_halt(const char *mode);
TK_EXPORT int TK_API tk_PrevInstance(const char *name);
/* *out must be empty; freed with tk_CharFree. */
TK_EXPORT int TK_API tk_getPgmDir(HMODULE module, const char *caption, int change_dir, char **out);
TK_EXPORT int TK_API tk_exec(const char *command, int show, DWORD *exit_code, const char *directory);
TK_EXPORT int TK_API tk_exec2(const char *command, int show, DWORD *exit_code, const char *directory,
                              const char *input, const char *output, const char *error);
TK_EXPORT int TK_API tk_WaitShellExecute(const char *verb, const char *document);
TK_EXPORT int TK_API tk_CheckDll(const char *library, const char *minimum);

/* ---- Dialogs, windows and log ---- */
TK_EXPORT int TK_API tk_yesno(HWND window, const char *text, const char *caption);
TK_EXPORT int TK_API tk_noyes(HWND window, const char *text, const char *caption);
TK_EXPORT int TK_API tk_msgbox(HWND window, const char *text, const char *caption, UINT type);
TK_EXPORT int TK_API tk_OK(HWND window, int condition, const char *text, const char *caption, int notify);
TK_EXPORT int TK_API tk_CheckError(HWND window, int value, int expected, const char *text,
                                   const char *caption, int show, int code);
/* A pattern whose filter text does not fit in 64 bytes gives 0 without a
 * dialog. */
TK_EXPORT int TK_API tk_browse(HWND window, const char *start, const char *pattern, const char *title,
                               char *out, int out_size);
TK_EXPORT int TK_API tk_BrowseFolder(HWND window, const char *title, UINT flags, char *out);
TK_EXPORT int TK_API tk_BrowseFolder2(HWND window, const char *title, UINT flags, const char *start,
                                      char *out);
TK_EXPORT void TK_API tk_BringToTop(HWND window);
TK_EXPORT void TK_API tk_CentraWin(HWND window);
TK_EXPORT INT_PTR TK_API tk_DlgAbout(HINSTANCE module, const char *dialog, HWND parent, int seconds);
TK_EXPORT void TK_API tk_SetImageButton(HWND dialog, const char *bitmap, int control, HINSTANCE module);
TK_EXPORT int TK_API tk_SendWmsg(const char *window_class, const char *text);
TK_EXPORT int TK_API tk_ScriviLog(const char *file, const char *field, const char *message, int number,
                                  char separator, int enabled);
#endif

#ifdef __cplusplus
}
#endif
#endif
