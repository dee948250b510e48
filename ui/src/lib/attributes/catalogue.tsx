// The catalogue of the 70 known cache attributes: names in both languages, GPX name, category, whether a
// "no" state exists, and the icon; plus the attribute tile.
import type { LucideIcon } from "lucide-react";
import * as L from "lucide-react";
import type { ReactNode } from "react";
import "./attributes.css";

export type AttributeCategory = "conditions" | "equipment" | "permissions" | "facilities" | "hazards";

type Icon = { lucide: LucideIcon } | { text: string; sub?: string } | { drawing: ReactNode };

export interface AttributeInfo {
  id: number;
  gpxName: string;
  de: string;
  en: string;
  category: AttributeCategory;
  hasNo: boolean;
  icon: Icon;
}

const lu = (icon: LucideIcon): Icon => ({ lucide: icon });
const tx = (text: string, sub?: string): Icon => (sub ? { text, sub } : { text });
const dr = (drawing: ReactNode): Icon => ({ drawing });

// Own line drawings on a 24 × 24 grid.
const D = {
  swimmer: (
    <>
      <circle cx="16" cy="6" r="2" />
      <path d="M4 13l5-3 3 2 4-3" />
      <path d="M2 17c2 1.5 4 1.5 6 0s4-1.5 6 0 4 1.5 6 0" />
      <path d="M2 21c2 1.5 4 1.5 6 0s4-1.5 6 0 4 1.5 6 0" />
    </>
  ),
  nightMoon: (
    <>
      <path d="M14 3a8 8 0 1 0 7 11 6 6 0 0 1-7-11z" />
      <path d="M18 4l.6 1.4L20 6l-1.4.6L18 8l-.6-1.4L16 6l1.4-.6z" />
    </>
  ),
  carabiner: (
    <>
      <path d="M9 4h5a5 5 0 0 1 5 5v6a5 5 0 0 1-5 5H9a5 5 0 0 1-5-5V9a5 5 0 0 1 5-5z" />
      <path d="M12 8v8" />
    </>
  ),
  diving: (
    <>
      <path d="M3 9h14v5a3 3 0 0 1-3 3h-1l-2-2-2 2H6a3 3 0 0 1-3-3z" />
      <path d="M20 4v10a4 4 0 0 1-4 4" />
    </>
  ),
  snowshoes: (
    <>
      <ellipse cx="8" cy="12" rx="3" ry="8" />
      <ellipse cx="16" cy="12" rx="3" ry="8" />
      <path d="M5 12h6M13 12h6" />
    </>
  ),
  skis: <path d="M4 4l16 16M20 4L4 20M3 6l2-2M19 20l2-2M18 3l3 3M3 18l3 3" />,
  motorcycle: (
    <>
      <circle cx="5" cy="16" r="3" />
      <circle cx="19" cy="16" r="3" />
      <path d="M5 16l4-6h5l5 6M12 10l-1-3h-2M14 10h3" />
    </>
  ),
  quad: (
    <>
      <circle cx="5" cy="17" r="3" />
      <circle cx="19" cy="17" r="3" />
      <path d="M8 17h8M6 11h12l1 3H5zM10 11l1-3h3" />
    </>
  ),
  offroad: (
    <>
      <path d="M3 15V10l3-4h9l3 4h3v5z" />
      <circle cx="7" cy="17" r="2" />
      <circle cx="17" cy="17" r="2" />
    </>
  ),
  snowmobile: (
    <>
      <path d="M4 18h15l2-2M6 14h10l3 2M8 14l2-5h4" />
      <path d="M3 21h18" />
    </>
  ),
  horse: <path d="M5 21v-7l3-5 1-5 3 3h3l4 4-2 2-3-1-2 3v6M9 21v-4" />,
  picnic: <path d="M4 9h16M8 9l-3 10M16 9l3 10M3 14h18M9 14v5M15 14v5" />,
  pram: (
    <>
      <path d="M3 6h8v7h9a5 5 0 0 1-5 4H8a5 5 0 0 1-5-5z" />
      <circle cx="8" cy="20" r="1.5" />
      <circle cx="16" cy="20" r="1.5" />
      <path d="M20 13l1-5" />
    </>
  ),
  threeLeaves: (
    <>
      <path d="M12 21v-8" />
      <path d="M12 13c-4 0-6-3-6-6 3 0 6 2 6 6z" />
      <path d="M12 13c4 0 6-3 6-6-3 0-6 2-6 6z" />
      <path d="M12 10c-2-2-2-5 0-7 2 2 2 5 0 7z" />
    </>
  ),
  snake: <path d="M4 19c3 0 4-2 4-4s-2-3-2-5 2-4 5-4 4 2 4 4-2 3-2 5 1 4 4 4M15 6l3-2 2 1" />,
  cliff: <path d="M3 21V5h6l2 4 1 12M15 6l1 1M18 10l1 1M16 14l1 1" />,
  thorns: <path d="M3 20L21 4M7 16l-2-3M11 12l-2-3M15 8l-2-3M8 15l3 1M12 11l3 1M16 7l3 1" />,
  boldPlus: <path d="M12 5v14M5 12h14" strokeWidth={3.2} />,
  cow: (
    <>
      <path d="M7 8c-2 0-4-1-4-3M17 8c2 0 4-1 4-3" />
      <path d="M7 8h10v6a5 5 0 0 1-10 0z" />
      <path d="M10 16h.01M14 16h.01" />
    </>
  ),
};

