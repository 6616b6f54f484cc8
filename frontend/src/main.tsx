import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { startWindow } from "@/app/start-window";
import { currentWindowLabel } from "@/bridge/transport";
import "@/index.css";

const root = document.getElementById("root");
if (!root) throw new Error('index.html has no element with id "root"');

createRoot(root).render(<StrictMode>{startWindow(currentWindowLabel())}</StrictMode>);
