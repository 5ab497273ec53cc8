// The runtime's command line: the option parser, the second pass over
// ZAKSW, the display-host identity, the error-file choice and the banner.
#pragma once

#include <time.h>

#include "cobexec/xconfig.h"
#include "kelmo/list.h"

// Bits of the flag word the parser returns to start-up.
enum : int {
  OPT_FLAG_N = 1, // "-n"
  OPT_FLAG_S = 2, // "-s"
  OPT_FLAG_U = 4, // "-u"
  OPT_FLAG_W = 8, // "-w"
};

// The globals the parser sets besides Xconfig.
struct RuntimeOptions {
  unsigned char cgi_mode;          // "-f"
  int version_level;               // "-v": 1 to 3
  unsigned char wait_mode;         // "--wait"
  unsigned char restart;           // "--restart"
  unsigned char no_zaksw;          // "--no-zaksw"
  unsigned char app_host;          // "--app-host"
  int app_host_port;               // "--app-host:port", 0 without
  unsigned char called_from_cics;  // "--cics"
  unsigned char no_save_debug;     // "--no-save-debug"
  unsigned char embedded_config;   // "--embedded-config-file"
  unsigned char keep_time;         // "--time"
  time_t start_time;
  unsigned char dump_core;         // "-z"
  unsigned char profiling;         // "-p"
  unsigned char secured_plugin;    // "-auth"
  const char *auth_object;
  int import_mode;                 // 1 "-import", 2 "--char2gui"
  unsigned char zakconnect_server; // "--zakconnect-server"
  unsigned char debug_using_thin;  // "--debug-using-thin"
  int cgi_server_port;             // "--rcl-port:N"
  int memory_debug_flags;          // "-d" (0x40) and "-m"
  const char *memory_log;          // "-m"
  void *rcl_socket;                // remote-call server's client
  void *external_socket;           // "--zak-socket"
  void *thin_socket;               // the display host
  AList *startup_libraries;        // "-y" names, the last given first
  AList *xcd_list;                 // "-y" names ending in ".xcd"
};
extern RuntimeOptions Aoptions;

// Parses count words (argv[1] on); returns the index of the first word that
// is not an option, a value above count for an unknown option, or -1 for a
// fatal option error. user_options non-zero skips unknown letters. The words
// must live for the run: Xconfig keeps pointers into them.
int parse_runtime_options(int count, char **words, int user_options, int *flags);
// Splits ZAKSW into at most 100 words and parses them with the same flags
// after the command line (unless "--no-zaksw"); the index is not used.
// Returns the parser's result (0 without ZAKSW).
int Aparse_zaksw(int user_options, int *flags);
// Forgets what the command line and ZAKSW gave (shut-down): the records
// point into the command-line copy, which goes with the run.
void Aforget_options(void);
// Unknown option: message 856 in a box, else the usage line; exit 255.
[[noreturn]] void Aunknown_option(void);

// Copies a configuration file name into Xconfig; 0 (nothing kept, a
// message on the error output) when it does not fit.
int Aset_config_file_name(const char *name);
// The error-file choice and open of start-up; 1 when an error file (or
// standard error) is in place, else the run stops with 255.
int Aopen_error_file(const char *argv0);
// The open that start-up deferred for a name that may be on a server, once
// the configuration is read: on the server when the name is remote, else
// as Aopen_error_file would have opened it. 0 when the run must stop.
int Aopen_deferred_error_file(const char *argv0);

// Prints the banner at level 0 to 2.
void Aprint_banner(int level);
// The runtime's version text.
extern const char Aruntime_version[];

// This runtime's identity text (static buffer).
const char *AuserIdString(void);
// The connected socket named by USE_SOCKET, or null.
void *socket_from_environment(void);
