// Figures, not a test: what Trevan11 costs a game, each against its floor,
// timed interleaved (see bench/compare.h). The library is used as a game
// uses it: loaded as d3d11.dll, its devices made by its D3D11CreateDevice.
// Run from a folder holding d3d11.dll (Trevan11) and attach_floor.dll, with
// the loader told to take the d3d11.dll beside us (under Wine,
// WINEDLLOVERRIDES=d3d11=n,b); one part per process, since the mode is
// chosen once per load:
//   trevan11_bench calls|logging|attach|writers|frame|times|counts|kept|selected [quick]
// (writers and times also want trevan11_mapped.dll, a copy of Trevan11,
// beside us, frame and times trevan11_system.dll, another, counts and kept
// trevan11_kept.dll, a third, and times trevan11_timed.dll, a fourth; with
// no part it makes one device of the system's library and ends, a probe of
// the runtime)
// ("quick" runs a handful of short rounds, to see that it works).
#include <d3d11.h>
#include <d3dcommon.h>
#include <stdlib.h>
#include <windows.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "bench/compare.h"
#include "bench/library_bench.h"
#include "log/format.h"
#include "log/line_counter.h"
#include "log/line_prefix.h"

// The one-jmp forwarder the export is compared with: what a drop-in
// library's export cannot do with less.
void* g_forwardTarget __asm__("bench_forward_target") = nullptr;
extern "C" void BenchForwarder() __asm__("bench_forwarder");
__asm__(
    ".text\n"
    ".globl bench_forwarder\n"
    "bench_forwarder:\n"
#ifdef __x86_64__
    "  jmp *bench_forward_target(%rip)\n"
#else
    "  jmp *bench_forward_target\n"
#endif
);

namespace {

using namespace zorva::bench;

void WriteSettings(const char* name, const char* mode) {
  WriteSettingsFile(name, (std::string("{\"Cloud\":{\"Mode\":\"") + mode + "\"}}").c_str());
}

// The length of a line formatted as the log formats it: the formatter alone.
size_t FormattedLength(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const zorva::FormattedText line(format, args, zorva::LineEnds::CrLf);
  va_end(args);
  return line.length();
}

// --- calls: an export in System mode --------------------------------------

// An adapter that fails every request: D3D11CreateDevice asks it for its
// factory first and gives up at once, which makes a real entry of the
// platform's that costs only tens of nanoseconds.
class FailingAdapter final : public IDXGIAdapter {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID, UINT, const void*) override { return E_FAIL; }
  HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID, const IUnknown*) override {
    return E_FAIL;
  }
  HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID, UINT*, void*) override { return E_FAIL; }
  HRESULT STDMETHODCALLTYPE GetParent(REFIID, void** out) override {
    *out = nullptr;
    return E_FAIL;
  }
  HRESULT STDMETHODCALLTYPE EnumOutputs(UINT, IDXGIOutput**) override { return E_FAIL; }
  HRESULT STDMETHODCALLTYPE GetDesc(DXGI_ADAPTER_DESC*) override { return E_FAIL; }
  HRESULT STDMETHODCALLTYPE CheckInterfaceSupport(REFGUID, LARGE_INTEGER*) override {
    return E_FAIL;
  }
};

FailingAdapter g_adapter;

// One loop for every target, so that no target gets a better placement
// (noipa: nor a copy of its own, specialised for a constant target).
__attribute__((noipa)) double NanosecondsPerCall(PFN_D3D11_CREATE_DEVICE entry, int calls) {
  SIZE_T sink = 0;
  const double start = Now();
  for (int i = 0; i < calls; ++i) {
    sink += entry(&g_adapter, D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                  nullptr, nullptr, nullptr);
  }
  const double ns = (Now() - start) * 1e9 / calls;
  g_sink = sink;
  return ns;
}

int Calls(const Paths& paths) {
  _putenv_s("ZORVA_CONFIG", "");  // no settings file: System mode
  HMODULE ours = LoadLibraryA(paths.ours);
  HMODULE system = LoadLibraryA(paths.system);
  const char* name = "D3D11CreateDevice";
  auto through = reinterpret_cast<PFN_D3D11_CREATE_DEVICE>(
      reinterpret_cast<void*>(ours ? GetProcAddress(ours, name) : nullptr));
  auto direct = reinterpret_cast<PFN_D3D11_CREATE_DEVICE>(
      reinterpret_cast<void*>(system ? GetProcAddress(system, name) : nullptr));
  if (!through || !direct || ours == system) {
    std::printf("calls: set-up failed (no %s in both libraries)\n", name);
    return 1;
  }
  g_forwardTarget = reinterpret_cast<void*>(direct);
  const auto forwarder = reinterpret_cast<PFN_D3D11_CREATE_DEVICE>(BenchForwarder);
  auto answer = [](PFN_D3D11_CREATE_DEVICE entry) {
    return entry(&g_adapter, D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                 nullptr, nullptr, nullptr);
  };
  const HRESULT expected = answer(direct);
  if (SUCCEEDED(expected) || answer(through) != expected || answer(forwarder) != expected) {
    std::printf("calls: set-up failed (the answers differ, or the call did not fail)\n");
    return 1;
  }
  const int calls = 2000000 / g_scale;
  const auto t = Interleave(g_rounds, {
                                          [&] { return NanosecondsPerCall(through, calls); },
                                          [&] { return NanosecondsPerCall(forwarder, calls); },
                                          [&] { return NanosecondsPerCall(direct, calls); },
                                      });
  const double ours_ = Quartiles(t[0]).median, jmp = Quartiles(t[1]).median,
               plain = Quartiles(t[2]).median;
  PrintRow("export call, System mode: Trevan11 / direct", RatioOf(t[0], t[2]), "-",
           Pair(ours_, plain, "ns"));
  PrintRow("export call, System mode: Trevan11 / one-jmp forwarder", RatioOf(t[0], t[1]), "-",
           Pair(ours_, jmp, "ns"));
  PrintRow("  control: one-jmp forwarder / direct", RatioOf(t[1], t[2]), "-",
           Pair(jmp, plain, "ns"));
  FreeLibrary(system);
  FreeLibrary(ours);
  return 0;
}

// --- logging: contexts of Logging mode ------------------------------------

ID3D11DeviceContext* MakeContext(PFN_D3D11_CREATE_DEVICE create) {
  ID3D11Device* device = nullptr;
  ID3D11DeviceContext* context = nullptr;
  if (FAILED(create(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                    &device, nullptr, &context)))
    return nullptr;
  device->Release();  // the context holds the device
  return context;
}

void* Table(ID3D11DeviceContext* context) { return *reinterpret_cast<void**>(context); }

__attribute__((noipa)) double NanosecondsPerGetType(ID3D11DeviceContext* context, int calls) {
  SIZE_T sink = 0;
  const double start = Now();
  for (int i = 0; i < calls; ++i) sink += context->GetType();
  const double ns = (Now() - start) * 1e9 / calls;
  g_sink = sink;
  return ns;
}

__attribute__((noipa)) double MicrosecondsPerDraw(ID3D11DeviceContext* context, int calls) {
  const double start = Now();
  for (int i = 0; i < calls; ++i) context->Draw(3, 0);
  return (Now() - start) * 1e6 / calls;
}

__attribute__((noipa)) double MicrosecondsPerDrawAuto(ID3D11DeviceContext* context, int calls) {
  const double start = Now();
  for (int i = 0; i < calls; ++i) context->DrawAuto();
  return (Now() - start) * 1e6 / calls;
}

__attribute__((noipa)) double MicrosecondsPerFloorDraw(ID3D11DeviceContext* context, HANDLE file,
                                                       int calls) {
  const double start = Now();
  for (int i = 0; i < calls; ++i) {
    FloorLine(file, "ID3D11DeviceContext::Draw(%d, %d)\n", 3, 0);
    context->Draw(3, 0);
  }
  return (Now() - start) * 1e6 / calls;
}

struct Worker {
  ID3D11DeviceContext* context;  // null: the floor's writer
  HANDLE file;                   // with a context too: the floor with the platform's Draw
  int lines;
  volatile LONG* ready;
  HANDLE start;
  // DrawAuto instead of the Draw: a traced call that both runtimes answer at
  // once on an immediate context with no stream-output buffer bound (no lock,
  // no allocation), so the line's cost is the writer's alone. Not
  // FinishCommandList: on DXVK that call builds an error message on the heap
  // every time and, at 16 threads, costs over 4 us without us.
  bool nothing = false;
};

