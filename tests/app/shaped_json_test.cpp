#include "app/shaped_json.h"

#include <gtest/gtest.h>

#include "util/json.h"

namespace trevanto::app {
namespace {

OrderedJson read_shaped(const std::string& text) { return unshape_json(text); }

TEST(ShapedJson, ReadsBackAsTheSameValues) {
  const char* cases[] = {
      // (a line break between the elements, as white space)
      R"([{"id":1,"gcCode":"GC1","name":"Mühle \"Zur Brücke\" 🌲","d":null,"lat":47.125,"n":-0.5e-3},
{"id":2,"gcCode":"GC2","name":"b","d":1,"lat":-1,"n":12345678901234567890}])",
      R"({"a":{"b":{"c":[]}},"e":{},"f":[[],[{}],[1,[2,[3]]]],"g":true,"h":false})",
      // keys in another order make another shape; so does an escaped spelling of the same key
      R"([{"x":1,"y":2},{"y":3,"x":4},{"\u0078":5,"y":6},{"x":7}])",
      // a duplicate key keeps its first place and its last value, as JSON.parse does
      R"({"a":1,"b":2,"a":3})",
      R"( [ 1 , "two" , { "three" : 3 } , null ] )",
      R"("just a string")",
      "42",
      "[]",
      "{}",
      R"([{"attributes":[{"attributeId":1,"inc":true}],"recentLogs":[{"date":"2024-01-01","type":"Found it"}]}])",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    auto shaped = shape_json(text);
    ASSERT_TRUE(shaped);
    EXPECT_EQ(read_shaped(*shaped).dump(), OrderedJson::parse(text).dump());
  }
}

TEST(ShapedJson, WritesEachKeyListOnce) {
  std::string list = "[";
  for (int i = 0; i < 1000; ++i)
    list += (i ? "," : "") + std::string(R"({"gcCode":"GC)") + std::to_string(i) + R"(","found":false})";
  list += "]";
  auto shaped = shape_json(list);
  ASSERT_TRUE(shaped);
  EXPECT_EQ(shaped->find("\"found\""), shaped->rfind("\"found\""));
  EXPECT_LT(shaped->size(), list.size() * 6 / 10);
  EXPECT_TRUE(shaped->ends_with(R"(0],[["gcCode","found"]]])")) << shaped->substr(shaped->size() - 40);
}

TEST(ShapedJson, ElementsOfACutListReadAsOneArray) {
  auto shaped = shape_json_elements(R"({"a":1},[2],"x")");
  ASSERT_TRUE(shaped);
  EXPECT_EQ(read_shaped(*shaped).dump(), R"([{"a":1},[2],"x"])");
  auto none = shape_json_elements("");
  ASSERT_TRUE(none);
  EXPECT_EQ(read_shaped(*none).dump(), "[]");
}

TEST(ShapedJson, MalformedTextIsRefused) {
  const char* cases[] = {"",          "{",    "[1,",         "[1 2]", R"({"a"})", R"({"a":})", R"({1:2})",
                         R"(["open)", "[1]]", R"({"a":1,})", "[,1]",  "nul\"l",   "[1]x"};
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(shape_json(text));
  }
  EXPECT_FALSE(shape_json_elements("1,,2"));
  EXPECT_FALSE(shape_json_elements("1,"));
  // Deeper than the form allows: the text travels as it is.
  EXPECT_FALSE(shape_json(std::string(600, '[') + std::string(600, ']')));
  EXPECT_TRUE(shape_json(std::string(500, '[') + std::string(500, ']')));
}

}  // namespace
}  // namespace trevanto::app
