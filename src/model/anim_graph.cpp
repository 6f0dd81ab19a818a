// TAnimGraph: reading the document, the clock and its state machine, links, events and
// the skeleton blend.

#include "model/anim_graph.h"

#include <strings.h>
#include <tinyxml2.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "media/log.h"
#include "platform/math/quaternion.h"
#include "scene/commands.h"
#include "scene/scene_values.h"

namespace kelvo::model {

namespace {

using tinyxml2::XMLElement;

// Compares without regard to letter case; a null on either side is a mismatch, because strcasecmp
// needs two real strings.
bool SameName(const char* a, const char* b) {
  return a != nullptr && b != nullptr && strcasecmp(a, b) == 0;
}

// Whole milliseconds of dt, the fraction dropped; kept inside the clock's range.
int64_t Milliseconds(float dt) {
  // Each call truncates separately and carries nothing over, so a dt of 0.0167 s gives 16 ms and
  // the remaining 0.7 ms is lost.
  const double ms = std::trunc(static_cast<double>(dt) * 1000.0);
  // NaN and infinity have no integer value to cast to, so such a dt leaves the clock where it is.
  if (!std::isfinite(ms)) return 0;
  constexpr double kLimit = std::numeric_limits<int32_t>::max();
  return static_cast<int64_t>(std::fmax(-kLimit, std::fmin(kLimit, ms)));
}

// The sum is formed in 64 bits and saturated here, so a clock near the int32 limit stops there
// instead of overflowing.
int32_t ClampToClock(int64_t value) {
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value > kMax ? kMax : (value < kMin ? kMin : value));
}

// Flags are on only for the value 1.
void ReadFlag(const XMLElement* parent, const char* key, bool* dest) {
  int value = 0;
  // When ReadInt reports no value, *dest keeps the default the node was built with; a value of 2
  // or -1 switches the flag off.
  if (scene::ReadInt(parent, key, &value)) *dest = value == 1;
}

TAnimLink ReadLink(const XMLElement* element) {
  TAnimLink link;
  scene::ReadText(element, "command", link.command, sizeof link.command);
  scene::ReadText(element, "AnimNode", link.target, sizeof link.target);
  scene::ReadFloat(element, "BlendTime", &link.blend_time);
  return link;
}

TAnimEvent ReadEvent(const XMLElement* element) {
  TAnimEvent event;
  scene::ReadText(element, "command", event.command, sizeof event.command);
  scene::ReadFloat(element, "time", &event.time);
  for (int i = 0; i < kAnimEventParamCount; ++i) {
    char key[4];
    // i = 0 reads "p1" and i = 6 reads "p7", so two characters and the terminator fit in key.
    std::snprintf(key, sizeof key, "p%d", i + 1);
    scene::ReadText(element, key, event.params[i], sizeof event.params[i]);
  }
  return event;
}

TAnimGraphNode ReadNode(const XMLElement* element) {
  TAnimGraphNode node;
  scene::ReadText(element, "Name", node.name, sizeof node.name);
  scene::ReadInt(element, "DefLink", &node.def_link);
  scene::ReadInt(element, "StartFrame", &node.start_frame);
  scene::ReadInt(element, "EndFrame", &node.end_frame);
  scene::ReadInt(element, "AnimSequence", &node.anim_sequence);
  ReadFlag(element, "Looped", &node.looped);
  ReadFlag(element, "LogicNode", &node.logic_node);
  ReadFlag(element, "RNDLinkMove", &node.rnd_link_move);
  // One pass over the children keeps links and events in document order, which matters because
  // def_link is an index into links.
  for (const XMLElement* e = element->FirstChildElement(); e != nullptr;
       e = e->NextSiblingElement()) {
    if (std::strcmp(e->Name(), "AnimLink") == 0) node.links.push_back(ReadLink(e));
    if (std::strcmp(e->Name(), "Event") == 0) node.events.push_back(ReadEvent(e));
  }
  // A node with links never keeps -1, even if the document says so: its first link becomes the
  // default. After this, -1 occurs only on nodes without links.
  if (!node.links.empty() && node.def_link == -1) node.def_link = 0;
  return node;
}

// The clip class a sequence's file name asks for; null for any other extension.
std::unique_ptr<TAnimClip> MakeClip(const char* file_name, bool* skeletal) {
  // The last dot counts, so "walk.01.esa" has the extension "esa"; a name without a dot gets an
  // empty one and yields no clip.
  const char* dot = std::strrchr(file_name, '.');
  const char* extension = dot != nullptr ? dot + 1 : "";
  *skeletal = strcasecmp(extension, "ESA") == 0;
  if (*skeletal) return std::make_unique<TESAAnimClip>();
  if (strcasecmp(extension, "EFA") == 0) return std::make_unique<TEFAAnimClip>();
  return nullptr;
}

}  // namespace

