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
uint32_t Percentile(const std::vector<uint32_t>& sorted, unsigned p);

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
  uint32_t microseconds = 0;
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
  /// Each frame's present: its time and line, in order; a failed present
  /// ends no frame.
  std::vector<uint64_t> presentTimes;
  std::vector<uint64_t> presentLines;
  /// Per thread id.
  std::map<uint32_t, ThreadLines> threads;
  /// Presents that failed, by the failure they show.
  std::map<std::string, uint64_t> failedPresents;
  /// A kept log's marker: the first present after it, whose frame began
  /// among the lines left out, is timed from nothing.
  size_t gapBefore = SIZE_MAX;

  /// The time from each frame's present to the next one's, in
  /// microseconds (saturated at 2^32 - 1): one fewer than the presents.
  std::vector<uint32_t> frameTimes() const;
  /// Frames over twice the median frame time.
  std::vector<Hitch> hitches() const;
  uint64_t failedPresentTotal() const;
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
  /// Draws of each frame, in order: those since the frame before.
  std::vector<uint32_t> drawsPerFrame;
  uint64_t draws = 0;
  uint64_t drawsAfterLastPresent = 0;
  std::map<std::string, uint64_t> drawsByMethod;
  uint64_t dispatches = 0;

  /// Resources created, and creations that gave no object.
  std::map<ResourceKey, uint64_t> resources;
  uint64_t failedCreations = 0;

  /// Every "IFACE::METHOD" and entry point with its number of lines.
  std::map<std::string, uint64_t> calls;

  uint64_t problems = 0;
  Problem firstProblem;
  Problem lastProblem;

  /// The session's header ("Session: KEY VALUE"), in the order written; a
  /// key written again replaces the value.
  std::vector<std::pair<std::string, std::string>> header;
  bool timed = false;
  Timing timing;
  /// A kept log's ("Cloud/Log/Keep"): absent from the summary of others.
  KeptPart kept;

  uint64_t frames() const { return drawsPerFrame.size(); }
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
  void timedLine(const LinePrefix& prefix, const LogLine& parsed);
  void sessionLine(std::string_view text);

  bool firstLineFits() const;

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
};

/// Sums up a whole log held in memory; for tests.
bool SummarizeText(std::string_view text, Summary& out, std::string& error);

}  // namespace zorva::logview
