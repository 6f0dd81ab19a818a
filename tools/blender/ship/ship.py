# Builds ship.glb: the three-masted ship as one skinned mesh (hull, decks, guns, masts,
# rigging) with its bones, locators and clips, its atlases baked with Cycles; and
# ship_lights.glb, the glass of its windows and lanterns, which the saver draws unlit.
#
#   blender --background --factory-startup --python ship.py -- --out DIR
#
# README.md beside this file lists what comes out.

import json
import math
import os
import sys

sys.dont_write_bytecode = True    # keep the source folder free of caches
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import bpy  # noqa: E402
import numpy as np  # noqa: E402
from mathutils import Matrix, Vector  # noqa: E402

import blib  # noqa: E402
import paint  # noqa: E402
import rig  # noqa: E402
import sail_geo  # noqa: E402
import ship_geo  # noqa: E402

HULL_SIZE = (2048, 512)
SHIP_SIZE = (1024, 1024)
ROPE_PATCH = 12.0 / 1024.0        # the top-right corner of the ship atlas: rope colour
AO_SAMPLES = 48
AO_DISTANCE = 1.4

GLOW_COLOR = (1.0, 0.62, 0.26)


def build_parts():
    """All the pieces, with atlas UVs, mirrored and copied into place."""
    hull = ship_geo.hull()
    parts_ship = []
    parts_ship += ship_geo.decks()
    parts_ship.append(ship_geo.keel_and_stem())
    rudder = ship_geo.rudder()
    parts_ship.append(rudder)
    stern, stern_glow = ship_geo.stern()
    parts_ship.append(stern)
    gal, gal_glow = ship_geo.quarter_galleries()
    parts_ship.append(gal)
    parts_ship.append(ship_geo.gunport_details())
    channels, deadeyes = ship_geo.channels()
    parts_ship.append(channels)
    masts, tops = ship_geo.masts()
    parts_ship.append(masts)
    bowsprit = ship_geo.bowsprit()
    parts_ship.append(bowsprit)
    parts_ship.append(ship_geo.catheads_and_anchors())
    fittings, lamp_glow = ship_geo.fittings()
    parts_ship.append(fittings)
    master, guns = ship_geo.guns()
    rigging = ship_geo.rigging(deadeyes, tops, bowsprit.striker)

    density = {"main_deck": 1.0, "quarterdeck": 1.0, "poop": 1.0, "forecastle": 1.0, "stern": 1.5,
               "quarter_gallery": 1.2, "gunports": 1.3, "masts": 0.55, "bowsprit": 0.6, "fittings": 1.0,
               "backbone": 0.5, "rudder": 0.6, "channels": 1.0, "catheads": 1.0, "gun": 1.6}
    blib.pack_atlas(parts_ship + [master], lambda p: density.get(p.name, 1.0), margin=0.003,
                    reserve=ROPE_PATCH * 1.5)
    for part, name, muzzle, side in guns:
        flip = side == "s"
        part.uva = [list(reversed(u)) if flip else list(u) for u in master.uva]
    rope_uv = 1.0 - 0.5 * ROPE_PATCH
    rigging.uva = [[(rope_uv, rope_uv)] * len(fc) for fc in rigging.faces]
    for g in (stern_glow, gal_glow, lamp_glow):
        g.uva = [[(0.0, 0.0)] * len(fc) for fc in g.faces]

    def expand(parts):
        out = []
        for p in parts:
            out.append(p)
            if p.mirror:
                out.append(p.mirrored())
        return out

    layout = {
        "hull": expand([hull]),
        "ship": expand(parts_ship) + [g[0] for g in guns],
        "rope": [rigging],
        "glow": expand([stern_glow, gal_glow, lamp_glow]),
    }
    info = {"rudder": rudder, "guns": guns, "fittings": fittings, "master": master,
            "layout": layout}
    return layout, info


