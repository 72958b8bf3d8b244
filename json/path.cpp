// Path access: find, set and getString over "/"-separated paths.
//
// The walks are loops rather than one virtual call per level, so that a long
// path cannot exhaust the stack; the result is the same as descending level
// by level, since only Complex and Array have members.
#include <cstring>
#include <memory>
#include <string_view>

#include "json.h"
#include "long32.h"

namespace zorva::json {
namespace {

// The member of `container` that one segment selects, or null.
Value* selectMember(Value* container, const char* segment, size_t length) {
  if (Complex* object = container->asComplex()) {
    auto it = object->members.find(std::string_view(segment, length));
    return it == object->members.end() ? nullptr : it->second;
  }
  if (Array* array = container->asArray()) {
    // A segment that does not start with digits reads as index 0. The
    // conversion stops at the '/' that ends the segment.
    const int32_t index = detail::toLong32(segment);
    if (index < 0 || static_cast<size_t>(index) >= array->elements.size()) return nullptr;
    return array->elements[static_cast<size_t>(index)];
  }
  return nullptr;
}

Value* walk(Value* value, const char* path) {
  for (;;) {
    const char* slash = std::strchr(path, '/');
    const size_t length = slash ? static_cast<size_t>(slash - path) : std::strlen(path);
    value = selectMember(value, path, length);
    if (!value || !slash) return value;
    path = slash + 1;
  }
}

}  // namespace

Value* Value::find(const char* /*path*/) { return nullptr; }
Value* Complex::find(const char* path) { return walk(this, path); }
Value* Array::find(const char* path) { return walk(this, path); }

bool Value::set(const char* /*path*/, Value* /*value*/) { return false; }

bool Complex::set(const char* path, Value* value) {
  Complex* object = this;
  for (const char* slash; (slash = std::strchr(path, '/')) != nullptr; path = slash + 1) {
    const std::string_view segment(path, static_cast<size_t>(slash - path));
    auto it = object->members.find(segment);
    if (it == object->members.end()) {
      std::unique_ptr<Value> created(new Complex());
      it = object->members.emplace(std::string(segment), created.get()).first;
      created.release();
    }
    // A member on the way that is not an object refuses the store. Nothing
    // was created above it: creation only happens below existing objects,
    // and a created object never refuses.
    object = it->second->asComplex();
    if (!object) return false;
  }
  auto [it, inserted] = object->members.try_emplace(std::string(path), value);
  if (!inserted) {
    delete it->second;
    it->second = value;
  }
  return true;
}

std::string Value::getString(const char* path) {
  Value* found = find(path);
  String* text = found ? found->asString() : nullptr;
  return text ? text->text : std::string();
}

}  // namespace zorva::json
