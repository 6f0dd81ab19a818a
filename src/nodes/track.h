#pragma once
// TNode_Track ("Track"): a node that only holds a spline track for others to travel on.
// Also the track data itself as the scene file stores it (points, offset, loop flag) and
// the plain run-time cursor that travellers copy by value. Evaluation, tangents, lengths
// and cursor movement arrive with the track work.

#include "scene/node.h"
#include "scene/value_container.h"

namespace kelvo::scene {

class TSceneWriter;

struct TTrackPoint {
  float x = 0, y = 0, z = 0;
  float qx = 0, qy = 0, qz = 0, qw = 1;
  float FreezeTime = 0;
  bool UseTPoint = false;
  float tx = 0, ty = 0, tz = 0;
  float Speed = 2.0f;
  float RotSpeed = 1.0f;
  bool autoGenTangent = false;
  bool useRotation = false;
};

// The run-time state of one traveller; plain data.
struct TTrackCursor {
  float x = 0, y = 0, z = 0;
  float yaw = 0, pitch = 0;  // degrees
  float qx = 0, qy = 0, qz = 0, qw = 1;
  float speed = 0;
  float distance = 0;  // along the current segment
  int segment = 0;
  bool wrapped = false;
  float freezeRemaining = 0;
  int enteredKey = -1;
};

struct TTrackSpline {
  static constexpr int kMaxPoints = 150;

  // Points of a "Point" element list replace the current ones; more than kMaxPoints are
  // dropped. Ends with Rebuild.
  void Read(const tinyxml2::XMLElement* properties);
  void Write(TSceneWriter& writer) const;
  // Segment count from the point count; tangents and lengths arrive with the track work.
  void Rebuild();

  float offset_x = 0, offset_y = 0, offset_z = 0;
  TTrackCursor cursor;
  int selectedPoint = 0;
  bool Loped = false;
  int pointCount = 1;
  TTrackPoint points[kMaxPoints];
  float segmentLengths[kMaxPoints] = {};
  int lineBuffer = -1;  // the editor's curve display
  int segmentCount = 0;
};

class TNode_Track : public TNode {
 public:
  void Init() override;
  void SaveProperties(TSceneWriter& writer) override;
  void LoadProperties(const tinyxml2::XMLElement* properties) override;

  TTrackCursor savedCursor;
  TTrackSpline track;
  // The editor's marker model; loaded with the model library.
  char markerFile[128] = "camera.EMD";
  char markerDir[128] = "Data/Editor/Meshes/";
};

class TNode_Track_Desc : public TNodeDescOf<TNode_Track> {
 public:
  const char* TypeName() const override { return "Track"; }
  bool DrawsInPlay() const override { return false; }
  bool HasPosition() const override { return false; }
  bool HasScale() const override { return false; }
  bool HasRotation() const override { return false; }
  const char* EditorLayoutFile() const override { return "Data\\Editor\\Node GUI\\Track_GUI.txt"; }
  const char* Category() const override { return "Track"; }
  const char* DisplayName() const override { return "Track"; }
};

// The first point of a new track sits at the view camera's eye with an automatic tangent.
void PlaceFirstTrackPoint(TTrackSpline& track);

}  // namespace kelvo::scene
