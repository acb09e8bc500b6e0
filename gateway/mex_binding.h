// The host binding of the gateway: the few names and size types in which the
// two hosts differ. The gateway logic itself (modesplit_gateway.cpp) is the
// same source for both.
//
// Each binding provides, in namespace modesplit::detail:
//   HostSize                     the type of one dimension size;
//   host_dim_count(array)        the number of dimensions, as an int;
//   host_dims(array)             the sizes, first dimension first;
//   host_create_numeric_array(ndim, dims, class, complexity)
//   host_create_double_array_to_fill(ndim, dims)
//                                a real double array whose elements the
//                                caller then writes, every one of them;
// and makes these host calls visible under their own names: mxGetClassID,
// mxIsComplex, mxIsSparse, mxGetPr, mxGetData, mxDestroyArray,
// mxCreateString, mxArrayToString, mxFree, mexErrMsgTxt and
// mexErrMsgIdAndTxt, with the class codes mxLOGICAL_CLASS, mxCHAR_CLASS and
// mxDOUBLE_CLASS ... mxUINT64_CLASS and the element type mxLogical.
#ifndef MODESPLIT_GATEWAY_MEX_BINDING_H
#define MODESPLIT_GATEWAY_MEX_BINDING_H

#if defined(MODESPLIT_MEX_HOST_OCTAVE)
#include "gateway/mex_binding_octave.h"
#else
#include "gateway/mex_binding_matlab.h"
#endif

#endif  // MODESPLIT_GATEWAY_MEX_BINDING_H
