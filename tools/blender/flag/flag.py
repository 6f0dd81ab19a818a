# The example model: a flag on a pole. A skinned cloth of 16 x 10 quads on a four-bone
# armature and a pole, with two actions: "Sway" (the pole leans a little and the flag's
# bones swing it round the pole in a wave) and "Wave" (two shape keys mixed into a
# ripple running out along the cloth). Writes flag.glb, and flag_expect.json with the
# vertex positions Blender itself evaluates at some frames of each action, which the
# saver's test compares its pictures with.
#
# blender --background --factory-startup --python flag.py -- --out DIR
import json
import math
import pathlib
import sys

import bpy
from mathutils import Quaternion, Vector

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent))
import kelvo_export as kx  # noqa: E402

FPS = 25
FRAMES = 50                       # both actions loop over two seconds
POLE_HEIGHT = 4.0
POLE_RADIUS = 0.05
POLE_SIDES = 8
CLOTH_X0, CLOTH_WIDTH = 0.06, 1.6
CLOTH_Z0, CLOTH_HEIGHT = 2.9, 1.0
CLOTH_COLS, CLOTH_ROWS = 16, 10
FLAG_BONES = ("flag_1", "flag_2", "flag_3")
# Times (seconds) whose evaluated vertices the test checks: multiples of the saver test's
# frame time of 0.125 s, between Blender's frames as often as on them.
CHECK_TIMES = (0.25, 0.5, 0.875, 1.25)


def cloth_image():
    """Crimson over gold with a thin white band between: the top shows which way is up."""
    w, h = 64, 32
    image = bpy.data.images.new("cloth", w, h, alpha=False)
    pixels = []
    for y in range(h):            # row 0 is the bottom of the picture
        if y >= 17:
            rgb = (0.72, 0.10, 0.12)
        elif y >= 15:
            rgb = (0.95, 0.95, 0.92)
        else:
            rgb = (0.90, 0.68, 0.12)
        for _ in range(w):
            pixels.extend((*rgb, 1.0))
    image.pixels = pixels
    image.file_format = "PNG"
    image.pack()
    return image


def material(name, colour, image=None, double_sided=False):
    mat = bpy.data.materials.new(name)
    mat.use_nodes = True
    mat.use_backface_culling = not double_sided
    bsdf = mat.node_tree.nodes["Principled BSDF"]
    bsdf.inputs["Base Color"].default_value = (*colour, 1.0)
    bsdf.inputs["Roughness"].default_value = 0.8
    if image is not None:
        tex = mat.node_tree.nodes.new("ShaderNodeTexImage")
        tex.image = image
        tex.interpolation = "Linear"
        mat.node_tree.links.new(tex.outputs["Color"], bsdf.inputs["Base Color"])
    return mat


def mesh_object(name, verts, faces, uvs=None):
    mesh = bpy.data.meshes.new(name)
    mesh.from_pydata(verts, [], faces)
    if uvs is not None:
        layer = mesh.uv_layers.new(name="UVMap")
        for poly in mesh.polygons:
            for li in poly.loop_indices:
                layer.data[li].uv = uvs[mesh.loops[li].vertex_index]
    mesh.update()
    obj = bpy.data.objects.new(name, mesh)
    bpy.context.scene.collection.objects.link(obj)
    return obj


def build_pole():
    verts, faces = [], []
    for ring, z in enumerate((0.0, 2.9, POLE_HEIGHT)):
        for i in range(POLE_SIDES):
            a = 2 * math.pi * i / POLE_SIDES
            verts.append((POLE_RADIUS * math.cos(a), POLE_RADIUS * math.sin(a), z))
    for ring in range(2):
        for i in range(POLE_SIDES):
            j = (i + 1) % POLE_SIDES
            a, b = ring * POLE_SIDES + i, ring * POLE_SIDES + j
            faces.append((a, b, b + POLE_SIDES, a + POLE_SIDES))
    verts.append((0.0, 0.0, POLE_HEIGHT + 0.06))   # a small cap
    top = len(verts) - 1
    for i in range(POLE_SIDES):
        j = (i + 1) % POLE_SIDES
        faces.append((2 * POLE_SIDES + i, 2 * POLE_SIDES + j, top))
    obj = mesh_object("pole", verts, faces)
    obj.data.materials.append(material("pole_wood", (0.16, 0.09, 0.05)))
    return obj


