// The marker canvas's list: world positions of the markers and the distinct looks they are drawn with.
import type { MarkerLook } from "./model";

const MAX_LAT = 85.0511287798;

// World position in units of one 256-pixel tile at zoom 0 (Web Mercator, as the map's projection).
function worldX(lon: number): number {
  return (lon + 180) / 360;
}
function worldY(lat: number): number {
  const clamped = Math.max(-MAX_LAT, Math.min(MAX_LAT, lat));
  const s = Math.sin((clamped * Math.PI) / 180);
  return 0.5 - Math.log((1 + s) / (1 - s)) / (4 * Math.PI);
}

// Equal looks give equal keys, whichever object holds them.
export function lookKey(l: MarkerLook): string {
  return `${l.state}|${l.fill}|${l.fillOpacity}|${l.stroke}|${l.weight}|${l.dash?.join(",") ?? ""}|${l.typeColor}`;
}

// The canvas's markers in drawing order (later ones lie on top): world positions and an index into the
// distinct looks, added a marker at a time so that a long list can be built in slices.
export class MarkerList {
  readonly wx: Float64Array;
  readonly wy: Float64Array;
  readonly spriteOf: Uint16Array;
  readonly looks: MarkerLook[] = [];
  readonly lookKeys: string[] = [];
  length = 0;
  private readonly byLook = new Map<MarkerLook, number>();
  private readonly byKey = new Map<string, number>();

  constructor(capacity: number) {
    this.wx = new Float64Array(capacity);
    this.wy = new Float64Array(capacity);
    this.spriteOf = new Uint16Array(capacity);
  }

  add(lat: number, lon: number, look: MarkerLook): void {
    const i = this.length++;
    this.wx[i] = worldX(lon);
    this.wy[i] = worldY(lat);
    let s = this.byLook.get(look);
    if (s === undefined) {
      const key = lookKey(look);
      s = this.byKey.get(key);
      if (s === undefined) {
        s = this.looks.length;
        this.looks.push(look);
        this.lookKeys.push(key);
        this.byKey.set(key, s);
      }
      this.byLook.set(look, s);
    }
    this.spriteOf[i] = s;
  }
}
