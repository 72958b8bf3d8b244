// zorva-log's three views of the summaries: text for the operator, strict
// JSON for scripts, and an SVG picture for a browser.
#pragma once

#include <string>
#include <vector>

#include "log_summary.h"

namespace zorva::logview {

/// One file given on the command line: its summary, or why it has none.
struct LogResult {
  std::string file;
  bool ok = false;
  std::string error;  ///< when not ok
  Summary summary;
};

/// The operator's text: one block per log; files that are no log are left
/// to the caller's error messages.
std::string RenderText(const std::vector<LogResult>& results);

/// Strict JSON (RFC 8259, UTF-8): {"logs": [...], "errors": [...]}.
std::string RenderJson(const std::vector<LogResult>& results);

/// A self-contained SVG document: for each log, the draws of each frame
/// across the run and the textures created by format.
std::string RenderSvg(const std::vector<LogResult>& results);

/// Microseconds as milliseconds with their three decimals, exactly.
std::string Milliseconds(uint64_t microseconds);

/// A timed log's frames per second, to two decimals; empty without a
/// frame time.
std::string FramesPerSecond(const Timing& timing);

/// Text for an SVG document's text or attribute: markup escaped, and what
/// XML 1.0 has no character for as '?'.
std::string XmlText(const std::string& text);

/// `text` cut to `most` characters with an ellipsis: keeping its end (a
/// path), or its start and end (a name).
std::string Shortened(const std::string& text, size_t most, bool keepEnd);

/// The ending's words, as the text and the JSON give them.
const char* EndingText(Ending ending);

/// False for a Direct3D 9 log (its file named "ZorvaD3D9_...", in any
/// case): Trevan9 records the library's own events only, so such a log
/// shows no devices, frames, draws or resources, whatever the game did.
bool RecordsFrames(const std::string& file);

/// True for a Direct3D 9 log too when it shows calls of Direct3D 9: its
/// game ran with "Cloud/Log/Calls".
bool RecordsFrames(const std::string& file, const Summary& summary);

}  // namespace zorva::logview
