"""Prints the fields of each card of a vCard file as python3-vobject reads
them, one per line, in the program's field order, then the categories, the
UID and the REV; line breaks inside a value are shown as '|'."""
import sys

import vobject


def first(card, name, test=lambda item: True):
    for item in card.contents.get(name, []):
        if test(item):
            return item.value
    return ""


def types(item):
    return [t.lower() for t in item.params.get("TYPE", [])]


with open(sys.argv[1], encoding="utf-8", newline="") as f:
    for card in vobject.readComponents(f.read()):
        adr = first(card, "adr") or vobject.vcard.Address()
        n = card.n.value
        fields = [n.given, n.family, first(card, "nickname"),
                  first(card, "tel", lambda t: "cell" not in types(t)),
                  first(card, "tel", lambda t: "cell" in types(t)),
                  adr.street, adr.city, adr.region, adr.country, adr.code,
                  first(card, "email"), first(card, "url"), first(card, "note")]
        categories = first(card, "categories") or []
        for value in fields + ["#".join(categories), first(card, "uid"), first(card, "rev")]:
            print(str(value).replace("\n", "|"))
