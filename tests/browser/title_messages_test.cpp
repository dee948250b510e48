/*
 * Feeds literal payload strings to the title message parsers and compares what comes back, from
 * chunk headers and JSON profiles down to single count and note fields. Most tests hold a table of
 * cases and loop over it, streaming the input into the expectation so that a failing row names
 * itself. Refused input shows up as an empty optional rather than as an exception. Page summaries
 * are compared through their debug text, which checks all the printed fields in one string. The
 * tests share no state and can run in any order.
 */
#include "browser/title_messages.h"

#include <gtest/gtest.h>

namespace trevanto::browser {
namespace {

TEST(TitleMessages, ResultChunks) {
  // Only the first three colons separate fields, so the text "c:d" keeps its own colon.
  auto chunk = parse_result_chunk("5:1:2:c:d");
  ASSERT_TRUE(chunk);
  EXPECT_EQ(chunk->id, 5u);
  EXPECT_EQ(chunk->index, 1u);
  EXPECT_EQ(chunk->total, 2u);
  EXPECT_EQ(chunk->text, "c:d");
  // One leading plus per number is accepted, and the text may be empty as long as the third colon
  // is there; "5:1:2" below lacks it and is refused.
  EXPECT_EQ(parse_result_chunk("+5:+0:+1:")->text, "");
  // 18446744073709551616 is 2^64, one more than a 64-bit unsigned value holds, so it must be
  // refused and not wrap to 0.
  for (const char* bad : {"5:x:2:a", "5:1:2", "", "5::2:a", ":0:1:a", "5:0:-1:a",
                          "18446744073709551616:0:1:a", "5:0: 1:a", "++5:0:1:a"})
    EXPECT_FALSE(parse_result_chunk(bad)) << bad;
  EXPECT_EQ(parse_unsigned_decimal("18446744073709551615"), UINT64_MAX);
}

TEST(TitleMessages, ProjectGcPayloads) {
  struct Case {
    const char* payload;
    std::optional<std::string> kind;
    std::optional<std::string> detail;
  };
  // The part after the last bar is dropped and the detail is what lies between the first and last
  // bar: "error|a|b|7" gives "a|b". "error||7" has an empty detail, while "clicked_vgps|3" has
  // none at all. A kind that is blank after trimming refuses the message.
  const Case cases[] = {
      {"clicked_vgps|3", "clicked_vgps", std::nullopt},
      {" error |a|7", "error", "a"},
      {"error|a|b|7", "error", "a|b"},
      {"error||7", "error", ""},
      {"error", "error", std::nullopt},
      {"  |x|1", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    auto message = parse_pgc_message(c.payload);
    EXPECT_EQ(message.has_value(), c.kind.has_value()) << c.payload;
    // EXPECT_EQ does not stop the test, so a mismatch reported above must not lead to reading an
    // empty optional here.
    if (!message || !c.kind) continue;
    EXPECT_EQ(message->kind, *c.kind) << c.payload;
    EXPECT_EQ(message->detail, c.detail) << c.payload;
  }
}

TEST(TitleMessages, Profiles) {
  struct Case {
    const char* payload;
    const char* event;  // nullptr: not handled
  };
  // Coordinates stand or fall as a pair: a missing half, a latitude of 91 or a position next to
  // 0,0 makes both null, while the limits -90 and 180 are kept. A wrong type, a repeated key or
  // trailing text refuses the whole payload, and so does having neither a name nor a usable
  // position.
  const Case cases[] = {
      {R"( {"username":" Anna ","homeLat":47.5,"homeLon":8.25} )",
       R"({"username":"Anna","homeLat":47.5,"homeLon":8.25})"},
      {R"({"username":"Anna"})", R"({"username":"Anna","homeLat":null,"homeLon":null})"},
      {R"({"homeLat":47.5,"homeLon":8.25,"other":[1]})",
       R"({"username":null,"homeLat":47.5,"homeLon":8.25})"},
      {R"(["Bo", null, null])", R"({"username":"Bo","homeLat":null,"homeLon":null})"},
      {R"({"username":"Bo","homeLat":0,"homeLon":0.0000005})",
       R"({"username":"Bo","homeLat":null,"homeLon":null})"},
      {R"({"username":"Bo","homeLat":91,"homeLon":8})", R"({"username":"Bo","homeLat":null,"homeLon":null})"},
      {R"({"username":"Bo","homeLat":47})", R"({"username":"Bo","homeLat":null,"homeLon":null})"},
      {R"({"username":"Bo","homeLat":-90,"homeLon":180})",
       R"({"username":"Bo","homeLat":-90.0,"homeLon":180.0})"},
      {R"({"username":"  ","homeLat":0,"homeLon":0})", nullptr},
      {R"({"username":null})", nullptr},
      {R"({"username":"a","username":"b"})", nullptr},
      {R"({"username":5})", nullptr},
      {R"({"username":"a","homeLat":"1","homeLon":2})", nullptr},
      {R"(["a", 1])", nullptr},
      {R"({"username":"a"} x)", nullptr},
      {"", nullptr},
      {"\"Anna\"", nullptr},
  };
  for (const Case& c : cases) {
    auto profile = parse_user_profile(c.payload);
    EXPECT_EQ(profile.has_value(), c.event != nullptr) << c.payload;
    if (profile && c.event) {
      // Comparing parsed values keeps spacing and number spelling out of the result.
      EXPECT_EQ(Json::parse(user_profile_event_payload(*profile)), Json::parse(c.event)) << c.payload;
    }
  }
  // Key order of the event.
  EXPECT_EQ(user_profile_event_payload(*parse_user_profile(R"({"homeLon":2,"homeLat":1,"username":"x"})")),
            R"({"username":"x","homeLat":1.0,"homeLon":2.0})");
}

TEST(TitleMessages, OpenTabAddress) {
  // The leading number goes with the first bar; a later bar belongs to the address.
  EXPECT_EQ(open_tab_address_text("1700000000000| https://a.test/x|y "), "https://a.test/x|y");
  EXPECT_EQ(open_tab_address_text(" https://a.test/ "), "https://a.test/");
}

TEST(TitleMessages, PageSummaries) {
  struct Case {
    const char* payload;
    const char* debug;
  };
  // The fields are count, code, kind and note, and the note takes the rest, so the bar before
  // "mehr" survives. "GC1" yields no code but keeps its kind, whereas "XY1" loses the kind too.
  // Kind "1" reads as "cache".
  const Case cases[] = {
      {"1.234|gc12ab|cache|",
       "PageScrapeResult { favorite: Some(PageFavoriteSnapshot { favorite_points: 1234, gc_code: "
       "Some(\"GC12AB\") "
       "}), personal_note: None, gc_code: Some(\"GC12AB\"), has_gpx_download: true, quick_add_kind: "
       "Some(\"cache\") }"},
      {"12|XY1|cache|",
       "PageScrapeResult { favorite: Some(PageFavoriteSnapshot { favorite_points: 12, gc_code: None }), "
       "personal_note: None, gc_code: None, has_gpx_download: false, quick_add_kind: None }"},
      {"",
       "PageScrapeResult { favorite: None, personal_note: None, gc_code: None, has_gpx_download: false, "
       "quick_add_kind: None }"},
      {"|GC1|list|a%20b%zz",
       "PageScrapeResult { favorite: None, personal_note: Some(PagePersonalNoteSnapshot { personal_note: \"a "
       "b%zz\", gc_code: None }), gc_code: None, has_gpx_download: true, quick_add_kind: Some(\"list\") }"},
      {"|GC12|1|%20%20",
       "PageScrapeResult { favorite: None, personal_note: None, gc_code: Some(\"GC12\"), has_gpx_download: "
       "true, "
       "quick_add_kind: Some(\"cache\") }"},
      {"7|GC12|none|Zeile%0A%22zwei%22|mehr",
       "PageScrapeResult { favorite: Some(PageFavoriteSnapshot { favorite_points: 7, gc_code: Some(\"GC12\") "
       "}), "
       "personal_note: Some(PagePersonalNoteSnapshot { personal_note: \"Zeile\\n\\\"zwei\\\"|mehr\", "
       "gc_code: "
       "Some(\"GC12\") }), gc_code: Some(\"GC12\"), has_gpx_download: false, quick_add_kind: None }"},
  };
  for (const Case& c : cases) EXPECT_EQ(debug_text(parse_page_summary(c.payload)), c.debug) << c.payload;
}

TEST(TitleMessages, FavoriteFields) {
  struct Case {
    const char* field;
    std::optional<std::int64_t> count;
  };
  // Grouping marks, including the UTF-8 no-break spaces, are skipped, so "1.234" is 1234. The
  // literals are split because a hex escape would otherwise swallow the digits after it. A value
  // past INT64_MAX is refused, not clamped.
  const Case cases[] = {
      {"1.234", 1234},
      {"1 234", 1234},
      {"1'234", 1234},
      {"1,234", 1234},
      {"1\xC2\xA0"
       "234",
       1234},
      {"1\xE2\x80\xAF"
       "234",
       1234},
      {" 17 ", 17},
      {"0", 0},
      {"12k", std::nullopt},
      {"-5", std::nullopt},
      {"", std::nullopt},
      {" . ", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"9223372036854775807", INT64_MAX},
      {"1\xFF", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_favorite_count(c.field), c.count) << c.field;
}

TEST(TitleMessages, NoteFields) {
  // A percent sign without two hex digits stays as it is.
  EXPECT_EQ(decode_page_note("a%20b%zz"), "a b%zz");
  // A note that is blank once decoded counts as no note.
  EXPECT_EQ(decode_page_note("%20%20"), std::nullopt);
  EXPECT_EQ(decode_page_note("%C3%A4%"), "ä%");
  // The byte FF cannot occur in UTF-8, so it becomes U+FFFD, the bytes EF BF BD.
  EXPECT_EQ(decode_page_note("x%FFy"), "x\xEF\xBF\xBDy");
  // Unlike in form encoding, a plus is not a space.
  EXPECT_EQ(decode_page_note("a+b"), "a+b");
}

TEST(TitleMessages, DebugQuoting) {
  EXPECT_EQ(debug_option(std::nullopt), "None");
  // Control character 1 is written as a braced code point, while the printable ü passes through
  // unescaped.
  EXPECT_EQ(debug_option("a\"b\\c\td\x01ü"), "Some(\"a\\\"b\\\\c\\td\\u{1}ü\")");
}

}  // namespace
}  // namespace trevanto::browser
