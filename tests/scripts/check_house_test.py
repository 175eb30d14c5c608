#!/usr/bin/env python3
"""scripts/check-house on small trees: each case one file beside a kit's face,
and what the check must say of it."""

import os
import subprocess
import sys
import tempfile

CHECK = sys.argv[1]

# A small house every case starts from: a kit with an inner folder, a sub-kit
# of platform, and a program.
BASE = {
    "picture/kit.h": "namespace picture {\n}\n",
    "picture/pcx/pcx_decoder.h": "namespace picture {\n}\n",
    "platform/host/case_names.h": "namespace platform::host {\n}\n",
    "setup/menu.h": "namespace setup {\n}\n",
}

CASES = [
    # (name, path, text, breach expected, words the breach line must hold)
    ("a face included from a program", "picshow/show.cpp",
     '#include "picture/kit.h"\nnamespace picshow {\n}\n', False, ""),
    ("an inner header included from a program", "picshow/show.cpp",
     '#include "picture/pcx/pcx_decoder.h"\nnamespace picshow {\n}\n', True,
     "picshow/show.cpp:1: includes picture/pcx/pcx_decoder.h, inside picture/"),
    ("an inner header from the kit's own tests", "tests/picture/decoder_test.cpp",
     '#include "picture/pcx/pcx_decoder.h"\n', False, ""),
    ("an inner header from another kit's tests", "tests/song/song_test.cpp",
     '#include "picture/pcx/pcx_decoder.h"\n', True, "inside picture/"),
    ("a program's file included by another program", "picshow/show.cpp",
     '#include "setup/menu.h"\nnamespace picshow {\n}\n', True,
     "a file of the program in setup/"),
    ("a sub-kit's file in its parent's namespace", "platform/host/same_file.h",
     "namespace platform {\n}\n", True,
     "namespace platform in platform/host/ (wants platform::host)"),
    ("an inner folder in its kit's namespace", "picture/pcx/pcx_writer.h",
     "namespace picture {\n}\n", False, ""),
    ("a namespace inside the folder's", "platform/host/tty.h",
     "namespace platform::host::tty {\n}\n", False, ""),
    ("a hyphen in the folder", "plugins/gdk-pixbuf/loader.cpp",
     "namespace plugins::gdk_pixbuf {\n}\n", False, ""),
    ("a nested namespace and namespaces in comments and strings", "setup/batch/run.cpp",
     "namespace setup::batch {\nnamespace {\n}\n"
     "// namespace config {\nconst char* s = \"{\";\nnamespace inner {\n}\n}\n", False, ""),
    ("a second namespace after the first closes", "setup/batch/run.cpp",
     "namespace setup::batch {\n}\nnamespace config {\n}\n", True,
     "namespace config in setup/batch/ (wants setup::batch)"),
    ("an entry point without a namespace", "picshow/main.cpp",
     "int main() { return 0; }\n", False, ""),
]


def run_case(path, text):
    with tempfile.TemporaryDirectory() as root:
        for p, t in list(BASE.items()) + [(path, text)]:
            os.makedirs(os.path.join(root, os.path.dirname(p)), exist_ok=True)
            with open(os.path.join(root, p), "w") as f:
                f.write(t)
        subprocess.run(["git", "-C", root, "init", "-q"], check=True)
        subprocess.run(["git", "-C", root, "add", "."], check=True)
        return subprocess.run([CHECK, root], capture_output=True, text=True)


def main():
    failures = 0
    for name, path, text, breach, words in CASES:
        done = run_case(path, text)
        ok = (done.returncode == 1) == breach and (done.returncode in (0, 1))
        ok = ok and (words in done.stdout if breach else done.stdout == "")
        if not ok:
            failures += 1
            print(f"FAIL {name}: exit {done.returncode}\n{done.stdout}{done.stderr}")
    print(f"{len(CASES) - failures} of {len(CASES)} cases as expected")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
