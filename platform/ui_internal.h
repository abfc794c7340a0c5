// Private to the panel layer (platform/ui_*.cpp): what its files share. Not
// for app/ or provisioning/, which use platform/ui.h, nor for the rest of
// platform/.
#pragma once

#include "platform/testhooks.h"

#include <QAction>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <string>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

// ------------------------------------------------------------ the UI thread
// (ui_thread.cpp)

// Runs fn on the user-interface thread and returns its result.
int OnUi(std::function<int()> fn);

// ------------------------------------------------------------ panels
// (ui_controls.cpp)

struct Control {
    QPointer<QWidget> widget;
    QPointer<QAction> action;
    std::string text;  // label texts, as set (bytes)
    int value = 0;     // last value set on an indicator such as a progress bar
    int maxBytes = -1; // entries and text boxes: byte limit, -1 none
};

struct Panel {
    QPointer<QWidget> window;
    std::map<int, Control> controls;
    // Widgets whose "dimWith" names a control: they are dimmed with it.
    std::multimap<int, QPointer<QWidget>> dimFollowers;
    // The widget that had the focus when it was dimmed or hidden, while the
    // panel window holds the focus for it (see ParkFocus).
    QPointer<QWidget> parkedFocus;
};

// The panels by handle.
std::map<int, Panel> &Panels();
// The panel or control, or nullptr when there is none or its widget is gone.
Panel *FindPanel(int handle);
Control *FindControl(Panel *panel, int control);
// Resolves a panel and control on the UI thread and runs fn on them.
// Resolves a panel on the UI thread and runs fn on it (UIE_BAD_PANEL for a
// handle that names no loaded panel).
int WithPanel(int panel, std::function<int(Panel &)> fn);
int WithControl(int panel, int control, std::function<int(Panel &, Control &)> fn);

// Makes a label control show its value, fitted to its room (BindControl).
void BindValueLabel(QLabel *label);

// ------------------------------------------------------------ text
// (ui_text.cpp)

// Keeps what comes into a text box to what it may hold.
void GuardTextBox(QPlainTextEdit *box, int maxBytes);
// What a text-holding control shows, as bytes.
std::string EntryBytes(const QLineEdit *edit);
std::string TextBoxBytes(const QPlainTextEdit *box);
// A label's text as the screen shows it.
QString ForDisplay(const std::string &bytes);
// An entry's byte limit, with the gate that holds it.
void SetEntryLimit(Control &c, QLineEdit *edit, int maxBytes);
// The program's write of an entry's text.
void SetLineEditText(Control &c, QLineEdit *edit, const char *text);

// ------------------------------------------------------------ panel windows
// (ui_windows.cpp)

// A control of the panel that Tab can reach now (or once the panel is shown).
bool TakesTabFocus(QWidget *holder, QWidget *w);

// ------------------------------------------------------------ pop-ups
// (ui_popups.cpp)

// The handler that answers pop-ups in place of the operator, if a test set one.
testhooks::PopupHandler &Handler();
// The window a pop-up or dialog belongs to.
QWidget *ActiveParent();
