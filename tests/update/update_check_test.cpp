// The update check against a loopback HTTPS server, and opening the download page.
#include "update/update_check.h"

#include <gtest/gtest.h>

#include "app/dispatcher.h"
#include "app/headless_app.h"
#include "support/cmd_session.h"
#include "support/https_fixture.h"
#include "util/error.h"

namespace trevanto::update {
namespace {

using testing::HttpsFixture;
using testing::HttpsRequest;
using testing::HttpsResponse;

UpdateServer server_for(const HttpsFixture& fixture,
                        std::chrono::milliseconds timeout = std::chrono::seconds(6)) {
  return {fixture.origin(), HttpsFixture::ca_file().string(), timeout};
}

HttpsResponse body(std::string text) {
  HttpsResponse r;
  r.headers = {{"Content-Type", "text/plain"}};
  r.body = std::move(text);
  return r;
}

// The answer's JSON text, or "error: " and the German text.
std::string check(const UpdateServer& server) {
  try {
    return check_for_updates(server).dump();
  } catch (const Error& e) {
    return std::string("error: ") + e.text();
  }
}

std::string answer(const std::string& latest, bool available, const std::string& origin) {
  OrderedJson j = OrderedJson::object();
  j["currentVersion"] = "0.4.20-alpha";
  j["latestVersion"] = latest;
  j["updateAvailable"] = available;
  j["downloadUrl"] = origin + "/TRVN/";
  j["canAutoInstall"] = false;
  return j.dump();
}

TEST(UpdateCheck, VersionFilesAndAnswers) {
  struct Case {
    std::string file;
    std::string latest;  // empty: the error below
    bool available = false;
    std::string error;
  };
  const Case cases[] = {
      {"v0.4.21\n", "0.4.21", true},
      {"\xEF\xBB\xBF\n\n  0.4.20  \n", "0.4.20", true},
      {"0.4.20-alpha", "0.4.20-alpha", false},
      {"0.4.20-ALPHA\r\n", "0.4.20-ALPHA", false},
      {"0.4.20-alpha.1", "0.4.20-alpha.1", true},
      {"0.4.20-beta", "0.4.20-beta", true},
      {"0.4.19", "0.4.19", false},
      {"0.4.21+build.7", "0.4.21+build.7", true},
      {"1.0", "1.0", true},
      {"0.4.20-", "0.4.20-", true},  // a trailing hyphen is no pre-release
      {"1", "", false, "error: Ungültiges Versionsformat: 1"},
      {"1.x.0", "", false, "error: Ungültige Nebenversion: 1.x.0"},
      {"1.2.3.4", "", false, "error: Ungültiges Versionsformat: 1.2.3.4"},
      {"v\n0.4.21\n", "", false, "error: Keine gültige Versionsnummer gefunden."},
      {"", "", false, "error: Keine gültige Versionsnummer gefunden."},
      {" \r\n\t\n", "", false, "error: Keine gültige Versionsnummer gefunden."},
      {"0.4.2\xFF", "", false, "error: Ungültige Patch-Version: 0.4.2\xEF\xBF\xBD"},  // bad bytes → U+FFFD
  };
  for (const Case& c : cases) {
    HttpsFixture fixture([&](const HttpsRequest&) { return body(c.file); });
    std::string expected = c.error.empty() ? answer(c.latest, c.available, fixture.origin()) : c.error;
    EXPECT_EQ(check(server_for(fixture)), expected) << c.file;
  }
}

TEST(UpdateCheck, RequestsThePathWithTheUserAgent) {
  HttpsFixture fixture([](const HttpsRequest&) { return body("0.4.21"); });
  ASSERT_EQ(check(server_for(fixture)), answer("0.4.21", true, fixture.origin()));
  auto requests = fixture.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].path, "/TRVN/version.txt");
  EXPECT_EQ(requests[0].header("User-Agent"), "Trevanto/0.4.20-alpha");
}

TEST(UpdateCheck, HttpErrorsAndRedirects) {
  HttpsFixture other([](const HttpsRequest&) { return body("0.5.0"); });
  HttpsFixture fixture([&](const HttpsRequest& request) {
    HttpsResponse r;
    if (request.path == "/TRVN/version.txt") {
      r.status = 302;
      r.reason = "Found";
      r.headers = {{"Location", "/moved/version.txt"}};
    } else if (request.path == "/moved/version.txt") {
      r.status = 301;
      r.reason = "Moved Permanently";
      r.headers = {{"Location", other.origin() + "/v.txt"}};
    }
    return r;
  });
  // Two redirects over HTTPS are followed; the download page stays on the configured server.
  EXPECT_EQ(check(server_for(fixture)), answer("0.5.0", true, fixture.origin()));
  EXPECT_EQ(other.requests().at(0).path, "/v.txt");

  HttpsFixture missing([](const HttpsRequest&) {
    HttpsResponse r = body("not here");
    r.status = 404;
    r.reason = "Not Found";
    return r;
  });
  EXPECT_EQ(check(server_for(missing)), "error: Versionsserver antwortete mit Fehler: HTTP 404 Not Found");

  HttpsFixture to_http([](const HttpsRequest&) {
    HttpsResponse r;
    r.status = 302;
    r.reason = "Found";
    r.headers = {{"Location", "http://127.0.0.1:9/TRVN/version.txt"}};
    return r;
  });
  std::string refused = check(server_for(to_http));
  EXPECT_TRUE(refused.starts_with("error: Versionsprüfung fehlgeschlagen: ")) << refused;
}

