#include "mexhost/mexrun_io.h"

#include <sys/stat.h>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace modesplit {
namespace mexhost {

namespace {

struct ClassName {
  const char* name;
  mxClassID id;
};

constexpr ClassName kClassNames[] = {
    {"double", mxDOUBLE_CLASS}, {"single", mxSINGLE_CLASS},   {"int8", mxINT8_CLASS},
    {"uint8", mxUINT8_CLASS},   {"int16", mxINT16_CLASS},     {"uint16", mxUINT16_CLASS},
    {"int32", mxINT32_CLASS},   {"uint32", mxUINT32_CLASS},   {"int64", mxINT64_CLASS},
    {"uint64", mxUINT64_CLASS}, {"logical", mxLOGICAL_CLASS}, {"char", mxCHAR_CLASS},
    {"cell", mxCELL_CLASS},     {"struct", mxSTRUCT_CLASS},
};

const char* class_name(mxClassID id) {
  for (const ClassName& c : kClassNames)
    if (c.id == id) return c.name;
  return "unknown";
}

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// One number that must span the whole token.
bool parse_number(const std::string& token, double* value, std::string* error) {
  char* end = nullptr;
  *value = std::strtod(token.c_str(), &end);
  if (token.empty() || end != token.c_str() + token.size()) {
    *error = "not a number: '" + token + "'";
    return false;
  }
  return true;
}

// Splits on `separators` (blanks always separate), dropping empty tokens.
std::vector<std::string> tokens(const std::string& text, const char* separators) {
  std::vector<std::string> out;
  std::string current;
  for (const char c : text) {
    if (is_blank(c) || std::strchr(separators, c) != nullptr) {
      if (!current.empty()) out.push_back(current);
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) out.push_back(current);
  return out;
}

bool readable_file(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  std::ifstream in(path);
  return static_cast<bool>(in);
}

// Integral values in [low, high_exclusive) only: nothing is rounded or
// saturated on the way in.
template <typename T>
bool fill_integers(const NumericText& numbers, double low, double high_exclusive, void* data,
                   mxClassID id, std::string* error) {
  T* out = static_cast<T*>(data);
  for (size_t i = 0; i < numbers.values.size(); i++) {
    const double v = numbers.values[i];
    if (!(v >= low && v < high_exclusive) || v != std::floor(v)) {
      std::ostringstream msg;
      msg.precision(17);
      msg << "value " << v << " does not fit class " << class_name(id);
      *error = msg.str();
      return false;
    }
    out[i] = static_cast<T>(v);
  }
  return true;
}

std::string format_double(double v, bool hex) {
  char text[40];
  if (hex) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    std::snprintf(text, sizeof text, "%016" PRIx64, b);
  } else {
    std::snprintf(text, sizeof text, "%.17g", v);
  }
  return text;
}

// Element `i` of `data` (class `id`) as text.
std::string format_element(mxClassID id, const void* data, size_t i, bool hex) {
  char text[40];
  switch (id) {
    case mxDOUBLE_CLASS:
      return format_double(static_cast<const double*>(data)[i], hex);
    case mxSINGLE_CLASS:
      std::snprintf(text, sizeof text, "%.9g",
                    static_cast<double>(static_cast<const float*>(data)[i]));
      return text;
    case mxINT8_CLASS:
      return std::to_string(static_cast<const int8_t*>(data)[i]);
    case mxUINT8_CLASS:
      return std::to_string(static_cast<const uint8_t*>(data)[i]);
    case mxINT16_CLASS:
      return std::to_string(static_cast<const int16_t*>(data)[i]);
    case mxUINT16_CLASS:
      return std::to_string(static_cast<const uint16_t*>(data)[i]);
    case mxINT32_CLASS:
      return std::to_string(static_cast<const int32_t*>(data)[i]);
    case mxUINT32_CLASS:
      return std::to_string(static_cast<const uint32_t*>(data)[i]);
    case mxINT64_CLASS:
      return std::to_string(static_cast<const int64_t*>(data)[i]);
    case mxUINT64_CLASS:
      return std::to_string(static_cast<const uint64_t*>(data)[i]);
    case mxLOGICAL_CLASS:
      return std::to_string(static_cast<const mxLogical*>(data)[i]);
    case mxCHAR_CLASS:
      return std::to_string(static_cast<const mxChar*>(data)[i]);
    default:
      return "?";
  }
}

}  // namespace

bool parse_number_list(const std::string& text, NumericText* out, std::string* error) {
  NumericText result;
  for (const std::string& token : tokens(text, "")) {
    double v;
    if (!parse_number(token, &v, error)) return false;
    result.values.push_back(v);
  }
  if (result.values.size() > static_cast<size_t>(INT_MAX)) {
    *error = "too many numbers";
    return false;
  }
  result.rows = 1;
  result.cols = static_cast<int>(result.values.size());
  *out = std::move(result);
  return true;
}

bool parse_matrix_literal(const std::string& text, NumericText* out, std::string* error) {
  std::string body = text;
  const size_t first = body.find_first_not_of(" \t\n\r\v\f");
  const size_t last = body.find_last_not_of(" \t\n\r\v\f");
  body = first == std::string::npos ? std::string() : body.substr(first, last - first + 1);
  if (!body.empty() && body.front() == '[') {
    if (body.back() != ']') {
      *error = "unbalanced '[' in '" + text + "'";
      return false;
    }
    body = body.substr(1, body.size() - 2);
  }

  std::vector<std::vector<double>> rows;
  std::string::size_type start = 0;
  while (start <= body.size()) {
    std::string::size_type end = body.find(';', start);
    if (end == std::string::npos) end = body.size();
    std::vector<double> row;
    for (const std::string& token : tokens(body.substr(start, end - start), ",")) {
      double v;
      if (!parse_number(token, &v, error)) return false;
      row.push_back(v);
    }
    if (!row.empty()) {  // "1 2;" and "[;]" are allowed: empty rows count for nothing
      if (!rows.empty() && row.size() != rows.front().size()) {
        *error = "rows of different lengths in '" + text + "'";
        return false;
      }
      rows.push_back(std::move(row));
    }
    start = end + 1;
  }

  NumericText result;
  if (!rows.empty()) {
    if (rows.size() * rows.front().size() > static_cast<size_t>(INT_MAX)) {
      *error = "too many numbers";
      return false;
    }
    result.rows = static_cast<int>(rows.size());
    result.cols = static_cast<int>(rows.front().size());
    result.values.resize(rows.size() * rows.front().size());
    for (size_t r = 0; r < rows.size(); r++)
      for (size_t c = 0; c < rows[r].size(); c++)
        result.values[c * rows.size() + r] = rows[r][c];
  }
  *out = std::move(result);
  return true;
}

ArrayPtr make_array(const NumericText& numbers, mxClassID class_id, std::string* error) {
  const int dims[2] = {numbers.rows, numbers.cols};
  ArrayPtr array(class_id == mxLOGICAL_CLASS ? mxCreateLogicalArray_700(2, dims)
                                             : mxCreateNumericArray_700(2, dims, class_id, mxREAL));
  if (array == nullptr) {
    *error = std::string("cannot make an array of class ") + class_name(class_id);
    return nullptr;
  }
  void* data = mxGetData(array.get());
  const size_t n = numbers.values.size();
  bool ok = true;
  switch (class_id) {
    case mxDOUBLE_CLASS:
      if (n > 0) std::memcpy(data, numbers.values.data(), n * sizeof(double));
      break;
    case mxSINGLE_CLASS:
      for (size_t i = 0; i < n; i++)
        static_cast<float*>(data)[i] = static_cast<float>(numbers.values[i]);
      break;
    case mxINT8_CLASS:
      ok = fill_integers<int8_t>(numbers, -128.0, 128.0, data, class_id, error);
      break;
    case mxUINT8_CLASS:
      ok = fill_integers<uint8_t>(numbers, 0.0, 256.0, data, class_id, error);
      break;
    case mxINT16_CLASS:
      ok = fill_integers<int16_t>(numbers, -32768.0, 32768.0, data, class_id, error);
      break;
    case mxUINT16_CLASS:
      ok = fill_integers<uint16_t>(numbers, 0.0, 65536.0, data, class_id, error);
      break;
    case mxINT32_CLASS:
      ok = fill_integers<int32_t>(numbers, -2147483648.0, 2147483648.0, data, class_id, error);
      break;
    case mxUINT32_CLASS:
      ok = fill_integers<uint32_t>(numbers, 0.0, 4294967296.0, data, class_id, error);
      break;
    case mxINT64_CLASS:
      ok = fill_integers<int64_t>(numbers, -9223372036854775808.0, 9223372036854775808.0, data,
                                  class_id, error);
      break;
    case mxUINT64_CLASS:
      ok = fill_integers<uint64_t>(numbers, 0.0, 18446744073709551616.0, data, class_id, error);
      break;
    case mxLOGICAL_CLASS:
      ok = fill_integers<mxLogical>(numbers, 0.0, 2.0, data, class_id, error);
      break;
    default:
      *error = std::string("cannot make an array of class ") + class_name(class_id);
      ok = false;
  }
  return ok ? std::move(array) : nullptr;
}

ArrayPtr input_from_argument(const std::string& argument, std::string* error) {
  std::string rest = argument;
  mxClassID class_id = mxDOUBLE_CLASS;
  if (!readable_file(argument)) {
    const size_t colon = argument.find(':');
    if (colon != std::string::npos) {
      const std::string prefix = argument.substr(0, colon);
      bool known = false;
      for (const ClassName& c : kClassNames) {
        const bool allowed =
            c.id == mxLOGICAL_CLASS || (c.id >= mxDOUBLE_CLASS && c.id <= mxUINT64_CLASS);
        if (prefix == c.name && allowed) {
          class_id = c.id;
          known = true;
        }
      }
      if (!known) {
        *error = "'" + prefix + "' in '" + argument +
                 "' is not a class an input can have (numeric classes and logical)";
        return nullptr;
      }
      rest = argument.substr(colon + 1);
    }
  }

  NumericText numbers;
  if (readable_file(rest)) {
    std::ifstream in(rest);
    std::ostringstream text;
    text << in.rdbuf();
    if (!parse_number_list(text.str(), &numbers, error)) {
      *error = rest + ": " + *error;
      return nullptr;
    }
  } else if (!parse_matrix_literal(rest, &numbers, error)) {
    return nullptr;
  }
  return make_array(numbers, class_id, error);
}

std::string format_array(const mxArray* array, bool hex) {
  const int ndim = mxGetNumberOfDimensions_700(array);
  const int* dims = mxGetDimensions_700(array);
  const mxClassID id = mxGetClassID(array);
  const size_t count = mxGetNumberOfElements(array);
  const bool complex = mxIsComplex(array);
  const bool full_data = !mxIsSparse(array) && id != mxCELL_CLASS && id != mxSTRUCT_CLASS &&
                         id != mxUNKNOWN_CLASS && id != mxFUNCTION_CLASS && id != mxVOID_CLASS;

  auto element = [&](size_t i) {
    std::string text = format_element(id, mxGetData(array), i, hex);
    if (complex) {
      std::string im = format_element(id, mxGetImagData(array), i, hex);
      text += (im[0] == '-' ? "" : "+") + im + "i";
    }
    return text;
  };

  if (count == 1 && full_data) return element(0) + "\n";

  std::string out = mxIsSparse(array) ? "sparse " : "";
  out += class_name(id);
  for (int d = 0; d < ndim; d++)
    out += (d == 0 ? " " : "x") + std::to_string(dims[d]);
  out += "\n";
  if (!full_data || count == 0) return out;
  const size_t rows = static_cast<size_t>(dims[0]);
  const size_t cols = static_cast<size_t>(dims[1]);
  for (size_t page = 0; page < count / (rows * cols); page++) {
    for (size_t r = 0; r < rows; r++) {
      for (size_t c = 0; c < cols; c++) {
        if (c > 0) out += " ";
        out += element(page * rows * cols + c * rows + r);
      }
      out += "\n";
    }
  }
  return out;
}

}  // namespace mexhost
}  // namespace modesplit
