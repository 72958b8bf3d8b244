// What the test hosts of both libraries share: reporting, finding our
// library and the system's, and reading where an export of ours leads.
#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <initializer_list>
#include <string>
#include <vector>

#include "interposer/library.h"

namespace zorva::testing {

inline int g_failures = 0;

inline void Check(bool ok, const char* what) {
  if (ok) return;
  std::printf("FAILED: %s\n", what);
  ++g_failures;
}

/// One line of what a host prints: `prefix`, ": " and the formatted text.
inline void Print(const char* prefix, const char* format, va_list args) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  std::printf("%s: %s\n", prefix, text);
}

/// A line the log must show ("log: "), and a result the interposer must not
/// change ("same: "), as the host's test scripts read them.
inline void Log(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Print("log", format, args);
  va_end(args);
}
inline void Same(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Print("same", format, args);
  va_end(args);
}

/// A hidden 64 by 64 window, enough for a device or a swap chain.
inline HWND TestWindow() {
  return CreateWindowA("STATIC", "test host", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr, nullptr,
                       nullptr, nullptr);
}

/// Our library, as the file `fileName` beside the host. The system's has the
/// same base name, so it is asked for by full path.
inline HMODULE Interposer(const char* fileName) {
  // Wide: the host's folder may be outside the ANSI code page.
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  wchar_t* name = std::wcsrchr(path, L'\\') + 1;
  while (*fileName) *name++ = static_cast<unsigned char>(*fileName++);
  *name = L'\0';
  return GetModuleHandleW(path);
}

/// The system library `fileName`, loaded by full path.
inline HMODULE SystemLibrary(const char* fileName) {
  char path[MAX_PATH];
  GetSystemDirectoryA(path, MAX_PATH);
  std::strcat(path, "\\");
  std::strcat(path, fileName);
  return LoadLibraryA(path);
}

template <typename Fn>
Fn Entry(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

/// The Direct3D runtime under test is DXVK rather than Wine's own: the Wine
/// prefix's setup decides it, and its runner exports ZORVA_RUNTIME.
inline bool OnDxvk() {
  const char* runtime = std::getenv("ZORVA_RUNTIME");
  return runtime && std::strcmp(runtime, "dxvk") == 0;
}

/// The threads this process has now.
inline int ThreadCount() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  int count = 0;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
  }
  CloseHandle(snapshot);
  return count;
}

/// Waits, for 10 s at the most, until the process has no more than `count`
/// threads. Wine's wined3d ends a device's command-stream thread by itself
/// after the device is released, and a process that exits while several
/// of them are still ending is killed by a segmentation fault now and then
/// (seen without any interposer: about one exit in 75 after twelve devices).
/// DXVK keeps threads of its own for the process's life: not there.
inline void AwaitPlatformThreads(int count) {
  if (OnDxvk()) return;
  for (int i = 0; i < 1000 && ThreadCount() > count; ++i) Sleep(10);
}

/// Calls D3D11CoreRegisterLayers of `module` (which must export it) as the
/// runtime under test defines it. The 32-bit entry is __stdcall, so the count
/// matters there: Wine's takes no arguments (its dxgi calls it so) and
/// removes none, Windows' takes two. DXVK has none, so under DXVK the call
/// reaches our empty slot or our tracer's empty answer, which answer with the
/// Windows clean-up (8 bytes). On 64-bit the caller removes its arguments, so
/// two do no harm.
inline HRESULT CallRegisterLayers(HMODULE module) {
  void* entry = reinterpret_cast<void*>(GetProcAddress(module, "D3D11CoreRegisterLayers"));
#ifdef _WIN64
  return reinterpret_cast<HRESULT(WINAPI*)(uintptr_t, uintptr_t)>(entry)(0, 0);
#else
  if (OnDxvk()) return reinterpret_cast<HRESULT(WINAPI*)(uintptr_t, uintptr_t)>(entry)(0, 0);
  return reinterpret_cast<HRESULT(WINAPI*)()>(entry)();
#endif
}

/// Hex digits of a pointer as the platform runtime's "%p" prints it in the
/// trace log: upper case, as many as a pointer has.
inline constexpr int kPointerDigits = 2 * static_cast<int>(sizeof(void*));

/// `value` as the trace log shows a pointer.
inline std::string PointerText(uintptr_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%0*llX", kPointerDigits,
                static_cast<unsigned long long>(value));
  return text;
}

