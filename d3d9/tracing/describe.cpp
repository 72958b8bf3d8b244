/*
 * Turns Direct3D 9 values into short log texts, returned by value as DescriptionText objects of a
 * fixed capacity. Two helpers search constant tables of value and name: NameOf for a value that
 * must match exactly, FlagsText for a mask of bits. The small naming functions wrap these two, and
 * the functions for a resource or a parameter block join the small texts with FormatString.
 * Results take their own path, from a static name in ResultName to a text with the number in
 * ResultText or FailureText. Nothing here changes between calls, so the functions need no order
 * among themselves.
 */
#include "d3d9/tracing/describe.h"

#include <cstdio>
#include <cstring>
#include <iterator>

namespace zorva::d3d9 {
namespace {

struct Named {
  uint32_t value;
  const char* name;
};

// A value's name from a table, or "FALLBACK(N)".
DescriptionText NameOf(const Named* names, size_t count, uint32_t value, const char* fallback) {
  // The first entry that matches wins, and zero is a value like any other here. PoolName of 1
  // gives "MANAGED", of 7 "POOL(7)".
  for (size_t i = 0; i < count; ++i) {
    if (names[i].value == value) return DescriptionText::Of(names[i].name);
  }
  return FormatString("%s(%u)", fallback, value);
}

// The names of the set bits joined by '|', what no name covers as one
// hexadecimal rest, "0" for none; written into a buffer of the text's size
// so that nothing is cut short silently (a text too long is empty).
DescriptionText FlagsText(const Named* names, size_t count, uint32_t flags) {
  char text[DescriptionText::kCapacity];
  size_t used = 0;
  text[0] = '\0';
  uint32_t rest = flags;
  auto append = [&](const char* part) {
    // The separator goes in only once something has been written, so neither end of the text has a
    // stray '|'. snprintf returns the length it wanted, not the length it wrote, which is why
    // `used` may pass the end of the buffer here.
    const int n = std::snprintf(text + used, sizeof text - used, "%s%s", used ? "|" : "", part);
    if (n > 0) used += static_cast<size_t>(n);
    // Held at the last byte, `used` keeps `sizeof text - used` at 1 or more. Without this the
    // unsigned subtraction would wrap and the next append would be given a huge size.
    if (used >= sizeof text) used = sizeof text - 1;
  };
  for (size_t i = 0; i < count; ++i) {
    // All bits of an entry have to be set, not just one of them. The second test leaves out an
    // entry of value zero, which would otherwise match every mask.
    if ((flags & names[i].value) == names[i].value && names[i].value) {
      append(names[i].name);
      rest &= ~names[i].value;
    }
  }
  // A mask whose bits all have names ends without a number. 0x80000001 as a usage gives
  // "RENDERTARGET|0x80000000", while 0 has no names and no rest and gives "0".
  if (rest || !flags) {
    char hex[16];
    std::snprintf(hex, sizeof hex, rest ? "0x%X" : "0", rest);
    append(hex);
  }
  return DescriptionText::Of(text);
}

// Makes one table entry from an enumerator: N(D3DPOOL_, MANAGED) becomes the value of
// D3DPOOL_MANAGED and the text "MANAGED". Both # and ## take the argument as it is written, so a
// macro that happens to have the short name cannot change the text.
#define N(prefix, name) \
  { static_cast<uint32_t>(prefix##name), #name }

// Formats that are four-character codes, such as DXT1, need no entry, as FormatName spells them
// from their bytes. A numbered format missing here comes out as "FORMAT(N)".
constexpr Named kFormats[] = {
    N(D3DFMT_, UNKNOWN),
    N(D3DFMT_, R8G8B8),
    N(D3DFMT_, A8R8G8B8),
    N(D3DFMT_, X8R8G8B8),
    N(D3DFMT_, R5G6B5),
    N(D3DFMT_, X1R5G5B5),
    N(D3DFMT_, A1R5G5B5),
    N(D3DFMT_, A4R4G4B4),
    N(D3DFMT_, R3G3B2),
    N(D3DFMT_, A8),
    N(D3DFMT_, A8R3G3B2),
    N(D3DFMT_, X4R4G4B4),
    N(D3DFMT_, A2B10G10R10),
    N(D3DFMT_, A8B8G8R8),
    N(D3DFMT_, X8B8G8R8),
    N(D3DFMT_, G16R16),
    N(D3DFMT_, A2R10G10B10),
    N(D3DFMT_, A16B16G16R16),
    N(D3DFMT_, A8P8),
    N(D3DFMT_, P8),
    N(D3DFMT_, L8),
    N(D3DFMT_, A8L8),
    N(D3DFMT_, A4L4),
    N(D3DFMT_, V8U8),
    N(D3DFMT_, L6V5U5),
    N(D3DFMT_, X8L8V8U8),
    N(D3DFMT_, Q8W8V8U8),
    N(D3DFMT_, V16U16),
    N(D3DFMT_, A2W10V10U10),
    N(D3DFMT_, D16_LOCKABLE),
    N(D3DFMT_, D32),
    N(D3DFMT_, D15S1),
    N(D3DFMT_, D24S8),
    N(D3DFMT_, D24X8),
    N(D3DFMT_, D24X4S4),
    N(D3DFMT_, D16),
    N(D3DFMT_, D32F_LOCKABLE),
    N(D3DFMT_, D24FS8),
    N(D3DFMT_, D32_LOCKABLE),
    N(D3DFMT_, S8_LOCKABLE),
    N(D3DFMT_, L16),
    N(D3DFMT_, VERTEXDATA),
    N(D3DFMT_, INDEX16),
    N(D3DFMT_, INDEX32),
    N(D3DFMT_, Q16W16V16U16),
    N(D3DFMT_, R16F),
    N(D3DFMT_, G16R16F),
    N(D3DFMT_, A16B16G16R16F),
    N(D3DFMT_, R32F),
    N(D3DFMT_, G32R32F),
    N(D3DFMT_, A32B32G32R32F),
    N(D3DFMT_, CxV8U8),
    N(D3DFMT_, A1),
    N(D3DFMT_, A2B10G10R10_XR_BIAS),
    N(D3DFMT_, BINARYBUFFER),
};

constexpr Named kPools[] = {N(D3DPOOL_, DEFAULT), N(D3DPOOL_, MANAGED), N(D3DPOOL_, SYSTEMMEM),
                            N(D3DPOOL_, SCRATCH)};

// The order of the entries is the order of the names in the text, whatever the mask: WRITEONLY
// with DYNAMIC, 0x208, gives "WRITEONLY|DYNAMIC".
constexpr Named kUsages[] = {
    N(D3DUSAGE_, RENDERTARGET),
    N(D3DUSAGE_, DEPTHSTENCIL),
    N(D3DUSAGE_, WRITEONLY),
    N(D3DUSAGE_, SOFTWAREPROCESSING),
    N(D3DUSAGE_, DONOTCLIP),
    N(D3DUSAGE_, POINTS),
    N(D3DUSAGE_, RTPATCHES),
    N(D3DUSAGE_, NPATCHES),
    N(D3DUSAGE_, DYNAMIC),
    N(D3DUSAGE_, AUTOGENMIPMAP),
    N(D3DUSAGE_, DMAP),
    {0x00002000, "RESTRICTED_CONTENT"},
    {0x00004000, "RESTRICT_SHARED_RESOURCE_DRIVER"},
    {0x00008000, "RESTRICT_SHARED_RESOURCE"},
    {0x00010000, "TEXTAPI"},
};

// The enumerators start at 1, so a zeroed type shows as "PRIMITIVE(0)" and not as a point list.
constexpr Named kPrimitives[] = {N(D3DPT_, POINTLIST),     N(D3DPT_, LINELIST),
                                 N(D3DPT_, LINESTRIP),     N(D3DPT_, TRIANGLELIST),
                                 N(D3DPT_, TRIANGLESTRIP), N(D3DPT_, TRIANGLEFAN)};

constexpr Named kDeviceTypes[] = {N(D3DDEVTYPE_, HAL), N(D3DDEVTYPE_, REF), N(D3DDEVTYPE_, SW),
                                  N(D3DDEVTYPE_, NULLREF)};

// Searched by FlagsText, so table order decides here too: 0x44 gives
// "MULTITHREADED|HARDWARE_VERTEXPROCESSING".
constexpr Named kBehaviors[] = {
    N(D3DCREATE_, FPU_PRESERVE),
    N(D3DCREATE_, MULTITHREADED),
    N(D3DCREATE_, PUREDEVICE),
    N(D3DCREATE_, SOFTWARE_VERTEXPROCESSING),
    N(D3DCREATE_, HARDWARE_VERTEXPROCESSING),
    N(D3DCREATE_, MIXED_VERTEXPROCESSING),
    N(D3DCREATE_, DISABLE_DRIVER_MANAGEMENT),
    N(D3DCREATE_, ADAPTERGROUP_DEVICE),
    {0x00000400, "DISABLE_DRIVER_MANAGEMENT_EX"},
    {0x00000800, "NOWINDOWCHANGES"},
    {0x00002000, "DISABLE_PSGP_THREADING"},
    {0x00004000, "ENABLE_PRESENTSTATS"},
    {0x00008000, "DISABLE_PRINTSCREEN"},
    {0x10000000, "SCREENSAVER"},
};

constexpr Named kSwapEffects[] = {N(D3DSWAPEFFECT_, DISCARD),
                                  N(D3DSWAPEFFECT_, FLIP),
                                  N(D3DSWAPEFFECT_, COPY),
                                  {4, "OVERLAY"},
                                  {5, "FLIPEX"}};

// Each of these is zero or a single bit, yet they are looked up with NameOf as whole values: 4 is
// "THREE", and a mix such as 3 is "INTERVAL(3)".
constexpr Named kIntervals[] = {
    N(D3DPRESENT_INTERVAL_, DEFAULT), N(D3DPRESENT_INTERVAL_, ONE),
    N(D3DPRESENT_INTERVAL_, TWO),     N(D3DPRESENT_INTERVAL_, THREE),
    N(D3DPRESENT_INTERVAL_, FOUR),    N(D3DPRESENT_INTERVAL_, IMMEDIATE)};

// The enumeration has a gap between VERTEXSTATS, 6, and EVENT, 8, so 7 is written as "QUERY(7)".
constexpr Named kQueries[] = {
    N(D3DQUERYTYPE_, VCACHE),
    N(D3DQUERYTYPE_, RESOURCEMANAGER),
    N(D3DQUERYTYPE_, VERTEXSTATS),
    N(D3DQUERYTYPE_, EVENT),
    N(D3DQUERYTYPE_, OCCLUSION),
    N(D3DQUERYTYPE_, TIMESTAMP),
    N(D3DQUERYTYPE_, TIMESTAMPDISJOINT),
    N(D3DQUERYTYPE_, TIMESTAMPFREQ),
    N(D3DQUERYTYPE_, PIPELINETIMINGS),
    N(D3DQUERYTYPE_, INTERFACETIMINGS),
    N(D3DQUERYTYPE_, VERTEXTIMINGS),
    N(D3DQUERYTYPE_, PIXELTIMINGS),
    N(D3DQUERYTYPE_, BANDWIDTHTIMINGS),
    N(D3DQUERYTYPE_, CACHEUTILIZATION),
};

constexpr Named kStateBlocks[] = {N(D3DSBT_, ALL), N(D3DSBT_, PIXELSTATE), N(D3DSBT_, VERTEXSTATE)};

#undef N

}  // namespace

// The table is searched first, then the value is tried as four characters, and the number is the
// last resort: 21 is "A8R8G8B8", 0x31545844 is "DXT1", and 200 is "FORMAT(200)".
DescriptionText FormatName(D3DFORMAT format) noexcept {
  const uint32_t value = static_cast<uint32_t>(format);
  for (const Named& named : kFormats) {
    if (named.value == value) return DescriptionText::Of(named.name);
  }
  // A four-character code (DXT1, INTZ, NULL, ATI2, ...) spells itself.
  char code[5];
  // A code of four characters needs a top byte that is not zero, which rules out small numbers at
  // once.
  bool printable = value > 0xFFFFFF;
  for (int i = 0; i < 4; ++i) {
    // The first character sits in the lowest byte: 0x31545844 yields 0x44, 0x58, 0x54, 0x31, that
    // is D, X, T, 1. A byte of 0x80 or more fails the test below whether char is signed (negative,
    // so under 0x20) or not (over 0x7E).
    code[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    if (code[i] < 0x20 || code[i] > 0x7E) printable = false;
  }
  code[4] = '\0';
  // The code is passed as text and not as a format, since '%' counts as printable and would be
  // read as a conversion.
  return printable ? DescriptionText::Of(code) : FormatString("FORMAT(%u)", value);
}

DescriptionText PoolName(D3DPOOL pool) noexcept {
  return NameOf(kPools, std::size(kPools), static_cast<uint32_t>(pool), "POOL");
}

DescriptionText UsageText(DWORD usage) noexcept {
  return FlagsText(kUsages, std::size(kUsages), usage);
}

DescriptionText PrimitiveName(D3DPRIMITIVETYPE type) noexcept {
  return NameOf(kPrimitives, std::size(kPrimitives), static_cast<uint32_t>(type), "PRIMITIVE");
}

DescriptionText DeviceTypeName(D3DDEVTYPE type) noexcept {
  return NameOf(kDeviceTypes, std::size(kDeviceTypes), static_cast<uint32_t>(type), "DEVTYPE");
}

DescriptionText BehaviorText(DWORD flags) noexcept {
  return FlagsText(kBehaviors, std::size(kBehaviors), flags);
}

DescriptionText DescribePresent(const D3DPRESENT_PARAMETERS& p) noexcept {
  // The refresh rate has a meaning only in full screen, so a windowed device shows none. Likewise
  // the depth format is read only when the automatic depth buffer is asked for.
  const DescriptionText window =
      p.Windowed ? FormatString("windowed")
                 : FormatString("fullscreen %d Hz", Signed(p.FullScreen_RefreshRateInHz));
  const DescriptionText depth =
      p.EnableAutoDepthStencil ? FormatName(p.AutoDepthStencilFormat) : FormatString("none");
  // The temporaries behind the c_str() calls live until the end of this full expression, so their
  // pointers hold through the call. The sample figure is the enumerator itself: 0 is no
  // multisampling and 1 is the nonmaskable type, not one sample.
  return FormatString(
      "Present{%dx%d, %d buffers, %s %s, %s, interval %s, depth %s, %d samples, Flags=0x%lX}",
      Signed(p.BackBufferWidth), Signed(p.BackBufferHeight), Signed(p.BackBufferCount),
      FormatName(p.BackBufferFormat).c_str(),
      NameOf(kSwapEffects, std::size(kSwapEffects), p.SwapEffect, "SWAPEFFECT").c_str(),
      window.c_str(),
      NameOf(kIntervals, std::size(kIntervals), p.PresentationInterval, "INTERVAL").c_str(),
      depth.c_str(), Signed(p.MultiSampleType), static_cast<unsigned long>(p.Flags));
}

DescriptionText DescribeMode(const D3DDISPLAYMODEEX& mode) noexcept {
  return FormatString("Mode{%dx%d, %d Hz, %s}", Signed(mode.Width), Signed(mode.Height),
                      Signed(mode.RefreshRate), FormatName(mode.Format).c_str());
}

DescriptionText DescribeTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                D3DPOOL pool) noexcept {
  // The level count is written as asked for, so 0, which requests the whole mipmap chain, stays 0:
  // "Tex{256x256, 0 levels, DXT5 MANAGED Usage=0}".
  return FormatString("Tex{%dx%d, %d levels, %s %s Usage=%s}", Signed(width), Signed(height),
                      Signed(levels), FormatName(format).c_str(), PoolName(pool).c_str(),
                      UsageText(usage).c_str());
}

DescriptionText DescribeVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage,
                                      D3DFORMAT format, D3DPOOL pool) noexcept {
  return FormatString("Volume{%dx%dx%d, %d levels, %s %s Usage=%s}", Signed(width), Signed(height),
                      Signed(depth), Signed(levels), FormatName(format).c_str(),
                      PoolName(pool).c_str(), UsageText(usage).c_str());
}

DescriptionText DescribeCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format,
                                    D3DPOOL pool) noexcept {
  return FormatString("Cube{%d, %d levels, %s %s Usage=%s}", Signed(edge), Signed(levels),
                      FormatName(format).c_str(), PoolName(pool).c_str(), UsageText(usage).c_str());
}

DescriptionText DescribeVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool) noexcept {
  // An FVF of 0 marks a buffer that was made without a fixed vertex format: "VB{4096 bytes,
  // FVF=0x0, DEFAULT Usage=WRITEONLY|DYNAMIC}".
  return FormatString("VB{%d bytes, FVF=0x%lX, %s Usage=%s}", Signed(length),
                      static_cast<unsigned long>(fvf), PoolName(pool).c_str(),
                      UsageText(usage).c_str());
}

