// zorva-log's reading of kept logs ("Cloud/Log/Keep", log/kept_log.h):
//
//   in their kept form (a game still running, killed or crashed): the head,
//     the control region and the ring (log/kept_format.h), read into the
//     plain log that a normal end would have made of them: the head's
//     lines, and when the ring went round the marker and the whole
//     session's lines, then the ring's lines in order; torn lines counted,
//     never shown;
//   rewritten at a normal end: the summary reads the marker's and the
//     session's lines (KeptLine) and says which figures are the whole
//     session's and which the kept lines' alone.
//
// Portable; a file is read in pieces, never whole.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorva::logview {

struct Summary;

/// What a kept log's own lines say (the marker, the whole session's lines)
/// and, of a file in its kept form, its control region.
struct KeptPart {
  bool marker = false;  ///< the marker line was read: lines were left out
  uint64_t keepMiB = 0;
  uint64_t leftOutLines = 0, leftOutBytes = 0;
  uint64_t markerLine = 0;    ///< its line number
  uint64_t headFrames = 0;    ///< frames that ended before the marker
  uint64_t headPresents = 0;  ///< timed presents before it (Timing::timedPresents)
  bool session = false;       ///< the whole session's line was read
  uint64_t frames = 0, failedPresents = 0, draws = 0, dispatches = 0, devices = 0;
  /// The whole session's frame times: (first microsecond of a bucket, frames).
  std::vector<std::pair<uint64_t, uint64_t>> frameTimes;
  /// Read in its kept form (not rewritten by a normal end).
  bool keptForm = false;
  uint64_t ringBytes = 0;
  uint64_t streamBytes = 0;  ///< every byte that went into the ring
};

/// A line that starts with "Log: ": true when it is one of a kept log's
/// (read into `s.kept`), false when it is no such line.
bool KeptLine(Summary& s, std::string_view text);

/// The kept part's lines of the text summary, after its "Ending:" line.
void RenderKept(const Summary& s,
                const std::function<void(const std::string&, const std::string&)>& line);

/// Whether the open file is a kept log in its kept form.
bool IsKeptForm(std::FILE* file);

/// Reads a file in its kept form as the plain log its normal end would
/// have made, handing the text on in pieces; fills the kept part and the
/// torn lines it found. False, with the reason, when it cannot be read.
bool ReadKeptForm(std::FILE* file, const std::function<void(const char*, size_t)>& out,
                  KeptPart& kept, uint64_t& tornLines, std::string& error);

/// `zorva-log --lines`: any log as its whole lines in order, on `out`: a
/// plain log as it is, a mapped writer's without its NUL tail and torn
/// lines, a kept one as ReadKeptForm makes it.
bool WriteLines(std::FILE* file, std::FILE* out, std::string& error);

}  // namespace zorva::logview
