#!/usr/bin/env python3
"""LANGUAGE.md lists the entries of the language file with the English texts they stand for,
for each program. Held against the sources: every entry number a program asks the language
table for is listed for it, every number listed is one it asks for, and every English text
listed stands in that program's sources (a text whose English names a changing part, such
as the model, holds "<...>" there). A text changed in the code, an entry added or dropped,
shows here.

    language_entries_test.py SOURCE_DIR
"""

import re
import sys
from pathlib import Path

# Where each program asks for entries, where its English texts may stand (the shared
# platform code included), and its highest entry.
PROGRAMS = {
    "kohaulop": {"entries": ["library", "options"], "texts": ["library", "options", "platform"], "last": 1000},
    "kohaul": {"entries": ["unload"], "texts": ["unload", "library", "platform"], "last": 2000},
}

# The procedures whose whole-number arguments are entry numbers.
ENTRY_CALLS = {
    "GetLangText", "Lang", "SetCaptionFromLang", "ShowLanguageMessage", "ShowConverting", "ProbeStatus",
    "JobErrorBox", "Status", "Text", "BoxTitle", "ListBoxText", "word",
}

# Entries the code counts from a first one, with a text that must still stand in the file:
# when it is gone, the way the entries are counted changed and this table must follow it.
COUNTED = [
    ("options/maintenance/frmAddVeloMiner.cpp", "SetCaptionFromLang(controls[i], i + 1", range(1, 27)),
    ("options/loggers/frmVeloMinersOpen.cpp", "GetLangText(50 + tab)", range(50, 53)),
    ("options/panel/frmOptionsOpen.cpp", "GetLangText(170 + tab)", range(170, 175)),
    ("options/maintenance/modLoadFlash.cpp", "648, 352}", [648, 649, 650, 651, 352]),
    ("options/maintenance/modLoadFlash.cpp", "654, 360}", [654, 655, 656, 657, 360]),
    ("options/loggers/modModelSheet.cpp", "kFirstLineEntry = 87;", range(87, 98)),
    ("options/loggers/modModelSheet.h", "kFirmwareVersionEntry = 804;", [804]),
]

failures = []


def fail(text):
    failures.append(text)


def strip_comments(code):
    """The code with its comments blanked out, string and character literals kept."""
    out = []
    i = 0
    n = len(code)
    while i < n:
        c = code[i]
        if c in "\"'":
            j = i + 1
            while j < n and code[j] != c:
                j += 2 if code[j] == "\\" else 1
            out.append(code[i : j + 1])
            i = j + 1
        elif code.startswith("//", i):
            j = code.find("\n", i)
            i = n if j < 0 else j
        elif code.startswith("/*", i):
            j = code.find("*/", i + 2)
            i = n if j < 0 else j + 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


TOKEN = re.compile(
    r'"(?:[^"\\]|\\.)*"|\'(?:[^\'\\]|\\.)*\'|[A-Za-z_]\w*|\d+|::|&&|\|\||==|!=|<=|>=|->|[^\s\w]'
)
ESCAPES = {"n": "\n", "r": "\r", "t": "\t", '"': '"', "'": "'", "\\": "\\", "0": "\0"}


def literal_value(token):
    body = token[1:-1]
    return re.sub(r"\\(.)", lambda m: ESCAPES.get(m.group(1), m.group(1)), body)


# Wrappers that make a text of a literal; they add nothing to it.
TRANSPARENT = {"QStringLiteral", "QLatin1String", "QLatin1Char", "QChar", "QString", "fromLatin1", "fromUtf8",
               "QStringView", "::", "(", ")"}
# Tokens that end an expression of texts joined by "+".
BREAKS = {",", ";", "{", "}", "?", ":", "==", "!=", "=", "&&", "||", "<", ">", "<=", ">=", "!", "return"}
GAP = "\0"


def chains(code, constants):
    """The texts the code joins with "+", a changing part (a variable, a call) as GAP."""
    found = []
    current = []
    for token in TOKEN.findall(code):
        if token in BREAKS:
            if current:
                found.append("".join(current))
            current = []
        elif token[0] in "\"'":
            current.append(literal_value(token))
        elif token in TRANSPARENT or token == "+":
            continue
        elif token in constants:
            current.append(constants[token])
        elif not current or current[-1] != GAP:
            current.append(GAP)
    if current:
        found.append("".join(current))
    return found


CONSTANT = re.compile(
    r"(?:inline\s+)?(?:static\s+)?(?:const(?:expr)?\s+)(?:QString|QLatin1String|char)\s+(k\w+)(?:\[\])?\s*"
    r"=\s*([^;]*);"
)


