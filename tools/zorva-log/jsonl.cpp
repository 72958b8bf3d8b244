/*
 * Writes one JSON object per session on a line of its own, and holds the small helpers that name a
 * session's ending, its header values and its hourly rates. SessionLine builds the object through
 * Line, member by member in a fixed order. A value the log cannot tell is written as null rather
 * than 0 or left out, so lines of readable logs have the same members; an unreadable log gives a
 * shorter line with its error.
 */
#include "jsonl.h"

#include <cstdio>

#include "json/json.h"
#include "tools/zorva-settings/strict_json.h"

namespace zorva::logview {
namespace {

// One object on one line, its members in the order written.
class Line {
 public:
  void string(const char* key, const std::string& value) {
    member(key);
    text_ += inspector::StrictJson(json::String(value));
  }
  // Separates a missing value from an empty one: a null pointer gives null, an empty string gives
  // "".
  void string(const char* key, const std::string* value) {
    if (!value) return null(key);
    string(key, *value);
  }
  void number(const char* key, uint64_t value) {
    member(key);
    text_ += std::to_string(value);
  }
  void boolean(const char* key, bool value) {
    member(key);
    text_ += value ? "true" : "false";
  }
  /// A JSON number already written as text, or null when it is empty.
  void raw(const char* key, const std::string& value) {
    // Written without quotes or checks, so the caller must pass a valid JSON number or nothing.
    member(key);
    text_ += value.empty() ? "null" : value;
  }
  void null(const char* key) {
    member(key);
    text_ += "null";
  }
  std::string done() { return text_ + "}\n"; }

