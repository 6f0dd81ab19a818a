# A herring gull in flight for the scene's tracks: a low-poly body, head, bill, tail and
# two three-part wings on a nine-bone armature, one 256 x 256 plumage picture painted
# here, and three looping actions: "flap" (one wing beat), "glide" (wings held out,
# swaying) and "cruise" (a few beats, then a glide, blended; the example graph's start).
#
# The bird faces Blender's -X (the saver's -x), up is +Z, its right wing lies along +Y.
# The saver's track GFX turns a model so that its -x runs along the track when its
# Rotate is 0, so the gull flies forward on a track with the default Rotate.
#
# blender --background --factory-startup --python gull.py -- --out DIR
#
# Writes DIR/gull.glb. Deterministic: nothing random, the same file every run.
import argparse
import math
import pathlib
import sys

import bpy
from mathutils import Quaternion, Vector

FPS = 25
FLAP_FRAMES = 9          # 360 ms, about 2.8 beats a second
GLIDE_FRAMES = 75        # 3 s
CRUISE_FRAMES = 99       # 11 beats' time: 4 beats, a blend, a glide, a blend back
TEXTURE_SIZE = 256

# The bird is modelled in its own frame, f forward, s to its right, u up, in metres;
# Blender's position of (f, s, u) is (-f, s, u).

# Body stations from the tail end to the bill tip: f, half width, half height, centre u.
BODY = (
    (-0.165, 0.022, 0.014, 0.012),
    (-0.120, 0.040, 0.032, 0.006),
    (-0.060, 0.056, 0.052, 0.000),
    (0.000, 0.062, 0.060, -0.004),
    (0.065, 0.058, 0.057, 0.000),
    (0.125, 0.046, 0.047, 0.012),
    (0.168, 0.037, 0.039, 0.024),
    (0.205, 0.038, 0.041, 0.034),
    (0.240, 0.031, 0.033, 0.037),
    (0.266, 0.014, 0.017, 0.031),
    (0.300, 0.008, 0.012, 0.028),
    (0.325, 0.006, 0.009, 0.024),
)
BILL_TIP = (0.342, 0.0, 0.015)     # a little below the bill's line: the hook
BODY_SIDES = 8
BILL_BASE_F = 0.262

# Wing stations from the root (inside the body) to the tip: span s, leading edge f,
# trailing edge f, thickness, lift of the chord line u. The last is the tip's point.
WING = (
    (0.030, 0.085, -0.090, 0.030, 0.030),
    (0.120, 0.092, -0.112, 0.026, 0.034),
    (0.215, 0.095, -0.110, 0.022, 0.036),
    (0.310, 0.098, -0.100, 0.018, 0.036),
    (0.400, 0.100, -0.090, 0.014, 0.034),
    (0.490, 0.072, -0.090, 0.010, 0.030),
    (0.580, 0.030, -0.085, 0.007, 0.026),
    (0.650, -0.012, -0.070, 0.004, 0.022),
    (0.700, -0.060, -0.060, 0.000, 0.018),
)
# The airfoil: points around the chord (fraction from the leading edge, fraction of the
# thickness above the chord line), leading edge first, over the top, back under.
AIRFOIL = ((0.0, 0.0), (0.18, 0.55), (0.55, 0.40), (1.0, 0.0), (0.55, -0.05), (0.18, -0.25))

# Tail: stations f, half width, thickness; a thin slab that fans out a little.
TAIL = ((-0.110, 0.034, 0.018), (-0.185, 0.052, 0.010), (-0.250, 0.058, 0.006))
TAIL_U = 0.012

# Bones: name, parent, head (f, s, u), tail (f, s, u). The wing bones run along the
# leading third of the wing, where a bird's arm is.
SHOULDER = (0.055, 0.030, 0.034)
ELBOW = (0.060, 0.215, 0.036)
WRIST = (0.070, 0.400, 0.034)
WING_TIP = (-0.060, 0.700, 0.018)


def mirrored(p):
    return (p[0], -p[1], p[2])


