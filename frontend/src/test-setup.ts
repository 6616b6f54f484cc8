import { cleanup, configure } from "@testing-library/react";
import { afterEach } from "vitest";

// Without vitest globals, Testing Library cannot register its own cleanup.
afterEach(cleanup);

// waitFor and findBy* wait for a state, not a time: a loaded machine may need more than the one-second default.
configure({ asyncUtilTimeout: 30_000 });
