// The maker's addresses, set when the page is built (TREVANTO_WEBSITE_URL and TREVANTO_COMMUNITY_URL of the
// CMake build); empty hides the buttons that open them.
const env = import.meta.env as Record<string, string | undefined>;

export const WEBSITE_URL: string = (env.VITE_TREVANTO_WEBSITE_URL ?? "").trim();
export const COMMUNITY_URL: string = (env.VITE_TREVANTO_COMMUNITY_URL ?? "").trim();