BONES = (
    ("body", None, (-0.110, 0.0, 0.0), (0.110, 0.0, 0.0)),
    ("head", "body", (0.125, 0.0, 0.014), (0.300, 0.0, 0.030)),
    ("tail", "body", (-0.105, 0.0, 0.010), (-0.250, 0.0, TAIL_U)),
    ("arm_R", "body", SHOULDER, ELBOW),
    ("forearm_R", "arm_R", ELBOW, WRIST),
    ("hand_R", "forearm_R", WRIST, WING_TIP),
    ("arm_L", "body", mirrored(SHOULDER), mirrored(ELBOW)),
    ("forearm_L", "arm_L", mirrored(ELBOW), mirrored(WRIST)),
    ("hand_L", "forearm_L", mirrored(WRIST), mirrored(WING_TIP)),
)

# Plumage, sRGB.
WHITE = (0.95, 0.95, 0.94)
UNDER_WHITE = (0.93, 0.94, 0.95)
MANTLE = (0.60, 0.65, 0.71)
BLACK = (0.07, 0.07, 0.08)
UNDER_PRIMARY = (0.70, 0.72, 0.75)
BILL = (0.97, 0.80, 0.22)
GONYS = (0.86, 0.22, 0.10)
EYE = (0.10, 0.09, 0.08)
IRIS = (0.93, 0.86, 0.45)

# Picture layout (UV v upwards): upper wing v 0.5-1, lower wing v 0.25-0.5, body and
# head v 0-0.25 (u along the bird from the tail end, v around it from the belly).
UPPER = (0.5, 1.0)
LOWER = (0.25, 0.5)
BODYV = (0.0, 0.25)
# Each region keeps its UVs two texels in from its edges and its border colour runs out
# to them, so neither filtering nor wrapping at the picture's edge mixes regions.
PAD = 2.0 / TEXTURE_SIZE


def inset(t, lo=0.0, hi=1.0):
    """A fraction 0..1 of a region [lo, hi] to its UV coordinate."""
    return lo + PAD + t * (hi - lo - 2 * PAD)


def outset(w, lo=0.0, hi=1.0):
    """A UV coordinate in [lo, hi] back to the region's fraction, clamped."""
    return min(max((w - lo - PAD) / (hi - lo - 2 * PAD), 0.0), 1.0)
BODY_F0, BODY_F1 = BODY[0][0], BILL_TIP[0]


def to_blender(p):
    return Vector((-p[0], p[1], p[2]))


# ---- plumage picture ------------------------------------------------------------------

def smoothstep(e0, e1, x):
    t = min(max((x - e0) / (e1 - e0), 0.0), 1.0)
    return t * t * (3 - 2 * t)


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def black_from(c):
    """Where the black wing tip starts along the span, for chord fraction c (0 at the
    trailing edge, 1 at the leading edge): further in along the leading edge."""
    return 0.80 - 0.14 * c


def upper_wing(x, c):
    col = MANTLE
    # Secondaries and inner primaries end in white: a pale trailing edge.
    col = mix(col, WHITE, (1 - smoothstep(0.06, 0.11, c)) * (1 - smoothstep(0.62, 0.74, x)))
    col = mix(col, BLACK, smoothstep(black_from(c) - 0.015, black_from(c) + 0.015, x))
    # A white "mirror" near the tip and small white tips along the black's trailing edge.
    mirror = ((x - 0.925) / 0.028) ** 2 + ((c - 0.45) / 0.16) ** 2
    col = mix(col, WHITE, 1 - smoothstep(0.7, 1.0, mirror))
    for xs in (0.84, 0.88):
        spot = ((x - xs) / 0.012) ** 2 + ((c - 0.06) / 0.07) ** 2
        col = mix(col, WHITE, 1 - smoothstep(0.6, 1.0, spot))
    return col


def lower_wing(x, c):
    col = UNDER_WHITE
    col = mix(col, UNDER_PRIMARY, smoothstep(0.55, 0.70, x) * (1 - 0.6 * c))
    col = mix(col, BLACK, smoothstep(black_from(c) + 0.03, black_from(c) + 0.07, x))
    mirror = ((x - 0.925) / 0.028) ** 2 + ((c - 0.45) / 0.16) ** 2
    col = mix(col, UNDER_WHITE, 1 - smoothstep(0.7, 1.0, mirror))
    return col


