// zorva-log's reading of a trace log: each line parsed by its form, and a
// summary of the whole log (its length and ending, the devices, frames,
// draws and resources it shows, and the lines that look wrong). Portable:
// it works on bytes, whoever read them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "d3d9_summary.h"
#include "kept_log.h"

namespace zorva::logview {

/// The first line of every log, and the normal last one.
constexpr std::string_view kAttachLine = "DllMain: ProcessAttach";
constexpr std::string_view kDetachLine = "DllMain: ProcessDetach";

/// One line as the tracers write it, its line end removed. The views point
/// into the text given to ParseLine.
struct LogLine {
  enum class Form {
    DllMain,  ///< "DllMain: EVENT"
    Entry,    ///< "NAME(ARGS)", an entry point: "D3D11CreateDevice()"
    Method,   ///< "IFACE::METHOD(ARGS)" with an optional " -> POINTER"
    Unparsed,
  };
  Form form = Form::Unparsed;
  std::string_view name;    ///< the event, the entry point, or "IFACE::METHOD"
  std::string_view iface;   ///< methods only: the interface
  std::string_view method;  ///< methods only
  std::string_view args;    ///< between the outer parentheses
  bool hasResult = false;   ///< " -> POINTER" follows
  bool nullResult = false;  ///< ... and the pointer is all zeros
  std::string_view result;  ///< ... the pointer itself
  /// Timed logs' failed calls: what follows "(ARGS) = ", "0x887A0001
  /// DXGI_ERROR_INVALID_CALL" and maybe ", removed reason ..."; empty when
  /// the line shows no failure.
  std::string_view failure;
};

/// The prefix of a timed line, "[MICROSECONDS THREAD] ", split off.
struct LinePrefix {
  uint64_t microseconds = 0;
  uint32_t thread = 0;
  size_t length = 0;  ///< bytes of the prefix, its trailing space too
};

/// Reads the prefix at the start of `text`; false when there is none (the
/// line does not start with '[') or it is not of that form.
bool SplitPrefix(std::string_view text, LinePrefix& out);

/// A line of the session's header: "Session: KEY VALUE".
constexpr std::string_view kSessionPrefix = "Session: ";

/// Parses one line by its form alone, so that lines of methods it has never
/// seen, with argument texts it does not know, are still understood.
LogLine ParseLine(std::string_view text);

/// The nearest-rank percentile (1 to 100) of `sorted`, which is ascending
/// and not empty: the value at rank ceil(p * n / 100).
template <typename T>
T Percentile(const std::vector<T>& sorted, unsigned p) {
  const uint64_t n = sorted.size();
  uint64_t rank = (p * n + 99) / 100;
  if (rank == 0) rank = 1;
  return sorted[rank - 1];
}

/// Values counted by value, for percentiles over a log of any length in
/// bounded memory: exact while there are at most kMostExact distinct
/// values; past that each value is kept to its ten leading bits (within
/// 0.2%), and exact() says so. The least and the greatest stay exact.
class Distribution {
 public:
  static constexpr size_t kMostExact = 1 << 16;

  void Add(uint64_t value, uint64_t times = 1);
  void Merge(const Distribution& other);
  uint64_t count() const { return count_; }
  bool exact() const { return !coarse_; }
  /// Only when count() is not 0.
  uint64_t min() const { return min_; }
  uint64_t max() const { return max_; }
  /// Nearest-rank, as Percentile above; only when count() is not 0.
  uint64_t Percentile(unsigned p) const;
  /// How many are greater than `value`.
  uint64_t CountAbove(uint64_t value) const;

 private:
  uint64_t bucketOf(uint64_t value) const;
  void coarsen();

