// Sixteen threads drive Trevan11 at once, in Logging mode, and the host
// counts every write that reaches the log:
//
//   stress_host
//
// Each thread makes a device with a swap chain on a window of its own (half
// of them through D3D11CreateDeviceAndSwapChain, half through
// D3D11CreateDevice and the device's factory), textures, views and a
// buffer, then draws and presents a fixed number of frames. The host prints
// the lines its calls must have left in the log as "log: LINE" (pointers as
// it was given them), a failed check as "FAILED: ...", and "ok" once every
// thread is done.
//
// WriteFile is wrapped in the import table of every module loaded once
// Trevan11 is (but those that export it), our library and the C runtime it
// links among them, so that any way a line can reach the log is seen. Writes on the log's handle
// are counted, with their bytes and lines, and each is checked to carry exactly one whole line. The
// wrapper goes in under the loader's lock, the only lock the writers can hold before then (the
// runtime's threads log their start and end in DllMain), so the log's size at that moment, printed
// as "before SIZE", splits the file exactly into what came before the wrapper and what went through
// it. The last line of all, the process detach, makes the wrapper print its counts: "writes N lines
// N bytes N bad N".
#include <d3d11.h>
#include <dxgi.h>
#include <tlhelp32.h>
#include <windows.h>

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "d3d11/tests/d3d11_support.h"
#include "interposer/tests/host_support.h"
#include "log/format.h"

namespace {

using zorva::testing::kTexture;
using zorva::testing::kTextureText;
using zorva::testing::SwapChainDesc;
using zorva::testing::TestWindow;

constexpr int kThreads = 16;
constexpr int kTexturesPerThread = 3;
constexpr int kFrames = 10;
constexpr int kDrawsPerFrame = 20;

// --- The counted WriteFile --------------------------------------------------

using WriteFileFn = BOOL(WINAPI*)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);

WriteFileFn g_writeFile = nullptr;
wchar_t g_logName[64];
std::atomic<HANDLE> g_logHandle{nullptr};
std::atomic<long> g_writes{0};
std::atomic<long> g_lines{0};
std::atomic<long long> g_bytes{0};
std::atomic<long> g_badWrites{0};

constexpr char kDetachLine[] = "DllMain: ProcessDetach\r\n";

// Whether `file` is the log, by its name: nobody else can open it to compare.
bool IsLog(HANDLE file) {
  if (file == g_logHandle.load()) return true;
  if (GetFileType(file) != FILE_TYPE_DISK) return false;
  alignas(FILE_NAME_INFO) unsigned char buffer[sizeof(FILE_NAME_INFO) + 2 * MAX_PATH];
  auto* info = reinterpret_cast<FILE_NAME_INFO*>(buffer);
  if (!GetFileInformationByHandleEx(file, FileNameInfo, info, sizeof buffer - sizeof(wchar_t))) {
    return false;
  }
  info->FileName[info->FileNameLength / sizeof(wchar_t)] = L'\0';
  const wchar_t* name = std::wcsrchr(info->FileName, L'\\');
  name = name ? name + 1 : info->FileName;
  if (_wcsicmp(name, g_logName) != 0) return false;
  g_logHandle.store(file);
  return true;
}

void PrintCounts() {
  char text[160];
  const int length =
      std::snprintf(text, sizeof text, "writes %ld lines %ld bytes %lld bad %ld\n", g_writes.load(),
                    g_lines.load(), g_bytes.load(), g_badWrites.load());
  DWORD written = 0;
  g_writeFile(GetStdHandle(STD_OUTPUT_HANDLE), text, static_cast<DWORD>(length), &written, nullptr);
}

