// The line formatting of the trace log: whole texts on both sides of the
// stack buffer's size, every argument read once in order, and no throw when
// the heap fails.
#include "log/format.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "log/line_prefix.h"

namespace {

// Set by a test to make the next nothrow array allocations fail.
bool g_failNothrowArrays = false;

}  // namespace

// The formatter asks for its heap block without throwing; this stands in
// for a heap that has nothing left. Other allocations are untouched.
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  if (g_failNothrowArrays) return nullptr;
  try {
    return ::operator new[](size);
  } catch (...) {
    return nullptr;
  }
}

namespace zorva {
namespace {

struct Result {
  bool present;
  std::string text;
  size_t length;
};

Result FormatV(LineEnds ends, const char* format, va_list args) {
  const FormattedText formatted(format, args, ends);
  // The text as far as length() says, so that a wrong length shows.
  if (!formatted.text()) return {false, "", formatted.length()};
  return {true, std::string(formatted.text(), formatted.length()), formatted.length()};
}

Result Format(const char* format, ...) ZORVA_PRINTF(1, 2);
Result Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Result result = FormatV(LineEnds::AsFormatted, format, args);
  va_end(args);
  return result;
}

Result FormatCrLf(const char* format, ...) ZORVA_PRINTF(1, 2);
Result FormatCrLf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Result result = FormatV(LineEnds::CrLf, format, args);
  va_end(args);
  return result;
}

// What a Windows text-mode stream writes for `text`: CR before every LF.
std::string WithCrLf(const std::string& text) {
  std::string converted;
  for (char c : text) {
    if (c == '\n') converted += '\r';
    converted += c;
  }
  return converted;
}

TEST(FormattedText, WholeTextOnBothSidesOfTheStackBuffer) {
  // Texts of these lengths, and arguments after the long one, so that a list
  // read twice shows as wrong numbers or a crash.
  const size_t lengths[] = {0, 1, 1022, 1023, 1024, 1025, 1536, 4000, 100000};
  for (size_t length : lengths) {
    SCOPED_TRACE(length);
    const std::string body(length, 'x');
    const Result result = Format("%s|%d|%s|%u\n", body.c_str(), -7, "tail", 4000000000u);
    const std::string expected = body + "|-7|tail|4000000000\n";
    ASSERT_TRUE(result.present);
    EXPECT_EQ(result.text, expected);
    EXPECT_EQ(result.length, expected.size());
  }
}

TEST(FormattedText, LengthsAroundTheBufferFromNumbersAlone) {
  // No string argument: the text's length comes from field widths, so the
  // heap pass must read the same numbers again.
  for (int width : {1000, 1017, 1018, 1019, 1023, 1024, 3000}) {
    SCOPED_TRACE(width);
    const Result result = Format("%*d%c", width, 42, '!');
    std::string expected(static_cast<size_t>(width) - 2, ' ');
    expected += "42!";
    ASSERT_TRUE(result.present);
    EXPECT_EQ(result.text, expected);
  }
}

TEST(FormattedText, ALongLineWithoutHeapIsDroppedAndAShortOneIsNot) {
  const std::string body(2000, 'y');
  g_failNothrowArrays = true;
  const Result longLine = Format("%s\n", body.c_str());
  const Result shortLine = Format("%s\n", "fits");
  g_failNothrowArrays = false;
  EXPECT_FALSE(longLine.present);
  EXPECT_EQ(longLine.length, 0u);
  ASSERT_TRUE(shortLine.present);  // the stack buffer needs no heap
  EXPECT_EQ(shortLine.text, "fits\n");
}

// The log's line ends, made in the text's own buffer: line feeds from the
// format and from an argument, texts of line feeds alone (twice their
// length, the most a buffer must hold) on both sides of the stack buffer's
// size, and a CR already there, which gets one more as a text stream gives
// it.
TEST(FormattedText, CrLfLineEndsInTheTextsOwnBuffer) {
  const Result fromFormat = FormatCrLf("Draw(%d, %d)\n", 3, 0);
  ASSERT_TRUE(fromFormat.present);
  EXPECT_EQ(fromFormat.text, "Draw(3, 0)\r\n");

  const std::string feeds1023(1023, '\n'), feeds1024(1024, '\n'), feeds5000(5000, '\n');
  const std::string body1022(1022, 'x'), body1023(1023, 'x'), body3000(3000, 'x');
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"no line feed", "Draw(3, 0)"},
      {"feeds at both ends and twice", "\nab\n\ncd\n"},
      {"a CR LF already", "a\r\n"},
      {"1023 line feeds, the stack buffer's longest text", feeds1023},
      {"1024 line feeds, on the heap", feeds1024},
      {"5000 line feeds", feeds5000},
      {"a line of 1023", body1022 + "\n"},
      {"a line of 1024", body1023 + "\n"},
      {"a long text with feeds inside", body3000 + "\n" + body3000 + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result result = FormatCrLf("%s", c.text.c_str());
    const std::string expected = WithCrLf(c.text);
    ASSERT_TRUE(result.present);
    EXPECT_EQ(result.text, expected);
    EXPECT_EQ(result.length, expected.size());
  }
}

