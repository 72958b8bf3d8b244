#include "d3d11/tracing/draw_counts.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <memory>
#include <new>

#include "log/debugger_note.h"
#include "log/kept_log.h"
#include "log/trace_log.h"

namespace zorva::d3d11 {

std::atomic<uint8_t> g_drawMode{kDrawsNotCounted};
unsigned long g_countSlot = TLS_OUT_OF_INDEXES;

namespace {

constexpr size_t kRows = kCountedRows;

const char* const kRowNames[] = {
#define ZORVA_ROW_NAME(I, method, at, group) #method,
    ZORVA_D3D11_CONTEXT_METHODS(ZORVA_ROW_NAME)
#undef ZORVA_ROW_NAME
};

// What a draw does (g_drawMode); changed only at presents.
enum Mode : uint8_t {
  kOff = kDrawsNotCounted,          // nothing
  kSession,                         // counted for the session's counters; its line is written
  kCounted = kDrawsCountedInstead,  // counted instead of its line (and for the session's counters)
};
std::atomic<uint8_t>& g_mode = g_drawMode;
bool g_countingChosen = false;
bool g_sessionChosen = false;
// Which of the session's counters a row's calls go to.
enum Kind : uint8_t { kNeither, kDraw, kDispatch };
Kind g_kinds[kRows];
int32_t g_fullFrames = 0;
std::atomic<ThreadCounts*> g_threads{nullptr};

// What the presents share: their walk over the threads' counts, the
// window of full frames and the trigger's name.
SRWLOCK g_presents = SRWLOCK_INIT;
int32_t g_windowLeft = 0;
std::unique_ptr<wchar_t[]> g_trigger;
bool g_triggerNamed = false;

// The thread's block: from the thread's own storage where the slot lies in
// the first 64, else by TlsGetValue, keeping the thread's last error.
ThreadCounts* ThreadBlock() {
  if (g_countSlot < 64) return ThreadBlockOfTheFirstSlots();
  const DWORD error = GetLastError();
  void* const value = TlsGetValue(g_countSlot);
  SetLastError(error);
  return static_cast<ThreadCounts*>(value);
}

ThreadCounts* NewThreadBlock() {
  const DWORD error = GetLastError();
  void* memory = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(ThreadCounts) + 64);
  ThreadCounts* block = nullptr;
  if (memory) {
    const auto at = (reinterpret_cast<uintptr_t>(memory) + 63) & ~uintptr_t{63};
    block = new (reinterpret_cast<void*>(at)) ThreadCounts();
    if (TlsSetValue(g_countSlot, block)) {
      ThreadCounts* head = g_threads.load(std::memory_order_relaxed);
      do {
        block->next = head;
      } while (!g_threads.compare_exchange_weak(head, block, std::memory_order_release,
                                                std::memory_order_relaxed));
    } else {
      HeapFree(GetProcessHeap(), 0, memory);
      block = nullptr;
    }
  }
  SetLastError(error);
  return block;
}

// The trigger's name: the log's, with ".lines" for ".log".
void NameTrigger() {
  g_triggerNamed = true;
  const wchar_t* log = TraceLogFileName();
  if (!log) return;
  const size_t length = std::wcslen(log);
  if (length < 4 || std::wcscmp(log + length - 4, L".log") != 0) return;
  g_trigger.reset(new (std::nothrow) wchar_t[length + 3]);
  if (!g_trigger) return;
  std::wmemcpy(g_trigger.get(), log, length - 4);
  std::wmemcpy(g_trigger.get() + length - 4, L".lines", 7);
}

// Whether the trigger is there; taken away when it is, so that the next
// pull is a file made anew.
bool TriggerPulled() {
  if (!g_triggerNamed) NameTrigger();
  if (!g_trigger) return false;
  const DWORD error = GetLastError();
  const bool pulled = GetFileAttributesW(g_trigger.get()) != INVALID_FILE_ATTRIBUTES;
  if (pulled && !DeleteFileW(g_trigger.get())) {
    // One that cannot be taken away would open a window at every present.
    DebuggerNote(
        "the trigger of full frames cannot be removed (error %lu): it is not looked at "
        "any more",
        static_cast<unsigned long>(GetLastError()));
    g_trigger.reset();
  }
  SetLastError(error);
  return pulled;
}

// What a thread made since the last present, by kind.
struct Made {
  uint64_t draws = 0, dispatches = 0;
  void Add(size_t row, uint32_t n) {
    if (g_kinds[row] == kDraw) draws += n;
    if (g_kinds[row] == kDispatch) dispatches += n;
  }
};

void WriteCountsOf(ThreadCounts& block, Made& made) {
  for (size_t row = 0; row < kRows; ++row) {
    const uint32_t now = block.lined[row].load(std::memory_order_relaxed);
    made.Add(row, now - block.linedWritten[row]);
    block.linedWritten[row] = now;
  }
  for (size_t c = 0; c < kContextsPerThread; ++c) {
    const void* context = block.contexts[c].load(std::memory_order_acquire);
    if (!context) return;
    char text[kRows * 48] = "";
    size_t used = 0;
    for (size_t row = 0; row < kRows; ++row) {
      const uint32_t now = block.counts[c][row].load(std::memory_order_relaxed);
      const uint32_t n = now - block.written[c][row];
      block.written[c][row] = now;
      if (n == 0) continue;
      made.Add(row, n);
      const int length = std::snprintf(text + used, sizeof text - used, ", %s %lu", kRowNames[row],
                                       static_cast<unsigned long>(n));
      if (length > 0) used += static_cast<size_t>(length);
    }
    if (used > 0) TraceLine("ID3D11DeviceContext::Counts(%p%s)\n", context, text);
  }
}

// While lines are written (no counting, or a window of full frames): a
// draw is counted only for a kept log's counters.
uint8_t LinedMode() { return g_sessionChosen ? kSession : kOff; }

}  // namespace

