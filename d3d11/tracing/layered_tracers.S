# The tracers of the layered-device entries on 32-bit Windows (tracers.cpp
# says why they are not C++ there). Each calls Trevan11TraceLayered (cdecl:
# it removes nothing from the stack and clobbers only eax, ecx and edx, which
# carry no arguments in __stdcall) to write its line and fetch the
# platform's entry, then jumps to that entry with the host's stack exactly
# as the host built it, so the platform's own clean-up applies whatever its
# argument count. An empty slot answers as the export does. Generated for the
# entries without a cloud name: the layered ones.
#include "d3d11/entries.h"

#ifdef __i386__
.macro LAYERED_TRACER name, slot, cloud, answer, argbytes
.ifc \cloud,nullptr
  .globl _Traced\name
  .def _Traced\name; .scl 2; .type 32; .endef
  .p2align 4
_Traced\name:
  pushl $\slot
  call _Trevan11TraceLayered
  addl $4, %esp
  testl %eax, %eax
  jz 1f
  jmp *%eax
1:
  movl $\answer, %eax
  ret $\argbytes
.endif
.endm

  .text
#define TREVAN11_LAYERED_TRACER(slot, name, cloud, answer, argbytes) \
  LAYERED_TRACER name, slot, cloud, answer, argbytes ;
TREVAN11_ENTRIES(TREVAN11_LAYERED_TRACER)
#endif
