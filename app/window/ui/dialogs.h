// The modal message dialog: centred on the screen, captioned with the
// application's title, the text and one button "OK", no icon. Returns when the
// user has closed it.
#pragma once

#include <string>

void ShowMessage(const std::string& text);