def constants_of(code):
    """The text constants (kName) a file defines from literals alone."""
    found = {}
    for name, value in CONSTANT.findall(code):
        parts = chains(value, {})
        if len(parts) == 1 and GAP not in parts[0]:
            found[name] = parts[0]
    return found


def call_arguments(code, start):
    """The top-level arguments of the call whose "(" is at start."""
    depth = 0
    args = []
    current = []
    for i in range(start, len(code)):
        c = code[i]
        if c in "([{":
            depth += 1
            if depth == 1:
                continue
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                args.append("".join(current).strip())
                return args
        elif c == "," and depth == 1:
            args.append("".join(current).strip())
            current = []
            continue
        elif c in "\"'":
            pass
        current.append(c)
    return args


NUMBER_ARGUMENT = re.compile(r"^(\d+)$|^[^?]*\?\s*(\d+)\s*:\s*(\d+)$")


def entries_asked(code):
    """The entry numbers the file asks for: whole numbers given to the language procedures,
    and the {control, entry} rows of the caption tables."""
    found = set()
    for match in re.finditer(r"\b(%s)\s*\(" % "|".join(ENTRY_CALLS), code):
        for arg in call_arguments(code, match.end() - 1):
            m = NUMBER_ARGUMENT.match(arg)
            if m:
                found.update(int(g) for g in m.groups() if g and int(g) != 0)
    if "SetCaptionFromLang" in code:
        found.update(int(n) for n in re.findall(r"\{\s*[A-Za-z_]\w*\s*,\s*(\d+)\s*\}", code))
    return found


def captions_given(path, code):
    """(entry, control, English caption) for each control a caption table or a
    SetCaptionFromLang call of the file gives one entry, where the window's files make the
    control with its caption (name = ...("name", "Caption" ...))."""
    rows = [(int(n), c) for c, n in re.findall(r"\{\s*([A-Za-z_]\w*)\s*,\s*(\d+)\s*\}", code)]
    rows += [(int(n), c) for c, n in re.findall(r"SetCaptionFromLang\(\s*([A-Za-z_]\w*)\s*,\s*(\d+)\s*,", code)]
    # A list of controls whose entries are counted from 1 in the list's order.
    counted = re.search(r"controls\{([^}]*)\};", code)
    if counted and "SetCaptionFromLang(controls[i], i + 1" in code:
        names = [c.strip() for c in counted.group(1).split(",") if c.strip()]
        rows += [(i + 1, c) for i, c in enumerate(names)]
    window = "\n".join(p.read_text(encoding="utf-8") for p in sorted(path.parent.glob("*.cpp")))
    found = []
    for entry, control in rows:
        literals = r"(?:QStringLiteral\s*\(\s*)?((?:\"(?:[^\"\\\\]|\\\\.)*\"\s*)+)"
        made = re.search(
            r"\b%s\s*=\s*[\w:]*(?:Control|Label|Named|box|Page|Header)\w*(?:<[^>]*>)?\s*\([^;]*?\"%s\"\s*,\s*"
            % (control, control) + literals, window) or re.search(
            r"\bFormRow\s*\([^;]*?\b%s\s*,\s*\"%s\"\s*,\s*" % (control, control) + literals, window) or re.search(
            r"\b%s->setTitle\s*\(\s*" % control + literals, window)
        if made:
            pieces = re.findall(r'"(?:[^"\\\\]|\\\\.)*"', made.group(1))
            found.append((entry, control, "".join(literal_value(p) for p in pieces).strip(" ")))
    return found


# Calls that take the English text first and the language form second.
PAIRED_CALLS = {"Say", "Pick", "Report", "ShowMessage", "Status", "Critical", "caption"}
ENTRY_LOOKUP = {"GetLangText", "Lang"}


def items_of(expression, constants):
    """An expression of texts joined by "+" as its parts: ("t", text), ("e", entry) for a
    look-up of a numbered entry, GAP for a changing part; None for any other expression."""
    tokens = TOKEN.findall(expression)
    parts = []
    i = 0
    while i < len(tokens):
        token = tokens[i]
        if token in BREAKS:
            return None
        if token in ENTRY_LOOKUP and tokens[i + 1 : i + 2] == ["("] and tokens[i + 3 : i + 4] == [")"]:
            if not tokens[i + 2].isdigit():
                return None
            parts.append(("e", int(tokens[i + 2])))
            i += 4
            continue
        if token[0] in "\"'":
            if parts and parts[-1][0] == "t":
                parts[-1] = ("t", parts[-1][1] + literal_value(token))
            else:
                parts.append(("t", literal_value(token)))
        elif token in constants:
            if parts and parts[-1][0] == "t":
                parts[-1] = ("t", parts[-1][1] + constants[token])
            else:
                parts.append(("t", constants[token]))
        elif token not in TRANSPARENT and token != "+" and (not parts or parts[-1] != GAP):
            parts.append(GAP)
        i += 1
    return parts


