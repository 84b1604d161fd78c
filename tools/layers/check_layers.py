#!/usr/bin/env python3
"""Checks that the project's includes only point down its layers.

Every source file under the layered folders names the project headers it
includes; each folder may include only from itself and from the folders
listed for it below. A line per include that points elsewhere, then a
closing line "N passed, M failed" (folders), exit 1 when any failed.

    tools/layers/check_layers.py [REPO]
"""
import re
import sys
from pathlib import Path

# Folder -> the project folders it may include besides itself. The deepest
# matching folder of a file decides. Order of the layers, bottom first:
# dsp, shell, presets, render, mascot, platform, editor, dancer, vst3.
ALLOWED = {
    "plugin/dsp": [],
    "plugin/shell": ["plugin/dsp"],
    "plugin/presets": ["plugin/shell", "plugin/dsp"],
    "common/render": [],
    "common/mascot": ["common/render"],
    "common/platform": ["common/render"],
    "plugin/editor": ["plugin/shell", "plugin/dsp", "plugin/presets", "common/render", "common/mascot"],
    "plugin/dancer": ["plugin/editor", "plugin/shell", "plugin/dsp", "plugin/presets", "common/render",
                      "common/mascot"],
    "plugin/vst3": ["plugin/dancer", "plugin/editor", "plugin/shell", "plugin/dsp", "plugin/presets",
                    "common/render", "common/mascot", "common/platform"],
    # The setup program shares the drawing and the mascot, never the plug-in.
    "installer": ["common/render", "common/mascot", "common/platform"],
}
# Generated headers in the build folder, not project folders.
GENERATED = {"sv_version.h"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def layer_of(path: str) -> str | None:
    best = None
    for folder in ALLOWED:
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def main() -> int:
    repo = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parents[2])
    problems: dict[str, list[str]] = {folder: [] for folder in ALLOWED}
    for source in sorted(repo.rglob("*")):
        if source.suffix not in (".h", ".cpp") or not source.is_file():
            continue
        relative = source.relative_to(repo).as_posix()
        if relative.startswith("build/"):
            continue
        layer = layer_of(relative)
        if layer is None:
            continue
        for included in INCLUDE.findall(source.read_text(encoding="utf-8", errors="replace")):
            if included in GENERATED or "/" not in included:
                continue  # generated, or beside the file
            target = layer_of(included)
            if target is None:
                # A project folder outside the layers (tests, tools) is never included.
                if included.split("/")[0] in ("plugin", "common", "installer", "tools", "tests"):
                    problems[layer].append(f"{relative}: includes {included}, outside every layer")
                continue  # the SDK, stb, xcb ...
            if target != layer and target not in ALLOWED[layer]:
                problems[layer].append(f"{relative}: includes {included} ({layer} may not include {target})")
    failed = 0
    for folder, found in problems.items():
        for line in found:
            print(f"FAIL {line}")
        failed += 1 if found else 0
        if not found:
            print(f"PASS {folder}")
    print(f"{len(ALLOWED) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
