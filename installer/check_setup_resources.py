#!/usr/bin/python3
"""Checks the resources of a built SovritaSetup.exe.

Usage: check_setup_resources.py SETUP.exe MODULE.vst3 VERSION

RCDATA 101 must be MODULE byte for byte; icon group 1 must hold the seven
32-bit images 16..256; the manifest (type 24, id 1) and the version block
(VERSION.0 as given by the build, e.g. 4.8.0, Russian string table in UTF-16)
must be present with their settings.
Prints one line per failed check and exits 1 if any failed. Python 3
standard library only.
"""
import struct
import sys

RT_ICON, RT_RCDATA, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 10, 14, 16, 24
ICON_SIZES = [16, 24, 32, 48, 64, 128, 256]


def resources(image):
    """{(type, id): bytes of the first language} from a PE32+ image."""
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    if image[pe:pe + 4] != b"PE\0\0":
        raise SystemExit("not a PE image")
    sections, optional_size = struct.unpack_from("<H12xH", image, pe + 6)
    optional = pe + 24
    if struct.unpack_from("<H", image, optional)[0] != 0x20B:
        raise SystemExit("not a 64-bit image")
    res_rva, res_size = struct.unpack_from("<II", image, optional + 112 + 2 * 8)
    table = optional + optional_size
    spans = []
    for i in range(sections):
        vsize, vaddr, rawsize, rawptr = struct.unpack_from("<IIII", image, table + 40 * i + 8)
        spans.append((vaddr, max(vsize, rawsize), rawptr))

    def offset(rva):
        for vaddr, size, rawptr in spans:
            if vaddr <= rva < vaddr + size:
                return rva - vaddr + rawptr
        raise SystemExit(f"RVA {rva:#x} outside every section")

    base = offset(res_rva)

    def entries(directory):
        named, ids = struct.unpack_from("<12xHH", image, base + directory)
        for i in range(named + ids):
            name, target = struct.unpack_from("<II", image, base + directory + 16 + 8 * i)
            yield name, target

    found = {}
    for type_id, type_dir in entries(0):
        for res_id, id_dir in entries(type_dir & 0x7FFFFFFF):
            for _, leaf in entries(id_dir & 0x7FFFFFFF):
                rva, size = struct.unpack_from("<II", image, base + leaf)
                found.setdefault((type_id, res_id), image[offset(rva):offset(rva) + size])
    return found


def main():
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    version_text = sys.argv[3]
    parts = version_text.split(".")
    if len(parts) != 3 or not all(p.isdigit() for p in parts):
        raise SystemExit(f"VERSION must be MAJOR.MINOR.PATCH, not {version_text!r}")
    major, minor, patch = (int(p) for p in parts)
    setup, module = (open(p, "rb").read() for p in sys.argv[1:3])
    res = resources(setup)
    failures = []

    def check(ok, what):
        if not ok:
            failures.append(what)

    payload = res.get((RT_RCDATA, 101))
    check(payload is not None, "RCDATA 101 is missing")
    if payload is not None:
        check(payload == module, f"RCDATA 101 ({len(payload)} bytes) differs from {sys.argv[2]} ({len(module)} bytes)")

    group = res.get((RT_GROUP_ICON, 1))
    check(group is not None, "icon group 1 is missing")
    if group is not None:
        _, kind, count = struct.unpack_from("<HHH", group, 0)
        sizes, depths, ids = [], set(), []
        for i in range(count):
            w, h, _, _, _, bits, _, icon_id = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
            sizes.append(w or 256)
            depths.add(bits)
            ids.append(icon_id)
            check(w == h, f"icon image {i} is not square")
        check(kind == 1 and sorted(sizes) == ICON_SIZES, f"icon group 1 sizes {sorted(sizes)}, expected {ICON_SIZES}")
        check(depths == {32}, f"icon bit depths {sorted(depths)}, expected 32 only")
        check(all((RT_ICON, i) in res for i in ids), "an image of icon group 1 is missing")

    manifest = res.get((RT_MANIFEST, 1), b"").decode("utf-8", "replace")
    for needle in ('level="requireAdministrator"', 'uiAccess="false"', 'processorArchitecture="amd64"',
                   ">true/pm<", ">PerMonitorV2, PerMonitor<", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"):
        check(needle in manifest, f"manifest lacks {needle}")

    version = res.get((RT_VERSION, 1), b"")
    fixed = version.find(struct.pack("<I", 0xFEEF04BD))
    check(fixed >= 0, "version block lacks its fixed part")
    if fixed >= 0:
        file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<4I", version, fixed + 8)
        ms, ls = (major << 16) | minor, patch << 16
        check((file_ms, file_ls, product_ms, product_ls) == (ms, ls, ms, ls), f"version is not {version_text}.0")
    for text in ("041904b0", "Yarbo", f"Sovrita {version_text} Setup", version_text, "Sovrita"):
        check(text.encode("utf-16-le") in version, f"version block lacks {text}")
    check(struct.pack("<HH", 0x0419, 1200) in version, "version block lacks the translation 0x0419 / 1200")

    for line in failures:
        print(f"{sys.argv[1]}: {line}")
    if not failures:
        print(f"{sys.argv[1]}: resources as expected ({len(module)}-byte module, {len(ICON_SIZES)} icon sizes)")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
