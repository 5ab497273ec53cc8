/* Layer streams: the library's one stream type, on a local C stream, a gzip
 * stream ("z" in the mode) or a remote stream of the remote-access client.
 *
 * A stream value is a layer-stream handle returned by os_fopen/os_fdopen,
 * one of the C library's standard streams (stdin, stdout, stderr, or the
 * carrier installed in their standard record), or the address of a standard
 * record. Any other value is refused (errno EBADF and the failure value).
 * Results are as in the C library unless stated. */
#ifndef KELMO_LSTREAM_H
#define KELMO_LSTREAM_H

#include <stdio.h>

#include "kelmo/export.h"

KELMO_BEGIN_DECLS

#define LAYER_STREAM_BUFFER 4096

/* Line modes. */
#define LS_LINE_RAW 0
#define LS_LINE_BY_LINE 1
#define LS_LINE_RAW_REQUESTED 2

/* Prefix styles (option 5). */
#define LS_STYLE_MARKER 1
#define LS_STYLE_PID 2
#define LS_STYLE_TIME 4
#define LS_STYLE_MICROSECONDS 8
#define LS_STYLE_DATE 16

/* Marks. */
#define LS_MARK_REMOTE 1
#define LS_MARK_WRITE_FAILED 2 /* output was lost: the close reports failure */
#define LS_MARK_COMPRESSED 4
#define LS_MARK_LINE_START 8
#define LS_MARK_MICRO_STAMP 16
#define LS_MARK_LINE_NUMBERS 32
#define LS_MARK_FLUSH_LINE 64
#define LS_MARK_FLUSH_WRITE 128

/* os_fcontrol options. */
#define LS_OPT_LINE_LIMIT 0
#define LS_OPT_TIME_STAMPS 1
#define LS_OPT_LINE_NUMBERS 2
#define LS_OPT_FLUSH_LINE 3
#define LS_OPT_PREFIX_STYLE 5

typedef struct LayerStream {
  char buffer[LAYER_STREAM_BUFFER]; /* pending output */
  int count;                        /* bytes pending */
  void *carrier;                    /* FILE *, or the remote stream */
  void *compressed;                 /* gzip stream when compressed */
  int line_mode;
  int line_limit;   /* 0 none, else lines after which the file wraps */
  int line_counter; /* newlines written since open */
  long wrap_position;
  unsigned int prefix_styles;
  unsigned char marks;
} LayerStream;

/* A new stream (close with os_fclose), or null. Mode as fopen, plus "z" for
 * a gzip stream; remote_allowed lets a remote name open remotely. */
KELMO_API void *os_fopen(const char *name, const char *mode, int remote_allowed);
/* A stream on a layer descriptor; closing the stream releases the descriptor. */
KELMO_API void *os_fdopen(int descriptor, const char *mode);
KELMO_API void *os_freopen(const char *name, const char *mode, void *stream);
/* Writes pending output and closes; -1 (and the stream stays open) for a
 * standard record, -1 when pending output could not be written. */
KELMO_API int os_fclose(void *stream);
/* 0 when all pending output was written, -1 (bytes kept pending) when not. */
KELMO_API int os_fflush(void *stream);
/* Bytes taken. */
KELMO_API long os_fwrite(const void *buffer, long size, long count, void *stream);
KELMO_API int os_fputc(int character, void *stream);
KELMO_API int os_fputs(const char *text, void *stream);
KELMO_API int os_fprintf(void *stream, const char *format, ...) KELMO_PRINTF(2, 3);
/* Items read (plain), bytes read (compressed), or the remote result. */
KELMO_API long os_fread(void *buffer, long size, long count, void *stream);
KELMO_API int os_fgetc(void *stream);
KELMO_API char *os_fgets(char *buffer, int size, void *stream);
KELMO_API int os_fseek(void *stream, long offset, int origin);
KELMO_API long os_ftell(void *stream);
/* -1 for remote and compressed streams. */
KELMO_API long os_fsize(void *stream);
/* length -1: the current position. */
KELMO_API int os_ftruncate(void *stream, long length);
/* Exchanges an option with *value (the old value comes back in it). */
KELMO_API int os_fcontrol(void *stream, int option, int *value);
KELMO_API int os_set_line_mode(void *stream, int mode);
KELMO_API void os_setbuf(void *stream, char *buffer);
KELMO_API int os_fileno(void *stream);
KELMO_API int os_is_stdin(void *stream);
KELMO_API int os_is_stdout(void *stream);
KELMO_API int os_is_stderr(void *stream);
/* Installs other C streams as carriers of the standard records; -1 always. */
KELMO_API int os_set_std_streams(FILE *in, FILE *out, FILE *err);
KELMO_API void os_clear_std_streams(void);

KELMO_END_DECLS

#endif