BOOL WINAPI CountedWriteFile(HANDLE file, LPCVOID data, DWORD size, LPDWORD written,
                             LPOVERLAPPED overlapped) {
  if (!IsLog(file)) return g_writeFile(file, data, size, written, overlapped);
  const char* bytes = static_cast<const char*>(data);
  long lines = 0;
  for (DWORD i = 0; i < size; ++i) lines += bytes[i] == '\n';
  // One line, whole: a single LF, at the end, after its CR.
  if (lines != 1 || size < 2 || bytes[size - 1] != '\n' || bytes[size - 2] != '\r') ++g_badWrites;
  ++g_writes;
  g_lines += lines;
  g_bytes += size;
  const BOOL result = g_writeFile(file, data, size, written, overlapped);
  // Nothing is written after the detach line: the counts are final.
  if (size == sizeof kDetachLine - 1 && std::memcmp(bytes, kDetachLine, size) == 0) PrintCounts();
  return result;
}

// Points `module`'s imported WriteFile at the counter; answers whether it had one.
bool WrapWriteFile(HMODULE module) {
  auto* base = reinterpret_cast<unsigned char*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (!imports.VirtualAddress) return false;
  bool wrapped = false;
  for (auto* entry =
           reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
       entry->Name; ++entry) {
    // The names come from the lookup table: the address table holds addresses by now.
    if (!entry->OriginalFirstThunk) continue;
    const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + entry->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
    for (; names->u1.AddressOfData; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* byName =
          reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(byName->Name), "WriteFile") != 0) continue;
      DWORD protection = 0;
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection);
      slots->u1.Function = reinterpret_cast<uintptr_t>(&CountedWriteFile);
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
      wrapped = true;
    }
  }
  return wrapped;
}

using LockLoaderFn = LONG(NTAPI*)(ULONG, ULONG*, ULONG_PTR*);
using UnlockLoaderFn = LONG(NTAPI*)(ULONG, ULONG_PTR);

// Wraps WriteFile in every module loaded now; answers the log's size at that
// moment, or -1 on failure.
long long WrapWriteFiles() {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  auto lock = zorva::testing::Entry<LockLoaderFn>(ntdll, "LdrLockLoaderLock");
  auto unlock = zorva::testing::Entry<UnlockLoaderFn>(ntdll, "LdrUnlockLoaderLock");
  g_writeFile = zorva::testing::Entry<WriteFileFn>(GetModuleHandleA("kernel32.dll"), "WriteFile");
  if (!lock || !unlock || !g_writeFile) return -1;
  // Listed before the lock is taken: Wine's snapshot waits for something
  // that needs the loader's lock. Nothing is loaded in between.
  std::vector<HMODULE> modules;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, 0);
  MODULEENTRY32W module{};
  module.dwSize = sizeof module;
  for (BOOL more = Module32FirstW(snapshot, &module); more;
       more = Module32NextW(snapshot, &module)) {
    modules.push_back(module.hModule);
  }
  CloseHandle(snapshot);
  ULONG_PTR cookie = 0;
  if (lock(0, nullptr, &cookie) != 0) return -1;
  int wrapped = 0;
  for (HMODULE m : modules) {
    // Not the modules that export WriteFile: kernel32's reaches kernelbase's
    // through its own imports, and the counter calls it.
    if (GetProcAddress(m, "WriteFile")) continue;
    wrapped += WrapWriteFile(m) ? 1 : 0;
  }
  WIN32_FILE_ATTRIBUTE_DATA data{};
  const BOOL sized = GetFileAttributesExW(g_logName, GetFileExInfoStandard, &data);
  unlock(0, cookie);
  if (!sized || wrapped == 0) return -1;
  return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// --- The threads ------------------------------------------------------------

PFN_D3D11_CREATE_DEVICE g_createDevice = nullptr;
PFN_D3D11_CREATE_DEVICE_AND_SWAP_CHAIN g_createDeviceAndSwapChain = nullptr;

std::string Hex(const void* pointer) {
  return zorva::testing::PointerText(reinterpret_cast<uintptr_t>(pointer));
}

