// The request URL of a Graph operation: the base and user part, the operation's path and query
// options, the continuation of paged listings through their markers, and the host's extra query
// parameters. Portable: it reads settings and markers and says which list and marker the caller
// empties, so the core applies the outcome only when the URL could be built.
#pragma once

#include <cstdint>

#include "components/office365/portable/graph_operation.h"
#include "core/text/byte_string.h"
#include "core/text/string_list.h"

namespace tavrel {

constexpr const char kGraphRoot[] = "https://graph.microsoft.com/v1.0";

constexpr int kResultGraphRefused = 1301;
extern const char kTextForeignPagingLink[];

// The record list that a first page fills (and so empties first).
enum class GraphList : uint8_t { kNone, kMessages, kFolders, kContactFolders, kContacts };

struct GraphURLSettings {
  const char* baseURL = "";
  const char* userId = "";
  int32_t messagePageSize = 100;
  int32_t folderPageSize = 100;
  int32_t contactFoldersPageSize = 100;
  int32_t contactsPageSize = 100;
  bool listItemAttachments = true;
  bool requestNestedItemAttachments = false;
  const StringList* queryNames = nullptr;
  const StringList* queryValues = nullptr;
};

// The paging markers and the counts of the lists they continue.
struct GraphPaging {
  const TextString* listMessages = nullptr;
  const TextString* listFolders = nullptr;
  const TextString* change = nullptr;
  const TextString* listContacts = nullptr;
  const TextString* listContactFolders = nullptr;
  int32_t messageCount = 0;
  int32_t folderCount = 0;
  int32_t contactFolderCount = 0;
  int32_t contactCount = 0;
};

// Which marker an outcome names (the caller owns the markers).
enum class GraphMarker : uint8_t {
  kNone,
  kListMessages,
  kListFolders,
  kChange,
  kListContacts,
  kListContactFolders
};

struct GraphURLPlan {
  TextString url;
  // The list a first page fills: the caller empties it.
  GraphList emptyList = GraphList::kNone;
  // A marker that failed its condition: the caller empties it.
  GraphMarker emptyMarker = GraphMarker::kNone;
  // The marker the URL continues (kNone for a first page or another operation).
  GraphMarker usedMarker = GraphMarker::kNone;
};

// Builds the URL of operation with its texts (id, text2, text3; null reads as empty). Returns 0,
// 200, or 1301 with kTextForeignPagingLink when a marker to be used names another origin than
// the base (a link the bearer token must not follow); plan is then not to be applied.
int BuildGraphURL(int32_t operation, const char* id, const char* text2, const char* text3,
                  const GraphURLSettings& settings, const GraphPaging& paging, GraphURLPlan& plan);

// Appends text for a path segment or a name: every byte as it is, except space, control bytes,
// DEL, "?" and "#", which would end or split the segment, percent-encoded.
int AppendGraphPathText(TextString& url, const char* text);

// True when link has the scheme, host and port of base (both absolute URLs).
bool IsSameGraphOrigin(const char* link, const char* base);

}  // namespace tavrel
