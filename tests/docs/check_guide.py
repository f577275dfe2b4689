#!/usr/bin/env python3
"""Runs every checked example of the user's guide against a kelvane binary.

Usage: check_guide.py KELVANE DOCS_DIR

The conventions (also described in docs/README.md, "Checked examples"):

* Each Markdown file is worked through from top to bottom in one scratch
  folder. `<!-- check: reset -->` starts a new, empty one.
* A fenced block whose info string has `file=NAME` (```json file=kelvane.json)
  is written to NAME in the scratch folder.
* Every ```kelvane block must parse and be in canonical form
  (`kelvane fmt -check`). Its text, without the final newline, is written to
  its file= name or else to policy.kelvane, since canonical files end
  without one.
* A `<!-- check: ... -->` comment applies to the next fenced block:
    apply [ARGS...] [exit=N]  the block is applied (`kelvane apply ARGS
                              policy.kelvane`); the exit code must be N
                              (default 0) and, when the next fenced block is
                              ```output, the output must be that block.
    noncanonical              `fmt -check` must find the block not canonical,
                              and the next ```kelvane block must be what
                              `kelvane fmt` makes of it.
    syntax-error              the block must not parse; the next ```output
                              block is the message of `kelvane fmt`.
    doc                       the block is a doc file: the next ```output
                              block is what `kelvane doc` prints for it.
* A fenced block whose info string has `source=PATH` must hold exactly the
  file PATH (relative to the docs folder), so that a page that shows a
  program stays in step with it.
* Every ```console block is a transcript run in the scratch folder: lines
  starting with "$ " are commands (run by bash, with `kelvane` on PATH,
  NO_COLOR set and TZ=UTC), the other lines are their output (standard
  output and standard error together). A command that exits with a code
  other than 0 must be followed by `$ echo $?` showing that code.
* In expected output, a line holding only "..." stands for any number of
  lines. Trailing blanks and trailing empty lines are not compared.
* Every `kelvane ...` command line in ```sh and ```console blocks, in the YAML
  files under docs/ci (which must parse) and in docs/ci/pre-commit may use
  only commands and flags that the binary accepts.

Exit code 0 when every example holds, 1 with one message per fault
(FILE:LINE: what differs) otherwise.
"""

import difflib
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

COMMANDS = ("apply", "doc", "fmt", "test", "version")
TOP_FLAGS = ("-h", "-help", "--help", "-v", "-version", "--version")
COMMAND_PREFIXES = {"then", "do", "if", "!", "nice", "exec", "time", "command", "-n", "10", "xargs"}
SHELL_OPERATORS = {"|", "||", "&", "&&", ";", ";;", "(", ")", ">", ">>", "<", "2>", "2>&1"}


class Block:
    def __init__(self, line, info, text, directive, directive_line):
        self.line = line  # line of the opening fence, counting from 1
        words = info.split()
        self.lang = words[0] if words else ""
        self.attrs = dict(w.split("=", 1) for w in words[1:] if "=" in w)
        self.text = text
        self.directive = directive  # list of words, or None
        self.directive_line = directive_line


def parse_markdown(path):
    """Returns the fenced blocks and the reset markers of a file, in order."""
    items = []
    lines = open(path, encoding="utf-8").read().split("\n")
    pending, pending_line = None, 0
    i = 0
    while i < len(lines):
        line = lines[i]
        m = re.match(r"^\s*<!--\s*check:\s*(.*?)\s*-->\s*$", line)
        if m:
            words = shlex.split(m.group(1))
            if words == ["reset"]:
                items.append(("reset", i + 1))
            else:
                if pending is not None:
                    items.append(("error", pending_line, "check comment applies to no block"))
                pending, pending_line = words, i + 1
            i += 1
            continue
        m = re.match(r"^( {0,3})(`{3,}|~{3,})(.*)$", line)
        if m and "`" not in m.group(3):
            fence, info = m.group(2), m.group(3).strip()
            body = []
            j = i + 1
            while j < len(lines) and not re.match(r"^ {0,3}" + re.escape(fence[0]) + "{%d,}\\s*$" % len(fence), lines[j]):
                body.append(lines[j][len(m.group(1)):] if lines[j].startswith(m.group(1)) else lines[j])
                j += 1
            if j == len(lines):
                items.append(("error", i + 1, "fenced block without its closing fence"))
            items.append(("block", Block(i + 1, info, "\n".join(body) + "\n", pending, pending_line)))
            pending = None
            i = j + 1
            continue
        i += 1
    if pending is not None:
        items.append(("error", pending_line, "check comment applies to no block"))
    return items


