// The macro engine's pattern functions: the manual's pattern features and the error texts, each answer as
// Lua 5.4's own string library gives it; and the work a search is charged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "macros/engine.h"

namespace trevanto::macros {
namespace {

struct Case {
  const char* code;
  const char* answer;  // what print() shows for the code's values
};

TEST(MacroPatterns, AnswerAsLuaDoes) {
  const std::vector<Case> cases = {
      // Classes, and % before a byte that is not a letter.
      {R"~(('a1 B_!'):gsub('%a', '.'))~", ".1 ._!\t2"},
      {R"~(('a1 B_!'):gsub('%A', '.'))~", "a..B..\t4"},
      {R"~(('x\1\127y'):gsub('%c', '.'))~", "x..y\t2"},
      {R"~(('a1 B_'):gsub('%d', '.'))~", "a. B_\t1"},
      {R"~(('a1 B_'):gsub('%g', '.'))~", ".. ..\t4"},
      {R"~(('aB1'):gsub('%l', '.'))~", ".B1\t1"},
      {R"~(('a,b.c!'):gsub('%p', ''))~", "abc\t3"},
      {R"~(('a b\tc\nd'):gsub('%s', ''))~", "abcd\t3"},
      {R"~(('aB1'):gsub('%u', '.'))~", "a.1\t1"},
      {R"~(('a_1-'):gsub('%w', '.'))~", "._.-\t2"},
      {R"~(('0fFg'):gsub('%x', '.'))~", "...g\t3"},
      {R"~(('a\0b'):gsub('%z', '0'))~", "a0b\t1"},
      {R"~(('a\0b'):find('%Z', 2))~", "3\t3"},
      {R"~(('a.b'):gsub('%.', '!'))~", "a!b\t1"},
      {R"~(('50%'):find('%%'))~", "3\t3"},
      {R"~(('a+b'):find('%+'))~", "2\t2"},
      {R"~(('é'):find('%a'))~", "nil"},
      {R"~(('abc'):find('.', 3))~", "3\t3"},
      // Sets: ranges, negation, classes inside, ']' first, '-' last, a backward range.
      {R"~(('abcxyz'):gsub('[b-y]', '.'))~", "a....z\t4"},
      {R"~(('abcxyz'):gsub('[^b-y]', '.'))~", ".bcxy.\t2"},
      {R"~(('a1-b'):gsub('[%d-]', '.'))~", "a..b\t2"},
      {R"~(('a]b'):find('[]]'))~", "2\t2"},
      {R"~(('a]b'):find('[^]]+'))~", "1\t1"},
      {R"~(('a-z'):gsub('[a-]', '.'))~", "..z\t2"},
      {R"~(('x%]'):gsub('[%]%%]', '.'))~", "x..\t2"},
      {R"~(('Ab1'):gsub('[%u%d]', '.'))~", ".b.\t2"},
      {R"~(('a^b'):gsub('[%^b]', '.'))~", "a..\t2"},
      {R"~(('a^b'):gsub('[b^]', '.'))~", "a..\t2"},
      {R"~(('z-a'):gsub('[z-a]', '.'))~", "z-a\t0"},
      // Repetitions: greedy, at least one, lazy, optional.
      {R"~(('aaab'):match('a*'))~", "aaa"},
      {R"~(('aaab'):match('a+b'))~", "aaab"},
      {R"~(('b'):match('a+b'))~", "nil"},
      {R"~(('aaab'):match('a-b'))~", "aaab"},
      {R"~(('aaab'):match('a-'))~", ""},
      {R"~(('ab'):match('a?b'))~", "ab"},
      {R"~(('b'):match('a?b'))~", "b"},
      {R"~(('<a><b>'):match('<.*>'))~", "<a><b>"},
      {R"~(('<a><b>'):match('<.->'))~", "<a>"},
      {R"~(('xy'):match('x*y*z*'))~", "xy"},
      {R"~(('a*b'):match('a%*b'))~", "a*b"},
      {R"~(('*x'):find('*x'))~", "1\t2"},
      {R"~(('aa'):match('()a-()'))~", "1\t1"},
      // Anchors; '^' and '$' elsewhere are plain bytes.
      {R"~(('aab'):find('^a'))~", "1\t1"},
      {R"~(('baa'):find('^a'))~", "nil"},
      {R"~(('abc'):find('c$'))~", "3\t3"},
      {R"~(('abc'):find('b$'))~", "nil"},
      {R"~(('a$b'):find('a$b'))~", "1\t3"},
      {R"~(('a^b'):find('a^b'))~", "1\t3"},
      {R"~(('abc'):find('^abc$'))~", "1\t3"},
      {R"~(('x^y^'):gsub('^', '.'))~", ".x^y^\t1"},
      {R"~(('abc'):gsub('$', '!'))~", "abc!\t1"},
      // Captures, position captures and back references (one to a position capture matches nothing).
      {R"~(('key = value'):match('(%w+)%s*=%s*(%w+)'))~", "key\tvalue"},
      {R"~(('abc'):match('((a)(b))'))~", "ab\ta\tb"},
      {R"~(('hello'):match('()ll()'))~", "3\t5"},
      {R"~(('hello'):find('(l)(l)'))~", "3\t4\tl\tl"},
      {R"~(('abab'):match('(ab)%1'))~", "ab"},
      {R"~(('xyzxz'):match('(x)(y)(z)%1%3'))~", "x\ty\tz"},
      {R"~(('aXa'):find('(a)X%1'))~", "1\t3\ta"},
      {R"~(('abcabc'):find('()(b)()%1'))~", "nil"},
      {R"~(('a'):match('()'))~", "1"},
      {R"~(('abc'):match('(a)()(c)', 1))~", "nil"},
      // Balanced pairs and frontiers (the text's start and end count as \0).
      {R"~(('x(a(b)c)y'):match('%b()'))~", "(a(b)c)"},
      {R"~(('[[x]]]'):match('%b[]'))~", "[[x]]"},
      {R"~(('"a"b"'):match('%b""'))~", "\"a\""},
      {R"~(('(('):match('%b()'))~", "nil"},
      {R"~(('THE (quick) fox'):gsub('%f[%a]%a+', 'W'))~", "W (W) W\t3"},
      {R"~(('aXb'):match('%f[%u]%u%f[%U]'))~", "X"},
      {R"~(('\0'):find('%f[%z]'))~", "nil"},
      {R"~(('ab'):find('%f[%a]', 2))~", "nil"},
      {R"~(('a b'):find('%f[%s]'))~", "2\t1"},
      {R"~(('ab'):find('%f[%A]'))~", "3\t2"},
      // find: start positions, plain search, patterns without special bytes.
      {R"~(('hello'):find('l'))~", "3\t3"},
      {R"~(('hello'):find('l', 4))~", "4\t4"},
      {R"~(('hello'):find('l', -2))~", "4\t4"},
      {R"~(('hello'):find('l', -10))~", "3\t3"},
      {R"~(('hello'):find('l', 0))~", "3\t3"},
      {R"~(('hello'):find('', 6))~", "6\t5"},
      {R"~(('hello'):find('', 7))~", "nil"},
      {R"~(('a.b'):find('.', 1, true))~", "2\t2"},
      {R"~(('a.b'):find('.b', 1, 1))~", "2\t3"},
      {R"~(('a+b'):find('a+b'))~", "nil"},
      {R"~(('a(b'):find('(', 1, true))~", "2\t2"},
      {R"~(('hello'):find('xyz', 1, true))~", "nil"},
      {R"~(('ab\0cd'):find('\0c'))~", "3\t4"},
      {R"~(('ab\0cd'):find('b\0c', 1, true))~", "2\t4"},
      {R"~(('hello'):find('lo', 2.0))~", "4\t5"},
      // match
      {R"~(('hello'):match('l+'))~", "ll"},
      {R"~(('hello'):match('l+', 5))~", "nil"},
      {R"~(('hello'):match('.', -1))~", "o"},
      {R"~(('hello'):match('x'))~", "nil"},
      {R"~(('hello'):match('', 10))~", "nil"},
      // gmatch: start positions, empty matches, '^' is a plain byte.
      {R"~(each('one two  three', '%a+'))~", "one/nil;two/nil;three/nil"},
      {R"~(each('a=1, b=2', '(%w+)=(%w+)'))~", "a/1;b/2"},
      {R"~(each('abc', ''))~", "/nil;/nil;/nil;/nil"},
      {R"~(each('abc', '', 3))~", "/nil;/nil"},
      {R"~(each('abc', '', 4))~", "/nil"},
      {R"~(each('abc', '', 5))~", ""},
      {R"~(each('abc', '.', -2))~", "b/nil;c/nil"},
      {R"~(each('^a^a', '^a'))~", "^a/nil;^a/nil"},
      {R"~(each('abc', 'x*'))~", "/nil;/nil;/nil;/nil"},
      {R"~(each('aaa', 'a-'))~", "/nil;/nil;/nil;/nil"},
      {R"~(each('ab', '()'))~", "1/nil;2/nil;3/nil"},
      // gsub: string, number, table and function replacements, the count limit, anchors, empty matches.
      {R"~(('hello world'):gsub('o', '0'))~", "hell0 w0rld\t2"},
      {R"~(('hello world'):gsub('(%w+)', '<%1>'))~", "<hello> <world>\t2"},
      {R"~(('hello'):gsub('l', '%0%0'))~", "hellllo\t2"},
      {R"~(('hello world'):gsub('(%w+) (%w+)', '%2 %1'))~", "world hello\t1"},
      {R"~(('abc'):gsub('%w', '%%'))~", "%%%\t3"},
      {R"~(('abc'):gsub('', '-'))~", "-a-b-c-\t4"},
      {R"~(('abc'):gsub('b*', '-'))~", "-a-c-\t3"},
      {R"~(('hello'):gsub('l', 'L', 1))~", "heLlo\t1"},
      {R"~(('hello'):gsub('l', 'L', 0))~", "hello\t0"},
      {R"~(('hello'):gsub('l', 'L', -1))~", "hello\t0"},
      {R"~(('hello'):gsub('^h', 'H'))~", "Hello\t1"},
      {R"~(('hhh'):gsub('^h', 'H'))~", "Hhh\t1"},
      {R"~(('abc'):gsub('%w', 7))~", "777\t3"},
      {R"~(('abc'):gsub('b', 1.5))~", "a1.5c\t1"},
      {R"~(('$name is $age'):gsub('%$(%w+)', {name = 'Anna', age = 7}))~", "Anna is 7\t2"},
      {R"~(('a b c'):gsub('%a', {a = false, b = 'B'}))~", "a B c\t3"},
      {R"~(('abc'):gsub('%w', function(c) return c:upper() .. '.' end, 2))~", "A.B.c\t2"},
      {R"~(('abc'):gsub('%w', function() end))~", "abc\t3"},
      {R"~(('abc'):gsub('(%w)()', function(c, p) return p end))~", "234\t3"},
      {R"~(('abc'):gsub('()b', '%1'))~", "a2c\t1"},
      {R"~(('abc'):gsub('(b)', '%0%1'))~", "abbc\t1"},
      {R"~(('a(b'):gsub('(a', 'x'))~", "x(b\t1"},
      {R"~(('a(b'):gsub('(a', '%0'))~", "a(b\t1"},
      {R"~(('abc'):gsub('.', {a = 1, b = 2.5}))~", "12.5c\t3"},
      // Long patterns, and searches that stop to be charged in the middle of one attempt.
      {R"~(('x'):rep(400):find(('.'):rep(400)))~", "1\t400"},
      {R"~(('ab'):rep(100):gsub(('[ab]'):rep(200), 'y'))~", "y\t1"},
      {R"~((('x'):rep(100000) .. 'y'):find('.-y'))~", "1\t100001"},
      {R"~(#(('a'):rep(50000) .. 'b'):match('^(a-)b$'))~", "50000"},
      {R"~((('ab'):rep(40000)):gsub('(a)(b)', '%2%1'):sub(-6))~", "bababa"},
      // Errors: a malformed part raises only when matching reaches it.
      {R"~(pcall(string.find, 'a', '%'))~", "false\tmalformed pattern (ends with '%')"},
      {R"~(pcall(string.find, 'a', '[a'))~", "false\tmalformed pattern (missing ']')"},
      {R"~(pcall(string.find, 'a', '[^'))~", "false\tmalformed pattern (missing ']')"},
      {R"~(pcall(string.find, 'a', '[%'))~", "false\tmalformed pattern (missing ']')"},
      {R"~(pcall(string.find, 'a', '%b'))~", "false\tmalformed pattern (missing arguments to '%b')"},
      {R"~(pcall(string.find, 'a', '%bx'))~", "false\tmalformed pattern (missing arguments to '%b')"},
      {R"~(pcall(string.find, 'a', '%f'))~", "false\tmissing '[' after '%f' in pattern"},
      {R"~(pcall(string.find, 'a', '%fx'))~", "false\tmissing '[' after '%f' in pattern"},
      {R"~(pcall(string.find, 'a', '%f[a'))~", "false\tmalformed pattern (missing ']')"},
      {R"~(pcall(string.find, 'a', '%1'))~", "false\tinvalid capture index %1"},
      {R"~(pcall(string.find, 'a', '%0'))~", "false\tinvalid capture index %0"},
      {R"~(pcall(string.find, 'aa', '(a%1)'))~", "false\tinvalid capture index %1"},
      {R"~(pcall(string.find, 'a', '%a)'))~", "false\tinvalid pattern capture"},
      {R"~(pcall(string.find, 'a', '('))~", "false\tunfinished capture"},
      {R"~(pcall(string.match, 'ab', '(a)(b'))~", "false\tunfinished capture"},
      {R"~(pcall(string.find, 'a', ('()'):rep(33)))~", "false\ttoo many captures"},
      {R"~(pcall(string.find, ('a'):rep(300), ('a?'):rep(200)))~", "false\tpattern too complex"},
      {R"~(pcall(string.find, ('a'):rep(300), ('a?'):rep(199)))~", "true\t1\t199"},
      {R"~(pcall(string.find, ('a'):rep(300), ('(a?)'):rep(20) .. ('a-'):rep(160)))~",
       "false\tpattern too complex"},
      {R"~(pcall(string.find, ('a'):rep(300), ('()'):rep(32) .. ('a?'):rep(168)))~",
       "false\tpattern too complex"},
      {R"~(pcall(string.gsub, 'a', 'a', '%2'))~", "false\tinvalid capture index %2"},
      {R"~(pcall(string.gsub, 'a', '(a)', '%2'))~", "false\tinvalid capture index %2"},
      {R"~(pcall(string.gsub, 'a', 'a', '%x'))~", "false\tinvalid use of '%' in replacement string"},
      {R"~(pcall(string.gsub, 'a', 'a', 'x%'))~", "false\tinvalid use of '%' in replacement string"},
      {R"~(pcall(string.gsub, 'a', '(a', '%1'))~", "false\tunfinished capture"},
      {R"~(pcall(string.gsub, 'a', '(a', {}))~", "false\tunfinished capture"},
      {R"~(pcall(string.gsub, 'a', 'a', {a = {}}))~", "false\tinvalid replacement value (a table)"},
      {R"~(pcall(string.gsub, 'a', 'a', function() return true end))~",
       "false\tinvalid replacement value (a boolean)"},
      {R"~(pcall(string.gsub, 'a', 'a', false))~",
       "false\tbad argument #3 to 'string.gsub' (string/function/table expected, got boolean)"},
      {R"~(pcall(string.gsub, 'a', 'a'))~",
       "false\tbad argument #3 to 'string.gsub' (string/function/table expected, got no value)"},
      {R"~(pcall(string.gsub, 'a', 'a', false, 'n'))~",
       "false\tbad argument #4 to 'string.gsub' (number expected, got string)"},
      {R"~(pcall(string.gsub, 'a', 'a', 'x', 1.5))~",
       "false\tbad argument #4 to 'string.gsub' (number has no integer representation)"},
      {R"~(pcall(string.find, 'a', 'a', 'x'))~",
       "false\tbad argument #3 to 'string.find' (number expected, got string)"},
      {R"~(pcall(string.find))~", "false\tbad argument #1 to 'string.find' (string expected, got no value)"},
      {R"~(pcall(string.match, 'a', {}))~",
       "false\tbad argument #2 to 'string.match' (string expected, got table)"},
      {R"~(pcall(string.gmatch, 'a'))~",
       "false\tbad argument #2 to 'string.gmatch' (string expected, got no value)"},
      {R"~(pcall(each, 'a', '%'))~", "false\tmacro:1: malformed pattern (ends with '%')"},
      {R"~(pcall(string.find, 'b', 'a%'))~", "true\tnil"},
      {R"~(pcall(string.find, 'b', 'a['))~", "true\tnil"},
      {R"~(pcall(string.gsub, 'b', 'a', '%'))~", "true\tb\t0"},
  };
  // One script: line 1 defines the gmatch helper the cases use, then one print per case.
  std::string script =
      "each = function(...) local all = {} for a, b in string.gmatch(...) do all[#all + 1] = tostring(a) .. "
      "'/' "
      ".. tostring(b) end return table.concat(all, ';') end\n";
  for (const Case& c : cases) script += std::string("print(") + c.code + ")\n";
  std::vector<std::string> lines;
  Engine engine;
  engine.set_print_hook([&](std::string_view text) { lines.emplace_back(text); });
  auto failure = engine.run(script);
  ASSERT_FALSE(failure) << failure->message;
  ASSERT_EQ(lines.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(lines[i], cases[i].answer) << cases[i].code;
}

// The operations a script takes, with the pattern call in its loop and without it.
std::uint64_t operations_of(const std::string& setup, const std::string& call, int rounds) {
  auto run = [&](const std::string& body) {
    Engine engine;
    auto failure = engine.run(setup + "\nfor i = 1, " + std::to_string(rounds) + " do " + body + " end");
    EXPECT_FALSE(failure) << (failure ? failure->message : "");
    return engine.operations();
  };
  return run(call) - run("local x = i");
}

TEST(MacroPatterns, SearchesAreChargedByTheirWork) {
  const std::string text = "local s = ('x'):rep(1 << 20) .. 'y'\nlocal needle = ('x'):rep(65536)";
  // A long needle that matches at once costs its own length, not the text's length times its own.
  std::uint64_t at_once = operations_of(text, "local a = s:find(needle, 1, true)", 20);
  EXPECT_LT(at_once, 20u * 200u);
  // Searching the whole text costs about its length (16 bytes a unit, 64 units an operation).
  std::uint64_t whole = operations_of(text, "local a = s:find('y', 1, true)", 20);
  EXPECT_GT(whole, 20u * 900u);
  EXPECT_LT(whole, 20u * 1200u);
  // A pattern costs four units (of 64 an operation) per position it tries.
  std::uint64_t scan = operations_of(text, "local a = s:find('%d')", 5);
  EXPECT_GT(scan, 5u * 3u * (1u << 20) / 64u);
  EXPECT_LT(scan, 5u * 6u * (1u << 20) / 64u);
}

}  // namespace
}  // namespace trevanto::macros
