#include "d3d11/tracing/patched_table.h"

#include <algorithm>

namespace zorva::d3d11 {
namespace {

// A COM object begins with its method-table pointer.
void*& TablePointer(void* object) { return *static_cast<void**>(object); }

struct FirstInterception {
  TableState* state;
  void** entries;
  size_t length;
  const InterfaceLayout* layout;
  void* object;
};

// Copies the first object's table into the entries, never further than
// the object is known to reach: reading past the end of a shorter table
// could fault, or copy whatever lies behind it.
size_t CopyTable(const FirstInterception& first) {
  auto* table = static_cast<void* const*>(TablePointer(first.object));
  const size_t copied = std::min(ImplementedLength(first.object, *first.layout), first.length);
  std::copy(table, table + copied, first.entries);
  first.state->copied = copied;
  return copied;
}

// One entry of a table that usually lies in the platform library's
// read-only data. A single aligned store: a thread calling through the
// entry meanwhile finds the platform's method or the hook that calls it.
void WriteEntry(void** entry, void* value) {
  DWORD protection;
  if (!VirtualProtect(entry, sizeof *entry, PAGE_READWRITE, &protection)) return;
  InterlockedExchangePointer(entry, value);
  VirtualProtect(entry, sizeof *entry, protection, &protection);
}

BOOL CALLBACK PatchFirstTable(PINIT_ONCE, PVOID parameter, PVOID*) {
  const FirstInterception& first = *static_cast<const FirstInterception*>(parameter);
  // The platform's own table is about to lead into this library.
  StayLoaded();
  const size_t copied = CopyTable(first);
  auto* table = static_cast<void**>(TablePointer(first.object));
  for (size_t i = 0; i < first.layout->replacementCount; ++i) {
    const Replacement& replacement = first.layout->replacements[i];
    if (replacement.index < copied) WriteEntry(table + replacement.index, replacement.hook);
  }
  first.state->savedTable = table;
  return TRUE;
}

}  // namespace

// Some of the objects that lead into this library (a factory, whose code
// is dxgi's) may outlive the host's last use of d3d11.dll.
void StayLoaded() noexcept {
  HMODULE self = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                     reinterpret_cast<LPCSTR>(&StayLoaded), &self);
}

size_t ImplementedLength(void* object, const InterfaceLayout& layout) noexcept {
  auto* unknown = static_cast<IUnknown*>(object);
  const size_t oldest = layout.versionCount - 1;
  for (size_t i = 0; i < oldest; ++i) {
    void* answer = nullptr;
    if (FAILED(unknown->lpVtbl->QueryInterface(unknown, *layout.versions[i].iid, &answer)) ||
        !answer) {
      continue;
    }
    auto* other = static_cast<IUnknown*>(answer);
    other->lpVtbl->Release(other);
    if (answer == object) return layout.versions[i].length;
  }
  return layout.versions[oldest].length;
}

bool PatchInPlaceWith(TableState& state, void** entries, size_t length,
                      const InterfaceLayout& layout, void* object) noexcept {
  FirstInterception first = {&state, entries, length, &layout, object};
  InitOnceExecuteOnce(&state.once, PatchFirstTable, &first, nullptr);
  return TablePointer(object) == state.savedTable;
}

}  // namespace zorva::d3d11
