#include "app/column_json.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/column_reader.h"
#include "util/json.h"

namespace trevanto::app {
namespace {

using testing::read_column_json;

// The value as the page holds it: every number a double.
OrderedJson as_page_reads(const OrderedJson& value) {
  if (value.is_number()) return value.get<double>();
  if (value.is_array()) {
    OrderedJson out = OrderedJson::array();
    for (const auto& v : value) out.push_back(as_page_reads(v));
    return out;
  }
  if (value.is_object()) {
    OrderedJson out = OrderedJson::object();
    for (const auto& [k, v] : value.items()) out[k] = as_page_reads(v);
    return out;
  }
  return value;
}

// Encodes the elements and reads them back; the dump of both sides must agree.
void expect_round_trip(const std::string& elements) {
  SCOPED_TRACE(elements.size() > 300 ? elements.substr(0, 300) + "…" : elements);
  auto columns = column_json_elements(elements);
  ASSERT_TRUE(columns);
  EXPECT_EQ(read_column_json(*columns).dump(),
            as_page_reads(OrderedJson::parse("[" + elements + "]")).dump());
}

TEST(ColumnJson, ReadsBackAsTheSameValues) {
  const char* cases[] = {
      // records of one key list: strings, nulls, numbers, flags, nested lists (a line break as white space)
      R"({"id":1,"gcCode":"GC1","name":"Mühle \"Zur Brücke\" 🌲","d":null,"lat":47.125,"n":-0.5e-3,)"
      R"("f":true},
{"id":2,"gcCode":"GC2","name":"","d":1.5,"lat":-1,"n":12345678901234567890,"f":false})",
      // a key missing, keys in another order, an escaped spelling of a key, an empty object
      R"({"x":1,"y":2},{"y":3,"x":4},{"\u0078":5,"y":6},{"x":7},{})",
      // key lists of their own, each used again after others
      R"({"a":1},{"b":2},{"a":3},{"c":4},{"b":5},{"a":6},{"GC1":{"n":1}},{"GC2":{"n":2}},{"c":7})",
      // a duplicate key keeps its first place and its last value, as JSON.parse does; "__proto__" is a key
      R"({"a":1,"b":2,"a":3},{"__proto__":{"p":1},"a":"x"})",
      // values of every kind in one place
      R"(1,"two",{"three":3},null,[4],true,false,-0.0,[],"two")",
      // escapes: quotes, backslash, solidus, control characters, NUL, a surrogate pair, a leading BOM
      R"("\"\\\/\b\f\n\r\t","\u0000x","\ud83c\udf32 \u00e4\u20ac","\ufeffBOM","a\u0000","🌲ä€",""," ")",
      // numbers: integers at the edges of the widths, fractions, exponents, -0.0, beyond int32 (a bare -0,
      // which the reference parser here reads as 0, is in NumbersOutOfRangeReadAsJavaScriptReadsThem)
      R"(0,127,-128,128,-129,32767,-32768,32768,2147483647,-2147483648,2147483648,-2147483649)",
      R"(1.0,1e2,1E+2,-1e-2,0.1,4.9e-324,1.7976931348623157e308,-0.0,9007199254740993)",
      // deeply nested lists and objects, empty ones
      R"({"a":{"b":{"c":[]}},"e":{},"f":[[],[{}],[1,[2,[3]]]],"g":[true,null,"s",1.5]})",
      R"([[[[[[[[[[1]]]]]]]]]],{"k":[[["deep"]]]})",
      // a place of strings and nulls; of numbers and nulls; of flags and nulls
      R"({"s":"a","n":1.5,"b":true},{"s":null,"n":null,"b":null},{"s":"a","n":2,"b":false})",
      // records like the cache list's
      R"({"attributes":[{"attributeId":1,"inc":true}],)"
      R"("recentLogs":[{"logDate":"2024-01-01","logType":"Found it"}]},)"
      R"({"attributes":[],"recentLogs":[]})",
      "",
  };
  for (const char* text : cases) expect_round_trip(text);
}