DescriptionText DescribeIndexBuffer(UINT length, DWORD usage, D3DFORMAT format,
                                    D3DPOOL pool) noexcept {
  return FormatString("IB{%d bytes, %s %s Usage=%s}", Signed(length), FormatName(format).c_str(),
                      PoolName(pool).c_str(), UsageText(usage).c_str());
}

DescriptionText DescribeSurface(const char* kind, UINT width, UINT height, D3DFORMAT format,
                                D3DMULTISAMPLE_TYPE samples, DWORD quality, BOOL flag) noexcept {
  // `kind` decides what `flag` means: for "RT" it is whether the surface can be locked, for any
  // other text whether its contents may be discarded. It is compared by its characters and must
  // not be null.
  const bool target = std::strcmp(kind, "RT") == 0;
  return FormatString("%s{%dx%d, %s, %d samples %d quality, %s}", kind, Signed(width),
                      Signed(height), FormatName(format).c_str(), Signed(samples), Signed(quality),
                      target ? (flag ? "lockable" : "not lockable") : (flag ? "discard" : "kept"));
}

DescriptionText DescribeOffscreen(UINT width, UINT height, D3DFORMAT format,
                                  D3DPOOL pool) noexcept {
  return FormatString("Surface{%dx%d, %s %s}", Signed(width), Signed(height),
                      FormatName(format).c_str(), PoolName(pool).c_str());
}

