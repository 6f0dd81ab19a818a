// Animations to clips and the example graph. Every animation is sampled from its first key
// at a fixed step: the bones' model-space transforms into an ESA clip (one track per bone,
// in bone order, as the saver's skinning takes them by index), and the posed, morphed
// vertices of the objects whose weights it moves into an EFA clip.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "kelvo-mesh/gltf/import_model.h"

namespace kelvo::meshio::gltf {
namespace {

constexpr size_t kMaxGraphName = 63;
constexpr size_t kMaxEventText = 31;

struct Clip {
  std::string file;
  std::string node;
  const Animation* animation = nullptr;
  size_t sequence = 0;
  std::vector<EapEvent> events;
  bool loop = false;
  bool start = false;
};

bool Flag(const tinygltf::Value* extras, const char* key) {
  if (extras == nullptr || !extras->IsObject() || !extras->Has(key)) return false;
  const tinygltf::Value& v = extras->Get(key);
  if (v.IsBool()) return v.Get<bool>();
  if (v.IsNumber()) return v.GetNumberAsDouble() != 0;
  if (v.IsString()) return v.Get<std::string>() == "1" || v.Get<std::string>() == "true";
  return false;
}

// Words separated by blanks; '...' or "..." hold blanks.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i >= text.size()) break;
    std::string word;
    if (text[i] == '"' || text[i] == '\'') {
      const char quote = text[i++];
      while (i < text.size() && text[i] != quote) word += text[i++];
      ++i;
    } else {
      while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) word += text[i++];
    }
    words.push_back(word);
  }
  return words;
}

std::vector<EapEvent> Events(const Animation& a, int32_t duration_ms, Context& c) {
  std::vector<EapEvent> events;
  if (a.extras == nullptr || !a.extras->IsObject() || !a.extras->Has("kelvo_events")) return events;
  const tinygltf::Value& v = a.extras->Get("kelvo_events");
  std::vector<std::string> entries;
  auto split = [&](const std::string& text) {
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
      if (i == text.size() || text[i] == ';' || text[i] == '\n') {
        entries.push_back(text.substr(start, i - start));
        start = i + 1;
      }
    }
  };
  if (v.IsString()) {
    split(v.Get<std::string>());
  } else if (v.IsArray()) {
    for (size_t i = 0; i < v.ArrayLen(); ++i) {
      if (!v.Get(static_cast<int>(i)).IsString()) throw BadInput("animation " + a.name + ": kelvo_events holds something other than text");
      split(v.Get(static_cast<int>(i)).Get<std::string>());
    }
  } else {
    throw BadInput("animation " + a.name + ": kelvo_events is not text");
  }
  for (const std::string& entry : entries) {
    const std::vector<std::string> words = Words(entry);
    if (words.empty()) continue;
    const std::string what = "animation " + a.name + ": event \"" + entry + "\"";
    if (words.size() < 3) throw BadInput(what + " wants TIME RECEIVER COMMAND [ARG ...]");
    char* end = nullptr;
    const double time = std::strtod(words[0].c_str(), &end);
    if (end == words[0].c_str() || *end != '\0' || !std::isfinite(time) || time < 0) {
      throw BadInput(what + ": " + words[0] + " is not a time in seconds");
    }
    if (words.size() > 3 + 5) throw BadInput(what + ": a command takes at most five arguments");
    EapEvent e;
    e.command = "command";
    e.time = static_cast<float>(time);
    for (size_t i = 1; i < words.size(); ++i) {
      if (words[i].size() > kMaxEventText) {
        throw BadInput(what + ": \"" + words[i] + "\" is longer than " + std::to_string(kMaxEventText) + " characters");
      }
      e.params[i - 1] = words[i];
    }
    if (time * 1000 >= duration_ms) c.Warn(what + " lies past the clip's end and never fires");
    events.push_back(std::move(e));
  }
  return events;
}

// Does the node's motion reach a bone (is it a bone, or above one)? Closed under
// ancestors, so it can mask the global transforms that clips need.
std::vector<bool> MovesBones(const Context& c) {
  std::vector<bool> out(c.graph.node_count(), false);
  for (const Bone& b : c.bones) {
    for (int at = b.node; at >= 0; at = c.graph.parent(at)) out[static_cast<size_t>(at)] = true;
  }
  return out;
}

std::vector<double> KeySeconds(const Animation& a, const std::vector<int32_t>& times) {
  std::vector<double> out;
  for (int32_t t : times) out.push_back(a.start + t / 1000.0);
  return out;
}

