# The ship's pieces as geo.Part lists, in Blender's frame (see rig.py). Pure Python: the
# ship script turns them into Blender objects, UV-packs, bakes and exports them.

import math

import geo
import rig
from geo import (Part, box, box_between, cylinder, fsx, grid, lathe, quad, rope,
                 rope_path, v_add, v_len, v_lerp, v_mul, v_norm, v_sub, v_cross)

HULL_STATIONS = 104
UNDER_ROWS = 9
UNDERWATER_UV = 0.5          # texture density below the waterline, relative to above
INNER_T = 0.30               # bulwark thickness
F_MIN, F_MAX = -22.2, 21.8   # lengthwise range of the hull atlas


def mp(mast, section, z_rel):
    """A point on a mast's axis, in Blender's frame."""
    return fsx(*rig.mast_point(mast, section, z_rel))


def _station_ts(n):
    out = []
    for i in range(n + 1):
        u = i / n
        out.append(0.62 * u + 0.38 * (0.5 - 0.5 * math.cos(math.pi * u)))
    return out


def _hull_rows():
    """Row specs from the keel up and over the rail: (z of f, outward offset, inner)."""
    rows = []
    for j in range(UNDER_ROWS + 1):
        th = 0.5 * math.pi * j / UNDER_ROWS
        zz = rig.KEEL_Z * math.cos(th) ** (2.0 / rig.SECTION_N)
        rows.append((lambda f, zz=zz: zz, 0.0, False))
    d = rig.deck_z
    wb, wt = rig.MAIN_WALE
    cb, ct = rig.CHANNEL_WALE
    rows += [
        (lambda f: 0.36 * (d(f) + wb), 0.0, False),
        (lambda f: 0.7 * (d(f) + wb), 0.0, False),
        (lambda f: d(f) + wb, 0.0, False),
        (lambda f: d(f) + wb + 0.07, rig.WALE_OUT, False),
        (lambda f: d(f) + wt - 0.07, rig.WALE_OUT, False),
        (lambda f: d(f) + wt, 0.0, False),
        (lambda f: d(f) + rig.PORT_SILL, 0.0, False),
        (lambda f: d(f) + rig.PORT_SILL + rig.PORT_H, 0.0, False),
        (lambda f: d(f) + cb, 0.0, False),
        (lambda f: d(f) + cb + 0.03, rig.CHANNEL_OUT, False),
        (lambda f: d(f) + ct - 0.03, rig.CHANNEL_OUT, False),
        (lambda f: d(f) + ct, 0.0, False),
    ]
    for k in (0.3, 0.6, 0.85):
        rows.append((lambda f, k=k: d(f) + ct + k * (rig.rail_z(f) - d(f) - ct), 0.0, False))
    rows += [
        (lambda f: rig.rail_z(f), 0.0, False),
        (lambda f: rig.rail_z(f) + 0.07, -0.03, False),
        (lambda f: rig.rail_z(f) + 0.07, -rig.CAP_W, False),
        (lambda f: rig.rail_z(f), None, True),
        (lambda f: 0.5 * (rig.rail_z(f) + d(f)), None, True),
        (lambda f: d(f) - 0.02, None, True),
    ]
    return rows


def hull():
    """The outer planking from keel to rail, the cap rail and the inner bulwark: one
    half, with its own atlas UVs (u along the hull, v round the girth)."""
    part = Part("hull", group="hull", mirror=True)
    ts = _station_ts(HULL_STATIONS)
    specs = _hull_rows()
    cols = []
    for t in ts:
        col = []
        fmid = rig.lerp(rig.stern_f(2.5), rig.stem_f(2.5), t)
        for zf, dx, inner in specs:
            z = zf(fmid)
            x, f = rig.hull_point(t, z)
            if inner:
                x = max(0.0, x - INNER_T)
            else:
                x = max(0.0, x + dx) if x > 1e-4 else 0.0
            col.append((x, f, z))
        cols.append(col)
    # Girth per column for the UVs; below the waterline at reduced density.
    nrows = len(specs)
    girth = []
    for col in cols:
        g = [0.0]
        gm = [0.0]
        for j in range(1, nrows):
            a, b = col[j - 1], col[j]
            seg = math.dist(a, b)
            w = UNDERWATER_UV if j <= UNDER_ROWS else 1.0
            g.append(g[-1] + seg * w)
            gm.append(gm[-1] + seg)
        girth.append((g, gm))
    vmax = max(g[-1] for g, _ in girth)
    part.v_max = vmax
    idx = [[part.add_vert(fsx(*p)) for p in col] for col in cols]
    part.uva = []
    margin_u = 4.0 / 2048.0
    margin_v = 4.0 / 512.0
    for i in range(len(cols) - 1):
        for j in range(nrows - 1):
            corners = [(i, j), (i, j + 1), (i + 1, j + 1), (i + 1, j)]
            if j >= nrows - 3:
                kind = geo.HULL_IN          # the inner face of the bulwark
            elif j >= nrows - 6:
                kind = geo.WOOD_DARK        # the cap rail
            else:
                kind = geo.HULL_OUT
            uvm = [(cols[a][b][1], girth[a][1][b]) for a, b in corners]
            uva = [(margin_u + (1 - 2 * margin_u) * (cols[a][b][1] - F_MIN) / (F_MAX - F_MIN),
                    margin_v + (1 - 2 * margin_v) * girth[a][0][b] / vmax) for a, b in corners]
            # Port side (+X): facing outward needs this order.
            part.add_face([idx[a][b] for a, b in corners], uvm, kind, True)
            part.uva.append(uva)
    part.cols = cols
    part.specs = specs
    return part


def _deck_surface(name, f0, f1, zfun, kind=geo.DECK, nf=None, nx=4, camber=0.12):
    part = Part(name, mirror=True)
    nf = nf or max(2, int(abs(f1 - f0) / 0.9))
    rows = []
    for j in range(nx + 1):
        s = j / nx
        row = []
        for i in range(nf + 1):
            f = rig.lerp(f0, f1, i / nf)
            z0 = zfun(f)
            xin = max(0.02, rig.hull_x_at(f, z0) - INNER_T + 0.04)
            x = s * xin
            row.append(fsx(x, f, z0 + camber * (1.0 - s * s)))
        rows.append(row)
    # u along f, v across: planks run fore and aft.
    uv_rows = [[(rig.lerp(f0, f1, i / nf), rows[j][i][0]) for i in range(nf + 1)] for j in range(nx + 1)]
    # Rows go from the centre outward (+X) and columns forward (-Y): normal up needs
    # the columns first.
    grid(part, rows, kind, True, uv_rows)
    part.faces = [tuple(reversed(fc)) for fc in part.faces]
    part.uvm = [list(reversed(u)) for u in part.uvm]
    return part


