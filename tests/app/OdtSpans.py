#!/usr/bin/env python3
"""Prints the text of an OpenDocument text file run by run, one line per run:
its colour, its underline colour and its text (tab-separated), the colours
as #rrggbb from the runs' automatic styles ("-" where no style sets one).
Judges colours that a word processor gave a document."""
import sys
import zipfile
import xml.etree.ElementTree as ET

NS = {
    "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
    "style": "urn:oasis:names:tc:opendocument:xmlns:style:1.0",
    "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
    "fo": "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0",
}


def q(prefix, name):
    return "{%s}%s" % (NS[prefix], name)


def main(path):
    root = ET.fromstring(zipfile.ZipFile(path).read("content.xml"))
    styles = {}
    for style in root.iter(q("style", "style")):
        props = style.find(q("style", "text-properties"))
        if props is None:
            continue
        styles[style.get(q("style", "name"))] = (
            props.get(q("fo", "color")),
            props.get(q("style", "text-underline-color")),
        )

    runs = []

    def walk(element, color, underline):
        name = element.get(q("text", "style-name"))
        if name in styles:
            c, u = styles[name]
            color, underline = c or color, u or underline
        if element.text:
            runs.append((color, underline, element.text))
        for child in element:
            walk(child, color, underline)
            if child.tail:
                runs.append((color, underline, child.tail))

    body = root.find(q("office", "body"))
    for paragraph in body.iter():
        if paragraph.tag in (q("text", "p"), q("text", "h")):
            walk(paragraph, None, None)
            runs.append((None, None, "\n"))
    for color, underline, text in runs:
        print("%s\t%s\t%s" % (color or "-", underline or "-", text.replace("\n", "\\n")))


if __name__ == "__main__":
    main(sys.argv[1])
