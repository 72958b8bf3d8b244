// Figures, not a test: what an intercepted object's methods that are not
// hooked cost, against the same method of an object that was never
// intercepted. Both objects are of one implementation with one table; the
// same loop, in one function, calls each, in rounds that take turns, so
// that neither the code's placement nor the machine's drift favours one.
#include <d3d11.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "d3d11/bench/clock.h"
#include "d3d11/tracing/context.h"

namespace {

struct Object {
  void** lpVtbl;
  LONG refs;
};

HRESULT STDMETHODCALLTYPE QueryInterface(ID3D11DeviceContext*, REFIID, void** out) {
  *out = nullptr;
  return E_NOINTERFACE;
}
ULONG STDMETHODCALLTYPE AddRef(ID3D11DeviceContext*) { return 1; }
ULONG STDMETHODCALLTYPE Release(ID3D11DeviceContext*) { return 1; }

// A method that does nothing, and that no hook replaces: the figures are
// the calls' own.
__attribute__((noinline)) void STDMETHODCALLTYPE VSSetShader(ID3D11DeviceContext*,
                                                             ID3D11VertexShader*,
                                                             ID3D11ClassInstance* const*, UINT) {
  asm volatile("");
}

using zorva::bench::Now;

constexpr int kCalls = 20000000;

// Nanoseconds per call of `context`'s VSSetShader, through its table.
__attribute__((noinline)) double Round(ID3D11DeviceContext* context) {
  const double start = Now();
  for (int i = 0; i < kCalls; ++i) context->lpVtbl->VSSetShader(context, nullptr, nullptr, i);
  return (Now() - start) * 1e9 / kCalls;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  using namespace zorva::d3d11;
  static void* table[ZORVA_TABLE_LENGTH(ID3D11DeviceContextVtbl)] = {};
  auto* methods = reinterpret_cast<ID3D11DeviceContextVtbl*>(table);
  methods->QueryInterface = QueryInterface;
  methods->AddRef = AddRef;
  methods->Release = Release;
  methods->VSSetShader = VSSetShader;
  static Object plain = {table, 1}, intercepted = {table, 1};
  InterceptContext(reinterpret_cast<ID3D11DeviceContext*>(&intercepted));
  if (intercepted.lpVtbl == table || plain.lpVtbl != table) {
    std::printf("set-up failed\n");
    return 1;
  }
  std::vector<double> direct, through;
  for (int round = 0; round < 31; ++round) {
    direct.push_back(Round(reinterpret_cast<ID3D11DeviceContext*>(&plain)));
    through.push_back(Round(reinterpret_cast<ID3D11DeviceContext*>(&intercepted)));
  }
  // The minimum is the figure least moved by other work on the machine.
  const double directNs = Median(direct), throughNs = Median(through);
  const double directMin = *std::min_element(direct.begin(), direct.end());
  const double throughMin = *std::min_element(through.begin(), through.end());
  std::printf(
      "unhooked method  never intercepted %.2f ns/call   intercepted %.2f ns/call   "
      "difference %+.2f ns (medians; minimums %.2f, %.2f: %+.2f ns)\n",
      directNs, throughNs, throughNs - directNs, directMin, throughMin, throughMin - directMin);
  return 0;
}
