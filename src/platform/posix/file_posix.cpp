// The Win32 file calls over POSIX: names are UTF-8 with "/" or "\" as separators, the errors are
// translated to their Win32 codes.
#include "platform/codepage.h"
#include "platform/file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace plat {
namespace {

// The 11,644,473,600 seconds from 1601 to 1970, counted in units of 100 ns.
constexpr uint64_t kUnixEpochAsFileTime = 116444736000000000ull;

// An errno without a case of its own becomes 31, so a real failure never ends up as 0, which
// callers read as success.
uint32_t Win32ErrorFromErrno(int error) {
  switch (error) {
    case 0:
      return 0;
    case ENOENT:
      return kErrorFileNotFound;
    case ENOTDIR:
      return kErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
      return kErrorAccessDenied;
    case EBADF:
      return 6;
    case ENOMEM:
      return 8;
    case EEXIST:
      return kErrorFileExists;
    case EBUSY:
      return 32;
    case EINVAL:
      return 87;
    case ENOSPC:
      return 112;
    case ENAMETOOLONG:
      return 206;
    default:
      return 31;
  }
}

// Returns false in every case, so a bool function can end with `return Fail(errno)`. Functions of
// another type write `return Fail(e), value`, where the comma operator drops the false and yields
// their own failure value.
bool Fail(int error) {
  SetLastError(Win32ErrorFromErrno(error));
  return false;
}

// Replacing byte by byte cannot damage a character, because every byte of a multi-byte UTF-8
// sequence is 0x80 or above. A null name becomes an empty path, which the callers then see fail.
std::string NativeName(const char* name) {
  std::string path = name ? name : "";
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

// Converts in two passes, first for the size and then for the text. The length -1 makes both
// passes count the terminator: "ab" gives size 3 and the string is cut back to 2. The last two
// arguments must stay null, since the UTF-8 branch of WideCharToMultiByte returns 0 otherwise.
std::string Utf8Of(const char16_t* text) {
  if (!text || !*text) return std::string();
  int size = WideCharToMultiByte(kCodePageUTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::string();
  std::string utf8(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(kCodePageUTF8, 0, text, -1, utf8.data(), size, nullptr, nullptr);
  utf8.resize(static_cast<size_t>(size - 1));
  return utf8;
}

std::string NativeName(const char16_t* name) {
  return NativeName(Utf8Of(name).c_str());
}

// Copies a UTF-8 text into a UTF-16 buffer with the Win32 size rules.
uint32_t ToWideBuffer(const std::string& text, uint32_t size, char16_t* buffer) {
  int needed = MultiByteToWideChar(kCodePageUTF8, 0, text.c_str(), -1, nullptr, 0);
  if (needed <= 0) return Fail(EINVAL), 0;
  // The two results count differently. "/tmp/" with room for 5 units returns 6, the size needed
  // with the terminator; with room for 6 it returns 5, the length written without it. A result
  // below the given size therefore means the text was stored.
  if (!buffer || static_cast<uint32_t>(needed) > size) return static_cast<uint32_t>(needed);
  MultiByteToWideChar(kCodePageUTF8, 0, text.c_str(), -1, buffer, needed);
  return static_cast<uint32_t>(needed - 1);
}

// Read-only means that the owner's write bit is off, whoever the running user is. Devices are
// reported without that bit, and FIFOs and sockets are described like regular files.
uint32_t AttributesOf(const struct stat& info) {
  if (S_ISDIR(info.st_mode)) return kAttributeDirectory | ((info.st_mode & S_IWUSR) ? 0 : 1);
  if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return kAttributeDevice;
  return kAttributeArchive | ((info.st_mode & S_IWUSR) ? 0 : kAttributeReadOnly);
}

// stat follows symbolic links, so a link reports its target's attributes and a dangling one fails
// as not found.
uint32_t AttributesOfPath(const std::string& path) {
  struct stat info;
  if (path.empty()) return Fail(ENOENT), kInvalidFileAttributes;
  if (::stat(path.c_str(), &info) != 0) return Fail(errno), kInvalidFileAttributes;
  return AttributesOf(info);
}

// One second after the Unix epoch gives the constant plus 10,000,000. A time before 1970 also
// works: the negative seconds wrap in unsigned arithmetic and the addition wraps them back.
// Nanoseconds below a full 100 are cut off.
uint64_t FileTimeOf(const struct timespec& time) {
  return kUnixEpochAsFileTime + static_cast<uint64_t>(time.tv_sec) * 10000000ull +
         static_cast<uint64_t>(time.tv_nsec) / 100;
}

// The reverse of FileTimeOf, with times before 1970 clamped to the epoch. The constant plus
// 15,000,000 units gives 1 second and 5,000,000 * 100 = 500,000,000 ns.
struct timespec TimespecOf(uint64_t fileTime) {
  struct timespec time;
  uint64_t units = fileTime > kUnixEpochAsFileTime ? fileTime - kUnixEpochAsFileTime : 0;
  time.tv_sec = static_cast<time_t>(units / 10000000ull);
  time.tv_nsec = static_cast<long>(units % 10000000ull) * 100;
  return time;
}

// Shared by both CreateFile forms. Access without the write bit, even 0, opens read-only.
FileRef OpenNative(const std::string& path, uint32_t access, uint32_t disposition, uint32_t flags) {
  int mode = O_RDONLY;
  if ((access & kGenericWrite) && (access & kGenericRead))
    mode = O_RDWR;
  else if (access & kGenericWrite)
    mode = O_WRONLY;
  // Other dispositions add no flag, so they open only what already exists and leave its content
  // alone.
  if (disposition == kCreateNew)
    mode |= O_CREAT | O_EXCL;
  else if (disposition == kCreateAlways)
    mode |= O_CREAT | O_TRUNC;
  // Keeps the descriptor from leaking into a program started with exec.
  mode |= O_CLOEXEC;
  // Used only if the call creates the file, and then reduced by the umask. With 0444 the
  // descriptor returned here can still write; only later opens are held to the mode.
  mode_t permissions = (flags & kAttributeReadOnly) ? 0444 : 0666;
  if (path.empty()) return Fail(ENOENT), kInvalidFile;
  // No open waits: a FIFO without a writer opens at once, as a Win32 open never blocks. Reads and
  // writes block again once it is open.
  int fd = ::open(path.c_str(), mode | O_NONBLOCK, permissions);
  if (fd >= 0) {
    const int status = ::fcntl(fd, F_GETFL);
    if (status != -1) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  }
  if (fd < 0) {
    if (errno == EEXIST && disposition == kCreateNew) {
      SetLastError(kErrorFileExists);
      return kInvalidFile;
    }
    return Fail(errno), kInvalidFile;
  }
  struct stat info;
  // A directory opens only with backup semantics, as on Windows.
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && !(flags & kFlagBackupSemantics)) {
    ::close(fd);
    return Fail(EACCES), kInvalidFile;
  }
  // A success clears the last error, so a code left by an earlier call is not taken for this
  // one's.
  SetLastError(0);
  return fd;
}

// Splits a path into its directory ("." when none) and last part.
void SplitPath(const std::string& path, std::string& directory, std::string& name) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    directory = ".";
    name = path;
  } else {
    directory = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(slash + 1);
  }
}

// The state behind a find handle, which is this object's address cast to FileRef. FindClose
// releases it; CloseHandle would take the address for a descriptor number.
struct FindState {
  DIR* directory;
  std::string pattern;
};

// Entries come in the order readdir gives them, unsorted, and "." and ".." are reported when the
// pattern matches them.
bool NextMatch(FindState* state, FindData* data) {
  while (struct dirent* entry = ::readdir(state->directory)) {
    const char* name = entry->d_name;
    // "*.*" has to match names without a dot as well, as on Windows; fnmatch would insist on the
    // dot.
    bool all = state->pattern == "*" || state->pattern == "*.*";
    if (!all && ::fnmatch(state->pattern.c_str(), name, FNM_NOESCAPE | FNM_CASEFOLD) != 0) continue;
    // Stays in place when the entry cannot be examined, for example a link whose target is gone.
    data->attributes = kAttributeArchive;
    struct stat info;
    // Looked up relative to the open directory, so no full path has to be built.
    if (::fstatat(::dirfd(state->directory), name, &info, 0) == 0)
      data->attributes = AttributesOf(info);
    int count = MultiByteToWideChar(kCodePageUTF8, 0, name, -1, data->name, 260);
    // A name that cannot be converted is passed over and does not end the search.
    if (count <= 0) continue;
    return true;
  }
  SetLastError(18);  // ERROR_NO_MORE_FILES
  return false;
}

std::string TempDirectory() {
  const char* env = ::getenv("TMPDIR");
  // An empty TMPDIR counts as unset, which also guarantees that path.back() has a character to
  // read.
  std::string path = env && *env ? env : "/tmp";
  if (path.back() != '/') path += '/';
  return path;
}

// The unique-name rule of GetTempFileName over a directory and a prefix given as UTF-8.
uint32_t MakeTempFile(const std::string& directory, const std::string& prefix, uint32_t unique,
                      std::string& out) {
  // Built by appending only: g++ 12 takes the assignment of a literal to a string that may be
  // empty for an overlapping copy (-Wrestrict).
  std::string head = NativeName(directory.c_str());
  // An empty directory means the current one, so the name starts with "./".
  if (head.empty()) head.push_back('.');
  if (head.back() != '/') head.push_back('/');
  // At most three bytes of the prefix are used: "report" gives "rep".
  head.append(prefix, 0, 3);
  char number[16];
  // With a number from the caller the name is only composed: no file is created and none is looked
  // for. Just the low 16 bits go into the name, so 0x12345 gives "2345.tmp" after the prefix,
  // while the full number is returned.
  if (unique != 0) {
    std::snprintf(number, sizeof number, "%X", unique & 0xFFFF);
    out = head + number + ".tmp";
    return unique;
  }
  // Process id and time spread the starting points, so that processes sharing a directory rarely
  // try the same names.
  uint32_t start = static_cast<uint32_t>(::getpid() ^ ::time(nullptr)) & 0xFFFF;
  for (uint32_t i = 0; i < 0x10000; ++i) {
    // 0 is the failure result and cannot be a number, so 1 takes its place. From 0xFFFF the search
    // goes on with 1, tries 1 again and then continues with 2.
    uint32_t candidate = ((start + i) & 0xFFFF) ? ((start + i) & 0xFFFF) : 1;
    std::snprintf(number, sizeof number, "%X", candidate);
    std::string name = head + number + ".tmp";
    // O_EXCL tests and creates in one step, so two processes cannot both get the same name. The
    // empty file stays behind to reserve it.
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      out = name;
      return candidate;
    }
    // Only a name already taken is worth another try; an error such as a missing directory would
    // repeat for all 65,536 candidates.
    if (errno != EEXIST) return Fail(errno), 0;
  }
  SetLastError(kErrorFileExists);
  return 0;
}

}  // namespace

