# Builds sails.glb (every sail of the ship in one mesh, with the shape keys and the
# "billow" clip) and flag.glb (the ensign, with the "flutter" clip), and their cloth
# textures.
#
#   blender --background --factory-startup --python sails.py -- --out DIR
#
# Each model is centred on its own bounding box, as the saver centres a model on its box:
# placed on the locator of the same name in ship.glb, it sits where it belongs.

import json
import os
import sys

sys.dont_write_bytecode = True    # keep the source folder free of caches
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import bpy  # noqa: E402
import numpy as np  # noqa: E402

import blib  # noqa: E402
import paint  # noqa: E402
import rig  # noqa: E402
import sail_geo  # noqa: E402
import ship_geo  # noqa: E402

SAIL_TEX = (512, 512)
FLAG_TEX = (256, 128)


def sail_texture():
    """Worn sailcloth: vertical cloths with their seams, reef bands with points near the
    head, the bolt rope at the edges, patches and weather stains towards the foot."""
    w, h = SAIL_TEX
    v, u = np.mgrid[0:h, 0:w].astype(np.float32)
    u = (u + 0.5) / w
    v = (v + 0.5) / h            # v = 1 at the head
    c = np.empty((h, w, 3), dtype=np.float32)
    c[:] = paint.rgb(0.80, 0.76, 0.66)
    c *= (0.9 + 0.2 * paint.fbm(u * 6.0, v * 6.0, 101))[..., None]
    # cloths: 22 across, each with its own shade, and double seams between them
    cloth = np.floor(u * 22.0)
    c *= (0.95 + 0.09 * paint.cell_rand(cloth, cloth * 0 + 1, 103))[..., None]
    fu = (u * 22.0) % 1.0
    seam = np.exp(-((np.minimum(fu, 1 - fu)) * w / 22.0 / 0.7) ** 2)
    c *= (1.0 - 0.22 * seam)[..., None]
    # reef bands with reef points
    for vb in (0.9, 0.8, 0.7):
        band = np.exp(-((v - vb) * h / 1.6) ** 2)
        c *= (1.0 - 0.25 * band)[..., None]
        pts = (np.abs(((u * 44.0) % 1.0) - 0.5) < 0.12) & (np.abs(v - vb) * h < 3.0)
        c[pts] *= 0.55
    # tabling and bolt rope at the edges
    edge = np.minimum(np.minimum(u, 1 - u) * w, np.minimum(v, 1 - v) * h)
    c *= (1.0 - 0.35 * np.exp(-(edge / 3.0) ** 2))[..., None]
    # patches: a few rectangles of newer or older cloth
    rng = np.random.RandomState(7)
    for _ in range(9):
        pu, pv = rng.uniform(0.1, 0.9), rng.uniform(0.1, 0.85)
        pw, ph = rng.uniform(0.03, 0.08), rng.uniform(0.03, 0.07)
        m = (np.abs(u - pu) < pw) & (np.abs(v - pv) < ph)
        c[m] *= rng.uniform(0.85, 1.1)
        rim = m & ((np.abs(np.abs(u - pu) - pw) * w < 1.0) | (np.abs(np.abs(v - pv) - ph) * h < 1.0))
        c[rim] *= 0.8
    # weather: stains and mildew gathered towards the foot, streaks running down
    stain = paint.fbm(u * 3.0, v * 1.5, 107)
    streak = paint.fbm(u * 30.0, v * 1.2, 109, 3)
    c *= (1.0 - 0.28 * (1.0 - v) * stain - 0.12 * np.clip(streak - 0.5, 0, 1))[..., None]
    c = c * (1.0 - 0.25 * (1.0 - v) ** 2)[..., None] + paint.rgb(0.35, 0.3, 0.2) * 0.08 * (1 - v)[..., None]
    return np.clip(c, 0.0, 1.0)


def flag_texture():
    """An ensign of our own: crimson with a white stripe, a blue canton with a gold sun."""
    w, h = FLAG_TEX
    v, u = np.mgrid[0:h, 0:w].astype(np.float32)
    u = (u + 0.5) / w
    v = (v + 0.5) / h            # v = 1 at the top, u = 0 at the hoist
    c = np.empty((h, w, 3), dtype=np.float32)
    c[:] = paint.rgb(0.62, 0.07, 0.07)
    stripe = np.abs(v - 0.5) < 0.07
    c[stripe] = paint.rgb(0.88, 0.86, 0.8)
    canton = (u < 0.42) & (v > 0.5)
    c[canton] = paint.rgb(0.07, 0.12, 0.32)
    du = (u - 0.21) * w
    dv = (v - 0.75) * h
    r = np.hypot(du, dv)
    ang = np.arctan2(dv, du)
    sun = canton & ((r < 13.0) | ((r < 22.0) & (np.cos(ang * 12.0) > 0.55)))
    c[sun] = paint.rgb(0.9, 0.7, 0.25)
    # wear: frayed fly end, soot and a little fading
    c *= (0.88 + 0.2 * paint.fbm(u * 8.0, v * 4.0, 111))[..., None]
    c *= (1.0 - 0.35 * np.clip((u - 0.85) * 6.0, 0, 1) * paint.fbm(u * 30.0, v * 20.0, 113))[..., None]
    return np.clip(c, 0.0, 1.0)