TEST(FormattedText, CrLfTextEndsAtItsFirstNulAsAStreamWritesIt) {
  const Result result = FormatCrLf("a\n%cb\n", 0);
  ASSERT_TRUE(result.present);
  EXPECT_EQ(result.text, "a\r\n");
  // Without the conversion the text is what the formatting made.
  EXPECT_EQ(Format("a\n%cb\n", 0).length, 5u);
}

TEST(FormattedText, ALongCrLfLineWithoutHeapIsDropped) {
  const std::string body(2000, '\n');
  g_failNothrowArrays = true;
  const Result longLine = FormatCrLf("%s", body.c_str());
  const Result shortLine = FormatCrLf("%s\n", "fits");
  g_failNothrowArrays = false;
  EXPECT_FALSE(longLine.present);
  ASSERT_TRUE(shortLine.present);
  EXPECT_EQ(shortLine.text, "fits\r\n");
}

Result FormatPrefixed(const char* prefix, const char* format, ...) ZORVA_PRINTF(2, 3);
Result FormatPrefixed(const char* prefix, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const FormattedText formatted(format, args, LineEnds::CrLf, prefix);
  va_end(args);
  if (!formatted.text()) return {false, "", formatted.length()};
  return {true, std::string(formatted.text(), formatted.length()), formatted.length()};
}

// A timed line is its prefix and the line as one text, on both sides of the
// stack buffer's size (the prefix takes room from it), its line ends made
// as without one; no prefix (null or empty) gives the line's bytes alone.
TEST(FormattedText, APrefixComesFirstInTheSameText) {
  const char* const prefix = "[12 34] ";
  for (size_t length : {0, 1, 1000, 1014, 1015, 1016, 1017, 1022, 1023, 1024, 3000}) {
    SCOPED_TRACE(length);
    const std::string body(length, 'x');
    const Result result = FormatPrefixed(prefix, "%s|%d\n", body.c_str(), -7);
    const std::string expected = prefix + body + "|-7\r\n";
    ASSERT_TRUE(result.present);
    EXPECT_EQ(result.text, expected);
    EXPECT_EQ(result.length, expected.size());
  }
  for (const char* none : {static_cast<const char*>(nullptr), ""}) {
    const Result result = FormatPrefixed(none, "Draw(%d, %d)\n", 3, 0);
    ASSERT_TRUE(result.present);
    EXPECT_EQ(result.text, "Draw(3, 0)\r\n");
  }
  const std::string body(2000, 'y');
  g_failNothrowArrays = true;
  const Result longLine = FormatPrefixed(prefix, "%s\n", body.c_str());
  g_failNothrowArrays = false;
  EXPECT_FALSE(longLine.present);
}

Result FormatWithPrefixOf(const char* prefix, size_t prefixLength, const char* format, ...)
    ZORVA_PRINTF(3, 4);
Result FormatWithPrefixOf(const char* prefix, size_t prefixLength, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const FormattedText formatted(format, args, LineEnds::CrLf, prefix, prefixLength);
  va_end(args);
  if (!formatted.text()) return {false, "", formatted.length()};
  return {true, std::string(formatted.text(), formatted.length()), formatted.length()};
}

size_t WriteTestPrefix(char* out) noexcept {
  const char prefix[] = "[3601234567 36] ";
  std::memcpy(out, prefix, sizeof prefix);
  return sizeof prefix - 1;
}

Result FormatWithWrittenPrefix(FormattedText::PrefixWriter writer, const char* format, ...)
    ZORVA_PRINTF(2, 3);
Result FormatWithWrittenPrefix(FormattedText::PrefixWriter writer, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const FormattedText formatted(format, args, LineEnds::CrLf, writer);
  va_end(args);
  if (!formatted.text()) return {false, "", formatted.length()};
  return {true, std::string(formatted.text(), formatted.length()), formatted.length()};
}

