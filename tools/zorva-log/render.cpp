#include "render.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "json/json.h"
#include "tools/zorva-settings/strict_json.h"

namespace zorva::logview {
namespace {

std::string number(uint64_t value) { return std::to_string(value); }

// A line of the log as the terminal may show it: control bytes as '?'.
std::string printable(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return out;
}

std::string counts(const std::map<std::string, uint64_t>& byName) {
  std::string out;
  for (const auto& [name, count] : byName) {
    out += (out.empty() ? "" : ", ") + name + " " + number(count);
  }
  return out.empty() ? out : " (" + out + ")";
}

std::string padded(const std::string& text, size_t width) {
  return text.size() < width ? text + std::string(width - text.size(), ' ') : text + " ";
}

}  // namespace

std::string Milliseconds(uint64_t microseconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%llu.%03llu",
                static_cast<unsigned long long>(microseconds / 1000),
                static_cast<unsigned long long>(microseconds % 1000));
  return text;
}

// Frames per second over the timed frames: their count over the sum of
// their times (without a frame left out, the span from the first present
// to the last), to two decimals rounded to the nearest; empty when there
// is no time.
std::string FramesPerSecond(const Timing& t) {
  const uint64_t frames = t.frameTimeCounts.count(), span = t.frameTimeSum;
  if (frames == 0 || span == 0) return {};
  const uint64_t hundredths = (frames * 100000000 + span / 2) / span;
  return std::to_string(hundredths / 100) + "." + (hundredths % 100 < 10 ? "0" : "") +
         std::to_string(hundredths % 100);
}

