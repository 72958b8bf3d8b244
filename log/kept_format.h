// The layout of a kept log's file ("Cloud/Log/Keep") while it is being
// written, and after a kill: what the writer (log/kept_log.h) puts where and
// what a reader (zorva-log) finds there. Portable: the reader runs anywhere.
//
//   [0, kHeadBytes)                  the head: the log's first lines as text,
//                                    then NULs to its end
//   [kHeadBytes, kRingOffset)        the control region (KeptControl): the
//                                    ring's position, laps and lines, the
//                                    whole session's counters
//   [kRingOffset, + ring bytes)      the ring (Keep MiB + kSlack): the newest
//                                    lines, each at its stream position
//                                    modulo the ring's size
//
// Every number is little-endian, at the offsets below, in a region that
// the writer maps into memory: what it stored is in the file whenever the
// process ends. After a normal end the file is no longer in this form: it
// is a plain log (head, the marker line, the kept lines in order).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace zorva::kept {

/// The head: the attach line, the session's header, and the lines after
/// them for as long as they fit (a game's device, swap chain and first
/// resources).
inline constexpr uint64_t kHeadBytes = 256u << 10;
/// The control region: a whole 64 KiB, so that the ring starts on the
/// system's mapping granularity.
inline constexpr uint64_t kControlBytes = 64u << 10;
inline constexpr uint64_t kRingOffset = kHeadBytes + kControlBytes;
/// The ring is mapped a chunk at a time (see kept_log.h).
inline constexpr uint64_t kChunk = 256u << 10;
/// The ring holds Keep MiB and two chunks more: the chunk made ready ahead
/// (zeroed) and the one it leaves only partly kept, so that the newest
/// Keep MiB are always kept whole.
inline constexpr uint64_t kSlack = 2 * kChunk;
/// The largest a kept log's file grows: Keep MiB and a fixed 832 KiB (the
/// head, the control region and the slack).
inline constexpr uint64_t FileBound(uint64_t keepMiB) {
  return kRingOffset + kSlack + (keepMiB << 20);
}
/// The longest line the ring keeps; a longer one is left out (counted).
inline constexpr uint64_t kMaxLine = 64u << 10;
/// The largest Keep, in MiB: a ring of 64 GiB (its table of chunks, 6 MiB
/// of address space, is the bound).
inline constexpr int64_t kMaxKeepMiB = int64_t{1} << 16;

/// The reservation word: the ring's stream bytes in its low 46 bits, the
/// lines reserved in it, modulo 2^18, above them; one atomic add of
/// `length + kLineUnit` reserves a line. A log stops before its byte count
/// reaches kMaxStreamBytes (64 TiB: a month at 26 MB a second).
inline constexpr unsigned kByteBits = 46;
inline constexpr uint64_t kByteMask = (uint64_t{1} << kByteBits) - 1;
inline constexpr uint64_t kLineUnit = uint64_t{1} << kByteBits;
inline constexpr uint64_t kLineModulus = uint64_t{1} << (64 - kByteBits);
inline constexpr uint64_t kMaxStreamBytes = kByteMask - (kChunk << 2);

/// Frame times' histogram: bucket b counts frames of FrameBucketLow(b) up to
/// FrameBucketLow(b + 1) microseconds. 16 buckets of 64 us below 1024 us,
/// then 8 per octave (a step of 1/8 of the octave's start: 12.5 % at most)
/// up to 2^26 us (67 s); the last one counts everything longer.
inline constexpr unsigned kFrameBuckets = 16 + 16 * 8 + 1;

inline unsigned FrameBucket(uint64_t microseconds) {
  if (microseconds < 1024) return static_cast<unsigned>(microseconds / 64);
  unsigned octave = 63 - static_cast<unsigned>(__builtin_clzll(microseconds));  // >= 10
  if (octave >= 26) return kFrameBuckets - 1;
  const unsigned step = static_cast<unsigned>((microseconds >> (octave - 3)) & 7);
  return 16 + (octave - 10) * 8 + step;
}

