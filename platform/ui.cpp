// Panels and controls on real Qt widgets.
//
// A panel file is a Qt Designer form whose top-level widget is only a holder:
// each of its direct children that carries the dynamic property "panel" (an
// integer) is one panel. Inside a panel, a widget or action with the dynamic
// property "ctrlId" is an addressable control, and one with "callback" names
// the function its events go to. An entry's or a text box's "maxBytes" bounds
// its text in code page 936 bytes. A widget whose "dimWith" names a control is
// dimmed and undimmed together with that control.
#include "platform/ui.h"
#include "platform/cp936.h"
#include "platform/engine.h"
#include "platform/files.h"
#include "platform/testhooks.h"
#include "platform/text_access.h"
#include "platform/ui_internal.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QStringList>
#include <QStyle>
#include <QStyleOption>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>
#include <QUiLoader>
#include <QValidator>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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

// ------------------------------------------------------------ the UI thread

struct Dispatch {
    std::mutex mutex;
    std::condition_variable cv;
    bool loopEnded = false;
};

Dispatch &D()
{
    // Never destroyed: workers may still ask for it while the program ends.
    static Dispatch *d = new Dispatch;
    return *d;
}

struct Task {
    std::function<int()> fn;
    bool running = false;
    bool done = false;
    bool abandoned = false;
    int result = 0;
};

bool OnUiThread()
{
    return QCoreApplication::instance() != nullptr &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Runs fn on the user-interface thread and returns its result. From another
// thread the caller waits until the UI thread has run it, or until the event
// loop has ended for good (then nothing is done).
int OnUi(std::function<int()> fn)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (app == nullptr)
        return UIE_NO_APPLICATION;
    if (OnUiThread())
        return fn();
    Dispatch &d = D();
    auto task = std::make_shared<Task>();
    task->fn = std::move(fn);
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        if (d.loopEnded)
            return UIE_LOOP_ENDED;
    }
    QMetaObject::invokeMethod(
        app,
        [task] {
            Dispatch &dd = D();
            {
                std::lock_guard<std::mutex> lock(dd.mutex);
                if (task->abandoned)
                    return;
                task->running = true;
            }
            const int result = task->fn();
            {
                std::lock_guard<std::mutex> lock(dd.mutex);
                task->result = result;
                task->done = true;
            }
            dd.cv.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(d.mutex);
    d.cv.wait(lock, [&] { return task->done || (d.loopEnded && !task->running); });
    if (!task->done) {
        task->abandoned = true;
        return UIE_LOOP_ENDED;
    }
    return task->result;
}

void SetLoopEnded(bool ended)
{
    Dispatch &d = D();
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        d.loopEnded = ended;
    }
    d.cv.notify_all();
}

// ------------------------------------------------------------ the text gate

// Entries and text boxes show their code page 936 bytes in the form of
// Cp936ToShown: the shown text carries every byte, so reading a control is
// converting what it shows, and undo, redo, a copy within the program or an
// assistive technology's edit move the bytes with the characters. What may
// come in is decided at one place for every route (typing, pasting, dropping,
// input methods, undo and redo, assistive technologies, the program's own
// writes): the characters that come in pass AdmitText.

constexpr std::size_t kNoLimit = static_cast<std::size_t>(-1);

// What of `incoming` may come into a control whose other characters leave
// `room` bytes: characters that code page 936 cannot hold are left out, and
// line breaks in a single-line entry; the rest is cut where the next whole
// character would pass the room, the same for every script.
QString AdmitText(QStringView incoming, Cp936Widget widget, std::size_t room)
{
    QString kept;
    kept.reserve(incoming.size());
    char b[2];
    int units = 1;
    for (qsizetype i = 0; i < incoming.size(); i += units) {
        const std::size_t n = Cp936ShownChar(incoming, i, widget, b, &units);
        if (n == 0 || (widget == Cp936Widget::Entry && (b[0] == '\r' || b[0] == '\n')))
            continue;
        if (n > room)
            break;
        room -= n;
        kept += incoming.mid(i, units);
    }
    return kept;
}

// The room the control's limit (-1: none) leaves beside `otherBytes`.
std::size_t RoomBeside(std::size_t otherBytes, int maxBytes)
{
    if (maxBytes < 0)
        return kNoLimit;
    const std::size_t limit = static_cast<std::size_t>(maxBytes);
    return otherBytes < limit ? limit - otherBytes : 0;
}

// A change of a widget's text: `removed` units at `pos` of the text before
// became `added` units at the same place of the text after.
struct TextChange {
    qsizetype pos;
    qsizetype removed;
    qsizetype added;
};

