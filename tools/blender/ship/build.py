# Builds every model of the ship in one Blender run: ship.glb, ship_lights.glb, sails.glb and
# flag.glb with their reports, then checks the budgets (budget.py) and fails when one is
# exceeded.
#
#   blender --background --factory-startup --python build.py -- --out DIR
#       [--max-triangles N] [--max-bones N] [--max-texture-bytes N]   (budget.py's limits)

import os
import sys

sys.dont_write_bytecode = True    # keep the source folder free of caches
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import blib  # noqa: E402
import budget  # noqa: E402
import sails  # noqa: E402
import ship  # noqa: E402


def main():
    opt = blib.args({"out": None, "max_triangles": budget.MAX_TRIANGLES,
                     "max_bones": budget.MAX_BONES, "max_texture_bytes": budget.MAX_TEXTURE_BYTES})
    if not opt["out"]:
        raise SystemExit("--out DIR is required")
    out_dir = os.path.abspath(opt["out"])
    os.makedirs(out_dir, exist_ok=True)
    ship.export(out_dir)
    sails.build(out_dir, "sails")
    sails.build(out_dir, "flag")
    code = budget.main(["--max-triangles", str(opt["max_triangles"]), "--max-bones",
                        str(opt["max_bones"]), "--max-texture-bytes",
                        str(opt["max_texture_bytes"]), out_dir])
    if code != 0:
        raise SystemExit("the ship is over its budget" if code == 1 else "the budget check failed")
    blib.log("done")


if __name__ == "__main__":
    blib.run(main)
