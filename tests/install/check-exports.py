#!/usr/bin/env python3
"""Checks the dynamic symbols of a built library against the headers it installs.

Usage: check-exports.py LIBRARY VERSION_NODE HEADER...

Every defined dynamic symbol must carry the version node and be declared by one of the headers:
a C function or variable by its name, a C++ member by an exported class of a header and a member
name written in that header (constructors, destructors and what DECLARE_DYNAMIC and
DECLARE_MESSAGE_MAP declare count as written), the type information and virtual table of such a
class, or a free function declared there. Every function a C header marks for export must be in
the library. Prints each offender; exits 1 when there is one.
"""
import re
import subprocess
import sys

# What the class library's declaration macros give a class.
MACRO_MEMBERS = {"GetThisClass", "GetRuntimeClass", "GetThisMessageMap", "GetMessageMap",
                 "messageMap", "_messageEntries"}


def symbols(library):
    out = subprocess.run(["nm", "-D", "--defined-only", "--demangle", library], check=True,
                         capture_output=True, text=True).stdout
    result = []
    for line in out.splitlines():
        parts = line.split(None, 2)
        if len(parts) == 3:
            result.append((parts[1], parts[2]))
    return result


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    return re.sub(r"//[^\n]*", " ", text)


def main():
    library, node, headers = sys.argv[1], sys.argv[2], sys.argv[3:]
    texts = {h: strip_comments(open(h, encoding="utf-8").read()) for h in headers}
    exported_classes = {}
    for h, t in texts.items():
        for m in re.finditer(r"\bclass\s+(?:ZORBEL_API|AFX_EXT_CLASS|ZP_EXPORT)\s+(\w+)", t):
            exported_classes[m.group(1)] = h
    every = " ".join(texts.values())

    def declared(word):
        return re.search(r"\b" + re.escape(word) + r"\b", every) is not None

    problems = []
    seen = set()
    for kind, sym in symbols(library):
        name, _, version = sym.partition("@@")
        if name == node and kind == "A":
            continue  # the version node itself
        if version != node:
            problems.append("no version %s: %s" % (node, sym))
        seen.add(name)
        special = re.match(r"(?:vtable|typeinfo|typeinfo name) for (\w+)$", name)
        if special:
            if special.group(1) not in exported_classes:
                problems.append("type of a class no header exports: " + name)
            continue
        qualified = re.match(r"(\w+)::(~?\w+)", name)
        if qualified:
            cls, member = qualified.groups()
            header = exported_classes.get(cls)
            if not header:
                problems.append("member of a class no header exports: " + name)
            elif member.lstrip("~") != cls and member not in MACRO_MEMBERS and member != "class" + cls \
                    and not re.search(r"\b" + re.escape(member) + r"\b", texts[header]):
                problems.append("member not in %s: %s" % (header, name))
            continue
        base = name.split("(")[0].strip()
        if not declared(base):
            problems.append("not declared by an installed header: " + name)

    for h, t in texts.items():
        t = re.sub(r"^\s*#.*$", " ", t, flags=re.M)  # the export macro's own definition
        for m in re.finditer(r"ZORBEL_VIEWER_API\s+[^;]*?\b(\w+)\s*\(", t):
            if m.group(1) not in seen:
                problems.append("declared in %s but not exported: %s" % (h, m.group(1)))

    for p in problems:
        print(p)
    print("%d symbols, %d problems" % (len(seen), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