DescriptionText ShaderVersion(const DWORD* function) noexcept {
  if (!function) return FormatString("NULL");
  const DWORD token = *function;
  // The upper half of the token tells the stage and the two lower bytes the version: 0xFFFE0300 is
  // "vs_3_0" and 0xFFFF0104 is "ps_1_4". Only this one token is read, and one of neither stage is
  // shown in hexadecimal.
  const char* kind = (token >> 16) == 0xFFFE ? "vs" : (token >> 16) == 0xFFFF ? "ps" : nullptr;
  if (!kind) return FormatString("0x%08lX", static_cast<unsigned long>(token));
  return FormatString("%s_%d_%d", kind, static_cast<int>((token >> 8) & 0xFF),
                      static_cast<int>(token & 0xFF));
}

DescriptionText DescribeDeclaration(const D3DVERTEXELEMENT9* elements) noexcept {
  if (!elements) return FormatString("NULL");
  // D3DDECL_END's stream is 0xFF; MAXD3DDECLLENGTH bounds a declaration.
  int count = 0;
  while (count < MAXD3DDECLLENGTH && elements[count].Stream != 0xFF) ++count;
  // The end marker is not counted, so a position, a normal and the marker give "2 elements".
  // Without a marker the count stops at the bound, which is tested before the element is read.
  return FormatString("%d elements", count);
}

