// The interface language and the choice of a text's form by it.
#include "app/language.h"

int uiLanguage = 0;

const char *LanguageText(const char *chinese, const char *english, const char *spanish)
{
    if (uiLanguage == LANG_CHINESE)
        return chinese;
    else if (uiLanguage == LANG_ENGLISH)
        return english;
    else if (uiLanguage == LANG_SPANISH)
        return spanish;
    return "";
}
