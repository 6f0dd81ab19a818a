# The ship's dimensions and the hull's lines, shared by the ship, sail and look scripts.
# Plain Python (no bpy) so every script agrees on where a yard or a gun is.
#
# Frame: Blender's, in metres. +Z up, the waterline at Z = 0, the bow towards -Y (so glTF,
# whose front is +Z, sees the bow in front), port side at +X. Internally the lines use
# f = -Y ("forward") so that the bow has the larger numbers.

import math

# ---- hull ---------------------------------------------------------------------------

KEEL_Z = -4.4          # bottom of the planking at the keel
BEAM_HALF = 5.7        # half-breadth at the waterline, midships
SECTION_N = 2.7        # superellipse exponent of the midship section below water
MAX_SECTION_T = 0.56   # where along the hull (0 stern, 1 bow) the section is fullest
KNUCKLE_Z = 1.0        # where the counter leaves the sternpost

GUNS_PER_SIDE = 12
GUN_FIRST_F = -12.6    # aftmost gun
GUN_LAST_F = 13.0      # foremost gun
GUN_SPACING = (GUN_LAST_F - GUN_FIRST_F) / (GUNS_PER_SIDE - 1)
PORT_W = 0.78
PORT_SILL = 0.42       # above the deck at the side
PORT_H = 0.72
GUN_AXIS_H = 0.80      # barrel axis above the deck


def smoothstep(a, b, x):
    if a == b:
        return 1.0 if x >= b else 0.0
    t = min(1.0, max(0.0, (x - a) / (b - a)))
    return t * t * (3.0 - 2.0 * t)


def lerp(a, b, t):
    return a + (b - a) * t


def deck_z(f):
    """The main deck at the ship's side (the sheer of the deck), rising fore and aft."""
    return 2.25 + 0.85 * ((f - 0.5) / 21.0) ** 2


# Raised decks: (f from, f to, height above the main deck).
QUARTERDECK = (-21.6, -11.2, 1.75)
POOP = (-21.6, -16.6, 2.75)
FORECASTLE = (13.9, 21.5, 1.35)


def bulwark_h(f):
    """Height of the rail above the main deck: the waist, then the forecastle and the
    quarterdeck and poop with their own rails."""
    h = 1.38
    h += (QUARTERDECK[2] + 0.05) * smoothstep(-10.2, -11.8, f)
    h += (POOP[2] - QUARTERDECK[2] + 0.05) * smoothstep(-15.8, -17.2, f)
    h += (FORECASTLE[2] + 0.05) * smoothstep(13.0, 14.6, f)
    return h


def rail_z(f):
    return deck_z(f) + bulwark_h(f)


def top_deck_z(f):
    """The highest deck under the rail at f (what stands inside the bulwark there)."""
    z = deck_z(f)
    if QUARTERDECK[0] <= f <= QUARTERDECK[1]:
        z = deck_z(f) + QUARTERDECK[2]
    if POOP[0] <= f <= POOP[1]:
        z = deck_z(f) + POOP[2]
    if FORECASTLE[0] <= f <= FORECASTLE[1]:
        z = deck_z(f) + FORECASTLE[2]
    return z


def stem_f(z):
    """Forward end of the hull at height z: the forefoot curves up into a raked stem."""
    s = min(1.0, max(0.0, (z - KEEL_Z) / 10.6))
    return 13.6 + 7.6 * math.sqrt(max(0.0, 1.0 - (1.0 - s) ** 2))


def stern_f(z):
    """Aft end at height z: a raked sternpost, then the counter sweeping aft to the
    taffrail."""
    f0 = -17.5 - 0.16 * (min(z, KNUCKLE_Z) - KEEL_Z)
    if z <= KNUCKLE_Z:
        return f0
    return f0 - 3.1 * (1.0 - math.exp(-(z - KNUCKLE_Z) / 1.7))


def transom_ratio(z):
    """How much of the local breadth the stern keeps at t = 0: nothing below the
    counter (the sides meet at the sternpost), the width of the transom above it."""
    return 0.74 * smoothstep(KNUCKLE_Z - 0.2, KNUCKLE_Z + 1.6, z) ** 0.8


def section_x(z):
    """Half-breadth of the midship section at height z (before the lengthwise taper)."""
    if z <= 0.0:
        c = min(1.0, max(0.0, -z / -KEEL_Z))
        return BEAM_HALF * (1.0 - c ** SECTION_N) ** (1.0 / SECTION_N)
    bulge = 0.035 * math.sin(0.5 * math.pi * min(1.0, z / 1.3))
    tumble = 0.11 * max(0.0, (z - 1.3) / 5.2) ** 1.5
    return BEAM_HALF * (1.0 + bulge - tumble)


