#include "browser/script_answers.h"

#include <gtest/gtest.h>

namespace trevanto::browser {
namespace {

std::string base64(std::string_view bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                 (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
    out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63], kDigits[v & 63]};
  }
  if (i + 1 == bytes.size()) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    unsigned v =
        (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
    out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63], '='};
  }
  return out;
}

std::string failure_text(const ScriptOutcome& outcome) {
  auto* failure = std::get_if<ScriptFailure>(&outcome);
  return failure ? failure->text : std::string("(a value)");
}

Json value_of(const ScriptOutcome& outcome) {
  auto* value = std::get_if<Json>(&outcome);
  return value ? *value : Json("(a failure: " + failure_text(outcome) + ")");
}

TEST(ScriptAnswers, DecodesEveryForm) {
  std::string object = R"({"ok":true,"value":{"name":"Grüße ✓","n":[1,2.5,null]}})";
  Json expected = Json::parse(R"({"name":"Grüße ✓","n":[1,2.5,null]})");
  EXPECT_EQ(value_of(script_outcome_from_joined("b:" + base64(object))), expected);
  EXPECT_EQ(value_of(script_outcome_from_joined(object)), expected);
  // Percent form: "+" stays "+", a "%" without two hex digits stays as it is.
  EXPECT_EQ(value_of(script_outcome_from_joined("u:%7B%22ok%22%3Atrue%7D")), Json(nullptr));
  EXPECT_EQ(value_of(script_outcome_from_joined("u:{\"ok\":true,\"value\":\"a+b%zz%4\"}")), Json("a+b%zz%4"));
  EXPECT_EQ(value_of(script_outcome_from_joined("u:{\"ok\":true,\"value\":\"%C3%A4\"}")), Json("ä"));
  EXPECT_EQ(value_of(script_outcome_from_joined(R"({"ok":true,"value":3})")), Json(3));
  // Whitespace anywhere in the base64 text is skipped.
  std::string spaced = base64(R"({"ok":true,"value":"x"})");
  spaced.insert(4, "\n ");
  spaced.insert(10, "\t\r\f");
  EXPECT_EQ(value_of(script_outcome_from_joined("b:" + spaced)), Json("x"));
}

TEST(ScriptAnswers, Base64Groups) {
  struct Case {
    const char* text;
    const char* bytes;
  };
  const Case cases[] = {
      {"", ""},       {"  \n", ""},    {"YQ==", "a"},
      {"YWI=", "ab"}, {"YWJj", "abc"}, {"YQ==YWJj", "aabc"},  // "=" may end any group
      {"YR==", "a"},                                          // leftover low bits are not checked
      {"YQ=x", "a"},  // after "=" in the third place the fourth is not looked at
  };
  for (const Case& c : cases) {
    auto decoded = decode_base64_answer(c.text);
    ASSERT_TRUE(std::holds_alternative<std::string>(decoded)) << c.text;
    EXPECT_EQ(std::get<std::string>(decoded), c.bytes) << c.text;
  }
}

TEST(ScriptAnswers, FailureTexts) {
  struct Case {
    std::string joined;
    std::string text;
  };
  const std::string bad_char = "Ungültiges Base64-Zeichen in Browser-Antwort.";
  const Case cases[] = {
      {"b:YWJjZ", "Ungültige Base64-Länge aus dem Browser (5 Zeichen)."},
      {"b:Y W J j Z", "Ungültige Base64-Länge aus dem Browser (5 Zeichen)."},
      {"b:=QAA", bad_char},
      {"b:Y=AA", bad_char},
      {"b:YW-j", bad_char},
      {"b:YW_j", bad_char},
      {"b:YWJ-", bad_char},
      {"b:/w==", "Ungültige UTF-8-Antwort aus dem Browser: invalid utf-8 sequence at byte 0"},
      {"u:ab%C3", "Ungültige UTF-8-Antwort aus dem Browser: incomplete utf-8 sequence at byte 2"},
      {"b:", "Antwort aus dem Browser konnte nicht geparst werden: "},
      {"5", "Browser-Skriptfehler: Unbekannter JavaScript-Fehler"},
      {"[1]", "Browser-Skriptfehler: Unbekannter JavaScript-Fehler"},
      {R"({"ok":false,"error":"boom"})", "Browser-Skriptfehler: boom"},
      {R"({"ok":"true","value":1})", "Browser-Skriptfehler: Unbekannter JavaScript-Fehler"},
      {R"({"ok":1,"error":"x"})", "Browser-Skriptfehler: x"},
      {R"({"error":7})", "Browser-Skriptfehler: Unbekannter JavaScript-Fehler"},
  };
  for (const Case& c : cases) {
    std::string text = failure_text(script_outcome_from_joined(c.joined));
    if (c.text.ends_with(": ") && c.text.starts_with("Antwort"))
      EXPECT_TRUE(text.starts_with(c.text) && text.size() > c.text.size()) << c.joined << " -> " << text;
    else
      EXPECT_EQ(text, c.text) << c.joined;
  }
  // Not one JSON value: the reader's message follows the prefix.
  for (const char* joined : {"{\"ok\":true} x", "nope",
                             "b:"
                             "eyJvayI6"}) {
    std::string text = failure_text(script_outcome_from_joined(joined));
    EXPECT_TRUE(text.starts_with("Antwort aus dem Browser konnte nicht geparst werden: ")) << joined << text;
  }
}

TEST(ScriptAnswers, ShortTextsAreTakenAsTheyAre) {
  EXPECT_EQ(std::get<std::string>(decode_script_answer("b")), "b");
  EXPECT_EQ(std::get<std::string>(decode_script_answer("")), "");
  EXPECT_EQ(std::get<std::string>(decode_script_answer("x:abc")), "x:abc");
}

TEST(ScriptAnswers, DeepNestingIsAnErrorNotACrash) {
  std::string deep(100000, '[');
  std::string text = failure_text(script_outcome_from_joined(deep));
  EXPECT_TRUE(text.starts_with("Antwort aus dem Browser konnte nicht geparst werden: ")) << text;
}

TEST(ScriptAnswers, TemplateCarriesIdAndBody) {
  std::string script = build_page_script(42, "return document.title;");
  EXPECT_TRUE(script.starts_with("(async () => {"));
  EXPECT_NE(script.find("'__TRVN_MACRO_RES__:' + \"42\" + ':'"), std::string::npos);
  EXPECT_NE(script.find("return document.title;\n"), std::string::npos);
  // A body ending in a line comment still closes its function.
  std::string commented = build_page_script(1, "return 1; // done");
  EXPECT_NE(commented.find("// done\n"), std::string::npos);
}

}  // namespace
}  // namespace trevanto::browser
