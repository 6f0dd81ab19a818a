#!/usr/bin/env python3
# The film of the default scene, written from one place: its shots (static cameras, and
# camera tracks written by `kelvo-mesh track` from key files in tools/scene/shots/), the
# gulls that circle the masts on tracks of their own with their cries, and nightfall: the
# night sky fading in over the dusk, the moon coming up, the sea's colours easing from
# dusk to night. The nodes go into data/Scene.xml between the "film: begin" and
# "film: end" comments.
#
#   tools/scene/film_scene.py [--kelvo-mesh PATH]           rewrite the section and keys
#   tools/scene/film_scene.py [--kelvo-mesh PATH] --check   exit 1 when a file differs
#
# PATH defaults to build/tools/kelvo-mesh/kelvo-mesh. The ship lies midships on the
# waterline at the origin, the bow towards +x, its starboard side towards -z; the moon
# stands towards +z (a little towards the bow), 12.6 degrees up, so the port side is
# moonlit and the starboard side stands dark against the moon's path.

import math
import os
import subprocess
import sys

sys.dont_write_bytecode = True
from generated import write_or_check  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SCENE = os.path.join(ROOT, "data", "Scene.xml")
SHOTS_DIR = os.path.join(HERE, "shots")
BEGIN = "    <!-- film: begin (written by tools/scene/film_scene.py; edit that, not this) -->\n"
END = "    <!-- film: end -->\n"
OLD_BEGIN = "    <!-- film: begin -->\n"

# Where shots look when nothing closer is meant: the middle of the ship's rig.
SHIP = (4.0, 14.0, 0.0)

# The shots. A static shot: eye, the point it looks at, field of view, seconds. A track
# shot: key points (position and the point looked at from there on), speed (ten units a
# second per 1), turn rate, field of view. "start" names a trigger fired as the shot
# begins: the two broadsides are ordered on shots that see the guns of that side, long
# enough for the swell to come round (up to ten seconds) and the twelve shots after it.
SHOTS = [
    dict(name="moonrise", what="at the waterline off the starboard quarter, the ship dark "
         "against the moon's path, the moon behind her sails; a slow drift",
         keys=[((-42, 2.6, -150), (2, 15, 0)), ((-22, 3.0, -146), (2, 15, 0))],
         speed=0.12, turn=0.05, fov=40),
    dict(name="orbit", what="a slow orbit round the stern and the starboard beam, rising",
         keys=[((4 + 70 * math.cos(math.radians(a)), 12 + 0.05 * (a - 200),
                 70 * math.sin(math.radians(a))), SHIP) for a in range(200, 291, 18)],
         speed=0.6, turn=0.1, fov=48),
    dict(name="gunports", what="off the moonlit port beam, drifting forward, the whole "
         "battery in a row; orders a port broadside (the smoke blows forward, clear of the "
         "camera)",
         keys=[((-30, 5, 55), (-8, 8, 0)), ((10, 6, 56), (12, 8, 0))],
         speed=0.22, turn=0.05, fov=46, start="order port"),
    dict(name="rigging", what="close off the port bow, looking up the moonlit sails against "
         "the sky; a slow rise",
         keys=[((30, 5, 24), (2, 27, 0)), ((18, 9, 27), (-4, 26, 0))],
         speed=0.09, turn=0.05, fov=50),
    dict(name="bow", what="low off the port bow: the stem cutting the swell, the afterglow "
         "behind the sails",
         eye=(70, 3.5, 24), look=(18, 13, 0), fov=48, time=12),
    dict(name="stern", what="off the starboard quarter close under the stern: the lit "
         "windows and the stern lantern",
         keys=[((-54, 9, -14), (-21, 11.5, 0)), ((-49, 10.5, -2), (-21, 11.5, 0))],
         speed=0.09, turn=0.05, fov=48),
    dict(name="silhouette", what="far off, low, a long lens: the ship in the moon's path",
         eye=(-85, 4, -430), look=(2, 12, 0), fov=16, time=14),
    dict(name="alongside", what="keeping pace off the dark starboard side; orders a "
         "starboard broadside",
         keys=[((-26, 7.5, -60), (-14, 10, 0)), ((-2, 8.0, -60), (10, 10, 0)),
               ((22, 8.5, -60), (30, 10, 0))],
         speed=0.27, turn=0.05, fov=45, start="order starboard"),
    dict(name="gull", what="a gull's swoop over the moonlit port quarter, down round the "
         "bow",
         keys=[((-34, 40, 40), (2, 18, 0)), ((0, 36, 46), (2, 18, 0)),
               ((30, 30, 36), (2, 16, 0)), ((50, 22, 6), (2, 14, 0))],
         speed=0.9, turn=0.08, fov=55),
    dict(name="guns", what="close over the port quarter, aft of the guns, looking forward "
         "along the battery; orders a port broadside",
         eye=(-34, 13, 26), look=(6, 4, 7), fov=42, time=20, start="order port"),
    dict(name="low watch", what="low off the starboard beam, the ship against the moon; "
         "orders a starboard broadside",
         eye=(0, 5, -70), look=(4, 12, 0), fov=45, time=18, start="order starboard"),
]