void SetUpDrawCounts(bool counting, int32_t fullFrames, bool session) noexcept {
  g_countingChosen = counting;
  g_sessionChosen = session;
  g_fullFrames = fullFrames;
  for (size_t row = 0; row < kRows; ++row) {
    const char* name = kRowNames[row];
    g_kinds[row] = std::strncmp(name, "Dispatch", 8) == 0 ? kDispatch
                   : std::strncmp(name, "Draw", 4) == 0   ? kDraw
                                                          : kNeither;
  }
  if ((counting || session) && g_countSlot == TLS_OUT_OF_INDEXES) {
    g_countSlot = TlsAlloc();
    if (g_countSlot == TLS_OUT_OF_INDEXES) {
      DebuggerNote(
          "no thread slot for counting draws: every draw writes its line, and the kept log's "
          "counters have none");
      g_countingChosen = false;
      g_sessionChosen = false;
    }
  }
  g_mode.store(g_countingChosen ? uint8_t{kCounted} : LinedMode(), std::memory_order_relaxed);
}

bool CountingDraws() noexcept { return g_mode.load(std::memory_order_relaxed) == kCounted; }

bool CountDraw(const void* context, ContextRow row) noexcept {
  const uint8_t mode = g_mode.load(std::memory_order_relaxed);
  ThreadCounts* block = ThreadBlock();
  if (!block && !(block = NewThreadBlock())) return false;
  if (mode == kCounted) {
    for (size_t c = 0; c < kContextsPerThread; ++c) {
      const void* held = block->contexts[c].load(std::memory_order_relaxed);
      if (!held) {
        block->contexts[c].store(context, std::memory_order_release);
      } else if (held != context) {
        continue;
      }
      std::atomic<uint32_t>& count = block->counts[c][static_cast<size_t>(row)];
      count.store(count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
      return true;
    }
  }
  // Its line is written: counted for the session alone.
  if (g_sessionChosen) {
    std::atomic<uint32_t>& count = block->lined[static_cast<size_t>(row)];
    count.store(count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  }
  return false;
}

void WriteDrawCounts() noexcept {
  if (!g_countingChosen && !g_sessionChosen) return;
  AcquireSRWLockExclusive(&g_presents);
  Made made;
  for (ThreadCounts* block = g_threads.load(std::memory_order_acquire); block;
       block = block->next) {
    WriteCountsOf(*block, made);
  }
  if (made.draws > 0) SessionCounters::CountDraws(made.draws);
  if (made.dispatches > 0) SessionCounters::CountDispatches(made.dispatches);
  if (g_countingChosen && g_windowLeft > 0) {
    // This present ends one of the window's frames.
    if (--g_windowLeft == 0) g_mode.store(kCounted, std::memory_order_relaxed);
  } else if (g_countingChosen && TriggerPulled()) {
    g_windowLeft = g_fullFrames;
    g_mode.store(LinedMode(), std::memory_order_relaxed);
  }
  ReleaseSRWLockExclusive(&g_presents);
}

}  // namespace zorva::d3d11
