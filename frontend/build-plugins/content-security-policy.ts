import type { Plugin } from "vite";

// Only the built page gets the policy: the dev server injects inline scripts that it would block.
export const CONTENT_SECURITY_POLICY = [
  "default-src 'self'",
  "script-src 'self'",
  "style-src 'self' 'unsafe-inline'",
  "img-src 'self' data:",
  "object-src 'none'",
  "base-uri 'none'",
  "frame-src 'none'",
].join("; ");

const CHARSET_META = '<meta charset="UTF-8" />';

export function contentSecurityPolicy(): Plugin {
  return {
    name: "quillbird:content-security-policy",
    apply: "build",
    transformIndexHtml(html) {
      // Right after the charset, so the policy is in force before anything else in the head loads.
      if (!html.includes(CHARSET_META)) {
        throw new Error(`index.html has no ${CHARSET_META} to place the Content-Security-Policy after`);
      }
      return html.replace(
        CHARSET_META,
        `${CHARSET_META}\n    <meta http-equiv="Content-Security-Policy" content="${CONTENT_SECURITY_POLICY}" />`,
      );
    },
  };
}
