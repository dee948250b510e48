#include "app/dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/headless_app.h"
#include "support/test_names.h"

namespace trevanto::app {
namespace {

class DispatcherTest : public ::testing::Test {
 protected:
  DispatcherTest() {
    dispatcher.add("run_macro", Mode::Async, [](Call&) { return Json("async"); });
    dispatcher.add("gc_browser_cancel_pgc_vgps_import", Mode::Sync, [](Call&) { return Json(nullptr); });
    dispatcher.add("get_cache_detail", Mode::Sync, [](Call& call) { return Json(arg_text(call, "gcCode")); });
  }
  Outcome call(const std::string& name, Json args = Json::object()) {
    return call_and_wait(dispatcher, app, name, std::move(args));
  }
  HeadlessApp app;
  Dispatcher dispatcher;
};

TEST_F(DispatcherTest, MatchesNamesExactlyAndByLength) {
  EXPECT_TRUE(call("run_macro").handled);
  EXPECT_EQ(call("run_macro").text, "\"async\"");
  EXPECT_TRUE(call("gc_browser_cancel_pgc_vgps_import").handled);
  for (const char* name : {"get_cach", "Get_cache_detail", "get_cache_detaiL", "", "get_cache_detail_",
                           "gc_browser_cancel_pgc_vgps_import_"}) {
    auto outcome = call(name);
    EXPECT_FALSE(outcome.handled) << name;
    EXPECT_EQ(outcome.text, command_not_found_text(name));
  }
}

TEST_F(DispatcherTest, RegisteredNameOutsideLengthRangeIsNotHandled) {
  dispatcher.add("short", Mode::Sync, [](Call&) { return Json(1); });
  EXPECT_FALSE(call("short").handled);
}

TEST_F(DispatcherTest, BodyErrorBecomesErrorText) {
  dispatcher.add("delete_caches", Mode::Sync,
                 [](Call&) -> Answer { throw Error("Keine aktive Datenbank geöffnet."); });
  auto outcome = call("delete_caches");
  EXPECT_TRUE(outcome.handled);
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.text, "Keine aktive Datenbank geöffnet.");
}

TEST_F(DispatcherTest, UnexpectedExceptionIsAnsweredNotFatal) {
  dispatcher.add("delete_caches", Mode::Async, [](Call&) -> Answer { throw std::logic_error("boom"); });
  auto outcome = call("delete_caches");
  EXPECT_FALSE(outcome.ok);
  EXPECT_NE(outcome.text.find("boom"), std::string::npos);
  EXPECT_TRUE(call("run_macro").ok);
}

TEST_F(DispatcherTest, FailurePrefixWrapsForeignExceptionsOnly) {
  dispatcher.add(
      "import_gpx_files", Mode::Async, [](Call&) -> Answer { throw std::runtime_error("disk I/O error"); },
      "", "Import-Task fehlgeschlagen: ");
  dispatcher.add(
      "transfer_caches_to_database", Mode::Async,
      [](Call&) -> Answer { throw Error("Keine aktive Datenbank geöffnet."); }, "",
      "Übertragungs-Task fehlgeschlagen: ");
  dispatcher.add(
      "match_log_filter", Mode::Async, [](Call&) -> Answer { throw 42; }, "",
      "Log-Filter-Task fehlgeschlagen: ");
  dispatcher.add("get_caches_plain", Mode::Sync,
                 [](Call&) -> Answer { throw std::runtime_error("disk I/O error"); });

  EXPECT_EQ(call("import_gpx_files").text, "Import-Task fehlgeschlagen: disk I/O error");
  EXPECT_EQ(call("transfer_caches_to_database").text, "Keine aktive Datenbank geöffnet.");
  EXPECT_EQ(call("match_log_filter").text, "Log-Filter-Task fehlgeschlagen: unbekannter Fehler");
  EXPECT_EQ(call("get_caches_plain").text, "Interner Fehler bei get_caches_plain: disk I/O error");
}

TEST_F(DispatcherTest, SecondRegistrationOfANameIsRefused) {
  try {
    dispatcher.add("run_macro", Mode::Sync, [](Call&) { return Json("second"); });
    FAIL() << "a second registration of run_macro was accepted";
  } catch (const Error& error) {
    EXPECT_STREQ(error.text(), "command run_macro registered twice");
  }
  // The first registration stays.
  EXPECT_EQ(call("run_macro").text, "\"async\"");
}

struct ReaderCase {
  const char* kind;
  Json args;
  bool ok;
  const char* expected;  // the answer's JSON text, or a part of the error text
};

void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.kind << " " << c.args.dump(); }

class ArgumentReaderTest : public DispatcherTest, public ::testing::WithParamInterface<ReaderCase> {};

