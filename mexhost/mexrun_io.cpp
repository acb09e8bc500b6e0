#include "mexhost/mexrun_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "mexhost/mx_classes.h"

namespace modesplit {
namespace mexhost {

namespace {

#if defined(_WIN32)
// The bytes as they are: no translation of line ends, no end of file at ^Z.
constexpr int kOpenFlags = O_RDONLY | O_BINARY;
#else
constexpr int kOpenFlags = O_RDONLY | O_CLOEXEC;
#endif

// Bytes of a file read at a time.
constexpr size_t kBlockBytes = size_t{64} << 10;
// Elements of the first room of a file's array; it doubles from there.
constexpr size_t kFirstRoom = 1024;
// Enough of a bad number to recognise it, short enough for one line.
constexpr size_t kShownToken = 40;
// A path as long as the system lets one be is shown whole.
constexpr size_t kShownPath = PATH_MAX;

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string quoted(const std::string& text, size_t limit) {
  return "'" + escaped(text, limit) + "'";
}

// The value of a number in decimal notation ("-12", "1.50e2", "+0.0") when it
// is an integer of at most 64 bits of magnitude, exactly: digit k of the
// digits (point left out) weighs 10^(point - 1 - k), with the point moved by
// the exponent, so the value is an integer when no nonzero digit sits at or
// after the point. False for anything else, hexadecimal and 'inf' included.
bool exact_integer(const char* s, bool* negative, uint64_t* magnitude) {
  *negative = *s == '-';
  if (*s == '-' || *s == '+') s++;
  std::string digits;
  long long point = -1;
  for (; (*s >= '0' && *s <= '9') || (*s == '.' && point < 0); s++) {
    if (*s == '.')
      point = static_cast<long long>(digits.size());
    else
      digits.push_back(*s);
  }
  if (digits.empty()) return false;
  if (point < 0) point = static_cast<long long>(digits.size());
  if (*s == 'e' || *s == 'E') {
    s++;
    const bool down = *s == '-';
    if (*s == '-' || *s == '+') s++;
    if (!(*s >= '0' && *s <= '9')) return false;
    // Saturates far beyond any token's length, so that it cannot overflow.
    long long exponent = 0;
    for (; *s >= '0' && *s <= '9'; s++)
      exponent = exponent > 1000000 ? exponent : exponent * 10 + (*s - '0');
    point += down ? -exponent : exponent;
  }
  if (*s != '\0') return false;

  const long long length = static_cast<long long>(digits.size());
  long long first = 0;  // the first nonzero digit
  while (first < length && digits[static_cast<size_t>(first)] == '0')
    first++;
  *magnitude = 0;
  if (first == length) return true;  // zero, whatever the exponent
  for (long long k = point < first ? first : point; k < length; k++)
    if (digits[static_cast<size_t>(k)] != '0') return false;  // a fraction
  if (point - first > std::numeric_limits<uint64_t>::digits10 + 1) return false;
  for (long long k = first; k < point; k++) {
    const unsigned digit =
        k < length ? static_cast<unsigned>(digits[static_cast<size_t>(k)] - '0') : 0;
    if (__builtin_mul_overflow(*magnitude, 10u, magnitude) ||
        __builtin_add_overflow(*magnitude, digit, magnitude))
      return false;
  }
  return true;
}

enum class Parsed { kOk, kNotANumber, kDoesNotFit };

// The floating classes: correctly rounded by the C library; only an overflow
// to infinity is refused (errno is ERANGE for an underflow too).
template <typename T>
Parsed parse_floating(const char* token, T (*read)(const char*, char**), T* out) {
  char* end = nullptr;
  errno = 0;
  const T v = read(token, &end);
  if (end == token || *end != '\0') return Parsed::kNotANumber;
  if (errno == ERANGE && std::isinf(v)) return Parsed::kDoesNotFit;
  *out = v;
  return Parsed::kOk;
}

// One token (NUL-terminated, at most kMaxNumberLength bytes) as an element of
// the class of `row`.
template <typename Row>
Parsed parse_element(const Row& row, const char* token, element_type<Row>* out) {
  using T = element_type<Row>;
  if constexpr (std::is_same<T, double>::value) {
    return parse_floating<double>(token, std::strtod, out);
  } else if constexpr (std::is_same<T, float>::value) {
    return parse_floating<float>(token, std::strtof, out);
  } else {
    // Any number strtod reads is a number; one that is not an integer of
    // the class does not fit it.
    double ignored;
    if (parse_floating<double>(token, std::strtod, &ignored) == Parsed::kNotANumber)
      return Parsed::kNotANumber;
    bool negative;
    uint64_t magnitude;
    if (!exact_integer(token, &negative, &magnitude)) return Parsed::kDoesNotFit;
    const uint64_t high =
        row.kind == ClassKind::kLogical ? 1 : static_cast<uint64_t>(std::numeric_limits<T>::max());
    if (!negative || magnitude == 0) {
      if (magnitude > high) return Parsed::kDoesNotFit;
      *out = static_cast<T>(magnitude);
    } else {
      if (!std::is_signed<T>::value || magnitude - 1 > high) return Parsed::kDoesNotFit;
      // -(magnitude - 1) - 1: no intermediate leaves T's range.
      *out = static_cast<T>(-static_cast<int64_t>(magnitude - 1) - 1);
    }
    return Parsed::kOk;
  }
}

// What a class takes, for the message that refuses a value.
template <typename Row>
std::string class_range(const Row& row) {
  using T = element_type<Row>;
  if (row.kind == ClassKind::kLogical) return "0 or 1";
  if (std::is_floating_point<T>::value) {
    char text[80];
    std::snprintf(text, sizeof text, "finite values up to %.*g in magnitude, or inf",
                  std::numeric_limits<T>::max_digits10,
                  static_cast<double>(std::numeric_limits<T>::max()));
    return text;
  }
  return "integers from " + std::to_string(+std::numeric_limits<T>::min()) + " to " +
         std::to_string(+std::numeric_limits<T>::max());
}

// Parses `token` into *out; false with the reason in *message otherwise.
template <typename Row>
bool read_element(const Row& row, const char* token, element_type<Row>* out, std::string* message) {
  switch (parse_element(row, token, out)) {
    case Parsed::kOk:
      return true;
    case Parsed::kNotANumber:
      *message = "not a number: " + quoted(token, kShownToken);
      return false;
    case Parsed::kDoesNotFit:
      *message = quoted(token, kShownToken) + " does not fit class " + row.name + " (" +
                 class_range(row) + ")";
      return false;
  }
  return false;
}

// The elements of a file as they are read, in room that doubles when full.
// Beyond the C library's mapping threshold, realloc moves a block by
// remapping its pages rather than copying them, and pages of the room not
// yet written cost no memory.
template <typename T>
class GrowingRow {
 public:
  GrowingRow() = default;
  GrowingRow(const GrowingRow&) = delete;
  GrowingRow& operator=(const GrowingRow&) = delete;
  ~GrowingRow() { std::free(data_); }

