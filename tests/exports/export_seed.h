// A small cache database for the export command tests: three caches with 2, 0 and 1 logs and 1, 0 and 3
// child waypoints (prefixes of 2, 1, 3 and 4 characters).
#pragma once

namespace trevanto::testing {

inline constexpr const char* kExportSeed = R"sql(
INSERT INTO caches (gc_code, cache_id, name, cache_type, container, difficulty, terrain, favorite_points,
  lat, lon, elevation, has_corrected_coords, orig_lat, orig_lon, placed_by, owner, owner_id, placed_date,
  country, state, available, archived, found, found_date, short_description, short_description_html,
  long_description, long_description_html, encoded_hints, url, gpx_desc, sym, personal_note)
VALUES
  ('GCA1', '1001', 'Alte Eiche & Co', 'Traditional Cache', 'Small', 1.5, 2, 7, 48.1375, 11.575, 519.5,
   1, 48.0, 11.5, 'Placer', 'Owner', 'o1', '2020-01-02', 'Germany', 'Bayern', 1, 0, 1, '2024-05-02',
   'kurz <b>', 1, 'lang', 0, 'Hinweis', 'https://coord.info/GCA1', 'GCA1 by Owner', 'Geocache', 'Notiz'),
  ('GCB2', NULL, 'Leer', 'Unknown Cache', 'Other', NULL, NULL, NULL, -33.5, 151, NULL,
   0, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 1, 0, 0, NULL,
   NULL, 0, NULL, 0, NULL, NULL, NULL, NULL, NULL),
  ('GCC3', '1003', 'Mehrstufig', 'Multi-cache', 'Regular', 3, 4.5, 0, 47.5, 10.25, NULL,
   0, NULL, NULL, 'Team', 'Team', NULL, '2021-07-08', 'Austria', 'Tirol', 0, 1, 0, NULL,
   'kurz', 0, 'lang <i>', 1, '', NULL, NULL, NULL, NULL);
INSERT INTO cache_attributes (gc_code, attribute_id, inc, name) VALUES
  ('GCA1', 1, 1, 'Dogs'), ('GCA1', 6, 0, 'Recommended for kids');
INSERT INTO cache_logs (log_id, gc_code, log_date, log_type, finder, finder_id, text, encoded, log_lat, log_lon)
VALUES
  ('L1', 'GCA1', '2024-05-01T10:00:00Z', 'Found it', 'Anna', 'a1', 'TFTC & danke', 0, 48.1, 11.5),
  ('L2', 'GCA1', '2023-04-01T00:00:00Z', 'Didn''t find it', 'Ben', NULL, 'nix', 1, NULL, NULL),
  ('L3', 'GCC3', '2022-01-01T00:00:00Z', 'Write note', 'Cleo', NULL, 'Notiz', 0, NULL, NULL);
INSERT INTO waypoints (code, parent_gc_code, prefix, name, waypoint_type, lat, lon, comment, url) VALUES
  ('PKA1', 'GCA1', 'PK', 'Parkplatz', 'Parking Area', 48.14, 11.58, 'frei', 'https://coord.info/PKA1'),
  ('PC3', 'GCC3', 'P', 'Stage 1', 'Physical Stage', 47.51, 10.26, NULL, NULL),
  ('S01C3', 'GCC3', 'S01', 'Stage 2', 'Physical Stage', 47.52, 10.27, 'Dose', NULL),
  ('FNLXC3', 'GCC3', 'FNLX', 'Final', 'Final Location', 47.53, 10.28, NULL, '');
)sql";

}  // namespace trevanto::testing
