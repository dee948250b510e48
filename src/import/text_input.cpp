/*
 * Reads whole files into memory and converts their bytes to UTF-8, with small helpers that walk
 * the resulting text. The UTF-8 walkers share utf8_sequence, whose answer is never 0, so each of
 * their loops moves forward even on malformed input. The decoders do not fail: what they cannot
 * read becomes U+FFFD or, in the single-byte case, some character. The functions keep no state,
 * and only read_file_bytes reports errors.
 */
#include "import/text_input.h"

#include <fcntl.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "util/input_file.h"
#include "util/utf8_text.h"

namespace trevanto::import::text {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Length of the valid UTF-8 sequence at `i`, or the length of the maximal invalid prefix as a negative
// number (at least -1).
int utf8_sequence(std::string_view s, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b = byte(i);
  if (b < 0x80) return 1;
  int need;
  // Bounds for the second byte only. They narrow for four lead bytes: E0 and F0 to refuse overlong
  // forms, ED to refuse surrogates, F4 to stay within U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    // A stray continuation byte, C0 or C1 (overlong forms only), or F5 and above.
    return -1;
  }
  for (int k = 1; k <= need; ++k) {
    // The text ends inside the sequence; the k bytes present form the invalid prefix.
    if (i + k >= s.size()) return -k;
    unsigned char c = byte(i + k);
    unsigned char min = k == 1 ? lo : 0x80, max = k == 1 ? hi : 0xBF;
    // The offending byte is not part of the prefix. E2 82 41 gives -2, so the caller replaces two
    // bytes and then reads 41 as 'A'.
    if (c < min || c > max) return -k;
  }
  return need + 1;
}

// Windows-1252 code points of the bytes 0x80 to 0x9F.
constexpr char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool is_white_at(std::string_view text, std::size_t& i) {
  UChar32 c;
  int32_t pos = static_cast<int32_t>(i);
  U8_NEXT(text.data(), pos, static_cast<int32_t>(text.size()), c);
  // `c` is negative for malformed UTF-8, which counts as not white. `i` moves only when the answer
  // is true.
  if (c < 0 || !u_isUWhiteSpace(c)) return false;
  i = static_cast<std::size_t>(pos);
  return true;
}

}  // namespace

std::optional<std::string> read_file_bytes(const std::string& path, std::string& error) {
  int fd = util::open_regular_file(path, error);
  if (fd < 0) return std::nullopt;
  std::string data;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      // A signal interrupted the read before any data came; try again.
      if (errno == EINTR) continue;
      // Taken before close, which may change errno.
      error = std::strerror(errno);
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    // Checked on the bytes actually read and before they are added, so a file that grows meanwhile
    // is stopped too.
    if (data.size() + static_cast<std::size_t>(n) > util::kMaxTextImportBytes) {
      error = "Datei ist größer als 256 MiB";
      ::close(fd);
      return std::nullopt;
    }
    data.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return data;
}

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    int n = utf8_sequence(bytes, i);
    if (n > 0) {
      out.append(bytes.substr(i, static_cast<std::size_t>(n)));
      i += static_cast<std::size_t>(n);
    } else {
      util::append_utf8(out, kReplacement);
      i += static_cast<std::size_t>(-n);
    }
  }
  return out;
}

std::string decode_utf16_lossy(std::string_view bytes, bool little_endian) {
  std::string out;
  out.reserve(bytes.size());
  // A byte-order mark is not treated specially here and comes out as U+FEFF.
  std::size_t units = bytes.size() / 2;
  auto unit = [&](std::size_t k) -> char16_t {
    auto a = static_cast<unsigned char>(bytes[2 * k]), b = static_cast<unsigned char>(bytes[2 * k + 1]);
    return little_endian ? static_cast<char16_t>(a | (b << 8)) : static_cast<char16_t>((a << 8) | b);
  };
  for (std::size_t k = 0; k < units; ++k) {
    char16_t u = unit(k);
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (k + 1 < units) {
        char16_t next = unit(k + 1);
        if (next >= 0xDC00 && next <= 0xDFFF) {
          // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step of `k` passes
          // the second half of the pair.
          util::append_utf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (next - 0xDC00));
          ++k;
          continue;
        }
      }
      // Only the high surrogate is replaced; the unit after it is read on its own in the next
      // round.
      util::append_utf8(out, kReplacement);
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      util::append_utf8(out, kReplacement);
    } else {
      util::append_utf8(out, u);
    }
  }
  return out;
}

std::string decode_windows_1252(std::string_view bytes) {
  std::string out;
  // Room for some bytes that grow to two or three in UTF-8; just an estimate, the string grows
  // when needed.
  out.reserve(bytes.size() + bytes.size() / 4);
  for (char ch : bytes) {
    auto b = static_cast<unsigned char>(ch);
    // Outside 0x80 to 0x9F the byte is its own code point: 0xE4 gives U+00E4, while 0x80 goes
    // through the table to U+20AC.
    char32_t cp = b >= 0x80 && b <= 0x9F ? kCp1252High[b - 0x80] : b;
    util::append_utf8(out, cp);
  }
  return out;
}

std::string decode_utf8_or_single_byte(std::string_view bytes) {
  // Decided for the text as a whole: one invalid byte makes everything Windows-1252, so a valid C3
  // A4 elsewhere turns into two characters.
  if (util::is_valid_utf8(bytes)) return std::string(bytes);
  return decode_windows_1252(bytes);
}

bool is_blank(std::string_view text) { return util::trim_unicode(text).empty(); }

std::string remove_white(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t start = i;
    if (is_white_at(text, i)) continue;
    // Malformed bytes are copied unchanged, so nothing but white space is lost.
    int n = utf8_sequence(text, start);
    std::size_t len = n > 0 ? static_cast<std::size_t>(n) : static_cast<std::size_t>(-n);
    out.append(text.substr(start, len));
    i = start + len;
  }
  return out;
}

bool read_quoted_char(std::string_view text, std::size_t& i, std::string& field) {
  // Works on bytes: in UTF-8 no byte of a multi-byte character equals a quote. `i` must lie within
  // the text.
  if (text[i] != '"') {
    field.push_back(text[i]);
    return true;
  }
  if (i + 1 < text.size() && text[i + 1] == '"') {
    field.push_back('"');
    ++i;
    return true;
  }
  // `i` stays on the closing quote; the caller's loop moves past it.
  return false;
}

std::string_view first_chars(std::string_view text, std::size_t count) {
  std::size_t i = 0;
  for (std::size_t k = 0; k < count && i < text.size(); ++k) {
    int n = utf8_sequence(text, i);
    // A malformed sequence counts as one character, and the cut never falls inside a valid one.
    i += static_cast<std::size_t>(n > 0 ? n : -n);
  }
  return text.substr(0, std::min(i, text.size()));
}

std::string file_label(const std::string& path, std::string_view fallback) {
  std::string name = std::filesystem::path(path).filename().string();
  // A path that ends in a slash has an empty last component and gets the fallback.
  if (name.empty() || name == "." || name == ".." || !util::is_valid_utf8(name)) return std::string(fallback);
  return name;
}

}  // namespace trevanto::import::text
