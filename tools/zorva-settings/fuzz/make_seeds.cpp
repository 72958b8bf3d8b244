// Writes the PE fuzzer's seeds, small images made by the tests' builder,
// into the folder named by its argument.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/zorva-settings/tests/image_builder.h"

using namespace zorva::inspector;
using images::Build;
using images::ImageRecipe;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: make_seeds FOLDER\n", stderr);
    return 2;
  }
  ImageRecipe pe32;
  pe32.machine = kMachineX86;
  pe32.pe32Plus = false;
  pe32.names = {"CloudDirect3DCreate9", "CloudDirect3DCreate9Ex"};
  ImageRecipe arm64;
  arm64.machine = kMachineArm64;
  ImageRecipe program;
  program.dll = false;
  ImageRecipe pages;
  pages.pagesBefore = 3;
  pages.names = {"CloudD3D11CreateDevice", "CloudD3D11CreateDeviceAndSwapChain"};
  ImageRecipe noNames;
  noNames.names.clear();
  const struct {
    const char* name;
    ImageRecipe recipe;
  } seeds[] = {
      {"dll64", {}},        {"dll32", pe32},  {"arm64", arm64},
      {"program", program}, {"pages", pages}, {"no-names", noNames},
  };
  for (const auto& seed : seeds) {
    const std::vector<uint8_t> bytes = Build(seed.recipe).bytes;
    const std::string path = std::string(argv[1]) + "/" + seed.name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
        std::fclose(file) != 0) {
      std::fprintf(stderr, "make_seeds: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