def sheet_object(name, sheets, image, comps, loop, material_name, clip):
    """One two-sided mesh of the sheets, centred on its box, with a shape key per wave
    component sign and a clip of their weights looping over 'loop' seconds."""
    allv = [p for s in sheets for p in s.verts]
    c = sail_geo.box_center(allv)
    verts = []
    faces = []
    uvs = []
    deltas = {}
    for s in sheets:
        for side in (0, 1):
            base = len(verts)
            verts.extend([(p[0] - c[0], p[1] - c[1], p[2] - c[2]) for p in s.verts])
            for face, uv in zip(s.faces, s.uvs):
                if side == 0:
                    faces.append([i + base for i in face])
                    uvs.extend(uv)
                else:
                    faces.append([i + base for i in reversed(face)])
                    uvs.extend(list(reversed(uv)))
            for comp in comps:
                deltas.setdefault(comp, []).extend(s.waves[comp])
    me = bpy.data.meshes.new(name)
    me.from_pydata(verts, [], faces)
    me.validate(clean_customdata=False)
    lay = me.uv_layers.new(name="uv")
    lay.data.foreach_set("uv", [x for t in uvs for x in t])
    me.polygons.foreach_set("use_smooth", [True] * len(faces))
    mat = blib.textured_material(material_name, image, 0.85)
    mat.use_backface_culling = True
    me.materials.append(mat)
    ob = bpy.data.objects.new(name, me)
    bpy.context.scene.collection.objects.link(ob)
    ob.shape_key_add(name="Basis", from_mix=False)
    keys = []
    for comp in comps:
        for sign in ("+", "-"):
            k = ob.shape_key_add(name=comp + sign, from_mix=False)
            k.slider_min = 0.0
            k.slider_max = 1.0
            sg = 1.0 if sign == "+" else -1.0
            co = []
            for p, d in zip(verts, deltas[comp]):
                co += [p[0] + sg * d[0], p[1] + sg * d[1], p[2] + sg * d[2]]
            k.data.foreach_set("co", co)
            keys.append(k)
    key = me.shape_keys
    key.animation_data_create()
    act = bpy.data.actions.new(clip)
    act.id_root = "KEY"
    act.use_fake_user = True
    key.animation_data.action = act
    frames = int(round(loop * rig.FPS))
    series = {k.name: [] for k in keys}
    for fr in range(frames + 1):
        wts = sail_geo.wave_weights(fr / rig.FPS, loop, comps)
        for name_k in series:
            series[name_k].append(wts[name_k])
    for k in keys:
        fc = act.fcurves.new('key_blocks["%s"].value' % k.name)
        vals = series[k.name]
        fc.keyframe_points.add(len(vals))
        co = []
        for i, val in enumerate(vals):
            co += [float(i), float(val)]
        fc.keyframe_points.foreach_set("co", co)
        fc.keyframe_points.foreach_set("interpolation", [1] * len(vals))
        fc.update()
    me.calc_loop_triangles()
    lo = [min(p[i] for p in verts) for i in range(3)]
    hi = [max(p[i] for p in verts) for i in range(3)]
    info = {"triangles": len(me.loop_triangles), "vertices": len(verts), "center": list(c),
            "box_min": lo, "box_max": hi, "clip": act.name, "clip_seconds": loop,
            "shape_keys": [k.name for k in keys]}
    return ob, info


def make(out_dir, which):
    """The sails or the flag in the current scene, centred on its box; writes its
    texture into out_dir."""
    if which == "sails":
        img = blib.save_rgb(os.path.join(out_dir, "sails_cloth.jpg"), sail_texture(), 90)
        sheets = sail_geo.all_sails()
        ob, info = sheet_object("sails", sheets, img, sail_geo.BILLOW, rig.BILLOW_LEN, "sailcloth",
                                "billow")
        info["sails"] = [s.name for s in sheets]
        info["textures"] = {img.name: list(img.size) + [blib.texture_bytes(*img.size)]}
    else:
        img = blib.save_rgb(os.path.join(out_dir, "flag_ensign.jpg"), flag_texture(), 92)
        fit, _ = ship_geo.fittings()
        sheet = sail_geo.flag(fit.flag_top)
        ob, info = sheet_object("flag", [sheet], img, sail_geo.FLUTTER, rig.FLUTTER_LEN, "ensign",
                                "flutter")
        info["textures"] = {img.name: list(img.size) + [blib.texture_bytes(*img.size)]}
    return ob, info


def build(out_dir, which):
    blib.fresh_file(rig.FPS)
    ob, info = make(out_dir, which)
    blib.export_glb(os.path.join(out_dir, which + ".glb"), skins=False)
    with open(os.path.join(out_dir, which + ".json"), "w") as fh:
        json.dump(info, fh, indent=1, sort_keys=True)
    blib.log("%s: %d triangles, clip %s %.1f s" % (which, info["triangles"], info["clip"], info["clip_seconds"]))
    return info


def main():
    opt = blib.args({"out": None})
    if not opt["out"]:
        raise SystemExit("--out DIR is required")
    out_dir = os.path.abspath(opt["out"])
    os.makedirs(out_dir, exist_ok=True)
    build(out_dir, "sails")
    build(out_dir, "flag")


if __name__ == "__main__":
    blib.run(main)
