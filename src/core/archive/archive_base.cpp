/*
 * Holds the settings, busy guard, error reporting, events and output checks that an archive engine
 * builds on. An engine calls PrepareOutput or CheckOutputFile before it writes, then passes its
 * blocks through ProgressStream or ReportProgress, which rely on the ProgressDone, ProgressTotal
 * and CurrentName the engine keeps up to date. Failures go to ReportError, where the sink may
 * choose to go on, or straight to Fail, and come back as a code with 0 for success. State decides
 * whether setters are refused, so an engine must leave the compressing or extracting state when it
 * ends.
 */
#include "core/archive/archive_base.h"

#include <cstring>

#include "core/config_setting.h"
#include "core/events/event_fire.h"
#include "core/file_by_name.h"
#include "core/file_names.h"
#include "core/file_paths.h"
#include "platform/codepage.h"
#include "platform/message_step.h"

namespace tavrel {

ArchiveBase::ArchiveBase() {
  ResetStream();
}

// Encoding has no initializer in the class, so the constructor's call here is what gives it UTF-8.
// Defaults that stand both here and in the class must be kept in step. The stream pointers are
// dropped without being closed or deleted.
void ArchiveBase::ResetStream() {
  ArchiveFileName.Clear();
  HeaderFileName.Clear();
  CompressionLevel = 4;
  ReplaceExisting = 1;
  OverwriteReadOnlyFiles = 0;
  IncludeSubfolders = 1;
  ContinueOnError = 0;
  WriteToProgressEvent = 0;
  WriteToFile = 1;
  DeleteOnAbort = 1;
  PreserveModifiedTime = 1;
  State = kArchiveIdle;
  Interrupted = 0;
  TargetDirectory.Clear();
  ExcludedAttributes.Clear();
  ProgressDone = ProgressTotal = 0;
  HookSelector = 0;
  WriteToProperties = 0;
  fileHashAlgorithm.Clear();
  CheckForFileLocks = 0;
  FilenamesCaseSensitive = 2;
  InputStream = OutputStream = nullptr;
  CloseStreamAfterCompress = CloseStreamAfterExtract = 1;
  Encoding.AssignCStr("UTF-8");
}

int ArchiveBase::NotImplemented() {
  return Fail(kResultNotImplemented, kTextNotImplemented);
}

int ArchiveBase::Fail(int32_t code, const char* text) {
  SetLastErrorAndCode(code, text);
  return code;
}

int ArchiveBase::FailWithSystemError(int32_t code, const char* text, const char* name) {
  TextString message(text);
  message.AppendCStr(" \"");
  message.AppendCStr(name);
  message.AppendCStr("\".");
  SetErrorWithSystemError(message.CStr());
  // Assigned last, so the caller's code is the one that stays, whatever the call above stored.
  LastErrorCode = code;
  return code;
}

// Gives 0 when free, so a setter can test and pass on the refusal in one line. A finished engine
// counts as free, just like an idle one.
int ArchiveBase::CheckBusy() {
  return IsBusy() ? Fail(kArchiveBusy, kTextComponentBusy) : 0;
}

// A code page of 0 or below gives way to the system's ANSI code page.
uint32_t ArchiveBase::NameCodePage() {
  int32_t codePage = GetCodePage();
  return codePage > 0 ? static_cast<uint32_t>(codePage) : plat::GetACP();
}

int ArchiveBase::SetHashAlgorithm(const char* text) {
  if (int busy = CheckBusy()) return busy;
  return fileHashAlgorithm.AssignCStr(text);
}

int ArchiveBase::SetArchiveFileName(const char* text) {
  if (int busy = CheckBusy()) return busy;
  return ArchiveFileName.AssignCStr(text);
}

int ArchiveBase::SetTargetDirectory(const char* text) {
  if (int busy = CheckBusy()) return busy;
  // Kept with a closing separator so that a member name can follow it directly.
  return AppendBackslash(text, TargetDirectory);
}

int ArchiveBase::SetCompressionLevel(int32_t level) {
  if (int busy = CheckBusy()) return busy;
  CompressionLevel = level;
  return 0;
}

int ArchiveBase::SetReplaceExisting(bool on) {
  if (int busy = CheckBusy()) return busy;
  ReplaceExisting = on ? 1 : 0;
  return 0;
}

// Only the pointer is stored, so the stream must stay alive until the operation that uses it has
// ended.
int ArchiveBase::SetInputStream(DataStream* stream) {
  if (int busy = CheckBusy()) return busy;
  InputStream = stream;
  return 0;
}

int ArchiveBase::SetOutputStream(DataStream* stream) {
  if (int busy = CheckBusy()) return busy;
  OutputStream = stream;
  return 0;
}

// The coding loops of FileArchive take a 0 from here as a request to stop: they set Interrupted
// and end with kResultInterrupted.
int ArchiveBase::DoEvents() {
  return plat::PumpOneMessage();
}

// The sink receives the address of this call's own copy of index, so a change to it goes nowhere;
// skip points at the caller's flag and does carry the answer back.
int ArchiveBase::FireFileStart(int32_t index, const char* fileName, int32_t* skip) {
  const char* name = EventTextArg(fileName);
  return FireEvent<ArchiveEventSink>(
      *this, "FileStart", [&](ArchiveEventSink& s) { return s.FileStart(&index, name, skip); });
}

int ArchiveBase::FireFileDone(int32_t index) {
  return FireEvent<ArchiveEventSink>(*this, "FileDone",
                                     [&](ArchiveEventSink& s) { return s.FileDone(&index); });
}

int ArchiveBase::FireArchiveError(const char* description, int32_t code, int32_t index,
                                  const char* fileName, int32_t* ignore) {
  const char* text = EventTextArg(description);
  const char* name = EventTextArg(fileName);
  return FireEvent<ArchiveEventSink>(*this, "ArchiveError", [&](ArchiveEventSink& s) {
    return s.ArchiveError(&text, &code, &index, &name, ignore);
  });
}

// The caller's own string is handed over, so a new name set by the sink is in place when this
// returns.
int ArchiveBase::FireReplaceQuery(TextString& fileName, int32_t* replace) {
  return FireEvent<ArchiveEventSink>(*this, "ReplaceQuery", [&](ArchiveEventSink& s) {
    return s.ReplaceQuery(&fileName, replace);
  });
}

int ArchiveBase::FireArchiveProgress(const void* data, int32_t length, const char* fileName,
                                     int64_t processed, int32_t percent) {
  if (!Sink) return 0;  // no copy of the data for nobody
  EventBytes bytes(data, length);
  const char* name = EventTextArg(fileName);
  return FireEvent<ArchiveEventSink>(*this, "ArchiveProgress", [&](ArchiveEventSink& s) {
    return s.ArchiveProgress(bytes.DataRef(), bytes.LengthRef(), &name, &processed, &percent);
  });
}

int ArchiveBase::ReportProgress(const char* name, int32_t index, const void* data, int32_t length) {
  // Keeps the division below defined when the size is 0, as with an empty input.
  if (ProgressTotal == 0) ProgressTotal = 1;
  // Multiplied before dividing, since the integer quotient would otherwise be 0 until the end: 50
  // of 200 gives 5000 / 200 = 25.
  int32_t percent = static_cast<int32_t>(ProgressDone * 100 / ProgressTotal);
  if (WriteToProperties) {
    int result =
        HookSelector ? PropertyHookData(data, length) : PropertyHookIndexed(index, data, length);
    // A hook's non-zero answer is returned before the progress event fires; the event itself
    // cannot make this call fail.
    if (result != 0) return result;
  }
  bool withData = WriteToProgressEvent != 0;
  FireArchiveProgress(withData ? data : nullptr, withData ? length : 0, name, ProgressDone,
                      percent);
  return 0;
}

// With ContinueOnError set and no sink, the preset flag stands and the error is passed over. In
// that case Fail is not reached, so the last error keeps its earlier value.
int ArchiveBase::ReportError(int32_t code, const char* text, int32_t index, const char* fileName) {
  int32_t ignore = ContinueOnError;
  FireArchiveError(text, code, index, fileName, &ignore);
  if (ignore) return 0;
  return Fail(code, text);
}

// A return of 0 does not by itself mean go ahead: a refused replacement and an error the sink
// passed over both give 0 with proceed at 0, so callers must test the two.
int ArchiveBase::CheckOutputFile(TextString& name, int32_t index, int32_t* proceed, bool testOnly) {
  *proceed = 1;
  uint32_t codePage = NameCodePage();
  if (PathExistsW(name.CStr(), codePage)) {
    TextString before(name);
    int32_t replace = ReplaceExisting;
    FireReplaceQuery(name, &replace);
    // The lengths are compared first, so memcmp runs over two texts of equal length. A renamed
    // file bypasses the replace flag and the read-only check, which concern the old name.
    bool renamed = before.Length() != name.Length() ||
                   std::memcmp(before.CStr(), name.CStr(), static_cast<size_t>(name.Length())) != 0;
    if (!renamed) {
      *proceed = replace ? 1 : 0;
      if (!*proceed) return 0;
      if (FileAttributesByName(name.CStr(), codePage) & kFileAttrReadOnly) {
        if (OverwriteReadOnlyFiles) {
          ClearReadOnlyByName(name.CStr(), codePage);
        } else {
          *proceed = 0;
          TextString text("File ");
          text.AppendString(name);
          text.AppendCStr(" exists and is readonly.");
          return ReportError(kArchiveFileFailed, text.CStr(), index, name.CStr());
        }
      }
    }
  }
  // PrepareOutput stops here because it creates the archive's folder afterwards; a trial write
  // before that would fail for a folder that does not exist yet.
  if (testOnly) return 0;
  // Prove that the file can be written; an existing file is left as it is.
  FileHandle probe;
  WideName wide;
  // Looked up again because the sink may have changed the name since the first test.
  bool existed = PathExistsW(name.CStr(), codePage);
  if (wide.Convert(name.CStr(), codePage) != 0 ||
      (existed ? probe.OpenForWriteW(wide.Text(), 0, false)
               : probe.OpenForWriteNewW(wide.Text())) != 0) {
    *proceed = 0;
    TextString text("Unable to write file: ");
    text.AppendString(name);
    return ReportError(kArchiveFileFailed, text.CStr(), index, name.CStr());
  }
  probe.Close();
  // The trial open created this file, so it is removed again. The handle is closed first, as
  // Windows may refuse to delete a file that is still open.
  if (!existed) plat::DeleteFileW(wide.Text());
  return 0;
}

// Walks the path from left to right so that a parent exists before its child. For "C:\a\b\" the
// cut at 2 is passed over because a colon precedes it, 4 gives "C:\a", 6 gives "C:\a\b", and 7
// follows a separator and is passed over too.
int ArchiveBase::CreateFolders(const char* directory) {
  if (!directory || !*directory) return 0;
  TextString path(directory);
  uint32_t codePage = NameCodePage();
  for (int32_t i = 1; i <= path.Length(); ++i) {
    // The end of the text counts as a cut, which covers a last folder without a closing separator;
    // testing i first keeps path[i] from being read there.
    if (i < path.Length() && path[i] != '\\' && path[i] != '/') continue;
    if (path[i - 1] == ':' || path[i - 1] == '\\' || path[i - 1] == '/') continue;
    TextString part(path.CStr(), i);
    if (CreateDirectoryByName(part.CStr(), codePage) != 0) {
      TextString text("Could not create directory \"");
      text.AppendString(part);
      text.AppendCStr("\".");
      return Fail(kArchiveFolderFailed, text.CStr());
    }
  }
  return 0;
}

int ArchiveBase::PrepareOutput(int32_t* proceed) {
  *proceed = 1;
  if (!ArchiveFileName.IsEmpty()) {
    // The setting itself is passed, so a name changed by the sink becomes the ArchiveFileName that
    // Compress then opens.
    int result = CheckOutputFile(ArchiveFileName, 0, proceed, true);
    if (result != 0) return result;
    TextString folder;
    DirectoryPart(ArchiveFileName.CStr(), folder);
    return CreateFolders(folder.CStr());
  }
  // Without an archive name, a stream, the progress event or the property hooks can each take the
  // output alone.
  if (OutputStream || WriteToProgressEvent || WriteToProperties) return 0;
  *proceed = 0;
  return Fail(kArchiveNoOutput,
              "No output would be produced. Specify an archive or enable streaming.");
}

int ArchiveBase::Config(ConfigSetting& setting, const char** answer) {
  const bool query = setting.IsQuery != 0;
  struct Flag {
    const char* key;
    int32_t* field;
    bool busyChecked;
  };
  // The table holds addresses of this object's fields, so it must be built per call; a static one
  // would keep pointing at the first object.
  const Flag flags[] = {
      {"OverwriteReadOnlyFiles", &OverwriteReadOnlyFiles, false},
      {"WriteToProgressEvent", &WriteToProgressEvent, true},
      {"DeleteOnAbort", &DeleteOnAbort, false},
      {"PreserveModifiedTime", &PreserveModifiedTime, false},
      {"WriteToFile", &WriteToFile, false},
      {"WriteToProperties", &WriteToProperties, true},
      {"CheckForFileLocks", &CheckForFileLocks, false},
  };
  for (const Flag& flag : flags) {
    if (!setting.NameIs(flag.key)) continue;
    // Queries are answered before the busy check, so settings can be read while an operation runs,
    // though not changed.
    if (query) return AnswerConfigInt(*flag.field, answer);
    if (int busy = CheckBusy()) return busy;
    *flag.field = setting.ValueIsTrue() ? 1 : 0;
    return 0;
  }
  if (setting.NameIs("CloseStreamAfterCompress") || setting.NameIs("CloseStreamAfterExtract")) {
    int32_t* field = setting.NameIs("CloseStreamAfterCompress") ? &CloseStreamAfterCompress
                                                                : &CloseStreamAfterExtract;
    if (query) return AnswerConfigBool(*field != 0, answer);
    if (int busy = CheckBusy()) return busy;
    *field = setting.ValueIsTrue() ? 1 : 0;
    return 0;
  }
  if (setting.NameIs("ExcludedAttributes") || setting.NameIs("Encoding")) {
    TextString& field = setting.NameIs("Encoding") ? Encoding : ExcludedAttributes;
    if (query) return AnswerConfigText(field.CStr(), answer);
    if (int busy = CheckBusy()) return busy;
    return field.AssignString(setting.Value);
  }
  if (setting.NameIs("fileHashAlgorithm")) {
    if (query) return AnswerConfigText(fileHashAlgorithm.CStr(), answer);
    // The setter does its own busy check and is virtual, so an override also sees values that come
    // in through Config.
    return SetHashAlgorithm(setting.Value.CStr());
  }
  if (setting.NameIs("FilenamesCaseSensitive")) {
    if (query) return AnswerConfigInt(FilenamesCaseSensitive, answer);
    if (int busy = CheckBusy()) return busy;
    FilenamesCaseSensitive = setting.ValueAsInt();
    return 0;
  }
  return EngineBase::Config(setting, answer);
}

ProgressStream::~ProgressStream() {
  if (OwnsInner) delete Inner;
}

// An owned inner stream is deleted here and its pointer cleared, so the destructor does not delete
// it twice and a second Close returns 0. One that is not owned stays attached for its owner to
// delete.
int ProgressStream::Close() {
  int result = 0;
  if (Inner) result = Inner->Close();
  if (OwnsInner) {
    delete Inner;
    Inner = nullptr;
  }
  return result;
}

// Progress is reported before the block goes out, with index 0. Without an inner stream the write
// counts as done, which lets ExtractUnixCompress decode with no output open.
int ProgressStream::Write(const void* data, uint32_t n) {
  if (Owner) Owner->ReportProgress(Owner->CurrentName.CStr(), 0, data, static_cast<int32_t>(n));
  return Inner ? Inner->Write(data, n) : 0;
}

}  // namespace tavrel
