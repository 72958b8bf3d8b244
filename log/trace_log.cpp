#include "log/trace_log.h"

#include <windows.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "log/debugger_note.h"
#include "log/kept_log.h"
#include "log/line_counter.h"
#include "log/line_prefix.h"
#include "log/mapped_log.h"
#include "settings/wide.h"

namespace zorva {
namespace {
// Absent (null) until opened; changed only by DllMain (attach and unload),
// which the loader serialises with every other DllMain call, before any
// export can be reached and after none can be any more.
HANDLE g_traceLog = nullptr;
// Set by the first write that did not go in whole: no line follows it.
std::atomic<bool> g_directStopped{false};
MappedLog g_mappedLog;
// The open log's full path, for what lies beside it (the trigger of full
// frames); null while no log is open. Never freed at the process's end:
// a present on another thread may still ask for it then.
wchar_t* g_logName = nullptr;
KeptLog g_keptLog;
// The time prefix: set by DllMain's attach (or a test) before any line that
// carries it, read by every line after.
bool g_times = false;
LineClock g_clock;
LineCounter g_counter;

// Creates `folder` and the folders above it that are missing. Only the
// last one's failure matters: the log's own open then says why.
void CreateFolders(const wchar_t* folder) {
  std::wstring path(folder);
  // Past a drive ("C:\") or a share ("\\server\share\"): those are not made.
  size_t from = 0;
  if (path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\') {
    from = path.find(L'\\', 2);
    from = from == std::wstring::npos ? path.size() : path.find(L'\\', from + 1);
  } else if (path.size() >= 3 && path[1] == L':') {
    from = 2;
  }
  for (size_t at = from; at != std::wstring::npos && at < path.size();) {
    at = path.find(L'\\', at + 1);
    const std::wstring part = path.substr(0, at);
    if (!part.empty() && part.back() != L'\\') CreateDirectoryW(part.c_str(), nullptr);
  }
}

void WriteDirect(HANDLE log, const char* text, size_t length) {
  if (g_directStopped.load(std::memory_order_relaxed)) return;
  // One call and no retry on a short count: a second call would let other
  // threads' lines in between the halves. Stopped instead, so that no line
  // joins the one cut off.
  DWORD written = 0;
  const BOOL ok = WriteFile(log, text, static_cast<DWORD>(length), &written, nullptr);
  if (ok && written == length) return;
  const DWORD error = ok ? ERROR_DISK_FULL : GetLastError();
  // The part that went in is cut off again, so that the log ends with a
  // whole line. On a full disk no other write moves the pointer, so it is
  // still just past this part; a write already under way when the cut
  // frees that room may come up short in turn, and cuts its own part.
  LARGE_INTEGER at{};
  if (written > 0 && SetFilePointerEx(log, LARGE_INTEGER{}, &at, FILE_CURRENT) &&
      at.QuadPart >= written) {
    at.QuadPart -= written;
    if (SetFilePointerEx(log, at, nullptr, FILE_BEGIN)) SetEndOfFile(log);
  }
  if (!g_directStopped.exchange(true)) {
    DebuggerNote(
        "a log write went in short (%lu of %lu bytes, error %lu): no more lines are written",
        static_cast<unsigned long>(written), static_cast<unsigned long>(length),
        static_cast<unsigned long>(error));
  }
}
}  // namespace

void OpenTraceLog(const char* pattern, const TraceLogOptions& options) noexcept {
  const char* folder = options.folder;
  char name[256];
  std::snprintf(name, sizeof name, pattern, static_cast<int>(GetCurrentProcessId()));
  name[sizeof name - 1] = '\0';
  std::unique_ptr<wchar_t[]> wideName;
  try {
    std::string path;
    if (folder && *folder) {
      path = folder;
      if (path.back() != '\\' && path.back() != '/') path += '\\';
    }
    path += name;
    wideName = platform::WideFromUtf8(path.c_str());
    if (!wideName) {
      DebuggerNote("the log \"%s\" cannot be opened: its name is not UTF-8", path.c_str());
      return;
    }
    if (folder && *folder) {
      const std::unique_ptr<wchar_t[]> wideFolder = platform::WideFromUtf8(folder);
      if (wideFolder) CreateFolders(wideFolder.get());
    }
  } catch (...) {
    DebuggerNote("the log \"%s\" cannot be opened: no memory for its path", name);
    return;
  }
  // Write access with the file pointer, not an append-only handle
  // (FILE_APPEND_DATA alone), although both keep concurrent lines apart on
  // Windows: Wine serves an append-only write as "take the file's size,
  // then write there", so two threads can take the same size and one line
  // overwrites the other (a trial of 16 threads lost more than half). A
  // write at the pointer is safe on both: Windows serialises the I/O on a
  // synchronous file object and moves its pointer past each write, and Wine
  // calls write(2) on the one open file behind the handle, whose position
  // the kernel moves atomically with each write. Not overlapped: such a
  // handle has no pointer. Shared with nobody (sharing 0): while the
  // library holds the log no other open of it succeeds, not even for
  // reading, so it is read once the game has ended. CREATE_ALWAYS: a later
  // process with the same id empties it. No security attributes, so the
  // handle is not inherited: a child of the game can neither write into the
  // log nor keep it locked after the game has ended. The mapped writer also
  // reads: a view that can be written needs both.
  const DWORD access =
      options.mapped || options.keepMiB > 0 ? GENERIC_READ | GENERIC_WRITE : GENERIC_WRITE;
  const HANDLE file = CreateFileW(wideName.get(), access, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    char path[1024];
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wideName.get(), -1, path, sizeof path, nullptr, nullptr);
    DebuggerNote("the log \"%s\" cannot be opened (error %lu): no log is written",
                 length > 0 ? path : name, static_cast<unsigned long>(error));
    return;
  }
  g_directStopped.store(false);
  // The full name, while the current directory is still the one the file
  // was made in.
  const DWORD full = GetFullPathNameW(wideName.get(), 0, nullptr, nullptr);
  if (full > 0) {
    wchar_t* name = new (std::nothrow) wchar_t[full];
    if (name && GetFullPathNameW(wideName.get(), full, name, nullptr) < full) {
      delete[] g_logName;
      g_logName = name;
    } else {
      delete[] name;
    }
  }
  if (options.keepMiB > 0) {
    // The room on the log's disk, for a Keep the disk cannot hold.
    ULARGE_INTEGER free{};
    uint64_t freeBytes = UINT64_MAX;
    std::wstring folder(wideName.get());
    const size_t slash = folder.find_last_of(L"\\/");
    folder = slash == std::wstring::npos ? std::wstring(L".") : folder.substr(0, slash + 1);
    if (GetDiskFreeSpaceExW(folder.c_str(), &free, nullptr, nullptr)) freeBytes = free.QuadPart;
    if (g_keptLog.Open(file, options.keepMiB, freeBytes, g_times)) {
      SessionCounters::Attach(g_keptLog.control());
    } else {
      DebuggerNote("no memory for the kept log \"%s\" (error %lu): no log is written", name,
                   static_cast<unsigned long>(GetLastError()));
      CloseHandle(file);
    }
  } else if (options.mapped) {
    // Without room for its table of chunks (a 32-bit game's address space
    // nearly full) the mapped writer cannot start; the file is open all the
    // same, so the direct writer writes the very same lines into it.
    if (!g_mappedLog.Open(file)) {
      DebuggerNote("no memory for the mapped log \"%s\" (error %lu): the direct writer writes it",
                   name, static_cast<unsigned long>(GetLastError()));
      g_traceLog = file;
    }
  } else {
    g_traceLog = file;
  }
}

