// Binding to the host ABI of modesplit.mexw64, MATLAB's on 64-bit Windows:
// the same 32-bit-dimension calls as modesplit.mexa64 (mex_binding_matlab.h),
// imported from libmx.dll and libmex.dll. What differs is how the entry
// point leaves the module: a DLL exports what is marked for export, and
// mexFunction is the one thing marked.
#ifndef MODESPLIT_GATEWAY_MEX_BINDING_WINDOWS_H
#define MODESPLIT_GATEWAY_MEX_BINDING_WINDOWS_H

#include "gateway/mex_binding_matlab.h"

#define MODESPLIT_MEX_ENTRY extern "C" __declspec(dllexport)

#endif  // MODESPLIT_GATEWAY_MEX_BINDING_WINDOWS_H