EsaClip SkeletalClip(Context& c, const Animation& a, int32_t duration, int32_t step,
                     const std::vector<int32_t>& times, const std::vector<bool>& bone_paths) {
  EsaClip clip;
  clip.duration = duration;
  clip.key_step = step;
  for (const Bone& b : c.bones) {
    EsaTrack& track = clip.tracks.emplace_back();
    track.name = b.name;
    track.parent = b.parent;
  }
  bool scaled = false;
  const std::vector<double> seconds = KeySeconds(a, times);
  for (size_t k = 0; k < times.size(); ++k) {
    const std::vector<M4> globals = c.graph.Globals(Pose(a, c.graph, seconds[k]), &bone_paths);
    for (size_t b = 0; b < c.bones.size(); ++b) {
      const int node = c.bones[b].node;
      const M4 g = node >= 0 ? globals[static_cast<size_t>(node)] : M4{};
      EsaTrack& track = clip.tracks[b];
      math::Quaternion q;
      math::Vec3 p;
      ToEngineTransform(g, c.options.scale, &q, &p, &scaled);
      if (!track.rotations.empty() && math::Dot(track.rotations.back().rotation, q) < 0) {
        q = {-q.x, -q.y, -q.z, -q.w};
      }
      track.positions.push_back({times[k], p});
      track.rotations.push_back({times[k], q});
    }
  }
  if (scaled) {
    c.Warn("animation " + a.name + " scales a bone; the saver's clips carry rotation and position "
           "only, so the scale is left out");
  }
  return clip;
}

V3 Skin(const std::vector<EmdInfluence>& influences, const std::vector<M4>& skin, V3 p, bool direction) {
  if (influences.empty()) return p;
  V3 out;
  for (const EmdInfluence& e : influences) {
    const M4& m = skin[static_cast<size_t>(e.bone)];
    out = out + (direction ? TransformDirection(m, p) : TransformPoint(m, p)) * e.weight;
  }
  return out;
}

EfaClip VertexClip(Context& c, const Animation& a, int32_t duration, int32_t step,
                   const std::vector<int32_t>& times, const std::vector<const ObjectSource*>& objects,
                   const std::vector<bool>& bone_paths) {
  EfaClip clip;
  clip.duration = duration;
  clip.key_step = step;
  const std::vector<double> seconds = KeySeconds(a, times);
  for (const ObjectSource* o : objects) {
    EfaObject& out = clip.objects.emplace_back();
    out.name = c.result->mesh.objects[o->emd_object].name;
    out.vertices.resize(o->vertices.size());
  }
  for (size_t k = 0; k < times.size(); ++k) {
    const std::vector<M4> globals =
        a.moves_nodes ? c.graph.Globals(Pose(a, c.graph, seconds[k]), &bone_paths) : c.graph.rest_globals();
    std::vector<M4> skin(c.bones.size());
    for (size_t b = 0; b < c.bones.size(); ++b) {
      const int node = c.bones[b].node;
      if (node >= 0) skin[b] = globals[static_cast<size_t>(node)] * c.bones[b].inverse_bind;
    }
    for (size_t oi = 0; oi < objects.size(); ++oi) {
      const ObjectSource& o = *objects[oi];
      std::vector<double> weights;
      if (!Weights(a, o.node, seconds[k], &weights)) weights = DefaultWeights(c.model, o.node);
      for (size_t vi = 0; vi < o.vertices.size(); ++vi) {
        const VertexSource& v = o.vertices[vi];
        EfaKey key;
        key.time = times[k];
        key.position = ToEnginePoint(Skin(v.influences, skin, Morphed(v, weights), false), c.options.scale);
        const bool with_normals = std::any_of(v.normals.begin(), v.normals.end(),
                                              [](const VertexSource::Normal& n) { return !n.deltas.empty(); });
        if (with_normals) {
          for (const VertexSource::Normal& n : v.normals) {
            V3 d = n.normal;
            for (size_t t = 0; t < n.deltas.size() && t < weights.size(); ++t) d = d + n.deltas[t] * weights[t];
            d = Skin(v.influences, skin, d, true);
            const double len = Length(d);
            d = len > 1e-20 ? d * ((n.flipped ? -1.0 : 1.0) / len) : V3{0, 1, 0};
            key.normals.push_back(ToEngineDirection(d));
          }
        }
        clip.objects[oi].vertices[vi].push_back(std::move(key));
      }
    }
  }
  return clip;
}

void CheckSize(const Context& c, const std::string& what, uint64_t bytes) {
  if (bytes > c.options.max_clip_bytes) {
    throw BadInput(what + " would take " + std::to_string(bytes >> 20) + " MB; clips are limited to " +
                   std::to_string(c.options.max_clip_bytes >> 20) + " MB (shorten it or lower --fps)");
  }
}

