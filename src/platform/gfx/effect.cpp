// Compiling an effect description into linked programs, and running its passes.
#include "platform/gfx/effect.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <map>
#include <utility>

#include "platform/gfx/effect_internal.h"
#include "platform/gfx/gl_program.h"

namespace kelvo::gfx {

namespace {

// Pre-transformed positions (x, y in pixels of the target, z, rhw) to clip space, the way
// the device's own emulation takes them: the viewport maps pixels to -1..1, and w = 1/rhw
// keeps the attributes interpolating with perspective.
constexpr const char* kVertexHelpers = R"(uniform vec4 kelvo_viewport;
vec4 kelvo_screen_to_clip(vec4 p) {
  vec2 ndc = vec2((p.x - kelvo_viewport.x) / kelvo_viewport.z * 2.0 - 1.0,
                  1.0 - (p.y - kelvo_viewport.y) / kelvo_viewport.w * 2.0);
  float w = p.w > 0.0 ? 1.0 / p.w : 1.0;
  return vec4(ndc, p.z, 1.0) * w;
}
)";

const char* SamplerType(SamplerKind kind) {
  switch (kind) {
    case SamplerKind::Cube:
      return "samplerCube";
    case SamplerKind::Volume:
      return "sampler3D";
    case SamplerKind::Texture2D:
      break;
  }
  // Texture2D leaves the switch by its break and ends here, as does a value outside the enum, so
  // the function has a result on every path.
  return "sampler2D";
}

// The same text goes into both stages, so a name has the same type and array size wherever the
// linked program uses it. A Vec4 parameter c with array_size 8 becomes uniform vec4 c[8];, and
// array_size 0 leaves the brackets out.
std::string Declarations(const EffectDesc& desc) {
  std::string s;
  for (const ParamDesc& p : desc.params) {
    s += std::string("uniform ") + ParamTypeName(p.type) + " " + p.name;
    if (p.array_size > 0) s += "[" + std::to_string(p.array_size) + "]";
    s += ";\n";
  }
  for (const SamplerDesc& sampler : desc.samplers) {
    s += std::string("uniform ") + SamplerType(sampler.kind) + " " + sampler.name + ";\n";
  }
  return s;
}

// The program as GL gets it. #line makes the driver's messages name lines of the file.
std::string Source(const EffectDesc& desc, const ProgramDesc& program) {
  const bool vertex = program.stage == ProgramStage::Vertex;
  // GLSL accepts only comments and blanks before the #version line, so it has to stay in front of
  // the prologue.
  std::string s = "#version 450 core\n";
  s += vertex ? ProgramInterface::VertexPrologue() : ProgramInterface::FragmentPrologue();
  if (vertex) s += kVertexHelpers;
  s += Declarations(desc);
  s += "#line " + std::to_string(program.first_line) + "\n";
  s += program.source;
  return s;
}

// Refuses -1, the value a PassDesc's program indices start with, as well as anything past the end.
bool ValidIndex(int index, size_t size) {
  return index >= 0 && static_cast<size_t>(index) < size;
}

// Whether the passes name programs and samplers that exist, with the right stages.
bool CheckReferences(const EffectDesc& desc, std::string* error) {
  for (const TechniqueDesc& t : desc.techniques) {
    for (const PassDesc& p : t.passes) {
      // The index checks stand first in the && chain, so programs is not subscripted with a bad
      // index. Link, SaveStates and ApplyStates use these indices later without checking them
      // again.
      const bool ok = ValidIndex(p.vertex, desc.programs.size()) &&
                      ValidIndex(p.fragment, desc.programs.size()) &&
                      desc.programs[p.vertex].stage == ProgramStage::Vertex &&
                      desc.programs[p.fragment].stage == ProgramStage::Fragment &&
                      std::all_of(p.sampler_states.begin(), p.sampler_states.end(), [&](auto& s) {
                        return ValidIndex(s.sampler, desc.samplers.size());
                      });
      if (!ok) {
        *error = "technique '" + t.name + "': a pass names programs or samplers it lacks";
        return false;
      }
    }
  }
  return true;
}

// Looks up where a parameter lives in one linked program and how many of its elements can be sent.
// A parameter the program does not use keeps location -1, which Upload skips.
Effect::Pass::Binding FindBinding(unsigned program, const ParamDesc& p) {
  Effect::Pass::Binding b;
  b.location = glGetUniformLocation(program, p.name.c_str());
  if (b.location < 0) return b;
  // GL lists an array among a program's resources under the name of its first element, so c[8] is
  // looked up as c[0].
  const std::string resource = p.array_size > 0 ? p.name + "[0]" : p.name;
  const GLuint index = glGetProgramResourceIndex(program, GL_UNIFORM, resource.c_str());
  GLint size = 1;
  if (index != GL_INVALID_INDEX) {
    const GLenum prop = GL_ARRAY_SIZE;
    glGetProgramResourceiv(program, GL_UNIFORM, index, 1, &prop, 1, nullptr, &size);
  }
  // The linker may cut an array to the elements in use: 8 declared with 5 kept gives 5, and a
  // plain parameter gives 1. The declared size as upper bound keeps Send from reading past the
  // parameter's values.
  b.active = std::clamp(static_cast<int>(size), 1, p.array_size > 0 ? p.array_size : 1);
  return b;
}

// Runs once after linking, since a sampler's unit is part of the program's state and stays set.
// The program is named in the call, so the one currently in use is left as it is.
void SetSamplerUnits(unsigned program, const EffectDesc& desc) {
  for (const SamplerDesc& s : desc.samplers) {
    const GLint location = glGetUniformLocation(program, s.name.c_str());
    if (location >= 0) glProgramUniform1i(program, location, s.stage);
  }
}

// Needs a valid location and at least b.active elements of the type behind v. The glProgramUniform
// calls write to the named program whether or not it is the current one.
void Send(unsigned program, const Effect::Pass::Binding& b, ParamType type, const float* v) {
  switch (type) {
    case ParamType::Float:
      glProgramUniform1fv(program, b.location, b.active, v);
      return;
    case ParamType::Vec2:
      glProgramUniform2fv(program, b.location, b.active, v);
      return;
    case ParamType::Vec3:
      glProgramUniform3fv(program, b.location, b.active, v);
      return;
    case ParamType::Vec4:
      glProgramUniform4fv(program, b.location, b.active, v);
      return;
    case ParamType::Mat4:
      glProgramUniformMatrix4fv(program, b.location, b.active, GL_FALSE, v);
      return;
  }
}

}  // namespace