DescriptionText QueryName(D3DQUERYTYPE type) noexcept {
  return NameOf(kQueries, std::size(kQueries), static_cast<uint32_t>(type), "QUERY");
}

DescriptionText StateBlockName(D3DSTATEBLOCKTYPE type) noexcept {
  return NameOf(kStateBlocks, std::size(kStateBlocks), static_cast<uint32_t>(type), "STATEBLOCK");
}

const char* ResultName(HRESULT result) noexcept {
  static const struct {
    HRESULT result;
    const char* name;
  } kNames[] = {
#define ZORVA_RESULT(name) {static_cast<HRESULT>(name), #name}
      ZORVA_RESULT(D3D_OK),
      ZORVA_RESULT(D3DERR_WRONGTEXTUREFORMAT),
      ZORVA_RESULT(D3DERR_UNSUPPORTEDCOLOROPERATION),
      ZORVA_RESULT(D3DERR_UNSUPPORTEDCOLORARG),
      ZORVA_RESULT(D3DERR_UNSUPPORTEDALPHAOPERATION),
      ZORVA_RESULT(D3DERR_UNSUPPORTEDALPHAARG),
      ZORVA_RESULT(D3DERR_TOOMANYOPERATIONS),
      ZORVA_RESULT(D3DERR_CONFLICTINGTEXTUREFILTER),
      ZORVA_RESULT(D3DERR_UNSUPPORTEDFACTORVALUE),
      ZORVA_RESULT(D3DERR_CONFLICTINGRENDERSTATE),
      ZORVA_RESULT(D3DERR_UNSUPPORTEDTEXTUREFILTER),
      ZORVA_RESULT(D3DERR_CONFLICTINGTEXTUREPALETTE),
      ZORVA_RESULT(D3DERR_DRIVERINTERNALERROR),
      ZORVA_RESULT(D3DERR_NOTFOUND),
      ZORVA_RESULT(D3DERR_MOREDATA),
      ZORVA_RESULT(D3DERR_DEVICELOST),
      ZORVA_RESULT(D3DERR_DEVICENOTRESET),
      ZORVA_RESULT(D3DERR_NOTAVAILABLE),
      ZORVA_RESULT(D3DERR_OUTOFVIDEOMEMORY),
      ZORVA_RESULT(D3DERR_INVALIDDEVICE),
      ZORVA_RESULT(D3DERR_INVALIDCALL),
      ZORVA_RESULT(D3DERR_DRIVERINVALIDCALL),
      ZORVA_RESULT(D3DERR_WASSTILLDRAWING),
      {static_cast<HRESULT>(0x88760870), "D3DERR_DEVICEREMOVED"},
      {static_cast<HRESULT>(0x88760874), "D3DERR_DEVICEHUNG"},
      {static_cast<HRESULT>(0x88760875), "D3DERR_UNSUPPORTEDOVERLAY"},
      {static_cast<HRESULT>(0x88760876), "D3DERR_UNSUPPORTEDOVERLAYFORMAT"},
      {static_cast<HRESULT>(0x88760877), "D3DERR_CANNOTPROTECTCONTENT"},
      {static_cast<HRESULT>(0x88760878), "D3DERR_UNSUPPORTEDCRYPTO"},
      {static_cast<HRESULT>(0x88760882), "D3DERR_PRESENT_STATISTICS_DISJOINT"},
      {static_cast<HRESULT>(0x08760868), "S_PRESENT_OCCLUDED"},
      {static_cast<HRESULT>(0x08760867), "S_PRESENT_MODE_CHANGED"},
      {static_cast<HRESULT>(0x0876086F), "S_NOT_RESIDENT"},
      {static_cast<HRESULT>(0x08760875), "S_RESIDENT_IN_SHARED_MEMORY"},
      ZORVA_RESULT(E_OUTOFMEMORY),
      ZORVA_RESULT(E_INVALIDARG),
      ZORVA_RESULT(E_NOTIMPL),
      ZORVA_RESULT(E_NOINTERFACE),
      ZORVA_RESULT(E_FAIL),
#undef ZORVA_RESULT
  };
  // An unlisted result yields an empty string, never null, so that ResultText can test its first
  // character and print it unchecked.
  for (const auto& named : kNames) {
    if (named.result == result) return named.name;
  }
  return "";
}

