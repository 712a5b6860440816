// Where tests find their inputs: the public vectors beside the project, and test data in the tree.
#pragma once

#include <string>

namespace tavrel::test {

// A path under shared/vectors (e.g. "pyca-vectors/hashes/SHA2/SHA256ShortMsg.rsp"), in the form
// the running program opens (a Z: drive path under Wine).
std::string VectorPath(const std::string& relative);

// A path under tests/data of the source tree.
std::string TestDataPath(const std::string& relative);

// A fresh empty directory for one test's files (under the system's temporary directory).
std::string MakeTempDir(const std::string& name);

// Reads a whole file; false when it cannot be read.
bool ReadFile(const std::string& path, std::string& content);

// A whole file's bytes; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);

}  // namespace tavrel::test
