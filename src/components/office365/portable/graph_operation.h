// GraphOperation: the Microsoft Graph operations of the Office365 core, by their fixed codes.
// The codes are part of the component's interface (hosts pass them as numbers), so they never
// move; a code above kGraphLastOperation addresses only the base and user part of a URL.
#pragma once

#include <cstdint>

namespace tavrel {

enum GraphOperation : int32_t {
  kListMessages = 0,
  kListFolderMessages = 1,
  kListMessageChanges = 2,
  kCreateDraft = 3,
  kCreateForwardDraft = 4,
  kCreateReplyDraft = 5,
  kCreateReplyAllDraft = 6,
  kRetrieveMessage = 7,
  kUpdateMessage = 8,
  kDeleteMessage = 9,
  kCopyMessage = 10,
  kMoveMessage = 11,
  kSendDraft = 12,
  kListAttachments = 13,
  kAddAttachment = 14,
  kRetrieveAttachment = 15,
  kDeleteAttachment = 16,
  kListCategories = 17,
  kCreateCategory = 18,
  kGetCategory = 19,
  kUpdateCategory = 20,
  kDeleteCategory = 21,
  kListFolders = 22,
  kListChildFolders = 23,
  kListFolderChanges = 24,
  kCreateFolder = 25,
  kCreateChildFolder = 26,
  kGetFolder = 27,
  kRenameFolder = 28,
  kDeleteFolder = 29,
  kCopyFolder = 30,
  kMoveFolder = 31,
  kSendMail = 32,
  kForward = 33,
  kReply = 34,
  kReplyAll = 35,
  kSearchMessages = 36,
  kCustomRequest = 37,
  kRetrieveMessageRaw = 38,
  kUploadLargeAttachment = 39,
  kSendMimeMail = 40,
  kListContactFolders = 41,
  kListChildContactFolders = 42,
  kListContacts = 43,
  kListFolderContacts = 44,
  kDeleteContact = 45,
  kGetContact = 46,
  kCreateContact = 47,
  kUpdateContact = 48,
};

constexpr int32_t kGraphLastOperation = kUpdateContact;

}  // namespace tavrel
