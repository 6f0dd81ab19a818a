# Renders the ship at night to judge it: moonlight from behind-left, warm lanterns, a dark
# sea. Builds the ship, sails and flag as the export scripts do (no glTF import), then
# renders each view with Cycles.
#
#   blender --background --factory-startup --python look.py -- --out DIR [--views a,b]
#       [--samples N] [--width W --height H] [--frame SECONDS] [--clip NAME]

import math
import os
import sys

sys.dont_write_bytecode = True    # keep the source folder free of caches
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import bpy  # noqa: E402
from mathutils import Matrix, Vector  # noqa: E402

import blib  # noqa: E402
import rig  # noqa: E402
import sails  # noqa: E402
import ship  # noqa: E402

# name: (camera position, look-at point, horizontal field of view in degrees)
VIEWS = {
    "starboard_near": ((-21.0, -24.0, 4.0), (0.0, -5.0, 6.5), 62.0),
    "port_near": ((31.0, -16.0, 6.5), (0.0, -2.0, 9.0), 66.0),
    "bow_near": ((-15.0, -42.0, 5.0), (0.0, -14.0, 9.0), 58.0),
    "stern_near": ((13.0, 33.0, 6.0), (0.0, 16.0, 7.0), 58.0),
    "starboard_far": ((-300.0, 30.0, 8.0), (0.0, 0.0, 14.0), 50.0),
    "port_far": ((300.0, -20.0, 8.0), (0.0, 0.0, 14.0), 50.0),
    "bow_far": ((-40.0, -300.0, 8.0), (0.0, 0.0, 14.0), 50.0),
    "stern_far": ((40.0, 300.0, 8.0), (0.0, 0.0, 14.0), 50.0),
    "deck": ((-3.5, 14.0, 7.6), (1.0, -4.0, 3.8), 70.0),
    "check_side": ((-70.0, 0.0, 12.0), (0.0, 0.0, 14.0), 55.0),
    "check_q1": ((-45.0, -45.0, 20.0), (0.0, 0.0, 10.0), 55.0),
    "check_q2": ((40.0, 45.0, 12.0), (0.0, 0.0, 8.0), 55.0),
    "check_top": ((0.0, 0.1, 110.0), (0.0, 0.0, 0.0), 50.0),
    "check_under": ((-30.0, 10.0, -12.0), (0.0, 0.0, -1.0), 70.0),
    "check_stern": ((0.0, 40.0, 6.0), (0.0, 0.0, 5.0), 40.0),
    "check_bow": ((0.0, -60.0, 8.0), (0.0, 0.0, 10.0), 40.0),
    "check_guns": ((9.0, -22.0, 8.5), (4.0, -12.0, 3.0), 50.0),
}

# Where the moon is (a direction): behind the ship and to the left of the starboard view.
MOON_DIR = Vector((0.5, 0.72, 0.48)).normalized()


