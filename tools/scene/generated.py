"""Writing the files a scene generator owns, or checking that they are what it would write."""
import os
import sys


def write_or_check(files, root, tool, check):
    """Writes each path of `files` (path -> text) whose text differs; with `check` writes
    nothing and says which differ. Returns (exit status, the relative paths that differed)."""
    stale = []
    for path, text in files.items():
        old = None
        if os.path.exists(path):
            with open(path, encoding="utf-8") as fh:
                old = fh.read()
        if old == text:
            continue
        stale.append(os.path.relpath(path, root))
        if not check:
            with open(path, "w", encoding="utf-8", newline="\n") as fh:
                fh.write(text)
    if check and stale:
        print("not what %s writes: %s" % (tool, ", ".join(stale)), file=sys.stderr)
        return 1, stale
    return 0, stale
