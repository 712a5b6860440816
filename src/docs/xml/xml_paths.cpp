// XMLEngine paths: XPath-style steps that move the cursor over the record store. Steps are
// evaluated one after the other in a loop (".." included), so a path of any length needs no
// stack; the path text follows the cursor.
#include <cstdlib>
#include <cstring>

#include "docs/xml/xml_engine.h"

namespace tavrel {

namespace {

// Turns path text into cursor moves. SetXPath deals with the start of a path (a record offset, a
// relative step or the top element) and gives the rest to EvaluateSteps, which cuts it at "/" and
// passes each step to EvaluateStep. The first step that fails ends the evaluation, with the cursor
// left where the earlier steps brought it. For that reason path_ is rebuilt from the cursor after
// failures too, and TryXPath puts the cursor, path and error text back.
bool IsDigits(const char* s, int32_t n) {
  if (n <= 0) return false;
  for (int32_t i = 0; i < n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  return true;
}

// A decimal number of at most nine digits; -1 otherwise.
int32_t ParseCount(const char* s, int32_t n) {
  // Nine digits reach 999999999 at most, which fits in int32_t, so the loop needs no overflow
  // test.
  if (!IsDigits(s, n) || n > 9) return -1;
  int32_t v = 0;
  for (int32_t i = 0; i < n; ++i) v = v * 10 + (s[i] - '0');
  return v;
}

bool Is(const char* s, int32_t n, const char* word) {
  // The length is compared first because a step is a slice of the path with no terminator of its
  // own.
  return static_cast<int32_t>(std::strlen(word)) == n && std::memcmp(s, word, n) == 0;
}

bool IsNoCase(const char* s, int32_t n, const char* word) {
  if (static_cast<int32_t>(std::strlen(word)) != n) return false;
  for (int32_t i = 0; i < n; ++i) {
    char a = s[i], b = word[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a + 32);
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b + 32);
    if (a != b) return false;
  }
  return true;
}

// The end of the step that starts at s: the next "/" outside quotes.
int32_t StepLength(const char* s, int32_t n) {
  char quote = 0;
  for (int32_t i = 0; i < n; ++i) {
    const char c = s[i];
    // The quotes keep a[@b="x/y"] together as one step of 11 bytes. A quote that is never closed
    // makes the step run to the end of the path.
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '/') {
      return i;
    }
  }
  return n;
}

// "last()", "Last()" or "LAST()" at the start of s: its length, else 0.
int32_t LastWord(const char* s, int32_t n) {
  if (n >= 6 && (std::memcmp(s, "last()", 6) == 0 || std::memcmp(s, "Last()", 6) == 0 ||
                 std::memcmp(s, "LAST()", 6) == 0)) {
    return 6;
  }
  return 0;
}

}  // namespace

// A position inside brackets ("3", "last()", "last()-2"): the child number, or -1.
static int32_t PositionOf(const char* s, int32_t n, int32_t childCount) {
  if (const int32_t w = LastWord(s, n)) {
    if (w == n) return childCount;
    if (s[w] != '-') return -1;
    const int32_t k = ParseCount(s + w + 1, n - w - 1);
    // With five children "last()-2" gives 3. "last()-5" gives 0, which SelectNthChild refuses.
    return k < 0 ? -1 : childCount - k;
  }
  return ParseCount(s, n);
}

int XMLEngine::RebuildPath() {
  // The path text of the cursor: each element from the root down with its position among the
  // siblings of the same qualified name when above 1.
  path_.AssignCStr("/");
  // Without a selected element the path stays "/".
  if (!IsElementAt(cursor_)) return 0;
  int32_t chain[kXMLTableCapacity + 2];
  int32_t depth = 0;
  // The depth bound keeps the walk inside chain even if the parent links of a loaded store form a
  // circle.
  for (int32_t e = cursor_; IsElementAt(e) && depth < kXMLTableCapacity + 2;
       e = Field(e, kElemParent)) {
    chain[depth++] = e;
  }
  path_.SetLength(0);
  ByteString name, other;
  for (int32_t i = depth - 1; i >= 0; --i) {
    const int32_t e = chain[i];
    QualifiedNameOf(e, name);
    int32_t n = 1;
    const int32_t parent = Field(e, kElemParent);
    if (IsElementAt(parent)) {
      // Counts the earlier siblings of the same name: the third a:item under root becomes
      // /root/a:item[3], while the first gets no brackets.
      for (int32_t c = FirstChildOf(parent); c && c != e; c = NextSiblingOf(c)) {
        QualifiedNameOf(c, other);
        if (other.Equals(name)) ++n;
      }
    }
    path_.AppendByte('/');
    path_.AppendString(name);
    if (n > 1) {
      path_.AppendByte('[');
      path_.AppendInt(n);
      path_.AppendByte(']');
    }
  }
  return 0;
}