struct Worker {
  int index = 0;
  HANDLE start = nullptr;
  std::vector<std::string> lines;     // what the log must show of this thread's calls
  std::vector<std::string> failures;  // printed by the main thread

  void Log(const char* format, ...) ZORVA_PRINTF(2, 3) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    lines.push_back(text);
  }
  bool Check(bool ok, const char* what) {
    if (!ok) failures.push_back(std::to_string(index) + ": " + what);
    return ok;
  }
};

// The device's own factory, found as a game finds it; its CreateSwapChain is traced.
IDXGIFactory* FactoryOf(ID3D11Device* device) {
  IDXGIDevice* dxgiDevice = nullptr;
  IDXGIAdapter* adapter = nullptr;
  IDXGIFactory* factory = nullptr;
  device->QueryInterface(__uuidof(IDXGIDevice), reinterpret_cast<void**>(&dxgiDevice));
  if (dxgiDevice) dxgiDevice->GetAdapter(&adapter);
  if (adapter) adapter->GetParent(__uuidof(IDXGIFactory), reinterpret_cast<void**>(&factory));
  if (adapter) adapter->Release();
  if (dxgiDevice) dxgiDevice->Release();
  return factory;
}

void Draw(Worker& w, ID3D11Device* device, ID3D11DeviceContext* context,
          IDXGISwapChain* swapChain) {
  std::vector<IUnknown*> created;
  for (int i = 0; i < kTexturesPerThread; ++i) {
    ID3D11Texture2D* texture = nullptr;
    device->CreateTexture2D(&kTexture, nullptr, &texture);
    w.Log("ID3D11Device::CreateTexture2D(%s, %s) -> %s", kTextureText, Hex(nullptr).c_str(),
          Hex(texture).c_str());
    if (!w.Check(texture != nullptr, "CreateTexture2D")) continue;
    created.push_back(texture);
    D3D11_SHADER_RESOURCE_VIEW_DESC srvDesc{};
    srvDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    srvDesc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
    srvDesc.Texture2D.MipLevels = 1;
    ID3D11ShaderResourceView* view = nullptr;
    device->CreateShaderResourceView(texture, &srvDesc, &view);
    w.Log("ID3D11Device::CreateShaderResourceView(%s, SRV_TEX2D{R8G8B8A8_UNORM 1 mips @0}) -> %s",
          Hex(texture).c_str(), Hex(view).c_str());
    if (w.Check(view != nullptr, "CreateShaderResourceView")) created.push_back(view);
  }

  ID3D11Texture2D* backBuffer = nullptr;
  swapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&backBuffer));
  ID3D11RenderTargetView* target = nullptr;
  if (w.Check(backBuffer != nullptr, "the back buffer")) {
    device->CreateRenderTargetView(backBuffer, nullptr, &target);
    w.Log("ID3D11Device::CreateRenderTargetView(%s, NULL) -> %s", Hex(backBuffer).c_str(),
          Hex(target).c_str());
    w.Check(target != nullptr, "CreateRenderTargetView");
  }

  const float vertices[9] = {};
  const D3D11_BUFFER_DESC bufferDesc = {
      sizeof vertices, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
  const D3D11_SUBRESOURCE_DATA vertexData = {vertices, 0, 0};
  ID3D11Buffer* buffer = nullptr;
  w.Log("ID3D11Device::CreateBuffer()");
  device->CreateBuffer(&bufferDesc, &vertexData, &buffer);
  if (w.Check(buffer != nullptr, "CreateBuffer")) created.push_back(buffer);

  if (target) context->OMSetRenderTargets(1, &target, nullptr);
  for (int frame = 0; frame < kFrames; ++frame) {
    for (int i = 0; i < kDrawsPerFrame; ++i) {
      const int first = frame * kDrawsPerFrame + i;
      w.Log("ID3D11DeviceContext::Draw(3, %d)", first);
      context->Draw(3, static_cast<UINT>(first));
    }
    w.Log("IDXGISwapChain::Present()");
    w.Check(SUCCEEDED(swapChain->Present(0, 0)), "Present");
  }
  context->ClearState();
  if (target) target->Release();
  if (backBuffer) backBuffer->Release();
  for (IUnknown* object : created) object->Release();
}