  std::map<uint64_t, uint64_t> counts_;
  uint64_t count_ = 0;
  uint64_t min_ = UINT64_MAX;
  uint64_t max_ = 0;
  bool coarse_ = false;
};

/// How a log ended.
enum class Ending {
  Normal,         ///< the detach line last, with its line end
  NoDetachLine,   ///< no detach line at all
  DetachNotLast,  ///< lines after the detach line
  NoLineEnd,      ///< the last line was cut off before its line end
  NulTail,        ///< NUL bytes after the last line: the mapped writer's file
                  ///< when the process was killed or crashed
};

/// A line that looks wrong.
struct Problem {
  uint64_t line = 0;  ///< counted from 1
  std::string text;   ///< the line, shortened when long
  std::string reason;
};

/// Created resources of one kind, format and size.
struct ResourceKey {
  std::string kind;    ///< "Texture2D", "Buffer", "ShaderResourceView", ...
  std::string format;  ///< "R8G8B8A8_UNORM", or "-" when the line shows none
  std::string size;    ///< "64x64x[1]" for a texture, "-" otherwise
  bool operator<(const ResourceKey& other) const;
  bool operator==(const ResourceKey& other) const;
};

/// A frame over twice the median frame time.
struct Hitch {
  uint64_t frame = 0;  ///< counted from 1, as the draws per frame are
  uint64_t line = 0;   ///< the present that ended it
  uint64_t microseconds = 0;
};

/// A frame with a time: from the present before it to its own.
struct FrameTime {
  uint64_t frame = 0;  ///< counted from 1
  uint64_t line = 0;   ///< the present that ended it
  uint64_t microseconds = 0;
};

/// What one thread wrote into a timed log.
struct ThreadLines {
  uint64_t lines = 0;
  uint64_t draws = 0;
};

/// What only a timed log ("Cloud/Log/Times") shows: absent from the
/// summary of a plain one.
struct Timing {
  /// Lines after the attach line with the prefix; the log is timed when
  /// its second line has one.
  uint64_t timedLines = 0;
  /// The time of the last line with a prefix: the session's length.
  uint64_t lastMicroseconds = 0;
  /// Each timed frame but the first, in order (a failed present ends no
  /// frame); kept only when the reader keeps everything.
  std::vector<FrameTime> frameTimeList;
  /// The same frames' times however the log was read, and their sum.
  Distribution frameTimeCounts;
  uint64_t frameTimeSum = 0;
  /// Frames given no time: their present, or the one before it, was out
  /// of place (earlier than its thread's line before), or the present
  /// came before the one before it. A time from such a present would be
  /// a made-up one.
  uint64_t frameTimesLeftOut = 0;
  /// Per thread id.
  std::map<uint32_t, ThreadLines> threads;
  /// Presents that failed, by the failure they show (kept only when the
  /// reader keeps everything), and their number.
  std::map<std::string, uint64_t> failedPresents;
  uint64_t failedPresentCount = 0;
  /// Timed presents that ended a frame, and a kept log's marker: the
  /// first present after it, whose frame began among the lines left out,
  /// is timed from nothing.
  uint64_t timedPresents = 0;
  bool gapPending = false;

  /// The time from each frame's present to the next one's, in
  /// microseconds: one fewer than the presents, less those left out.
  std::vector<uint64_t> frameTimes() const;
  /// Frames over twice the median frame time.
  std::vector<Hitch> hitches() const;
  /// Their number, however the log was read.
  uint64_t hitchCount() const;
  uint64_t failedPresentTotal() const { return failedPresentCount; }
};

struct Summary {
  uint64_t lines = 0;
  uint64_t bytes = 0;
  Ending ending = Ending::NoDetachLine;
  /// The NUL bytes at the end of the file (Ending::NulTail).
  uint64_t nulTail = 0;
  /// Lines whose copy a kill cut short: a line's start (or nothing), then
  /// NULs where the rest was to go. Counted here, not as lines.
  uint64_t tornLines = 0;

  /// What an editor or a transfer left in a log after it was written, read
  /// past as if it were not there: a UTF-8 byte-order mark before the first
  /// line, and lines ending in CR CR LF (their count).
  bool byteOrderMark = false;
  uint64_t extraCarriageReturns = 0;

  uint64_t threadsStarted = 0;
  uint64_t threadsEnded = 0;
  /// Device and swap-chain creations by entry point or method name.
  std::map<std::string, uint64_t> deviceCreations;
  std::map<std::string, uint64_t> swapChainCreations;
  uint64_t deferredContexts = 0;
  uint64_t commandListsExecuted = 0;

  /// Presents by method name ("Present", "Present1"); each ends a frame.
  std::map<std::string, uint64_t> presents;
  /// Present1 calls with DXGI_PRESENT_TEST (flag 0x1): they present
  /// nothing, so they end no frame and are not in `presents`.
  uint64_t testPresents = 0;
  /// Draws of each frame, in order: those since the frame before (kept
  /// only when the reader keeps everything); their counts, however read.
  std::vector<uint32_t> drawsPerFrame;
  Distribution drawsPerFrameCounts;
  uint64_t frameCount = 0;
  uint64_t draws = 0;
  uint64_t drawsAfterLastPresent = 0;
  std::map<std::string, uint64_t> drawsByMethod;
  uint64_t dispatches = 0;

