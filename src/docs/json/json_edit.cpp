// Writing a JSONDocument tree back as JSON text, and the edits at the cursor: setting a value,
// inserting an array item and inserting an object member. Edited nodes and their ancestors are
// flagged so that raw-text reads write them anew instead of slicing the input.
#include <cstring>

#include "docs/json/json_document.h"
#include "docs/json/json_escape.h"

namespace tavrel {

namespace {

int AppendIndent(ByteString& out, const char* indent, int32_t depth) {
  if (int r = out.AppendCStr(indent)) return r;
  for (int32_t i = 0; i < depth; ++i) {
    if (int r = out.Append("  ", 2)) return r;
  }
  return 0;
}

bool IsContainer(const JSONNode* n) {
  return n->type == kJSONObject || n->type == kJSONArray;
}

}  // namespace

int JSONDocument::OutputString(const char* data, int32_t length, bool isName, ByteString& out) {
  const int32_t options = StringProcessingOptions;
  const bool quote = (options & 1) != 0 && !isName;
  // An empty value still needs its quotation marks to stay a string.
  if (options == 0 || (length == 0 && !quote)) return out.Append(data, length);
  if (quote) {
    if (int r = out.AppendByte('"')) return r;
  }
  if (options & 2) {
    if (int r = JSONEscapeString(out, data, length, static_cast<uint32_t>(CodePage),
                                 EscapeForwardSlashes)) {
      return r;
    }
  } else if (int r = out.Append(data, length)) {
    return r;
  }
  return quote ? out.AppendByte('"') : 0;
}

int JSONDocument::SerializeNode(const JSONNode* node, const char* indent, ByteString& out) {
  return WriteNode(node, indent, out, true);
}

int JSONDocument::WriteNode(const JSONNode* top, const char* indent, ByteString& out,
                            bool withName) {
  out.Clear();
  if (!top) return 0;
  const bool pretty = indent != nullptr;
  const JSONNode* n = top;
  int32_t depth = 0;
  // Walks the subtree in document order without recursion, so depth costs no stack.
  for (;;) {
    if (pretty) {
      if (n->Parent() && (n != top || withName)) {
        if (int r = out.Append("\r\n", 2)) return r;
      }
      if (int r = AppendIndent(out, indent, depth)) return r;
    }
    // Every member of an object carries its name, the empty one included.
    if (n->Parent() && n->Parent()->type == kJSONObject && (n != top || withName)) {
      int r = out.AppendByte('"');
      if (r == 0) r = OutputString(n->name.CStr(), n->name.Length(), true, out);
      if (r == 0) r = out.Append("\":", 2);
      if (r == 0 && pretty) r = out.AppendByte(' ');
      if (r) return r;
    }
    int r = 0;
    switch (n->type) {
      case kJSONObject:
        r = out.AppendByte('{');
        break;
      case kJSONArray:
        r = out.AppendByte('[');
        break;
      case kJSONString:
        r = OutputString(n->value.CStr(), n->value.Length(), false, out);
        break;
      case kJSONNumber:
        r = out.Append(n->value.CStr(), n->value.Length());
        break;
      case kJSONBool: {
        const char* v = n->value.CStr();
        const bool on = n->value.Length() == 4 && (v[0] | 32) == 't' && (v[1] | 32) == 'r' &&
                        (v[2] | 32) == 'u' && (v[3] | 32) == 'e';
        r = out.AppendCStr(on ? "true" : "false");
        break;
      }
      case kJSONNull:
        r = out.Append("null", 4);
        break;
      default:
        break;
    }
    if (r) return r;
    if (IsContainer(n) && n->FirstChild()) {
      n = n->FirstChild();
      ++depth;
      continue;
    }
    // n is complete: close it when it is an empty container, then climb while the node just
    // finished is the last of its parent.
    bool closeCurrent = IsContainer(n);
    for (;;) {
      if (closeCurrent) {
        if (pretty) {
          if (int r2 = out.Append("\r\n", 2)) return r2;
          if (int r2 = AppendIndent(out, indent, depth)) return r2;
        }
        if (int r2 = out.AppendByte(n->type == kJSONObject ? '}' : ']')) return r2;
      }
      if (n == top) return 0;
      if (n->NextSibling()) {
        if (int r2 = out.AppendByte(',')) return r2;
        n = n->NextSibling();
        break;
      }
      n = n->Parent();
      --depth;
      closeCurrent = true;
    }
  }
}

// ---------------------------------------------------------------- typed values

int JSONDocument::CopyChildren(const JSONNode* from, JSONNode* to) {
  // Copies the subtree below `from` under `to`, walking both in step.
  const JSONNode* src = from->FirstChild();
  JSONNode* dstParent = to;
  while (src) {
    JSONNode* copy = NewNode();
    if (!copy) return Fail(kResultOutOfMemory, kTextOutOfMemory);
    copy->type = src->type;
    dstParent->AppendChild(copy);
    if (StoreText(copy->name, src->name.CStr(), src->name.Length()) ||
        StoreText(copy->value, src->value.CStr(), src->value.Length())) {
      return Fail(kResultOutOfMemory, kTextOutOfMemory);
    }
    copy->edited = true;
    if (src->FirstChild()) {
      src = src->FirstChild();
      dstParent = copy;
      continue;
    }
    while (src && src != from && !src->NextSibling()) {
      src = src->Parent();
      dstParent = dstParent->Parent();
    }
    if (!src || src == from) break;
    src = src->NextSibling();
  }
  return 0;
}

int JSONDocument::ParseTypedValue(const char* text, int32_t type, JSONNode* node) {
  if (type < 0 || type > kJSONAny) return Fail(kJSONErrorBadArgument, json_text::kInvalidValueType);
  if (!text) text = kEmptyText;
  const int32_t length = static_cast<int32_t>(std::strlen(text));
  node->type = static_cast<JSONValueType>(type);
  switch (type) {
    case kJSONString: {
      ByteString value;
      int r = 0;
      if ((StringProcessingOptions & 2) == 0) {
        r = JSONEscapeString(value, text, length, static_cast<uint32_t>(CodePage),
                             EscapeForwardSlashes);
      } else {
        r = value.Assign(text, length);
      }
      if (r) return Fail(kJSONErrorBadArgument, json_text::kInvalidValue);
      if ((StringProcessingOptions & 1) == 0) {
        ByteString quoted("\"");
        quoted.AppendString(value);
        quoted.AppendByte('"');
        value = quoted;
      }
      if (StoreText(node->value, value.CStr(), value.Length())) {
        return Fail(kResultOutOfMemory, kTextOutOfMemory);
      }
      return 0;
    }
    case kJSONNumber: {
      ByteString number;
      // An empty number would write a member without a value.
      if (JSONNumberText(number, text, length) || number.IsEmpty()) {
        return Fail(kJSONErrorBadArgument, json_text::kInvalidValue);
      }
      return StoreText(node->value, number.CStr(), number.Length())
                 ? Fail(kResultOutOfMemory, kTextOutOfMemory)
                 : 0;
    }
    case kJSONBool:
      if (std::strcmp(text, "true") != 0 && std::strcmp(text, "false") != 0) {
        return Fail(kJSONErrorBadArgument, json_text::kBadBool);
      }
      node->value.Set(text[0] == 't' ? "true" : "false", text[0] == 't' ? 4 : 5);
      return 0;
    case kJSONNull:
      node->value.Set("null", 4);
      return 0;
    default:
      break;
  }
  // Object, Array and Any.
  node->name.Clear();
  if (length == 0) {
    if (type == kJSONAny) {
      node->type = kJSONNull;
      node->value.Set("null", 4);
    } else {
      node->BecomeContainer(static_cast<JSONValueType>(type));
    }
    return 0;
  }
  // The scratch document stores values in this document's form, so the copied nodes write
  // back the way the nodes around them do.
  JSONDocument scratch;
  scratch.BuildDOM = true;
  scratch.StringProcessingOptions = StringProcessingOptions;
  scratch.CodePage = CodePage;
  if (scratch.Parse(text, length) != 0 || scratch.CheckEndState() != 0 || !scratch.Root()) {
    return Fail(kJSONErrorBadArgument, json_text::kInvalidValue);
  }
  const JSONNode* root = scratch.Root();
  if (type != kJSONAny && root->type != type) {
    return Fail(kJSONErrorBadArgument, json_text::kTypeMismatch);
  }
  if (root->IsContainer()) {
    node->BecomeContainer(root->type);
  } else {
    node->type = root->type;
    if (StoreText(node->value, root->value.CStr(), root->value.Length())) {
      return Fail(kResultOutOfMemory, kTextOutOfMemory);
    }
  }
  if (int r = CopyChildren(root, node)) return r;
  MarkSubtreeEdited(node);
  return 0;
}

// ---------------------------------------------------------------- edits

void JSONDocument::MarkEdited(JSONNode* node) {
  for (; node; node = node->Parent()) node->edited = true;
}

void JSONDocument::MarkSubtreeEdited(JSONNode* node) {
  for (JSONNode* n = node; n; n = NextInSubtree(n, node)) n->edited = true;
}

void JSONDocument::InsertNode(JSONNode* target, JSONNode* node, int32_t position) {
  switch (position) {
    case 0:
      if (target->Parent()) target->Parent()->InsertChildAfter(node, target->PreviousSibling());
      break;
    case 1:
      if (target->Parent()) target->Parent()->InsertChildAfter(node, target);
      break;
    case 2:
      target->InsertChildAfter(node, nullptr);
      break;
    case 3:
      target->AppendChild(node);
      break;
    default:
      break;
  }
}

int JSONDocument::SetValue(const char* text, int32_t type) {
  if (!cursor_) return Fail(kJSONErrorBadArgument, json_text::kNothingSelected);
  JSONNode* scratch = NewNode();
  if (!scratch) return Fail(kResultOutOfMemory, kTextOutOfMemory);
  if (int r = ParseTypedValue(text, type, scratch)) {
    pool_.ReleaseSubtree(scratch);
    return r;
  }
  while (JSONNode* child = cursor_->FirstChild()) {
    cursor_->UnlinkChild(child);
    pool_.ReleaseSubtree(child);
  }
  // The cursor takes the new form before any child: a container's child links sit where a
  // scalar's text does.
  if (scratch->IsContainer()) {
    cursor_->BecomeContainer(scratch->type);
  } else {
    cursor_->type = scratch->type;
    cursor_->value = scratch->value;  // inline, or in this document's store
  }
  while (JSONNode* child = scratch->FirstChild()) {
    scratch->UnlinkChild(child);
    cursor_->AppendChild(child);
  }
  pool_.ReleaseSubtree(scratch);
  MarkEdited(cursor_);
  return 0;
}

int JSONDocument::InsertTypedNode(const char* name, const char* text, int32_t type,
                                  int32_t position, JSONValueType container) {
  const bool array = container == kJSONArray;
  if (!cursor_) return Fail(kJSONErrorBadArgument, json_text::kNothingSelected);
  if (position == 0 || position == 1) {
    if (!cursor_->Parent()) return Fail(kJSONErrorBadArgument, json_text::kSiblingNoParent);
    if (cursor_->Parent()->type != container) {
      return Fail(kJSONErrorBadArgument,
                  array ? json_text::kSiblingNotArray : json_text::kSiblingNotObject);
    }
  } else if (cursor_->type != container) {
    return Fail(kJSONErrorBadArgument,
                array ? json_text::kChildNotArray : json_text::kChildNotObject);
  }
  JSONNode* node = NewNode();
  if (!node) return Fail(kResultOutOfMemory, kTextOutOfMemory);
  int r = ParseTypedValue(text, type, node);
  if (r == 0 && name) {
    // Names are kept in the stored form of this document: escaped only when escapes are not
    // decoded on reading.
    ByteString stored;
    if ((StringProcessingOptions & 2) == 0) {
      r = JSONEscapeString(stored, name, static_cast<int32_t>(std::strlen(name)),
                           static_cast<uint32_t>(CodePage), EscapeForwardSlashes);
    } else {
      r = stored.AssignCStr(name);
    }
    if (r == 0) r = StoreText(node->name, stored.CStr(), stored.Length());
    if (r) r = Fail(kResultOutOfMemory, kTextOutOfMemory);
  }
  if (r == 0) InsertNode(cursor_, node, position);
  if (!node->Parent()) {
    // Refused, or a position that links nothing.
    pool_.ReleaseSubtree(node);
    return r;
  }
  MarkEdited(node);
  return 0;
}

int JSONDocument::InsertValue(const char* text, int32_t type, int32_t position) {
  return InsertTypedNode(nullptr, text, type, position, kJSONArray);
}

int JSONDocument::InsertProperty(const char* name, const char* text, int32_t type,
                                 int32_t position) {
  return InsertTypedNode(name ? name : kEmptyText, text, type, position, kJSONObject);
}

}  // namespace tavrel
