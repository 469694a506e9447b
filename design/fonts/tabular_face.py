#!/usr/bin/env python3
"""Derives a face whose default figures are its tabular ones.

Reads an OpenType font, points every character that the font's 'tnum'
feature substitutes at its tabular glyph in the character map, and renames
the family (Inter -> Inter Tabular), so that the face installs beside the
original and sets tabular figures without any feature switched on.

    tabular_face.py SOURCE.otf DESTINATION.otf "Inter Tabular"
"""
import sys

from fontTools.ttLib import TTFont


def single_substitutions(lookup):
    """The glyph-to-glyph mapping of a lookup of single substitutions."""
    mapping = {}
    for subtable in lookup.SubTable:
        if lookup.LookupType == 7:  # extension: the real subtable is inside
            subtable = subtable.ExtSubTable
        if getattr(subtable, "mapping", None):
            mapping.update(subtable.mapping)
    return mapping


def tabular_mapping(font):
    gsub = font["GSUB"].table if "GSUB" in font else None
    if gsub is None or gsub.FeatureList is None:
        return {}
    mapping = {}
    for record in gsub.FeatureList.FeatureRecord:
        if record.FeatureTag != "tnum":
            continue
        for index in record.Feature.LookupListIndex:
            mapping.update(single_substitutions(gsub.LookupList.Lookup[index]))
    return mapping


def rename(font, old_family, new_family):
    old_ps = old_family.replace(" ", "")
    new_ps = new_family.replace(" ", "")
    for record in font["name"].names:
        text = record.toUnicode()
        if record.nameID in (1, 3, 4, 16, 21) and text.startswith(old_family) \
                and not text.startswith(new_family):
            record.string = new_family + text[len(old_family):]
        elif record.nameID == 6 and text.startswith(old_ps):
            record.string = new_ps + text[len(old_ps):]
    if "CFF " in font:
        cff = font["CFF "].cff
        cff.fontNames = [name.replace(old_ps, new_ps, 1) for name in cff.fontNames]


def main(argv):
    if len(argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    source, destination, family = argv[1:]
    font = TTFont(source)
    mapping = tabular_mapping(font)
    digits = [font.getBestCmap().get(ord(c)) for c in "0123456789"]
    if not mapping or any(glyph not in mapping for glyph in digits):
        sys.stderr.write(f"{source}: no tabular figures to point the digits at\n")
        return 1
    for table in font["cmap"].tables:
        if table.isUnicode():
            for code, glyph in list(table.cmap.items()):
                if glyph in mapping:
                    table.cmap[code] = mapping[glyph]
    # Some releases draw one tabular figure a few units narrower than the
    # rest; tabular means one advance, so every digit takes the widest.
    cmap = font.getBestCmap()
    metrics = font["hmtx"].metrics
    tabular_digits = {cmap[ord(c)] for c in "0123456789"}
    advance = max(metrics[glyph][0] for glyph in tabular_digits)
    for glyph in tabular_digits:
        metrics[glyph] = (advance, metrics[glyph][1])
    rename(font, "Inter", family)
    font.save(destination)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
