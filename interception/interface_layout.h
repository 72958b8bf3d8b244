// What intercepting a COM interface needs to know of it: its versions, the
// entries its hooks replace, and how far an object's table is known to
// reach. Nothing here names a graphics API: the libraries describe their
// own interfaces with it.
//
// Built with CINTERFACE: the platform headers' C view of each interface
// spells out its method table (IDXGIFactory7Vtbl, ...), from which lengths
// and indices are taken.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace zorva {

/// One version of an interface: its IID and the length of its method table.
struct InterfaceVersion {
  const IID* iid;
  size_t length;
};

/// How many forwarding tables of one interface can be in use at once
/// (forwarding_table.h): the hooks of such an interface come as one
/// function per table.
inline constexpr size_t kTablesPerInterface = 64;

/// An entry that a hook replaces. `hook` serves every table alike; an
/// interface led to forwarding tables gives `perTable` instead, one
/// function for each of its tables (kTablesPerInterface of them), so that
/// the code an entry leads to serves that one method of that one table.
struct Replacement {
  size_t index;
  void* hook;
  void* const* perTable = nullptr;
  /// The method as its line names it ("ID3D11DeviceContext::Draw"); null
  /// for the interception's own hooks.
  const char* name = nullptr;
  /// Whether a selection of calls may leave the entry as it is without
  /// us (InterfaceLayout::selected). The interception's own hooks
  /// (QueryInterface, Release) never may: the tables' reuse and the test
  /// of being ours rest on them.
  bool optional = false;
  /// The kind of call, as the tracing numbers its groups; nothing here
  /// reads it but a selection.
  uint8_t group = 0;

  /// The hook that table `slot` holds at `index`.
  void* HookFor(size_t slot) const { return perTable ? perTable[slot] : hook; }
};

/// What intercepting one interface needs: its name (for the log), its
/// versions, newest first, the last being the interface the runtime hands
/// out; and the hooks.
struct InterfaceLayout {
  const InterfaceVersion* versions;
  size_t versionCount;
  const Replacement* replacements;
  size_t replacementCount;
  const char* name = "";
  /// Which of the optional hooks go in, asked where a table's entries are
  /// prepared; null: all of them. An entry left out is what it is
  /// without us: a forwarding table's own forwarding code, or an
  /// implementation's table as it was.
  bool (*selected)(const Replacement& replacement) = nullptr;

  /// Whether `replacement`'s hook goes into the tables.
  bool Hooks(const Replacement& replacement) const {
    return !replacement.optional || !selected || selected(replacement);
  }
};

/// The length of a method table, in entries, from the header's C view.
#define ZORVA_TABLE_LENGTH(Vtbl) (sizeof(Vtbl) / sizeof(void*))
/// The index of a method in a table, from the header's C view.
#define ZORVA_METHOD_INDEX(Vtbl, method) (offsetof(Vtbl, method) / sizeof(void*))
/// A version of an interface: I's IID and the length of I's table.
#define ZORVA_VERSION(I) \
  { &IID_##I, ZORVA_TABLE_LENGTH(I##Vtbl) }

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

/// The module that a method lies in, or the method itself when it lies in
/// none (code made at run time).
const void* ImplementationOf(const void* method) noexcept;

}  // namespace zorva
