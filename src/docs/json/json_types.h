// Shared vocabulary of the JSON reader and writer: value types, byte classes, tokenizer states,
// result codes and the messages that go with them.
#pragma once

#include <cstdint>

namespace tavrel {

enum JSONValueType : int32_t {
  kJSONObject = 0,
  kJSONArray = 1,
  kJSONString = 2,
  kJSONNumber = 3,
  kJSONBool = 4,
  kJSONNull = 5,
  // Only as the requested type of an edit: the type of the parsed text.
  kJSONAny = 6,
};

enum JSONCharClass : uint8_t {
  kCharSpace = 1,
  kCharNumber = 2,
  kCharDelimiter = 4,
  kCharOther = 8,
};

enum JSONTokenizerState : int32_t {
  kStateStart = 0,
  kStateDocumentStart = 1,
  kStateObjectMemberOrEnd = 4,
  kStateValue = 5,
  kStateMemberName = 6,
  kStateStringValue = 7,
  kStateNumberValue = 8,
  kStateLiteralValue = 9,
  kStateAfterName = 10,
  kStateAfterValue = 11,
  kStateAfterDocument = 12,
  kStateDocumentEnd = 13,
  kStateRecordStart = 14,
  kStateRecordEnd = 15,
  kStateLineComment = 16,
  kStateBlockComment = 17,
  kStateCommentStart = 18,
  // A number or literal that is a whole document and that the input has not ended yet; it ends
  // at the next byte that cannot belong to it, or when the owner checks the end of the input.
  kStateScalarNumber = 19,
  kStateScalarLiteral = 20,
};

// Result codes of the JSON reader and writer.
constexpr int kJSONErrorInvalidMarkup = 10232;
constexpr int kJSONErrorInvalidPath = 10233;
constexpr int kJSONErrorNoTree = 10234;
constexpr int kJSONErrorBadArgument = 202;
constexpr int kJSONErrorBadType = 207;

// Open containers past this depth are refused, so no walk over a tree can run away.
constexpr int32_t kJSONMaxDepth = 512;

namespace json_text {
inline constexpr const char kInvalidMarkup[] = "Invalid JSON markup.";
inline constexpr const char kUnexpectedContent[] =
    "Unexpected content found after end of JSON document.";
inline constexpr const char kBadRecordStart[] = "Invalid record start delimiter found.";
inline constexpr const char kBadRecordEnd[] = "Invalid record end delimiter found.";
inline constexpr const char kNoMarkup[] =
    "DOM tree unavailable: no JSON markup was found in input text.";
inline constexpr const char kBadEndState[] = "Invalid end state for parser.";
inline constexpr const char kTooDeep[] = "JSON nesting depth limit exceeded.";
inline constexpr const char kInvalidXPath[] = "Invalid XPath.";
inline constexpr const char kInvalidJSONPath[] = "Invalid JSONPath.";
inline constexpr const char kNoTree[] = "DOM tree unavailable (set BuildDOM to TRUE and reparse).";
inline constexpr const char kInvalidValueType[] = "Invalid value type.";
inline constexpr const char kInvalidValue[] = "Invalid value.";
inline constexpr const char kBadBool[] = "Bool values must be either 'true' or 'false'.";
inline constexpr const char kTypeMismatch[] = "Json value's type is inconsistent with value type.";
inline constexpr const char kNothingSelected[] = "No element is selected by XPath.";
inline constexpr const char kSiblingNoParent[] =
    "Failed to insert sibling element: the parent cannot be null.";
inline constexpr const char kSiblingNotArray[] =
    "Failed to insert sibling element: the parent element must be an array.";
inline constexpr const char kChildNotArray[] =
    "Failed to insert child element: the current element must be an array.";
inline constexpr const char kSiblingNotObject[] =
    "Failed to insert sibling element: the parent element must be an object.";
inline constexpr const char kChildNotObject[] =
    "Failed to insert child element: the current element must be an object.";
}  // namespace json_text

}  // namespace tavrel
