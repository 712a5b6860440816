#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/owner_only_file.h"

namespace plat {
namespace {

std::string UnixName(const char* name) {
  std::string path = name ? name : "";
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

}  // namespace

FileRef CreateOwnerOnlyFileA(const char* name, uint32_t access) {
  const std::string path = UnixName(name);
  if (path.empty()) {
    SetLastError(kErrorPathNotFound);
    return kInvalidFile;
  }
  int mode = (access & kGenericRead) ? O_RDWR : O_WRONLY;
  // The mode is given at creation, so the file is never readable by others, not even briefly;
  // the umask can only take bits away.
  const int fd = ::open(path.c_str(), mode | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    SetLastError(errno == EEXIST   ? kErrorFileExists
                 : errno == ENOENT ? kErrorPathNotFound
                                   : kErrorAccessDenied);
    return kInvalidFile;
  }
  SetLastError(0);
  return fd;
}

bool IsOwnerOnlyFile(const char* name) {
  struct stat info;
  if (::stat(UnixName(name).c_str(), &info) != 0) return false;
  return info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

}  // namespace plat