def taper(t, z):
    """Lengthwise taper of the breadth at parameter t (0 stern, 1 bow) and height z: a
    bluff bow and a long run, both finer low down."""
    hz = min(1.0, max(0.0, (z - KEEL_Z) / (3.0 - KEEL_Z)))
    tm = MAX_SECTION_T
    if t >= tm:
        s = (t - tm) / (1.0 - tm)
        p = lerp(1.9, 2.5, hz)
        q = lerp(0.85, 0.5, hz)
        return max(0.0, 1.0 - s ** p) ** q
    s = (tm - t) / tm
    p = lerp(1.7, 2.9, hz)
    q = lerp(1.05, 0.62, hz)
    r = transom_ratio(z)
    return r + (1.0 - r) * max(0.0, 1.0 - s ** p) ** q


def hull_point(t, z):
    """(x, f) of the outer planking at parameter t and height z."""
    f = lerp(stern_f(z), stem_f(z), t)
    return section_x(z) * taper(t, z), f


def hull_x_at(f, z):
    """Half-breadth at a given f and z, found by bisection on t (f grows with t)."""
    lo, hi = 0.0, 1.0
    for _ in range(40):
        mid = 0.5 * (lo + hi)
        if hull_point(mid, z)[1] < f:
            lo = mid
        else:
            hi = mid
    return hull_point(0.5 * (lo + hi), z)[0]


# Wales and bands, as heights relative to the deck at the side.
MAIN_WALE = (-1.18, -0.52)     # bottom, top
WALE_OUT = 0.11
CHANNEL_WALE = (1.12, 1.26)
CHANNEL_OUT = 0.06
CAP_W = 0.34                   # cap rail width (outer edge to inner bulwark)

# ---- guns -----------------------------------------------------------------------------


def gun_f(i):
    """Gun i of a side, counted from the bow (0) aft."""
    return GUN_LAST_F - GUN_SPACING * i


def gun_names():
    """Bone names, starboard then port, each side from the bow aft."""
    out = []
    for side in ("s", "p"):
        for i in range(GUNS_PER_SIDE):
            out.append("gun_%s%02d" % (side, i + 1))
    return out


SIDE_SIGN = {"p": 1.0, "s": -1.0}   # port is +X

# ---- masts and yards -----------------------------------------------------------------
# Each mast: f at the deck, rake (degrees aft), and its sections from the deck up:
# lower mast, topmast, topgallant; each (bottom z, top z, diameter at the foot).
# Yards: (name, z, length, diameter). The courses are furled on the lower yards.

MAST_RAKE_DEG = 2.5

MASTS = {
    "fore": {
        "f": 11.0,
        "sections": [(0.0, 20.6, 0.74), (18.4, 30.4, 0.44), (29.4, 37.6, 0.26)],
        "top": 19.0, "crosstree": 29.6, "truck": 38.2,
        "yards": [("fore_yard", 18.0, 19.5, 0.42), ("fore_topsail_yard", 27.6, 14.4, 0.30),
                  ("fore_topgallant_yard", 35.4, 9.4, 0.19)],
    },
    "main": {
        "f": -1.2,
        "sections": [(0.0, 22.4, 0.82), (20.0, 33.2, 0.48), (32.0, 41.4, 0.28)],
        "top": 20.6, "crosstree": 32.2, "truck": 42.0,
        "yards": [("main_yard", 19.6, 21.6, 0.46), ("main_topsail_yard", 30.2, 16.0, 0.32),
                  ("main_topgallant_yard", 39.0, 10.4, 0.20)],
    },
    "mizzen": {
        "f": -12.6,
        "sections": [(1.75, 17.6, 0.56), (15.8, 26.2, 0.34), (25.4, 31.6, 0.20)],
        "top": 16.2, "crosstree": 25.6, "truck": 32.2,
        "yards": [("crossjack_yard", 15.4, 14.6, 0.32), ("mizzen_topsail_yard", 23.8, 11.0, 0.24),
                  ("mizzen_topgallant_yard", 29.8, 7.2, 0.15)],
    },
}
MAST_ORDER = ("fore", "main", "mizzen")

# The yards are braced round a little: the wind comes from the starboard quarter.
BRACE_DEG = 28.0


# Each section above the lower mast stands in front of the one below it.
SECTION_OFFSET = (0.0, 0.72, 1.12)


def mast_axis_point(mast, z, section=0):
    """(x, f) of a mast section's axis at height z (raked aft from its step at the deck)."""
    m = MASTS[mast]
    base = deck_z(m["f"])
    return 0.0, m["f"] + SECTION_OFFSET[section] - math.tan(math.radians(MAST_RAKE_DEG)) * (z - base)


def section_of(mast, z_rel):
    """The section a yard at relative height z_rel hangs on."""
    secs = MASTS[mast]["sections"]
    for k in range(len(secs) - 1, -1, -1):
        if secs[k][0] + 1.0 <= z_rel <= secs[k][1]:
            return k
    return 0


def section_radius(mast, k, z_rel):
    b, t, d = MASTS[mast]["sections"][k]
    s = min(1.0, max(0.0, (z_rel - b) / (t - b)))
    return 0.5 * d * (1.0 - 0.38 * s)


def mast_z(mast, z_rel):
    """Absolute height of a mast height given relative to its deck."""
    return deck_z(MASTS[mast]["f"]) + z_rel


