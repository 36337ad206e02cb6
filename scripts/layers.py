#!/usr/bin/env python3
"""Prints the include graph between the analyzer's folders, the includes that
go up a layer, folder cycles, and pairs of modules that include each other.
Exit status 1 when any of those is found. Run from anywhere."""
import collections
import os
import re
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'moonfish')
# Bottom up; folders of one layer may include each other only one way.
LAYERS = {'core': 1, 'device': 2, 'storage': 2, 'display': 3, 'services': 3,
          'measure': 4, 'dtf': 4, 'power': 4, 'analysis': 4, 'menu': 5, 'remote': 5, 'maintenance': 5,
          'app': 6}
INCLUDE = re.compile(r'\s*#\s*include\s*"([^"]+)"')


def includes():
    for folder, _, files in os.walk(ROOT):
        for name in sorted(files):
            if not name.endswith(('.cpp', '.h')):
                continue
            path = os.path.join(folder, name)
            with open(path, errors='replace') as f:
                for line in f:
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    for candidate in (os.path.join(folder, m.group(1)), os.path.join(ROOT, m.group(1))):
                        if os.path.exists(candidate):
                            yield os.path.relpath(path, ROOT), os.path.relpath(os.path.normpath(candidate), ROOT)
                            break


def top(path):
    return path.split(os.sep)[0]


def module(path):
    return os.path.splitext(path)[0]


def cycles(graph):
    found, state = [], {}

    def visit(node, trail):
        state[node] = 1
        for nxt in sorted(graph[node]):
            if state.get(nxt) == 1:
                found.append(trail[trail.index(nxt):] + [nxt])
            elif nxt not in state:
                visit(nxt, trail + [nxt])
        state[node] = 2

    for node in sorted(graph):
        if node not in state:
            visit(node, [node])
    return found


def main():
    edges = list(includes())
    folders = collections.defaultdict(collections.Counter)
    for src, dst in edges:
        if top(src) != top(dst):
            folders[top(src)][top(dst)] += 1
    bad = False
    for src in sorted(folders, key=lambda f: (LAYERS.get(f, 0), f)):
        print('%-9s -> %s' % (src, ', '.join('%s (%d)' % (d, n) for d, n in sorted(folders[src].items()))))
    for src, dst in edges:
        if LAYERS.get(top(dst), 0) > LAYERS.get(top(src), 0):
            print('up a layer: %s includes %s' % (src, dst))
            bad = True
    for cycle in cycles({f: set(folders[f]) for f in set(folders) | {d for f in folders for d in folders[f]}}):
        print('folder cycle: ' + ' -> '.join(cycle))
        bad = True
    pairs = {(module(s), module(d)) for s, d in edges if module(s) != module(d)}
    for a, b in sorted(pairs):
        if a < b and (b, a) in pairs:
            print('include each other: %s, %s' % (a, b))
            bad = True
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
