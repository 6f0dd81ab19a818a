# Blender helpers shared by the ship, sail and look scripts: a clean deterministic file,
# objects from geo.Part lists, UV packing, Cycles bakes into numpy, images, export.

import math
import os
import sys
import time

import bpy
import numpy as np

import geo

T0 = time.time()


def log(msg):
    print("[%6.1fs] %s" % (time.time() - T0, msg), flush=True)


def args(defaults):
    """Options after Blender's own '--': --name value pairs over the defaults."""
    argv = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    out = dict(defaults)
    i = 0
    while i < len(argv):
        key = argv[i]
        if not key.startswith("--"):
            raise SystemExit("unexpected argument %r" % key)
        key = key[2:].replace("-", "_")
        if key not in out:
            raise SystemExit("unknown option --%s (known: %s)" % (key, ", ".join(sorted(out))))
        if isinstance(out[key], bool):
            out[key] = True
            i += 1
        else:
            out[key] = type(out[key])(argv[i + 1]) if out[key] is not None else argv[i + 1]
            i += 2
    return out


def run(main):
    """Runs main and turns an exception into a non-zero exit (Blender itself would exit
    0 after a failing script)."""
    try:
        main()
    except SystemExit as e:
        if e.code not in (None, 0):
            print("error: %s" % e.code, file=sys.stderr, flush=True)
            sys.stdout.flush()
            os._exit(1)
    except BaseException:
        import traceback
        traceback.print_exc()
        sys.stdout.flush()
        sys.stderr.flush()
        os._exit(1)


def fresh_file(fps=30):
    bpy.ops.wm.read_factory_settings(use_empty=True)
    scene = bpy.context.scene
    scene.render.fps = fps
    scene.render.fps_base = 1.0
    scene.frame_start = 0
    scene.frame_current = 0
    return scene


# ---- objects --------------------------------------------------------------------------


def mesh_object(name, parts, material_of, uv_atlas=True, collection=None):
    """One mesh object from parts. material_of(part, kind) gives a material; faces get
    the UV layers 'uv' (atlas, if the parts have it) and 'uvm' (metres)."""
    verts = []
    faces = []
    uvm = []
    uva = []
    mats = []
    smooth = []
    bones = []
    for p in parts:
        base = len(verts)
        verts.extend(p.verts)
        for fi, face in enumerate(p.faces):
            faces.append(tuple(i + base for i in face))
            uvm.extend(p.uvm[fi])
            if p.uva is not None and p.uva[fi] is not None:
                uva.extend(p.uva[fi])
            else:
                uva.extend([(0.0, 0.0)] * len(face))
            mats.append(material_of(p, p.kinds[fi]))
            smooth.append(p.smooth[fi])
            bones.append(p.bone)
    me = bpy.data.meshes.new(name)
    me.from_pydata(verts, [], faces)
    me.validate(clean_customdata=False)
    mat_index = {}
    idx = []
    for m in mats:
        if m.name not in mat_index:
            mat_index[m.name] = len(me.materials)
            me.materials.append(m)
        idx.append(mat_index[m.name])
    me.polygons.foreach_set("material_index", idx)
    me.polygons.foreach_set("use_smooth", smooth)
    if uv_atlas:
        lay = me.uv_layers.new(name="uv")
        lay.data.foreach_set("uv", [c for uv in uva for c in uv])
    lay = me.uv_layers.new(name="uvm")
    lay.data.foreach_set("uv", [c for uv in uvm for c in uv])
    me.uv_layers.active_index = 0
    me.use_auto_smooth = True
    me.auto_smooth_angle = math.radians(50.0)
    ob = bpy.data.objects.new(name, me)
    (collection or bpy.context.scene.collection).objects.link(ob)
    return ob