def decks():
    parts = []
    d = rig.deck_z
    fwd_end = 20.35
    parts.append(_deck_surface("main_deck", rig.stern_f(d(-20.0)) + 0.45, fwd_end, d, nf=48))
    q0, q1, qh = rig.QUARTERDECK
    p0, p1, ph = rig.POOP
    c0, c1, ch = rig.FORECASTLE
    parts.append(_deck_surface("quarterdeck", rig.stern_f(d(-20) + qh) + 0.35, q1, lambda f: d(f) + qh, nf=14))
    parts.append(_deck_surface("poop", rig.stern_f(d(-20) + ph) + 0.3, p1, lambda f: d(f) + ph, nf=7))
    parts.append(_deck_surface("forecastle", c0, fwd_end - 0.25, lambda f: d(f) + ch, nf=9))
    # The breaks: bulkheads from one deck up to the next, with a breastwork rail.
    for name, f, lo, hi, face_fwd in (("qd_break", q1, 0.0, qh, True), ("poop_break", p1, qh, ph, True),
                                      ("fc_break", c0, 0.0, ch, False)):
        part = Part(name, mirror=True)
        z0 = d(f) + lo
        z1 = d(f) + hi + 0.12
        xin = rig.hull_x_at(f, z1) - INNER_T + 0.05
        a = fsx(0.0, f, z0)
        b = fsx(xin, f, z0)
        c = fsx(xin, f, z1)
        e = fsx(0.0, f, z1)
        if face_fwd:
            quad(part, a, b, c, e, geo.BULKHEAD)
        else:
            quad(part, b, a, e, c, geo.BULKHEAD)
        # Breastwork rail and stanchions along the break.
        top = z1 + 0.95
        box_between(part, fsx(0.0, f, top), fsx(xin, f, top), 0.16, 0.1, geo.WOOD_NATURAL)
        for k in range(5):
            x = 0.4 + k * (xin - 0.5) / 4
            box_between(part, fsx(x, f, z1), fsx(x, f, top), 0.09, 0.09, geo.WOOD_OCHRE)
        parts.append(part)
    return parts


def keel_and_stem():
    part = Part("backbone")
    k0 = rig.stern_f(rig.KEEL_Z) + 0.05
    k1 = 13.6
    w = 0.18
    # Keel: a beam under the bottom.
    box_between(part, fsx(0, k0, rig.KEEL_Z - 0.18), fsx(0, k1 + 0.4, rig.KEEL_Z - 0.18), 2 * w, 0.42, geo.WOOD_DARK)
    # Stem: short beams along the stem curve, a little proud of the planking.
    zs = [rig.KEEL_Z + 0.2 + i * 0.55 for i in range(20)]
    zs = [z for z in zs if z < rig.rail_z(20.5) + 0.3]
    pts = [fsx(0, rig.stem_f(z) + 0.12, z) for z in zs]
    for a, b in zip(pts, pts[1:]):
        box_between(part, a, b, 2 * w, 0.34, geo.WOOD_DARK, up=(0, -1, 0))
    # Sternpost.
    a = fsx(0, rig.stern_f(rig.KEEL_Z) - 0.1, rig.KEEL_Z - 0.3)
    b = fsx(0, rig.stern_f(rig.KNUCKLE_Z) - 0.1, rig.KNUCKLE_Z + 0.4)
    box_between(part, a, b, 2 * w, 0.3, geo.WOOD_DARK, up=(0, 1, 0))
    # The knee of the head: a fin from the stem forward under the bowsprit.
    fin = []
    prof = [(1.2, 20.6), (2.2, 21.6), (3.2, 22.5), (4.0, 23.0), (4.6, 23.2)]
    for z, f in prof:
        fin.append((rig.stem_f(z) + 0.1, f, z))
    for (sa, fa, za), (sb, fb, zb) in zip(fin, fin[1:]):
        for sx in (w * 0.8, -w * 0.8):
            p = [fsx(sx, sa, za), fsx(sx, fa, za), fsx(sx, fb, zb), fsx(sx, sb, zb)]
            if sx < 0:
                p = p[::-1]
            quad(part, p[0], p[1], p[2], p[3], geo.WOOD_BLACK)
        # the leading edge
        p = [fsx(w * 0.8, fa, za), fsx(-w * 0.8, fa, za), fsx(-w * 0.8, fb, zb), fsx(w * 0.8, fb, zb)]
        quad(part, p[0], p[1], p[2], p[3], geo.WOOD_BLACK)
    # A figurehead at the top of the knee: a gilded scroll.
    lathe(part, fsx(0, 23.0, 4.5), fsx(0, 22.2, 6.1), [(0, 0.16), (0.3, 0.3), (0.7, 0.26), (1.0, 0.1)], 8,
          geo.BRASS)
    # Head rails from the bow to the knee, each side.
    for side in (1, -1):
        for zoff, r in ((0.0, 0.07), (0.55, 0.06)):
            pts = []
            for k in range(6):
                s = k / 5
                f = rig.lerp(19.6, 22.9, s)
                z = rig.lerp(4.1 + zoff, 4.6 + zoff * 0.6, s) - 0.5 * math.sin(math.pi * s) * 0.5
                x = side * rig.lerp(rig.hull_x_at(19.6, 4.1) + 0.05, 0.2, s ** 0.8)
                pts.append(fsx(x, f, z))
            for a, b in zip(pts, pts[1:]):
                cylinder(part, a, b, r, r, 6, geo.WOOD_BLACK, caps=False)
    return part


def rudder():
    part = Part("rudder", bone="rudder")
    zs = [rig.KEEL_Z - 0.25, -2.0, 0.0, 1.6, 2.9]
    widths = [1.35, 1.3, 1.15, 0.9, 0.5]
    front = []
    back = []
    for z, w in zip(zs, widths):
        zc = min(z, rig.KNUCKLE_Z + 2.0)
        f_post = rig.stern_f(min(zc, rig.KNUCKLE_Z)) - 0.16 * max(0.0, zc - rig.KNUCKLE_Z) - 0.34
        front.append((f_post, z))
        back.append((f_post - w, z))
    th_f, th_b = 0.2, 0.12
    n = len(zs)
    # Two sides, the trailing edge, the leading edge, bottom and top.
    for side in (1, -1):
        rows = []
        for k in range(n):
            rows.append([fsx(side * th_f, front[k][0], front[k][1]), fsx(side * th_b, back[k][0], back[k][1])])
        pts = []
        for k in range(n - 1):
            p = [rows[k][0], rows[k][1], rows[k + 1][1], rows[k + 1][0]]
            if side > 0:
                p = p[::-1]
            quad(part, p[0], p[1], p[2], p[3], geo.WOOD_DARK)
    for k in range(n - 1):
        for (fa, za), (fb, zb), th, flip in ((back[k], back[k + 1], th_b, False), (front[k], front[k + 1], th_f, True)):
            p = [fsx(th, fa, za), fsx(-th, fa, za), fsx(-th, fb, zb), fsx(th, fb, zb)]
            if flip:
                p = p[::-1]
            quad(part, p[0], p[1], p[2], p[3], geo.WOOD_DARK)
    for k, up in ((0, False), (n - 1, True)):
        (ff, zf), (fb, zb) = front[k], back[k]
        p = [fsx(th_f, ff, zf), fsx(th_b, fb, zb), fsx(-th_b, fb, zb), fsx(-th_f, ff, zf)]
        if not up:
            p = p[::-1]
        quad(part, p[0], p[1], p[2], p[3], geo.WOOD_DARK)
    # Pintle straps (iron) across the rudder.
    for z in (-3.0, -1.2, 0.6):
        k = 1 if z < -2.0 else 2
        f_post = rig.stern_f(min(z, rig.KNUCKLE_Z)) - 0.34
        box(part, fsx(0, f_post - 0.35, z), ((0, 1, 0), (1, 0, 0), (0, 0, -1)), (0.4, 0.23, 0.06), geo.IRON)
    part.pivot_a = fsx(0, rig.stern_f(rig.KEEL_Z) - 0.3, rig.KEEL_Z)
    part.pivot_b = fsx(0, rig.stern_f(rig.KNUCKLE_Z) - 0.3, rig.KNUCKLE_Z)
    return part


