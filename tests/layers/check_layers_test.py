#!/usr/bin/env python3
"""The layering checker on two small trees: one in layer order, one with a
fault of each kind. Usage: check_layers_test.py"""

import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))


def run(tree):
    return subprocess.run(
        [sys.executable, os.path.join(HERE, 'check_layers.py'), 'testdata/%s/layers.txt' % tree,
         'testdata/%s/src' % tree, 'testdata/%s/README.md' % tree],
        cwd=HERE, capture_output=True, text=True)


class CheckLayersTest(unittest.TestCase):
    def test_tree_in_layer_order_passes(self):
        # Lower layers, the own folder's internal/, a generated header, a
        # third-party header, an allowed exception; a README whose map lists
        # the same layers.
        got = run('good')
        self.assertEqual((got.returncode, got.stdout),
                         (0, '7 files, 11 includes of the project, each in layer order\n'))

    def test_each_fault_is_named_with_its_file_and_line(self):
        got = run('bad')
        self.assertEqual(got.returncode, 1)
        self.assertEqual(got.stdout.splitlines(), [
            'src/extra/x.h: extra is in no layer',
            'src/low/low.h:4: low includes mid/a (mid/a/a.h)',          # a higher layer
            'src/mid/a/a.h:2: mid/a includes mid/b (mid/b/b.h)',        # a sibling
            'src/top/top.h:2: top includes a folder in no layer (extra/x.h)',
            'testdata/bad/layers.txt:4: src/gone is not a folder',
            'testdata/bad/layers.txt:7: nothing breaks the rule here: allow mid/b/b.cc top/top.h',
            # The map has two layers the other way round.
            'testdata/bad/README.md: the map lists other layers than testdata/bad/layers.txt',
        ])


if __name__ == '__main__':
    unittest.main()
