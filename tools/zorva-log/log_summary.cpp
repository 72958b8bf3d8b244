#include "log_summary.h"

#include <algorithm>
#include <cstring>
#include <tuple>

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

std::vector<uint32_t> Timing::frameTimes() const {
  std::vector<uint32_t> times;
  for (size_t i = 1; i < presentTimes.size(); ++i) {
    if (i == gapBefore) continue;
    const uint64_t time =
        presentTimes[i] > presentTimes[i - 1] ? presentTimes[i] - presentTimes[i - 1] : 0;
    times.push_back(static_cast<uint32_t>(std::min<uint64_t>(time, UINT32_MAX)));
  }
  return times;
}

std::vector<Hitch> Timing::hitches() const {
  const std::vector<uint32_t> times = frameTimes();
  std::vector<Hitch> out;
  if (times.empty()) return out;
  std::vector<uint32_t> sorted = times;
  std::sort(sorted.begin(), sorted.end());
  const uint64_t median = Percentile(sorted, 50);
  for (size_t i = 0, k = 0; i + 1 < presentTimes.size(); ++i) {
    // Frame i + 2 is the one the present of line presentLines[i + 1] ends:
    // the first frame has no present before it to be timed from.
    if (i + 1 == gapBefore) continue;
    const uint32_t time = times[k++];
    if (time > 2 * median) out.push_back({i + 2, presentLines[i + 1], time});
  }
  return out;
}

uint64_t Timing::failedPresentTotal() const { return total(failedPresents); }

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
  // A timed log's failed call: "(ARGS) = 0x...".
  const size_t failed = text.find(kFailureMark);
  if (failed != std::string_view::npos) {
    line.failure = text.substr(failed + kFailureMark.size() - 2);
    call = text.substr(0, failed + 1);
  }
  const size_t mark = call.rfind(kResultMark);
  if (mark != std::string_view::npos && isPointer(call.substr(mark + kResultMark.size()))) {
    const std::string_view pointer = call.substr(mark + kResultMark.size());
    line.hasResult = true;
    line.nullResult = pointer.find_first_not_of('0') == std::string_view::npos;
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

uint32_t Percentile(const std::vector<uint32_t>& sorted, unsigned p) {
  const uint64_t n = sorted.size();
  uint64_t rank = (p * n + 99) / 100;
  if (rank == 0) rank = 1;
  return sorted[rank - 1];
}

bool ResourceKey::operator<(const ResourceKey& other) const {
  return std::tie(kind, format, size) < std::tie(other.kind, other.format, other.size);
}

bool ResourceKey::operator==(const ResourceKey& other) const {
  return std::tie(kind, format, size) == std::tie(other.kind, other.format, other.size);
}

uint64_t Summary::deviceTotal() const { return total(deviceCreations); }
uint64_t Summary::swapChainTotal() const { return total(swapChainCreations); }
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
  if (hasPrefix) timedLine(prefix, parsed);
  if (s.timed && !hasPrefix && s.lines > 1 && ended && !tooLong_) {
    problem("no time in a timed log");
  }
  if (startsWith(body, kSessionPrefix) && !tooLong_) {
    sessionLine(body.substr(kSessionPrefix.size()));
    current_.clear();
    return;
  }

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
      ++s.calls[std::string(parsed.name)];
      // D3D11CoreCreateDevice is how Direct3D 10 and Direct2D make theirs on
      // runtimes that route them through d3d11.dll (DXVK).
      if (isOneOf(parsed.name, {"D3D11CreateDevice", "D3D11CreateDeviceAndSwapChain",
                                "D3D11CoreCreateDevice", "D3D11On12CreateDevice"})) {
        ++s.deviceCreations[std::string(parsed.name)];
      }
      if (parsed.name == "D3D11CreateDeviceAndSwapChain") {
        ++s.swapChainCreations[std::string(parsed.name)];
      }
      break;
    case LogLine::Form::Method: {
      ++s.calls[std::string(parsed.name)];
      const std::string_view method = parsed.method;
      if (parsed.nullResult) {
        ++s.failedCreations;
        problem("no object created");
        break;
      }
      if (method == "Present1" && isTestPresent(parsed.args)) {
        ++s.testPresents;
      } else if (isOneOf(method, {"Present", "Present1"}) && !parsed.failure.empty()) {
        // It showed no picture: no frame ends.
        ++s.timing.failedPresents[std::string(parsed.failure)];
      } else if (isOneOf(method, {"Present", "Present1"})) {
        ++s.presents[std::string(method)];
        if (hasPrefix) {
          s.timing.presentTimes.push_back(prefix.microseconds);
          s.timing.presentLines.push_back(s.lines);
        }
        s.drawsPerFrame.push_back(drawsThisFrame_);
        drawsThisFrame_ = 0;
      } else if (startsWith(method, "Draw")) {
        ++s.draws;
        ++s.drawsByMethod[std::string(method)];
        if (drawsThisFrame_ != UINT32_MAX) ++drawsThisFrame_;
      } else if (isOneOf(method, {"Dispatch", "DispatchIndirect"})) {
        ++s.dispatches;
      } else if (startsWith(method, "CreateSwapChain")) {
        ++s.swapChainCreations[std::string(parsed.name)];
      } else if (startsWith(method, "CreateDeferredContext")) {
        ++s.deferredContexts;
      } else if (method == "ExecuteCommandList") {
        ++s.commandListsExecuted;
      } else if (startsWith(method, "Create")) {
        const std::string_view kind = withoutVersion(method.substr(6));
        if (std::find(std::begin(kResourceKinds), std::end(kResourceKinds), kind) !=
            std::end(kResourceKinds)) {
          ++s.resources[resourceOf(kind, parsed.args)];
        }
      }
      break;
    }
  }
  current_.clear();
  tooLong_ = false;
}

void LogReader::timedLine(const LinePrefix& prefix, const LogLine& parsed) {
  Summary& s = summary_;
  ++s.timing.timedLines;
  s.timing.lastMicroseconds = std::max(s.timing.lastMicroseconds, prefix.microseconds);
  ThreadLines& thread = s.timing.threads[prefix.thread];
  ++thread.lines;
  if (parsed.form == LogLine::Form::Method && startsWith(parsed.method, "Draw")) ++thread.draws;
  // One thread's clock never goes back: a line that does is out of place.
  auto [last, fresh] = lastTimeOf_.emplace(prefix.thread, prefix.microseconds);
  if (!fresh) {
    if (prefix.microseconds < last->second) problem("earlier than its thread's line before");
    last->second = std::max(last->second, prefix.microseconds);
  }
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
  summary_.header.emplace_back(key, value);
}

bool SummarizeText(std::string_view text, Summary& out, std::string& error) {
  LogReader reader;
  reader.Feed(text.data(), text.size());
  const bool ok = reader.Finish(error);
  out = reader.summary();
  return ok;
}

}  // namespace zorva::logview
