// Focus (and select) a field a moment after it opens, unless the user has reached it first: typing
// into a field that is then selected would let the next key replace what was typed.
export function focusOpenedField(input: HTMLInputElement | HTMLTextAreaElement | null, select: boolean): void {
  if (!input || !input.isConnected || document.activeElement === input) return;
  input.focus();
  if (select) input.select();
}