# Gulls circling the masts: centre, radius, height, rise and fall, speed, which way round,
# the cry each carries, and the gull's own start in its flight.
GULLS = [
    dict(name="gull 1", centre=(2, 0, 0), radius=26, height=31, swing=4, speed=1.0, sense=1,
         cry="gull_1.ogg", link="cruise", delay=0.0),
    dict(name="gull 2", centre=(8, 0, 4), radius=18, height=38, swing=3, speed=0.9, sense=-1,
         cry="gull_2.ogg", link="glide", delay=1.3),
    dict(name="gull 3", centre=(-6, 0, -6), radius=34, height=25, swing=5, speed=1.1, sense=1,
         cry="gull_3.ogg", link="flap", delay=2.1),
    dict(name="gull 4", centre=(14, 0, 10), radius=42, height=44, swing=6, speed=1.2, sense=-1,
         cry=None, link="cruise", delay=0.7),
]
GULL_HEIGHT = 0.139  # the model's rest-pose height: real size

# Nightfall: the night over the dusk, the moon rising, the sea's colours after them.
NIGHT_SECONDS = 80
MOON_SECONDS = 70
NIGHT_ENV = (0.5, 0.55, 0.65)
NIGHT_WATER = (0.01, 0.016, 0.028)


def fmt(v):
    s = "%.4f" % v
    s = s.rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


def val(key, v):
    return '<%s val="%s"/>' % (key, v if isinstance(v, str) else fmt(v))


def norm(v):
    n = math.sqrt(sum(c * c for c in v))
    return tuple(c / n for c in v)


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def look_rows(eye, at):
    """A static camera's rotation: rows right, up, forward (the third row looks)."""
    f = norm(tuple(at[i] - eye[i] for i in range(3)))
    r = norm((f[2], 0.0, -f[0]))
    u = cross(f, r)
    return r, u, f


def keys_text(shot):
    lines = ["# " + shot["name"] + ": " + shot["what"] + ".",
             "# Written by tools/scene/film_scene.py, which also writes the camera node with",
             "#   kelvo-mesh track --camera --name '%s' --fov %s%s THIS" %
             (shot["name"], fmt(shot["fov"]),
              (" --start '%s'" % shot["start"]) if shot.get("start") else "")]
    for pos, at in shot["keys"]:
        lines.append("%s %s %s  speed=%s turn=%s look=%s,%s,%s" %
                     (fmt(pos[0]), fmt(pos[1]), fmt(pos[2]), fmt(shot["speed"]),
                      fmt(shot["turn"]), fmt(at[0]), fmt(at[1]), fmt(at[2])))
    return "\n".join(lines) + "\n"


