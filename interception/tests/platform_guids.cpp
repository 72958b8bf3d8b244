// Defines the interface IDs that the platform headers only declare: the
// import libraries lack those of the later Direct3D 11 and DXGI versions,
// which the tests' objects answer and their layouts ask about.
#define INITGUID
#include <d3d11_4.h>
#include <dxgi1_6.h>
