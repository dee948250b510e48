// Rectangles of pixels handed to a canvas in strips of whole rows, each strip as large as the time left
// in a slice allows at the rate the last strips went: a large copy never holds the page for long.

export type Rect = [number, number, number, number];

// Rows of a strip at the least (a strip of a few rows costs little more than one of a single row).
export const MIN_ROWS = 8;
// The rate assumed before any strip has been timed, in pixels per millisecond.
const FIRST_RATE = 2000;

export class PixelStrips {
  private rects: Rect[] = [];
  private next = 0;
  // the top row of the next strip of rects[next]
  private row = 0;
  private rate = FIRST_RATE;

  constructor(
    // Copies the pixels of [x0, x1) × [y0, y1).
    private readonly put: (x0: number, y0: number, x1: number, y1: number) => void,
    private readonly now: () => number = () => performance.now(),
  ) {}

  // Starts on a new list of rectangles (empty ones are skipped); the learnt rate is kept.
  reset(rects: readonly Rect[]): void {
    this.rects = rects.filter(([x0, y0, x1, y1]) => x1 > x0 && y1 > y0);
    this.next = 0;
    this.row = this.rects[0]?.[1] ?? 0;
  }

  get done(): boolean {
    return this.next >= this.rects.length;
  }

  // Puts strips until every rectangle is put (true) or the deadline has passed; at least one strip a call.
  step(deadline: number): boolean {
    let first = true;
    while (!this.done) {
      const start = this.now();
      if (!first && start >= deadline) return false;
      first = false;
      const [x0, , x1, y1] = this.rects[this.next]!;
      const width = x1 - x0;
      const rows = Math.max(MIN_ROWS, Math.floor(((deadline - start) * this.rate) / width));
      const end = Math.min(y1, this.row + rows);
      this.put(x0, this.row, x1, end);
      const took = this.now() - start;
      // A slower canvas is believed at once, a faster one half-way.
      if (took > 0) {
        const seen = (width * (end - this.row)) / took;
        this.rate = seen < this.rate ? seen : (this.rate + seen) / 2;
      }
      this.row = end;
      if (end >= y1) {
        this.next++;
        this.row = this.rects[this.next]?.[1] ?? 0;
      }
    }
    return true;
  }
}
