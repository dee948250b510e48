// Text input of the file imports: reading a file whole, decoding its bytes (UTF-8, UTF-16, the
// Windows-1252 fallback) and the few text helpers the decoders' callers need beyond import_text.h.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace trevanto::import::text {

// The whole file, or nullopt with the system's error text in `error`; only regular files of at most 256 MiB
// are read.
std::optional<std::string> read_file_bytes(const std::string& path, std::string& error);

// UTF-8 with every invalid sequence replaced by U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);

// Pairs of bytes as UTF-16 units (a last odd byte is dropped); unpaired surrogates give U+FFFD.
std::string decode_utf16_lossy(std::string_view bytes, bool little_endian);

// One character per byte, Windows-1252; the five bytes it leaves undefined keep their own code point.
std::string decode_windows_1252(std::string_view bytes);

// Valid UTF-8 as it is, anything else as Windows-1252.
std::string decode_utf8_or_single_byte(std::string_view bytes);

// Empty or only Unicode White_Space characters.
bool is_blank(std::string_view text);
// Every Unicode White_Space character removed.
std::string remove_white(std::string_view text);

// One step inside a quoted CSV field: appends the character at `i` (a doubled quote as one quote,
// moving `i` onto the second) and answers false at the closing quote, which it does not append.
bool read_quoted_char(std::string_view text, std::size_t& i, std::string& field);

// The first `count` characters (code points) of UTF-8 text, or the whole text when it is shorter.
std::string_view first_chars(std::string_view text, std::size_t count);

// The last component of a path when it is valid UTF-8, else `fallback`.
std::string file_label(const std::string& path, std::string_view fallback);

}  // namespace trevanto::import::text