namespace {

// What the frame times leave out, when they leave out any.
std::string leftOutText(const Timing& t) {
  if (t.frameTimesLeftOut == 0) return {};
  return "; " + number(t.frameTimesLeftOut) + " left out (a present out of place)";
}

struct FrameTimeFigures {
  uint64_t min, median, p99, max;
};
FrameTimeFigures frameTimeFigures(std::vector<uint64_t> times) {
  std::sort(times.begin(), times.end());
  return {times.front(), Percentile(times, 50), Percentile(times, 99), times.back()};
}

// The lines of a timed log (and of a header): after the "Ending:" line,
// none of them in a plain log's summary, which stays as it was.
constexpr size_t kShownHitches = 10;
void renderTiming(std::string& out, const Summary& s,
                  const std::function<void(const std::string&, const std::string&)>& line) {
  const Timing& t = s.timing;
  if (!s.header.empty()) {
    out += "  Header:\n";
    for (const auto& [key, value] : s.header) {
      out += "    " + padded(printable(key) + ":", 18) + printable(value) + "\n";
    }
  }
  if (!s.timed) return;
  line("Session length:",
       Milliseconds(t.lastMicroseconds) + " ms (" + number(t.timedLines) + " lines with times)");
  const std::vector<uint64_t> times = t.frameTimes();
  if (times.empty()) {
    line("Frame times:", (t.frameTimesLeftOut ? "none" : "fewer than two frames") + leftOutText(t));
  } else {
    const FrameTimeFigures f = frameTimeFigures(times);
    const std::string fps = FramesPerSecond(t);
    line("Frame times:",
         "min " + Milliseconds(f.min) + " ms, median " + Milliseconds(f.median) +
             " ms, 99th percentile " + Milliseconds(f.p99) + " ms, max " + Milliseconds(f.max) +
             " ms" + (fps.empty() ? "" : "; " + fps + " frames per second") + leftOutText(t));
    const std::vector<Hitch> hitches = t.hitches();
    std::string text =
        number(hitches.size()) + " over twice the median (" + Milliseconds(2 * f.median) + " ms)";
    for (size_t i = 0; i < hitches.size() && i < kShownHitches; ++i) {
      text += (i ? "; " : ": ") + std::string("frame ") + number(hitches[i].frame) + ", " +
              Milliseconds(hitches[i].microseconds) + " ms, line " + number(hitches[i].line);
    }
    if (hitches.size() > kShownHitches) text += "; ...";
    line("Hitches:", text);
  }
  if (!t.failedPresents.empty()) {
    line("Failed presents:", number(t.failedPresentTotal()) + counts(t.failedPresents));
  }
  line("Per thread:", number(t.threads.size()) + (t.threads.size() == 1 ? " thread" : " threads"));
  out += "    " + padded("thread", 12) + padded("lines", 10) + "draws\n";
  for (const auto& [id, thread] : t.threads) {
    out += "    " + padded(number(id), 12) + padded(number(thread.lines), 10) +
           number(thread.draws) + "\n";
  }
}

std::string problemText(const Problem& p) {
  return "line " + number(p.line) + ", " + p.reason + ": " + printable(p.text);
}

constexpr const char* kNotRecorded =
    "not recorded: a Direct3D 9 log (Trevan9) records the library's own events only";

void renderOne(std::string& out, const LogResult& result) {
  const Summary& s = result.summary;
  auto line = [&](const std::string& label, const std::string& text) {
    out += "  " + padded(label, 20) + text + "\n";
  };
  auto wrongLinesAndCalls = [&] {
    if (s.problems == 0) {
      line("Lines that look wrong:", "none");
    } else {
      line("Lines that look wrong:", number(s.problems));
      line("  first:", problemText(s.firstProblem));
      if (s.problems > 1) line("  last:", problemText(s.lastProblem));
    }
    if (!s.calls.empty()) {
      out += "  Calls:\n";
      for (const auto& [name, count] : s.calls) {
        const std::string n = number(count);
        out += "    " + std::string(n.size() < 7 ? 7 - n.size() : 0, ' ') + n + "  " + name + "\n";
      }
    }
  };
  out += result.file + "\n";
  line("Length:", number(s.lines) + " lines, " + number(s.bytes) + " bytes" +
                      (s.tornLines ? ", " + number(s.tornLines) + " torn lines" : ""));
  line("Ending:", EndingText(s.ending) +
                      (s.nulTail ? " (" + number(s.nulTail) + " NUL bytes)" : std::string()));
  RenderKept(s, line);
  renderTiming(out, s, line);
  line("Threads:", number(s.threadsStarted) + " started, " + number(s.threadsEnded) + " ended");
  if (s.byteOrderMark || s.extraCarriageReturns) {
    std::string changes;
    if (s.byteOrderMark) changes = "a byte-order mark at its start";
    if (s.extraCarriageReturns) {
      changes += (changes.empty() ? "" : ", ") + number(s.extraCarriageReturns) +
                 (s.extraCarriageReturns == 1 ? " line" : " lines") + " ending in CR CR LF";
    }
    line("Note:", "changed since it was written (" + changes + "); read as written");
  }
  if (!RecordsFrames(result.file, s)) {
    line("Frames:", kNotRecorded);
    wrongLinesAndCalls();
    return;
  }
  line("Devices:", number(s.deviceTotal()) + counts(s.deviceCreations));
  line("Swap chains:", number(s.swapChainTotal()) + counts(s.swapChainCreations));
  line("Deferred contexts:", number(s.deferredContexts) + ", " + number(s.commandListsExecuted) +
                                 " command lists executed");
  std::string frames = number(s.frames()) + counts(s.presents);
  if (s.testPresents) {
    frames += "; " + number(s.testPresents) +
              (s.testPresents == 1 ? " test present" : " test presents") +
              " (DXGI_PRESENT_TEST) not counted: they present nothing";
  }
  line("Frames:", frames);
  std::string draws = number(s.draws) + counts(s.drawsByMethod);
  if (s.frames() == 0) {
    draws += "; no frame was presented";
  } else {
    std::vector<uint32_t> sorted = s.drawsPerFrame;
    std::sort(sorted.begin(), sorted.end());
    draws += "; per frame: min " + number(sorted.front()) + ", median " +
             number(Percentile(sorted, 50)) + ", 99th percentile " +
             number(Percentile(sorted, 99)) + ", max " + number(sorted.back()) + "; " +
             number(s.drawsAfterLastPresent) + " after the last present";
  }
  line("Draws:", draws);
  out += D3D9Text(s.d3d9, [](const std::string& label, const std::string& text) {
    return "  " + padded(label, 20) + text + "\n";
  });
  line("Dispatches:", number(s.dispatches));
  uint64_t created = 0;
  for (const auto& [key, count] : s.resources) created += count;
  line("Resources:",
       number(created) + " created; failed creations (no object): " + number(s.failedCreations));
  if (!s.resources.empty()) {
    out += "    " + padded("count", 8) + padded("kind", 20) + padded("format", 28) + "size\n";
    for (const auto& [key, count] : s.resources) {
      const std::string n = number(count);
      out += "    " + std::string(n.size() < 5 ? 5 - n.size() : 0, ' ') + n + "   " +
             padded(printable(key.kind), 20) + padded(printable(key.format), 28) +
             printable(key.size) + "\n";
    }
  }
  wrongLinesAndCalls();
}

// Strict JSON laid out as the inspector lays it out (one member per line,
// one TAB per level), with the members in the order written.
class JsonWriter {
 public:
  std::string text;

