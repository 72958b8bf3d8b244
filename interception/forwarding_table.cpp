#include "interception/forwarding_table.h"

#include <cstring>

#include "interception/forwarding_code.h"
#include "log/debugger_note.h"
#include "log/trace_log.h"

namespace zorva {
namespace {

// One slot of a region: the table (read-write), then its code (execute-read
// once written), each on pages of its own.
constexpr size_t kPage = 4096;
constexpr size_t kTableBytes = (sizeof(ForwardingTable) + kPage - 1) / kPage * kPage;
constexpr size_t kSlotBytes = kTableBytes + kForwardingCodeBytes;
constexpr size_t kRegionBytes = kTablesPerInterface * kSlotBytes;

// Every region of the process, never given back: whether a table pointer
// is one of ours is a question of addresses alone, answered without
// reading anything an object points at. One per intercepted interface.
struct Region {
  unsigned char* base;
  size_t made;  // slots whose table exists
};
constexpr size_t kMaxRegions = 256;
Region g_regions[kMaxRegions];
size_t g_regionCount = 0;

// Guards every table's bookkeeping and the regions; taken while an object
// is intercepted or ends, never on a call through a table.
SRWLOCK g_lock = SRWLOCK_INIT;
ULONGLONG g_outOfUseEvents = 0;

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

// The table whose entries `entries` is, if it is one of ours. Under the
// lock.
ForwardingTable* Owning(const void* entries) {
  const auto address = reinterpret_cast<uintptr_t>(entries);
  for (size_t r = 0; r < g_regionCount; ++r) {
    const auto base = reinterpret_cast<uintptr_t>(g_regions[r].base);
    if (address < base || address >= base + g_regions[r].made * kSlotBytes) continue;
    const uintptr_t offset = address - base;
    if (offset % kSlotBytes != offsetof(ForwardingTable, entries)) return nullptr;
    return reinterpret_cast<ForwardingTable*>(base + offset / kSlotBytes * kSlotBytes);
  }
  return nullptr;
}

bool Owns(const ForwardingTable& table, const void* owner) {
  for (size_t i = 0; i < table.ownerCount; ++i) {
    if (table.owners[i] == owner) return true;
  }
  return false;
}

bool Used(const ForwardingTable& table) {
  return table.kept || table.live > 0 || table.ownerCount > 0;
}

// One more object (or owner) led to `table`. Under the lock.
void CountUse(ForwardingTable& table, const void* owner) {
  table.inUse = true;
  if (!owner) {
    ++table.live;
  } else if (!Owns(table, owner)) {
    if (table.ownerCount < kOwnersPerTable) {
      table.owners[table.ownerCount++] = owner;
    } else {
      table.kept = true;  // too many to count: it stays
    }
  }
}

// Under the lock.
void EndUseIfUnused(ForwardingTable& table) {
  if (!table.inUse || Used(table)) return;
  table.inUse = false;
  table.outOfUseAt = ++g_outOfUseEvents;
}

// The slot for a table that an original needs, under the lock: a slot
// never used first, so that tables out of use keep their originals as long
// as can be (an object of theirs that comes back finds its table), then the
// table out of use longest. kTablesPerInterface when none is free below
// `limit`.
size_t FreeSlot(const InterceptedInterface& state, size_t limit) {
  if (state.tableCount < limit) return state.tableCount;
  size_t best = kTablesPerInterface;
  for (size_t slot = 0; slot < limit && slot < state.tableCount; ++slot) {
    const ForwardingTable& table = *state.tables[slot];
    if (table.inUse) continue;
    if (best == kTablesPerInterface || table.outOfUseAt < state.tables[best]->outOfUseAt) {
      best = slot;
    }
  }
  return best;
}

// The table memory of `slot`, its region reserved and the table's pages
// committed if need be; null when they cannot be had. Under the lock.
ForwardingTable* SlotMemory(InterceptedInterface& state, size_t slot) {
  if (slot < state.tableCount) return state.tables[slot];
  if (!state.region) {
    if (g_regionCount == kMaxRegions) return nullptr;
    auto* base = static_cast<unsigned char*>(
        VirtualAlloc(nullptr, kRegionBytes, MEM_RESERVE, PAGE_NOACCESS));
    if (!base) return nullptr;
    g_regions[g_regionCount++] = {base, 0};
    state.region = g_regionCount;
  }
  Region& region = g_regions[state.region - 1];
  unsigned char* at = region.base + slot * kSlotBytes;
  if (!VirtualAlloc(at, kTableBytes, MEM_COMMIT, PAGE_READWRITE)) return nullptr;
  auto* table = reinterpret_cast<ForwardingTable*>(at);
  table->code = at + kTableBytes;
  return table;
}

// Makes slot `slot` the table of `original`, under the lock; false when
// there is no memory for it. A table out of use gets its code anew.
bool Prepare(InterceptedInterface& state, size_t slot, void* const* original, size_t implemented,
             const InterfaceLayout& layout) {
  ForwardingTable* table = SlotMemory(state, slot);
  if (!table || !WriteForwardingCode(table->code, original)) return false;
  table->original = original;
  table->implemented = implemented;
  table->inUse = false;
  table->live = 0;
  table->ownerCount = 0;
  table->kept = false;
  for (size_t i = 0; i < kForwardedEntries; ++i) {
    table->entries[i] = table->code + i * kForwardingStubBytes;
  }
  // A hook has the interface method's signature: only where the original
  // holds that method.
  for (size_t i = 0; i < layout.replacementCount; ++i) {
    const Replacement& replacement = layout.replacements[i];
    if (replacement.index < implemented && layout.Hooks(replacement)) {
      table->entries[replacement.index] = replacement.HookFor(slot);
    }
  }
  if (slot == state.tableCount) {
    state.tables[slot] = table;
    state.tableCount = slot + 1;
    g_regions[state.region - 1].made = state.tableCount;
  }
  return true;
}

// The table in use for `original`: its objects live, so its memory still
// holds the table of their class, and the new object, of the same class,
// needs no measuring. Under the lock.
ForwardingTable* FindInUse(const InterceptedInterface& state, void* const* original) {
  for (size_t slot = 0; slot < state.tableCount; ++slot) {
    ForwardingTable* table = state.tables[slot];
    if (table->inUse && table->original == original) return table;
  }
  return nullptr;
}

// The table of `original` and `implemented`, in use or not, under the
// lock: what decides where the hooks go.
ForwardingTable* Find(const InterceptedInterface& state, void* const* original,
                      size_t implemented) {
  for (size_t slot = 0; slot < state.tableCount; ++slot) {
    ForwardingTable* table = state.tables[slot];
    if (table->original == original && table->implemented == implemented) {
      return table;
    }
  }
  return nullptr;
}

}  // namespace

void Intercept(InterceptedInterface& state, const InterfaceLayout& layout, void* object,
               const void* owner) noexcept {
  void* volatile* pointer = static_cast<void* volatile*>(object);
  // Read once: every decision below is about this value, and the pointer
  // changes only if it still holds it.
  void* const* original = static_cast<void* const*>(*pointer);

  AcquireSRWLockExclusive(&g_lock);
  if (ForwardingTable* ours = Owning(original)) {
    // Led to one of our tables already: an object that comes back (a
    // context handed out again) counts again if its table went out of use,
    // and so does a new owner.
    if (!ours->inUse || owner) CountUse(*ours, owner);
    ReleaseSRWLockExclusive(&g_lock);
    return;
  }
  ForwardingTable* table = FindInUse(state, original);
  ReleaseSRWLockExclusive(&g_lock);

  if (!table) {
    First first = {&state, original[0]};
    InitOnceExecuteOnce(&state.once, RecordImplementation, &first, nullptr);
    if (ImplementationOf(original[0]) != state.implementation) return;
  }
  // Asked outside the lock: the questions run the implementation's code,
  // which may take locks of its own.
  const size_t implemented = table ? table->implemented : ImplementedLength(object, layout);

  AcquireSRWLockExclusive(&g_lock);
  table = Find(state, original, implemented);
  if (!table) {
    const size_t limit = owner ? kTablesPerInterface : kTablesPerInterface - state.reserved;
    const size_t slot = FreeSlot(state, limit);
    if (slot < kTablesPerInterface && Prepare(state, slot, original, implemented, layout)) {
      table = state.tables[slot];
    }
  }
  const bool noteUntraced = !table && !state.untracedNoted;
  if (noteUntraced) state.untracedNoted = true;
  if (table) {
    // One aligned exchange: a thread calling through the object meanwhile
    // finds the original table or the forwarding one, and both lead to its
    // methods. Another thread that led the object first, or a layer that
    // gave it another table meanwhile, wins, and the object stays as it
    // found it.
    void* seen = InterlockedCompareExchangePointer(const_cast<void**>(pointer), table->entries,
                                                   const_cast<void**>(original));
    if (seen == original) CountUse(*table, owner);
  }
  ReleaseSRWLockExclusive(&g_lock);
  if (!table) {
    TraceLine("%s %p runs untraced: no forwarding table is free\n", layout.name, object);
  }
  if (noteUntraced) {
    DebuggerNote("%s %p is left untraced: no forwarding table is free (said once)", layout.name,
                 object);
  }
}

const ForwardingTable* ForwardingTableOf(const void* object) noexcept {
  AcquireSRWLockShared(&g_lock);
  const ForwardingTable* table = Owning(*static_cast<void* const*>(object));
  ReleaseSRWLockShared(&g_lock);
  return table;
}

size_t SlotOf(const InterceptedInterface& state, const ForwardingTable* table) noexcept {
  for (size_t slot = 0; slot < state.tableCount; ++slot) {
    if (state.tables[slot] == table) return slot;
  }
  return kTablesPerInterface;
}

void Released(InterceptedInterface& state, size_t slot, const void* object) noexcept {
  AcquireSRWLockExclusive(&g_lock);
  ForwardingTable& table = *state.tables[slot];
  // Owned objects end with their owner, not at their own final Release.
  if (table.ownerCount == 0 && !table.kept && table.live > 0) {
    --table.live;
    EndUseIfUnused(table);
  }
  // The object may have owned others.
  for (size_t r = 0; r < g_regionCount; ++r) {
    for (size_t i = 0; i < g_regions[r].made; ++i) {
      auto& owned = *reinterpret_cast<ForwardingTable*>(g_regions[r].base + i * kSlotBytes);
      for (size_t j = 0; j < owned.ownerCount; ++j) {
        if (owned.owners[j] != object) continue;
        owned.owners[j] = owned.owners[--owned.ownerCount];
        EndUseIfUnused(owned);
        break;
      }
    }
  }
  ReleaseSRWLockExclusive(&g_lock);
}

}  // namespace zorva
