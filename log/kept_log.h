// The kept writer of the trace log ("Cloud/Log/Keep": a bound in MiB): a
// log that can stay on. The file never grows past the bound plus a fixed
// part (kept_format.h: 832 KiB), and holds
//
//   the head: the attach line, the session's header and every line after
//     them while they fit in its 256 KiB (the game's device and swap-chain
//     creation, its first resources);
//   the ring: the newest lines, in Keep MiB (and 512 KiB of slack, below)
//     that the lines go round, overwriting the oldest;
//   the control region between them: the ring's reservation word (its
//     stream bytes, so its position and laps, and its lines modulo 2^18),
//     how often the lines wrapped, and the whole session's counters
//     (SessionCounters).
//
// A line costs what a mapped line costs: the head's or the ring's one
// atomic reservation (an add on a word in the mapped control region), a
// memory copy, and an add on its chunk's count of bytes copied. Everything
// is in views of the file, so a process killed at any moment leaves a file
// that zorva-log reads in order (below).
//
// After a kill. The ring's stream bytes S (the reservation word) say where
// it ends: at S mod R, R the ring's size. Not yet round (S <= R), the lines
// are [0, S); round, they are the R bytes from S mod R on, going round. A
// reader skips the NULs at the start (the chunk made ready ahead, below)
// and the rest of the line that the wrap cut up to its first line end:
// that is one torn line, never shown. After that every line is whole but
// those that a thread was copying when the process ended: a start, then
// NULs (or only NULs), torn, at most one per thread (kept_format.h's
// LineSplitter). Lines written = lines wraps x 2^18 + the word's lines;
// the lines overwritten are those less the lines read (the count of lines
// wraps is short by 2^18 only when the kill fell between a reservation
// that wrapped the count and its add, a few instructions).
//
// After a normal end (Close) the file is rewritten as a plain log: the
// head's lines, then, when the ring went round, the marker line
// (kept_format.h) saying how many lines and bytes were left out and the
// whole session's counters (kept_format.h), then the ring's kept lines in
// order. A log whose ring never went round has no
// marker: it is the very log the other writers write. The rewrite needs
// room on the disk for the ring's newest part once more (copied past the
// file's end while the rest moves up); without it the file stays in the
// form above, which zorva-log reads as well.
//
// Address space. The ring is mapped a chunk (256 KiB) at a time, as the
// mapped writer maps its chunks: a chunk is mapped when the first line
// needs it (or ahead, by the line that crosses into the chunk before it)
// and unmapped once all its bytes are copied. So a game, 32-bit or not,
// gives up the head's view (320 KiB) and two or three chunks however
// large Keep is. A chunk taken for a new lap is zeroed first (so a kill
// leaves NULs, not last lap's lines, where a copy had not yet gone), and
// its last lap's copies must all be in: a thread stalled for a whole lap in
// the middle of a line is waited for, up to a second, and then the log
// stops rather than losing or mixing lines. Of a ring of R bytes, between
// R - 512 KiB and R bytes are the newest lines: the ring is Keep MiB and
// those 512 KiB, so that the newest Keep MiB are always whole.
//
// Disk. The file is written with zeros up to each chunk before the chunk
// is mapped (the mapped writer's reason: a full disk is an error code, not
// a page fault); once round, it never grows again. A Keep larger than half
// the disk's free room at the open is cut to that (at least 1 MiB), said on
// the debugger output; a disk that fills up all the same stops the log
// there.
//
// Nothing here throws, takes a lock on a line's way in, or blocks a writer
// but the one that maps a chunk (and those that need that chunk then).
#pragma once

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "log/kept_format.h"

namespace zorva {

class KeptLog {
 public:
  /// Takes `file` (empty, opened for reading and writing) with a ring of
  /// `keepMiB` MiB (1 to kept::kMaxKeepMiB), cut to half of `freeBytes`
  /// (the disk's free room; UINT64_MAX: unknown). False, with the file
  /// left to the caller, when its head or its table of chunks cannot be
  /// had.
  bool Open(HANDLE file, uint64_t keepMiB, uint64_t freeBytes, bool times) noexcept;
  bool open() const noexcept { return file_ != nullptr; }
  uint64_t keepMiB() const noexcept { return keep_; }

  /// Copies one whole line into the head or the ring, or nothing (a line
  /// longer than kept::kMaxLine for the ring, counted in the control
  /// region; a log that stopped).
  void Write(const char* text, size_t length) noexcept;

  /// Unmaps every view and rewrites the file as a plain log (above), then
  /// closes it. Called with no line being written any more.
  void Close() noexcept;

  /// Records whether the lines carry times (the histogram of frame times
  /// is filled only then).
  void SetTimes(bool on) noexcept {
    if (control_) Word(kept::at::kTimes).store(on ? 1 : 0);
  }

  /// The control region while open (SessionCounters write into it); null
  /// otherwise.
  char* control() const noexcept { return control_; }

 private:
  struct Slot {
    std::atomic<char*> view;
    std::atomic<uint32_t> copied;  // bytes of its lap's lines copied into it
    std::atomic<uint64_t> owner;   // the stream chunk it holds, plus one; 0 none
  };

  std::atomic<uint64_t>& Word(size_t at) const noexcept {
    return *reinterpret_cast<std::atomic<uint64_t>*>(control_ + at);
  }
  char* View(uint64_t chunk) noexcept;
  bool OpenChunk(uint64_t chunk, bool wait) noexcept;
  void Copied(uint64_t chunk, uint32_t bytes) noexcept;
  void Stop(const char* why, DWORD error) noexcept;
  bool Prepare(uint64_t end) noexcept;
  void Rewrite(uint64_t word, uint64_t lineWraps, uint64_t headNext, const char* sessionLines,
               size_t sessionLength) noexcept;

  HANDLE file_ = nullptr;
  char* base_ = nullptr;     // the head and the control region, mapped for the session
  char* control_ = nullptr;  // base_ + kHeadBytes
  uint64_t keep_ = 0;        // MiB
  uint64_t ring_ = 0;        // bytes: keep_ MiB and kept::kSlack
  uint64_t slots_ = 0;       // chunks in the ring
  alignas(64) std::atomic<bool> headFull_{false};
  std::atomic<bool> stopped_{false};
  SRWLOCK lock_ = SRWLOCK_INIT;  // mapping chunks
  uint64_t prepared_ = 0;        // bytes of the file written with zeros, under lock_
  HANDLE mapping_ = nullptr;     // under lock_: the file's mapping, of mappingSize_
  uint64_t mappingSize_ = 0;
  Slot* slot_ = nullptr;
};

/// The whole session in a few counters, in a kept log's control region:
/// they survive a kill as the ring does, and say what the session did when
/// its lines are long overwritten. Without a kept log each call is a load
/// and a branch. No lock: an atomic add each, from any thread.
namespace SessionCounters {
/// A present: a frame shown, or a present that failed. `frameMicroseconds`
/// is the time since the frame before (kNoFrameTime: none, as at the first
/// present or in a log without times); it goes into the histogram of frame
/// times (kept_format.h's buckets).
inline constexpr uint64_t kNoFrameTime = UINT64_MAX;
void CountFrame(uint64_t frameMicroseconds, bool failed) noexcept;
void CountDevice() noexcept;
void CountDraws(uint64_t n) noexcept;
void CountDispatches(uint64_t n) noexcept;
/// Where they go: a kept log's control region, or null (nowhere). Set by
/// the trace log at its open and close.
void Attach(char* control) noexcept;
}  // namespace SessionCounters

}  // namespace zorva
