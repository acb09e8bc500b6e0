// How `mexrun` turns its command-line arguments into host arrays and prints
// the arrays a module gives back.
//
// An input argument is, in this order of precedence:
//   1. the name of a readable file: its whitespace-separated numbers form a
//      1xN double row (an empty file gives 1x0);
//   2. CLASS:REST, where CLASS is double, single, int8, uint8, int16, uint16,
//      int32, uint32, int64, uint64 or logical: REST (a file or a literal)
//      read as below, then stored in that class;
//   3. a matrix literal: optional [ ], rows separated by ';', values in a row
//      by ',' or blanks. "1 2 3" is 1x3, "1;2;3" is 3x1, "[]" and "" are 0x0.
// Numbers are what strtod reads in the C locale, so "nan", "inf", "-0" and
// hexadecimal floats ("0x1.8p+0") give exact values. An integer class takes
// only integral values in its range, and logical only 0 and 1: nothing is
// rounded or saturated on the way in.
//
// All functions report failures through their result and *error; none of
// them prints.
#ifndef MODESPLIT_MEXHOST_MEXRUN_IO_H
#define MODESPLIT_MEXHOST_MEXRUN_IO_H

#include <string>
#include <vector>

#include "mexhost/host.h"

namespace modesplit {
namespace mexhost {

// Numbers read from text, with their shape; values in column-major order.
struct NumericText {
  int rows = 0;
  int cols = 0;
  std::vector<double> values;
};

// Whitespace-separated numbers as a 1xN row.
bool parse_number_list(const std::string& text, NumericText* out, std::string* error);

// A matrix literal as described above.
bool parse_matrix_literal(const std::string& text, NumericText* out, std::string* error);

// A real, full array of `class_id` (a numeric class or mxLOGICAL_CLASS) that
// holds `numbers`. Null, with the reason, when a value does not fit the class.
ArrayPtr make_array(const NumericText& numbers, mxClassID class_id, std::string* error);

// One command-line argument, as described above.
ArrayPtr input_from_argument(const std::string& argument, std::string* error);

// An array as mexrun prints it: a 1x1 array as its value alone; otherwise a
// first line "CLASS RxC[x...]" and then one line per row of each page, the
// values separated by a space. Doubles are printed with 17 significant digits
// (which read back to the same bits) or, with `hex`, as the 16 hexadecimal
// digits of their bits; complex values as "re+imi".
std::string format_array(const mxArray* array, bool hex);

}  // namespace mexhost
}  // namespace modesplit

#endif  // MODESPLIT_MEXHOST_MEXRUN_IO_H
