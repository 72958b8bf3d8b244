#include "log/debugger_note.h"

#include <windows.h>

#include <cstdarg>

namespace zorva {
namespace {
// Written once, at process attach, before any other code of the library runs.
const char* g_source = "Trevan";

// The note's UTF-16, cut to the buffer: a note is read by a person.
constexpr int kNoteUnits = 1024;
}  // namespace

void SetDebuggerNoteSource(const char* name) noexcept { g_source = name; }

void DebuggerNote(const char* format, ...) noexcept {
  const DWORD lastError = GetLastError();
  va_list args;
  va_start(args, format);
  const FormattedText text(format, args);
  va_end(args);
  if (text.text()) {
    wchar_t note[kNoteUnits];
    int units = 0;
    for (const char* c = g_source; *c && units < kNoteUnits / 4; ++c) {
      note[units++] = static_cast<unsigned char>(*c);  // the library's name is ASCII
    }
    note[units++] = L':';
    note[units++] = L' ';
    // Room kept for the line end and the terminator. A text cut in the middle
    // of a character ends in a replacement character, not in an error.
    const int room = kNoteUnits - units - 2;
    const int length =
        text.length() > static_cast<size_t>(room) ? room : static_cast<int>(text.length());
    int converted = MultiByteToWideChar(CP_UTF8, 0, text.text(), length, note + units, room);
    if (converted <= 0) {
      // Not UTF-8 that fits: the bytes as Latin-1, each its own unit.
      for (converted = 0; converted < length; ++converted) {
        note[units + converted] = static_cast<unsigned char>(text.text()[converted]);
      }
    }
    units += converted;
    note[units++] = L'\n';
    note[units] = L'\0';
    OutputDebugStringW(note);
  }
  SetLastError(lastError);
}

}  // namespace zorva
