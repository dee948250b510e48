import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { installErrorHooks } from "./lib/errors";
import { Root } from "./app/Root";
import "./styles/index.css";
import "./styles/dialogs.css";

installErrorHooks();

const container = document.getElementById("root");
if (container) {
  createRoot(container).render(
    <StrictMode>
      <Root search={window.location.search} />
    </StrictMode>,
  );
}
