// Figures, not a test: what Trevan11 costs a host.
//  - call overhead: a trivial DLL function called directly, and the same
//    function reached as CloudD3D11CreateDevice through Trevan11's export in
//    Cloud mode, in nanoseconds per call;
//  - attach cost: loading and releasing Trevan11 (System mode, so it binds
//    the system d3d11.dll) against the system d3d11.dll alone.
// Run from a folder holding d3d11.dll (Trevan11) and bench_target.dll.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Trivial = long long (*)(long long);

double Now() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Median nanoseconds per call over several rounds.
double NanosecondsPerCall(Trivial function) {
  constexpr int kCalls = 20000000;
  std::vector<double> rounds;
  for (int round = 0; round < 7; ++round) {
    volatile long long sink = 0;
    const double start = Now();
    for (int i = 0; i < kCalls; ++i) sink = function(sink);
    rounds.push_back((Now() - start) * 1e9 / kCalls);
  }
  std::sort(rounds.begin(), rounds.end());
  return rounds[rounds.size() / 2];
}

// Median microseconds to load and release a library by path.
double MicrosecondsPerLoad(const char* path) {
  std::vector<double> rounds;
  for (int round = 0; round < 101; ++round) {
    const double start = Now();
    HMODULE module = LoadLibraryA(path);
    FreeLibrary(module);
    rounds.push_back((Now() - start) * 1e6);
    if (!module) return -1;
  }
  std::sort(rounds.begin(), rounds.end());
  return rounds[rounds.size() / 2];
}

}  // namespace

int main() {
  char here[MAX_PATH], ours[MAX_PATH], system[MAX_PATH];
  GetModuleFileNameA(nullptr, here, MAX_PATH);
  *std::strrchr(here, '\\') = '\0';
  std::snprintf(ours, sizeof ours, "%s\\d3d11.dll", here);
  GetSystemDirectoryA(system, MAX_PATH);
  std::strcat(system, "\\d3d11.dll");

  // Attach cost, System mode: no settings file is named or beside us.
  _putenv_s("ZORVA_CONFIG", "no-such-settings.json");
  const double platformLoad = MicrosecondsPerLoad(system);
  const double oursLoad = MicrosecondsPerLoad(ours);
  // Games usually have both companion libraries loaded already; then only
  // our own work remains.
  LoadLibraryA("pdh.dll");
  LoadLibraryA("ole32.dll");
  const double platformLoadWarm = MicrosecondsPerLoad(system);
  const double oursLoadWarm = MicrosecondsPerLoad(ours);

  // Call overhead, Cloud mode with the trivial library as the cloud runtime.
  std::FILE* settings = std::fopen("bench_settings.json", "w");
  std::fputs("{\"Cloud\":{\"Mode\":\"Cloud\",\"Vessor\":{\"D3D11\":\"bench_target.dll\"}}}", settings);
  std::fclose(settings);
  _putenv_s("ZORVA_CONFIG", "bench_settings.json");
  HMODULE target = LoadLibraryA("bench_target.dll");
  HMODULE interposer = LoadLibraryA(ours);
  auto direct = reinterpret_cast<Trivial>(reinterpret_cast<void*>(GetProcAddress(target, "Trivial")));
  auto through = reinterpret_cast<Trivial>(
      reinterpret_cast<void*>(GetProcAddress(interposer, "D3D11CreateDevice")));
  if (!direct || !through || through(41) != 42) {
    std::printf("set-up failed\n");
    return 1;
  }
  const double directNs = NanosecondsPerCall(direct);
  const double throughNs = NanosecondsPerCall(through);

  std::printf("call overhead    direct %.2f ns/call   through Trevan11 %.2f ns/call   "
              "difference %+.2f ns   ratio %.2f\n",
              directNs, throughNs, throughNs - directNs, throughNs / directNs);
  std::printf("attach cost      system d3d11.dll %.0f us   Trevan11 (System mode) %.0f us   "
              "ratio %.2f (%+.1f%%)\n",
              platformLoad, oursLoad, oursLoad / platformLoad, (oursLoad / platformLoad - 1) * 100);
  std::printf("  pdh, ole32 in  system d3d11.dll %.0f us   Trevan11 (System mode) %.0f us   "
              "ratio %.2f (%+.1f%%)\n",
              platformLoadWarm, oursLoadWarm, oursLoadWarm / platformLoadWarm,
              (oursLoadWarm / platformLoadWarm - 1) * 100);
  return 0;
}