  void open(const char* key, char bracket) {
    member(key);
    text += bracket;
    fresh_.push_back(true);
  }
  void close(char bracket) {
    const bool empty = fresh_.back();
    fresh_.pop_back();
    if (!empty) {
      text += '\n';
      indent();
    }
    text += bracket;
  }
  void string(const char* key, const std::string& value) {
    member(key);
    text += inspector::StrictJson(json::String(value));
  }
  void number(const char* key, uint64_t value) {
    member(key);
    text += std::to_string(value);
  }
  void boolean(const char* key, bool value) {
    member(key);
    text += value ? "true" : "false";
  }
  /// A JSON number already written as text.
  void raw(const char* key, const std::string& value) {
    member(key);
    text += value;
  }
  void null(const char* key) {
    member(key);
    text += "null";
  }
  void counts(const char* key, const std::map<std::string, uint64_t>& byName) {
    open(key, '{');
    for (const auto& [name, count] : byName) number(name.c_str(), count);
    close('}');
  }

 private:
  // `key` null for an array's element or the document itself.
  void member(const char* key) {
    if (!fresh_.empty()) {
      text += fresh_.back() ? "\n" : ",\n";
      fresh_.back() = false;
      indent();
    }
    if (key) text += inspector::StrictJson(json::String(key)) + ": ";
  }
  void indent() { text.append(fresh_.size(), '\t'); }

