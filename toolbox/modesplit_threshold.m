function varargout = modesplit_threshold(varargin)
%MODESPLIT_THRESHOLD  stub
error("modesplit_threshold:notCompiled", "x");
