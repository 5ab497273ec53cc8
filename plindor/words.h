// Texts split into words at any of a set of separator characters.
#pragma once

#include <string>
#include <vector>

namespace plindor {

// The words of text between runs of the separators; empty words are dropped.
std::vector<std::string> split_words(const std::string &text, const char *separators);

}  // namespace plindor
