// File errors, the file calls of the Env in force, path helpers, and the durable replacement every
// writer of a whole file uses.
#include "platform/file.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "platform/env.h"

namespace dl {

namespace {

// The cause is tested before the code, so a lock conflict is kInUse whatever its code. EROFS alone
// becomes kReadOnly; a plain EACCES stays kIo and is told apart by its cause.
ErrorKind KindOf(FileCause cause, int code) {
  if (cause == FileCause::kSharingViolation) return ErrorKind::kInUse;
  if (code == EROFS) return ErrorKind::kReadOnly;
  return ErrorKind::kIo;
}

// Rethrows the exception being handled; a system error about another file (the temporary one,
// a name the caller never saw) as one about writing `path`.
[[noreturn]] void RethrowAsWriting(const std::string& path) {
  // The bare throw raises the current exception again so that its type can be matched, which works
  // only while a handler is running. Exceptions other than FileError pass straight through.
  try {
    throw;
  } catch (const FileError& e) {
    // Without a system code there is nothing to rebuild the message from, and an error already
    // about the target needs no rewording.
    if (e.code() == 0 || e.path() == path) throw;
    ThrowSystemError(e.code(), "write", path);
  }
}

}  // namespace

FileError::FileError(FileCause cause, int code, const std::string& path, const std::string& what)
    : FileError(KindOf(cause, code), cause, code, path, what) {}

FileError::FileError(ErrorKind kind, FileCause cause, int code, const std::string& path,
                     const std::string& what)
    : Error(kind, what), cause_(cause), code_(code), path_(path) {}

FileCause FileCauseOf(int err) {
  switch (err) {
    case ENOENT:
      return FileCause::kNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return FileCause::kAccessDenied;
    case EMFILE:
    case ENFILE:
      return FileCause::kTooManyOpenFiles;
    case ENOSPC:
    case EDQUOT:
      return FileCause::kDiskFull;
    default:
      return FileCause::kGeneric;
  }
}

void ThrowSystemError(int err, const std::string& action, const std::string& path) {
  throw FileError(FileCauseOf(err), err, path,
                  "cannot " + action + " '" + path + "': " + std::system_category().message(err));
}

std::unique_ptr<File> OpenFile(const std::string& path, OpenMode mode) {
  return CurrentEnv().OpenFile(path, mode);
}

std::unique_ptr<File> CreateFile(const std::string& path) {
  return CurrentEnv().CreateFile(path);
}

std::unique_ptr<File> CreateTempFile(const std::string& folder, const std::string& prefix) {
  return CurrentEnv().CreateTempFile(folder, prefix);
}

std::string ReadWholeFile(const std::string& path, uint64_t limit) {
  constexpr uint64_t kChunk = 64 * 1024;
  std::unique_ptr<File> file = CurrentEnv().OpenFile(path, OpenMode::kReadUnlocked);
  const uint64_t length = file->Length();
  // Checked before the buffer is allocated, so an oversized file costs no memory; a file of
  // exactly the limit is accepted.
  if (length > limit)
    throw FileError(
        FileCause::kGeneric, EFBIG, path,
        "cannot read '" + path + "': it is larger than " + std::to_string(limit >> 20) + " MiB");
  std::string content(static_cast<size_t>(length), '\0');
  // Reads at most 64 KiB at a time: 150000 bytes take reads of 65536, 65536 and 18928. An empty
  // file skips the loop and gives an empty string.
  for (uint64_t at = 0; at < length;) {
    const size_t n = static_cast<size_t>(std::min(kChunk, length - at));
    file->Read(at, content.data() + at, n);
    at += n;
  }
  return content;
}

void DeleteFile(const std::string& path) {
  CurrentEnv().DeleteFile(path);
}

// For cleanup, often inside a handler, where a second failure must not replace the error being
// reported.
void DeleteFileQuietly(const std::string& path) {
  try {
    CurrentEnv().DeleteFile(path);
  } catch (const std::exception&) {
  }
}

bool FileExists(const std::string& path) {
  return CurrentEnv().Stat(path).has_value();
}

// Compares file identity rather than spelling, so two links to one file match. If either path
// names nothing the answer is false, even for two equal strings.
bool SameFile(const std::string& a, const std::string& b) {
  const std::optional<FileInfo> x = CurrentEnv().Stat(a);
  const std::optional<FileInfo> y = CurrentEnv().Stat(b);
  return x && y && x->SameFileAs(*y);
}

// Tells whether the open file is still the one found at the path; it is false once the path is
// gone or another file has replaced it. A file that has no identity to compare counts as a match.
bool PathNamesFile(const std::string& path, File& file) {
  const std::optional<FileId> id = file.Id();
  if (!id) return true;
  const std::optional<FileInfo> there = CurrentEnv().Stat(path);
  return there && there->id == *id;
}

// An existing target passes its mode and group on to its replacement; a new one gets the user's
// default mode and no group change.
Permissions PermissionsFor(const std::string& target) {
  Env& env = CurrentEnv();
  if (const std::optional<FileInfo> there = env.Stat(target)) return {there->mode, there->gid};
  return {env.NewFileMode(), std::nullopt};
}

void ReplaceFile(const std::string& source, const std::string& target) {
  Env& env = CurrentEnv();
  env.RenameFile(source, target);
  // The rename itself is durable only once the folder holding the entry is flushed.
  env.SyncFolder(FolderOf(target));
}

// Returns the copy still open, flushed and with its permissions set. The caller then owns the
// temporary file on disk as well, and must rename or delete it.
std::unique_ptr<File> CopyToTempFile(File& from, const std::string& folder,
                                     const Permissions& permissions) {
  constexpr uint64_t kChunk = 64 * 1024;
  Env& env = CurrentEnv();
  std::unique_ptr<File> copy = env.CreateTempFile(folder, "tmp");
  const std::string path = copy->Path();
  try {
    std::vector<uint8_t> buffer(kChunk);
    const uint64_t length = from.Length();
    for (uint64_t at = 0; at < length;) {
      const size_t n = static_cast<size_t>(std::min(kChunk, length - at));
      from.Read(at, buffer.data(), n);
      copy->Write(at, buffer.data(), n);
      at += n;
    }
    copy->Flush();
    env.SetPermissions(path, permissions.mode, permissions.gid);
  } catch (...) {
    copy->Close(true);
    DeleteFileQuietly(path);
    throw;
  }
  return copy;
}

// Builds the new content in a temporary file beside the target, so the rename stays within one
// folder and a reader sees either the old content or the new.
void WriteWholeFile(const std::string& path, std::span<const uint8_t> bytes) {
  Env& env = CurrentEnv();
  const Permissions permissions = PermissionsFor(path);
  std::unique_ptr<File> temp;
  try {
    temp = env.CreateTempFile(FolderOf(path), "tmp");
    temp->Write(0, bytes.data(), bytes.size());
    // Flushed before the rename; otherwise a power loss could leave the new name on content that
    // never reached the disk.
    temp->Flush();
    temp->Close(false);
    env.SetPermissions(temp->Path(), permissions.mode, permissions.gid);
    ReplaceFile(temp->Path(), path);
  } catch (...) {
    // Null when creating the temporary file was itself what failed. If only the folder flush
    // failed, the rename has already taken the temporary name away and the delete finds nothing.
    if (temp) {
      temp->Close(true);
      DeleteFileQuietly(temp->Path());
    }
    RethrowAsWriting(path);
  }
}

// Flushes and sets permissions under the old name, so the file is complete when it appears at the
// new one. The caller's File stays open throughout.
void MoveFile(File& from, const std::string& to, const Permissions& permissions) {
  Env& env = CurrentEnv();
  from.Flush();
  env.SetPermissions(from.Path(), permissions.mode, permissions.gid);
  try {
    env.RenameFile(from.Path(), to);
  } catch (const FileError& e) {
    // Only a move across file systems falls back to copying; any other rename failure goes to the
    // caller.
    if (e.code() != EXDEV) throw;
    // The copy is made in the destination's folder, so the second rename does not cross file
    // systems. The source is deleted only after that rename and its folder flush succeed, so a
    // failure before then leaves it in place.
    std::unique_ptr<File> copy = CopyToTempFile(from, FolderOf(to), permissions);
    const std::string copy_path = copy->Path();
    copy->Close(true);
    try {
      ReplaceFile(copy_path, to);
    } catch (...) {
      DeleteFileQuietly(copy_path);
      throw;
    }
    DeleteFileQuietly(from.Path());  // a leftover temporary file is harmless
    return;
  }
  // The rename itself is durable only once the folder holding the entry is flushed.
  env.SyncFolder(FolderOf(to));
}

// An empty TMPDIR counts as unset. Trailing slashes are dropped, so "/var/tmp//" gives "/var/tmp",
// while a value of slashes alone gives "/".
std::string TempFolder() {
  const std::optional<std::string> env = CurrentEnv().GetVariable("TMPDIR");
  std::string folder = env && !env->empty() ? *env : "/tmp";
  size_t end = folder.find_last_not_of('/');
  return end == std::string::npos ? "/" : folder.substr(0, end + 1);
}

// Skips a run of slashes before the last name: "a//b" gives "a", "/a" gives "/", and a bare "a"
// gives ".", the current folder.
std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  size_t end = path.find_last_not_of('/', slash);
  return end == std::string::npos ? "/" : path.substr(0, end + 1);
}

// A path ending in a slash gives an empty name, since nothing follows the last one.
std::string BaseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace dl