const char* EffectVertexHelpers() {
  return kVertexHelpers;
}

Effect::Effect(Device& device) : device_(device) {}

Effect::~Effect() {
  if (abandoned_) return;
  for (unsigned p : programs_) {
    // The device is told before the name is deleted, because GL may give a deleted name to the
    // next program created.
    device_.ForgetProgram(p);
    glDeleteProgram(p);
  }
}

// References are checked before anything is built. When Link fails, the half-built effect is
// destroyed on return, and its destructor deletes the programs linked up to then.
std::unique_ptr<Effect> Effect::Compile(Device& device, const EffectDesc& desc,
                                        std::string* error) {
  std::string ignored;
  // From here on error points at a real string, so the helpers write to it without testing for
  // null.
  if (error == nullptr) error = &ignored;
  if (!CheckReferences(desc, error)) return nullptr;
  std::unique_ptr<Effect> effect(new Effect(device));
  for (const ParamDesc& p : desc.params) {
    const int elements = p.Elements();
    std::vector<float> values = p.values;
    // Missing values become zeros and surplus ones are dropped, so a vec3[4] stores exactly 12
    // floats. The setters and Upload count on this size.
    values.resize(static_cast<size_t>(elements * ParamComponents(p.type)), 0.0f);
    effect->params_.push_back({p.name, p.type, elements, std::move(values)});
  }
  effect->samplers_ = desc.samplers;
  if (!effect->Link(desc, error)) return nullptr;
  // The first technique in the description is selected until SetTechnique is called; -1 makes
  // Begin fail.
  effect->technique_ = effect->techniques_.empty() ? -1 : 0;
  return effect;
}

std::unique_ptr<Effect> Effect::FromText(Device& device, std::string_view text,
                                         std::string* error) {
  EffectError parse_error;
  const std::optional<EffectDesc> desc = ParseEffect(text, &parse_error);
  if (!desc) {
    if (error) *error = parse_error.Text();
    return nullptr;
  }
  return Compile(device, *desc, error);
}

// One program per distinct (vertex, fragment) pair; passes sharing a pair share it.
bool Effect::Link(const EffectDesc& desc, std::string* error) {
  std::map<std::pair<int, int>, unsigned> linked;
  for (const TechniqueDesc& t : desc.techniques) {
    Technique technique{t.name, {}};
    for (const PassDesc& p : t.passes) {
      // The map creates a 0 for a pair it has not seen, and GL never names a program 0, so 0 means
      // the pair still has to be linked.
      unsigned& program = linked[{p.vertex, p.fragment}];
      if (program == 0) {
        const ProgramDesc& vs = desc.programs[p.vertex];
        const ProgramDesc& fs = desc.programs[p.fragment];
        program = LinkProgram(Source(desc, vs), Source(desc, fs), error);
        if (program == 0) {
          *error = "programs '" + vs.name + "' and '" + fs.name + "': " + *error;
          return false;
        }
        // Recorded at once, so the destructor deletes this program even if a later pair fails to
        // link.
        programs_.push_back(program);
        SetSamplerUnits(program, desc);
      }
      // Passes that share a program still have bindings and versions of their own, so each of them
      // sends a changed parameter once.
      Pass pass{program, p.states, p.sampler_states, {}};
      // The bindings follow the order of desc.params, which is also that of params_; Upload pairs
      // the two by index.
      for (const ParamDesc& param : desc.params)
        pass.bindings.push_back(FindBinding(program, param));
      technique.passes.push_back(std::move(pass));
    }
    techniques_.push_back(std::move(technique));
  }
  return true;
}

uint32_t Effect::TechniqueCount() const {
  return static_cast<uint32_t>(techniques_.size());
}