// The fixed words are tested before the name forms, since words such as "last()" also begin like a
// name and would be refused further down. What remains is a bare position in brackets, a name, or
// a name with one bracket holding a position or an attribute test.
int XMLEngine::EvaluateStep(const char* s, int32_t n) {
  const bool caseSensitive = XPathCaseSensitive;
  if (Is(s, n, "..") || Is(s, n, "Parent::") || Is(s, n, "++")) return SelectParent();
  if (Is(s, n, "next()") || Is(s, n, "following-sibling::*[1]")) return SelectNextSibling();
  if (Is(s, n, "prev()") || Is(s, n, "preceding-sibling::*[1]")) {
    if (cursor_ == 0 || cursor_ == root_) return SetError(kXMLErrorBadXPath);
    const int32_t parent = Field(cursor_, kElemParent);
    // On a first child this step succeeds without moving, whereas "next()" on a last child is an
    // error.
    if (!IsElementAt(parent)) return 0;
    int32_t before = 0;
    for (int32_t c = FirstChildOf(parent); c && c != cursor_; c = NextSiblingOf(c)) before = c;
    if (before) cursor_ = before;
    return 0;
  }
  if (Is(s, n, "last()")) {
    for (int32_t next = NextSiblingOf(cursor_); next; next = NextSiblingOf(next)) cursor_ = next;
    return 0;
  }
  if (Is(s, n, "child::*[1]") || Is(s, n, "--")) return SelectNthChild(1, false);
  if (n >= 3 && s[0] == '[' && s[n - 1] == ']') {
    // An element without children has the count 0 or -1, so "[last()]" fails there.
    const int32_t position = PositionOf(s + 1, n - 2, ChildCountOf(cursor_));
    if (position < 0) return SetError(kXMLErrorBadXPath);
    return SelectNthChild(position, true);
  }
  if (n == 0 || !IsNameStart(static_cast<uint8_t>(s[0]))) return SetError(kXMLErrorBadXPath);
  int32_t nameLength = 0;
  while (nameLength < n && IsNameByte(static_cast<uint8_t>(s[nameLength]))) ++nameLength;
  if (nameLength == n) return SelectChild(s, n, 1, nullptr, 0, nullptr, 0, caseSensitive);
  const char* rest = s + nameLength;
  const int32_t restLength = n - nameLength;
  // For item[2] the name takes 4 bytes and the rest is "[2]". The minimum of 3 refuses empty
  // brackets.
  if (rest[0] != '[' || rest[restLength - 1] != ']' || restLength < 3) {
    return SetError(kXMLErrorBadXPath);
  }
  const char* inner = rest + 1;
  const int32_t innerLength = restLength - 2;
  if (inner[0] != '@') {
    // Only digits are read after a name, so item[last()] is refused, as is item[0].
    const int32_t position = ParseCount(inner, innerLength);
    if (position < 1) return SetError(kXMLErrorBadXPath);
    return SelectChild(s, nameLength, position, nullptr, 0, nullptr, 0, caseSensitive);
  }
  const char* attr = inner + 1;
  const int32_t attrArea = innerLength - 1;
  // The first "=" divides name and value, so a value may contain more of them. Without one, the
  // attribute only has to be present.
  const char* eq = static_cast<const char*>(std::memchr(attr, '=', static_cast<size_t>(attrArea)));
  if (!eq) {
    if (attrArea <= 0) return SetError(kXMLErrorBadXPath);
    return SelectChild(s, nameLength, 1, attr, attrArea, nullptr, 0, caseSensitive);
  }
  const int32_t attrLength = static_cast<int32_t>(eq - attr);
  const char* value = eq + 1;
  int32_t valueLength = attrArea - attrLength - 1;
  if (attrLength <= 0) return SetError(kXMLErrorBadXPath);
  // For id="7" the value is 3 bytes with its quotes and 1 without. A value with no quotes is
  // compared as it stands.
  if (valueLength >= 2 && (value[0] == '"' || value[0] == '\'') &&
      value[valueLength - 1] == value[0]) {
    ++value;
    valueLength -= 2;
  }
  return SelectChild(s, nameLength, 1, attr, attrLength, value, valueLength, caseSensitive);
}

