// Figures, not a test: what Trevan11 costs a game, each against its floor,
// timed interleaved (see bench/compare.h). The library is used as a game
// uses it: loaded as d3d11.dll, its devices made by its D3D11CreateDevice.
// Run from a folder holding d3d11.dll (Trevan11) and attach_floor.dll, with
// the loader told to take the d3d11.dll beside us (under Wine,
// WINEDLLOVERRIDES=d3d11=n,b); one part per process, since the mode is
// chosen once per load:
//   trevan11_bench calls|logging|attach [quick]
// ("quick" runs a handful of short rounds, to see that it works).
#include <d3d11.h>
#include <stdlib.h>
#include <windows.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/compare.h"
#include "interposer/format.h"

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

int g_rounds = 31;
int g_scale = 1;  // divides the work of a round in a quick run
volatile SIZE_T g_sink;

struct Paths {
  char here[MAX_PATH], ours[MAX_PATH], system[MAX_PATH], floor[MAX_PATH];
};

Paths FindPaths() {
  Paths p;
  GetModuleFileNameA(nullptr, p.here, MAX_PATH);
  *std::strrchr(p.here, '\\') = '\0';
  std::snprintf(p.ours, sizeof p.ours, "%s\\d3d11.dll", p.here);
  std::snprintf(p.floor, sizeof p.floor, "%s\\attach_floor.dll", p.here);
  GetSystemDirectoryA(p.system, MAX_PATH);
  std::strcat(p.system, "\\d3d11.dll");
  return p;
}

void WriteSettings(const char* name, const char* mode) {
  std::FILE* file = std::fopen(name, "w");
  std::fprintf(file, "{\"Cloud\":{\"Mode\":\"%s\"}}", mode);
  std::fclose(file);
}

// A file opened as the trace log opens its own (no sharing, CREATE_ALWAYS).
HANDLE OpenLikeTheLog(const char* name) {
  return CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

// The floor of a traced call's line: formatted as the log formats it (the
// same bytes, CR LF), then one WriteFile.
void FloorLine(HANDLE file, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const zorva::FormattedText line(format, args, zorva::LineEnds::CrLf);
  va_end(args);
  DWORD written;
  if (line.text())
    WriteFile(file, line.text(), static_cast<DWORD>(line.length()), &written, nullptr);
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
  HANDLE file;
  int lines;
  volatile LONG* ready;
  HANDLE start;
};

DWORD WINAPI WorkerMain(void* argument) {
  const Worker& w = *static_cast<Worker*>(argument);
  InterlockedIncrement(w.ready);
  WaitForSingleObject(w.start, INFINITE);
  for (int i = 0; i < w.lines; ++i) {
    if (w.context)
      w.context->Draw(3, 0);
    else
      FloorLine(w.file, "ID3D11DeviceContext::Draw(%d, %d)\n", 3, 0);
  }
  return 0;
}

// Lines per second of `count` threads, each drawing on its own context of
// `contexts` (or, without contexts, the floor: writing lines to the shared
// file), timed from the moment all are waiting to the moment the last is done.
double LinesPerSecond(const std::vector<ID3D11DeviceContext*>* contexts, HANDLE file, int count,
                      int lines) {
  volatile LONG ready = 0;
  HANDLE start = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::vector<Worker> workers(count);
  std::vector<HANDLE> threads;
  for (int i = 0; i < count; ++i) {
    workers[i] = {contexts ? (*contexts)[i] : nullptr, file, lines, &ready, start};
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
    t = Interleave(g_rounds, {
                                 [&] { return LinesPerSecond(&contexts, file, count, lines); },
                                 [&] { return LinesPerSecond(nullptr, file, count, lines); },
                                 [&] { return LinesPerSecond(&plainContexts, file, count, lines); },
                             });
    const std::string threads = std::to_string(count) + " thread(s)";
    PrintRow("lines/s, " + threads + ": Trevan11 / format+WriteFile", RatioOf(t[0], t[1]), ">= 0.9",
             Pair(Quartiles(t[0]).median, Quartiles(t[1]).median, "/s"));
    // What the platform's Draw alone allows, never intercepted: the traced
    // figure cannot pass it.
    PrintRow("  control, " + threads + ": Draw alone / format+WriteFile", RatioOf(t[2], t[1]), "-",
             Pair(Quartiles(t[2]).median, Quartiles(t[1]).median, "/s"));
  }
  CloseHandle(file);
  DeleteFileA("bench_floor.log");
  for (ID3D11DeviceContext* c : contexts) c->Release();
  for (ID3D11DeviceContext* c : plainContexts) c->Release();
  FreeLibrary(system);
  FreeLibrary(ours);
  return 0;
}

// --- attach: LoadLibrary + FreeLibrary ------------------------------------

double MicrosecondsPerLoad(const char* path, const char* settings) {
  _putenv_s("ZORVA_CONFIG", settings);
  const double start = Now();
  HMODULE module = LoadLibraryA(path);
  if (module) FreeLibrary(module);
  return module ? (Now() - start) * 1e6 : -1;
}

void AttachRows(const Paths& paths, const char* when) {
  const auto t = Interleave(
      g_rounds * 3, {
                        [&] { return MicrosecondsPerLoad(paths.floor, ""); },
                        [&] { return MicrosecondsPerLoad(paths.ours, ""); },
                        [&] { return MicrosecondsPerLoad(paths.ours, "bench_system.json"); },
                        [&] { return MicrosecondsPerLoad(paths.ours, "bench_logging.json"); },
                    });
  static const char* const kCases[] = {"no settings file", "System file", "Logging file"};
  const double floor = Quartiles(t[0]).median;
  for (int i = 0; i < 3; ++i) {
    PrintRow(std::string("attach ") + when + ", " + kCases[i] + ": Trevan11 / floor",
             RatioOf(t[i + 1], t[0]), "-", Pair(Quartiles(t[i + 1]).median, floor, "us"));
  }
}

int Attach(const Paths& paths) {
  WriteSettings("bench_system.json", "System");
  WriteSettings("bench_logging.json", "Logging");
  if (GetFileAttributesA("CloudProperties.json") != INVALID_FILE_ATTRIBUTES) {
    std::printf("attach: set-up failed (a CloudProperties.json in the working folder)\n");
    return 1;
  }
  // As a game starts: nothing of the platform's graphics loaded yet.
  AttachRows(paths, "(cold)");
  // With the companions and the system library held by the host, only the
  // work of the library itself is left.
  LoadLibraryA("pdh.dll");
  LoadLibraryA("ole32.dll");
  LoadLibraryA(paths.system);
  AttachRows(paths, "(warm)");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string part = argc > 1 ? argv[1] : "";
  if (argc > 2 && std::strcmp(argv[2], "quick") == 0) {
    g_rounds = 3;
    g_scale = 100;
  }
  const Paths paths = FindPaths();
  if (part == "calls") return Calls(paths);
  if (part == "logging") return Logging(paths);
  if (part == "attach") return Attach(paths);
  if (part == "header") {
    PrintHeader();
    return 0;
  }
  std::printf("usage: trevan11_bench header|calls|logging|attach [quick]\n");
  return 2;
}