TEST(ColumnJson, ManyDistinctValuesAndLongStrings) {
  // More than 255 and 65535 distinct strings in one place, long strings, long lists, wide integers; places
  // of mostly distinct strings (kept in order) with nulls, with numbers, with a repeated string.
  std::string elements;
  for (int i = 0; i < 70000; ++i) {
    elements += fmt::format(
        "{}{{\"code\":\"GC{}\",\"type\":\"{}\",\"owner\":\"O{}\",\"big\":{},\"list\":[{}],\"note\":{},"
        "\"mixed\":{}}}",
        i ? "," : "", i, i % 3 ? "Traditional" : "Multi 🌲", i % 300, i * 1000, i % 70000,
        i % 5 ? fmt::format("\"n{}\"", i % 4000) : "null",
        i % 2 ? fmt::format("\"m{}ä\"", i) : std::to_string(i));
  }
  elements +=
      fmt::format(",{{\"code\":\"{}\",\"list\":[{}]}}", std::string(70000, 'x'), std::string(300, '1'));
  std::string many = "1";
  for (int i = 0; i < 300; ++i) many += ",1";
  elements += ",[" + many + "]";
  expect_round_trip(elements);
}

TEST(ColumnJson, WritesEachKeyListAndEachDistinctStringOnce) {
  std::string list;
  for (int i = 0; i < 1000; ++i) {
    list += fmt::format("{}{{\"gcCode\":\"GC{}\",\"cacheType\":\"{}\",\"found\":false,\"lat\":{}.5}}",
                        i ? "," : "", i, i % 2 ? "Traditional Cache" : "Mystery Cache", i);
  }
  auto columns = column_json_elements(list);
  ASSERT_TRUE(columns);
  for (const char* once : {"\"found\"", "Traditional Cache", "Mystery Cache", "GC999"}) {
    EXPECT_EQ(columns->find(once), columns->rfind(once)) << once;
    EXPECT_NE(columns->find(once), std::string::npos) << once;
  }
  EXPECT_LT(columns->size(), list.size() / 2);
}

TEST(ColumnJson, NumbersOutOfRangeReadAsJavaScriptReadsThem) {
  auto columns = column_json_elements("1e400,-1e400,1e-400,-1e-400,-0");
  ASSERT_TRUE(columns);
  OrderedJson read = read_column_json(*columns);
  ASSERT_EQ(read.size(), 5u);
  EXPECT_EQ(read[0].get<double>(), std::numeric_limits<double>::infinity());
  EXPECT_EQ(read[1].get<double>(), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(read[2].get<double>(), 0.0);
  EXPECT_FALSE(std::signbit(read[2].get<double>()));
  EXPECT_TRUE(std::signbit(read[3].get<double>()));
  EXPECT_TRUE(std::signbit(read[4].get<double>()));
}

TEST(ColumnJson, WhatTheFormCannotCarryOrNoJsonIsRefused) {
  const std::string cases[] = {
      // malformed JSON
      "{",
      "[1,",
      "[1 2]",
      R"({"a"})",
      R"({"a":})",
      R"({1:2})",
      R"(["open)",
      "[1]]",
      R"({"a":1,})",
      "[,1]",
      "nul",
      "tru",
      "1,,2",
      "1,",
      ",1",
      "1 2",
      // numbers JSON does not write
      "01",
      "1.",
      ".5",
      "-",
      "+1",
      "1e",
      "1e+",
      "NaN",
      "Infinity",
      "-Infinity",
      "0x10",
      "1.5.2",
      // strings: raw control characters, bad escapes
      "\"a\tb\"",
      "\"a\nb\"",
      R"("\x41")",
      R"("\u12")",
      R"("\u12G4")",
      R"("abc\")",
      // lone surrogates, which UTF-8 cannot carry
      R"("\ud800")",
      R"("\udc00")",
      R"("\ud800x")",
      R"("\ud800\u0041")",
      R"({"\ud800":1})",
      // invalid UTF-8: a stray continuation byte, an overlong form, a surrogate, a cut sequence, beyond
      // U+10FFFF
      "\"\x80\"",
      "\"\xC0\xAF\"",
      "\"\xED\xA0\x80\"",
      "\"\xE2\x82\"",
      "\"\xF4\x90\x80\x80\"",
      "\"\xFF\"",
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(column_json_elements(text));
  }
  // Deeper than the form allows.
  EXPECT_FALSE(column_json_elements(std::string(600, '[') + std::string(600, ']')));
  EXPECT_TRUE(column_json_elements(std::string(500, '[') + std::string(500, ']')));
}

TEST(ColumnJson, ReadingBytesThatAreNoColumnFormThrows) {
  auto columns = column_json_elements(R"({"a":"text","b":[1,2,3]})");
  ASSERT_TRUE(columns);
  for (const std::string& bytes :
       {std::string(), std::string("TRVC"), std::string("JSON") + columns->substr(4),
        columns->substr(0, columns->size() - 4)}) {
    EXPECT_THROW(read_column_json(bytes), std::exception);
  }
}

}  // namespace
}  // namespace trevanto::app
