#!/usr/bin/env python3
# The ship's part of the default scene, written from one place: its nodes in data/Scene.xml
# (between the "ship: begin" and "ship: end" comments), its animation graph
# data/Meshes/ship_scene.eap (the swell and the two broadsides with an event for every
# flash, spark, smoke and boom) and the helm's graph data/Meshes/ship_helm.eap (which
# holds a broadside ordered by a camera until the swell comes round, so the ship never
# jumps in its roll).
#
#   tools/scene/ship_scene.py            rewrite the three files
#   tools/scene/ship_scene.py --check    exit 1 when a file differs from what it would write
#
# Shot times, gun numbers, the wind and the locators come from the ship's own scripts
# (tools/blender/ship/rig.py), so the guns fire where and when the model recoils.

import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(ROOT, "tools", "blender", "ship"))

import rig  # noqa: E402
from generated import write_or_check  # noqa: E402

SCENE = os.path.join(ROOT, "data", "Scene.xml")
SHIP_GRAPH = os.path.join(ROOT, "data", "Meshes", "ship_scene.eap")
HELM_GRAPH = os.path.join(ROOT, "data", "Meshes", "ship_helm.eap")
BEGIN = "    <!-- ship: begin (written by tools/scene/ship_scene.py; edit that, not this) -->\n"
END = "    <!-- ship: end -->\n"

# Where the ship lies: midships on the waterline at the origin, the bow towards +x. The
# model's box centre lies this far towards the bow from midships, and this high; a model
# node's sx is its model's height, so these keep every model at one unit a metre
# (the boxes as kelvo-mesh info prints them).
BOX_FORWARD = 6.2081
BOX_HEIGHT = 19.5578
SHIP_HEIGHT = 48.6956
SAILS_HEIGHT = 33.5056
ENSIGN_HEIGHT = 2.6632
LIGHTS_HEIGHT = 18.8667

SIDES = (("s", "starboard"), ("p", "port"))
GUNS = rig.GUNS_PER_SIDE
# The swell's last moment at which the helm is asked whether a broadside waits: late
# enough that the clips meet at almost the same pose, early enough for a slow frame.
TICK = rig.SWELL_PERIOD - 0.1
LINK_BLEND = 0.3

# How long each effect of a shot spawns after the shot (seconds).
FLASH_ON = 0.05
SPARKS_ON = 0.16
SMOKE_ON = 0.3
# The side's bank of smoke builds from the first shot to shortly after the last.
BANK_FROM = rig.FIRST_SHOT + 0.15
BANK_TO = rig.FIRST_SHOT + rig.SHOT_GAP * (GUNS - 1) + 0.8


def locator_names():
    """The ship's locators in the order the import numbers them (byte order of names)."""
    names = []
    for side, _ in SIDES:
        for i in range(GUNS):
            names += ["muzzle_%s%02d" % (side, i + 1), "smoke_%s%02d" % (side, i + 1)]
    names += ["smoke_starboard", "smoke_port", "lantern_stern", "lantern_masthead", "lights",
              "sails", "flag"]
    names += ["sail_" + s[0] for s in rig.SQUARE_SAILS] + ["sail_" + s[0] for s in rig.HEAD_SAILS]
    return sorted(names, key=lambda n: n.encode())


LOCATORS = {name: i for i, name in enumerate(locator_names())}


def shot_seconds(gun):
    return rig.shot_times_ms()[gun - 1] / 1000.0


# ---- vectors in the model's frame (saver axes: x to port, y up, z aft) ------------------

def norm(v):
    n = math.sqrt(sum(c * c for c in v))
    return tuple(c / n for c in v)


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def downwind():
    wx, wf = rig.wind_dir()       # towards port and towards the bow (forward is -z)
    return norm((wx, 0.0, -wf))


def axes_along(y_axis):
    """Rows of a rotation whose second row (an emitter's spray axis) is y_axis."""
    y = norm(y_axis)
    helper = (0.0, 0.0, 1.0) if abs(y[2]) < 0.9 else (1.0, 0.0, 0.0)
    x = norm(cross(y, helper))
    z = cross(x, y)
    return x, y, z


def fmt(v):
    s = "%.4f" % v
    s = s.rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


def offset(rows, translation=(0.0, 0.0, 0.0)):
    parts = []
    for i, row in enumerate(rows):
        for j in range(3):
            parts.append('<m%d%d val="%s"/>' % (i + 1, j + 1, fmt(row[j])))
    for j in range(3):
        parts.append('<m4%d val="%s"/>' % (j + 1, fmt(translation[j])))
    return "<Offset> " + " ".join(parts) + " </Offset>"


