// The cache list for the page's bridge in the column form: each part holds its records' values field by
// field, written straight from the records (the field table gives every field's key, order and kind), so
// the page builds the records without parsing JSON. The page's reader (ui/src/lib/bridgeCacheList.ts)
// gives the same values and key order JSON.parse gives of the list's JSON form.
//
// Layout (native byte order: both ends run on one machine): "TRVL", a uint32 header length, the header as
// JSON text, zero bytes up to a multiple of 8, then the data area. The header:
//   {"count": COUNT, "fields": [FIELD...]}
// one FIELD per key of a record, in the records' key order:
//   {"key": KEY, "kind": "number", "values": [OFFSET, COUNT, WIDTH]}
//       WIDTH 4: int32 values; WIDTH 8: float64 values, NaN for null (which JSON cannot say otherwise)
//   {"key": KEY, "kind": "boolean", "values": [OFFSET, COUNT, 1]}  uint8 0 or 1
//   {"key": KEY, "kind": "string", "values": [OFFSET, COUNT, WIDTH], "text": [OFFSET, BYTES],
//    "lengths": [OFFSET, STRINGS, WIDTH]}
//       values unsigned: 0 null, i the (i-1)-th of the column's distinct strings, whose UTF-8 is `text`
//       one after another and whose lengths in UTF-16 units are `lengths`
//   {"key": KEY, "kind": "list", "lengths": [OFFSET, COUNT, WIDTH], "count": ELEMENTS, "fields": [FIELD...]}
//       each record's list of objects: its length, the elements of all records one after another as a
//       table of their own (fields of the kinds above but "list")
// OFFSET counts bytes from the data area's start and is a multiple of 8; an unsigned WIDTH is 1, 2 or 4.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "db/cache_record.h"

namespace trevanto::db {

class CacheListColumns {
 public:
  CacheListColumns();
  ~CacheListColumns();
  CacheListColumns(CacheListColumns&&) noexcept;
  CacheListColumns& operator=(CacheListColumns&&) noexcept;

  void add(const CacheRecord& record);
  std::size_t count() const { return count_; }
  // The part of the records added since the last one, in the column form; the writer is empty again.
  std::string finish();

  struct Columns;

 private:
  std::unique_ptr<Columns> columns_;
  std::size_t count_ = 0;
};

}  // namespace trevanto::db
