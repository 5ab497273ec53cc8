// A precompile job on the server: the exchange after request 220, the run
// of the precompiler in a private directory as the client's mapped user,
// and the clean-up.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "kelmo/handle.h"

namespace plindor {

// A job's received bytes above this end it and close the connection.
inline constexpr uint64_t kJobByteLimit = 256ull << 20;

struct Job {
  std::string alias;
  std::vector<std::string> args;
  std::vector<std::string> files;  // received names, inside dir
  std::string source;
  std::string received_source;  // the source's name as it arrived
  std::string output;
  std::string error;
  std::string e_name;  // recorded from "-e", not used
  bool keep = false;
  bool same_machine = false;
  std::string dir;  // the job's private directory
  int dirfd = -1;
};

// Reads the options a server understands out of the argument list.
void scan_job_arguments(Job *job);

// Serves request 220 on the connection; false when the connection had to
// be closed (it is then gone).
bool serve_job(AHandle connection, const std::string &start_directory);

// Runs the job whose files are in job->dir: 0, 6, 7 or 10. The
// precompiler runs as the connection's mapped user.
int run_job(AHandle connection, Job *job);

}  // namespace plindor