// Whether the change takes before to now: everything outside it is the same.
bool ChangeFits(const TextChange &c, const QString &before, const QString &now)
{
    if (c.pos < 0 || c.removed < 0 || c.added < 0 || c.pos + c.removed > before.size() ||
        c.pos + c.added > now.size() || before.size() - c.removed != now.size() - c.added)
        return false;
    const QStringView b(before), n(now);
    return b.left(c.pos) == n.left(c.pos) && b.mid(c.pos + c.removed) == n.mid(c.pos + c.added);
}

// Narrows a change to what differs inside it.
TextChange Narrowed(TextChange c, const QString &before, const QString &now)
{
    while (c.removed > 0 && c.added > 0 && before.at(c.pos) == now.at(c.pos)) {
        ++c.pos;
        --c.removed;
        --c.added;
    }
    while (c.removed > 0 && c.added > 0 &&
           before.at(c.pos + c.removed - 1) == now.at(c.pos + c.added - 1)) {
        --c.removed;
        --c.added;
    }
    return c;
}

// The change a line edit made, from where its cursor stands after it: the
// text after the cursor is what followed the change (typing, pasting,
// dropping and input methods leave the cursor there; a whole new text puts
// it at the end, and the change is then what differs).
TextChange LineEditChange(const QString &before, const QString &now, qsizetype cursor)
{
    const qsizetype after = now.size() - cursor;
    const TextChange c{0, before.size() - after, cursor};
    if (cursor < 0 || after < 0 || !ChangeFits(c, before, now))
        return Narrowed({0, before.size(), now.size()}, before, now);
    return Narrowed(c, before, now);
}

// The gate of a single-line entry. A line edit hands every new text to its
// validator before it takes it, on every route, setText (the program's
// writes and the accessibility interface's edits) included, and takes the
// text the validator gives back; so the validator mends the text rather than
// refusing it (a refusal would not hold against setText).
class EntryGate : public QValidator {
public:
    EntryGate(QLineEdit *edit, int maxBytes)
        : QValidator(edit), shown_(edit->text()), maxBytes_(maxBytes)
    {
        connect(edit, &QLineEdit::textChanged, this, [this](const QString &now) { shown_ = now; });
    }
    State validate(QString &input, int &pos) const override
    {
        if (input == shown_)
            return Acceptable;
        const TextChange c = LineEditChange(shown_, input, pos);
        const QStringView in(input);
        const std::size_t other = Cp936ShownBytes(in.left(c.pos), Cp936Widget::Entry) +
                                  Cp936ShownBytes(in.mid(c.pos + c.added), Cp936Widget::Entry);
        const QString kept =
            AdmitText(in.mid(c.pos, c.added), Cp936Widget::Entry, RoomBeside(other, maxBytes_));
        if (kept.size() == c.added)
            return Acceptable;
        const qsizetype cut = c.added - kept.size();
        if (pos >= c.pos + c.added)
            pos -= static_cast<int>(cut);
        else if (pos > c.pos + kept.size())
            pos = static_cast<int>(c.pos + kept.size());
        input.replace(c.pos, c.added, kept);
        return Acceptable;
    }

private:
    QString shown_; // the text the entry shows, before the change in hand
    int maxBytes_;
};

