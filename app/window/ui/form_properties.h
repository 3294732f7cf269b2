// Reading typed values out of form resource properties; each throws Exception
// naming the object and the property when the value has another type.
#pragma once

#include <string>

#include "app/window/ui/form_resource.h"

int PropertyNumber(const std::string& object, const FormProperty& property);
const std::string& PropertyText(const std::string& object, const FormProperty& property);
const std::string& PropertyIdent(const std::string& object, const FormProperty& property);
bool PropertyBool(const std::string& object, const FormProperty& property);
