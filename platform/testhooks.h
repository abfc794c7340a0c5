// Hooks through which tests drive the platform layer without a person or a
// wall clock: answered pop-ups, a replaceable clock, injected pool failures.
// The program itself never calls these.
#pragma once

#include <ctime>
#include <functional>
#include <string>

namespace testhooks {

// ---- pop-ups ----
enum class PopupKind { Message, Confirm, FileSelect };
struct Popup {
    PopupKind kind;
    std::string title; // code page 936 bytes
    std::string text;  // message or question (code page 936 bytes)
};
// While a handler is set, pop-ups are not shown: the handler answers them on
// the user-interface thread. For Confirm its result is the answer (1 yes);
// for FileSelect it returns 0 for "cancelled" or 1 and fills *chosenPath.
using PopupHandler = std::function<int(const Popup &, std::string *chosenPath)>;
void SetPopupHandler(PopupHandler handler);

// ---- clock ----
class Clock {
public:
    virtual ~Clock() = default;
    virtual void Delay(double seconds) = 0;
    virtual std::tm Now() = 0; // local broken-down time
};
// nullptr restores the real clock. The clock must outlive its use.
void SetClock(Clock *clock);

// ---- project directory ----
// Makes GetProjectDir answer `directory` ("" restores the program's folder).
void SetProjectDir(const std::string &directory);
// Stands in for the folder of the running executable as the program's folder
// ("" restores it): the test binary lives outside the program folder.
void SetProgramFolder(const std::string &directory);

// ---- Qt's translations ----
// Looks for Qt's own translations in `folder` ("" restores Qt's folder); read
// when the interface language is next set.
void SetTranslationsFolder(const std::string &folder);

// ---- thread pool ----
// The next `count` schedule calls fail with `code` (a negative pool code).
void FailNextSchedules(int count, int code);
// How many thread-function IDs are held (scheduled and not yet released).
int HeldThreadFunctionIds();

// ---- event loop ----
// Runs the user-interface thread's events until pred() holds or timeoutMs of
// real time pass; returns pred(). For tests that drive the UI thread themselves.
bool ProcessEventsUntil(const std::function<bool()> &pred, int timeoutMs = 10000);
} // namespace testhooks

class QWidget;
namespace testhooks {
// Widgets of panels and controls, for tests that click or type on real widgets.
QWidget *PanelWidget(int panel);
QWidget *ControlWidget(int panel, int control);
// How many times a panel file has been built into widgets so far.
int PanelFileBuilds();
// Ends the "event loop ended" state so a further RunUserInterface (or a test
// that pumps events itself) is served again.
void ResetLoopState();
// Puts the layer in the state it has once the event loop has ended.
void EndLoopForTest();
} // namespace testhooks