  std::vector<bool> fresh_;
};

void problemJson(JsonWriter& w, const char* key, const Problem& p, bool present) {
  if (!present) return w.null(key);
  w.open(key, '{');
  w.number("line", p.line);
  w.string("text", p.text);
  w.string("reason", p.reason);
  w.close('}');
}

// What only a timed log has, after everything a plain log's summary gives,
// which stays as it was.
void timingJson(JsonWriter& w, const Summary& s) {
  if (!s.header.empty()) {
    w.open("header", '{');
    for (const auto& [key, value] : s.header) w.string(key.c_str(), value);
    w.close('}');
  }
  if (!s.timed) return;
  const Timing& t = s.timing;
  w.boolean("timed", true);
  w.number("timedLines", t.timedLines);
  w.raw("sessionMs", Milliseconds(t.lastMicroseconds));
  const std::vector<uint64_t> times = t.frameTimes();
  if (times.empty()) {
    w.null("frameTimesMs");
    if (t.frameTimesLeftOut) w.number("frameTimesLeftOut", t.frameTimesLeftOut);
    w.null("framesPerSecond");
  } else {
    const FrameTimeFigures f = frameTimeFigures(times);
    w.open("frameTimesMs", '{');
    w.number("count", times.size());
    w.raw("min", Milliseconds(f.min));
    w.raw("median", Milliseconds(f.median));
    w.raw("p99", Milliseconds(f.p99));
    w.raw("max", Milliseconds(f.max));
    if (t.frameTimesLeftOut) w.number("leftOut", t.frameTimesLeftOut);
    w.close('}');
    const std::string fps = FramesPerSecond(t);
    if (fps.empty()) {
      w.null("framesPerSecond");
    } else {
      w.raw("framesPerSecond", fps);
    }
  }
  w.open("hitches", '[');
  for (const Hitch& h : t.hitches()) {
    w.open(nullptr, '{');
    w.number("frame", h.frame);
    w.number("line", h.line);
    w.raw("ms", Milliseconds(h.microseconds));
    w.close('}');
  }
  w.close(']');
  w.number("failedPresents", t.failedPresentTotal());
  w.counts("failedPresentResults", t.failedPresents);
  w.open("threads", '[');
  for (const auto& [id, thread] : t.threads) {
    w.open(nullptr, '{');
    w.number("id", id);
    w.number("lines", thread.lines);
    w.number("draws", thread.draws);
    w.close('}');
  }
  w.close(']');
}

void summaryJson(JsonWriter& w, const LogResult& result) {
  const Summary& s = result.summary;
  w.open(nullptr, '{');
  w.string("file", result.file);
  w.number("lines", s.lines);
  w.number("bytes", s.bytes);
  w.boolean("endedNormally", s.ending == Ending::Normal);
  w.string("ending", EndingText(s.ending));
  if (s.nulTail) w.number("nulTail", s.nulTail);
  if (s.tornLines) w.number("tornLines", s.tornLines);
  w.number("threadsStarted", s.threadsStarted);
  w.number("threadsEnded", s.threadsEnded);
  w.boolean("byteOrderMark", s.byteOrderMark);
  w.number("extraCarriageReturns", s.extraCarriageReturns);
  w.number("devices", s.deviceTotal());
  w.counts("deviceCreations", s.deviceCreations);
  w.number("swapChains", s.swapChainTotal());
  w.counts("swapChainCreations", s.swapChainCreations);
  w.number("deferredContexts", s.deferredContexts);
  w.number("commandListsExecuted", s.commandListsExecuted);
  w.boolean("recordsFrames", RecordsFrames(result.file, s));
  w.number("frames", s.frames());
  w.counts("presents", s.presents);
  w.number("testPresents", s.testPresents);
  w.number("draws", s.draws);
  w.counts("drawsByMethod", s.drawsByMethod);
  if (s.frames() == 0) {
    w.null("drawsPerFrame");
  } else {
    std::vector<uint32_t> sorted = s.drawsPerFrame;
    std::sort(sorted.begin(), sorted.end());
    w.open("drawsPerFrame", '{');
    w.number("min", sorted.front());
    w.number("median", Percentile(sorted, 50));
    w.number("p99", Percentile(sorted, 99));
    w.number("max", sorted.back());
    w.close('}');
  }
  w.number("drawsAfterLastPresent", s.drawsAfterLastPresent);
  w.number("dispatches", s.dispatches);
  w.open("resources", '[');
  for (const auto& [key, count] : s.resources) {
    w.open(nullptr, '{');
    w.string("kind", key.kind);
    w.string("format", key.format);
    w.string("size", key.size);
    w.number("count", count);
    w.close('}');
  }
  w.close(']');
  w.number("failedCreations", s.failedCreations);
  if (s.d3d9.any()) {
    const D3D9Summary& d = s.d3d9;
    w.open("direct3d9", '{');
    w.open("devices", '[');
    for (const D3D9Summary::Device& device : d.devices) {
      w.open(nullptr, '{');
      w.string("pointer", device.pointer);
      w.string("createdBy", device.method);
      w.number("line", device.line);
      w.number("presents", device.presents);
      w.close('}');
    }
    w.close(']');
    w.number("presentsOfUnknownDevices", d.presentsOfUnknownDevices);
    w.number("swapChainPresents", d.swapChainPresents);
    w.number("resets", d.resets);
    w.counts("failedResets", d.failedResets);
    w.counts("deviceStates", d.deviceStates);
    w.number("scenes", d.scenes);
    w.number("markers", d.markers);
    w.close('}');
  }
  w.number("problems", s.problems);
  problemJson(w, "firstProblem", s.firstProblem, s.problems > 0);
  problemJson(w, "lastProblem", s.lastProblem, s.problems > 0);
  w.counts("calls", s.calls);
  timingJson(w, s);
  w.close('}');
}

// Text for XML character data and attributes: the markup characters as
// references; as '?' what XML 1.0 has no character for (the C0 controls,
// tab and line ends too, U+FFFE, U+FFFF), DEL, and bytes that are not UTF-8.
std::string xml(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const size_t length = inspector::Utf8SequenceLength(text, i);
      // U+FFFE and U+FFFF (EF BF BE, EF BF BF) are no characters of XML.
      const bool notXml = length == 3 && c == 0xEF &&
                          static_cast<unsigned char>(text[i + 1]) == 0xBF &&
                          static_cast<unsigned char>(text[i + 2]) >= 0xBE;
      if (length == 0 || notXml) {
        out += '?';
        i += notXml ? length : 1;
      } else {
        out.append(text, i, length);
        i += length;
      }
      continue;
    }
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c < 0x20 || c == 0x7f ? '?' : static_cast<char>(c);
    }
    ++i;
  }
  return out;
}

constexpr int kWidth = 800;
constexpr int kMargin = 60;
constexpr int kPlotWidth = kWidth - 2 * kMargin;
constexpr int kPlotHeight = 160;
constexpr int kBarRow = 20;
constexpr size_t kMostFormats = 24;
// Frames up to this many have a dot each; more would run together.
constexpr uint64_t kMostDots = 100;

std::string svgText(int x, int y, const std::string& text, const char* extra = "") {
  return "<text x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\"" + extra + ">" +
         xml(text) + "</text>\n";
}

// What a title and a path may take of the picture's width, in characters
// of their fonts (about 9 and 6 pixels each).
constexpr size_t kLongestName = 72;
constexpr size_t kLongestPath = 110;