DescriptionText FailureText(HRESULT result) noexcept {
  // Any success is dropped, not just D3D_OK: S_FALSE gives an empty text here, whereas ResultText
  // writes " = 0x00000001" for it.
  if (SUCCEEDED(result)) return DescriptionText();
  return ResultText(result);
}

DescriptionText ResultText(HRESULT result) noexcept {
  const char* name = ResultName(result);
  return FormatString(" = 0x%08lX%s%s", static_cast<unsigned long>(result), *name ? " " : "", name);
}

DescriptionText MarkerText(const wchar_t* text) noexcept {
  if (!text) return FormatString("NULL");
  // Cut in UTF-16 first, at a whole code unit pair, so that the UTF-8 fits.
  wchar_t cut[41];
  size_t n = 0;
  // The bound is tested before the unit is read, and the loop stops at the terminator, so nothing
  // past the end of a short text is touched.
  while (n < 40 && text[n]) {
    cut[n] = text[n];
    ++n;
  }
  // A leading surrogate at the end has lost its partner to the cut and could not be converted.
  // With 39 letters and then an emoji, n goes from 40 back to 39 and the letters alone are kept.
  if (n > 0 && cut[n - 1] >= 0xD800 && cut[n - 1] <= 0xDBFF) --n;
  cut[n] = L'\0';
  // One UTF-16 unit takes at most three bytes in UTF-8, and a surrogate pair takes four for its
  // two units, so 40 units and the terminator always fit.
  char utf8[3 * 41];
  // The length of -1 makes the conversion include the terminator, which the loop below relies on.
  // If it fails, the marker is written as an empty quoted text.
  if (WideCharToMultiByte(CP_UTF8, 0, cut, -1, utf8, sizeof utf8, nullptr, nullptr) <= 0) {
    utf8[0] = '\0';
  }
  for (char* c = utf8; *c; ++c) {
    // A line break would split the log line and a quote would seem to end the text early. The cast
    // keeps the bytes of multi-byte characters, 0x80 and above, from passing for control
    // characters where char is signed.
    if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7F || *c == '"') *c = '?';
  }
  // text[n] is the first unit left out, after any step back over a surrogate, so a text of exactly
  // 40 units gets no "...".
  return FormatString("\"%s\"%s", utf8, text[n] ? "..." : "");
}

}  // namespace zorva::d3d9