def body_colour(f, a):
    """f along the bird, a the angle round it (0 on the back, +-pi under the belly)."""
    col = WHITE
    # The grey mantle between the wings.
    back = (1 - smoothstep(0.75, 1.0, abs(a))) * smoothstep(-0.12, -0.07, f) * \
        (1 - smoothstep(0.09, 0.13, f))
    col = mix(col, MANTLE, back)
    # Eyes, on both sides of the head, a little above its middle.
    for side in (1.0, -1.0):
        d = math.hypot((f - 0.226) / 0.0065, (a - side * 1.05) / 0.22)
        col = mix(col, IRIS, 1 - smoothstep(0.75, 1.0, d))
        col = mix(col, EYE, 1 - smoothstep(0.40, 0.65, d))
    # Bill: yellow, with the red spot on the lower mandible near the tip.
    col = mix(col, BILL, smoothstep(BILL_BASE_F - 0.003, BILL_BASE_F + 0.003, f))
    spot = math.hypot((f - 0.318) / 0.009, (abs(a) - math.pi) / 0.6)
    col = mix(col, GONYS, 1 - smoothstep(0.7, 1.0, spot))
    return col


def plumage_image():
    n = TEXTURE_SIZE
    pixels = [0.0] * (n * n * 4)
    for y in range(n):
        v = (y + 0.5) / n
        for x in range(n):
            u = outset((x + 0.5) / n)
            if v >= UPPER[0]:
                col = upper_wing(u, outset(v, *UPPER))
            elif v >= LOWER[0]:
                col = lower_wing(u, outset(v, *LOWER))
            else:
                f = BODY_F0 + u * (BODY_F1 - BODY_F0)
                a = (outset(v, *BODYV) * 2 - 1) * math.pi
                col = body_colour(f, a)
            i = (y * n + x) * 4
            pixels[i:i + 4] = (col[0], col[1], col[2], 1.0)
    image = bpy.data.images.new("plumage", n, n, alpha=False)
    image.pixels = pixels
    image.file_format = "PNG"
    image.pack()
    return image


# ---- mesh -----------------------------------------------------------------------------

class MeshBuilder:
    """Vertices with their bone weights; faces with a UV per corner, wound so that their
    normal points away from a given inside point."""

    def __init__(self):
        self.verts = []
        self.weights = []
        self.faces = []
        self.uvs = []

    def vertex(self, p, weights):
        self.verts.append(to_blender(p))
        self.weights.append(weights)
        return len(self.verts) - 1

    def face(self, idx, uvs, inside):
        pts = [self.verts[i] for i in idx]
        normal = Vector((0.0, 0.0, 0.0))
        for i, a in enumerate(pts):          # Newell's normal
            b = pts[(i + 1) % len(pts)]
            normal += Vector(((a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x),
                              (a.x - b.x) * (a.y + b.y)))
        centre = sum(pts, Vector()) / len(pts)
        if normal.dot(centre - to_blender(inside)) < 0:
            idx, uvs = list(reversed(idx)), list(reversed(uvs))
        self.faces.append(tuple(idx))
        self.uvs.append(tuple(uvs))


def blend(a, b, t):
    """Weights passing from bone a to bone b as t goes from 0 to 1."""
    t = min(max(t, 0.0), 1.0)
    if t <= 0.0:
        return {a: 1.0}
    if t >= 1.0:
        return {b: 1.0}
    return {a: 1.0 - t, b: t}


def body_weights(f):
    if f > 0.10:
        return blend("body", "head", (f - 0.115) / 0.05)
    return blend("tail", "body", (f + 0.135) / 0.05)


def body_uv(f, a):
    u = min(max((f - BODY_F0) / (BODY_F1 - BODY_F0), 0.0), 1.0)
    # a runs round from the belly on the left (-pi) over the back (0) to the belly (+pi).
    return (inset(u), inset((a / math.pi + 1) * 0.5, *BODYV))


