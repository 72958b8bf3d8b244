// libFuzzer harness for the JSON library: arbitrary bytes in, and on a
// successful parse every operation out, with the round trip checked.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "json/json.h"
#include "json/tests/tree_equal.h"

using zorva::json::Value;

namespace {

[[noreturn]] void fail(const char* what, const std::string& text) {
  std::fprintf(stderr, "json_fuzz: %s\n--- text ---\n%s\n------------\n", what, text.c_str());
  std::abort();
}

// Text written by the writer from a parsed tree must read back into an
// equal tree, consume all of itself, and write the same text again.
void checkRoundTrip(Value& root, bool compact) {
  const std::string text = root.toString(compact, 0);
  Value* reread = nullptr;
  const char* end = zorva::json::parseValue(text.c_str(), reread, 0);
  if (!end) fail("written text does not parse", text);
  std::unique_ptr<Value> owned(reread);
  if (*end != '\0') fail("written text is not consumed whole", text);
  if (!zorva::json::testing::treesEqual(root, *reread)) fail("round trip changed the tree", text);
  if (reread->toString(compact, 0) != text) fail("second write differs", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Exactly the bytes and a NUL, so that any read past the NUL is caught.
  std::unique_ptr<char[]> text(new char[size + 1]);
  std::memcpy(text.get(), data, size);
  text[size] = '\0';

  Value* out = nullptr;
  const char* end = zorva::json::parseValue(text.get(), out, 0);
  if (!end) {
    if (out) fail("failed parse stored a value", text.get());
    return 0;
  }
  std::unique_ptr<Value> root(out);
  if (end < text.get() || end > text.get() + size) fail("end outside the text", text.get());

  checkRoundTrip(*root, true);
  checkRoundTrip(*root, false);

  // Paths: some fixed ones and the input itself (cut at its first NUL).
  const char* paths[] = {"",        "/", "0", "1/x", "a/b", "Cloud/Mode", "Cloud/Vessor/D3D11",
                         text.get()};
  for (const char* path : paths) {
    const Value* before = root->find(path);
    if (before != root->find(path)) fail("find is not stable", path);
    (void)root->getString(path);
  }
  for (const char* path : paths) {
    auto* value = new zorva::json::Integer();
    if (!root->set(path, value)) delete value;
  }
  (void)root->toString(true, 0);
  (void)root->toString(false, 0);
  return 0;
}
