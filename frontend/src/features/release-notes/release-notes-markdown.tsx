import type { ComponentProps, MouseEvent } from "react";
import Markdown, { defaultUrlTransform, type ExtraProps } from "react-markdown";
import remarkGfm from "remark-gfm";
import { Prose } from "@/components/ui/prose";

const REMARK_PLUGINS = [remarkGfm];
const COMPONENTS = { a: NotesLink };

/**
 * Relative addresses and http, https, mailto, xmpp, irc and ircs stay; any other address is dropped with its
 * attribute, since an empty href would point at the page itself and reload the window.
 */
export function keepSafeUrl(url: string): string | undefined {
  return defaultUrlTransform(url) || undefined;
}

/** Release notes as GitHub Flavored Markdown; raw HTML shows as its literal text. */
export function ReleaseNotesMarkdown({ body }: { body: string }) {
  return (
    <Prose>
      <Markdown remarkPlugins={REMARK_PLUGINS} urlTransform={keepSafeUrl} components={COMPONENTS}>
        {body}
      </Markdown>
    </Prose>
  );
}

/**
 * The window's URL fragment is the router's route: a link to a place in the notes (a footnote and its way
 * back) scrolls there instead of changing it. Every other link is left to the host, which opens it outside.
 */
// eslint-disable-next-line @typescript-eslint/no-unused-vars -- the syntax tree node is no attribute of the link
function NotesLink({ node, href, onClick, ...props }: ComponentProps<"a"> & ExtraProps) {
  function scrollToTarget(event: MouseEvent<HTMLAnchorElement>) {
    onClick?.(event);
    if (!href?.startsWith("#")) return;
    event.preventDefault();
    document.getElementById(decodeURIComponent(href.slice(1)))?.scrollIntoView({ block: "nearest" });
  }
  return <a href={href} onClick={scrollToTarget} {...props} />;
}
