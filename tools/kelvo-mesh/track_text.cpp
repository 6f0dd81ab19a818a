/*
 * Reads track keys from text and writes them as a scene Node element. ParseTrackText strips
 * comments, hands each remaining line to ParseLine and checks the number of keys; a bad line ends
 * the parse. TrackNodeText expands the keys into the spline's point list, with two control points
 * between neighbouring keys, and lets the spline write itself inside the node's properties.
 */
#include "track_text.h"

#include <charconv>
#include <cmath>
#include <sstream>

#include "scene/scene_values.h"
#include "track/track.h"

namespace kelvo::meshio {
namespace {

bool ParseFloat(std::string_view text, float* out) {
  if (text.empty()) return false;
  // strtof needs a terminated string, which a view into a longer line does not provide.
  const std::string copy(text);
  char* end = nullptr;
  const float value = std::strtof(copy.c_str(), &end);
  // The whole text must be consumed, so "2.5x" fails; the finite check rejects "inf", "nan" and
  // overflow such as "1e99". *out stays untouched on failure.
  if (end != copy.c_str() + copy.size() || !std::isfinite(value)) return false;
  *out = value;
  return true;
}

bool ParseTriple(std::string_view text, math::Vec3* out) {
  float v[3];
  for (int i = 0; i < 3; ++i) {
    // The first two numbers end at a comma and the third takes all that remains, so "1,2" lacks a
    // comma and "1,2,3,4" fails on "3,4".
    const size_t comma = i < 2 ? text.find(',') : text.size();
    if (comma == std::string_view::npos || !ParseFloat(text.substr(0, comma), &v[i])) return false;
    text = i < 2 ? text.substr(comma + 1) : std::string_view();
  }
  *out = {v[0], v[1], v[2]};
  return true;
}

bool ParseLine(std::string_view line, TrackKey* key) {
  std::istringstream words{std::string(line)};
  std::string word;
  float xyz[3];
  for (float& v : xyz) {
    if (!(words >> word) || !ParseFloat(word, &v)) return false;
  }
  key->position = {xyz[0], xyz[1], xyz[2]};
  // Options are split at white space, so a look value must be written without spaces. An unknown
  // name leaves ok false and rejects the line; a repeated option overwrites the earlier value.
  while (words >> word) {
    const size_t eq = word.find('=');
    if (eq == std::string::npos) return false;
    const std::string_view name = std::string_view(word).substr(0, eq);
    const std::string_view value = std::string_view(word).substr(eq + 1);
    bool ok = false;
    if (name == "speed") {
      ok = ParseFloat(value, &key->speed);
    } else if (name == "freeze") {
      ok = ParseFloat(value, &key->freeze);
    } else if (name == "turn") {
      ok = ParseFloat(value, &key->turn);
    } else if (name == "look") {
      // looks records that a target was given, so a look at the origin differs from no look at
      // all.
      ok = key->looks = ParseTriple(value, &key->look);
    }
    if (!ok) return false;
  }
  return true;
}

}  // namespace

bool ParseTrackText(std::string_view text, std::vector<TrackKey>* keys, std::string* error) {
  keys->clear();
  size_t number = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Counted before blank and comment lines are skipped, so the number in an error matches the
    // text as written.
    ++number;
    if (const size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
    TrackKey key;
    if (!ParseLine(line, &key)) {
      *error = "line " + std::to_string(number) + ": expected \"x y z\" and speed=, freeze=, " +
               "turn= or look=x,y,z";
      return false;
    }
    keys->push_back(key);
  }
  // Three points a segment (the key and two control points), at most 150 in all.
  constexpr size_t kMaxKeys = (scene::TTrackSpline::kMaxPoints - 1) / 3 + 1;
  // With 150 points the limit is 149 / 3 + 1 = 50 keys: 49 segments of 3 points plus the last key
  // make 148, while 51 keys would need 151.
  if (keys->size() < 2 || keys->size() > kMaxKeys) {
    *error = "a track needs 2 to " + std::to_string(kMaxKeys) + " keys, not " +
             std::to_string(keys->size());
    return false;
  }
  return true;
}

std::string TrackNodeText(const TrackNodeOptions& options, const std::vector<TrackKey>& input,
                          int level) {
  std::vector<TrackKey> keys = input;
  // Works on the copy, so the caller's list keeps its length. Three keys become four, giving 4 + 3
  // * 2 = 10 points.
  if (options.loop && !keys.empty()) keys.push_back(keys.front());
  scene::TTrackSpline track;
  track.Loped = options.loop;
  track.pointCount = 0;
  for (size_t i = 0; i < keys.size() && track.pointCount < scene::TTrackSpline::kMaxPoints; ++i) {
    const TrackKey& k = keys[i];
    scene::TTrackPoint& point = track.points[track.pointCount++];
    point = scene::TTrackPoint{};
    point.x = k.position.x;
    point.y = k.position.y;
    point.z = k.position.z;
    point.Speed = k.speed;
    point.FreezeTime = k.freeze;
    point.RotSpeed = k.turn;
    point.autoGenTangent = true;
    point.UseTPoint = k.looks;
    point.tx = k.look.x;
    point.ty = k.look.y;
    point.tz = k.look.z;
    // The last key starts no segment and gets no control points. Between keys at x = 0 and x = 3
    // they lie at 1 and 2, and carry a position only; speed, pause and look stay on the keys.
    if (i + 1 < keys.size()) {
      // Control points on the straight line; the automatic tangents bend them on reading.
      const math::Vec3 d = keys[i + 1].position - k.position;
      for (float f : {1.0f / 3, 2.0f / 3}) {
        scene::TTrackPoint& c = track.points[track.pointCount++];
        c = scene::TTrackPoint{};
        c.x = k.position.x + d.x * f;
        c.y = k.position.y + d.y * f;
        c.z = k.position.z + d.z * f;
      }
    }
  }
  scene::TSceneWriter writer;
  writer.SetLevel(level);
  writer.Open("Node");
  writer.WriteText("Name", options.name.c_str());
  writer.WriteText("TreePath", "");
  writer.WriteText("Type", options.camera ? "CameraTrack" : "Track");
  writer.Open("Properties");
  writer.WriteBool("ActiveOnStartUp", true);
  writer.WriteBool("ShowOnStartUp", true);
  if (options.camera) {
    writer.WriteFloat("FOV", options.fov);
    writer.WriteText("cStartTriger", options.start_trigger.c_str());
    writer.WriteText("cEndTriger", options.end_trigger.c_str());
  }
  // The spline must be written while Properties is still open, so that its output lands inside
  // that element.
  track.Write(writer);
  writer.Close("Properties");
  writer.Close("Node");
  return writer.Text();
}

}  // namespace kelvo::meshio