def stern():
    """The transom with its window tiers and mouldings, the quarter galleries, and the
    windows' glass (glow)."""
    part = Part("stern")
    glow = Part("stern_glow", group="glow")
    z0 = rig.KNUCKLE_Z + 0.25
    zt = rig.taffrail_z() + 0.07
    nz = 8
    ncols = 10
    rows = []
    for j in range(nz + 1):
        z = rig.lerp(z0, zt, j / nz)
        x_edge, f_edge = rig.hull_point(0.0, z)
        row = []
        for i in range(ncols + 1):
            s = -1.0 + 2.0 * i / ncols
            # slightly rounded in plan: the middle bulges aft
            row.append(fsx(s * (x_edge + 0.02), f_edge - 0.06 - 0.25 * (1 - s * s), z))
        rows.append(row)
    grid(part, rows, geo.STERN, True)
    # Rows run from -X to +X and up, which faces forward: the outside faces aft.
    part.faces = [tuple(reversed(fc)) for fc in part.faces]
    part.uvm = [list(reversed(u)) for u in part.uvm]
    inner = Part("stern_in")
    rows_in = [[(p[0] * 0.93, p[1] - 0.3, p[2]) for p in row] for row in rows]
    grid(inner, rows_in, geo.HULL_IN, True)
    part.extend(inner)
    # Window tiers: the great cabin under the quarterdeck, the cabins under the poop.
    tiers = [(rig.deck_z(-20.5) + 0.55, 0.95), (rig.deck_z(-20.5) + rig.QUARTERDECK[2] + 0.5, 0.85)]
    for zb, h in tiers:
        zm = zb + 0.5 * h
        x_edge, f_edge = rig.hull_point(0.0, zm)
        n = 6
        span = 2 * x_edge * 0.78
        w = span / n * 0.62
        for k in range(n):
            xc = -0.5 * span + (k + 0.5) * span / n
            s = xc / (x_edge + 0.02)
            fb = f_edge - 0.06 - 0.25 * (1 - s * s) - 0.07
            pts = [fsx(xc - w / 2, fb, zb), fsx(xc + w / 2, fb, zb), fsx(xc + w / 2, fb, zb + h),
                   fsx(xc - w / 2, fb, zb + h)]
            quad(glow, pts[1], pts[0], pts[3], pts[2], geo.GLOW)
            # the sash: a surround, a mullion and a bar across, just outside the glass
            fo = fb - 0.03
            for a, b in (((xc - w / 2, zb), (xc + w / 2, zb)), ((xc - w / 2, zb + h), (xc + w / 2, zb + h)),
                         ((xc - w / 2, zb), (xc - w / 2, zb + h)), ((xc + w / 2, zb), (xc + w / 2, zb + h))):
                box_between(part, fsx(a[0], fo, a[1]), fsx(b[0], fo, b[1]), 0.09, 0.09, geo.WOOD_OCHRE,
                            up=(0, 1, 0))
            box_between(part, fsx(xc, fo, zb), fsx(xc, fo, zb + h), 0.05, 0.05, geo.WOOD_DARK, up=(0, 1, 0))
            box_between(part, fsx(xc - w / 2, fo, zm), fsx(xc + w / 2, fo, zm), 0.05, 0.05, geo.WOOD_DARK,
                        up=(0, 1, 0))
        # mouldings above and below the tier, gilded
        for zz in (zb - 0.12, zb + h + 0.12):
            x_e, f_e = rig.hull_point(0.0, zz)
            pts = []
            for k in range(7):
                s = -1.0 + 2.0 * k / 6
                pts.append(fsx(s * (x_e - 0.05), f_e - 0.1 - 0.25 * (1 - s * s), zz))
            for a, b in zip(pts, pts[1:]):
                box_between(part, a, b, 0.16, 0.12, geo.BRASS)
    # Taffrail: a carved cap across the top.
    pts = []
    for k in range(7):
        s = -1.0 + 2.0 * k / 6
        x_e, f_e = rig.hull_point(0.0, zt)
        pts.append(fsx(s * (x_e + 0.05), f_e - 0.1 - 0.25 * (1 - s * s), zt + 0.14))
    for a, b in zip(pts, pts[1:]):
        box_between(part, a, b, 0.4, 0.3, geo.WOOD_OCHRE)
    return part, glow


