// ArchiveBase: the settings, busy guard, progress and output checks shared by the archive
// engine (FileArchive) and the gzip block engine (Decompressor).
#pragma once

#include <cstdint>

#include "core/data_stream.h"
#include "core/engine_base.h"
#include "core/events/event_sink.h"
#include "core/stream.h"
#include "core/text/byte_string.h"

namespace tavrel {

constexpr int kArchiveBadFormat = 102;
constexpr int kArchiveReadFailed = 111;
constexpr int kArchiveFileFailed = 112;
constexpr int kArchiveFolderFailed = 113;
constexpr int kArchiveNoOutput = 119;
constexpr int kArchiveBusy = 125;
constexpr int kArchiveCrcMismatch = 127;

constexpr const char kTextComponentBusy[] = "Component is busy.";

// State values.
constexpr int kArchiveIdle = 0;
constexpr int kArchiveFinished = 1;
constexpr int kArchiveCompressing = 2;
constexpr int kArchiveExtracting = 3;

// The events of an archive engine, in this order; each takes the addresses of its parameters
// (the trailing flag addresses are the engine's own flags) and answers the owner's code, which
// never fails the operation: a non-zero answer becomes the engine's event error. A sink
// overrides what it wants to see.
class ArchiveEventSink : public EventSink {
 public:
  void SetEventCodePage(int32_t) override {}
  // The sink may set the pass-over flag.
  virtual int FileStart(int32_t* index, const char* fileName, int32_t* skip) {
    (void)index, (void)fileName, (void)skip;
    return 0;
  }
  virtual int FileDone(int32_t* index) {
    (void)index;
    return 0;
  }
  // The ignore flag comes preset to ContinueOnError; set, the operation goes on.
  virtual int ArchiveError(const char** description, int32_t* code, int32_t* index,
                           const char** fileName, int32_t* ignore) {
    (void)description, (void)code, (void)index, (void)fileName, (void)ignore;
    return 0;
  }
  // The sink may change the name (a changed name always proceeds) and the replace flag.
  virtual int ReplaceQuery(TextString* fileName, int32_t* replace) {
    (void)fileName, (void)replace;
    return 0;
  }
  // The data is the empty text of length 0 unless WriteToProgressEvent is set.
  virtual int ArchiveProgress(const char** data, int32_t* length, const char** fileName,
                              int64_t* processed, int32_t* percent) {
    (void)data, (void)length, (void)fileName, (void)processed, (void)percent;
    return 0;
  }
};

class ArchiveBase : public EngineBase {
 public:
  ArchiveBase();
  ~ArchiveBase() override = default;

  int Config(ConfigSetting& setting, const char** answer) override;

  virtual int SetHashAlgorithm(const char* text);
  virtual int SetArchiveFileName(const char* text);
  virtual int NotImplementedA() { return NotImplemented(); }
  virtual int NotImplementedB() { return NotImplemented(); }
  virtual void Interrupt() { Interrupted = 1; }
  // 0 to stop (quit or close message), 1 to go on.
  virtual int DoEvents();
  virtual int ReleaseArchive() { return 0; }
  virtual void SetHookSelector() { HookSelector = 1; }
  virtual void ClearHookSelector() { HookSelector = 0; }
  // Decides whether the output file name may be written; the sink may rename it.
  virtual int CheckOutputFile(TextString& name, int32_t index, int32_t* proceed, bool testOnly);
  virtual int PrepareOutput(int32_t* proceed);
  virtual int PropertyHookData(const void* data, int32_t length) {
    (void)data, (void)length;
    return 0;
  }
  virtual int PropertyHookIndexed(int32_t index, const void* data, int32_t length) {
    (void)index, (void)data, (void)length;
    return 0;
  }

  // Events, handed to the sink (an ArchiveEventSink); without one they do nothing. Each
  // returns 0 whatever the sink answers.
  virtual int FireFileStart(int32_t index, const char* fileName, int32_t* skip);
  virtual int FireFileDone(int32_t index);
  virtual int FireArchiveError(const char* description, int32_t code, int32_t index,
                               const char* fileName, int32_t* ignore);
  virtual int FireReplaceQuery(TextString& fileName, int32_t* replace);
  virtual int FireArchiveProgress(const void* data, int32_t length, const char* fileName,
                                  int64_t processed, int32_t percent);

