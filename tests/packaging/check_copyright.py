"""Checks the packages' copyright file against Debian's machine-readable
format and against LICENSE: a header paragraph, a Files paragraph for every
file with LICENSE's copyright holder and licence, and that licence's text,
word for word LICENSE's, in a paragraph of its own.

check_copyright.py COPYRIGHT LICENSE
"""

import re
import sys

FORMAT = "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
FIELDS = {
    "header": {"Format", "Upstream-Name", "Upstream-Contact", "Source", "Disclaimer",
               "Comment", "License", "Copyright", "Files-Excluded"},
    "files": {"Files", "Copyright", "License", "Comment"},
    "license": {"License", "Comment"},
}


def paragraphs(text):
    """Each paragraph as {field: (first line, [continuation lines])}."""
    result = []
    for block in re.split(r"\n[ \t]*\n", text.strip("\n")):
        fields, name = {}, None
        for line in block.split("\n"):
            if line[:1] in (" ", "\t"):
                if name is None:
                    sys.exit(f"continuation line before any field: {line!r}")
                fields[name][1].append(line[1:])
                continue
            match = re.fullmatch(r"([!-9;-~][!-9;-~]*):[ \t]*(.*)", line)
            if not match:
                sys.exit(f"not a field: {line!r}")
            name = match.group(1)
            if name in fields:
                sys.exit(f"field {name} twice in a paragraph")
            fields[name] = (match.group(2).strip(), [])
        result.append(fields)
    return result


def kind(paragraph, first):
    if first:
        return "header"
    return "files" if "Files" in paragraph else "license"


def unfolded(lines):
    """A field's continuation lines as text: a lone "." is an empty line."""
    return "\n".join("" if line.strip() == "." else line.rstrip() for line in lines)


def main(copyright_path, license_path):
    with open(copyright_path, encoding="utf-8") as stream:
        parsed = paragraphs(stream.read())
    with open(license_path, encoding="utf-8") as stream:
        license_text = stream.read()

    holder = re.search(r"^Copyright \(c\) (.+)$", license_text, re.M)
    if not holder:
        sys.exit("LICENSE has no copyright line")
    permission = license_text[holder.end():].strip("\n")

    for index, paragraph in enumerate(parsed):
        unknown = set(paragraph) - FIELDS[kind(paragraph, index == 0)]
        if unknown:
            sys.exit(f"paragraph {index + 1} has fields the format does not know: {sorted(unknown)}")
    if parsed[0].get("Format", ("",))[0] != FORMAT:
        sys.exit(f"the header's Format is not {FORMAT}")
    if not parsed[0].get("Upstream-Name", ("",))[0]:
        sys.exit("the header names no Upstream-Name")

    files = [p for p in parsed[1:] if "Files" in p]
    texts = {p["License"][0]: unfolded(p["License"][1]) for p in parsed[1:] if "Files" not in p}
    everything = [p for p in files if p["Files"][0].split() == ["*"]]
    if not everything:
        sys.exit("no Files: * paragraph")
    for paragraph in files:
        for name in ("Copyright", "License"):
            if not paragraph.get(name, ("",))[0]:
                sys.exit(f"Files: {paragraph['Files'][0]} has no {name}")
        short = paragraph["License"][0]
        if not paragraph["License"][1] and short not in texts:
            sys.exit(f"licence {short} has no text in the file")
    if everything[0]["Copyright"][0] != holder.group(1):
        sys.exit(f"Files: * is copyright {everything[0]['Copyright'][0]!r}, LICENSE says {holder.group(1)!r}")
    short = everything[0]["License"][0]
    if short != "MIT":
        sys.exit(f"Files: * is under {short}, not MIT")
    if texts.get(short) != permission:
        sys.exit(f"the text of {short} is not LICENSE's")
    print(f"ok: {copyright_path} is machine-readable, {short}, copyright {holder.group(1)}")


if __name__ == "__main__":
    main(*sys.argv[1:])
