#pragma once
// Printed lines compared with a pattern in which each '#' stands for a number
// (one digit or more): search lines whose times and node counts vary.
#include <string>

// Does line read as pattern, whole (or, with prefixOnly, does it begin so)?
inline bool matchesWithNumbers(const std::string& line, const std::string& pattern, bool prefixOnly = false) {
  size_t at = 0;
  for (char c : pattern) {
    if (c != '#') {
      if (at >= line.size() || line[at] != c) return false;
      at++;
      continue;
    }
    const size_t start = at;
    while (at < line.size() && line[at] >= '0' && line[at] <= '9') at++;
    if (at == start) return false;
  }
  return prefixOnly || at == line.size();
}