# ---- bowsprit -------------------------------------------------------------------------
BOWSPRIT_ROOT = (0.0, 17.8, 4.0)      # (x, f, z) where it leaves the deck
BOWSPRIT_ELEV_DEG = 24.0
BOWSPRIT_LEN = 13.0
BOWSPRIT_D = 0.62
JIBBOOM_LEN = 10.0
JIBBOOM_D = 0.3


def bowsprit_point(s):
    """Point along the bowsprit/jib-boom line s metres from its root."""
    a = math.radians(BOWSPRIT_ELEV_DEG)
    return (0.0, BOWSPRIT_ROOT[1] + s * math.cos(a), BOWSPRIT_ROOT[2] + s * math.sin(a))


# ---- sails ----------------------------------------------------------------------------
# Square sails: (name, mast, head yard, foot yard). The foot is sheeted to the yard below.
SQUARE_SAILS = [
    ("fore_topsail", "fore", "fore_topsail_yard", "fore_yard"),
    ("fore_topgallant", "fore", "fore_topgallant_yard", "fore_topsail_yard"),
    ("main_topsail", "main", "main_topsail_yard", "main_yard"),
    ("main_topgallant", "main", "main_topgallant_yard", "main_topsail_yard"),
    ("mizzen_topsail", "mizzen", "mizzen_topsail_yard", "crossjack_yard"),
    ("mizzen_topgallant", "mizzen", "mizzen_topgallant_yard", "mizzen_topsail_yard"),
]
# Headsails (triangles) set on stays from the bowsprit line to the foremast: (name, tack
# s along the bowsprit line, the stay's upper end (mast section, height), how far up the
# stay the head is, clew (x, f, z)).
HEAD_SAILS = [
    ("jib", 18.4, (2, 36.2), 0.68, (1.3, 20.2, 9.6)),
    ("fore_staysail", 12.2, (1, 29.6), 0.6, (0.9, 19.6, 7.4)),
]

FLAG_SIZE = (3.4, 2.2)      # fly, hoist


def yard(mast, name):
    for y in MASTS[mast]["yards"]:
        if y[0] == name:
            return y
    raise KeyError(name)


def yard_center(mast, name):
    """(x, f, z) of the middle of a yard, hung in front of the mast."""
    y = yard(mast, name)
    z = mast_z(mast, y[1])
    k = section_of(mast, y[1])
    x, f = mast_axis_point(mast, z, k)
    return (x, f + section_radius(mast, k, y[1]) + 0.5 * y[3] + 0.06, z)


def yard_dir():
    """Unit direction of the braced yards (x, f), towards port: the port yardarms are
    braced aft, so the sails face a wind from the starboard quarter."""
    a = math.radians(BRACE_DEG)
    return (math.cos(a), -math.sin(a))


def wind_dir():
    """Where the wind blows to (x, f): towards the bow and a little to port."""
    a = math.radians(BRACE_DEG)
    return (math.sin(a), math.cos(a))


def yard_end(mast, name, side):
    """(x, f, z) of a yard arm; side +1 port, -1 starboard."""
    c = yard_center(mast, name)
    half = 0.5 * yard(mast, name)[2]
    dx, df = yard_dir()
    return (c[0] + side * half * dx, c[1] + side * half * df, c[2])


# ---- stern ----------------------------------------------------------------------------


def taffrail_z():
    return rail_z(stern_f(rail_z(-21.0)))


# ---- animation ------------------------------------------------------------------------
FPS = 30
SWELL_PERIOD = 10.0        # seconds: one roll; the pitch goes twice as fast
ROLL_DEG = 4.0
PITCH_DEG = 1.5
RUDDER_DEG = 3.0
BROADSIDE_LEN = 10.0       # as long as one swell, with the same root motion
FIRST_SHOT = 0.5
SHOT_GAP = 0.4
RECOIL_M = 1.15
RECOIL_TIME = 0.12
RECOIL_HOLD = 0.35
RUN_OUT = 2.0
HEEL_KICK_DEG = 0.6        # the ship heels away from a broadside, then settles
BILLOW_LEN = 8.0
FLUTTER_LEN = 2.4


def shot_times_ms():
    """The shot of each gun of a side, aft to bow: its time in the broadside clip."""
    return [int(round((FIRST_SHOT + SHOT_GAP * i) * 1000)) for i in range(GUNS_PER_SIDE)]


JIBBOOM_FROM = 9.0          # where the jib-boom starts along the bowsprit line
JIBBOOM_LIFT = 0.46         # it lies on top of the bowsprit


def spar_point(s):
    """A point on the bowsprit (s up to its length) or the jib-boom beyond it."""
    x, f, z = bowsprit_point(s)
    if s <= BOWSPRIT_LEN:
        return (x, f, z)
    a = math.radians(BOWSPRIT_ELEV_DEG)
    return (x, f - JIBBOOM_LIFT * math.sin(a), z + JIBBOOM_LIFT * math.cos(a))


def mast_point(mast, section, z_rel):
    """(x, f, z) on a mast section's axis at a height relative to its deck."""
    z = mast_z(mast, z_rel)
    x, f = mast_axis_point(mast, z, section)
    return (x, f, z)