// The gate of a text box: its document reports every change of its contents
// (typing, pasting, dropping, input methods, undo and redo, the
// accessibility interface, the program's writes) through contentsChange.
// What came in and may not stay is taken out again at once, within the same
// undo step. The carriage-return mark stays only right before a paragraph
// end: a line break deleted takes its CR along, and text typed at the end of
// such a line goes before the CR. Only the characters at the change are
// read, so that appending to a long log stays cheap; a box with a byte limit
// (never long) also counts its whole text.
void GuardTextBox(QPlainTextEdit *box, int maxBytes)
{
    QTextDocument *doc = box->document();
    auto mending = std::make_shared<bool>(false);
    QObject::connect(
        doc, &QTextDocument::contentsChange, box,
        [doc, maxBytes, mending](int pos, int, int added) {
            if (*mending)
                return;
            // The document may count its closing paragraph end, which holds no text.
            const int last = doc->characterCount() - 1;
            const int end = std::clamp(pos + added, pos, std::max(pos, last));
            QTextCursor cursor(doc);
            cursor.setPosition(pos);
            cursor.setPosition(end, QTextCursor::KeepAnchor);
            const QString incoming = cursor.selectedText();
            std::size_t room = kNoLimit;
            if (maxBytes >= 0)
                room = RoomBeside(Cp936ShownBytes(doc->toRawText(), Cp936Widget::TextBox) -
                                      Cp936ShownBytes(incoming, Cp936Widget::TextBox),
                                  maxBytes);
            const QString kept = AdmitText(incoming, Cp936Widget::TextBox, room);
            const QChar mark(kCp936CarriageReturnMark);
            const bool markBefore = pos > 0 && doc->characterAt(pos - 1) == mark;
            const bool breakAfter =
                end < last && doc->characterAt(end) == QChar::ParagraphSeparator;
            QString fixed;
            bool carry = markBefore;
            for (qsizetype i = 0; i < kept.size(); ++i) {
                const QChar ch = kept.at(i);
                if (ch == mark) {
                    const bool beforeBreak = i + 1 < kept.size()
                                                 ? kept.at(i + 1) == QChar::ParagraphSeparator
                                                 : breakAfter;
                    if (beforeBreak)
                        fixed += ch;
                    continue;
                }
                if (ch == QChar::ParagraphSeparator && carry) {
                    fixed += mark;
                    carry = false;
                }
                fixed += ch;
            }
            if (carry && breakAfter && !fixed.endsWith(mark))
                fixed += mark;
            const QString was = markBefore ? mark + incoming : incoming;
            if (fixed == was)
                return;
            *mending = true;
            cursor.setPosition(markBefore ? pos - 1 : pos);
            cursor.setPosition(end, QTextCursor::KeepAnchor);
            cursor.joinPreviousEditBlock();
            cursor.insertText(fixed);
            cursor.endEditBlock();
            *mending = false;
        });
}

// What a text-holding control shows, as bytes.
std::string EntryBytes(const QLineEdit *edit)
{
    return Cp936FromShown(edit->text(), Cp936Widget::Entry);
}
std::string TextBoxBytes(const QPlainTextEdit *box)
{
    return Cp936FromShown(box->document()->toRawText(), Cp936Widget::TextBox);
}

// ------------------------------------------------------------ panels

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

std::map<int, Panel> &Panels()
{
    static std::map<int, Panel> panels;
    return panels;
}
int g_nextPanel = 1;

Panel *FindPanel(int handle)
{
    auto it = Panels().find(handle);
    if (it == Panels().end() || it->second.window.isNull())
        return nullptr;
    return &it->second;
}

Control *FindControl(Panel *panel, int control)
{
    auto it = panel->controls.find(control);
    if (it == panel->controls.end())
        return nullptr;
    if (it->second.widget.isNull() && it->second.action.isNull())
        return nullptr;
    return &it->second;
}

// Resolves a panel and control on the UI thread and runs fn on them.
int WithControl(int panel, int control, std::function<int(Panel &, Control &)> fn)
{
    return OnUi([=] {
        Panel *p = FindPanel(panel);
        if (p == nullptr)
            return static_cast<int>(UIE_BAD_PANEL);
        Control *c = FindControl(p, control);
        if (c == nullptr)
            return static_cast<int>(UIE_BAD_CONTROL);
        return fn(*p, *c);
    });
}

QString ForDisplay(const std::string &bytes)
{
    // Carriage returns end many of the system's texts; on screen the line
    // feed alone ends a line.
    QString s = Cp936ToQString(bytes);
    s.remove(QLatin1Char('\r'));
    return s;
}

// A label control shows a value (a version, a file name, a message): a screen
// reader reads that value as the label's name, and the panel file's
// accessibleDescription tells what the value is. While the label shows
// nothing it reads as that description (left empty, the reader would take
// the title of the group around it). The text is shown as it is, never taken
// for markup, so the name is exactly the value.
//
// A value never widens its window past the screen, however long it is (a
// file name takes 63 bytes). The label keeps the whole value as its text, so
// the layout gives it the room the value needs wherever the window has that
// room; but its minimum width is a few characters, not its text, so the
// window's minimum size, and with it the window, never grows with a value.
// Where the label gets less room than its value needs, it paints the value
// elided in the middle, which keeps a file name's folder and extension in
// sight, and the whole value is its tooltip as well as its accessible name.
// It is elided at each paint, so a resize or a new value shows what fits at
// once. (The value labels draw no frame, so painting the text is all there is
// to paint.) A label that wraps its text (a message) wraps instead.
class ValueFitter : public QObject {
public:
    explicit ValueFitter(QLabel *label) : QObject(label), label_(label)
    {
        label->installEventFilter(this);
        const int fewCharacters = 4 * label->fontMetrics().averageCharWidth();
        label->setMinimumWidth(std::max({label->minimumWidth(), fewCharacters, 1}));
    }