def bake_atlases(scene, layout, out_dir):
    """Bakes position, metre UVs with paint kinds, and ambient occlusion into both atlases,
    paints them and saves hull.jpg and ship.jpg. Returns the two Blender images."""
    blib.cycles_setup(scene, 1)
    world = bpy.data.worlds.new("bake")
    scene.world = world
    world.light_settings.distance = AO_DISTANCE
    images = {}
    mats = {}
    objs = {}
    sizes = {"hull": HULL_SIZE, "ship": SHIP_SIZE}
    for group in ("hull", "ship"):
        w, h = sizes[group]
        images[group] = {c: blib.new_float_image("%s_%s" % (group, c), w, h) for c in ("position", "uvk", "ao")}
        mats[group] = {}

        def material_of(p, kind, group=group):
            key = kind
            if key not in mats[group]:
                mats[group][key] = blib.data_material("bake_%s_%d" % (group, kind), images[group]["position"], kind)
            return mats[group][key]

        objs[group] = blib.mesh_object("bake_" + group, layout[group], material_of)
    grey = bpy.data.materials.new("occluder")
    objs["occ"] = blib.mesh_object("bake_occluders", layout["rope"] + layout["glow"], lambda p, k: grey)
    all_mats = [m for g in mats.values() for m in g.values()]
    for channel in ("position", "uvk", "ao"):
        for group in ("hull", "ship"):
            for m in mats[group].values():
                m.node_tree.nodes["target"].image = images[group][channel]
        if channel != "ao":
            blib.set_data_channel(all_mats, channel)
            blib.bake(scene, [objs["hull"], objs["ship"]], "EMIT", 1)
        else:
            blib.bake(scene, [objs["hull"], objs["ship"]], "AO", AO_SAMPLES)
        blib.log("baked %s" % channel)
    results = {}
    for group in ("hull", "ship"):
        pos = blib.image_array(images[group]["position"])[:, :, :3]
        uvk = blib.image_array(images[group]["uvk"])[:, :, :3]
        ao = blib.image_array(images[group]["ao"])[:, :, 0]
        w, h = sizes[group]
        texel = 1.0 / (w / 44.0) if group == "hull" else 1.0 / 28.0
        rgb = paint.paint(pos, uvk, ao, texel)
        if group == "ship":
            n = int(round(ROPE_PATCH * w))
            rgb[h - n:, w - n:, :] = paint.rgb(0.15, 0.115, 0.08)
        results[group] = blib.save_rgb(os.path.join(out_dir, "ship_%s.jpg" % group), rgb, quality=90)
        blib.log("painted %s" % group)
    for ob in objs.values():
        me = ob.data
        bpy.data.objects.remove(ob)
        bpy.data.meshes.remove(me)
    for m in all_mats + [grey]:
        bpy.data.materials.remove(m)
    for g in images.values():
        for img in g.values():
            bpy.data.images.remove(img)
    return results


# ---- skeleton and clips --------------------------------------------------------------


def bone_rest(arm, name):
    return arm.data.bones[name].matrix_local.copy()


def build_armature(scene, info):
    arm_data = bpy.data.armatures.new("ship_rig")
    arm = bpy.data.objects.new("ship_rig", arm_data)
    scene.collection.objects.link(arm)
    bpy.context.view_layer.objects.active = arm
    bpy.ops.object.mode_set(mode="EDIT")
    eb = arm_data.edit_bones
    root = eb.new("root")
    root.head = (0.0, 0.0, 0.0)
    root.tail = (0.0, 0.0, 2.0)
    r = eb.new("rudder")
    r.head = info["rudder"].pivot_a
    r.tail = info["rudder"].pivot_b
    r.parent = root
    for part, name, muzzle, side in info["guns"]:
        b = eb.new(name)
        s = rig.SIDE_SIGN[side]
        b.head = Vector(muzzle) - Vector((s * 2.2, 0.0, 0.0))
        b.tail = Vector(muzzle)
        b.parent = root
    bpy.ops.object.mode_set(mode="OBJECT")
    return arm


def _smooth01(x):
    x = min(1.0, max(0.0, x))
    return x * x * (3 - 2 * x)


def swell_angles(t):
    """(roll, pitch) in degrees at time t of the swell: roll positive lifts port."""
    w = 2.0 * math.pi / rig.SWELL_PERIOD
    return rig.ROLL_DEG * math.sin(w * t), rig.PITCH_DEG * math.sin(2.0 * w * t + 0.7)


