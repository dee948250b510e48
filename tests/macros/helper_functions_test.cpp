/*
 * Exercises the macro helper functions at two levels. The first tests call the C++ functions
 * directly with conversion, rounding, text and geographic inputs. The later ones run short scripts
 * through execute_macro, so argument matching and printed formatting are checked too. Those script
 * tests share a fixture that supplies a temporary database path, optional home coordinates and a
 * sleeper that records durations instead of waiting.
 */
#include "macros/helper_functions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "macros/macro_run.h"
#include "support/temp_dir.h"

namespace trevanto::macros {
namespace {

TEST(MacroHelpers, ToFloat) {
  struct Case {
    Value value;
    double expected;
  };
  // A lone comma acts as the decimal point, but comma plus dot or an inner space makes the text
  // unparsable and yields 0. Trimming also covers Unicode spaces such as U+00A0 and U+3000.
  // Booleans give 0 here, unlike in to_int_value.
  const Case cases[] = {
      {" 3,5 ", 3.5}, {".5", 0.5},   {"1.", 1.0},   {"1,234.5", 0.0},  {"1 000", 0.0},        {"abc", 0.0},
      {true, 0.0},    {7, 7.0},      {2.25, 2.25},  {"-1e3", -1000.0}, {"+2E-1", 0.2},        {".", 0.0},
      {"1e", 0.0},    {"0x10", 0.0}, {Unit{}, 0.0}, {Array{1}, 0.0},   {"\u00a04\u3000", 4.0}};
  for (const Case& c : cases) EXPECT_EQ(to_float_value(c.value), c.expected) << display_text(c.value);
  EXPECT_TRUE(std::isinf(to_float_value("-Infinity")));
  EXPECT_TRUE(std::isnan(to_float_value("NaN")));
  // Overflowing text becomes infinity, not the 0 used for unparsable text.
  EXPECT_TRUE(std::isinf(to_float_value("1e999")));
}

TEST(MacroHelpers, ToInt) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  struct Case {
    Value value;
    std::int64_t expected;
  };
  // Ties round away from zero, so "2,5" gives 3 and "-2.5" gives -3. Out-of-range numbers saturate
  // at the int64 limits, while NaN and unparsable text give 0.
  const Case cases[] = {{"2,5", 3},
                        {"-2.5", -3},
                        {" 42 ", 42},
                        {"1e3", 1000},
                        {"", 0},
                        {true, 1},
                        {false, 0},
                        {2.5, 3},
                        {-2.5, -3},
                        {"+7", 7},
                        {"99999999999999999999", kMax},
                        {"-99999999999999999999", kMin},
                        {1e300, kMax},
                        {-1e300, kMin},
                        {std::nan(""), 0},
                        {"x", 0},
                        {Map{}, 0},
                        {"9223372036854775807", kMax}};
  for (const Case& c : cases) EXPECT_EQ(to_int_value(c.value), c.expected) << display_text(c.value);
}

TEST(MacroHelpers, RoundStripRot13) {
  EXPECT_EQ(round_decimals(2.5, 0), 3.0);
  EXPECT_EQ(round_decimals(-2.5, 0), -3.0);
  EXPECT_EQ(round_decimals(3.14159, 12), round_decimals(3.14159, 8));
  // A negative digit count behaves like 0 rather than rounding to tens.
  EXPECT_EQ(round_decimals(3.7, -1), 4.0);
  // The double nearest 1.005 lies slightly below it, so the result is 1.0, not 1.01.
  EXPECT_EQ(round_decimals(1.005, 2), 1.0);
  EXPECT_EQ(round_decimals(2.345, 1), 2.3);

  EXPECT_EQ(strip_html("<p>A&amp;B</p>"), "A&B");
  // Entities decode in sequence: &amp;lt; becomes &lt; and then <.
  EXPECT_EQ(strip_html("a &amp;lt; b"), "a < b");
  EXPECT_EQ(strip_html("3 > 2"), "3 2");
  EXPECT_EQ(strip_html(" \t\n "), "");
  EXPECT_EQ(strip_html("x<br>y&nbsp;&quot;z&#39;&apos;"), "x y \"z''");
  EXPECT_EQ(strip_html("a\u00a0\u2003b"), "a b");
  // A tag ends at the first >, even inside a quoted attribute, so y" survives and the leftover >
  // is dropped.
  EXPECT_EQ(strip_html("<a title=\"x>y\">t</a>"), "y\"t");

  EXPECT_EQ(rot13("Hallo [Welt]"), "Unyyb [Welt]");
  EXPECT_EQ(rot13("a]b[c]d"), "n]o[c]q");
  // Bracketed text stays unchanged without nesting: the first ] ends the protected span, so y
  // already turns into l. Non-ASCII letters pass through.
  EXPECT_EQ(rot13("Ärger [[x]y]z"), "Äetre [[x]l]m");
  EXPECT_EQ(rot13(rot13("Zebra 123 [No]")), "Zebra 123 [No]");
}

TEST(MacroHelpers, DistanceAndBearing) {
  EXPECT_NEAR(distance_km(0, 0, 0, 1), 111.195, 0.001);
  EXPECT_EQ(distance_km(48.1, 11.5, 48.1, 11.5), 0.0);
  // Half a great circle; 20015.114 / pi fixes the earth radius near 6371.009 km, and 6371 km would
  // miss the tolerance.
  EXPECT_NEAR(distance_km(0, 0, 0, 180), 20015.114, 0.001);
  EXPECT_EQ(bearing_deg(0, 0, 0, 1), 90.0);
  EXPECT_EQ(bearing_deg(0, 0, 1, 0), 0.0);
  EXPECT_EQ(bearing_deg(0, 0, -1, 0), 180.0);
  // Due west must come out as 270, not -90.
  EXPECT_EQ(bearing_deg(0, 0, 0, -1), 270.0);
  EXPECT_EQ(bearing_deg(5, 5, 5, 5), 0.0);
}

class MacroHelperScripts : public ::testing::Test {
 protected:
  MacroRunResult run(const std::string& code, std::optional<HomeCoords> home = std::nullopt) {
    MacroRunInputs inputs;
    inputs.code = code;
    MacroRunEnvironment environment;
    environment.db_path = (dir.path() / "h.db").string();
    environment.home = home;
    environment.sleeper = [this](std::chrono::milliseconds ms) { slept.push_back(ms.count()); };
    return execute_macro(inputs, environment);
  }
  std::vector<std::string> output(const std::string& code, std::optional<HomeCoords> home = std::nullopt) {
    auto result = run(code, home);
    // A non-fatal check, so the caller's comparison still runs and the script error is printed.
    EXPECT_TRUE(result.success) << result.error.value_or("");
    return result.output;
  }
  testing::TempDir dir;
  std::vector<long long> slept;
};

TEST_F(MacroHelperScripts, SleepIsClampedAndSkippedForNonPositive) {
  // Zero and negative values never reach the sleeper, and 100000 is capped at 30000.
  output("sleep(0)\nsleep(-5)\nsleep(250)\nsleep(100000)\nsleep(2.0)");
  EXPECT_EQ(slept, (std::vector<long long>{250, 30000, 2}));
}

TEST_F(MacroHelperScripts, HomeFunctions) {
  // Without home coordinates the functions return nil instead of failing the script.
  EXPECT_EQ(output("print(has_home_coords(), home_lat(), home_lon(), distance_from_home(1, 2), "
                   "bearing_from_home(1, 2))"),
            (std::vector<std::string>{"false\tnil\tnil\tnil\tnil"}));
  EXPECT_EQ(output("print(has_home_coords(), home_lat(), distance_from_home(0.0, 1.0) > 111, "
                   "bearing_from_home(0, 1))",
                   HomeCoords{0.0, 0.0}),
            (std::vector<std::string>{"true\t0.0\ttrue\t90.0"}));
}

TEST_F(MacroHelperScripts, RegisteredTypesDecideTheCall) {
  // A whole float such as 1.0 is accepted as the digit count, whereas 0.5 below matches no
  // overload.
  EXPECT_EQ(output("print(round(2.5, 0), to_int('2,5'), to_float(7), rot13('abc'), strip_html('<b>x</b>'))\n"
                   "print(distance_km(0, 0, 0, 0), bearing(0, 0, 0, 1), math.log(1), round(1.25, 1.0))"),
            (std::vector<std::string>{"3.0\t3\t7.0\tnop\tx", "0.0\t90.0\t0.0\t1.3"}));
  // Strings are not converted implicitly; the error lists the actual argument types.
  auto result = run("print(distance_km('1', 0, 0, 0))");
  EXPECT_FALSE(result.success);
  EXPECT_EQ(result.error, "Keine passende Funktion: distance_km(string, int, int, int)");
  result = run("round(1.5, 0.5)");
  EXPECT_EQ(result.error, "Keine passende Funktion: round(float, float)");
}

}  // namespace
}  // namespace trevanto::macros
