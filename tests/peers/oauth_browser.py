"""Test browser of the OAuth redirect tests: opens the authorization URL, follows the
authorization server's redirect to the local redirect server and writes what it saw to OUT
("status", the answer's head and body, one file per step), like a user's browser would. An
authorization page that holds a form posting to the redirect URI (response_mode form_post) is
submitted: its fields are POSTed to the form's action.

usage: oauth_browser.py OUT URL [--state VALUE] [--first RAW] [--query Q] [--post] [--implicit]
  --state VALUE  replaces the state of the redirect (or removes it when VALUE is "-")
  --first RAW    sends these raw bytes (Python escapes) to the redirect server first, on a
                 connection of their own (repeatable); "@big N" sends a header of N bytes
  --idle         holds a connection open without a byte while the redirect is sent
  --query Q      sends this query instead of the authorization server's
  --post         sends the query as a form POST (response_mode form_post)
  --implicit     does what the fragment-resolver page's script does: asks for the page, then
                 sends the fragment as the query of the resolver path
"{state}" in RAW and Q is the state of the authorization URL.
"""
import argparse
import html.parser
import re
import socket
import urllib.parse
import urllib.request


class NoRedirect(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *args, **kwargs):
        return None


class FormReader(html.parser.HTMLParser):
    """The action and the fields of the first POST form of a page."""

    def __init__(self):
        super().__init__()
        self.action, self.fields, self.inside = None, [], False

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "form" and self.action is None and attrs.get("method", "").lower() == "post":
            self.action, self.inside = attrs.get("action", ""), True
        elif tag == "input" and self.inside and "name" in attrs:
            self.fields.append((attrs["name"], attrs.get("value", "")))

    def handle_endtag(self, tag):
        if tag == "form":
            self.inside = False


def raw_exchange(host, port, data):
    try:
        return raw_exchange_once(host, port, data)
    except OSError as e:
        return ("refused %s" % e).encode()


def raw_exchange_once(host, port, data):
    with socket.create_connection((host, port), timeout=10) as s:
        s.sendall(data)
        s.settimeout(2)  # a request the server does not answer is left after a while
        chunks = []
        while True:
            try:
                piece = s.recv(65536)
            except OSError:
                break
            if not piece:
                break
            chunks.append(piece)
        return b"".join(chunks)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("out")
    p.add_argument("url")
    p.add_argument("--state")
    p.add_argument("--first", action="append", default=[])
    p.add_argument("--idle", action="store_true")
    p.add_argument("--query")
    p.add_argument("--post", action="store_true")
    p.add_argument("--implicit", action="store_true")
    a = p.parse_args()
    asked = urllib.parse.parse_qs(urllib.parse.urlsplit(a.url).query)
    state = asked.get("state", [""])[0]
    opener = urllib.request.build_opener(NoRedirect)
    form = FormReader()
    try:
        form.feed(opener.open(a.url, timeout=10).read().decode("latin-1"))
        location = form.action or ""
    except urllib.error.HTTPError as e:
        location = e.headers.get("Location", "")
    except OSError:
        location = ""
    if not location:
        location = asked.get("redirect_uri", [""])[0]
    target = urllib.parse.urlsplit(location)
    host, port = "127.0.0.1", target.port
    log = ["location " + location]
    idle = socket.create_connection((host, port), timeout=10) if a.idle else None
    for first in a.first:
        if first.startswith("@big"):  # "@big N": a header of N bytes
            data = b"POST / HTTP/1.1\r\nX: " + b"x" * int(first[5:]) + b"\r\n\r\n"
        else:
            data = first.replace("{state}", state).encode().decode("unicode_escape").encode("latin-1")
        answer = raw_exchange(host, port, data)
        log.append("first " + repr(answer))
    query = target.query
    if form.action:
        query, a.post = urllib.parse.urlencode(form.fields), True
        log.append("form " + query)
    if a.implicit:
        query = target.fragment
        page = raw_exchange(host, port, ("GET / HTTP/1.1\r\nHost: %s\r\n\r\n" % target.netloc).encode())
        log.append("page " + repr(page))
        m = re.search(rb"var getUrl = '[a-z]+://[^:]+:[0-9]+([^?']+)\?'", page)
        path = m.group(1).decode() if m else "/missing"
    else:
        path = target.path or "/"
    if a.query is not None:
        query = a.query.replace("{state}", state)
    if a.state is not None:
        query = re.sub(r"(^|&)state=[^&]*", "", query).lstrip("&")
        if a.state != "-":
            query += "&state=" + a.state
    if a.post:
        request = ("POST / HTTP/1.1\r\nHost: %s\r\nContent-Type: application/x-www-form-urlencoded"
                   "\r\nContent-Length: %d\r\n\r\n%s" % (target.netloc, len(query), query))
    else:
        request = "GET %s?%s HTTP/1.1\r\nHost: %s\r\n\r\n" % (path, query, target.netloc)
    answer = raw_exchange(host, port, request.encode())
    log.append("answer " + repr(answer))
    if idle:
        idle.close()
    with open(a.out + ".tmp", "w") as f:
        f.write("\n".join(log) + "\n")
    import os
    os.replace(a.out + ".tmp", a.out)


main()
