import {
  Component,
  createContext,
  type ReactNode,
  startTransition,
  useContext,
  useLayoutEffect,
  useMemo,
  useState,
} from "react";
import { flushSync } from "react-dom";

/** Asks for another place instead of the one being loaded; a loader returns or throws it. */
export class Redirect {
  constructor(readonly to: string) {}
}

export function redirect(to: string): Redirect {
  return new Redirect(to);
}

/** Runs before a route is drawn, on every navigation that ends at it. */
export type Loader = () => Promise<Redirect | null> | Redirect | null;

export interface Route {
  /** One path segment; a route without one only wraps its children. */
  path?: string;
  /** Matches when its parent's path is used up. */
  index?: boolean;
  loader?: Loader;
  /** Drawn for the route; a route without one draws its matched child in its place. */
  element?: ReactNode;
  children?: Route[];
}

/** The table's one root: its error view stands in for everything when loading or drawing any route fails. */
export interface RootRoute extends Route {
  errorElement: ReactNode;
}

export interface NavigateOptions {
  replace?: boolean;
  /** The new place is drawn before the returned promise settles, not in a later task. */
  flushSync?: boolean;
}

export interface RouterState {
  /** Null until the first navigation has loaded (the window shows nothing meanwhile), and after a failure. */
  readonly matches: readonly Route[] | null;
  readonly failed: boolean;
}

const FAILED: RouterState = { matches: null, failed: true };

function pathOfHash(hash: string): string {
  const path = hash.replace(/^#/, "");
  return path.startsWith("/") ? path : `/${path}`;
}

function matchRoute(route: Route, segments: readonly string[]): Route[] | null {
  if (route.index) return segments.length === 0 ? [route] : null;
  let rest = segments;
  if (route.path !== undefined) {
    if (rest[0] !== route.path) return null;
    rest = rest.slice(1);
  }
  for (const child of route.children ?? []) {
    const below = matchRoute(child, rest);
    if (below) return [route, ...below];
  }
  return route.path !== undefined && rest.length === 0 ? [route] : null;
}

/**
 * A data router over the URL fragment: on each navigation it matches the path, runs the matched routes' loaders
 * together, follows a redirect with a replaced history entry, and only then draws; a newer navigation makes an
 * older one's results count for nothing.
 */
export class HashRouter {
  private state: RouterState = { matches: null, failed: false };
  private readonly listeners = new Set<(sync: boolean) => void>();
  private latest = 0;

  private readonly onPopState = () => void this.load(pathOfHash(window.location.hash), false);

  constructor(readonly root: RootRoute) {
    window.addEventListener("popstate", this.onPopState);
    void this.load(pathOfHash(window.location.hash), false);
  }

  /** Stops following history; the page's own router lives as long as the page. */
  dispose(): void {
    window.removeEventListener("popstate", this.onPopState);
    this.listeners.clear();
    this.latest += 1;
  }

  /**
   * `sync`: the navigation asked for the new state to be drawn at once. A subscriber that last saw `seen` hears
   * at once of a change it missed.
   */
  subscribe(listener: (sync: boolean) => void, seen: RouterState): () => void {
    this.listeners.add(listener);
    if (seen !== this.state) listener(false);
    return () => this.listeners.delete(listener);
  }

  readonly getState = (): RouterState => this.state;

  navigate(to: string, options: NavigateOptions = {}): Promise<void> {
    if (options.replace) window.history.replaceState(null, "", `#${to}`);
    else window.history.pushState(null, "", `#${to}`);
    return this.load(to, options.flushSync === true);
  }

  private async load(path: string, sync: boolean): Promise<void> {
    const navigation = ++this.latest;
    const matches = matchRoute(this.root, path.split("/").filter((segment) => segment !== ""));
    if (!matches) {
      this.commit(FAILED, sync);
      return;
    }
    const loaders = matches.flatMap((route) => (route.loader ? [route.loader] : []));
    // Without checks the place is drawn before this returns, within a flushed navigation.
    if (loaders.length > 0) {
      const results = await Promise.all(loaders.map(runLoader));
      if (navigation !== this.latest) return;
      const target = results.find((result) => result instanceof Redirect);
      if (target) {
        await this.navigate(target.to, { replace: true, flushSync: sync });
        return;
      }
      if (results.includes(LOADER_FAILED)) {
        this.commit(FAILED, sync);
        return;
      }
    }
    this.commit({ matches, failed: false }, sync);
  }

  private commit(state: RouterState, sync: boolean): void {
    this.state = state;
    this.listeners.forEach((listener) => {
      listener(sync);
    });
  }
}

const LOADER_FAILED = Symbol("loader failed");

async function runLoader(loader: Loader): Promise<Redirect | null | typeof LOADER_FAILED> {
  try {
    return await loader();
  } catch (thrown) {
    // The error view shows the same words for every failure; a failed command is already in the log.
    return thrown instanceof Redirect ? thrown : LOADER_FAILED;
  }
}

const RouterContext = createContext<HashRouter | null>(null);
const OutletContext = createContext<ReactNode>(null);

/** Where a route draws its matched child. */
export function Outlet() {
  return useContext(OutletContext);
}

export function useNavigate(): (to: string, options?: NavigateOptions) => Promise<void> {
  const router = useContext(RouterContext);
  if (!router) throw new Error("useNavigate is used outside the router");
  return useMemo(() => router.navigate.bind(router), [router]);
}

interface BoundaryProps {
  fallback: ReactNode;
  /** A new state, a new navigation: the boundary tries to draw again. */
  state: RouterState;
  children: ReactNode;
}

class RenderErrorBoundary extends Component<BoundaryProps, { failed: boolean; seen: RouterState }> {
  state = { failed: false, seen: this.props.state };

  static getDerivedStateFromProps(props: BoundaryProps, current: { seen: RouterState }) {
    return props.state === current.seen ? null : { failed: false, seen: props.state };
  }

  static getDerivedStateFromError() {
    return { failed: true };
  }

  render() {
    return this.state.failed ? this.props.fallback : this.props.children;
  }
}

function nest(matches: readonly Route[]): ReactNode {
  return matches.reduceRight<ReactNode>(
    (outlet, route) => <OutletContext.Provider value={outlet}>{route.element ?? <Outlet />}</OutletContext.Provider>,
    null,
  );
}

export function RouterProvider({ router }: { router: HashRouter }) {
  const [state, setState] = useState(router.getState);
  useLayoutEffect(
    () =>
      router.subscribe((sync) => {
        const next = router.getState();
        // A transition keeps what the window shows while a lazily loaded view of the new place is not there yet.
        const apply = () => {
          setState(next);
        };
        if (sync) flushSync(apply);
        else startTransition(apply);
      }, state),
    // Only the state of the first drawing: later ones follow from the subscription.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [router],
  );
  let view: ReactNode = null;
  if (state.failed) view = router.root.errorElement;
  else if (state.matches) {
    view = (
      <RenderErrorBoundary fallback={router.root.errorElement} state={state}>
        {nest(state.matches)}
      </RenderErrorBoundary>
    );
  }
  return <RouterContext.Provider value={router}>{view}</RouterContext.Provider>;
}
