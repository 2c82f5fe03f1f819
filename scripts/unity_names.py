#!/usr/bin/env python3
"""The unity build's rule: no two files of one target define a function of
internal linkage (static, or in an anonymous namespace) with the same name.

The clang build compiles each target's sources in batches of 8 files, one
translation unit each: two such functions of the same name then overload
each other, or clash, as soon as a new file puts them into one batch. This
reads the batches CMake wrote into BUILD_DIR (a configured clang build,
CMakeFiles/TARGET.dir/Unity/unity_*.c*), and scans each listed source's text:
comments, literals and preprocessor lines aside, the functions defined at
namespace scope, by the named namespaces around them and their name. It
fails, naming both files, for a name defined so in two files of one target,
and for a `using namespace` at file scope, which reaches the next files of
its batch.
Function-like macros at namespace scope (TEST(...) {...}: names all in
capitals) are not functions, and PrintTo, the test library's printer of a
type, found through the type's namespace, must keep its name.

usage: scripts/unity_names.py BUILD_DIR
"""

import collections
import glob
import os
import re
import sys

TOKEN = re.compile(
    r"""(?P<raw>R"(?P<delim>[^()\\\s]{0,16})\(.*?\)(?P=delim)")"""
    r"""|(?P<comment>//[^\n]*|/\*.*?\*/)"""
    r"""|(?P<string>"(?:\\.|[^"\\\n])*")"""
    r"""|(?P<char>'(?:\\.|[^'\\\n])*')"""
    r"""|(?P<name>[A-Za-z_]\w*)"""
    r"""|(?P<number>\d[\w.']*)"""
    r"""|(?P<scope>::)"""
    r"""|(?P<punct>[{}()\[\];=<>,~*&:])"""
    r"""|(?P<other>\S)""",
    re.S,
)
# Words before a parenthesis that are not the name of the function defined.
NOT_NAMES = {"decltype", "__attribute__", "alignas", "noexcept", "sizeof", "requires", "__declspec", "operator"}
MACRO = re.compile(r"^[A-Z][A-Z0-9_]*$")
KEPT_NAMES = {"PrintTo"}


def without_preprocessor(text):
    """The text with its preprocessor lines (continued ones included) blank."""
    out = []
    continued = False
    for line in text.split("\n"):
        directive = continued or line.lstrip().startswith("#")
        continued = directive and line.endswith("\\")
        out.append("" if directive else line)
    return "\n".join(out)


def tokens(text):
    for m in TOKEN.finditer(without_preprocessor(text)):
        kind = m.lastgroup if m.lastgroup != "delim" else "raw"
        if kind == "comment":
            continue
        if kind in ("raw", "string", "char", "number"):
            yield ("literal", m.group(0))
        else:
            yield (kind, m.group(0))


def function_name(statement):
    """The name a namespace-scope statement that ends with `{` defines as a
    function, or None (a class, an enum, a variable's braces)."""
    words = [t for k, t in statement if k == "name"]
    if not words or words[0] in ("struct", "class", "union", "enum", "namespace", "typedef", "using"):
        return None
    depth = 0
    for i, (kind, text) in enumerate(statement):
        if text == "=" and depth == 0:
            return None
        if text in ("(", "["):
            if text == "(" and depth == 0 and i > 0 and statement[i - 1][0] == "name":
                name = statement[i - 1][1]
                if name not in NOT_NAMES:
                    qualified = i > 1 and statement[i - 2][1] == "::"
                    return None if qualified or MACRO.match(name) else name
            depth += 1
        elif text in (")", "]"):
            depth -= 1
    return None


def internal_functions(text):
    """(namespace path, name) of each function of internal linkage defined in
    the text, once each; a file-wide using directive, which reaches the files
    after it in its batch, as ("", "using namespace NAME")."""
    found = set()
    stack = []  # per open namespace brace: "named:NAME", "anonymous" or "linkage"
    statement = []
    depth_in_other = 0  # braces open inside a function, class or initializer
    in_parens = 0  # braces open inside the statement's parentheses (X{} as a default)
    for kind, text in tokens(text):
        if depth_in_other:
            if text == "{":
                depth_in_other += 1
            elif text == "}":
                depth_in_other -= 1
                if depth_in_other == 0:
                    statement = []
            continue
        parens = sum(1 if t == "(" else -1 if t == ")" else 0 for _, t in statement) if text in "{}" else 0
        if text == "{" and parens > 0 or text == "}" and in_parens:
            in_parens += 1 if text == "{" else -1
            statement.append((kind, text))
        elif text == ";":
            words = [t for k, t in statement if k == "name"]
            if words[:2] == ["using", "namespace"] and all(s == "linkage" for s in stack):
                found.add(("", "using namespace " + "::".join(words[2:])))
            statement = []
        elif text == "{":
            words = [t for k, t in statement if k == "name"]
            namespace_words = words[1:] if words[:1] == ["inline"] else words
            if namespace_words[:1] == ["namespace"]:
                names = namespace_words[1:]
                stack.append("named:" + "::".join(names) if names else "anonymous")
                statement = []
            elif words == ["extern"] and any(k == "literal" for k, _ in statement):
                stack.append("linkage")
                statement = []
            else:
                # A function's body, a class's or an initializer's braces:
                # skipped whole.
                name = function_name(statement) if parens == 0 else None
                if name and name not in KEPT_NAMES and ("anonymous" in stack or "static" in words[: words.index(name)]):
                    path = "::".join(s[len("named:") :] for s in stack if s.startswith("named:"))
                    found.add((path, name))
                depth_in_other = 1
        elif text == "}":
            if stack:
                stack.pop()
            statement = []
        else:
            statement.append((kind, text))
    return found


def batched_sources(build):
    """Each target's batched sources, from its unity files."""
    targets = collections.defaultdict(list)
    pattern = os.path.join(build, "**", "CMakeFiles", "*.dir", "Unity", "unity_*")
    for unity in sorted(glob.glob(pattern, recursive=True)):
        if not unity.endswith((".c", ".cxx")):
            continue
        target = os.path.relpath(os.path.dirname(os.path.dirname(unity)), build)
        with open(unity) as f:
            targets[target] += re.findall(r'^#include "([^"]+)"', f.read(), re.M)
    return targets


def clashes(targets):
    """(target, "ns::name", [files]) for each name defined in two files."""
    out = []
    for target, sources in sorted(targets.items()):
        where = collections.defaultdict(list)
        for source in sources:
            with open(source, errors="replace") as f:
                for path, name in internal_functions(f.read()):
                    where[f"{path}::{name}" if path else name].append(source)
        out += [
            (target, name, files)
            for name, files in sorted(where.items())
            if len(files) > 1 or name.startswith("using namespace ")
        ]
    return out


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    build = sys.argv[1]
    targets = batched_sources(build)
    if not targets:
        print(f"unity_names: no batches in {build} (a clang build with WARDEX_UNITY on)", file=sys.stderr)
        return 2
    found = clashes(targets)
    for target, name, files in found:
        if name.startswith("using namespace "):
            print(f"{target}: {name} at file scope in " + ", ".join(files))
        else:
            print(f"{target}: {name} is defined with internal linkage in " + ", ".join(files))
    count = sum(len(s) for s in targets.values())
    print(f"unity_names: {len(targets)} targets, {count} batched files, {len(found)} names the batches may mix")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
