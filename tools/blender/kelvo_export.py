# What every model script shares: its arguments, an empty scene to start from, events
# from pose markers, and the glTF export with the settings `kelvo-mesh import` expects
# (docs/authoring.md). Runs inside Blender: blender --background --factory-startup
# --python SCRIPT -- --out DIR [ARGS].
import argparse
import pathlib
import sys

import bpy


def arguments(extra=None):
    """The arguments after "--": --out DIR, plus whatever extra(parser) adds."""
    parser = argparse.ArgumentParser(prog=pathlib.Path(sys.argv[0]).name)
    parser.add_argument("--out", type=pathlib.Path, required=True,
                        help="folder for the files the script writes")
    if extra is not None:
        extra(parser)
    argv = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    args = parser.parse_args(argv)
    args.out.mkdir(parents=True, exist_ok=True)
    return args


def empty_scene(fps=25):
    """Removes factory startup's cube, camera and light and every data block left."""
    bpy.ops.wm.read_factory_settings(use_empty=True)
    scene = bpy.context.scene
    scene.render.fps = fps
    scene.render.fps_base = 1.0
    scene.frame_start = 0
    return scene


def markers_to_events(action, fps=None):
    """Copies the action's pose markers, named "RECEIVER COMMAND [ARG ...]", into its
    custom property kelvo_events, timed in seconds from the action's first frame."""
    if fps is None:
        fps = bpy.context.scene.render.fps / bpy.context.scene.render.fps_base
    first = action.frame_range[0]
    events = []
    for marker in sorted(action.pose_markers, key=lambda m: (m.frame, m.name)):
        words = marker.name.split()
        if len(words) < 2:
            raise ValueError(f"marker {marker.name!r} of {action.name}: want RECEIVER COMMAND")
        events.append(f"{(marker.frame - first) / fps:.4f} {' '.join(words)}")
    if events:
        action["kelvo_events"] = "; ".join(events)


def export_glb(path, **overrides):
    """Writes the scene as a binary glTF file. Each action becomes an animation over its
    own frame range; custom properties go along as extras (events, kelvo_loop,
    kelvo_start); shape key normals stay out (the saver never reads them)."""
    settings = dict(
        filepath=str(path),
        export_format="GLB",
        export_yup=True,
        export_apply=False,
        export_extras=True,
        export_cameras=False,
        export_lights=False,
        export_animations=True,
        export_frame_range=False,
        export_force_sampling=True,
        export_nla_strips=True,
        export_def_bones=True,
        export_skins=True,
        export_all_influences=False,
        export_morph=True,
        export_morph_normal=False,
        export_morph_tangent=False,
        export_tangents=False,
        export_colors=False,
        export_optimize_animation_size=False,
    )
    settings.update(overrides)
    result = bpy.ops.export_scene.gltf(**settings)
    if result != {"FINISHED"}:
        raise RuntimeError(f"glTF export of {path} failed: {result}")