def build_body(mb):
    rings = []
    for f, w, h, uc in BODY:
        ring = []
        for k in range(BODY_SIDES + 1):                      # the last repeats the first
            a = -math.pi + 2 * math.pi * k / BODY_SIDES      # for the UV seam under the belly
            p = (f, w * math.sin(a), uc + h * math.cos(a))
            idx = ring[0][0] if k == BODY_SIDES else mb.vertex(p, body_weights(f))
            ring.append((idx, body_uv(f, a)))
        rings.append(ring)
    for r in range(len(BODY) - 1):
        f0, f1 = BODY[r][0], BODY[r + 1][0]
        inside = ((f0 + f1) / 2, 0.0, (BODY[r][3] + BODY[r + 1][3]) / 2)
        for k in range(BODY_SIDES):
            a, b = rings[r][k], rings[r][k + 1]
            c, d = rings[r + 1][k + 1], rings[r + 1][k]
            mb.face([a[0], b[0], c[0], d[0]], [a[1], b[1], c[1], d[1]], inside)
    # Tail end: a cap; bill: a point.
    tail_centre = mb.vertex((BODY[0][0] - 0.008, 0.0, BODY[0][3]), body_weights(BODY[0][0]))
    tip = mb.vertex(BILL_TIP, body_weights(BILL_TIP[0]))
    for ring, centre, centre_f, inside in (
            (rings[0], tail_centre, BODY[0][0] - 0.008, (BODY[0][0] + 0.02, 0.0, BODY[0][3])),
            (rings[-1], tip, BILL_TIP[0], (BODY[-1][0] - 0.01, 0.0, BODY[-1][3]))):
        for k in range(BODY_SIDES):
            a, b = ring[k], ring[k + 1]
            uv = body_uv(centre_f, -math.pi + 2 * math.pi * (k + 0.5) / BODY_SIDES)
            mb.face([a[0], b[0], centre], [a[1], b[1], uv], inside)


def wing_weights(s, side):
    arm, fore, hand = (f"{n}_{side}" for n in ("arm", "forearm", "hand"))
    if s < 0.06:
        return {"body": 0.5, arm: 0.5}
    if s < 0.30:
        return blend(arm, fore, (s - 0.17) / 0.09)
    return blend(fore, hand, (s - 0.36) / 0.08)


def build_wing(mb, side):
    sign = 1.0 if side == "R" else -1.0
    span = WING[-1][0] - WING[0][0]
    stations = []
    for s, le, te, th, uc in WING[:-1]:
        x = (s - WING[0][0]) / span
        ring = []
        for frac, lift in AIRFOIL:
            f = le + (te - le) * frac
            idx = mb.vertex((f, sign * s, uc + lift * th), wing_weights(s, side))
            ring.append((idx, x, 1 - frac))          # chord fraction 1 at the leading edge
        stations.append(ring)
    s, le, te, th, uc = WING[-1]
    tip = mb.vertex((le, sign * s, uc), wing_weights(s, side))
    n = len(AIRFOIL)

    def uv(x, c, upper):
        return (inset(x), inset(c, *(UPPER if upper else LOWER)))

    def edge_upper(k):
        # Edge k runs from airfoil point k to k + 1: over the top for the first half.
        return k < n // 2

    for r in range(len(stations)):
        nxt = stations[r + 1] if r + 1 < len(stations) else None
        s0 = WING[r]
        s1 = WING[r + 1]
        inside = ((s0[1] + s0[2] + s1[1] + s1[2]) / 4, sign * (s0[0] + s1[0]) / 2,
                  (s0[4] + s1[4]) / 2)
        for k in range(n):
            up = edge_upper(k)
            a, b = stations[r][k], stations[r][(k + 1) % n]
            if nxt is not None:
                c, d = nxt[(k + 1) % n], nxt[k]
                mb.face([a[0], b[0], c[0], d[0]],
                        [uv(a[1], a[2], up), uv(b[1], b[2], up),
                         uv(c[1], c[2], up), uv(d[1], d[2], up)], inside)
            else:
                mb.face([a[0], b[0], tip],
                        [uv(a[1], a[2], up), uv(b[1], b[2], up), uv(1.0, 0.5, up)], inside)


def build_tail(mb):
    # Each station: left edge, middle top, right edge, middle bottom (a flat diamond).
    white = body_uv(BODY_F0 + 0.02, math.pi * 0.95)
    rings = []
    for f, w, th in TAIL:
        weights = {"tail": 1.0} if f < -0.12 else {"tail": 0.7, "body": 0.3}
        ring = [mb.vertex((f, -w, TAIL_U), weights),
                mb.vertex((f, 0.0, TAIL_U + th / 2), weights),
                mb.vertex((f, w, TAIL_U), weights),
                mb.vertex((f, 0.0, TAIL_U - th / 2), weights)]
        rings.append(ring)
    uvs = [white] * 4
    for r in range(len(TAIL) - 1):
        inside = ((TAIL[r][0] + TAIL[r + 1][0]) / 2, 0.0, TAIL_U)
        for k in range(4):
            a, b = rings[r][k], rings[r][(k + 1) % 4]
            c, d = rings[r + 1][(k + 1) % 4], rings[r + 1][k]
            mb.face([a, b, c, d], uvs, inside)
    end = rings[-1]
    inside = (TAIL[-1][0] + 0.01, 0.0, TAIL_U)
    mb.face([end[0], end[1], end[2]], uvs[:3], inside)
    mb.face([end[2], end[3], end[0]], uvs[:3], inside)