def recoil(t, t_shot):
    """How far a gun fired at t_shot has run in at time t (metres)."""
    dt = t - t_shot
    if dt <= 0.0:
        return 0.0
    if dt < rig.RECOIL_TIME:
        s = dt / rig.RECOIL_TIME
        return rig.RECOIL_M * (1.0 - (1.0 - s) ** 3)
    dt -= rig.RECOIL_TIME
    if dt < rig.RECOIL_HOLD:
        return rig.RECOIL_M
    dt -= rig.RECOIL_HOLD
    return rig.RECOIL_M * (1.0 - _smooth01(dt / rig.RUN_OUT))


def heel(t, side):
    """The extra heel of a broadside (degrees, positive lifts port): away from the guns
    as they fire, settling before the clip ends."""
    if side is None:
        return 0.0
    last = rig.FIRST_SHOT + rig.SHOT_GAP * (rig.GUNS_PER_SIDE - 1)
    rise = _smooth01((t - rig.FIRST_SHOT) / (last - rig.FIRST_SHOT + 0.3))
    fall = 1.0 - _smooth01((t - last - 0.3) / (rig.BROADSIDE_LEN - last - 1.0))
    # the guns of the starboard side push the ship to port: port goes down
    sign = -1.0 if side == "s" else 1.0
    return sign * rig.HEEL_KICK_DEG * rise * fall


def make_action(arm, name, length, side):
    """A clip over [0, length] keyed every frame: the swell on the root, the rudder's
    slow play, and (for a broadside) the guns of one side recoiling in turn."""
    act = bpy.data.actions.new(name)
    act.id_root = "OBJECT"
    act.use_fake_user = True
    frames = int(round(length * rig.FPS))
    shots = {}
    if side is not None:
        for i, t in enumerate(rig.shot_times_ms()):
            shots["gun_%s%02d" % (side, i + 1)] = t / 1000.0
    # the root rolls about the fore-and-aft axis (Blender Y) and pitches about X
    bones = ["root", "rudder"] + rig.gun_names()
    for bname in bones:
        rest = bone_rest(arm, bname)
        rest_inv = rest.inverted()
        locs = []
        rots = []
        for fr in range(frames + 1):
            t = fr / rig.FPS
            if bname == "root":
                roll, pitch = swell_angles(t % rig.SWELL_PERIOD)
                roll += heel(t, side)
                # roll positive lifts port (+X): a rotation about -Y... about +Y lowers +X
                m = (Matrix.Rotation(math.radians(pitch), 4, "X") @ Matrix.Rotation(math.radians(-roll), 4, "Y"))
            elif bname == "rudder":
                a = math.radians(rig.RUDDER_DEG) * math.sin(2.0 * math.pi * t / rig.SWELL_PERIOD + 1.9)
                head = rest.translation
                axis = (rest.to_3x3() @ Vector((0.0, 1.0, 0.0))).normalized()
                m = Matrix.Translation(head) @ Matrix.Rotation(a, 4, axis) @ Matrix.Translation(-head)
            else:
                d = recoil(t, shots[bname]) if bname in shots else 0.0
                s = 1.0 if bname.startswith("gun_p") else -1.0
                m = Matrix.Translation((-s * d, 0.0, 0.0))
            basis = rest_inv @ m @ rest
            loc, rot, _ = basis.decompose()
            locs.append(loc)
            rots.append(rot)
        # keep quaternions on one hemisphere so interpolation never flips
        for k in range(1, len(rots)):
            if rots[k].dot(rots[k - 1]) < 0:
                rots[k] = -rots[k]
        grp = act.groups.new(bname)
        for idx in range(3):
            fc = act.fcurves.new('pose.bones["%s"].location' % bname, index=idx, action_group=bname)
            _fill(fc, [l[idx] for l in locs])
        for idx in range(4):
            fc = act.fcurves.new('pose.bones["%s"].rotation_quaternion' % bname, index=idx, action_group=bname)
            _fill(fc, [q[idx] for q in rots])
    return act


