function varargout = modesplit_test(varargin)
%MODESPLIT_TEST  stub
error("modesplit_test:notCompiled", "x");
