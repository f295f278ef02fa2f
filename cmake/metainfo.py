#!/usr/bin/env python3
"""Writes the AppStream metainfo file from its template, with one <release> for every entry of
debian/changelog, the one place where each release is written down.

    metainfo.py <changelog> <project version> <template> <output> <source url>

The template's @KOLVEX_RELEASES@ becomes the releases, newest first, and @KOLVEX_SOURCE_URL@
the web address of the repository's files. An entry's items become a paragraph, or a list when
there are several. Stops, naming the line, when the changelog cannot be read or its newest
entry is not for the project's version.
"""

import email.utils
import re
import sys
from xml.sax.saxutils import escape

HEADING = re.compile(r"^kolvex \(([^()\s]+)\) [^;]+; urgency=\w+$")
ITEM = re.compile(r"^  \* (.+)$")
CONTINUATION = re.compile(r"^    (\S.*)$")
SIGNATURE = re.compile(r"^ -- .+ <[^<>]+>  (.+)$")


def fail(path, number, message):
    sys.exit(f"{path}:{number}: {message}")


def releases(path):
    """[(version, yyyy-mm-dd, [item, ...])], newest first."""
    entries, entry = [], None
    with open(path, encoding="utf-8") as changelog:
        for number, line in enumerate(changelog, 1):
            line = line.rstrip("\n")
            if m := HEADING.match(line):
                if entry:
                    fail(path, number, "an entry begins before the last one was signed")
                entry = (m.group(1), [], number)
            elif entry is None:
                if line.strip():
                    fail(path, number, 'expected an entry\'s heading "kolvex (<version>) ..."')
            elif m := ITEM.match(line):
                entry[1].append(m.group(1))
            elif (m := CONTINUATION.match(line)) and entry[1]:
                entry[1][-1] += " " + m.group(1)
            elif m := SIGNATURE.match(line):
                try:
                    date = email.utils.parsedate_to_datetime(m.group(1)).date().isoformat()
                except (TypeError, ValueError):
                    fail(path, number, f"no such date: {m.group(1)}")
                if not entry[1]:
                    fail(path, entry[2], f"the entry for {entry[0]} lists no change")
                entries.append((entry[0], date, entry[1]))
                entry = None
            elif line.strip():
                fail(path, number, "neither a heading, an item \"  * ...\", its continuation nor a signature")
    if entry:
        fail(path, entry[2], f"the entry for {entry[0]} is not signed")
    if not entries:
        fail(path, 1, "no release in it")
    return entries


def main(changelog, version, template, output, source_url):
    entries = releases(changelog)
    if entries[0][0] != version:
        fail(changelog, 1, f"the newest entry is for {entries[0][0]}, but the project is version {version}")
    xml = []
    for release, date, items in entries:
        xml.append(f'    <release version="{escape(release)}" date="{date}">\n      <description>')
        if len(items) == 1:
            xml.append(f"        <p>{escape(items[0])}</p>")
        else:
            xml.append("        <ul>")
            xml.extend(f"          <li>{escape(item)}</li>" for item in items)
            xml.append("        </ul>")
        xml.append("      </description>\n    </release>")
    with open(template, encoding="utf-8") as file:
        text = file.read()
    text = text.replace("@KOLVEX_RELEASES@", "\n".join(xml))
    text = text.replace("@KOLVEX_SOURCE_URL@", escape(source_url, {'"': "&quot;"}))
    with open(output, "w", encoding="utf-8") as file:
        file.write(text)


if __name__ == "__main__":
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    main(*sys.argv[1:])
