/*
 * Parses the form text by recursive descent, directly over the characters. Ident, Punct and Value
 * skip blanks and comments, then move one shared position forward; a failed try of Ident or Punct
 * consumes nothing else, so another can follow. The first failure writes the reason, and its false
 * passes up through the callers.
 */
#include "app/window/ui/form_resource.h"

#include <cctype>
#include <cstdlib>

namespace {

class Parser {
 public:
  explicit Parser(const std::string& text) : text_(text) {}

  bool Parse(FormObject* form, std::string* err) {
    if (!Object(form, err)) return false;
    SkipBlanks();
    if (pos_ != text_.size()) return Fail("text after the form's closing brace", err);
    return true;
  }

 private:
  bool Object(FormObject* object, std::string* err) {
    if (!Ident(&object->class_name) || !Ident(&object->name)) {
      return Fail("expected a class name and an object name", err);
    }
    if (!Punct('{')) return Fail("expected '{'", err);
    return Body(object, err);
  }

  // Properties and child objects up to the closing brace.
  bool Body(FormObject* object, std::string* err) {
    for (;;) {
      if (Punct('}')) return true;
      std::string first;
      if (!Ident(&first)) return Fail("expected a property or an object", err);
      // The token after the first name decides: '=' makes it a property, as in Left = 77;
      // otherwise it was the class of a child, as in TLabel Label1.
      if (Punct('=')) {
        FormProperty property;
        property.name = first;
        if (!Value(&property.value, err)) return false;
        object->properties.push_back(std::move(property));
        continue;
      }
      FormObject child;
      child.class_name = first;
      if (!Ident(&child.name)) return Fail("expected '=' or an object name", err);
      if (!Punct('{')) return Fail("expected '{'", err);
      if (!Body(&child, err)) return false;
      object->children.push_back(std::move(child));
    }
  }

  bool Value(FormValue* value, std::string* err) {
    SkipBlanks();
    if (pos_ >= text_.size()) return Fail("expected a value", err);
    char c = text_[pos_];
    if (c == '\'') {
      value->kind = FormValue::Kind::kText;
      ++pos_;
      for (;;) {
        if (pos_ >= text_.size() || text_[pos_] == '\n') return Fail("unterminated text", err);
        // In 'it''s' the doubled quote adds one and skips two bytes; a single one ends the text.
        // Reading by bytes works for Shift-JIS, whose second bytes start at 0x40, above the quote
        // and the newline.
        if (text_[pos_] == '\'') {
          if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '\'') {
            value->text += '\'';
            pos_ += 2;
            continue;
          }
          ++pos_;
          return true;
        }
        value->text += text_[pos_++];
      }
    }
    if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) {
      value->kind = FormValue::Kind::kNumber;
      size_t start = pos_++;
      while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) ++pos_;
      std::string digits = text_.substr(start, pos_ - start);
      if (digits == "-") return Fail("expected digits after '-'", err);
      value->number = std::strtol(digits.c_str(), nullptr, 10);
      return true;
    }
    if (Punct('[')) {
      value->kind = FormValue::Kind::kSet;
      if (Punct(']')) return true;
      // A comma must be followed by a member, so [a,] fails although [] is accepted.
      for (;;) {
        std::string member;
        if (!Ident(&member)) return Fail("expected a set member", err);
        value->set.push_back(member);
        if (Punct(']')) return true;
        if (!Punct(',')) return Fail("expected ',' or ']'", err);
      }
    }
    value->kind = FormValue::Kind::kIdent;
    if (!Ident(&value->text)) return Fail("expected a value", err);
    return true;
  }

  bool Ident(std::string* out) {
    SkipBlanks();
    size_t start = pos_;
    while (pos_ < text_.size()) {
      unsigned char c = static_cast<unsigned char>(text_[pos_]);
      // A dot counts only after the first character, so Font.Height is one name; a leading digit
      // gives no name.
      bool part = std::isalnum(c) || c == '_' || (c == '.' && pos_ > start);
      if (!part || (pos_ == start && std::isdigit(c))) break;
      ++pos_;
    }
    if (pos_ == start) return false;
    *out = text_.substr(start, pos_ - start);
    return true;
  }

  bool Punct(char c) {
    SkipBlanks();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  void SkipBlanks() {
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      // A # inside quotes never gets here, as Value reads texts itself.
      if (c == '#') {
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
      } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        ++pos_;
      } else {
        break;
      }
    }
  }

  bool Fail(const char* what, std::string* err) {
    size_t line = 1;
    for (size_t i = 0; i < pos_ && i < text_.size(); ++i) line += text_[i] == '\n';
    *err = "form resource, line " + std::to_string(line) + ": " + what;
    return false;
  }

  // A reference, so the text must outlive the parser.
  const std::string& text_;
  size_t pos_ = 0;
};

}  // namespace

// Of a name written twice, the first is found; the parser keeps both.
const FormValue* FormObject::Find(const std::string& property) const {
  for (const FormProperty& p : properties) {
    if (p.name == property) return &p.value;
  }
  return nullptr;
}

// The form is emptied first, and after a failure it may hold the part read so far.
bool ParseFormResource(const std::string& text, FormObject* form, std::string* err) {
  *form = FormObject();
  return Parser(text).Parse(form, err);
}
