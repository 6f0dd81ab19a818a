#!/usr/bin/env python3
# Reads the exported .glb files and checks the ship's budgets: triangles of ship, sails
# and flag together, bones of a skin, and texture memory (width x height x 4 bytes with
# the whole mip chain). Triangles are counted as the import makes them: a double-sided
# material's faces twice. Prints the figures; exits 1 when a budget is exceeded, 2 when a
# file cannot be read. Plain Python, no Blender needed:
#
#   python3 budget.py [--max-triangles N] [--max-bones N] [--max-texture-bytes N] DIR
#   (or through Blender: blender --background --python budget.py -- DIR)

import json
import os
import struct
import sys

MAX_TRIANGLES = 60000
MAX_BONES = 55
MAX_TEXTURE_BYTES = 16 * 1024 * 1024
FILES = ("ship.glb", "ship_lights.glb", "sails.glb", "flag.glb")


def read_glb(path):
    with open(path, "rb") as fh:
        data = fh.read()
    magic, version, length = struct.unpack_from("<4sII", data, 0)
    if magic != b"glTF" or version != 2 or length != len(data):
        raise ValueError("%s: not a glTF 2.0 binary" % path)
    off = 12
    doc = None
    binary = b""
    while off < len(data):
        clen, ctype = struct.unpack_from("<I4s", data, off)
        chunk = data[off + 8:off + 8 + clen]
        if ctype == b"JSON":
            doc = json.loads(chunk.decode("utf-8"))
        elif ctype == b"BIN\x00":
            binary = chunk
        off += 8 + clen
    if doc is None:
        raise ValueError("%s: no JSON chunk" % path)
    return doc, binary


def image_size(blob):
    """(width, height) of a PNG or JPEG."""
    if blob[:8] == b"\x89PNG\r\n\x1a\n":
        return struct.unpack(">II", blob[16:24])
    if blob[:2] == b"\xff\xd8":
        i = 2
        while i < len(blob):
            if blob[i] != 0xFF:
                i += 1
                continue
            marker = blob[i + 1]
            if marker in (0xC0, 0xC1, 0xC2, 0xC3, 0xC5, 0xC6, 0xC7, 0xC9, 0xCA, 0xCB, 0xCD, 0xCE, 0xCF):
                h, w = struct.unpack(">HH", blob[i + 5:i + 9])
                return w, h
            seg = struct.unpack(">H", blob[i + 2:i + 4])[0]
            i += 2 + seg
    raise ValueError("unknown picture format")


def mip_bytes(w, h):
    total = 0
    while True:
        total += w * h * 4
        if w == 1 and h == 1:
            return total
        w, h = max(1, w // 2), max(1, h // 2)


def figures(path):
    doc, binary = read_glb(path)
    tris = 0
    materials = doc.get("materials", [])
    for mesh in doc.get("meshes", []):
        for prim in mesh["primitives"]:
            if prim.get("mode", 4) != 4:
                raise ValueError("%s: a primitive that is not a triangle list" % path)
            if "indices" in prim:
                count = doc["accessors"][prim["indices"]]["count"] // 3
            else:
                count = doc["accessors"][prim["attributes"]["POSITION"]]["count"] // 3
            # The import gives a double-sided material's faces their back faces too.
            material = materials[prim["material"]] if "material" in prim else {}
            tris += count * (2 if material.get("doubleSided", False) else 1)
    bones = max([len(s["joints"]) for s in doc.get("skins", [])] or [0])
    textures = {}
    for img in doc.get("images", []):
        view = doc["bufferViews"][img["bufferView"]]
        blob = binary[view.get("byteOffset", 0):view.get("byteOffset", 0) + view["byteLength"]]
        w, h = image_size(blob)
        textures[img.get("name", "?")] = (w, h, mip_bytes(w, h))
    anims = {}
    for a in doc.get("animations", []):
        t_max = 0.0
        for s in a["samplers"]:
            t_max = max(t_max, doc["accessors"][s["input"]]["max"][0])
        anims[a.get("name", "?")] = t_max
    return {"triangles": tris, "bones": bones, "textures": textures, "animations": anims,
            "nodes": len(doc.get("nodes", []))}


def main(argv):
    limits = {"--max-triangles": MAX_TRIANGLES, "--max-bones": MAX_BONES,
              "--max-texture-bytes": MAX_TEXTURE_BYTES}
    rest = []
    i = 0
    while i < len(argv):
        if argv[i] in limits and i + 1 < len(argv) and argv[i + 1].isdigit():
            limits[argv[i]] = int(argv[i + 1])
            i += 2
        else:
            rest.append(argv[i])
            i += 1
    if len(rest) != 1:
        print("usage: budget.py [--max-triangles N] [--max-bones N] [--max-texture-bytes N] DIR",
              file=sys.stderr)
        return 2
    max_tris, max_bones, max_tex = (limits["--max-triangles"], limits["--max-bones"],
                                    limits["--max-texture-bytes"])
    folder = rest[0]
    total_tris = 0
    tex_seen = {}
    failures = []
    for name in FILES:
        path = os.path.join(folder, name)
        try:
            fig = figures(path)
        except (OSError, ValueError, KeyError, struct.error) as e:
            print("budget: cannot read %s: %s" % (path, e), file=sys.stderr)
            return 2
        total_tris += fig["triangles"]
        print("%-15s %6d triangles  %2d bones  %s" % (name, fig["triangles"], fig["bones"],
              ", ".join("%s %.2f s" % (k, v) for k, v in sorted(fig["animations"].items()))))
        for tname, (w, h, b) in sorted(fig["textures"].items()):
            print("%-15s   texture %-22s %4d x %-4d %9d bytes with mips" % ("", tname, w, h, b))
            tex_seen[tname] = b
        if fig["bones"] > max_bones:
            failures.append("%s has %d bones in one skin (at most %d)" % (name, fig["bones"], max_bones))
    tex_total = sum(tex_seen.values())
    print("total           %6d triangles (at most %d)" % (total_tris, max_tris))
    print("total           %9d bytes of texture memory (at most %d)" % (tex_total, max_tex))
    if total_tris > max_tris:
        failures.append("%d triangles (at most %d)" % (total_tris, max_tris))
    if tex_total > max_tex:
        failures.append("%d bytes of textures (at most %d)" % (tex_total, max_tex))
    for f in failures:
        print("budget exceeded: " + f, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    args = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else sys.argv[1:]
    code = main(args)
    sys.stdout.flush()
    if "bpy" in sys.modules:
        os._exit(code)
    sys.exit(code)
