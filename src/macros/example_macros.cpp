// The two built-in example macros.
#include "macros/macro_files.h"

namespace trevanto::macros {

namespace {

// Holds two ready-made Lua scripts as raw string literals and hands each out through an accessor.
// The C++ side never parses them. They run only on an engine where the globals they call, such as
// filtered_caches, set_user_data, each and show_form, are already registered. The text up to the
// closing lua delimiter reaches Lua byte for byte, so that delimiter must not occur inside a
// script. The first script needs no input: it walks the filtered caches once, counts those within
// 15 km, writes user data 4 for archived unfound ones and prints popular unfound ones.
constexpr std::string_view kExampleMacro = R"lua(-- ==========================================================
-- Beispiel-Makro für Trevanto
-- Sprache: Lua 5.4
-- ==========================================================
-- Tipp: Zuerst einen Probelauf (Dry-Run) starten, dann echt ausführen.
-- Ein echter Lauf übernimmt alle Änderungen in einer einzigen Transaktion.

-- Leere Werte in Cache-Maps sind null; für Vergleiche zählen sie als 0.
local function num(value)
  if value == nil or value == null then return 0 end
  return value
end

-- Bezugspunkt: die Heimkoordinaten, sonst Frankfurt am Main
local ref_lat, ref_lon
if has_home_coords() then
  ref_lat = home_lat()
  ref_lon = home_lon()
else
  ref_lat = 50.1109
  ref_lon = 8.6821
end

-- Alternativen: caches() für alle Caches, selected_caches() für die markierten
local list = filtered_caches()
print("Prüfe " .. #list .. " gefilterte Caches...")

local marked = 0
local near_count = 0

for c in each(list) do
  local dist = round(distance_km(ref_lat, ref_lon, c.lat, c.lon), 1)
  if dist <= 15.0 then
    near_count = near_count + 1
  end

  if c.archived == true and c.found == false then
    set_user_data(c.gc_code, 4, "Archiviert (prüfen)")
    print("Markiert: " .. c.gc_code .. " - " .. c.name .. " (" .. dist .. " km)")
    marked = marked + 1
  end

  if num(c.favorite_points) >= 50 and c.found == false then
    print("★ Top-Cache: " .. c.gc_code .. " (" .. num(c.favorite_points) .. " Fav, D" .. tostring(c.difficulty)
      .. "/T" .. tostring(c.terrain) .. ") - " .. c.name)
  end
end

print(string.rep("-", 40))
print("Caches im 15-km-Umkreis: " .. near_count)
print("Archivierte markiert (Benutzerdaten 4): " .. marked)
)lua";

// The script asks first and acts afterwards: a cancelled form returns before any cache list is
// fetched. The ids in the form table are the keys read back from answer.values and answer.button,
// so both places must change together. The slot options carry strings, hence to_int before
// set_user_data. The count button takes the same loop as apply and leaves out only the write, so
// both report the same hits. With the default minimum of 25, a cache with null favourite points
// counts as 0 and is skipped, while one with exactly 25 is kept.
constexpr std::string_view kGuiExampleMacro =
    R"lua(-- ==========================================================
-- Formular-Beispiel-Makro für Trevanto
-- Sprache: Lua 5.4 mit Popup-Formular (show_form)
-- ==========================================================
-- Zeigt, wie man Eingabe-Popups baut: Textfelder, Auswahllisten, Zahlenfelder,
-- Checkboxen, Radio-Buttons und eigene Aktions-Buttons.
-- Tipp: Zuerst einen Probelauf (Dry-Run) starten.

local function num(value)
  if value == nil or value == null then return 0 end
  return value
end

local answer = show_form({
  title = "Caches interaktiv markieren",
  description = "Wähle Quelle, Kriterien und Zielfeld für deine Markierung:",
  width = 500,
  fields = {
    {
      type = "radio", id = "source", label = "Welche Caches prüfen?", value = "filtered",
      options = {
        { value = "filtered", label = "Aktuell gefilterte Caches (" .. filtered_count() .. ")" },
        { value = "selected", label = "Markierte Caches (" .. selected_count() .. ")" },
        { value = "all", label = "Gesamte Datenbank (" .. cache_count() .. ")" },
      },
    },
    { type = "divider" },
    {
      type = "select", id = "slot", label = "Benutzerdaten-Zielfeld", value = "1",
      options = {
        { value = "1", label = "Benutzerdaten 1" },
        { value = "2", label = "Benutzerdaten 2" },
        { value = "3", label = "Benutzerdaten 3" },
        { value = "4", label = "Benutzerdaten 4" },
      },
    },
    {
      type = "text", id = "tag", label = "Text / Markierung", placeholder = "z. B. Favoriten-Tour",
      value = "Top-Cache", required = true,
    },
    {
      type = "number", id = "min_fav", label = "Mindestens Favoritenpunkte",
      value = 25, min = 0, max = 10000, step = 5,
    },
    { type = "checkbox", id = "only_unfound", label = "Nur noch nicht gefundene Caches berücksichtigen", value = true },
    { type = "checkbox", id = "skip_archived", label = "Archivierte Caches überspringen", value = true },
  },
  buttons = {
    { id = "apply", label = "Caches markieren", primary = true },
    { id = "count", label = "Nur zählen" },
    { id = "cancel", label = "Abbrechen", cancel = true },
  },
})

if answer.cancelled or answer.button == "cancel" then
  print("Makro vom Benutzer abgebrochen.")
  return
end

local values = answer.values
local source = values.source
local list
if source == "selected" then
  list = selected_caches()
elseif source == "all" then
  list = caches()
else
  list = filtered_caches()
end
local slot = to_int(values.slot)
local min_fav = to_int(values.min_fav)
local tag = tostring(values.tag or ""):match("^%s*(.-)%s*$")
local count_only = answer.button == "count"

print("Quelle: " .. tostring(source) .. " (" .. #list .. " Caches), Min. Fav: " .. min_fav)

local hits = 0
for c in each(list) do
  local skip = (values.only_unfound == true and c.found == true)
    or (values.skip_archived == true and c.archived == true)
    or num(c.favorite_points) < min_fav
  if not skip then
    hits = hits + 1
    if not count_only then
      set_user_data(c.gc_code, slot, tag)
    end
    print("• " .. c.gc_code .. " (" .. num(c.favorite_points) .. " Fav) – " .. c.name)
  end
end

local summary
if count_only then
  summary = "Es wurden " .. hits .. " passende Caches gefunden (keine Änderungen vorgenommen)."
else
  summary = hits .. " Caches wurden in Benutzerdaten " .. slot .. " mit \"" .. tag .. "\" markiert."
end

print(string.rep("-", 40))
print(summary)
alert("Ergebnis", summary)
)lua";

}  // namespace

// The view points at a literal with static storage, so it stays valid for the whole program and
// callers need not copy it. An editor that lets the user change the text needs its own string.
std::string_view example_macro_code() { return kExampleMacro; }
// Same lifetime as the view above. This script depends on show_form and alert in addition to the
// cache functions, so it needs a host that can answer a form.
std::string_view gui_example_macro_code() { return kGuiExampleMacro; }

}  // namespace trevanto::macros
