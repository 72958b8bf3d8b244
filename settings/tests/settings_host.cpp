// A host program with its own settings record, built from the platform on
// first use as in the interposer libraries, that prints what it read.
#include <cstdio>

#include "settings/settings.h"

int main() {
  static const zorva::Settings s;
  std::printf("mode=%d\nd3d11=%s\nd3d9=%s\nexePath=%s\nexeDir=%s\n", static_cast<int>(s.mode),
              s.d3d11Path.c_str(), s.d3d9Path.c_str(), s.exePath.c_str(), s.exeDir.c_str());
  return 0;
}
