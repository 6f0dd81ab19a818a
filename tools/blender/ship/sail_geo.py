# The sails and the flag in the ship's frame (Blender's, see rig.py), with the shape-key
# deltas that animate them. Pure Python, shared by the ship script (for the locators)
# and the sail script.
#
# Every motion is a sum of sine waves whose periods divide the loop, written with pairs of
# shape keys whose weights never go negative: w(+) = max(0, c(t)), w(-) = max(0, -c(t)).

import math

import rig
from geo import fsx, v_add, v_cross, v_len, v_lerp, v_mul, v_norm, v_sub

SQUARE_U, SQUARE_V = 12, 10
HEAD_U, HEAD_V = 7, 10
FLAG_U, FLAG_V = 12, 7


class Sheet:
    """A sail or flag: basis positions, faces, UVs per face corner, and per-vertex
    delta vectors for its wave components."""

    def __init__(self, name):
        self.name = name
        self.verts = []
        self.faces = []
        self.uvs = []
        self.waves = {}     # component name -> list of delta vectors (one per vertex)

    def delta(self, comp):
        if comp not in self.waves:
            self.waves[comp] = [(0.0, 0.0, 0.0)] * len(self.verts)
        return self.waves[comp]


def box_center(verts):
    lo = [min(p[i] for p in verts) for i in range(3)]
    hi = [max(p[i] for p in verts) for i in range(3)]
    return tuple(0.5 * (lo[i] + hi[i]) for i in range(3))


def _wind_normal():
    wx, wf = rig.wind_dir()
    return v_norm(fsx(wx, wf, 0.0))


def square_sail(index, name, mast, head_yard, foot_yard):
    s = Sheet(name)
    n = _wind_normal()
    hc = fsx(*rig.yard_center(mast, head_yard))
    fc = fsx(*rig.yard_center(mast, foot_yard))
    ha = fsx(*rig.yard_end(mast, head_yard, -1))
    hb = fsx(*rig.yard_end(mast, head_yard, 1))
    fa = fsx(*rig.yard_end(mast, foot_yard, -1))
    fb = fsx(*rig.yard_end(mast, foot_yard, 1))
    dia_h = rig.yard(mast, head_yard)[3]
    dia_f = rig.yard(mast, foot_yard)[3]
    head_a = v_add(v_lerp(hc, ha, 0.95), v_add(v_mul(n, 0.5 * dia_h + 0.05), (0, 0, -0.35)))
    head_b = v_add(v_lerp(hc, hb, 0.95), v_add(v_mul(n, 0.5 * dia_h + 0.05), (0, 0, -0.35)))
    foot_a = v_add(v_lerp(fc, fa, 0.84), v_add(v_mul(n, 0.5 * dia_f + 0.1), (0, 0, 0.3)))
    foot_b = v_add(v_lerp(fc, fb, 0.84), v_add(v_mul(n, 0.5 * dia_f + 0.1), (0, 0, 0.3)))
    width = v_len(v_sub(foot_b, foot_a))
    height = hc[2] - fc[2]
    depth = 0.1 * width
    roach = 0.05 * height
    phase = 1.7 * index
    idx = {}
    for j in range(SQUARE_V + 1):
        v = j / SQUARE_V
        for i in range(SQUARE_U + 1):
            u = i / SQUARE_U
            top = v_lerp(head_a, head_b, u)
            bot = v_lerp(foot_a, foot_b, u)
            bot = v_add(bot, (0, 0, roach * math.sin(math.pi * u)))
            p = v_lerp(top, bot, v)
            env_u = math.sin(math.pi * u) ** 0.85
            belly = depth * env_u * math.sin(0.5 * math.pi * min(1.0, v * 1.15)) ** 0.7
            p = v_add(p, v_mul(n, belly))
            idx[(i, j)] = len(s.verts)
            s.verts.append(p)
    _sheet_faces(s, idx, SQUARE_U, SQUARE_V)
    _sheet_waves(s, SQUARE_U, SQUARE_V, n, depth, phase, foot_free=True)
    return s


def head_sail(index, name, tack_s, stay_top, frac, clew):
    s = Sheet(name)
    k, zrel = stay_top
    tack = fsx(*rig.spar_point(tack_s))
    top = fsx(*rig.mast_point("fore", k, zrel))
    head = v_lerp(tack, top, frac)
    clew = fsx(*clew)
    # leeward: the wind blows to port; the belly goes with it, a little aft of the luff
    luff = v_norm(v_sub(head, tack))
    side = v_norm(v_cross(luff, v_sub(clew, tack)))
    if side[0] < 0:
        side = v_mul(side, -1.0)
    foot = v_len(v_sub(clew, tack))
    depth = 0.11 * foot
    phase = 1.7 * index + 0.9
    idx = {}
    for j in range(HEAD_V + 1):
        b = j / HEAD_V               # along the luff, 0 at the head (so v runs down)
        bb = 1.0 - b
        l = v_lerp(tack, head, bb)
        e = v_lerp(clew, head, bb)
        for i in range(HEAD_U + 1):
            a = i / HEAD_U
            if j == 0 and i > 0:
                idx[(i, j)] = idx[(0, 0)]
                continue
            p = v_lerp(l, e, a)
            belly = depth * math.sin(math.pi * a) ** 0.8 * (b ** 0.6) * (1.0 - 0.3 * b)
            p = v_add(p, v_mul(side, belly))
            idx[(i, j)] = len(s.verts)
            s.verts.append(p)
    _sheet_faces(s, idx, HEAD_U, HEAD_V)
    _sheet_waves(s, HEAD_U, HEAD_V, side, depth, phase, foot_free=False, idx=idx)
    return s