inline uint64_t FrameBucketLow(unsigned bucket) {
  if (bucket < 16) return uint64_t{bucket} * 64;
  if (bucket >= kFrameBuckets - 1) return uint64_t{1} << 26;
  const unsigned octave = 10 + (bucket - 16) / 8;
  const unsigned step = (bucket - 16) % 8;
  return (uint64_t{8} + step) << (octave - 3);
}

/// Field offsets in the control region. Each counter that many threads
/// write has a cache line of its own.
namespace at {
inline constexpr size_t kMagic = 0;             // kMagic, 16 bytes
inline constexpr size_t kRingBytes = 16;        // u64: the ring's size
inline constexpr size_t kKeepMiB = 24;          // u64: Keep as the writer took it
inline constexpr size_t kTimes = 32;            // u64: 1 when the lines carry times
inline constexpr size_t kReserve = 64;          // u64: the reservation word
inline constexpr size_t kLineWraps = 128;       // u64: times the lines field wrapped
inline constexpr size_t kHeadNext = 192;        // u64: the head's reservation
inline constexpr size_t kLeftOut = 256;         // u64: lines too long for the ring
inline constexpr size_t kFrames = 320;          // u64 each, one cache line: frames,
inline constexpr size_t kFailedPresents = 328;  // presents that failed,
inline constexpr size_t kDevices = 336;         // devices made
inline constexpr size_t kDraws = 384;           // u64, a line of its own
inline constexpr size_t kDispatches = 448;      // u64, a line of its own
inline constexpr size_t kFrameTimes = 512;      // u64 [kFrameBuckets]
inline constexpr size_t kEnd = kFrameTimes + 8 * kFrameBuckets;
}  // namespace at

/// Starts with a NUL, so that no plain log (text) holds it.
inline constexpr char kMagic[16] = {'\0', 'Z', 'o', 'r', 'v', 'a', 'K', 'e',
                                    'p',  't', 'L', 'o', 'g', ' ', '1', '\n'};

/// The line that takes the left-out lines' place in a log rewritten at its
/// normal end (and in `zorva-log --lines`):
///
///   "Log: kept the newest KEEP MiB: LINES lines (BYTES bytes) left out here"
///
/// LINES and BYTES those of the ring's stream before its oldest kept line
/// (the oldest line's part that the wrap left is among them).
inline constexpr char kMarkerStart[] = "Log: kept the newest ";

/// The lines after the marker: the whole session's counters (the control
/// region's), and with times the frame times' histogram, each bucket that
/// counted a frame as " LOW:COUNT" (LOW its first microsecond):
///
///   "Log: the whole session: F frames, P failed presents, D draws, X dispatches, V devices"
///   "Log: frame times (us from:frames): 16384:1200 17408:33"
inline constexpr char kSessionStart[] = "Log: the whole session: ";
inline constexpr char kFrameTimesStart[] = "Log: frame times (us from:frames):";

}  // namespace zorva::kept

namespace zorva::kept {

/// Splits the bytes of a log's region, fed in order in pieces of any size,
/// into its whole lines (each with its line end) and its torn ones, as a
/// reader of a killed log must: a NUL ends a line that had begun (torn: a
/// reservation no copy filled), and the next byte that is no NUL begins a
/// new one; a line still open at the end is torn too. With `wrapped` (the
/// oldest bytes of a ring that went round) the NULs at the start and the
/// piece up to the first line end after them are the rest of a line whose
/// start was overwritten: one torn line, even when it happens to begin
/// where a line did (nothing in the ring says so). Portable, allocation
/// free: the line handed on is the caller's buffer.
class LineSplitter {
 public:
  /// `buffer` of `capacity` bytes holds the line being gathered; a longer
  /// line is torn.
  LineSplitter(char* buffer, size_t capacity, bool wrapped)
      : line_(buffer), capacity_(capacity), skipping_(wrapped) {
    if (wrapped) ++torn_;
  }

