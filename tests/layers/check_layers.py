#!/usr/bin/env python3
"""Checks that the code under src/ includes only what its layer may include.

Usage: check_layers.py LAYERS_FILE SRC_DIR [README]

LAYERS_FILE lists the layers, lowest first, one a line; the folders on one
line are siblings. A folder stands for itself and every folder below it that
is not listed itself (internal/, testing/, testdata/ and the like). A file
may include headers of its own folder and of folders in lower layers, never
of a sibling or of a higher layer. A line `allow FILE HEADER` lets FILE (its
path under SRC_DIR) include HEADER all the same; the comment above it says
why. Lines starting with '#' are comments.

Only the project's own includes count: `#include "X"` whose first path
component is a folder of SRC_DIR (generated headers such as
sdk/proto/import.pb.h too, though they are not in SRC_DIR). System headers
and third-party ones ("absl/...") are not checked.

Every fault is a line on standard output:
  FILE:LINE: LAYER includes HIGHER_OR_SIBLING_LAYER (HEADER)
  FILE: FOLDER is in no layer
  LAYERS_FILE:LINE: ...            (a folder listed twice or that is not
                                    there; an allow line that allows nothing)
  README: ...                      (the first fenced block after the line
                                    "## Map", one layer a line, a line that
                                    starts with a blank continuing the one
                                    before, lists other layers)
and the exit code is 1. Otherwise it prints a count and exits with 0.
"""

import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCE_SUFFIXES = ('.h', '.cc')


def read_layers(path):
    """Returns ({folder: (level, line)}, {(file, header): line}, faults)."""
    level_of, allowed, faults = {}, {}, []
    level = 0
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            words = line.split('#', 1)[0].split()
            if not words:
                continue
            if words[0] == 'allow':
                if len(words) != 3:
                    faults.append(f'{path}:{number}: an allow line names a file and a header')
                else:
                    allowed[(words[1], words[2])] = number
                continue
            for folder in words:
                folder = folder.strip('/')
                if folder in level_of:
                    faults.append(f'{path}:{number}: {folder} is already in a layer')
                level_of[folder] = (level, number)
            level += 1
    return level_of, allowed, faults


def readme_layers(path):
    """The layers of README's map, lowest first, each a list of folders."""
    layers, in_map, in_block = [], False, False
    with open(path, encoding='utf-8') as f:
        for line in f:
            if line.rstrip('\n') == '## Map':
                in_map = True
            elif in_map and line.startswith('```'):
                if in_block:
                    break
                in_block = True
            elif in_block and line.strip():
                if line[0].isspace() and layers:
                    layers[-1] += line.split()
                else:
                    layers.append(line.split())
    return layers


def layer_of(folder, level_of):
    """The listed folder that folder belongs to: itself or its nearest listed parent."""
    while folder:
        if folder in level_of:
            return folder
        folder = os.path.dirname(folder)
    return None


def source_files(src):
    for dirpath, dirnames, filenames in os.walk(src):
        dirnames.sort()
        for name in sorted(filenames):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.relpath(os.path.join(dirpath, name), src).replace(os.sep, '/')


def check(layers_path, src, readme=None):
    level_of, allowed, faults = read_layers(layers_path)
    tops = {e for e in os.listdir(src) if os.path.isdir(os.path.join(src, e))}
    shown = os.path.basename(os.path.normpath(src))
    used_allows = set()
    files = includes = 0
    for rel in source_files(src):
        files += 1
        layer = layer_of(os.path.dirname(rel), level_of)
        if layer is None:
            faults.append(f'{shown}/{rel}: {os.path.dirname(rel) or "."} is in no layer')
            continue
        with open(os.path.join(src, rel), encoding='utf-8', errors='replace') as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m or m.group(1).split('/', 1)[0] not in tops:
                    continue
                header = m.group(1)
                includes += 1
                target = layer_of(os.path.dirname(header), level_of)
                if target is None:
                    faults.append(f'{shown}/{rel}:{number}: {layer} includes a folder in no layer ({header})')
                    continue
                if target == layer or level_of[target][0] < level_of[layer][0]:
                    continue
                if (rel, header) in allowed:
                    used_allows.add((rel, header))
                    continue
                faults.append(f'{shown}/{rel}:{number}: {layer} includes {target} ({header})')
    for folder, (_, number) in sorted(level_of.items(), key=lambda item: item[1][1]):
        if not os.path.isdir(os.path.join(src, folder)):
            faults.append(f'{layers_path}:{number}: {shown}/{folder} is not a folder')
    for key, number in sorted(allowed.items(), key=lambda item: item[1]):
        if key not in used_allows:
            faults.append(f'{layers_path}:{number}: nothing breaks the rule here: allow {key[0]} {key[1]}')
    if readme is not None:
        levels = len({level for level, _ in level_of.values()})
        in_order = [sorted(f for f in level_of if level_of[f][0] == level) for level in range(levels)]
        if [sorted(layer) for layer in readme_layers(readme)] != in_order:
            faults.append(f'{readme}: the map lists other layers than {layers_path}')
    return files, includes, faults


def main(argv):
    if len(argv) not in (3, 4):
        print('usage: check_layers.py LAYERS_FILE SRC_DIR [README]', file=sys.stderr)
        return 2
    files, includes, faults = check(*argv[1:])
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print(f'{files} files, {includes} includes of the project, each in layer order')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
