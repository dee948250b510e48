import { render } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { OverlayGate, useOverlayFlag } from "./overlays";

function Reporter({ name, open }: { name: string; open: boolean }) {
  useOverlayFlag(name, open);
  return null;
}

function Gate({ shellOpen }: { shellOpen: boolean }) {
  return <OverlayGate shellOpen={shellOpen}>{(open) => <span data-testid="gate">{String(open)}</span>}</OverlayGate>;
}

describe("reported overlays", () => {
  it("count while any reporter is open, and an unmounted reporter as closed", () => {
    const view = render(
      <>
        <Reporter name="filter" open={false} />
        <Reporter name="health" open={false} />
        <Gate shellOpen={false} />
      </>,
    );
    const gate = () => view.getByTestId("gate").textContent;
    expect(gate()).toBe("false");
    const steps: [boolean, boolean, boolean, string][] = [
      [true, false, false, "true"],
      [true, true, false, "true"],
      [false, true, false, "true"],
      [false, false, false, "false"],
      [false, false, true, "true"],
    ];
    for (const [filter, health, shell, expected] of steps) {
      view.rerender(
        <>
          <Reporter name="filter" open={filter} />
          <Reporter name="health" open={health} />
          <Gate shellOpen={shell} />
        </>,
      );
      expect(gate(), `filter ${filter}, health ${health}, shell ${shell}`).toBe(expected);
    }
    view.rerender(
      <>
        <Reporter name="filter" open={true} />
        <Gate shellOpen={false} />
      </>,
    );
    expect(gate()).toBe("true");
    view.rerender(<Gate shellOpen={false} />);
    expect(gate()).toBe("false");
  });
});
