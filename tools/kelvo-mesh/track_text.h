#pragma once
// Tracks for scene authors: key points written as text, turned into the scene file's Node
// element of a track ("Track") or a camera track ("CameraTrack"). The keys get automatic
// tangents, so the saver smooths the path between them when it reads the scene.
//
// The text: one key a line, "x y z" and then any of speed=S, freeze=T (seconds of pause),
// turn=R (how fast the traveller turns, 1 by default) and look=x,y,z (face that point
// instead of along the path); "#" starts a comment.

#include <string>
#include <string_view>
#include <vector>

#include "platform/math/vector.h"

namespace kelvo::meshio {

struct TrackKey {
  math::Vec3 position;
  float speed = 2.0f;
  float freeze = 0.0f;
  float turn = 1.0f;
  bool looks = false;
  math::Vec3 look;
};

struct TrackNodeOptions {
  std::string name = "track";
  bool camera = false;  // "CameraTrack" with its field of view and triggers
  bool loop = false;    // closed: the first key is repeated at the end
  float fov = 45.0f;
  std::string start_trigger;
  std::string end_trigger;
};

// False with *error naming the line for text it cannot read.
bool ParseTrackText(std::string_view text, std::vector<TrackKey>* keys, std::string* error);

// The Node element (scene-file text, CRLF lines, indented two spaces a level from `level`).
std::string TrackNodeText(const TrackNodeOptions& options, const std::vector<TrackKey>& keys,
                          int level = 0);

}  // namespace kelvo::meshio