def plumage_material(image):
    mat = bpy.data.materials.new("plumage")
    mat.use_nodes = True
    mat.use_backface_culling = True
    nodes = mat.node_tree.nodes
    bsdf = nodes["Principled BSDF"]
    bsdf.inputs["Roughness"].default_value = 0.75
    bsdf.inputs["Specular"].default_value = 0.3
    tex = nodes.new("ShaderNodeTexImage")
    tex.image = image
    tex.interpolation = "Linear"
    tex.extension = "REPEAT"
    mat.node_tree.links.new(tex.outputs["Color"], bsdf.inputs["Base Color"])
    return mat


def build_mesh(image):
    mb = MeshBuilder()
    build_body(mb)
    build_wing(mb, "R")
    build_wing(mb, "L")
    build_tail(mb)
    mesh = bpy.data.meshes.new("gull")
    mesh.from_pydata([tuple(v) for v in mb.verts], [], mb.faces)
    layer = mesh.uv_layers.new(name="UVMap")
    for poly, uvs in zip(mesh.polygons, mb.uvs):
        for li, uv in zip(poly.loop_indices, uvs):
            layer.data[li].uv = uv
        poly.use_smooth = True
    mesh.use_auto_smooth = True
    mesh.auto_smooth_angle = math.radians(55)
    mesh.materials.append(plumage_material(image))
    mesh.validate()
    mesh.update()
    obj = bpy.data.objects.new("gull", mesh)
    bpy.context.scene.collection.objects.link(obj)
    return obj, mb.weights


# ---- armature and skin ----------------------------------------------------------------

def build_armature():
    data = bpy.data.armatures.new("gull_rig")
    rig = bpy.data.objects.new("gull_rig", data)
    bpy.context.scene.collection.objects.link(rig)
    bpy.context.view_layer.objects.active = rig
    bpy.ops.object.mode_set(mode="EDIT")
    for name, parent, head, tail in BONES:
        bone = data.edit_bones.new(name)
        bone.head, bone.tail = to_blender(head), to_blender(tail)
        bone.roll = 0.0
        if parent is not None:
            bone.parent = data.edit_bones[parent]
    bpy.ops.object.mode_set(mode="OBJECT")
    for pb in rig.pose.bones:
        pb.rotation_mode = "QUATERNION"
    return rig


def skin(obj, rig, weights):
    for name, *_ in BONES:
        obj.vertex_groups.new(name=name)
    for i, w in enumerate(weights):
        for name, value in w.items():
            obj.vertex_groups[name].add([i], value, "REPLACE")
    obj.parent = rig
    mod = obj.modifiers.new("rig", "ARMATURE")
    mod.object = rig


# ---- poses and actions ----------------------------------------------------------------
# A pose is a few angles in degrees (and the body's bob in metres); each wing has its
# own, keyed by side. Rotations are about the rest frame's axes: X_BACK (Blender +X) is
# the bird's roll axis, pointing aft, Z_UP its yaw axis, Y_RIGHT its pitch axis.

X_BACK = Vector((1, 0, 0))
Y_RIGHT = Vector((0, 1, 0))
Z_UP = Vector((0, 0, 1))


def blend_pose(a, b, t):
    return {k: a[k] + (b[k] - a[k]) * t for k in a}


