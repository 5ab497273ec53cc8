// The line-directive pass: marks each run of generated lines in a
// precompiler's output with comment lines naming the source line the run
// stands for, and the comment-line rules the client's include scan shares.
#pragma once

#include <string>
#include <vector>

namespace plindor {

// A whole line (or a first word) that COBOL reads as a comment: "$", "*"
// or "/" first, or in the seventh column after a sequence number or six
// blanks.
bool is_comment_line(const std::string &text);
// The first six characters read as a nonzero decimal number.
bool is_sequence_number(const std::string &text);

// Runs the pass over source and output into result: 0 when the result is
// complete, 10 when there are no directive words, a file does not open or
// a write fails. Only the first two words count, each cut to 79
// characters. No state is kept from one call to the next.
int line_directive_pass(const std::string &source, const std::string &output, const std::string &result,
                        const std::vector<std::string> &words);

}  // namespace plindor
