#!/usr/bin/env python3
"""Packs a folder into a zip archive with Python's zipfile module, for tests
that check archives written by a standard tool.

    make_zip_fixture.py ARCHIVE FOLDER

Files whose names end in ".raw" are stored, every other file is deflated.
Each sub-folder also gets its own directory entry, and the archive carries a
comment.
"""
import os
import sys
import zipfile


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    archive, folder = sys.argv[1], sys.argv[2]
    with zipfile.ZipFile(archive, "w") as z:
        z.comment = b"made by zipfile"
        for root, dirs, files in os.walk(folder):
            dirs.sort()
            rel_root = os.path.relpath(root, folder)
            if rel_root != ".":
                z.write(root, rel_root.replace(os.sep, "/") + "/")
            for name in sorted(files):
                path = os.path.join(root, name)
                member = os.path.relpath(path, folder).replace(os.sep, "/")
                method = zipfile.ZIP_STORED if name.endswith(".raw") else zipfile.ZIP_DEFLATED
                z.write(path, member, compress_type=method)


if __name__ == "__main__":
    main()