// Runs of "/" count as one, so a//b means the same as a/b. Each step cut here has at least one
// byte, which keeps the loop advancing.
int XMLEngine::EvaluateSteps(const char* path, int32_t length) {
  int32_t i = 0;
  while (i < length) {
    while (i < length && path[i] == '/') ++i;
    if (i >= length) break;
    const int32_t n = StepLength(path + i, length - i);
    if (int r = EvaluateStep(path + i, n)) return r;
    i += n;
  }
  return 0;
}

int XMLEngine::SetXPath(const char* path, bool topLevel) {
  const int32_t length = path ? static_cast<int32_t>(std::strlen(path)) : 0;
  if (length == 0) return 0;
  if (root_ == 0) return SetError(kXMLErrorNoTree);
  int r = 0;
  if (topLevel && path[0] == '*' && IsDigits(path + 1, length - 1)) {
    const long long offset = std::strtoll(path + 1, nullptr, 10);
    // Compared as long long before the cast: strtoll stops at its largest value for a long row of
    // digits, and that is caught here too. An offset past the store changes nothing and reports
    // success.
    if (offset >= records_.Length()) return 0;
    r = SelectRecord(static_cast<int32_t>(offset));
  } else if (path[0] != '/') {
    r = EvaluateSteps(path, length);
  } else {
    // Must come before the name test, because GetXNamespace and GetXElement below read the element
    // under the cursor.
    cursor_ = root_;
    int32_t i = 1;
    if (length > 1) {
      const int32_t n = StepLength(path + i, length - i);
      const char* s = path + i;
      if (IsNoCase(s, n, "[lastUnclosed()]")) {
        r = SelectLastUnclosed();
      } else if (Is(s, n, "[1]") || IsNoCase(s, n, "[last()]")) {
        // stays at the root
      } else {
        int32_t nameLength = 0;
        while (nameLength < n && IsNameByte(static_cast<uint8_t>(s[nameLength]))) ++nameLength;
        // A path that starts with "//" gives an empty first step and ends here.
        if (n == 0 || !IsNameStart(static_cast<uint8_t>(s[0]))) {
          r = SetError(kXMLErrorBadXPath);
        } else if (nameLength < n && !(Is(s + nameLength, n - nameLength, "[1]"))) {
          r = SetError(kXMLErrorBadXPath);
        } else {
          // The top element may be named by its namespace name followed directly by its local
          // name, in exact case, or by its qualified or local name.
          ByteString uriLocal(GetXNamespace());
          uriLocal.AppendCStr(GetXElement());
          const bool match = (uriLocal.Length() > 0 && uriLocal.EqualsBytes(s, nameLength)) ||
                             NameMatches(root_, s, nameLength, XPathCaseSensitive);
          if (!match) r = SetError(kXMLErrorTopElement);
        }
      }
      // The remaining text starts at the "/" after the first step, which EvaluateSteps skips.
      if (r == 0) r = EvaluateSteps(path + i + n, length - i - n);
    }
  }
  RebuildPath();
  return r;
}

bool XMLEngine::TryXPath(const char* path) {
  // Cursor and texts are saved before SetXPath, which changes them on success as well as on
  // failure.
  const int32_t cursor = cursor_;
  ByteString savedPath;
  savedPath.AssignString(path_);
  ByteString savedError;
  savedError.AssignString(ErrorText);
  const bool found = SetXPath(path) == 0;
  cursor_ = cursor;
  path_.AssignString(savedPath);
  ErrorText.AssignString(savedError);
  return found;
}

}  // namespace tavrel