// A prefix given with its length, or written in place (the time prefix),
// makes the same text as the same prefix given as a C string, on both
// sides of the stack buffer's size; a C string's own line feeds are still
// made CR LF.
TEST(FormattedText, APrefixWithItsLengthMakesTheSameText) {
  const char prefix[] = "[3601234567 36] ";
  for (size_t length : {0, 1, 1000, 1002, 1003, 1004, 1005, 1022, 1023, 1024, 3000}) {
    SCOPED_TRACE(length);
    const std::string body(length, 'x');
    const Result measured = FormatPrefixed(prefix, "%s|%d\n", body.c_str(), -7);
    const Result given =
        FormatWithPrefixOf(prefix, std::strlen(prefix), "%s|%d\n", body.c_str(), -7);
    ASSERT_TRUE(given.present);
    EXPECT_EQ(given.text, std::string(prefix) + body + "|-7\r\n");
    EXPECT_EQ(given.text, measured.text);
    EXPECT_EQ(given.length, given.text.size());
    const Result written = FormatWithWrittenPrefix(&WriteTestPrefix, "%s|%d\n", body.c_str(), -7);
    ASSERT_TRUE(written.present);
    EXPECT_EQ(written.text, given.text);
    EXPECT_EQ(written.length, given.length);
  }
  const Result none = FormatWithPrefixOf(nullptr, 0, "Draw(%d, %d)\n", 3, 0);
  ASSERT_TRUE(none.present);
  EXPECT_EQ(none.text, "Draw(3, 0)\r\n");
  const Result noWriter = FormatWithWrittenPrefix(nullptr, "Draw(%d, %d)\n", 3, 0);
  ASSERT_TRUE(noWriter.present);
  EXPECT_EQ(noWriter.text, "Draw(3, 0)\r\n");
  const Result feeds = FormatPrefixed("a\nb ", "c\n");
  ASSERT_TRUE(feeds.present);
  EXPECT_EQ(feeds.text, "a\r\nb c\r\n");
}

TEST(LinePrefix, TimeAndThreadInDecimal) {
  const struct {
    uint64_t microseconds;
    uint32_t thread;
    const char* text;
  } cases[] = {
      {0, 0, "[0 0] "},
      {7, 36, "[7 36] "},
      {1234567, 4294967295u, "[1234567 4294967295] "},
      {UINT64_MAX, UINT32_MAX, "[18446744073709551615 4294967295] "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    char out[kLinePrefixSize];
    std::memset(out, 'z', sizeof out);
    const size_t length = FormatLinePrefix(out, c.microseconds, c.thread);
    EXPECT_EQ(std::string(out), c.text);
    EXPECT_EQ(length, std::strlen(c.text));
  }
}

TEST(LinePrefix, MicrosecondsFromTheCounter) {
  const struct {
    int64_t from, to, frequency;
    uint64_t microseconds;
  } cases[] = {
      {100, 100, 10000000, 0},
      {100, 110, 10000000, 1},         // Wine's 10 MHz counter
      {100, 109, 10000000, 0},         // whole microseconds, cut
      {0, 3579545, 3579545, 1000000},  // the ACPI timer's rate: one second
      {0, 3579546, 3579545, 1000000},
      {5, 4, 10000000, 0},                              // a counter that went back
      {0, 10, 0, 0},                                    // no frequency
      {0, INT64_MAX, 10000000, 922337203685477580ull},  // no overflow
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.to);
    EXPECT_EQ(MicrosecondsBetween(c.from, c.to, c.frequency), c.microseconds);
  }
}

