// Helpers shared by the JSON tests.
#pragma once

#include <memory>
#include <string>

#include "json/json.h"

namespace zorva::json::testing {

/// Live heap allocations made through operator new in this test program.
long liveAllocations();

struct Parsed {
  std::unique_ptr<Value> value;  // null when the parse failed
  const char* end = nullptr;     // parseValue's result
  std::string rest;              // the text after the value, when it succeeded
};

/// Parses `text` as a whole document (depth 0), keeping ownership.
inline Parsed parseText(const std::string& text) {
  Value* out = nullptr;
  Parsed parsed;
  parsed.end = parseValue(text.c_str(), out, 0);
  parsed.value.reset(out);
  if (parsed.end) parsed.rest = parsed.end;
  return parsed;
}

/// Compact text of a document, or "<fail>".
inline std::string compactOf(const std::string& text) {
  Parsed parsed = parseText(text);
  return parsed.value ? parsed.value->toString(true, 0) : "<fail>";
}

}  // namespace zorva::json::testing