std::vector<uint8_t> Text(const std::string& s) { return {s.begin(), s.end()}; }

void BuildGraph(Context& c, std::vector<Clip>& clips) {
  if (clips.empty()) return;
  EapGraph graph;
  size_t start = 0;
  for (size_t i = 0; i < clips.size(); ++i) {
    if (clips[i].start) {
      start = i;
      break;
    }
  }
  graph.start_node = clips[start].node;
  for (size_t i = 0; i < clips.size(); ++i) {
    EapNode node;
    node.name = clips[i].node;
    node.anim_sequence = static_cast<int>(clips[i].sequence);
    node.looped = i == start || clips[i].loop;
    node.events = clips[i].events;
    node.x = static_cast<int>(i) * 160;
    for (size_t j = 0; j < clips.size(); ++j) {
      if (j == i) continue;
      if (j == start && !node.looped) node.def_link = static_cast<int>(node.links.size());
      node.links.push_back({clips[j].node, clips[j].node, 0.2f});
    }
    graph.nodes.push_back(std::move(node));
    graph.sequences.push_back({clips[i].file, c.options.clip_path});
  }
  AddFile(c, c.options.name + ".eap", Text(WriteEap(graph)));
}

}  // namespace

V3 Morphed(const VertexSource& v, const std::vector<double>& weights) {
  V3 p = v.position;
  for (size_t t = 0; t < v.deltas.size() && t < weights.size(); ++t) p = p + v.deltas[t] * weights[t];
  return p;
}

void BuildClips(Context& c) {
  const int32_t step = std::max<int32_t>(1, static_cast<int32_t>(std::lround(1000.0 / c.options.fps)));
  const std::vector<bool> moves_bones = MovesBones(c);
  std::vector<Clip> clips;
  std::vector<std::string> graph_names;
  for (const Animation& a : c.animations) {
    const double length = (a.end - a.start) * 1000;
    if (!(length <= c.options.max_clip_ms)) {
      throw BadInput("animation " + a.name + " lasts over " + std::to_string(c.options.max_clip_ms / 1000) + " s");
    }
    const int32_t duration = std::max(step, static_cast<int32_t>(std::lround(length)));
    const std::vector<int32_t> times = KeyTimes(duration, step);
    const std::vector<EapEvent> events = Events(a, duration, c);
    const std::string safe = SafeName(a.name, 40);
    bool skeletal = false;
    for (const Channel& ch : a.channels) {
      skeletal = skeletal || (ch.path != Channel::kWeights && moves_bones[static_cast<size_t>(ch.node)]);
    }
    std::vector<const ObjectSource*> morphed;
    for (const ObjectSource& o : c.objects) {
      for (const Channel& ch : a.channels) {
        if (ch.path == Channel::kWeights && ch.node == o.node) {
          morphed.push_back(&o);
          break;
        }
      }
    }
    if (!skeletal && morphed.empty()) {
      c.Warn("animation " + a.name + " moves nothing the saver shows (no bone, no object with "
             "shape keys); left out");
      continue;
    }
    auto add = [&](const std::string& extension, std::vector<uint8_t> bytes, const std::string& node) {
      Clip clip;
      clip.file = AddFile(c, c.options.name + "_" + safe + extension, std::move(bytes));
      clip.node = UniqueName(node, kMaxGraphName, &graph_names);
      clip.animation = &a;
      clip.sequence = clips.size();
      clip.events = events;
      clip.loop = Flag(a.extras, "kelvo_loop");
      clip.start = Flag(a.extras, "kelvo_start");
      c.result->report.clips.push_back({clip.file, clip.node, duration, times.size(), events.size()});
      clips.push_back(std::move(clip));
    };
    if (skeletal) {
      CheckSize(c, "animation " + a.name + "'s skeletal clip",
                uint64_t{36} * times.size() * c.bones.size());
      add(".ESA", WriteEsa(SkeletalClip(c, a, duration, step, times, moves_bones)), safe);
    }
    if (!morphed.empty()) {
      uint64_t bytes = 0;
      for (const ObjectSource* o : morphed) {
        for (const VertexSource& v : o->vertices) bytes += (16 + 12 * v.normals.size()) * times.size();
      }
      CheckSize(c, "animation " + a.name + "'s vertex clip", bytes);
      add(".EFA", WriteEfa(VertexClip(c, a, duration, step, times, morphed, moves_bones)),
          skeletal ? safe + "_shape" : safe);
    }
  }
  BuildGraph(c, clips);
}

}  // namespace kelvo::meshio::gltf