const C = (
  id: number,
  gpxName: string,
  de: string,
  category: AttributeCategory,
  hasNo: boolean,
  icon: Icon,
): AttributeInfo => ({
  id,
  gpxName,
  de,
  en: gpxName,
  category,
  hasNo,
  icon,
});

export const ATTRIBUTE_CATALOGUE: readonly AttributeInfo[] = [
  C(6, "Recommended for kids", "Empfohlen für Kinder", "conditions", true, lu(L.Baby)),
  C(7, "Takes less than one hour", "Dauert unter 1 Stunde", "conditions", true, lu(L.Timer)),
  C(8, "Scenic view", "Schöne Aussicht", "conditions", true, lu(L.Binoculars)),
  C(9, "Significant hike", "Längere Wanderung", "conditions", true, lu(L.Footprints)),
  C(10, "Difficult climb", "Schwieriges Klettern", "conditions", true, lu(L.Mountain)),
  C(11, "May require wading", "Waten evtl. erforderlich", "conditions", false, lu(L.WavesHorizontal)),
  C(12, "May require swimming", "Schwimmen evtl. erforderlich", "conditions", false, dr(D.swimmer)),
  C(13, "Available 24/7", "Rund um die Uhr verfügbar", "conditions", true, tx("24/7")),
  C(14, "Recommended at night", "Nachts empfohlen", "conditions", true, lu(L.MoonStar)),
  C(15, "Available in winter", "Im Winter verfügbar", "conditions", true, lu(L.Snowflake)),
  C(40, "Stealth required", "Unauffälligkeit erforderlich", "conditions", true, lu(L.EyeOff)),
  C(47, "Field puzzle", "Feld-Rätsel", "conditions", true, lu(L.Puzzle)),
  C(52, "Night cache", "Nachtcache", "conditions", true, dr(D.nightMoon)),
  C(53, "Park and grab", "Park & Grab", "conditions", true, lu(L.CarFront)),
  C(54, "Abandoned structure", "Verlassenes Bauwerk", "conditions", true, lu(L.Warehouse)),
  C(55, "Short hike (<1 km)", "Kurze Wanderung (<1 km)", "conditions", true, tx("<1", "km")),
  C(56, "Medium hike (1 km–10 km)", "Mittlere Wanderung (1–10 km)", "conditions", true, tx("1-10", "km")),
  C(57, "Long hike (>10 km)", "Lange Wanderung (>10 km)", "conditions", true, tx(">10", "km")),
  C(62, "Seasonal access", "Saisonaler Zugang", "conditions", true, lu(L.CalendarRange)),
  C(63, "Recommended for tourists", "Touristenfreundlich", "conditions", true, lu(L.Camera)),
  C(66, "Teamwork cache", "Teamwork-Cache", "conditions", true, lu(L.Users)),
  C(67, "GeoTour", "GeoTour", "conditions", false, lu(L.Globe)),
  C(69, "Bonus cache", "Bonus-Cache", "conditions", false, lu(L.Gift)),
  C(70, "Power trail", "Power-Trail", "conditions", false, lu(L.Zap)),
  C(71, "Challenge cache", "Challenge-Cache", "conditions", false, lu(L.Trophy)),
  C(72, "Geocaching.com solution checker", "Solution Checker", "conditions", false, lu(L.BadgeCheck)),
  C(45, "Lost and found tour", "Lost & Found Tour", "conditions", false, lu(L.Compass)),
  C(61, "Partnership cache", "Partner-Cache", "conditions", false, lu(L.Handshake)),
  C(3, "Climbing gear required", "Kletterausrüstung erforderlich", "equipment", true, dr(D.carabiner)),
  C(4, "Boat required", "Boot erforderlich", "equipment", true, lu(L.Sailboat)),
  C(5, "Scuba gear required", "Tauchausrüstung erforderlich", "equipment", true, dr(D.diving)),
  C(44, "Flashlight required", "Taschenlampe erforderlich", "equipment", true, lu(L.Flashlight)),
  C(48, "UV light required", "UV-Licht erforderlich", "equipment", true, tx("UV")),
  C(49, "May require snowshoes", "Schneeschuhe evtl. nötig", "equipment", true, dr(D.snowshoes)),
  C(50, "May require cross country skis", "Langlaufski evtl. nötig", "equipment", true, dr(D.skis)),
  C(51, "Special tool required", "Spezialwerkzeug erforderlich", "equipment", true, lu(L.Wrench)),
  C(60, "Wireless beacon", "Funkbake / Chirp", "equipment", true, lu(L.Radio)),
  C(64, "Tree climbing required", "Baumklettern erforderlich", "equipment", true, lu(L.TreePine)),
  C(1, "Dogs", "Hunde erlaubt", "permissions", true, lu(L.Dog)),
  C(2, "Access/parking fee", "Zugangs- oder Parkgebühr", "permissions", false, lu(L.CircleDollarSign)),
  C(32, "Bicycles", "Fahrräder erlaubt", "permissions", true, lu(L.PersonCycling)),
  C(33, "Motorcycles", "Motorräder erlaubt", "permissions", true, dr(D.motorcycle)),
  C(34, "Quads", "Quads erlaubt", "permissions", true, dr(D.quad)),
  C(35, "Off-road vehicles", "Geländewagen erlaubt", "permissions", true, dr(D.offroad)),
  C(36, "Snowmobiles", "Schneemobile erlaubt", "permissions", true, dr(D.snowmobile)),
  C(37, "Horses", "Pferde erlaubt", "permissions", true, dr(D.horse)),
  C(38, "Campfires", "Lagerfeuer erlaubt", "permissions", true, lu(L.Flame)),
  C(46, "Trucks/RVs", "Lkw / Wohnmobile erlaubt", "permissions", true, lu(L.Truck)),
  C(65, "Yard (private residence)", "Vorgarten (Privatgrundstück)", "permissions", true, lu(L.House)),
  C(24, "Wheelchair accessible", "Rollstuhlgerecht", "facilities", true, lu(L.PersonWheelchairMobility)),
  C(25, "Parking nearby", "Parkplatz in der Nähe", "facilities", true, tx("P")),
  C(26, "Public transportation nearby", "ÖPNV in der Nähe", "facilities", false, lu(L.Bus)),
  C(27, "Drinking water nearby", "Trinkwasser in der Nähe", "facilities", true, lu(L.GlassWater)),
  C(28, "Public restrooms nearby", "Öffentliche Toiletten", "facilities", true, tx("WC")),
  C(29, "Telephone nearby", "Telefon in der Nähe", "facilities", true, lu(L.Phone)),
  C(30, "Picnic tables nearby", "Picknicktische in der Nähe", "facilities", true, dr(D.picnic)),
  C(31, "Camping nearby", "Camping in der Nähe", "facilities", true, lu(L.Tent)),
  C(41, "Stroller accessible", "Kinderwagentauglich", "facilities", true, dr(D.pram)),
  C(58, "Fuel nearby", "Tankstelle in der Nähe", "facilities", true, lu(L.Fuel)),
  C(59, "Food nearby", "Essen in der Nähe", "facilities", true, lu(L.Utensils)),
  C(17, "Poisonous plants", "Giftige Pflanzen", "hazards", true, dr(D.threeLeaves)),
  C(18, "Dangerous animals", "Gefährliche Tiere", "hazards", false, dr(D.snake)),
  C(19, "Ticks", "Zecken", "hazards", false, lu(L.Bug)),
  C(20, "Abandoned mine", "Verlassene Mine", "hazards", false, lu(L.Pickaxe)),
  C(21, "Cliff/falling rocks", "Klippen / Steinschlag", "hazards", false, dr(D.cliff)),
  C(22, "Hunting area", "Jagdgebiet", "hazards", false, lu(L.Crosshair)),
  C(23, "Dangerous area", "Gefährliches Gebiet", "hazards", false, lu(L.TriangleAlert)),
  C(39, "Thorns", "Dornen", "hazards", false, dr(D.thorns)),
  C(42, "Needs maintenance", "Wartung erforderlich", "hazards", false, dr(D.boldPlus)),
  C(43, "Livestock nearby", "Nutztiere in der Nähe", "hazards", false, dr(D.cow)),
];

