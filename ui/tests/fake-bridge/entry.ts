// Browser entry of the fake bridge: the harness sets window.__FAKE_FIXTURE__ before this runs.
import { installFakeBridge, type FakeFixture } from "./fakeBridge";

declare global {
  interface Window {
    __FAKE_FIXTURE__?: FakeFixture;
  }
}

installFakeBridge(window.__FAKE_FIXTURE__ ?? {});