def _fill(fc, values):
    n = len(values)
    fc.keyframe_points.add(n)
    co = []
    for i, v in enumerate(values):
        co += [float(i), float(v)]
    fc.keyframe_points.foreach_set("co", co)
    fc.keyframe_points.foreach_set("interpolation", [1] * n)   # LINEAR
    fc.update()


# ---- locators ------------------------------------------------------------------------


def locators(info):
    """(name, bone, position) of every locator. All carry the ship's axes."""
    out = []
    for part, name, muzzle, side in info["guns"]:
        s = rig.SIDE_SIGN[side]
        out.append(("muzzle_" + name[4:], name, Vector(muzzle) + Vector((s * 0.1, 0.0, 0.0))))
        out.append(("smoke_" + name[4:], "root", Vector(muzzle) + Vector((s * 2.5, 0.0, 0.4))))
    for side in ("s", "p"):
        s = rig.SIDE_SIGN[side]
        mid = 0.5 * (rig.GUN_FIRST_F + rig.GUN_LAST_F)
        out.append(("smoke_" + {"s": "starboard", "p": "port"}[side], "root",
                    Vector((s * 12.0, -mid, rig.deck_z(mid) + 2.0))))
    for name, p in info["fittings"].lamps.items():
        out.append((name, "root", Vector(p)))
    out.append(("lights", "root", Vector(glow_center(info["layout"]))))
    sails = sail_geo.all_sails()
    c = sail_geo.box_center([v for s in sails for v in s.verts])
    out.append(("sails", "root", Vector(c)))
    for s in sails:
        out.append(("sail_" + s.name, "root", Vector(sail_geo.box_center(s.verts))))
    flag = sail_geo.flag(info["fittings"].flag_top)
    out.append(("flag", "root", Vector(sail_geo.box_center(flag.verts))))
    return out


def add_locators(scene, arm, locs):
    empties = []
    for name, bone, p in locs:
        e = bpy.data.objects.new(name, None)
        e.empty_display_type = "PLAIN_AXES"
        e.empty_display_size = 0.3
        scene.collection.objects.link(e)
        e.parent = arm
        e.parent_type = "BONE"
        e.parent_bone = bone
        bpy.context.view_layer.update()
        # a bone child hangs from the bone's tail; undo that so the locator stands at p
        b = arm.data.bones[bone]
        e.matrix_parent_inverse = (arm.matrix_world @ Matrix.Translation(b.tail_local) @
                                   b.matrix_local.to_3x3().to_4x4()).inverted()
        e.matrix_basis = Matrix.Translation(p)
        empties.append(e)
    bpy.context.view_layer.update()
    return empties


# ---- the final mesh ------------------------------------------------------------------


def glow_material():
    m = blib.textured_material("glow", None, 0.3, emission=GLOW_COLOR, strength=3.0)
    m.node_tree.nodes["Principled BSDF"].inputs["Base Color"].default_value = GLOW_COLOR + (1.0,)
    m.use_backface_culling = True
    return m


def final_mesh(scene, layout, images, arm):
    """The skinned ship without its lit glass, which is a model of its own (lights_mesh):
    the saver lights a model by the moon, and the glass has to shine by itself."""
    mat = {
        "hull": blib.textured_material("hull", images["hull"], 0.72),
        "ship": blib.textured_material("ship", images["ship"], 0.7),
    }
    # Every part is closed or modelled on both sides: one-sided faces keep the import from
    # doubling them (a material that does not cull is exported double-sided).
    for m in mat.values():
        m.use_backface_culling = True

    def material_of(p, kind):
        if p.group == "rope":
            return mat["ship"]
        return mat[p.group]

    parts = layout["hull"] + layout["ship"] + layout["rope"]
    ob = blib.mesh_object("ship", parts, material_of)
    me = ob.data
    me.uv_layers.remove(me.uv_layers["uvm"])
    groups = {}
    vi = 0
    for p in parts:
        if p.bone not in groups:
            groups[p.bone] = ob.vertex_groups.new(name=p.bone)
        groups[p.bone].add(list(range(vi, vi + len(p.verts))), 1.0, "REPLACE")
        vi += len(p.verts)
    ob.parent = arm
    mod = ob.modifiers.new("rig", "ARMATURE")
    mod.object = arm
    return ob


