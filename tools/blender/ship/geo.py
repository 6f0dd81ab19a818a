# Mesh pieces as plain Python lists (no bpy): positions, faces and per-corner UVs in metres,
# so the scripts can mirror, copy and pack them before Blender sees them.

import math

# Paint kinds: what the texture painter puts where (baked into the atlases).
HULL_OUT, HULL_IN, DECK, WOOD_BLACK, WOOD_OCHRE, WOOD_NATURAL, IRON, BRASS, RED, CANVAS, \
    STERN, ROPE, WOOD_DARK, GRATING, BULKHEAD, GLOW, SAIL, FLAG = range(1, 19)


def v_add(a, b):
    return (a[0] + b[0], a[1] + b[1], a[2] + b[2])


def v_sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def v_mul(a, s):
    return (a[0] * s, a[1] * s, a[2] * s)


def v_dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def v_cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def v_len(a):
    return math.sqrt(v_dot(a, a))


def v_norm(a):
    n = v_len(a)
    return (a[0] / n, a[1] / n, a[2] / n) if n > 0 else (0.0, 0.0, 1.0)


def v_lerp(a, b, t):
    return (a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t)


def perp_frame(d):
    """Two unit vectors perpendicular to d and to each other."""
    d = v_norm(d)
    ref = (0.0, 0.0, 1.0) if abs(d[2]) < 0.9 else (1.0, 0.0, 0.0)
    a = v_norm(v_cross(d, ref))
    b = v_cross(d, a)
    return a, b


def fsx(x, f, z):
    """Ship lines (x, f forward, z) to Blender coordinates."""
    return (x, -f, z)


class Part:
    """One piece of the ship: faces (tuples of vertex indices), their paint kind and
    smoothness, UVs in metres per corner, and where it goes."""

    def __init__(self, name, group="ship", bone="root", mirror=False):
        self.name = name
        self.group = group      # "hull", "ship", "glow", "rope"
        self.bone = bone
        self.mirror = mirror    # a half: mirrored across X before use (sharing its UVs)
        self.verts = []
        self.faces = []
        self.kinds = []
        self.smooth = []
        self.uvm = []           # per face: list of (u, v) in metres
        self.uva = None         # per face: atlas UVs, when the part computes its own

    def add_vert(self, p):
        self.verts.append((float(p[0]), float(p[1]), float(p[2])))
        return len(self.verts) - 1

    def add_face(self, idx, uvs, kind, smooth=False):
        self.faces.append(tuple(idx))
        self.uvm.append([(float(u), float(v)) for u, v in uvs])
        self.kinds.append(kind)
        self.smooth.append(smooth)

    def extend(self, other):
        base = len(self.verts)
        self.verts.extend(other.verts)
        for fi, face in enumerate(other.faces):
            self.faces.append(tuple(i + base for i in face))
            self.uvm.append(list(other.uvm[fi]))
            self.kinds.append(other.kinds[fi])
            self.smooth.append(other.smooth[fi])
        if other.uva is not None:
            if self.uva is None:
                self.uva = [None] * (len(self.faces) - len(other.faces))
            self.uva.extend(other.uva)
        elif self.uva is not None:
            self.uva.extend([None] * len(other.faces))

    def transformed(self, fn, flip=False, name=None):
        """A copy with every position passed through fn; flip reverses the winding (for
        mirror images)."""
        out = Part(name or self.name, self.group, self.bone, False)
        out.verts = [tuple(fn(p)) for p in self.verts]
        for fi, face in enumerate(self.faces):
            if flip:
                out.faces.append(tuple(reversed(face)))
                out.uvm.append(list(reversed(self.uvm[fi])))
            else:
                out.faces.append(face)
                out.uvm.append(list(self.uvm[fi]))
            out.kinds.append(self.kinds[fi])
            out.smooth.append(self.smooth[fi])
        if self.uva is not None:
            out.uva = [(list(reversed(u)) if flip else list(u)) if u is not None else None
                       for u in self.uva]
        return out

    def mirrored(self):
        return self.transformed(lambda p: (-p[0], p[1], p[2]), flip=True)

    def triangles(self):
        return sum(len(f) - 2 for f in self.faces)


# ---- primitives ----------------------------------------------------------------------


def box(part, center, axes, half, kind, skip=()):
    """An oriented box: axes are three unit vectors, half the half-sizes along them.
    Faces named in skip ('+x', '-x', '+y', ...) are left out."""
    ax, ay, az = axes
    hx, hy, hz = half

    def corner(sx, sy, sz):
        return v_add(center, v_add(v_mul(ax, sx * hx), v_add(v_mul(ay, sy * hy), v_mul(az, sz * hz))))

    # (name, normal sign axis, the four corners counter-clockwise seen from outside,
    # sizes for the UVs)
    faces = [
        ("+x", [(1, -1, -1), (1, 1, -1), (1, 1, 1), (1, -1, 1)], (2 * hy, 2 * hz)),
        ("-x", [(-1, 1, -1), (-1, -1, -1), (-1, -1, 1), (-1, 1, 1)], (2 * hy, 2 * hz)),
        ("+y", [(1, 1, -1), (-1, 1, -1), (-1, 1, 1), (1, 1, 1)], (2 * hx, 2 * hz)),
        ("-y", [(-1, -1, -1), (1, -1, -1), (1, -1, 1), (-1, -1, 1)], (2 * hx, 2 * hz)),
        ("+z", [(-1, -1, 1), (1, -1, 1), (1, 1, 1), (-1, 1, 1)], (2 * hx, 2 * hy)),
        ("-z", [(-1, 1, -1), (1, 1, -1), (1, -1, -1), (-1, -1, -1)], (2 * hx, 2 * hy)),
    ]
    for name, corners, (w, h) in faces:
        if name in skip:
            continue
        idx = [part.add_vert(corner(*c)) for c in corners]
        part.add_face(idx, [(0, 0), (w, 0), (w, h), (0, h)], kind)