def world(scene):
    w = bpy.data.worlds.new("night")
    scene.world = w
    w.use_nodes = True
    nt = w.node_tree
    for n in list(nt.nodes):
        nt.nodes.remove(n)
    out = nt.nodes.new("ShaderNodeOutputWorld")
    bg = nt.nodes.new("ShaderNodeBackground")
    nt.links.new(bg.outputs[0], out.inputs[0])
    tc = nt.nodes.new("ShaderNodeTexCoord")
    norm = nt.nodes.new("ShaderNodeVectorMath")
    norm.operation = "NORMALIZE"
    nt.links.new(tc.outputs["Generated"], norm.inputs[0])
    # height gradient: a glow at the horizon fading to a deep zenith
    sep = nt.nodes.new("ShaderNodeSeparateXYZ")
    nt.links.new(norm.outputs[0], sep.inputs[0])
    ramp = nt.nodes.new("ShaderNodeValToRGB")
    nt.links.new(sep.outputs[2], ramp.inputs[0])
    cr = ramp.color_ramp
    cr.elements[0].position = 0.0
    cr.elements[0].color = (0.0065, 0.011, 0.024, 1)
    cr.elements[1].position = 0.45
    cr.elements[1].color = (0.0012, 0.002, 0.0055, 1)
    # the moon's halo and disc
    dot = nt.nodes.new("ShaderNodeVectorMath")
    dot.operation = "DOT_PRODUCT"
    nt.links.new(norm.outputs[0], dot.inputs[0])
    dot.inputs[1].default_value = MOON_DIR
    halo = nt.nodes.new("ShaderNodeMath")
    halo.operation = "POWER"
    clampd = nt.nodes.new("ShaderNodeMath")
    clampd.operation = "MAXIMUM"
    clampd.inputs[1].default_value = 0.0
    nt.links.new(dot.outputs["Value"], clampd.inputs[0])
    nt.links.new(clampd.outputs[0], halo.inputs[0])
    halo.inputs[1].default_value = 60.0
    disc = nt.nodes.new("ShaderNodeMath")
    disc.operation = "GREATER_THAN"
    nt.links.new(dot.outputs["Value"], disc.inputs[0])
    disc.inputs[1].default_value = math.cos(math.radians(0.9))
    # the disc is 0 or 1: scale it
    disc_s = nt.nodes.new("ShaderNodeMath")
    disc_s.operation = "MULTIPLY"
    nt.links.new(disc.outputs[0], disc_s.inputs[0])
    disc_s.inputs[1].default_value = 30.0
    add = nt.nodes.new("ShaderNodeMath")
    add.operation = "ADD"
    nt.links.new(halo.outputs[0], add.inputs[0])
    nt.links.new(disc_s.outputs[0], add.inputs[1])
    halo_scaled = nt.nodes.new("ShaderNodeMath")
    halo_scaled.operation = "MULTIPLY"
    nt.links.new(add.outputs[0], halo_scaled.inputs[0])
    halo_scaled.inputs[1].default_value = 0.08
    moon_col = nt.nodes.new("ShaderNodeMixRGB")
    moon_col.blend_type = "ADD"
    moon_col.inputs[0].default_value = 1.0
    nt.links.new(ramp.outputs[0], moon_col.inputs[1])
    tint = nt.nodes.new("ShaderNodeMixRGB")
    tint.blend_type = "MULTIPLY"
    tint.inputs[0].default_value = 1.0
    tint.inputs[2].default_value = (0.75, 0.82, 1.0, 1)
    nt.links.new(halo_scaled.outputs[0], tint.inputs[1])
    nt.links.new(tint.outputs[0], moon_col.inputs[2])
    # stars: points of a Voronoi field over the sky, fading towards the horizon
    vor = nt.nodes.new("ShaderNodeTexVoronoi")
    vor.feature = "F1"
    vor.inputs["Scale"].default_value = 420.0
    nt.links.new(norm.outputs[0], vor.inputs["Vector"])
    near = nt.nodes.new("ShaderNodeMath")
    near.operation = "LESS_THAN"
    nt.links.new(vor.outputs["Distance"], near.inputs[0])
    near.inputs[1].default_value = 0.06
    bright = nt.nodes.new("ShaderNodeSeparateRGB")
    nt.links.new(vor.outputs["Color"], bright.inputs[0])
    pw = nt.nodes.new("ShaderNodeMath")
    pw.operation = "POWER"
    nt.links.new(bright.outputs[0], pw.inputs[0])
    pw.inputs[1].default_value = 6.0
    st = nt.nodes.new("ShaderNodeMath")
    st.operation = "MULTIPLY"
    nt.links.new(near.outputs[0], st.inputs[0])
    nt.links.new(pw.outputs[0], st.inputs[1])
    up = nt.nodes.new("ShaderNodeMath")
    up.operation = "MULTIPLY"
    up.use_clamp = True
    nt.links.new(sep.outputs[2], up.inputs[0])
    up.inputs[1].default_value = 5.0
    st2 = nt.nodes.new("ShaderNodeMath")
    st2.operation = "MULTIPLY"
    nt.links.new(st.outputs[0], st2.inputs[0])
    nt.links.new(up.outputs[0], st2.inputs[1])
    st3 = nt.nodes.new("ShaderNodeMath")
    st3.operation = "MULTIPLY"
    nt.links.new(st2.outputs[0], st3.inputs[0])
    st3.inputs[1].default_value = 0.25
    stars = nt.nodes.new("ShaderNodeMixRGB")
    stars.blend_type = "ADD"
    stars.inputs[0].default_value = 1.0
    nt.links.new(moon_col.outputs[0], stars.inputs[1])
    nt.links.new(st3.outputs[0], stars.inputs[2])
    nt.links.new(stars.outputs[0], bg.inputs[0])
    bg.inputs[1].default_value = 2.2


