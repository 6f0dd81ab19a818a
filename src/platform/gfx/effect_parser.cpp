// The effect file parser: line by line, sections opened by a keyword line and closed by
// "end"; program sections hold GLSL taken verbatim up to their "end" line.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/gfx/effect_format.h"
#include "platform/gfx/effect_words.h"

namespace kelvo::gfx {
namespace {

using Tokens = std::vector<std::string_view>;

// The newline is absent because the text is already split at it; the carriage return is included
// so that files with CRLF endings give the same words.
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == ',';
}

// Whitespace only: GLSL lines are not split into words.
std::string_view TrimBlank(std::string_view s) {
  // A comma counts as text here, so a GLSL line reading "end," does not close its program.
  auto blank = [](char c) { return c != ',' && IsSpace(c); };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Words of a statement line; '#' starts a comment, commas separate like spaces.
Tokens Split(std::string_view line) {
  // The rest of the line goes even when the # stands inside a word: a#b leaves the word a.
  const size_t hash = line.find('#');
  if (hash != std::string_view::npos) line = line.substr(0, hash);
  // The words are views into the effect text and are valid only as long as it is.
  Tokens tokens;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsSpace(line[i])) ++i;
    const size_t start = i;
    while (i < line.size() && !IsSpace(line[i])) ++i;
    // Separators at the end of a line leave i equal to start, so no empty word is stored; code
    // that looks at a word's last character relies on that.
    if (i > start) tokens.push_back(line.substr(start, i - start));
  }
  return tokens;
}

// The plain ASCII ranges give the same answer in any locale, which matters because parameter and
// sampler names are written into GLSL.
bool IsIdentifier(std::string_view s) {
  if (s.empty() || s.size() > 255) return false;
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (!alpha(s[0])) return false;
  return std::all_of(s.begin(), s.end(),
                     [&](char c) { return alpha(c) || (c >= '0' && c <= '9'); });
}

// Names the device or GLSL keeps for itself.
bool IsReserved(std::string_view s) {
  // A parameter called kelvo_viewport would collide with the uniform that the vertex helpers
  // declare. GLSL itself reserves the gl_ prefix and names containing two underscores in a row.
  return s.starts_with("kelvo_") || s.starts_with("gl_") || s.find("__") != std::string_view::npos;
}