def build_cloth(image):
    verts, uvs, faces = [], [], []
    for r in range(CLOTH_ROWS + 1):
        for c in range(CLOTH_COLS + 1):
            u, v = c / CLOTH_COLS, r / CLOTH_ROWS
            verts.append((CLOTH_X0 + u * CLOTH_WIDTH, 0.0, CLOTH_Z0 + v * CLOTH_HEIGHT))
            uvs.append((u, v))
    for r in range(CLOTH_ROWS):
        for c in range(CLOTH_COLS):
            a = r * (CLOTH_COLS + 1) + c
            faces.append((a, a + 1, a + CLOTH_COLS + 2, a + CLOTH_COLS + 1))
    obj = mesh_object("cloth", verts, faces, uvs)
    obj.data.materials.append(material("cloth", (1.0, 1.0, 1.0), image, double_sided=True))
    for poly in obj.data.polygons:
        poly.use_smooth = True
    return obj


def build_armature():
    data = bpy.data.armatures.new("rig")
    rig = bpy.data.objects.new("rig", data)
    bpy.context.scene.collection.objects.link(rig)
    bpy.context.view_layer.objects.active = rig
    bpy.ops.object.mode_set(mode="EDIT")
    pole = data.edit_bones.new("pole")
    pole.head, pole.tail = (0, 0, 0), (0, 0, CLOTH_Z0)
    top = data.edit_bones.new("pole_top")
    top.head, top.tail, top.parent = (0, 0, CLOTH_Z0), (0, 0, POLE_HEIGHT), pole
    top.use_connect = True
    parent = top
    step = CLOTH_WIDTH / len(FLAG_BONES)
    mid = CLOTH_Z0 + CLOTH_HEIGHT / 2
    for i, name in enumerate(FLAG_BONES):
        bone = data.edit_bones.new(name)
        bone.head = (CLOTH_X0 + i * step, 0, mid)
        bone.tail = (CLOTH_X0 + (i + 1) * step, 0, mid)
        bone.roll = 0.0
        bone.parent = parent
        bone.use_connect = i > 0
        parent = bone
    bpy.ops.object.mode_set(mode="OBJECT")
    return rig


def skin(obj, rig, weights_of):
    """weights_of(vertex position) -> {bone name: weight}."""
    for name in ("pole", "pole_top") + FLAG_BONES:
        obj.vertex_groups.new(name=name)
    for v in obj.data.vertices:
        for name, w in weights_of(v.co).items():
            if w > 0:
                obj.vertex_groups[name].add([v.index], w, "REPLACE")
    obj.parent = rig
    mod = obj.modifiers.new("rig", "ARMATURE")
    mod.object = rig


def pole_weights(co):
    return {"pole": 1.0} if co.z < CLOTH_Z0 - 0.01 else {"pole_top": 1.0}


def cloth_weights(co):
    # Along the cloth the weight passes from one bone to the next; the edge at the pole
    # stays with the pole.
    s = (co.x - CLOTH_X0) / CLOTH_WIDTH * len(FLAG_BONES)   # 0 at the pole, 3 at the end
    if s < 0.25:
        t = s / 0.25
        return {"pole_top": 1 - t, FLAG_BONES[0]: t}
    pos = min(max(s - 0.5, 0.0), len(FLAG_BONES) - 1.0)
    i = min(int(pos), len(FLAG_BONES) - 2)
    t = pos - i
    return {FLAG_BONES[i]: 1 - t, FLAG_BONES[i + 1]: t}


def sway_action(rig):
    """The pole leans up to 3 degrees to the side; each flag bone turns round the world's
    vertical a little later than the one before, so the cloth swings in a wave."""
    rig.animation_data_create()
    action = bpy.data.actions.new("Sway")
    rig.animation_data.action = action
    up = Vector((0, 0, 1))
    side = Vector((0, 1, 0))
    for frame in range(FRAMES + 1):
        phase = 2 * math.pi * frame / FRAMES
        angles = {"pole": (side, math.radians(3.0) * math.sin(phase)),
                  "pole_top": (side, 0.0)}
        for i, name in enumerate(FLAG_BONES):
            angles[name] = (up, math.radians(22.0 + 6.0 * i) * math.sin(phase - 0.9 * (i + 1)))
        for name, (axis, angle) in angles.items():
            pb = rig.pose.bones[name]
            pb.rotation_mode = "QUATERNION"
            local_axis = pb.bone.matrix_local.to_3x3().inverted() @ axis
            pb.rotation_quaternion = Quaternion(local_axis, angle)
            pb.keyframe_insert("rotation_quaternion", frame=frame, group=name)
    for fc in action.fcurves:
        for key in fc.keyframe_points:
            key.interpolation = "LINEAR"
    # An event half way: the example graph sends it to a node called "flag_bell".
    marker = action.pose_markers.new("flag_bell activate")
    marker.frame = FRAMES // 2
    kx.markers_to_events(action, FPS)
    action["kelvo_start"] = 1
    return action