int Effect::FindTechnique(std::string_view name) const {
  for (size_t i = 0; i < techniques_.size(); ++i) {
    if (techniques_[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

bool Effect::SetTechnique(std::string_view name) {
  technique_ = FindTechnique(name);
  return technique_ >= 0;
}

// Saves the states before a pass can overwrite them and leaves no pass running. With no technique
// selected it reports 0 passes, saves nothing and returns kInvalidCall, after which BeginPass
// refuses every index.
Result Effect::Begin(uint32_t* passes) {
  const uint32_t count =
      technique_ >= 0 ? static_cast<uint32_t>(techniques_[technique_].passes.size()) : 0;
  if (passes) *passes = count;
  begun_ = technique_ >= 0;
  pass_ = -1;
  saved_render_.clear();
  saved_samplers_.clear();
  if (begun_) SaveStates();
  return begun_ ? kOk : kInvalidCall;
}

void Effect::SaveStates() {
  const auto render = [this](RS state) {
    // A state that is already listed is skipped, so one set by three passes is read and later
    // restored once.
    for (const SavedRender& r : saved_render_)
      if (r.state == state) return;
    uint32_t value = 0;
    device_.GetRenderState(state, &value);
    saved_render_.push_back({state, value});
  };
  const auto sampler = [this](uint32_t stage, SS state) {
    for (const SavedSampler& r : saved_samplers_)
      if (r.stage == stage && r.state == state) return;
    uint32_t value = 0;
    device_.GetSamplerState(stage, state, &value);
    saved_samplers_.push_back({stage, state, value});
  };
  // Settings of all the effect's samplers are saved, whatever the technique's programs read,
  // because ApplyStates sets them in every pass.
  for (const SamplerDesc& desc : samplers_)
    for (const SamplerSetting& set : desc.settings)
      sampler(static_cast<uint32_t>(desc.stage), set.state);
  for (const Pass& pass : techniques_[technique_].passes) {
    for (const PassSamplerSetting& ps : pass.sampler_states)
      sampler(static_cast<uint32_t>(samplers_[ps.sampler].stage), ps.setting.state);
    for (const RenderSetting& r : pass.states) render(r.state);
  }
}

bool Effect::BeginPass(uint32_t pass) {
  // After a Begin without a technique begun_ is false, so the second test is not reached with
  // technique_ at -1.
  if (!begun_ || pass >= techniques_[technique_].passes.size()) return false;
  pass_ = static_cast<int>(pass);
  Pass& p = techniques_[technique_].passes[pass];
  ApplyStates(p);
  device_.SetProgram(p.program);
  Upload(p);
  return true;
}

// Sends only parameters whose version has moved since this pass last sent them, and does not set
// the pass's states again. Outside a pass it does nothing.
void Effect::CommitChanges() {
  if (begun_ && pass_ >= 0) Upload(techniques_[technique_].passes[pass_]);
}

// The program and the states stay on the device until the next BeginPass or End.
void Effect::EndPass() {
  pass_ = -1;
}

// Without a successful Begin there is nothing to restore, but the device is still set to program
// 0.
void Effect::End() {
  if (begun_) {
    for (const SavedRender& r : saved_render_) device_.SetRenderState(r.state, r.value);
    for (const SavedSampler& r : saved_samplers_)
      device_.SetSamplerState(r.stage, r.state, r.value);
  }
  saved_render_.clear();
  saved_samplers_.clear();
  pass_ = -1;
  begun_ = false;
  device_.SetProgram(0);
}

// The device notes which states an effect set, for the state check.
void Effect::ApplyStates(const Pass& pass) {
  // The samplers' own settings go first so that the pass can override them: if a sampler sets
  // AddressU to 3 and the pass sets it to 1, the stage ends up with 1.
  for (const SamplerDesc& s : samplers_) {
    for (const SamplerSetting& set : s.settings) {
      device_.SetSamplerState(static_cast<uint32_t>(s.stage), set.state, set.value);
      device_.MarkEffectState(static_cast<uint32_t>(s.stage), set.state);
    }
  }
  for (const PassSamplerSetting& ps : pass.sampler_states) {
    const auto stage = static_cast<uint32_t>(samplers_[ps.sampler].stage);
    device_.SetSamplerState(stage, ps.setting.state, ps.setting.value);
    device_.MarkEffectState(stage, ps.setting.state);
  }
  // A state an earlier pass set and this one does not name keeps that earlier value, since the
  // restore happens in End and not between passes.
  for (const RenderSetting& r : pass.states) {
    device_.SetRenderState(r.state, r.value);
    device_.MarkEffectState(r.state);
  }
}

void Effect::Upload(Pass& pass) {
  for (size_t i = 0; i < params_.size(); ++i) {
    Pass::Binding& b = pass.bindings[i];
    const Param& p = params_[i];
    // Bindings start at version 0 and parameters at 1, so the first upload also sends the
    // defaults. A parameter at version 3 with a binding at 2 is sent and the binding becomes 3;
    // the next call skips it.
    if (b.location < 0 || b.version == p.version) continue;
    Send(pass.program, b, p.type, p.values.data());
    b.version = p.version;
  }
}

}  // namespace kelvo::gfx
