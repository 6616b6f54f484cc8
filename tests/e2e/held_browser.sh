#!/usr/bin/env bash
# The scripted browser, except that Google's consent page waits until the test creates $QUILLBIRD_TEST_BROWSER_GATE:
# the connect stays under way for as long as the test needs to look at it.
case "${!#}" in
*/o/oauth2/*) until [ -e "$QUILLBIRD_TEST_BROWSER_GATE" ]; do sleep 0.1; done ;;
esac
exec "$(dirname "$0")/scripted_browser.py" "$@"
