"""Checks the documents a reader follows: every relative link and image in
README.md, ARCHITECTURE.md and docs/*.md names a file or folder that is
there (and, for a link to a heading, a heading that is there), and every
folder at the root that holds sources is named in ARCHITECTURE.md as
`folder/`, so that a new layer cannot arrive without its place on the map.
And the map cannot drift from the build: each folder's section that has an
"Includes" and an "Included by" paragraph must name exactly the folders its
files' includes and its targets' links reach, and those that reach it.

check_docs.py SOURCE_DIR        check the tree
check_docs.py --self-test       check that each kind of fault is found
"""

import os
import re
import sys
import tempfile

SOURCE_SUFFIXES = (".c", ".cc", ".cpp", ".h", ".hpp", ".py", ".sh", ".cmake", ".in", ".def",
                   ".map")
SOURCE_NAMES = ("CMakeLists.txt",)

# [text](target) and ![alt](target), the target up to a blank or ")", and an
# optional title after it; reference definitions "[name]: target".
INLINE_LINK = re.compile(r"!?\[(?:[^\]\\]|\\.)*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
REFERENCE = re.compile(r"^\s{0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s+.*)?$")
HEADING = re.compile(r"^\s{0,3}(#{1,6})\s+(.*?)\s*#*\s*$")


def documents(root):
    found = [os.path.join(root, name) for name in ("README.md", "ARCHITECTURE.md")]
    docs = os.path.join(root, "docs")
    if os.path.isdir(docs):
        found += sorted(os.path.join(docs, name) for name in os.listdir(docs)
                        if name.endswith(".md"))
    return found


def prose_lines(text):
    """(line number, line, line with its inline code spans blanked) for
    each line outside fenced and indented code: an example's brackets are
    not a link."""
    fence = None
    previous_blank = True
    in_indented = False
    for number, line in enumerate(text.split("\n"), 1):
        stripped = line.lstrip()
        marker = re.match(r"(`{3,}|~{3,})", stripped)
        if fence:
            if marker and marker.group(1)[0] == fence[0] and len(marker.group(1)) >= len(fence):
                fence = None
            continue
        if marker:
            fence = marker.group(1)
            continue
        indented = line.startswith("    ") or line.startswith("\t")
        if indented and (previous_blank or in_indented):
            in_indented = True
            continue
        in_indented = False
        previous_blank = not line.strip()
        yield number, line, re.sub(r"(`+)(?:(?!\1).)+?\1", lambda m: " " * len(m.group(0)), line)


def slug(heading):
    """The anchor a heading gets where these documents are read: lower case,
    punctuation dropped, blanks as hyphens (letters of any script stay)."""
    text = re.sub(r"`([^`]*)`", r"\1", heading)
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", text)
    text = text.strip().lower()
    text = "".join(c for c in text if c.isalnum() or c in " -_")
    return text.replace(" ", "-")


def anchors(path):
    seen = {}
    result = set()
    with open(path, encoding="utf-8") as f:
        for _, line, _ in prose_lines(f.read()):
            match = HEADING.match(line)
            if match:
                base = slug(match.group(2))
                count = seen.get(base, 0)
                seen[base] = count + 1
                result.add(base if count == 0 else f"{base}-{count}")
    return result


def link_targets(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    for number, _, line in prose_lines(text):
        for match in INLINE_LINK.finditer(line):
            yield number, match.group(1)
        match = REFERENCE.match(line)
        if match:
            yield number, match.group(1)


def broken_links(root):
    problems = []
    for document in documents(root):
        if not os.path.exists(document):
            problems.append(f"{os.path.relpath(document, root)}: missing")
            continue
        where = os.path.dirname(document)
        for number, target in link_targets(document):
            if re.match(r"^[a-z][a-z0-9+.-]*:", target, re.I):
                continue  # a web address or a mail link: not ours to resolve
            file_part, _, anchor = target.partition("#")
            resolved = os.path.normpath(os.path.join(where, file_part)) if file_part else document
            name = f"{os.path.relpath(document, root)}:{number}"
            if not os.path.exists(resolved):
                problems.append(f"{name}: {target} does not resolve")
            elif anchor and resolved.endswith(".md") and anchor not in anchors(resolved):
                problems.append(f"{name}: {target} names no heading there")
    return problems


def holds_sources(folder):
    for here, dirs, files in os.walk(folder):
        # A build tree inside the source tree is not part of it.
        dirs[:] = [d for d in dirs if not d.startswith(".")
                   and not os.path.exists(os.path.join(here, d, "CMakeCache.txt"))]
        if any(f.endswith(SOURCE_SUFFIXES) or f in SOURCE_NAMES for f in files):
            return True
    return False


def unnamed_folders(root):
    path = os.path.join(root, "ARCHITECTURE.md")
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as f:
        text = f.read()
    problems = []
    for name in sorted(os.listdir(root)):
        folder = os.path.join(root, name)
        if (name.startswith(".") or not os.path.isdir(folder)
                or os.path.exists(os.path.join(folder, "CMakeCache.txt"))):
            continue
        if holds_sources(folder) and f"`{name}/`" not in text:
            problems.append(f"ARCHITECTURE.md: the folder {name}/ holds sources and is not named")
    return problems


# ---- The map's arrows against the build ---------------------------------

CODE_SUFFIXES = (".c", ".cc", ".cpp", ".h", ".hpp")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]', re.M)
# The commands that make a target, the target their first argument.
MAKES = re.compile(r"\b(add_library|add_executable|lanvik_shared_library|lanvik_windows_library)"
                   r"\(\s*([A-Za-z0-9_:.-]+)")
LINKS = re.compile(r"\b(target_link_libraries|lanvik_shared_library|lanvik_windows_library|"
                   r"lanvik_fuzzer)\(([^()]*(?:\([^()]*\)[^()]*)*)\)", re.S)
# A folder as the map writes it: `model/`, `cmdline/plan/`, or the
# library's headers by name.
NAMED = re.compile(r"`([A-Za-z0-9_.-]+(?:/[A-Za-z0-9_.-]+)*/|lanvik\.h)`")
SECTION = re.compile(r"^###\s+`([A-Za-z0-9_-]+)/`", re.M)


def tree_files(root):
    """Each file of the tree by its path from the root, build trees left out."""
    for here, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if not d.startswith(".")
                         and not os.path.exists(os.path.join(here, d, "CMakeCache.txt")))
        for name in sorted(files):
            yield os.path.relpath(os.path.join(here, name), root).replace(os.sep, "/")