 private:
  void member(const char* key) {
    // The text holds just "{" before the first member, so a longer one means that a comma is due.
    text_ += text_.size() > 1 ? "," : "";
    text_ += '"';
    // Keys are not escaped; they must be plain names without quotes or backslashes.
    text_ += key;
    text_ += "\":";
  }
  std::string text_ = "{";
};

// Finer than EndWord: the three endings which that one joins as "cut-off" keep their own words
// here.
const char* endingWord(Ending ending) {
  switch (ending) {
    case Ending::Normal: return "detach-last";
    case Ending::NoDetachLine: return "no-detach-line";
    case Ending::DetachNotLast: return "lines-after-detach";
    case Ending::NoLineEnd: return "no-line-end";
    case Ending::NulTail: return "nul-tail";
  }
  return "?";
}

void identity(Line& line, const LogResult& r) {
  line.number("schema", kSchema);
  line.string("file", r.file);
  line.boolean("ok", r.ok);
}

void nameFacts(Line& line, const LogResult& r) {
  const NameFacts facts = FactsOfName(r.file);
  if (facts.api.empty()) {
    line.null("api");
  } else {
    line.string("api", facts.api);
  }
  // The sign is tested before the cast, which would turn a negative "unknown" into a huge number.
  if (facts.pid < 0) {
    line.null("pid");
  } else {
    line.number("pid", static_cast<uint64_t>(facts.pid));
  }
}

// Writes the same three members either way; `p` is looked at only when `present` is true.
void problem(Line& line, const char* which, const Problem& p, bool present) {
  const std::string key(which);
  if (!present) {
    line.null((key + "ProblemLine").c_str());
    line.null((key + "ProblemReason").c_str());
    line.null((key + "ProblemText").c_str());
    return;
  }
  line.number((key + "ProblemLine").c_str(), p.line);
  line.string((key + "ProblemReason").c_str(), p.reason);
  line.string((key + "ProblemText").c_str(), p.text);
}

}  // namespace

// Reads the facts from the file name alone: "logs/ZorvaD3D11_00042.log" gives "d3d11" and 42. When
// the digits do not fit the pattern the api is still returned and the pid keeps its default.
NameFacts FactsOfName(const std::string& path) {
  NameFacts facts;
  const size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // Folded to lower case first, so the prefixes below match any letter case.
  for (char& c : name) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
  size_t at = 0;
  if (name.compare(0, 11, "zorvad3d11_") == 0) {
    facts.api = "d3d11";
    at = 11;
  } else if (name.compare(0, 10, "zorvad3d9_") == 0) {
    facts.api = "d3d9";
    at = 10;
  } else {
    return facts;
  }
  // The digits before ".log": the libraries write "%05d".
  const size_t dot = name.find('.', at);
  // Turns away a name without digits ("zorvad3d9_.log") and more than 10 of them; 10 digits fit an
  // int64_t with room to spare, so the sum below cannot overflow.
  if (dot == std::string::npos || dot == at || dot - at > 10) return facts;
  int64_t pid = 0;
  for (size_t i = at; i < dot; ++i) {
    if (name[i] < '0' || name[i] > '9') return facts;
    pid = pid * 10 + (name[i] - '0');
  }
  facts.pid = pid;
  return facts;
}

// An hour is 3.6e9 microseconds: 3 events in 1,800,000,000 microseconds (half an hour) give
// "6.00". No time gives an empty text, which Line::raw writes as null.
std::string PerHour(uint64_t count, uint64_t microseconds) {
  if (microseconds == 0) return {};
  char text[48];
  std::snprintf(text, sizeof text, "%.2f",
                static_cast<double>(count) * 3.6e9 / static_cast<double>(microseconds));
  return text;
}

const char* EndWord(Ending ending) {
  switch (ending) {
    case Ending::Normal: return "detach";
    case Ending::NulTail: return "killed";
    case Ending::NoDetachLine:
    case Ending::DetachNotLast:
    case Ending::NoLineEnd: return "cut-off";
  }
  return "?";
}

const char* EndOf(const Summary& s) {
  // A kept log still in its kept form was not ended normally (a normal end
  // rewrites it): killed, crashed, or running still.
  if (s.kept.keptForm && s.ending != Ending::Normal) return "killed";
  return EndWord(s.ending);
}

// The first entry with the key wins. The pointer leads into `s`, so it must not outlive the
// summary.
const std::string* HeaderValue(const Summary& s, const char* key) {
  for (const auto& [k, v] : s.header) {
    if (k == key) return &v;
  }
  return nullptr;
}

std::string SessionLine(const LogResult& r) {
  Line line;
  identity(line, r);
  if (!r.ok) {
    line.string("error", r.error);
    // The name's facts do not depend on the content, so they are given for an unreadable log too.
    nameFacts(line, r);
    return line.done();
  }
  const Summary& s = r.summary;
  line.number("bytes", s.bytes);
  nameFacts(line, r);
  line.string("executable", HeaderValue(s, "Executable"));
  line.string("commandLine", HeaderValue(s, "CommandLine"));
  line.string("library", HeaderValue(s, "Library"));
  line.string("systemLibrary", HeaderValue(s, "SystemLibrary"));
  line.string("runtime", HeaderValue(s, "Runtime"));
  line.string("adapter", HeaderValue(s, "Adapter"));
  line.string("end", EndOf(s));
  line.string("ending", endingWord(s.ending));
  line.number("lines", s.lines);
  line.number("tornLines", s.tornLines);
  line.number("nulTail", s.nulTail);
  line.boolean("byteOrderMark", s.byteOrderMark);
  line.number("extraCarriageReturns", s.extraCarriageReturns);
  line.number("threadsStarted", s.threadsStarted);
  line.number("threadsEnded", s.threadsEnded);
  // A kept log ("Cloud/Log/Keep"): what it kept, and the library's own
  // counts of the whole session, which cover more than the kept lines.
  const KeptPart& k = s.kept;
  // Either sign is enough: a marker among the lines, or the file still being in its kept form.
  const bool kept = k.marker || k.keptForm;
  line.boolean("kept", kept);
  line.boolean("keptForm", k.keptForm);
  // The middle argument says whether the value is known. What was kept depends on `kept`, the
  // whole session's counts on `k.session`, so one group can be null while the other has numbers.
  const auto keptNumber = [&](const char* key, bool known, uint64_t value) {
    if (known) {
      line.number(key, value);
    } else {
      line.null(key);
    }
  };
  keptNumber("keptMiB", kept, k.keepMiB);
  keptNumber("keptLinesOverwritten", kept, k.leftOutLines);
  keptNumber("keptBytesOverwritten", kept, k.leftOutBytes);
  keptNumber("sessionFrames", k.session, k.frames);
  keptNumber("sessionDraws", k.session, k.draws);
  keptNumber("sessionDispatches", k.session, k.dispatches);
  keptNumber("sessionFailedPresents", k.session, k.failedPresents);
  keptNumber("sessionDevices", k.session, k.devices);

  const bool frames = RecordsFrames(r.file, r.summary);
  line.boolean("recordsFrames", frames);
  // For a log that does not record frames a count of 0 would mislead, so null is written instead.
  const auto counted = [&](const char* key, uint64_t value) {
    if (frames) {
      line.number(key, value);
    } else {
      line.null(key);
    }
  };
  counted("devices", s.deviceTotal());
  counted("swapChains", s.swapChainTotal());
  counted("frames", s.frames());
  counted("draws", s.draws);
  const Distribution& draws = s.drawsPerFrameCounts;
  // Percentiles are asked for only when there are frames to take them from; otherwise the same
  // four keys are written as null.
  if (frames && draws.count() > 0) {
    line.number("drawsPerFrameMin", draws.min());
    line.number("drawsPerFrameMedian", draws.Percentile(50));
    line.number("drawsPerFrameP99", draws.Percentile(99));
    line.number("drawsPerFrameMax", draws.max());
  } else {
    for (const char* key :
         {"drawsPerFrameMin", "drawsPerFrameMedian", "drawsPerFrameP99", "drawsPerFrameMax"})
      line.null(key);
  }
  counted("failedPresents", s.timing.failedPresentTotal());
  counted("devicesLost", s.devicesLost);
  counted("resets", s.resets);
  counted("resources", s.resourceCount);
  counted("failedCreations", s.failedCreations);

  const Timing& t = s.timing;
  line.boolean("timed", s.timed);
  const Distribution& times = t.frameTimeCounts;
  // Needs all three: times on the lines, a log that records frames, and at least one frame time.
  const bool timedFrames = s.timed && frames && times.count() > 0;
  if (s.timed) {
    line.raw("sessionMs", Milliseconds(t.lastMicroseconds));
  } else {
    line.null("sessionMs");
  }
  line.raw("framesPerSecond", timedFrames ? FramesPerSecond(t) : "");
  // A weaker condition than timedFrames, so a timed log without a single frame time shows
  // "frameTimes" as 0 while its percentiles are null.
  if (s.timed && frames) {
    line.number("frameTimes", times.count());
    line.number("frameTimesLeftOut", t.frameTimesLeftOut);
    line.boolean("frameTimesExact", times.exact());
  } else {
    line.null("frameTimes");
    line.null("frameTimesLeftOut");
    line.null("frameTimesExact");
  }
  const auto ms = [&](const char* key, uint64_t microseconds) {
    line.raw(key, timedFrames ? Milliseconds(microseconds) : "");
  };
  // The arguments are evaluated before `ms` can look at timedFrames, so the test is repeated here
  // to keep min, max and Percentile from being called on an empty distribution.
  ms("frameTimeMsMin", timedFrames ? times.min() : 0);
  ms("frameTimeMsMedian", timedFrames ? times.Percentile(50) : 0);
  ms("frameTimeMsP90", timedFrames ? times.Percentile(90) : 0);
  ms("frameTimeMsP99", timedFrames ? times.Percentile(99) : 0);
  ms("frameTimeMsMax", timedFrames ? times.max() : 0);
  if (timedFrames) {
    const uint64_t hitches = t.hitchCount();
    line.number("hitches", hitches);
    // Divides by the session's time rather than the sum of its frame times.
    line.raw("hitchesPerHour", PerHour(hitches, t.lastMicroseconds));
  } else {
    line.null("hitches");
    line.null("hitchesPerHour");
  }
  line.number("problems", s.problems);
  // Both sets of members depend on the count, so a log without problems gives null for all six.
  problem(line, "first", s.firstProblem, s.problems > 0);
  problem(line, "last", s.lastProblem, s.problems > 0);
  return line.done();
}

}  // namespace zorva::logview
