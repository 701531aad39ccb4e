#!/usr/bin/env python3
"""Refuses a lambda with captures written inside a co_await expression.

g++ 12 destroys such a closure twice: a QPointer, QString or shared pointer captured by value then
gives its reference back twice and the heap breaks later, far from the cause. Build the lambda in
a named variable first and pass it in; a lambda without captures is harmless.

Usage: check-coawait-lambdas.py DIR_OR_FILE...   (exit 1 on a finding or when no C++ file is found)
"""
import pathlib
import re
import sys

SKIP_PARTS = {"node_modules", "fixtures"}


def strip_comments_and_strings(text):
    """Blanks comments and string literals, keeping offsets and line breaks."""
    def blank(match):
        return re.sub(r"[^\n]", " ", match.group(0))
    pattern = r'//[^\n]*|/\*.*?\*/|R"\((?:.|\n)*?\)"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\''
    return re.sub(pattern, blank, text, flags=re.S)


def co_await_expressions(code):
    """Yields (offset, text) of each co_await expression, up to its end at depth 0."""
    for match in re.finditer(r"\bco_await\b", code):
        depth = 0
        end = match.end()
        while end < len(code):
            char = code[end]
            if char in "([{":
                depth += 1
            elif char in ")]}":
                depth -= 1
                if depth < 0:
                    break
            elif char in ";," and depth == 0:
                break
            end += 1
        yield match.start(), code[match.start():end]


# A lambda introducer with something captured, followed by its parameters, body or specifiers.
CAPTURING_LAMBDA = re.compile(r"[(,=\s]\[\s*([^\[\]\s][^\[\]]*)\]\s*(?:\(|\{|mutable\b|->)")


def findings(path):
    code = strip_comments_and_strings(path.read_text(errors="replace"))
    for offset, expression in co_await_expressions(code):
        lambda_match = CAPTURING_LAMBDA.search(expression)
        if lambda_match:
            line = code.count("\n", 0, offset) + 1
            yield line, lambda_match.group(1).strip()


def main(directories):
    files = []
    for directory in directories:
        if pathlib.Path(directory).is_file():
            files.append(pathlib.Path(directory))
            continue
        for path in sorted(pathlib.Path(directory).rglob("*")):
            if path.suffix in (".cpp", ".h") and not SKIP_PARTS & set(path.parts):
                files.append(path)
    if not files:
        print("check-coawait-lambdas: no files to check in " + " ".join(directories))
        return 1
    bad = 0
    for path in files:
        for line, captures in findings(path):
            print(f"{path}:{line}: lambda capturing [{captures}] inside co_await; "
                  "name it first (g++ 12 destroys it twice)")
            bad += 1
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:] or ["."]))
