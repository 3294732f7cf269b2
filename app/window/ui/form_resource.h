// The form resource: a small text that describes a form and its components,
// compiled into the program as RCDATA under the form class's upper-cased name.
//
//   # comment
//   TForm1 Form1 {
//     Left = 77
//     Caption = 'text'            (a '' inside stands for one ')
//     BorderIcons = [biSystemMenu, biMinimize]
//     TLabel Label1 {
//       Top = 8
//     }
//   }
//
// Values are integers, quoted texts, identifiers or sets of identifiers. Texts
// are bytes in the program's code page and are not decoded.
#pragma once

#include <string>
#include <vector>

struct FormValue {
  enum class Kind { kNumber, kText, kIdent, kSet };
  Kind kind = Kind::kNumber;
  long number = 0;
  std::string text;              // kText, kIdent
  std::vector<std::string> set;  // kSet
};

struct FormProperty {
  std::string name;  // may be dotted, as "Font.Height"
  FormValue value;
};

struct FormObject {
  std::string class_name;
  std::string name;
  std::vector<FormProperty> properties;  // in the order written
  std::vector<FormObject> children;      // in the order written

  // The property's value, or null.
  const FormValue* Find(const std::string& property) const;
};

// Parses one form description; false with a reason naming the line otherwise.
bool ParseFormResource(const std::string& text, FormObject* form, std::string* err);
