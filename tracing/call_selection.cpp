#include "tracing/call_selection.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "d3d11/description.h"
#include "d3d11/tracing/hooked_methods.h"
#include "d3d9/description.h"
#include "d3d9/tracing/hooked_methods.h"

namespace zorva {
namespace {

// ASCII letters alike in either case; nothing else folded, so that no
// locale decides what a selection means.
bool SameName(const char* a, const char* b) noexcept {
  for (;; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 0x20);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 0x20);
    if (x != y) return false;
    if (!x) return true;
  }
}

constexpr const char* kAll = "All";

#define ZORVA_KNOWN_ROW(I, method, at, group) {#I "::" #method, CallGroup::group},
#define ZORVA_COUNT_ROW(...) +1
constexpr size_t kRows =
    0 ZORVA_D3D11_HOOKED_METHODS(ZORVA_COUNT_ROW) ZORVA_D3D9_HOOKED_METHODS(ZORVA_COUNT_ROW);
#undef ZORVA_COUNT_ROW

struct Calls {
  KnownCall calls[kRows + TREVAN11_ENTRY_COUNT + TREVAN9_ENTRY_COUNT];
  size_t count = 0;
};

// Built once, from the rows and the entry lists.
const Calls& AllCalls() noexcept {
  static const Calls all = [] {
    Calls c;
    const KnownCall rows[] = {ZORVA_D3D11_HOOKED_METHODS(ZORVA_KNOWN_ROW)
                                  ZORVA_D3D9_HOOKED_METHODS(ZORVA_KNOWN_ROW)};
    for (const KnownCall& row : rows) c.calls[c.count++] = row;
    for (const Entry& entry : d3d11::kEntries) {
      if (entry.name) c.calls[c.count++] = {entry.name, CallGroup::Entries};
    }
    for (const Entry& entry : d3d9::kEntries) {
      if (entry.name) c.calls[c.count++] = {entry.name, D3D9EntryGroup(entry.name)};
    }
    return c;
  }();
  return all;
}

int GroupNamed(const char* name) noexcept {
  for (size_t i = 0; i < kCallGroupCount; ++i) {
    if (SameName(name, kCallGroupNames[i])) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

CallSelection SelectCalls(const std::optional<std::vector<std::string>>& calls) noexcept {
  CallSelection selection;
  if (!calls) return selection;
  selection.present = true;
  selection.names = &*calls;
  for (const std::string& name : *calls) {
    if (SameName(name.c_str(), kAll)) selection.all = true;
    const int group = GroupNamed(name.c_str());
    if (group >= 0) selection.groups |= 1u << group;
  }
  return selection;
}

bool Selected(const CallSelection& selection, const char* name, CallGroup group) noexcept {
  if (!selection.present) return false;
  if (group == CallGroup::Lifecycle || selection.all) return true;
  if (selection.groups & (1u << static_cast<unsigned>(group))) return true;
  if (!selection.names || !name) return false;
  for (const std::string& wanted : *selection.names) {
    if (SameName(wanted.c_str(), name)) return true;
  }
  return false;
}

const KnownCall* KnownCalls(size_t& count) noexcept {
  const Calls& all = AllCalls();
  count = all.count;
  return all.calls;
}

CallGroup D3D9EntryGroup(const char* name) noexcept {
#define ZORVA_MARKER_NAME(entry) #entry,
  static constexpr const char* kMarkers[] = {ZORVA_D3D9_MARKER_ENTRIES(ZORVA_MARKER_NAME)};
#undef ZORVA_MARKER_NAME
  for (const char* marker : kMarkers) {
    if (name && std::strcmp(marker, name) == 0) return CallGroup::Markers;
  }
  return CallGroup::Entries;
}

std::vector<std::string> UnmatchedCalls(const std::vector<std::string>& calls) {
  size_t count = 0;
  const KnownCall* known = KnownCalls(count);
  std::vector<std::string> unmatched;
  for (const std::string& name : calls) {
    if (SameName(name.c_str(), kAll) || GroupNamed(name.c_str()) >= 0) continue;
    if (std::any_of(known, known + count,
                    [&](const KnownCall& call) { return SameName(call.name, name.c_str()); })) {
      continue;
    }
    if (std::find(unmatched.begin(), unmatched.end(), name) == unmatched.end()) {
      unmatched.push_back(name);
    }
  }
  return unmatched;
}

}  // namespace zorva