def glow_center(layout):
    return sail_geo.box_center([v for p in layout["glow"] for v in p.verts])


def lights_mesh(layout, name="ship_lights", center=True):
    """The windows' and lanterns' glass as one unskinned mesh, centred on its box when
    center is set (it then rides the locator "lights" in the saver)."""
    c = glow_center(layout) if center else (0.0, 0.0, 0.0)
    mat = glow_material()
    ob = blib.mesh_object(name, layout["glow"], lambda p, k: mat)
    ob.data.uv_layers.remove(ob.data.uv_layers["uvm"])
    ob.data.transform(Matrix.Translation((-c[0], -c[1], -c[2])))
    return ob


def report(ob, images):
    me = ob.data
    me.calc_loop_triangles()
    tris = len(me.loop_triangles)
    tex = {img.name: (img.size[0], img.size[1], blib.texture_bytes(img.size[0], img.size[1])) for img in images.values()}
    return {"triangles": tris, "vertices": len(me.vertices), "textures": tex}


def bounds(ob):
    """The bind-pose box of the mesh, in Blender's frame."""
    me = ob.data
    co = np.zeros(len(me.vertices) * 3)
    me.vertices.foreach_get("co", co)
    co = co.reshape(-1, 3)
    return co.min(axis=0).tolist(), co.max(axis=0).tolist()


def build(scene, out_dir):
    """The ship in this scene: the skinned mesh, its armature with the clips, and the
    locators. Writes the atlases into out_dir. Returns what the export and the look
    script need."""
    layout, info = build_parts()
    blib.log("parts built")
    images = bake_atlases(scene, layout, out_dir)
    arm = build_armature(scene, info)
    ob = final_mesh(scene, layout, images, arm)
    locs = locators(info)
    empties = add_locators(scene, arm, locs)
    arm.animation_data_create()
    acts = [make_action(arm, "swell", rig.SWELL_PERIOD, None),
            make_action(arm, "broadside_starboard", rig.BROADSIDE_LEN, "s"),
            make_action(arm, "broadside_port", rig.BROADSIDE_LEN, "p")]
    arm.animation_data.action = None
    for pb in arm.pose.bones:
        pb.location = (0, 0, 0)
        pb.rotation_quaternion = (1, 0, 0, 0)
    blib.log("rig and clips made")
    return {"arm": arm, "mesh": ob, "empties": empties, "images": images, "actions": acts,
            "locators": locs, "info": info, "layout": layout}


def export(out_dir):
    """Builds the ship in a fresh file and writes ship.glb and ship.json into out_dir."""
    scene = blib.fresh_file(rig.FPS)
    built = build(scene, out_dir)
    arm, ob = built["arm"], built["mesh"]
    path = os.path.join(out_dir, "ship.glb")
    blib.export_glb(path)
    blib.log("exported %s" % path)
    lo, hi = bounds(ob)
    rep = report(ob, built["images"])
    rep["bones"] = len(arm.data.bones)
    rep["locators"] = {name: [round(c, 4) for c in p] for name, _, p in built["locators"]}
    rep["box_min"] = lo
    rep["box_max"] = hi
    rep["clips"] = {a.name: round(a.frame_range[1] / rig.FPS, 3) for a in built["actions"]}
    rep["shots_ms"] = rig.shot_times_ms()
    with open(os.path.join(out_dir, "ship.json"), "w") as fh:
        json.dump(rep, fh, indent=1, sort_keys=True)
    blib.log("ship: %d triangles, %d bones, %d locators" % (rep["triangles"], rep["bones"], len(built["locators"])))
    # the glass in a file of its own
    blib.fresh_file(rig.FPS)
    lights_mesh(built["layout"])
    blib.export_glb(os.path.join(out_dir, "ship_lights.glb"), animations=False, skins=False, morph=False)
    blib.log("exported ship_lights.glb")


def main():
    opt = blib.args({"out": None})
    if not opt["out"]:
        raise SystemExit("--out DIR is required")
    out_dir = os.path.abspath(opt["out"])
    os.makedirs(out_dir, exist_ok=True)
    export(out_dir)


if __name__ == "__main__":
    blib.run(main)
