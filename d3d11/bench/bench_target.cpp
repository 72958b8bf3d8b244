// The trivial function the call-overhead benchmark calls, directly and as a
// cloud runtime library's CloudD3D11CreateDevice through Trevan11.
extern "C" __declspec(dllexport) long long Trivial(long long value) { return value + 1; }
extern "C" __declspec(dllexport) long long CloudD3D11CreateDevice(long long value) {
  return value + 1;
}
extern "C" __declspec(dllexport) long long CloudD3D11CreateDeviceAndSwapChain(long long value) {
  return value + 1;
}