// The unnamed third parameter has no effect here.
FileRef CreateFileA(const char* name, uint32_t access, uint32_t, uint32_t disposition,
                    uint32_t flags) {
  return OpenNative(NativeName(name), access, disposition, flags);
}

FileRef CreateFileW(const char16_t* name, uint32_t access, uint32_t, uint32_t disposition,
                    uint32_t flags) {
  return OpenNative(NativeName(name), access, disposition, flags);
}

bool CloseHandle(FileRef file) {
  if (file < 0) return Fail(EBADF);
  // Fail runs only when close did not return 0, and its false becomes the result.
  return ::close(static_cast<int>(file)) == 0 || Fail(errno);
}

bool ReadFile(FileRef file, void* buffer, uint32_t size, uint32_t* read) {
  if (read) *read = 0;
  uint32_t total = 0;
  // A regular file gives everything asked for unless the end comes first.
  while (total < size) {
    ssize_t got = ::read(static_cast<int>(file), static_cast<char*>(buffer) + total, size - total);
    if (got < 0) {
      if (errno == EINTR) continue;
      // Bytes read before the error are still reported, since the file position has already moved
      // past them.
      if (read) *read = total;
      return Fail(errno);
    }
    // Reaching the end is a success with a smaller count; a read that starts there returns true
    // with 0 bytes.
    if (got == 0) break;
    total += static_cast<uint32_t>(got);
  }
  if (read) *read = total;
  return true;
}

