#include <vector>

#include "platform/owner_only_file.h"
#include "platform/win32/win.h"

namespace plat {
namespace {

// The SID of the user the process runs as (from its token), or an empty buffer.
std::vector<unsigned char> CurrentUserSid() {
  std::vector<unsigned char> sid;
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return sid;
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> info(size ? size : 1);
  if (size && ::GetTokenInformation(token, TokenUser, info.data(), size, &size)) {
    const auto* user = reinterpret_cast<const TOKEN_USER*>(info.data());
    const DWORD length = ::GetLengthSid(user->User.Sid);
    sid.resize(length);
    if (!::CopySid(length, sid.data(), user->User.Sid)) sid.clear();
  }
  ::CloseHandle(token);
  return sid;
}

}  // namespace

FileRef CreateOwnerOnlyFileA(const char* name, uint32_t access) {
  std::vector<unsigned char> sid = CurrentUserSid();
  if (sid.empty()) return kInvalidFile;  // the failure of the token calls stays the last error
  const DWORD aclSize = static_cast<DWORD>(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + sid.size());
  std::vector<unsigned char> aclBytes(aclSize);
  ACL* acl = reinterpret_cast<ACL*>(aclBytes.data());
  SECURITY_DESCRIPTOR descriptor;
  if (!::InitializeAcl(acl, aclSize, ACL_REVISION) ||
      !::AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, sid.data()) ||
      !::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
      !::SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE) ||
      !::SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
    return kInvalidFile;
  }
  SECURITY_ATTRIBUTES attributes{};
  attributes.nLength = sizeof attributes;
  attributes.lpSecurityDescriptor = &descriptor;
  attributes.bInheritHandle = FALSE;
  HANDLE file = ::CreateFileA(name, access, FILE_SHARE_READ, &attributes, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  return file == INVALID_HANDLE_VALUE ? kInvalidFile : reinterpret_cast<FileRef>(file);
}

bool IsOwnerOnlyFile(const char* name) {
  std::vector<unsigned char> sid = CurrentUserSid();
  if (sid.empty()) return false;
  DWORD size = 0;
  const SECURITY_INFORMATION parts = DACL_SECURITY_INFORMATION | OWNER_SECURITY_INFORMATION;
  ::GetFileSecurityA(name, parts, nullptr, 0, &size);
  if (size == 0) return false;
  std::vector<unsigned char> descriptor(size);
  if (!::GetFileSecurityA(name, parts, descriptor.data(), size, &size)) return false;
  // The file's owner is the user who made it, though the system may name that user by another
  // SID than the token's (Wine names a file of the Unix superuser by the Local System SID).
  PSID owner = nullptr;
  BOOL ownerDefaulted = FALSE;
  if (!::GetSecurityDescriptorOwner(descriptor.data(), &owner, &ownerDefaulted)) owner = nullptr;
  BOOL present = FALSE, defaulted = FALSE;
  ACL* acl = nullptr;
  if (!::GetSecurityDescriptorDacl(descriptor.data(), &present, &acl, &defaulted) || !present ||
      !acl) {
    return false;  // no DACL at all grants everyone everything
  }
  ACL_SIZE_INFORMATION sizes{};
  if (!::GetAclInformation(acl, &sizes, sizeof sizes, AclSizeInformation)) return false;
  if (sizes.AceCount == 0) return false;
  for (DWORD i = 0; i < sizes.AceCount; ++i) {
    void* ace = nullptr;
    if (!::GetAce(acl, i, &ace)) return false;
    const auto* header = static_cast<const ACE_HEADER*>(ace);
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    PSID grantee = reinterpret_cast<PSID>(&allowed->SidStart);
    // The operating system itself may be granted access too (Wine always grants it).
    if (::IsWellKnownSid(grantee, WinLocalSystemSid)) continue;
    if (!::EqualSid(grantee, sid.data()) && !(owner && ::EqualSid(grantee, owner))) return false;
  }
  return true;
}

}  // namespace plat
