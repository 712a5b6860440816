// One HTTP request made by curl for a test: a GET, or a POST of a body with its content type;
// the response body in out. False when curl fails (no server, an HTTP error, ten seconds).
#pragma once

#include <cstdint>
#include <string>

namespace tavrel::test {

// folder: a directory of the test (as it opens it) for curl's input and output files.
bool CurlFetch(const std::string& folder, const char* url, const char* contentType,
               const void* body, int32_t length, std::string& out);

}  // namespace tavrel::test
