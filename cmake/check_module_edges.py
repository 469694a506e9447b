#!/usr/bin/env python3
"""Checks every module's includes against the table of allowed module edges.

    check_module_edges.py [--root DIR] [--edges FILE] [--links FILE]

A module is a name from the edges table (core, design, chart/model, runtime/vm,
...); a file belongs to the longest module name that prefixes its path. Each
`#include "a/b.h"` or `#include <a/b.h>` whose path starts with a folder of the
source root names a module the same way, and must be the including module
itself or reachable from it through the table. Exits 1 and lists every
offending line otherwise.

With --links (written by CMake: "<folder>: <folders of the in-tree libraries it
links directly>" per library), each module's library must also link every
module it includes, and link no module the table does not allow.
"""

import argparse
import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c", ".inc", ".def", ".ipp")
# Top-level folders that hold sources but are no module: they may include any
# module, and no module may include them.
NON_MODULE_FOLDERS = {"tests", "tools", "bench", "cmake", "scripts"}
SKIPPED_FOLDERS = {"build", ".git", ".ci"}

INCLUDE = re.compile(r'^\s*#\s*include\s*(["<])([^">]+)[">]')
EDGE = re.compile(r"^(\S+)\s*->\s*(\S+)$")
NAME = re.compile(r"^[A-Za-z0-9_.-]+(/[A-Za-z0-9_.-]+)*$")


class TableError(Exception):
    pass


def read_table(path):
    """Returns (names, edges) as written; raises TableError on a malformed line."""
    names, edges = set(), []
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            match = EDGE.match(line)
            if match:
                ends = [match.group(1), match.group(2)]
            elif NAME.match(line):
                ends = [line]  # a module declared without edges
            else:
                raise TableError(f"{path}:{number}: expected 'from -> to', got '{raw.strip()}'")
            for name in ends:
                if not NAME.match(name):
                    raise TableError(f"{path}:{number}: '{name}' is not a module name")
            names.update(ends)
            if len(ends) == 2:
                if ends[0] == ends[1]:
                    raise TableError(f"{path}:{number}: a module needs no edge to itself")
                edges.append((ends[0], ends[1], number))
    return names, edges


def covers(name, module):
    return module == name or module.startswith(name + "/")


def concrete_modules(names):
    """Names that are modules rather than groups of modules (runtime/vm, not runtime)."""
    return {n for n in names if not any(other != n and covers(n, other) for other in names)}


def build_graph(names, edges, path):
    modules = concrete_modules(names)
    graph = {m: set() for m in modules}
    for source, target, number in edges:
        sources = [m for m in modules if covers(source, m)]
        targets = [m for m in modules if covers(target, m)]
        for s in sources:
            graph[s].update(t for t in targets if t != s)
    cycle = find_cycle(graph)
    if cycle:
        raise TableError(f"{path}: the table has a cycle: {' -> '.join(cycle)}")
    return modules, graph


def find_cycle(graph):
    state = {}  # 1 while on the path, 2 when done

    def visit(node, trail):
        state[node] = 1
        trail.append(node)
        for nxt in sorted(graph[node]):
            if state.get(nxt) == 1:
                return trail[trail.index(nxt):] + [nxt]
            if nxt not in state:
                found = visit(nxt, trail)
                if found:
                    return found
        trail.pop()
        state[node] = 2
        return None

    for node in sorted(graph):
        if node not in state:
            found = visit(node, [])
            if found:
                return found
    return None


def reachable(graph):
    closure = {}
    for start in graph:
        seen, stack = set(), [start]
        while stack:
            for nxt in graph[stack.pop()]:
                if nxt not in seen:
                    seen.add(nxt)
                    stack.append(nxt)
        closure[start] = seen
    return closure


def module_of(path, modules):
    best = None
    for m in modules:
        if covers(m, path) and (best is None or len(m) > len(best)):
            best = m
    return best


def source_files(root):
    for top in sorted(os.listdir(root)):
        full = os.path.join(root, top)
        if not os.path.isdir(full) or top in SKIPPED_FOLDERS or top.startswith("."):
            continue
        for folder, dirs, files in os.walk(full):
            dirs.sort()
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")


def read_links(path):
    links = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if ":" in line:
                folder, linked = line.split(":", 1)
                links.setdefault(folder.strip(), set()).update(linked.split())
    return links


def check(root, table_path, links_path=None):
    """Returns the list of problems found (empty when the tree keeps to the table)."""
    try:
        names, edges = read_table(table_path)
        modules, graph = build_graph(names, edges, table_path)
    except TableError as error:
        return [str(error)]
    allowed = reachable(graph)
    # Paths starting with one of these folders are ours; anything else is a system or third-party header.
    top_folders = {e for e in os.listdir(root) if os.path.isdir(os.path.join(root, e))}
    top_folders |= NON_MODULE_FOLDERS | {m.split("/", 1)[0] for m in modules}
    problems = []
    uses = {}  # module -> the other modules its files include
    for rel in source_files(root):
        top = rel.split("/", 1)[0]
        module = module_of(rel, modules)
        if module is None:
            if top not in NON_MODULE_FOLDERS:
                problems.append(f"{rel}: belongs to no module in {os.path.basename(table_path)}")
            continue
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                quote, included = match.groups()
                closing = '"' if quote == '"' else ">"
                where = f"{rel}:{number}: #include {quote}{included}{closing}"
                if quote == '"':
                    if included.startswith("../") or "/../" in included or included.startswith("./"):
                        problems.append(f"{where}: write includes from the source root, not relative to the file")
                        continue
                    beside = os.path.normpath(os.path.join(os.path.dirname(rel), included)).replace(os.sep, "/")
                    if os.path.isfile(os.path.join(root, beside)):
                        included = beside
                if included.split("/", 1)[0] not in top_folders or "/" not in included:
                    continue
                target = module_of(included, modules)
                if target == module:
                    continue
                if target is None:
                    problems.append(f"{where}: {module} may not include files outside the modules")
                elif target not in allowed[module]:
                    problems.append(f"{where}: no edge leads from {module} to {target}")
                else:
                    uses.setdefault(module, set()).add(target)
    if links_path:
        problems += check_links(read_links(links_path), modules, allowed, uses)
    return problems


def check_links(links, modules, allowed, uses):
    problems = []
    linked = {}  # module -> the other modules its libraries link
    for folder, targets in sorted(links.items()):
        module = module_of(folder, modules)
        if module is None:
            continue  # a library outside the modules (tools, tests)
        # A library in a module's subfolder (bots/ui) is one of that module's libraries.
        linked.setdefault(module, set())
        for target_folder in sorted(targets):
            target = module_of(target_folder, modules)
            if target == module:
                continue
            if target is None:
                problems.append(f"{module}: links {target_folder}, which is no module")
            elif target not in allowed[module]:
                problems.append(f"{module}: links {target}, but no edge leads from {module} to {target}")
            else:
                linked[module].add(target)
    for module, targets in sorted(uses.items()):
        if module not in linked:
            continue  # a module without a library of its own yet
        for target in sorted(targets):
            if target in linked[module] or target not in linked:
                continue
            problems.append(f"{module}: includes {target}, but its library does not link it")
    return problems


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--root", default=os.path.dirname(here))
    parser.add_argument("--edges", default=None)
    parser.add_argument("--links", default=None)
    args = parser.parse_args()
    table = args.edges or os.path.join(args.root, "cmake", "module-edges.txt")
    problems = check(args.root, table, args.links)
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} problem(s) with the module edges in {table}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
