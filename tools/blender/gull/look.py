# Stills of the gull for looking at it: the model of gull.py posed from its clips under a
# dusk sky with a low moon, over a dark sea, from below, the side, above and ahead, near
# (3 m) and far (20 m). Not part of the build.
#
# blender --background --factory-startup --python look.py -- --out DIR [--size 1280x720]
#     [--views NAME,...] [--samples N]
#
# Writes DIR/<view>.png for each view.
import argparse
import math
import pathlib
import sys

import bpy
from mathutils import Vector

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import gull  # noqa: E402

FLAP = lambda frame: gull.flap_pose(2 * math.pi * frame / gull.FLAP_FRAMES)     # noqa: E731
GLIDE = lambda frame: gull.glide_pose(2 * math.pi * frame / gull.GLIDE_FRAMES)  # noqa: E731

# name: (camera position, look-at point, lens mm, pose). The gull is at the origin and
# faces -X; its right wing lies along +Y.
VIEWS = {
    "below_glide": ((0.6, 1.0, -2.8), (0, 0, 0), 50, GLIDE(10)),
    "side_downstroke": ((0.3, 3.0, 0.25), (0, 0, 0), 50, FLAP(2)),
    "above_glide": ((1.4, -1.2, 2.6), (0, 0, 0), 50, GLIDE(30)),
    "ahead_upstroke": ((-2.6, 1.4, 0.6), (0, 0, 0.05), 50, FLAP(7)),
    "top_of_beat": ((0.8, 2.6, 0.9), (0, 0, 0.05), 50, FLAP(0)),
    "bottom_of_beat": ((-0.9, -2.5, -0.7), (0, 0, 0), 50, FLAP(4)),
    "far_below_glide": ((4.0, 9.0, -17.0), (0, 0, 0), 50, GLIDE(40)),
    "far_ahead_flap": ((-16.0, 9.0, 7.0), (0, 0, 0), 50, FLAP(3)),
}
# Strips: every frame of a clip from one place, for the motion.
STRIPS = {
    "flap_front": ((-3.2, 0.0, 0.15), (0, 0, 0.1), 50, FLAP, gull.FLAP_FRAMES),
    "flap_side": ((0.0, 3.4, 0.3), (0, 0, 0.1), 50, FLAP, gull.FLAP_FRAMES),
    "glide_front": ((-3.2, 0.0, 0.15), (0, 0, 0.1), 50, GLIDE, gull.GLIDE_FRAMES),
}


def arguments():
    parser = argparse.ArgumentParser(prog="look.py")
    parser.add_argument("--out", type=pathlib.Path, required=True)
    parser.add_argument("--size", default="1280x720")
    parser.add_argument("--views", default=",".join(VIEWS))
    parser.add_argument("--samples", type=int, default=32)
    parser.add_argument("--strips", default="",
                        help="also these strips (" + ",".join(STRIPS) + "), every 3rd frame "
                        "of the glide")
    argv = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    args = parser.parse_args(argv)
    args.out.mkdir(parents=True, exist_ok=True)
    return args


def dusk_world():
    world = bpy.data.worlds.new("dusk")
    bpy.context.scene.world = world
    world.use_nodes = True
    nodes, links = world.node_tree.nodes, world.node_tree.links
    background = nodes["Background"]
    coords = nodes.new("ShaderNodeTexCoord")
    split = nodes.new("ShaderNodeSeparateXYZ")
    ramp = nodes.new("ShaderNodeValToRGB")
    links.new(coords.outputs["Generated"], split.inputs["Vector"])
    # Z of the view direction, from -1..1 into the ramp's 0..1.
    mapper = nodes.new("ShaderNodeMapRange")
    mapper.inputs["From Min"].default_value = -1.0
    mapper.inputs["From Max"].default_value = 1.0
    links.new(split.outputs["Z"], mapper.inputs["Value"])
    links.new(mapper.outputs["Result"], ramp.inputs["Fac"])
    stops = ramp.color_ramp.elements
    # Below the horizon the sea gives back a little of the sky.
    stops[0].position, stops[0].color = 0.0, (0.02, 0.025, 0.04, 1)
    stops[1].position, stops[1].color = 0.495, (0.05, 0.05, 0.07, 1)
    for pos, col in ((0.505, (0.55, 0.25, 0.12, 1)), (0.54, (0.22, 0.12, 0.14, 1)),
                     (0.62, (0.06, 0.06, 0.13, 1)), (1.0, (0.008, 0.012, 0.04, 1))):
        e = stops.new(pos)
        e.color = col
    links.new(ramp.outputs["Color"], background.inputs["Color"])
    background.inputs["Strength"].default_value = 1.0