    void TextChanged() { UpdateToolTip(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != label_)
            return false;
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::FontChange:
        case QEvent::StyleChange: UpdateToolTip(); return false;
        case QEvent::Paint: return PaintElided();
        default: return false;
        }
    }

private:
    // Where QLabel puts its text: the contents less its margin and indent.
    QRect TextRect() const
    {
        const int margin = label_->margin();
        QRect r = label_->contentsRect().adjusted(margin, margin, -margin, -margin);
        const int indent = std::max(label_->indent(), 0);
        const Qt::Alignment align =
            QStyle::visualAlignment(label_->layoutDirection(), label_->alignment());
        if (align & Qt::AlignLeft)
            r.setLeft(r.left() + indent);
        else if (align & Qt::AlignRight)
            r.setRight(r.right() - indent);
        return r;
    }

    QString Elided() const
    {
        const int room = std::max(TextRect().width(), 0);
        const QFontMetrics metrics = label_->fontMetrics();
        QStringList lines = label_->text().split(QLatin1Char('\n'));
        for (QString &line : lines)
            line = metrics.elidedText(line, Qt::ElideMiddle, room);
        return lines.join(QLatin1Char('\n'));
    }

    void UpdateToolTip()
    {
        const QString tip = Elided() != label_->text() ? label_->text() : QString();
        if (label_->toolTip() != tip)
            label_->setToolTip(tip);
    }

    // Paints as QLabel paints a plain text, with what fits; a value that
    // fits is left to QLabel.
    bool PaintElided()
    {
        const QString shown = Elided();
        if (shown == label_->text())
            return false;
        QPainter painter(label_);
        QStyleOption option;
        option.initFrom(label_);
        const Qt::Alignment align =
            QStyle::visualAlignment(label_->layoutDirection(), label_->alignment());
        label_->style()->drawItemText(&painter, TextRect(), static_cast<int>(align), option.palette,
                                      label_->isEnabled(), shown, label_->foregroundRole());
        return true;
    }

    QLabel *label_;
};

// The label's fitter, if it has one. ValueFitter has no meta-object of its
// own, so findChild would take any child object for one.
ValueFitter *FitterOf(QLabel *label)
{
    for (QObject *child : label->children())
        if (auto *fitter = dynamic_cast<ValueFitter *>(child))
            return fitter;
    return nullptr;
}

void ShowLabelText(QLabel *label, const QString &text)
{
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    if (ValueFitter *fitter = FitterOf(label))
        fitter->TextChanged();
    label->setAccessibleName(text.isEmpty() ? label->accessibleDescription() : text);
}

void SetEntryLimit(Control &c, QLineEdit *edit, int maxBytes)
{
    c.maxBytes = maxBytes;
    // Every admitted character takes a byte at least, and a UTF-16 unit at
    // most per byte, so this cut never binds before the gate's own.
    if (maxBytes >= 0)
        edit->setMaxLength(maxBytes);
    const QValidator *old = edit->validator();
    edit->setValidator(new EntryGate(edit, maxBytes));
    if (old != nullptr && old->parent() == edit)
        delete old;
}

void SetLineEditText(Control &c, QLineEdit *edit, const char *text)
{
    std::string bytes = text != nullptr ? text : "";
    // One line (neither byte is part of a double-byte character), cut to the
    // limit from its end, as the program's text is read.
    bytes.erase(
        std::remove_if(bytes.begin(), bytes.end(), [](char b) { return b == '\r' || b == '\n'; }),
        bytes.end());
    if (c.maxBytes >= 0)
        bytes.resize(
            Cp936PrefixLength(bytes.data(), bytes.size(), static_cast<std::size_t>(c.maxBytes)));
    edit->setText(Cp936ToShown(bytes, Cp936Widget::Entry));
}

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
        : QObject(parent), onClose_(std::move(onClose)) {}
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
        const bool known = isAction ? MenuCallbacks().count(name) != 0 : CtrlCallbacks().count(name) != 0;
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
            if (!label->accessibleDescription().isEmpty() && !label->wordWrap())
                new ValueFitter(label);
            ShowLabelText(label, label->text());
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

// ------------------------------------------------------------ pop-ups

testhooks::PopupHandler &Handler()
{
    static testhooks::PopupHandler handler;
    return handler;
}

} // namespace

// ------------------------------------------------------------ interface

void RegisterCtrlCallback(const char *name, CtrlCallbackPtr fn) { CtrlCallbacks()[name] = fn; }
void RegisterMenuCallback(const char *name, MenuCallbackPtr fn) { MenuCallbacks()[name] = fn; }

