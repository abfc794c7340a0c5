// Masked password entries made from string controls.
#pragma once

enum { ATTR_PASSWORD_VAL = 1001 };
// Longest text a password entry takes, in code page 936 bytes.
enum { PASSWORD_MAX_LEN = 255 };

// Turns a string control into a masked password entry of at most
// PASSWORD_MAX_LEN bytes, emptied. Returns the control ID or a negative code.
int PasswordCtrl_ConvertFromString(int panel, int control);
// ATTR_PASSWORD_VAL: copies the entry's text and its terminator into the
// buffer `value` points to, which must hold the entry's limit plus one byte.
int PasswordCtrl_GetAttribute(int panel, int control, int attribute, void *value);
// ATTR_PASSWORD_VAL: replaces the entry's text (nullptr counts as "").
int PasswordCtrl_SetAttribute(int panel, int control, int attribute, const char *value);