def pack_atlas(parts, density, margin=0.004, reserve=0.0):
    """Gives every face of parts atlas UVs: the metre UVs scaled by density(part), packed
    by Blender into the unit square (leaving 'reserve' free at the top right)."""
    mat = bpy.data.materials.new("pack")
    scaled = []
    for p in parts:
        s = density(p)
        q = geo.Part(p.name)
        q.verts = p.verts
        q.faces = p.faces
        q.kinds = p.kinds
        q.smooth = p.smooth
        q.uvm = [[(u * s, v * s) for u, v in face] for face in p.uvm]
        scaled.append(q)
    ob = mesh_object("pack", scaled, lambda p, k: mat, uv_atlas=False)
    me = ob.data
    me.uv_layers["uvm"].name = "uv"
    bpy.context.view_layer.objects.active = ob
    ob.select_set(True)
    bpy.ops.object.mode_set(mode="EDIT")
    bpy.ops.mesh.select_all(action="SELECT")
    bpy.ops.uv.select_all(action="SELECT")
    bpy.ops.uv.pack_islands(rotate=True, margin=margin)
    bpy.ops.object.mode_set(mode="OBJECT")
    uv = np.zeros(len(me.loops) * 2, dtype=np.float64)
    me.uv_layers["uv"].data.foreach_get("uv", uv)
    uv = uv.reshape(-1, 2) * (1.0 - reserve)
    k = 0
    for p in parts:
        p.uva = []
        for face in p.faces:
            p.uva.append([tuple(uv[k + j]) for j in range(len(face))])
            k += len(face)
    bpy.data.objects.remove(ob)
    bpy.data.meshes.remove(me)
    bpy.data.materials.remove(mat)


# ---- baking ---------------------------------------------------------------------------


def cycles_setup(scene, samples):
    scene.render.engine = "CYCLES"
    scene.cycles.device = "CPU"
    scene.cycles.samples = samples
    scene.cycles.seed = 0
    scene.cycles.use_animated_seed = False
    scene.cycles.use_denoising = False
    scene.cycles.use_adaptive_sampling = False
    scene.render.threads_mode = "AUTO"
    scene.render.bake.margin = 6
    scene.render.bake.margin_type = "EXTEND"
    scene.render.bake.use_clear = True


def data_material(name, image, kind):
    """A bake material whose emission can be switched between data channels: position,
    (uvm, kind), normal. Its image node is the bake target."""
    m = bpy.data.materials.new(name)
    m.use_nodes = True
    nt = m.node_tree
    for n in list(nt.nodes):
        nt.nodes.remove(n)
    out = nt.nodes.new("ShaderNodeOutputMaterial")
    emit = nt.nodes.new("ShaderNodeEmission")
    emit.name = "emit"
    nt.links.new(emit.outputs[0], out.inputs[0])
    geom = nt.nodes.new("ShaderNodeNewGeometry")
    geom.name = "geom"
    tc = nt.nodes.new("ShaderNodeTexCoord")
    tc.name = "tc"
    uvm = nt.nodes.new("ShaderNodeUVMap")
    uvm.uv_map = "uvm"
    uvm.name = "uvm"
    sep = nt.nodes.new("ShaderNodeSeparateXYZ")
    nt.links.new(uvm.outputs[0], sep.inputs[0])
    comb = nt.nodes.new("ShaderNodeCombineXYZ")
    comb.name = "uvk"
    nt.links.new(sep.outputs[0], comb.inputs[0])
    nt.links.new(sep.outputs[1], comb.inputs[1])
    comb.inputs[2].default_value = float(kind)
    img = nt.nodes.new("ShaderNodeTexImage")
    img.image = image
    img.name = "target"
    nt.nodes.active = img
    return m


def set_data_channel(materials, channel):
    for m in materials:
        nt = m.node_tree
        emit = nt.nodes["emit"]
        for l in list(emit.inputs[0].links):
            nt.links.remove(l)
        src = {"position": nt.nodes["tc"].outputs["Object"], "uvk": nt.nodes["uvk"].outputs[0],
               "normal": nt.nodes["tc"].outputs["Normal"]}[channel]
        nt.links.new(src, emit.inputs[0])


def bake(scene, objects, kind, samples, uv_layer="uv"):
    scene.cycles.samples = samples
    bpy.ops.object.select_all(action="DESELECT")
    for ob in objects:
        ob.select_set(True)
        ob.data.uv_layers.active = ob.data.uv_layers[uv_layer]
    bpy.context.view_layer.objects.active = objects[0]
    bpy.ops.object.bake(type=kind, margin=scene.render.bake.margin, use_clear=True, uv_layer=uv_layer)