// write may accept only part of the data, so the loop sends the rest. On an error `written` tells
// how much went out before it.
bool WriteFile(FileRef file, const void* data, uint32_t size, uint32_t* written) {
  if (written) *written = 0;
  uint32_t total = 0;
  while (total < size) {
    ssize_t put =
        ::write(static_cast<int>(file), static_cast<const char*>(data) + total, size - total);
    if (put < 0) {
      if (errno == EINTR) continue;
      if (written) *written = total;
      return Fail(errno);
    }
    total += static_cast<uint32_t>(put);
  }
  if (written) *written = total;
  return true;
}

bool SetFilePointerEx(FileRef file, int64_t offset, int64_t* position, uint32_t origin) {
  int whence = origin == kFileBegin ? SEEK_SET : origin == kFileCurrent ? SEEK_CUR : SEEK_END;
  // Larger origins have been mapped to SEEK_END above, so they must be turned away before lseek
  // runs.
  if (origin > kFileEnd) return Fail(EINVAL);
  off_t result = ::lseek(static_cast<int>(file), static_cast<off_t>(offset), whence);
  if (result < 0) return Fail(errno == EINVAL ? EINVAL : errno);
  if (position) *position = result;
  return true;
}

bool GetFileSizeEx(FileRef file, int64_t* size) {
  struct stat info;
  if (::fstat(static_cast<int>(file), &info) != 0) return Fail(errno);
  *size = info.st_size;
  return true;
}