  size_t size() const { return size_; }
  T* next() {
    if (size_ == room_) grow();
    return data_ + size_;
  }
  void commit() { size_++; }

  // The elements in a block of exactly size() of them (null when there are
  // none), handed to the caller.
  void* release() {
    if (size_ == 0) return nullptr;
    // Giving back the unused room cannot fail in practice; if it does, the
    // larger block serves as well.
    if (void* exact = std::realloc(data_, size_ * sizeof(T))) data_ = static_cast<T*>(exact);
    T* out = data_;
    data_ = nullptr;
    size_ = room_ = 0;
    return out;
  }

 private:
  void grow() {
    const size_t room = room_ == 0 ? kFirstRoom : 2 * room_;
    if (room > std::numeric_limits<size_t>::max() / sizeof(T)) throw std::bad_alloc();
    void* grown = std::realloc(data_, room * sizeof(T));
    if (grown == nullptr) throw std::bad_alloc();
    data_ = static_cast<T*>(grown);
    room_ = room;
  }

  T* data_ = nullptr;
  size_t size_ = 0;
  size_t room_ = 0;
};

// A file descriptor, closed when this goes.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

std::string cannot_open(const std::string& path, int error_number) {
  return "cannot open " + quoted(path, kShownPath) + ": " + std::strerror(error_number);
}

// Errors of open() that say only that no file has this name, so that the
// argument may be a literal (a long one is too long for a name, and "1/2"
// names no directory).
bool names_no_file(int error_number) {
  return error_number == ENOENT || error_number == ENAMETOOLONG || error_number == ENOTDIR;
}

// Opens `path` as an input file: the descriptor, or -1 with errno set. A
// directory is refused as EISDIR here rather than at its first read.
int open_input(const std::string& path) {
  const int fd = open(path.c_str(), kOpenFlags);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    const int error_number = S_ISDIR(st.st_mode) ? EISDIR : errno;
    close(fd);
    errno = error_number;
    return -1;
  }
  return fd;
}

// Reads the open file `fd` (named `path`) into a 1xN array of the class of
// `row`, token by token, without holding more of its text than one block and
// one token.
template <typename Row>
ArrayPtr read_file(const Row& row, int fd, const std::string& path, InputError* error) {
  using T = element_type<Row>;
  error->names_file = true;
  GrowingRow<T> elements;
  std::vector<char> block(kBlockBytes);
  char token[kMaxNumberLength + 1];
  size_t length = 0;
  long long line = 1;
  long long token_line = 1;
  auto fail = [&](long long at, const std::string& reason) {
    error->message = escaped(path, kShownPath) + ":" + std::to_string(at) + ": " + reason;
    return nullptr;
  };
  auto take_token = [&]() {
    token[length] = '\0';
    length = 0;
    if (elements.size() == static_cast<size_t>(INT_MAX)) {
      error->message = "more than " + std::to_string(INT_MAX) + " numbers";
      return false;
    }
    if (!read_element(row, token, elements.next(), &error->message)) return false;
    elements.commit();
    return true;
  };

  for (;;) {
    const ssize_t got = read(fd, block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error->message = "cannot read " + quoted(path, kShownPath) + ": " + std::strerror(errno);
      return nullptr;
    }
    if (got == 0) break;
    for (ssize_t i = 0; i < got; i++) {
      const char c = block[static_cast<size_t>(i)];
      if (c == '\0') return fail(line, "a NUL byte: not a text of numbers");
      if (is_blank(c)) {
        if (length > 0 && !take_token()) return fail(token_line, error->message);
        if (c == '\n') line++;
        continue;
      }
      if (length == 0) token_line = line;
      if (length == kMaxNumberLength) {
        return fail(line, "a number longer than " + std::to_string(kMaxNumberLength) +
                              " characters: " + quoted(std::string(token, length), kShownToken));
      }
      token[length++] = c;
    }
  }
  if (length > 0 && !take_token()) return fail(token_line, error->message);
  const int count = static_cast<int>(elements.size());
  return adopt_array(row.id, 1, count, elements.release());
}

// Calls f(token, row, column) for each value of the literal `body` (brackets
// taken off), and gives the number of rows and of columns; false with the
// reason when its rows differ in length. Rows without values ("1 2;", "[;]")
// count for nothing.
template <typename F>
bool for_each_literal_value(const std::string& body, F&& f, int* rows, int* cols,
                            std::string* message) {
  int row = 0;
  int col = 0;
  *cols = 0;
  size_t k = 0;
  for (;;) {
    while (k < body.size() && (is_blank(body[k]) || body[k] == ','))
      k++;
    if (k == body.size() || body[k] == ';') {
      if (col > 0) {
        if (row > 0 && col != *cols) {
          *message = "rows of different lengths";
          return false;
        }
        *cols = col;
        row++;
      }
      col = 0;
      if (k == body.size()) break;
      k++;
      continue;
    }
    const size_t start = k;
    while (k < body.size() && !is_blank(body[k]) && body[k] != ',' && body[k] != ';')
      k++;
    if (!f(body.substr(start, k - start), row, col)) return false;
    if (col == INT_MAX) {
      *message = "too many numbers";
      return false;
    }
    col++;
  }
  *rows = row;
  return true;
}

// A matrix literal in the class of `row`. One pass finds its shape and a
// second fills the array, so that the values land in column-major order.
template <typename Row>
ArrayPtr read_literal(const Row& row, const std::string& text, int open_error, InputError* error) {
  using T = element_type<Row>;
  std::string body = text;
  const size_t first = body.find_first_not_of(" \t\n\r\v\f");
  const size_t last = body.find_last_not_of(" \t\n\r\v\f");
  body = first == std::string::npos ? std::string() : body.substr(first, last - first + 1);
  const bool one_word = !body.empty() && body.find_first_of(" \t\n\r\v\f,;[]") == std::string::npos;
  if (!body.empty() && body.front() == '[') {
    if (body.back() != ']') {
      error->message = "unbalanced '['";
      return nullptr;
    }
    body = body.substr(1, body.size() - 2);
  }

  int rows = 0;
  int cols = 0;
  auto too_long = [&](const std::string& token) {
    if (token.size() <= kMaxNumberLength) return false;
    error->message = "a number longer than " + std::to_string(kMaxNumberLength) +
                     " characters: " + quoted(token, kShownToken);
    return true;
  };
  if (!for_each_literal_value(
          body, [&](const std::string& token, int, int) { return !too_long(token); }, &rows, &cols,
          &error->message))
    return nullptr;
  if (static_cast<long long>(rows) * cols > INT_MAX) {
    error->message = "too many numbers";
    return nullptr;
  }

  const size_t count = static_cast<size_t>(rows) * static_cast<size_t>(cols);
  T* data = count == 0 ? nullptr : static_cast<T*>(std::malloc(count * sizeof(T)));
  if (count > 0 && data == nullptr) throw std::bad_alloc();
  std::unique_ptr<T, FreeDeleter> owned(data);
  const bool filled = for_each_literal_value(
      body,
      [&](const std::string& token, int r, int c) {
        T* out = &data[static_cast<size_t>(c) * static_cast<size_t>(rows) + static_cast<size_t>(r)];
        if (read_element(row, token.c_str(), out, &error->message)) return true;
        // One word that is no number at all names a file more likely than it
        // means a value.
        if (one_word && open_error != 0 && error->message.rfind("not a number", 0) == 0) {
          error->message = cannot_open(text, open_error);
          error->names_file = true;
        }
        return false;
      },
      &rows, &cols, &error->message);
  if (!filled) return nullptr;
  return adopt_array(row.id, rows, cols, owned.release());
}

// Reads `source` into an array of `class_id`: the file open as `fd`, or, when
// open_input() found no file of that name (open_error), the literal.
ArrayPtr read_source(mxClassID class_id, const std::string& source, int fd, int open_error,
                     InputError* error) {
  const Descriptor file(fd);
  if (fd < 0 && !names_no_file(open_error)) {
    error->message = cannot_open(source, open_error);
    error->names_file = true;
    return nullptr;
  }
  ArrayPtr array;
  visit_class(class_id, [&](const auto& row) {
    array =
        fd >= 0 ? read_file(row, fd, source, error) : read_literal(row, source, open_error, error);
  });
  return array;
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
  std::string text = "?";
  visit_class(id, [&](const auto& row) {
    using T = element_type<decltype(row)>;
    const T v = static_cast<const T*>(data)[i];
    if constexpr (std::is_same<T, double>::value) {
      text = format_double(v, hex);
    } else if constexpr (std::is_floating_point<T>::value) {
      char digits[40];
      std::snprintf(digits, sizeof digits, "%.9g", static_cast<double>(v));
      text = digits;
    } else {
      text = std::to_string(+v);
    }
  });
  return text;
}

}  // namespace

std::string escaped(const std::string& text, size_t limit) {
  std::string out;
  for (size_t i = 0; i < text.size() && i < limit; i++) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F) {
      out.push_back(static_cast<char>(c));
    } else {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02x", c);
      out += code;
    }
  }
  if (text.size() > limit) out += "...";
  return out;
}

