// The mystery tools' text functions: letter values and cross sums, Morse code, Caesar, Atbash, reversing.

export const MORSE_TABLE: Readonly<Record<string, string>> = {
  A: ".-",
  B: "-...",
  C: "-.-.",
  D: "-..",
  E: ".",
  F: "..-.",
  G: "--.",
  H: "....",
  I: "..",
  J: ".---",
  K: "-.-",
  L: ".-..",
  M: "--",
  N: "-.",
  O: "---",
  P: ".--.",
  Q: "--.-",
  R: ".-.",
  S: "...",
  T: "-",
  U: "..-",
  V: "...-",
  W: ".--",
  X: "-..-",
  Y: "-.--",
  Z: "--..",
  "0": "-----",
  "1": ".----",
  "2": "..---",
  "3": "...--",
  "4": "....-",
  "5": ".....",
  "6": "-....",
  "7": "--...",
  "8": "---..",
  "9": "----.",
  Ä: ".-.-",
  Ö: "---.",
  Ü: "..--",
  ".": ".-.-.-",
  ",": "--..--",
  "?": "..--..",
  "/": "-..-.",
  "-": "-....-",
};

const MORSE_DECODE: Readonly<Record<string, string>> = Object.fromEntries(
  Object.entries(MORSE_TABLE).map(([ch, code]) => [code, ch]),
);

export type UmlautMode = "standard" | "expand";

export interface LetterValueSums {
  bww: number;
  reverseBww: number;
  crossSum: number;
  iterCrossSum: number;
  digitSum: number;
  letterCount: number;
  charCount: number;
  wordCount: number;
}

export function digitSum(n: number): number {
  const whole = Math.trunc(Math.abs(n));
  if (!Number.isFinite(whole)) return 0;
  let sum = 0;
  for (const ch of whole.toLocaleString("en-US", { useGrouping: false, maximumFractionDigits: 0 })) sum += Number(ch);
  return sum;
}

export function digitalRoot(n: number): number {
  let value = n;
  while (value >= 10) value = digitSum(value);
  return value;
}

export function letterValueSums(text: string, mode: UmlautMode): LetterValueSums {
  const source =
    mode === "expand"
      ? text.replace(/[Ää]/g, "AE").replace(/[Öö]/g, "OE").replace(/[Üü]/g, "UE").replace(/[ßẞ]/g, "SS")
      : text;
  let bww = 0;
  let reverseBww = 0;
  let digits = 0;
  let letters = 0;
  for (const ch of source) {
    if (mode === "standard" && (ch === "ß" || ch === "ẞ")) {
      bww += 30;
      reverseBww += 30;
      letters++;
      continue;
    }
    const up = ch.toUpperCase();
    if (up.length === 1 && up >= "A" && up <= "Z") {
      const v = up.charCodeAt(0) - 64;
      bww += v;
      reverseBww += 27 - v;
      letters++;
    } else if (mode === "standard" && (up === "Ä" || up === "Ö" || up === "Ü")) {
      const v = up === "Ä" ? 27 : up === "Ö" ? 28 : 29;
      bww += v;
      reverseBww += v;
      letters++;
    } else if (ch >= "0" && ch <= "9") {
      digits += Number(ch);
    }
  }
  const trimmed = text.trim();
  return {
    bww,
    reverseBww,
    crossSum: digitSum(bww),
    iterCrossSum: digitalRoot(bww),
    digitSum: digits,
    letterCount: letters,
    charCount: [...text].length,
    wordCount: trimmed === "" ? 0 : trimmed.split(/\s+/).length,
  };
}

export function isMorseText(text: string): boolean {
  const t = text.trim();
  return /^[\s.\-·•–—_/]*$/.test(t) && /[.-]/.test(t);
}

export function morseDecode(text: string): string {
  const t = text.trim().replace(/[·•]/g, ".").replace(/[–—_]/g, "-");
  if (t === "") return "";
  return t
    .split(/\s*\/\s*|\s{3,}/)
    .map((word) =>
      word
        .split(/\s+/)
        .filter((s) => s !== "")
        .map((symbol) => MORSE_DECODE[symbol] ?? "?")
        .join(""),
    )
    .join(" ");
}

export function morseEncode(text: string): string {
  const t = text.trim();
  if (t === "") return "";
  return t
    .split(/\s+/)
    .map((word) => [...word].map((ch) => MORSE_TABLE[ch.toUpperCase()] ?? ch).join(" "))
    .join(" / ");
}

export function caesarShift(text: string, n: number): string {
  const k = ((Math.trunc(n) % 26) + 26) % 26;
  return text.replace(/[A-Za-z]/g, (ch) => {
    const base = ch <= "Z" ? 65 : 97;
    return String.fromCharCode(((ch.charCodeAt(0) - base + k) % 26) + base);
  });
}

export function atbash(text: string): string {
  return text.replace(/[A-Za-z]/g, (ch) => {
    const base = ch <= "Z" ? 65 : 97;
    return String.fromCharCode(25 - (ch.charCodeAt(0) - base) + base);
  });
}

export function reverseText(text: string): string {
  return [...text].reverse().join("");
}