def english_of_entries(english, language):
    """Each entry of the language form with the English words that stand in its place, where
    the two forms are built alike (the same changing parts in the same order, the entries in
    the places of English words); None where they are not."""
    if not any(p != GAP for p in english) or not any(p != GAP and p[0] == "e" for p in language):
        return None
    text = "".join(GAP if p == GAP else p[1] for p in english)
    pattern = ""
    names = []
    for p in language:
        if p == GAP:
            pattern += re.escape(GAP)
        elif p[0] == "e":
            names.append(p[1])
            pattern += "(.*?)"
        else:
            # Blanks around and between the words may differ; line breaks may not.
            core = p[1].strip(" ")
            pattern += "[ ]*" + "[ ]+".join(re.escape(w) for w in core.split(" ") if w) + "[ ]*"
    m = re.fullmatch("[ ]*" + pattern + "[ ]*", text, re.S)
    if not m:
        return None
    return [(n, m.group(k + 1).strip(" ")) for k, n in enumerate(names)]


# Helpers that take the English text and an entry number: (English, entry, what follows
# the entry's text) as argument places; the form is told by where the number stands.
NUMBERED_HELPERS = {
    "Status": [(0, 1, 2)],
    "Text": [(0, 1, 2), (2, 0, 1)],
    "BoxTitle": [(0, 1, None)],
    "ListBoxText": [(1, 0, None)],
    "word": [(1, 0, None)],
    "ShowLanguageMessage": [(0, 1, None), (0, 2, None)],
    "ShowConverting": [(0, 1, None)],
    "ProbeStatus": [(1, 2, None)],
}


def expression_end(code, start):
    """Where the expression from start ends: a "," ";" ":" or an unmatched closing bracket."""
    depth = 0
    i = start
    while i < len(code):
        c = code[i]
        if c in "\"'":
            j = i + 1
            while j < len(code) and code[j] != c:
                j += 2 if code[j] == "\\" else 1
            i = j + 1
            continue
        if c in "([{":
            depth += 1
        elif c in ")]}":
            if depth == 0:
                return i
            depth -= 1
        elif depth == 0 and (c in ",;" or (c == ":" and code[i + 1 : i + 2] != ":" and code[i - 1] != ":")):
            return i
        i += 1
    return i


def messages_given(code, constants):
    """(entry, English words) of each place that gives the English text and its language form
    side by side (a call with both, a helper with the English and the entry, a choice
    "language in use ? language form : English"), where the two are built alike."""
    found = []
    for match in re.finditer(r"\b(%s)\s*\(" % "|".join(NUMBERED_HELPERS), code):
        args = call_arguments(code, match.end() - 1)
        for english_at, entry_at, tail_at in NUMBERED_HELPERS[match.group(1)]:
            if max(english_at, entry_at) >= len(args) or not args[entry_at].isdigit():
                continue
            english = items_of(args[english_at], constants)
            tail = items_of(args[tail_at], constants) if tail_at is not None and tail_at < len(args) else []
            if english is None or tail is None or int(args[entry_at]) == 0:
                continue
            pairs = english_of_entries(english, [("e", int(args[entry_at]))] + tail)
            if pairs:
                found += pairs
    for match in re.finditer(r"\b(?:LanguageInUse|lang|language)\s*\?", code):
        middle = expression_end(code, match.end())
        if code[middle : middle + 1] != ":":
            continue
        end = expression_end(code, middle + 1)
        language = items_of(code[match.end() : middle], constants)
        english = items_of(code[middle + 1 : end], constants)
        if english is not None and language is not None:
            found += english_of_entries(english, language) or []
    for match in re.finditer(r"\b(%s)\s*\(" % "|".join(PAIRED_CALLS), code):
        args = call_arguments(code, match.end() - 1)
        if len(args) < 2:
            continue
        english = items_of(args[0], constants)
        language = items_of(args[1], constants)
        if english is None or language is None:
            continue
        pairs = english_of_entries(english, language)
        if pairs:
            found += pairs
    return found