void CloseTraceLog(bool processEnding) noexcept {
  g_mappedLog.Close();
  if (!processEnding) {
    delete[] g_logName;
    g_logName = nullptr;
  }
  g_keptLog.Close();
  // The system closes it with the process; until then a line written after
  // ours (another library's detach reaching a tracer) still goes in, as it
  // always has.
  if (!g_traceLog || processEnding) return;
  CloseHandle(g_traceLog);
  g_traceLog = nullptr;
}

const wchar_t* TraceLogFileName() noexcept {
  return g_traceLog || g_mappedLog.open() || g_keptLog.open() ? g_logName : nullptr;
}

namespace {
// The time prefix, written where the line's text goes.
size_t WriteTimePrefix(char* out) noexcept {
  return g_clock.Prefix(out, g_counter.Now(), static_cast<uint32_t>(GetCurrentThreadId()));
}
}  // namespace

void TraceLine(const char* format, ...) noexcept {
  const HANDLE log = g_traceLog;
  if (!log && !g_mappedLog.open() && !g_keptLog.open()) return;
  static_assert(kLinePrefixSize <= FormattedText::kMostPrefix + 1);
  va_list args;
  va_start(args, format);
  const FormattedText line(format, args, LineEnds::CrLf, g_times ? &WriteTimePrefix : nullptr);
  va_end(args);
  if (!line.text()) return;
  if (log) {
    WriteDirect(log, line.text(), line.length());
  } else if (g_keptLog.open()) {
    g_keptLog.Write(line.text(), line.length());
  } else {
    g_mappedLog.Write(line.text(), line.length());
  }
}

void CountTracedPresent(long result) noexcept {
  if (!g_keptLog.open()) return;
  // The frame's time: from the present before, of any swap chain.
  static std::atomic<uint64_t> last{0};
  uint64_t time = SessionCounters::kNoFrameTime;
  if (g_times && result >= 0) {
    const uint64_t now = TraceMicroseconds() + 1;  // 0: no present yet
    const uint64_t before = last.exchange(now, std::memory_order_relaxed);
    if (before != 0 && now >= before) time = now - before;
  }
  SessionCounters::CountFrame(time, result < 0);
}

void SetTraceTimes(bool on) noexcept {
  g_counter.Start(on);
  g_clock = LineClock(g_counter.from(), g_counter.frequency());
  g_times = on;
  g_keptLog.SetTimes(on);
}

bool TraceTimes() noexcept { return g_times; }

uint64_t TraceMicroseconds() noexcept {
  if (!g_times) return 0;
  return g_clock.Microseconds(g_counter.Now());
}

}  // namespace zorva