  // Every setting back to its default.
  void ResetStream();
  // 125 "Component is busy." while compressing or extracting.
  int CheckBusy();
  bool IsBusy() const { return State == kArchiveCompressing || State == kArchiveExtracting; }
  int ReportProgress(const char* name, int32_t index, const void* data, int32_t length);
  // Fires ArchiveError; 0 when the sink chose to go on, else the code (with the text set).
  int ReportError(int32_t code, const char* text, int32_t index, const char* fileName);
  // Sets the code and text; returns the code.
  int Fail(int32_t code, const char* text);
  // Code and text "<text> \"<name>\"." followed by the system error, as the file errors read.
  int FailWithSystemError(int32_t code, const char* text, const char* name);
  // Creates every folder of a directory path; 0 or 113 with its text.
  int CreateFolders(const char* directory);
  uint32_t NameCodePage();

  // Busy-checked setters.
  int SetTargetDirectory(const char* text);
  int SetCompressionLevel(int32_t level);
  int SetReplaceExisting(bool on);
  int SetInputStream(DataStream* stream);
  int SetOutputStream(DataStream* stream);

  TextString ArchiveFileName;
  TextString HeaderFileName;
  int32_t CompressionLevel = 4;
  int32_t ReplaceExisting = 1;
  int32_t OverwriteReadOnlyFiles = 0;
  int32_t IncludeSubfolders = 1;
  int32_t ContinueOnError = 0;
  int32_t WriteToProgressEvent = 0;
  int32_t WriteToFile = 1;
  int32_t DeleteOnAbort = 1;
  int32_t PreserveModifiedTime = 1;
  int32_t State = kArchiveIdle;
  uint8_t Interrupted = 0;
  TextString TargetDirectory;
  TextString ExcludedAttributes;
  int64_t ProgressDone = 0;
  int64_t ProgressTotal = 0;
  int32_t HookSelector = 0;
  int32_t WriteToProperties = 0;
  TextString fileHashAlgorithm;
  int32_t CheckForFileLocks = 0;
  int32_t FilenamesCaseSensitive = 2;
  DataStream* InputStream = nullptr;
  DataStream* OutputStream = nullptr;
  int32_t CloseStreamAfterCompress = 1;
  int32_t CloseStreamAfterExtract = 1;
  TextString Encoding;
  // The member being worked on, for progress reports.
  TextString CurrentName;
  // The sink of the archive events (EngineBase::Sink typed for this engine).
  void SetEvents(ArchiveEventSink* sink) { Sink = sink; }

 private:
  int NotImplemented();
};

// A Stream between a writer and its output that reports every block written as progress.
class ProgressStream : public Stream {
 public:
  ProgressStream(ArchiveBase* owner, Stream* inner, bool ownsInner)
      : Owner(owner), Inner(inner), OwnsInner(ownsInner) {}
  ~ProgressStream() override;
  int OpenRead() override { return Inner ? Inner->OpenRead() : 0; }
  int OpenWrite() override { return Inner ? Inner->OpenWrite() : 0; }
  int Close() override;
  int64_t Size() override { return Inner ? Inner->Size() : 0; }
  int64_t Position() override { return Inner ? Inner->Position() : 0; }
  int64_t SeekCurrent(int64_t o) override { return Inner ? Inner->SeekCurrent(o) : -1; }
  int64_t SeekEnd(int64_t o) override { return Inner ? Inner->SeekEnd(o) : -1; }
  int64_t SeekBegin(int64_t o) override { return Inner ? Inner->SeekBegin(o) : -1; }
  int Read(void* buffer, uint32_t n) override { return Inner ? Inner->Read(buffer, n) : -1; }
  int Write(const void* data, uint32_t n) override;

 private:
  ArchiveBase* Owner;
  Stream* Inner;
  bool OwnsInner;
};

}  // namespace tavrel
