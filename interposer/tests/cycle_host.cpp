// A host that loads and frees one of our libraries many times, as launchers
// and games do that probe for d3d11.dll or d3d9.dll, and checks that the
// library gives back what each load takes:
//
//   cycle_host LIBRARY CYCLES [ENTRY]
//                               LIBRARY (d3d11.dll or d3d9.dll, ours, beside
//                               the host) CYCLES times, in the mode of the
//                               settings beside it; each time a thread of
//                               the host starts and ends while it is loaded,
//                               and both threads call the library's ENTRY
//                               (no arguments), if one is named
//
// After the last cycle (and after the 10th, 100th and 1000th) the TLS slots
// in use and the process's handles must be as many as after the first
// (which may load what stays for good), and a slot the host took itself
// before the first must still be the host's, its value intact. Prints the
// figures, then "ok cycles"; stops at the first check that fails.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "interposer/tests/host_support.h"

namespace {

using namespace zorva::testing;

// Every slot TlsAlloc can give, in the order it gives them, then all given
// back: exact, where an index alone would not tell a slot freed below it.
std::vector<DWORD> FreeTlsSlots() {
  std::vector<DWORD> slots;
  for (DWORD slot; (slot = TlsAlloc()) != TLS_OUT_OF_INDEXES;) slots.push_back(slot);
  for (DWORD slot : slots) TlsFree(slot);
  return slots;
}

struct HandleCounts {
  long valid;     // handle values of this process that name an object
  DWORD counted;  // GetProcessHandleCount (Wine answers 0 whatever there is)
};

// Handle values are multiples of 4 from 4, each new handle at the lowest
// free one, so a leak shows well below this bound. Asked of this process
// alone: under Wine the system's handle list (NtQuerySystemInformation)
// brought down the wineserver that every test of the run shares.
constexpr uintptr_t kHandleValues = 0x4000;

HandleCounts CountHandles() {
  HandleCounts counts{0, 0};
  if (!GetProcessHandleCount(GetCurrentProcess(), &counts.counted)) counts.counted = ~0u;
  for (uintptr_t value = 4; value < kHandleValues; value += 4) {
    DWORD flags;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++counts.valid;
  }
  return counts;
}

using Entry = int (*)();
const char* g_entryName = nullptr;

void CallEntry(HMODULE module) {
  if (!g_entryName) return;
  if (auto entry =
          reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(module, g_entryName)))) {
    entry();
  }
}

DWORD WINAPI Worker(void* module) {
  CallEntry(static_cast<HMODULE>(module));
  return 0;
}

bool Cycle(const wchar_t* path) {
  HMODULE module = LoadLibraryW(path);
  if (!module) return false;
  if (g_entryName && !GetProcAddress(module, g_entryName)) {
    FreeLibrary(module);
    return false;
  }
  CallEntry(module);
  HANDLE thread = CreateThread(nullptr, 0, Worker, module, 0, nullptr);
  if (thread) {
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }
  FreeLibrary(module);
  return thread != nullptr;
}

int Run(const char* library, int cycles) {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  wchar_t* name = std::wcsrchr(path, L'\\') + 1;
  for (const char* c = library; *c; ++c) *name++ = static_cast<unsigned char>(*c);
  *name = L'\0';
  // What ours loads stays loaded (the platform's library of the same name,
  // by full path, and our own imports), so what is counted is ours alone
  // and a cycle costs a tenth of a cold load.
  std::vector<const char*> held = {"pdh.dll", "ole32.dll"};
  if (std::strcmp(library, "d3d11.dll") == 0 || std::strcmp(library, "d3d9.dll") == 0)
    held.push_back(library);
  for (const char* name : held) {
    if (!SystemLibrary(name)) {
      std::printf("FAILED: the system's %s does not load\n", name);
      return 1;
    }
  }

  const DWORD hostSlot = TlsAlloc();
  void* const hostValue = reinterpret_cast<void*>(static_cast<uintptr_t>(0x5A17ED00));
  if (hostSlot == TLS_OUT_OF_INDEXES || !TlsSetValue(hostSlot, hostValue)) {
    std::printf("FAILED: the host has no slot of its own\n");
    return 1;
  }

  if (!Cycle(path)) {
    std::printf("FAILED: %s does not load\n", library);
    return 1;
  }
  const std::vector<DWORD> slotsBefore = FreeTlsSlots();
  const HandleCounts handlesBefore = CountHandles();
  Check(!slotsBefore.empty(), "TlsAlloc gives no slot at all");
  Check(handlesBefore.valid > 0, "no handle found at all");
  // TLS_MINIMUM_AVAILABLE and the expansion slots: 1088 on Windows and Wine.
  const long capacity = TLS_MINIMUM_AVAILABLE + 1024;
  std::printf("%s: TLS slots in use %ld, handles %ld (GetProcessHandleCount %lu) after cycle 1\n",
              library, capacity - static_cast<long>(slotsBefore.size()), handlesBefore.valid,
              static_cast<unsigned long>(handlesBefore.counted));

  // Compared on the way too, so that a leak is named before it exhausts
  // the slots (winpthread then aborts the host inside a load).
  int done = 1;
  for (int checkpoint : {10, 100, 1000, cycles}) {
    if (checkpoint <= done || checkpoint > cycles) continue;
    for (; done < checkpoint; ++done) {
      if (!Cycle(path)) {
        std::printf("FAILED: cycle %d: %s does not load\n", done + 1, library);
        return 1;
      }
    }
    const std::vector<DWORD> slots = FreeTlsSlots();
    const HandleCounts handles = CountHandles();
    std::printf(
        "%s: TLS slots in use %ld, handles %ld (GetProcessHandleCount %lu) after cycle %d\n",
        library, capacity - static_cast<long>(slots.size()), handles.valid,
        static_cast<unsigned long>(handles.counted), done);
    Check(slots.size() == slotsBefore.size(), "the cycles changed the TLS slots in use");
    Check(handles.valid == handlesBefore.valid, "the cycles changed the process's handles");
    Check(handles.counted == handlesBefore.counted, "the cycles changed GetProcessHandleCount");
    bool hostSlotFree = false;
    for (DWORD slot : slots) hostSlotFree = hostSlotFree || slot == hostSlot;
    Check(!hostSlotFree, "the host's own TLS slot was freed");
    Check(TlsGetValue(hostSlot) == hostValue, "the host's own TLS slot lost its value");
    if (g_failures) return 1;
  }
  return g_failures ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int cycles = argc > 2 ? std::atoi(argv[2]) : 0;
  if (argc < 3 || argc > 4 || cycles < 2) {
    std::printf("usage: cycle_host LIBRARY CYCLES [ENTRY] (at least 2 cycles)\n");
    return 2;
  }
  if (argc == 4) g_entryName = argv[3];
  const int rc = Run(argv[1], cycles);
  if (rc == 0) std::printf("ok cycles\n");
  return rc;
}