def quarter_galleries():
    part = Part("quarter_gallery", mirror=True)
    glow = Part("gallery_glow", group="glow", mirror=True)
    d = rig.deck_z
    zb = d(-18.5) + 0.25
    zt = d(-18.5) + rig.QUARTERDECK[2] + 1.45
    # the gallery: a rounded bay standing out from the hull, a roof above, a drop below
    xh = rig.hull_x_at(-18.5, 0.5 * (zb + zt))
    axis_x, axis_f = xh - 0.35, -18.45
    lathe(part, fsx(axis_x, axis_f, zb), fsx(axis_x, axis_f, zt),
          [(0.0, 1.05), (0.04, 1.25), (0.1, 1.15), (0.5, 1.15), (0.9, 1.15), (0.96, 1.3), (1.0, 1.1)], 12,
          geo.STERN, cap_start=True, cap_end=True)
    lathe(part, fsx(axis_x, axis_f, zt), fsx(axis_x, axis_f, zt + 0.6), [(0, 1.2), (0.6, 0.6), (1.0, 0.1)], 12,
          geo.WOOD_OCHRE, cap_start=False, cap_end=False)
    lathe(part, fsx(axis_x, axis_f, zb - 0.8), fsx(axis_x, axis_f, zb), [(0, 0.1), (0.5, 0.7), (1.0, 1.1)], 12,
          geo.WOOD_OCHRE, cap_start=False, cap_end=False)
    # windows round the outboard face, two tiers
    r = 1.17
    for zz, h in ((zb + 0.3, 0.75), (zb + rig.QUARTERDECK[2] + 0.25, 0.7)):
        for ang in (-50.0, -17.0, 17.0, 50.0):
            a0 = math.radians(ang - 11.0)
            a1 = math.radians(ang + 11.0)
            p = []
            for aa in (a0, a1):
                p.append((axis_x + r * math.cos(aa), axis_f + r * math.sin(aa)))
            pts = [fsx(p[0][0], p[0][1], zz), fsx(p[1][0], p[1][1], zz), fsx(p[1][0], p[1][1], zz + h),
                   fsx(p[0][0], p[0][1], zz + h)]
            quad(glow, pts[1], pts[0], pts[3], pts[2], geo.GLOW)
        # a gilded band under each tier
        lathe(part, fsx(axis_x, axis_f, zz - 0.16), fsx(axis_x, axis_f, zz - 0.04), [(0, 1.19), (1, 1.19)], 12,
              geo.BRASS, cap_start=False, cap_end=False)
    return part, glow


def gunport_details():
    """Port frames and the open lids, one half (mirrored)."""
    part = Part("gunports", mirror=True)
    for i in range(rig.GUNS_PER_SIDE):
        f = rig.gun_f(i)
        z_s = rig.deck_z(f) + rig.PORT_SILL
        z_t = z_s + rig.PORT_H
        zm = 0.5 * (z_s + z_t)
        x = rig.hull_x_at(f, zm)
        # frame: four thin beams proud of the planking
        w = rig.PORT_W
        for a, b in (((f - w / 2 - 0.05, z_s - 0.05), (f + w / 2 + 0.05, z_s - 0.05)),
                     ((f - w / 2 - 0.05, z_t + 0.05), (f + w / 2 + 0.05, z_t + 0.05)),
                     ((f - w / 2 - 0.05, z_s - 0.05), (f - w / 2 - 0.05, z_t + 0.05)),
                     ((f + w / 2 + 0.05, z_s - 0.05), (f + w / 2 + 0.05, z_t + 0.05))):
            xa = rig.hull_x_at(a[0], a[1]) + 0.02
            xb = rig.hull_x_at(b[0], b[1]) + 0.02
            box_between(part, fsx(xa, a[0], a[1]), fsx(xb, b[0], b[1]), 0.1, 0.12, geo.WOOD_BLACK,
                        up=(1, 0, 0))
        # the lid hinged at the top edge, swung up and out
        hinge = (x + 0.06, f, z_t + 0.04)
        # from the hinge towards the free edge (x, f, z): swung out to 28 degrees above level
        out = (math.cos(math.radians(28.0)), 0.0, math.sin(math.radians(28.0)))
        cx = hinge[0] + out[0] * rig.PORT_H * 0.5
        cz = hinge[2] + out[2] * rig.PORT_H * 0.5
        ax = (out[0], 0.0, out[2])          # along the lid (Blender X, Y, Z: x and z)
        ay = (0.0, -1.0, 0.0)               # along the ship
        az = v_cross(ax, ay)
        box(part, fsx(cx, f, cz), (ax, ay, az), (rig.PORT_H * 0.5, w * 0.5 + 0.04, 0.045), geo.WOOD_BLACK)
        # the lid's inside is painted red: a thin plate on its lower face
        box(part, v_add(fsx(cx, f, cz), v_mul(az, -0.05)), (ax, ay, az), (rig.PORT_H * 0.46, w * 0.46, 0.008),
            geo.RED, skip=("+z",))
    return part


def gun_master():
    """One gun and carriage, port side, at its firing position with its axis along +X
    and the breech at the origin. Copies go to every port."""
    part = Part("gun")
    L = 2.75
    prof = [(0.0, 0.0), (0.015, 0.1), (0.04, 0.12), (0.05, 0.2), (0.09, 0.23), (0.1, 0.265), (0.13, 0.265),
            (0.14, 0.245), (0.42, 0.225), (0.43, 0.235), (0.45, 0.235), (0.46, 0.205), (0.88, 0.16),
            (0.9, 0.18), (0.95, 0.19), (0.985, 0.175), (1.0, 0.13)]
    lathe(part, (0.0, 0.0, 0.0), (L, 0.0, 0.0), prof, 10, geo.IRON, cap_start=False, cap_end=True)
    # the bore: a dark disc a little inside the muzzle
    cylinder(part, (L - 0.02, 0, 0), (L + 0.001, 0, 0), 0.075, 0.075, 8, geo.WOOD_DARK, caps=True)
    # trunnions
    cylinder(part, (1.12, -0.36, 0.0), (1.12, 0.36, 0.0), 0.07, 0.07, 6, geo.IRON)
    # carriage: two cheeks, the bed, axle-trees and four trucks
    cz = -0.42
    for y in (-0.3, 0.3):
        pts_len = 1.45
        box(part, (0.55 + 0.5 * pts_len * 0.5, y, cz + 0.18), ((1, 0, 0), (0, 1, 0), (0, 0, 1)),
            (0.5 * pts_len * 0.85, 0.07, 0.24), geo.RED)
    box(part, (0.95, 0.0, cz - 0.08), ((1, 0, 0), (0, 1, 0), (0, 0, 1)), (0.7, 0.26, 0.05), geo.RED)
    for xa in (0.4, 1.45):
        box(part, (xa, 0.0, cz - 0.2), ((1, 0, 0), (0, 1, 0), (0, 0, 1)), (0.12, 0.5, 0.09), geo.RED)
        for y in (-0.46, 0.46):
            r = 0.2 if xa > 1.0 else 0.18
            cylinder(part, (xa, y - 0.06, cz - 0.58 + r + 0.0), (xa, y + 0.06, cz - 0.58 + r), r, r, 8, geo.WOOD_DARK)
    # quoin under the breech
    box(part, (0.18, 0.0, -0.3), ((1, 0, 0), (0, 1, 0), (0, 0, 1)), (0.18, 0.15, 0.05), geo.WOOD_NATURAL)
    part.length = L
    part.floor = cz - 0.58       # wheels touch the deck here
    return part


def gun_place(i, side):
    """Where gun i of a side stands: (breech position, outboard sign)."""
    f = rig.gun_f(i)
    zd = rig.deck_z(f)
    z = zd + rig.GUN_AXIS_H
    x_out = rig.hull_x_at(f, z)
    x_muzzle = x_out + 0.5
    s = rig.SIDE_SIGN[side]
    return (s * (x_muzzle - 2.75), -f, z), s


