// Helpers of the JSON tests: a canonical text of a tree, so that trees compare as strings.
#pragma once

#include <string>

#include "docs/json/json_document.h"

namespace tavrel::test {

// A node's line: depth dots, type letter, name, "=" and value.
inline std::string DumpLine(const JSONNode* n) {
  static const char kTypes[] = "OASNBL";
  std::string out;
  int depth = 0;
  for (const JSONNode* p = n->Parent(); p; p = p->Parent()) ++depth;
  out.append(static_cast<size_t>(depth), '.');
  out += (n->type >= 0 && n->type <= 5) ? kTypes[n->type] : '?';
  out.append(n->name.CStr(), static_cast<size_t>(n->name.Length()));
  out += '=';
  out.append(n->value.CStr(), static_cast<size_t>(n->value.Length()));
  return out;
}

// One line per node in document order.
inline std::string DumpTree(const JSONNode* root) {
  std::string out;
  for (const JSONNode* n = root; n; n = NextInSubtree(n, root)) out += DumpLine(n) + '\n';
  return out;
}

// DumpTree with what indexes the input on each line: start, value start and end offsets and
// the child count. Only documents that kept their whole input compare these.
inline std::string DumpTreeWithOffsets(const JSONNode* root) {
  std::string out;
  for (const JSONNode* n = root; n; n = NextInSubtree(n, root)) {
    out += DumpLine(n) + " @" + std::to_string(n->startOffset) + "," +
           std::to_string(n->valueStartOffset) + "," + std::to_string(n->endOffset) + " #" +
           std::to_string(n->ChildCount()) + '\n';
  }
  return out;
}

// Parses the whole text into a fresh tree; returns the result of the parse and the end check.
inline int ParseWhole(JSONDocument& doc, const std::string& text, int options = 3) {
  doc.Reset();
  doc.BuildDOM = true;
  doc.StringProcessingOptions = options;
  doc.CodePage = 65001;
  int r = doc.Parse(text.data(), static_cast<int32_t>(text.size()));
  if (r == 0) r = doc.CheckEndState();
  return r;
}

}  // namespace tavrel::test