def attach(locator, rows=None, translation=(0.0, 0.0, 0.0)):
    extra = (" " + offset(rows, translation)) if rows is not None else ""
    return ('      <GFX> <Type val="Attach"/> <Properties> <AttachName val="ship"/> '
            '<LocatorIndex val="%d"/>%s </Properties> </GFX>\n' % (LOCATORS[locator], extra))


def values(**kv):
    return " ".join('<%s val="%s"/>' % (k, fmt(v) if isinstance(v, float) else v)
                    for k, v in kv.items())


# ---- the nodes ------------------------------------------------------------------------

def node(name, path, kind, props, gfx=""):
    return ('    <Node>\n      <Name val="%s"/> <TreePath val="%s"/> <Type val="%s"/>\n'
            '      <Properties>\n%s      </Properties>\n%s    </Node>\n' % (name, path, kind, props, gfx))


def props(*lines):
    return "".join("        %s\n" % line for line in lines)


REFLECTION = '      <GFX> <Type val="Reflection"/> <Properties/> </GFX>\n'
LIT = '      <GFX> <Type val="DynamicLghting"/> <Properties/> </GFX>\n'


def models():
    out = []
    out.append(node("ship", "ship", "Model", props(
        values(x=BOX_FORWARD, y=BOX_HEIGHT, z=0.0, sx=SHIP_HEIGHT),
        '<m11 val="0"/> <m12 val="0"/> <m13 val="1"/>',
        '<m21 val="0"/> <m22 val="1"/> <m23 val="0"/>',
        '<m31 val="-1"/> <m32 val="0"/> <m33 val="0"/>',
        values(FileName="ship.EMD", AnimGraphName="ship_scene.eap"),
        values(R=0.72, G=0.72, B=0.75)), LIT + REFLECTION))
    out.append(node("sails", "ship", "Model", props(
        values(sx=SAILS_HEIGHT), values(FileName="sails.EMD", AnimGraphName="sails.eap"),
        values(R=0.62, G=0.63, B=0.67)), attach("sails") + LIT + REFLECTION))
    out.append(node("ensign", "ship", "Model", props(
        values(sx=ENSIGN_HEIGHT), values(FileName="ensign.EMD", AnimGraphName="ensign.eap")),
        attach("flag") + LIT + REFLECTION))
    # The windows' and lanterns' glass shines by itself: drawn unlit in a warm amber.
    out.append(node("ship lights", "ship", "Model", props(
        values(sx=LIGHTS_HEIGHT), values(FileName="ship_lights.EMD", Techique="Single"),
        values(R=1.0, G=0.78, B=0.5)), attach("lights") + REFLECTION))
    # The helm: never drawn; its graph keeps an ordered broadside until the swell ends.
    out.append(node("helm", "ship", "Model", props(
        values(ShowOnStartUp=0), values(FileName="Sphere.EMD", Path="Data/Editor/Meshes/",
                                        AnimGraphName="ship_helm.eap"))))
    return out


def lanterns():
    out = []
    for name, locator, size in (("stern lantern", "lantern_stern", 2.5),
                                ("masthead lantern", "lantern_masthead", 2.0)):
        out.append(node(name, "ship/lanterns", "PointLight", props(
            values(Radius=12.0, R=1.0, G=0.66, B=0.32)), attach(locator) +
            '      <GFX> <Type val="PtL Flare"/> <Properties> %s </Properties> </GFX>\n'
            % values(TexName="buoy_lamp.jpg", Size=size)))
    return out


def lantern_glow():
    """The lanterns' light in the air round them, warm on the rigging and sails near by,
    and (mirrored) their glint in the water: two soft sprites riding the stern lantern."""
    stern = LANTERN_POSITIONS["lantern_stern"]
    boards = []
    for name, size, power in (("lantern_stern", 6.0, 0.75), ("lantern_masthead", 4.5, 0.65)):
        p = LANTERN_POSITIONS[name]
        rel = tuple(a - b for a, b in zip(p, stern))
        boards.append("<BillBoard> %s </BillBoard>" % values(x=rel[0], y=rel[1], z=rel[2],
                                                             size=size, power=power))
    return [node("lantern glow", "ship/lanterns", "BillBoards", props(
        values(TexName="buoy_lamp.jpg", bUseAlpha=0, init_overall_power=1.0), *boards),
        attach("lantern_stern") + REFLECTION)]