DWORD WINAPI Work(void* parameter) {
  Worker& w = *static_cast<Worker*>(parameter);
  WaitForSingleObject(w.start, INFINITE);
  HWND window = TestWindow();
  DXGI_SWAP_CHAIN_DESC desc = SwapChainDesc(window);
  ID3D11Device* device = nullptr;
  ID3D11DeviceContext* context = nullptr;
  IDXGISwapChain* swapChain = nullptr;
  D3D_FEATURE_LEVEL level{};
  if (w.index % 2 == 0) {
    w.Log("D3D11CreateDeviceAndSwapChain()");
    g_createDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
                               D3D11_SDK_VERSION, &desc, &swapChain, &device, &level, &context);
  } else {
    w.Log("D3D11CreateDevice()");
    g_createDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                   &device, &level, &context);
    if (IDXGIFactory* factory = device ? FactoryOf(device) : nullptr) {
      w.Log("IDXGIFactory::CreateSwapChain()");
      factory->CreateSwapChain(device, &desc, &swapChain);
      factory->Release();
    }
  }
  if (w.Check(device && context && swapChain, "a device, its context and a swap chain")) {
    Draw(w, device, context, swapChain);
  }
  if (swapChain) swapChain->Release();
  if (context) context->Release();
  if (device) device->Release();
  DestroyWindow(window);
  return 0;
}

bool Load() {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::strcpy(std::strrchr(path, '\\') + 1, "d3d11.dll");
  HMODULE ours = LoadLibraryA(path);
  if (!ours) return false;
  g_createDevice = zorva::testing::Entry<PFN_D3D11_CREATE_DEVICE>(ours, "D3D11CreateDevice");
  g_createDeviceAndSwapChain = zorva::testing::Entry<PFN_D3D11_CREATE_DEVICE_AND_SWAP_CHAIN>(
      ours, "D3D11CreateDeviceAndSwapChain");
  const long long before = WrapWriteFiles();
  if (before < 0) return false;
  std::printf("before %lld\n", before);
  return g_createDevice && g_createDeviceAndSwapChain;
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::swprintf(g_logName, sizeof g_logName / sizeof g_logName[0], L"ZorvaD3D11_%05lu.log",
                static_cast<unsigned long>(GetCurrentProcessId()));
  std::printf("pid %lu\n", static_cast<unsigned long>(GetCurrentProcessId()));
  if (!Load()) {
    std::printf("FAILED: cannot load Trevan11 and wrap the writes of its log\n");
    return 1;
  }
  const int platformThreads = zorva::testing::ThreadCount();
  HANDLE start = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  Worker workers[kThreads];
  HANDLE threads[kThreads];
  for (int i = 0; i < kThreads; ++i) {
    workers[i].index = i;
    workers[i].start = start;
    threads[i] = CreateThread(nullptr, 0, Work, &workers[i], 0, nullptr);
  }
  // All of them at once, for the most contention on the log.
  SetEvent(start);
  WaitForMultipleObjects(kThreads, threads, TRUE, INFINITE);
  int failures = 0;
  for (const Worker& w : workers) {
    for (const std::string& line : w.lines) std::printf("log: %s\n", line.c_str());
    for (const std::string& failure : w.failures) std::printf("FAILED: %s\n", failure.c_str());
    failures += static_cast<int>(w.failures.size());
  }
  std::printf("threads %d\n", kThreads);
  for (HANDLE thread : threads) CloseHandle(thread);
  CloseHandle(start);
  zorva::testing::AwaitPlatformThreads(platformThreads);
  if (failures) return 1;
  std::printf("ok\n");
  return 0;
}
