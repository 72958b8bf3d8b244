#include "d3d11/tracing/describe.h"

#include <iterator>

namespace zorva::d3d11 {
namespace {

struct FormatName {
  DXGI_FORMAT value;
  const char* name;
};

// Each name is its enumerator spelt by the preprocessor, so no name can
// drift from the header's; the static_assert below keeps the order. Rows
// follow the header's families.
#define F(name) \
  { DXGI_FORMAT_##name, #name }
// A value the enumeration skips: no name, the fallback's text.
#define GAP(value) \
  { static_cast<DXGI_FORMAT>(value), nullptr }
// clang-format off
constexpr FormatName kFormatNames[] = {
    F(UNKNOWN),
    F(R32G32B32A32_TYPELESS), F(R32G32B32A32_FLOAT), F(R32G32B32A32_UINT), F(R32G32B32A32_SINT),
    F(R32G32B32_TYPELESS), F(R32G32B32_FLOAT), F(R32G32B32_UINT), F(R32G32B32_SINT),
    F(R16G16B16A16_TYPELESS), F(R16G16B16A16_FLOAT), F(R16G16B16A16_UNORM), F(R16G16B16A16_UINT),
    F(R16G16B16A16_SNORM), F(R16G16B16A16_SINT),
    F(R32G32_TYPELESS), F(R32G32_FLOAT), F(R32G32_UINT), F(R32G32_SINT),
    F(R32G8X24_TYPELESS), F(D32_FLOAT_S8X24_UINT), F(R32_FLOAT_X8X24_TYPELESS),
    F(X32_TYPELESS_G8X24_UINT),
    F(R10G10B10A2_TYPELESS), F(R10G10B10A2_UNORM), F(R10G10B10A2_UINT), F(R11G11B10_FLOAT),
    F(R8G8B8A8_TYPELESS), F(R8G8B8A8_UNORM), F(R8G8B8A8_UNORM_SRGB), F(R8G8B8A8_UINT),
    F(R8G8B8A8_SNORM), F(R8G8B8A8_SINT),
    F(R16G16_TYPELESS), F(R16G16_FLOAT), F(R16G16_UNORM), F(R16G16_UINT), F(R16G16_SNORM),
    F(R16G16_SINT),
    F(R32_TYPELESS), F(D32_FLOAT), F(R32_FLOAT), F(R32_UINT), F(R32_SINT),
    F(R24G8_TYPELESS), F(D24_UNORM_S8_UINT), F(R24_UNORM_X8_TYPELESS), F(X24_TYPELESS_G8_UINT),
    F(R8G8_TYPELESS), F(R8G8_UNORM), F(R8G8_UINT), F(R8G8_SNORM), F(R8G8_SINT),
    F(R16_TYPELESS), F(R16_FLOAT), F(D16_UNORM), F(R16_UNORM), F(R16_UINT), F(R16_SNORM),
    F(R16_SINT),
    F(R8_TYPELESS), F(R8_UNORM), F(R8_UINT), F(R8_SNORM), F(R8_SINT),
    F(A8_UNORM), F(R1_UNORM), F(R9G9B9E5_SHAREDEXP), F(R8G8_B8G8_UNORM), F(G8R8_G8B8_UNORM),
    F(BC1_TYPELESS), F(BC1_UNORM), F(BC1_UNORM_SRGB),
    F(BC2_TYPELESS), F(BC2_UNORM), F(BC2_UNORM_SRGB),
    F(BC3_TYPELESS), F(BC3_UNORM), F(BC3_UNORM_SRGB),
    F(BC4_TYPELESS), F(BC4_UNORM), F(BC4_SNORM),
    F(BC5_TYPELESS), F(BC5_UNORM), F(BC5_SNORM),
    F(B5G6R5_UNORM), F(B5G5R5A1_UNORM), F(B8G8R8A8_UNORM), F(B8G8R8X8_UNORM),
    F(R10G10B10_XR_BIAS_A2_UNORM), F(B8G8R8A8_TYPELESS), F(B8G8R8A8_UNORM_SRGB),
    F(B8G8R8X8_TYPELESS), F(B8G8R8X8_UNORM_SRGB),
    F(BC6H_TYPELESS), F(BC6H_UF16), F(BC6H_SF16),
    F(BC7_TYPELESS), F(BC7_UNORM), F(BC7_UNORM_SRGB),
    F(AYUV), F(Y410), F(Y416), F(NV12), F(P010), F(P016), F(420_OPAQUE), F(YUY2), F(Y210),
    F(Y216), F(NV11), F(AI44), F(IA44), F(P8), F(A8P8), F(B4G4R4A4_UNORM),
    GAP(116), GAP(117), GAP(118), GAP(119), GAP(120), GAP(121), GAP(122), GAP(123), GAP(124),
    GAP(125), GAP(126), GAP(127), GAP(128), GAP(129),
    F(P208), F(V208), F(V408),
};
// clang-format on
#undef F
#undef GAP

constexpr bool IndexedByValue() {
  for (size_t i = 0; i < std::size(kFormatNames); ++i) {
    if (static_cast<size_t>(kFormatNames[i].value) != i) return false;
  }
  return true;
}
static_assert(std::size(kFormatNames) == DXGI_FORMAT_V408 + 1,
              "the names cover the formats 0 to 132, the last the enumeration defines");
static_assert(IndexedByValue(), "kFormatNames[i] is the name of format i");

constexpr const char* kUsageNames[] = {"DEFAULT", "IMMUTABLE", "DYNAMIC", "STAGING"};
static_assert(D3D11_USAGE_DEFAULT == 0 && D3D11_USAGE_IMMUTABLE == 1 && D3D11_USAGE_DYNAMIC == 2 &&
              D3D11_USAGE_STAGING == 3);

const char* UsageName(uint32_t usage) {
  return usage < std::size(kUsageNames) ? kUsageNames[usage] : "<UNKNOWN>";
}

// The swap effects by value; 2 is none.
const char* SwapEffectName(uint32_t effect) {
  switch (effect) {
    case DXGI_SWAP_EFFECT_DISCARD: return "DISCARD";
    case DXGI_SWAP_EFFECT_SEQUENTIAL: return "SEQUENTIAL";
    case DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL: return "FLIP_SEQUENTIAL";
    case DXGI_SWAP_EFFECT_FLIP_DISCARD: return "FLIP_DISCARD";
    default: return "<UNKNOWN>";
  }
}

// By the whole flags value: a write or read bit together with any other
// bit is not a combination the text names.
struct CpuAccessText {
  uint32_t flags;
  const char* text;
};
constexpr CpuAccessText kCpuAccessTexts[] = {
    {0, "0"},
    {D3D11_CPU_ACCESS_WRITE, "W"},
    {D3D11_CPU_ACCESS_READ, "R"},
    {D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE, "RW"},
};

const char* CpuAccessName(uint32_t flags) {
  for (const CpuAccessText& entry : kCpuAccessTexts) {
    if (entry.flags == flags) return entry.text;
  }
  return "??";
}

}  // namespace

const char* DxgiFormatName(uint32_t format) noexcept {
  const char* const name = format < std::size(kFormatNames) ? kFormatNames[format].name : nullptr;
  return name ? name : "<INVALID>";
}

const char* ResultName(HRESULT result) noexcept {
  static const struct {
    HRESULT result;
    const char* name;
  } kNames[] = {
#define ZORVA_RESULT(name) {static_cast<HRESULT>(name), #name}
      ZORVA_RESULT(DXGI_ERROR_INVALID_CALL),
      ZORVA_RESULT(DXGI_ERROR_NOT_FOUND),
      ZORVA_RESULT(DXGI_ERROR_MORE_DATA),
      ZORVA_RESULT(DXGI_ERROR_UNSUPPORTED),
      ZORVA_RESULT(DXGI_ERROR_DEVICE_REMOVED),
      ZORVA_RESULT(DXGI_ERROR_DEVICE_HUNG),
      ZORVA_RESULT(DXGI_ERROR_DEVICE_RESET),
      ZORVA_RESULT(DXGI_ERROR_WAS_STILL_DRAWING),
      ZORVA_RESULT(DXGI_ERROR_FRAME_STATISTICS_DISJOINT),
      ZORVA_RESULT(DXGI_ERROR_GRAPHICS_VIDPN_SOURCE_IN_USE),
      ZORVA_RESULT(DXGI_ERROR_DRIVER_INTERNAL_ERROR),
      ZORVA_RESULT(DXGI_ERROR_NONEXCLUSIVE),
      ZORVA_RESULT(DXGI_ERROR_NOT_CURRENTLY_AVAILABLE),
      ZORVA_RESULT(DXGI_ERROR_REMOTE_CLIENT_DISCONNECTED),
      ZORVA_RESULT(DXGI_ERROR_REMOTE_OUTOFMEMORY),
      ZORVA_RESULT(DXGI_ERROR_ACCESS_LOST),
      ZORVA_RESULT(DXGI_ERROR_WAIT_TIMEOUT),
      ZORVA_RESULT(DXGI_ERROR_SESSION_DISCONNECTED),
      ZORVA_RESULT(DXGI_ERROR_RESTRICT_TO_OUTPUT_STALE),
      ZORVA_RESULT(DXGI_ERROR_CANNOT_PROTECT_CONTENT),
      ZORVA_RESULT(DXGI_ERROR_ACCESS_DENIED),
      ZORVA_RESULT(DXGI_ERROR_NAME_ALREADY_EXISTS),
      ZORVA_RESULT(E_FAIL),
      ZORVA_RESULT(E_INVALIDARG),
      ZORVA_RESULT(E_OUTOFMEMORY),
      ZORVA_RESULT(E_NOTIMPL),
      ZORVA_RESULT(E_NOINTERFACE),
      ZORVA_RESULT(E_POINTER),
      ZORVA_RESULT(E_UNEXPECTED),
#undef ZORVA_RESULT
  };
  for (const auto& entry : kNames) {
    if (entry.result == result) return entry.name;
  }
  return "";
}

DescriptionText FailureText(HRESULT result) noexcept {
  if (SUCCEEDED(result)) return DescriptionText();
  const char* name = ResultName(result);
  return FormatString(" = 0x%08lX%s%s", static_cast<unsigned long>(result), *name ? " " : "", name);
}

DescriptionText DescribeMode(const DXGI_MODE_DESC& desc) noexcept {
  return FormatString("Mode{%dx%d, %d/%d Hz, %s}", Signed(desc.Width), Signed(desc.Height),
                      Signed(desc.RefreshRate.Numerator), Signed(desc.RefreshRate.Denominator),
                      DxgiFormatName(desc.Format));
}

DescriptionText DescribeTexture2D(const D3D11_TEXTURE2D_DESC& desc) noexcept {
  return FormatString("Tex2D{%dx%dx[%d], %d mips, %s %s Bind=0x%03x CPU=%s Misc=0x%05x}",
                      Signed(desc.Width), Signed(desc.Height), Signed(desc.ArraySize),
                      Signed(desc.MipLevels), DxgiFormatName(desc.Format), UsageName(desc.Usage),
                      desc.BindFlags, CpuAccessName(desc.CPUAccessFlags), desc.MiscFlags);
}

DescriptionText DescribeTexture1D(const D3D11_TEXTURE1D_DESC& desc) noexcept {
  return FormatString("Tex1D{%dx[%d], %d mips, %s %s Bind=0x%03x CPU=%s Misc=0x%05x}",
                      Signed(desc.Width), Signed(desc.ArraySize), Signed(desc.MipLevels),
                      DxgiFormatName(desc.Format), UsageName(desc.Usage), desc.BindFlags,
                      CpuAccessName(desc.CPUAccessFlags), desc.MiscFlags);
}

DescriptionText DescribeTexture3D(const D3D11_TEXTURE3D_DESC& desc) noexcept {
  return FormatString("Tex3D{%dx%dx%d, %d mips, %s %s Bind=0x%03x CPU=%s Misc=0x%05x}",
                      Signed(desc.Width), Signed(desc.Height), Signed(desc.Depth),
                      Signed(desc.MipLevels), DxgiFormatName(desc.Format), UsageName(desc.Usage),
                      desc.BindFlags, CpuAccessName(desc.CPUAccessFlags), desc.MiscFlags);
}

DescriptionText DescribeShaderResourceView(const D3D11_SHADER_RESOURCE_VIEW_DESC& desc) noexcept {
  const char* format = DxgiFormatName(desc.Format);
  // In every form the count comes before the position it starts at.
  switch (static_cast<uint32_t>(desc.ViewDimension)) {
    case D3D11_SRV_DIMENSION_UNKNOWN: return FormatString("SRV_UNKNOWN{%s}", format);
    case D3D11_SRV_DIMENSION_BUFFER:
      return FormatString("SRV_BUFFER{%s %d elems @%d}", format, Signed(desc.Buffer.NumElements),
                          Signed(desc.Buffer.FirstElement));
    case D3D11_SRV_DIMENSION_TEXTURE1D:
      return FormatString("SRV_TEX1D{%s %d mips @%d}", format, Signed(desc.Texture1D.MipLevels),
                          Signed(desc.Texture1D.MostDetailedMip));
    case D3D11_SRV_DIMENSION_TEXTURE1DARRAY: {
      const D3D11_TEX1D_ARRAY_SRV& view = desc.Texture1DArray;
      return FormatString("SRV_TEX1Da{%s %d mips @%d %d slices @%d}", format,
                          Signed(view.MipLevels), Signed(view.MostDetailedMip),
                          Signed(view.ArraySize), Signed(view.FirstArraySlice));
    }
    case D3D11_SRV_DIMENSION_TEXTURE2D:
      return FormatString("SRV_TEX2D{%s %d mips @%d}", format, Signed(desc.Texture2D.MipLevels),
                          Signed(desc.Texture2D.MostDetailedMip));
    case D3D11_SRV_DIMENSION_TEXTURE2DARRAY: {
      const D3D11_TEX2D_ARRAY_SRV& view = desc.Texture2DArray;
      return FormatString("SRV_TEX2Da{%s %d mips @%d %d slices @%d}", format,
                          Signed(view.MipLevels), Signed(view.MostDetailedMip),
                          Signed(view.ArraySize), Signed(view.FirstArraySlice));
    }
    case D3D11_SRV_DIMENSION_TEXTURE2DMS: return FormatString("SRV_TEX2DMS{%s}", format);
    case D3D11_SRV_DIMENSION_TEXTURE2DMSARRAY:
      return FormatString("SRV_TEX2DMSa{%s %d slices @%d}", format,
                          Signed(desc.Texture2DMSArray.ArraySize),
                          Signed(desc.Texture2DMSArray.FirstArraySlice));
    case D3D11_SRV_DIMENSION_TEXTURE3D:
      return FormatString("SRV_TEX3D{%s %d mips @%d}", format, Signed(desc.Texture3D.MipLevels),
                          Signed(desc.Texture3D.MostDetailedMip));
    case D3D11_SRV_DIMENSION_TEXTURECUBE:
      return FormatString("SRV_TEXCUBE{%s %d mips @%d}", format, Signed(desc.TextureCube.MipLevels),
                          Signed(desc.TextureCube.MostDetailedMip));
    case D3D11_SRV_DIMENSION_TEXTURECUBEARRAY: {
      const D3D11_TEXCUBE_ARRAY_SRV& view = desc.TextureCubeArray;
      return FormatString("SRV_TEXCUBEa{%s %d mips @%d %d cube slices @%d}", format,
                          Signed(view.MipLevels), Signed(view.MostDetailedMip),
                          Signed(view.NumCubes), Signed(view.First2DArrayFace));
    }
    case D3D11_SRV_DIMENSION_BUFFEREX:
      return FormatString("SRV_BUFFEREX{%s %d @%d flags=0x%x}", format,
                          Signed(desc.BufferEx.NumElements), Signed(desc.BufferEx.FirstElement),
                          desc.BufferEx.Flags);
    default: return FormatString("SRV_???{%s}", format);
  }
}

DescriptionText DescribeRenderTargetView(const D3D11_RENDER_TARGET_VIEW_DESC& desc) noexcept {
  const char* format = DxgiFormatName(desc.Format);
  switch (static_cast<uint32_t>(desc.ViewDimension)) {
    case D3D11_RTV_DIMENSION_UNKNOWN: return FormatString("RTV_UNKNOWN{%s}", format);
    case D3D11_RTV_DIMENSION_BUFFER:
      return FormatString("RTV_BUFFER{%s %d elems @%d}", format, Signed(desc.Buffer.NumElements),
                          Signed(desc.Buffer.FirstElement));
    case D3D11_RTV_DIMENSION_TEXTURE1D:
      return FormatString("RTV_TEX1D{%s mip=%d}", format, Signed(desc.Texture1D.MipSlice));
    case D3D11_RTV_DIMENSION_TEXTURE1DARRAY: {
      const D3D11_TEX1D_ARRAY_RTV& view = desc.Texture1DArray;
      return FormatString("RTV_TEX1Da{%s mip=%d %d slices @%d}", format, Signed(view.MipSlice),
                          Signed(view.ArraySize), Signed(view.FirstArraySlice));
    }
    case D3D11_RTV_DIMENSION_TEXTURE2D:
      return FormatString("RTV_TEX2D{%s mip=%d}", format, Signed(desc.Texture2D.MipSlice));
    case D3D11_RTV_DIMENSION_TEXTURE2DARRAY: {
      const D3D11_TEX2D_ARRAY_RTV& view = desc.Texture2DArray;
      return FormatString("RTV_TEX2Da{%s mip=%d %d slices @%d}", format, Signed(view.MipSlice),
                          Signed(view.ArraySize), Signed(view.FirstArraySlice));
    }
    case D3D11_RTV_DIMENSION_TEXTURE2DMS: return FormatString("RTV_TEX2DMS{%s}", format);
    case D3D11_RTV_DIMENSION_TEXTURE2DMSARRAY:
      return FormatString("RTV_TEX2DMSa{%s %d slices @%d}", format,
                          Signed(desc.Texture2DMSArray.ArraySize),
                          Signed(desc.Texture2DMSArray.FirstArraySlice));
    case D3D11_RTV_DIMENSION_TEXTURE3D: {
      const D3D11_TEX3D_RTV& view = desc.Texture3D;
      return FormatString("RTV_TEX3D{%s mip=%d %d w @%d}", format, Signed(view.MipSlice),
                          Signed(view.WSize), Signed(view.FirstWSlice));
    }
    default: return FormatString("RTV_???{%s}", format);
  }
}

DescriptionText DescribeDepthStencilView(const D3D11_DEPTH_STENCIL_VIEW_DESC& desc) noexcept {
  const char* format = DxgiFormatName(desc.Format);
  const UINT flags = desc.Flags;
  switch (static_cast<uint32_t>(desc.ViewDimension)) {
    case D3D11_DSV_DIMENSION_UNKNOWN:
      return FormatString("DSV_UNKNOWN{%s Flags=0x%x}", format, flags);
    case D3D11_DSV_DIMENSION_TEXTURE1D:
      return FormatString("DSV_TEX1D{%s mip=%d Flags=0x%x}", format,
                          Signed(desc.Texture1D.MipSlice), flags);
    case D3D11_DSV_DIMENSION_TEXTURE1DARRAY: {
      const D3D11_TEX1D_ARRAY_DSV& view = desc.Texture1DArray;
      return FormatString("DSV_TEX1Da{%s mip=%d %d slices @%d Flags=0x%x}", format,
                          Signed(view.MipSlice), Signed(view.ArraySize),
                          Signed(view.FirstArraySlice), flags);
    }
    case D3D11_DSV_DIMENSION_TEXTURE2D:
      return FormatString("DSV_TEX2D{%s mip=%d Flags=0x%x}", format,
                          Signed(desc.Texture2D.MipSlice), flags);
    case D3D11_DSV_DIMENSION_TEXTURE2DARRAY: {
      const D3D11_TEX2D_ARRAY_DSV& view = desc.Texture2DArray;
      return FormatString("DSV_TEX2Da{%s mip=%d %d slices @%d Flags=0x%x}", format,
                          Signed(view.MipSlice), Signed(view.ArraySize),
                          Signed(view.FirstArraySlice), flags);
    }
    case D3D11_DSV_DIMENSION_TEXTURE2DMS:
      return FormatString("DSV_TEX2DMS{%s Flags=0x%x}", format, flags);
    case D3D11_DSV_DIMENSION_TEXTURE2DMSARRAY:
      return FormatString("DSV_TEX2DMSa{%s %d slices @%d Flags=0x%x}", format,
                          Signed(desc.Texture2DMSArray.ArraySize),
                          Signed(desc.Texture2DMSArray.FirstArraySlice), flags);
    default: return FormatString("DSV_???{%s Flags=0x%x}", format, flags);
  }
}

DescriptionText DescribeUnorderedAccessView(const D3D11_UNORDERED_ACCESS_VIEW_DESC& desc) noexcept {
  const char* format = DxgiFormatName(desc.Format);
  switch (static_cast<uint32_t>(desc.ViewDimension)) {
    case D3D11_UAV_DIMENSION_UNKNOWN: return FormatString("UAV_UNKNOWN{%s}", format);
    case D3D11_UAV_DIMENSION_BUFFER:
      return FormatString("UAV_BUFFER{%s %d elems @%d flags=0x%x}", format,
                          Signed(desc.Buffer.NumElements), Signed(desc.Buffer.FirstElement),
                          desc.Buffer.Flags);
    case D3D11_UAV_DIMENSION_TEXTURE1D:
      return FormatString("UAV_TEX1D{%s mip=%d}", format, Signed(desc.Texture1D.MipSlice));
    case D3D11_UAV_DIMENSION_TEXTURE1DARRAY: {
      const D3D11_TEX1D_ARRAY_UAV& view = desc.Texture1DArray;
      return FormatString("UAV_TEX1Da{%s mip=%d %d slices @%d}", format, Signed(view.MipSlice),
                          Signed(view.ArraySize), Signed(view.FirstArraySlice));
    }
    case D3D11_UAV_DIMENSION_TEXTURE2D:
      return FormatString("UAV_TEX2D{%s mip=%d}", format, Signed(desc.Texture2D.MipSlice));
    case D3D11_UAV_DIMENSION_TEXTURE2DARRAY: {
      const D3D11_TEX2D_ARRAY_UAV& view = desc.Texture2DArray;
      return FormatString("UAV_TEX2Da{%s mip=%d %d slices @%d}", format, Signed(view.MipSlice),
                          Signed(view.ArraySize), Signed(view.FirstArraySlice));
    }
    case D3D11_UAV_DIMENSION_TEXTURE3D: {
      const D3D11_TEX3D_UAV& view = desc.Texture3D;
      return FormatString("UAV_TEX3D{%s mip=%d %d w @%d}", format, Signed(view.MipSlice),
                          Signed(view.WSize), Signed(view.FirstWSlice));
    }
    default: return FormatString("UAV_???{%s}", format);
  }
}

DescriptionText DescribeSwapChain1(const DXGI_SWAP_CHAIN_DESC1& desc) noexcept {
  return FormatString("SwapChain1{%dx%d, %d buffers, %s %s Usage=0x%03x Flags=0x%x}",
                      Signed(desc.Width), Signed(desc.Height), Signed(desc.BufferCount),
                      DxgiFormatName(desc.Format), SwapEffectName(desc.SwapEffect),
                      desc.BufferUsage, desc.Flags);
}

}  // namespace zorva::d3d11