DWORD WINAPI WorkerMain(void* argument) {
  const Worker& w = *static_cast<Worker*>(argument);
  InterlockedIncrement(w.ready);
  WaitForSingleObject(w.start, INFINITE);
  for (int i = 0; i < w.lines; ++i) {
    if (w.file) FloorLine(w.file, "ID3D11DeviceContext::Draw(%d, %d)\n", 3, 0);
    if (w.context && w.nothing) {
      w.context->DrawAuto();
    } else if (w.context) {
      w.context->Draw(3, 0);
    }
  }
  return 0;
}

// Lines per second of `count` threads, each drawing on its own context of
// `contexts`, or writing lines to the shared `file` (the floor), or both
// (the floor's line, then the platform's Draw on the context), timed
// from the moment all are waiting to the moment the last is done.
double LinesPerSecond(const std::vector<ID3D11DeviceContext*>* contexts, HANDLE file, int count,
                      int lines, bool nothing = false) {
  volatile LONG ready = 0;
  HANDLE start = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::vector<Worker> workers(count);
  std::vector<HANDLE> threads;
  for (int i = 0; i < count; ++i) {
    workers[i] = {contexts ? (*contexts)[i] : nullptr, file, lines, &ready, start, nothing};
    threads.push_back(CreateThread(nullptr, 0, WorkerMain, &workers[i], 0, nullptr));
  }
  while (ready < count) Sleep(0);
  const double begin = Now();
  SetEvent(start);
  WaitForMultipleObjects(count, threads.data(), TRUE, INFINITE);
  const double seconds = Now() - begin;
  for (HANDLE t : threads) CloseHandle(t);
  CloseHandle(start);
  return static_cast<double>(count) * lines / seconds;
}

int Logging(const Paths& paths) {
  WriteSettings("bench_logging.json", "Logging");
  _putenv_s("ZORVA_CONFIG", "bench_logging.json");
  HMODULE ours = LoadLibraryA(paths.ours);
  HMODULE system = LoadLibraryA(paths.system);
  auto create = reinterpret_cast<PFN_D3D11_CREATE_DEVICE>(
      reinterpret_cast<void*>(ours ? GetProcAddress(ours, "D3D11CreateDevice") : nullptr));
  auto createPlain = reinterpret_cast<PFN_D3D11_CREATE_DEVICE>(
      reinterpret_cast<void*>(system ? GetProcAddress(system, "D3D11CreateDevice") : nullptr));
  constexpr int kThreads[] = {1, 4, 16};
  std::vector<ID3D11DeviceContext*> contexts;
  for (int i = 0; create && i < 16; ++i) {
    if (ID3D11DeviceContext* c = MakeContext(create)) contexts.push_back(c);
  }
  std::vector<ID3D11DeviceContext*> plainContexts;
  for (int i = 0; createPlain && i < 16; ++i) {
    if (ID3D11DeviceContext* c = MakeContext(createPlain)) plainContexts.push_back(c);
  }
  if (ours == system || contexts.size() != 16 || plainContexts.size() != 16 ||
      Table(contexts[0]) == Table(plainContexts[0])) {
    std::printf("logging: set-up failed (devices, or the context was not intercepted)\n");
    return 1;
  }
  ID3D11DeviceContext* intercepted = contexts[0];
  ID3D11DeviceContext* plain = plainContexts[0];

  const int calls = 2000000 / g_scale;
  auto t = Interleave(g_rounds, {
                                    [&] { return NanosecondsPerGetType(intercepted, calls); },
                                    [&] { return NanosecondsPerGetType(plain, calls); },
                                });
  // The goal is in nanoseconds: the median of the rounds' differences.
  const Spread more = DifferenceOf(t[0], t[1]);
  char detail[120];
  std::snprintf(detail, sizeof detail, "%.3g ns / %.3g ns (%+.2f ns, q1..q3 %+.2f..%+.2f)",
                Quartiles(t[0]).median, Quartiles(t[1]).median, more.median, more.low, more.high);
  PrintRow("unhooked GetType, Logging: intercepted / never", RatioOf(t[0], t[1]), "<= +1 ns",
           detail);

  HANDLE file = OpenLikeTheLog("bench_floor.log");
  const int draws = 20000 / g_scale;
  t = Interleave(g_rounds, {
                               [&] { return MicrosecondsPerDraw(intercepted, draws); },
                               [&] { return MicrosecondsPerFloorDraw(plain, file, draws); },
                           });
  PrintRow("hooked Draw, Logging: Trevan11 / format+WriteFile+Draw", RatioOf(t[0], t[1]), "<= 1.05",
           Pair(Quartiles(t[0]).median, Quartiles(t[1]).median, "us"));

  for (int count : kThreads) {
    // The same number of lines in every round, however many write them.
    const int lines = std::max(1, 16000 / count / g_scale);
    t = Interleave(g_rounds,
                   {
                       [&] { return LinesPerSecond(&contexts, nullptr, count, lines); },
                       [&] { return LinesPerSecond(&plainContexts, file, count, lines); },
                       [&] { return LinesPerSecond(&plainContexts, nullptr, count, lines); },
                   });
    const std::string threads = std::to_string(count) + " thread(s)";
    PrintRow("lines/s, " + threads + ": Trevan11 / format+WriteFile+Draw", RatioOf(t[0], t[1]),
             ">= 0.9", Pair(Quartiles(t[0]).median, Quartiles(t[1]).median, "/s"));
    // What the platform's Draw alone allows, never intercepted: the traced
    // figure cannot pass it.
    PrintRow("  control, " + threads + ": Draw alone / format+WriteFile+Draw", RatioOf(t[2], t[1]),
             "-", Pair(Quartiles(t[2]).median, Quartiles(t[1]).median, "/s"));
  }
  CloseHandle(file);
  DeleteFileA("bench_floor.log");
  for (ID3D11DeviceContext* c : contexts) c->Release();
  for (ID3D11DeviceContext* c : plainContexts) c->Release();
  FreeLibrary(system);
  FreeLibrary(ours);
  return 0;
}

// --- writers: the direct and the mapped log side by side --------------------
//
// Two copies of Trevan11 in one process, each loaded with settings of its
// own: d3d11.dll with the direct writer, trevan11_mapped.dll with the
// mapped one, each logging into a folder of its own (one process id names
// both logs).

void WriteLogSettings(const char* name, const char* writer, const char* folder) {
  std::FILE* file = std::fopen(name, "w");
  std::fprintf(file,
               "{\"Cloud\":{\"Mode\":\"Logging\",\"Log\":{\"Writer\":\"%s\",\"Folder\":\"%s\"}}}",
               writer, folder);
  std::fclose(file);
}

std::vector<ID3D11DeviceContext*> Contexts(HMODULE library, int count) {
  auto create = reinterpret_cast<PFN_D3D11_CREATE_DEVICE>(
      reinterpret_cast<void*>(library ? GetProcAddress(library, "D3D11CreateDevice") : nullptr));
  std::vector<ID3D11DeviceContext*> contexts;
  for (int i = 0; create && i < count; ++i) {
    if (ID3D11DeviceContext* c = MakeContext(create)) contexts.push_back(c);
  }
  return contexts;
}

double SecondsPerLine(const std::vector<ID3D11DeviceContext*>* contexts, HANDLE file, int count,
                      int lines) {
  return 1 / LinesPerSecond(contexts, file, count, lines);
}

// The slowest of `lines` traced Draws on one thread, in milliseconds, and
// their median in microseconds.
std::pair<double, double> SlowestLine(ID3D11DeviceContext* context, int lines) {
  std::vector<double> times(lines);
  for (int i = 0; i < lines; ++i) {
    const double start = Now();
    context->Draw(3, 0);
    times[i] = Now() - start;
  }
  const double slowest = *std::max_element(times.begin(), times.end());
  return {slowest * 1e3, Quartiles(times).median * 1e6};
}

__attribute__((noipa)) double NanosecondsPerFormat(bool ours, int lines) {
  SIZE_T sink = 0;
  char text[1024];
  const double start = Now();
  for (int i = 0; i < lines; ++i) {
    if (ours) {
      sink += FormattedLength("ID3D11DeviceContext::DrawIndexed(%d, %d, %d)\n", 36, i, -4);
    } else {
      sink += static_cast<SIZE_T>(std::snprintf(
          text, sizeof text, "ID3D11DeviceContext::DrawIndexed(%d, %d, %d)\r\n", 36, i, -4));
    }
  }
  const double ns = (Now() - start) * 1e9 / lines;
  g_sink = sink;
  return ns;
}

