#include "log/kept_log.h"

#include <cstdio>
#include <cstring>

#include "log/debugger_note.h"

namespace zorva {
namespace {

using namespace kept;

// A stalled thread's last lap is waited for this long before a chunk is
// given up (kept_log.h).
constexpr int kWaitMilliseconds = 1000;

std::atomic<char*> g_counters{nullptr};

std::atomic<uint64_t>& CounterAt(char* control, size_t at) {
  return *reinterpret_cast<std::atomic<uint64_t>*>(control + at);
}

// Writes `size` bytes of zeros at `offset`; true when all went in.
bool WriteZeros(HANDLE file, uint64_t offset, uint64_t size) {
  static char zeros[64u << 10];  // never written: no room in the library's file
  while (size > 0) {
    const DWORD want = static_cast<DWORD>(size < sizeof zeros ? size : sizeof zeros);
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD written = 0;
    if (!WriteFile(file, zeros, want, &written, &at) || written != want) return false;
    offset += want;
    size -= want;
  }
  return true;
}

bool ReadAt(HANDLE file, uint64_t offset, char* out, DWORD size) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  return ReadFile(file, out, size, &got, &at) && got == size;
}

bool WriteAt(HANDLE file, uint64_t offset, const char* data, DWORD size) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD written = 0;
  return WriteFile(file, data, size, &written, &at) && written == size;
}

}  // namespace