TAnimGraph::TAnimGraph(TAnimLoader& loader) : loader_(loader) {
  Clear();
}

TAnimGraph::~TAnimGraph() = default;

// Nodes, clips and start_ stay, so Reset can start the same graph again. The handlers are gone and
// must be added anew, and the emptied bones let a later read take a fresh skeleton.
void TAnimGraph::Clear() {
  bones.clear();
  current_ = -1;
  clock_ = 0;
  blend_total_ = 0;
  blend_remaining_ = 0;
  started_ = false;
  handlers_.clear();
}

// ---- reading --------------------------------------------------------------------------------

bool TAnimGraph::Read(const char* path) {
  tinyxml2::XMLDocument document;
  if (path == nullptr) return false;
  // The result is not tested here because the document keeps its error state, which ReadDocument
  // checks first.
  document.LoadFile(path);
  return ReadDocument(document, path);
}

bool TAnimGraph::ReadText(const char* text, size_t size, const char* source) {
  tinyxml2::XMLDocument document;
  if (text == nullptr) return false;
  document.Parse(text, size);
  return ReadDocument(document, source != nullptr ? source : "text");
}

bool TAnimGraph::ReadDocument(const tinyxml2::XMLDocument& document, const char* source) {
  if (document.Error()) {
    TLog::Instance().Problem("animation graph %s cannot be read, %s", source,
                             scene::DescribeXmlError(document).c_str());
    return false;
  }
  const XMLElement* root = document.FirstChildElement("AnimGraph");
  if (root == nullptr) {
    TLog::Instance().Problem("animation graph %s has no AnimGraph element", source);
    return false;
  }
  char start_name[64] = "";
  scene::ReadText(root, "StartNode", start_name, sizeof start_name);

  // Both refusals lie above this point, so a rejected document leaves the old graph intact; from
  // here on it is replaced.
  nodes_.clear();
  for (const XMLElement* e = root->FirstChildElement("AnimNode"); e != nullptr;
       e = e->NextSiblingElement("AnimNode")) {
    nodes_.push_back(ReadNode(e));
  }
  // Must come before Reset, which needs the start node's clip to know the duration it picks a
  // random point from.
  ReadSequences(root);

  start_ = FindNode(start_name);
  // A missing or unmatched StartNode falls back to the first node; start_ stays -1 only when the
  // document has no nodes.
  if (start_ < 0 && !nodes_.empty()) start_ = 0;
  // Reset returns early when start_ is -1, so without this line an empty document would leave
  // current_ indexing the nodes just removed.
  current_ = start_;
  Reset();
  return true;
}

void TAnimGraph::ReadSequences(const XMLElement* root) {
  clips_.clear();
  for (const XMLElement* e = root->FirstChildElement("AnimSequence"); e != nullptr;
       e = e->NextSiblingElement("AnimSequence")) {
    char name[128] = "";
    char path[128] = "";
    scene::ReadText(e, "Path", path, sizeof path);
    scene::ReadText(e, "Name", name, sizeof name);
    bool skeletal = false;
    std::unique_ptr<TAnimClip> clip = MakeClip(name, &skeletal);
    // A skipped sequence takes no slot, so a node's anim_sequence counts only ESA and EFA entries.
    if (clip == nullptr) continue;
    // The skeleton comes from an ESA file and only while bones is empty; if one yields no bones,
    // the next ESA sequence is tried.
    if (skeletal && bones.empty()) {
      std::vector<uint8_t> data;
      if (loader_.ReadClipBytes(name, path, &data)) ReadEsaSkeleton(data, &bones);
    }
    if (!loader_.LoadClip(*clip, name, path)) {
      TLog::Instance().Write("Animation clip %s%s not loaded", path, name);
    }
    // A clip that failed to load is still stored, which keeps the indices of the clips after it
    // unchanged.
    clips_.push_back(std::move(clip));
  }
}

