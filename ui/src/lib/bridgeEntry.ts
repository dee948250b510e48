// The script the platform injects into its app views (built alone; see vite.bridge.config.ts).
import { install } from "./bridgeScript";

install();
