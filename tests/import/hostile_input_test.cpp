// Import paths and files that are not what they claim: devices, FIFOs, folders, endless streams, HTML saved
// as GPX, tags with huge attribute lists. Each gives a clear text, ends in bounded time and writes nothing to
// standard error.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>

#include "support/cmd_session.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

namespace trevanto::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class HostileInput : public ::testing::Test {
 protected:
  HostileInput() {
    auto created = session.call("create_database", {{"name", "Caches"}});
    EXPECT_TRUE(created.ok) << created.error();
    fifo = (dir / "pipe.gpx").string();
    EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  }
  std::string write(const std::string& name, const std::string& bytes) {
    const std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  TempDir dir;
  CmdSession session;
  std::string fifo;
};

struct PathCase {
  const char* command;
  const char* key;  // "paths" (a list) or "path"
  std::string path;
  std::string expected;  // a part of the warning or error
};

// Nothing that is not a regular file is read: a FIFO would block, /dev/zero never ends.
TEST_F(HostileInput, NonRegularFilesAreRefused) {
  const std::string folder = dir.path().string();
  const PathCase cases[] = {
      {"import_gpx_files", "paths", fifo,
       "Datei '" + fifo + "' konnte nicht gelesen werden: keine reguläre Datei"},
      {"import_gpx_files", "paths", "/dev/zero", "konnte nicht gelesen werden: keine reguläre Datei"},
      {"import_gpx_files", "paths", folder, "konnte nicht gelesen werden: keine reguläre Datei"},
      {"import_field_notes", "paths", fifo,
       "pipe.gpx: Field-Notes-Datei konnte nicht gelesen werden: keine reguläre Datei"},
      {"import_field_notes", "paths", "/dev/zero",
       "Field-Notes-Datei konnte nicht gelesen werden: keine reguläre Datei"},
      {"import_project_gc_csv", "path", fifo, "CSV-Datei konnte nicht gelesen werden: keine reguläre Datei"},
      {"import_project_gc_csv", "path", "/dev/zero",
       "CSV-Datei konnte nicht gelesen werden: keine reguläre Datei"},
      {"import_gsak_database", "path", fifo, "konnte nicht geöffnet werden: keine reguläre Datei"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.path);
    const json args = std::string(c.key) == "paths" ? json{{"paths", {c.path}}} : json{{"path", c.path}};
    const auto start = std::chrono::steady_clock::now();
    auto answer = session.call(c.command, args);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    const std::string text = answer.ok ? answer.value.dump() : answer.error();
    EXPECT_NE(text.find(c.expected), std::string::npos) << text;
  }
  // A ZIP archive that is a FIFO, named .zip.
  const std::string zip_fifo = (dir / "pipe.zip").string();
  ASSERT_EQ(::mkfifo(zip_fifo.c_str(), 0600), 0);
  auto answer = session.call("import_gpx_files", {{"paths", {zip_fifo}}});
  ASSERT_TRUE(answer.ok) << answer.error();
  EXPECT_EQ(answer.value["warnings"],
            json::array({"pipe.zip: ZIP-Datei konnte nicht geöffnet werden: keine reguläre Datei"}));
}

// A text file over 256 MiB (sparse, so it costs no disk) is refused instead of read whole.
TEST_F(HostileInput, TextImportsAreCapped) {
  const std::string big = (dir / "notes.txt").string();
  {
    std::ofstream out(big, std::ios::binary);
    out << "GC1,2024-01-01,Found it\n";
  }
  fs::resize_file(big, (256ull << 20) + 1);
  auto answer = session.call("import_field_notes", {{"paths", {big}}});
  ASSERT_TRUE(answer.ok) << answer.error();
  EXPECT_EQ(answer.value["warnings"],
            json::array(
                {"notes.txt: Field-Notes-Datei konnte nicht gelesen werden: Datei ist größer als 256 MiB"}));
  answer = session.call("import_project_gc_csv", {{"path", big}});
  EXPECT_EQ(answer.error(), "CSV-Datei konnte nicht gelesen werden: Datei ist größer als 256 MiB");
}

// XML that is not GPX: the reader's "not acceptable" warning, the file not counted, nothing on stderr.
TEST_F(HostileInput, OtherXmlAndHugeTagsAreWarningsWithoutNoise) {
  std::string many_attributes = "<?xml version=\"1.0\"?><gpx><wpt lat=\"1\" lon=\"2\"";
  for (int i = 0; i < 200000; ++i) many_attributes += " a" + std::to_string(i) + "=\"x\"";
  many_attributes += "/></gpx>";
  std::string thousand = "<?xml version=\"1.0\"?>\n<gpx>\n<wpt lat=\"1\" lon=\"2\"";
  for (int i = 0; i < 998; ++i) thousand += " a" + std::to_string(i) + "='>'";
  thousand += "><name>GC1</name></wpt><!-- a=b c=d --><![CDATA[ x=y ]]></gpx>";
  const std::string paths[] = {
      write("page.gpx", "<!DOCTYPE html><html><body><p>Anmelden</p></body></html>"),
      write("page2.gpx", "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body>x</body></html>"),
      write("kml.gpx", "<?xml version=\"1.0\"?><kml><Placemark/></kml>"),
      write("attrs.gpx", many_attributes),
      write("truncated.gpx", "<?xml version=\"1.0\"?><gpx><wpt lat=\"1\" lon=\"2\"><name>GC1</na"),
      write("nsbad.gpx", "<?xml version=\"1.0\"?><gpx xmlns:a=\"relative/uri\"><a:b/></gpx>"),
      write("thousand.gpx", thousand),
  };
  const auto start = std::chrono::steady_clock::now();
  auto answer = session.call("import_gpx_files", {{"paths", paths}});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  ASSERT_TRUE(answer.ok) << answer.error();
  EXPECT_EQ(answer.value["filesProcessed"], 2);  // the namespace warning and the 998 attributes are accepted
  const auto& warnings = answer.value["warnings"];
  ASSERT_EQ(warnings.size(), 6u) << warnings.dump();
  EXPECT_EQ(warnings[0], "Ungültiges GPX/XML-Format: document type declarations are not allowed");
  EXPECT_EQ(warnings[1], "Ungültiges GPX/XML-Format: the root element is <html>, not <gpx>");
  EXPECT_EQ(warnings[2], "Ungültiges GPX/XML-Format: the root element is <kml>, not <gpx>");
  EXPECT_EQ(warnings[3], "Ungültiges GPX/XML-Format: an element with more than 1000 attributes (line 1)");
  EXPECT_NE(warnings[4].get<std::string>().find("Ungültiges GPX/XML-Format: "), std::string::npos);
  EXPECT_EQ(warnings[5], "nsbad.gpx: Keine Caches gefunden.") << "read without fault, but nothing in it";
  EXPECT_EQ(answer.value["imported"], 1);
  session.close();
  EXPECT_EQ(session.stderr_text(), "");
}

}  // namespace
}  // namespace trevanto::testing
