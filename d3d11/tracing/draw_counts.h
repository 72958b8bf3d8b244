// Counting draws and dispatches instead of writing a line for each
// ("Cloud/Log/Draws": "Counts"). Each thread counts into a block of its
// own, per context it draws on, with plain stores to memory no other
// thread writes: no lock, no shared cache line on the render thread. At
// each present, before its line, one line per context that drew since the
// last present says how many of each kind:
//
//   ID3D11DeviceContext::Counts(CONTEXT, DrawIndexed 5000, Draw 12, Dispatch 2)
//
// the kinds in the order of the context's rows (hooked_methods.h), those
// with none left out. Every thread's counts are written at the next present
// of any swap chain, so a context that never presents (a game's worker
// thread, a deferred context) is counted in the frame its present follows;
// a deferred context's draws go with the present after they were recorded,
// not with the command list that runs them.
//
// The whole session's counters of a kept log ("Cloud/Log/Keep",
// SessionCounters in log/kept_log.h) are fed from the same blocks: with a
// kept log every draw and dispatch is counted by its thread, whether it
// writes its line or not (a line per draw, a window of full frames, a
// context past the block's), and each present adds what every thread
// counted since the last present to the session's draws and dispatches. So
// the counters cover:
//
//   draws: the calls of the context's methods named Draw* (DrawIndexed,
//     Draw, DrawIndexedInstanced, DrawInstanced, DrawAuto and the two
//     indirect ones), on immediate and deferred contexts alike, counted
//     when they are recorded; a command list's draws are not counted again
//     when ExecuteCommandList runs it, however often;
//   dispatches: those named Dispatch* (Dispatch, DispatchIndirect);
//
// up to the last present: draws after it (a game's last, unpresented
// frame; those before a kill) are not in them. A thread whose block cannot
// be had (no memory) is not counted. Without counting and without a kept
// log a draw costs one relaxed load and a branch, as ever.
//
// While counting, a trigger writes a few frames line by line: a file named
// as the log with ".lines" in place of ".log", made in the log's folder
// while the game runs. The first present that sees it (a present looks once)
// removes it, and the next "Cloud/Log/FullFrames" frames write a line per
// draw as without counting; counting then goes on.
#pragma once

#include <intrin.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "d3d11/tracing/hooked_methods.h"

namespace zorva::d3d11 {

/// The context's rows by their place in its list.
enum class ContextRow : uint8_t {
#define ZORVA_CONTEXT_ROW(I, method, at, group) method,
  ZORVA_D3D11_CONTEXT_METHODS(ZORVA_CONTEXT_ROW)
#undef ZORVA_CONTEXT_ROW
      Count
};

/// Turns counting on (from the settings, once at set-up, before any call
/// can come) with the window of full frames a trigger opens; `session`:
/// a kept log is asked for, whose counters the draws feed (above).
void SetUpDrawCounts(bool counting, int32_t fullFrames, bool session = false) noexcept;

/// True while draws are counted and write no line (counting, outside a
/// window of full frames).
bool CountingDraws() noexcept;

/// What a draw does, read inline by every draw: kDrawsNotCounted when
/// nothing, kDrawsCountedInstead when counted instead of its line (other
/// values: draw_counts.cpp).
inline constexpr uint8_t kDrawsNotCounted = 0;
inline constexpr uint8_t kDrawsCountedInstead = 2;
extern std::atomic<uint8_t> g_drawMode;

inline constexpr size_t kCountedRows = static_cast<size_t>(ContextRow::Count);
/// Contexts one thread counts apart; a thread that draws on more writes the
/// lines of the others, so nothing is lost. Games draw on one or two.
inline constexpr size_t kContextsPerThread = 4;

// One thread's counts, on cache lines of its own: the thread alone writes
// `contexts`, `counts` (draws that wrote no line) and `lined` (draws that
// wrote their line, counted for the session's counters alone), presents
// read them; `written` and `linedWritten` are the presents' own. Never
// freed: a thread that ends has its last counts written at the next
// present, and a block is a few hundred bytes.
struct alignas(64) ThreadCounts {
  std::atomic<const void*> contexts[kContextsPerThread];
  std::atomic<uint32_t> counts[kContextsPerThread][kCountedRows];
  std::atomic<uint32_t> lined[kCountedRows];
  alignas(64) uint32_t written[kContextsPerThread][kCountedRows];
  uint32_t linedWritten[kCountedRows];
  ThreadCounts* next;
};

/// The thread slot of each thread's block; TLS_OUT_OF_INDEXES without one.
extern unsigned long g_countSlot;

/// The thread's block (null before its first count) where the slot lies in
/// the first 64: read straight from the thread's own storage, as
/// TlsGetValue does but without setting the thread's last error, which a
/// game may read after any call.
inline ThreadCounts* ThreadBlockOfTheFirstSlots() noexcept {
#ifdef __x86_64__
  auto* const* slots = reinterpret_cast<void* const*>(__readgsqword(0x30) + 0x1480);
#else
  auto* const* slots = reinterpret_cast<void* const*>(__readfsdword(0x18) + 0xE10);
#endif
  return static_cast<ThreadCounts*>(slots[g_countSlot]);
}

/// True while draws are counted at all: counting, or for the session's
/// counters. The one relaxed load a draw makes.
inline bool DrawsCounted() noexcept {
  return g_drawMode.load(std::memory_order_relaxed) != kDrawsNotCounted;
}

/// Counts one draw or dispatch of `row` on `context` for this thread;
/// true when it was counted instead of its line, false (write the line)
/// when it was counted for the session alone, or not at all (counts off,
/// no block for this thread).
bool CountDraw(const void* context, ContextRow row) noexcept;

/// True when the draw was counted and its line is not to be written. The
/// usual draw (counting, the thread's first context) is counted here, in
/// the hook, without a call; the rest by CountDraw.
inline bool Counted(const void* context, ContextRow row) noexcept {
  const uint8_t mode = g_drawMode.load(std::memory_order_relaxed);
  if (mode == kDrawsNotCounted) return false;
  if (mode == kDrawsCountedInstead && g_countSlot < 64) {
    ThreadCounts* block = ThreadBlockOfTheFirstSlots();
    if (block && block->contexts[0].load(std::memory_order_relaxed) == context) {
      std::atomic<uint32_t>& count = block->counts[0][static_cast<size_t>(row)];
      count.store(count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
      return true;
    }
  }
  return CountDraw(context, row);
}

/// At a present, before its line: each context's counts since the last
/// present, a line each (counting), what every thread counted since then
/// added to the session's counters, and the trigger looked at.
void WriteDrawCounts() noexcept;

}  // namespace zorva::d3d11