def guns():
    """All guns as (part, bone, muzzle position, side)."""
    master = gun_master()
    out = []
    for side in ("s", "p"):
        for i in range(rig.GUNS_PER_SIDE):
            (bx, by, bz), s = gun_place(i, side)
            # stand the carriage on the (sloping) deck: the master's floor at deck height
            zd = rig.deck_z(-by) + 0.12 * (1 - (bx / 5.6) ** 2)
            dz = zd - (bz + master.floor)

            def tf(p, bx=bx, by=by, bz=bz, s=s, dz=dz):
                return (bx + s * p[0], by + p[1], bz + p[2] + dz * (1.0 - min(1.0, p[0] / 2.0)) * (p[2] < -0.2))

            name = "gun_%s%02d" % (side, i + 1)
            part = master.transformed(tf, flip=(s < 0), name=name)
            part.bone = name
            part.shared_uv = "gun"
            muzzle = (bx + s * (master.length + 0.02), by, bz)
            out.append((part, name, muzzle, side))
    return master, out


def channels():
    """Chain-wales with deadeyes and chain plates, one half. Returns the part and the
    deadeye positions per mast (for the shrouds)."""
    part = Part("channels", mirror=True)
    spec = {"fore": (6, 1.4, -2.8), "main": (7, 1.2, -3.8), "mizzen": (5, 0.8, -2.8)}
    deadeyes = {}
    for mast in rig.MAST_ORDER:
        n, a, b = spec[mast]
        fm = rig.MASTS[mast]["f"]
        fa, fb = fm + a, fm + b
        z = rig.deck_z(fm) + rig.CHANNEL_WALE[1] + (0.9 if mast == "mizzen" else 0.0)
        xa = rig.hull_x_at(fa, z)
        xb = rig.hull_x_at(fb, z)
        out = 0.85
        pa = fsx(xa + out * 0.5, fa + 0.3, z)
        pb = fsx(xb + out * 0.5, fb - 0.3, z)
        box_between(part, pa, pb, out + 0.1, 0.12, geo.WOOD_BLACK)
        eyes = []
        for k in range(n):
            f = rig.lerp(fa, fb, k / (n - 1))
            x = rig.hull_x_at(f, z) + out - 0.05
            c = (x, -f, z + 0.22)
            lathe(part, v_add(c, (-0.06, 0, 0)), v_add(c, (0.06, 0, 0)), [(0, 0.15), (0.5, 0.17), (1, 0.15)], 6,
                  geo.WOOD_DARK)
            # chain plate down to the wale
            zl = rig.deck_z(f) + rig.MAIN_WALE[1] - 0.1
            xl = rig.hull_x_at(f, zl) + rig.WALE_OUT + 0.02
            box_between(part, (x, -f, z + 0.05), (xl, -f, zl), 0.06, 0.03, geo.IRON, up=(1, 0, 0))
            eyes.append((x, -f, z + 0.4))
        deadeyes[mast] = eyes
    return part, deadeyes


def masts():
    """Masts, tops, crosstrees, caps, yards (braced) and the furled courses."""
    part = Part("masts")
    tops = {}
    for mast in rig.MAST_ORDER:
        m = rig.MASTS[mast]
        secs = m["sections"]
        for k, (b, t, dia) in enumerate(secs):
            a = mp(mast, k, b if k else b - 0.4)
            c = mp(mast, k, t)
            sides = (12, 8, 6)[k]
            r0 = 0.5 * dia
            lathe(part, a, c, [(0, r0), (0.7, r0 * 0.82), (1.0, r0 * 0.62)], sides, geo.WOOD_NATURAL,
                  cap_start=False, cap_end=True)
        # the top: a platform at the lower masthead
        zt = m["top"]
        c = mp(mast, 0, zt)
        scale = {"fore": 0.95, "main": 1.0, "mizzen": 0.75}[mast]
        box(part, v_add(c, (0, -0.35 * scale, 0)), ((1, 0, 0), (0, 1, 0), (0, 0, 1)),
            (2.2 * scale, 1.45 * scale, 0.11), geo.WOOD_DARK)
        # its rim and the trestle trees under it
        for y in (-0.5, 0.5):
            box(part, v_add(c, (y * 1.2 * scale, -0.3, -0.25)), ((0, 1, 0), (-1, 0, 0), (0, 0, 1)),
                (1.5 * scale, 0.08, 0.14), geo.WOOD_DARK)
        box(part, v_add(c, (0, 1.05 * scale, 0.35)), ((1, 0, 0), (0, 1, 0), (0, 0, 1)), (2.0 * scale, 0.05, 0.28),
            geo.WOOD_BLACK)
        tops[mast] = (c, 2.2 * scale)
        # caps at the heads of the lower mast and the topmast
        for k in (0, 1):
            t = secs[k][1]
            c0 = mp(mast, k, t)
            c1 = mp(mast, k + 1, t)
            mid = v_lerp(c0, c1, 0.5)
            box(part, v_add(mid, (0, 0, 0.15)), ((0, -1, 0), (1, 0, 0), (0, 0, 1)),
                (0.5 * v_len(v_sub(c1, c0)) + 0.35 * (2 - k) * 0.5, 0.32 * (1.0 - 0.3 * k), 0.2), geo.WOOD_BLACK)
        # crosstrees at the topmast head
        ct = m["crosstree"]
        c = mp(mast, 1, ct)
        box(part, c, ((1, 0, 0), (0, 1, 0), (0, 0, 1)), (1.35 * scale, 0.07, 0.07), geo.WOOD_DARK)
        box(part, v_add(c, (0, 0, 0.12)), ((0, 1, 0), (-1, 0, 0), (0, 0, 1)), (0.6, 0.28, 0.05), geo.WOOD_DARK)
        # truck
        c = mp(mast, 2, m["truck"] - 0.55)
        cylinder(part, c, v_add(c, (0, 0, 0.2)), 0.18, 0.16, 8, geo.WOOD_OCHRE)
        # yards
        dx, df = rig.yard_dir()
        for name, z_rel, length, dia in m["yards"]:
            c = rig.yard_center(mast, name)
            for side in (1, -1):
                e = rig.yard_end(mast, name, side)
                lathe(part, fsx(*c), fsx(*e), [(0, dia * 0.5), (0.5, dia * 0.44), (0.94, dia * 0.3), (1.0, dia * 0.26)],
                      8, geo.WOOD_BLACK if "topgallant" in name else geo.WOOD_DARK, cap_start=False, cap_end=True)
            # slings/parrel: a collar where it meets the mast
            box(part, fsx(c[0], c[1] - 0.05, c[2]), ((dx, -df, 0), (df, dx, 0), (0, 0, 1)),
                (0.3, dia * 0.55, dia * 0.55), geo.WOOD_BLACK)
            # the furled course on the lower yards of fore and main
            if name in ("fore_yard", "main_yard"):
                half = 0.5 * length * 0.84
                pa = (c[0] - half * dx, c[1] - half * df, c[2] - 0.12)
                pb = (c[0] + half * dx, c[1] + half * df, c[2] - 0.12)
                pa = v_add(fsx(*pa), (0, -0.3, 0))
                pb = v_add(fsx(*pb), (0, -0.3, 0))
                lathe(part, pa, pb, [(0.0, 0.12), (0.06, 0.32), (0.5, 0.4), (0.94, 0.32), (1.0, 0.12)], 8,
                      geo.CANVAS, cap_start=True, cap_end=True)
    return part, tops


