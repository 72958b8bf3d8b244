// A library built as ours are, with their threading functions, whose one
// export throws and catches a C++ exception. On 32-bit the run time keeps
// the exception's per-thread state in emulated thread-local storage, which
// takes a key, and with it a TLS slot, at the first throw of each load:
// the key path that the interposers reach only when memory runs out.
#include <stdexcept>

extern "C" __declspec(dllexport) int ThrowAndCatch() {
  try {
    throw std::runtime_error("thrown");
  } catch (const std::exception&) {
    return 1;
  }
  return 0;
}