int LoadPanel(int /*parentPanel*/, const char *fileName, int panelNumber)
{
    std::string name = fileName != nullptr ? fileName : "";
    return OnUi([name, panelNumber] { return DoLoadPanel(name.c_str(), panelNumber); });
}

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

// A control of the panel that Tab can reach now (or once the panel is shown).
bool TakesTabFocus(QWidget *holder, QWidget *w)
{
    return w->window() == holder && w->isEnabled() && w->isVisibleTo(holder) &&
           (w->focusPolicy() & Qt::TabFocus) != 0;
}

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
    return OnUi([=] {
        Panel *p = FindPanel(panel);
        if (p == nullptr)
            return static_cast<int>(UIE_BAD_PANEL);
        if (!p->window->isVisible()) {
            FitToScreen(p->window.data());
            FocusFirstControl(p->window.data());
        }
        p->window->show();
        p->window->raise();
        return 0;
    });
}

int HidePanel(int panel)
{
    return OnUi([=] {
        Panel *p = FindPanel(panel);
        if (p == nullptr)
            return static_cast<int>(UIE_BAD_PANEL);
        p->window->hide();
        return 0;
    });
}

int DiscardPanel(int panel)
{
    return OnUi([=] {
        Panel *p = FindPanel(panel);
        if (p == nullptr)
            return static_cast<int>(UIE_BAD_PANEL);
        delete p->window.data();
        Panels().erase(panel);
        return 0;
    });
}

