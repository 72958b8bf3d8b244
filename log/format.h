// printf-style formatting of one log line that never throws: the line rule
// runs inside exports, tracers and DllMain, where nothing may escape into
// a host that knows nothing of C++ exceptions.
#pragma once

#include <cstdarg>
#include <cstddef>

#ifdef _WIN32
#define ZORVA_PRINTF(fmt, first) __attribute__((format(ms_printf, fmt, first)))
#else
#define ZORVA_PRINTF(fmt, first) __attribute__((format(printf, fmt, first)))
#endif

namespace zorva {

/// What happens to the line feeds of a formatted text.
enum class LineEnds {
  AsFormatted,  ///< left as they are
  CrLf,         ///< each "\n" becomes "\r\n", as a Windows text-mode stream writes it
};

/// One formatted text. Texts under 1024 characters live in the object (on
/// the writer's stack); a longer one takes one heap block, asked for without
/// throwing. Either place has room for the carriage returns of LineEnds::CrLf,
/// so the conversion takes no second buffer. A text that cannot be
/// formatted, or whose block cannot be had, is absent: text() is null.
class FormattedText {
 public:
  /// Formats `format` with `args`; `args` is consumed, as by vsnprintf.
  /// With LineEnds::CrLf the text is a C string, as a stream's fputs takes
  /// it: it ends at its first NUL, and each line feed before that gets a
  /// carriage return in front of it.
  /// A `prefix` (a C string, of a few bytes) comes first, as part of the
  /// text: the line and its prefix are one text, written at once.
  FormattedText(const char* format, va_list args, LineEnds ends = LineEnds::AsFormatted,
                const char* prefix = nullptr) noexcept;
  /// The same with a prefix of `prefixLength` bytes that holds no line
  /// feed and no NUL (the time prefix of a line): neither measured nor
  /// looked through for line feeds again.
  FormattedText(const char* format, va_list args, LineEnds ends, const char* prefix,
                size_t prefixLength) noexcept;
  /// Writes a prefix into `out` (room for kMostPrefix bytes and a NUL) and
  /// answers its length; the prefix holds no line feed and no NUL.
  using PrefixWriter = size_t (*)(char* out) noexcept;
  static constexpr size_t kMostPrefix = 63;
  /// The same with the prefix that `writePrefix` writes (none when null),
  /// made where the text goes instead of copied there: the time prefix,
  /// which every timed line pays for.
  FormattedText(const char* format, va_list args, LineEnds ends, PrefixWriter writePrefix) noexcept;
  ~FormattedText();
  FormattedText(const FormattedText&) = delete;
  FormattedText& operator=(const FormattedText&) = delete;

  /// The NUL-terminated text, or null when it is absent.
  const char* text() const noexcept { return text_; }
  /// Its length in bytes, without the terminator; 0 when absent.
  size_t length() const noexcept { return length_; }

  static constexpr size_t kLocalSize = 1024;

 private:
  // `converted`: the first byte the line ends' conversion looks at.
  void Make(const char* format, va_list args, LineEnds ends, const char* prefix, size_t before,
            size_t converted) noexcept;

  // Twice the longest local text: a text of line feeds alone doubles.
  char local_[2 * kLocalSize];
  char* heap_ = nullptr;
  const char* text_ = nullptr;
  size_t length_ = 0;
};

}  // namespace zorva