# The lanterns in the model's frame (saver axes), from ship.json of the Blender build.
LANTERN_POSITIONS = {"lantern_stern": (0.0, 8.7037, 21.6923),
                     "lantern_masthead": (0.0, 22.0125, -11.8204)}


def gun_nodes(side, side_name):
    sign = 1.0 if side == "p" else -1.0
    flash_axes = axes_along((sign, 0.08, 0.0))
    smoke_axes = axes_along((sign, 0.15, 0.0))
    bank_axes = axes_along(norm(tuple(d + u for d, u in zip(downwind(), (0.0, 0.12, 0.0)))))
    folder = "ship/%s guns" % side_name
    out = []
    for g in range(1, GUNS + 1):
        tag = "%s%02d" % (side, g)
        out.append(node("flash " + tag, folder, "ParticaleEmmiter", props(
            values(TexName_filname="gun_flash.jpg", TexName_path="Data/Textures/"),
            values(Color_R=1.0, Color_G=0.82, Color_B=0.6, Color_A=1.0, Power=1.0, UseAlpha=0),
            values(TimeToSpawn=1.0, NumPerSpawn=5, SpawnMinConus=0.0, SpawnMaxConus=22.0,
                   WhenBlend=0.4, InitSize=2.6, FinalSize=6.0, MinSpeed=5.0, MaxSpeed=12.0,
                   MinTimeLife=0.08, MaxTimeLife=0.2, MinRotSpeed=-3.0, MaxRotSpeed=3.0),
            values(ActiveOnStartUp=0)), attach("muzzle_" + tag, flash_axes) + REFLECTION))
        out.append(node("sparks " + tag, folder, "ParticaleEmmiter", props(
            values(TexName_filname="particle.jpg", TexName_path="Data/Textures/"),
            values(Color_R=1.0, Color_G=0.62, Color_B=0.28, Color_A=1.0, Power=1.0, UseAlpha=0),
            values(Gravity=0.55, TimeToSpawn=0.04, NumPerSpawn=7, SpawnMinConus=0.0,
                   SpawnMaxConus=32.0, WhenBlend=0.3, InitSize=0.22, FinalSize=0.08,
                   MinSpeed=8.0, MaxSpeed=20.0, MinTimeLife=0.35, MaxTimeLife=1.1),
            values(ActiveOnStartUp=0)), attach("muzzle_" + tag, flash_axes) + REFLECTION))
        out.append(node("smoke " + tag, folder, "ParticaleEmmiter", props(
            values(TexName_filname="gun_smoke.tga", TexName_path="Data/Textures/"),
            values(Color_R=0.52, Color_G=0.56, Color_B=0.64, Color_A=1.0, Power=0.42, UseAlpha=1),
            values(UseFog=1, fog_distance=900.0, fog_begin=200.0),
            values(Gravity=-0.01, TimeToSpawn=0.05, NumPerSpawn=3, SpawnMinConus=0.0,
                   SpawnMaxConus=25.0, WhenBlend=0.45, InitSize=1.6, FinalSize=9.0,
                   MinSpeed=0.6, MaxSpeed=3.0, MinTimeLife=4.0, MaxTimeLife=7.5,
                   MinRotSpeed=-0.3, MaxRotSpeed=0.3),
            values(ActiveOnStartUp=0)), attach("smoke_" + tag, smoke_axes) + REFLECTION))
        # Three guns of slightly different voice in turn, so a broadside is not one
        # sound repeated.
        out.append(node("boom " + tag, folder, "SFX", props(
            values(SFX="Data\\Sound\\cannon_%d.ogg" % ((g - 1) % 3 + 1), SND3D=1, Looped=0,
                   Volume=0.8, DistToFall=60.0, Distance=600.0),
            values(ActiveOnStartUp=0)), attach("muzzle_" + tag)))
    out.append(node("smoke bank " + side_name, folder, "ParticaleBoxEmmiter", props(
        values(sx=30.0, sy=3.0, sz=5.0),
        values(TexName_filname="gun_smoke.tga", TexName_path="Data/Textures/"),
        values(Color_R=0.5, Color_G=0.54, Color_B=0.62, Color_A=1.0, Power=0.32, UseAlpha=1),
        values(UseFog=1, fog_distance=900.0, fog_begin=200.0),
        values(Gravity=-0.01, TimeToSpawn=0.2, NumPerSpawn=3, SpawnMinConus=0.0,
               SpawnMaxConus=20.0, WhenBlend=1.0, InitSize=6.0, FinalSize=22.0,
               MinSpeed=0.8, MaxSpeed=2.0, MinTimeLife=14.0, MaxTimeLife=20.0,
               MinRotSpeed=-0.1, MaxRotSpeed=0.1),
        values(ActiveOnStartUp=0)), attach("smoke_" + side_name, bank_axes) + REFLECTION))
    return out