int Writers(const Paths& paths) {
  CreateDirectoryA("direct", nullptr);
  CreateDirectoryA("mapped", nullptr);
  WriteLogSettings("bench_direct.json", "Direct", "direct");
  WriteLogSettings("bench_mapped.json", "Mapped", "mapped");
  char mappedPath[MAX_PATH];
  std::snprintf(mappedPath, sizeof mappedPath, "%s\\trevan11_mapped.dll", paths.here);
  _putenv_s("ZORVA_CONFIG", "bench_direct.json");
  HMODULE direct = LoadLibraryA(paths.ours);
  _putenv_s("ZORVA_CONFIG", "bench_mapped.json");
  HMODULE mapped = LoadLibraryA(mappedPath);
  HMODULE system = LoadLibraryA(paths.system);
  std::vector<ID3D11DeviceContext*> directContexts = Contexts(direct, 16);
  std::vector<ID3D11DeviceContext*> mappedContexts = Contexts(mapped, 16);
  std::vector<ID3D11DeviceContext*> plainContexts = Contexts(system, 16);
  if (!direct || !mapped || direct == mapped || directContexts.size() != 16 ||
      mappedContexts.size() != 16 || plainContexts.size() != 16 ||
      Table(directContexts[0]) == Table(plainContexts[0]) ||
      Table(mappedContexts[0]) == Table(plainContexts[0])) {
    std::printf("writers: set-up failed (two copies of Trevan11, or their contexts)\n");
    return 1;
  }
  HANDLE file = OpenLikeTheLog("bench_floor.log");
  for (int count : {1, 4, 16}) {
    const int lines = std::max(1, 16000 / count / g_scale);
    const auto t = Interleave(
        g_rounds, {
                      [&] { return SecondsPerLine(&mappedContexts, nullptr, count, lines); },
                      [&] { return SecondsPerLine(&directContexts, nullptr, count, lines); },
                      [&] { return SecondsPerLine(&plainContexts, file, count, lines); },
                      [&] { return SecondsPerLine(&plainContexts, nullptr, count, lines); },
                  });
    const std::string threads = std::to_string(count) + " thread(s)";
    PrintRow("per line, " + threads + ": mapped / direct writer", RatioOf(t[0], t[1]), "-",
             Pair(Quartiles(t[0]).median * 1e6, Quartiles(t[1]).median * 1e6, "us"));
    // The writers' own cost: each less the platform's Draw alone (never
    // intercepted), in the same round. Where the Draw costs more than the
    // line (many threads on the platform's own locks), only this tells the
    // writers apart.
    std::vector<double> mappedOwn, directOwn;
    for (size_t r = 0; r < t[0].size(); ++r) {
      mappedOwn.push_back(t[0][r] - t[3][r]);
      directOwn.push_back(t[1][r] - t[3][r]);
    }
    PrintRow("  writer's own per line, " + threads + ": mapped / direct",
             RatioOf(mappedOwn, directOwn), "<= 0.35",
             Pair(Quartiles(mappedOwn).median * 1e6, Quartiles(directOwn).median * 1e6, "us"));
    // The writers alone: a traced call the platform answers at once, each
    // less that call without us in the same round.
    const auto alone = Interleave(
        g_rounds,
        {
            [&] { return 1 / LinesPerSecond(&mappedContexts, nullptr, count, lines, true); },
            [&] { return 1 / LinesPerSecond(&directContexts, nullptr, count, lines, true); },
            [&] { return 1 / LinesPerSecond(&plainContexts, nullptr, count, lines, true); },
        });
    std::vector<double> mappedAlone, directAlone;
    for (size_t r = 0; r < alone[0].size(); ++r) {
      mappedAlone.push_back(alone[0][r] - alone[2][r]);
      directAlone.push_back(alone[1][r] - alone[2][r]);
    }
    char platform[64];
    std::snprintf(platform, sizeof platform, " (DrawAuto alone %.3g us)",
                  Quartiles(alone[2]).median * 1e6);
    PrintRow("  writer alone per line (DrawAuto), " + threads + ": mapped / direct",
             RatioOf(mappedAlone, directAlone), "<= 0.35",
             Pair(Quartiles(mappedAlone).median * 1e6, Quartiles(directAlone).median * 1e6, "us") +
                 platform);
    // The honest floor: what the direct writer does by hand, and the Draw.
    PrintRow("lines/s, " + threads + ": direct / format+WriteFile+Draw", RatioOf(t[2], t[1]),
             ">= 0.9", Pair(1 / Quartiles(t[1]).median, 1 / Quartiles(t[2]).median, "/s"));
  }
  CloseHandle(file);
  DeleteFileA("bench_floor.log");

  // Long enough to open many chunks: the slowest line is the one that opens one.
  const int slowLines = 3000000 / g_scale;
  for (int i = 0; i < 2; ++i) {
    const auto [slowest, median] =
        SlowestLine(i == 0 ? mappedContexts[0] : directContexts[0], slowLines);
    char detail[120];
    std::snprintf(detail, sizeof detail, "slowest %.3g ms of %d lines, median %.3g us", slowest,
                  slowLines, median);
    PrintRow(i == 0 ? "slowest line, 1 thread, mapped writer (ms)"
                    : "slowest line, 1 thread, direct writer (ms)",
             Spread{slowest, slowest, slowest}, i == 0 ? "<= 3 ms" : "-", detail);
  }

  const int formats = 1000000 / g_scale;
  const auto f = Interleave(g_rounds, {
                                          [&] { return NanosecondsPerFormat(true, formats); },
                                          [&] { return NanosecondsPerFormat(false, formats); },
                                      });
  PrintRow("format a line: the log's formatter (CR LF) / snprintf", RatioOf(f[0], f[1]), "-",
           Pair(Quartiles(f[0]).median, Quartiles(f[1]).median, "ns"));

  for (auto* list : {&directContexts, &mappedContexts, &plainContexts}) {
    for (ID3D11DeviceContext* c : *list) c->Release();
  }
  FreeLibrary(system);
  FreeLibrary(mapped);
  FreeLibrary(direct);
  return 0;
}

// --- times: what the time prefix ("Cloud/Log/Times") adds to a line ------
//
// Four copies of Trevan11, each loaded with settings of its own and logging
// into a folder of its own: plain and timed with the direct writer
// (d3d11.dll, trevan11_mapped.dll), plain and timed with the mapped one
// (trevan11_system.dll, trevan11_timed.dll). The mapped pair shows the
// prefix best: there the line itself is a memory copy. Then the prefix's
// own work (the performance counter, the thread id, the digits) against
// the line's formatting, and each of its parts alone.

void WriteTimesSettings(const char* name, bool times, const char* writer, const char* folder) {
  std::FILE* file = std::fopen(name, "w");
  std::fprintf(file,
               "{\"Cloud\":{\"Mode\":\"Logging\",\"Log\":{\"Times\":%s,\"Writer\":\"%s\","
               "\"Folder\":\"%s\"}}}",
               times ? "true" : "false", writer, folder);
  std::fclose(file);
}

enum class PrefixPart { Whole, Clock, Counter, Thread, Digits };

// The log's own counter for the lines' times, as Trevan11 reads it; started
// once, so that it has calibrated before the first round.
zorva::LineCounter& BenchCounter() {
  static zorva::LineCounter counter;
  static const bool started = (counter.Start(true), true);
  (void)started;
  return counter;
}

// One loop for every part, as the other figures are made.
__attribute__((noipa)) double NanosecondsPerPrefix(PrefixPart part, int lines) {
  SIZE_T sink = 0;
  char prefix[zorva::kLinePrefixSize];
  zorva::LineCounter& counter = BenchCounter();
  const zorva::LineClock clock(counter.from(), counter.frequency());
  const double start = Now();
  for (int i = 0; i < lines; ++i) {
    switch (part) {
      case PrefixPart::Whole:
        sink += clock.Prefix(prefix, counter.Now(), static_cast<uint32_t>(GetCurrentThreadId()));
        break;
      case PrefixPart::Clock: sink += static_cast<SIZE_T>(counter.Now()); break;
      case PrefixPart::Counter: {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        sink += static_cast<SIZE_T>(now.QuadPart);
        break;
      }
      case PrefixPart::Thread: sink += GetCurrentThreadId(); break;
      case PrefixPart::Digits:
        // A time of an hour into the session, moving as a line's does.
        sink += clock.Prefix(prefix, counter.from() + 3600 * counter.frequency() + 3 * i, 1234);
        break;
    }
  }
  const double ns = (Now() - start) * 1e9 / lines;
  g_sink = sink;
  return ns;
}

