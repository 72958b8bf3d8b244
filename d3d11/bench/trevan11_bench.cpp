// Figures, not a test: what Trevan11 costs a host.
//  - call overhead: a trivial DLL function called directly, and the same
//    function reached as CloudD3D11CreateDevice through Trevan11's export in
//    Cloud mode, in nanoseconds per call;
//  - attach cost: loading and releasing Trevan11 (System mode, so it binds
//    the system d3d11.dll) against the system d3d11.dll alone, and what
//    loading a DLL that does nothing costs.
// Run from a folder holding d3d11.dll (Trevan11) and bench_target.dll.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "d3d11/bench/clock.h"

namespace {

using Trivial = long long (*)(long long);

using zorva::bench::Now;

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

// Median microseconds to load and release each library by path. The
// libraries take turns round by round, so that the machine's drift (these
// figures move by tens of percent on a shared machine) hits all alike.
std::vector<double> MicrosecondsPerLoad(const std::vector<const char*>& paths) {
  std::vector<std::vector<double>> rounds(paths.size());
  for (int round = 0; round < 101; ++round) {
    for (size_t i = 0; i < paths.size(); ++i) {
      const double start = Now();
      HMODULE module = LoadLibraryA(paths[i]);
      FreeLibrary(module);
      rounds[i].push_back(module ? (Now() - start) * 1e6 : -1);
    }
  }
  std::vector<double> medians;
  for (auto& r : rounds) {
    std::sort(r.begin(), r.end());
    medians.push_back(r[r.size() / 2]);
  }
  return medians;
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
  const std::vector<double> cold = MicrosecondsPerLoad({system, ours});
  const double platformLoad = cold[0], oursLoad = cold[1];
  // Games usually have both companion libraries loaded already; then only
  // our own work remains. The floor is a DLL of ours that does nothing at
  // all (the trivial target).
  LoadLibraryA("pdh.dll");
  LoadLibraryA("ole32.dll");
  char trivial[MAX_PATH];
  std::snprintf(trivial, sizeof trivial, "%s\\bench_target.dll", here);
  const std::vector<double> warm = MicrosecondsPerLoad({system, ours, trivial});
  const double platformLoadWarm = warm[0], oursLoadWarm = warm[1], emptyLoad = warm[2];

  // Call overhead, Cloud mode with the trivial library as the cloud runtime.
  std::FILE* settings = std::fopen("bench_settings.json", "w");
  std::fputs("{\"Cloud\":{\"Mode\":\"Cloud\",\"Vessor\":{\"D3D11\":\"bench_target.dll\"}}}",
             settings);
  std::fclose(settings);
  _putenv_s("ZORVA_CONFIG", "bench_settings.json");
  HMODULE target = LoadLibraryA("bench_target.dll");
  HMODULE interposer = LoadLibraryA(ours);
  auto direct =
      reinterpret_cast<Trivial>(reinterpret_cast<void*>(GetProcAddress(target, "Trivial")));
  auto through = reinterpret_cast<Trivial>(
      reinterpret_cast<void*>(GetProcAddress(interposer, "D3D11CreateDevice")));
  if (!direct || !through || through(41) != 42) {
    std::printf("set-up failed\n");
    return 1;
  }
  const double directNs = NanosecondsPerCall(direct);
  const double throughNs = NanosecondsPerCall(through);

  std::printf(
      "call overhead    direct %.2f ns/call   through Trevan11 %.2f ns/call   "
      "difference %+.2f ns   ratio %.2f\n",
      directNs, throughNs, throughNs - directNs, throughNs / directNs);
  std::printf(
      "attach cost      system d3d11.dll %.0f us   Trevan11 (System mode) %.0f us   "
      "ratio %.2f (%+.1f%%)\n",
      platformLoad, oursLoad, oursLoad / platformLoad, (oursLoad / platformLoad - 1) * 100);
  std::printf(
      "  pdh, ole32 in  system d3d11.dll %.0f us   Trevan11 (System mode) %.0f us   "
      "ratio %.2f (%+.1f%%)\n",
      platformLoadWarm, oursLoadWarm, oursLoadWarm / platformLoadWarm,
      (oursLoadWarm / platformLoadWarm - 1) * 100);
  std::printf("  floor          an empty DLL of ours %.0f us (%.1f%% of the system d3d11.dll)\n",
              emptyLoad, emptyLoad / platformLoadWarm * 100);
  return 0;
}
