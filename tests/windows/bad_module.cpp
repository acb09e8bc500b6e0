// A module that breaks each rule of the audit of the Windows modules once, so
// that the audit shows it catches every one: it exports a second function,
// calls an mx function that the gateways never use, needs the MinGW C++
// runtime and libgcc as DLLs (it is linked without -static) and a system DLL
// other than the kernel and the C runtime, and imports nothing of libmex.dll.
#include <windows.h>

#include <stdexcept>
#include <string>

#include "mexhost/mex_abi.h"

extern "C" __declspec(dllexport) void mexFunction(int nlhs, mxArray* plhs[], int nrhs,
                                                  const mxArray* prhs[]) {
  if (nlhs < 0 && nrhs < 0) {
    MessageBeep(MB_OK);
    plhs[0] = nullptr;
    throw std::runtime_error(std::to_string(mxGetNumberOfElements(prhs[0])));
  }
}

extern "C" __declspec(dllexport) int bad_module_extra() {
  return 1;
}