def flap_pose(phase):
    """One beat; phase 0 is the top of the upstroke. The hand lags the arm (the wing
    whips), and it folds back on the way up."""
    up = ((1 - math.sin(phase)) / 2) ** 2       # 1 half way up, 0 half way down
    wing = {
        "arm_raise": 10 + 30 * math.cos(phase),
        "arm_sweep": 4 * up,
        "fore_raise": 3 + 8 * math.cos(phase - 0.5),
        "fore_sweep": -10 * up,
        "hand_raise": -4 + 18 * math.cos(phase - 1.0),
        "hand_sweep": 8 + 30 * up,
        "hand_twist": -6 * math.sin(phase) + 4 * up,
    }
    pose = {"bob": -0.010 * math.sin(phase), "body_pitch": 1.5 * math.cos(phase),
            "body_roll": 0.0, "head_pitch": -1.5 * math.cos(phase), "head_yaw": 0.0,
            "tail_pitch": 3 * math.sin(phase - 0.8), "tail_yaw": 0.0}
    pose.update({f"{k}_{s}": v for s in ("R", "L") for k, v in wing.items()})
    return pose


def glide_pose(phase):
    """Wings out in a shallow M, the body rocking a little, the head looking about."""
    sway = math.sin(phase)
    pose = {"bob": 0.004 * math.sin(2 * phase), "body_pitch": 1.0 * math.sin(2 * phase + 0.4),
            "body_roll": 4.0 * sway, "head_pitch": -1.0 * math.sin(2 * phase + 0.4),
            "head_yaw": 9.0 * math.sin(phase + 1.2), "tail_pitch": 2.0 * math.sin(2 * phase),
            "tail_yaw": 4.0 * math.sin(phase - 0.5)}
    for side, sign in (("R", 1.0), ("L", -1.0)):
        trim = 2.0 * sign * sway               # the low wing lifts against the roll
        pose.update({
            f"arm_raise_{side}": 11 + trim + 1.5 * math.sin(2 * phase),
            f"arm_sweep_{side}": 2.0,
            f"fore_raise_{side}": 2.0,
            f"fore_sweep_{side}": -4.0,
            f"hand_raise_{side}": -11 + 2.0 * math.sin(2 * phase - 0.7) - 0.5 * trim,
            f"hand_sweep_{side}": 18.0 + 1.5 * sign * sway,
            f"hand_twist_{side}": 1.0,
        })
    return pose


def rotation(pb, axis, degrees):
    local = pb.bone.matrix_local.to_3x3().inverted() @ axis
    return Quaternion(local.normalized(), math.radians(degrees))


def apply_pose(rig, pose):
    pb = rig.pose.bones
    body = pb["body"]
    body.location = body.bone.matrix_local.to_3x3().inverted() @ (Z_UP * pose["bob"])
    # The bill is at -X, so a turn about +Y lifts it and drops the tail; a positive roll
    # drops the right wing.
    body.rotation_quaternion = rotation(body, X_BACK, -pose["body_roll"]) @ \
        rotation(body, Y_RIGHT, pose["body_pitch"])
    pb["head"].rotation_quaternion = rotation(pb["head"], Z_UP, pose["head_yaw"]) @ \
        rotation(pb["head"], Y_RIGHT, pose["head_pitch"])
    pb["tail"].rotation_quaternion = rotation(pb["tail"], Z_UP, pose["tail_yaw"]) @ \
        rotation(pb["tail"], Y_RIGHT, -pose["tail_pitch"])
    for side, sign in (("R", 1.0), ("L", -1.0)):
        # Raising turns the right wing about +X and the left about -X; sweeping back
        # moves the tip towards +X.
        for bone, raise_key, sweep_key, twist_key in (
                ("arm", "arm_raise", "arm_sweep", None),
                ("forearm", "fore_raise", "fore_sweep", None),
                ("hand", "hand_raise", "hand_sweep", "hand_twist")):
            b = pb[f"{bone}_{side}"]
            q = rotation(b, X_BACK, sign * pose[f"{raise_key}_{side}"]) @ \
                rotation(b, Z_UP, -sign * pose[f"{sweep_key}_{side}"])
            if twist_key is not None:
                # Leading edge up: about +Y for both wings.
                q = q @ rotation(b, Y_RIGHT, pose[f"{twist_key}_{side}"])
            b.rotation_quaternion = q


def key_pose(rig, frame):
    for pb in rig.pose.bones:
        pb.keyframe_insert("rotation_quaternion", frame=frame, group=pb.name)
    rig.pose.bones["body"].keyframe_insert("location", frame=frame, group="body")


