#pragma once
// Drawing shortcuts: work the renderer skips or does more cheaply where the picture stays
// the same (or within a small stated tolerance). Each one can be switched off on the
// command line (--no-shortcut NAME), so that its share of the frame time can be measured
// and the pictures with and without it compared.

#include <string>
#include <string_view>

namespace kelvo::render {

enum class TShortcut : int {
  kOceanFogCull,   // ocean patches wholly beyond the fog's end are drawn in the plain fog colour
  kOceanLod,       // distant ocean patches are drawn with coarser grids
  kOceanWakeTrim,  // the wake decal redraws only the rows of patches its square covers
  kSkyHidden,      // a sky box hidden behind an opaque one is not drawn
  kSkyLate,        // sky boxes are drawn after the opaque scene, behind it by depth
  kGlowSmall,      // the glow chain reads the picture once, at its small size
  kGlowIdle,       // the glow chain is skipped when nothing in the frame is bright enough
  kPlainPresent,   // at gamma 100 % the picture is presented without a gamma pass
  kSmokeThin,      // smoke puffs that add nothing seen are not drawn
  kCount,
};

// The command-line name of a shortcut ("ocean-fog-cull", ...).
std::string_view ShortcutName(TShortcut s);

// Every shortcut is on unless switched off.
bool ShortcutOn(TShortcut s);
void SetShortcut(TShortcut s, bool on);

// Switches off the shortcuts named in a comma-separated list ("all" names every one).
// False, with *error naming the unknown word, when a name is none of them; nothing is
// changed then.
bool SwitchOffShortcuts(std::string_view list, std::string* error);
// The same check without switching anything.
bool ShortcutListValid(std::string_view list, std::string* error);

// "ocean-fog-cull, ocean-lod, ..." for the help text and messages.
std::string ShortcutNames();

}  // namespace kelvo::render
