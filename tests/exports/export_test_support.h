// Helpers of the export tests: reading files, schema validation with xmllint, running GPSBabel.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/temp_dir.h"

namespace trevanto::testing {

inline std::string read_file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void write_file_bytes(const std::filesystem::path& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary);
  out << data;
}

inline const std::filesystem::path kExportFixtures = std::filesystem::path(TREVANTO_FIXTURES) / "exports";

// Runs a shell command; its exit status and what it printed (stdout and stderr).
struct CommandRun {
  int status = -1;
  std::string output;
};

inline CommandRun run_command(const std::string& command) {
  CommandRun run;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return run;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) run.output.append(buf, n);
  const int raw = ::pclose(pipe);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}

inline std::string shell_quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out.push_back(c);
  }
  return out + "'";
}

// The GSAK extension's elements as the writer uses them, all optional, in writing order.
inline constexpr const char* kGsakSchema = R"(<?xml version="1.0" encoding="utf-8"?>
<xsd:schema xmlns:xsd="http://www.w3.org/2001/XMLSchema" targetNamespace="http://www.gsak.net/xmlv1/6"
    xmlns="http://www.gsak.net/xmlv1/6" elementFormDefault="qualified">
  <xsd:element name="wptExtension">
    <xsd:complexType>
      <xsd:sequence>
        <xsd:element name="FavPoints" type="xsd:integer" minOccurs="0"/>
        <xsd:element name="LatBeforeCorrect" type="xsd:decimal" minOccurs="0"/>
        <xsd:element name="LonBeforeCorrect" type="xsd:decimal" minOccurs="0"/>
        <xsd:element name="IsCorrected" type="xsd:boolean" minOccurs="0"/>
        <xsd:element name="UserFound" type="xsd:string" minOccurs="0"/>
        <xsd:element name="GcNote" type="xsd:string" minOccurs="0"/>
        <xsd:element name="Parent" type="xsd:string" minOccurs="0"/>
      </xsd:sequence>
    </xsd:complexType>
  </xsd:element>
</xsd:schema>
)";

// Validates a GPX file against GPX 1.0, Groundspeak 1.0.1 and the GSAK schema; the status is 0 when valid.
inline CommandRun validate_gpx(const std::filesystem::path& file) {
  TempDir dir;
  const std::filesystem::path xsd = std::filesystem::path(TREVANTO_FIXTURES) / "xsd";
  write_file_bytes(dir / "gsak.xsd", kGsakSchema);
  write_file_bytes(dir / "all.xsd",
                   "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                   "<xsd:schema xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">\n"
                   "<xsd:import namespace=\"http://www.topografix.com/GPX/1/0\" schemaLocation=\"" +
                       (xsd / "gpx10.xsd").string() +
                       "\"/>\n"
                       "<xsd:import namespace=\"http://www.groundspeak.com/cache/1/0/1\" "
                       "schemaLocation=\"" +
                       (xsd / "cache101.xsd").string() +
                       "\"/>\n"
                       "<xsd:import namespace=\"http://www.gsak.net/xmlv1/6\" schemaLocation=\"" +
                       (dir / "gsak.xsd").string() + "\"/>\n</xsd:schema>\n");
  return run_command("xmllint --nonet --noout --schema " + shell_quote((dir / "all.xsd").string()) + " " +
                     shell_quote(file.string()));
}

}  // namespace trevanto::testing