def bowsprit():
    part = Part("bowsprit")
    a = fsx(*rig.bowsprit_point(-1.0))
    b = fsx(*rig.bowsprit_point(rig.BOWSPRIT_LEN))
    r = 0.5 * rig.BOWSPRIT_D
    lathe(part, a, b, [(0, r), (0.6, r * 0.9), (1.0, r * 0.68)], 10, geo.WOOD_NATURAL, cap_start=False)
    a = fsx(*rig.bowsprit_point(rig.JIBBOOM_FROM))
    a = v_add(a, (0, 0.46 * math.sin(math.radians(rig.BOWSPRIT_ELEV_DEG)), 0.46 * math.cos(math.radians(rig.BOWSPRIT_ELEV_DEG))))
    b = fsx(*rig.spar_point(rig.JIBBOOM_FROM + rig.JIBBOOM_LEN))
    r = 0.5 * rig.JIBBOOM_D
    lathe(part, a, b, [(0, r), (1.0, r * 0.6)], 8, geo.WOOD_NATURAL)
    # the bowsprit cap
    c = fsx(*rig.bowsprit_point(rig.BOWSPRIT_LEN - 0.2))
    el = math.radians(rig.BOWSPRIT_ELEV_DEG)
    ax = (0, -math.cos(el), math.sin(el))
    ay = (1, 0, 0)
    az = v_cross(ax, ay)
    box(part, v_add(c, v_mul(az, 0.22)), (ax, ay, az), (0.18, 0.3, 0.5), geo.WOOD_BLACK)
    # the dolphin striker below the cap
    top = fsx(*rig.bowsprit_point(rig.BOWSPRIT_LEN - 0.5))
    bot = v_add(top, (0, -0.4, -2.1))
    cylinder(part, top, bot, 0.07, 0.05, 6, geo.WOOD_DARK)
    part.striker = bot
    return part


def catheads_and_anchors():
    part = Part("catheads", mirror=True)
    f = 18.7
    z = rig.rail_z(f) - 0.2
    x = rig.hull_x_at(f, z)
    a = fsx(x - 0.8, f - 0.6, z)
    b = fsx(x + 1.0, f + 0.35, z + 0.15)
    box_between(part, a, b, 0.3, 0.3, geo.WOOD_BLACK)
    # the anchor, hanging from the cathead with its shank along the bow
    top = v_add(b, (-0.15, 0.35, -0.6))
    xa = rig.hull_x_at(f - 1.0, 1.2) + 0.35
    bottom = (xa, -(f - 1.0), 1.1)
    box_between(part, top, bottom, 0.14, 0.14, geo.IRON, up=(1, 0, 0))
    d = v_norm(v_sub(bottom, top))
    for sgn in (1, -1):
        arm_end = v_add(bottom, (0.05, sgn * 0.95, 0.75))
        box_between(part, bottom, arm_end, 0.12, 0.12, geo.IRON, up=(1, 0, 0))
        box_between(part, arm_end, v_add(arm_end, (0.12, sgn * 0.2, 0.3)), 0.3, 0.05, geo.IRON, up=(1, 0, 0))
    stock_c = v_add(top, v_mul(d, 0.35))
    box_between(part, v_add(stock_c, (-1.1, 0, 0)), v_add(stock_c, (0.9, 0, 0)), 0.2, 0.2, geo.WOOD_DARK)
    return part