uint32_t GetFileType(FileRef file) {
  struct stat info;
  if (::fstat(static_cast<int>(file), &info) != 0) {
    Fail(errno);
    return kFileTypeUnknown;
  }
  // kFileTypeUnknown is both a valid answer and the failure value; a last error of 0 tells the
  // caller it is the answer.
  SetLastError(0);
  if (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) return kFileTypeDisk;
  if (S_ISCHR(info.st_mode)) return kFileTypeChar;
  if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) return kFileTypePipe;
  return kFileTypeUnknown;
}

// Cuts or extends the file to the current position, which does not move. An extended part reads as
// zeros. A pipe has no position and fails at lseek.
bool SetEndOfFile(FileRef file) {
  off_t position = ::lseek(static_cast<int>(file), 0, SEEK_CUR);
  if (position < 0) return Fail(errno);
  if (::ftruncate(static_cast<int>(file), position) != 0) return Fail(errno);
  return true;
}

bool GetFileTime(FileRef file, uint64_t* created, uint64_t* accessed, uint64_t* modified) {
  struct stat info;
  if (::fstat(static_cast<int>(file), &info) != 0) return Fail(errno);
  // POSIX keeps no creation time; the status-change time stands in for it.
  if (created) *created = FileTimeOf(info.st_ctim);
  if (accessed) *accessed = FileTimeOf(info.st_atim);
  if (modified) *modified = FileTimeOf(info.st_mtim);
  return true;
}

// The unnamed creation time is ignored, as futimens can set only access and modification times.
bool SetFileTime(FileRef file, const uint64_t*, const uint64_t* accessed,
                 const uint64_t* modified) {
  struct timespec times[2];
  // UTIME_OMIT leaves that time unchanged and makes tv_sec irrelevant, so a null pointer needs no
  // further handling.
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_nsec = UTIME_OMIT;
  if (accessed) times[0] = TimespecOf(*accessed);
  if (modified) times[1] = TimespecOf(*modified);
  return ::futimens(static_cast<int>(file), times) == 0 || Fail(errno);
}

// Removes the name only; descriptors already open on the file keep working until they are closed.
bool DeleteFileA(const char* name) {
  std::string path = NativeName(name);
  return ::unlink(path.c_str()) == 0 || Fail(errno);
}

bool DeleteFileW(const char16_t* name) {
  std::string path = NativeName(name);
  return ::unlink(path.c_str()) == 0 || Fail(errno);
}

