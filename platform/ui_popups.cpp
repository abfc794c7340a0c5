// The message and confirmation pop-ups, and the handler through which tests
// answer every pop-up (the file dialog's too) in place of an operator.
#include "platform/cp936.h"
#include "platform/testhooks.h"
#include "platform/ui.h"
#include "platform/ui_internal.h"

#include <QApplication>
#include <QMessageBox>

#include <string>

testhooks::PopupHandler &Handler()
{
    static testhooks::PopupHandler handler;
    return handler;
}

QWidget *ActiveParent()
{
    QWidget *w = QApplication::activeWindow();
    return w;
}

namespace {

int Popup(testhooks::PopupKind kind, const char *title, const char *text)
{
    std::string t = title != nullptr ? title : "";
    std::string m = text != nullptr ? text : "";
    return OnUi([=] {
        if (Handler())
            return Handler()(testhooks::Popup{kind, t, m}, nullptr);
        QMessageBox box(kind == testhooks::PopupKind::Confirm ? QMessageBox::Question
                                                              : QMessageBox::Information,
                        Cp936ToQString(t), Cp936ToQString(m), QMessageBox::NoButton,
                        ActiveParent());
        if (kind == testhooks::PopupKind::Confirm) {
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.setDefaultButton(QMessageBox::No);
            return box.exec() == QMessageBox::Yes ? 1 : 0;
        }
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
        return 0;
    });
}

} // namespace

int MessagePopup(const char *title, const char *message)
{
    return Popup(testhooks::PopupKind::Message, title, message);
}

int ConfirmPopup(const char *title, const char *question)
{
    return Popup(testhooks::PopupKind::Confirm, title, question);
}

// ------------------------------------------------------------ test hooks

void testhooks::SetPopupHandler(PopupHandler handler)
{
    OnUi([&] {
        Handler() = std::move(handler);
        return 0;
    });
}
