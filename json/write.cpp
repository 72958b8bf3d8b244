// The text writer: compact, or indented with one TAB per level.
#include <algorithm>
#include <charconv>

#include "json.h"

namespace zorva::json {
namespace {

// Shared layout of objects and arrays; `writeItem(i, out)` appends the i-th
// member's key (objects only) and value text.
template <typename WriteItem>
std::string writeContainer(char open, char close, size_t count, bool compact, int depth,
                           WriteItem writeItem) {
  depth = std::max(depth, 0);
  std::string out(1, open);
  if (!compact) out += '\n';
  for (size_t i = 0; i < count; ++i) {
    if (!compact) out.append(static_cast<size_t>(depth) + 1, '\t');
    writeItem(i, out);
    if (i + 1 < count) out += ',';
    if (!compact) out += '\n';
  }
  if (!compact) out.append(static_cast<size_t>(depth), '\t');
  out += close;
  return out;
}

}  // namespace

std::string Complex::toString(bool compact, int depth) const {
  auto it = members.begin();
  return writeContainer('{', '}', members.size(), compact, depth, [&](size_t, std::string& out) {
    // Keys are written raw, as the parser reads them.
    out += '"';
    out += it->first;
    out += compact ? "\":" : "\": ";
    out += it->second->toString(compact, depth + 1);
    ++it;
  });
}

std::string Array::toString(bool compact, int depth) const {
  return writeContainer('[', ']', elements.size(), compact, depth, [&](size_t i, std::string& out) {
    out += elements[i]->toString(compact, depth + 1);
  });
}

std::string String::toString(bool, int) const {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (char c : text) {
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default: out += c;  // CR and other control bytes are written raw
    }
  }
  out += '"';
  return out;
}

std::string Integer::toString(bool, int) const {
  char buffer[16];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string Boolean::toString(bool, int) const { return value ? "true" : "false"; }

}  // namespace zorva::json
