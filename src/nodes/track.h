#pragma once
// TNode_Track ("Track"): a node that only holds a spline track (track/track.h) for others
// to travel on; travellers hand it their own cursors to move along its data.

#include "scene/node.h"
#include "scene/value_container.h"
#include "track/track.h"

namespace kelvo::scene {

class TSceneWriter;

class TNode_Track : public TNode {
 public:
  void Init() override;
  void SaveProperties(TSceneWriter& writer) override;
  void LoadProperties(const tinyxml2::XMLElement* properties) override;
  void Update(float dt) override;

  // Puts a traveller's cursor at the start of the track.
  void StartTraveller(TTrackCursor& traveller);
  // Moves a traveller's cursor dt seconds along this track.
  void AdvanceTraveller(TTrackCursor& traveller, float dt);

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
