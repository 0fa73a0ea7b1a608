#!/usr/bin/env python3
"""Writes orsz.csv (JEL;KOD;MEGNEV) from Debian's iso-codes package: the ISO 3166-1
alpha-2 and alpha-3 codes, and the country's name from the package's Hungarian
translation, its English name where the translation has none. Rows in alpha-2 order.

Run once when the package changes:  python3 make_orsz.py > orsz.csv
Needs the packages iso-codes (the JSON list) and its Hungarian messages."""
import gettext
import json
import sys

JSON = "/usr/share/iso-codes/json/iso_3166-1.json"
MO = "/usr/share/locale/hu/LC_MESSAGES/iso_3166-1.mo"


def main():
    with open(JSON, encoding="utf-8") as f:
        countries = json.load(f)["3166-1"]
    with open(MO, "rb") as f:
        hungarian = gettext.GNUTranslations(f)
    out = sys.stdout
    out.write("JEL;KOD;MEGNEV\n")
    for c in sorted(countries, key=lambda c: c["alpha_2"]):
        english = c["name"]
        name = hungarian.gettext(english)
        if ";" in name or "\n" in name:
            raise SystemExit("unexpected separator in " + name)
        out.write(f"{c['alpha_2']};{c['alpha_3']};{name}\n")


if __name__ == "__main__":
    main()