int Times(const Paths& paths) {
  struct Copy {
    const char* file;
    const char* settings;
    bool times;
    const char* writer;
    const char* folder;
  } const copies[] = {
      {"d3d11.dll", "bench_plain.json", false, "Direct", "plain"},
      {"trevan11_mapped.dll", "bench_timed.json", true, "Direct", "timed"},
      {"trevan11_system.dll", "bench_plain_mapped.json", false, "Mapped", "plain_mapped"},
      {"trevan11_timed.dll", "bench_timed_mapped.json", true, "Mapped", "timed_mapped"},
  };
  constexpr size_t kCopies = std::size(copies);
  HMODULE libraries[kCopies] = {};
  std::vector<ID3D11DeviceContext*> contexts[kCopies];
  bool ready = true;
  for (size_t i = 0; i < kCopies; ++i) {
    const Copy& copy = copies[i];
    CreateDirectoryA(copy.folder, nullptr);
    WriteTimesSettings(copy.settings, copy.times, copy.writer, copy.folder);
    char path[MAX_PATH];
    std::snprintf(path, sizeof path, "%s\\%s", paths.here, copy.file);
    _putenv_s("ZORVA_CONFIG", copy.settings);
    libraries[i] = LoadLibraryA(path);
    contexts[i] = Contexts(libraries[i], 4);
    ready = ready && libraries[i] && contexts[i].size() == 4;
  }
  for (size_t i = 0; ready && i < kCopies; ++i) {
    for (size_t j = 0; j < i; ++j) {
      ready =
          ready && libraries[i] != libraries[j] && Table(contexts[i][0]) != Table(contexts[j][0]);
    }
  }
  if (!ready) {
    std::printf("times: set-up failed (four copies of Trevan11, or their contexts)\n");
    return 1;
  }
  for (int pair : {0, 2}) {
    const char* writer = pair == 0 ? "direct writer" : "mapped writer";
    for (int count : {1, 4}) {
      const int lines = std::max(1, (pair == 0 ? 16000 : 64000) / count / g_scale);
      // The mapped pair's line is a traced DrawAuto, which the platform
      // answers at once: the line and little else.
      const bool alone = pair == 2;
      const auto t = Interleave(
          g_rounds,
          {
              [&] { return 1 / LinesPerSecond(&contexts[pair + 1], nullptr, count, lines, alone); },
              [&] { return 1 / LinesPerSecond(&contexts[pair], nullptr, count, lines, alone); },
          });
      const std::string threads = std::to_string(count) + " thread(s)";
      PrintRow(
          "per line, " + threads + ": timed / plain (" + writer + (alone ? ", DrawAuto)" : ")"),
          RatioOf(t[0], t[1]), "-",
          Pair(Quartiles(t[0]).median * 1e6, Quartiles(t[1]).median * 1e6, "us"));
      const Spread added = DifferenceOf(t[0], t[1]);
      char detail[80];
      std::snprintf(detail, sizeof detail, "%.3g ns (q1..q3 %.3g..%.3g)", added.median * 1e9,
                    added.low * 1e9, added.high * 1e9);
      PrintRow("  the prefix's share per line, " + threads + " (ns)",
               Spread{added.median * 1e9, added.low * 1e9, added.high * 1e9},
               pair == 2 ? "<= 50" : "-", detail);
    }
  }
  const int formats = 1000000 / g_scale;
  BenchCounter();
  Sleep(50);  // past the counter's calibration
  const auto f =
      Interleave(g_rounds, {
                               [&] { return NanosecondsPerPrefix(PrefixPart::Whole, formats); },
                               [&] { return NanosecondsPerFormat(true, formats); },
                               [&] { return NanosecondsPerPrefix(PrefixPart::Clock, formats); },
                               [&] { return NanosecondsPerPrefix(PrefixPart::Counter, formats); },
                               [&] { return NanosecondsPerPrefix(PrefixPart::Thread, formats); },
                               [&] { return NanosecondsPerPrefix(PrefixPart::Digits, formats); },
                           });
  PrintRow("the prefix alone / the line's formatting", RatioOf(f[0], f[1]), "<= 1",
           Pair(Quartiles(f[0]).median, Quartiles(f[1]).median, "ns"));
  const std::string clockRead =
      std::string("the clock read (") +
      (BenchCounter().deriving() ? "derived from the time stamps" : "QueryPerformanceCounter") +
      ")";
  const char* const parts[] = {clockRead.c_str(), "QueryPerformanceCounter itself",
                               "the thread's id", "the digits"};
  for (size_t i = 0; i < std::size(parts); ++i) {
    const Spread part = Quartiles(f[2 + i]);
    char detail[80];
    std::snprintf(detail, sizeof detail, "%.3g ns (q1..q3 %.3g..%.3g)", part.median, part.low,
                  part.high);
    PrintRow(std::string("  of it: ") + parts[i] + " (ns)", part, "-", detail);
  }
  for (auto& list : contexts) {
    for (ID3D11DeviceContext* c : list) c->Release();
  }
  for (size_t i = kCopies; i-- > 0;) FreeLibrary(libraries[i]);
  return 0;
}

// --- kept: the kept log (Cloud/Log/Keep) against the mapped writer ----------
//
// Two copies of Trevan11, each loaded with settings of its own: d3d11.dll
// with the mapped writer, trevan11_kept.dll with a kept log of 16 MiB, each
// logging into a folder of its own. The kept log is made to go round its
// ring before anything is timed, so that every timed line overwrites.

void WriteKeptSettings(const char* name, const char* folder) {
  std::FILE* file = std::fopen(name, "w");
  std::fprintf(file, "{\"Cloud\":{\"Mode\":\"Logging\",\"Log\":{\"Keep\":16,\"Folder\":\"%s\"}}}",
               folder);
  std::fclose(file);
}

int Kept(const Paths& paths) {
  CreateDirectoryA("mapped", nullptr);
  CreateDirectoryA("kept", nullptr);
  WriteLogSettings("bench_mapped.json", "Mapped", "mapped");
  WriteKeptSettings("bench_kept.json", "kept");
  char keptPath[MAX_PATH];
  std::snprintf(keptPath, sizeof keptPath, "%s\\trevan11_kept.dll", paths.here);
  _putenv_s("ZORVA_CONFIG", "bench_mapped.json");
  HMODULE mapped = LoadLibraryA(paths.ours);
  _putenv_s("ZORVA_CONFIG", "bench_kept.json");
  HMODULE kept = LoadLibraryA(keptPath);
  HMODULE system = LoadLibraryA(paths.system);
  std::vector<ID3D11DeviceContext*> mappedContexts = Contexts(mapped, 16);
  std::vector<ID3D11DeviceContext*> keptContexts = Contexts(kept, 16);
  std::vector<ID3D11DeviceContext*> plainContexts = Contexts(system, 16);
  if (!mapped || !kept || mapped == kept || mappedContexts.size() != 16 ||
      keptContexts.size() != 16 || plainContexts.size() != 16 ||
      Table(mappedContexts[0]) == Table(plainContexts[0]) ||
      Table(keptContexts[0]) == Table(plainContexts[0])) {
    std::printf("kept: set-up failed (two copies of Trevan11, or their contexts)\n");
    return 1;
  }
  // More than 16 MiB of lines (each over 30 bytes): the ring has gone round.
  for (int i = 0; i < 600000; ++i) keptContexts[0]->DrawAuto();
  for (int count : {1, 4, 16}) {
    const int lines = std::max(1, 16000 / count / g_scale);
    const std::string threads = std::to_string(count) + " thread(s)";
    // The writer alone: a traced call the platform answers at once, each
    // less that call without us in the same round.
    const auto alone = Interleave(
        g_rounds,
        {
            [&] { return 1 / LinesPerSecond(&keptContexts, nullptr, count, lines, true); },
            [&] { return 1 / LinesPerSecond(&mappedContexts, nullptr, count, lines, true); },
            [&] { return 1 / LinesPerSecond(&plainContexts, nullptr, count, lines, true); },
        });
    std::vector<double> keptAlone, mappedAlone;
    for (size_t r = 0; r < alone[0].size(); ++r) {
      keptAlone.push_back(alone[0][r] - alone[2][r]);
      mappedAlone.push_back(alone[1][r] - alone[2][r]);
    }
    char platform[64];
    std::snprintf(platform, sizeof platform, " (DrawAuto alone %.3g us)",
                  Quartiles(alone[2]).median * 1e6);
    PrintRow("kept log, writer alone per line (DrawAuto), " + threads + ": kept / mapped",
             RatioOf(keptAlone, mappedAlone), "<= 1.1",
             Pair(Quartiles(keptAlone).median * 1e6, Quartiles(mappedAlone).median * 1e6, "us") +
                 platform);
    // With the Draw in the line: each less the platform's Draw alone.
    const auto t = Interleave(
        g_rounds, {
                      [&] { return SecondsPerLine(&keptContexts, nullptr, count, lines); },
                      [&] { return SecondsPerLine(&mappedContexts, nullptr, count, lines); },
                      [&] { return SecondsPerLine(&plainContexts, nullptr, count, lines); },
                  });
    std::vector<double> keptOwn, mappedOwn;
    for (size_t r = 0; r < t[0].size(); ++r) {
      keptOwn.push_back(t[0][r] - t[2][r]);
      mappedOwn.push_back(t[1][r] - t[2][r]);
    }
    PrintRow("  kept log, own per line (Draw), " + threads + ": kept / mapped",
             RatioOf(keptOwn, mappedOwn), "-",
             Pair(Quartiles(keptOwn).median * 1e6, Quartiles(mappedOwn).median * 1e6, "us"));
    PrintRow("  kept log, whole line (Draw), " + threads + ": kept / mapped", RatioOf(t[0], t[1]),
             "-", Pair(Quartiles(t[0]).median * 1e6, Quartiles(t[1]).median * 1e6, "us"));
  }
  for (auto* list : {&mappedContexts, &keptContexts, &plainContexts}) {
    for (ID3D11DeviceContext* c : *list) c->Release();
  }
  FreeLibrary(system);
  FreeLibrary(kept);
  FreeLibrary(mapped);
  return 0;
}

