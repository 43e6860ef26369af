"""Reads a vCard file with Python's vobject and prints, for each card, one line per property
that the address book writes: the name, the home address, the telephone numbers by type, the
note and the categories. Line feeds in values print as a backslash and "n". vobject raises (and
the script exits non-zero) when it cannot parse the file.

Usage: read_with_vobject.py FILE.vcf"""
import sys

import vobject


def line(*parts):
    print("|".join(part.replace("\n", "\\n") for part in parts))


def types(prop):
    return ",".join(sorted(t.lower() for t in prop.params.get("TYPE", [])))


def text(value):
    return " ".join(value) if isinstance(value, list) else value


def main():
    with open(sys.argv[1], encoding="utf-8", newline="") as f:
        data = f.read()
    for card in vobject.readComponents(data, validate=True):
        line("VERSION", card.version.value)
        line("FN", card.fn.value)
        n = card.n.value
        line("N", text(n.family), text(n.given), text(n.additional), text(n.prefix))
        for adr in card.contents.get("adr", []):
            a = adr.value
            line("ADR", types(adr), text(a.street), a.city, a.region, a.code)
        for tel in card.contents.get("tel", []):
            line("TEL", types(tel), tel.value)
        for note in card.contents.get("note", []):
            line("NOTE", note.value)
        for categories in card.contents.get("categories", []):
            line("CATEGORIES", *categories.value)
        line("END")


if __name__ == "__main__":
    main()
