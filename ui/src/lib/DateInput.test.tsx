import { fireEvent, render } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { DateInput } from "./DateInput";

describe("DateInput", () => {
  it("shows its own text while empty and none with a date", () => {
    const onChange = vi.fn();
    const { container, rerender } = render(<DateInput name="d" value="" emptyText="Kein Datum" onChange={onChange} />);
    const wrapper = container.querySelector(".date-input") as HTMLElement;
    expect(wrapper.dataset.empty).toBe("true");
    expect(wrapper.querySelector(".date-input-empty")?.textContent).toBe("Kein Datum");
    const input = wrapper.querySelector("input") as HTMLInputElement;
    expect(input.type).toBe("date");
    expect(input.name).toBe("d");
    fireEvent.change(input, { target: { value: "2024-05-01" } });
    expect(onChange).toHaveBeenCalledTimes(1);

    rerender(<DateInput name="d" value="2024-05-01" emptyText="Kein Datum" onChange={onChange} />);
    expect(wrapper.dataset.empty).toBeUndefined();
    expect(wrapper.querySelector(".date-input-empty")).toBeNull();
    expect(input.value).toBe("2024-05-01");
  });

  it("counts blanks as empty", () => {
    const { container } = render(<DateInput value="  " emptyText="No date" onChange={() => {}} />);
    expect(container.querySelector(".date-input-empty")?.textContent).toBe("No date");
  });

  it("stays empty-looking with the focus until a key starts an entry, and again after the blur", () => {
    const { container } = render(<DateInput type="time" name="t" value="" onChange={() => {}} />);
    const wrapper = container.querySelector(".date-input") as HTMLElement;
    const input = wrapper.querySelector("input") as HTMLInputElement;
    expect(input.type).toBe("time");
    expect(wrapper.querySelector(".date-input-empty")).toBeNull();
    input.focus();
    for (const key of ["Tab", "Shift", "ArrowLeft", "Escape"]) fireEvent.keyDown(input, { key });
    expect(wrapper.dataset.empty).toBe("true");
    fireEvent.keyDown(input, { key: "1" });
    expect(wrapper.dataset.empty).toBeUndefined();
    fireEvent.blur(input);
    expect(wrapper.dataset.empty).toBe("true");
  });
});