// --- selected: a method that Cloud/Log/Calls leaves out ---------------------
//
// Trevan11 in Logging mode with a selection that leaves out the draws
// ("Calls": ["Presents"]): the Draw of one of its contexts against the Draw
// of a never-intercepted one. The method is not hooked; what is left is the
// table's forwarding code.

// The size of the one log in `folder`, or -1.
long long LogBytes(const char* folder) {
  char pattern[MAX_PATH];
  std::snprintf(pattern, sizeof pattern, "%s\\ZorvaD3D11_*.log", folder);
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA(pattern, &found);
  if (find == INVALID_HANDLE_VALUE) return -1;
  FindClose(find);
  return (static_cast<long long>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
}

int Selected(const Paths& paths) {
  CreateDirectoryA("selected", nullptr);
  std::FILE* settings = std::fopen("bench_selected.json", "w");
  std::fprintf(settings,
               "{\"Cloud\":{\"Mode\":\"Logging\",\"Log\":{\"Calls\":[\"Presents\"],"
               "\"Folder\":\"selected\"}}}");
  std::fclose(settings);
  _putenv_s("ZORVA_CONFIG", "bench_selected.json");
  HMODULE ours = LoadLibraryA(paths.ours);
  HMODULE system = LoadLibraryA(paths.system);
  const std::vector<ID3D11DeviceContext*> selected = Contexts(ours, 1);
  const std::vector<ID3D11DeviceContext*> plain = Contexts(system, 1);
  if (ours == system || selected.size() != 1 || plain.size() != 1 ||
      Table(selected[0]) == Table(plain[0])) {
    std::printf("selected: set-up failed (devices, or the context was not intercepted)\n");
    return 1;
  }
  const long long before = LogBytes("selected");
  const int draws = 200000 / g_scale;
  const auto t = Interleave(g_rounds, {
                                          [&] { return MicrosecondsPerDraw(selected[0], draws); },
                                          [&] { return MicrosecondsPerDraw(plain[0], draws); },
                                      });
  const Spread more = DifferenceOf(t[0], t[1]);
  char detail[120];
  std::snprintf(detail, sizeof detail, "%.3g ns / %.3g ns (%+.2f ns, q1..q3 %+.2f..%+.2f)",
                Quartiles(t[0]).median * 1e3, Quartiles(t[1]).median * 1e3, more.median * 1e3,
                more.low * 1e3, more.high * 1e3);
  PrintRow("Draw left out by Calls [\"Presents\"]: intercepted / never", RatioOf(t[0], t[1]),
           "<= +1 ns", detail);
  // The same for a draw the platform answers at once (no stream-output
  // buffer bound): where the Draw itself costs hundreds of nanoseconds, its
  // rounds spread wider than the goal; this one's do not.
  const auto a =
      Interleave(g_rounds, {
                               [&] { return MicrosecondsPerDrawAuto(selected[0], draws); },
                               [&] { return MicrosecondsPerDrawAuto(plain[0], draws); },
                           });
  const Spread moreAuto = DifferenceOf(a[0], a[1]);
  std::snprintf(detail, sizeof detail, "%.3g ns / %.3g ns (%+.2f ns, q1..q3 %+.2f..%+.2f)",
                Quartiles(a[0]).median * 1e3, Quartiles(a[1]).median * 1e3, moreAuto.median * 1e3,
                moreAuto.low * 1e3, moreAuto.high * 1e3);
  PrintRow("DrawAuto left out by Calls [\"Presents\"]: intercepted / never", RatioOf(a[0], a[1]),
           "<= +1 ns", detail);
  if (LogBytes("selected") != before)
    std::printf("selected: the draws left out were written to the log\n");
  selected[0]->Release();
  plain[0]->Release();
  FreeLibrary(system);
  FreeLibrary(ours);
  return 0;
}

// --- frame: a heavy frame, drawn for real -----------------------------------
//
// N tiny triangles a frame, half Draw and half DrawIndexed, then one
// Present, as a game's render thread makes them: through the system's
// library (base), Trevan11 in System mode, and Trevan11 in Logging mode with
// each writer (three copies of it, loaded with settings of their own). The
// figures: the render thread's CPU time per logged line (Logging minus
// System, over the frame's N + 1 lines), and the frame rate against System.

using CompileFn = HRESULT(WINAPI*)(const void*, SIZE_T, const char*, const void*, void*,
                                   const char*, const char*, UINT, UINT, ID3DBlob**, ID3DBlob**);

struct Scene {
  HWND window = nullptr;
  IDXGISwapChain* chain = nullptr;
  ID3D11Device* device = nullptr;
  ID3D11DeviceContext* context = nullptr;
  // The vertex shader's uniforms (an offset), bound once; and the same as
  // a dynamic buffer, bound by the frames that map it.
  ID3D11Buffer* uniforms = nullptr;
  ID3D11Buffer* mapped = nullptr;
  std::vector<IUnknown*> held;
};

ID3DBlob* Compile(CompileFn compile, const char* source, const char* target) {
  ID3DBlob* code = nullptr;
  ID3DBlob* errors = nullptr;
  compile(source, std::strlen(source), nullptr, nullptr, nullptr, "main", target, 0, 0, &code,
          &errors);
  if (errors) errors->Release();
  return code;
}

bool MakeScene(HMODULE library, CompileFn compile, Scene& scene) {
  auto create = reinterpret_cast<PFN_D3D11_CREATE_DEVICE_AND_SWAP_CHAIN>(reinterpret_cast<void*>(
      library ? GetProcAddress(library, "D3D11CreateDeviceAndSwapChain") : nullptr));
  if (!create) return false;
  scene.window = CreateWindowA("STATIC", "bench", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr,
                               nullptr, nullptr, nullptr);
  DXGI_SWAP_CHAIN_DESC desc{};
  desc.BufferDesc = {64, 64, {0, 1}, DXGI_FORMAT_R8G8B8A8_UNORM};
  desc.SampleDesc.Count = 1;
  desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
  desc.BufferCount = 1;
  desc.OutputWindow = scene.window;
  desc.Windowed = TRUE;
  if (FAILED(create(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                    &desc, &scene.chain, &scene.device, nullptr, &scene.context)))
    return false;
  ID3D11Texture2D* back = nullptr;
  scene.chain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&back));
  ID3D11RenderTargetView* target = nullptr;
  if (back) scene.device->CreateRenderTargetView(back, nullptr, &target);
  if (back) back->Release();
  ID3DBlob* vs = Compile(
      compile,
      "cbuffer u : register(b0) { float4 offset; };"
      "float4 main(float2 p : POSITION) : SV_Position { return float4(p + offset.xy, 0, 1); }",
      "vs_4_0");
  ID3DBlob* ps =
      Compile(compile, "float4 main() : SV_Target { return float4(1, 1, 1, 1); }", "ps_4_0");
  if (!target || !vs || !ps) return false;
  ID3D11VertexShader* vertexShader = nullptr;
  ID3D11PixelShader* pixelShader = nullptr;
  ID3D11InputLayout* layout = nullptr;
  const D3D11_INPUT_ELEMENT_DESC element = {
      "POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0};
  scene.device->CreateVertexShader(vs->GetBufferPointer(), vs->GetBufferSize(), nullptr,
                                   &vertexShader);
  scene.device->CreatePixelShader(ps->GetBufferPointer(), ps->GetBufferSize(), nullptr,
                                  &pixelShader);
  scene.device->CreateInputLayout(&element, 1, vs->GetBufferPointer(), vs->GetBufferSize(),
                                  &layout);
  vs->Release();
  ps->Release();
  // A triangle of a few pixels.
  const float vertices[] = {0, 0, 0.05f, 0, 0, 0.05f};
  const unsigned short indices[] = {0, 1, 2};
  ID3D11Buffer* vertexBuffer = nullptr;
  ID3D11Buffer* indexBuffer = nullptr;
  const D3D11_BUFFER_DESC vb = {
      sizeof vertices, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
  const D3D11_BUFFER_DESC ib = {
      sizeof indices, D3D11_USAGE_DEFAULT, D3D11_BIND_INDEX_BUFFER, 0, 0, 0};
  const D3D11_SUBRESOURCE_DATA vd = {vertices, 0, 0}, id = {indices, 0, 0};
  scene.device->CreateBuffer(&vb, &vd, &vertexBuffer);
  scene.device->CreateBuffer(&ib, &id, &indexBuffer);
  const float offset0[4] = {};
  const D3D11_BUFFER_DESC cb = {
      sizeof offset0, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0};
  const D3D11_SUBRESOURCE_DATA cd = {offset0, 0, 0};
  scene.device->CreateBuffer(&cb, &cd, &scene.uniforms);
  const D3D11_BUFFER_DESC dynamic = {sizeof offset0,
                                     D3D11_USAGE_DYNAMIC,
                                     D3D11_BIND_CONSTANT_BUFFER,
                                     D3D11_CPU_ACCESS_WRITE,
                                     0,
                                     0};
  scene.device->CreateBuffer(&dynamic, &cd, &scene.mapped);
  scene.held = {target,       vertexShader, pixelShader,    layout,
                vertexBuffer, indexBuffer,  scene.uniforms, scene.mapped};
  for (IUnknown* object : scene.held) {
    if (!object) return false;
  }
  ID3D11DeviceContext* c = scene.context;
  const UINT stride = 2 * sizeof(float), offset = 0;
  c->OMSetRenderTargets(1, &target, nullptr);
  const D3D11_VIEWPORT viewport = {0, 0, 64, 64, 0, 1};
  c->RSSetViewports(1, &viewport);
  c->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
  c->IASetInputLayout(layout);
  c->IASetVertexBuffers(0, 1, &vertexBuffer, &stride, &offset);
  c->IASetIndexBuffer(indexBuffer, DXGI_FORMAT_R16_UINT, 0);
  c->VSSetShader(vertexShader, nullptr, 0);
  c->VSSetConstantBuffers(0, 1, &scene.uniforms);
  c->PSSetShader(pixelShader, nullptr, 0);
  return true;
}

void FreeScene(Scene& scene) {
  if (scene.context) scene.context->ClearState();
  for (IUnknown* object : scene.held) {
    if (object) object->Release();
  }
  for (IUnknown* object :
       std::initializer_list<IUnknown*>{scene.context, scene.chain, scene.device}) {
    if (object) object->Release();
  }
  if (scene.window) DestroyWindow(scene.window);
}

double ThreadSeconds() {
  FILETIME created, ended, kernel, user;
  GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user);
  auto seconds = [](const FILETIME& t) {
    return static_cast<double>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) *
           1e-7;
  };
  return seconds(kernel) + seconds(user);
}

