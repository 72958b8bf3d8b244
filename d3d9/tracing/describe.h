// The one-line texts of Direct3D 9 values that the hooks log: formats,
// pools, usages, primitive types, present parameters, behaviour flags,
// resources, results. Nothing here allocates or throws
// (description_text.h).
#pragma once

#include <d3d9.h>

#include <cstdint>

#include "tracing/description_text.h"

namespace zorva::d3d9 {

/// The enumerator name of a D3DFORMAT without "D3DFMT_" ("A8R8G8B8",
/// "D24S8"), a four-character code as its characters ("DXT5", "INTZ"), any
/// other value as "FORMAT(N)".
DescriptionText FormatName(D3DFORMAT format) noexcept;

/// "DEFAULT", "MANAGED", "SYSTEMMEM", "SCRATCH"; "POOL(N)" for others.
DescriptionText PoolName(D3DPOOL pool) noexcept;

/// The D3DUSAGE_ flags as names joined by '|' ("RENDERTARGET|DYNAMIC"),
/// bits without a name as one hexadecimal rest; "0" for none.
DescriptionText UsageText(DWORD usage) noexcept;

/// "TRIANGLELIST" and the other primitive types; "PRIMITIVE(N)" for others.
DescriptionText PrimitiveName(D3DPRIMITIVETYPE type) noexcept;

/// "HAL", "REF", "SW", "NULLREF"; "DEVTYPE(N)" for others.
DescriptionText DeviceTypeName(D3DDEVTYPE type) noexcept;

/// The D3DCREATE_ behaviour flags as names joined by '|'
/// ("HARDWARE_VERTEXPROCESSING|MULTITHREADED"), the rest in hexadecimal.
DescriptionText BehaviorText(DWORD flags) noexcept;

/// "Present{WxH, N buffers, FORMAT EFFECT, windowed|fullscreen R Hz,
/// interval I, depth FORMAT|none, S samples, Flags=0x...}".
DescriptionText DescribePresent(const D3DPRESENT_PARAMETERS& params) noexcept;

/// "Mode{WxH, R Hz, FORMAT}" of a full-screen mode (ResetEx, CreateDeviceEx).
DescriptionText DescribeMode(const D3DDISPLAYMODEEX& mode) noexcept;

/// "Tex{WxH, L levels, FORMAT POOL Usage=...}".
DescriptionText DescribeTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                D3DPOOL pool) noexcept;
/// "Volume{WxHxD, L levels, FORMAT POOL Usage=...}".
DescriptionText DescribeVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage,
                                      D3DFORMAT format, D3DPOOL pool) noexcept;
/// "Cube{E, L levels, FORMAT POOL Usage=...}".
DescriptionText DescribeCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format,
                                    D3DPOOL pool) noexcept;
/// "VB{N bytes, FVF=0x..., POOL Usage=...}".
DescriptionText DescribeVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool) noexcept;
/// "IB{N bytes, FORMAT POOL Usage=...}".
DescriptionText DescribeIndexBuffer(UINT length, DWORD usage, D3DFORMAT format,
                                    D3DPOOL pool) noexcept;
/// "RT{WxH, FORMAT, S samples Q quality, lockable|not lockable}" and
/// "DS{WxH, FORMAT, S samples Q quality, discard|kept}": a render target or
/// a depth-stencil surface.
DescriptionText DescribeSurface(const char* kind, UINT width, UINT height, D3DFORMAT format,
                                D3DMULTISAMPLE_TYPE samples, DWORD quality, BOOL flag) noexcept;
/// "Surface{WxH, FORMAT POOL}" of an offscreen plain surface.
DescriptionText DescribeOffscreen(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool) noexcept;
/// "vs_3_0", "ps_2_0", ... of a shader's first token; "NULL" without one.
DescriptionText ShaderVersion(const DWORD* function) noexcept;
/// "N elements" of a vertex declaration, up to its end marker.
DescriptionText DescribeDeclaration(const D3DVERTEXELEMENT9* elements) noexcept;
/// "OCCLUSION", "EVENT", ... of a query type; "QUERY(N)" for others.
DescriptionText QueryName(D3DQUERYTYPE type) noexcept;
/// "ALL", "PIXELSTATE", "VERTEXSTATE"; "STATEBLOCK(N)" for others.
DescriptionText StateBlockName(D3DSTATEBLOCKTYPE type) noexcept;

/// The name of a Direct3D 9 result ("D3DERR_DEVICELOST", "D3D_OK",
/// "S_PRESENT_OCCLUDED"), or "" for one of no name here. A static text.
const char* ResultName(HRESULT result) noexcept;

/// " = 0x88760868 D3DERR_DEVICELOST" for a failure, its name left out
/// when it has none; "" for a success.
DescriptionText FailureText(HRESULT result) noexcept;

/// " = 0x... NAME" of any result, a success too.
DescriptionText ResultText(HRESULT result) noexcept;

/// A marker's text, quoted, in UTF-8, its first 40 UTF-16 units ("..."
/// after a text cut there), control characters and quotes as '?'; "NULL"
/// without one.
DescriptionText MarkerText(const wchar_t* text) noexcept;

}  // namespace zorva::d3d9
