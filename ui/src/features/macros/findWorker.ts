// Runs the find bar's matching away from the page's thread, so that a slow expression cannot block it.
import { findMacroMatches, type FindOptions } from "./find";

interface FindRequest {
  id: number;
  text: string;
  query: string;
  options: FindOptions;
}

self.onmessage = (event: MessageEvent<FindRequest>) => {
  const { id, text, query, options } = event.data;
  self.postMessage({ id, ...findMacroMatches(text, query, options) });
};
