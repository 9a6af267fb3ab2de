#!/usr/bin/env python3
"""Counts the text-showing, path-painting and image-drawing operators of each
page of a PDF, independently of the project's interpreter: qpdf decodes the
streams (its JSON output), this script tokenizes them. Forms are followed:
every Do of a form counts the form's operators again. A form drawn inside
itself, or deeper than 32 forms, is not followed.

Output: one line per page, "page text paths images"; with --clip-only a
fifth column counts the path operators among them that paint nothing (n).
"""
import base64
import json
import subprocess
import sys

TEXT_OPS = {b"Tj", b"TJ", b"'", b'"'}
PATH_OPS = {b"S", b"s", b"f", b"F", b"f*", b"B", b"B*", b"b", b"b*", b"n"}
WHITE = b"\x00\t\n\x0c\r "
DELIM = b"()<>[]{}/%"
MAX_FORM_DEPTH = 32


def tokens(data):
    """Yields ('op', bytes) and ('obj', value) pairs; inline images are
    yielded as ('op', b'BI') with their data skipped."""
    i, n = 0, len(data)
    stack = []  # open arrays / dicts

    def emit(kind, value):
        if stack:
            stack[-1].append(value)
            return None
        return (kind, value)

    while i < n:
        c = data[i:i + 1]
        if c in WHITE:
            i += 1
            continue
        if c == b"%":
            while i < n and data[i:i + 1] not in b"\r\n":
                i += 1
            continue
        if c == b"(":
            depth, j, out = 1, i + 1, bytearray()
            while j < n:
                ch = data[j:j + 1]
                if ch == b"\\":
                    j += 2
                    continue
                if ch == b"(":
                    depth += 1
                elif ch == b")":
                    depth -= 1
                    if depth == 0:
                        break
                j += 1
            i = j + 1
            r = emit("obj", ("str",))
            if r:
                yield r
            continue
        if c == b"<" and data[i + 1:i + 2] == b"<":
            stack.append([])
            i += 2
            continue
        if c == b">" and data[i + 1:i + 2] == b">":
            i += 2
            if stack:
                items = stack.pop()
                d = {}
                for k in range(0, len(items) - 1, 2):
                    if isinstance(items[k], tuple) and items[k][0] == "name":
                        d[items[k][1]] = items[k + 1]
                r = emit("obj", ("dict", d))
                if r:
                    yield r
            continue
        if c == b"<":
            j = data.find(b">", i)
            i = n if j < 0 else j + 1
            r = emit("obj", ("str",))
            if r:
                yield r
            continue
        if c == b"[":
            stack.append([])
            i += 1
            continue
        if c == b"]":
            i += 1
            if stack:
                items = stack.pop()
                r = emit("obj", ("array", items))
                if r:
                    yield r
            continue
        if c == b"/":
            j = i + 1
            while j < n and data[j:j + 1] not in WHITE and data[j:j + 1] not in DELIM:
                j += 1
            name = data[i + 1:j]
            # #xx escapes
            if b"#" in name:
                out, k = bytearray(), 0
                while k < len(name):
                    if name[k:k + 1] == b"#" and k + 2 < len(name) + 1:
                        try:
                            out.append(int(name[k + 1:k + 3], 16))
                            k += 3
                            continue
                        except ValueError:
                            pass
                    out += name[k:k + 1]
                    k += 1
                name = bytes(out)
            i = j
            r = emit("obj", ("name", name))
            if r:
                yield r
            continue
        if c in b"{})>":
            i += 1
            continue
        j = i
        while j < n and data[j:j + 1] not in WHITE and data[j:j + 1] not in DELIM:
            j += 1
        word = data[i:j]
        i = j
        try:
            float(word)
            r = emit("obj", ("num", word))
            if r:
                yield r
            continue
        except ValueError:
            pass
        if word in (b"true", b"false", b"null"):
            r = emit("obj", ("kw", word))
            if r:
                yield r
            continue
        if stack:  # an operator inside an array: the array is broken
            stack.clear()
        if word == b"BI":
            # Skip the dictionary and the data up to EI.
            k = data.find(b"ID", i)
            if k < 0:
                return
            k += 3
            while True:
                e = data.find(b"EI", k)
                if e < 0:
                    i = n
                    break
                before = data[e - 1:e]
                after = data[e + 2:e + 3]
                if (before in WHITE) and (after == b"" or after in WHITE or after in DELIM):
                    i = e + 2
                    break
                k = e + 1
            yield ("op", b"BI")
            continue
        yield ("op", word)


class Doc:
    def __init__(self, path):
        out = subprocess.run(
            ["qpdf", "--json=2", "--json-key=qpdf", "--json-key=pages", "--json-stream-data=inline",
             "--decode-level=generalized", path],
            check=False, capture_output=True)
        j = json.loads(out.stdout)
        self.objects = j["qpdf"][1]
        self.pages = j["pages"]

    def get(self, v):
        # Resolves "n g R" references to their value (dict or stream record).
        for _ in range(32):
            if isinstance(v, str) and v.endswith(" R"):
                o = self.objects.get("obj:" + v)
                if o is None:
                    return None
                v = o.get("value", o)
            else:
                return v
        return None

    def dict_of(self, v):
        v = self.get(v)
        if isinstance(v, dict) and "stream" in v:
            return v["stream"]["dict"]
        return v if isinstance(v, dict) else None

    def data_of(self, v):
        v = self.get(v)
        if isinstance(v, dict) and "stream" in v and "data" in v["stream"]:
            return base64.b64decode(v["stream"]["data"])
        return b""

    def page_resources(self, page_ref):
        node = self.dict_of(page_ref)
        for _ in range(64):
            if node is None:
                return None
            if "/Resources" in node:
                return self.dict_of(node["/Resources"])
            node = self.dict_of(node.get("/Parent"))
        return None


def count(doc, data, resources, parent_resources, chain, totals):
    operands = []
    for kind, value in tokens(data):
        if kind == "obj":
            operands.append(value)
            continue
        op = value
        if op in TEXT_OPS:
            totals[0] += 1
        elif op in PATH_OPS:
            totals[1] += 1
            totals[3] += op == b"n"
        elif op == b"BI":
            totals[2] += 1
        elif op == b"Do" and operands and operands[-1][0] == "name":
            name = "/" + operands[-1][1].decode("latin-1")
            xobj = None
            for res in (resources, parent_resources):
                xd = doc.dict_of((res or {}).get("/XObject")) if res else None
                if xd and name in xd:
                    xobj = xd[name]
                    break
            target = doc.get(xobj) if xobj is not None else None
            if isinstance(target, dict) and "stream" in target:
                sub = target["stream"]["dict"].get("/Subtype")
                if sub == "/Image":
                    totals[2] += 1
                elif sub == "/Form" and xobj not in chain and len(chain) < MAX_FORM_DEPTH:
                    own = doc.dict_of(target["stream"]["dict"].get("/Resources"))
                    count(doc, doc.data_of(xobj), own, resources if resources else parent_resources,
                          chain + [xobj], totals)
        operands = []


def main():
    args = sys.argv[1:]
    clip_only = "--clip-only" in args
    if clip_only:
        args.remove("--clip-only")
    doc = Doc(args[0])
    for index, page in enumerate(doc.pages):
        data = b""
        for c in page.get("contents", []):
            data += doc.data_of(c) + b"\n"
        totals = [0, 0, 0, 0]
        count(doc, data, doc.page_resources(page["object"]), None, [], totals)
        print(index, *(totals if clip_only else totals[:3]))


if __name__ == "__main__":
    main()
