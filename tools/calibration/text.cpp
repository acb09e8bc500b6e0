/*
 * Formats numbers for names and tables.
 */
#include "text.h"

#include <cstdio>

namespace calibration {

std::string fixed(double v, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

std::string n_text(int n) {
  if (n >= 10000 && n % 10000 == 0) {
    int e = 0;
    int v = n;
    // 100000 loses five zeros and ends at 1, giving 10^5; 20000 ends at 2 and keeps its digits.
    while (v % 10 == 0) {
      v /= 10;
      ++e;
    }
    if (v == 1) return "10^" + std::to_string(e);
  }
  return std::to_string(n);
}

}  // namespace calibration
