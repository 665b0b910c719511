// The font picker's list: the six bundled fonts, the user's own under
// "Custom" only when there are any, and "Manage custom fonts".
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useDialogs } from "../../state/dialogs";
import { useFontLibrary, type ListedFont } from "../../state/libraries";
import { FontPicker } from "./FontPicker";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let host: HTMLDivElement;

beforeEach(() => {
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
  useDialogs.setState({ others: {} });
});

afterEach(() => {
  act(() => root.unmount());
  host.remove();
  useFontLibrary.setState({ customFonts: [] });
});

const font = (id: string, name: string): ListedFont => ({ id, name, family: name, filename: `${name}.ttf`, addedAt: 0 });

function open(fontId: string, onChange = vi.fn(), fontName?: string) {
  act(() => root.render(<FontPicker fontId={fontId} fontName={fontName} onChange={onChange} />));
  act(() => document.querySelector<HTMLElement>("[data-testid=font-picker]")!.click());
  return onChange;
}

const groups = () => [...document.querySelectorAll(".fp-group")].map((e) => e.textContent);
const options = () => [...document.querySelectorAll<HTMLElement>("[data-testid=font-option]")];

describe("the font picker", () => {
  it("lists the bundled fonts, and the custom ones under \"Custom\" only when there are any", () => {
    open("bundled:inter");
    expect(groups()).toEqual(["Bundled"]);
    expect(options().map((o) => o.textContent)).toEqual(["Inter", "Plus Jakarta Sans", "Manrope", "Playfair Display", "Lora", "JetBrains Mono"]);
    act(() => useFontLibrary.setState({ customFonts: [font("custom:00aa", "Brand Sans")] }));
    expect(groups()).toEqual(["Bundled", "Custom"]);
    expect(options().at(-1)!.dataset.fontId).toBe("custom:00aa");
  });

  it("names the current font, picks another and closes; \"Manage custom fonts\" opens the font library", () => {
    useFontLibrary.setState({ customFonts: [font("custom:00aa", "Brand Sans")] });
    const onChange = open("custom:00aa");
    expect(document.querySelector("[data-testid=font-picker]")!.textContent).toBe("Brand Sans");
    expect(options().find((o) => o.getAttribute("aria-selected") === "true")!.dataset.fontId).toBe("custom:00aa");
    act(() => options().find((o) => o.textContent === "Lora")!.click());
    expect(onChange).toHaveBeenCalledWith({ id: "bundled:lora", name: "Lora", family: "'Lora', serif" });
    expect(document.querySelector("[data-testid=font-picker-list]")).toBeNull();
    act(() => document.querySelector<HTMLElement>("[data-testid=font-picker]")!.click());
    act(() => document.querySelector<HTMLElement>("[data-testid=manage-custom-fonts]")!.click());
    expect(useDialogs.getState().others.fontLibrary).toBe(true);
    expect(document.querySelector("[data-testid=font-picker-list]")).toBeNull();
  });

  it("shows a font this build does not know under the name it was saved with", () => {
    open("custom:gone", vi.fn(), "Old Brand");
    expect(document.querySelector("[data-testid=font-picker]")!.textContent).toBe("Old Brand");
  });
});