std::optional<float> ToFloat(std::string_view s) {
  float value = 0;
  const char* end = s.data() + s.size();
  auto [ptr, ec] = std::from_chars(s.data(), end, value);
  // The whole word has to be used up, so 1.5f is refused, and from_chars takes no leading plus
  // sign. It does read inf and nan, which the isfinite test then turns down.
  if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<int> ToInt(std::string_view s) {
  int value = 0;
  const char* end = s.data() + s.size();
  auto [ptr, ec] = std::from_chars(s.data(), end, value);
  // Words such as 3x and +3 fail here, as do an empty word and a number too large for int.
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

std::string Quote(std::string_view s) {
  constexpr size_t kShown = 40;
  std::string q = "'" + std::string(s.substr(0, kShown));
  if (s.size() > kShown) q += "...";
  return q + "'";
}

// Reads one text, once: lines_ holds views into it, so it must outlive the parser, and Run moves
// the result out. next_ only goes forward and a section joins desc_ when it is complete, so a pass
// can name only programs and samplers above it. The first error clears ok_, which ends Run's loop.
class Parser {
 public:
  explicit Parser(std::string_view text) { SplitLines(text); }

  std::optional<EffectDesc> Run(EffectError* error) {
    while (ok_ && next_ < lines_.size()) TopLevel();
    // A text with nothing but blanks and comments gets this far without an error and is refused
    // here.
    if (ok_ && desc_.techniques.empty()) Fail(0, "the effect declares no technique");
    // desc_ is a member, so without the move it would be copied into the result.
    if (ok_) return std::move(desc_);
    if (error) *error = error_;
    return std::nullopt;
  }

 private:
  void SplitLines(std::string_view text) {
    size_t start = 0;
    // The <= makes the piece after the last newline a line even if it is empty: "a\n" gives "a"
    // and "", and an empty text gives one empty line.
    while (start <= text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      lines_.push_back(text.substr(start, end - start));
      start = end + 1;
    }
  }

  // Keeps the first error and ignores later ones. It returns false so that a caller can report and
  // leave in one statement; the section methods, which return nothing, cast the result to void.
  bool Fail(int line, std::string message) {
    if (ok_) error_ = {line, std::move(message)};
    ok_ = false;
    return false;
  }

  // The next line with words on it, or false at the end of the text.
  bool NextStatement(Tokens* tokens, int* line) {
    // next_ is raised before the line is read, so *line gets the 1-based number while the text
    // comes from index next_ - 1. At the end of the text the tokens are left empty.
    while (next_ < lines_.size()) {
      *line = static_cast<int>(++next_);
      *tokens = Split(lines_[next_ - 1]);
      if (!tokens->empty()) return true;
    }
    return false;
  }

  void TopLevel() {
    Tokens t;
    int line = 0;
    // Blank or comment lines after the last section end here, which is no error.
    if (!NextStatement(&t, &line)) return;
    if (t[0] == "param") {
      Param(t, line);
    } else if (t[0] == "sampler") {
      Sampler(t, line);
    } else if (t[0] == "vertex" || t[0] == "fragment") {
      Program(t, line);
    } else if (t[0] == "technique") {
      Technique(t, line);
    } else {
      Fail(line, "unknown section " + Quote(t[0]) +
                     " (expected param, sampler, vertex, fragment or technique)");
    }
  }

  // A new name for the uniform namespace (parameters and samplers share it).
  bool NewUniformName(std::string_view name, int line) {
    if (!IsIdentifier(name)) return Fail(line, "bad name " + Quote(name));
    if (IsReserved(name)) return Fail(line, "the name " + Quote(name) + " is reserved");
    const bool taken = std::any_of(desc_.params.begin(), desc_.params.end(),
                                   [&](auto& p) { return p.name == name; }) ||
                       std::any_of(desc_.samplers.begin(), desc_.samplers.end(),
                                   [&](auto& s) { return s.name == name; });
    if (taken) return Fail(line, Quote(name) + " is declared twice");
    return true;
  }

  // "name" or "name[N]".
  bool ParamName(std::string_view word, ParamDesc* p, int line) {
    const size_t open = word.find('[');
    // Without a bracket open is npos, and substr then takes the whole word.
    const std::string_view name = word.substr(0, open);
    if (!NewUniformName(name, line)) return false;
    p->name = name;
    if (open == std::string_view::npos) return true;
    if (word.back() != ']') return Fail(line, "bad array size in " + Quote(word));
    // In v[12] open is 1 and the length 5, so 2 characters are read from index 2. The word ends in
    // ] after the [, so the length cannot drop below zero; v[] gives an empty number, which is
    // refused.
    const std::optional<int> size = ToInt(word.substr(open + 1, word.size() - open - 2));
    if (!size || *size < 1 || *size > kMaxParamArraySize) {
      return Fail(line, "array size in " + Quote(word) + " must be 1 to " +
                            std::to_string(kMaxParamArraySize));
    }
    p->array_size = *size;
    return true;
  }

  // param TYPE NAME[ [N] ] [= values...]
  void Param(const Tokens& t, int line) {
    if (t.size() < 3) return (void)Fail(line, "param needs a type and a name");
    ParamDesc p;
    p.line = line;
    const std::optional<ParamType> type = ParseParamType(t[1]);
    if (!type) return (void)Fail(line, "unknown parameter type " + Quote(t[1]));
    p.type = *type;
    if (!ParamName(t[2], &p, line)) return;
    // The product is at most 1024 * 16 = 16384 floats, well within int.
    const size_t count = static_cast<size_t>(p.Elements() * ParamComponents(p.type));
    p.values.assign(count, 0.0f);
    if (t.size() > 3 && !ParamValues(t, line, &p)) return;
    desc_.params.push_back(std::move(p));
  }

  bool ParamValues(const Tokens& t, int line, ParamDesc* p) {
    // An array size has to touch the name: in v [4] the size is a word of its own and fails this
    // test.
    if (t[3] != "=") return Fail(line, "expected '=' before the default value");
    // Four words come before the values: param vec3 c = 1, 0, 0 splits into 7 words, and 7 - 4
    // matches the three components. An array needs the values of all its elements. The caller has
    // made sure of more than 3 words, so the subtraction cannot wrap.
    if (t.size() - 4 != p->values.size()) {
      return Fail(line, Quote(p->name) + " needs " + std::to_string(p->values.size()) +
                            " default values, not " + std::to_string(t.size() - 4));
    }
    for (size_t i = 4; i < t.size(); ++i) {
      const std::optional<float> v = ToFloat(t[i]);
      if (!v) return Fail(line, "bad number " + Quote(t[i]));
      p->values[i - 4] = *v;
    }
    return true;
  }

  // sampler NAME KIND stage N, then settings up to "end".
  void Sampler(const Tokens& t, int line) {
    if (t.size() != 5 || t[3] != "stage") {
      return (void)Fail(line, "expected: sampler NAME 2d|cube|3d stage N");
    }
    SamplerDesc s;
    s.line = line;
    if (!NewUniformName(t[1], line)) return;
    s.name = t[1];
    const std::optional<SamplerKind> kind = ParseSamplerKind(t[2]);
    if (!kind) return (void)Fail(line, "unknown sampler kind " + Quote(t[2]) + " (2d, cube or 3d)");
    s.kind = *kind;
    const std::optional<int> stage = ToInt(t[4]);
    if (!stage || *stage < 0 || *stage >= kMaxSamplers) {
      return (void)Fail(line, "stage must be 0 to " + std::to_string(kMaxSamplers - 1));
    }
    s.stage = *stage;
    // Samplers of different kinds may share a stage: the programs that read one do not
    // read the other (a program may not mix kinds on one unit).
    for (const SamplerDesc& other : desc_.samplers) {
      if (other.stage == s.stage && other.kind == s.kind) {
        return (void)Fail(line, "stage " + std::to_string(s.stage) + " already has sampler " +
                                    Quote(other.name) + " of that kind");
      }
    }
    if (!SamplerBody(&s, line)) return;
    desc_.samplers.push_back(std::move(s));
  }

  bool SamplerBody(SamplerDesc* s, int header_line) {
    Tokens t;
    int line = 0;
    while (NextStatement(&t, &line)) {
      if (t[0] == "end") return t.size() == 1 || Fail(line, "unexpected words after 'end'");
      std::string why;
      // The setting starts at word 0 here, but at word 2 in a pass, where the keyword and the
      // sampler's name come first.
      if (!ParseSamplerSetting(t, 0, &s->settings, &why)) return Fail(line, why);
    }
    // The text has run out, so the error points at the section's header, where the unclosed block
    // began.
    return Fail(header_line, "sampler " + Quote(s->name) + " has no 'end'");
  }

  // vertex|fragment NAME, then GLSL lines up to a line holding only "end".
  void Program(const Tokens& t, int line) {
    if (t.size() != 2) return (void)Fail(line, "expected: " + std::string(t[0]) + " NAME");
    // Program names are not written into the GLSL, so they are not tested against the reserved
    // names and may equal a uniform's name. Vertex and fragment programs share one set of names.
    if (!IsIdentifier(t[1])) return (void)Fail(line, "bad name " + Quote(t[1]));
    if (FindProgram(t[1]) >= 0)
      return (void)Fail(line, "program " + Quote(t[1]) + " is declared twice");
    ProgramDesc p;
    p.name = t[1];
    p.stage = t[0] == "vertex" ? ProgramStage::Vertex : ProgramStage::Fragment;
    p.first_line = line + 1;
    while (next_ < lines_.size()) {
      // Lines are taken raw instead of through NextStatement, because # starts directives such as
      // #define in GLSL and must not be cut off as a comment.
      const std::string_view text = lines_[next_++];
      if (TrimBlank(text) == "end") {
        desc_.programs.push_back(std::move(p));
        return;
      }
      p.source.append(text.data(), text.size());
      // Drops the carriage return of a CRLF ending. For an empty line back() is the newline added
      // for the line before, so nothing is removed.
      if (!p.source.empty() && p.source.back() == '\r') p.source.pop_back();
      // Each file line gives exactly one source line, blank ones too, which keeps the count
      // started at first_line in step with the file.
      p.source += '\n';
    }
    Fail(line, "program " + Quote(p.name) + " has no 'end' line");
  }

  int FindProgram(std::string_view name) const {
    for (size_t i = 0; i < desc_.programs.size(); ++i) {
      if (desc_.programs[i].name == name) return static_cast<int>(i);
    }
    return -1;
  }

  int FindSampler(std::string_view name) const {
    for (size_t i = 0; i < desc_.samplers.size(); ++i) {
      if (desc_.samplers[i].name == name) return static_cast<int>(i);
    }
    return -1;
  }

  // technique NAME, then passes, then "end".
  void Technique(const Tokens& t, int line) {
    if (t.size() != 2) return (void)Fail(line, "expected: technique NAME");
    if (!IsIdentifier(t[1])) return (void)Fail(line, "bad name " + Quote(t[1]));
    for (const TechniqueDesc& other : desc_.techniques) {
      if (other.name == t[1])
        return (void)Fail(line, "technique " + Quote(t[1]) + " is declared twice");
    }
    TechniqueDesc tech;
    tech.name = t[1];
    tech.line = line;
    Tokens s;
    int at = 0;
    // PassBody reads a pass up to and including its own end, so an end seen in this loop belongs
    // to the technique.
    while (NextStatement(&s, &at)) {
      if (s[0] == "end" && s.size() == 1) {
        if (tech.passes.empty())
          return (void)Fail(line, "technique " + Quote(tech.name) + " has no pass");
        desc_.techniques.push_back(std::move(tech));
        return;
      }
      if (s[0] != "pass" || s.size() > 2) return (void)Fail(at, "expected: pass [NAME] or end");
      PassDesc pass;
      pass.line = at;
      if (s.size() == 2) pass.name = s[1];
      if (!PassBody(&pass)) return;
      tech.passes.push_back(std::move(pass));
    }
    Fail(line, "technique " + Quote(tech.name) + " has no 'end'");
  }

  bool PassBody(PassDesc* pass) {
    Tokens t;
    int line = 0;
    while (NextStatement(&t, &line)) {
      if (t[0] == "end") {
        if (t.size() != 1) return Fail(line, "unexpected words after 'end'");
        // Completeness is judged only at the end line, since a pass may list its programs and
        // states in any order.
        return PassComplete(*pass);
      }
      if (!PassStatement(t, line, pass)) return false;
    }
    return Fail(pass->line, "pass has no 'end'");
  }

  bool PassComplete(const PassDesc& pass) {
    if (pass.vertex < 0) return Fail(pass.line, "the pass names no vertex program");
    if (pass.fragment < 0) return Fail(pass.line, "the pass names no fragment program");
    return true;
  }

  // A second line of the same kind in a pass replaces the program the first one chose.
  bool PassProgram(const Tokens& t, int line, PassDesc* pass) {
    if (t.size() != 2) return Fail(line, "expected: " + std::string(t[0]) + " NAME");
    const int index = FindProgram(t[1]);
    if (index < 0) return Fail(line, "no program " + Quote(t[1]) + " above this pass");
    const bool vertex = t[0] == "vertex";
    const ProgramStage want = vertex ? ProgramStage::Vertex : ProgramStage::Fragment;
    // Names are shared between the stages, so a lookup can find a program of the wrong one; it is
    // caught here with its line number, before anything is linked.
    if (desc_.programs[index].stage != want) {
      return Fail(line, Quote(t[1]) + " is not a " + std::string(t[0]) + " program");
    }
    (vertex ? pass->vertex : pass->fragment) = index;
    return true;
  }

  bool PassSampler(const Tokens& t, int line, PassDesc* pass) {
    if (t.size() < 3) return Fail(line, "expected: sampler NAME SETTING VALUE");
    const int index = FindSampler(t[1]);
    if (index < 0) return Fail(line, "no sampler " + Quote(t[1]) + " above this pass");
    // The setting parser knows nothing of samplers, so it fills a local list first, and each entry
    // is then stored with the sampler's index.
    std::vector<SamplerSetting> settings;
    std::string why;
    if (!ParseSamplerSetting(t, 2, &settings, &why)) return Fail(line, why);
    for (const SamplerSetting& s : settings) pass->sampler_states.push_back({index, s});
    return true;
  }

  // Any word other than the three keywords is taken for a render state, so a misspelled keyword is
  // reported with that parser's message.
  bool PassStatement(const Tokens& t, int line, PassDesc* pass) {
    if (t[0] == "vertex" || t[0] == "fragment") return PassProgram(t, line, pass);
    if (t[0] == "sampler") return PassSampler(t, line, pass);
    std::string why;
    if (!ParseRenderSetting(t, &pass->states, &why)) return Fail(line, why);
    return true;
  }

  std::vector<std::string_view> lines_;
  // After a line is read this also equals that line's 1-based number, and at the end of the text
  // it equals lines_.size().
  size_t next_ = 0;  // index of the next line to read
  EffectDesc desc_;
  EffectError error_;
  bool ok_ = true;
};

}  // namespace

std::string EffectError::Text() const {
  return line > 0 ? "line " + std::to_string(line) + ": " + message : message;
}

std::optional<EffectDesc> ParseEffect(std::string_view text, EffectError* error) {
  // Tested before the parser splits the text, so an oversized one costs no line table. A text of
  // exactly 4 MiB still passes.
  if (text.size() > kMaxEffectTextSize) {
    if (error) *error = {0, "the effect text is too long"};
    return std::nullopt;
  }
  return Parser(text).Run(error);
}

}  // namespace kelvo::gfx
