// Defines the interface IDs that the platform header only declares, which
// the interception asks objects about.
#define INITGUID
#include <d3d9.h>
