#!/usr/bin/env python3
"""Every test a sanitizer test preset selects must be built by that preset's build.

The ThreadSanitizer build makes only the programs its tests need; a test added under a selected
name but not to the build's target list is reported "Not Run" in CI. Reads the presets and the
test names of a configured build tree (ctest -N), and names every such test.
"""
import json
import re
import subprocess
import sys


def main():
    presets_path, build_dir = sys.argv[1], sys.argv[2]
    presets = json.load(open(presets_path, encoding="utf-8"))
    listing = subprocess.run(["ctest", "-N"], cwd=build_dir, capture_output=True, text=True, check=True).stdout
    tests = re.findall(r"Test +#\d+: (\S+)", listing)
    if not tests:
        print("no tests listed in", build_dir)
        return 1
    builds = {b["name"]: b for b in presets["buildPresets"]}
    missing = []
    for test_preset in presets["testPresets"]:
        build = builds.get(test_preset["name"])
        if not build or "targets" not in build:
            continue  # that build makes every target
        targets = set(build["targets"])
        flt = test_preset.get("filter", {})
        include = re.compile(flt.get("include", {}).get("name", ""))
        exclude = flt.get("exclude", {}).get("name")
        exclude = re.compile(exclude) if exclude else None
        for test in tests:
            if include.search(test) and not (exclude and exclude.search(test)) and test not in targets:
                missing.append(f"{test_preset['name']}: {test} is selected but its program is not built")
    for line in missing:
        print(line)
    print(f"{len(tests)} tests checked, {len(missing)} selected but not built")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
