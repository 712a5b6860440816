// libFuzzer target of the DOM file: arbitrary bytes are loaded as a record store; a store that
// passes the checks is queried with paths, edited with SetXText, saved and loaded again, and
// must then answer as before.
//   build/native/fuzz/xml_dom_fuzz -max_total_time=600 CORPUS
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "docs/xml/xml_engine.h"

namespace {

using tavrel::ByteString;
using tavrel::XMLEngine;

std::string Answers(XMLEngine& e) {
  static const char* kPaths[] = {
      "/",      "/[1]", "/[1]/[1]", "/[1]/[2]/..", "/[1]/[last()]",  "/[1]/[1]/next()",
      "/[1]/a", "--",   "++",       "*16",         "/[1]/[1]/prev()"};
  std::string out;
  for (const char* path : kPaths) {
    out += std::to_string(e.SetXPath(path));
    ByteString q;
    e.GetXQualifiedName(q);
    out += std::string(q.CStr()) + "|" + e.GetXText() + "|" + e.GetXNamespace() + "|" +
           e.GetXPrefix() + "|" + std::to_string(e.GetXChildCount());
    for (int32_t i = 0; i < e.GetXAttrCount(); ++i) {
      const char* n = e.GetXAttrName(i);
      const char* v = e.GetXAttrValue(i);
      if (!n || !v) abort();
      out += std::string(" ") + n + "=" + v;
    }
    e.GetXSubTree(q);
    e.GetXContents(q);
    out += "\n";
  }
  return out;
}

std::string TempName(const char* tag) {
  return "/tmp/xml_dom_fuzz_" + std::to_string(getpid()) + tag;
}

bool WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  const std::string in = TempName(".in");
  const std::string out = TempName(".out");
  // Half of the inputs get a valid header, so that the checks of the records are reached.
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (size > 0 && (data[0] & 1)) bytes = std::string("\x07\x01\0\0\0\0", 6) + bytes.substr(1);
  if (!WriteFile(in, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) return 0;
  XMLEngine e;
  e.BuildDOM = true;
  const int r = e.LoadDOM(in.c_str());
  Answers(e);
  if (r == 0 && e.Root() != 0) {
    e.SetXPath("/[1]/[1]");
    e.SetXText("edited text");
    e.SetXPath("/");
    e.SetXText("");
    const std::string before = Answers(e);
    if (e.SaveDOM(out.c_str()) == 0) {
      XMLEngine again;
      again.BuildDOM = true;
      if (again.LoadDOM(out.c_str()) != 0) abort();
      if (Answers(again) != before) abort();
    }
  }
  std::remove(in.c_str());
  std::remove(out.c_str());
  return 0;
}