ArrayPtr input_from_argument(const std::string& argument, InputError* error) {
  *error = InputError();
  const int fd = open_input(argument);
  const int open_error = fd < 0 ? errno : 0;
  const size_t colon = argument.find(':');
  if (fd >= 0 || !names_no_file(open_error) || colon == std::string::npos)
    return read_source(mxDOUBLE_CLASS, argument, fd, open_error, error);

  const std::string prefix = argument.substr(0, colon);
  mxClassID class_id = mxUNKNOWN_CLASS;
  for_each_class([&](const auto& row) {
    if (prefix == row.name && row.kind != ClassKind::kChar) class_id = row.id;
  });
  if (class_id == mxUNKNOWN_CLASS) {
    error->message = quoted(prefix, kShownToken) +
                     " is not a class an input can have (numeric classes and logical)";
    return nullptr;
  }
  const std::string rest = argument.substr(colon + 1);
  const int rest_fd = open_input(rest);
  return read_source(class_id, rest, rest_fd, rest_fd < 0 ? errno : 0, error);
}

namespace {

std::string dims_text(const mxArray* array) {
  const int ndim = mxGetNumberOfDimensions_700(array);
  const int* dims = mxGetDimensions_700(array);
  std::string text;
  for (int d = 0; d < ndim; d++)
    text += (d == 0 ? "" : "x") + std::to_string(dims[d]);
  return text;
}

// "struct RxC", then each element's fields, one "name: value" a line (a value
// of several lines indented under its first), "(k) " before each name when
// there are several elements.
std::string format_struct(const mxArray* array, bool hex) {
  std::string out = "struct " + dims_text(array) + "\n";
  const size_t count = mxGetNumberOfElements(array);
  const int fields = mxGetNumberOfFields(array);
  for (size_t k = 0; k < count; k++) {
    for (int f = 0; f < fields; f++) {
      if (count > 1) out += "(" + std::to_string(k + 1) + ") ";
      out += std::string(mxGetFieldNameByNumber(array, f)) + ": ";
      const mxArray* value = mxGetFieldByNumber_700(array, static_cast<int>(k), f);
      if (value == nullptr) {
        out += "[]\n";
        continue;
      }
      const std::string text = format_array(value, hex);
      for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start) + 1;
        out += (start == 0 ? "" : "  ") + text.substr(start, end - start);
        start = end;
      }
    }
  }
  return out;
}

}  // namespace

std::string format_array(const mxArray* array, bool hex) {
  const int ndim = mxGetNumberOfDimensions_700(array);
  const int* dims = mxGetDimensions_700(array);
  const mxClassID id = mxGetClassID(array);
  const size_t count = mxGetNumberOfElements(array);
  if (id == mxSTRUCT_CLASS) return format_struct(array, hex);
  if (id == mxCHAR_CLASS && ndim == 2 && dims[0] == 1) {
    char* text = mxArrayToString(array);
    const std::string out = "'" + std::string(text) + "'\n";
    mxFree(text);
    return out;
  }
  const bool complex = mxIsComplex(array);
  const char* name = class_name(id);
  const bool full_data = !mxIsSparse(array) && name != nullptr;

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
  out += name != nullptr ? name : "unknown";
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
