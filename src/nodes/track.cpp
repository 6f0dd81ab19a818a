#include "nodes/track.h"

#include <tinyxml2.h>

#include "scene/scene.h"
#include "scene/scene_values.h"

namespace kelvo::scene {

namespace {

void ReadPoint(const tinyxml2::XMLElement* element, TTrackPoint& p) {
  ReadFloat(element, "x", &p.x);
  ReadFloat(element, "y", &p.y);
  ReadFloat(element, "z", &p.z);
  ReadFloat(element, "qx", &p.qx);
  ReadFloat(element, "qy", &p.qy);
  ReadFloat(element, "qz", &p.qz);
  ReadFloat(element, "qw", &p.qw);
  ReadBool(element, "UseTPoint", &p.UseTPoint);
  ReadFloat(element, "tx", &p.tx);
  ReadFloat(element, "ty", &p.ty);
  ReadFloat(element, "tz", &p.tz);
  ReadFloat(element, "Speed", &p.Speed);
  ReadFloat(element, "FreezeTime", &p.FreezeTime);
  ReadFloat(element, "RotSpeed", &p.RotSpeed);
  ReadBool(element, "autoGenTangent", &p.autoGenTangent);
  ReadBool(element, "useRotation", &p.useRotation);
}

void WritePoint(TSceneWriter& writer, const TTrackPoint& p) {
  writer.Open("Point");
  writer.WriteFloat("x", p.x);
  writer.WriteFloat("y", p.y);
  writer.WriteFloat("z", p.z);
  writer.WriteFloat("qx", p.qx);
  writer.WriteFloat("qy", p.qy);
  writer.WriteFloat("qz", p.qz);
  writer.WriteFloat("qw", p.qw);
  writer.WriteBool("UseTPoint", p.UseTPoint);
  if (p.UseTPoint) {
    writer.WriteFloat("tx", p.tx);
    writer.WriteFloat("ty", p.ty);
    writer.WriteFloat("tz", p.tz);
  }
  writer.WriteFloat("Speed", p.Speed);
  writer.WriteFloat("FreezeTime", p.FreezeTime);
  writer.WriteFloat("RotSpeed", p.RotSpeed);
  writer.WriteBool("autoGenTangent", p.autoGenTangent);
  writer.WriteBool("useRotation", p.useRotation);
  writer.Close("Point");
}

}  // namespace

void TTrackSpline::Read(const tinyxml2::XMLElement* properties) {
  if (properties == nullptr) return;
  ReadFloat(properties, "offset_x", &offset_x);
  ReadFloat(properties, "offset_y", &offset_y);
  ReadFloat(properties, "offset_z", &offset_z);
  ReadBool(properties, "Loped", &Loped);
  pointCount = 0;
  for (const tinyxml2::XMLElement* element = properties->FirstChildElement("Point");
       element != nullptr && pointCount < kMaxPoints;
       element = element->NextSiblingElement("Point")) {
    TTrackPoint& point = points[pointCount];
    point = TTrackPoint{};
    ReadPoint(element, point);
    ++pointCount;
  }
  Rebuild();
}

void TTrackSpline::Write(TSceneWriter& writer) const {
  writer.WriteFloat("offset_x", offset_x);
  writer.WriteFloat("offset_y", offset_y);
  writer.WriteFloat("offset_z", offset_z);
  writer.WriteBool("Loped", Loped);
  for (int i = 0; i < pointCount && i < kMaxPoints; ++i) WritePoint(writer, points[i]);
}

void TTrackSpline::Rebuild() {
  segmentCount = pointCount >= 2 ? (pointCount - 1) / 3 : 0;
}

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

}  // namespace kelvo::scene
