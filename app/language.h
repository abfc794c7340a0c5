// The interface language this program was built for, and the choice of a
// text's form by it.
#pragma once

// Interface language: 1 Chinese, 2 English, 3 Spanish.
enum { LANG_CHINESE = 1, LANG_ENGLISH = 2, LANG_SPANISH = 3 };
extern int uiLanguage;
// The form of a text for uiLanguage ("" for a value that is none of the three).
const char *LanguageText(const char *chinese, const char *english, const char *spanish);
