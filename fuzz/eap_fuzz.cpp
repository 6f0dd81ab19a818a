// Arbitrary text as an animation graph document, then the graph driven: updates of odd
// lengths, evaluation with bones, links by every command the document names. Clips come
// from an empty archive, so none loads and nothing outside the input is read.

#include <cstddef>
#include <cstdint>
#include <string>

#include "model/anim_graph.h"
#include "platform/sys/temp_file.h"

namespace {

void CountEvent(void* context, const kelvo::model::TAnimEventParams&, int) {
  ++*static_cast<int*>(context);
}

void Drive(kelvo::model::TAnimGraph& graph) {
  graph.bones.resize(3);
  const float steps[] = {0.0167f, 0.5f, 3.0f, 100.0f, -0.25f, 1e30f, 0.0f};
  std::string technique;
  for (float dt : steps) {
    graph.Update(dt);
    graph.Evaluate();
    technique = "RenderEMD";
    graph.AdjustTechnique(technique);
    graph.SampleVertex(0, 0);
    graph.FindObject("flag");
  }
  const auto& nodes = graph.nodes();
  for (size_t n = 0; n < nodes.size() && n < 32; ++n) {
    for (const auto& link : nodes[n].links) {
      graph.FollowLink(link.command);
      graph.Update(0.1f);
      graph.Evaluate();
    }
  }
  graph.Reset();
  graph.Update(1.0f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kelvo::sys::TempFile file("fuzz_eap", data, size);
  if (!file.ok()) return 0;
  kelvo::model::TAnimLoader loader;
  loader.SetUseArchive(true);
  loader.SetArchive(TArchiveBlock{});
  kelvo::model::TAnimGraph graph(loader);
  int events = 0;
  graph.AddHandler(&events, "command", &CountEvent);
  if (graph.Read(file.path().c_str())) Drive(graph);
  return 0;
}
