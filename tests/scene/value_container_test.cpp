/*
 * Checks how node properties travel between memory and scene XML. The container tests declare the
 * property list, attach a node, bind each record to that node's field and then read XML into it,
 * an order that matters because records hold no address before binding. The reader tests call the
 * parsing helpers directly on small snippets, covering malformed, missing and oversized input. The
 * writer tests compare the produced text exactly and feed it back through the readers, so both
 * directions must agree on names and escaping.
 */
#include "scene/value_container.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "scene/scene_values.h"
#include "scene/test_nodes.h"

namespace kelvo::scene {
namespace {

using testing::TTestPropsNode;

// The Properties element of a parsed snippet.
class PropsDoc {
 public:
  // The element handed out belongs to doc_, so a pointer from Props() is valid only while this
  // object lives. It is null when the snippet has no top-level Properties element.
  explicit PropsDoc(const char* xml) {
    doc_.Parse(xml);
    props_ = doc_.FirstChildElement("Properties");
  }
  const tinyxml2::XMLElement* Props() const { return props_; }

 private:
  tinyxml2::XMLDocument doc_;
  const tinyxml2::XMLElement* props_ = nullptr;
};

// The container type is the last link of the KELVO_PROPERTY chain, so it carries all six
// properties in the order the node declares them. The second DeclareOnce must add nothing, or the
// count would be 12.
TEST(ValueContainerTest, DeclareAndBindKeepOneOrder) {
  TTestPropsNode::TCubemapValueContainer container;
  container.DeclareOnce();
  container.DeclareOnce();
  // Fatal on purpose: with fewer records PropertyAt would return null in the loop below, and the
  // test would dereference it.
  ASSERT_EQ(container.PropertyCount(), 6);
  const int32_t kinds[] = {0, 1, 2, 3, 4, 8};
  const char* const names[] = {"Flag", "Count", "Speed", "Label", "Color", "Cubemap"};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(container.PropertyAt(i)->kind, kinds[i]);
    EXPECT_STREQ(container.PropertyAt(i)->fileName, names[i]);
    EXPECT_EQ(container.PropertyAt(i)->value, nullptr);
  }
  EXPECT_STREQ(container.PropertyAt(5)->group, "Texture");
  EXPECT_EQ(container.PropertyAt(6), nullptr);

