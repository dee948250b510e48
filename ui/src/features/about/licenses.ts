// What the about dialog names in its licences view: the map and geodata sources and the open-source
// components of the page and of the program (with the npm package or CMake link target each one stands for).

export interface DataSource {
  name: string;
  url: string;
  license: string;
  note: { de: string; en: string };
}

export const DATA_SOURCES: DataSource[] = [
  {
    name: "OpenStreetMap",
    url: "https://www.openstreetmap.org/copyright",
    license: "ODbL",
    note: { de: "Kartendaten der Basiskarte", en: "Base map data" },
  },
  {
    name: "OpenTopoMap",
    url: "https://opentopomap.org/about",
    license: "CC-BY-SA",
    note: { de: "Topografische Kartenkacheln", en: "Topographic tiles" },
  },
  {
    name: "CyclOSM",
    url: "https://www.cyclosm.org",
    license: "ODbL / CC0",
    note: { de: "Kartenstil für Rad und Outdoor", en: "Cycling map style" },
  },
  {
    name: "Esri World Imagery",
    url: "https://www.esri.com",
    license: "Esri",
    note: { de: "Satellitenkacheln", en: "Satellite tiles" },
  },
  {
    name: "Natural Earth",
    url: "https://www.naturalearthdata.com",
    license: "Public Domain",
    note: {
      de: "Ländergrenzen der Statistikkarten (über world-atlas)",
      en: "Country borders of the statistics maps (via world-atlas)",
    },
  },
  {
    name: "SRTM terrain tiles",
    url: "https://registry.opendata.aws/terrain-tiles/",
    license: "Public Domain",
    note: { de: "Höhenkacheln", en: "Elevation tiles" },
  },
];

export interface OssComponent {
  name: string;
  url: string;
  license: string;
  attribution: string;
  npm?: string[];
  cmake?: string[];
}

