// The one-pass, in-place parser: parseValue and the parse operations.
#include <cstring>
#include <memory>

#include "json.h"
#include "long32.h"

namespace zorva::json {
namespace {

// Exactly TAB, LF, CR and space: form feed, vertical tab and bytes of 128 and
// above are not whitespace here.
inline const char* skipWhitespace(const char* p) {
  while (*p == ' ' || *p == '\n' || *p == '\t' || *p == '\r') ++p;
  return p;
}

// Members of a container at `depth` live at depth + 1; written without the
// addition so that no depth can overflow.
inline bool memberTooDeep(int32_t depth) { return depth >= kMaxDepth - 1; }

}  // namespace

const char* parseValue(const char* text, Value*& out, int32_t depth) {
  const char* p = skipWhitespace(text);
  std::unique_ptr<Value> value;  // frees the partial tree if an allocation throws
  switch (*p) {
    case '{':
      value.reset(new Complex());
      ++p;
      break;
    case '[':
      value.reset(new Array());
      ++p;
      break;
    case '"':
      value.reset(new String());
      ++p;
      break;
    case '-':
    case 'n':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9': value.reset(new Integer()); break;
    case 'F':
    case 'T':
    case 'f':
    case 't': value.reset(new Boolean()); break;
    default: return nullptr;  // out untouched: no value starts here
  }
  const char* end = value->parse(p, depth);
  out = end ? value.release() : nullptr;
  return end;
}

Complex::~Complex() {
  for (auto& member : members) delete member.second;
}

const char* Complex::parse(const char* p, int32_t depth) {
  p = skipWhitespace(p);
  if (*p == '}') return p + 1;
  for (;;) {
    if (*p == ',') {
      p = skipWhitespace(p + 1);
      if (*p == '}') return p + 1;
      continue;
    }
    if (*p != '"') return nullptr;
    // Keys are verbatim: no escapes, so the next quote ends the key.
    const char* key = p + 1;
    const char* keyEnd = std::strchr(key, '"');
    if (!keyEnd) return nullptr;
    p = skipWhitespace(keyEnd + 1);
    if (*p != ':' || memberTooDeep(depth)) return nullptr;
    Value* raw = nullptr;
    p = parseValue(p + 1, raw, depth + 1);
    if (!p) return nullptr;
    std::unique_ptr<Value> member(raw);
    auto [it, inserted] = members.try_emplace(std::string(key, keyEnd), member.get());
    if (!inserted) {
      delete it->second;  // the last occurrence of a key wins
      it->second = member.get();
    }
    member.release();
    p = skipWhitespace(p);
    if (*p == '}') return p + 1;
  }
}

Array::~Array() {
  for (Value* element : elements) delete element;
}

namespace {

// Elements gathered on the stack and moved into the array in batches: most
// arrays are short, and growing the vector one element at a time would cost
// several allocations for each of them. Owns what it holds until flushed.
class PendingElements {
 public:
  explicit PendingElements(std::vector<Value*>& target) : target_(target) {}
  PendingElements(const PendingElements&) = delete;
  PendingElements& operator=(const PendingElements&) = delete;
  ~PendingElements() {
    for (size_t i = 0; i < count_; ++i) delete items_[i];
  }

  void push(std::unique_ptr<Value> element) {
    if (count_ == kBatch) flush();
    items_[count_++] = element.release();
  }

  void flush() {
    target_.insert(target_.end(), items_, items_ + count_);
    count_ = 0;
  }

 private:
  static constexpr size_t kBatch = 16;
  std::vector<Value*>& target_;
  Value* items_[kBatch];
  size_t count_ = 0;
};

}  // namespace

const char* Array::parse(const char* p, int32_t depth) {
  p = skipWhitespace(p);
  if (*p == ']') return p + 1;
  PendingElements pending(elements);
  for (;;) {
    if (*p == ',') {
      p = skipWhitespace(p + 1);
      if (*p == ']') break;
      continue;
    }
    if (memberTooDeep(depth)) return nullptr;
    Value* raw = nullptr;
    // The terminating NUL starts no value, so this also ends an unclosed array.
    p = parseValue(p, raw, depth + 1);
    if (!p) return nullptr;
    pending.push(std::unique_ptr<Value>(raw));
    p = skipWhitespace(p);
    if (*p == ']') break;
  }
  pending.flush();
  return p + 1;
}

const char* String::parse(const char* p, int32_t /*depth*/) {
  for (;;) {
    const char* run = p;
    while (*p != '"' && *p != '\\' && *p != '\0') ++p;
    text.append(run, static_cast<size_t>(p - run));
    if (*p == '"') return p + 1;
    if (*p == '\0' || p[1] == '\0') return nullptr;
    // Only \n and \t translate; any other escaped byte stands for itself.
    const char escaped = p[1];
    text.push_back(escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped);
    p += 2;
  }
}

const char* Integer::parse(const char* p, int32_t /*depth*/) {
  if (std::strncmp(p, "null", 4) == 0) return p + 4;  // null reads as 0
  value = detail::toLong32(p);
  // The whole run is consumed even where the conversion stopped early.
  while (*p == '-' || *p == 'n' || (*p >= '0' && *p <= '9')) ++p;
  return p;
}

const char* Boolean::parse(const char* p, int32_t /*depth*/) {
  // Everything up to the first lowercase 'e' is taken as the word.
  const char* e = std::strchr(p, 'e');
  if (!e) return nullptr;
  switch (*p) {
    case 'T':
    case 't': value = true; break;
    case 'F':
    case 'f': value = false; break;
    default: return nullptr;
  }
  return e + 1;
}

}  // namespace zorva::json