// ---- lookups --------------------------------------------------------------------------------

int TAnimGraph::FindNode(const char* name) const {
  for (size_t i = 0; i < nodes_.size(); ++i) {
    if (SameName(nodes_[i].name, name)) return static_cast<int>(i);
  }
  return -1;
}

// Both indices are checked here, so callers may pass -1 or a node whose anim_sequence is out of
// range and need only test for null.
TAnimClip* TAnimGraph::ClipOf(int node) const {
  if (node < 0 || static_cast<size_t>(node) >= nodes_.size()) return nullptr;
  const int32_t index = nodes_[static_cast<size_t>(node)].anim_sequence;
  if (index < 0 || static_cast<size_t>(index) >= clips_.size()) return nullptr;
  return clips_[static_cast<size_t>(index)].get();
}

// A node without a clip runs on the duration an unloaded clip has.
int32_t TAnimGraph::DurationOf(int node) const {
  const TAnimClip* clip = ClipOf(node);
  const int32_t d = clip != nullptr ? clip->Duration() : kDefaultClipDuration;
  // A duration of zero or less is replaced as well, because WrapClock takes a remainder by this
  // value.
  return d > 0 ? d : kDefaultClipDuration;
}

const TAnimClip* TAnimGraph::CurrentClip() const {
  return ClipOf(current_);
}

const char* TAnimGraph::current_name() const {
  return current_ >= 0 ? nodes_[static_cast<size_t>(current_)].name : "";
}

void TAnimGraph::AddHandler(void* context, const char* name, TAnimHandlerFunction function) {
  TAnimHandler handler;
  handler.context = context;
  // Names are cut to 31 characters, and the duplicate test below uses the cut form, so two names
  // that differ only after that count as one.
  std::snprintf(handler.name, sizeof handler.name, "%s", name != nullptr ? name : "");
  handler.function = function;
  for (const TAnimHandler& h : handlers_) {
    if (SameName(h.name, handler.name)) return;
  }
  handlers_.push_back(handler);
}

// ---- the state machine ----------------------------------------------------------------------

void TAnimGraph::SwitchTo(int node, float blend) {
  blend_total_ = blend;
  blend_remaining_ = blend;
  current_ = node;
  clock_ = 0;
  // bone.current holds the last evaluated pose, blending included, so a switch in the middle of a
  // cross-fade continues from what was shown without a jump.
  for (TAnimBone& bone : bones) bone.blend_from = bone.current;
  for (TAnimEvent& event : nodes_[static_cast<size_t>(node)].events) event.fired = false;
}

// started_ is left alone, so the unblended first default transition is not granted again by a
// Reset, only after Clear.
void TAnimGraph::Reset() {
  if (start_ < 0) return;
  SwitchTo(start_, 0);
  if (!nodes_[static_cast<size_t>(start_)].looped) return;
  // Scales the random number to the clip's length: 16384 with a duration of 2000 gives a clock of
  // 1000.
  const float phase = static_cast<float>(scene::Random()) * (1.0f / 32767.0f) *
                      static_cast<float>(DurationOf(start_));
  clock_ = static_cast<int32_t>(phase);
}

