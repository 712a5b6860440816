// Composed messages compared across builds: their generated boundaries differ by design.
#pragma once

#include <string>

namespace tavrel::test {

// The message with every boundary its "boundary=" parameters name replaced by "B".
inline std::string WithoutBoundaries(std::string all) {
  for (size_t at = all.find("boundary=\""); at != std::string::npos;
       at = all.find("boundary=\"", at + 1)) {
    const size_t start = at + 10;
    const std::string boundary = all.substr(start, all.find('"', start) - start);
    if (boundary == "B" || boundary.empty()) continue;
    std::string out;
    size_t from = 0;
    for (size_t p = all.find(boundary); p != std::string::npos; p = all.find(boundary, from)) {
      out.append(all, from, p - from).append("B");
      from = p + boundary.size();
    }
    all = out.append(all, from, std::string::npos);
  }
  return all;
}

}  // namespace tavrel::test
