#include "interception/patched_table.h"

#include <algorithm>

#include "interception/image_entry.h"
#include "log/debugger_note.h"

namespace zorva {
namespace {

// A COM object begins with its method-table pointer.
void*& TablePointer(void* object) { return *static_cast<void**>(object); }

struct FirstInterception {
  TableState* state;
  void** entries;
  void** images;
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

// The protection that lets an entry be written and keeps everything else
// the page allows, executing above all: code may share the page, and
// another thread running it meanwhile must not fault. 0 when the page must
// not be written: inaccessible, or a guard page, whose owner wants to see
// the first access and must not find it taken by our write.
DWORD WritableProtection(DWORD protection) {
  if (protection & PAGE_GUARD) return 0;
  const DWORD modifiers = protection & (PAGE_NOCACHE | PAGE_WRITECOMBINE);
  switch (protection & 0xFF) {
    case PAGE_READONLY: return PAGE_READWRITE | modifiers;
    case PAGE_EXECUTE:
    case PAGE_EXECUTE_READ: return PAGE_EXECUTE_READWRITE | modifiers;
    case PAGE_READWRITE:
    case PAGE_WRITECOPY:
    case PAGE_EXECUTE_READWRITE:
    case PAGE_EXECUTE_WRITECOPY: return protection;  // already writable
    default: return 0;
  }
}

// How often a write that another thread's protection change foiled is
// tried again: each try is a few system calls, and a hooker that keeps
// toggling the page foils some of them, not all.
constexpr int kWriteAttempts = 64;

struct EntryWrite {
  bool written;   // the entry holds the value
  bool restored;  // the page has the protection it had (or never changed)
};

// One entry of a table that usually lies in the platform library's
// read-only data. Another hooker (an overlay hooking Present and
// CreateSwapChain at the same moment) may change the same page's
// protection between our change and the write, so the write is no plain
// store, which would then fault inside the host's call:
// WriteProcessMemory on our own process reports a page it cannot write
// instead of faulting, and the write is tried again. What remains: that
// copy is the system's and not promised to be a single store of the
// aligned pointer (a thread calling through the entry at that instant
// could find it torn), and our restore may undo a change another hooker
// made meanwhile, as theirs may undo ours. From user mode nothing safer
// exists. Nothing is written when the page could not be made writable.
EntryWrite WriteEntry(void** entry, void* value) {
  for (int attempt = 0; attempt < kWriteAttempts; ++attempt) {
    MEMORY_BASIC_INFORMATION page{};
    if (VirtualQuery(entry, &page, sizeof page) != sizeof page || page.State != MEM_COMMIT) break;
    const DWORD writable = WritableProtection(page.Protect);
    if (!writable) break;
    const bool change = writable != page.Protect;
    DWORD previous = page.Protect;
    if (change && !VirtualProtect(entry, sizeof *entry, writable, &previous)) break;
    SIZE_T count = 0;
    const bool written =
        WriteProcessMemory(GetCurrentProcess(), entry, &value, sizeof value, &count) &&
        count == sizeof value;
    DWORD ignored;
    const bool restored = !change || VirtualProtect(entry, sizeof *entry, previous, &ignored);
    if (written) return {true, restored};
    if (!restored) return {false, false};
  }
  return {false, true};
}

BOOL CALLBACK PatchFirstTable(PINIT_ONCE, PVOID parameter, PVOID*) {
  const FirstInterception& first = *static_cast<const FirstInterception*>(parameter);
  // The platform's own table is about to lead into this library.
  StayLoaded();
  const size_t copied = CopyTable(first);
  auto* table = static_cast<void**>(TablePointer(first.object));
  bool hooked = true;
  bool restored = true;
  const void* implementation = ImplementationOf(table[0]);
  size_t foreign = 0;
  for (size_t i = 0; i < first.layout->replacementCount; ++i) {
    const Replacement& replacement = first.layout->replacements[i];
    if (replacement.index >= copied || !first.layout->Hooks(replacement)) continue;
    if (ImplementationOf(table[replacement.index]) != implementation) {
      void* image = ImageEntry(table + replacement.index);
      if (!image) {
        DebuggerNote("entry %u of a %s table holds another layer's code: left to it, untraced",
                     static_cast<unsigned>(replacement.index), first.layout->name);
        ++foreign;
        continue;
      }
      first.images[replacement.index] = image;
    }
    const EntryWrite write = WriteEntry(table + replacement.index, replacement.HookFor(0));
    if (!write.written) {
      DebuggerNote("the hook of entry %u of a %s table cannot be written: its objects run untraced",
                   static_cast<unsigned>(replacement.index), first.layout->name);
    }
    // A hook that went in stays when a later one does not: hooks pass the
    // calls of objects that were not intercepted straight on.
    hooked = hooked && write.written;
    restored = restored && write.restored;
  }
  first.state->hooked = hooked;
  first.state->protectionRestored = restored;
  first.state->foreign = foreign;
  first.state->savedTable = table;
  return TRUE;
}

}  // namespace

bool PatchInPlaceWith(TableState& state, void** entries, void** images, size_t length,
                      const InterfaceLayout& layout, void* object) noexcept {
  FirstInterception first = {&state, entries, images, length, &layout, object};
  InitOnceExecuteOnce(&state.once, PatchFirstTable, &first, nullptr);
  return state.hooked && TablePointer(object) == state.savedTable;
}

void FollowChainAt(void** entries, void* const* images, size_t index) noexcept {
  void* image = images[index];
  if (!image) return;
  if (IsRunnableCode(entries[index])) return;
  // An aligned store: another thread that follows meanwhile writes the same.
  InterlockedExchangePointer(entries + index, image);
}

}  // namespace zorva
