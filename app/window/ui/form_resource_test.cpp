/*
 * Checks the parser from both sides: a text with all four kinds of value must come back in the
 * written order, and broken texts must fail with the right line.
 */
#include "app/window/ui/form_resource.h"

#include <gtest/gtest.h>

namespace {

TEST(FormResourceTest, ReadsPropertiesAndChildrenInOrder) {
  const char text[] =
      "# a comment\n"
      "TForm1 Form1 {\n"
      "  Left = 77\n"
      "  Font.Height = -12\n"
      "  Caption = 'it''s \x83\x5C&&'  # Shift-JIS bytes and a quote\n"
      "  BorderIcons = [biSystemMenu, biMinimize]\n"
      "  Font.Style = []\n"
      "  TLabel Label1 {\n"
      "    Caption = ''\n"
      "  }\n"
      "  TCheckBox CheckBox1 { ParentColor = False }\n"
      "}\n";
  FormObject form;
  std::string err;
  ASSERT_TRUE(ParseFormResource(text, &form, &err)) << err;
  EXPECT_EQ("TForm1", form.class_name);
  EXPECT_EQ("Form1", form.name);
  // The form's own properties only; those of Label1 and CheckBox1 stay with the children.
  ASSERT_EQ(5u, form.properties.size());
  EXPECT_EQ(77, form.Find("Left")->number);
  EXPECT_EQ(-12, form.Find("Font.Height")->number);
  // Texts have no backslash escapes, so the byte 0x5C comes through unchanged.
  EXPECT_EQ("it's \x83\x5C&&", form.Find("Caption")->text);
  EXPECT_EQ((std::vector<std::string>{"biSystemMenu", "biMinimize"}),
            form.Find("BorderIcons")->set);
  EXPECT_EQ(FormValue::Kind::kSet, form.Find("Font.Style")->kind);
  EXPECT_TRUE(form.Find("Font.Style")->set.empty());
  EXPECT_EQ(nullptr, form.Find("Top"));
  ASSERT_EQ(2u, form.children.size());
  EXPECT_EQ("Label1", form.children[0].name);
  // The kind is what proves the empty text was read, since a fresh value is a number.
  EXPECT_EQ(FormValue::Kind::kText, form.children[0].Find("Caption")->kind);
  EXPECT_EQ("TCheckBox", form.children[1].class_name);
  EXPECT_EQ("False", form.children[1].Find("ParentColor")->text);
}

TEST(FormResourceTest, RejectsBrokenTextNamingTheLine) {
  const struct {
    const char* text;
    const char* line;
  } cases[] = {
      {"TForm1 Form1 {\n  Left = \n}\n", "line 3"},
      {"TForm1 Form1 {\n  Caption = 'open\n}\n", "line 2"},
      {"TForm1 Form1 {\n  Left = 1\n", "line 3"},
      {"TForm1 Form1 {\n}\n}\n", "line 3"},
      {"TForm1 {\n}\n", "line 1"},
      {"TForm1 Form1 {\n  BorderIcons = [a b]\n}\n", "line 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    FormObject form;
    std::string err;
    EXPECT_FALSE(ParseFormResource(c.text, &form, &err));
    EXPECT_NE(std::string::npos, err.find(c.line)) << err;
  }
}

}  // namespace
