#!/usr/bin/python3
"""Plays the system browser for the sign-in tests: opens the sign-in page it is given, follows its
"Continue" link back to the program and launches the program with that link, as the operating system would.
A page given a state in its URL fragment (the Drive picker) has the state appended to that link, as its script
does.
The program is named by QUILLBIRD_TEST_PROGRAM. A link to an http address (Google's consent page sending the
browser back to the program's loopback listener) is fetched instead, as a browser would load it."""
import html
import os
import re
import subprocess
import sys
import urllib.error
import urllib.parse
import urllib.request


def main():
    url = sys.argv[-1]
    direct = urllib.request.build_opener(urllib.request.ProxyHandler({}))
    page = direct.open(url, timeout=10).read().decode("utf-8")
    found = re.search(r'id="continue" href="([^"]+)"', page)
    if not found:
        sys.exit("the sign-in page has no continue link")
    link = html.unescape(found.group(1))
    state = urllib.parse.parse_qs(urllib.parse.urlsplit(url).fragment).get("state")
    if state:
        link += "&state=" + urllib.parse.quote(state[0], safe="")
    if link.startswith("http://"):
        try:
            direct.open(link, timeout=10).read()
        except urllib.error.HTTPError:
            pass  # the failure page is still a page
        return
    subprocess.Popen([os.environ["QUILLBIRD_TEST_PROGRAM"], link],
                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                     start_new_session=True)


if __name__ == "__main__":
    main()
