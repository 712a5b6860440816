// The mail queue folder: a queued message is a file "<address>l_<tick>l<xx>.queued" holding the
// raw message and nothing else; a folder walk moves each file through "sending" to deletion (or
// "sent" when kept) or "failed". The names, the path texts and the state steps run over
// platform/file.h, so they are the same natively and on Windows.
//
// A message is written in full under a temporary name the walk never picks up and only then
// moved to its queued name, so a process that ends while queuing leaves no partial "*.queued"
// file. A file left "sending" by a process that ended during its send is never put back: a
// restart must not send a message twice, so the host decides when to rename it back.
#pragma once

#include <cstdint>

#include "core/engine_base.h"
#include "core/text/byte_string.h"

namespace tavrel {

constexpr int kResultQueueFile = 302;
constexpr int kResultQueueRead = 6;
extern const char kTextQueueFolder[];  // "Can't open queue folder"
constexpr int32_t kQueueNameSpan = 26 * 26;

// What a walk sends through: the selected engine, with the settings in force now.
class QueuedMessageSender {
 public:
  virtual ~QueuedMessageSender() = default;
  // 0, or the failure's code; the failure's text stays where the sender's FailureText finds it.
  virtual int SendQueuedMessage(const ByteString& raw) = 0;
  virtual const char* FailureText() = 0;
};

// The folder text with exactly one "\" at its end (every trailing "\" dropped first); empty
// gives "\".
int QueueFolderWithSeparator(const char* directory, TextString& out);
// The queued name of a try (0 to 675): the address and the tick as unsigned decimals, each
// followed by "l", the two letters of try (aa, ab, ... zz) and ".queued".
int QueueFileName(uintptr_t address, uint32_t tick, int32_t attempt, TextString& out);

// Writes raw to the first free queued name of the folder; path receives the file's full name.
// 0; 302 "Can't open queue file [0x..]." with the system code when no name is free or the
// file cannot be written (nothing is left behind then); 302 "Can't open queue folder" for no
// folder name.
int WriteQueueFile(const char* directory, uintptr_t address, uint32_t tick, const ByteString& raw,
                   TextString& path, EngineBase& errors);

// Sends one queued file: renamed to "sending", read whole, handed to the sender; then deleted
// (or renamed "sent" when keep is set), or renamed "failed" on a failing send. A rename that
// finds the file gone answers the system code 2 and leaves the file's state to the walk that
// took it.
int SendQueueFile(const char* path, bool keep, QueuedMessageSender& sender, EngineBase& errors);

// Sends every "*.queued" file of the folder in the order the system lists them; the first
// failure ends the walk (its text copied into errors). A file that another walk took first is
// skipped. 0 for a folder with nothing queued; 302 for a folder that is missing or unreadable,
// and for no folder name.
int ProcessQueueFolder(const char* directory, bool keep, QueuedMessageSender& sender,
                       EngineBase& errors);

}  // namespace tavrel
