// Paths over the tree of a JSONDocument: the XPath-like notation (/json/items/[2]/id) and
// JSONPath ($.items[1].id, $['items'][1]['id']), the cursor they move, the canonical path of a
// node and the read accessors at the cursor.
#include <cstring>
#include <vector>

#include "docs/json/json_document.h"

namespace tavrel {

namespace {

// One step of a path, pointing into the path text without a copy. It has no terminating zero and
// is valid only while that text lives.
struct Span {
  const char* data;
  int32_t length;
  bool quoted = false;  // a name written between "['" and "']", taken whole
  bool Is(const char* text) const {
    // The length is compared first, so memcmp stays inside the step and a mere prefix does not
    // match.
    return static_cast<int32_t>(std::strlen(text)) == length &&
           std::memcmp(data, text, static_cast<size_t>(length)) == 0;
  }
};

bool AllDigits(const char* text, int32_t length) {
  // An empty run is no number, so "[]" is not taken for a position.
  if (length <= 0) return false;
  for (int32_t i = 0; i < length; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

// The value of a digit run, saturated so that huge positions simply select nothing.
int64_t DigitsValue(const char* text, int32_t length) {
  int64_t n = 0;
  for (int32_t i = 0; i < length; ++i) {
    n = n * 10 + (text[i] - '0');
    // Tested after each digit, so n stays far from the 64-bit limit however long the run is:
    // 99999999999 ends as 2147483648, more than an int32_t child count can reach.
    if (n > INT32_MAX) return INT32_MAX + int64_t{1};
  }
  return n;
}

// Splits a step into its name and the predicate between the first "[" and the "]" after it;
// with backslashes in the step, "\[", "\]" and "\\" stand for the bytes themselves.
void SplitStepPredicate(const char* step, int32_t length, ByteString& name, ByteString& predicate,
                        bool& hasPredicate) {
  name.Clear();
  predicate.Clear();
  hasPredicate = false;
  const bool escaped = std::memchr(step, '\\', static_cast<size_t>(length)) != nullptr;
  for (int32_t i = 0; i < length; ++i) {
    char c = step[i];
    // An escaped bracket joins the name and cannot open a predicate: "a\[1\]" gives the name
    // "a[1]" and no predicate. A backslash before another byte is kept as it is.
    if (escaped && c == '\\' && i + 1 < length &&
        (step[i + 1] == '[' || step[i + 1] == ']' || step[i + 1] == '\\')) {
      name.AppendByte(static_cast<uint8_t>(step[++i]));
      continue;
    }
    if (c == '[') {
      const void* close = std::memchr(step + i + 1, ']', static_cast<size_t>(length - i - 1));
      // Without a closing bracket, "[" is an ordinary byte of the name.
      if (close) {
        const char* end = static_cast<const char*>(close);
        predicate.Assign(step + i + 1, static_cast<int32_t>(end - (step + i + 1)));
        // Reported apart from the text because "[]" has a predicate that is empty.
        hasPredicate = true;
        return;
      }
    }
    name.AppendByte(static_cast<uint8_t>(c));
  }
}

// The k of a "last()" or "last()-k" predicate; false when what follows the "-" is no number.
bool LastOffset(const ByteString& predicate, int64_t& k) {
  k = 0;
  // Callers have already checked that the predicate starts with "last()". Spaces around the number
  // are dropped, so "last() - 2" gives k = 2, and without a dash k stays 0.
  const char* dash =
      predicate.Length() > 1
          ? static_cast<const char*>(
                std::memchr(predicate.CStr() + 1, '-', static_cast<size_t>(predicate.Length() - 1)))
          : nullptr;
  if (!dash) return true;
  const char* begin = dash + 1;
  const char* end = predicate.CStr() + predicate.Length();
  while (begin < end && *begin == ' ') ++begin;
  while (end > begin && end[-1] == ' ') --end;
  if (!AllDigits(begin, static_cast<int32_t>(end - begin))) return false;
  k = DigitsValue(begin, static_cast<int32_t>(end - begin));
  return true;
}

// Cuts the path at dots and brackets: "$.items[1].id" becomes "$", "items", "[1]" and "id". An
// index keeps its brackets and is a step of its own, while a quoted name loses brackets and quotes
// and is marked quoted. The spans point into path, which must outlive steps.
bool SplitJSONPath(const char* path, std::vector<Span>& steps) {
  // Static because the spans in steps still point at it after the return.
  static const char kDotDot[] = "..";
  const int32_t n = static_cast<int32_t>(std::strlen(path));
  int32_t stepStart = 0;
  for (int32_t i = 0; i < n; ++i) {
    const char c = path[i];
    if (c == '\'') {
      // Jumps to the closing quote so that dots and brackets inside a quoted name do not split it.
      // A quote that is never closed makes the whole path invalid.
      const void* close = std::memchr(path + i + 1, '\'', static_cast<size_t>(n - i - 1));
      if (!close) return false;
      i = static_cast<int32_t>(static_cast<const char*>(close) - path);
      continue;
    }
    if (c == '.') {
      // The second of two dots adds the ".." step; the first has already closed the step before
      // it.
      if (i > 0 && path[i - 1] == '.') {
        steps.push_back({kDotDot, 2});
      } else if (i > stepStart) {
        steps.push_back({path + stepStart, i - stepStart});
      }
      stepStart = i + 1;
    } else if (c == '[') {
      if (i > stepStart) steps.push_back({path + stepStart, i - stepStart});
      stepStart = i;
    } else if (c == ']') {
      if (i > 0 && path[i - 1] == '\'') {
        // A quote before "]" is accepted only when the step also began with "['", so "a'b']" is
        // refused. An empty name, "['']", passes.
        if (stepStart + 2 > i - 1 || path[stepStart] != '[' || path[stepStart + 1] != '\'') {
          return false;
        }
        steps.push_back({path + stepStart + 2, i - 1 - (stepStart + 2), true});
      } else {
        steps.push_back({path + stepStart, i + 1 - stepStart});
      }
      stepStart = i + 1;
    }
  }
  // The last step has no delimiter after it, so it is added here.
  if (stepStart < n) steps.push_back({path + stepStart, n - stepStart});
  return true;
}

// Guesses the notation from the text. A leading "$" or "/" settles it; otherwise a "['" with a
// "']", or a first dot that stands between other characters, means JSONPath. So "items.id" is
// JSONPath, while "../id", "a/../b" and "a/./b" are not.
bool LooksLikeJSONPath(const char* path) {
  if (!path || !*path) return false;
  if (path[0] == '$') return true;
  if (path[0] == '/') return false;
  if (std::strstr(path, "['") && std::strstr(path, "']")) return true;
  const char* dot = std::strchr(path, '.');
  if (dot && dot > path && dot[1] != 0 && dot[1] != '.' && dot[1] != '/') return true;
  return false;
}

}  // namespace

bool JSONDocument::IsJSONPath(const char* path) const {
  // Notation 2 makes every path a JSONPath; with other values the look of the path decides.
  return XpathNotation == 2 || LooksLikeJSONPath(path);
}

// A path that is only this token names the node the cursor is on; callers return early on it
// without moving the cursor.
bool JSONDocument::IsCurrentNodeToken(const char* path, bool jsonPath) const {
  return std::strcmp(path, jsonPath ? "@" : ".") == 0;
}

// Resolves a predicate of the slash notation, where positions start at 1: "3" on a node with five
// children gives GetChild(2). With firstAbsolute the predicate belongs to the root step and can
// only yield the root itself. Predicates other than digits or "last()" forms select nothing.
JSONNode* JSONDocument::ApplyPosition(JSONNode* parent, const char* predicateText,
                                      bool firstAbsolute) {
  ByteString predicate(predicateText);
  if (AllDigits(predicate.CStr(), predicate.Length())) {
    const int64_t n = DigitsValue(predicate.CStr(), predicate.Length());
    if (n < 1 || n > parent->ChildCount()) return nullptr;
    if (firstAbsolute) return n == 1 ? parent : nullptr;
    return parent->GetChild(static_cast<int32_t>(n - 1));
  }
  if (predicate.StartsWith("last()")) {
    const int32_t count = parent->ChildCount();
    if (count == 0) return nullptr;
    int64_t k;
    if (!LastOffset(predicate, k)) return nullptr;
    if (firstAbsolute) return parent;
    // Of five children, "last()-1" gives index 3, and k = 5 would fall before the first child.
    if (k >= count) return nullptr;
    return parent->GetChild(static_cast<int32_t>(count - 1 - k));
  }
  return nullptr;
}

// Takes one step of the slash notation, or returns null when it leads nowhere. The fixed movement
// words are compared before the step is split, so they win over a member of the same name.
JSONNode* JSONDocument::StepXPath(JSONNode* node, const char* step, int32_t length,
                                  bool firstAbsolute) {
  Span s{step, length};
  if (s.Is(".")) return node;
  if (s.Is("..") || s.Is("Parent::") || s.Is("++")) return node->Parent();
  if (s.Is("next()") || s.Is("following-sibling::*[1]")) return node->NextSibling();
  if (s.Is("prev()") || s.Is("preceding-sibling::*[1]")) return node->PreviousSibling();
  // As a whole step, "last()" moves to the last sibling, not to a child. The root has no parent
  // and stays where it is.
  if (s.Is("last()")) return node->Parent() ? node->Parent()->LastChild() : node;
  if (s.Is("child::*[1]") || s.Is("--")) return node->FirstChild();
  ByteString name;
  ByteString predicate;
  bool hasPredicate;
  SplitStepPredicate(step, length, name, predicate, hasPredicate);
  // The first step of an absolute path must match the root's own name, as "json" does in
  // "/json/items", instead of looking for a child.
  if (firstAbsolute) {
    if (!node->NameMatches(name.CStr())) return nullptr;
    if (predicate.IsEmpty()) return node;
    return ApplyPosition(node, predicate.CStr(), true);
  }
  // The predicate picks among the children of found: those of items for "items[2]", those of node
  // itself for a bare "[2]".
  JSONNode* found = node;
  if (!name.IsEmpty()) {
    found = node->FindChild(name.CStr());
    if (!found) return nullptr;
  }
  if (!predicate.IsEmpty()) return ApplyPosition(found, predicate.CStr(), false);
  // Neither a name nor a predicate, as in "[]", selects nothing.
  return name.IsEmpty() ? nullptr : found;
}

JSONNode* JSONDocument::StepJSONPath(JSONNode* node, const char* step, int32_t length,
                                     bool quoted) {
  if (quoted) {
    // Brackets, dots and spaces inside a quoted name belong to the name.
    ByteString whole;
    if (whole.Assign(step, length)) return nullptr;
    return node->FindChild(whole.CStr());
  }
  Span s{step, length};
  // SelectPath has already chosen the starting node, so these steps only stay on it.
  if (s.Is("@") || s.Is("$")) return node;
  // A path with ".." therefore selects nothing, because the walk ends at the first null.
  if (s.Is("..")) return nullptr;
  ByteString name;
  ByteString predicate;
  bool hasPredicate;
  // SplitJSONPath cuts before each "[" outside quotes, so an index step such as "[1]" arrives here
  // with an empty name.
  SplitStepPredicate(step, length, name, predicate, hasPredicate);
  if (!hasPredicate || !node->FirstChild()) return node->FindChild(name.CStr());
  if (AllDigits(predicate.CStr(), predicate.Length())) {
    // Indexes start at 0, unlike the slash notation, and count only children that match the name:
    // "[1]" is the second match.
    const int64_t i = DigitsValue(predicate.CStr(), predicate.Length());
    if (i >= node->ChildCount()) return nullptr;
    int64_t seen = 0;
    for (JSONNode* child = node->FirstChild(); child; child = child->NextSibling()) {
      if (!child->NameMatches(name.CStr())) continue;
      if (seen++ == i) return child;
    }
    return nullptr;
  }
  if (predicate.StartsWith("last()")) {
    int64_t k;
    if (!LastOffset(predicate, k)) return nullptr;
    // Counted from the end: the matches are counted first, then the one wanted is found by
    // its place from the front (a child list runs one way only).
    int64_t matches = 0;
    for (JSONNode* child = node->FirstChild(); child; child = child->NextSibling()) {
      if (child->NameMatches(name.CStr())) ++matches;
    }
    if (k < 0 || k >= matches) return nullptr;
    int64_t seen = 0;
    for (JSONNode* child = node->FirstChild(); child; child = child->NextSibling()) {
      if (!child->NameMatches(name.CStr())) continue;
      // With four matches and "last()-1", the wanted place is 4 - 1 - 1 = 2, the third match.
      if (seen++ == matches - 1 - k) return child;
    }
    return nullptr;
  }
  return nullptr;
}

// Walks the path without moving the cursor, so HasXPath can use it as a probe. JSONPath starts at
// the root for a leading "$" or when there is no cursor, and at the cursor otherwise.
JSONNode* JSONDocument::SelectPath(const char* path, bool jsonPath) {
  if (!root_) return nullptr;
  if (jsonPath) {
    JSONNode* node = (path[0] == '$' || !cursor_) ? root_ : cursor_;
    std::vector<Span> steps;
    if (!SplitJSONPath(path, steps)) return nullptr;
    for (const Span& step : steps) {
      node = StepJSONPath(node, step.data, step.length, step.quoted);
      if (!node) return nullptr;
    }
    return node;
  }
  // Without a cursor a relative path counts as absolute, so its first step must match the root's
  // name.
  const bool absolute = path[0] == '/' || !cursor_;
  JSONNode* node = absolute ? root_ : cursor_;
  bool first = absolute;
  const char* p = path;
  bool any = false;
  while (*p) {
    while (*p == '/') ++p;
    if (!*p) break;
    const char* end = std::strchr(p, '/');
    const int32_t length =
        end ? static_cast<int32_t>(end - p) : static_cast<int32_t>(std::strlen(p));
    node = StepXPath(node, p, length, first);
    if (!node) return nullptr;
    any = true;
    first = false;
    p += length;
  }
  // A path made only of slashes takes no step and selects nothing.
  return any ? node : nullptr;
}

bool JSONDocument::HasXPath(const char* path) {
  if (!path || !*path || !root_) return false;
  const bool jsonPath = IsJSONPath(path);
  if (IsCurrentNodeToken(path, jsonPath)) return false;
  return SelectPath(path, jsonPath) != nullptr;
}

// Returns 0 both when the path is found and when it is not; found tells the two apart. The cursor
// moves only when a node was selected, so a failed lookup keeps the old position.
int JSONDocument::SetXPathFound(const char* path, bool jsonPath, bool* found) {
  if (found) *found = false;
  if (!path || !*path || IsCurrentNodeToken(path, jsonPath)) return 0;
  if (!root_) return Fail(kJSONErrorNoTree, json_text::kNoTree);
  JSONNode* node = SelectPath(path, jsonPath);
  if (!node) return 0;
  cursor_ = node;
  // Kept with the cursor because the name accessors use it to choose the notation of their
  // answers.
  cursorJSONPath_ = jsonPath;
  if (found) *found = true;
  // Copied because NodePath answers from pathText_, which its next call overwrites.
  if (int r = cursorPath_.AssignCStr(NodePath(node, jsonPath))) return Fail(r, kTextOutOfMemory);
  return 0;
}

// Turns "not found", which SetXPathFound reports as 0, into the invalid-path error.
int JSONDocument::SetXPath(const char* path) {
  bool found = false;
  if (int r = SetXPathFound(path, IsJSONPath(path ? path : ""), &found)) return r;
  if (!found) return Fail(kJSONErrorInvalidPath, json_text::kInvalidXPath);
  return 0;
}

bool JSONDocument::TrySetXPath(const char* path) {
  // A missing tree is a plain false here; SetXPathFound would record an error for it.
  if (!path || !*path || !root_) return false;
  const bool jsonPath = IsJSONPath(path);
  if (IsCurrentNodeToken(path, jsonPath)) return false;
  bool found = false;
  SetXPathFound(path, jsonPath, &found);
  return found;
}

// Climbs from the node to the root, then writes the chain in reverse so that the path reads from
// the root down. The answer lives in pathText_ until the next call, and a null node gives an empty
// path.
const char* JSONDocument::NodePath(JSONNode* node, bool jsonPath) {
  pathText_.Clear();
  if (!node) return pathText_.CStr();
  std::vector<const JSONNode*> chain;
  for (const JSONNode* n = node; n; n = n->Parent()) chain.push_back(n);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const JSONNode* n = *it;
    JSONIndexText room;
    if (!jsonPath) {
      pathText_.AppendByte('/');
      pathText_.AppendCStr(n->GetName(false, room));
    } else if (!n->Parent()) {
      pathText_.AppendByte('$');
    } else if (!n->name.IsEmpty()) {
      pathText_.Append("['", 2);
      pathText_.Append(n->name.CStr(), n->name.Length());
      pathText_.Append("']", 2);
    } else {
      pathText_.AppendCStr(n->GetName(true, room));
    }
  }
  return pathText_.CStr();
}

// ---------------------------------------------------------------- accessors

const char* JSONDocument::GetXText() {
  if (!cursor_) return kEmptyText;
  const JSONNode* n = cursor_;
  // The raw slice stands in only for an empty value, and needs both a tree and the cached input
  // that its offsets index.
  if (ShowXTextForComplexElement && n->value.IsEmpty() && n->valueStartOffset >= n->startOffset &&
      CacheContent && BuildDOM) {
    if (n->edited) {
      // Offsets of an edited node do not index this input: write its value anew.
      if (n->type == kJSONObject || n->type == kJSONArray) {
        WriteNode(n, nullptr, rawText_, false);
        return rawText_.CStr();
      }
      return n->value.CStr();
    }
    // Offsets are checked against the cache before slicing; if they do not fit, the plain value is
    // returned.
    if (n->endOffset <= cache_.Length() && n->valueStartOffset <= n->endOffset) {
      rawText_.Assign(cache_.CStr() + n->valueStartOffset, n->endOffset - n->valueStartOffset);
      return rawText_.CStr();
    }
  }
  return n->value.CStr();
}

// Unlike GetXText, the slice begins at startOffset, not at the value. Both methods can answer from
// rawText_, so a later call may overwrite an earlier answer.
const char* JSONDocument::GetXSubTree() {
  rawText_.Clear();
  if (!cursor_ || !CacheContent) return rawText_.CStr();
  const JSONNode* n = cursor_;
  if (n->edited) {
    SerializeNode(n, nullptr, rawText_);
  } else if (n->endOffset <= cache_.Length() && n->startOffset <= n->endOffset) {
    rawText_.Assign(cache_.CStr() + n->startOffset, n->endOffset - n->startOffset);
  }
  return rawText_.CStr();
}

// The element, parent and child names each have a buffer of their own, so fetching one does not
// overwrite another.
const char* JSONDocument::GetXElement() const {
  return cursor_ ? cursor_->GetName(cursorJSONPath_, elementName_) : kEmptyText;
}

const char* JSONDocument::GetXParentName() const {
  return cursor_ && cursor_->Parent() ? cursor_->Parent()->GetName(cursorJSONPath_, parentName_)
                                      : kEmptyText;
}

int32_t JSONDocument::GetXChildCount() const {
  return cursor_ ? cursor_->ChildCount() : 0;
}

const char* JSONDocument::GetXChildName(int32_t index) const {
  // The index goes to GetChild unchanged, so it starts at 0 even when the path notation counts
  // from 1.
  const JSONNode* child = cursor_ ? cursor_->GetChild(index) : nullptr;
  return child ? child->GetName(cursorJSONPath_, childName_) : kEmptyText;
}

const char* JSONDocument::GetXChildText(int32_t index) const {
  const JSONNode* child = cursor_ ? cursor_->GetChild(index) : nullptr;
  return child ? child->value.CStr() : kEmptyText;
}

int32_t JSONDocument::GetXType() {
  // Without a tree there is no node to ask, so the type of the last value read is the answer. With
  // one, the cursor takes precedence over current_; when both are null, the result of Fail is
  // returned in place of a type.
  if (!BuildDOM) return lastValueType_;
  if (cursor_) return cursor_->type;
  if (current_) return current_->type;
  return Fail(kJSONErrorBadType, json_text::kInvalidJSONPath);
}

}  // namespace tavrel