bool KeptLog::Open(HANDLE file, uint64_t keepMiB, uint64_t freeBytes, bool times) noexcept {
  if (keepMiB < 1) keepMiB = 1;
  if (keepMiB > static_cast<uint64_t>(kMaxKeepMiB)) keepMiB = kMaxKeepMiB;
  if (freeBytes != UINT64_MAX && FileBound(keepMiB) > freeBytes / 2) {
    const uint64_t room = freeBytes / 2 > FileBound(0) ? (freeBytes / 2 - FileBound(0)) >> 20 : 0;
    const uint64_t cut = room < 1 ? 1 : room;
    DebuggerNote(
        "the kept log's %llu MiB do not fit in half the disk's free %llu MiB: it keeps %llu",
        static_cast<unsigned long long>(keepMiB), static_cast<unsigned long long>(freeBytes >> 20),
        static_cast<unsigned long long>(cut));
    keepMiB = cut;
  }
  keep_ = keepMiB;
  ring_ = (keepMiB << 20) + kSlack;
  slots_ = ring_ / kChunk;
  if (!WriteZeros(file, 0, kRingOffset)) return false;
  HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READWRITE, 0,
                                      static_cast<DWORD>(kRingOffset), nullptr);
  if (!mapping) return false;
  base_ = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, kRingOffset));
  CloseHandle(mapping);
  if (!base_) return false;
  // Zero-filled by the system: no chunk mapped, nothing copied.
  slot_ = static_cast<Slot*>(
      VirtualAlloc(nullptr, sizeof(Slot) * slots_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  if (!slot_) {
    UnmapViewOfFile(base_);
    base_ = nullptr;
    return false;
  }
  control_ = base_ + kHeadBytes;
  std::memcpy(control_ + at::kMagic, kMagic, sizeof kMagic);
  Word(at::kRingBytes).store(ring_);
  Word(at::kKeepMiB).store(keepMiB);
  Word(at::kTimes).store(times ? 1 : 0);
  prepared_ = kRingOffset;
  file_ = file;
  return true;
}

// Under lock_: the file written with zeros up to `end`, in order, so that no
// view reaches past the file's end (a sparse hole, and a page fault on a
// full disk).
bool KeptLog::Prepare(uint64_t end) noexcept {
  if (prepared_ >= end) return true;
  if (!WriteZeros(file_, prepared_, end - prepared_)) return false;
  prepared_ = end;
  return true;
}

// Under lock_. `wait`: the line needs the chunk now, so its slot's last lap
// is waited for; ahead, a slot still in use is left for later.
bool KeptLog::OpenChunk(uint64_t chunk, bool wait) noexcept {
  Slot& slot = slot_[chunk % slots_];
  const uint64_t owner = slot.owner.load(std::memory_order_acquire);
  if (owner == chunk + 1) return true;
  // A thread so late that its chunk's slot went on to a newer lap: its line
  // is dropped (it cannot be where it belongs any more).
  if (owner > chunk + 1) return false;
  if (owner != 0) {
    for (int i = 0; slot.copied.load(std::memory_order_acquire) != kChunk ||
                    slot.view.load(std::memory_order_acquire) != nullptr;
         ++i) {
      if (!wait) return false;
      if (i >= kWaitMilliseconds) {
        Stop("waited a second for a thread's line of its last lap", ERROR_TIMEOUT);
        return false;
      }
      Sleep(i < 10 ? 0 : 1);
    }
  }
  const uint64_t offset = kRingOffset + (chunk % slots_) * kChunk;
  const uint64_t end = offset + kChunk;
  if (!Prepare(end)) {
    Stop("cannot grow (is the disk full?)", GetLastError());
    return false;
  }
  if (mappingSize_ < end) {
    // Until the ring is round the file grows; then one mapping serves.
    const uint64_t size = prepared_;
    HANDLE mapping =
        CreateFileMappingW(file_, nullptr, PAGE_READWRITE, static_cast<DWORD>(size >> 32),
                           static_cast<DWORD>(size), nullptr);
    if (!mapping) {
      Stop("cannot be mapped", GetLastError());
      return false;
    }
    if (mapping_) CloseHandle(mapping_);  // its views keep it alive
    mapping_ = mapping;
    mappingSize_ = size;
  }
  char* view =
      static_cast<char*>(MapViewOfFile(mapping_, FILE_MAP_WRITE, static_cast<DWORD>(offset >> 32),
                                       static_cast<DWORD>(offset), kChunk));
  if (!view) {
    Stop("cannot be mapped", GetLastError());
    return false;
  }
  // A new lap: last lap's lines go, so that a kill leaves NULs, not them,
  // where no copy has been yet.
  if (chunk >= slots_) std::memset(view, 0, kChunk);
  slot.copied.store(0, std::memory_order_relaxed);
  slot.view.store(view, std::memory_order_release);
  slot.owner.store(chunk + 1, std::memory_order_release);
  return true;
}

char* KeptLog::View(uint64_t chunk) noexcept {
  Slot& slot = slot_[chunk % slots_];
  // The line's own bytes are not yet copied: the chunk cannot be unmapped
  // or taken for a new lap under it.
  if (slot.owner.load(std::memory_order_acquire) == chunk + 1)
    return slot.view.load(std::memory_order_acquire);
  AcquireSRWLockExclusive(&lock_);
  const bool ok = !stopped_.load(std::memory_order_relaxed) && OpenChunk(chunk, true);
  ReleaseSRWLockExclusive(&lock_);
  return ok ? slot.view.load(std::memory_order_acquire) : nullptr;
}

void KeptLog::Copied(uint64_t chunk, uint32_t bytes) noexcept {
  Slot& slot = slot_[chunk % slots_];
  if (slot.copied.fetch_add(bytes, std::memory_order_acq_rel) + bytes != kChunk) return;
  // The last bytes of its lap in: unmapped until its next lap.
  if (char* view = slot.view.exchange(nullptr, std::memory_order_acq_rel)) UnmapViewOfFile(view);
}

void KeptLog::Stop(const char* why, DWORD error) noexcept {
  if (!stopped_.exchange(true)) {
    DebuggerNote("the kept log %s (error %lu): no more lines are written", why,
                 static_cast<unsigned long>(error));
  }
}

void KeptLog::Write(const char* text, size_t length) noexcept {
  if (!file_ || length == 0 || stopped_.load(std::memory_order_relaxed)) return;
  if (!headFull_.load(std::memory_order_relaxed)) {
    const uint64_t at = Word(at::kHeadNext).fetch_add(length, std::memory_order_relaxed);
    if (at + length <= kHeadBytes) {
      std::memcpy(base_ + at, text, length);
      return;
    }
    // The first line that does not fit ends the head: it and every line
    // after it go round in the ring.
    headFull_.store(true, std::memory_order_relaxed);
  }
  if (length > kMaxLine) {
    Word(at::kLeftOut).fetch_add(1, std::memory_order_relaxed);
    return;
  }
  const uint64_t word = Word(at::kReserve).fetch_add(length + kLineUnit, std::memory_order_relaxed);
  if ((word >> kByteBits) == kLineModulus - 1) {
    Word(at::kLineWraps).fetch_add(1, std::memory_order_relaxed);
  }
  const uint64_t at = word & kByteMask;
  if (at + length > kMaxStreamBytes) {
    Stop("reached its largest stream", ERROR_FILE_TOO_LARGE);
    return;
  }
  const uint64_t first = at / kChunk;
  const uint64_t last = (at + length - 1) / kChunk;
  // The line that crosses into a chunk makes the next one ready, unless
  // another thread is at it: a chunk is usually mapped (and zeroed, and the
  // file grown) before any line needs it.
  if (first != last || at % kChunk == 0) {
    if (TryAcquireSRWLockExclusive(&lock_)) {
      if (!stopped_.load(std::memory_order_relaxed)) OpenChunk(last + 1, false);
      ReleaseSRWLockExclusive(&lock_);
    }
  }
  char* const firstView = View(first);
  char* const lastView = first == last ? firstView : View(last);
  // Whole or not at all; the bytes stay counted as not copied, so that no
  // chunk with them takes a new lap before the log stops.
  if (!firstView || !lastView) return;
  const uint32_t offset = static_cast<uint32_t>(at % kChunk);
  if (first == last) {
    std::memcpy(firstView + offset, text, length);
    Copied(first, static_cast<uint32_t>(length));
    return;
  }
  const uint32_t piece = static_cast<uint32_t>(kChunk - offset);
  std::memcpy(firstView + offset, text, piece);
  std::memcpy(lastView, text + piece, length - piece);
  Copied(first, piece);
  Copied(last, static_cast<uint32_t>(length - piece));
}

// After every view is gone (a mapped file cannot be cut), with what the
// control region said. Two passes over the head and the ring in order: the
// first counts what is kept, for the marker line; the second moves the
// lines up into place. Every write lands below what is still to be read:
// the head's lines at 0 (the head's own place), the marker after them (in
// the control region, read already), the ring's lines after that; the
// ring's newest part (its first bytes, [0, S mod R)) is copied past the
// file's end first, since the older part moves over it.
void KeptLog::Rewrite(uint64_t word, uint64_t lineWraps, uint64_t headNext,
                      const char* sessionLines, size_t sessionLength) noexcept {
  const uint64_t stream = word & kByteMask;
  const uint64_t lines = lineWraps * kLineModulus + (word >> kByteBits);
  const bool round = stream > ring_;
  const uint64_t position = stream % ring_;
  const uint64_t end = kRingOffset + ring_;
  const uint64_t headBytes = headNext < kHeadBytes ? headNext : kHeadBytes;
  constexpr size_t kBuffer = 64u << 10;
  char* const memory = static_cast<char*>(
      VirtualAlloc(nullptr, 2 * kBuffer + kHeadBytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  if (!memory) {
    DebuggerNote("no memory to rewrite the kept log as a plain log: it stays kept");
    return;
  }
  char* const input = memory;
  char* const output = memory + kBuffer;
  char* const line = memory + 2 * kBuffer;
  const auto cut = [&](uint64_t length) {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(length);
    return SetFilePointerEx(file_, at, nullptr, FILE_BEGIN) && SetEndOfFile(file_);
  };

  // The regions of the ring in order, its oldest bytes first.
  struct Region {
    uint64_t offset, size;
  } ring[2] = {{kRingOffset, stream}, {0, 0}};
  if (round) {
    bool moved = true;
    for (uint64_t done = 0; moved && done < position; done += kBuffer) {
      const DWORD size = static_cast<DWORD>(position - done < kBuffer ? position - done : kBuffer);
      moved =
          ReadAt(file_, kRingOffset + done, input, size) && WriteAt(file_, end + done, input, size);
    }
    if (!moved) {
      const DWORD error = GetLastError();
      cut(end);
      DebuggerNote("the kept log cannot be rewritten as a plain log (error %lu): it stays kept",
                   static_cast<unsigned long>(error));
      VirtualFree(memory, 0, MEM_RELEASE);
      return;
    }
    ring[0] = {kRingOffset + position, ring_ - position};
    ring[1] = {end, position};
  }

  uint64_t keptLines = 0, keptBytes = 0;
  for (int pass = 0; pass < 2; ++pass) {
    uint64_t out = 0;
    size_t pending = 0;
    bool failed = false;
    const auto flush = [&] {
      if (pending > 0 && !WriteAt(file_, out - pending, output, static_cast<DWORD>(pending)))
        failed = true;
      pending = 0;
    };
    const auto emit = [&](const char* text, size_t size) {
      if (pass == 0) return;
      while (size > 0) {
        const size_t n = size < kBuffer - pending ? size : kBuffer - pending;
        std::memcpy(output + pending, text, n);
        pending += n;
        out += n;
        text += n;
        size -= n;
        if (pending == kBuffer) flush();
      }
    };
    const auto feed = [&](LineSplitter& split, uint64_t offset, uint64_t size) {
      for (uint64_t done = 0; done < size && !failed; done += kBuffer) {
        const DWORD n = static_cast<DWORD>(size - done < kBuffer ? size - done : kBuffer);
        if (!ReadAt(file_, offset + done, input, n)) {
          failed = true;
          return;
        }
        split.Feed(input, n, emit);
      }
    };
    LineSplitter head(line, kHeadBytes, false);
    feed(head, 0, headBytes);
    head.Finish();
    if (pass == 1 && round) {
      char marker[256];
      emit(marker,
           MarkerLine(marker, sizeof marker, keep_, lines > keptLines ? lines - keptLines : 0,
                      stream > keptBytes ? stream - keptBytes : 0));
      // The whole session's counters go with the marker: the control region
      // does not outlive the rewrite.
      emit(sessionLines, sessionLength);
    }
    LineSplitter kept(line, kMaxLine, round);
    for (const Region& region : ring) feed(kept, region.offset, region.size);
    kept.Finish();
    keptLines = kept.lines();
    keptBytes = kept.bytes();
    if (pass == 0) {
      if (failed) break;
      continue;
    }
    flush();
    if (failed || !cut(out)) {
      DebuggerNote("the kept log cannot be rewritten as a plain log (error %lu)",
                   static_cast<unsigned long>(GetLastError()));
    }
  }
  VirtualFree(memory, 0, MEM_RELEASE);
}

void KeptLog::Close() noexcept {
  if (!file_) return;
  // As the mapped writer: a thread the system ended while it mapped a chunk
  // may hold the lock for ever.
  bool locked = false;
  for (int i = 0; i < 50 && !(locked = TryAcquireSRWLockExclusive(&lock_)); ++i) Sleep(1);
  stopped_.store(true);
  SessionCounters::Attach(nullptr);
  for (uint64_t s = 0; s < slots_; ++s) {
    if (char* view = slot_[s].view.exchange(nullptr)) UnmapViewOfFile(view);
  }
  if (mapping_) CloseHandle(mapping_);
  mapping_ = nullptr;
  mappingSize_ = 0;
  const uint64_t word = Word(at::kReserve).load();
  const uint64_t lineWraps = Word(at::kLineWraps).load();
  const uint64_t headNext = Word(at::kHeadNext).load();
  char session[4096];
  const size_t sessionLength = SessionLines(control_, session, sizeof session);
  UnmapViewOfFile(base_);
  Rewrite(word, lineWraps, headNext, session, sessionLength);
  CloseHandle(file_);
  file_ = nullptr;
  base_ = nullptr;
  control_ = nullptr;
  VirtualFree(slot_, 0, MEM_RELEASE);
  slot_ = nullptr;
  prepared_ = 0;
  headFull_.store(false);
  stopped_.store(false);
  if (locked) ReleaseSRWLockExclusive(&lock_);
}

namespace SessionCounters {

void Attach(char* control) noexcept { g_counters.store(control, std::memory_order_release); }

void CountFrame(uint64_t frameMicroseconds, bool failed) noexcept {
  char* const control = g_counters.load(std::memory_order_acquire);
  if (!control) return;
  if (failed) {
    CounterAt(control, at::kFailedPresents).fetch_add(1, std::memory_order_relaxed);
    return;
  }
  CounterAt(control, at::kFrames).fetch_add(1, std::memory_order_relaxed);
  if (frameMicroseconds != kNoFrameTime) {
    CounterAt(control, at::kFrameTimes + 8 * FrameBucket(frameMicroseconds))
        .fetch_add(1, std::memory_order_relaxed);
  }
}

void CountDevice() noexcept {
  if (char* const control = g_counters.load(std::memory_order_acquire))
    CounterAt(control, at::kDevices).fetch_add(1, std::memory_order_relaxed);
}

void CountDraws(uint64_t n) noexcept {
  if (char* const control = g_counters.load(std::memory_order_acquire))
    CounterAt(control, at::kDraws).fetch_add(n, std::memory_order_relaxed);
}

void CountDispatches(uint64_t n) noexcept {
  if (char* const control = g_counters.load(std::memory_order_acquire))
    CounterAt(control, at::kDispatches).fetch_add(n, std::memory_order_relaxed);
}

}  // namespace SessionCounters
}  // namespace zorva