// The last part of a path, after its last separator of either kind.
std::string fileName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Characters, not bytes: a UTF-8 sequence counts once and is never cut.
size_t characters(const std::string& text) {
  size_t n = 0;
  for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// The byte where character `n` starts.
size_t byteOf(const std::string& text, size_t n) {
  size_t i = 0;
  for (; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && n-- == 0) break;
  }
  return i;
}

// `text` cut to `most` characters with an ellipsis: a path keeps its end
// (the folder nearest the log), a name its start and end (the process id).
std::string shortened(const std::string& text, size_t most, bool keepEnd) {
  const size_t length = characters(text);
  if (length <= most) return text;
  const std::string ellipsis = "\u2026";
  if (keepEnd) return ellipsis + text.substr(byteOf(text, length - (most - 1)));
  const size_t head = (most - 1) / 2, tail = most - 1 - head;
  return text.substr(0, byteOf(text, head)) + ellipsis + text.substr(byteOf(text, length - tail));
}

std::string counted(uint64_t n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

std::string fixed(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// The draws of the frames one column of the plot stands for.
struct Column {
  uint32_t least = 0, most = 0, median = 0;
  bool zero = false;  // a frame with no draw among them
};

Column columnOf(const std::vector<uint32_t>& frames, uint64_t from, uint64_t to) {
  std::vector<uint32_t> sorted(frames.begin() + static_cast<std::ptrdiff_t>(from),
                               frames.begin() + static_cast<std::ptrdiff_t>(to));
  std::sort(sorted.begin(), sorted.end());
  Column c;
  c.least = sorted.front();
  c.most = sorted.back();
  c.median = Percentile(sorted, 50);
  c.zero = c.least == 0;
  return c;
}

// The scale's step: 1, 2 or 5 times a power of ten, for about four
// gridlines up to `most`; and its top, the first step above `most` with a
// little room to spare, so that no value lies on the plot's border.
struct Scale {
  uint64_t step = 1;
  uint64_t top = 1;
};

Scale scaleFor(uint32_t most) {
  Scale scale;
  const uint64_t wanted = std::max<uint64_t>(1, (static_cast<uint64_t>(most) + 3) / 4);
  for (uint64_t power = 1;; power *= 10) {
    for (uint64_t factor : {1, 2, 5}) {
      if (factor * power >= wanted) {
        scale.step = factor * power;
        const uint64_t roomy = static_cast<uint64_t>(most) + static_cast<uint64_t>(most) / 12;
        scale.top = (roomy / scale.step + 1) * scale.step;
        return scale;
      }
    }
  }
}

// The draws of each frame across the run: one column per frame, or, with
// more frames than the plot has pixels, per run of neighbouring frames,
// drawn as a bar from the fewest to the most draws among them with the
// line through their medians; a red mark below the axis where a frame drew
// nothing, and a dot per frame when there are few.
int drawsPlot(std::string& out, const Summary& s, int top) {
  out += svgText(kMargin, top + 16, "Draws per frame", " class=\"title\"");
  const int plotTop = top + 28;
  const int bottom = plotTop + kPlotHeight;
  if (s.frames() == 0) {
    out += svgText(kMargin, plotTop + 20, "no frame was presented");
    return plotTop + 40;
  }
  const uint64_t frames = s.frames();
  const uint64_t columns = std::min<uint64_t>(frames, kPlotWidth);
  std::vector<Column> cols;
  cols.reserve(columns);
  for (uint64_t c = 0; c < columns; ++c)
    cols.push_back(columnOf(s.drawsPerFrame, c * frames / columns, (c + 1) * frames / columns));
  uint32_t most = 0;
  for (const Column& c : cols) most = std::max(most, c.most);
  const Scale scale = scaleFor(most);
  const auto yOf = [&](uint64_t value) {
    return bottom - static_cast<double>(value) * kPlotHeight / static_cast<double>(scale.top);
  };
  const double slot = static_cast<double>(kPlotWidth) / static_cast<double>(columns);
  const auto xOf = [&](uint64_t c) { return kMargin + (static_cast<double>(c) + 0.5) * slot; };
  const double barWidth = slot < 2 ? slot : std::min(slot * 0.6, 12.0);

  out += "<rect x=\"" + std::to_string(kMargin) + "\" y=\"" + std::to_string(plotTop) +
         "\" width=\"" + std::to_string(kPlotWidth) + "\" height=\"" + std::to_string(kPlotHeight) +
         "\" class=\"frame\"/>\n";
  for (uint64_t value = 0; value <= scale.top; value += scale.step) {
    const std::string y = fixed(yOf(value));
    out += "<line x1=\"" + std::to_string(kMargin) + "\" y1=\"" + y + "\" x2=\"" +
           std::to_string(kMargin + kPlotWidth) + "\" y2=\"" + y + "\" class=\"grid\"/>\n";
    out += "<text x=\"" + std::to_string(kMargin - 6) + "\" y=\"" + fixed(yOf(value) + 4) +
           "\" text-anchor=\"end\" class=\"tick\">" + std::to_string(value) + "</text>\n";
  }
  for (uint64_t c = 0; c < columns; ++c) {
    const Column& col = cols[c];
    if (col.least == col.most) continue;
    out += "<rect x=\"" + fixed(xOf(c) - barWidth / 2) + "\" y=\"" + fixed(yOf(col.most)) +
           "\" width=\"" + fixed(barWidth) + "\" height=\"" +
           fixed(yOf(col.least) - yOf(col.most)) + "\" class=\"range\"/>\n";
  }
  out += "<polyline class=\"draws\" points=\"";
  for (uint64_t c = 0; c < columns; ++c)
    out += (c ? " " : "") + fixed(xOf(c)) + "," + fixed(yOf(cols[c].median));
  out += "\"/>\n";
  if (columns <= kMostDots) {
    const char* radius = columns == 1 ? "4" : "2.5";
    for (uint64_t c = 0; c < columns; ++c) {
      out += "<circle cx=\"" + fixed(xOf(c)) + "\" cy=\"" + fixed(yOf(cols[c].median)) + "\" r=\"" +
             radius + "\" class=\"point\"/>\n";
    }
  }
  // Resets and a device lost, where they fell between frames: a dashed
  // line across the plot, a reset's blue and a loss's red.
  const auto between = [&](uint64_t before) {
    const uint64_t at = std::min(before, frames);
    return kMargin + static_cast<double>(at) * kPlotWidth / static_cast<double>(frames);
  };
  for (const auto& [list, cls] :
       {std::pair<const std::vector<uint64_t>*, const char*>{&s.resetFrames, "reset"},
        {&s.lostFrames, "lost"}}) {
    for (uint64_t before : *list) {
      const std::string x = fixed(between(before));
      out += "<line x1=\"" + x + "\" y1=\"" + std::to_string(plotTop) + "\" x2=\"" + x +
             "\" y2=\"" + std::to_string(bottom) + "\" class=\"" + cls + "\"/>\n";
    }
  }
  bool anyZero = false;
  const double markWidth = std::max(3.0, barWidth);
  for (uint64_t c = 0; c < columns; ++c) {
    if (!cols[c].zero) continue;
    anyZero = true;
    out += "<rect x=\"" + fixed(xOf(c) - markWidth / 2) + "\" y=\"" + std::to_string(bottom + 3) +
           "\" width=\"" + fixed(markWidth) + "\" height=\"6\" class=\"zero\"/>\n";
  }
  if (frames == 1) {
    out += svgText(kMargin + kPlotWidth / 2, bottom + 22, "frame 1", " text-anchor=\"middle\"");
  } else {
    out += svgText(kMargin, bottom + 22, "frame 1");
    out += svgText(kMargin + kPlotWidth, bottom + 22, "frame " + std::to_string(frames),
                   " text-anchor=\"end\"");
  }
  std::string legend = "each point: the draws of one frame";
  if (columns < frames) {
    const uint64_t fewest = frames / columns, most = (frames + columns - 1) / columns;
    legend = "each column: " + std::to_string(fewest) +
             (most == fewest ? "" : " or " + std::to_string(most)) +
             " frames, the bar from the fewest to the most draws, the line through their median";
  }
  out += svgText(kMargin, bottom + 38, legend, " class=\"legend\"");
  int next = bottom + 52;
  if (anyZero) {
    out += svgText(kMargin, next, "red below the axis: where a frame drew nothing",
                   " class=\"legend\"");
    next += 14;
  }
  if (!s.resetFrames.empty() || !s.lostFrames.empty()) {
    out += svgText(kMargin, next,
                   "dashed: where the device was reset (blue, " +
                       std::to_string(s.resetFrames.size()) + ") and lost (red, " +
                       std::to_string(s.lostFrames.size()) + ")",
                   " class=\"legend\"");
    next += 14;
  }
  return next - 2;
}

// A timed log's frame times as a line over the same frames as the draws
// (from the second frame: the first has no present before it), in
// milliseconds; each point the longest of its frames when there are more
// frames than pixels, so that a hitch always shows.
int frameTimesPlot(std::string& out, const Summary& s, int top) {
  out += svgText(kMargin, top + 16, "Frame times (ms)", " class=\"title\"");
  const int plotTop = top + 28;
  const int bottom = plotTop + kPlotHeight;
  const std::vector<uint64_t> times = s.timing.frameTimes();
  if (times.empty()) {
    out += svgText(kMargin, plotTop + 20, "fewer than two frames");
    return plotTop + 40;
  }
  const uint64_t most = *std::max_element(times.begin(), times.end());
  const uint64_t frames = times.size();
  const uint64_t columns = std::min<uint64_t>(frames, kPlotWidth);
  out += "<rect x=\"" + std::to_string(kMargin) + "\" y=\"" + std::to_string(plotTop) +
         "\" width=\"" + std::to_string(kPlotWidth) + "\" height=\"" + std::to_string(kPlotHeight) +
         "\" class=\"frame\"/>\n";
  out += "<polyline class=\"times\" points=\"";
  for (uint64_t c = 0; c < columns; ++c) {
    const uint64_t from = c * frames / columns, to = (c + 1) * frames / columns;
    uint64_t value = 0;
    for (uint64_t f = from; f < to; ++f) value = std::max(value, times[f]);
    const double x = kMargin + (columns == 1 ? kPlotWidth / 2.0
                                             : static_cast<double>(c) * kPlotWidth / (columns - 1));
    const double y = bottom - (most == 0 ? 0.0 : static_cast<double>(value) * kPlotHeight / most);
    char point[64];
    std::snprintf(point, sizeof point, "%s%.1f,%.1f", c ? " " : "", x, y);
    out += point;
  }
  out += "\"/>\n";
  out += svgText(kMargin - 6, plotTop + 12, Milliseconds(most), " text-anchor=\"end\"");
  out += svgText(kMargin - 6, bottom, "0", " text-anchor=\"end\"");
  out += svgText(kMargin, bottom + 16, "frame 2");
  out += svgText(kMargin + kPlotWidth, bottom + 16, "frame " + std::to_string(frames + 1),
                 " text-anchor=\"end\"");
  return bottom + 28;
}

// The textures created, one bar per format, the most common first.
int formatBars(std::string& out, const Summary& s, int top) {
  out += svgText(kMargin, top + 16, "Textures by format", " class=\"title\"");
  std::map<std::string, uint64_t> byFormat;
  for (const auto& [key, count] : s.resources) {
    if (key.kind.compare(0, 7, "Texture") == 0) byFormat[key.format] += count;
  }
  std::vector<std::pair<std::string, uint64_t>> bars(byFormat.begin(), byFormat.end());
  std::stable_sort(bars.begin(), bars.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  if (bars.size() > kMostFormats) {
    uint64_t rest = 0;
    for (size_t i = kMostFormats - 1; i < bars.size(); ++i) rest += bars[i].second;
    bars.resize(kMostFormats - 1);
    bars.emplace_back("(other formats)", rest);
  }
  int y = top + 28;
  if (bars.empty()) {
    out += svgText(kMargin, y + 14, "no texture was created");
    return y + 30;
  }
  const int labelWidth = 260;
  const int barSpace = kPlotWidth - labelWidth - 60;
  const uint64_t most = bars.front().second;
  for (const auto& [format, count] : bars) {
    const int width = static_cast<int>(static_cast<double>(count) * barSpace / most);
    out += svgText(kMargin + labelWidth - 6, y + 14, format, " text-anchor=\"end\"");
    out += "<rect x=\"" + std::to_string(kMargin + labelWidth) + "\" y=\"" + std::to_string(y + 3) +
           "\" width=\"" + std::to_string(std::max(width, 1)) + "\" height=\"" +
           std::to_string(kBarRow - 6) + "\" class=\"bar\"/>\n";
    out += svgText(kMargin + labelWidth + std::max(width, 1) + 6, y + 14, std::to_string(count));
    y += kBarRow;
  }
  return y + 10;
}

}  // namespace

std::string XmlText(const std::string& text) { return xml(text); }

std::string Shortened(const std::string& text, size_t most, bool keepEnd) {
  return shortened(text, most, keepEnd);
}

const char* EndingText(Ending ending) {
  switch (ending) {
    case Ending::Normal: return "normal: the detach line is last";
    case Ending::NoDetachLine: return "cut off: no detach line";
    case Ending::DetachNotLast: return "cut off: lines after the detach line";
    case Ending::NoLineEnd: return "cut off: the last line has no line end";
    case Ending::NulTail: return "ended by a kill or a crash: NULs after the last line";
  }
  return "?";
}

bool RecordsFrames(const std::string& file) {
  const std::string name = fileName(file);
  constexpr std::string_view kD3D9Prefix = "zorvad3d9_";
  if (name.size() < kD3D9Prefix.size()) return true;
  for (size_t i = 0; i < kD3D9Prefix.size(); ++i) {
    const char c = name[i];
    if ((c >= 'A' && c <= 'Z' ? c + 32 : c) != kD3D9Prefix[i]) return true;
  }
  return false;
}

bool RecordsFrames(const std::string& file, const Summary& summary) {
  return RecordsFrames(file) || summary.d3d9.any();
}

std::string RenderText(const std::vector<LogResult>& results) {
  std::string out;
  for (const LogResult& result : results) {
    if (!result.ok) continue;
    if (!out.empty()) out += "\n";
    renderOne(out, result);
  }
  return out;
}

std::string RenderJson(const std::vector<LogResult>& results) {
  JsonWriter w;
  w.open(nullptr, '{');
  w.open("logs", '[');
  for (const LogResult& result : results) {
    if (result.ok) summaryJson(w, result);
  }
  w.close(']');
  w.open("errors", '[');
  for (const LogResult& result : results) {
    if (result.ok) continue;
    w.open(nullptr, '{');
    w.string("file", result.file);
    w.string("error", result.error);
    w.close('}');
  }
  w.close(']');
  w.close('}');
  return w.text + "\n";
}

std::string RenderSvg(const std::vector<LogResult>& results) {
  std::string body;
  int y = 0;
  for (const LogResult& result : results) {
    if (!result.ok) continue;
    const Summary& s = result.summary;
    // The file's own name as the title, whatever the path before it; the
    // path below it, shortened from its start to fit the picture.
    const std::string name = fileName(result.file);
    body += svgText(kMargin, y + 28, shortened(name, kLongestName, false), " class=\"log\"");
    y += 28;
    if (name != result.file) {
      body +=
          svgText(kMargin, y + 16, shortened(result.file, kLongestPath, true), " class=\"path\"");
      y += 16;
    }
    if (!RecordsFrames(result.file, result.summary)) {
      body += svgText(kMargin, y + 18, counted(s.lines, "line") + "; " + EndingText(s.ending));
      body += svgText(kMargin, y + 40, std::string("Frames, draws and textures ") + kNotRecorded,
                      " class=\"legend\"");
      y += 56;
      continue;
    }
    body += svgText(kMargin, y + 18,
                    counted(s.frames(), "frame") + ", " + counted(s.draws, "draw") + ", " +
                        counted(s.textureTotal(), "texture") + "; " + EndingText(s.ending));
    y = drawsPlot(body, s, y + 28);
    if (s.timed) y = frameTimesPlot(body, s, y);
    y = formatBars(body, s, y);
  }
  if (y == 0) y = 40;
  // Only where a plot of frame times is: a plain log's picture stays as it was.
  const bool anyTimed = std::any_of(results.begin(), results.end(),
                                    [](const LogResult& r) { return r.ok && r.summary.timed; });
  const std::string timesStyle =
      anyTimed ? ".times { fill: none; stroke: #b4321f; stroke-width: 1.5; }\n" : "";
  const std::string height = std::to_string(y + 10);
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
         std::to_string(kWidth) + "\" height=\"" + height + "\" viewBox=\"0 0 " +
         std::to_string(kWidth) + " " + height +
         "\">\n"
         "<style>\n"
         "text { font: 12px sans-serif; fill: #222; }\n"
         ".log { font-size: 15px; font-weight: bold; }\n"
         ".path { font-size: 11px; fill: #666; }\n"
         ".title { font-size: 13px; font-weight: bold; }\n"
         ".legend { font-size: 11px; fill: #555; }\n"
         ".tick { font-size: 11px; fill: #555; }\n"
         ".frame { fill: #fafafa; stroke: #bbb; }\n"
         ".grid { stroke: #ddd; stroke-width: 1; }\n"
         ".range { fill: #9cc3e6; }\n"
         ".draws { fill: none; stroke: #1f6fb4; stroke-width: 1.5; }\n"
         ".point { fill: #1f6fb4; }\n"
         ".zero { fill: #d62728; }\n"
         ".reset { stroke: #1f6fb4; stroke-width: 2; stroke-dasharray: 4 3; }\n"
         ".lost { stroke: #d62728; stroke-width: 2; stroke-dasharray: 4 3; }\n" +
         timesStyle +
         ".bar { fill: #e08a1e; }\n"
         "</style>\n"
         "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n" +
         body + "</svg>\n";
}

}  // namespace zorva::logview
