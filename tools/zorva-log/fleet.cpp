/*
 * Folds many session results into one row per executable and renders the rows as a text table or
 * an SVG picture. Add sorts each result into its row, or counts it as unreadable; Text and Svg
 * both go over the rows in name order and take their derived values from figures, so the two
 * agree. Neither changes the rows, so they can be called in either order once the sessions are
 * added.
 */
#include "fleet.h"

#include <algorithm>
#include <cstdio>

#include "jsonl.h"

namespace zorva::logview {
namespace {

std::string number(uint64_t value) { return std::to_string(value); }

// Counts bytes, which suits the figure columns; the name column may hold other characters and is
// padded by width() instead. Text already too long is returned unchanged.
std::string rightAligned(const std::string& text, size_t width) {
  return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

// Characters of UTF-8 text, for the columns: a continuation byte is none.
size_t width(const std::string& text) {
  // Continuation bytes have 10 as their top two bits, so an accented letter stored in two bytes
  // counts as one.
  size_t n = 0;
  for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// A name as the terminal may show it: control bytes as '?'.
std::string printable(std::string text) {
  // The cast matters where char is signed: without it, bytes of 0x80 and up would be negative and
  // become '?' too.
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return text;
}

// 5994 gives "59.94" and 6005 gives "60.05"; without the added zero the latter would read "60.5".
std::string hundredthsText(uint64_t value) {
  return std::to_string(value / 100) + "." + (value % 100 < 10 ? "0" : "") +
         std::to_string(value % 100);
}

constexpr const char* kNone = "-";

}  // namespace

// Cuts at either kind of slash, so "C:/Games/a.exe" gives "a.exe" whichever way its separators
// lean.
std::string Fleet::ExecutableOf(const Summary& s) {
  const std::string* path = HeaderValue(s, "Executable");
  if (!path || path->empty()) return "(no header)";
  const size_t slash = path->find_last_of("/\\");
  return slash == std::string::npos ? *path : path->substr(slash + 1);
}

// Works in stages, and each early return leaves the later figures of the row untouched: the
// session and its ending, then failed presents, then session time, then frame times. A session
// without frames or times thus does not pull the averages towards zero.
void Fleet::Add(const LogResult& result) {
  if (!result.ok) {
    ++unreadable_;
    return;
  }
  const Summary& s = result.summary;
  // Creates the row on first sight. Names are compared byte by byte, so two spellings that differ
  // in letter case get two rows.
  Row& row = rows_[ExecutableOf(s)];
  ++row.sessions;
  const std::string end = EndOf(s);
  if (end == "detach") ++row.detach;
  if (end == "cut-off") ++row.cutOff;
  if (end == "killed") ++row.killed;
  if (!RecordsFrames(result.file, result.summary)) return;
  row.failedPresents += s.timing.failedPresentTotal();
  if (!s.timed) return;
  ++row.timedSessions;
  row.timedMicroseconds += s.timing.lastMicroseconds;
  const Distribution& times = s.timing.frameTimeCounts;
  if (times.count() == 0) return;
  row.hitches += s.timing.hitchCount();
  // Pools the frames of all sessions, so long sessions weigh more in the p99. The frame rate below
  // is instead one value per session, and its median gives each session equal weight.
  row.frameTimes.Merge(times);
  if (s.timing.frameTimeSum > 0) {
    const uint64_t sum = s.timing.frameTimeSum;
    // Frames per second times 100, rounded to the nearest by adding half the divisor: 600 frames
    // in 10,000,000 microseconds give 6000, that is 60.00.
    row.fpsHundredths.push_back((times.count() * 100000000 + sum / 2) / sum);
  }
}

// Values that cannot be worked out stay "-", which Text prints as it is and Svg tests for to leave
// the phrase out.
Fleet::Figures Fleet::figures(const Row& row) const {
  Figures f{kNone, kNone, kNone};
  if (!row.fpsHundredths.empty()) {
    // Sorted in a copy, as the row is const here and holds its values in the order added.
    std::vector<uint64_t> sorted = row.fpsHundredths;
    std::sort(sorted.begin(), sorted.end());
    f.fps = hundredthsText(Percentile(sorted, 50));
  }
  if (row.frameTimes.count() > 0) f.p99 = Milliseconds(row.frameTimes.Percentile(99));
  if (row.timedMicroseconds > 0) f.hitchesPerHour = PerHour(row.hitches, row.timedMicroseconds);
  return f;
}

std::string Fleet::Text() const {
  // These heads and the cells pushed below must keep the same order and number, since widths are
  // worked out by column index.
  const std::vector<std::string> heads = {"executable", "sessions",     "detach",
                                          "cut off",    "killed",       "median fps",
                                          "p99 ms",     "hitches/hour", "failed presents"};
  std::vector<std::vector<std::string>> table;
  uint64_t sessions = 0;
  for (const auto& [name, row] : rows_) {
    const Figures f = figures(row);
    table.push_back({printable(name), number(row.sessions), number(row.detach), number(row.cutOff),
                     number(row.killed), f.fps, f.p99, f.hitchesPerHour,
                     number(row.failedPresents)});
    sessions += row.sessions;
  }
  std::vector<size_t> widths;
  for (size_t c = 0; c < heads.size(); ++c) {
    // Starting from the head's width means no cell is wider than its column, so the padding
    // subtraction in `row` cannot wrap below zero.
    size_t most = width(heads[c]);
    for (const auto& cells : table) most = std::max(most, width(cells[c]));
    widths.push_back(most);
  }
  const auto row = [&](const std::vector<std::string>& cells) {
    // The name padded by characters, not bytes.
    std::string line = cells[0] + std::string(widths[0] - width(cells[0]), ' ');
    for (size_t c = 1; c < cells.size(); ++c) line += "  " + rightAligned(cells[c], widths[c]);
    return line + "\n";
  };
  std::string out = row(heads);
  for (const auto& cells : table) out += row(cells);
  out += number(sessions) + (sessions == 1 ? " session of " : " sessions of ") +
         number(rows_.size()) + (rows_.size() == 1 ? " executable" : " executables");
  if (unreadable_) {
    out += "; " + number(unreadable_) +
           (unreadable_ == 1 ? " file could not be read" : " files could not be read");
  }
  return out + "\n";
}

// Lays the picture out from top to bottom with `y` as the running position, collecting the
// elements in `body`. The outer svg element is written last because its height is known only then.
std::string Fleet::Svg() const {
  constexpr int kWidth = 800, kMargin = 20, kNameWidth = 230, kBarWidth = 500, kRow = 46;
  // Starts at 1 so that the bar scale has a divisor other than zero.
  uint64_t most = 1;
  for (const auto& [name, row] : rows_) most = std::max(most, row.sessions);
  std::string body;
  // The text is escaped for XML but `extra` goes in as it is, so pass it only fixed attribute
  // text.
  const auto text = [&](int x, int y, const std::string& t, const char* extra = "") {
    body += "<text x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\"" + extra + ">" +
            XmlText(t) + "</text>\n";
  };
  const auto rect = [&](double x, int y, double w, int h, const char* cls) {
    char b[160];
    std::snprintf(b, sizeof b,
                  "<rect x=\"%.1f\" y=\"%d\" width=\"%.1f\" height=\"%d\" class=\"%s\"/>\n", x, y,
                  w, h, cls);
    body += b;
  };
  int y = 10;
  text(kMargin, y + 18, "Sessions per executable, by how they ended", " class=\"title\"");
  y += 30;
  // The legend: a swatch and its word per ending.
  int x = kMargin;
  for (const auto& [cls, word] : {std::pair<const char*, const char*>{"detach", "detach"},
                                  {"cutoff", "cut off"},
                                  {"killed", "killed (kill or crash)"}}) {
    rect(x, y, 12, 12, cls);
    text(x + 18, y + 11, word, " class=\"legend\"");
    // Room for the swatch and gaps plus 8 pixels a letter: "detach" moves the next entry on by 88.
    x += 40 + 8 * static_cast<int>(std::string(word).size());
  }
  y += 24;
  if (rows_.empty()) {
    text(kMargin, y + 16, "no session was read");
    y += 30;
  }
  for (const auto& [name, row] : rows_) {
    const Figures f = figures(row);
    // Anchored at its end, so names of different lengths line up 8 pixels before the bars.
    text(kMargin + kNameWidth - 8, y + 16, Shortened(name, 32, false),
         " text-anchor=\"end\" class=\"name\"");
    double at = kMargin + kNameWidth;
    for (const auto& [count, cls] : {std::pair<uint64_t, const char*>{row.detach, "detach"},
                                     {row.cutOff, "cutoff"},
                                     {row.killed, "killed"}}) {
      if (count == 0) continue;
      // One scale for the whole picture: if the largest row has 40 sessions, 10 sessions make a
      // bar part 125 pixels wide. Parts are laid end to end through `at`.
      const double w = static_cast<double>(count) * kBarWidth / static_cast<double>(most);
      rect(at, y + 4, w, 16, cls);
      at += w;
    }
    std::string figuresText = number(row.sessions) + (row.sessions == 1 ? " session" : " sessions");
    if (row.cutOff) figuresText += ", " + number(row.cutOff) + " cut off";
    if (row.killed) figuresText += ", " + number(row.killed) + " killed";
    // Compares the contents, as one side is a std::string.
    if (f.fps != kNone) figuresText += "; median " + f.fps + " fps";
    if (f.p99 != kNone) figuresText += ", p99 " + f.p99 + " ms";
    if (f.hitchesPerHour != kNone) figuresText += ", " + f.hitchesPerHour + " hitches/hour";
    if (row.failedPresents) figuresText += ", " + number(row.failedPresents) + " failed presents";
    text(kMargin + 8, y + 36, figuresText, " class=\"legend\"");
    y += kRow;
  }
  if (unreadable_) {
    text(kMargin, y + 14,
         number(unreadable_) +
             (unreadable_ == 1 ? " file could not be read" : " files could not be read"),
         " class=\"legend\"");
    y += 24;
  }
  const std::string height = std::to_string(y + 10);
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
         std::to_string(kWidth) + "\" height=\"" + height + "\" viewBox=\"0 0 " +
         std::to_string(kWidth) + " " + height +
         "\">\n"
         "<style>\n"
         "text { font: 12px sans-serif; fill: #222; }\n"
         ".title { font-size: 13px; font-weight: bold; }\n"
         ".name { font-size: 13px; }\n"
         ".legend { font-size: 11px; fill: #555; }\n"
         ".detach { fill: #1f6fb4; }\n"
         ".cutoff { fill: #e08a1e; }\n"
         ".killed { fill: #d62728; }\n"
         "</style>\n"
         "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n" +
         body + "</svg>\n";
}

}  // namespace zorva::logview
