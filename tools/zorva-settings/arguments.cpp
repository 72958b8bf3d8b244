#include "arguments.h"

#ifdef _WIN32
#include <windows.h>
// windows.h first: shellapi.h needs its types.
#include <shellapi.h>

#include "settings/wide.h"
#endif

namespace zorva::inspector {

bool Utf8Arguments(int argc, char** argv, std::vector<std::string>& args) {
#ifdef _WIN32
  (void)argc;
  (void)argv;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return false;
  bool converted = true;
  try {
    for (int i = 0; i < count && converted; ++i) {
      args.emplace_back();
      converted = platform::Utf8FromWide(wide[i], args.back());
    }
  } catch (...) {
    LocalFree(wide);
    throw;
  }
  LocalFree(wide);
  return converted;
#else
  args.assign(argv, argv + argc);
  return true;
#endif
}

}  // namespace zorva::inspector