struct FrameTimes {
  double wall, cpu;
};

__attribute__((noipa)) FrameTimes DrawFrames(const Scene& scene, int draws, int frames) {
  ID3D11DeviceContext* c = scene.context;
  const double cpu = ThreadSeconds();
  const double start = Now();
  for (int f = 0; f < frames; ++f) {
    for (int i = 0; i < draws / 2; ++i) {
      c->Draw(3, 0);
      c->DrawIndexed(3, 0, 0);
    }
    scene.chain->Present(0, 0);
  }
  return {Now() - start, ThreadSeconds() - cpu};
}

int Frame(const Paths& paths) {
  CreateDirectoryA("direct", nullptr);
  CreateDirectoryA("mapped", nullptr);
  WriteLogSettings("bench_direct.json", "Direct", "direct");
  WriteLogSettings("bench_mapped.json", "Mapped", "mapped");
  WriteSettings("bench_system.json", "System");
  char mappedPath[MAX_PATH], systemPath[MAX_PATH];
  std::snprintf(mappedPath, sizeof mappedPath, "%s\\trevan11_mapped.dll", paths.here);
  std::snprintf(systemPath, sizeof systemPath, "%s\\trevan11_system.dll", paths.here);
  HMODULE libraries[4];
  libraries[0] = LoadLibraryA(paths.system);
  _putenv_s("ZORVA_CONFIG", "bench_system.json");
  libraries[1] = LoadLibraryA(systemPath);
  _putenv_s("ZORVA_CONFIG", "bench_direct.json");
  libraries[2] = LoadLibraryA(paths.ours);
  _putenv_s("ZORVA_CONFIG", "bench_mapped.json");
  libraries[3] = LoadLibraryA(mappedPath);
  HMODULE compiler = LoadLibraryA("d3dcompiler_47.dll");
  auto compile = reinterpret_cast<CompileFn>(
      reinterpret_cast<void*>(compiler ? GetProcAddress(compiler, "D3DCompile") : nullptr));
  Scene scenes[4];
  bool ready = compile != nullptr;
  for (int i = 0; ready && i < 4; ++i) ready = MakeScene(libraries[i], compile, scenes[i]);
  if (!ready) {
    std::printf("frame: set-up failed (the libraries, the compiler or a scene)\n");
    return 1;
  }
  // Enough draws in every round for the thread's CPU time, which the
  // platform counts in ticks of milliseconds.
  const int rounds = std::max(3, g_rounds / 3);
  for (int draws : {1000, 10000}) {
    const int frames = std::max(1, 200000 / draws / g_scale);
    std::vector<std::vector<double>> cpu(4), wall(4);
    const auto t =
        Interleave(rounds, {
                               [&] { return DrawFrames(scenes[0], draws, frames).wall; },
                               [&] {
                                 const FrameTimes f = DrawFrames(scenes[1], draws, frames);
                                 cpu[1].push_back(f.cpu);
                                 return f.wall;
                               },
                               [&] {
                                 const FrameTimes f = DrawFrames(scenes[2], draws, frames);
                                 cpu[2].push_back(f.cpu);
                                 return f.wall;
                               },
                               [&] {
                                 const FrameTimes f = DrawFrames(scenes[3], draws, frames);
                                 cpu[3].push_back(f.cpu);
                                 return f.wall;
                               },
                           });
    const double lines = static_cast<double>(frames) * (draws + 1);
    const std::string n = "heavy frame, N=" + std::to_string(draws);
    for (int writer = 2; writer <= 3; ++writer) {
      const char* name = writer == 2 ? "direct" : "mapped";
      // The rounds' differences are paired: the same round, the same
      // moment of the machine.
      Spread extra = DifferenceOf(cpu[writer], cpu[1]);
      extra = {extra.median / lines * 1e6, extra.low / lines * 1e6, extra.high / lines * 1e6};
      char detail[120];
      std::snprintf(detail, sizeof detail, "%.3g ms / %.3g ms of render-thread CPU per frame",
                    Quartiles(cpu[writer]).median * 1e3 / frames,
                    Quartiles(cpu[1]).median * 1e3 / frames);
      PrintRow(n + ": CPU us per line, " + name + " (Logging - System)", extra,
               writer == 3 ? "<= 1.0 us" : "-", detail);
      PrintRow(n + ": frame rate, " + name + " Logging / System", RatioOf(t[1], t[writer]), "-",
               Pair(frames / Quartiles(t[writer]).median, frames / Quartiles(t[1]).median, "fps"));
    }
    PrintRow(n + ": frame rate, System / base", RatioOf(t[0], t[1]), "-",
             Pair(frames / Quartiles(t[1]).median, frames / Quartiles(t[0]).median, "fps"));
  }
  for (Scene& scene : scenes) FreeScene(scene);
  for (int i = 3; i >= 0; --i) FreeLibrary(libraries[i]);
  return 0;
}

// --- counts: draws counted instead of a line each ---------------------------
//
// Trevan11 in Logging mode with "Draws": "Counts" (and "Times": true, as a
// log that stays on has it): a counted Draw against the same Draw on a
// never-intercepted context; a present the platform answers at once, after
// one draw, against the same on the system's library: what a present costs
// us; and a heavy frame (10,000 and 20,000 tiny triangles, one Present)
// through the system's library, through it, and through a copy with the
// log kept as well (trevan11_kept.dll, "Keep": 16), as a log left on in
// production is. A second device of the system's library is the control:
// what the figures read between two devices that run none of our code. And
// the log's bytes per frame.

