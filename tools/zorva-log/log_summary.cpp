#include "log_summary.h"

#include <algorithm>
#include <cstring>
#include <tuple>

#include "d3d11/entries.h"
#include "d3d9/entries.h"

namespace zorva::logview {
namespace {

constexpr std::string_view kDllMainPrefix = "DllMain: ";
constexpr std::string_view kResultMark = " -> ";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kFailureMark = ") = 0x";
// A problem's line is shown up to this many bytes.
constexpr size_t kShownLine = 200;

bool isIdentifierStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool isIdentifierChar(char c) { return isIdentifierStart(c) || (c >= '0' && c <= '9'); }
bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Length of the identifier at the start of `text`, 0 when there is none.
size_t identifier(std::string_view text) {
  if (text.empty() || !isIdentifierStart(text[0])) return 0;
  size_t n = 1;
  while (n < text.size() && isIdentifierChar(text[n])) ++n;
  return n;
}

// A pointer as the platform runtime's %p prints it: up to sixteen digits.
bool isPointer(std::string_view text) {
  return !text.empty() && text.size() <= 16 && std::all_of(text.begin(), text.end(), isHexDigit);
}

bool isOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The libraries' entry points, from their lists. Those that make a device
// end in "CreateDevice" (D3D11CoreCreateDevice is how Direct3D 10 and
// Direct2D make theirs on runtimes that route them through d3d11.dll, as
// DXVK does), or in "CreateDeviceAndSwapChain", which makes a swap chain
// too; a layered device or a wrapper of a DXGI device is no new device.
#define ZORVA_LOG_ENTRY_NAME(slot, name, ...) std::string_view(#name),
constexpr std::string_view kEntryNames[] = {TREVAN11_ENTRIES(ZORVA_LOG_ENTRY_NAME)
                                                TREVAN9_ENTRIES(ZORVA_LOG_ENTRY_NAME)};
#undef ZORVA_LOG_ENTRY_NAME
constexpr std::string_view kAndSwapChain = "CreateDeviceAndSwapChain";

// The entry's name as the list has it when the entry makes a device.
const std::string_view* deviceEntry(std::string_view name) {
  for (const std::string_view& entry : kEntryNames) {
    if (entry == name && (endsWith(entry, "CreateDevice") || endsWith(entry, kAndSwapChain)))
      return &entry;
  }
  return nullptr;
}

// The method's name without the version that later interfaces add to it
// (CreateTexture2D1, CreateShaderResourceView1), so that the versions count
// as one kind.
std::string_view withoutVersion(std::string_view name) {
  if (name.size() >= 2 && name.back() >= '0' && name.back() <= '9') {
    const char before = name[name.size() - 2];
    if ((before >= 'A' && before <= 'Z') || (before >= 'a' && before <= 'z')) {
      name.remove_suffix(1);
    }
  }
  return name;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The format and size a creation's description shows ("Tex2D{64x64x[1], 1
// mips, R8G8B8A8_UNORM ...}", "SRV_TEX2D{R8G8B8A8_UNORM 1 mips @0}"); "-"
// where it shows none (no description, NULL, a buffer).
ResourceKey resourceOf(std::string_view kind, std::string_view args) {
  ResourceKey key{std::string(kind), "-", "-"};
  const size_t open = args.find('{');
  if (open == std::string_view::npos || kind == "Buffer") return key;
  std::string_view inside = args.substr(open + 1);
  inside = inside.substr(0, inside.find('}'));
  const auto token = [](std::string_view text) {
    text = trimmed(text);
    return std::string(text.substr(0, text.find_first_of(" ,}")));
  };
  if (startsWith(kind, "Texture")) {
    key.size = std::string(trimmed(inside.substr(0, inside.find(','))));
    const size_t mips = inside.find("mips,");
    key.format = mips == std::string_view::npos ? "?" : token(inside.substr(mips + 5));
  } else {
    key.format = token(inside);
  }
  if (key.format.empty()) key.format = "?";
  if (key.size.empty()) key.size = "?";
  return key;
}

// The kinds of resource and view a device creates, as its method names say.
constexpr std::string_view kResourceKinds[] = {
    "Buffer",           "Texture1D",           "Texture2D",
    "Texture3D",        "ShaderResourceView",  "RenderTargetView",
    "DepthStencilView", "UnorderedAccessView",
};

// A Present1 line's flags (its second argument, "0x1" or "1") hold
// DXGI_PRESENT_TEST: the call asks whether it could present, and presents
// nothing.
bool isTestPresent(std::string_view args) {
  const size_t comma = args.find(',');
  if (comma == std::string_view::npos) return false;
  std::string_view flags = trimmed(args.substr(comma + 1));
  const bool hex = startsWith(flags, "0x");
  if (hex) flags.remove_prefix(2);
  if (flags.empty()) return false;
  for (char c : flags) {
    if (hex ? !isHexDigit(c) : !(c >= '0' && c <= '9')) return false;
  }
  // Both bases are even: the number's lowest bit is its last digit's.
  const char last = flags.back();
  const int digit = last <= '9' ? last - '0' : (last | 0x20) - 'a' + 10;
  return digit % 2 == 1;
}

uint64_t total(const std::map<std::string, uint64_t>& counts) {
  uint64_t sum = 0;
  for (const auto& [name, count] : counts) sum += count;
  return sum;
}

// The kinds and numbers of a counts line's arguments, "CONTEXT, Draw 12,
// Dispatch 2" ("Cloud/Log/Draws": "Counts"): `each(kind, number)` for
// every one; false, having called it for none, when they cannot be read.
template <typename Each>
bool eachCount(std::string_view args, Each each) {
  std::vector<std::string_view> parts;
  for (size_t from = 0;;) {
    const size_t comma = args.find(", ", from);
    parts.push_back(args.substr(from, comma == std::string_view::npos ? comma : comma - from));
    if (comma == std::string_view::npos) break;
    from = comma + 2;
  }
  if (parts.size() < 2 || !isPointer(parts[0])) return false;
  std::vector<std::pair<std::string_view, uint64_t>> counts;
  for (size_t i = 1; i < parts.size(); ++i) {
    const std::string_view item = parts[i];
    const size_t space = item.find(' ');
    if (space == 0 || space == std::string_view::npos || space + 1 == item.size()) return false;
    uint64_t number = 0;
    for (const char c : item.substr(space + 1)) {
      if (c < '0' || c > '9' || number > (UINT64_MAX - 9) / 10) return false;
      number = number * 10 + static_cast<uint64_t>(c - '0');
    }
    counts.emplace_back(item.substr(0, space), number);
  }
  for (const auto& [kind, number] : counts) each(kind, number);
  return true;
}

}  // namespace

bool SplitPrefix(std::string_view text, LinePrefix& out) {
  if (text.empty() || text[0] != '[') return false;
  // Digits up to the stop, as many as the value can have.
  const auto digits = [&](size_t& at, char stop, uint64_t limit, uint64_t& value) {
    const size_t from = at;
    value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      const uint64_t digit = static_cast<uint64_t>(text[at] - '0');
      if (value > (limit - digit) / 10) return false;
      value = value * 10 + digit;
      ++at;
    }
    if (at == from || at >= text.size() || text[at] != stop) return false;
    ++at;
    return true;
  };
  size_t at = 1;
  uint64_t microseconds = 0, thread = 0;
  if (!digits(at, ' ', UINT64_MAX, microseconds) || !digits(at, ']', UINT32_MAX, thread) ||
      at >= text.size() || text[at] != ' ') {
    return false;
  }
  out.microseconds = microseconds;
  out.thread = static_cast<uint32_t>(thread);
  out.length = at + 1;
  return true;
}

std::vector<uint64_t> Timing::frameTimes() const {
  std::vector<uint64_t> times;
  times.reserve(frameTimeList.size());
  for (const FrameTime& f : frameTimeList) times.push_back(f.microseconds);
  return times;
}

std::vector<Hitch> Timing::hitches() const {
  std::vector<Hitch> out;
  if (frameTimeList.empty()) return out;
  std::vector<uint64_t> sorted = frameTimes();
  std::sort(sorted.begin(), sorted.end());
  const uint64_t median = Percentile(sorted, 50);
  for (const FrameTime& f : frameTimeList) {
    if (f.microseconds > 2 * median) out.push_back({f.frame, f.line, f.microseconds});
  }
  return out;
}

uint64_t Timing::hitchCount() const {
  if (frameTimeCounts.count() == 0) return 0;
  return frameTimeCounts.CountAbove(2 * frameTimeCounts.Percentile(50));
}

uint64_t Distribution::bucketOf(uint64_t value) const {
  if (!coarse_ || value < 1024) return value;
  unsigned bits = 0;
  for (uint64_t v = value; v != 0; v >>= 1) ++bits;
  const unsigned shift = bits - 10;
  return value >> shift << shift;
}

void Distribution::coarsen() {
  coarse_ = true;
  std::map<uint64_t, uint64_t> coarse;
  for (const auto& [value, times] : counts_) coarse[bucketOf(value)] += times;
  counts_.swap(coarse);
}

void Distribution::Add(uint64_t value, uint64_t times) {
  count_ += times;
  min_ = std::min(min_, value);
  max_ = std::max(max_, value);
  counts_[bucketOf(value)] += times;
  if (!coarse_ && counts_.size() > kMostExact) coarsen();
}

void Distribution::Merge(const Distribution& other) {
  if (other.coarse_ && !coarse_) coarsen();
  for (const auto& [value, times] : other.counts_) {
    counts_[bucketOf(value)] += times;
    if (!coarse_ && counts_.size() > kMostExact) coarsen();
  }
  count_ += other.count_;
  min_ = std::min(min_, other.min_);
  max_ = std::max(max_, other.max_);
}

uint64_t Distribution::Percentile(unsigned p) const {
  uint64_t rank = (p * count_ + 99) / 100;
  if (rank == 0) rank = 1;
  uint64_t seen = 0;
  for (const auto& [value, times] : counts_) {
    seen += times;
    // A coarse bucket's start can be below the least value itself.
    if (seen >= rank) return std::min(std::max(value, min_), max_);
  }
  return max_;
}

uint64_t Distribution::CountAbove(uint64_t value) const {
  uint64_t above = 0;
  for (auto it = counts_.upper_bound(value); it != counts_.end(); ++it) above += it->second;
  return above;
}

LogLine ParseLine(std::string_view text) {
  LogLine line;
  if (startsWith(text, kDllMainPrefix)) {
    const std::string_view event = text.substr(kDllMainPrefix.size());
    if (isOneOf(event, {"ProcessAttach", "ProcessDetach", "ThreadAttach", "ThreadDetach"})) {
      line.form = LogLine::Form::DllMain;
      line.name = event;
    }
    return line;
  }
  std::string_view call = text;
  // A timed log's failed call: "(ARGS) = 0x...", or after the object a
  // failed creation left, "(ARGS) -> POINTER = 0x..." (Direct3D 9's).
  const size_t failed = text.find(kFailureMark);
  if (failed != std::string_view::npos) {
    line.failure = text.substr(failed + kFailureMark.size() - 2);
    call = text.substr(0, failed + 1);
  } else if (const size_t at = text.rfind(kResultMark); at != std::string_view::npos) {
    const size_t equals = text.find(" = 0x", at);
    if (equals != std::string_view::npos &&
        isPointer(text.substr(at + kResultMark.size(), equals - at - kResultMark.size()))) {
      line.failure = text.substr(equals + 3);
      call = text.substr(0, equals);
    }
  }
  const size_t mark = call.rfind(kResultMark);
  if (mark != std::string_view::npos && isPointer(call.substr(mark + kResultMark.size()))) {
    const std::string_view pointer = call.substr(mark + kResultMark.size());
    line.hasResult = true;
    line.nullResult = pointer.find_first_not_of('0') == std::string_view::npos;
    line.result = pointer;
    call = call.substr(0, mark);
  }
  const size_t first = identifier(call);
  if (first == 0) return LogLine();
  size_t nameEnd = first;
  LogLine::Form form = LogLine::Form::Entry;
  if (call.substr(first, 2) == "::") {
    const size_t second = identifier(call.substr(first + 2));
    if (second == 0) return LogLine();
    line.iface = call.substr(0, first);
    line.method = call.substr(first + 2, second);
    nameEnd = first + 2 + second;
    form = LogLine::Form::Method;
  }
  if (call.size() < nameEnd + 2 || call[nameEnd] != '(' || call.back() != ')') return LogLine();
  // A result belongs to a method's line only.
  if (form == LogLine::Form::Entry && line.hasResult) return LogLine();
  line.form = form;
  line.name = call.substr(0, nameEnd);
  line.args = call.substr(nameEnd + 1, call.size() - nameEnd - 2);
  return line;
}

bool ResourceKey::operator<(const ResourceKey& other) const {
  return std::tie(kind, format, size) < std::tie(other.kind, other.format, other.size);
}

bool ResourceKey::operator==(const ResourceKey& other) const {
  return std::tie(kind, format, size) == std::tie(other.kind, other.format, other.size);
}

uint64_t Summary::deviceTotal() const { return total(deviceCreations); }
uint64_t Summary::swapChainTotal() const { return swapChainCount; }
uint64_t Summary::textureTotal() const {
  uint64_t sum = 0;
  for (const auto& [key, count] : resources) {
    if (startsWith(key.kind, "Texture")) sum += count;
  }
  return sum;
}

void LogReader::Feed(const char* data, size_t size) {
  if (rejected_) return;
  summary_.bytes += size;
  const char* end = data + size;
  while (data < end && !rejected_) {
    // NULs are where the mapped writer had reserved room that no copy
    // filled; the next byte that is not one starts a line of its own.
    if (*data == '\0') {
      const char* after = data;
      while (after < end && *after == '\0') ++after;
      nulRun_ += static_cast<uint64_t>(after - data);
      data = after;
      continue;
    }
    if (nulRun_ > 0) torn();
    const char* newline = static_cast<const char*>(std::memchr(data, '\n', end - data));
    const char* stop = newline ? newline : end;
    const char* nul = static_cast<const char*>(std::memchr(data, '\0', stop - data));
    if (nul) stop = nul;
    const size_t room = kMaxLine - current_.size();
    const size_t length = static_cast<size_t>(stop - data);
    current_.append(data, std::min(length, room));
    if (length > room) tooLong_ = true;
    // A file that is no log is told by its first bytes: no need to read a
    // large one to its first line end.
    if (summary_.lines == 0 && summary_.tornLines == 0 && !firstLineFits()) {
      rejected_ = true;
      break;
    }
    if (nul) {
      data = nul;
      continue;
    }
    if (!newline) break;
    line(true);
    data = newline + 1;
  }
}

// What has come of the first line can still be the attach line: after a
// byte-order mark, and with as many CRs before its LF as an editor left.
bool LogReader::firstLineFits() const {
  std::string_view text = current_;
  const size_t mark = std::min(text.size(), kByteOrderMark.size());
  if (text.substr(0, mark) == kByteOrderMark.substr(0, mark)) text.remove_prefix(mark);
  if (mark > 0 && mark < kByteOrderMark.size() && text.empty()) return true;
  if (text.size() <= kAttachLine.size()) return startsWith(kAttachLine, text);
  return startsWith(text, kAttachLine) &&
         text.find_first_not_of('\r', kAttachLine.size()) == std::string_view::npos;
}

void LogReader::torn() {
  ++summary_.tornLines;
  nulRun_ = 0;
  current_.clear();
  tooLong_ = false;
}

bool LogReader::Finish(std::string& error) {
  const uint64_t tail = nulRun_;
  if (!rejected_ && tail > 0) {
    // A start of a line, then NULs to the end: torn as well.
    if (!current_.empty() || tooLong_) torn();
    summary_.nulTail = tail;
    nulRun_ = 0;
  }
  if (!rejected_ && (!current_.empty() || tooLong_)) line(false);
  if (!rejected_ && summary_.lines == 0) {
    error = tail > 0 || summary_.tornLines > 0
                ? "not a trace log: no whole line, only NUL bytes after it was begun (ended by a "
                  "kill or a crash)"
                : "not a trace log: the file is empty";
    rejected_ = true;
  }
  if (rejected_) {
    // Text that an editor saved as UTF-16 starts with its byte-order mark.
    const std::string_view start(current_.data(), std::min<size_t>(current_.size(), 2));
    if (error.empty() && (start == "\xFF\xFE" || start == "\xFE\xFF"))
      error =
          "not a trace log as written: it is UTF-16 text (saved so by an editor?); the "
          "libraries write ASCII";
    if (error.empty()) error = "not a trace log: its first line is not \"DllMain: ProcessAttach\"";
    return false;
  }
  Summary& s = summary_;
  if (s.nulTail > 0) {
    s.ending = Ending::NulTail;
  } else if (!lastEnded_) {
    s.ending = Ending::NoLineEnd;
  } else if (lastWasDetach_) {
    s.ending = Ending::Normal;
  } else {
    s.ending = sawDetach_ ? Ending::DetachNotLast : Ending::NoDetachLine;
  }
  s.drawsAfterLastPresent = drawsThisFrame_;
  return true;
}

void LogReader::problem(const std::string& reason) {
  Summary& s = summary_;
  Problem p{s.lines, current_.substr(0, kShownLine), reason};
  if (current_.size() > kShownLine || tooLong_) p.text += "...";
  if (s.problems++ == 0) s.firstProblem = p;
  s.lastProblem = std::move(p);
}

void LogReader::line(bool ended) {
  Summary& s = summary_;
  ++s.lines;
  if (s.lines == 1 && startsWith(current_, kByteOrderMark)) {
    current_.erase(0, kByteOrderMark.size());
    s.byteOrderMark = true;
  }
  if (!current_.empty() && current_.back() == '\r') current_.pop_back();
  // CR CR LF: a CR LF log that went through a conversion once more.
  if (!current_.empty() && current_.back() == '\r') {
    while (!current_.empty() && current_.back() == '\r') current_.pop_back();
    ++s.extraCarriageReturns;
  }
  lastEnded_ = ended;
  // A kept log's own lines: the marker and the whole session's counts.
  if (ended && s.lines > 1 && !tooLong_ && startsWith(current_, "Log: ") && KeptLine(s, current_)) {
    current_.clear();
    return;
  }
  const bool wasDetach = lastWasDetach_;
  lastWasDetach_ = false;
  // A timed log is told by its second line: the attach line has no time.
  LinePrefix prefix;
  const bool prefixed = s.lines > 1 && SplitPrefix(current_, prefix);
  if (s.lines == 2 && prefixed) s.timed = true;
  // In a plain log a line that looks timed is not one of the tracers'.
  const bool hasPrefix = prefixed && s.timed;
  const std::string_view body = std::string_view(current_).substr(hasPrefix ? prefix.length : 0);
  const LogLine parsed = tooLong_ ? LogLine() : ParseLine(body);
  if (s.lines == 1 && s.tornLines == 0) {
    // A log cut off inside its first line is still a log.
    const bool attach = parsed.form == LogLine::Form::DllMain && parsed.name == "ProcessAttach";
    const bool cutAttach = !ended && !current_.empty() && startsWith(kAttachLine, current_);
    if (!attach && !cutAttach) {
      rejected_ = true;
      return;
    }
  }
  if (!ended) {
    problem("cut off: no line end");
  } else if (wasDetach) {
    problem("after the detach line");
  }
  const bool inPlace = !hasPrefix || timedLine(prefix, parsed);
  if (s.timed && !hasPrefix && s.lines > 1 && ended && !tooLong_) {
    problem("no time in a timed log");
  }
  if (startsWith(body, kSessionPrefix) && !tooLong_) {
    sessionLine(body.substr(kSessionPrefix.size()));
    current_.clear();
    return;
  }

  ReadD3D9Line(parsed, s.lines, s.d3d9);
  switch (parsed.form) {
    case LogLine::Form::Unparsed:
      if (ended) problem("not a line the tracers write");
      break;
    case LogLine::Form::DllMain:
      if (parsed.name == "ProcessAttach" && s.lines > 1) problem("a second attach line");
      if (parsed.name == "ProcessDetach") {
        sawDetach_ = true;
        lastWasDetach_ = true;
      }
      if (parsed.name == "ThreadAttach") ++s.threadsStarted;
      if (parsed.name == "ThreadDetach") ++s.threadsEnded;
      break;
    case LogLine::Form::Entry:
      if (everything_) ++s.calls[std::string(parsed.name)];
      if (const std::string_view* entry = deviceEntry(parsed.name)) {
        ++s.deviceCreations[std::string(*entry)];
        if (endsWith(*entry, kAndSwapChain)) {
          ++s.swapChainCount;
          if (everything_) ++s.swapChainCreations[std::string(*entry)];
        }
      }
      break;
    case LogLine::Form::Method: {
      if (everything_) ++s.calls[std::string(parsed.name)];
      const std::string_view method = parsed.method;
      if (parsed.nullResult) {
        ++s.failedCreations;
        problem("no object created");
        break;
      }
      if (method == "Present1" && isTestPresent(parsed.args)) {
        ++s.testPresents;
      } else if (isOneOf(method, {"Present", "Present1", "PresentEx"}) && !parsed.failure.empty()) {
        // It showed no picture: no frame ends.
        ++s.timing.failedPresentCount;
        if (everything_) ++s.timing.failedPresents[std::string(parsed.failure)];
        if (isOneOf(parsed.failure.substr(0, 10), {"0x887A0005", "0x887A0007", "0x88760868"})) {
          ++s.devicesLost;
          if (everything_) s.lostFrames.push_back(s.frameCount);
        }
      } else if (isOneOf(method, {"Present", "Present1", "PresentEx"})) {
        ++s.presents[method == "Present"    ? "Present"
                     : method == "Present1" ? "Present1"
                                            : "PresentEx"];
        ++s.frameCount;
        if (hasPrefix) timedPresent(prefix.microseconds, !inPlace);
        if (everything_) s.drawsPerFrame.push_back(drawsThisFrame_);
        s.drawsPerFrameCounts.Add(drawsThisFrame_);
        drawsThisFrame_ = 0;
      } else if (method == "Counts") {
        const bool read = eachCount(parsed.args, [&](std::string_view kind, uint64_t number) {
          if (startsWith(kind, "Draw")) {
            s.draws += number;
            if (everything_) s.drawsByMethod[std::string(kind)] += number;
            drawsThisFrame_ = static_cast<uint32_t>(
                std::min<uint64_t>(uint64_t{drawsThisFrame_} + number, UINT32_MAX));
          } else if (startsWith(kind, "Dispatch")) {
            s.dispatches += number;
          }
        });
        if (!read) problem("counts that cannot be read");
      } else if (startsWith(method, "Draw")) {
        ++s.draws;
        if (everything_) ++s.drawsByMethod[std::string(method)];
        if (drawsThisFrame_ != UINT32_MAX) ++drawsThisFrame_;
      } else if (isOneOf(method, {"Dispatch", "DispatchIndirect"})) {
        ++s.dispatches;
      } else if (isOneOf(method, {"Reset", "ResetEx"})) {
        ++s.resets;
        if (everything_) s.resetFrames.push_back(s.frameCount);
      } else if (isOneOf(method, {"TestCooperativeLevel", "CheckDeviceState"})) {
        // A line per change: a failure is the device lost (or not reset).
        if (!parsed.failure.empty() && everything_) s.lostFrames.push_back(s.frameCount);
      } else if (startsWith(method, "CreateDevice") && startsWith(parsed.iface, "IDirect3D9")) {
        // Direct3D 9 makes its devices through IDirect3D9(Ex), not an entry.
        ++s.deviceCreations[std::string(parsed.name)];
      } else if (startsWith(method, "CreateSwapChain") || method == "CreateAdditionalSwapChain") {
        ++s.swapChainCount;
        if (everything_) ++s.swapChainCreations[std::string(parsed.name)];
      } else if (startsWith(method, "CreateDeferredContext")) {
        ++s.deferredContexts;
      } else if (method == "ExecuteCommandList") {
        ++s.commandListsExecuted;
      } else if (startsWith(method, "Create")) {
        const std::string_view kind = withoutVersion(method.substr(6));
        if (std::find(std::begin(kResourceKinds), std::end(kResourceKinds), kind) !=
            std::end(kResourceKinds)) {
          ++s.resourceCount;
          if (everything_) ++s.resources[resourceOf(kind, parsed.args)];
        }
      }
      break;
    }
  }
  current_.clear();
  tooLong_ = false;
}

bool LogReader::timedLine(const LinePrefix& prefix, const LogLine& parsed) {
  Summary& s = summary_;
  ++s.timing.timedLines;
  s.timing.lastMicroseconds = std::max(s.timing.lastMicroseconds, prefix.microseconds);
  // A bounded reader follows the first threads only: a log of garbage
  // could name a new one on every line.
  const bool known =
      everything_ || lastTimeOf_.size() < kMostThreads || lastTimeOf_.count(prefix.thread) != 0;
  if (!known) return true;
  ThreadLines& thread = s.timing.threads[prefix.thread];
  ++thread.lines;
  if (parsed.form == LogLine::Form::Method && startsWith(parsed.method, "Draw")) ++thread.draws;
  if (parsed.form == LogLine::Form::Method && parsed.method == "Counts") {
    eachCount(parsed.args, [&](std::string_view kind, uint64_t number) {
      if (startsWith(kind, "Draw")) thread.draws += number;
    });
  }
  // One thread's clock never goes back: a line that does is out of place.
  auto [last, fresh] = lastTimeOf_.emplace(prefix.thread, prefix.microseconds);
  if (fresh) return true;
  const bool inPlace = prefix.microseconds >= last->second;
  if (!inPlace) problem("earlier than its thread's line before");
  last->second = std::max(last->second, prefix.microseconds);
  return inPlace;
}

void LogReader::timedPresent(uint64_t microseconds, bool outOfPlace) {
  Timing& t = summary_.timing;
  ++t.timedPresents;
  const bool gap = t.gapPending;
  t.gapPending = false;
  if (presentBefore_ && !gap) {
    // A frame timed from or to a present out of place, or one that would
    // end before it began, gets no time: it would be a made-up one.
    if (outOfPlace || presentBeforeOutOfPlace_ || microseconds < presentBeforeTime_) {
      ++t.frameTimesLeftOut;
    } else {
      const uint64_t time = microseconds - presentBeforeTime_;
      if (everything_) t.frameTimeList.push_back({summary_.frameCount, summary_.lines, time});
      t.frameTimeCounts.Add(time);
      t.frameTimeSum += time;
    }
  }
  presentBefore_ = true;
  presentBeforeTime_ = microseconds;
  presentBeforeOutOfPlace_ = outOfPlace;
}

void LogReader::sessionLine(std::string_view text) {
  const size_t space = text.find(' ');
  const std::string key(text.substr(0, space));
  const std::string value(space == std::string_view::npos ? "" : text.substr(space + 1));
  for (auto& [k, v] : summary_.header) {
    if (k == key) {
      v = value;
      return;
    }
  }
  if (everything_ || summary_.header.size() < kMostHeaderKeys) {
    summary_.header.emplace_back(key, value);
  }
}

bool SummarizeText(std::string_view text, Summary& out, std::string& error) {
  LogReader reader;
  reader.Feed(text.data(), text.size());
  const bool ok = reader.Finish(error);
  out = reader.summary();
  return ok;
}

}  // namespace zorva::logview
