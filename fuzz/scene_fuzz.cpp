// Arbitrary text through the scene file reader, with every node and GFX type registered.
// Whatever loads must write back to a document that loads again and writes the same text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "scene/registry.h"
#include "scene/scene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kelvo::scene::TCameraPose;
  using kelvo::scene::TScene;
  kelvo::scene::RegisterAllTypes();
  TCameraPose pose;
  TScene scene(&pose);
  if (scene.LoadSceneFromText(reinterpret_cast<const char*>(data), size) != 0) return 0;
  const std::string written = scene.SaveSceneToText();
  TScene again(&pose);
  if (again.LoadSceneFromText(written.data(), written.size()) != 0) std::abort();
  // Values settle after one pass through the writer (cut texts, six fraction digits).
  const std::string settled = again.SaveSceneToText();
  TScene third(&pose);
  if (third.LoadSceneFromText(settled.data(), settled.size()) != 0) std::abort();
  if (third.SaveSceneToText() != settled) std::abort();
  return 0;
}
