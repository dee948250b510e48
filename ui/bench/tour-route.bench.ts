// The tour optimiser over 200 and 400 stops (limits: 15 ms and 50 ms per run).
import { bench, describe } from "vitest";
import { optimizeTourRoute } from "../src/features/tour-planner/route";

function stops(n: number) {
  let seed = 42;
  const random = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
  return Array.from({ length: n }, (_, i) => ({ id: i, lat: 50 + random() * 0.6, lon: 8 + random() * 0.9 }));
}

const s200 = stops(200);
const s400 = stops(400);
const home = { lat: 50.3, lon: 8.45 };

describe("optimize_tour_route", () => {
  bench("200 stops, open tour from home (limit 15 ms)", () => {
    optimizeTourRoute(s200, home, false, false);
  });
  bench("400 stops, open tour from home (limit 50 ms)", () => {
    optimizeTourRoute(s400, home, false, false);
  });
  bench("400 stops, round trip without start (limit 50 ms)", () => {
    optimizeTourRoute(s400, null, true, false);
  });
});
