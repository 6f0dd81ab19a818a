#!/usr/bin/env bash
# Frame time of a 64 x 64 terrain at 1024x768: three ground materials cross-fading on a
# hilly grid, lit by an ambient and a direction light and fogged, with pebble decals and
# about 5000 swaying grass blades, seen from a camera standing on it under the night sky.
# The same scene without the terrain gives the cost of everything else.
# Usage: bench/terrain_timing.sh [build-dir] [frames] [runs]
set -euo pipefail

build="${1:-build}"
frames="${2:-300}"
runs="${3:-3}"
here="$(cd "$(dirname "$0")" && pwd)"
data="$(mktemp -d)"
bare="$(mktemp -d)"
trap 'rm -rf "$data" "$bare"' EXIT

# The scene around the terrain; $1 is the terrain node (or nothing).
scene() {
  cat <<XML
<?xml version="1.0" encoding="UTF-8"?>
<Scene>
  <xc val="0"/> <yc val="12"/> <zc val="-70"/> <alpha val="90"/> <betta val="-10"/>
  <SceneObjects>
    <Node>
      <Name val="view"/> <TreePath val="cameras"/> <Type val="StaticCamera"/>
      <Properties>
        <x val="0"/> <y val="12"/> <z val="-70"/>
        <Mat_Rotate>
          <m11 val="1"/> <m12 val="0"/> <m13 val="0"/>
          <m21 val="0"/> <m22 val="0.985"/> <m23 val="0.174"/>
          <m31 val="0"/> <m32 val="-0.174"/> <m33 val="0.985"/>
        </Mat_Rotate>
        <time val="1000"/> <FOV val="50"/>
      </Properties>
    </Node>
    <Node>
      <Name val="sky"/> <TreePath val="sky"/> <Type val="SkyBox"/>
      <Properties> <power val="1"/> <Side val="night_front.jpg"/> <Side val="night_back.jpg"/> <Side val="night_right.jpg"/> <Side val="night_left.jpg"/> <Side val="night_up.jpg"/> <Side val="night_down.jpg"/> </Properties>
    </Node>
    <Node>
      <Name val="air"/> <TreePath val="lights"/> <Type val="AmbientLight"/>
      <Properties> <R val="0.3"/> <G val="0.32"/> <B val="0.4"/> </Properties>
    </Node>
    <Node>
      <Name val="moonlight"/> <TreePath val="lights"/> <Type val="DirectionLight"/>
      <Properties>
        <m11 val="1"/> <m12 val="0"/> <m13 val="0"/>
        <m21 val="0"/> <m22 val="-0.8"/> <m23 val="0.6"/>
        <m31 val="0"/> <m32 val="-0.6"/> <m33 val="-0.8"/>
        <R val="0.5"/> <G val="0.55"/> <B val="0.7"/>
      </Properties>
    </Node>
$1
    <Node> <Name val="director"/> <Type val="SaverController"/> </Node>
  </SceneObjects>
</Scene>
XML
}

# 64 x 64 samples over 160 x 160 units: rolling hills, sand low, rock high, turf between;
# grass on the turf (two blades a sample), two decals.
terrain() {
  awk 'BEGIN {
    n = 64; size = 160; step = size / (n - 1)
    print "    <Node>"
    print "      <Name val=\"land\"/> <TreePath val=\"land\"/> <Type val=\"Terrain\"/>"
    print "      <Properties>"
    print "        <Material> <TexName val=\"rock.jpg\"/> </Material>"
    print "        <Material> <TexName val=\"turf.jpg\"/> </Material>"
    print "        <Material> <TexName val=\"sand.jpg\"/> </Material>"
    printf "        <sizeX val=\"%d\"/> <sizeZ val=\"%d\"/> <NumX val=\"%d\"/> <NumZ val=\"%d\"/>\n", size, size, n, n
    grass = ""
    for (i = 0; i < n; i++) for (j = 0; j < n; j++) {
      x = j * step - size / 2; z = size / 2 - i * step
      h = 6 * sin(x * 0.05) * cos(z * 0.04) + 3 * sin(x * 0.13 + z * 0.09) + 2
      m = h < 0 ? 3 : (h > 7 ? 1 : 2)
      printf "        <LandCell> <TextIndex val=\"%d\"/> <Height val=\"%.2f\"/> </LandCell>\n", m, h
      grass = grass sprintf("<Intencity val=\"%d\"/>", m == 2 ? 2 : 0)
    }
    print "        <fgR1 val=\"0.03\"/> <fgG1 val=\"0.045\"/> <fgB1 val=\"0.1\"/> <fgDistance val=\"400\"/> <isFogged val=\"1\"/>"
    print "      </Properties>"
    print "      <GFX> <Type val=\"Decals\"/> <Properties>"
    print "        <Decal> <x val=\"-10\"/> <z val=\"-40\"/> <dx val=\"16\"/> <dz val=\"16\"/> <angle val=\"20\"/> <TexName val=\"pebbles.tga\"/> </Decal>"
    print "        <Decal> <x val=\"14\"/> <z val=\"-30\"/> <dx val=\"10\"/> <dz val=\"10\"/> <angle val=\"70\"/> <TexName val=\"pebbles.tga\"/> </Decal>"
    print "      </Properties> </GFX>"
    print "      <GFX> <Type val=\"Grass\"/> <Properties> <Grass> <TexName val=\"grass_blades.tga\"/>"
    print "        <MinHgt val=\"0.8\"/> <MaxHgt val=\"1.6\"/> <MinWd val=\"0.8\"/> <MaxWd val=\"1.4\"/>"
    print "        " grass
    print "      </Grass> </Properties> </GFX>"
    print "    </Node>"
  }'
}

mkdir -p "$data/Data" "$bare/Data"
scene "$(terrain)" > "$data/Data/Scene.xml"
scene "" > "$bare/Data/Scene.xml"
echo "with the terrain:"
SIZE=1024x768 "$here/saver_timing.sh" "$build" "$frames" "$runs" --data "$data"
echo "the same scene without it:"
SIZE=1024x768 "$here/saver_timing.sh" "$build" "$frames" "$runs" --data "$bare"