void TAnimGraph::Update(float dt) {
  if (current_ < 0) return;
  // The cross-fade counts in seconds with the full dt, apart from the clock's whole milliseconds,
  // and stops at exactly 0.
  if (blend_remaining_ > 0) {
    blend_remaining_ -= dt;
    if (blend_remaining_ < 0) blend_remaining_ = 0;
  }
  clock_ = ClampToClock(static_cast<int64_t>(clock_) + Milliseconds(dt));
  // Events are tested before the clock wraps; otherwise one close to the clip's end could be
  // passed over when a step crosses the end.
  FireEvents();
  if (current_ < 0) return;  // a handler cleared the graph

  // Looked up after the events, since a handler may have switched nodes; the clock is then 0 and
  // the next test returns.
  const int32_t d = DurationOf(current_);
  // A clock equal to the duration still belongs to this round, in keeping with WrapClock's range
  // of 1..duration.
  if (d >= clock_) return;
  const TAnimGraphNode& node = nodes_[static_cast<size_t>(current_)];
  // Wrapping comes before the link is followed, so if the link leads nowhere the node plays on
  // from a valid time, with its events still marked as fired.
  WrapClock(d, node.looped);
  if (!node.looped && node.def_link != -1) FollowDefaultLink();
}

// Handlers may follow links or add handlers while they run: the event is marked and its
// texts copied before the call, and both lists are walked by index.
void TAnimGraph::FireEvents() {
  for (size_t i = 0; current_ >= 0 && i < nodes_[static_cast<size_t>(current_)].events.size();
       ++i) {
    TAnimEvent& event = nodes_[static_cast<size_t>(current_)].events[i];
    // Event times are seconds and the comparison is strict: an event at 0.5 fires once the clock
    // reaches 501.
    if (event.fired || !(event.time * 1000.0f < static_cast<float>(clock_))) continue;
    // Marking after the call would undo the re-arming by SwitchTo when a handler follows a link
    // back to this node.
    event.fired = true;
    const TAnimEvent copy = event;
    for (size_t h = 0; h < handlers_.size(); ++h) {
      // A copy, because a handler that calls AddHandler can make the vector reallocate under a
      // reference.
      const TAnimHandler handler = handlers_[h];
      if (handler.function != nullptr && SameName(handler.name, copy.command)) {
        handler.function(handler.context, copy.params, kAnimEventParamCount);
      }
    }
  }
}

// Brings the clock back into 1..duration as repeated subtraction would; a looped node's
// events are armed again for the next round.
void TAnimGraph::WrapClock(int32_t duration, bool rearm) {
  if (clock_ <= duration) return;
  // With a duration of 1000, 2500 becomes 500 and 2000 becomes 1000; a plain remainder would turn
  // the latter into 0.
  clock_ = (clock_ - 1) % duration + 1;
  if (!rearm) return;
  for (TAnimEvent& event : nodes_[static_cast<size_t>(current_)].events) event.fired = false;
}

// The node a pass-through node moves on to (the node itself when it has no links); -1 when
// the link names no node.
int TAnimGraph::ResolvePassThrough(int node) const {
  const TAnimGraphNode& n = nodes_[static_cast<size_t>(node)];
  if (!n.logic_node || n.links.empty()) return node;
  const int count = static_cast<int>(n.links.size());
  const int pick = n.rnd_link_move ? scene::RandomPickIndex(scene::Random(), count) : 0;
  return FindNode(n.links[static_cast<size_t>(pick)].target);
}

void TAnimGraph::FollowDefaultLink() {
  const TAnimGraphNode& node = nodes_[static_cast<size_t>(current_)];
  if (node.def_link < 0 || static_cast<size_t>(node.def_link) >= node.links.size()) return;
  int next = FindNode(node.links[static_cast<size_t>(node.def_link)].target);
  // An unknown target here, or after the pass-through step, leaves the current node playing.
  if (next < 0) return;
  next = ResolvePassThrough(next);
  if (next < 0) return;
  clock_ = 0;
  // The first default transition since Clear is a hard cut, whatever blend times the links give.
  if (!started_) {
    started_ = true;
    SwitchTo(next, 0);
    return;
  }
  const TAnimGraphNode& n = nodes_[static_cast<size_t>(next)];
  const bool has_default = n.def_link >= 0 && static_cast<size_t>(n.def_link) < n.links.size();
  // The fade length comes from the default link of the node being entered, not from the link
  // followed: entering a node whose default link says 0.5 fades for 0.5 s. Without such a link
  // there is no fade.
  SwitchTo(next, has_default ? n.links[static_cast<size_t>(n.def_link)].blend_time : 0.0f);
}

