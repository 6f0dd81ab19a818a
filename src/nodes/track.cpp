#include "nodes/track.h"

#include <tinyxml2.h>

#include "scene/scene.h"

namespace kelvo::scene {

void PlaceFirstTrackPoint(TTrackSpline& track) {
  const TCameraPose& pose = TScene::Instance().CameraPose();
  track.points[0].x = pose.eye.x;
  track.points[0].y = pose.eye.y;
  track.points[0].z = pose.eye.z;
  track.points[0].autoGenTangent = true;
}

void TNode_Track::Init() {
  TScene& scene = TScene::Instance();
  // The one entry draws the editor's marker and curve; nothing while the scene plays.
  scene.AddDrawEntry(this, &TNode::Render, 1);
  scene.AddToGroup(this, "Track");
  PlaceFirstTrackPoint(track);
}

void TNode_Track::SaveProperties(TSceneWriter& writer) {
  track.Write(writer);
}

void TNode_Track::LoadProperties(const tinyxml2::XMLElement* properties) {
  track.Read(properties);
}

void TNode_Track::StartTraveller(TTrackCursor& traveller) {
  track.StartSegment(track.cursor, 0);
  savedCursor = track.cursor;
  traveller = savedCursor;
}

// The traveller's own cursor is moved on this track's data, through the track's cursor.
void TNode_Track::AdvanceTraveller(TTrackCursor& traveller, float dt) {
  savedCursor = traveller;
  track.cursor = savedCursor;
  track.Advance(track.cursor, dt);
  savedCursor = track.cursor;
  traveller = savedCursor;
}

// Only the editor previews a selected track; nothing moves while the scene plays.
void TNode_Track::Update(float dt) {
  if (TScene::Instance().IsPlaying() || !selected_ || track.pointCount < 2) return;
  track.Advance(track.cursor, dt);
  if (track.cursor.wrapped) track.StartSegment(track.cursor, 0);
}

}  // namespace kelvo::scene
