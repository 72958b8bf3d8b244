#include "log/mapped_log.h"

#include <cstring>

#include "log/debugger_note.h"

namespace zorva {

bool MappedLog::Open(HANDLE file) noexcept {
  // Zero-filled by the system: every chunk unmapped, nothing copied.
  chunks_ = static_cast<Chunk*>(
      VirtualAlloc(nullptr, sizeof(Chunk) * kMaxChunks, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  if (!chunks_) return false;
  file_ = file;
  return true;
}

char* MappedLog::View(uint64_t chunk) noexcept {
  if (chunk >= kMaxChunks) return nullptr;
  if (char* view = chunks_[chunk].view.load(std::memory_order_acquire)) return view;
  AcquireSRWLockExclusive(&lock_);
  char* view = chunks_[chunk].view.load(std::memory_order_relaxed);
  if (!view && !stopped_.load(std::memory_order_relaxed)) view = MapChunk(chunk);
  ReleaseSRWLockExclusive(&lock_);
  return view;
}

// Under lock_. The file is prepared in order up to this chunk's end: a
// chunk mapped past the file's end would be a sparse hole, and a full disk
// a page fault. Usually the writers have prepared it already (PrepareAhead).
char* MappedLog::MapChunk(uint64_t chunk) noexcept {
  const uint64_t start = chunk * kChunk;
  const uint64_t end = start + kChunk;
  while (prepared_ < end) {
    const DWORD error = PreparePiece();
    if (error != ERROR_SUCCESS) {
      Stop(start, "cannot grow (is the disk full?)", error);
      return nullptr;
    }
  }
  HANDLE mapping = CreateFileMappingW(file_, nullptr, PAGE_READWRITE, static_cast<DWORD>(end >> 32),
                                      static_cast<DWORD>(end), nullptr);
  if (!mapping) {
    Stop(start, "cannot be mapped", GetLastError());
    return nullptr;
  }
  void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, static_cast<DWORD>(start >> 32),
                             static_cast<DWORD>(start), kChunk);
  const DWORD error = GetLastError();
  // The view keeps the mapping alive.
  CloseHandle(mapping);
  if (!view) {
    Stop(start, "cannot be mapped", error);
    return nullptr;
  }
  chunks_[chunk].copied.store(0, std::memory_order_relaxed);
  chunks_[chunk].view.store(static_cast<char*>(view), std::memory_order_release);
  return static_cast<char*>(view);
}

// Under lock_: writes the next piece of zeros at the file's prepared end.
// Answers ERROR_SUCCESS when the whole piece went in; what went in of a
// short one counts, and the next attempt goes on from there.
DWORD MappedLog::PreparePiece() noexcept {
  // In static storage and never written: zeros that take no room in the
  // library's file.
  static char zeros[kPiece];
  const uint64_t offset = prepared_;
  const DWORD want = static_cast<DWORD>(kPiece - offset % kPiece);
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD written = 0;
  const BOOL ok = WriteFile(file_, zeros, want, &written, &at);
  const DWORD error = ok ? ERROR_DISK_FULL : GetLastError();
  prepared_ += written;
  return ok && written == want ? ERROR_SUCCESS : error;
}

// A line crossed a piece's boundary: one more piece of the chunk after the
// current one, unless another thread is at it (then the next line does it).
// So the file grows a piece at a time, a stall of one small write, and a
// chunk is ready before the first line needs it.
void MappedLog::PrepareAhead(uint64_t end) noexcept {
  if (!TryAcquireSRWLockExclusive(&lock_)) return;
  if (!stopped_.load(std::memory_order_relaxed) && prepared_ < (end / kChunk + 2) * kChunk) {
    PreparePiece();  // a failure is met again, and said, when the chunk is mapped
  }
  ReleaseSRWLockExclusive(&lock_);
}

void MappedLog::Stop(uint64_t at, const char* why, DWORD error) noexcept {
  const uint64_t mark = at + 1;
  uint64_t stop = stopMark_.load(std::memory_order_relaxed);
  while ((stop == 0 || mark < stop) &&
         !stopMark_.compare_exchange_weak(stop, mark, std::memory_order_relaxed)) {
  }
  if (!stopped_.exchange(true)) {
    DebuggerNote("the log %s at byte %llu (error %lu): no more lines are written", why,
                 static_cast<unsigned long long>(at), static_cast<unsigned long>(error));
  }
}

void MappedLog::Copied(uint64_t chunk, uint32_t bytes) noexcept {
  Chunk& c = chunks_[chunk];
  // The last bytes of a chunk in: nobody will touch it again.
  if (c.copied.fetch_add(bytes, std::memory_order_acq_rel) + bytes != kChunk) return;
  char* view = c.view.exchange(nullptr, std::memory_order_acq_rel);
  if (view) UnmapViewOfFile(view);
}

void MappedLog::Write(const char* text, size_t length) noexcept {
  if (!file_ || length == 0 || stopped_.load(std::memory_order_relaxed)) return;
  const uint64_t at = next_.fetch_add(length, std::memory_order_relaxed);
  const uint64_t first = at / kChunk;
  const uint64_t last = (at + length - 1) / kChunk;
  if (at / kPiece != (at + length) / kPiece) PrepareAhead(at + length);
  if (last >= kMaxChunks) {
    Stop(at, "reached its largest size", ERROR_FILE_TOO_LARGE);
    return;
  }
  // Every chunk the line touches before any byte is copied: a line is in
  // the log whole or not at all.
  for (uint64_t chunk = first; chunk <= last; ++chunk) {
    if (!View(chunk)) {
      Stop(at, "stopped", ERROR_DISK_FULL);
      return;
    }
  }
  uint64_t offset = at;
  while (length > 0) {
    const uint64_t chunk = offset / kChunk;
    const uint32_t inChunk = static_cast<uint32_t>(offset % kChunk);
    const uint32_t piece = length < kChunk - inChunk ? static_cast<uint32_t>(length)
                                                     : static_cast<uint32_t>(kChunk - inChunk);
    std::memcpy(chunks_[chunk].view.load(std::memory_order_acquire) + inChunk, text, piece);
    Copied(chunk, piece);
    text += piece;
    length -= piece;
    offset += piece;
  }
}

void MappedLog::Close() noexcept {
  if (!file_) return;
  // At the process's end a thread that the system ended while it opened a
  // chunk may hold the lock for ever: waited for a moment, then gone on
  // without it (no other thread is left to write).
  bool locked = false;
  for (int i = 0; i < 50 && !(locked = TryAcquireSRWLockExclusive(&lock_)); ++i) Sleep(1);
  stopped_.store(true);
  const uint64_t next = next_.load();
  const uint64_t stop = stopMark_.load();
  const uint64_t length = stop != 0 && stop - 1 < next ? stop - 1 : next;
  for (uint64_t chunk = 0; chunk * kChunk < prepared_ && chunk < kMaxChunks; ++chunk) {
    if (char* view = chunks_[chunk].view.exchange(nullptr)) UnmapViewOfFile(view);
  }
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(length);
  if (!SetFilePointerEx(file_, end, nullptr, FILE_BEGIN) || !SetEndOfFile(file_)) {
    DebuggerNote("the log cannot be cut to its %llu bytes of lines (error %lu)",
                 static_cast<unsigned long long>(length),
                 static_cast<unsigned long>(GetLastError()));
  }
  CloseHandle(file_);
  file_ = nullptr;
  VirtualFree(chunks_, 0, MEM_RELEASE);
  chunks_ = nullptr;
  prepared_ = 0;
  next_.store(0);
  stopMark_.store(0);
  stopped_.store(false);
  if (locked) ReleaseSRWLockExclusive(&lock_);
}

}  // namespace zorva
