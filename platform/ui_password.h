// Pieces of the panel layer that the password entry (platform/password.cpp)
// builds on; they live in platform/ui_text.cpp. Private to the platform
// layer: app/ and provisioning/ use platform/password.h.
#pragma once

#include <string>

// Makes a string control a masked entry ('*' for every character) of at most
// maxBytes code page 936 bytes, and empties it. Returns the control ID.
int UiConvertToPasswordEntry(int panel, int control, int maxBytes);
// The entry's whole text (not the mask) and its byte limit.
int UiPasswordText(int panel, int control, std::string *text, int *maxBytes);
// Replaces the entry's text, cut to its limit.
int UiSetPasswordText(int panel, int control, const std::string &text);
