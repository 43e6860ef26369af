"""Reads a vCard file with Python's vobject, validating every card, and prints one line per
card, its values between "|": FN, UID, KIND, ORG, the addresses (type, street, extended
address, city, region, code), the telephone numbers (type and number), the note and the
categories. Line feeds in values print as a backslash and "n"; a value the card lacks as "-".
vobject raises (and the script exits non-zero) when it cannot parse or validate the file.

Usage: read_with_vobject.py FILE.vcf"""
import sys

import vobject


def text(value):
    if isinstance(value, list):
        value = " ".join(value)
    return value.replace("\n", "\\n")


def types(prop):
    return ",".join(sorted(t.lower() for t in prop.params.get("TYPE", []))) or "-"


def first(card, name, show=text):
    props = card.contents.get(name, [])
    return show(props[0].value) if props else "-"


def main():
    with open(sys.argv[1], encoding="utf-8", newline="") as f:
        data = f.read()
    for card in vobject.readComponents(data, validate=True):
        card.validate()
        parts = [first(card, "fn"), first(card, "uid"), first(card, "kind"), first(card, "org")]
        for adr in card.contents.get("adr", []):
            a = adr.value
            parts.append("ADR " + " / ".join(
                [types(adr), text(a.street), text(a.extended), text(a.city), text(a.region),
                 text(a.code)]))
        for tel in card.contents.get("tel", []):
            parts.append("TEL " + types(tel) + " " + tel.value)
        parts.append(first(card, "note"))
        parts.append(first(card, "categories", lambda v: ",".join(v)))
        print("|".join(parts))


if __name__ == "__main__":
    main()