def lights():
    scene = bpy.context.scene
    moon = bpy.data.lights.new("moon", "SUN")
    moon.energy = 2.2
    moon.color = (0.78, 0.85, 1.0)
    moon.angle = math.radians(1.0)
    moon_obj = bpy.data.objects.new("moon", moon)
    moon_obj.rotation_euler = (math.radians(55), 0, math.radians(140))
    scene.collection.objects.link(moon_obj)
    dusk = bpy.data.lights.new("afterglow", "SUN")
    dusk.energy = 1.2
    dusk.color = (1.0, 0.62, 0.38)
    dusk_obj = bpy.data.objects.new("afterglow", dusk)
    dusk_obj.rotation_euler = (math.radians(82), 0, math.radians(-60))
    scene.collection.objects.link(dusk_obj)
    # The sea gives a little light back from below.
    sea_light = bpy.data.lights.new("sea light", "SUN")
    sea_light.energy = 0.35
    sea_light.color = (0.6, 0.7, 0.9)
    sea_light.use_shadow = False
    sea_obj = bpy.data.objects.new("sea light", sea_light)
    sea_obj.rotation_euler = (math.radians(170), 0, 0)
    scene.collection.objects.link(sea_obj)


def sea():
    mesh = bpy.data.meshes.new("sea")
    h = 400.0
    z = -40.0
    mesh.from_pydata([(-h, -h, z), (h, -h, z), (h, h, z), (-h, h, z)], [], [(0, 1, 2, 3)])
    obj = bpy.data.objects.new("sea", mesh)
    mat = bpy.data.materials.new("sea")
    mat.use_nodes = True
    bsdf = mat.node_tree.nodes["Principled BSDF"]
    bsdf.inputs["Base Color"].default_value = (0.01, 0.025, 0.04, 1)
    bsdf.inputs["Roughness"].default_value = 0.25
    mesh.materials.append(mat)
    bpy.context.scene.collection.objects.link(obj)


def camera():
    cam = bpy.data.cameras.new("camera")
    cam.clip_start = 0.05
    cam.clip_end = 2000
    obj = bpy.data.objects.new("camera", cam)
    bpy.context.scene.collection.objects.link(obj)
    bpy.context.scene.camera = obj
    return obj


def aim(cam, position, target, lens):
    cam.location = Vector(position)
    direction = Vector(target) - cam.location
    cam.rotation_euler = direction.to_track_quat("-Z", "Y").to_euler()
    cam.data.lens = lens


def main():
    args = arguments()
    scene = gull.empty_scene()
    _, rig = gull.build()
    rig.animation_data_clear()           # pose by hand, not from the clips' tracks
    dusk_world()
    lights()
    sea()
    cam = camera()
    w, h = (int(x) for x in args.size.split("x"))
    scene.render.engine = "BLENDER_EEVEE"
    scene.render.resolution_x, scene.render.resolution_y = w, h
    scene.render.resolution_percentage = 100
    scene.eevee.taa_render_samples = args.samples
    scene.eevee.use_soft_shadows = True
    scene.eevee.use_gtao = True
    scene.view_settings.view_transform = "Standard"
    scene.render.image_settings.file_format = "PNG"
    shots = []
    for name in filter(None, args.views.split(",")):
        shots.append((name,) + VIEWS[name])
    for name in filter(None, args.strips.split(",")):
        position, target, lens, pose_at, frames = STRIPS[name]
        step = 3 if frames > 20 else 1
        for frame in range(0, frames, step):
            shots.append((f"{name}_{frame:02d}", position, target, lens, pose_at(frame)))
    for name, position, target, lens, pose in shots:
        gull.apply_pose(rig, pose)
        aim(cam, position, target, lens)
        scene.render.filepath = str(args.out / f"{name}.png")
        bpy.ops.render.render(write_still=True)


main()
