#!/usr/bin/env python3
"""Stub's layering rules, checked on the sources.

The layer table lives in docs/architecture.md: each row names a layer number
and an area (`stub/<area>`). A file of an area may include its own area and
areas of lower layers only; areas on one layer do not include each other.
A header of another area is included as "<area>/Name.h" (from the area's
include/ folder), never by its bare name. An area whose layer is "test" is
test support: any test may use it, and it is never part of the program.
Prints every offence and exits 1 when there is one.

Usage: check-layers.py [ROOT]   (ROOT: the repository, default: this script's)
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
ROW = re.compile(r'^\|\s*(\d+|test)\s*\|\s*`stub/([a-z0-9_-]+)`', re.M)
SOURCE_EXT = ('.c', '.cpp', '.h', '.hpp')


def read_layers(root):
    with open(os.path.join(root, 'docs', 'architecture.md'), encoding='utf-8') as f:
        layers = {area: None if layer == 'test' else int(layer)
                  for layer, area in ROW.findall(f.read())}
    if not layers:
        sys.exit('check-layers: no layer table in docs/architecture.md')
    return layers


def area_of(path, stub):
    rel = os.path.relpath(path, stub)
    return None if rel.startswith('..') else rel.split(os.sep)[0]


def resolve(include, including, stub, layers):
    """(area, how) of an include: how is 'relative', 'qualified' or 'bare';
    area None for a file outside Stub's areas (tools, system)."""
    beside = os.path.normpath(os.path.join(os.path.dirname(including), include))
    if os.path.isfile(beside) and include.startswith('..'):
        return area_of(beside, stub), 'relative'
    first = include.split('/')[0]
    if first in layers and '/' in include and os.path.isfile(
            os.path.join(stub, first, 'include', include)):
        return first, 'qualified'
    if os.path.isfile(beside):
        return area_of(beside, stub), 'beside'
    for folder, how in (('include', 'bare'), ('src', 'private'), ('test', 'test helper')):
        found = [a for a in layers
                 if os.path.isfile(os.path.join(stub, a, folder, include)) or
                 (folder == 'include' and os.path.isfile(os.path.join(stub, a, folder, a, include)))]
        if found:
            return found[0], how
    return None, 'outside'


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                           os.path.join(os.path.dirname(__file__), '..'))
    stub = os.path.join(root, 'stub')
    layers = read_layers(root)
    offences = []
    for area in sorted(layers):
        for folder, _, files in os.walk(os.path.join(stub, area)):
            for name in sorted(files):
                if not name.endswith(SOURCE_EXT):
                    continue
                path = os.path.join(folder, name)
                with open(path, encoding='utf-8', errors='replace') as f:
                    text = f.read()
                for include in INCLUDE.findall(text):
                    other, how = resolve(include, path, stub, layers)
                    if other is None or other == area:
                        continue
                    if layers[area] is None or layers[other] is None:
                        continue
                    where = os.path.relpath(path, root)
                    if layers[other] >= layers[area]:
                        offences.append(f'{where}: includes "{include}" of {other} '
                                        f'(layer {layers[other]}) from {area} '
                                        f'(layer {layers[area]})')
                    elif how == 'bare':
                        offences.append(f'{where}: includes "{include}" of {other} '
                                        f'by its bare name, not as "{other}/..."')
                    elif how == 'private':
                        offences.append(f'{where}: includes "{include}", a private header '
                                        f'of {other}')
    for line in offences:
        print(line)
    return 1 if offences else 0


if __name__ == '__main__':
    sys.exit(main())
