// Trevan11's log while the process is killed: threads draw on deferred
// contexts of one device, each Draw traced as a line that names its thread
// and its count, and each thread publishes how many of its draws have
// returned, in a file mapped into memory that outlives the process:
//
//   kill_host run THREADS [DRAWS]   draw, DRAWS per thread (none: until killed)
//   kill_host present DRAWS LISTS WARM [FRAMES]
//                                   frames on a swap chain (below; no
//                                   FRAMES: until killed)
//   kill_host terminate PID MS      after MS ms, TerminateProcess(PID, 9)
//
// "run" prints "pid N" (the Windows process id) and "drawing" once every
// thread is; with DRAWS
// it ends with "ok run". The counters are "counters.bin" in the current
// directory: one 64-bit count per thread, the draws ThreadDraws(t, n) for n
// below it have returned, so their lines are in the log.
//
// "present" is a game's render thread, for the whole session's counters:
// each frame makes DRAWS draws on the immediate context (Draw,
// DrawInstanced and DrawAuto in turn), a dispatch, and LISTS command lists
// of one draw each recorded on a deferred context and executed, then
// presents, with Present and Present1 in turn; a present with a sync
// interval of 5, which every runtime refuses, every kFailEvery frames, and
// a pause before the present every kHitchEvery frames. It prints "drawing"
// after WARM frames and "ok present" after FRAMES. Its counters.bin holds
// what had returned (PresentCounters), each frame's time by its own clock
// from one successful present's return to the next's.
#include <d3d11.h>
#include <dxgi1_2.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "d3d11/tests/d3d11_support.h"
#include "interposer/tests/host_support.h"

namespace {

constexpr int kMaxThreads = 16;
// A command list is made every so many draws, so that what the deferred
// context records stays small however long the host runs.
constexpr int kDrawsPerList = 4096;

volatile uint64_t* g_counters = nullptr;
ID3D11Device* g_device = nullptr;
std::atomic<int> g_drawing{0};
long long g_draws = -1;

DWORD WINAPI Draw(void* parameter) {
  const int thread = static_cast<int>(reinterpret_cast<intptr_t>(parameter));
  ID3D11DeviceContext* context = nullptr;
  if (FAILED(g_device->CreateDeferredContext(0, &context)) || !context) {
    std::printf("FAILED: no deferred context\n");
    std::fflush(stdout);
    return 1;
  }
  ++g_drawing;
  for (long long n = 0; g_draws < 0 || n < g_draws; ++n) {
    context->Draw(static_cast<UINT>(thread), static_cast<UINT>(n));
    // Published after the call: its line is in the log by now.
    __atomic_store_n(&g_counters[thread], static_cast<uint64_t>(n + 1), __ATOMIC_RELEASE);
    if ((n + 1) % kDrawsPerList == 0) {
      ID3D11CommandList* list = nullptr;
      context->FinishCommandList(FALSE, &list);
      if (list) list->Release();
    }
  }
  context->Release();
  return 0;
}

int Run(int threads) {
  std::printf("pid %lu\n", static_cast<unsigned long>(GetCurrentProcessId()));
  std::fflush(stdout);
  HANDLE file = CreateFileA("counters.bin", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  HANDLE mapping = file == INVALID_HANDLE_VALUE
                       ? nullptr
                       : CreateFileMappingA(file, nullptr, PAGE_READWRITE, 0,
                                            kMaxThreads * sizeof(uint64_t), nullptr);
  g_counters =
      mapping ? static_cast<volatile uint64_t*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0))
              : nullptr;
  // Ours, by full path: the system's has the same base name.
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wcscpy(std::wcsrchr(path, L'\\') + 1, L"d3d11.dll");
  HMODULE ours = LoadLibraryW(path);
  auto create =
      ours ? zorva::testing::Entry<PFN_D3D11_CREATE_DEVICE>(ours, "D3D11CreateDevice") : nullptr;
  if (!g_counters || !create ||
      FAILED(create(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                    &g_device, nullptr, nullptr))) {
    std::printf("FAILED: no counters or no device\n");
    return 1;
  }
  HANDLE handles[kMaxThreads];
  for (int t = 0; t < threads; ++t) {
    handles[t] = CreateThread(nullptr, 0, Draw, reinterpret_cast<void*>(intptr_t{t}), 0, nullptr);
  }
  while (g_drawing.load() < threads) Sleep(1);
  std::printf("drawing\n");
  std::fflush(stdout);
  WaitForMultipleObjects(threads, handles, TRUE, INFINITE);
  for (int t = 0; t < threads; ++t) CloseHandle(handles[t]);
  g_device->Release();
  std::printf("ok run\n");
  return 0;
}