  TTestPropsNode node;
  container.SetNode(&node);
  // BindFrom takes the counter by reference and moves it on by one per property, so starting from
  // 0 it ends at 6.
  int counter = 0;
  container.BindFrom(counter);
  EXPECT_EQ(counter, 6);
  // Same order as names above. A record bound to the wrong address would make a read write into
  // another field.
  const void* fields[] = {&node.bFlag, &node.iCount, &node.fSpeed,
                          node.cLabel, node.color,   &node.Cubemap};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(container.PropertyAt(i)->value, fields[i]) << i;
  // The capacity is the full size of cLabel, terminator included.
  EXPECT_EQ(container.PropertyAt(3)->capacity, 16);
}

TEST(ValueContainerTest, ReadAllFollowsTheElementRules) {
  TTestPropsNode::TCubemapValueContainer container;
  container.DeclareOnce();
  TTestPropsNode node;
  container.SetNode(&node);
  container.BindAll();
  // Element names match exactly, and only direct children count: the Flag inside Group must not
  // reset bFlag to false. Any non-zero number, here 5, reads as true.
  const PropsDoc doc(
      "<Properties>"
      "<Flag val='5'/><Count val='323.000000'/><speed val='9'/>"
      "<Label val='a label far longer than sixteen'/>"
      "<Color_R val='0.75'/>"
      "<Cubemap_filename val='wrong.dds'/><Cubemap_filname val='sky.dds'/>"
      "<Cubemap_path val='Data\\Textures\\'/>"
      "<Group><Flag val='0'/></Group>"
      "</Properties>");
  container.ReadAll(doc.Props());
  EXPECT_TRUE(node.bFlag);
  EXPECT_EQ(node.iCount, 323);
  EXPECT_EQ(node.fSpeed, 1.5f);  // "speed" is not "Speed"
  // Cut to 15 characters, which with the terminator fill the 16 bytes of cLabel.
  EXPECT_STREQ(node.cLabel, "a label far lon");
  EXPECT_EQ(node.color[0], 0.75f);  // only red changes
  EXPECT_EQ(node.color[1], 0.2f);
  EXPECT_EQ(node.color[3], 0.4f);
  // The file format spells this element "filname"; the "filename" spelling is ignored even though
  // it comes first.
  EXPECT_STREQ(node.Cubemap.fileName, "sky.dds");
  EXPECT_STREQ(node.Cubemap.path, "Data\\Textures\\");
}

TEST(ValueContainerTest, OneContainerServesNodesInTurn) {
  TTestPropsNode::TCubemapValueContainer container;
  container.DeclareOnce();
  TTestPropsNode first;
  TTestPropsNode second;
  const PropsDoc a("<Properties><Count val='1'/></Properties>");
  const PropsDoc b("<Properties><Count val='2'/></Properties>");
  container.SetNode(&first);
  container.BindAll();
  container.ReadAll(a.Props());
  // Changing the node is followed by a new bind, because the records still point into the first
  // node; without it the 2 would land in first.iCount.
  container.SetNode(&second);
  container.BindAll();
  container.ReadAll(b.Props());
  EXPECT_EQ(first.iCount, 1);
  EXPECT_EQ(second.iCount, 2);
}

TEST(ValueReaderTest, NumbersReadLikeTheCLibrary) {
  struct Case {
    const char* text;
    float asFloat;
    int asInt;
  };
  const float kMax = std::numeric_limits<float>::max();
  // The integer is not the float truncated: ParseInt stops at the first character that is no
  // digit, so "-2.5e1" gives -2 and "1e999" gives 1. Out-of-range values clamp to the type's
  // limits, and "nan" becomes 0 so that it cannot spread through later arithmetic.
  const Case cases[] = {
      {"1.5", 1.5f, 1},
      {"323.000000", 323.0f, 323},
      {"-2.5e1", -25.0f, -2},
      {"  7x", 7.0f, 7},
      {"abc", 0.0f, 0},
      {"", 0.0f, 0},
      {"nan", 0.0f, 0},
      {"1e999", kMax, 1},
      {"-inf", -kMax, 0},
      {"99999999999999", 1e14f, std::numeric_limits<int>::max()},
      {"-99999999999999", -1e14f, std::numeric_limits<int>::min()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_FLOAT_EQ(ParseFloat(c.text), c.asFloat);
    EXPECT_EQ(ParseInt(c.text), c.asInt);
  }
}

TEST(ValueReaderTest, MissingElementsOrValuesLeaveTheDestination) {
  const PropsDoc doc("<Properties><NoVal/><Empty val=''/><T val='text'/></Properties>");
  // The starting values differ from what a failed read might leave behind, such as 0, false or an
  // empty text, so an unwanted write shows.
  float f = 3;
  int i = 4;
  bool b = true;
  char text[8] = "keep";
  EXPECT_FALSE(ReadFloat(doc.Props(), "NoVal", &f));
  EXPECT_FALSE(ReadInt(doc.Props(), "Missing", &i));
  // A null parent counts as a missing element and is not dereferenced.
  EXPECT_FALSE(ReadBool(nullptr, "T", &b));
  EXPECT_FALSE(ReadText(doc.Props(), "NoVal", text, sizeof text));
  EXPECT_EQ(f, 3);
  EXPECT_EQ(i, 4);
  EXPECT_TRUE(b);
  EXPECT_STREQ(text, "keep");
  // An empty value reads as 0, false or the empty text.
  EXPECT_TRUE(ReadFloat(doc.Props(), "Empty", &f));
  EXPECT_TRUE(ReadBool(doc.Props(), "Empty", &b));
  EXPECT_TRUE(ReadText(doc.Props(), "Empty", text, sizeof text));
  EXPECT_EQ(f, 0);
  EXPECT_FALSE(b);
  EXPECT_STREQ(text, "");
  // The size includes the terminator, so 3 leaves room for two characters of "text".
  EXPECT_TRUE(ReadText(doc.Props(), "T", text, 3));
  EXPECT_STREQ(text, "te");
}

TEST(ValueReaderTest, MatrixStartsFromIdentity) {
  const PropsDoc doc(
      "<Properties><Mat_Rotate><m41 val='1'/><m42 val='2'/><m43 val='3'/>"
      "<m14 val='9'/></Mat_Rotate></Properties>");
  math::Matrix m;
  // Filling with 7 shows that ReadMatrix resets the whole matrix before applying the elements it
  // finds. The m41 to m43 values land in the last row, while m14 is ignored and its cell stays 0.
  for (auto& row : m.m) {
    for (float& v : row) v = 7;
  }
  ASSERT_TRUE(ReadMatrix(doc.Props(), "Mat_Rotate", &m));
  const float expected[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(m.m[r][c], expected[r][c]) << r << c;
  }
  // A missing matrix element must not cause that reset, so the 5 has to survive.
  math::Matrix untouched;
  untouched.m[0][0] = 5;
  EXPECT_FALSE(ReadMatrix(doc.Props(), "Other", &untouched));
  EXPECT_EQ(untouched.m[0][0], 5);
}

TEST(SceneWriterTest, ExactLayout) {
  TSceneWriter writer;
  // Each level indents by two spaces: Properties at level 1 gets two, its children four.
  writer.SetLevel(1);
  writer.Open("Properties");
  writer.WriteFloat("f", 1.0f);
  writer.WriteInt("i", -3);
  writer.WriteBool("b", true);
  writer.WriteText("t", "a<b & \"c\"");
  const float rgba[4] = {0, 0.5f, 1, 0.25f};
  writer.WriteColor("C", rgba);
  writer.WriteTexture("Tex", "x.dds", "Data/");
  writer.Close("Properties");
  // The line break sits inside each element and the closing tag follows unindented. Values live in
  // the val attribute, so readers never see that break.
  const std::string expected =
      "  <Properties>\r\n"
      "    <f val=\"1.000000\">\r\n</f>\r\n"
      "    <i val=\"-3\">\r\n</i>\r\n"
      "    <b val=\"1\">\r\n</b>\r\n"
      "    <t val=\"a&lt;b &amp; &quot;c&quot;\">\r\n</t>\r\n"
      "    <C_R val=\"0.000000\">\r\n</C_R>\r\n"
      "    <C_G val=\"0.500000\">\r\n</C_G>\r\n"
      "    <C_B val=\"1.000000\">\r\n</C_B>\r\n"
      "    <C_A val=\"0.250000\">\r\n</C_A>\r\n"
      "    <Tex_filname val=\"x.dds\">\r\n</Tex_filname>\r\n"
      "    <Tex_path val=\"Data/\">\r\n</Tex_path>\r\n"
      "  </Properties>\r\n";
  EXPECT_EQ(writer.Text(), expected);

  // What was written reads back, escaped text included.
  tinyxml2::XMLDocument doc;
  ASSERT_EQ(doc.Parse(writer.Text().c_str()), tinyxml2::XML_SUCCESS);
  char text[32];
  ASSERT_TRUE(ReadText(doc.FirstChildElement("Properties"), "t", text, sizeof text));
  EXPECT_STREQ(text, "a<b & \"c\"");
}

TEST(SceneWriterTest, MatrixRoundTrip) {
  // ReadMatrix ignores m14, so only a matrix with 0 in that cell can survive the trip; a rotation
  // followed by a translation is one.
  math::Matrix m = math::MatrixRotationY(0.3f) * math::MatrixTranslation(1, -2, 3);
  TSceneWriter writer;
  writer.WriteMatrix("Mat_Rotate", m);
  // The wrapper gives the text a single root and serves as the parent in which ReadMatrix looks up
  // the name.
  const std::string text = "<P>" + writer.Text() + "</P>";
  tinyxml2::XMLDocument doc;
  ASSERT_EQ(doc.Parse(text.c_str()), tinyxml2::XML_SUCCESS);
  math::Matrix back;
  ASSERT_TRUE(ReadMatrix(doc.FirstChildElement("P"), "Mat_Rotate", &back));
  for (int r = 0; r < 4; ++r) {
    // Decimal text rounds the values, so the comparison allows a small difference; six decimals,
    // as WriteFloat prints, are off by at most 0.0000005.
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(back.m[r][c], m.m[r][c], 1e-6f);
  }
}

}  // namespace
}  // namespace kelvo::scene
