// Panel files and their binding: the registry of callbacks by name, reading
// a panel file and building its widgets, and making one of its panels a
// window whose controls are addressed by ID and call their callbacks.
//
// A panel file is a Qt Designer form whose top-level widget is only a holder:
// each of its direct children that carries the dynamic property "panel" (an
// integer) is one panel. Inside a panel, a widget or action with the dynamic
// property "ctrlId" is an addressable control, and one with "callback" names
// the function its events go to. An entry's or a text box's "maxBytes" bounds
// its text in code page 936 bytes. A widget whose "dimWith" names a control is
// dimmed and undimmed together with that control.
#include "platform/cp936.h"
#include "platform/engine.h"
#include "platform/files.h"
#include "platform/testhooks.h"
#include "platform/text_access.h"
#include "platform/ui.h"
#include "platform/ui_internal.h"

#include <QAbstractButton>
#include <QAction>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSpinBox>
#include <QUiLoader>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace {

// ------------------------------------------------------------ callbacks

std::map<std::string, CtrlCallbackPtr> &CtrlCallbacks()
{
    static std::map<std::string, CtrlCallbackPtr> table;
    return table;
}

std::map<std::string, MenuCallbackPtr> &MenuCallbacks()
{
    static std::map<std::string, MenuCallbackPtr> table;
    return table;
}

int g_nextPanel = 1;

void Connect(QWidget *w, int panel, int control, CtrlCallbackPtr cb)
{
    auto fire = [=](int event) { cb(panel, control, event, nullptr, 0, 0); };
    if (auto *button = qobject_cast<QAbstractButton *>(w)) {
        QObject::connect(button, &QAbstractButton::clicked, button, [=] { fire(EVENT_COMMIT); });
    } else if (auto *edit = qobject_cast<QLineEdit *>(w)) {
        QObject::connect(edit, &QLineEdit::textEdited, edit, [=] { fire(EVENT_VAL_CHANGED); });
        QObject::connect(edit, &QLineEdit::editingFinished, edit, [=] { fire(EVENT_COMMIT); });
    } else if (auto *spin = qobject_cast<QSpinBox *>(w)) {
        QObject::connect(spin, &QSpinBox::valueChanged, spin, [=] { fire(EVENT_VAL_CHANGED); });
        QObject::connect(spin, &QSpinBox::editingFinished, spin, [=] { fire(EVENT_COMMIT); });
    } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
        QObject::connect(combo, &QComboBox::activated, combo, [=] {
            fire(EVENT_VAL_CHANGED);
            fire(EVENT_COMMIT);
        });
    }
}