export const OSS_COMPONENTS: OssComponent[] = [
  {
    name: "React",
    url: "https://react.dev",
    license: "MIT",
    attribution: "Copyright (c) Meta Platforms, Inc. and affiliates.",
    npm: ["react", "react-dom"],
  },
  {
    name: "Lucide",
    url: "https://lucide.dev",
    license: "ISC",
    attribution:
      "Copyright (c) Lucide Icons and Contributors; portions Copyright (c) 2013-2022 Cole Bemis (Feather, MIT).",
    npm: ["lucide-react"],
  },
  {
    name: "Leaflet",
    url: "https://leafletjs.com",
    license: "BSD-2-Clause",
    attribution: "Copyright (c) 2010-2023, Volodymyr Agafonkin; Copyright (c) 2010-2011, CloudMade.",
    npm: ["leaflet"],
  },
  {
    name: "Floating UI",
    url: "https://floating-ui.com",
    license: "MIT",
    attribution: "Copyright (c) 2021-present Floating UI contributors.",
    npm: ["@floating-ui/react"],
  },
  {
    name: "focus-trap",
    url: "https://github.com/focus-trap/focus-trap",
    license: "MIT",
    attribution: "Copyright (c) 2015-2016 David Clark.",
    npm: ["focus-trap"],
  },
  {
    name: "tabbable",
    url: "https://github.com/focus-trap/tabbable",
    license: "MIT",
    attribution: "Copyright (c) 2015 David Clark.",
    npm: ["tabbable"],
  },
  {
    name: "topojson-client",
    url: "https://github.com/topojson/topojson-client",
    license: "ISC",
    attribution: "Copyright 2012-2019 Michael Bostock.",
    npm: ["topojson-client"],
  },
  {
    name: "world-atlas",
    url: "https://github.com/topojson/world-atlas",
    license: "ISC",
    attribution: "Copyright 2013-2019 Michael Bostock; data from Natural Earth.",
    npm: ["world-atlas"],
  },
  {
    name: "GTK",
    url: "https://www.gtk.org",
    license: "LGPL-2.1-or-later",
    attribution: "Copyright (C) The GTK Team.",
    cmake: ["PkgConfig::GTK"],
  },
  {
    name: "WebKitGTK and libsoup",
    url: "https://webkitgtk.org",
    license: "LGPL-2.1 / BSD-2-Clause",
    attribution: "Copyright (C) Apple Inc., Igalia S.L., the WebKit contributors and the libsoup contributors.",
    cmake: ["PkgConfig::WEBKIT"],
  },
  {
    name: "GLib",
    url: "https://gitlab.gnome.org/GNOME/glib",
    license: "LGPL-2.1-or-later",
    attribution: "Copyright (C) The GLib Team and contributors.",
  },
  {
    name: "SQLite",
    url: "https://sqlite.org",
    license: "Public Domain",
    attribution: "D. Richard Hipp and the SQLite developers dedicated SQLite to the public domain.",
    cmake: ["PkgConfig::SQLITE"],
  },
  {
    name: "JSON for Modern C++",
    url: "https://github.com/nlohmann/json",
    license: "MIT",
    attribution: "Copyright (c) 2013-2022 Niels Lohmann.",
    cmake: ["nlohmann_json::nlohmann_json"],
  },
  {
    name: "{fmt}",
    url: "https://fmt.dev",
    license: "MIT",
    attribution: "Copyright (c) 2012 - present, Victor Zverovich and {fmt} contributors.",
    cmake: ["fmt::fmt"],
  },
  {
    name: "ICU",
    url: "https://icu.unicode.org",
    license: "Unicode-3.0",
    attribution: "Copyright (C) 2016 and later Unicode, Inc. and others.",
    cmake: ["ICU::uc", "ICU::i18n", "ICU::data"],
  },
  {
    name: "libxml2",
    url: "https://gitlab.gnome.org/GNOME/libxml2",
    license: "MIT",
    attribution: "Copyright (C) 1998-2012 Daniel Veillard.",
    cmake: ["LibXml2::LibXml2"],
  },
  {
    name: "zlib",
    url: "https://zlib.net",
    license: "Zlib",
    attribution: "Copyright (C) 1995-2022 Jean-loup Gailly and Mark Adler.",
    cmake: ["ZLIB::ZLIB"],
  },
  {
    name: "Minizip",
    url: "https://github.com/madler/zlib/tree/master/contrib/minizip",
    license: "Zlib",
    attribution: "Copyright (C) 1998-2010 Gilles Vollant; 2009-2010 Mathias Svensson.",
    cmake: ["PkgConfig::MINIZIP"],
  },
  {
    name: "Brotli",
    url: "https://github.com/google/brotli",
    license: "MIT",
    attribution: "Copyright (c) 2009, 2010, 2013-2016 by the Brotli Authors.",
    cmake: ["PkgConfig::BROTLI"],
  },
  {
    name: "libcurl",
    url: "https://curl.se",
    license: "curl",
    attribution: "Copyright (c) 1996 - 2023, Daniel Stenberg and many contributors.",
    cmake: ["CURL::libcurl"],
  },
  {
    name: "OpenSSL",
    url: "https://www.openssl.org",
    license: "Apache-2.0",
    attribution: "Copyright (c) 1998-2023 The OpenSSL Project Authors.",
  },
  {
    name: "Lua",
    url: "https://www.lua.org",
    license: "MIT",
    attribution: "Copyright (C) 1994-2023 Lua.org, PUC-Rio.",
    cmake: ["PkgConfig::LUA"],
  },
  {
    name: "Asio",
    url: "https://think-async.com/Asio/",
    license: "BSL-1.0",
    attribution: "Copyright (c) 2003-2023 Christopher M. Kohlhoff.",
  },
  {
    name: "GNU C Library",
    url: "https://www.gnu.org/software/libc/",
    license: "LGPL-2.1-or-later",
    attribution: "Copyright (C) Free Software Foundation, Inc.",
    cmake: ["Threads::Threads"],
  },
];
