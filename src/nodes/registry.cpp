// The one list of every node type and GFX type, in registration order.

#include "scene/registry.h"

#include <memory>

#include "nodes/ambient_light.h"
#include "nodes/back2d.h"
#include "nodes/billboards.h"
#include "nodes/camera_track.h"
#include "nodes/clock3d.h"
#include "nodes/direction_light.h"
#include "nodes/dual_triger.h"
#include "nodes/fade.h"
#include "nodes/flat_ocean.h"
#include "nodes/gfx_attach.h"
#include "nodes/gfx_decals.h"
#include "nodes/gfx_dynamic_lighting.h"
#include "nodes/gfx_global_shadow.h"
#include "nodes/gfx_grass.h"
#include "nodes/gfx_proj_texture.h"
#include "nodes/gfx_ptl_flare.h"
#include "nodes/gfx_reflection.h"
#include "nodes/gfx_terra_hide.h"
#include "nodes/gfx_track.h"
#include "nodes/glow.h"
#include "nodes/model.h"
#include "nodes/music.h"
#include "nodes/ocean.h"
#include "nodes/particale_box_emmiter.h"
#include "nodes/particale_emmiter.h"
#include "nodes/particale_model_box_emmiter.h"
#include "nodes/particale_model_emmiter.h"
#include "nodes/point_light.h"
#include "nodes/saver_controller.h"
#include "nodes/sfx.h"
#include "nodes/skybox.h"
#include "nodes/static_camera.h"
#include "nodes/sun.h"
#include "nodes/terrain.h"
#include "nodes/track.h"
#include "nodes/triger.h"

namespace kelvo::scene {

namespace {
// Each call hands a newly made descriptor to the registry, which takes ownership through the
// unique_ptr. A new node type needs its header included above and one line here. Moving a line
// changes the registration order, so append or insert with care.
void RegisterNodeTypes(TTypeRegistry& registry) {
  registry.AddNodeType(std::make_unique<TNode_BillBoards_Desc>());
  registry.AddNodeType(std::make_unique<TNode_Model_Desc>());
  registry.AddNodeType(std::make_unique<TNode_AmbientLight_Desc>());
  registry.AddNodeType(std::make_unique<TNode_DirectionLight_Desc>());
  registry.AddNodeType(std::make_unique<TNode_PointLight_Desc>());
  registry.AddNodeType(std::make_unique<TNode_SkyBox_Desc>());
  registry.AddNodeType(std::make_unique<TNode_Sun_Desc>());
  registry.AddNodeType(std::make_unique<TNode_ParticaleBoxEmmiter_Desc>());
  registry.AddNodeType(std::make_unique<TNode_ParticaleEmmiter_Desc>());
  // The model box emitter derives from the model point emitter, yet inheritance registers nothing:
  // both need a descriptor of their own, because the type name, editor layout and scale flag
  // differ.
  registry.AddNodeType(std::make_unique<TNode_ParticaleModelBoxEmmiter_Desc>());
  registry.AddNodeType(std::make_unique<TNode_ParticaleModelEmmiter_Desc>());
  registry.AddNodeType(std::make_unique<TNode_Terra_Desc>());
  registry.AddNodeType(std::make_unique<TNode_FlatOcean_Desc>());
  registry.AddNodeType(std::make_unique<TNode_Ocean_Desc>());
  registry.AddNodeType(std::make_unique<TNode_Track_Desc>());
  registry.AddNodeType(std::make_unique<TNode_CameraTrack_Desc>());
  registry.AddNodeType(std::make_unique<TNode_StaticCamera_Desc>());
  registry.AddNodeType(std::make_unique<TNode_DualTriger_Desc>());
  registry.AddNodeType(std::make_unique<TNode_Triger_Desc>());
  registry.AddNodeType(std::make_unique<TNode_Music_Desc>());
  // This type is registered under the name "SFX", not under its class name; scene data and lookups
  // by type name have to use that spelling.
  registry.AddNodeType(std::make_unique<TNode_Sound_Desc>());
  registry.AddNodeType(std::make_unique<TNode_Back2D_Desc>());
  registry.AddNodeType(std::make_unique<TNode_Fade_Desc>());
  registry.AddNodeType(std::make_unique<TNode_PostEff_Glow_Desc>());
  registry.AddNodeType(std::make_unique<TNode_Clock3D_Desc>());
  // This descriptor differs from the plain ones: it reports "SceneController" as its root kind and
  // its Clone returns null.
  registry.AddNodeType(std::make_unique<TNode_SaverController_Desc>());
}

// The GFX descriptors go in through AddGfxType and are counted apart from the node types, although
// their class names also begin with TNode_. Adding one to the other function would put it in the
// wrong list.
void RegisterGfxTypes(TTypeRegistry& registry) {
  registry.AddGfxType(std::make_unique<TNode_GFX_Attach_Desc>());
  registry.AddGfxType(std::make_unique<TNode_GFX_PerPixelLighting_Desc>());
  registry.AddGfxType(std::make_unique<TNode_GFX_PL_Flare_Desc>());
  registry.AddGfxType(std::make_unique<TNode_GFX_GlobalTerra_Desc>());
  registry.AddGfxType(std::make_unique<TNode_GFX_TerraDecal_Desc>());
  registry.AddGfxType(std::make_unique<TNode_GFX_TerraGrass_Desc>());
  registry.AddGfxType(std::make_unique<TNode_GFX_TerraHide_Desc>());
  registry.AddGfxType(std::make_unique<TNode_GFX_OceanProj_Desc>());
  registry.AddGfxType(std::make_unique<TNode_GFX_Reflection_Desc>());
  registry.AddGfxType(std::make_unique<TNode_GFX_Track_Desc>());
}
}  // namespace

// Fills the registry it is given and does not look at what is already there, so a caller with its
// own registry should pass an empty one. Node types go in before GFX types.
void RegisterAllTypes(TTypeRegistry& registry) {
  RegisterNodeTypes(registry);
  RegisterGfxTypes(registry);
}

// Fills the shared registry and can be called repeatedly: once it holds a type, later calls return
// at once.
void RegisterAllTypes() {
  TTypeRegistry& registry = TTypeRegistry::Instance();
  // One entry of either kind is enough to skip the whole list. A type added to the shared registry
  // by hand before this call would therefore keep the others out.
  if (registry.NodeTypeCount() > 0 || registry.GfxTypeCount() > 0) return;
  RegisterAllTypes(registry);
}

}  // namespace kelvo::scene