def listed(path):
    """LANGUAGE.md's entries per program: its sections "## kohaulop ..." and "## kohaul ...",
    each with a block of "<entry>:::<English text>" lines."""
    programs = {}
    program = None
    in_block = False
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        heading = re.match(r"^## (\w+)", line)
        if heading and not in_block:
            program = heading.group(1) if heading.group(1) in PROGRAMS else None
            continue
        if line.startswith("```"):
            in_block = not in_block
            continue
        if not in_block or program is None or not line:
            continue
        # "# also <entry>:::<text>": a second English text of an entry listed above.
        m = re.match(r"^(?:# also )?(\d+):::(.*)$", line)
        if line.startswith("#") and not m:
            continue
        if not m:
            fail("LANGUAGE.md:%d: not an entry line of the form <entry>:::<text>: %r" % (number, line))
            continue
        if not line.startswith("#") and any(n == int(m.group(1)) for n, _, _ in programs.get(program, [])):
            fail("LANGUAGE.md:%d: entry %s is listed twice: a second text goes in a \"# also\" line" % (number, m.group(1)))
        text = m.group(2)
        if text != text.strip(" ") or "\t" in text or "#" in text:
            fail("LANGUAGE.md:%d: a text a language file cannot hold as it stands: %r" % (number, text))
        programs.setdefault(program, []).append((int(m.group(1)), text, number))
    return programs


def main():
    root = Path(sys.argv[1])
    lists = listed(root / "LANGUAGE.md")
    for program, where in PROGRAMS.items():
        entries = lists.get(program, [])
        if not entries:
            fail("LANGUAGE.md lists no entries of %s" % program)
            continue
        asked = set()
        for folder in where["entries"]:
            for path in sorted((root / folder).rglob("*")):
                if path.suffix in (".cpp", ".h"):
                    asked |= entries_asked(strip_comments(path.read_text(encoding="utf-8")))
        # A caption table names its controls: each entry's text is its control's caption.
        texts_of = {}
        for n, text, _ in entries:
            texts_of.setdefault(n, []).append(text)
        for folder in where["entries"]:
            for path in sorted((root / folder).rglob("*.cpp")):
                code = strip_comments(path.read_text(encoding="utf-8"))
                if "SetCaptionFromLang" not in code:
                    continue
                for n, control, caption in captions_given(path, code):
                    texts = [t for t in texts_of.get(n, []) if t]
                    if texts and caption not in texts:
                        fail("%s gives %s entry %d, but LANGUAGE.md's text for it is not its caption %r"
                             % (path.relative_to(root), control, n, caption))
        # Where the code gives a message in English and in its language form side by side,
        # each entry's text is the English words in its place.
        paired = 0
        for folder in where["entries"]:
            for path in sorted((root / folder).rglob("*")):
                if path.suffix not in (".cpp", ".h"):
                    continue
                code = strip_comments(path.read_text(encoding="utf-8"))
                for n, words in messages_given(code, constants_of(code)):
                    paired += 1
                    texts = [t for t in texts_of.get(n, []) if t]
                    shown = [re.fullmatch(GAP.join(re.escape(w) for w in re.split(r"<[^<>]*>", t)), words)
                             for t in texts]
                    if texts and not any(shown):
                        fail("%s gives entry %d in place of the English %r, but LANGUAGE.md says %r"
                             % (path.relative_to(root), n, words.replace(GAP, "<...>"), " / ".join(texts)))
        print("%s: %d entries held against their English words in messages" % (program, paired))
        if program == "kohaulop":
            for name, anchor, numbers in COUNTED:
                if anchor not in (root / name).read_text(encoding="utf-8"):
                    fail("%s no longer holds %r: see how it counts its entries now" % (name, anchor))
                asked |= set(numbers)
        numbers = {n for n, _, _ in entries}
        for n in sorted(asked - numbers):
            fail("%s asks for entry %d, which LANGUAGE.md does not list" % (program, n))
        for n, _, line in entries:
            if n not in asked:
                fail("LANGUAGE.md:%d: %s never asks for entry %d" % (line, program, n))
            if not 1 <= n <= where["last"]:
                fail("LANGUAGE.md:%d: %s has entries 1 to %d only" % (line, program, where["last"]))

        files = []
        for folder in where["texts"]:
            files += [p for p in sorted((root / folder).rglob("*")) if p.suffix in (".cpp", ".h")]
        codes = [strip_comments(p.read_text(encoding="utf-8")) for p in files]
        shared = {}
        for code in codes:
            for name, value in constants_of(code).items():
                shared[name] = value if shared.get(name, value) == value else None
        texts = []
        for code in codes:
            own = {k: v for k, v in shared.items() if v is not None}
            own.update(constants_of(code))
            texts += chains(code, own)
        everything = "\n".join(texts)
        for n, text, line in entries:
            if not text:
                continue
            pattern = GAP.join(re.escape(piece) for piece in re.split(r"<[^<>]*>", text))
            if not re.search(pattern, everything):
                fail("LANGUAGE.md:%d: the English text of entry %d, %r, stands nowhere in %s's sources"
                     % (line, n, text, program))

    for text in failures:
        print("FAIL: " + text)
    if failures:
        return 1
    print("ok: LANGUAGE.md lists %s" % ", ".join("%d entries of %s" % (len(v), k) for k, v in lists.items()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
