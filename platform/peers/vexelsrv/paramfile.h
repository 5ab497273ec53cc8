// vexel-standin: the parameter files of the parameter-file sessions
// (CREISAMX4, OPNISAMX4): a text file in the data directory naming the
// file sets a session creates or opens, with their file numbers.
#ifndef PLATFORM_VEXELSRV_PARAMFILE_H
#define PLATFORM_VEXELSRV_PARAMFILE_H

#include <string>
#include <vector>

#include "store.h"

namespace vexelsrv {

// One file set of a parameter file: its data file number (its indexes
// take the numbers after it), name, open mode and definition (with its
// packed form, kept with the file).
struct ParamSet {
  int datno = 0, mode = 0;
  std::string name;
  FileDef def;
};

struct ParamFile {
  int files = 0;  // the session's file numbers asked for ("FILES"), 0: as many as the sets use
  std::vector<ParamSet> sets;
  // The file numbers the session gets: at least one past the last number
  // a set takes.
  int count() const;
};

// Parses the text of a parameter file: 0, or 198 for a line that does not
// read (its number in bad_line).
int parse_param_file(const std::string &text, ParamFile &pf, int &bad_line);

// Reads and parses the parameter file at path (already resolved inside
// the data directory): 0, 12 when it cannot be read (errno in sys), or
// parse_param_file's error.
int read_param_file(const std::string &path, ParamFile &pf, int &sys, int &bad_line);

}  // namespace vexelsrv

#endif