constexpr int kFailEvery = 16;
constexpr int kHitchEvery = 32;
constexpr int kHitchMilliseconds = 8;
constexpr uint64_t kMaxFrameTimes = uint64_t{1} << 17;

// counters.bin of "present": 64-bit words, each stored after what it counts
// returned.
struct PresentCounters {
  uint64_t frames;          // successful presents
  uint64_t failedPresents;  // presents that failed
  uint64_t draws;           // draws, deferred ones as recorded
  uint64_t dispatches;
  uint64_t drawsAtPresent;  // draws before the last present that returned
  uint64_t dispatchesAtPresent;
  uint64_t devices;
  uint64_t frameTimes;                 // how many of `frameTime` are set
  uint64_t frameTime[kMaxFrameTimes];  // microseconds
};

void Publish(volatile uint64_t& word, uint64_t value) {
  __atomic_store_n(&word, value, __ATOMIC_RELEASE);
}

int Present(int draws, int lists, int warm, long long frames) {
  std::printf("pid %lu\n", static_cast<unsigned long>(GetCurrentProcessId()));
  std::fflush(stdout);
  HANDLE file = CreateFileA("counters.bin", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  HANDLE mapping =
      file == INVALID_HANDLE_VALUE
          ? nullptr
          : CreateFileMappingA(file, nullptr, PAGE_READWRITE, 0, sizeof(PresentCounters), nullptr);
  auto* counters =
      mapping
          ? static_cast<volatile PresentCounters*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0))
          : nullptr;
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wcscpy(std::wcsrchr(path, L'\\') + 1, L"d3d11.dll");
  HMODULE ours = LoadLibraryW(path);
  auto create =
      ours ? zorva::testing::Entry<PFN_D3D11_CREATE_DEVICE>(ours, "D3D11CreateDevice") : nullptr;
  ID3D11DeviceContext* context = nullptr;
  if (!counters || !create ||
      FAILED(create(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                    &g_device, nullptr, &context))) {
    std::printf("FAILED: no counters or no device\n");
    return 1;
  }
  Publish(counters->devices, 1);
  IDXGIDevice* dxgiDevice = nullptr;
  IDXGIAdapter* adapter = nullptr;
  IDXGIFactory2* factory = nullptr;
  IDXGISwapChain1* swapChain = nullptr;
  ID3D11DeviceContext* deferred = nullptr;
  HWND window = zorva::testing::TestWindow();
  const DXGI_SWAP_CHAIN_DESC1 desc = zorva::testing::FlipSwapChainDesc();
  if (FAILED(
          g_device->QueryInterface(__uuidof(IDXGIDevice), reinterpret_cast<void**>(&dxgiDevice))) ||
      FAILED(dxgiDevice->GetAdapter(&adapter)) ||
      FAILED(adapter->GetParent(__uuidof(IDXGIFactory2), reinterpret_cast<void**>(&factory))) ||
      FAILED(
          factory->CreateSwapChainForHwnd(g_device, window, &desc, nullptr, nullptr, &swapChain)) ||
      FAILED(g_device->CreateDeferredContext(0, &deferred))) {
    std::printf("FAILED: no swap chain or no deferred context\n");
    return 1;
  }
  LARGE_INTEGER frequency, last{}, now;
  QueryPerformanceFrequency(&frequency);
  uint64_t drawsMade = 0, dispatchesMade = 0, framesShown = 0, failed = 0, times = 0;
  DXGI_PRESENT_PARAMETERS parameters{};
  for (long long frame = 0; frames < 0 || frame < frames; ++frame) {
    for (int i = 0; i < draws; ++i) {
      if (i % 3 == 0) context->Draw(3, 0);
      if (i % 3 == 1) context->DrawInstanced(3, 2, 0, 0);
      if (i % 3 == 2) context->DrawAuto();
      Publish(counters->draws, ++drawsMade);
    }
    context->Dispatch(1, 1, 1);
    Publish(counters->dispatches, ++dispatchesMade);
    for (int i = 0; i < lists; ++i) {
      deferred->Draw(3, 0);
      Publish(counters->draws, ++drawsMade);
      ID3D11CommandList* list = nullptr;
      deferred->FinishCommandList(FALSE, &list);
      if (list) {
        context->ExecuteCommandList(list, FALSE);
        list->Release();
      }
    }
    if (frame % kFailEvery == kFailEvery - 1) {
      if (SUCCEEDED(swapChain->Present(5, 0))) {
        std::printf("FAILED: a present with a sync interval of 5 succeeded\n");
        return 1;
      }
      Publish(counters->failedPresents, ++failed);
    }
    if (frame % kHitchEvery == kHitchEvery - 1) Sleep(kHitchMilliseconds);
    const HRESULT result =
        frame % 2 ? swapChain->Present1(0, 0, &parameters) : swapChain->Present(0, 0);
    QueryPerformanceCounter(&now);
    if (FAILED(result)) {
      std::printf("FAILED: a present failed (%08lX)\n", static_cast<unsigned long>(result));
      return 1;
    }
    if (framesShown > 0 && times < kMaxFrameTimes) {
      counters->frameTime[times] =
          static_cast<uint64_t>((now.QuadPart - last.QuadPart) * 1000000 / frequency.QuadPart);
      Publish(counters->frameTimes, ++times);
    }
    last = now;
    Publish(counters->drawsAtPresent, drawsMade);
    Publish(counters->dispatchesAtPresent, dispatchesMade);
    Publish(counters->frames, ++framesShown);
    if (frame + 1 == warm) {
      std::printf("drawing\n");
      std::fflush(stdout);
    }
  }
  context->ClearState();
  deferred->Release();
  swapChain->Release();
  factory->Release();
  adapter->Release();
  dxgiDevice->Release();
  context->Release();
  g_device->Release();
  DestroyWindow(window);
  std::printf("ok present\n");
  return 0;
}

