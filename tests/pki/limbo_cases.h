// The x509-limbo cases as limbo_cases.py prints them: a line per case of 11 fields separated by
// spaces (id, expected result, ...), "-" for an empty field and "," between list items.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/peer_lines.h"
#include "support/test_paths.h"

namespace tavrel::test {

// Every case with its fields; a line of another shape fails the running test.
inline std::vector<std::vector<std::string>> LimboCases() {
  PeerDir dir(CurrentTestName());
  const std::string script =
      PeerPath(std::string(TAVREL_SOURCE_DIR) + "/tests/pki/limbo_cases.py");
  const std::vector<std::string> lines = PeerLines(
      dir, "/usr/bin/python3 " + script + " " + PeerPath(VectorPath("x509-limbo/limbo.json")));
  std::vector<std::vector<std::string>> cases;
  for (const std::string& line : lines) {
    std::vector<std::string> f;
    std::istringstream in(line);
    for (std::string item; in >> item;) f.push_back(item);
    if (f.size() != 11u) {
      ADD_FAILURE() << "not a case: " << line.substr(0, 80);
      continue;
    }
    cases.push_back(std::move(f));
  }
  return cases;
}

// The items of a list field; none for "-".
inline std::vector<std::string> LimboList(const std::string& field) {
  std::vector<std::string> out;
  if (field == "-") return out;
  std::istringstream in(field);
  for (std::string item; std::getline(in, item, ',');) out.push_back(item);
  return out;
}

}  // namespace tavrel::test