def _sheet_faces(s, idx, nu, nv):
    for j in range(nv):
        for i in range(nu):
            a, b, c, d = idx[(i, j)], idx[(i + 1, j)], idx[(i + 1, j + 1)], idx[(i, j + 1)]
            uv = [(i / nu, 1 - j / nv), ((i + 1) / nu, 1 - j / nv), ((i + 1) / nu, 1 - (j + 1) / nv),
                  (i / nu, 1 - (j + 1) / nv)]
            face = [a, b, c, d]
            if len(set(face)) < 4:
                keep = [(vi, t) for vi, t in zip(face, uv)]
                seen = []
                out = []
                for vi, t in keep:
                    if vi in seen:
                        continue
                    seen.append(vi)
                    out.append((vi, t))
                if len(out) < 3:
                    continue
                s.faces.append([o[0] for o in out])
                s.uvs.append([o[1] for o in out])
            else:
                s.faces.append(face)
                s.uvs.append(uv)


def _sheet_waves(s, nu, nv, n, depth, phase, foot_free, idx=None):
    """The billow's components: the belly breathing (fill) and a ripple running up from
    the foot, each as a cosine and a sine part with this sail's own phase."""
    fill_c = s.delta("fill_c")
    fill_s = s.delta("fill_s")
    rip_c = s.delta("ripple_c")
    rip_s = s.delta("ripple_s")
    fill_c, fill_s, rip_c, rip_s = list(fill_c), list(fill_s), list(rip_c), list(rip_s)
    done = set()
    for j in range(nv + 1):
        v = j / nv
        for i in range(nu + 1):
            vi = idx[(i, j)] if idx is not None else j * (nu + 1) + i
            if vi in done:
                continue
            done.add(vi)
            u = i / nu
            env = math.sin(math.pi * u) ** 0.85 * math.sin(0.5 * math.pi * min(1.0, v * 1.15)) ** 0.7
            a = 0.22 * depth * env
            fill_c[vi] = v_mul(n, a * math.cos(phase))
            fill_s[vi] = v_mul(n, a * math.sin(phase))
            r = 0.12 * (v ** 1.6 if foot_free else v) * math.sin(math.pi * u) ** 0.5
            k = 2.0 * math.pi * (v * 1.3 + 0.4 * u) + phase
            rip_c[vi] = v_mul(n, r * math.cos(k))
            rip_s[vi] = v_mul(n, r * math.sin(k))
    s.waves["fill_c"] = fill_c
    s.waves["fill_s"] = fill_s
    s.waves["ripple_c"] = rip_c
    s.waves["ripple_s"] = rip_s


def all_sails():
    out = []
    for i, (name, mast, hy, fy) in enumerate(rig.SQUARE_SAILS):
        out.append(square_sail(i, name, mast, hy, fy))
    for i, (name, tack_s, top, frac, clew) in enumerate(rig.HEAD_SAILS):
        out.append(head_sail(i + len(rig.SQUARE_SAILS), name, tack_s, top, frac, clew))
    return out


def flag(staff_top):
    """The ensign flying from the staff's top, downwind (forward and to port)."""
    s = Sheet("flag")
    fly_len, hoist = rig.FLAG_SIZE
    wx, wf = rig.wind_dir()
    fly = v_norm(fsx(wx, wf, 0.0))
    side = v_norm(v_cross(fly, (0.0, 0.0, 1.0)))
    top = v_add(staff_top, (0.0, 0.0, -0.15))
    idx = {}
    for j in range(FLAG_V + 1):
        v = j / FLAG_V
        for i in range(FLAG_U + 1):
            u = i / FLAG_U
            p = v_add(top, v_add(v_mul(fly, u * fly_len), (0.0, 0.0, -v * hoist - 0.45 * u * u)))
            p = v_add(p, v_mul(side, 0.12 * math.sin(math.pi * u * 1.5) * u))
            idx[(i, j)] = len(s.verts)
            s.verts.append(p)
    _sheet_faces(s, idx, FLAG_U, FLAG_V)
    # flutter: waves running along the fly, growing towards its free end
    c = s.delta("flutter_c")
    sn = s.delta("flutter_s")
    c, sn = list(c), list(sn)
    for j in range(FLAG_V + 1):
        v = j / FLAG_V
        for i in range(FLAG_U + 1):
            u = i / FLAG_U
            vi = idx[(i, j)]
            amp = 0.32 * u ** 1.1 * (1.0 + 0.25 * v)
            k = 2.0 * math.pi * (u * fly_len / 1.9) + 0.6 * v
            c[vi] = v_add(v_mul(side, amp * math.cos(k)), (0.0, 0.0, 0.05 * amp * math.sin(k)))
            sn[vi] = v_add(v_mul(side, amp * math.sin(k)), (0.0, 0.0, -0.05 * amp * math.cos(k)))
    s.waves["flutter_c"] = c
    s.waves["flutter_s"] = sn
    return s


def wave_weights(t, loop, comps):
    """Shape-key weights at time t: comps maps a component name to (cycles per loop,
    phase) and the pair of keys NAME+ / NAME- carries max(0, +-cos(...))."""
    out = {}
    for name, (cycles, ph) in comps.items():
        c = math.cos(2.0 * math.pi * cycles * t / loop + ph)
        out[name + "+"] = max(0.0, c)
        out[name + "-"] = max(0.0, -c)
    return out


# The billow: the belly breathes once per loop, the ripple runs three times.
BILLOW = {"fill_c": (1, 0.0), "fill_s": (1, -0.5 * math.pi),
          "ripple_c": (3, 0.0), "ripple_s": (3, -0.5 * math.pi)}
# The flutter: two waves per loop run down the fly.
FLUTTER = {"flutter_c": (2, 0.0), "flutter_s": (2, -0.5 * math.pi)}
