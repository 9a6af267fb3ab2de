#!/usr/bin/env python3
"""Prints, as JSON, what LibreOffice made of a converted document when it
saved it as ODT: its paragraphs in document order (alignment, text, whether
they stand in a frame or a table cell), its tables (cell texts row by row),
the horizontal scales of its text and the East Asian fonts of the spans that
hold Chinese, Japanese or Korean characters.

usage: odt_facts.py FILE.odt"""
import json
import re
import sys
import zipfile
import xml.etree.ElementTree as ET

NS = {
    "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
    "style": "urn:oasis:names:tc:opendocument:xmlns:style:1.0",
    "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
    "table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
    "draw": "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0",
    "fo": "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0",
}


def q(prefix, name):
    return "{%s}%s" % (NS[prefix], name)


EAST_ASIAN = re.compile("[\u1100-\u11ff\u2e80-\u9fff\uac00-\ud7af\uf900-\ufaff\uff00-\uffef]")


class Styles:
    def __init__(self, roots):
        self.props = {}
        for root in roots:
            for st in root.iter(q("style", "style")):
                entry = {"parent": st.get(q("style", "parent-style-name"))}
                pp = st.find("style:paragraph-properties", NS)
                if pp is not None and pp.get(q("fo", "text-align")):
                    entry["align"] = pp.get(q("fo", "text-align"))
                tp = st.find("style:text-properties", NS)
                if tp is not None:
                    if tp.get(q("style", "text-scale")):
                        entry["scale"] = tp.get(q("style", "text-scale"))
                    if tp.get(q("style", "font-name-asian")):
                        entry["asian"] = tp.get(q("style", "font-name-asian"))
                self.props[st.get(q("style", "name"))] = entry

    def get(self, name, key):
        seen = set()
        while name and name not in seen:
            seen.add(name)
            entry = self.props.get(name, {})
            if key in entry:
                return entry[key]
            name = entry.get("parent")
        return None


def text_of(e, facts, styles, span_style=None):
    out = e.text or ""
    if e.text:
        note_span(e.text, span_style, facts, styles)
    for ch in e:
        tag = ch.tag.split("}")[1]
        if tag == "s":
            out += " " * int(ch.get(q("text", "c"), "1"))
        elif tag in ("tab", "line-break"):
            out += " "
        elif tag in ("frame", "custom-shape", "note"):
            pass  # frames are visited on their own
        elif tag == "span":
            out += text_of(ch, facts, styles, ch.get(q("text", "style-name")))
        else:
            out += text_of(ch, facts, styles, span_style)
        if ch.tail:
            out += ch.tail
            note_span(ch.tail, span_style, facts, styles)
    return out


def note_span(text, style, facts, styles):
    scale = styles.get(style, "scale")
    if scale:
        facts["scales"].append(int(scale.rstrip("%")))
    if EAST_ASIAN.search(text):
        facts["eastAsianFonts"].append(styles.get(style, "asian") or "")


def walk(e, facts, styles, where):
    tag = e.tag.split("}")[1]
    if tag in ("p", "h"):
        text = text_of(e, facts, styles, e.get(q("text", "style-name")))
        facts["paragraphs"].append({"align": styles.get(e.get(q("text", "style-name")), "align") or "start",
                                    "text": " ".join(text.split()), "in": where})
        for ch in e.iter():
            if ch is not e and ch.tag == q("draw", "text-box"):
                for sub in ch:
                    walk(sub, facts, styles, "frame")
        return
    if tag == "table":
        rows = []
        for row in e.iter(q("table", "table-row")):
            cells = []
            for cell in row.findall("table:table-cell", NS):
                cell_text = []
                for p in cell.iter():
                    if p.tag in (q("text", "p"), q("text", "h")):
                        cell_text.append(" ".join(text_of(p, facts, styles).split()))
                cells.append(" ".join(t for t in cell_text if t))
            rows.append(cells)
        facts["tables"].append(rows)
        for cell in e.iter(q("table", "table-cell")):
            for sub in cell:
                walk(sub, facts, styles, "cell")
        return
    if tag == "text-box":
        where = "frame"
    for ch in e:
        walk(ch, facts, styles, where)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    z = zipfile.ZipFile(sys.argv[1])
    content = ET.fromstring(z.read("content.xml"))
    styles = Styles([ET.fromstring(z.read("styles.xml")), content])
    facts = {"paragraphs": [], "tables": [], "scales": [], "eastAsianFonts": []}
    body = content.find("office:body/office:text", NS)
    walk(body, facts, styles, "flow")
    print(json.dumps(facts, ensure_ascii=False))


if __name__ == "__main__":
    main()