def gull_keys(g):
    lines = ["# %s: a loop round the masts, written by tools/scene/film_scene.py." % g["name"]]
    steps = 12
    for i in range(steps):
        a = 2 * math.pi * i / steps * g["sense"]
        x = g["centre"][0] + g["radius"] * math.cos(a)
        z = g["centre"][2] + g["radius"] * math.sin(a)
        y = g["height"] + g["swing"] * math.sin(2 * a + 0.7)
        lines.append("%s %s %s  speed=%s" % (fmt(x), fmt(y), fmt(z), fmt(g["speed"])))
    return "\n".join(lines) + "\n"


def keys_file(name):
    return os.path.join(SHOTS_DIR, name.replace(" ", "_") + ".keys")


def run_track(kelvo_mesh, args, keys_path, text):
    # The tool reads a file: the text as it is meant to be, whatever is on disk.
    tmp = keys_path + ".tmp"
    with open(tmp, "w", encoding="utf-8", newline="\n") as fh:
        fh.write(text)
    try:
        out = subprocess.run([kelvo_mesh, "track"] + args + [tmp], check=True,
                             capture_output=True, text=True).stdout
    finally:
        os.remove(tmp)
    return "".join("    " + line + "\n" for line in out.splitlines() if line.strip())


def static_camera(shot):
    rows = look_rows(shot["eye"], shot["look"])
    m = " ".join(val("m%d%d" % (i + 1, j + 1), rows[i][j]) for i in range(3) for j in range(3))
    props = [val("x", shot["eye"][0]), val("y", shot["eye"][1]), val("z", shot["eye"][2]),
             "<Mat_Rotate> " + m + " </Mat_Rotate>", val("time", shot["time"]),
             val("FOV", shot["fov"])]
    if shot.get("start"):
        props.append(val("Str_Triger", shot["start"]))
    return ("    <!-- %s: %s. -->\n    <Node>\n      %s %s %s\n      <Properties>\n"
            "        %s\n      </Properties>\n    </Node>\n" %
            (shot["name"], shot["what"], val("Name", shot["name"]), val("TreePath", "cameras"),
             val("Type", "StaticCamera"), "\n        ".join(props)))


def gull_nodes(g, kelvo_mesh, files):
    track = g["name"] + " flight"
    text = gull_keys(g)
    path = keys_file(track)
    files[path] = text
    out = "    <!-- %s: circles the masts (%s m round, about %s m up). -->\n" % (
        g["name"], fmt(g["radius"]), fmt(g["height"]))
    out += run_track(kelvo_mesh, ["--loop", "--name", track], path, text)
    out += ("    <Node>\n      %s %s %s\n      <Properties>\n        %s %s\n        %s\n"
            "      </Properties>\n      <GFX> %s <Properties> %s </Properties> </GFX>\n"
            "      <GFX> %s <Properties/> </GFX>\n    </Node>\n" %
            (val("Name", g["name"]), val("TreePath", "gulls"), val("Type", "Model"),
             val("sx", GULL_HEIGHT), val("FileName", "gull.EMD"),
             val("AnimGraphName", "gull.eap"), val("Type", "Track"), val("TrackName", track),
             val("Type", "DynamicLghting")))
    if g["cry"]:
        out += ("    <Node>\n      %s %s %s\n      <Properties>\n        %s %s\n"
                "        %s %s %s %s\n      </Properties>\n"
                "      <GFX> %s <Properties> %s </Properties> </GFX>\n    </Node>\n" %
                (val("Name", g["name"] + " cry"), val("TreePath", "sound/gulls"),
                 val("Type", "SFX"), val("SFX", "Data\\Sound\\" + g["cry"]), val("SND3D", "1"),
                 val("Distance", "220"), val("DistToFall", "40"), val("Volume", "0.35"),
                 val("ActiveOnStartUp", "0"), val("Type", "Track"), val("TrackName", track)))
    return out


def command(node, name, *params):
    ps = "".join(" " + val("p%d" % (i + 1), p if isinstance(p, str) else fmt(p))
                 for i, p in enumerate(params))
    return "        <command> %s %s%s </command>\n" % (val("Node", node), val("command", name), ps)


