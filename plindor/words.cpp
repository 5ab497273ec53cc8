// Splitting texts into words.
#include "plindor/words.h"

#include <string.h>

namespace plindor {

// Walks the text once, skipping a run of separators, then taking everything up to the next
// separator as a word.
std::vector<std::string> split_words(const std::string &text, const char *separators) {
  std::vector<std::string> words;
  size_t i = 0;
  // strchr also finds the NUL that ends separators, so without the first test a NUL inside text
  // would split a word.
  const auto separator = [separators](char c) { return c != '\0' && strchr(separators, c) != nullptr; };
  while (i < text.size()) {
    while (i < text.size() && separator(text[i])) ++i;
    size_t j = i;
    while (j < text.size() && !separator(text[j])) ++j;
    if (j > i) words.push_back(text.substr(i, j - i));
    i = j;
  }
  return words;
}

}  // namespace plindor