bool TAnimGraph::FollowLink(const char* command) {
  if (current_ < 0 || command == nullptr) return false;
  const std::vector<TAnimLink>& links = nodes_[static_cast<size_t>(current_)].links;
  // Links are tried in order, so a match inside a pass-through node reached by an earlier link
  // wins over a direct match further down.
  for (const TAnimLink& link : links) {
    const int target = FindNode(link.target);
    if (SameName(link.command, command)) {
      // A matching link without a valid target does not end the search; a later link with the same
      // command can still serve.
      if (target < 0) continue;
      SwitchTo(target, link.blend_time);
      return true;
    }
    if (target < 0 || !nodes_[static_cast<size_t>(target)].logic_node) continue;
    for (const TAnimLink& inner : nodes_[static_cast<size_t>(target)].links) {
      if (!SameName(inner.command, command)) continue;
      const int inner_target = FindNode(inner.target);
      // Gives up on this pass-through node only; the outer loop goes on with the current node's
      // next link.
      if (inner_target < 0) break;
      SwitchTo(inner_target, inner.blend_time);
      return true;
    }
  }
  return false;
}

// ---- sampling -------------------------------------------------------------------------------

void TAnimGraph::Evaluate() {
  if (current_ < 0) return;
  const TAnimClip* clip = ClipOf(current_);
  if (clip == nullptr) {
    // An identity skinning matrix leaves vertices in their bind pose; a running cross-fade is not
    // applied here.
    for (TAnimBone& bone : bones) bone.sampled = bone.current = math::MatrixIdentity();
    return;
  }
  const float t = static_cast<float>(clock_);
  for (size_t i = 0; i < bones.size(); ++i) {
    TAnimBone& bone = bones[i];
    bone.sampled = clip->SampleBone(t, static_cast<int>(i));
    // Vectors are rows, so the left factor acts first: the vertex goes into bone space, then to
    // the clip's pose.
    bone.current = bone.inverse_bind * bone.sampled;
  }
  // The weight is the share of the fade still to run: 0.05 s left of 0.2 s gives 0.25. Testing the
  // total keeps the division away from zero.
  if (blend_remaining_ > 0 && blend_total_ > 0) BlendBones(blend_remaining_ / blend_total_);
}

// f = 1 is the pose the transition started from, f = 0 the new one; scale is dropped.
void TAnimGraph::BlendBones(float f) {
  for (TAnimBone& bone : bones) {
    math::Vec3 scale;
    math::Quaternion from_rotation;
    math::Quaternion rotation;
    math::Vec3 from_translation;
    math::Vec3 translation;
    math::MatrixDecompose(bone.blend_from, &scale, &from_rotation, &from_translation);
    math::MatrixDecompose(bone.current, &scale, &rotation, &translation);
    // Interpolation starts at the new rotation, so that f = 1 yields the old one, in step with the
    // translations below.
    const math::Quaternion q = math::QuaternionSlerp(rotation, from_rotation, f);
    // Overwrites the whole matrix, so the translation row has to be filled in afterwards.
    bone.current = math::MatrixRotationQuaternion(q);
    // With f = 0.25, an old x of 8 and a new x of 4 give 5.
    bone.current.m[3][0] = translation.x + f * (from_translation.x - translation.x);
    bone.current.m[3][1] = translation.y + f * (from_translation.y - translation.y);
    bone.current.m[3][2] = translation.z + f * (from_translation.z - translation.z);
  }
}

void TAnimGraph::AdjustTechnique(std::string& technique) {
  const TAnimClip* clip = ClipOf(current_);
  if (clip != nullptr) clip->AdjustTechnique(technique);
}

math::Vec3 TAnimGraph::SampleVertex(int object, int vertex) {
  const TAnimClip* clip = ClipOf(current_);
  if (clip == nullptr) return {0, 0, 0};
  return clip->SampleVertex(static_cast<float>(clock_), object, vertex);
}

// The index belongs to the current node's clip, so it has to be looked up again after a switch to
// a node with another clip.
int TAnimGraph::FindObject(const char* name) {
  const TAnimClip* clip = ClipOf(current_);
  return clip != nullptr ? clip->FindObject(name) : -1;
}

}  // namespace kelvo::model