// Closing a panel's window does what its "closeCtrl" control's commit does
// (the main window asks before it quits; the pop-up panels leave as their
// close buttons do). Without one, closing only hides the panel.
class CloseFilter : public QObject {
public:
    CloseFilter(QObject *parent, std::function<void()> onClose)
        : QObject(parent), onClose_(std::move(onClose))
    {
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Close && onClose_) {
            event->ignore();
            onClose_();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> onClose_;
};

int ControlIdOf(QObject *o)
{
    const QVariant v = o->property("ctrlId");
    bool ok = false;
    const int id = v.toInt(&ok);
    return v.isValid() && ok ? id : -1;
}

// Reads a panel file, found by its bare name in the project directory.
int ReadPanelFile(const char *fileName, QString *path, QByteArray *bytes)
{
    if (fileName == nullptr || fileName[0] == '\0')
        return UIE_FILE_NOT_FOUND;
    char dir[PROJECT_DIR_LEN];
    if (GetProjectDir(dir, sizeof dir) != 0)
        return UIE_FILE_NOT_FOUND;
    *path = QDir(QString::fromLocal8Bit(dir)).filePath(QString::fromLocal8Bit(fileName));
    // Only a regular file: a FIFO at the name would hold start-up with no
    // window, and a device such as /dev/zero would never end.
    int opened;
    std::FILE *stream = OpenRegularFileToRead(path->toLocal8Bit().constData(), &opened);
    if (stream == nullptr)
        return UIE_FILE_NOT_FOUND;
    QFile file;
    if (!file.open(stream, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        std::fclose(stream);
        return UIE_FILE_NOT_FOUND;
    }
    *bytes = file.readAll();
    return 0;
}

// The panel numbered panelNumber among the holder's children, or nullptr.
QWidget *PanelIn(QWidget *holder, int panelNumber)
{
    for (QObject *child : holder->children()) {
        auto *w = qobject_cast<QWidget *>(child);
        if (w != nullptr && w->property("panel").isValid() &&
            w->property("panel").toInt() == panelNumber)
            return w;
    }
    return nullptr;
}

// The widgets a panel file was built into, with the panels nobody has taken
// yet. The main panel and its second panel come from one file, which is built
// once for both; a file whose bytes have changed since is built again.
struct BuiltFile {
    QString path;
    QByteArray bytes;
    std::unique_ptr<QWidget> holder;
};

int g_panelFileBuilds = 0;

BuiltFile &LastBuiltFile()
{
    // Never destroyed: the widgets must not outlive the application object.
    static BuiltFile *built = new BuiltFile;
    return *built;
}

// Finds panel panelNumber of the file, building the file's widgets unless the
// last file built is this one and still holds that panel. Returns the panel,
// or nullptr with *error set.
QWidget *FindPanelInFile(const QString &path, const QByteArray &bytes, int panelNumber, int *error)
{
    BuiltFile &built = LastBuiltFile();
    if (built.holder && built.path == path && built.bytes == bytes) {
        if (QWidget *window = PanelIn(built.holder.get(), panelNumber))
            return window;
    }
    built.holder.reset();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QUiLoader loader;
    built.holder.reset(loader.load(&buffer));
    ++g_panelFileBuilds;
    if (!built.holder) {
        *error = UIE_BAD_FILE;
        return nullptr;
    }
    built.path = path;
    built.bytes = bytes;
    QWidget *window = PanelIn(built.holder.get(), panelNumber);
    if (window == nullptr)
        *error = UIE_NO_SUCH_PANEL;
    return window;
}

// Refuses a panel that names a callback nobody registered, gives two
// controls one ID, or closes through a control it lacks. Nothing is bound
// before the whole panel has passed.
int CheckPanel(QWidget *window, const QList<QObject *> &objects)
{
    for (QObject *o : objects) {
        const QVariant cb = o->property("callback");
        if (!cb.isValid())
            continue;
        const std::string name = cb.toString().toStdString();
        const bool isAction = qobject_cast<QAction *>(o) != nullptr;
        const bool known =
            isAction ? MenuCallbacks().count(name) != 0 : CtrlCallbacks().count(name) != 0;
        if (!known)
            return UIE_UNKNOWN_CALLBACK;
    }
    std::map<int, QObject *> ids;
    for (QObject *o : objects) {
        const int id = ControlIdOf(o);
        if (id >= 0 && o != window && !ids.emplace(id, o).second)
            return UIE_BAD_FILE;
    }
    const QVariant closeCtrl = window->property("closeCtrl");
    if (closeCtrl.isValid()) {
        auto it = ids.find(closeCtrl.toInt());
        if (it == ids.end() || !it->second->isWidgetType())
            return UIE_BAD_FILE;
    }
    return 0;
}

// Makes one object of the panel an addressable control.
Control BindControl(QObject *o)
{
    Control c;
    if (auto *action = qobject_cast<QAction *>(o)) {
        c.action = action;
    } else if (auto *w = qobject_cast<QWidget *>(o)) {
        c.widget = w;
        // Indicators come and go; the layout keeps their place.
        QSizePolicy policy = w->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        w->setSizePolicy(policy);
        UseTextControlInterface(w);
        if (auto *label = qobject_cast<QLabel *>(w)) {
            c.text = Cp936FromQString(label->text());
            BindValueLabel(label);
        }
        const QVariant limit = w->property("maxBytes");
        if (auto *box = qobject_cast<QPlainTextEdit *>(w)) {
            // Tab leaves a text box as it leaves every other control, so that
            // a keyboard operator is never caught in one.
            box->setTabChangesFocus(true);
            c.maxBytes = limit.isValid() ? limit.toInt() : -1;
            GuardTextBox(box, c.maxBytes);
        }
        if (auto *edit = qobject_cast<QLineEdit *>(w))
            SetEntryLimit(c, edit, limit.isValid() ? limit.toInt() : -1);
        if (auto *bar = qobject_cast<QProgressBar *>(w))
            c.value = bar->value();
    }
    return c;
}

// The panel's controls by ID, and the widgets dimmed with each.
void BindControls(Panel &panel, const QList<QObject *> &objects)
{
    for (QObject *o : objects) {
        const int id = ControlIdOf(o);
        if (id >= 0 && o != panel.window.data())
            panel.controls.emplace(id, BindControl(o));
    }
    for (QObject *o : objects) {
        auto *w = qobject_cast<QWidget *>(o);
        const QVariant leader = o->property("dimWith");
        if (w != nullptr && leader.isValid())
            panel.dimFollowers.emplace(leader.toInt(), w);
    }
}

// Connects each callback the panel names, and its window's close to the
// commit of its "closeCtrl" control.
void BindCallbacks(int handle, const Panel &panel, const QList<QObject *> &objects)
{
    for (QObject *o : objects) {
        const QVariant cb = o->property("callback");
        if (!cb.isValid())
            continue;
        const std::string name = cb.toString().toStdString();
        const int id = ControlIdOf(o);
        if (auto *action = qobject_cast<QAction *>(o)) {
            MenuCallbackPtr fn = MenuCallbacks()[name];
            QObject::connect(action, &QAction::triggered, action,
                             [=] { fn(handle, id, nullptr, handle); });
        } else if (auto *w = qobject_cast<QWidget *>(o)) {
            Connect(w, handle, id, CtrlCallbacks()[name]);
        }
    }
    QWidget *window = panel.window.data();
    const QVariant closeCtrl = window->property("closeCtrl");
    if (!closeCtrl.isValid())
        return;
    const int id = closeCtrl.toInt();
    const QVariant cb = panel.controls.at(id).widget->property("callback");
    if (cb.isValid()) {
        CtrlCallbackPtr fn = CtrlCallbacks()[cb.toString().toStdString()];
        window->installEventFilter(
            new CloseFilter(window, [=] { fn(handle, id, EVENT_COMMIT, nullptr, 0, 0); }));
    }
}

// Takes the panel out of the widgets its file was built into and makes it a
// window of its own, hidden. A built file with no panels left is let go.
void TakePanel(QWidget *window)
{
    const Qt::WindowFlags flags = window->windowFlags();
    window->setParent(nullptr);
    window->setWindowFlags((flags & ~Qt::WindowType_Mask) | Qt::Window);
    window->hide();
    BuiltFile &built = LastBuiltFile();
    if (!built.holder)
        return;
    for (QObject *child : built.holder->children())
        if (child->isWidgetType() && child->property("panel").isValid())
            return;
    built.holder.reset();
    built.bytes.clear();
}

int DoLoadPanel(const char *fileName, int panelNumber)
{
    QString path;
    QByteArray bytes;
    if (const int rc = ReadPanelFile(fileName, &path, &bytes); rc != 0)
        return rc;
    int error = 0;
    QWidget *window = FindPanelInFile(path, bytes, panelNumber, &error);
    if (window == nullptr)
        return error;
    QList<QObject *> objects = window->findChildren<QObject *>();
    objects.prepend(window);
    if (const int rc = CheckPanel(window, objects); rc != 0)
        return rc;
    const int handle = g_nextPanel++;
    Panel panel;
    panel.window = window;
    BindControls(panel, objects);
    BindCallbacks(handle, panel, objects);
    TakePanel(window);
    Panels().emplace(handle, panel);
    return handle;
}

} // namespace

void RegisterCtrlCallback(const char *name, CtrlCallbackPtr fn) { CtrlCallbacks()[name] = fn; }
void RegisterMenuCallback(const char *name, MenuCallbackPtr fn) { MenuCallbacks()[name] = fn; }

int LoadPanel(int /*parentPanel*/, const char *fileName, int panelNumber)
{
    std::string name = fileName != nullptr ? fileName : "";
    return OnUi([name, panelNumber] { return DoLoadPanel(name.c_str(), panelNumber); });
}

// ------------------------------------------------------------ test hooks

int testhooks::PanelFileBuilds() { return g_panelFileBuilds; }