def normalise(text):
    lines = [l.rstrip() for l in text.replace("\r\n", "\n").split("\n")]
    while lines and not lines[-1]:
        lines.pop()
    return lines


def matches(expected, got):
    """Whether the lines got match expected, where "..." matches any lines."""
    if not expected:
        return not got
    if expected[0] == "...":
        return any(matches(expected[1:], got[k:]) for k in range(len(got) + 1))
    return bool(got) and expected[0] == got[0] and matches(expected[1:], got[1:])


def diff(expected, got):
    return "\n".join(difflib.unified_diff(expected, got, "expected", "got", lineterm=""))


class Checker:
    def __init__(self, binary, docs):
        self.binary = os.path.abspath(binary)
        self.docs = os.path.abspath(docs)
        self.faults = []
        self.checked = 0
        self.root = tempfile.mkdtemp(prefix="check-guide-")
        bindir = os.path.join(self.root, "bin")
        os.mkdir(bindir)
        os.symlink(self.binary, os.path.join(bindir, "kelvane"))
        self.env = dict(os.environ, NO_COLOR="1", TZ="UTC", LC_ALL="C.UTF-8",
                        PATH=bindir + os.pathsep + os.environ.get("PATH", ""))
        self.probes = {}
        self.scratch_count = 0

    def fault(self, where, line, message):
        self.faults.append("%s:%d: %s" % (os.path.relpath(where, os.path.dirname(self.docs)), line, message))

    def new_scratch(self):
        self.scratch_count += 1
        d = os.path.join(self.root, "s%d" % self.scratch_count)
        os.mkdir(d)
        return d

    def run(self, args, cwd, stdin=None):
        p = subprocess.run([self.binary] + args, cwd=cwd, env=self.env, input=stdin,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
        return p.returncode, p.stdout.decode("utf-8", "replace")

    # Markdown files.

    def check_markdown(self, path):
        items = parse_markdown(path)
        scratch = self.new_scratch()
        consumed = set()  # indexes of blocks used as expected output
        blocks = [(k, it[1]) for k, it in enumerate(items) if it[0] == "block"]

        def next_block(k, lang):
            for k2, b in blocks:
                if k2 > k:
                    return (k2, b) if b.lang == lang else (None, None)
            return None, None

        for k, item in enumerate(items):
            if item[0] == "reset":
                scratch = self.new_scratch()
                continue
            if item[0] == "error":
                self.fault(path, item[1], item[2])
                continue
            b = item[1]
            if k in consumed:
                continue
            if "source" in b.attrs:
                self.check_source(path, b)
            if "file" in b.attrs:
                self.write(scratch, b.attrs["file"], b.text if b.lang != "kelvane" else b.text[:-1])
            if b.lang == "kelvane":
                self.check_policy(path, k, b, scratch, next_block, consumed)
            elif b.lang == "console":
                self.check_console(path, b, scratch)
            elif b.lang == "sh":
                for n, cmd in shell_lines(b.text):
                    self.check_command_line(path, b.line + n, cmd)
            elif b.lang == "output":
                self.fault(path, b.line, "output block that no check uses")
            elif b.directive is not None:
                self.fault(path, b.directive_line, "check comment before a %r block" % b.lang)

    def check_source(self, path, b):
        self.checked += 1
        try:
            text = open(os.path.join(self.docs, b.attrs["source"]), encoding="utf-8").read()
        except OSError as e:
            self.fault(path, b.line, "cannot read the source the block shows: %s" % e)
            return
        if normalise(text) != normalise(b.text):
            self.fault(path, b.line, "the block differs from %s:\n%s" %
                       (b.attrs["source"], diff(normalise(text), normalise(b.text))))

    def write(self, scratch, name, text):
        target = os.path.join(scratch, name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "w", encoding="utf-8") as f:
            f.write(text)

    def expect_output(self, path, k, b, next_block, consumed, got, what):
        k2, out = next_block(k, "output")
        if out is None:
            return
        consumed.add(k2)
        want = normalise(out.text)
        if not matches(want, normalise(got)):
            self.fault(path, out.line, "%s differs from the output block:\n%s" % (what, diff(want, normalise(got))))

    def check_policy(self, path, k, b, scratch, next_block, consumed):
        self.checked += 1
        name = b.attrs.get("file", "policy.kelvane")
        source = b.text[:-1]
        if "file" not in b.attrs:
            self.write(scratch, name, source)
        d = b.directive or []
        kind = d[0] if d else "fmt"
        if kind == "syntax-error":
            rc, out = self.run(["fmt", "-"], scratch, source.encode())
            if rc != 1:
                self.fault(path, b.line, "expected a syntax error, but fmt exited with %d" % rc)
            k2, o = next_block(k, "output")
            if o is None:
                self.fault(path, b.line, "syntax-error needs an output block after the policy")
            self.expect_output(path, k, b, next_block, consumed, out, "the syntax error")
            return
        rc, out = self.run(["fmt", "-"], scratch, source.encode())
        if rc != 0:
            self.fault(path, b.line, "the policy does not parse:\n" + out)
            return
        if kind == "noncanonical":
            if out == source:
                self.fault(path, b.line, "marked noncanonical, but the block is canonical")
            k2, nb = next_block(k, "kelvane")
            if nb is None:
                self.fault(path, b.line, "noncanonical needs the canonical kelvane block right after it")
            elif normalise(out) != normalise(nb.text[:-1]):
                self.fault(path, nb.line, "the next block is not what fmt makes:\n%s" %
                           diff(normalise(nb.text), normalise(out)))
            return
        if out != source:
            self.fault(path, b.line, "the policy is not in canonical form; fmt gives:\n%s" %
                       diff(normalise(source), normalise(out)))
        if kind == "fmt":
            if len(d) > 1:
                self.fault(path, b.directive_line, "unknown check %r" % " ".join(d))
            return
        if kind == "doc":
            rc, out = self.run(["doc", name], scratch)
            if rc != 0:
                self.fault(path, b.line, "doc exited with %d:\n%s" % (rc, out))
            self.expect_output(path, k, b, next_block, consumed, out, "the doc output")
            return
        if kind != "apply":
            self.fault(path, b.directive_line, "unknown check %r" % kind)
            return
        want_rc, args = 0, []
        for w in d[1:]:
            if w.startswith("exit="):
                want_rc = int(w[5:])
            else:
                args.append(w)
        rc, out = self.run(["apply"] + args + [name], scratch)
        if rc != want_rc:
            self.fault(path, b.line, "apply exited with %d, the guide says %d; output:\n%s" % (rc, want_rc, out))
        self.expect_output(path, k, b, next_block, consumed, out, "apply's output")

    def check_console(self, path, b, scratch):
        self.checked += 1
        steps = []  # (line, command, expected lines)
        for n, line in enumerate(b.text.split("\n")[:-1]):
            if line.startswith("$ "):
                steps.append((b.line + 1 + n, line[2:], []))
            elif steps:
                steps[-1][2].append(line)
            elif line.strip():
                self.fault(path, b.line + 1 + n, "console output before any command")
        if not steps:
            return
        sep = "@@check-guide-%d@@" % os.getpid()
        script = []
        for _, cmd, _ in steps:
            script.append(cmd)
            script.append("__rc=$?; printf '\\n%s %%d\\n' $__rc; (exit $__rc)" % sep)
        p = subprocess.run(["bash", "-c", "\n".join(script) + "\n"], cwd=scratch, env=self.env,
                           stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600)
        text = p.stdout.decode("utf-8", "replace")
        parts = re.split(r"\n?" + re.escape(sep) + r" (\d+)\n", text)
        outputs = [(parts[i], int(parts[i + 1])) for i in range(0, len(parts) - 1, 2)]
        if len(outputs) != len(steps):
            self.fault(path, b.line, "the transcript stopped early:\n" + text)
            return
        for s, ((line, cmd, want), (got, rc)) in enumerate(zip(steps, outputs)):
            self.check_command_line(path, line, cmd)
            if not matches(normalise("\n".join(want)), normalise(got)):
                self.fault(path, line, "`%s` printed something else:\n%s" % (cmd, diff(normalise("\n".join(want)), normalise(got))))
            if rc != 0 and not (s + 1 < len(steps) and steps[s + 1][1].strip() == "echo $?"):
                self.fault(path, line, "`%s` exited with %d, which the transcript does not show with `echo $?`" % (cmd, rc))

    # Command lines in recipes.

    def probe(self, cmd, flag):
        """'value', 'bool' or None (no such flag) for a flag of a command."""
        key = (cmd, flag)
        if key not in self.probes:
            d = self.new_scratch()
            _, out = self.run([cmd, "-" + flag], d, b"")
            if "flag provided but not defined" in out:
                self.probes[key] = None
            elif "flag needs an argument" in out:
                self.probes[key] = "value"
            else:
                self.probes[key] = "bool"
            shutil.rmtree(d, ignore_errors=True)
        return self.probes[key]

    def check_command_line(self, where, line, text):
        try:
            lex = shlex.shlex(text, posix=True, punctuation_chars=True)
            lex.whitespace_split = True
            lex.commenters = "#"
            tokens = list(lex)
        except ValueError as e:
            self.fault(where, line, "cannot read the command line %r: %s" % (text, e))
            return
        for i, tok in enumerate(tokens):
            if os.path.basename(tok) != "kelvane" or i + 1 >= len(tokens):
                continue
            prev = tokens[i - 1] if i > 0 else ";"
            if not (prev in SHELL_OPERATORS or prev in COMMAND_PREFIXES or re.match(r"^[A-Za-z_]\w*=", prev)):
                continue  # an argument such as a package or folder name
            self.check_invocation(where, line, tokens[i + 1:])

    def check_invocation(self, where, line, args):
        cmd = args[0]
        if cmd in TOP_FLAGS:
            return
        if cmd not in COMMANDS:
            self.fault(where, line, "kelvane has no command %r" % cmd)
            return
        if cmd == "version":
            return
        k = 1
        while k < len(args) and args[k] not in SHELL_OPERATORS:
            a = args[k]
            if a == "--" or not a.startswith("-") or a == "-":
                break
            name = a.lstrip("-").split("=", 1)[0]
            if name in ("h", "help"):
                k += 1
                continue
            kind = self.probe(cmd, name)
            if kind is None:
                self.fault(where, line, "kelvane %s has no flag -%s" % (cmd, name))
                return
            k += 2 if kind == "value" and "=" not in a else 1

    def check_recipes(self):
        ci = os.path.join(self.docs, "ci")
        if not os.path.isdir(ci):
            return
        import yaml  # Debian: python3-yaml
        for name in sorted(os.listdir(ci)):
            path = os.path.join(ci, name)
            if name.endswith((".yml", ".yaml")):
                self.checked += 1
                try:
                    doc = yaml.safe_load(open(path, encoding="utf-8"))
                except yaml.YAMLError as e:
                    self.fault(path, getattr(getattr(e, "problem_mark", None), "line", -1) + 1, "not valid YAML: %s" % e)
                    continue
                for s in strings(doc):
                    for n, cmd in shell_lines(s):
                        self.check_command_line(path, line_of(path, cmd), cmd)
            elif name == "pre-commit":
                self.checked += 1
                text = open(path, encoding="utf-8").read()
                for n, cmd in shell_lines(text):
                    self.check_command_line(path, n + 1, cmd)
                if not os.access(path, os.X_OK):
                    self.fault(path, 1, "the hook is not executable")

    def main(self):
        for dirpath, _, files in os.walk(self.docs):
            for f in sorted(files):
                if f.endswith(".md"):
                    self.check_markdown(os.path.join(dirpath, f))
        self.check_recipes()
        shutil.rmtree(self.root, ignore_errors=True)
        for f in self.faults:
            print(f)
        print("%d examples checked, %d faults" % (self.checked, len(self.faults)))
        return 1 if self.faults or not self.checked else 0


def strings(node):
    if isinstance(node, str):
        yield node
    elif isinstance(node, dict):
        for k, v in node.items():
            yield from strings(k)
            yield from strings(v)
    elif isinstance(node, list):
        for v in node:
            yield from strings(v)


def shell_lines(text):
    """(index of first line, command) for each logical line of a script."""
    out, cur, start = [], "", 0
    for n, raw in enumerate(text.split("\n")):
        line = raw[2:] if raw.startswith("$ ") else raw
        if not cur:
            start = n
        if line.endswith("\\"):
            cur += line[:-1] + " "
            continue
        cur += line
        if cur.strip() and not cur.lstrip().startswith("#"):
            out.append((start, cur))
        cur = ""
    return out


def line_of(path, text):
    """The line of a YAML file on which a command's first words stand."""
    head = text.strip().split("\n")[0][:40]
    for n, line in enumerate(open(path, encoding="utf-8")):
        if head and head in line:
            return n + 1
    return 1


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        sys.exit(2)
    sys.exit(Checker(sys.argv[1], sys.argv[2]).main())