const BY_ID = new Map(ATTRIBUTE_CATALOGUE.map((a) => [a.id, a]));

export function attributeInfo(id: number): AttributeInfo | null {
  return BY_ID.get(id) ?? null;
}

export function attributeDisplayName(id: number, fallback: string, language: string): string {
  const info = attributeInfo(id);
  if (!info) return fallback;
  return language === "en" ? info.en : info.de;
}

export function attributeIcon(id: number, size: number): ReactNode {
  const icon = attributeInfo(id)?.icon;
  if (!icon) return <L.CircleQuestionMark size={size} aria-hidden="true" data-icon="unknown" />;
  if ("lucide" in icon) {
    const Comp = icon.lucide;
    return <Comp size={size} aria-hidden="true" />;
  }
  if ("text" in icon) {
    return (
      <span className="attr-text-icon" style={{ fontSize: Math.max(8, Math.round(size * 0.45)) }} aria-hidden="true">
        {icon.text}
        {icon.sub ? <small>{icon.sub}</small> : null}
      </span>
    );
  }
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={1.9}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
    >
      {icon.drawing}
    </svg>
  );
}

export function AttributeIconTile({
  id,
  inc,
  size = 30,
  title,
}: {
  id: number;
  inc?: boolean;
  size?: number;
  title: string;
}) {
  const state = inc === undefined ? "neutral" : inc ? "yes" : "no";
  return (
    <span
      className={`attr-tile attr-${state}`}
      style={{ width: size, height: size }}
      title={title}
      aria-label={title}
      role="img"
      data-attribute-id={id}
    >
      {attributeIcon(id, Math.max(12, Math.round(size * 0.6)))}
      {state === "no" ? (
        <svg className="attr-slash" viewBox="0 0 30 30" aria-hidden="true">
          <path d="M4.5 25.5L25.5 4.5" stroke="currentColor" strokeWidth={2.8} strokeLinecap="round" />
        </svg>
      ) : null}
    </span>
  );
}
