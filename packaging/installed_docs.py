#!/usr/bin/env python3
"""The README and the guides as they are installed beside the packages.

installed_docs.py SOURCE_DIR OUTPUT_DIR

Copies README.md and docs/ (its .md and .png files) into OUTPUT_DIR. The
source tree's other files are not installed, so a link to one of them
would point nowhere: the licence links to the package's copyright file,
which holds the same terms, and any other such link keeps only its text
(a manual page's name, which `man` finds).
"""

import pathlib
import posixpath
import re
import shutil
import sys

# [text](target) or [text](target#anchor), not an address with a scheme.
LINK = re.compile(r"\[([^\]]*)\]\(([^)#\s]*)(#[^)\s]*)?\)")
INSTALLED_SUFFIXES = {".md", ".png"}
# What stands in for a source file that is not installed.
REPLACED = {"LICENSE": "copyright"}


def installed(source: pathlib.Path) -> list[pathlib.Path]:
    files = [pathlib.Path("README.md")]
    files += sorted(
        p.relative_to(source)
        for p in (source / "docs").rglob("*")
        if p.is_file() and p.suffix in INSTALLED_SUFFIXES
    )
    return files


def rewrite(text: str, page: pathlib.Path, kept: set[pathlib.PurePosixPath]) -> str:
    def one(match: re.Match) -> str:
        label, target = match.group(1), match.group(2)
        if not target or re.match(r"^[a-z][a-z0-9+.-]*:", target):
            return match.group(0)
        resolved = pathlib.PurePosixPath(
            posixpath.normpath(pathlib.PurePosixPath(page.as_posix()).parent / target)
        )
        if resolved in kept:
            return match.group(0)
        if resolved.as_posix() in REPLACED:
            replacement = REPLACED[resolved.as_posix()]
            up = "../" * (len(page.parts) - 1)
            return f"[{label}]({up}{replacement})"
        return label

    return LINK.sub(one, text)


def main(argv: list[str]) -> int:
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    source, output = pathlib.Path(argv[1]), pathlib.Path(argv[2])
    # The folder is this script's alone: a guide removed from docs/ goes.
    shutil.rmtree(output, ignore_errors=True)
    files = installed(source)
    kept = {pathlib.PurePosixPath(f.as_posix()) for f in files}
    for relative in files:
        target = output / relative
        target.parent.mkdir(parents=True, exist_ok=True)
        if relative.suffix == ".md":
            text = (source / relative).read_text(encoding="utf-8")
            target.write_text(rewrite(text, relative, kept), encoding="utf-8")
        else:
            shutil.copyfile(source / relative, target)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