def top(path):
    return path.split("/", 1)[0] if "/" in path else None


def include_arrows(root, files):
    """(from folder, to folder) for each include of a header of another folder."""
    headers = [f for f in files if f.endswith((".h", ".hpp")) and top(f)]
    arrows = set()
    for path in files:
        if not path.endswith(CODE_SUFFIXES) or not top(path):
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        here = os.path.dirname(path)
        for name in INCLUDE.findall(text):
            beside = os.path.normpath(os.path.join(here, name)).replace(os.sep, "/")
            found = [beside] if beside in files else [
                h for h in headers if h == name or h.endswith("/" + name)]
            folders = {top(h) for h in found}
            if top(path) in folders or not folders:
                continue
            arrows.update((top(path), folder) for folder in folders)
    return arrows


def link_arrows(root, files):
    """(from folder, to folder) for each target that links one of another folder."""
    texts = {f: open(os.path.join(root, f), encoding="utf-8").read()
             for f in files if f.endswith("CMakeLists.txt") and top(f)}
    defined = {}
    for path, text in texts.items():
        for _, target in MAKES.findall(text):
            if "$" not in target:
                defined[target] = top(path)
    arrows = set()
    for path, text in texts.items():
        for command, arguments in LINKS.findall(text):
            words = re.sub(r"#[^\n]*", " ", arguments).split()
            if not words or "$" in words[0]:
                continue
            user = top(path) if command != "target_link_libraries" else defined.get(words[0])
            for word in words[1:]:
                folder = defined.get(word)
                if user and folder and folder != user:
                    arrows.add((user, folder))
    return arrows


def named_folders(text, folders):
    named = set()
    for token in NAMED.findall(text):
        folder = "devicelink" if token == "lanvik.h" else token.split("/", 1)[0]
        if token.startswith("lanvik/"):
            folder = "devicelink"
        if folder in folders:
            named.add(folder)
    return named


