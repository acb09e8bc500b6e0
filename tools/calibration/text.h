// modesplit_calibrate: how numbers are written in the names of the
// distributions and in the tables.
#ifndef MODESPLIT_TOOLS_CALIBRATION_TEXT_H
#define MODESPLIT_TOOLS_CALIBRATION_TEXT_H

#include <string>

namespace calibration {

// v with `decimals` digits after the point, as printf's %.*f writes it.
std::string fixed(double v, int decimals);

// A sample size: 10^e for the powers of ten from 10^4 on, else its digits.
std::string n_text(int n);

}  // namespace calibration

#endif  // MODESPLIT_TOOLS_CALIBRATION_TEXT_H