def sea(scene):
    bpy.ops.mesh.primitive_plane_add(size=6000.0, location=(0, 0, 0))
    ob = bpy.context.active_object
    ob.name = "sea"
    m = bpy.data.materials.new("sea")
    m.use_nodes = True
    nt = m.node_tree
    bsdf = nt.nodes["Principled BSDF"]
    bsdf.inputs["Base Color"].default_value = (0.004, 0.008, 0.014, 1)
    bsdf.inputs["Roughness"].default_value = 0.12
    bsdf.inputs["Specular"].default_value = 0.5
    tc = nt.nodes.new("ShaderNodeTexCoord")
    mapping = nt.nodes.new("ShaderNodeMapping")
    mapping.inputs["Scale"].default_value = (0.05, 0.11, 0.1)
    nt.links.new(tc.outputs["Object"], mapping.inputs[0])
    wave = nt.nodes.new("ShaderNodeTexWave")
    wave.wave_type = "BANDS"
    wave.inputs["Scale"].default_value = 1.0
    wave.inputs["Distortion"].default_value = 14.0
    wave.inputs["Detail"].default_value = 6.0
    nt.links.new(mapping.outputs[0], wave.inputs[0])
    noise = nt.nodes.new("ShaderNodeTexNoise")
    noise.inputs["Scale"].default_value = 4.0
    noise.inputs["Detail"].default_value = 8.0
    nt.links.new(mapping.outputs[0], noise.inputs[0])
    mix = nt.nodes.new("ShaderNodeMath")
    mix.operation = "ADD"
    nt.links.new(wave.outputs["Fac"], mix.inputs[0])
    nt.links.new(noise.outputs["Fac"], mix.inputs[1])
    bump = nt.nodes.new("ShaderNodeBump")
    bump.inputs["Strength"].default_value = 0.22
    bump.inputs["Distance"].default_value = 0.6
    nt.links.new(mix.outputs[0], bump.inputs["Height"])
    nt.links.new(bump.outputs[0], bsdf.inputs["Normal"])
    ob.data.materials.append(m)
    return ob


def lights(scene, locs):
    sun = bpy.data.lights.new("moon", "SUN")
    sun.energy = 0.9
    sun.color = (0.72, 0.8, 1.0)
    sun.angle = math.radians(0.6)
    ob = bpy.data.objects.new("moon", sun)
    scene.collection.objects.link(ob)
    ob.rotation_euler = MOON_DIR.to_track_quat("Z", "Y").to_euler()
    for name, power, radius in (("lantern_stern", 260.0, 0.25), ("lantern_masthead", 120.0, 0.18)):
        p = [l[2] for l in locs if l[0] == name][0]
        light = bpy.data.lights.new(name, "POINT")
        light.energy = power
        light.color = (1.0, 0.62, 0.3)
        light.shadow_soft_size = radius
        lo = bpy.data.objects.new(name + "_light", light)
        lo.location = p + Vector((0.0, 0.0, 0.0))
        scene.collection.objects.link(lo)


def translucent_cloth(names):
    """Moonlight shows through canvas: the look mixes some translucency into the cloth
    (the exported material stays a plain textured one)."""
    for name in names:
        m = bpy.data.materials.get(name)
        if m is None:
            continue
        nt = m.node_tree
        bsdf = nt.nodes["Principled BSDF"]
        out = nt.nodes["Material Output"]
        tex = [n for n in nt.nodes if n.type == "TEX_IMAGE"][0]
        tr = nt.nodes.new("ShaderNodeBsdfTranslucent")
        nt.links.new(tex.outputs["Color"], tr.inputs["Color"])
        mix = nt.nodes.new("ShaderNodeMixShader")
        mix.inputs[0].default_value = 0.4
        nt.links.new(bsdf.outputs[0], mix.inputs[1])
        nt.links.new(tr.outputs[0], mix.inputs[2])
        nt.links.new(mix.outputs[0], out.inputs[0])


