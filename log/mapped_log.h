// The mapped writer of the trace log ("Cloud/Log/Writer": "Mapped").
//
// The log file is mapped into memory chunk by chunk; each line's place is
// reserved with one atomic add on the log's length and the line copied
// there, so a line costs a memory copy instead of a system call, and lines
// of different threads never mix. A view's pages are the file's own, so
// whatever was copied is in the file even when the process is killed: what
// a kill leaves is a tail of NUL bytes (the rest of the last chunk) and, for
// each thread that was copying at that moment, at most one torn line.
//
// Chunks: the file is first written with zeros through WriteFile, in file
// order, and a chunk mapped only once all of it is, so that a full disk is
// an error code and not a page fault in the middle of a copy (which would
// end the game). The zeros go in a piece (64 KiB) at a time, one each time
// a line crosses a piece's boundary, up to the end of the chunk after the
// current one: the thread that opens a chunk then only maps it. A chunk is
// unmapped as soon as all its bytes are copied; only the chunks that lines
// are still being copied into stay mapped, so a 32-bit game never runs out
// of address space however long it logs.
//
// Chunk size, 1 MiB. Measured under Wine on a shared 15-core machine, with
// the chunk's zeros written whole by the thread that opens it: the slowest
// single line at 1 thread was 1.0 ms with 1 MiB chunks, 8 ms with 4 MiB and
// 28 ms with 16 MiB, while the cost per line was the same with each (0.19
// to 0.21 of the direct writer's); the zeros written a piece at a time
// take most of that stall away. A small chunk also keeps what a kill
// leaves small: at most two chunks of NULs (the current one's rest and the
// one prepared after it). Mappings cost little more: one per MiB of log.
//
// Nothing here throws, takes a lock on a line's way in, or blocks a writer
// but the one that opens a chunk (and those that need that chunk then).
#pragma once

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace zorva {

class MappedLog {
 public:
  static constexpr uint64_t kChunk = 1u << 20;
  /// The file grows by zeros of this size (see above).
  static constexpr uint64_t kPiece = 64u << 10;
  /// Chunks a log can have: 256 GiB. A log that reaches it stops there.
  static constexpr uint32_t kMaxChunks = 1u << 18;

  /// Takes `file`, opened for reading and writing and empty. False, with
  /// the file left to the caller, when there is no memory for the table of
  /// chunks.
  bool Open(HANDLE file) noexcept;
  bool open() const noexcept { return file_ != nullptr; }

  /// Copies one whole line into its place, or nothing: when a chunk it
  /// needs cannot be had (a full disk, no address space, the largest log),
  /// the log stops there and this and every later line is dropped. The
  /// first such stop is said on the debugger output.
  void Write(const char* text, size_t length) noexcept;

  /// Unmaps every view and cuts the file to the length of its lines (up to
  /// the first line dropped), then closes it: a log that ended this way has
  /// the bytes the direct writer would have written. Called with no line
  /// being written any more (process detach, or the host's FreeLibrary).
  void Close() noexcept;

 private:
  struct Chunk {
    std::atomic<char*> view;
    std::atomic<uint32_t> copied;  // bytes of lines copied into it
  };

  char* View(uint64_t chunk) noexcept;
  char* MapChunk(uint64_t chunk) noexcept;
  DWORD PreparePiece() noexcept;
  void PrepareAhead(uint64_t end) noexcept;
  void Stop(uint64_t at, const char* why, DWORD error) noexcept;
  void Copied(uint64_t chunk, uint32_t bytes) noexcept;

  HANDLE file_ = nullptr;
  // Where the next line goes: the log's length. Every line writes it, so it
  // has a cache line of its own; the members that every line only reads
  // would otherwise be fetched anew after each other thread's line.
  alignas(64) std::atomic<uint64_t> next_{0};
  alignas(64) std::atomic<bool> stopped_{false};
  // Where the log stops, plus one; 0 while it goes on.
  std::atomic<uint64_t> stopMark_{0};
  SRWLOCK lock_ = SRWLOCK_INIT;  // opening chunks
  uint64_t prepared_ = 0;        // bytes of the file written with zeros, under lock_
  // kMaxChunks of them, zeros from the system at Open: megabytes of address
  // space, of which only the pages of the chunks used are ever touched, and
  // none at all in any other mode or writer.
  Chunk* chunks_ = nullptr;
};

}  // namespace zorva