# Where some of a side's balls fall (world x, distance off the side) and after which gun,
# heard 1.6 s after its shot.
SPLASHES = ((3, 12.0, 220.0), (7, -4.0, 310.0), (11, -18.0, 180.0))
SPLASH_DELAY = 1.6


def ship_sounds():
    out = [node("timbers", "ship/sound", "SFX", props(
        values(x=0.0, y=2.0, z=0.0),
        values(SFX="Data\\Sound\\ship_timbers.ogg", SND3D=1, Looped=1, Volume=0.5,
               DistToFall=30.0, Distance=200.0),
        values(ActiveOnStartUp=1)))]
    out.append(node("ship bell", "ship/sound", "SFX", props(
        values(x=16.0, y=4.5, z=0.0),
        values(SFX="Data\\Sound\\ship_bell.ogg", SND3D=1, Looped=0, Volume=0.5,
               DistToFall=30.0, Distance=300.0),
        values(ActiveOnStartUp=0))))
    out.append(node("watch bell", "logic", "DualTriger", props(
        values(cmd1_name="activate", cmd2_name="activate", delay1=47.0, delay2=96.0, CycleWork=1),
        '<command> %s </command>' % values(Node="ship bell"), values(SendBothCmd=0))))
    for side, side_name in SIDES:
        off = 1.0 if side == "p" else -1.0   # port lies towards +z
        for k, (gun, x, distance) in enumerate(SPLASHES):
            out.append(node("splash %s%d" % (side, k + 1), "ship/%s guns" % side_name, "SFX", props(
                values(x=x, y=0.0, z=off * distance),
                values(SFX="Data\\Sound\\splash_%d.ogg" % (k + 1), SND3D=1, Looped=0,
                       Volume=0.6, DistToFall=80.0, Distance=800.0),
                values(ActiveOnStartUp=0))))
    return out


def orders():
    out = []
    for _, side_name in SIDES:
        out.append(node("order " + side_name, "logic", "Triger", props(
            values(TimeToSend=0.0),
            '<command> %s </command>' % values(Node="helm", command="Link",
                                                 p1="ready_" + side_name),
            values(ActiveOnStartUp=0))))
    return out


def scene_section():
    text = BEGIN
    text += ("    <!-- The ship (tools/blender/ship): midships on the waterline at the origin, the bow\n"
             "         towards +x, so the sea drifting along -x runs past it. It rolls with the\n"
             "         swell; sails and ensign ride its locators with their own loops; the glass\n"
             "         of its windows and lanterns shines unlit. A camera's end trigger orders a\n"
             "         broadside (\"order starboard\", \"order port\"); the helm holds it until the\n"
             "         swell comes round, and each shot flashes, throws sparks and smoke and\n"
             "         booms at its gun; some balls splash far off. Her timbers creak, and her\n"
             "         bell strikes the watch now and then. -->\n")
    for part in models() + lanterns() + lantern_glow():
        text += part
    for side, side_name in SIDES:
        for part in gun_nodes(side, side_name):
            text += part
    for part in ship_sounds() + orders():
        text += part
    text += END
    return text


# ---- the graphs -----------------------------------------------------------------------

def v(tag, value):
    return '<%s val="%s" />' % (tag, value)


def anim_node(name, sequence, looped, links, events=(), deflink=0):
    lines = ["  <AnimNode>", "    " + v("Name", name), "    " + v("DefLink", deflink if links else -1),
             "    " + v("AnimSequence", sequence), "    " + v("Looped", 1 if looped else 0)]
    for command, target, blend in links:
        lines += ["    <AnimLink>", "      " + v("command", command), "      " + v("AnimNode", target),
                  "      " + v("BlendTime", fmt(blend)), "    </AnimLink>"]
    for time, receiver, command, *args in events:
        lines += ["    <Event>", "      " + v("command", "command"), "      " + v("time", fmt(time)),
                  "      " + v("p1", receiver), "      " + v("p2", command)]
        for k, a in enumerate(args):
            lines.append("      " + v("p%d" % (k + 3), a))
        lines.append("    </Event>")
    lines.append("  </AnimNode>")
    return lines


