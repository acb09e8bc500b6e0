// How `mexrun` turns its command-line arguments into host arrays and prints
// the arrays a module gives back.
//
// An input argument is, in this order of precedence:
//   1. the name of a file (any file that exists: one that cannot be read, or
//      a directory, is refused with the reason): its whitespace-separated
//      numbers form a 1xN double row (an empty file gives 1x0);
//   2. CLASS:REST, where CLASS is one of the numeric classes or logical: REST
//      (a file or a literal) read as below, stored in that class;
//   3. a matrix literal: optional [ ], rows separated by ';', values in a row
//      by ',' or blanks. "1 2 3" is 1x3, "1;2;3" is 3x1, "[]" and "" are 0x0.
//      A literal of one word that is not a number is taken for the name of a
//      missing file, and refused as such.
// A file is read in one pass, a block at a time, straight into the elements
// of the array, whose room doubles when it is full: what the file costs is
// its array (and, while it is read, at most as much again of address space,
// untouched) and one block; a file may be a pipe.
//
// Double and single values are what strtod and strtof read in the C locale,
// correctly rounded: "nan", "inf", "-0" and hexadecimal floats ("0x1.8p+0")
// give exact values, and a value too small for the class rounds to 0 or a
// subnormal. A finite number too large for the class (1e999 for double, 1e39
// for single) is refused; 'inf' is not. The integer classes take numbers in
// decimal notation whose value is an integer in the class's range ('255',
// '-1e3', '2.50e1'), read exactly, without a detour through double: all of
// int64 and uint64 is reachable. Logical takes 0 and 1. Nothing is rounded or
// saturated on the way in. A number longer than kMaxNumberLength characters
// and a NUL byte in a file are refused.
//
// Refusals come back through the result; memory running out is thrown as
// std::bad_alloc. Nothing here prints.
#ifndef MODESPLIT_MEXHOST_MEXRUN_IO_H
#define MODESPLIT_MEXHOST_MEXRUN_IO_H

#include <cstddef>
#include <string>

#include "mexhost/host.h"

namespace modesplit {
namespace mexhost {

// Longer than the exact decimal form of any double (the longest, that of the
// smallest subnormal, has 1076 characters), so that no number is refused for
// its length; it bounds the memory that one token of a file can take.
constexpr size_t kMaxNumberLength = 4096;

// Why an argument gave no array. `names_file`: the message is about a file
// and names it ("cannot open 'x.txt': ...", "x.txt:3: ..."); otherwise it is
// about the argument, which it does not repeat.
struct InputError {
  std::string message;
  bool names_file = false;
};

// One command-line argument, as described above; null when it is refused.
ArrayPtr input_from_argument(const std::string& argument, InputError* error);

// `text` as a message shows it: bytes outside printable ASCII as \xNN, and at
// most `limit` bytes of it, then "...".
std::string escaped(const std::string& text, size_t limit);

// An array as mexrun prints it: a 1x1 array as its value alone; a char row
// as its text between single quotes; a struct as a line "struct RxC" and
// then a line "FIELD: VALUE" per field of each element (a value of several
// lines indented under its first; "(K) " before the field's name when there
// are several elements); otherwise a first line "CLASS RxC[x...]" and then
// one line per row of each page, the values separated by a space. Doubles are printed with 17
// significant digits (which read back to the same bits) or, with `hex`, as the 16 hexadecimal
// digits of their bits; singles with 9 (which read back to the same single);
// integers exactly; complex values as "re+imi".
std::string format_array(const mxArray* array, bool hex);

}  // namespace mexhost
}  // namespace modesplit

#endif  // MODESPLIT_MEXHOST_MEXRUN_IO_H