def image_array(image):
    w, h = image.size
    a = np.zeros(w * h * 4, dtype=np.float32)
    image.pixels.foreach_get(a)
    return a.reshape(h, w, 4)


def new_float_image(name, w, h):
    img = bpy.data.images.new(name, w, h, alpha=True, float_buffer=True)
    img.colorspace_settings.name = "Non-Color"
    return img


def save_rgb(path, rgb, quality=90):
    """Writes an sRGB picture (h x w x 3, 0..1, row 0 at the bottom as Blender keeps
    it) as JPEG or PNG by the extension, and returns the Blender image loaded from it."""
    h, w, _ = rgb.shape
    name = os.path.basename(path)
    img = bpy.data.images.new(name + ".tmp", w, h, alpha=False)
    img.colorspace_settings.name = "sRGB"
    px = np.ones((h, w, 4), dtype=np.float32)
    px[:, :, :3] = np.clip(rgb, 0.0, 1.0)
    img.pixels.foreach_set(px.ravel())
    scene = bpy.context.scene
    settings = scene.render.image_settings
    settings.file_format = "JPEG" if path.lower().endswith(".jpg") else "PNG"
    settings.quality = quality
    settings.color_mode = "RGB"
    settings.color_management = "OVERRIDE"
    settings.view_settings.view_transform = "Standard"
    settings.view_settings.look = "None"
    settings.view_settings.exposure = 0.0
    settings.view_settings.gamma = 1.0
    settings.display_settings.display_device = "sRGB"
    img.save_render(path, scene=scene)
    bpy.data.images.remove(img)
    out = bpy.data.images.load(path)
    out.name = name
    return out


def texture_bytes(w, h):
    """Texture memory of an RGBA8 picture with its full mip chain."""
    total = 0
    while True:
        total += w * h * 4
        if w == 1 and h == 1:
            return total
        w = max(1, w // 2)
        h = max(1, h // 2)


# ---- export ---------------------------------------------------------------------------


def export_glb(path, animations=True, skins=True, morph=True):
    """Exports the whole scene (each model is built in a file of its own: exporting a
    selection would add a baked clip for every unanimated object)."""
    bpy.ops.export_scene.gltf(
        filepath=path, export_format="GLB", use_selection=False, export_yup=True, export_apply=False,
        export_texcoords=True, export_normals=True, export_tangents=False, export_colors=False,
        export_materials="EXPORT", export_image_format="AUTO", export_cameras=False, export_lights=False,
        export_extras=False, export_animations=animations, export_frame_range=False, export_force_sampling=True,
        export_nla_strips=True, export_anim_single_armature=True, export_reset_pose_bones=True,
        export_current_frame=False, export_skins=skins, export_all_influences=False, export_morph=morph,
        export_morph_normal=False, export_def_bones=False, export_optimize_animation_size=False)


def textured_material(name, image, roughness=0.75, metallic=0.0, emission=None, strength=0.0):
    m = bpy.data.materials.new(name)
    m.use_nodes = True
    nt = m.node_tree
    bsdf = nt.nodes["Principled BSDF"]
    bsdf.inputs["Roughness"].default_value = roughness
    bsdf.inputs["Metallic"].default_value = metallic
    bsdf.inputs["Specular"].default_value = 0.35
    if image is not None:
        tex = nt.nodes.new("ShaderNodeTexImage")
        tex.image = image
        tex.interpolation = "Linear"
        uvn = nt.nodes.new("ShaderNodeUVMap")
        uvn.uv_map = "uv"
        nt.links.new(uvn.outputs[0], tex.inputs[0])
        nt.links.new(tex.outputs["Color"], bsdf.inputs["Base Color"])
    if emission is not None:
        bsdf.inputs["Emission"].default_value = (emission[0], emission[1], emission[2], 1.0)
        bsdf.inputs["Emission Strength"].default_value = strength
    return m