  /// Resources created (kept only when the reader keeps everything) and
  /// their number, and creations that gave no object.
  std::map<ResourceKey, uint64_t> resources;
  uint64_t resourceCount = 0;
  uint64_t failedCreations = 0;
  uint64_t swapChainCount = 0;
  /// Direct3D 9's device resets (Reset, ResetEx), and presents that failed
  /// because the device was removed, reset or lost.
  uint64_t resets = 0;
  uint64_t devicesLost = 0;
  /// Where they fell, as the frames presented before each (kept only when
  /// the reader keeps everything): a reset line, and a device's state that
  /// changed to a failure (Direct3D 9's TestCooperativeLevel,
  /// CheckDeviceState) or a present that failed so.
  std::vector<uint64_t> resetFrames;
  std::vector<uint64_t> lostFrames;

  /// Every "IFACE::METHOD" and entry point with its number of lines.
  std::map<std::string, uint64_t> calls;

  uint64_t problems = 0;
  Problem firstProblem;
  Problem lastProblem;
  /// What only a Direct3D 9 call log shows (d3d9_summary.h).
  D3D9Summary d3d9;

  /// The session's header ("Session: KEY VALUE"), in the order written; a
  /// key written again replaces the value.
  std::vector<std::pair<std::string, std::string>> header;
  bool timed = false;
  Timing timing;
  /// A kept log's ("Cloud/Log/Keep"): absent from the summary of others.
  KeptPart kept;

  uint64_t frames() const { return frameCount; }
  uint64_t deviceTotal() const;
  uint64_t swapChainTotal() const;
  uint64_t textureTotal() const;
};

/// Reads a log from bytes in chunks of any size and sums it up. The first
/// line decides whether it is a log at all; after that nothing is rejected.
class LogReader {
 public:
  /// Longest line kept whole; the rest of a longer one is counted, not kept.
  static constexpr size_t kMaxLine = 64 * 1024;
  /// What a bounded reader keeps of the threads and the header at most.
  static constexpr size_t kMostThreads = 1 << 16;
  static constexpr size_t kMostHeaderKeys = 64;

  /// Everything: each frame, each call and resource by name, for the
  /// summary of one log. Bounded: only what the memory a log of any size
  /// takes is bounded by (counts and distributions), for many logs.
  enum class Keep { Everything, Bounded };
  explicit LogReader(Keep keep = Keep::Everything) : everything_(keep == Keep::Everything) {}

  void Feed(const char* data, size_t size);
  /// Ends the input. False, with the reason in `error`, when it is not a log.
  bool Finish(std::string& error);
  /// True once the first line has shown that this is no log: the caller
  /// may stop reading.
  bool rejected() const { return rejected_; }
  const Summary& summary() const { return summary_; }

 private:
  void line(bool ended);
  void torn();
  void problem(const std::string& reason);
  /// False when the line is earlier than its thread's line before.
  bool timedLine(const LinePrefix& prefix, const LogLine& parsed);
  void timedPresent(uint64_t microseconds, bool outOfPlace);
  void sessionLine(std::string_view text);

  bool firstLineFits() const;

  bool everything_;
  Summary summary_;
  std::string current_;
  bool tooLong_ = false;
  bool rejected_ = false;
  bool sawDetach_ = false;
  bool lastWasDetach_ = false;
  bool lastEnded_ = true;
  uint32_t drawsThisFrame_ = 0;
  std::map<uint32_t, uint64_t> lastTimeOf_;  // per thread, in a timed log
  uint64_t nulRun_ = 0;                      // NULs since the current piece's last other byte
  // The present before, in a timed log: its time and whether it was out
  // of place.
  bool presentBefore_ = false;
  uint64_t presentBeforeTime_ = 0;
  bool presentBeforeOutOfPlace_ = false;
};

/// Sums up a whole log held in memory; for tests.
bool SummarizeText(std::string_view text, Summary& out, std::string& error);

}  // namespace zorva::logview
