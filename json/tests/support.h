// Helpers shared by the JSON tests.
#pragma once

#include <pthread.h>

#include <functional>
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

/// Runs `work` on a thread with a stack of only 128 KiB, where a recursion
/// of a few thousand levels overflows; true when the thread ran.
inline bool RunOnSmallStack(const std::function<void()>& work) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_t thread;
  const bool started = pthread_attr_setstacksize(&attr, 128 * 1024) == 0 &&
                       pthread_create(
                           &thread, &attr,
                           [](void* arg) -> void* {
                             (*static_cast<const std::function<void()>*>(arg))();
                             return nullptr;
                           },
                           const_cast<std::function<void()>*>(&work)) == 0;
  if (started) pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  return started;
}

}  // namespace zorva::json::testing
