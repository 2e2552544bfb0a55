#!/usr/bin/env python3
"""Writes a CSV of N contacts in the program's own export layout (thirteen
texts, then the categories joined by '#'), for importing through the main
window by hand or by bench/measure_window.py.

The contacts are those the list benchmark builds: names in scrambled order,
half of them "ÉMILIE ...", every text filled, every contact in General and
every tenth also in Work.

Usage: make_contacts_csv.py CONTACTS OUTPUT.csv
"""

import sys

HEADER = ("Name,Surname,Nickname,Telephone,Mobile phone,Address,City,State-province,Country,Zip,"
          "Email,Webpage,Comments,Categories")
SURNAMES = ("Smith", "M\u00fcller", "O'Brien", "Garc\u00eda")


def rows(count):
    for i in range(count):
        name = ("\u00c9MILIE " if i % 2 == 0 else "Bob ") + str((i * 7919) % count)
        surname = SURNAMES[i % 4] + str((i * 104729) % 1000)
        categories = "General#Work" if (i + 1) % 10 == 0 else "General"
        # No cell holds a comma, quote or line break: none needs quotes.
        yield ",".join((
            name, surname, "nick" + str((i * 31) % 5000), "+1 555 " + str(i), "+1 666 " + str(i),
            str(i) + " Long Street", "Springfield", "Ohio", "United States", "4" + str(i),
            "someone." + str(i) + "@example.org", "https://example.org/~" + str(i),
            "Met at the conference in " + str(i) + "; likes tea. chess and long walks.", categories))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip())
    count = int(sys.argv[1])
    with open(sys.argv[2], "w", encoding="utf-8", newline="") as out:
        out.write(HEADER + "\r\n")
        for row in rows(count):
            out.write(row + "\r\n")


if __name__ == "__main__":
    main()
