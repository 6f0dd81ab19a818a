#pragma once
// TAnimGraph: the animation controller of one model node. A small state machine read from
// an ".eap" document: each node plays one clip; when the clip ends the node repeats it
// (looped) or follows its default link; links can also be followed on request by command
// name; pass-through nodes move straight on through one of their links; transitions
// cross-fade the skeleton; timed events call the handlers the owner registered. The graph
// owns its clips. It never draws: the model it is bound to calls Evaluate and SampleVertex.
//
// Requests that name nothing (a clip index outside the clip list, a link or start name
// that matches no node) are ignored: no switch, identity bones.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/anim_clip.h"
#include "model/anim_loader.h"
#include "model/animation.h"

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
}

namespace kelvo::model {

inline constexpr int kAnimEventParamCount = 7;
using TAnimEventParams = char[kAnimEventParamCount][32];
// Called with the event's seven parameters and their count (always 7).
using TAnimHandlerFunction = void (*)(void* context, const TAnimEventParams& params, int count);

struct TAnimHandler {
  void* context = nullptr;
  char name[32] = "";
  TAnimHandlerFunction function = nullptr;
};

struct TAnimLink {
  char command[64] = "";
  char target[64] = "";
  float blend_time = 0.2f;  // seconds
};

struct TAnimEvent {
  float time = 0;  // seconds
  char command[32] = "";
  TAnimEventParams params = {};
  bool fired = false;
};

struct TAnimGraphNode {
  char name[64] = "";
  bool looped = false;
  int32_t start_frame = -1;
  int32_t end_frame = -1;
  int32_t def_link = -1;
  int32_t anim_sequence = 0;
  bool logic_node = false;
  bool rnd_link_move = false;
  std::vector<TAnimLink> links;
  std::vector<TAnimEvent> events;
};

class TAnimGraph : public TAnimation {
 public:
  // Clips are loaded through the loader given (the process-wide one by default).
  explicit TAnimGraph(TAnimLoader& loader = TAnimLoader::Instance());
  ~TAnimGraph() override;
  TAnimGraph(const TAnimGraph&) = delete;
  TAnimGraph& operator=(const TAnimGraph&) = delete;

  void Clear() override;
  void Update(float dt) override;
  void Evaluate() override;
  void AdjustTechnique(std::string& technique) override;
  math::Vec3 SampleVertex(int object, int vertex) override;
  int FindObject(const char* name) override;

  // Parses the document at path. False (the graph unchanged) when it does not parse or
  // has no "AnimGraph".
  bool Read(const char* path);
  // The same from a document in memory; source names it in messages.
  bool ReadText(const char* text, size_t size, const char* source);
  // To the start node without blend; a looped start node begins at a random point.
  void Reset();
  // Follows the current node's link with that command, or the first such link of a
  // pass-through node one of its links leads to.
  bool FollowLink(const char* command);
  // Ignored when a handler of that name (letter case ignored) exists.
  void AddHandler(void* context, const char* name, TAnimHandlerFunction function);

  // ---- inspection ---------------------------------------------------------------------------
  const std::vector<TAnimGraphNode>& nodes() const { return nodes_; }
  const std::vector<std::unique_ptr<TAnimClip>>& clips() const { return clips_; }
  const std::vector<TAnimHandler>& handlers() const { return handlers_; }
  // -1 when the graph is empty.
  int current_node() const { return current_; }
  int start_node() const { return start_; }
  // The name of the current node; empty when there is none.
  const char* current_name() const;
  int32_t clock() const { return clock_; }
  float blend_total() const { return blend_total_; }
  float blend_remaining() const { return blend_remaining_; }
  bool started() const { return started_; }
  // Null when the current node's clip index is outside the clip list.
  const TAnimClip* CurrentClip() const;

 private:
  int FindNode(const char* name) const;
  TAnimClip* ClipOf(int node) const;
  int32_t DurationOf(int node) const;
  void SwitchTo(int node, float blend);
  void FireEvents();
  void WrapClock(int32_t duration, bool rearm);
  void FollowDefaultLink();
  int ResolvePassThrough(int node) const;
  void BlendBones(float f);
  bool ReadDocument(const tinyxml2::XMLDocument& document, const char* source);
  void ReadSequences(const tinyxml2::XMLElement* root);

  TAnimLoader& loader_;
  std::vector<TAnimHandler> handlers_;
  std::vector<std::unique_ptr<TAnimClip>> clips_;
  std::vector<TAnimGraphNode> nodes_;
  int start_ = -1;
  int current_ = -1;
  int32_t clock_ = 0;
  float blend_total_ = 0;
  float blend_remaining_ = 0;
  bool started_ = false;
};

}  // namespace kelvo::model