/// Calls `entry` with the `count` pointer-sized arguments `args` as a
/// __stdcall (on 64-bit, the one) convention caller does and gives its result
/// register. On 32-bit `drift` gets how far the stack pointer is from where it
/// was before the arguments were pushed, 0 when the callee removed exactly
/// them, and the stack pointer is put back either way; the caller removes the
/// arguments on 64-bit, so there it is 0. At most twelve arguments (the
/// longest Direct3D 9 method has eleven), all of them integer or pointer
/// words: on 64-bit the first four go in the integer registers only.
__attribute__((noinline)) inline uintptr_t CallWithStack(void* entry, const uintptr_t* args,
                                                         int count, long* drift) {
#ifdef __i386__
  uintptr_t result;
  long moved;
  const uintptr_t* end = args + count;
  asm volatile(
      "movl %%esp, %%esi\n\t"
      "1:\n\t"
      "cmpl %%edi, %%ecx\n\t"
      "je 2f\n\t"
      "subl $4, %%ecx\n\t"
      "pushl (%%ecx)\n\t"
      "jmp 1b\n\t"
      "2:\n\t"
      "call *%%ebx\n\t"
      "movl %%esp, %%edx\n\t"
      "subl %%esi, %%edx\n\t"
      "movl %%esi, %%esp\n\t"
      : "=a"(result), "=d"(moved), "+c"(end)
      : "b"(entry), "D"(args)
      : "esi", "memory", "cc");
  *drift = moved;
  return result;
#else
  *drift = 0;
  uintptr_t a[12] = {};
  for (int i = 0; i < count && i < 12; ++i) a[i] = args[i];
  using W = uintptr_t;
  using Fn = W (*)(W, W, W, W, W, W, W, W, W, W, W, W);
  return reinterpret_cast<Fn>(entry)(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9],
                                     a[10], a[11]);
#endif
}

/// A library's export names in slot order, from its own record (the
/// exports by ordinal only have none and are left out).
inline std::vector<const char*> ExportNames(const LibraryDescription& library) {
  std::vector<const char*> names;
  for (size_t i = 0; i < library.entryCount; ++i) {
    if (library.entries[i].name) names.push_back(library.entries[i].name);
  }
  return names;
}

/// Where a thunk of ours leads: each begins with the load of its table slot,
/// "mov rax, [rip + d]" on 64-bit Windows and "mov eax, [address]" on
/// 32-bit, and the slot is read here. Any other code is a failure, never an
/// "empty" slot: the checks that read slots through this would otherwise
/// pass without reading anything.
inline void* ThunkTarget(const void* thunk, const char* what) {
  auto* code = static_cast<const unsigned char*>(thunk);
#ifdef _WIN64
  const bool expected = code && code[0] == 0x48 && code[1] == 0x8B && code[2] == 0x05;
#else
  const bool expected = code && code[0] == 0xA1;
#endif
  if (!expected) {
    std::printf("FAILED: %s does not start with the load of its slot\n", what);
    ++g_failures;
    return reinterpret_cast<void*>(-1);  // matches no address a check expects
  }
#ifdef _WIN64
  int32_t displacement;
  std::memcpy(&displacement, code + 3, 4);
  return *reinterpret_cast<void* const*>(code + 7 + displacement);
#else
  void* const* slot;
  std::memcpy(&slot, code + 1, 4);
  return *slot;
#endif
}

/// Where export `name` of `module` leads: the content of its table slot.
inline void* SlotTarget(HMODULE module, const char* name) {
  return ThunkTarget(reinterpret_cast<const void*>(GetProcAddress(module, name)), name);
}

/// True when `address` lies in `module`'s image.
inline bool InModule(const void* address, HMODULE module) {
  HMODULE owner = nullptr;
  return GetModuleHandleExA(
             GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
             static_cast<const char*>(address), &owner) &&
         owner == module;
}

/// Export ordinals 1 to N are `names`, in that order, and there is no N + 1.
inline void CheckOrdinals(HMODULE module, const std::vector<const char*>& names) {
  for (size_t i = 0; i < names.size(); ++i) {
    FARPROC byName = GetProcAddress(module, names[i]);
    Check(byName && byName == GetProcAddress(module, MAKEINTRESOURCEA(i + 1)), names[i]);
  }
  Check(GetProcAddress(module, MAKEINTRESOURCEA(names.size() + 1)) == nullptr,
        "no export past the last ordinal");
}

/// Each entry of `library` is its export of the entry's ordinal: the same
/// address by name, and one there for an entry without a name.
inline void CheckEntryOrdinals(HMODULE module, const LibraryDescription& library) {
  for (size_t i = 0; i < library.entryCount; ++i) {
    const zorva::Entry& entry = library.entries[i];
    FARPROC byOrdinal = GetProcAddress(module, MAKEINTRESOURCEA(entry.ordinal));
    char what[64];
    std::snprintf(what, sizeof what, "ordinal %d", entry.ordinal);
    Check(byOrdinal && (!entry.name || byOrdinal == GetProcAddress(module, entry.name)), what);
  }
}

struct Scenario {
  const char* name;
  void (*run)();
};

/// Runs the scenario that the first argument names; then prints "ok NAME"
/// and gives 0 when no check failed, 1 when one did, 2 for an unknown name.
inline int RunScenario(int argc, char** argv, std::initializer_list<Scenario> scenarios) {
  const char* wanted = argc > 1 ? argv[1] : "";
  for (const Scenario& scenario : scenarios) {
    if (std::strcmp(scenario.name, wanted) != 0) continue;
    scenario.run();
    if (g_failures) return 1;
    std::printf("ok %s\n", wanted);
    return 0;
  }
  std::printf("usage: %s SCENARIO, one of:", argv[0]);
  for (const Scenario& scenario : scenarios) std::printf(" %s", scenario.name);
  std::printf("\n");
  return 2;
}

}  // namespace zorva::testing
