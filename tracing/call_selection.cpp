#include "tracing/call_selection.h"

#include <algorithm>
#include <cstring>
#include <iterator>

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

std::vector<std::string> UnmatchedCalls(const std::vector<std::string>& calls,
                                        const KnownCall* known, size_t count) {
  std::vector<std::string> unmatched;
  for (const std::string& name : calls) {
    if (SameName(name.c_str(), kAll) || GroupNamed(name.c_str()) >= 0) continue;
    if (std::any_of(known, known + count, [&](const KnownCall& call) {
          return call.name && SameName(call.name, name.c_str());
        })) {
      continue;
    }
    if (std::find(unmatched.begin(), unmatched.end(), name) == unmatched.end()) {
      unmatched.push_back(name);
    }
  }
  return unmatched;
}

}  // namespace zorva
