#include "platform/password.h"
#include "platform/ui.h"
#include "platform/ui_password.h"

#include <cstring>
#include <string>

int PasswordCtrl_ConvertFromString(int panel, int control)
{
    return UiConvertToPasswordEntry(panel, control, PASSWORD_MAX_LEN);
}

int PasswordCtrl_GetAttribute(int panel, int control, int attribute, void *value)
{
    if (attribute != ATTR_PASSWORD_VAL)
        return UIE_BAD_ATTRIBUTE;
    if (value == nullptr)
        return UIE_TYPE_MISMATCH;
    std::string text;
    int maxBytes = 0;
    const int rc = UiPasswordText(panel, control, &text, &maxBytes);
    if (rc < 0)
        return rc;
    // The entry never holds more than its limit; the copy is bounded by it all
    // the same.
    const std::size_t n = text.size() <= static_cast<std::size_t>(maxBytes)
                              ? text.size()
                              : static_cast<std::size_t>(maxBytes);
    std::memcpy(value, text.data(), n);
    static_cast<char *>(value)[n] = '\0';
    return 0;
}

int PasswordCtrl_SetAttribute(int panel, int control, int attribute, const char *value)
{
    if (attribute != ATTR_PASSWORD_VAL)
        return UIE_BAD_ATTRIBUTE;
    return UiSetPasswordText(panel, control, value != nullptr ? value : "");
}