def map_lines(text):
    """{folder: (its Includes text, its Included by text)} for each section
    of the code map that has both."""
    lines = {}
    sections = list(SECTION.finditer(text))
    for i, section in enumerate(sections):
        end = sections[i + 1].start() if i + 1 < len(sections) else len(text)
        body = text[section.end():end]
        body = body[:body.find("\n#")] if "\n#" in body else body
        paragraphs = [" ".join(p.split()) for p in body.split("\n\n")]
        includes = [p for p in paragraphs if p.startswith("Includes")]
        included = [p for p in paragraphs if p.startswith("Included by")]
        if includes and included:
            lines[section.group(1)] = (includes[0], included[0])
    return lines


def drifted_map(root):
    """Where a folder's Includes or Included by line in ARCHITECTURE.md names
    other folders than its includes and links reach, or than reach it."""
    path = os.path.join(root, "ARCHITECTURE.md")
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as f:
        text = f.read()
    files = list(tree_files(root))
    folders = {top(f) for f in files if top(f)}
    arrows = include_arrows(root, files) | link_arrows(root, files)
    problems = []
    for folder, (includes, included) in sorted(map_lines(text).items()):
        for line, says, truth in (
                ("Includes", named_folders(includes, folders) - {folder},
                 {to for source, to in arrows if source == folder}),
                ("Included by", named_folders(included, folders) - {folder},
                 {source for source, to in arrows if to == folder})):
            for missing in sorted(truth - says):
                problems.append(f"ARCHITECTURE.md: {folder}/: {line} does not name {missing}/")
            for extra in sorted(says - truth):
                problems.append(f"ARCHITECTURE.md: {folder}/: {line} names {extra}/, "
                                f"which the build does not bear out")
    return problems


def check(root):
    return broken_links(root) + unnamed_folders(root) + drifted_map(root)


def self_test():
    """A small tree with one fault of each kind, and one of each kind done
    right: the check must name exactly the faults."""
    files = {
        "README.md": "# Top\n\n![shown](docs/a.png) ![gone](docs/b.png)\n"
                     "[guide](docs/guide.md#the-code-part) [lost](docs/guide.md#no-part)\n"
                     "[web](https://example.org/x) [self](#top) `[code](nowhere.md)`\n\n"
                     "    [indented](nowhere.md)\n\n```\n[fenced](nowhere.md)\n```\n",
        "ARCHITECTURE.md": "# Map\n\n`named/` is named. [up](missing/)\n\n"
                           "### `low/` — below\n\nIncludes nothing.\n\nIncluded by `high/`.\n\n"
                           "### `high/` — above\n\nIncludes `low/`\nand `side/`.\n\n"
                           "Included by nothing.\n\n"
                           "### `side/` — beside\n\nIncludes `low/`.\n\nIncluded by `high/`.\n",
        "low/low.h": "",
        "low/CMakeLists.txt": "add_library(low INTERFACE)\n",
        "high/high.cpp": "#include <vector>\n#include \"low/low.h\"\n",
        "side/CMakeLists.txt": "add_library(side STATIC s.cpp)\n"
                               "target_link_libraries(side PRIVATE low # the low part\n  other)\n",
        "side/s.cpp": "",
        "docs/a.png": "",
        "docs/guide.md": "# Guide\n\n## The `code` part\n\n[back](../README.md#top) [ref]\n\n"
                         "[ref]: ../gone.md\n",
        "named/x.cpp": "",
        "unnamed/CMakeLists.txt": "",
        "pictures/only.png": "",
        "build/CMakeCache.txt": "",
        "build/y.cpp": "",
    }
    expected = [
        "README.md:3: docs/b.png does not resolve",
        "README.md:4: docs/guide.md#no-part names no heading there",
        "ARCHITECTURE.md:3: missing/ does not resolve",
        "docs/guide.md:7: ../gone.md does not resolve",
        "ARCHITECTURE.md: the folder unnamed/ holds sources and is not named",
        "ARCHITECTURE.md: high/: Includes names side/, which the build does not bear out",
        "ARCHITECTURE.md: low/: Included by does not name side/",
        "ARCHITECTURE.md: side/: Included by names high/, which the build does not bear out",
    ]
    with tempfile.TemporaryDirectory() as root:
        for name, content in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, name)), exist_ok=True)
            with open(os.path.join(root, name), "w", encoding="utf-8") as f:
                f.write(content)
        found = check(root)
    if sorted(found) != sorted(expected):
        print("the check found:", *found, "and should have found:", *expected, sep="\n  ")
        return 1
    return 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) != 2:
        print(__doc__.strip().split("\n\n")[-1], file=sys.stderr)
        return 2
    problems = check(argv[1])
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
