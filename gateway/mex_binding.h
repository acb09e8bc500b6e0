// The host binding of the gateway: the few names and size types in which the
// hosts differ. The gateway logic itself (modesplit_gateway.cpp) is the same
// source for all of them.
//
// Each binding provides, in namespace modesplit::detail:
//   HostSize                     the type of one dimension size;
//   host_dim_count(array)        the number of dimensions, as an int;
//   host_dims(array)             the sizes, first dimension first;
//   host_create_numeric_array(ndim, dims, class, complexity)
//   host_create_double_array_to_fill(ndim, dims)
//                                a real double array whose elements the
//                                caller then writes, every one of them;
//   host_create_struct(m, n, nfields, names)
//                                an m-by-n struct array of these fields;
//   host_set_field(array, index, field, value)
//                                hands `value` to field number `field` of
//                                element `index` of a struct;
//   host_interrupt_pending()     whether the user has interrupted the call
//                                (Ctrl-C), asked on the host's own thread;
//                                false where the host offers no way to see it;
// and makes these host calls visible under their own names: mxGetClassID,
// mxIsComplex, mxIsSparse, mxGetPr, mxGetData, mxDestroyArray,
// mxCreateString, mxCreateDoubleScalar, mxCreateLogicalScalar,
// mxArrayToString, mxFree, mexErrMsgTxt and mexErrMsgIdAndTxt, with the
// class codes mxLOGICAL_CLASS, mxCHAR_CLASS and mxDOUBLE_CLASS ...
// mxUINT64_CLASS and the element type mxLogical. A binding
// whose entry point leaves the module in another way than below defines
// MODESPLIT_MEX_ENTRY, the linkage of mexFunction, itself.
#ifndef MODESPLIT_GATEWAY_MEX_BINDING_H
#define MODESPLIT_GATEWAY_MEX_BINDING_H

#if defined(MODESPLIT_MEX_HOST_OCTAVE)
#include "gateway/mex_binding_octave.h"
#elif defined(_WIN32)
#include "gateway/mex_binding_windows.h"
#else
#include "gateway/mex_binding_matlab.h"
#endif

// The entry point, the one symbol a module exports. A shared object shows
// what has default visibility (of which the version script keeps mexFunction
// alone); the Windows binding gives the DLL's form.
#ifndef MODESPLIT_MEX_ENTRY
#define MODESPLIT_MEX_ENTRY extern "C" __attribute__((visibility("default")))
#endif

#endif  // MODESPLIT_GATEWAY_MEX_BINDING_H
