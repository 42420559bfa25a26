#!/usr/bin/env python3
"""Checks a traffic report page with Python's HTML parser: every element closed in order, no
script and nothing fetched from elsewhere, the charts there as SVG.

  check_report_page.py PAGE   exits 0 when the page holds, 1 with the faults on standard output
"""
import sys
from html.parser import HTMLParser

VOID = {"meta", "br", "img", "input", "link", "hr", "col", "area", "base", "wbr", "source"}
# SVG elements written self-closed.
SELF_CLOSED_OK = {"line", "rect", "circle", "polyline", "path"}


class Checker(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack = []
        self.faults = []
        self.counts = {}

    def handle_starttag(self, tag, attrs):
        self.counts[tag] = self.counts.get(tag, 0) + 1
        if tag == "script":
            self.faults.append("a script")
        for name, value in attrs:
            if name in ("src", "href") or (value or "").find("url(") >= 0:
                self.faults.append(f"<{tag} {name}={value}> refers elsewhere")
        if tag not in VOID:
            self.stack.append((tag, self.getpos()))

    def handle_startendtag(self, tag, attrs):
        self.counts[tag] = self.counts.get(tag, 0) + 1
        if tag not in VOID and tag not in SELF_CLOSED_OK:
            self.faults.append(f"<{tag}/> at {self.getpos()}")

    def handle_endtag(self, tag):
        if not self.stack or self.stack[-1][0] != tag:
            open_tag = self.stack[-1] if self.stack else None
            self.faults.append(f"</{tag}> at {self.getpos()} closes {open_tag}")
            return
        self.stack.pop()


def main():
    text = open(sys.argv[1], encoding="utf-8").read()
    checker = Checker()
    checker.feed(text)
    checker.close()
    faults = checker.faults
    if checker.stack:
        faults.append(f"unclosed: {checker.stack}")
    if not text.startswith("<!DOCTYPE html>"):
        faults.append("no doctype")
    if "http://" in text.replace('xmlns="http://www.w3.org/2000/svg"', "") or "https://" in text:
        faults.append("an address outside the page")
    for tag, least in (("svg", 1), ("table", 1), ("section", 2)):
        if checker.counts.get(tag, 0) < least:
            faults.append(f"fewer than {least} <{tag}>")
    print("\n".join(faults))
    print("svg", checker.counts.get("svg", 0))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
