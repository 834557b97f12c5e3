#!/usr/bin/python3
"""Writes FOLDER/sw.js from the page's service worker (TEMPLATE): the list
of the page's files in FOLDER (without their .gz and .br twins) and a
version made from their bytes, so the script changes whenever a file does.

    tools/web/service_worker.py TEMPLATE FOLDER
"""
import hashlib
import json
import os
import sys


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: tools/web/service_worker.py TEMPLATE FOLDER")
    template, folder = sys.argv[1], sys.argv[2]
    files = []
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.relpath(os.path.join(root, name), folder)
            if path == "sw.js" or path.endswith((".gz", ".br")):
                continue
            files.append(path.replace(os.sep, "/"))
    files.sort()
    digest = hashlib.sha256()
    for path in files:
        digest.update(path.encode() + b"\0")
        with open(os.path.join(folder, path), "rb") as f:
            digest.update(hashlib.sha256(f.read()).digest())
    text = open(template, encoding="utf-8").read()
    text = text.replace("@VERSION@", digest.hexdigest()[:16])
    text = text.replace("@FILES@", json.dumps(files))
    with open(os.path.join(folder, "sw.js"), "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