def fittings():
    """Deck gear: gratings, capstan, boats on the booms, wheel and binnacle, fife rails,
    the belfry, the ensign staff and the lanterns' bodies."""
    part = Part("fittings")
    glow = Part("lantern_glow", group="glow")
    d = rig.deck_z
    Z = (0, 0, 1)
    X = (1, 0, 0)
    Y = (0, 1, 0)
    # hatch gratings
    for f, w, l in ((6.8, 1.5, 2.0), (2.6, 1.7, 2.3), (-4.6, 1.7, 2.3), (-8.6, 1.4, 1.8)):
        z = d(f) + 0.12
        box(part, fsx(0, f, z + 0.15), (X, Y, Z), (w, l * 0.5, 0.17), geo.GRATING)
        box(part, fsx(0, f, z + 0.05), (X, Y, Z), (w + 0.12, l * 0.5 + 0.12, 0.1), geo.WOOD_NATURAL, skip=("+z",))
    # capstan
    f = -7.2
    z = d(f) + 0.12
    lathe(part, fsx(0, f, z), fsx(0, f, z + 1.15), [(0, 0.75), (0.1, 0.5), (0.5, 0.42), (0.8, 0.5), (0.85, 0.72),
                                                     (1.0, 0.7)], 10, geo.WOOD_NATURAL, cap_start=False)
    for k in range(4):
        a = math.pi * k / 4
        dd = (math.cos(a) * 1.6, math.sin(a) * 1.6, 0)
        c = fsx(0, f, z + 1.0)
        box_between(part, v_sub(c, dd), v_add(c, dd), 0.09, 0.09, geo.WOOD_NATURAL)
    # boats on the booms between fore and main masts
    for xc, f0, f1, zoff in ((-0.0, 3.2, 9.6, 1.35),):
        z = d(0.5 * (f0 + f1)) + zoff
        for xs in (-1.9, 1.9):
            box_between(part, fsx(xs, f0 + 0.2, z - 0.45), fsx(xs, f1 - 0.2, z - 0.45), 0.18, 0.18, geo.WOOD_DARK)
            for fs in (f0 + 0.8, f1 - 0.8):
                box_between(part, fsx(xs, fs, d(fs) + 0.1), fsx(xs, fs, z - 0.5), 0.16, 0.16, geo.WOOD_DARK)
        boat = Part("boat")
        prof = [(0.0, 0.05), (0.08, 0.45), (0.25, 0.8), (0.5, 0.9), (0.75, 0.8), (0.92, 0.5), (1.0, 0.08)]
        lathe(boat, fsx(0, f0, 0), fsx(0, f1, 0), prof, 10, geo.WOOD_OCHRE, smooth=True, seam=math.pi / 2)
        # squash it into a boat: flat on top (gunwale), shallow below
        cx, cy = 0.0, -0.5 * (f0 + f1)

        def squash(p, z=z):
            x, y, zz = p
            if zz > 0.05:
                zz = 0.05 + (zz - 0.05) * 0.15
            else:
                zz = zz * 0.72
            return (x * 1.05, y, z + zz)

        boat = boat.transformed(squash)
        part.extend(boat)
        # a second, smaller boat nested inside
        boat2 = Part("boat2")
        lathe(boat2, fsx(0, f0 + 1.0, 0), fsx(0, f1 - 1.0, 0), prof, 8, geo.WOOD_OCHRE, seam=math.pi / 2)
        part.extend(boat2.transformed(lambda p, z=z: (p[0] * 0.8, p[1], z + 0.12 + (p[2] * 0.12 if p[2] > 0 else p[2] * 0.55))))
    # wheel and binnacle on the quarterdeck
    f = -15.3
    z = d(f) + rig.QUARTERDECK[2] + 0.12
    box(part, fsx(0, f, z + 0.45), (X, Y, Z), (0.18, 0.25, 0.45), geo.WOOD_NATURAL)
    hub = fsx(0, f + 0.1, z + 1.05)
    cylinder(part, v_add(hub, (-0.25, 0, 0)), v_add(hub, (0.25, 0, 0)), 0.08, 0.08, 6, geo.BRASS)
    for side in (-0.14, 0.14):
        rim = []
        for k in range(13):
            a = 2 * math.pi * k / 12
            rim.append(v_add(hub, (side, 0.72 * math.cos(a), 0.72 * math.sin(a))))
        for a, b in zip(rim, rim[1:]):
            cylinder(part, a, b, 0.045, 0.045, 4, geo.WOOD_NATURAL, caps=False)
        for k in range(0, 12, 2):
            a = 2 * math.pi * k / 12
            cylinder(part, hub, v_add(hub, (side, 0.95 * math.cos(a), 0.95 * math.sin(a))), 0.03, 0.025, 4,
                     geo.WOOD_NATURAL, caps=False)
    bf = f + 1.8
    box(part, fsx(0, bf, z + 0.5), (X, Y, Z), (0.4, 0.3, 0.5), geo.WOOD_OCHRE)
    lathe(part, fsx(0, bf, z + 1.0), fsx(0, bf, z + 1.35), [(0, 0.32), (0.6, 0.3), (1.0, 0.05)], 8, geo.BRASS)
    # fife rails around the mast feet, with pins
    for mast in rig.MAST_ORDER:
        fm = rig.MASTS[mast]["f"]
        zb = d(fm) + (rig.QUARTERDECK[2] if mast == "mizzen" else 0.0) + 0.12
        hw = 0.95
        zr = zb + 0.85
        for (xa, fa), (xb, fb) in (((-hw, fm + hw), (hw, fm + hw)), ((-hw, fm - hw), (hw, fm - hw)),
                                   ((-hw, fm - hw), (-hw, fm + hw)), ((hw, fm - hw), (hw, fm + hw))):
            box_between(part, fsx(xa, fa, zr), fsx(xb, fb, zr), 0.14, 0.1, geo.WOOD_NATURAL)
        for xa in (-hw, hw):
            for fa in (fm - hw, fm + hw):
                box_between(part, fsx(xa, fa, zb), fsx(xa, fa, zr), 0.14, 0.14, geo.WOOD_OCHRE)
        # coils of rope on the deck by the rails
        for xa in (-hw - 0.5, hw + 0.5):
            cylinder(part, fsx(xa, fm, zb), fsx(xa, fm, zb + 0.16), 0.32, 0.3, 8, geo.ROPE)
    # the belfry at the forecastle break, with its bell
    f = rig.FORECASTLE[0] + 0.6
    z = d(f) + rig.FORECASTLE[2] + 0.12
    for xs in (-0.55, 0.55):
        box_between(part, fsx(xs, f, z), fsx(xs, f, z + 1.5), 0.14, 0.14, geo.WOOD_OCHRE)
    box_between(part, fsx(-0.75, f, z + 1.55), fsx(0.75, f, z + 1.55), 0.22, 0.2, geo.WOOD_BLACK)
    lathe(part, fsx(0, f, z + 1.45), fsx(0, f, z + 0.9), [(0, 0.08), (0.3, 0.16), (0.8, 0.22), (1.0, 0.27)], 10,
          geo.BRASS, cap_end=False)
    # hammocks stowed in the nettings along the waist rails: a canvas roll on the cap
    for side in (1, -1):
        pts = []
        for k in range(11):
            fr = rig.lerp(-10.6, 12.6, k / 10)
            zr = rig.rail_z(fr) + 0.07
            xr = rig.hull_x_at(fr, rig.rail_z(fr)) - 0.18
            pts.append(fsx(side * xr, fr, zr + 0.22))
        for a, b in zip(pts, pts[1:]):
            box_between(part, a, b, 0.36, 0.42, geo.CANVAS)
    # the ensign staff over the taffrail, raked aft
    zt = rig.taffrail_z() + 0.2
    ft = rig.stern_f(rig.taffrail_z()) + 0.25
    base = fsx(0, ft, zt - 0.3)
    top = fsx(0, ft - 1.4, zt + 5.2)
    cylinder(part, base, top, 0.09, 0.05, 6, geo.WOOD_NATURAL)
    part.flag_top = top
    # the stern lantern on its bracket above the taffrail
    lb = fsx(0, ft - 0.55, zt + 0.35)
    box_between(part, fsx(0, ft + 0.2, zt + 0.1), lb, 0.14, 0.14, geo.IRON, up=(0, 1, 0))
    stern_lamp = v_add(lb, (0, 0, 0.75))
    _lantern(part, glow, stern_lamp, 0.34, 1.0)
    # a lantern in the fore top
    c = mp("fore", 0, rig.MASTS["fore"]["top"])
    mast_lamp = v_add(c, (0, -1.65, 0.55))
    _lantern(part, glow, mast_lamp, 0.24, 0.7)
    part.lamps = {"lantern_stern": stern_lamp, "lantern_masthead": mast_lamp}
    return part, glow


def _lantern(part, glow, c, r, h):
    """A lantern: brass cap and base, glass between (glow), centred at c."""
    lathe(part, v_add(c, (0, 0, -0.5 * h - 0.15)), v_add(c, (0, 0, -0.5 * h)), [(0, 0.05), (0.4, r * 0.8), (1, r)], 8,
          geo.BRASS)
    lathe(glow, v_add(c, (0, 0, -0.5 * h)), v_add(c, (0, 0, 0.5 * h)), [(0, r * 0.95), (0.6, r * 1.05), (1, r * 0.9)],
          8, geo.GLOW, cap_start=False, cap_end=False, smooth=True)
    lathe(part, v_add(c, (0, 0, 0.5 * h)), v_add(c, (0, 0, 0.5 * h + 0.45 * h)), [(0, r), (0.5, r * 0.6), (1, 0.04)],
          8, geo.BRASS, cap_start=True, cap_end=False)
    for k in range(4):
        a = math.pi * 0.5 * k + math.pi / 8
        p = (math.cos(a) * r * 1.02, math.sin(a) * r * 1.02, 0)
        box_between(part, v_add(c, v_add(p, (0, 0, -0.5 * h))), v_add(c, v_add(p, (0, 0, 0.5 * h))), 0.035, 0.035,
                    geo.BRASS)