TEST_P(ArgumentReaderTest, ReadsOrRefuses) {
  dispatcher.add("read_arguments", Mode::Sync, [](Call& call) -> Answer {
    std::string kind = call.args.value("kind", "");
    if (kind == "text") return Json(arg_text(call, "v"));
    if (kind == "text_opt") {
      auto v = arg_text_opt(call, "v");
      return v ? Json(*v) : Json("absent");
    }
    if (kind == "flag") return Json(arg_flag(call, "v"));
    if (kind == "flag_opt") {
      auto v = arg_flag_opt(call, "v");
      return v ? Json(*v) : Json("absent");
    }
    if (kind == "list") return Json(arg_text_list(call, "v"));
    if (kind == "list_opt") {
      auto v = arg_text_list_opt(call, "v");
      return v ? Json(*v) : Json("absent");
    }
    if (kind == "number") return Json(arg_number(call, "v"));
    if (kind == "tab") return Json(arg_tab_id(call, "v"));
    if (kind == "int_opt") {
      auto v = arg_int_opt(call, "v");
      return v ? Json(*v) : Json("absent");
    }
    if (kind == "record") return Json(arg_record(call, "v"));
    return Json(nullptr);
  });
  const auto& c = GetParam();
  Json args = c.args;
  args["kind"] = c.kind;
  auto outcome = call("read_arguments", args);
  ASSERT_TRUE(outcome.handled);
  EXPECT_EQ(outcome.ok, c.ok) << outcome.text;
  if (c.ok) {
    EXPECT_EQ(outcome.text, c.expected);
  } else {
    EXPECT_NE(outcome.text.find(c.expected), std::string::npos) << outcome.text;
    EXPECT_NE(outcome.text.find("`v`"), std::string::npos) << outcome.text;
    EXPECT_NE(outcome.text.find("read_arguments"), std::string::npos) << outcome.text;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ArgumentReaderTest,
    ::testing::Values(ReaderCase{"text", {{"v", "GC1"}}, true, "\"GC1\""},
                      ReaderCase{"text", Json::object(), false, "missing required key v"},
                      ReaderCase{"text", {{"v", nullptr}}, false, "missing required key v"},
                      ReaderCase{"text", {{"v", 5}}, false, "invalid type: number"},
                      ReaderCase{"text_opt", Json::object(), true, "\"absent\""},
                      ReaderCase{"text_opt", {{"v", nullptr}}, true, "\"absent\""},
                      ReaderCase{"text_opt", {{"v", true}}, false, "invalid type: boolean"},
                      ReaderCase{"flag", {{"v", true}}, true, "true"},
                      ReaderCase{"flag", {{"v", 1}}, false, "expected a boolean"},
                      ReaderCase{"flag_opt", Json::object(), true, "\"absent\""},
                      ReaderCase{"list", {{"v", {"a", "b"}}}, true, "[\"a\",\"b\"]"},
                      ReaderCase{"list", {{"v", {"a", 1}}}, false, "expected a string"},
                      ReaderCase{"list", {{"v", "a"}}, false, "expected a sequence"},
                      ReaderCase{"list_opt", {{"v", nullptr}}, true, "\"absent\""},
                      ReaderCase{"number", {{"v", 2}}, true, "2.0"},
                      ReaderCase{"number", {{"v", 2.5}}, true, "2.5"},
                      ReaderCase{"number", {{"v", "2"}}, false, "expected f64"},
                      ReaderCase{"tab", {{"v", 7}}, true, "7"},
                      ReaderCase{"tab", {{"v", -1}}, false, "negative integer"},
                      ReaderCase{"tab", {{"v", 1.5}}, false, "expected u64"},
                      ReaderCase{"int_opt", {{"v", -12}}, true, "-12"},
                      ReaderCase{"int_opt", {{"v", 1.5}}, false, "expected i64"},
                      ReaderCase{"int_opt", {{"v", 18446744073709551615ull}}, false, "out of range"},
                      ReaderCase{"int_opt", Json::object(), true, "\"absent\""},
                      ReaderCase{"record", {{"v", {{"a", 1}}}}, true, "{\"a\":1}"},
                      ReaderCase{"record", {{"v", {1, 2}}}, false, "expected a map"}),
    [](const auto& info) {
      return trevanto::testing::case_name(std::string(info.param.kind) + (info.param.ok ? "_ok" : "_error"),
                                          info.index);
    });

TEST_F(DispatcherTest, SyncCommandsRunOneAfterAnother) {
  std::atomic<int> running{0}, max_running{0};
  dispatcher.add("serial_command", Mode::Sync, [&](Call&) {
    int now = ++running;
    max_running = std::max(max_running.load(), now);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    --running;
    return Json(nullptr);
  });
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back([&] { call("serial_command"); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(max_running.load(), 1);
}

TEST_F(DispatcherTest, MissingStateIsRefused) {
  struct Unregistered {};
  dispatcher.add("needs_a_state", Mode::Sync, [](Call& call) {
    arg_state<Unregistered>(call, "Unregistered");
    return Json(nullptr);
  });
  auto outcome = call("needs_a_state");
  EXPECT_FALSE(outcome.ok);
  EXPECT_NE(outcome.text.find("Unregistered"), std::string::npos);
}

}  // namespace
}  // namespace trevanto::app
