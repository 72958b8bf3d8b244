// What intercepting an interface needs to know of it (its versions and the
// entries its hooks replace), how far an object's table is known to reach,
// and the hooking of an implementation's own table in place, for an
// implementation whose objects must keep their table pointer. Objects whose
// table pointer may change are led to forwarding tables instead
// (forwarding_table.h).
//
// Built with CINTERFACE: the platform headers' C view of each interface
// spells out its method table (IDXGIFactory7Vtbl, ...), from which lengths
// and indices are taken.
#pragma once

#include <windows.h>

#include <cstddef>

namespace zorva::d3d11 {

/// One version of an interface: its IID and the length of its method table.
struct InterfaceVersion {
  const IID* iid;
  size_t length;
};

/// An entry of the copy that a hook replaces.
struct Replacement {
  size_t index;
  void* hook;
};

/// What intercepting one interface needs: its versions, newest first, the
/// last being the interface the runtime hands out; and the hooks.
struct InterfaceLayout {
  const InterfaceVersion* versions;
  size_t versionCount;
  const Replacement* replacements;
  size_t replacementCount;
};

/// The length of a method table, in entries, from the header's C view.
#define ZORVA_TABLE_LENGTH(Vtbl) (sizeof(Vtbl) / sizeof(void*))
/// The index of a method in a table, from the header's C view.
#define ZORVA_METHOD_INDEX(Vtbl, method) (offsetof(Vtbl, method) / sizeof(void*))
/// A version of an interface: I's IID and the length of I's table.
#define ZORVA_VERSION(I) \
  { &IID_##I, ZORVA_TABLE_LENGTH(I##Vtbl) }

/// Everything of a PatchedTable but its entries.
struct TableState {
  /// Makes the first interception happen once, however many threads
  /// intercept their first objects at the same moment; the others wait
  /// until the copy is complete.
  INIT_ONCE once;
  /// The table of the first object, which holds the hooks now; null until
  /// then.
  void* const* savedTable;
  /// How many entries of it were copied, as it was before the hooks went
  /// in: as many as the first object is known to have (ImplementedLength);
  /// the rest of the copy stays null.
  size_t copied;
  /// Whether every hook within the copy is in the saved table: when one
  /// could not be written, no object is of the patched implementation for
  /// PatchInPlace.
  bool hooked;
  /// Whether every page written got its protection back.
  bool protectionRestored;
};

/// One per interface hooked in place, in static storage: the hooks call
/// through it as long as the process lives, so it is never freed, moved or
/// reset.
template <size_t Length>
struct PatchedTable {
  TableState state;
  void* entries[Length];
};

/// How many entries `object`'s method table is known to have: the length
/// of the newest version in `layout` that the object answers with its own
/// pointer (an answer from another part of the object says nothing about
/// this table), or of the oldest when it answers none. The references that
/// the questions take are given back.
size_t ImplementedLength(void* object, const InterfaceLayout& layout) noexcept;

/// Keeps this library loaded until the process ends: from the first
/// interception on, objects lead into it, and the library must not be
/// unloaded under them.
void StayLoaded() noexcept;

/// The operation behind PatchInPlace, for tables of any length.
bool PatchInPlaceWith(TableState& state, void** entries, size_t length,
                      const InterfaceLayout& layout, void* object) noexcept;

/// For an implementation that recognises its objects by their table
/// pointer (Wine's DXGI factory does, and aborts on any other), the hooks
/// go into the implementation's own table, which all its objects share,
/// and no object's table pointer changes. The first object's table is
/// copied into `entries` first, as it was, for the hooks to call; later
/// objects change nothing. True when `object` is of the patched
/// implementation (its table is the saved one) and the hooks are really in
/// that table; false for every object when a hook could not be written
/// (its page's protection could not be changed, or the write failed). An
/// object of another implementation is left alone. `object` must not be
/// null.
template <size_t Length>
bool PatchInPlace(PatchedTable<Length>& table, const InterfaceLayout& layout,
                  void* object) noexcept {
  return PatchInPlaceWith(table.state, table.entries, Length, layout, object);
}

/// The platform's methods of a table patched in place (PatchInPlace): the
/// copy, since the saved table holds the hooks now.
template <typename Vtbl, size_t Length>
const Vtbl* Unpatched(const PatchedTable<Length>& table) noexcept {
  return reinterpret_cast<const Vtbl*>(table.entries);
}

}  // namespace zorva::d3d11
