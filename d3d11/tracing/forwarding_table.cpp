#include "d3d11/tracing/forwarding_table.h"

#include <cstddef>

// The forwarders' addresses (forwarders.S): entry i of each array jumps to
// entry i of the calling object's original table.
extern "C" void* const Trevan11Forwarders[];
#ifdef __i386__
extern "C" void* const Trevan11ForwardersThiscall[];
#endif

namespace zorva::d3d11 {
namespace {

static_assert(offsetof(ForwardingTable, entries) - offsetof(ForwardingTable, original) ==
                  sizeof(void*),
              "the forwarders read the original table just before the entries");

// A COM object begins with its method-table pointer.
void* const*& TablePointer(void* object) { return *static_cast<void* const**>(object); }

// The module that a method lies in, or the method itself when it lies in
// none (code made at run time).
const void* ImplementationOf(const void* method) {
  HMODULE module = nullptr;
  if (GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          static_cast<LPCWSTR>(method), &module) &&
      module) {
    return module;
  }
  return method;
}

struct First {
  InterceptedInterface* state;
  const void* queryInterface;
};

BOOL CALLBACK RecordImplementation(PINIT_ONCE, PVOID parameter, PVOID*) {
  const First& first = *static_cast<const First*>(parameter);
  StayLoaded();
  first.state->implementation = ImplementationOf(first.queryInterface);
  return TRUE;
}

// Every forwarding table's QueryInterface entry is the first forwarder,
// and no other table's is: an object is intercepted when its table's first
// entry is that forwarder. Reading entry 0 of a COM object's table is
// always safe.
bool IsForwarding(void* const* table) { return table[0] == Trevan11Forwarders[0]; }

ForwardingTable* Find(const InterceptedInterface& state, void* const* original) {
  for (ForwardingTable* table = state.tables; table; table = table->next) {
    if (table->original == original) return table;
  }
  return nullptr;
}

ForwardingTable* Shared(InterceptedInterface& state, void* const* original) {
  AcquireSRWLockShared(&state.lock);
  ForwardingTable* table = Find(state, original);
  ReleaseSRWLockShared(&state.lock);
  return table;
}

// A new forwarding table for `original`, whose first `implemented` entries
// are the interface's methods; null when no memory can be had.
ForwardingTable* Make(void* const* original, size_t implemented, const InterfaceLayout& layout) {
  auto* table =
      static_cast<ForwardingTable*>(HeapAlloc(GetProcessHeap(), 0, sizeof(ForwardingTable)));
  if (!table) return nullptr;
  table->next = nullptr;
  table->implemented = implemented;
  table->original = original;
  for (size_t i = 0; i < kForwardedEntries; ++i) {
#ifdef __i386__
    table->entries[i] = i < implemented ? Trevan11Forwarders[i] : Trevan11ForwardersThiscall[i];
#else
    table->entries[i] = Trevan11Forwarders[i];
#endif
  }
  // A hook has the interface method's signature: only where the original
  // holds that method.
  for (size_t i = 0; i < layout.replacementCount; ++i) {
    const Replacement& replacement = layout.replacements[i];
    if (replacement.index < implemented) table->entries[replacement.index] = replacement.hook;
  }
  return table;
}

// The forwarding table for `object`'s original table, made if need be.
// The questions that measure the object are asked outside the lock: they
// run the implementation's code, which may take locks of its own.
ForwardingTable* TableFor(InterceptedInterface& state, const InterfaceLayout& layout,
                          void* object) {
  void* const* original = TablePointer(object);
  if (ForwardingTable* table = Shared(state, original)) return table;
  ForwardingTable* made = Make(original, ImplementedLength(object, layout), layout);
  if (!made) return nullptr;
  AcquireSRWLockExclusive(&state.lock);
  ForwardingTable* table = Find(state, original);
  if (!table && state.tableCount < kMaxForwardingTables) {
    made->next = state.tables;
    state.tables = made;
    ++state.tableCount;
    table = made;
    made = nullptr;
  }
  ReleaseSRWLockExclusive(&state.lock);
  // Another thread made the same table first, or there are enough.
  if (made) HeapFree(GetProcessHeap(), 0, made);
  return table;
}

}  // namespace

void Intercept(InterceptedInterface& state, const InterfaceLayout& layout, void* object) noexcept {
  void* const* original = TablePointer(object);
  if (IsForwarding(original)) return;
  First first = {&state, original[0]};
  InitOnceExecuteOnce(&state.once, RecordImplementation, &first, nullptr);
  if (ImplementationOf(original[0]) != state.implementation) return;
  // One aligned store: a thread calling through the object meanwhile finds
  // the original table or the forwarding one, and both lead to its methods.
  if (ForwardingTable* table = TableFor(state, layout, object)) {
    InterlockedExchangePointer(reinterpret_cast<void**>(object), table->entries);
  }
}

const ForwardingTable* ForwardingTableOf(const void* object) noexcept {
  auto* entries = *static_cast<void* const* const*>(object);
  if (!IsForwarding(entries)) return nullptr;
  return reinterpret_cast<const ForwardingTable*>(reinterpret_cast<const char*>(entries) -
                                                  offsetof(ForwardingTable, entries));
}

}  // namespace zorva::d3d11
