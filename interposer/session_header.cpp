#include "interposer/session_header.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "log/trace_log.h"

#ifndef ZORVA_RELEASE
#define ZORVA_RELEASE "?"
#endif

namespace zorva {
namespace {

enum HeaderState : int { kUnprepared, kPending, kTaken };
std::atomic<int> g_header{kUnprepared};
const LibraryDescription* g_library = nullptr;
HMODULE g_systemLibrary = nullptr;

// The longest path the platform gives, in characters.
constexpr DWORD kLongestPath = 32768;

// A wide text as UTF-8 on the heap (nothrow), its control characters '?'
// so that the header stays one line each; null when it cannot be had.
std::unique_ptr<char[]> Utf8Line(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return nullptr;
  std::unique_ptr<char[]> out(new (std::nothrow) char[static_cast<size_t>(size)]);
  if (!out || WideCharToMultiByte(CP_UTF8, 0, text, -1, out.get(), size, nullptr, nullptr) <= 0) {
    return nullptr;
  }
  for (char* c = out.get(); *c; ++c) {
    if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7f) *c = '?';
  }
  return out;
}

// The full path of `module` (null: the executable) as UTF-8, or null.
std::unique_ptr<char[]> ModulePath(HMODULE module) {
  std::unique_ptr<wchar_t[]> path(new (std::nothrow) wchar_t[kLongestPath]);
  if (!path) return nullptr;
  const DWORD length = GetModuleFileNameW(module, path.get(), kLongestPath);
  if (length == 0 || length >= kLongestPath) return nullptr;
  return Utf8Line(path.get());
}

const char* OrUnknown(const std::unique_ptr<char[]>& text) { return text ? text.get() : "?"; }

// The file name at the end of a path.
const char* FileName(const char* path) {
  const char* name = path;
  for (const char* c = path; *c; ++c) {
    if (*c == '\\' || *c == '/') name = c + 1;
  }
  return name;
}

}  // namespace

void ModuleFileVersion(HMODULE module, char* out, size_t size) noexcept {
  std::snprintf(out, size, "?");
  if (!module) return;
  // RT_VERSION (16), from the resource of the loaded image, rather than by version.dll's
  // GetFileVersionInfo: no library more in the game's process, and no file
  // opened.
  const HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(VS_VERSION_INFO), MAKEINTRESOURCEW(16));
  if (!info) return;
  const HGLOBAL loaded = LoadResource(module, info);
  const auto* data = loaded ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
  const DWORD length = SizeofResource(module, info);
  if (!data) return;
  // VS_FIXEDFILEINFO follows the block's key on a 32-bit boundary: found by
  // its signature rather than by walking the key's text.
  for (DWORD at = 0; at + sizeof(VS_FIXEDFILEINFO) <= length; at += 4) {
    VS_FIXEDFILEINFO fixed;
    std::memcpy(&fixed, data + at, sizeof fixed);
    if (fixed.dwSignature != 0xFEEF04BD) continue;
    std::snprintf(out, size, "%u.%u.%u.%u", HIWORD(fixed.dwFileVersionMS),
                  LOWORD(fixed.dwFileVersionMS), HIWORD(fixed.dwFileVersionLS),
                  LOWORD(fixed.dwFileVersionLS));
    return;
  }
}

void PrepareSessionHeader(const LibraryDescription& library, HMODULE systemLibrary) noexcept {
  g_library = &library;
  g_systemLibrary = systemLibrary;
  g_header.store(kPending);
}

void TraceSessionHeader() noexcept {
  if (g_header.load(std::memory_order_relaxed) != kPending || !TraceTimes()) return;
  int pending = kPending;
  if (!g_header.compare_exchange_strong(pending, kTaken)) return;
  const std::unique_ptr<char[]> executable = ModulePath(nullptr);
  const std::unique_ptr<char[]> commandLine = Utf8Line(GetCommandLineW());
  const std::unique_ptr<char[]> system = g_systemLibrary ? ModulePath(g_systemLibrary) : nullptr;
  char version[64];
  ModuleFileVersion(g_systemLibrary, version, sizeof version);
  TraceLine("Session: Executable %s\n", OrUnknown(executable));
  TraceLine("Session: CommandLine %s\n", OrUnknown(commandLine));
  TraceLine("Session: Library %s %s\n", g_library->name, ZORVA_RELEASE);
  TraceLine("Session: SystemLibrary %s %s\n", OrUnknown(system), version);
  // Wine's own ntdll says which Wine it is; on Windows ntdll has no such
  // export, and the system library's version is the runtime's.
  using WineVersionFn = const char*(CDECL*)();
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  const auto wineVersion = reinterpret_cast<WineVersionFn>(
      reinterpret_cast<void*>(ntdll ? GetProcAddress(ntdll, "wine_get_version") : nullptr));
  const char* wine = wineVersion ? wineVersion() : nullptr;
  if (wine) {
    TraceLine("Session: Runtime Wine %s\n", wine);
  } else {
    TraceLine("Session: Runtime %s %s\n",
              system ? FileName(system.get()) : g_library->systemLibrary, version);
  }
}

}  // namespace zorva
