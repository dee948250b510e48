#!/usr/bin/env python3
"""Fails when the product holds a test seam: a symbol of the test runners' code (`nm -C`) or the name of a
variable only the test runners read (`strings`). Each seam must be found where it belongs, so that a
stripped or renamed binary cannot pass by showing nothing.

Usage: check-product-seams.py PRODUCT TEST_BUILD HEADLESS_RUNNER
"""
import subprocess
import sys

# (kind, text, the binaries that hold it: "test" = trevanto-test, "cmd" = trevanto-cmd). A symbol is matched
# in the demangled names, a text in the printable strings of the file.
SEAMS = [
    ("symbol", "trevanto::testing::", ("test", "cmd")),
    ("symbol", "sites_from_environment", ("test", "cmd")),
    ("symbol", "dem_sources_from_environment", ("test", "cmd")),
    ("symbol", "update_server_from_environment", ("test", "cmd")),
    ("symbol", "browser_proxy_from_environment", ("test",)),
    ("symbol", "use_test_environment", ("test", "cmd")),
    ("symbol", "register_test_commands", ("test",)),
    ("symbol", "test_run_options", ("test",)),
    ("symbol", "set_pgc_timing", ()),
    ("symbol", "PgcTiming", ()),
    ("symbol", "read_cache_list_columns", ()),
    ("symbol", "take_waiting", ()),
    ("text", "TREVANTO_SITE_GEOCACHING", ("test", "cmd")),
    ("text", "TREVANTO_SITE_LABS", ("test", "cmd")),
    ("text", "TREVANTO_SITE_PROJECT_GC", ("test", "cmd")),
    ("text", "TREVANTO_DEM_SOURCE_", ("test", "cmd")),
    ("text", "TREVANTO_UPDATE_BASE_URL", ("test", "cmd")),
    ("text", "TREVANTO_UPDATE_CA_FILE", ("test", "cmd")),
    ("text", "TREVANTO_BROWSER_PROXY", ("test",)),
    ("text", "e2e_emit_event", ("test",)),
]


def output_of(command):
    return subprocess.run(command, check=True, capture_output=True, text=True, errors="replace").stdout


def contents(path):
    return {"symbol": output_of(["nm", "-C", path]), "text": output_of(["strings", "-a", "-n", "4", path])}


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    product, test_build, runner = (contents(path) for path in sys.argv[1:])
    others = {"test": (sys.argv[2], test_build), "cmd": (sys.argv[3], runner)}
    faults = []
    for kind, text, found_in in SEAMS:
        if text in product[kind]:
            faults.append(f"{sys.argv[1]} holds the test {kind} {text!r}")
        for name in found_in:
            path, held = others[name]
            if text not in held[kind]:
                faults.append(f"{path} lacks the {kind} {text!r}: the table or the build is out of date")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