int SetActivePanel(int panel)
{
    return OnUi([=] {
        Panel *p = FindPanel(panel);
        if (p == nullptr)
            return static_cast<int>(UIE_BAD_PANEL);
        p->window->raise();
        p->window->activateWindow();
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

int RunUserInterface(void)
{
    if (QCoreApplication::instance() == nullptr)
        return UIE_NO_APPLICATION;
    SetLoopEnded(false);
    const int rc = QCoreApplication::exec();
    SetLoopEnded(true);
    return rc;
}

int QuitUserInterface(int returnCode)
{
    return OnUi([=] {
        QCoreApplication::exit(returnCode);
        return 0;
    });
}

int SetCtrlVal(int panel, int control, const char *text)
{
    std::string bytes = text != nullptr ? text : "";
    return WithControl(panel, control, [bytes](Panel &, Control &c) {
        QWidget *w = c.widget.data();
        if (auto *box = qobject_cast<QPlainTextEdit *>(w)) {
            // The text is added after whatever the box shows, the operator's
            // edits included. It is converted on its own, so a lone lead
            // byte at the end of one text never pairs up with the next.
            QTextCursor cursor(box->document());
            cursor.movePosition(QTextCursor::End);
            cursor.insertText(Cp936ToShown(bytes, Cp936Widget::TextBox));
            box->verticalScrollBar()->setValue(box->verticalScrollBar()->maximum());
            return 0;
        }
        if (auto *edit = qobject_cast<QLineEdit *>(w)) {
            SetLineEditText(c, edit, bytes.c_str());
            return 0;
        }
        if (auto *label = qobject_cast<QLabel *>(w)) {
            c.text = bytes;
            ShowLabelText(label, ForDisplay(bytes));
            return 0;
        }
        return static_cast<int>(UIE_TYPE_MISMATCH);
    });
}

int SetCtrlVal(int panel, int control, int value)
{
    return WithControl(panel, control, [value](Panel &, Control &c) {
        QWidget *w = c.widget.data();
        if (auto *spin = qobject_cast<QSpinBox *>(w)) {
            spin->setValue(value);
            return 0;
        }
        if (auto *bar = qobject_cast<QProgressBar *>(w)) {
            // The bar shows what its range allows; the value set is kept.
            c.value = value;
            bar->setValue(qBound(bar->minimum(), value, bar->maximum()));
            return 0;
        }
        if (auto *combo = qobject_cast<QComboBox *>(w)) {
            const int index = combo->findData(value);
            if (index < 0)
                return static_cast<int>(UIE_TYPE_MISMATCH);
            combo->setCurrentIndex(index);
            return 0;
        }
        return static_cast<int>(UIE_TYPE_MISMATCH);
    });
}

int GetCtrlVal(int panel, int control, int *value)
{
    if (value == nullptr)
        return UIE_TYPE_MISMATCH;
    int result = 0;
    const int rc = WithControl(panel, control, [&result](Panel &, Control &c) {
        QWidget *w = c.widget.data();
        if (auto *spin = qobject_cast<QSpinBox *>(w)) {
            result = spin->value();
            return 0;
        }
        if (qobject_cast<QProgressBar *>(w) != nullptr) {
            result = c.value;
            return 0;
        }
        if (auto *combo = qobject_cast<QComboBox *>(w)) {
            const QVariant data = combo->currentData();
            result = data.isValid() ? data.toInt() : combo->currentIndex();
            return 0;
        }
        return static_cast<int>(UIE_TYPE_MISMATCH);
    });
    if (rc == 0)
        *value = result;
    return rc;
}

int GetCtrlValText(int panel, int control, char *buffer, std::size_t bufferSize)
{
    if (buffer == nullptr || bufferSize == 0)
        return UIE_TYPE_MISMATCH;
    std::string text;
    const int rc = WithControl(panel, control, [&text](Panel &, Control &c) {
        QWidget *w = c.widget.data();
        // Text boxes and entries give what they show, the program's bytes
        // wherever nobody changed them.
        if (auto *box = qobject_cast<QPlainTextEdit *>(w)) {
            text = TextBoxBytes(box);
            return 0;
        }
        if (qobject_cast<QLabel *>(w) != nullptr) {
            text = c.text;
            return 0;
        }
        if (auto *edit = qobject_cast<QLineEdit *>(w)) {
            text = EntryBytes(edit);
            return 0;
        }
        return static_cast<int>(UIE_TYPE_MISMATCH);
    });
    if (rc != 0) {
        buffer[0] = '\0';
        return rc;
    }
    const std::size_t n = Cp936PrefixLength(text.data(), text.size(), bufferSize - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return 0;
}

int ResetTextBox(int panel, int control, const char *text)
{
    std::string bytes = text != nullptr ? text : "";
    return WithControl(panel, control, [bytes](Panel &, Control &c) {
        auto *box = qobject_cast<QPlainTextEdit *>(c.widget.data());
        if (box == nullptr)
            return static_cast<int>(UIE_TYPE_MISMATCH);
        box->setPlainText(Cp936ToShown(bytes, Cp936Widget::TextBox));
        return 0;
    });
}

namespace {

// Focus parking. Qt hands the focus of a widget being disabled or hidden to
// the next one in the tab chain, often an entry whose value a job reads,
// where a stray key would change it. So the panel window itself takes the
// focus first (it takes no input), and the widget gets it back once it is
// enabled and shown again, if the panel still holds it: the operator can
// start the next job from the keyboard where the last one was started.

bool HoldsFocus(const std::vector<QWidget *> &widgets, const QWidget *focus)
{
    for (QWidget *w : widgets)
        if (focus != nullptr && (w == focus || w->isAncestorOf(focus)))
            return true;
    return false;
}

// A button that is pressed, not one that holds a state (a check box).
QAbstractButton *PressButton(QWidget *w)
{
    auto *button = qobject_cast<QAbstractButton *>(w);
    return button != nullptr && !button->isCheckable() ? button : nullptr;
}

// Where the focus of a button that stays hidden goes: the nearest button
// before it in the tab order that can take the focus (the one Shift+Tab
// would reach, skipping entries), so that Space presses what is shown next
// to it. Nothing for a control other than a button.
QWidget *NearestButtonBefore(QWidget *holder, QWidget *gone)
{
    if (PressButton(gone) == nullptr)
        return nullptr;
    for (QWidget *w = gone->previousInFocusChain(); w != nullptr && w != gone;
         w = w->previousInFocusChain()) {
        if (PressButton(w) != nullptr && TakesTabFocus(holder, w))
            return w;
    }
    return nullptr;
}

// Before `widgets` are dimmed or hidden: if one of them holds the focus, the
// panel takes it and remembers where it was.
void ParkFocus(Panel &p, const std::vector<QWidget *> &widgets)
{
    QWidget *holder = p.window.data();
    QWidget *focus = holder->focusWidget();
    if (!HoldsFocus(widgets, focus))
        return;
    p.parkedFocus = focus;
    holder->setFocus(Qt::OtherFocusReason);
}

// After `widgets` were undimmed (`undimmed`) or shown: the parked focus goes
// back once its widget is enabled and shown. A widget that is undimmed but
// stays hidden (a button the job's end left hidden) passes it on to the
// nearest button before it; failing that the panel keeps it. When the
// operator has moved the focus meanwhile, it stays where they put it.
void ReturnFocus(Panel &p, const std::vector<QWidget *> &widgets, bool undimmed)
{
    QWidget *back = p.parkedFocus.data();
    if (!HoldsFocus(widgets, back) || !back->isEnabled())
        return; // another control's, or still dimmed
    QWidget *holder = p.window.data();
    const bool shown = back->isVisibleTo(holder);
    if (!shown && !undimmed)
        return; // shown, but inside something still hidden
    p.parkedFocus = nullptr;
    if (holder->focusWidget() != holder)
        return;
    QWidget *to = shown ? back : NearestButtonBefore(holder, back);
    if (to != nullptr)
        to->setFocus(Qt::OtherFocusReason);
}

// Dims or undims a control and the widgets that follow it.
void SetDimmed(Panel &p, Control &c, int control, bool dimmed)
{
    std::vector<QWidget *> widgets;
    if (c.widget)
        widgets.push_back(c.widget.data());
    const auto followers = p.dimFollowers.equal_range(control);
    for (auto it = followers.first; it != followers.second; ++it)
        if (it->second)
            widgets.push_back(it->second.data());
    if (dimmed)
        ParkFocus(p, widgets);
    if (c.action)
        c.action->setEnabled(!dimmed);
    for (QWidget *w : widgets)
        w->setEnabled(!dimmed);
    if (!dimmed)
        ReturnFocus(p, widgets, true);
}

// Shows or hides a control.
void SetShown(Panel &p, Control &c, bool shown)
{
    std::vector<QWidget *> widgets;
    if (c.widget)
        widgets.push_back(c.widget.data());
    if (!shown)
        ParkFocus(p, widgets);
    if (c.widget)
        c.widget->setVisible(shown);
    if (c.action)
        c.action->setVisible(shown);
    if (shown)
        ReturnFocus(p, widgets, false);
}

} // namespace

int SetCtrlAttribute(int panel, int control, int attribute, int value)
{
    return WithControl(panel, control, [=](Panel &p, Control &c) {
        switch (attribute) {
        case ATTR_DIMMED: SetDimmed(p, c, control, value != 0); return 0;
        case ATTR_VISIBLE: SetShown(p, c, value != 0); return 0;
        default: return static_cast<int>(UIE_BAD_ATTRIBUTE);
        }
    });
}

int GetCtrlAttribute(int panel, int control, int attribute, int *value)
{
    if (value == nullptr)
        return UIE_BAD_ATTRIBUTE;
    int result = 0;
    const int rc = WithControl(panel, control, [&](Panel &, Control &c) {
        switch (attribute) {
        case ATTR_DIMMED:
            result = c.widget ? !c.widget->isEnabled() : !c.action->isEnabled();
            return 0;
        case ATTR_VISIBLE:
            result = c.widget ? !c.widget->isHidden() : c.action->isVisible();
            return 0;
        default: return static_cast<int>(UIE_BAD_ATTRIBUTE);
        }
    });
    if (rc == 0)
        *value = result;
    return rc;
}

int SetPanelAttribute(int panel, int attribute, const char *text)
{
    if (attribute != ATTR_TITLE)
        return UIE_BAD_ATTRIBUTE;
    std::string bytes = text != nullptr ? text : "";
    return OnUi([=] {
        Panel *p = FindPanel(panel);
        if (p == nullptr)
            return static_cast<int>(UIE_BAD_PANEL);
        p->window->setWindowTitle(Cp936ToQString(bytes));
        return 0;
    });
}

int GetPanelAttributeText(int panel, int attribute, char *buffer, std::size_t bufferSize)
{
    if (attribute != ATTR_TITLE || buffer == nullptr || bufferSize == 0)
        return UIE_BAD_ATTRIBUTE;
    std::string title;
    const int rc = OnUi([&] {
        Panel *p = FindPanel(panel);
        if (p == nullptr)
            return static_cast<int>(UIE_BAD_PANEL);
        title = Cp936FromQString(p->window->windowTitle());
        return 0;
    });
    buffer[0] = '\0';
    if (rc == 0)
        Cp936CopyBounded(buffer, bufferSize, title.c_str());
    return rc;
}

namespace {

QWidget *ActiveParent()
{
    QWidget *w = QApplication::activeWindow();
    return w;
}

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

int FileSelectPopup(const char *defaultDirectory, const char *defaultFileSpec,
                    const char *fileTypeList, const char *title, int /*buttonLabel*/,
                    int /*restrictDirectory*/, int /*restrictExtension*/, int /*allowCancel*/,
                    int /*allowMakeDirectory*/, char *pathBuffer)
{
    if (pathBuffer == nullptr)
        return VAL_NO_FILE_SELECTED;
    std::string dir = defaultDirectory != nullptr ? defaultDirectory : "";
    std::string fileSpec = defaultFileSpec != nullptr ? defaultFileSpec : "";
    std::string types = fileTypeList != nullptr ? fileTypeList : "";
    std::string t = title != nullptr ? title : "";
    std::string chosen;
    const int rc = OnUi([&] {
        if (Handler())
            return Handler()(testhooks::Popup{testhooks::PopupKind::FileSelect, t, fileSpec},
                             &chosen);
        QString filter = Cp936ToQString(fileSpec);
        if (!types.empty() && types != fileSpec)
            filter += QStringLiteral(";;") + Cp936ToQString(types);
        const QString start = dir.empty() ? QDir::currentPath() : Cp936ToQString(dir);
        QFileDialog dialog(ActiveParent(), Cp936ToQString(t), start, filter);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return 0;
        const QString path = dialog.selectedFiles().constFirst();
        bool ok = false;
        chosen = Cp936FromQString(QDir::toNativeSeparators(path), &ok);
        if (!ok || chosen.size() + 1 > MAX_PATHNAME_LEN) {
            // Titled as the dialog the operator just closed.
            QMessageBox::warning(
                ActiveParent(), dialog.windowTitle(),
                Cp936ToQString(EngineLanguageText(
                    "未选用这个文件：它的路径太长，或含有本程序无法保存的字符。\n"
                    "请把文件移到路径较短的文件夹，或只用字母、数字和汉字给它改名，"
                    "然后重新选择。",
                    "This file was not chosen: its path is too long or holds "
                    "characters this program cannot keep.\nMove the file to a "
                    "folder with a shorter path, or rename it using only letters "
                    "and digits, then choose it again.",
                    "No se ha elegido este archivo: su ruta es demasiado larga o "
                    "contiene caracteres que este programa no puede guardar.\n"
                    "Mueva el archivo a una carpeta con una ruta más corta, o "
                    "cambie su nombre usando solo letras y números, y vuelva a "
                    "elegirlo.")) +
                    QStringLiteral("\n\n") + QDir::toNativeSeparators(path));
            return 0;
        }
        return 1;
    });
    if (rc <= 0 || chosen.size() + 1 > MAX_PATHNAME_LEN)
        return VAL_NO_FILE_SELECTED;
    std::memcpy(pathBuffer, chosen.c_str(), chosen.size() + 1);
    return VAL_EXISTING_FILE_SELECTED;
}

// ------------------------------------------------------------ password entries

int UiConvertToPasswordEntry(int panel, int control, int maxBytes)
{
    return WithControl(panel, control, [=](Panel &, Control &c) {
        auto *edit = qobject_cast<QLineEdit *>(c.widget.data());
        if (edit == nullptr)
            return static_cast<int>(UIE_TYPE_MISMATCH);
        SetEntryLimit(c, edit, maxBytes);
        edit->setEchoMode(QLineEdit::Password);
        edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
        edit->setProperty("passwordEntry", true);
        SetLineEditText(c, edit, "");
        return control;
    });
}

int UiPasswordText(int panel, int control, std::string *text, int *maxBytes)
{
    return WithControl(panel, control, [=](Panel &, Control &c) {
        auto *edit = qobject_cast<QLineEdit *>(c.widget.data());
        if (edit == nullptr || !edit->property("passwordEntry").toBool())
            return static_cast<int>(UIE_TYPE_MISMATCH);
        *text = EntryBytes(edit);
        *maxBytes = c.maxBytes;
        return 0;
    });
}

int UiSetPasswordText(int panel, int control, const std::string &text)
{
    return WithControl(panel, control, [text](Panel &, Control &c) {
        auto *edit = qobject_cast<QLineEdit *>(c.widget.data());
        if (edit == nullptr || !edit->property("passwordEntry").toBool())
            return static_cast<int>(UIE_TYPE_MISMATCH);
        SetLineEditText(c, edit, text.c_str());
        return 0;
    });
}

// ------------------------------------------------------------ test hooks

void testhooks::SetPopupHandler(PopupHandler handler)
{
    OnUi([&] {
        Handler() = std::move(handler);
        return 0;
    });
}

bool testhooks::ProcessEventsUntil(const std::function<bool()> &pred, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() > timeoutMs)
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return true;
}

QWidget *testhooks::PanelWidget(int panel)
{
    Panel *p = FindPanel(panel);
    return p != nullptr ? p->window.data() : nullptr;
}

QWidget *testhooks::ControlWidget(int panel, int control)
{
    Panel *p = FindPanel(panel);
    if (p == nullptr)
        return nullptr;
    Control *c = FindControl(p, control);
    return c != nullptr ? c->widget.data() : nullptr;
}

int testhooks::PanelFileBuilds() { return g_panelFileBuilds; }

void testhooks::ResetLoopState() { SetLoopEnded(false); }

void testhooks::EndLoopForTest() { SetLoopEnded(true); }