def trigger(name, when, commands, note):
    return ("    <!-- %s -->\n    <Node>\n      %s %s %s\n      <Properties>\n        %s\n"
            "%s      </Properties>\n    </Node>\n" %
            (note, val("Name", name), val("TreePath", "logic"), val("Type", "Triger"),
             val("TimeToSend", when), "".join(commands)))


def section(kelvo_mesh, files):
    out = BEGIN
    out += ("    <!-- The shots: the director shows them in a shuffled order, never one twice in\n"
            "         a row, and cross-fades from each to the next. -->\n")
    for shot in SHOTS:
        if "keys" in shot:
            text = keys_text(shot)
            path = keys_file(shot["name"])
            files[path] = text
            args = ["--camera", "--name", shot["name"], "--fov", fmt(shot["fov"])]
            if shot.get("start"):
                args += ["--start", shot["start"]]
            out += "    <!-- %s: %s. -->\n" % (shot["name"], shot["what"])
            out += run_track(kelvo_mesh, args, path, text)
        else:
            out += static_camera(shot)
    out += ("    <!-- Gulls round the masts, each on a loop of its own, some crying as they "
            "pass. -->\n")
    for g in GULLS:
        out += gull_nodes(g, kelvo_mesh, files)
    out += ("    <Node>\n      %s %s %s\n      <Properties>\n        %s %s\n"
            "        %s %s %s\n" %
            (val("Name", "gull cries"), val("TreePath", "logic"), val("Type", "DualTriger"),
             val("cmd1_name", "activate"), val("cmd2_name", "activate"), val("delay1", "9"),
             val("delay2", "17"), val("CycleWork", "1")))
    for g in GULLS:
        if g["cry"]:
            out += "        <command> %s </command>\n" % val("Node", g["name"] + " cry")
    out += "        %s\n      </Properties>\n    </Node>\n" % val("SendBothCmd", "0")
    # Each gull starts its flight at its own moment, so no two beat their wings together.
    for g in GULLS:
        out += trigger(g["name"] + " wings", g["delay"],
                       [command(g["name"], "Link", g["link"])],
                       "%s takes up its %s %s s into the film." % (g["name"], g["link"],
                                                                 fmt(g["delay"])))
    c255 = lambda c: tuple(x * 255 for x in c)  # noqa: E731
    out += trigger("nightfall", 0.5, [
        command("opening", "vanish", 2.5),
        command("night sky", "appear", NIGHT_SECONDS),
        command("moon", "setPower", 0.3, MOON_SECONDS),
        command("sea", "setEnvColor", *c255(NIGHT_ENV), NIGHT_SECONDS),
        command("sea", "setWtColor", *c255(NIGHT_WATER), NIGHT_SECONDS),
    ], "Nightfall: the film opens from black at dusk; over %s s the night sky fades in "
       "over it,\n         the moon comes up and the sea darkens from the dusk's colours "
       "to the night's." % NIGHT_SECONDS)
    out += END
    return out


def main(argv):
    check = "--check" in argv
    kelvo_mesh = os.path.join(ROOT, "build", "tools", "kelvo-mesh", "kelvo-mesh")
    if "--kelvo-mesh" in argv:
        kelvo_mesh = argv[argv.index("--kelvo-mesh") + 1]
    if not os.access(kelvo_mesh, os.X_OK):
        raise SystemExit("no kelvo-mesh at %s (build it, or give --kelvo-mesh PATH)" % kelvo_mesh)
    with open(SCENE, encoding="utf-8") as fh:
        current = fh.read()
    begin = current.find(BEGIN)
    if begin < 0:
        begin = current.find(OLD_BEGIN)
    end = current.find(END)
    if begin < 0 or end < begin:
        raise SystemExit("%s has no film section (%r ... %r)" % (SCENE, BEGIN.strip(),
                                                                 END.strip()))
    files = {}
    os.makedirs(SHOTS_DIR, exist_ok=True)
    files[SCENE] = current[:begin] + section(kelvo_mesh, files) + current[end + len(END):]
    status, _ = write_or_check(files, ROOT, "tools/scene/film_scene.py", check)
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
