// A library that a test cloud library imports, so that the tests can see
// where a cloud library's own dependencies are looked for.
extern "C" __declspec(dllexport) int CloudDependency() { return 11; }
