#!/usr/bin/env python3
"""Lists the XML 1.0 cases of the W3C conformance suite and, for the valid and invalid cases
that need no DTD processing, writes the trees python's expat parser and lxml (libxml2, entities
not resolved, no network) read from them.

usage: xmlconf_reference.py SUITE_DIR OUT_FILE

Each case is one block: a line "case TYPE<TAB>PATH<TAB>ID<TAB>NAMESPACE", then, when a reference
tree exists, lines "ref LINE" (expat) and "lxml LINE" (lxml) in the form of the C++ test's dump,
then "end". Without lxml the "lxml" lines are left out.
"""
import os
import re
import sys
import xml.sax
import xml.etree.ElementTree as ET

try:
    from lxml import etree as LET
except ImportError:
    LET = None


class Index(xml.sax.ContentHandler):
    def __init__(self):
        super().__init__()
        self.bases = []
        self.cases = []

    def startElement(self, name, attrs):
        if name == "TESTCASES":
            self.bases.append(attrs.get("xml:base", ""))
        elif name == "TEST":
            base = "".join(self.bases)
            self.cases.append(dict(attrs, base=base))

    def endElement(self, name):
        if name == "TESTCASES":
            self.bases.pop()


def is_xml10(case):
    if case.get("VERSION", "1.0") not in ("1.0", "1.0 1.1"):
        return False
    return case.get("RECOMMENDATION", "XML1.0") not in ("XML1.1", "NS1.1")


def needs_dtd(data):
    if b"<!DOCTYPE" not in data:
        return False
    return any(w in data for w in (b"<!ENTITY", b"<!ATTLIST", b"SYSTEM", b"PUBLIC"))


def plain_utf8(data):
    if data[:2] in (b"\xff\xfe", b"\xfe\xff") or data[:4] in (b"<\0?\0", b"\0<\0?"):
        return False
    m = re.match(rb'<\?xml[^>]*encoding\s*=\s*["\']([^"\']*)', data)
    return m is None or m.group(1).lower() in (b"utf-8", b"us-ascii", b"ascii")


def squeeze(text):
    # White space is compared out: the engine reports white space between tags apart from text.
    return re.sub(r"\s+", "", text or "")


def split(tag):
    if tag.startswith("{"):
        ns, local = tag[1:].split("}", 1)
        return ns, local
    return "", tag


def dump(el, depth, out):
    ns, local = split(el.tag)
    line = "." * depth + "{" + ns + "}" + local
    for k, v in el.attrib.items():
        line += " @" + split(k)[1] + "=" + re.sub(r"[\t\n\r]", " ", v)
    text = (el.text or "") + "".join(c.tail or "" for c in el)
    out.append(line + " '" + squeeze(text) + "'")
    for c in el:
        if isinstance(c.tag, str):  # lxml also lists comments and processing instructions
            dump(c, depth + 1, out)


def lxml_lines(data):
    parser = LET.XMLParser(resolve_entities=False, no_network=True, load_dtd=False,
                           huge_tree=False, remove_blank_text=False)
    root = LET.fromstring(data, parser)
    lines = []
    dump(root, 0, lines)
    return lines


def main():
    suite, out_path = sys.argv[1], sys.argv[2]
    handler = Index()
    parser = xml.sax.make_parser()
    parser.setFeature(xml.sax.handler.feature_external_ges, True)
    parser.setContentHandler(handler)
    parser.parse(os.path.join(suite, "xmlconf", "xmlconf.xml"))
    with open(out_path, "w", encoding="utf-8") as out:
        for case in handler.cases:
            if not is_xml10(case):
                continue
            rel = os.path.normpath(os.path.join("xmlconf", case["base"], case["URI"]))
            path = os.path.join(suite, rel)
            if not os.path.exists(path):
                continue
            out.write("case %s\t%s\t%s\t%s\n" % (case["TYPE"], rel, case["ID"],
                                                 case.get("NAMESPACE", "yes")))
            if case["TYPE"] in ("valid", "invalid"):
                with open(path, "rb") as f:
                    data = f.read()
                if not needs_dtd(data) and plain_utf8(data):
                    try:
                        root = ET.fromstring(data)
                        lines = []
                        dump(root, 0, lines)
                        for line in lines:
                            out.write("ref " + line + "\n")
                    except ET.ParseError:
                        pass
                    if LET is not None:
                        try:
                            for line in lxml_lines(data):
                                out.write("lxml " + line + "\n")
                        except LET.XMLSyntaxError:
                            pass
            out.write("end\n")


if __name__ == "__main__":
    main()
