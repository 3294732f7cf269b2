/*
 * Compares a parsed value's kind with the one the caller needs, so that a mismatch ends in an
 * exception instead of passing as a zero or an empty text.
 */
#include "app/window/ui/form_properties.h"

#include "app/window/ui/exception.h"

namespace {
[[noreturn]] void WrongType(const std::string& object, const FormProperty& p, const char* want) {
  throw Exception(object + "." + p.name + ": expected " + want);
}
}  // namespace

int PropertyNumber(const std::string& object, const FormProperty& p) {
  if (p.value.kind != FormValue::Kind::kNumber) WrongType(object, p, "a number");
  return static_cast<int>(p.value.number);
}

const std::string& PropertyText(const std::string& object, const FormProperty& p) {
  if (p.value.kind != FormValue::Kind::kText) WrongType(object, p, "a text");
  return p.value.text;
}

// Quoted texts and identifiers share one field, and the kind alone separates them: 'True' in
// quotes is refused here.
const std::string& PropertyIdent(const std::string& object, const FormProperty& p) {
  if (p.value.kind != FormValue::Kind::kIdent) WrongType(object, p, "a name");
  return p.value.text;
}

// Case counts, so true throws.
bool PropertyBool(const std::string& object, const FormProperty& p) {
  const std::string& v = PropertyIdent(object, p);
  if (v == "True") return true;
  if (v == "False") return false;
  WrongType(object, p, "True or False");
}