void WriteCountsSettings(const char* name, const char* folder, bool keep) {
  std::FILE* file = std::fopen(name, "w");
  std::fprintf(file,
               "{\"Cloud\":{\"Mode\":\"Logging\",\"Log\":{\"Draws\":\"Counts\",\"Times\":true,"
               "%s\"Folder\":\"%s\"}}}",
               keep ? "\"Keep\":16," : "", folder);
  std::fclose(file);
}

// DXGI_PRESENT_TEST shows nothing and both runtimes answer it at once, so
// what is left of the call is ours: the present's counts line, its own
// line, the kept log's counters, the look for the trigger of full frames.
__attribute__((noipa)) double MicrosecondsPerTestPresent(const Scene& scene, int presents) {
  const double start = Now();
  for (int i = 0; i < presents; ++i) {
    scene.context->Draw(3, 0);
    scene.chain->Present(0, DXGI_PRESENT_TEST);
  }
  return (Now() - start) * 1e6 / presents;
}

// Until the device has done all it was given. The rounds turn from one
// device to the next; without this, a round starts while the frames the
// round before queued are still drawn (on a rasteriser that shares the
// processor) and pays for them, in its submit time as in its frame rate.
void WaitIdle(const Scene& scene, ID3D11Query* done) {
  if (!done) return;
  scene.context->End(done);
  while (scene.context->GetData(done, nullptr, 0, 0) == S_FALSE) Sleep(0);
}

// One round of frames, timed on the performance counter: each frame's
// submit time (before its first draw to after its last, before the
// Present: what the render thread spends handing the frame over, as
// drawcallperf measures it) and its Present's own time, their medians
// over the round's frames, and the round's wall time per frame.
struct SubmitRound {
  double submit, present, wall;
};

// The offsets a drawcallperf-like frame gives its draws, one each.
struct Offsets {
  float at[64][4];
  Offsets() {
    for (int i = 0; i < 64; ++i) {
      at[i][0] = static_cast<float>(i % 8) / 8 - 0.5f;
      at[i][1] = static_cast<float>(i / 8) / 8 - 0.5f;
      at[i][2] = at[i][3] = 0;
    }
  }
};

// How a frame's draws get their uniforms: none (bare draws), each its own
// first by UpdateSubresource, as drawcallperf applies each instance's
// uniforms before its draw, or by mapping a dynamic buffer with discard.
enum class Uniforms { None, Updated, Mapped };

void MapUniforms(ID3D11DeviceContext* c, ID3D11Buffer* buffer, const float* offset) {
  D3D11_MAPPED_SUBRESOURCE to;
  if (SUCCEEDED(c->Map(buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &to))) {
    std::memcpy(to.pData, offset, 4 * sizeof(float));
    c->Unmap(buffer, 0);
  }
}

__attribute__((noipa)) SubmitRound SubmitFrames(const Scene& scene, ID3D11Query* done, int draws,
                                                int frames, Uniforms uniforms = Uniforms::None) {
  static const Offsets offsets;
  ID3D11DeviceContext* c = scene.context;
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  const double tick = 1.0 / static_cast<double>(frequency.QuadPart);
  std::vector<double> submit(frames), present(frames);
  LARGE_INTEGER first, start, drawn, shown;
  if (uniforms == Uniforms::Mapped) c->VSSetConstantBuffers(0, 1, &scene.mapped);
  QueryPerformanceCounter(&first);
  start = first;
  for (int f = 0; f < frames; ++f) {
    if (uniforms == Uniforms::Updated) {
      for (int i = 0; i < draws / 2; ++i) {
        c->UpdateSubresource(scene.uniforms, 0, nullptr, offsets.at[(2 * i) & 63], 0, 0);
        c->Draw(3, 0);
        c->UpdateSubresource(scene.uniforms, 0, nullptr, offsets.at[(2 * i + 1) & 63], 0, 0);
        c->DrawIndexed(3, 0, 0);
      }
    } else if (uniforms == Uniforms::Mapped) {
      for (int i = 0; i < draws / 2; ++i) {
        MapUniforms(c, scene.mapped, offsets.at[(2 * i) & 63]);
        c->Draw(3, 0);
        MapUniforms(c, scene.mapped, offsets.at[(2 * i + 1) & 63]);
        c->DrawIndexed(3, 0, 0);
      }
    } else {
      for (int i = 0; i < draws / 2; ++i) {
        c->Draw(3, 0);
        c->DrawIndexed(3, 0, 0);
      }
    }
    QueryPerformanceCounter(&drawn);
    scene.chain->Present(0, 0);
    QueryPerformanceCounter(&shown);
    submit[f] = static_cast<double>(drawn.QuadPart - start.QuadPart) * tick;
    present[f] = static_cast<double>(shown.QuadPart - drawn.QuadPart) * tick;
    start = shown;
  }
  const SubmitRound round = {Quartiles(submit).median, Quartiles(present).median,
                             static_cast<double>(shown.QuadPart - first.QuadPart) * tick / frames};
  if (uniforms == Uniforms::Mapped) c->VSSetConstantBuffers(0, 1, &scene.uniforms);
  WaitIdle(scene, done);
  return round;
}

