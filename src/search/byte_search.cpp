#include "search/byte_search.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace trevanto::search {

bool contains_bytes(std::string_view haystack, std::string_view needle) {
  const std::size_t m = needle.size();
  if (m == 0) return true;
  if (haystack.size() < m) return false;
  const char* text = haystack.data();
  const std::size_t last_start = haystack.size() - m;  // the last position a match can start at
  std::size_t i = 0;
#if defined(__SSE2__)
  // Candidates are positions whose first and last bytes both match; only those are compared in full.
  const __m128i first = _mm_set1_epi8(needle.front());
  const __m128i last = _mm_set1_epi8(needle.back());
  for (; i + 16 <= last_start + 1; i += 16) {
    const __m128i block_first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    const __m128i block_last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + m - 1));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_and_si128(_mm_cmpeq_epi8(first, block_first), _mm_cmpeq_epi8(last, block_last))));
    while (mask != 0) {
      const unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
      if (m <= 2 || std::memcmp(text + i + bit + 1, needle.data() + 1, m - 2) == 0) return true;
      mask &= mask - 1;
    }
  }
#endif
  for (; i <= last_start; ++i)
    if (text[i] == needle.front() && std::memcmp(text + i, needle.data(), m) == 0) return true;
  return false;
}

}  // namespace trevanto::search
