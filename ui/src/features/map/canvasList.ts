// The marker canvas's list of a cache list, built a slice at a time: the positioned caches, archived and
// disabled ones first so that active ones are drawn over them, with their marker looks; and the stacks
// of caches on one spot.
import { MarkerList } from "./markerList";
import { StackIndex, hasMapPosition, sharedMarkerLooks, type MapCache } from "./model";

// Items between two looks at the clock.
const CHECK_EVERY = 256;

export class CanvasListBuilder<T extends MapCache> {
  // The caches on the canvas, in its order (a hit's index points here).
  readonly items: T[] = [];
  readonly list: MarkerList;
  private readonly look = sharedMarkerLooks();
  // 0: the archived and disabled caches, 1: the active ones
  private pass = 0;
  private next = 0;

  constructor(private readonly caches: readonly T[]) {
    this.list = new MarkerList(caches.length);
  }

  // Adds caches until done (true) or past the deadline (a time of performance.now()).
  step(deadline = Infinity): boolean {
    const { caches, items, list, look } = this;
    const n = caches.length;
    for (; this.pass < 2; this.pass++, this.next = 0) {
      const active = this.pass === 1;
      const from = this.next;
      for (let i = from; i < n; i++) {
        if (i > from && i % CHECK_EVERY === 0 && performance.now() > deadline) {
          this.next = i;
          return false;
        }
        const c = caches[i]!;
        if (!hasMapPosition(c) || (!c.archived && c.available) !== active) continue;
        items.push(c);
        list.add(c.lat, c.lon, look(c));
      }
    }
    return true;
  }
}

// The stacks of a cache list, filled a slice at a time.
export class StackBuilder<T extends MapCache> {
  readonly index = new StackIndex<T>();
  private next = 0;

  constructor(private readonly caches: readonly T[]) {}

  step(deadline = Infinity): boolean {
    const { caches, index } = this;
    const from = this.next;
    for (let i = from; i < caches.length; i++) {
      if (i > from && i % CHECK_EVERY === 0 && performance.now() > deadline) {
        this.next = i;
        return false;
      }
      index.add(caches[i]!);
    }
    this.next = caches.length;
    return true;
  }
}