def camera(scene, name, pos, target, fov):
    cam = bpy.data.cameras.new(name)
    cam.sensor_fit = "HORIZONTAL"
    cam.angle = math.radians(fov)
    cam.clip_start = 0.3
    cam.clip_end = 8000.0
    ob = bpy.data.objects.new(name, cam)
    scene.collection.objects.link(ob)
    ob.location = pos
    d = Vector(target) - Vector(pos)
    ob.rotation_euler = d.to_track_quat("-Z", "Y").to_euler()
    return ob


def main():
    opt = blib.args({"out": None, "views": "", "samples": 64, "width": 1920, "height": 1080,
                     "frame": 2.0, "clip": "swell", "assets": "", "day": False})
    if not opt["out"]:
        raise SystemExit("--out DIR is required")
    out_dir = os.path.abspath(opt["out"])
    os.makedirs(out_dir, exist_ok=True)
    asset_dir = os.path.abspath(opt["assets"] or os.path.join(out_dir, "assets"))
    os.makedirs(asset_dir, exist_ok=True)
    scene = blib.fresh_file(rig.FPS)
    built = ship.build(scene, asset_dir)
    for which in ("sails", "flag"):
        ob, info = sails.make(asset_dir, which)
        # ride the root like the locator: parent to the root bone keeping the place
        ob.parent = built["arm"]
        ob.parent_type = "BONE"
        ob.parent_bone = "root"
        bpy.context.view_layer.update()
        b = built["arm"].data.bones["root"]
        ob.matrix_parent_inverse = (Matrix.Translation(b.tail_local) @ b.matrix_local.to_3x3().to_4x4()).inverted()
        ob.matrix_basis = Matrix.Translation(info["center"])
    glass = ship.lights_mesh(built["layout"], center=False)
    glass.parent = built["arm"]
    glass.parent_type = "BONE"
    glass.parent_bone = "root"
    bpy.context.view_layer.update()
    b = built["arm"].data.bones["root"]
    glass.matrix_parent_inverse = (Matrix.Translation(b.tail_local) @ b.matrix_local.to_3x3().to_4x4()).inverted()
    act = bpy.data.actions[opt["clip"]]
    built["arm"].animation_data.action = act
    frame = int(round(opt["frame"] * rig.FPS))
    scene.frame_set(frame)
    translucent_cloth(["sailcloth", "ensign"])
    if opt["day"]:
        # a plain bright check of the shapes: grey sky, a high sun, no sea
        w = bpy.data.worlds.new("day")
        w.use_nodes = True
        w.node_tree.nodes["Background"].inputs[0].default_value = (0.5, 0.55, 0.6, 1)
        scene.world = w
        sun = bpy.data.objects.new("sun", bpy.data.lights.new("sun", "SUN"))
        sun.data.energy = 3.0
        sun.rotation_euler = (math.radians(35), 0, math.radians(40))
        scene.collection.objects.link(sun)
    else:
        world(scene)
        sea(scene)
        lights(scene, built["locators"])
    blib.cycles_setup(scene, opt["samples"])
    scene.cycles.use_denoising = False
    scene.cycles.max_bounces = 4
    scene.cycles.diffuse_bounces = 2
    scene.cycles.glossy_bounces = 2
    scene.cycles.transparent_max_bounces = 2
    scene.cycles.light_sampling_threshold = 0.01
    scene.render.resolution_x = opt["width"]
    scene.render.resolution_y = opt["height"]
    scene.render.resolution_percentage = 100
    scene.render.image_settings.file_format = "PNG"
    scene.render.image_settings.color_mode = "RGB"
    scene.view_settings.view_transform = "Filmic"
    scene.view_settings.look = "Medium High Contrast"
    scene.view_settings.exposure = 0.0 if opt["day"] else 1.8
    names = [v for v in opt["views"].split(",") if v] or [v for v in VIEWS if not v.startswith("check_")]
    for name in names:
        pos, target, fov = VIEWS[name]
        cam = camera(scene, name, pos, target, fov)
        scene.camera = cam
        scene.render.filepath = os.path.join(out_dir, name + ".png")
        bpy.ops.render.render(write_still=True)
        blib.log("rendered %s" % name)


if __name__ == "__main__":
    blib.run(main)