def make_action(rig, name, frames, pose_at, start=False):
    action = bpy.data.actions.new(name)
    rig.animation_data.action = action
    for frame in range(frames + 1):
        apply_pose(rig, pose_at(frame % frames))     # the last key is the first again
        key_pose(rig, frame)
    for fc in action.fcurves:
        for key in fc.keyframe_points:
            key.interpolation = "LINEAR"
    action["kelvo_loop"] = 1
    if start:
        action["kelvo_start"] = 1
    action.use_fake_user = True
    rig.animation_data.action = None
    track = rig.animation_data.nla_tracks.new()
    track.name = name
    strip = track.strips.new(name, 0, action)
    strip.name = name
    return action


def cruise_pose(frame):
    """Four beats, a beat's time to ease into the glide, the glide, a beat to ease out."""
    b = FLAP_FRAMES
    t = frame
    if t <= 4 * b:
        g = 0.0
    elif t <= 5 * b:
        g = smoothstep(4 * b, 5 * b, t)
    elif t <= CRUISE_FRAMES - b:
        g = 1.0
    else:
        g = 1.0 - smoothstep(CRUISE_FRAMES - b, CRUISE_FRAMES, t)
    flap = flap_pose(2 * math.pi * t / FLAP_FRAMES)
    glide = glide_pose(2 * math.pi * t / CRUISE_FRAMES)
    return blend_pose(flap, glide, g)


def build_actions(rig):
    rig.animation_data_create()
    make_action(rig, "flap", FLAP_FRAMES, lambda f: flap_pose(2 * math.pi * f / FLAP_FRAMES))
    make_action(rig, "glide", GLIDE_FRAMES,
                lambda f: glide_pose(2 * math.pi * f / GLIDE_FRAMES))
    make_action(rig, "cruise", CRUISE_FRAMES, cruise_pose, start=True)
    for pb in rig.pose.bones:                       # the rest pose for the export
        pb.location = (0, 0, 0)
        pb.rotation_quaternion = (1, 0, 0, 0)


# ---- scene and export -----------------------------------------------------------------

def arguments():
    parser = argparse.ArgumentParser(prog="gull.py")
    parser.add_argument("--out", type=pathlib.Path, required=True,
                        help="folder for gull.glb")
    argv = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    args = parser.parse_args(argv)
    args.out.mkdir(parents=True, exist_ok=True)
    return args


def empty_scene():
    bpy.ops.wm.read_factory_settings(use_empty=True)
    scene = bpy.context.scene
    scene.render.fps = FPS
    scene.render.fps_base = 1.0
    scene.frame_start = 0
    scene.frame_end = CRUISE_FRAMES
    return scene


def build():
    """Builds the gull into the current (empty) scene; returns (mesh object, armature)."""
    image = plumage_image()
    obj, weights = build_mesh(image)
    rig = build_armature()
    skin(obj, rig, weights)
    build_actions(rig)
    return obj, rig


def export_glb(path):
    # The settings kelvo-mesh import expects: Y up, deform bones only, one animation per
    # NLA track over its own frame range, action properties as extras, no colours.
    result = bpy.ops.export_scene.gltf(
        filepath=str(path), export_format="GLB", export_yup=True, export_apply=False,
        export_extras=True, export_cameras=False, export_lights=False,
        export_animations=True, export_frame_range=False, export_force_sampling=True,
        export_nla_strips=True, export_def_bones=True, export_skins=True,
        export_all_influences=False, export_morph=False, export_tangents=False,
        export_colors=False, export_optimize_animation_size=False)
    if result != {"FINISHED"}:
        raise RuntimeError(f"glTF export of {path} failed: {result}")


def report(obj):
    mesh = obj.data
    mesh.calc_loop_triangles()
    zs = [v.co.z for v in mesh.vertices]
    ys = [v.co.y for v in mesh.vertices]
    xs = [v.co.x for v in mesh.vertices]
    print(f"gull: {len(mesh.loop_triangles)} triangles, {len(mesh.vertices)} positions, "
          f"span {max(ys) - min(ys):.3f} m, length {max(xs) - min(xs):.3f} m, "
          f"rest height {max(zs) - min(zs):.3f} m, {len(BONES)} bones")


def main():
    args = arguments()
    empty_scene()
    obj, _ = build()
    report(obj)
    export_glb(args.out / "gull.glb")


if __name__ == "__main__":
    main()