bool MoveFileA(const char* from, const char* to) {
  std::string source = NativeName(from);
  std::string target = NativeName(to);
  // MoveFile never replaces an existing target.
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  // Set directly, because Fail would translate EEXIST to kErrorFileExists.
  if (errno == EEXIST) return SetLastError(kErrorAlreadyExists), false;
  // These two mean that the file system or kernel lacks the no-replace rename. Any other error,
  // such as a target on another file system, is final.
  if (errno != EINVAL && errno != ENOSYS) return Fail(errno);
  // File systems without the no-replace rename: link and unlink give the same guarantee.
  if (::link(source.c_str(), target.c_str()) != 0)
    return errno == EEXIST ? (SetLastError(kErrorAlreadyExists), false) : Fail(errno);
  ::unlink(source.c_str());
  return true;
}

bool CreateDirectoryW(const char16_t* name) {
  std::string path = NativeName(name);
  if (::mkdir(path.c_str(), 0777) == 0) return true;
  // Bypasses Fail for the same reason as in MoveFileA.
  if (errno == EEXIST) return SetLastError(kErrorAlreadyExists), false;
  return Fail(errno);
}

uint32_t GetFileAttributesA(const char* name) {
  return AttributesOfPath(NativeName(name));
}
uint32_t GetFileAttributesW(const char16_t* name) {
  return AttributesOfPath(NativeName(name));
}

// Only the read-only bit has an effect. Setting it removes write permission for everyone, while
// clearing it gives it back to the owner alone: 0664 becomes 0444 and then 0644.
bool SetFileAttributesW(const char16_t* name, uint32_t attributes) {
  std::string path = NativeName(name);
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return Fail(errno);
  // Keeps the permission, set-id and sticky bits and drops the file type, which is no part of a
  // chmod mode.
  mode_t mode = info.st_mode & 07777;
  if (attributes & kAttributeReadOnly)
    mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  else
    mode |= S_IWUSR;
  return ::chmod(path.c_str(), mode) == 0 || Fail(errno);
}

uint32_t GetTempPathA(uint32_t size, char* buffer) {
  std::string path = TempDirectory();
  // Same size rule as ToWideBuffer: too little room returns the size with the terminator, success
  // the length without it.
  if (!buffer || path.size() + 1 > size) return static_cast<uint32_t>(path.size() + 1);
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return static_cast<uint32_t>(path.size());
}

uint32_t GetTempPathW(uint32_t size, char16_t* buffer) {
  return ToWideBuffer(TempDirectory(), size, buffer);
}

// Works on the text alone: the path need not exist, and symbolic links are not resolved before
// ".." is applied.
uint32_t GetFullPathNameW(const char16_t* name, uint32_t size, char16_t* buffer) {
  std::string path = NativeName(name);
  if (path.empty()) return Fail(EINVAL), 0;
  if (path[0] != '/') {
    // With a null buffer getcwd allocates the result itself, which is why it is freed below.
    char* cwd = ::getcwd(nullptr, 0);
    if (!cwd) return Fail(errno), 0;
    path = std::string(cwd) + "/" + path;
    ::free(cwd);
  }
  // Collapse ".", ".." and repeated separators; a trailing separator is kept.
  std::string full;
  size_t i = 0;
  while (i < path.size()) {
    size_t next = path.find('/', i);
    if (next == std::string::npos) next = path.size();
    std::string part = path.substr(i, next - i);
    // Drops the last part kept so far; at the root nothing is left to drop and `full` stays empty.
    // "/a/./b//../c/" grows to "/a/b", falls back to "/a" and ends as "/a/c", to which the
    // trailing separator is added.
    if (part == "..") {
      size_t cut = full.rfind('/');
      full.resize(cut == std::string::npos ? 0 : cut);
    } else if (!part.empty() && part != ".") {
      full += "/" + part;
    }
    i = next + 1;
  }
  // "/.." leaves nothing and must still give "/". Testing for empty first also keeps full.back()
  // from being called on an empty string.
  if (full.empty() || (path.back() == '/' && full.back() != '/')) full.push_back('/');
  return ToWideBuffer(full, size, buffer);
}