int Terminate(unsigned long id, int ms) {
  HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id);
  if (!process) {
    std::printf("FAILED: cannot open process %lu (error %lu)\n", id, GetLastError());
    return 1;
  }
  Sleep(static_cast<DWORD>(ms));
  const BOOL ended = TerminateProcess(process, 9);
  WaitForSingleObject(process, 10000);
  CloseHandle(process);
  std::printf(ended ? "terminated\n" : "FAILED: TerminateProcess\n");
  return ended ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const char* scenario = argc > 1 ? argv[1] : "";
  if (std::strcmp(scenario, "run") == 0 && argc > 2) {
    const int threads = std::atoi(argv[2]);
    if (argc > 3) g_draws = std::atoll(argv[3]);
    if (threads < 1 || threads > kMaxThreads) return 2;
    return Run(threads);
  }
  if (std::strcmp(scenario, "present") == 0 && argc > 4) {
    return Present(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]),
                   argc > 5 ? std::atoll(argv[5]) : -1);
  }
  if (std::strcmp(scenario, "terminate") == 0 && argc > 3) {
    return Terminate(std::strtoul(argv[2], nullptr, 10), std::atoi(argv[3]));
  }
  std::printf(
      "usage: kill_host run THREADS [DRAWS] | present DRAWS LISTS WARM [FRAMES] | terminate PID "
      "MS\n");
  return 2;
}
