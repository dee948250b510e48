// The tour's route computations: legs and totals, the route length, and the route optimiser (nearest
// neighbour, then 2-opt over a precomputed distance table).
import { haversineKm, initialBearingDeg, type LatLon } from "../../lib/geo";

export interface TourLeg<T> {
  stop: T;
  legKm: number | null;
  bearingDeg: number | null;
  cumulativeKm: number;
}

export interface TourSummary<T> {
  stops: TourLeg<T>[];
  returnLeg: { km: number; bearingDeg: number } | null;
  totalKm: number;
  walkMinutes: number;
}

export interface OptimizeResult<T> {
  order: T[];
  kmBefore: number;
  kmAfter: number;
  kmSaved: number;
}

const dist = (a: LatLon, b: LatLon) => haversineKm(a.lat, a.lon, b.lat, b.lon);

// A 25 % detour at 4.5 km/h.
export function walkingMinutes(km: number): number {
  return Math.round(((km * 1.25) / 4.5) * 60);
}

export function summarizeTour<T extends LatLon>(
  stops: readonly T[],
  start: LatLon | null,
  roundTrip: boolean,
): TourSummary<T> {
  let total = 0;
  const legs: TourLeg<T>[] = [];
  stops.forEach((stop, i) => {
    const from = i === 0 ? start : stops[i - 1]!;
    if (!from) {
      legs.push({ stop, legKm: null, bearingDeg: null, cumulativeKm: total });
      return;
    }
    const km = dist(from, stop);
    total += km;
    legs.push({
      stop,
      legKm: km,
      bearingDeg: initialBearingDeg(from.lat, from.lon, stop.lat, stop.lon),
      cumulativeKm: total,
    });
  });
  let returnLeg: TourSummary<T>["returnLeg"] = null;
  if (roundTrip && stops.length > 0) {
    const last = stops[stops.length - 1]!;
    const to = start ?? (stops.length >= 2 ? stops[0]! : null);
    if (to) {
      const km = dist(last, to);
      total += km;
      returnLeg = { km, bearingDeg: initialBearingDeg(last.lat, last.lon, to.lat, to.lon) };
    }
  }
  return { stops: legs, returnLeg, totalKm: total, walkMinutes: walkingMinutes(total) };
}

export function routeLength(stops: readonly LatLon[], start: LatLon | null, roundTrip: boolean): number {
  if (stops.length === 0) return 0;
  let km = start ? dist(start, stops[0]!) : 0;
  for (let i = 1; i < stops.length; i++) km += dist(stops[i - 1]!, stops[i]!);
  if (roundTrip) {
    const last = stops[stops.length - 1]!;
    if (start) km += dist(last, start);
    else if (stops.length >= 2) km += dist(last, stops[0]!);
  }
  return km;
}

const MAX_PASSES = 40;
const MIN_GAIN_KM = 0.000001;
const NONE = -1;

// Distances between the stops and, at index n, the start point.
function distanceTable(stops: readonly LatLon[], start: LatLon | null): { table: Float64Array; size: number } {
  const points = start ? [...stops, start] : [...stops];
  const size = points.length;
  const table = new Float64Array(size * size);
  for (let a = 0; a < size; a++) {
    for (let b = a + 1; b < size; b++) {
      const d = dist(points[a]!, points[b]!);
      table[a * size + b] = d;
      table[b * size + a] = d;
    }
  }
  return { table, size };
}

export function optimizeTourRoute<T extends LatLon>(
  stops: readonly T[],
  start: LatLon | null,
  roundTrip: boolean,
  keepFirstFixed: boolean,
): OptimizeResult<T> {
  const kmBefore = routeLength(stops, start, roundTrip);
  const c = stops.length;
  if (c <= 2) return { order: [...stops], kmBefore, kmAfter: kmBefore, kmSaved: 0 };

  const { table, size } = distanceTable(stops, start);
  const home = start ? c : NONE;
  const d = (a: number, b: number) => table[a * size + b]!;

  // Nearest neighbour from the first stop, or from the stop nearest to the start point.
  const placed = new Uint8Array(c);
  const order: number[] = [];
  let first = 0;
  if (!keepFirstFixed && home !== NONE) {
    for (let k = 1; k < c; k++) if (d(home, k) < d(home, first)) first = k;
  }
  order.push(first);
  placed[first] = 1;
  while (order.length < c) {
    const last = order[order.length - 1]!;
    let best = NONE;
    for (let k = 0; k < c; k++) {
      if (placed[k]) continue;
      if (best === NONE || d(last, k) < d(last, best)) best = k;
    }
    order.push(best);
    placed[best] = 1;
  }

  if (c >= 4 && c <= 400) twoOpt(order, d, home, roundTrip, keepFirstFixed ? 1 : 0);

  const result = order.map((k) => stops[k]!);
  const kmAfter = routeLength(result, start, roundTrip);
  return { order: result, kmBefore, kmAfter, kmSaved: Math.max(0, kmBefore - kmAfter) };
}

// Reverses segments while that shortens the route. On a round trip without a start point, a segment that
// begins at position 0 is weighed against the closing leg (the last stop is the point before it), and
// reversing the whole order is skipped (it leaves the cycle as it is).
function twoOpt(
  order: number[],
  d: (a: number, b: number) => number,
  home: number,
  roundTrip: boolean,
  firstMovable: number,
) {
  const c = order.length;
  const cost = (a: number, b: number) => (a === NONE || b === NONE ? 0 : d(a, b));
  for (let pass = 0; pass < MAX_PASSES; pass++) {
    let improved = false;
    for (let i = firstMovable; i <= c - 2; i++) {
      for (let j = i + 1; j <= c - 1; j++) {
        if (i === 0 && j === c - 1 && home === NONE) continue;
        let before: number;
        if (i > 0) before = order[i - 1]!;
        else if (home !== NONE) before = home;
        else before = roundTrip ? order[c - 1]! : NONE;
        let after: number;
        if (j < c - 1) after = order[j + 1]!;
        else if (!roundTrip) after = NONE;
        else after = home !== NONE ? home : order[0]!;
        const a = order[i]!;
        const b = order[j]!;
        const current = cost(before, a) + cost(b, after);
        const candidate = cost(before, b) + cost(a, after);
        if (candidate + MIN_GAIN_KM < current) {
          for (let lo = i, hi = j; lo < hi; lo++, hi--) {
            const tmp = order[lo]!;
            order[lo] = order[hi]!;
            order[hi] = tmp;
          }
          improved = true;
        }
      }
    }
    if (!improved) break;
  }
}