def sequence(name):
    return ["  <AnimSequence>", "    " + v("Name", name), "    " + v("Path", "\\Data\\Meshes\\"),
            "  </AnimSequence>"]


def broadside_events(side, side_name):
    events = []
    for g in range(1, GUNS + 1):
        t = shot_seconds(g)
        tag = "%s%02d" % (side, g)
        if g == 1:
            events.append((BANK_FROM, "smoke bank " + side_name, "activate"))
        events += [(t, "flash " + tag, "activate"), (t, "sparks " + tag, "activate"),
                   (t, "smoke " + tag, "activate"), (t, "boom " + tag, "activate"),
                   (t + FLASH_ON, "flash " + tag, "deactivate"),
                   (t + SPARKS_ON, "sparks " + tag, "deactivate"),
                   (t + SMOKE_ON, "smoke " + tag, "deactivate")]
    events.append((BANK_TO, "smoke bank " + side_name, "deactivate"))
    for k, (gun, _, _) in enumerate(SPLASHES):
        events.append((shot_seconds(gun) + SPLASH_DELAY, "splash %s%d" % (side, k + 1), "activate"))
    return sorted(events, key=lambda e: e[0])


def ship_graph():
    lines = ['<?xml version="1.0" encoding="UTF-8" ?>',
             "<!-- Written by tools/scene/ship_scene.py: the ship rolls with the swell; a broadside",
             "     fires its side's guns from the bow aft, each shot's flash, sparks, smoke and boom",
             "     sent as commands at the time its gun recoils. -->",
             "<AnimGraph>", "  " + v("StartNode", "swell")]
    lines += anim_node("swell", 0, True,
                       [("broadside_starboard", "broadside_starboard", LINK_BLEND),
                        ("broadside_port", "broadside_port", LINK_BLEND)],
                       [(TICK, "helm", "Link", "tick")])
    for k, (side, side_name) in enumerate(SIDES):
        lines += anim_node("broadside_" + side_name, 1 + k, False,
                           [("swell", "swell", LINK_BLEND)], broadside_events(side, side_name))
    lines += sequence("ship_swell.ESA")
    lines += sequence("ship_broadside_starboard.ESA")
    lines += sequence("ship_broadside_port.ESA")
    lines.append("</AnimGraph>")
    return "\n".join(lines) + "\n"


def helm_graph():
    lines = ['<?xml version="1.0" encoding="UTF-8" ?>',
             "<!-- Written by tools/scene/ship_scene.py: the helm holds a broadside ordered by a",
             "     camera (Link ready_starboard or ready_port) until the ship's swell sends its",
             "     tick at the end of a roll; then it tells the ship to fire, so the broadside",
             "     starts where the swell starts and the ship does not jump. -->",
             "<AnimGraph>", "  " + v("StartNode", "steady")]
    readies = [("ready_" + n, "ready_" + n, 0.0) for _, n in SIDES]
    lines += anim_node("steady", 0, True, readies)
    for _, n in SIDES:
        lines += anim_node("ready_" + n, 0, True,
                           [("tick", "fire_" + n, 0.0), ("steady", "steady", 0.0)] +
                           [r for r in readies if r[0] != "ready_" + n])
    # An order while the guns are firing is not kept: the helm is back at steady when the
    # broadside's clip (as long as this one) ends.
    for _, n in SIDES:
        lines += anim_node("fire_" + n, 0, False, [("steady", "steady", 0.0)],
                           [(0.0, "ship", "Link", "broadside_" + n)])
    lines += sequence("ship_swell.ESA")
    lines.append("</AnimGraph>")
    return "\n".join(lines) + "\n"


def scene_text(current):
    a = current.find(BEGIN)
    b = current.find(END)
    if a < 0 or b < a:
        raise SystemExit("%s has no ship section (%r ... %r)" % (SCENE, BEGIN.strip(), END.strip()))
    return current[:a] + scene_section() + current[b + len(END):]


def main(argv):
    check = "--check" in argv
    with open(SCENE, encoding="utf-8") as fh:
        current = fh.read()
    wanted = {SCENE: scene_text(current), SHIP_GRAPH: ship_graph(), HELM_GRAPH: helm_graph()}
    status, stale = write_or_check(wanted, ROOT, "tools/scene/ship_scene.py", check)
    if status:
        return status
    for path in stale:
        print("wrote " + path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
