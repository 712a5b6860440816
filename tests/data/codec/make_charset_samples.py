#!/usr/bin/python3
"""Writes charset_samples.txt: sample texts in several code pages as Python's codecs encode them.

Each line: <code page> <codec> <hex of the code-page bytes> <hex of the UTF-8 text>.
The UTF-7 lines (code page 65000) hold Python's plain UTF-7; the "imap-utf-7" lines hold the
modified form of RFC 3501, built here from Python's UTF-16BE and base64 codecs.
Run: /usr/bin/python3 tests/data/codec/make_charset_samples.py > tests/data/codec/charset_samples.txt
"""
import base64

SAMPLES = {
    (1252, "cp1252"): ["Gr\u00fc\u00dfe aus K\u00f6ln \u2013 \u201ecaf\u00e9\u201c, na\u00efve \u20ac5.",
                       "\u0152uvre \u2122 \u00bd \u00e6\u00f8\u00e5 \u0178 \u02c6\u2030"],
    (932, "cp932"): ["\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8 mixed ASCII",
                     "\uff76\uff80\uff76\uff85 \u534a\u89d2 \u2460\u2161 \u3231 \uff5e"],
    (20866, "koi8_r"): ["\u041f\u0440\u0438\u0432\u0435\u0442, \u043c\u0438\u0440! \u0401\u0451"],
    (21866, "koi8_u"): ["\u0406\u043d\u0444\u043e\u0440\u043c\u0430\u0446\u0456\u044f \u0491\u0490\u0457\u0454"],
    (28591, "iso8859_1"): ["Caf\u00e9 \u00a3 \u00ff\u00c0\u00bf"],
    (28592, "iso8859_2"): ["Za\u017c\u00f3\u0142\u0107 g\u0119\u015bl\u0105 ja\u017a\u0144 \u010c\u0161"],
    (28593, "iso8859_3"): ["\u0124\u0125 \u011c\u011d \u015e\u015f \u0120\u0121"],
    (28594, "iso8859_4"): ["\u0100\u0101 \u0112\u0113 \u012a\u012b \u0138 \u0166\u0167"],
    (28595, "iso8859_5"): ["\u0421\u044a\u0435\u0448\u044c \u0436\u0435 \u0435\u0449\u0451 \u2116"],
    (28596, "iso8859_6"): ["\u0645\u0631\u062d\u0628\u0627 \u061f"],
    (28597, "iso8859_7"): ["\u039a\u03b1\u03bb\u03b7\u03bc\u03ad\u03c1\u03b1 \u03ce\u03c2"],
    (28598, "iso8859_8"): ["\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd"],
    (28599, "iso8859_9"): ["\u011e\u011f \u0130\u0131 \u015e\u015f \u00c7\u00e7"],
    (28603, "iso8859_13"): ["\u0100\u0101 \u010c\u010d \u0160\u0161 \u201e\u201d"],
    (28605, "iso8859_15"): ["\u20ac \u0160\u0161 \u017d\u017e \u0152\u0153 \u0178"],
    (1251, "cp1251"): ["\u0417\u0434\u0440\u0430\u0432\u0441\u0442\u0432\u0443\u0439\u0442\u0435 \u2116 \u0490"],
    (936, "gbk"): ["\u4e2d\u6587\u6d4b\u8bd5 text"],
}

UTF7_SAMPLES = ["Hi Mom -\u263a-!", "A\u2262\u0391.", "\u65e5\u672c\u8a9e", "a+b=c & d",
                "caf\u00e9 \U0001f600 end", "1 + 1 ~ 2\\3"]


def imap_utf7(text):
    out, run = [], []

    def flush():
        if run:
            b = base64.b64encode("".join(run).encode("utf-16-be")).decode().rstrip("=")
            out.append("&" + b.replace("/", ",") + "-")
            run.clear()

    for ch in text:
        if ch == "&":
            flush()
            out.append("&-")
        elif 0x20 <= ord(ch) <= 0x7E:
            flush()
            out.append(ch)
        else:
            run.append(ch)
    flush()
    return "".join(out).encode("ascii")


def main():
    for (cp, codec), texts in SAMPLES.items():
        for t in texts:
            print(cp, codec, t.encode(codec).hex(), t.encode("utf-8").hex())
    for t in UTF7_SAMPLES:
        print(65000, "utf-7", t.encode("utf-7").hex(), t.encode("utf-8").hex())
        print(65000, "imap-utf-7", imap_utf7(t).hex(), t.encode("utf-8").hex())


main()
