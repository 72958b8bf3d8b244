#include "kept_log.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "log/kept_format.h"
#include "log_summary.h"

#ifdef _WIN32
#include <io.h>
#endif

namespace zorva::logview {
namespace {

using namespace zorva::kept;

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool seekTo(std::FILE* file, uint64_t offset) {
#ifdef _WIN32
  return _fseeki64(file, static_cast<long long>(offset), SEEK_SET) == 0;
#else
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

// `size` bytes at `offset`; what lies past the file's end reads as NULs
// (a ring killed before its first lap was written out).
bool readAt(std::FILE* file, uint64_t offset, char* out, size_t size) {
  if (!seekTo(file, offset)) return false;
  const size_t got = std::fread(out, 1, size, file);
  if (std::ferror(file)) return false;
  std::memset(out + got, 0, size - got);
  return true;
}

std::string number(uint64_t value) { return std::to_string(value); }

// A size for an operator: bytes below 10 kB, else with one decimal.
std::string size(uint64_t bytes) {
  char text[32];
  if (bytes < 10000) return number(bytes) + " bytes";
  const char* units[] = {"kB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes) / 1000;
  int unit = 0;
  while (value >= 1000 && unit < 3) {
    value /= 1000;
    ++unit;
  }
  std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
  return text;
}

std::string milliseconds(uint64_t microseconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%llu.%03llu",
                static_cast<unsigned long long>(microseconds / 1000),
                static_cast<unsigned long long>(microseconds % 1000));
  return text;
}

}  // namespace

bool KeptLine(Summary& s, std::string_view text) {
  KeptPart& k = s.kept;
  const std::string line(text);
  unsigned long long a = 0, b = 0, c = 0, d = 0, e = 0;
  if (startsWith(text, kMarkerStart)) {
    if (std::sscanf(line.c_str() + std::strlen(kMarkerStart),
                    "%llu MiB: %llu lines (%llu bytes) left out here", &a, &b, &c) != 3)
      return false;
    k.marker = true;
    k.keepMiB = a;
    k.leftOutLines = b;
    k.leftOutBytes = c;
    k.markerLine = s.lines;
    k.headFrames = s.frames();
    k.headPresents = s.timing.timedPresents;
    // No frame spans the lines left out.
    s.timing.gapPending = true;
    return true;
  }
  if (startsWith(text, kSessionStart)) {
    if (std::sscanf(line.c_str() + std::strlen(kSessionStart),
                    "%llu frames, %llu failed presents, %llu draws, %llu dispatches, %llu devices",
                    &a, &b, &c, &d, &e) != 5)
      return false;
    k.session = true;
    k.frames = a;
    k.failedPresents = b;
    k.draws = c;
    k.dispatches = d;
    k.devices = e;
    return true;
  }
  if (startsWith(text, kFrameTimesStart)) {
    const char* at = line.c_str() + std::strlen(kFrameTimesStart);
    int used = 0;
    k.frameTimes.clear();
    while (std::sscanf(at, " %llu:%llu%n", &a, &b, &used) == 2) {
      k.frameTimes.emplace_back(a, b);
      at += used;
    }
    return true;
  }
  return false;
}

void RenderKept(const Summary& s,
                const std::function<void(const std::string&, const std::string&)>& line) {
  const KeptPart& k = s.kept;
  if (!k.marker && !k.keptForm) return;
  const uint64_t keepMiB = k.keepMiB;
  std::string text = "the newest " + number(keepMiB) + " MiB";
  if (k.keptForm) text += ", read in its kept form (the game is running, or did not end normally)";
  const uint64_t later = s.frames() - std::min<uint64_t>(k.headFrames, s.frames());
  if (k.marker) {
    text += ": lines of frames ";
    text += k.headFrames ? "1-" + number(k.headFrames) + " and " : std::string();
    if (k.session && k.frames >= later) {
      text += number(k.frames - later + 1) + "-" + number(k.frames);
    } else {
      text += "the newest " + number(later);
    }
    text += "; " + number(k.leftOutLines) + " lines (" + size(k.leftOutBytes) + ") overwritten";
  } else {
    text += ": every line, none overwritten";
  }
  line("Kept:", text);
  if (!k.session) return;
  line("Whole session:", number(k.frames) + " frames, " + number(k.failedPresents) +
                             " failed presents, " + number(k.draws) + " draws, " +
                             number(k.dispatches) + " dispatches, " + number(k.devices) +
                             " devices (the library's counts; every other figure here is of "
                             "the kept lines alone)");
  uint64_t timed = 0;
  for (const auto& bucket : k.frameTimes) timed += bucket.second;
  if (timed == 0) return;
  // A bucket's figure is its first microsecond: within 12.5 % below.
  const auto percentile = [&](unsigned p) {
    uint64_t rank = (p * timed + 99) / 100, seen = 0;
    if (rank == 0) rank = 1;
    for (const auto& bucket : k.frameTimes) {
      seen += bucket.second;
      if (seen >= rank) return bucket.first;
    }
    return k.frameTimes.back().first;
  };
  const uint64_t median = percentile(50);
  uint64_t hitches = 0;
  for (const auto& bucket : k.frameTimes) {
    if (bucket.first > 2 * median) hitches += bucket.second;
  }
  line("Session frames:",
       number(timed) + " timed; median " + milliseconds(median) + " ms, 99th percentile " +
           milliseconds(percentile(99)) + " ms, max " + milliseconds(k.frameTimes.back().first) +
           " ms (" + "buckets' lower bounds); " + number(hitches) + " over twice the median");
}

bool IsKeptForm(std::FILE* file) {
  char magic[sizeof kMagic];
  const bool kept = seekTo(file, kHeadBytes) &&
                    std::fread(magic, 1, sizeof magic, file) == sizeof magic &&
                    std::memcmp(magic, kMagic, sizeof kMagic) == 0;
  seekTo(file, 0);
  return kept;
}

bool ReadKeptForm(std::FILE* file, const std::function<void(const char*, size_t)>& out,
                  KeptPart& kept, uint64_t& tornLines, std::string& error) {
  std::vector<char> control(at::kEnd);
  if (!readAt(file, kHeadBytes, control.data(), control.size())) {
    error = "cannot be read";
    return false;
  }
  const char* c = control.data();
  const uint64_t ring = ControlValue(c, at::kRingBytes);
  if (ring <= kSlack || ring % kChunk != 0 || ring > FileBound(kMaxKeepMiB)) {
    error = "a kept log whose control region names no ring";
    return false;
  }
  const uint64_t word = ControlValue(c, at::kReserve);
  const uint64_t stream = word & kByteMask;
  const uint64_t lines = ControlValue(c, at::kLineWraps) * kLineModulus + (word >> kByteBits);
  const uint64_t headNext = ControlValue(c, at::kHeadNext);
  const uint64_t headBytes = std::min(headNext, kHeadBytes);
  const bool round = stream > ring;
  const uint64_t position = stream % ring;
  struct Region {
    uint64_t offset, size;
  } regions[2] = {{kRingOffset, std::min(stream, ring)}, {0, 0}};
  if (round) {
    regions[0] = {kRingOffset + position, ring - position};
    regions[1] = {kRingOffset, position};
  }
  kept.keptForm = true;
  kept.ringBytes = ring;
  kept.streamBytes = stream;
  kept.keepMiB = ControlValue(c, at::kKeepMiB);

  constexpr size_t kBuffer = 64u << 10;
  std::vector<char> input(kBuffer), buffer(kHeadBytes);
  uint64_t keptLines = 0, keptBytes = 0;
  for (int pass = 0; pass < 2; ++pass) {
    bool failed = false;
    const auto emit = [&](const char* text, size_t n) {
      if (pass == 1) out(text, n);
    };
    const auto feed = [&](LineSplitter& split, uint64_t offset, uint64_t size) {
      for (uint64_t done = 0; done < size && !failed; done += kBuffer) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(size - done, kBuffer));
        if (!readAt(file, offset + done, input.data(), n)) {
          failed = true;
          return;
        }
        split.Feed(input.data(), n, emit);
      }
    };
    LineSplitter head(buffer.data(), buffer.size(), false);
    feed(head, 0, headBytes);
    head.Finish();
    if (pass == 1 && round) {
      char marker[256];
      emit(marker, MarkerLine(marker, sizeof marker, ControlValue(c, at::kKeepMiB),
                              lines > keptLines ? lines - keptLines : 0,
                              stream > keptBytes ? stream - keptBytes : 0));
      std::vector<char> session(4096);
      emit(session.data(), SessionLines(c, session.data(), session.size()));
    }
    LineSplitter ringLines(buffer.data(), kMaxLine, round);
    for (const Region& region : regions) feed(ringLines, region.offset, region.size);
    ringLines.Finish();
    if (failed) {
      error = "cannot be read";
      return false;
    }
    keptLines = ringLines.lines();
    keptBytes = ringLines.bytes();
    // The line the wrap cut is torn as well (and among those left out).
    if (pass == 1) tornLines = head.torn() + ringLines.torn();
  }
  return true;
}

bool WriteLines(std::FILE* file, std::FILE* out, std::string& error) {
#ifdef _WIN32
  _setmode(_fileno(out), 0x8000 /* _O_BINARY */);
#endif
  const auto write = [out](const char* text, size_t n) { std::fwrite(text, 1, n, out); };
  if (IsKeptForm(file)) {
    KeptPart kept;
    uint64_t torn = 0;
    if (!ReadKeptForm(file, write, kept, torn, error)) return false;
  } else {
    std::vector<char> input(64u << 10), line(LogReader::kMaxLine * 16);
    LineSplitter split(line.data(), line.size(), false);
    size_t got;
    while ((got = std::fread(input.data(), 1, input.size(), file)) > 0) {
      split.Feed(input.data(), got, write);
    }
    if (std::ferror(file)) {
      error = "cannot be read";
      return false;
    }
  }
  if (std::fflush(out) != 0) {
    error = "cannot be written";
    return false;
  }
  return true;
}

}  // namespace zorva::logview
