#!/usr/bin/env python3
"""The usage texts, the manual pages and the bash completions against each other.

Environment: LULLHOST, STUBPACK and STUB name the programs; the pages and completion scripts
are found from this file's place in the source tree.
"""
import os
import re
import subprocess
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MAN = os.path.join(ROOT, "docs", "man")
COMPLETION = os.path.join(ROOT, "packaging", "bash-completion")

# An option word: "-mode", "--block-size", "-?", "ListFile="; not "--download-*" (a family
# named in prose) and not the "-" of "-pwd -".
OPTION = re.compile(r"(?<![\w/.<>=-])(--?[A-Za-z?](?:[\w-]*\w)?|ListFile=)(?![\w*?-])")

PROGRAMS = [
    ("LULLHOST", "Lullhost.8"),
    ("STUBPACK", "stubpack.1"),
    ("STUB", "stub.1"),
]


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, timeout=60, **kw)


def usage_options(program):
    with tempfile.TemporaryDirectory() as cwd:
        result = run([program, "--help"], cwd=cwd)
        left = os.listdir(cwd)
    assert result.returncode == 0, result
    assert result.stderr == "", result.stderr
    assert left == [], left
    return set(OPTION.findall(result.stdout))


def roff_text(line):
    line = re.sub(r"\\f[BIRP]", "", line.replace("\\-", "-"))
    line = re.sub(r"^\.[A-Z]+\s*", "", line)
    return line.replace('"', "")


def man_options(page):
    """The option words of the tags of the OPTIONS section."""
    options = set()
    section, tag_next = None, False
    with open(os.path.join(MAN, page), encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith(".SH"):
                section = line[3:].strip().strip('"')
                continue
            if section != "OPTIONS":
                continue
            if line == ".TP":
                tag_next = True
            elif tag_next:
                options |= set(OPTION.findall(roff_text(line)))
                tag_next = False
    return options


class UsageAndManualPages(unittest.TestCase):
    def test_every_option_in_both(self):
        for variable, page in PROGRAMS:
            with self.subTest(page=page):
                usage = usage_options(os.environ[variable])
                manual = man_options(page)
                self.assertTrue(usage, "no options found in the usage text")
                self.assertEqual(sorted(usage - manual), [], "in the usage text only")
                self.assertEqual(sorted(manual - usage), [], "in the manual page only")

    def test_pages_render_without_warnings(self):
        env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8")
        # Every page, also those of programs without options of their own (lullhost-ups).
        for page in sorted(os.listdir(MAN)):
            with self.subTest(page=page):
                result = run(["man", "--warnings", "-l", os.path.join(MAN, page)], env=env)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stderr, "")
                self.assertIn("EXIT STATUS", result.stdout)


def complete(script, function, words, cwd=None, wordbreaks=None):
    """What the completion function offers for the last word of words."""
    setup = 'COMP_WORDBREAKS="$1"; ' if wordbreaks is not None else ""
    code = (
        f'source "$0"; {setup}shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); '
        f'{function}; printf "%s\\n" "${{COMPREPLY[@]}}"'
    )
    args = ["bash", "-c", code, os.path.join(COMPLETION, script), wordbreaks or ""] + words
    result = run(args, cwd=cwd)
    assert result.returncode == 0 and result.stderr == "", result
    return sorted(filter(None, result.stdout.split("\n")))


class Completion(unittest.TestCase):
    def test_scripts_parse(self):
        for script in os.listdir(COMPLETION):
            with self.subTest(script=script):
                result = run(["bash", "-n", os.path.join(COMPLETION, script)])
                self.assertEqual((result.returncode, result.stderr), (0, ""))

    def test_lullhost(self):
        with tempfile.TemporaryDirectory() as cwd:
            for name in ("esx01.xml", "esx02.xml", "notes.txt", "my *.xml"):
                open(os.path.join(cwd, name), "w").close()
            cases = [
                (["Lullhost", "-mo"], ["-mode"]),
                (["Lullhost", "-host", "h", "-pa"], ["-parallel"]),
                (["Lullhost", "-mode", "s"], ["suspend_vms"]),
                (["Lullhost", "/mode", "c"], ["check_maintenance_mode"]),
                (["Lullhost", "-D", "v"], ["verbose"]),
                (["Lullhost", "-pwdfile", "no"], ["notes.txt"]),
                (["Lullhost", "-timeoutminutes", ""], []),
                # "=" breaks words, as in bash's default
                (["Lullhost", "ListFile", "=", "esx"], ["esx01.xml", "esx02.xml"]),
                (["Lullhost", "ListFile", "="], ["esx01.xml", "esx02.xml", "my *.xml", "notes.txt"]),
                (["Lullhost", "ListFile", "=", "my"], ["my *.xml"]),
            ]
            for words, expected in cases:
                with self.subTest(words=words):
                    self.assertEqual(complete("Lullhost", "_lullhost", words, cwd), expected)
            # where it does not
            self.assertEqual(
                complete("Lullhost", "_lullhost", ["Lullhost", "ListFile=esx01"], cwd, " "),
                ["ListFile=esx01.xml"],
            )

    def test_stubpack(self):
        with tempfile.TemporaryDirectory() as cwd:
            open(os.path.join(cwd, "stub.img"), "w").close()
            cases = [
                (["stubpack", "b"], ["build"]),
                (["stubpack", "inf"], ["info", "inform"]),
                (["stubpack", "s"], ["sign"]),
                (["stubpack", "sign", "--key", "st"], ["stub.img"]),
                (["stubpack", "build", "--blo"], ["--block-size"]),
                (["stubpack", "build", "--stub", "st"], ["stub.img"]),
                (["stubpack", "build", "--token", ""], []),
                (["stubpack", "info", "--j"], ["--json"]),
                (["stubpack", "info", "st"], ["stub.img"]),
            ]
            for words, expected in cases:
                with self.subTest(words=words):
                    self.assertEqual(complete("stubpack", "_stubpack", words, cwd), expected)

    def test_offers_what_the_usage_lists(self):
        lullhost = set(complete("Lullhost", "_lullhost", ["Lullhost", ""]))
        self.assertEqual(lullhost, usage_options(os.environ["LULLHOST"]))
        stubpack = set(complete("stubpack", "_stubpack", ["stubpack", ""]))
        commands = ("build", "info", "inform", "keygen", "sign", "verify")
        for command in commands:
            stubpack |= set(complete("stubpack", "_stubpack", ["stubpack", command, "-"]))
        stubpack -= set(commands) | {"--output"}
        self.assertEqual(stubpack, usage_options(os.environ["STUBPACK"]))


if __name__ == "__main__":
    unittest.main()