def wave_action(cloth):
    """Two shape keys, sine and cosine of a ripple growing towards the free end; their
    values turn with time so the ripple runs out along the cloth."""
    cloth.shape_key_add(name="Basis")
    k = 2 * math.pi * 1.5 / CLOTH_WIDTH
    keys = []
    for name, f in (("ripple_sin", math.sin), ("ripple_cos", math.cos)):
        key = cloth.shape_key_add(name=name, from_mix=False)
        key.slider_min = -1.0
        for i, v in enumerate(cloth.data.vertices):
            x = v.co.x - CLOTH_X0
            a = x / CLOTH_WIDTH
            key.data[i].co = v.co + Vector((0.0, 0.16 * a * f(k * x), 0.05 * a * f(k * x + 1.0)))
        keys.append(key)
    shape_keys = cloth.data.shape_keys
    shape_keys.animation_data_create()
    action = bpy.data.actions.new("Wave")
    shape_keys.animation_data.action = action
    for frame in range(FRAMES + 1):
        w = 2 * math.pi * frame / FRAMES
        keys[0].value, keys[1].value = math.cos(w), -math.sin(w)
        for key in keys:
            key.keyframe_insert("value", frame=frame)
    for fc in action.fcurves:
        for key in fc.keyframe_points:
            key.interpolation = "LINEAR"
    action["kelvo_loop"] = 1
    return action


def evaluated(objects):
    """Every object's evaluated vertices (world space) and triangles, as lists."""
    depsgraph = bpy.context.evaluated_depsgraph_get()
    out = {}
    for obj in objects:
        ev = obj.evaluated_get(depsgraph)
        mesh = ev.to_mesh()
        mesh.calc_loop_triangles()
        world = ev.matrix_world
        out[obj.name] = {
            "positions": [list(world @ v.co) for v in mesh.vertices],
            "triangles": [list(t.vertices) for t in mesh.loop_triangles],
        }
        ev.to_mesh_clear()
    return out


def expectations(rig, cloth, pole, sway, wave):
    scene = bpy.context.scene
    shape_keys = cloth.data.shape_keys
    result = {"fps": FPS, "rest": None, "clips": {}}

    def rest_pose():
        # The bones at rest and the shape keys as the file's default weights hold them
        # (the Wave action's first frame), which is what the saver shows unless a clip
        # moves them.
        rig.animation_data.action = None
        shape_keys.animation_data.action = None
        for pb in rig.pose.bones:
            pb.rotation_quaternion = (1, 0, 0, 0)
        shape_keys.key_blocks["ripple_sin"].value = 1.0
        shape_keys.key_blocks["ripple_cos"].value = 0.0

    rest_pose()
    scene.frame_set(0)
    result["rest"] = evaluated((pole, cloth))
    for action, holder in ((sway, rig), (wave, shape_keys)):
        rest_pose()
        holder.animation_data.action = action
        samples = []
        for time in CHECK_TIMES:
            frame = time * FPS
            scene.frame_set(int(frame), subframe=frame - int(frame))
            samples.append({"time": time,
                            "objects": {k: v["positions"] for k, v in evaluated((pole, cloth)).items()}})
        result["clips"][action.name] = samples
    rest_pose()
    rig.animation_data.action = sway
    shape_keys.animation_data.action = wave
    scene.frame_set(0)
    return result


def main():
    args = kx.arguments()
    scene = kx.empty_scene(FPS)
    scene.frame_end = FRAMES
    pole = build_pole()
    cloth = build_cloth(cloth_image())
    rig = build_armature()
    skin(pole, rig, pole_weights)
    skin(cloth, rig, cloth_weights)
    wave = wave_action(cloth)
    sway = sway_action(rig)
    expect = expectations(rig, cloth, pole, sway, wave)
    kx.export_glb(args.out / "flag.glb")
    with open(args.out / "flag_expect.json", "w") as f:
        json.dump(expect, f, indent=None, separators=(",", ":"))


main()
