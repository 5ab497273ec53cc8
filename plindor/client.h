// The precompile client's role: gathers a source and its copy files, sends
// them as one job to a precompile server, prints the precompiler's
// messages and stores the precompiled source.
#pragma once

#include <string>
#include <vector>

namespace plindor {

struct ClientOptions {
  std::string server;
  int port = 7770;
  std::string alias;
  std::string source;
  bool source_given = false;
  std::vector<std::string> args;
  std::vector<std::string> files;
  std::vector<std::string> patterns;
  std::vector<std::string> copy_path;
  std::string compiler = "cblcomp";
  bool copy_mode = false;
  bool include_mode = false;
  std::string output_copy;
  bool skip_gathering = false;
  int version_level = -1;  // -v, -vv, -vvv: the banner's level
};

// Reads the command line: -1 to go on, else the exit status (messages and
// the usage already printed).
int parse_client_options(int argc, char **argv, ClientOptions *o);

// The source's words for the include scan: comment lines and sequence
// numbers skipped.
std::vector<std::string> source_words(const std::string &path);

// The copy files the include patterns name in the words, found along the
// copy path.
std::vector<std::string> included_files(const std::vector<std::string> &words,
                                        const std::vector<std::string> &patterns,
                                        const std::vector<std::string> &copy_path);

// The client role's whole life: its exit status.
int client_main(int argc, char **argv);

}  // namespace plindor