  /// Calls `whole(const char* text, size_t length)` for each whole line.
  template <class Whole>
  void Feed(const char* data, size_t size, Whole&& whole) {
    for (size_t i = 0; i < size; ++i) {
      const char c = data[i];
      if (skipping_) {
        bytesSkipped_++;
        if (c == '\n') skipping_ = false;
        continue;
      }
      if (c == '\0') {
        if (length_ > 0 || overlong_) Torn();
        continue;
      }
      if (length_ < capacity_) {
        line_[length_] = c;
      } else {
        overlong_ = true;
      }
      ++length_;
      if (c == '\n') {
        if (overlong_) {
          Torn();
        } else {
          ++lines_;
          bytes_ += length_;
          whole(static_cast<const char*>(line_), length_);
        }
        length_ = 0;
        overlong_ = false;
      }
    }
  }
  /// The end of the region: a line still open is torn.
  void Finish() {
    if (length_ > 0 || overlong_) Torn();
  }

  uint64_t lines() const { return lines_; }
  uint64_t bytes() const { return bytes_; }
  uint64_t torn() const { return torn_; }
  /// Bytes of the wrapped start's torn line and its NULs.
  uint64_t skipped() const { return bytesSkipped_; }

 private:
  void Torn() {
    ++torn_;
    length_ = 0;
    overlong_ = false;
  }

  char* line_;
  size_t capacity_;
  size_t length_ = 0;
  bool overlong_ = false;
  bool skipping_;
  uint64_t lines_ = 0, bytes_ = 0, torn_ = 0, bytesSkipped_ = 0;
};

}  // namespace zorva::kept

namespace zorva::kept {

/// The marker line with its line end into `out`; its length (0: no room).
inline size_t MarkerLine(char* out, size_t size, uint64_t keepMiB, uint64_t lines, uint64_t bytes) {
  const int n =
      std::snprintf(out, size, "%s%llu MiB: %llu lines (%llu bytes) left out here\r\n",
                    kMarkerStart, static_cast<unsigned long long>(keepMiB),
                    static_cast<unsigned long long>(lines), static_cast<unsigned long long>(bytes));
  return n > 0 && static_cast<size_t>(n) < size ? static_cast<size_t>(n) : 0;
}

/// A number of the control region (little-endian, as x86 stores it).
inline uint64_t ControlValue(const char* control, size_t at) {
  uint64_t value;
  std::memcpy(&value, control + at, sizeof value);
  return value;
}

/// The whole session's lines of a control region (kSessionStart, and with
/// times kFrameTimesStart) with their line ends into `out`; their length,
/// 0 when they do not fit in `size`.
inline size_t SessionLines(const char* control, char* out, size_t size) {
  const auto value = [control](size_t at) {
    return static_cast<unsigned long long>(ControlValue(control, at));
  };
  int n = std::snprintf(out, size,
                        "%s%llu frames, %llu failed presents, %llu draws, %llu dispatches, "
                        "%llu devices\r\n",
                        kSessionStart, value(at::kFrames), value(at::kFailedPresents),
                        value(at::kDraws), value(at::kDispatches), value(at::kDevices));
  if (n <= 0 || static_cast<size_t>(n) >= size) return 0;
  size_t length = static_cast<size_t>(n);
  if (value(at::kTimes) == 0) return length;
  n = std::snprintf(out + length, size - length, "%s", kFrameTimesStart);
  if (n <= 0 || static_cast<size_t>(n) >= size - length) return 0;
  length += static_cast<size_t>(n);
  for (unsigned b = 0; b < kFrameBuckets; ++b) {
    const unsigned long long count = value(at::kFrameTimes + 8 * b);
    if (count == 0) continue;
    n = std::snprintf(out + length, size - length, " %llu:%llu",
                      static_cast<unsigned long long>(FrameBucketLow(b)), count);
    if (n <= 0 || static_cast<size_t>(n) + 2 >= size - length) return 0;
    length += static_cast<size_t>(n);
  }
  out[length++] = '\r';
  out[length++] = '\n';
  return length;
}

}  // namespace zorva::kept
