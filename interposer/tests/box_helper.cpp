// Finds a message box by its caption, prints its text, and dismisses it
// with OK, as a user would: box_helper CAPTION [SECONDS]. The text is read
// in UTF-16 and printed in UTF-8, so that a path's characters outside the
// ANSI code page can be checked as the box shows them.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: box_helper CAPTION [SECONDS]\n");
    return 2;
  }
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 60;
  for (int waited = 0; waited < seconds * 20; ++waited) {
    if (HWND box = FindWindowA(nullptr, argv[1])) {
      wchar_t wide[1024] = {};
      GetDlgItemTextW(box, 0xFFFF, wide, sizeof wide / sizeof *wide);
      char text[4 * sizeof wide / sizeof *wide] = {};
      WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, sizeof text, nullptr, nullptr);
      std::printf("box text: %s\n", text);
      std::fflush(stdout);
      SendMessageA(box, WM_COMMAND, IDOK, 0);
      return 0;
    }
    Sleep(50);
  }
  std::printf("no box captioned \"%s\"\n", argv[1]);
  return 1;
}