uint32_t GetTempFileNameA(const char* directory, const char* prefix, uint32_t unique, char* out) {
  std::string name;
  uint32_t number = MakeTempFile(directory ? directory : "", prefix ? prefix : "", unique, name);
  if (!number) return 0;
  // The caller's buffer is taken to hold 260 bytes, so 259 is the longest name that leaves room
  // for the terminator.
  if (name.size() >= 260) return Fail(ENAMETOOLONG), 0;
  std::memcpy(out, name.c_str(), name.size() + 1);
  return number;
}

uint32_t GetTempFileNameW(const char16_t* directory, const char16_t* prefix, uint32_t unique,
                          char16_t* out) {
  std::string name;
  uint32_t number = MakeTempFile(Utf8Of(directory), Utf8Of(prefix), unique, name);
  if (!number) return 0;
  uint32_t written = ToWideBuffer(name, 260, out);
  // ToWideBuffer returns at most 259 when the name was stored; a higher result is the size it
  // would have needed, with nothing written.
  if (written == 0 || written >= 260) return Fail(ENAMETOOLONG), 0;
  return number;
}

FileRef FindFirstFileW(const char16_t* pattern, FindData* data) {
  std::string path = NativeName(pattern);
  std::string directory, name;
  SplitPath(path, directory, name);
  if (name.empty()) return Fail(ENOENT), kInvalidFile;
  DIR* dir = ::opendir(directory.c_str());
  if (!dir) return Fail(errno), kInvalidFile;
  // From here on the state owns the open directory, so each way out must release both or hand them
  // to the caller.
  FindState* state = new FindState{dir, name};
  if (!NextMatch(state, data)) {
    ::closedir(dir);
    delete state;
    // Replaces the "no more files" code left by NextMatch: a first search without a match is
    // reported as not found.
    SetLastError(kErrorFileNotFound);
    return kInvalidFile;
  }
  return reinterpret_cast<FileRef>(state);
}

// The handle stays open after the last match and still has to go to FindClose.
bool FindNextFileW(FileRef find, FindData* data) {
  if (find == kInvalidFile) return Fail(EBADF);
  return NextMatch(reinterpret_cast<FindState*>(find), data);
}

namespace {
// Fails when the UTF-8 form does not fit, which can happen to a name that fitted as UTF-16, since
// one unit may take three bytes. Callers then move on to the next entry.
bool NarrowFind(const FindData& wide, FindDataA* data) {
  data->attributes = wide.attributes;
  const std::string name = Utf8Of(wide.name);
  if (name.size() >= sizeof data->name) return false;
  std::memcpy(data->name, name.c_str(), name.size() + 1);
  return true;
}
}  // namespace

FileRef FindFirstFileA(const char* pattern, FindDataA* data) {
  // The pattern may have up to 1023 UTF-16 units plus the terminator.
  char16_t wide[1024];
  if (MultiByteToWideChar(kCodePageUTF8, 0, pattern, -1, wide, 1024) <= 0)
    return Fail(ENAMETOOLONG), kInvalidFile;
  FindData found;
  FileRef find = FindFirstFileW(wide, &found);
  if (find == kInvalidFile) return find;
  while (!NarrowFind(found, data)) {
    if (!FindNextFileW(find, &found)) {
      // No handle reaches the caller on this path, so the search must be closed here.
      FindClose(find);
      SetLastError(kErrorFileNotFound);
      return kInvalidFile;
    }
  }
  return find;
}

// Takes the same handles as FindNextFileW. When the entries run out, the last error is the one
// NextMatch set.
bool FindNextFileA(FileRef find, FindDataA* data) {
  FindData found;
  while (FindNextFileW(find, &found))
    if (NarrowFind(found, data)) return true;
  return false;
}

bool FlushFileBuffers(FileRef file) {
  if (file < 0) return Fail(EBADF);
  // fsync returns only once the data has been passed to the storage device; descriptors that do
  // not support it, such as pipes, fail.
  return ::fsync(static_cast<int>(file)) == 0 || Fail(errno);
}

bool FindClose(FileRef find) {
  if (find == kInvalidFile) return Fail(EBADF);
  FindState* state = reinterpret_cast<FindState*>(find);
  ::closedir(state->directory);
  // Deleted after closedir, which still needs the directory pointer stored in it. The handle is
  // dangling from here on and must not be used or closed again.
  delete state;
  return true;
}

}  // namespace plat
