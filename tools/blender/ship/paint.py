# The texture painter: from the baked data of an atlas (object-space position, UVs in
# metres, paint kind, ambient occlusion) to its colours, in numpy. Colours are sRGB.

import numpy as np

import geo
import rig

# ---- noise ----------------------------------------------------------------------------


def _hash(ix, iy, seed):
    h = (ix.astype(np.int64) * 73856093) ^ (iy.astype(np.int64) * 19349663) ^ (seed * 83492791)
    h = h & 0xFFFFFFFF
    h = (h ^ (h >> 13)) * 1274126177 & 0xFFFFFFFF
    h = h ^ (h >> 16)
    return (h & 0xFFFF).astype(np.float32) / 65535.0


def value_noise(x, y, seed):
    ix = np.floor(x)
    iy = np.floor(y)
    fx = (x - ix).astype(np.float32)
    fy = (y - iy).astype(np.float32)
    fx = fx * fx * (3 - 2 * fx)
    fy = fy * fy * (3 - 2 * fy)
    ix = ix.astype(np.int64)
    iy = iy.astype(np.int64)
    a = _hash(ix, iy, seed)
    b = _hash(ix + 1, iy, seed)
    c = _hash(ix, iy + 1, seed)
    d = _hash(ix + 1, iy + 1, seed)
    return (a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy


def fbm(x, y, seed, octaves=4):
    total = np.zeros_like(x, dtype=np.float32)
    amp = 0.5
    norm = 0.0
    for o in range(octaves):
        total += amp * value_noise(x, y, seed + 17 * o)
        norm += amp
        x = x * 2.03 + 1.7
        y = y * 2.03 + 3.1
        amp *= 0.5
    return total / norm


def cell_rand(ix, iy, seed):
    return _hash(np.asarray(ix), np.asarray(iy), seed)


def blur(a, passes=1):
    """A small box blur (the baked AO is noisy at a low sample count)."""
    for _ in range(passes):
        p = np.pad(a, 1, mode="edge")
        a = (p[:-2, :-2] + p[:-2, 1:-1] + p[:-2, 2:] + p[1:-1, :-2] + p[1:-1, 1:-1] + p[1:-1, 2:] +
             p[2:, :-2] + p[2:, 1:-1] + p[2:, 2:]) / 9.0
    return a


def rgb(r, g, b):
    return np.array([r, g, b], dtype=np.float32)


def planks(u, v, width, length, seed, seam_w):
    """Planking in metres: (seam darkness 0..1, per-plank tone -1..1). Rows of 'width'
    along v, butts every 'length' along u, staggered."""
    row = np.floor(v / width)
    fv = v / width - row
    offset = (cell_rand(row, row * 0 + 3, seed) * 0.8 + (row % 3) * 0.31) * length
    uu = u + offset
    col = np.floor(uu / length)
    fu = uu / length - col
    dv = np.minimum(fv, 1 - fv) * width
    du = np.minimum(fu, 1 - fu) * length
    seam = np.clip(1.0 - np.minimum(dv, du * 0.6) / seam_w, 0.0, 1.0)
    tone = cell_rand(row, col, seed + 5) * 2 - 1
    return seam, tone


# ---- the painter -----------------------------------------------------------------------


def paint(pos, uvk, ao, texel_m):
    """Colours (h x w x 3) of one atlas. texel_m is about one texel in metres (for seam
    widths)."""
    h, w, _ = pos.shape
    kind = np.rint(uvk[:, :, 2]).astype(np.int32)
    u = uvk[:, :, 0]
    v = uvk[:, :, 1]
    X = np.abs(pos[:, :, 0])
    f = -pos[:, :, 1]
    z = pos[:, :, 2]
    deck = 2.25 + 0.85 * ((f - 0.5) / 21.0) ** 2
    zr = z - deck
    out = np.zeros((h, w, 3), dtype=np.float32)
    ao = np.clip(blur(ao, 2), 0.0, 1.0)
    grain = fbm(u * 1.3, v * 9.0, 11)         # long grain along u
    grain_v = fbm(u * 9.0, v * 1.3, 12)       # long grain along v (spars, lathes)
    blotch = fbm(pos[:, :, 0] * 0.35 + f * 0.2, z * 0.9 + f * 0.05, 21)
    seam_w = 1.3 * texel_m

    def put(mask, col):
        out[mask] = col[mask] if col.ndim == 3 else col

    # Gunports (on the outer and inner faces of the bulwark).
    port = np.zeros((h, w), dtype=bool)
    for i in range(rig.GUNS_PER_SIDE):
        gf = rig.gun_f(i)
        port |= (np.abs(f - gf) < 0.5 * rig.PORT_W) & (zr > rig.PORT_SILL) & (zr < rig.PORT_SILL + rig.PORT_H)

    # ---- outer hull ----
    m = kind == geo.HULL_OUT
    if m.any():
        seam, tone = planks(u, v, 0.27, 6.2, 31, seam_w)
        wb, wt = rig.MAIN_WALE
        cb, ct = rig.CHANNEL_WALE
        tar = rgb(0.115, 0.095, 0.075)
        ochre = rgb(0.70, 0.52, 0.24)
        black = rgb(0.075, 0.07, 0.068)
        c = np.empty((h, w, 3), dtype=np.float32)
        c[:] = tar
        band = (zr >= wb - 0.02) & (zr < wt + 0.02)
        c[band] = black
        strake = (zr >= wt + 0.02) & (zr < cb - 0.02)
        c[strake] = ochre
        c[(zr >= cb - 0.02) & (zr < ct + 0.02)] = black
        upper = zr >= ct + 0.02
        c[upper] = rgb(0.09, 0.085, 0.08)
        # a thin ochre moulding under the waist rail
        mould = upper & (np.abs(zr - (rig.bulwark_h(0.0) - 0.16)) < 0.045) & (f > -10.0) & (f < 13.0)
        c[mould] = ochre
        # weed and wet darkening at the waterline, lighter salt above it
        wet = np.clip(1.0 - np.abs(z + 0.15) / 0.55, 0.0, 1.0)[..., None]
        c = c * (1.0 - 0.35 * wet) + rgb(0.05, 0.07, 0.04) * 0.35 * wet
        below = (z < -0.2)[..., None]
        c = np.where(below, c * 0.8, c)
        c[port] = rgb(0.02, 0.018, 0.016)
        # planking: seams, plank tones, streaks running down from the ports
        c *= (1.0 - 0.38 * seam)[..., None]
        c *= (1.0 + 0.07 * tone)[..., None]
        c *= (0.9 + 0.2 * grain)[..., None]
        streak = fbm(f * 2.2, z * 0.12, 41, 3)
        streak = np.clip((streak - 0.45) * 2.5, 0.0, 1.0) * (z > -0.1) * (z < deck + 1.3)
        c *= (1.0 - 0.22 * streak)[..., None]
        put(m, c)

    # ---- inner bulwark and cap rail ----
    m = kind == geo.HULL_IN
    if m.any():
        seam, tone = planks(u, v, 0.25, 5.0, 33, seam_w)
        c = np.empty((h, w, 3), dtype=np.float32)
        c[:] = rgb(0.47, 0.14, 0.09)
        c[port] = rgb(0.03, 0.025, 0.02)
        c *= (1.0 - 0.3 * seam)[..., None]
        c *= (1.0 + 0.05 * tone)[..., None]
        c *= (0.9 + 0.2 * grain)[..., None]
        put(m, c)

    # ---- deck planking ----
    m = kind == geo.DECK
    if m.any():
        seam, tone = planks(v, u, 0.23, 7.0, 35, seam_w)
        c = np.empty((h, w, 3), dtype=np.float32)
        c[:] = rgb(0.50, 0.45, 0.37)
        c *= (1.0 - 0.55 * seam)[..., None]
        c *= (1.0 + 0.08 * tone)[..., None]
        c *= (0.88 + 0.24 * grain)[..., None]
        # worn paths and stains
        c *= (0.92 + 0.16 * blotch)[..., None]
        put(m, c)

    def plain(k, col, grain_amp=0.18, g=None, var=0.1):
        mk = kind == k
        if not mk.any():
            return
        gg = grain_v if g is None else g
        c = np.empty((h, w, 3), dtype=np.float32)
        c[:] = col
        c *= (1.0 - grain_amp * 0.5 + grain_amp * gg)[..., None]
        c *= (1.0 - var * 0.5 + var * blotch)[..., None]
        put(mk, c)

    plain(geo.WOOD_BLACK, rgb(0.08, 0.075, 0.07))
    plain(geo.WOOD_OCHRE, rgb(0.68, 0.51, 0.24))
    plain(geo.WOOD_NATURAL, rgb(0.52, 0.38, 0.24), 0.3)
    plain(geo.WOOD_DARK, rgb(0.24, 0.18, 0.12), 0.3)
    plain(geo.IRON, rgb(0.10, 0.10, 0.105), 0.1, var=0.3)
    plain(geo.RED, rgb(0.50, 0.14, 0.08), 0.2)
    plain(geo.ROPE, rgb(0.17, 0.13, 0.09), 0.3, g=fbm(u * 20.0, v * 20.0, 13))
    plain(geo.STERN, rgb(0.10, 0.14, 0.25), 0.15)
    # brass: bright with darker tarnish
    mk = kind == geo.BRASS
    if mk.any():
        c = np.empty((h, w, 3), dtype=np.float32)
        c[:] = rgb(0.80, 0.60, 0.26)
        t = fbm(u * 6.0, v * 6.0, 51)
        c = c * (0.75 + 0.4 * t)[..., None]
        put(mk, c)
    # canvas: hammocks and furled sails
    mk = kind == geo.CANVAS
    if mk.any():
        c = np.empty((h, w, 3), dtype=np.float32)
        c[:] = rgb(0.74, 0.70, 0.60)
        c *= (0.85 + 0.3 * fbm(u * 3.0, v * 3.0, 61))[..., None]
        folds = 0.5 + 0.5 * np.sin(u * 9.0 + 2.0 * fbm(u, v * 4.0, 62))
        c *= (0.9 + 0.1 * folds)[..., None]
        put(mk, c)
    # gratings: a lattice of bars over dark holes
    mk = kind == geo.GRATING
    if mk.any():
        fu = (u / 0.11) % 1.0
        fv = (v / 0.11) % 1.0
        bar = (fu < 0.4) | (fv < 0.4)
        c = np.empty((h, w, 3), dtype=np.float32)
        c[:] = rgb(0.03, 0.025, 0.02)
        c[bar] = rgb(0.46, 0.38, 0.28)
        put(mk, c)
    # bulkheads at the breaks: ochre panelling with dark doors
    mk = kind == geo.BULKHEAD
    if mk.any():
        c = np.empty((h, w, 3), dtype=np.float32)
        c[:] = rgb(0.62, 0.47, 0.22)
        fu = (u / 1.1) % 1.0
        panel = (fu < 0.06) | (fu > 0.94)
        c[panel] = rgb(0.2, 0.15, 0.08)
        door = (np.abs(u - 1.6) < 0.45) & (v < 1.55)
        c[door] = rgb(0.12, 0.09, 0.06)
        c *= (0.9 + 0.2 * grain)[..., None]
        put(mk, c)

    # ambient occlusion and grime gathered where the light does not reach
    dirt = fbm(pos[:, :, 0] * 1.7 + u * 0.3, z * 1.7 + f * 0.9, 71)
    occl = 0.16 + 0.84 * ao ** 1.25
    grime = 1.0 - 0.35 * (1.0 - ao) * (0.6 + 0.8 * dirt)
    out *= (occl * grime)[..., None]
    # a last general variation so nothing is perfectly flat
    out *= (0.95 + 0.1 * fbm(u * 0.6 + 7.0, v * 0.6, 81))[..., None]
    return np.clip(out, 0.0, 1.0)
