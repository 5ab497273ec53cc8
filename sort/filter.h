// The INCLUDE/OMIT actions: they build the command's SortFilterSpec, turning
// the condition into postfix order through an operator stack, and check it
// when the clause ends. Every action takes over the texts it receives.
#pragma once

namespace zaksort {

constexpr int kIncludeToken = 269;
constexpr int kOmitToken = 270;

void filter_begin(int token);
void filter_format(char *word);
void filter_cond_word(char *word);
void filter_open_paren();
void filter_close_paren();
void filter_region(char *position, char *length);
void filter_region_type(char *word);
void filter_comparison_operator(char *word);
void filter_constant(char *text);
void filter_add_comparison();
void filter_boolean(char *word);
void filter_end();

// Releases the pending comparison and clears the combination tables (the
// end of a run).
void filter_reset();

}  // namespace zaksort
