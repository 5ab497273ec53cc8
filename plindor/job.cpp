// The server's side of a precompile job.
#include "plindor/job.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kelmo/errout.h"
#include "kelmo/ldesc.h"
#include "kelmo/message.h"
#include "kelmo/statusw.h"
#include "plindor/aliasfile.h"
#include "plindor/linedir.h"
#include "plindor/status.h"
#include "plindor/transfer.h"
#include "plindor/words.h"
#include "srvadmin/server.h"

namespace plindor {
namespace {

client_info *record_of(AHandle connection) { return reinterpret_cast<client_info *>(AGS_get_user_data(connection)); }


bool switches_user() { return !rcl_debug && !bypass_security && geteuid() == 0; }

std::string path_in(const Job &job, const std::string &name) { return job.dir + "/" + name; }

bool exists_in(const Job &job, const std::string &name) {
  struct stat st;
  return fstatat(job.dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

void remove_in(const Job &job, const std::string &name) { unlinkat(job.dirfd, name.c_str(), 0); }

// The name with its extension (from the last ".") replaced, or added.
std::string with_extension(const std::string &name, const std::string &ext) {
  const size_t dot = name.rfind('.');
  return (dot == std::string::npos ? name : name.substr(0, dot)) + ext;
}


// A name the client gave for the error or output file: its last path
// component, or empty when that is no name to create in the directory.
std::string client_name(const std::string &given) {
  const std::string name = last_component(given);
  return name_allowed(name, Receiver::kServer) ? name : "";
}

bool same_machine_as(const client_info *info) {
  char host[256] = {};
  if (!info || gethostname(host, sizeof host - 1) != 0) return false;
  if (char *dot = strchr(host, '.')) *dot = '\0';
  char machine[sizeof info->client_machine + 1] = {};
  memcpy(machine, info->client_machine, sizeof info->client_machine);
  return machine[0] && strcasecmp(machine, host) == 0;
}

// Runs the program with its arguments in the job's directory, as the
// mapped user when the server switches users; the program's exit status
// does not matter, only the files it leaves.
void run_program(AHandle connection, const Job &job, const std::vector<std::string> &argv) {
  const client_info *info = record_of(connection);
  std::vector<char *> args;
  for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    eprintf("Error: cannot start the precompiler: %s\n", strerror(errno));
    return;
  }
  if (pid == 0) {
    if (switches_user()) {
      if (!info || !client_info_mapped(info) || setgid(static_cast<gid_t>(info->gid)) != 0 ||
          initgroups(info->local_user, static_cast<gid_t>(info->gid)) != 0 ||
          setuid(static_cast<uid_t>(info->uid)) != 0)
        _exit(126);
    }
    if (chdir(job.dir.c_str()) != 0) _exit(126);
    execvp(args[0], args.data());
    fprintf(stderr, "Error: cannot run %s: %s\n", args[0], strerror(errno));
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// Sends a file of the job's directory: true when it went whole.
bool send_back(AHandle connection, const Job &job, const std::string &name) {
  int fd;
  {
    SrvAsUser as(connection);
    fd = as.ok() ? openat(job.dirfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC) : -1;
  }
  if (fd < 0) return false;
  const bool ok = send_file(connection, name, fd);
  close(fd);
  return ok;
}

bool make_directory(AHandle connection, const std::string &start, Job *job) {
  std::string templ = start + "/plindor-job.XXXXXX";
  std::vector<char> buffer(templ.begin(), templ.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) {
    eprintf("Error: cannot make a job directory in %s: %s\n", start.c_str(), strerror(errno));
    return false;
  }
  job->dir = buffer.data();
  if (switches_user()) {
    const client_info *info = record_of(connection);
    if (!info || !client_info_mapped(info) ||
        chown(job->dir.c_str(), static_cast<uid_t>(info->uid), static_cast<gid_t>(info->gid)) != 0) {
      rmdir(job->dir.c_str());
      return false;
    }
  }
  job->dirfd = open(job->dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  return job->dirfd >= 0;
}

// Removes what a directory holds, never following a link out of it.
void empty_directory(int dirfd) {
  const int own = dup(dirfd);
  if (own < 0) return;
  DIR *d = fdopendir(own);
  if (!d) {
    close(own);
    return;
  }
  std::vector<std::string> names;
  while (dirent *e = readdir(d))
    if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
  closedir(d);
  for (const std::string &n : names) {
    if (unlinkat(dirfd, n.c_str(), 0) == 0) continue;
    const int sub = openat(dirfd, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) continue;
    empty_directory(sub);
    close(sub);
    unlinkat(dirfd, n.c_str(), AT_REMOVEDIR);
  }
}

// The job's directory goes with whatever the precompiler left in it,
// unless the job's files are kept.
void close_directory(Job *job) {
  if (job->dirfd >= 0) {
    if (!job->keep) empty_directory(job->dirfd);
    close(job->dirfd);
  }
  job->dirfd = -1;
  if (!job->dir.empty() && !job->keep) rmdir(job->dir.c_str());
}

bool read_job(AHandle connection, Job *job) {
  if (!get_text(connection, &job->alias)) return false;
  eprintf("  alias: %s\n", job->alias.c_str());
  unsigned argc, filec;
  if (!get16(connection, &argc) || !get16(connection, &filec)) return false;
  for (unsigned i = 0; i < argc; ++i) {
    std::string a;
    if (!get_text(connection, &a)) return false;
    eprintf("  arg[%02d]: %s\n", static_cast<int>(i), a.c_str());
    job->args.push_back(a);
  }
  scan_job_arguments(job);
  uint64_t budget = kJobByteLimit;
  for (unsigned i = 0; i < filec; ++i) {
    std::string name;
    Received r;
    {
      SrvAsUser as(connection);
      if (!as.ok()) return false;
      r = receive_file(connection, job->dirfd, Receiver::kServer, &name, &budget);
    }
    if (r == Received::kOk) {
      job->files.push_back(name);
      if (i + 1 == filec) {
        job->source = name;
        job->received_source = name;
        eprintf("  source name: %s\n", name.c_str());
      } else {
        eprintf("  other files: %s\n", name.c_str());
      }
      continue;
    }
    // A reception that fails midway ends the job: the input is incomplete.
    if (r == Received::kRefused) eprintf("Error: file refused: %s\n", name.c_str());
    if (r == Received::kTooLarge) eprintf("Error: the job passes %llu bytes\n", static_cast<unsigned long long>(kJobByteLimit));
    if (!name.empty() && r != Received::kRefused) job->files.push_back(name);
    return false;
  }
  return true;
}

void clean_up(const Job &job) {
  for (const std::string &f : job.files) {
    if (job.keep) {
      eprintf("Keeping file: %s\n", f.c_str());
      continue;
    }
    if (job.same_machine && f == job.received_source) continue;
    if (exists_in(job, f)) {
      eprintf("Removing file: %s\n", f.c_str());
      remove_in(job, f);
    }
  }
}

// Steps 7 and 8 of a job that ran with status 0: the error file and the
// output go back.
bool return_files(AHandle connection, Job *job) {
  const bool have_error = exists_in(*job, job->error);
  if (!have_error) return put16(connection, 9) && flush(connection);
  if (!put16(connection, 0)) return false;
  eprintf("Returning precompiler error file: %s\n", job->error.c_str());
  int mark = 0;
  if (!send_back(connection, *job, job->error)) {
    mark = 9;
  } else if (job->keep) {
    eprintf("Keeping precompiler error file: %s\n", job->error.c_str());
  } else {
    eprintf("Removing precompiler error file: %s\n", job->error.c_str());
    remove_in(*job, job->error);
  }
  if (!exists_in(*job, job->output)) return put16(connection, 8) && flush(connection);
  if (!put16(connection, static_cast<unsigned>(mark))) return false;
  if (mark != 0) return flush(connection);
  eprintf("Returning precompiled source file: %s\n", job->output.c_str());
  if (!send_back(connection, *job, job->output)) return put16(connection, 8) && flush(connection);
  if (job->keep) {
    eprintf("Keeping precompiled source file: %s\n", job->output.c_str());
  } else {
    eprintf("Removing precompiled source file: %s\n", job->output.c_str());
    remove_in(*job, job->output);
  }
  return put16(connection, 0) && flush(connection);
}

}  // namespace

void scan_job_arguments(Job *job) {
  const std::vector<std::string> &a = job->args;
  for (size_t i = 0; i < a.size(); ++i) {
    const std::string &w = a[i];
    if (w.size() < 2 || w[0] != '-') continue;
    const char c = static_cast<char>(tolower(static_cast<unsigned char>(w[1])));
    if (c == 'k') {
      job->keep = true;
    } else if (c == 'e' && i + 1 < a.size()) {
      job->e_name = last_component(a[++i]);
    } else if (c == 'p' && w.size() >= 3) {
      const char third = static_cast<char>(tolower(static_cast<unsigned char>(w[2])));
      if ((third == 'e' || third == 'o') && i + 1 < a.size()) {
        const std::string name = client_name(a[++i]);
        (third == 'e' ? job->error : job->output) = name;
      }
    }
  }
}

int run_job(AHandle connection, Job *job) {
  const std::string file = alias_file_name();
  AliasSettings settings;
  const int found = find_alias(file, job->alias, &settings);
  if (found == 6) {
    eputs(message_get(2013, 0, "Could not open alias file\n"));
    return kAliasFileError;
  }
  if (found == 7) {
    eputs(message_get(1653, 0, "Alias does not exist\n"));
    return kAliasNotFound;
  }
  eprintf("Using alias: %s\n", job->alias.c_str());
  const std::string &program = settings.values[0];
  const std::string &options = settings.values[1];
  const std::string &directive_text = settings.values[2];
  const std::string &extension = settings.values[3];
  const bool change_extension = !extension.empty() && job->source.find(extension) == std::string::npos;
  for (int i = 0; i < 4; ++i) {
    const std::string &v = settings.values[i];
    const bool none = v.empty() || (i == 3 && !change_extension);
    eprintf("  %s:\n    %s\n", kSettingNames[i], none ? "<none>" : v.c_str());
  }
  std::vector<std::string> directives = split_words(directive_text, " \t");
  const std::string result_file = "zak__dd1.out";
  SrvAsUser as(connection);
  if (!as.ok()) return kAliasFileError;
  if (change_extension && !job->source.empty()) {
    const std::string renamed = with_extension(job->source, extension);
    eprintf("    Removing old temporary file if it exists: %s\n", renamed.c_str());
    remove_in(*job, renamed);
    if (job->same_machine) {
      eprintf("    Copying: %s to: %s\n", job->source.c_str(), renamed.c_str());
      os_copy(path_in(*job, job->source).c_str(), path_in(*job, renamed).c_str(), 0);
      job->files.push_back(renamed);
    } else {
      eprintf("    Renaming: %s to: %s\n", job->source.c_str(), renamed.c_str());
      renameat(job->dirfd, job->source.c_str(), job->dirfd, renamed.c_str());
      for (std::string &f : job->files)
        if (f == job->source) f = renamed;
    }
    job->source = renamed;
  }
  if (job->output.empty()) {
    job->output = "zak__pp1.out";
    eprintf("  No preprocessor output file specified so using default: %s\n", job->output.c_str());
  }
  if (job->error.empty()) {
    job->error = with_extension(job->output, ".std");
    eprintf("  No preprocessor error file specified so using default: %s\n", job->error.c_str());
  }
  std::vector<std::string> argv = {program};
  bool in = false, out = false, err = false;
  for (std::string &w : split_words(options, " ")) {
    size_t at;
    if (!in && (at = w.find("B_INPUT")) != std::string::npos) {
      w.replace(at, 7, job->source);
      in = true;
    } else if (!out && (at = w.find("B_OUTPUT")) != std::string::npos) {
      w.replace(at, 8, job->output);
      out = true;
    } else if (!err && (at = w.find("B_ERROR")) != std::string::npos) {
      w.replace(at, 7, job->error);
      err = true;
    }
    argv.push_back(w);
  }
  std::string line;
  for (const std::string &w : argv) line += (line.empty() ? "" : " ") + w;
  eprintf("\nExecuting:\n  %s\n\n", line.c_str());
  run_program(connection, *job, argv);
  if (!exists_in(*job, job->error))
    eprintf("Error: Preprocessor error file was not created: %s\n", job->error.c_str());
  if (!exists_in(*job, job->output)) {
    const std::string renamed = job->output + ".x";
    if (exists_in(*job, renamed)) {
      eprintf("Precompiler renamed output file from: %s to: %s\n", job->output.c_str(), renamed.c_str());
      eprintf("Removing old output file if it exists: %s\n", job->output.c_str());
      remove_in(*job, job->output);
      eprintf("Renaming: %s back to: %s\n", renamed.c_str(), job->output.c_str());
      renameat(job->dirfd, renamed.c_str(), job->dirfd, job->output.c_str());
    } else {
      eprintf("Error: Precompiled source was not created: %s\n", job->output.c_str());
      if (job->keep) eprintf("Check the preprocessor error file for details: %s\n", job->error.c_str());
    }
  }
  int status = kSuccess;
  if (!directives.empty() && exists_in(*job, job->output)) {
    const int r = line_directive_pass(path_in(*job, job->source), path_in(*job, job->output),
                                      path_in(*job, result_file), directives);
    if (r == 0) {
      remove_in(*job, job->output);
      renameat(job->dirfd, result_file.c_str(), job->dirfd, job->output.c_str());
    } else {
      remove_in(*job, result_file);
      status = kLineDirectiveError;
    }
  }
  if (!job->keep && !job->same_machine && !job->source.empty()) {
    eprintf("Removing COBOL source file: %s\n", job->source.c_str());
    remove_in(*job, job->source);
  }
  return status;
}

bool serve_job(AHandle connection, const std::string &start_directory) {
  eputs("\nClient connected\n");
  *Astdlib_f_errno() = 0;
  *Astdlib_f_int_errno() = 0;
  Job job;
  job.same_machine = same_machine_as(record_of(connection));
  // Without a directory there is nowhere to put the job: the request fails
  // before the client sends anything.
  if (!make_directory(connection, start_directory, &job)) {
    send_errno(connection, 12);
    return true;
  }
  if (send_ok(connection, nullptr, 0) != 0) {
    close_directory(&job);
    return true;
  }
  bool ok = read_job(connection, &job);
  if (ok) {
    const int status = run_job(connection, &job);
    ok = put16(connection, static_cast<unsigned>(status)) && flush(connection);
    if (ok && status == kSuccess) ok = return_files(connection, &job);
  }
  clean_up(job);
  close_directory(&job);
  return ok;
}

}  // namespace plindor