TEST(UpdateCheck, SilentServerAndStalledBodyTimeOut) {
  HttpsFixture silent([](const HttpsRequest&) {
    HttpsResponse r;
    r.silent = true;
    return r;
  });
  auto start = std::chrono::steady_clock::now();
  std::string got = check(server_for(silent, std::chrono::milliseconds(800)));
  EXPECT_TRUE(got.starts_with("error: Versionsprüfung fehlgeschlagen: ")) << got;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

  HttpsFixture stalled([](const HttpsRequest&) {
    HttpsResponse r = body("0.4.21\n" + std::string(100, ' '));
    r.stall_body = true;
    r.partial_body = 3;
    return r;
  });
  got = check(server_for(stalled, std::chrono::milliseconds(800)));
  EXPECT_TRUE(got.starts_with("error: Antwort konnte nicht gelesen werden: ")) << got;
}

TEST(UpdateCheck, DefaultTimeoutIsSixSeconds) {
  EXPECT_EQ(UpdateServer{}.timeout, std::chrono::milliseconds(6000));
}

TEST(UpdateCheck, UntrustedCertificateAndLargeBodyFail) {
  HttpsFixture untrusted([](const HttpsRequest&) { return body("0.4.21"); }, "untrusted");
  std::string got = check(server_for(untrusted));
  EXPECT_TRUE(got.starts_with("error: Versionsprüfung fehlgeschlagen: ")) << got;
  EXPECT_TRUE(untrusted.requests().empty());  // nothing was sent over the refused connection

  HttpsFixture large([](const HttpsRequest&) { return body("0.4.21\n" + std::string(1024 * 1024, 'x')); });
  EXPECT_EQ(check(server_for(large)),
            "error: Antwort konnte nicht gelesen werden: Antwort größer als 64 KiB");

  HttpsFixture just_fits(
      [](const HttpsRequest&) { return body("0.4.21\n" + std::string(64 * 1024 - 7, 'x')); });
  EXPECT_EQ(check(server_for(just_fits)), answer("0.4.21", true, just_fits.origin()));
}

TEST(UpdateCheck, WithoutServerNothingIsSent) {
  EXPECT_EQ(check(UpdateServer{}), "error: Versionsprüfung fehlgeschlagen: Kein Update-Server eingerichtet.");
  EXPECT_EQ(
      check(UpdateServer{"http://127.0.0.1:1"}),
      "error: Versionsprüfung fehlgeschlagen: Ungültige Adresse des Update-Servers: http://127.0.0.1:1");
  EXPECT_EQ(check(UpdateServer{"https://host/path"}),
            "error: Versionsprüfung fehlgeschlagen: Ungültige Adresse des Update-Servers: https://host/path");
}

TEST(UpdateCheck, DownloadPageGoesToTheOpener) {
  app::HeadlessApp handle;
  open_download_page(UpdateServer{"https://updates.example:8443"}, handle);
  EXPECT_EQ(handle.opened(), std::vector<std::string>{"https://updates.example:8443/TRVN/"});
  try {
    open_download_page(UpdateServer{}, handle);
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.text(), "Homepage konnte nicht geöffnet werden: Keine Download-Seite eingerichtet.");
  }
}

// Through the real trevanto-cmd, which takes the server and its CA from the environment.
TEST(UpdateCheck, CommandsThroughTheHeadlessRunner) {
  HttpsFixture fixture([](const HttpsRequest&) { return body("v0.4.21\n"); });
  testing::CmdSession s({}, {{"TREVANTO_UPDATE_BASE_URL", fixture.origin() + "/"},
                             {"TREVANTO_UPDATE_CA_FILE", HttpsFixture::ca_file().string()}});
  auto checked = s.call("check_for_updates");
  ASSERT_TRUE(checked.ok) << checked.error();
  EXPECT_EQ(checked.value.dump(), nlohmann::json::parse(answer("0.4.21", true, fixture.origin())).dump());
  auto opened = s.call("download_and_install_update");
  ASSERT_TRUE(opened.ok) << opened.error();
  EXPECT_TRUE(opened.value.is_null());
  s.close();
  EXPECT_NE(s.stderr_text().find("opened: " + fixture.origin() + "/TRVN/\n"), std::string::npos)
      << s.stderr_text();

  testing::CmdSession none({}, {{"TREVANTO_UPDATE_BASE_URL", ""}});
  auto refused = none.call("check_for_updates");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error(), "Versionsprüfung fehlgeschlagen: Kein Update-Server eingerichtet.");
  auto no_page = none.call("download_and_install_update");
  EXPECT_EQ(no_page.error(), "Homepage konnte nicht geöffnet werden: Keine Download-Seite eingerichtet.");
}

}  // namespace
}  // namespace trevanto::update