def box_between(part, a, b, width, height, kind, up=(0.0, 0.0, 1.0), skip=()):
    """A beam from a to b with a width (sideways) and height (along up)."""
    d = v_sub(b, a)
    length = v_len(d)
    ax = v_norm(d)
    side = v_cross(up, ax)
    if v_len(side) < 1e-6:
        side = perp_frame(ax)[0]
    ay = v_norm(side)
    az = v_cross(ax, ay)
    box(part, v_lerp(a, b, 0.5), (ax, ay, az), (0.5 * length, 0.5 * width, 0.5 * height), kind, skip)


def lathe(part, a, b, profile, sides, kind, cap_start=True, cap_end=True, smooth=True, seam=0.0):
    """A solid of revolution around the segment a-b. profile: (s, r) pairs, s from 0 (a)
    to 1 (b). UVs: u around (metres of circumference), v along (metres)."""
    axis = v_sub(b, a)
    length = v_len(axis)
    d = v_norm(axis)
    e1, e2 = perp_frame(d)
    rings = []
    vs = []
    acc = 0.0
    for i, (s, r) in enumerate(profile):
        if i > 0:
            ps, pr = profile[i - 1]
            acc += math.hypot((s - ps) * length, r - pr)
        vs.append(acc)
        c = v_add(a, v_mul(axis, s))
        ring = []
        for k in range(sides + 1):
            ang = 2.0 * math.pi * k / sides + seam
            off = v_add(v_mul(e1, math.cos(ang) * r), v_mul(e2, math.sin(ang) * r))
            ring.append(part.add_vert(v_add(c, off)))
        rings.append(ring)
    rmax = max(r for _, r in profile)
    circ = 2.0 * math.pi * max(rmax, 1e-3)
    for i in range(len(rings) - 1):
        for k in range(sides):
            u0 = circ * k / sides
            u1 = circ * (k + 1) / sides
            part.add_face([rings[i][k], rings[i][k + 1], rings[i + 1][k + 1], rings[i + 1][k]],
                          [(u0, vs[i]), (u1, vs[i]), (u1, vs[i + 1]), (u0, vs[i + 1])], kind, smooth)
    for which, ring, r in ((cap_start, rings[0], profile[0][1]), (cap_end, rings[-1], profile[-1][1])):
        if not which or r <= 1e-4:
            continue
        pts = ring[:sides]
        uvs = []
        for k in range(sides):
            ang = 2.0 * math.pi * k / sides
            uvs.append((r + r * math.cos(ang), r + r * math.sin(ang)))
        idx = [part.add_vert(part.verts[p]) for p in pts]
        if ring is rings[0]:
            part.add_face(list(reversed(idx)), list(reversed(uvs)), kind, False)
        else:
            part.add_face(idx, uvs, kind, False)


def cylinder(part, a, b, r0, r1, sides, kind, caps=True, smooth=True):
    lathe(part, a, b, [(0.0, r0), (1.0, r1)], sides, kind, caps, caps, smooth)


def rope(part, a, b, radius, kind=ROPE, sides=3):
    """A thin rope: an open prism (no caps)."""
    lathe(part, a, b, [(0.0, radius), (1.0, radius)], sides, kind, False, False, True)


def rope_path(part, pts, radius, kind=ROPE, sides=3):
    for i in range(len(pts) - 1):
        rope(part, pts[i], pts[i + 1], radius, kind, sides)


def grid(part, rows, kind, smooth=True, uv_rows=None, closed_u=False):
    """A surface through a grid of points rows[j][i]; UVs in metres along and across
    unless uv_rows gives them."""
    nj = len(rows)
    ni = len(rows[0])
    idx = [[part.add_vert(p) for p in row] for row in rows]
    if uv_rows is None:
        uv_rows = []
        for j in range(nj):
            row = []
            for i in range(ni):
                u = 0.0 if i == 0 else row[-1][0] + v_len(v_sub(rows[j][i], rows[j][i - 1]))
                v = 0.0 if j == 0 else uv_rows[j - 1][i][1] + v_len(v_sub(rows[j][i], rows[j - 1][i]))
                row.append((u, v))
            uv_rows.append(row)
    for j in range(nj - 1):
        for i in range(ni - 1):
            part.add_face([idx[j][i], idx[j][i + 1], idx[j + 1][i + 1], idx[j + 1][i]],
                          [uv_rows[j][i], uv_rows[j][i + 1], uv_rows[j + 1][i + 1], uv_rows[j + 1][i]],
                          kind, smooth)
    return idx


def quad(part, p0, p1, p2, p3, kind, smooth=False):
    w = v_len(v_sub(p1, p0))
    h = v_len(v_sub(p3, p0))
    idx = [part.add_vert(p) for p in (p0, p1, p2, p3)]
    part.add_face(idx, [(0, 0), (w, 0), (w, h), (0, h)], kind, smooth)


def polygon(part, pts, kind, uv_axes=None):
    """A flat convex polygon (counter-clockwise seen from the front)."""
    if uv_axes is None:
        e0 = v_norm(v_sub(pts[1], pts[0]))
        n = v_norm(v_cross(v_sub(pts[1], pts[0]), v_sub(pts[2], pts[0])))
        uv_axes = (e0, v_cross(n, e0))
    idx = [part.add_vert(p) for p in pts]
    uvs = [(v_dot(v_sub(p, pts[0]), uv_axes[0]), v_dot(v_sub(p, pts[0]), uv_axes[1])) for p in pts]
    part.add_face(idx, uvs, kind, False)