def rigging(deadeyes, tops, striker):
    """Standing rigging (shrouds with ratlines, backstays, stays, bobstays) and the most
    visible running rigging (lifts, braces, footropes), as thin prisms."""
    part = Part("rigging", group="rope")
    R_SHROUD, R_STAY, R_RAT, R_RUN = 0.042, 0.06, 0.016, 0.026
    RAT_STEP = 0.42

    def ratlines(lines):
        # lines: list of (bottom, top) of shrouds side by side; rungs across at each height
        zb = max(l[0][2] for l in lines) + 0.5
        zt = min(l[1][2] for l in lines) - 0.9
        z = zb
        while z < zt:
            pts = []
            for a, b in lines:
                s = (z - a[2]) / (b[2] - a[2])
                pts.append(v_lerp(a, b, s))
            rope(part, pts[0], pts[-1], R_RAT)
            z += RAT_STEP

    for mast in rig.MAST_ORDER:
        m = rig.MASTS[mast]
        top_c, top_half = tops[mast]
        head = mp(mast, 0, m["top"] - 0.55)
        cross = mp(mast, 1, m["crosstree"] - 0.3)
        tg_head = mp(mast, 2, m["truck"] - 1.2)
        for side in (1, -1):
            eyes = [(side * e[0], e[1], e[2]) for e in deadeyes[mast]]
            lower = []
            for k, e in enumerate(eyes):
                tgt = v_add(head, (side * 0.32, 0.2 - 0.1 * k, 0.0))
                rope(part, e, tgt, R_SHROUD)
                lower.append((e, tgt))
            ratlines(lower[:-1] if len(lower) > 4 else lower)
            # topmast shrouds from the edge of the top to the topmast head
            n_top = 3 if mast != "mizzen" else 2
            upper = []
            for k in range(n_top):
                a = v_add(top_c, (side * (top_half - 0.1), 0.55 - 0.45 * k, 0.08))
                b = v_add(cross, (side * 0.22, 0.1 - 0.05 * k, 0.0))
                rope(part, a, b, R_SHROUD * 0.8)
                upper.append((a, b))
                # futtock shroud under the top back to the mast
                rope(part, a, v_add(mp(mast, 0, m["top"] - 2.6), (side * 0.3, 0, 0)), R_SHROUD * 0.7)
            ratlines(upper)
            # topgallant shrouds from the crosstree ends
            for k in range(2):
                a = v_add(cross, (side * (1.25 - 0.2 * k), 0.0, 0.3))
                b = v_add(tg_head, (side * 0.12, 0.0, 0.0))
                rope(part, a, b, R_SHROUD * 0.6)
            # backstays from the topmast and topgallant heads to the channel's aft end
            e = eyes[-1]
            e2 = v_add(e, (side * 0.05, 0.9, 0.0))
            rope(part, v_add(cross, (side * 0.2, 0.0, 0.25)), e2, R_SHROUD * 0.9)
            rope(part, v_add(tg_head, (side * 0.1, 0.0, 0.3)), v_add(e2, (0, 0.5, 0)), R_SHROUD * 0.75)
    # stays (fore and aft)
    sp = rig.spar_point
    stays = [
        (mp("fore", 0, rig.MASTS["fore"]["top"] - 0.4), fsx(*sp(7.5)), R_STAY),
        (mp("fore", 1, rig.MASTS["fore"]["crosstree"] - 0.3), fsx(*sp(12.2)), R_STAY * 0.8),
        (mp("fore", 2, 36.2), fsx(*sp(18.4)), R_STAY * 0.6),
        (mp("main", 0, rig.MASTS["main"]["top"] - 0.4), mp("fore", 0, 1.2), R_STAY),
        (mp("main", 1, rig.MASTS["main"]["crosstree"] - 0.3),
         mp("fore", 0, rig.MASTS["fore"]["top"] + 0.1), R_STAY * 0.8),
        (mp("main", 2, 39.6), mp("fore", 1, rig.MASTS["fore"]["crosstree"] + 0.2), R_STAY * 0.6),
        (mp("mizzen", 0, rig.MASTS["mizzen"]["top"] - 0.4), mp("main", 0, 2.4), R_STAY * 0.8),
        (mp("mizzen", 1, rig.MASTS["mizzen"]["crosstree"] - 0.3),
         mp("main", 0, rig.MASTS["main"]["top"] + 0.1), R_STAY * 0.6),
        (mp("mizzen", 2, 30.4), mp("main", 1, rig.MASTS["main"]["crosstree"] + 0.2), R_STAY * 0.5),
    ]
    for a, b, r in stays:
        rope(part, a, b, r)
    # bobstays and the martingale
    stem_pt = fsx(0, rig.stem_f(1.4) + 0.15, 1.4)
    rope(part, fsx(*sp(11.0)), stem_pt, R_STAY)
    rope(part, fsx(*sp(7.0)), fsx(0, rig.stem_f(0.6) + 0.15, 0.6), R_STAY)
    rope(part, fsx(*sp(18.6)), striker, R_RUN)
    for side in (1, -1):
        rope(part, striker, fsx(side * 1.0, 19.4, rig.rail_z(19.4) - 0.3), R_RUN)
    # lifts, braces and footropes of every yard
    dx, df = rig.yard_dir()
    brace_to = {"fore": ("main", 0), "main": ("mizzen", 0), "mizzen": ("main", 0)}
    for mast in rig.MAST_ORDER:
        m = rig.MASTS[mast]
        for name, z_rel, length, dia in m["yards"]:
            k = rig.section_of(mast, z_rel)
            for side in (1, -1):
                e = fsx(*rig.yard_end(mast, name, side))
                lift_top = mp(mast, k, min(z_rel + 2.4, m["sections"][k][1] - 0.2))
                rope(part, e, lift_top, R_RUN)
                bm, bk = brace_to[mast]
                bz = rig.MASTS[bm]["sections"][0][1] * (0.55 + 0.35 * (z_rel / 40.0))
                bt = mp(bm, bk, bz)
                rope(part, e, (side * 0.3, bt[1], bt[2]), R_RUN * 0.8)
                # footrope hanging under the yard
                c = fsx(*rig.yard_center(mast, name))
                pts = []
                for s in (0.08, 0.4, 0.7, 0.98):
                    p = v_lerp(c, e, s)
                    sag = 0.75 * math.sin(math.pi * min(1.0, s * 1.05)) + 0.15
                    pts.append(v_add(p, (0, -0.15, -sag)))
                rope_path(part, pts, 0.02)
    return part
