#include "interception/forwarding_code.h"

#include <windows.h>

#include <cstdint>
#include <cstring>

namespace zorva {
namespace {

void WriteStub(unsigned char* at, void* const* entry) {
  std::memset(at, 0xCC, kForwardingStubBytes);
  const auto address = reinterpret_cast<uintptr_t>(entry);
#ifdef __x86_64__
  at[0] = 0x48;  // movabs rax, imm64
  at[1] = 0xB8;
  std::memcpy(at + 2, &address, sizeof address);
  at[10] = 0xFF;  // jmp qword ptr [rax]
  at[11] = 0x20;
#elif defined(__i386__)
  at[0] = 0xFF;  // jmp dword ptr [imm32]
  at[1] = 0x25;
  std::memcpy(at + 2, &address, sizeof address);
#else
#error "forwarding code exists for x86-64 and x86 only"
#endif
}

}  // namespace

bool WriteForwardingCode(unsigned char* code, void* const* original) noexcept {
  // A table out of use gets its code anew: read-write again first (commit
  // of committed pages only sets the protection).
  if (!VirtualAlloc(code, kForwardingCodeBytes, MEM_COMMIT, PAGE_READWRITE)) return false;
  DWORD previous;
  if (!VirtualProtect(code, kForwardingCodeBytes, PAGE_READWRITE, &previous)) return false;
  for (size_t i = 0; i < kForwardedEntries; ++i) {
    WriteStub(code + i * kForwardingStubBytes, original + i);
  }
  if (!VirtualProtect(code, kForwardingCodeBytes, PAGE_EXECUTE_READ, &previous)) return false;
  FlushInstructionCache(GetCurrentProcess(), code, kForwardingCodeBytes);
  return true;
}

}  // namespace zorva