int Counts(const Paths& paths) {
  CreateDirectoryA("counts", nullptr);
  CreateDirectoryA("countskept", nullptr);
  WriteCountsSettings("bench_counts.json", "counts", false);
  WriteCountsSettings("bench_countskept.json", "countskept", true);
  char keptPath[MAX_PATH];
  std::snprintf(keptPath, sizeof keptPath, "%s\\trevan11_kept.dll", paths.here);
  HMODULE system = LoadLibraryA(paths.system);
  _putenv_s("ZORVA_CONFIG", "bench_counts.json");
  HMODULE ours = LoadLibraryA(paths.ours);
  _putenv_s("ZORVA_CONFIG", "bench_countskept.json");
  HMODULE kept = LoadLibraryA(keptPath);
  HMODULE compiler = LoadLibraryA("d3dcompiler_47.dll");
  auto compile = reinterpret_cast<CompileFn>(
      reinterpret_cast<void*>(compiler ? GetProcAddress(compiler, "D3DCompile") : nullptr));
  const std::vector<ID3D11DeviceContext*> counted = Contexts(ours, 1);
  const std::vector<ID3D11DeviceContext*> plain = Contexts(system, 1);
  // The system's, Counts with Times, Counts with Keep and Times, and the
  // system's again (the control).
  constexpr int kScenes = 4;
  static const char* const kNames[kScenes] = {"system", "Counts and Times",
                                              "Counts, Keep and Times", "a second system device"};
  Scene scenes[kScenes];
  ID3D11Query* done[kScenes] = {};
  bool ready = compile && ours != system && kept && kept != ours && counted.size() == 1 &&
               plain.size() == 1 && Table(counted[0]) != Table(plain[0]);
  const HMODULE sceneLibraries[kScenes] = {system, ours, kept, system};
  for (int i = 0; ready && i < kScenes; ++i) {
    ready = MakeScene(sceneLibraries[i], compile, scenes[i]);
    const D3D11_QUERY_DESC event = {D3D11_QUERY_EVENT, 0};
    ready = ready && SUCCEEDED(scenes[i].device->CreateQuery(&event, &done[i]));
  }
  if (!ready) {
    std::printf("counts: set-up failed (the libraries, the compiler or a scene)\n");
    return 1;
  }

  const int draws = 200000 / g_scale;
  auto t = Interleave(g_rounds, {
                                    [&] { return MicrosecondsPerDraw(counted[0], draws); },
                                    [&] { return MicrosecondsPerDraw(plain[0], draws); },
                                });
  // Each round's draws go with no present: one block of counts, no line.
  Spread more = DifferenceOf(t[0], t[1]);
  char detail[160];
  std::snprintf(detail, sizeof detail, "%.3g ns / %.3g ns (%+.2f ns, q1..q3 %+.2f..%+.2f)",
                Quartiles(t[0]).median * 1e3, Quartiles(t[1]).median * 1e3, more.median * 1e3,
                more.low * 1e3, more.high * 1e3);
  PrintRow("counted Draw, Counts: intercepted / never", RatioOf(t[0], t[1]), "<= +10 ns", detail);

  const int presents = std::max(1, 2000 / g_scale);
  const auto p =
      Interleave(g_rounds, {
                               [&] { return MicrosecondsPerTestPresent(scenes[0], presents); },
                               [&] { return MicrosecondsPerTestPresent(scenes[1], presents); },
                               [&] { return MicrosecondsPerTestPresent(scenes[2], presents); },
                           });
  for (int i = 1; i <= 2; ++i) {
    more = DifferenceOf(p[i], p[0]);
    std::snprintf(detail, sizeof detail, "%.3g us / %.3g us (%+.2f us, q1..q3 %+.2f..%+.2f)",
                  Quartiles(p[i]).median, Quartiles(p[0]).median, more.median, more.low, more.high);
    PrintRow(std::string("test present after a Draw, ") + kNames[i] + ": Trevan11 / system",
             RatioOf(p[i], p[0]), "-", detail);
  }

  for (int i = 0; i < kScenes; ++i) WaitIdle(scenes[i], done[i]);
  for (int n : {10000, 20000}) {
    const std::string frame = "heavy frame, N=" + std::to_string(n) + ", ";
    const std::string control = "  control, N=" + std::to_string(n) + ", " + kNames[kScenes - 1];
    // The submit time: one frame of each scene a round, each from an idle
    // device, so that a frame's pair is drawn moments apart and no frame
    // before is being drawn meanwhile by the rasteriser's threads (here
    // they share the processor with the render thread; a graphics card
    // takes nothing from it).
    std::vector<Run> runs;
    for (int i = 0; i < kScenes; ++i) {
      runs.push_back([&, i] { return SubmitFrames(scenes[i], done[i], n, 1).submit; });
    }
    const auto submit = Interleave(g_rounds * 10, runs);
    for (int i = 1; i < kScenes; ++i) {
      std::snprintf(detail, sizeof detail, "%.4g us / %.4g us submit per frame",
                    Quartiles(submit[i]).median * 1e6, Quartiles(submit[0]).median * 1e6);
      if (i == kScenes - 1) {
        PrintRow(control + ": submit per frame, second / system", RatioOf(submit[i], submit[0]),
                 "-", detail);
        continue;
      }
      // The rounds' differences are paired: the same round, the same
      // moment of the machine.
      Spread extra = DifferenceOf(submit[i], submit[0]);
      const double perDraw = 1e6 / n;
      extra = {extra.median * perDraw, extra.low * perDraw, extra.high * perDraw};
      PrintRow(frame + kNames[i] + ": submit us per draw above the system's", extra, "<= 0.02 us",
               detail);
      PrintRow(frame + kNames[i] + ": submit per frame, Trevan11 / system",
               RatioOf(submit[i], submit[0]), "-", detail);
    }

    // The same frames drawcallperf-like: each draw's uniforms first. The
    // goal of 1.1 is of such frames, whose draws cost what a game's do;
    // against bare draws that cost DXVK 6 to 15 ns it would leave the hook
    // a nanosecond.
    for (const Uniforms uniforms : {Uniforms::Updated, Uniforms::Mapped}) {
      runs.clear();
      for (int i = 0; i < kScenes; ++i) {
        runs.push_back([&, i] { return SubmitFrames(scenes[i], done[i], n, 1, uniforms).submit; });
      }
      const auto like = Interleave(g_rounds * 10, runs);
      const std::string likeFrame =
          std::string("drawcallperf-like frame (") +
          (uniforms == Uniforms::Updated ? "UpdateSubresource" : "Map discard") +
          "), N=" + std::to_string(n) + ", ";
      for (int i = 1; i < kScenes; ++i) {
        std::snprintf(detail, sizeof detail, "%.4g us / %.4g us submit per frame",
                      Quartiles(like[i]).median * 1e6, Quartiles(like[0]).median * 1e6);
        if (i == kScenes - 1) {
          PrintRow("  control, " + likeFrame + "submit per frame, second / system",
                   RatioOf(like[i], like[0]), "-", detail);
          continue;
        }
        PrintRow(likeFrame + kNames[i] + ": submit per frame, Trevan11 / system",
                 RatioOf(like[i], like[0]), "<= 1.1", detail);
      }
    }

    // Frames as a game makes them, one after the other, the device never
    // waited for: the frame rate and the Present's own time. Each scene's
    // rounds start from an idle device. (The render thread's CPU time said
    // nothing here: on DXVK it is a tick or two of GetThreadTimes a round,
    // and wined3d's render thread waits busily, its CPU its wall time.)
    const int frames = std::max(2, 320000 / n / g_scale);
    std::vector<SubmitRound> rounds[kScenes];
    const long long before = LogBytes("counts");
    runs.clear();
    for (int i = 0; i < kScenes; ++i) {
      runs.push_back([&, i] {
        rounds[i].push_back(SubmitFrames(scenes[i], done[i], n, frames));
        return 0.0;
      });
    }
    Interleave(g_rounds, runs);
    const long long after = LogBytes("counts");
    auto of = [&](int i, double SubmitRound::*field) {
      std::vector<double> values;
      for (const SubmitRound& r : rounds[i]) values.push_back(r.*field);
      return values;
    };
    const std::vector<double> wall0 = of(0, &SubmitRound::wall);
    for (int i = 1; i < kScenes; ++i) {
      const std::vector<double> wall = of(i, &SubmitRound::wall);
      const std::string fps = Pair(1 / Quartiles(wall0).median, 1 / Quartiles(wall).median, "fps");
      if (i == kScenes - 1) {
        PrintRow(control + ": frame rate, system / second", RatioOf(wall, wall0), "-", fps);
        continue;
      }
      const std::string name = frame + kNames[i];
      const std::vector<double> present = of(i, &SubmitRound::present);
      const std::vector<double> present0 = of(0, &SubmitRound::present);
      std::snprintf(detail, sizeof detail, "%.4g us / %.4g us in Present per frame",
                    Quartiles(present).median * 1e6, Quartiles(present0).median * 1e6);
      PrintRow(name + ": Present per frame, Trevan11 / system", RatioOf(present, present0), "-",
               detail);
      PrintRow(name + ": frame rate, system / Trevan11", RatioOf(wall, wall0), "-", fps);
    }
    const int framesDrawn = static_cast<int>(rounds[1].size()) * frames;
    if (before >= 0 && after >= before && framesDrawn > 0) {
      const double bytes = static_cast<double>(after - before) / framesDrawn;
      std::printf("%-60s %8.1f  %-17s  %-9s  %s\n",
                  (frame + "Counts and Times: log bytes per frame").c_str(), bytes, "-", "<= 200",
                  "bytes of the log per frame drawn");
    }
  }
  for (ID3D11Query* query : done) {
    if (query) query->Release();
  }
  for (Scene& scene : scenes) FreeScene(scene);
  counted[0]->Release();
  plain[0]->Release();
  FreeLibrary(kept);
  FreeLibrary(ours);
  FreeLibrary(system);
  return 0;
}

// --- attach: LoadLibrary + FreeLibrary ------------------------------------

int Attach(const Paths& paths) {
  WriteSettings("bench_system.json", "System");
  WriteSettings("bench_logging.json", "Logging");
  return AttachPart(paths, "Trevan11",
                    {{"no settings file", ""},
                     {"System file", "bench_system.json"},
                     {"Logging file", "bench_logging.json"}});
}

}  // namespace

int main(int argc, char** argv) {
  const std::string part = argc > 1 ? argv[1] : "";
  TakeQuick(argc, argv);
  const Paths paths = FindPaths("d3d11.dll", "attach_floor.dll");
  if (part == "calls") return Calls(paths);
  if (part == "logging") return Logging(paths);
  if (part == "attach") return Attach(paths);
  if (part == "writers") return Writers(paths);
  if (part == "frame") return Frame(paths);
  if (part == "times") return Times(paths);
  if (part == "counts") return Counts(paths);
  if (part == "kept") return Kept(paths);
  if (part == "selected") return Selected(paths);
  if (part == "header") {
    PrintHeader();
    return 0;
  }
  if (part.empty()) {
    // No part: one device of the system's library, so that a prefix's set-up
    // can see which runtime it gets.
    HMODULE system = LoadLibraryA(paths.system);
    auto create = reinterpret_cast<PFN_D3D11_CREATE_DEVICE>(
        reinterpret_cast<void*>(system ? GetProcAddress(system, "D3D11CreateDevice") : nullptr));
    ID3D11Device* device = nullptr;
    if (create) {
      create(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION, &device,
             nullptr, nullptr);
    }
    if (device) device->Release();
    return device ? 0 : 1;
  }
  std::printf(
      "usage: trevan11_bench [header|calls|logging|attach|writers|frame|times|counts|kept|selected "
      "[quick]]\n");
  return 2;
}
