/* The runtime's switch record: what the command line and ZAKSW told this run.
 * Filled by the option parser before anything else starts; read by start-up,
 * the screen manager and the file layer. */
#ifndef COBEXEC_XCONFIG_H
#define COBEXEC_XCONFIG_H

#include "cobexec/export.h"

COBEXEC_BEGIN_DECLS

#define XCONFIG_FILE_NAME_SIZE 256 /* configuration file name and its NUL */
#define XCONFIG_CLIENT_ID_SIZE 69  /* display-host client id and its NUL */
#define XCONFIG_SWITCHES 26        /* program switches A to Z */

/* The name fields point into the run's copy of the command line or of ZAKSW,
 * which live until the shut-down; null when the option was not given. */
typedef struct XconfigRecord {
  unsigned char extended_errors;       /* "-x" */
  unsigned char no_console;            /* "-b" and the server options */
  short safe_mode;                     /* one per "-s" */
  const char *input_file;              /* "-i" */
  const char *output_file;             /* "-o" / "+o" */
  unsigned char output_append;         /* "+o" */
  const char *error_file;              /* "-e" / "+e" */
  unsigned char error_file_given;
  unsigned char error_append;          /* "+e" */
  unsigned char error_replaces_stderr; /* "-ee" */
  const char *debug_script;            /* "-r" */
  char config_file[XCONFIG_FILE_NAME_SIZE]; /* "-c", else the file start-up chose */
  unsigned char listing;               /* "-l" */
  unsigned char ignore_hangup;         /* "-h" */
  unsigned char compressed_errors;     /* "-g" */
  const char *keystroke_file;          /* "-k" */
  unsigned char switches[XCONFIG_SWITCHES]; /* "-1" .. "-8", "-#" */
  char client_id[XCONFIG_CLIENT_ID_SIZE];   /* "--app-host" */
} XconfigRecord;

COBEXEC_API extern XconfigRecord Xconfig;

COBEXEC_END_DECLS

#endif
