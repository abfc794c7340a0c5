// The panel windows: showing, hiding and discarding them, which of them and
// which control is active, the size a window comes up with on its screen and
// the focus it starts with, and their titles.
#include "platform/cp936.h"
#include "platform/testhooks.h"
#include "platform/ui.h"
#include "platform/ui_internal.h"

#include <QLineEdit>
#include <QScreen>
#include <QWidget>

#include <string>

namespace {

// Room a window manager takes around a window: its title bar and borders.
const QSize kWindowFrameAllowance(16, 40);

// A panel larger than the free area of its screen (a 1024 x 768 station, say)
// is shrunk to fit it and moved into it, so that every control, the Quit
// button among them, can be reached; its layout takes the smaller size.
void FitToScreen(QWidget *window)
{
    QScreen *screen = window->screen();
    if (screen == nullptr)
        return;
    const QRect area = screen->availableGeometry();
    const QSize room = (area.size() - kWindowFrameAllowance).expandedTo(QSize(1, 1));
    if (window->width() <= room.width() && window->height() <= room.height())
        return;
    window->resize(window->size().boundedTo(room).expandedTo(window->minimumSizeHint()));
    window->move(area.topLeft());
}

} // namespace

// A control of the panel that Tab can reach now (or once the panel is shown).
bool TakesTabFocus(QWidget *holder, QWidget *w)
{
    return w->window() == holder && w->isEnabled() && w->isVisibleTo(holder) &&
           (w->focusPolicy() & Qt::TabFocus) != 0;
}

namespace {

// A panel that comes up after being hidden starts as a dialog does, with the
// focus on its first control in tab order, not where it was left: after a
// login with the mouse that is the login button, where typed text goes
// nowhere and a Space presses it. A control the program makes active
// afterwards (SetActiveCtrl) takes the focus from there.
void FocusFirstControl(QWidget *window)
{
    for (QWidget *w = window->nextInFocusChain(); w != nullptr && w != window;
         w = w->nextInFocusChain()) {
        if (TakesTabFocus(window, w)) {
            // The window is not active yet: this makes the control the one
            // that gets the focus when it is. An entry's text is selected,
            // as Tab selects it, so what is typed replaces what was left.
            w->setFocus(Qt::TabFocusReason);
            if (auto *edit = qobject_cast<QLineEdit *>(w))
                edit->selectAll();
            return;
        }
    }
}

} // namespace

int DisplayPanel(int panel)
{
    return WithPanel(panel, [=](Panel &p) {
        if (!p.window->isVisible()) {
            FitToScreen(p.window.data());
            FocusFirstControl(p.window.data());
        }
        p.window->show();
        p.window->raise();
        return 0;
    });
}

int HidePanel(int panel)
{
    return WithPanel(panel, [=](Panel &p) {
        p.window->hide();
        return 0;
    });
}

int DiscardPanel(int panel)
{
    return WithPanel(panel, [=](Panel &p) {
        delete p.window.data();
        Panels().erase(panel);
        return 0;
    });
}

int SetActivePanel(int panel)
{
    return WithPanel(panel, [=](Panel &p) {
        p.window->raise();
        p.window->activateWindow();
        return 0;
    });
}

int SetActiveCtrl(int panel, int control)
{
    return WithControl(panel, control, [](Panel &p, Control &c) {
        if (c.widget.isNull())
            return static_cast<int>(UIE_TYPE_MISMATCH);
        p.window->activateWindow();
        c.widget->setFocus(Qt::OtherFocusReason);
        return 0;
    });
}

int SetPanelAttribute(int panel, int attribute, const char *text)
{
    if (attribute != ATTR_TITLE)
        return UIE_BAD_ATTRIBUTE;
    std::string bytes = text != nullptr ? text : "";
    return WithPanel(panel, [=](Panel &p) {
        p.window->setWindowTitle(Cp936ToQString(bytes));
        return 0;
    });
}

int GetPanelAttributeText(int panel, int attribute, char *buffer, std::size_t bufferSize)
{
    if (attribute != ATTR_TITLE || buffer == nullptr || bufferSize == 0)
        return UIE_BAD_ATTRIBUTE;
    std::string title;
    const int rc = WithPanel(panel, [&](Panel &p) {
        title = Cp936FromQString(p.window->windowTitle());
        return 0;
    });
    buffer[0] = '\0';
    if (rc == 0)
        Cp936CopyBounded(buffer, bufferSize, title.c_str());
    return rc;
}

// ------------------------------------------------------------ test hooks

QWidget *testhooks::PanelWidget(int panel)
{
    Panel *p = FindPanel(panel);
    return p != nullptr ? p->window.data() : nullptr;
}
