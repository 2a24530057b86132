#!/usr/bin/env python3
"""Project headers are included by their path from the source root:
"driver/ZKSusb.h", "sim/zkssim.h", "app/Unit1.h", "tests/support/EngineFixture.h".

scripts/include-style.py          rewrites every other form ("ZKSusb.h",
                                  "../zkslink.h", "links/SerialLink.h") in place
                                  and sorts each run of project includes after
                                  a source's own header
scripts/include-style.py --check  lists what it would change; exit 1 if anything
Exit 2 when the sources cannot be listed (git missing, not a git checkout).

A name is resolved as the compiler did before the sweep: beside the including
file first, then in the folders the libraries used to export. Includes of
files that are not in the tree (tst_x.moc, generated headers) stay as they are.
"""
import os
import re
import subprocess
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), '..'))
FOLDERS = ('app', 'bench', 'common', 'driver', 'exports', 'moduletest', 'report', 'session', 'sim', 'tests', 'tools')
# Where a bare name used to be found besides the including file's own folder.
OLD_INCLUDE_DIRS = ('', 'driver', 'app', 'sim', 'tests', 'report', 'common')
INCLUDE = re.compile(r'^#include "([^"]+)"(.*)$')


class NoSources(Exception):
    pass


def sources():
    # git knows which files are the project's (build folders and stray copies are not).
    try:
        out = subprocess.run(['git', 'ls-files', '--cached', '--others', '--exclude-standard', '--', *FOLDERS],
                             cwd=ROOT, check=True, capture_output=True, text=True).stdout
    except FileNotFoundError:
        raise NoSources('git is not installed (scripts/setup.sh installs it)')
    except subprocess.CalledProcessError as e:
        raise NoSources('git cannot list the sources of %s: %s' % (ROOT, (e.stderr or '').strip() or 'exit %d' % e.returncode))
    return [p for p in out.split('\n') if p.endswith(('.cpp', '.h')) and os.path.isfile(os.path.join(ROOT, p))]


def resolve(including, name):
    """The header's path from the root, or None when it is not in the tree."""
    here = os.path.dirname(including)
    for base in (here,) + OLD_INCLUDE_DIRS:
        path = os.path.normpath(os.path.join(base, name))
        if not path.startswith('..') and os.path.isfile(os.path.join(ROOT, path)):
            return path.replace(os.sep, '/')
    return None


def own_header(path, name):
    stem = os.path.splitext(path)[0]
    return path.endswith('.cpp') and os.path.splitext(name)[0] == stem


def rewrite(path, lines):
    out = []
    i = 0
    while i < len(lines):
        if not INCLUDE.match(lines[i]):
            out.append(lines[i])
            i += 1
            continue
        block = []
        while i < len(lines) and INCLUDE.match(lines[i]):
            m = INCLUDE.match(lines[i])
            target = resolve(path, m.group(1))
            block.append('#include "%s"%s' % (target or m.group(1), m.group(2)))
            i += 1
        names = [INCLUDE.match(b).group(1) for b in block]
        first = 1 if own_header(path, names[0]) else 0
        # Sorting only headers of the tree keeps a generated .moc where it was.
        if all(os.path.isfile(os.path.join(ROOT, n)) for n in names[first:]):
            block = block[:first] + sorted(block[first:], key=lambda b: INCLUDE.match(b).group(1))
        out.extend(block)
    return out


def main():
    check = '--check' in sys.argv[1:]
    changed = []
    try:
        paths = sources()
    except NoSources as e:
        print('include-style.py: %s' % e, file=sys.stderr)
        return 2
    for path in paths:
        full = os.path.join(ROOT, path)
        with open(full, encoding='utf-8', newline='') as f:
            text = f.read()
        lines = text.split('\n')
        new = '\n'.join(rewrite(path, lines))
        if new != text:
            changed.append(path)
            if not check:
                with open(full, 'w', encoding='utf-8', newline='') as f:
                    f.write(new)
    for path in changed:
        print(('not in the include style: ' if check else 'rewritten: ') + path)
    return 1 if check and changed else 0


if __name__ == '__main__':
    sys.exit(main())