// The clock's prefix is FormatLinePrefix's of MicrosecondsBetween's time,
// byte for byte: around every place where its shorter way could go wrong
// (a microsecond, a second, the rest's zeros, seconds past 32 bits, a
// rest that wraps, frequencies that are whole megahertz and others, a
// counter that went back), and at many times in between.
TEST(LinePrefix, TheClocksPrefixIsTheSameBytes) {
  const int64_t frequencies[] = {
      10000000,       3579545,       1000000,    2500000,    100000,     1,          3,
      24000000,       2000000000,    4294000000, 4295000000, 4294967295, 4294967296, 10000000000000,
      20000000000000, INT64_MAX / 3, INT64_MAX,  0,          -10000000};
  const int64_t froms[] = {0, 1, 123456789012, -5, INT64_MAX / 2};
  const uint32_t threads[] = {0, 7, 36, 1234, 99999, 4294967295u};
  uint64_t random = 0x9E3779B97F4A7C15ull;
  size_t checked = 0;
  for (int64_t frequency : frequencies) {
    const uint64_t perSecond = frequency > 0 ? static_cast<uint64_t>(frequency) : 10000000;
    const uint64_t tick = perSecond / 1000000 > 0 ? perSecond / 1000000 : 1;
    std::vector<uint64_t> deltas = {0,
                                    1,
                                    tick - 1,
                                    tick,
                                    tick + 1,
                                    perSecond - 1,
                                    perSecond,
                                    perSecond + 1,
                                    perSecond + tick,
                                    10 * perSecond - 1,
                                    3601 * perSecond + 234567 * tick,
                                    UINT32_MAX,
                                    uint64_t{1} << 32,
                                    INT64_MAX / 2,
                                    static_cast<uint64_t>(INT64_MAX)};
    if (perSecond <= UINT64_MAX / 0xFFFFFFFFu) {
      for (uint64_t seconds : {uint64_t{0xFFFFFFFFu}, uint64_t{1} << 32}) {
        deltas.push_back(seconds * perSecond - 1);
        deltas.push_back(seconds * perSecond);
        deltas.push_back(seconds * perSecond + perSecond - 1);
      }
    }
    for (int i = 0; i < 2000; ++i) {
      random = random * 6364136223846793005ull + 1442695040888963407ull;
      deltas.push_back(random >> (i % 64));
    }
    for (int64_t from : froms) {
      for (uint64_t delta : deltas) {
        for (int sign : {1, -1}) {
          const uint64_t at = static_cast<uint64_t>(from);
          const uint64_t room = sign > 0 ? static_cast<uint64_t>(INT64_MAX) - at
                                         : at - static_cast<uint64_t>(INT64_MIN);
          if (delta > room) continue;
          const int64_t now = static_cast<int64_t>(sign > 0 ? at + delta : at - delta);
          const uint32_t thread = threads[checked % std::size(threads)];
          char expected[kLinePrefixSize], made[kLinePrefixSize];
          std::memset(made, 'z', sizeof made);
          const size_t expectedLength =
              FormatLinePrefix(expected, MicrosecondsBetween(from, now, frequency), thread);
          const LineClock clock(from, frequency);
          const size_t length = clock.Prefix(made, now, thread);
          ASSERT_EQ(std::string(made), std::string(expected))
              << "from " << from << ", now " << now << ", frequency " << frequency;
          ASSERT_EQ(length, expectedLength);
          ASSERT_EQ(clock.Microseconds(now), MicrosecondsBetween(from, now, frequency));
          ++checked;
        }
      }
    }
  }
  EXPECT_GT(checked, 100000u);
}

// Wine's 10 MHz counter, by the clock: the seconds' digits, then the rest's
// six with their zeros.
TEST(LinePrefix, TheClocksPrefixAtTenMegahertz) {
  const struct {
    int64_t now;
    const char* text;
  } cases[] = {
      {1000, "[0 36] "},
      {1009, "[0 36] "},
      {1010, "[1 36] "},
      {1000 + 9999990, "[999999 36] "},
      {1000 + 10000000, "[1000000 36] "},
      {1000 + 10000070, "[1000007 36] "},
      {1000 + 50000000, "[5000000 36] "},
      {1000 + 36012345670, "[3601234567 36] "},
      {999, "[0 36] "},  // the counter went back
  };
  const LineClock clock(1000, 10000000);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    char out[kLinePrefixSize];
    EXPECT_EQ(clock.Prefix(out, c.now, 36), std::strlen(c.text));
    EXPECT_STREQ(out, c.text);
  }
}

#ifdef _WIN32
// The logs show pointers as the platform runtime prints them, which users
// compare against: upper-case digits, as many as a pointer has, no prefix. MinGW's own printf
// would give lower case; both sides of the stack buffer are checked.
// On 32-bit Windows a pointer has eight digits.
#ifdef _WIN64
constexpr uintptr_t kSamplePointer = 0x00ABCDEF01234567ull;
constexpr char kSampleText[] = "00ABCDEF01234567";
constexpr char kNullText[] = "0000000000000000";
#else
constexpr uintptr_t kSamplePointer = 0x00ABCDEFu;
constexpr char kSampleText[] = "00ABCDEF";
constexpr char kNullText[] = "00000000";
#endif
TEST(FormattedText, PointersAsThePlatformRuntimePrintsThem) {
  const Result nullLine = Format("%p", static_cast<void*>(nullptr));
  ASSERT_TRUE(nullLine.present);
  EXPECT_EQ(nullLine.text, kNullText);
  const std::string body(1500, 'z');
  const Result longLine = Format("%s %p", body.c_str(), reinterpret_cast<void*>(kSamplePointer));
  ASSERT_TRUE(longLine.present);
  ASSERT_EQ(longLine.text, body + " " + kSampleText);
}
#endif

#ifndef _WIN32
// The platform runtime writes '?' for such a character instead of failing,
// so only the C99 runtime can show the error path.
TEST(FormattedText, AFormattingErrorGivesNoText) {
  // A character that has no narrow form in the "C" locale cannot be written.
  const Result result = Format("%lc", static_cast<wint_t>(0x4E2D));
  EXPECT_FALSE(result.present);
}
#endif

}  // namespace
}  // namespace zorva
