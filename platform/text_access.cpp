// Qt's own accessibility interfaces for QLineEdit and QPlainTextEdit hand out
// an editing interface whether or not the control is read only, and their
// edits (insert, delete, replace, and setting the value) write into a
// read-only control as if the operator had typed there; the line edit's also
// calls itself editable. A read-only control gets an interface of its own
// here instead: the text to read, select and copy, states that say read only
// and not editable, and nothing to edit it with.
#include "platform/text_access.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPoint>
#include <QRect>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace {

// What both kinds of read-only text control share. The offsets an assistive
// technology hands in are held to the text before they reach the widget.
class ReadOnlyTextAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ReadOnlyTextAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::EditableText) {}

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.editable = false;
        s.selectableText = true;
        AddStates(s);
        return s;
    }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Value ? Shown() : QAccessibleWidget::text(t);
    }
    // The value is the control's text, which nobody sets from outside.
    void setText(QAccessible::Text t, const QString &text) override
    {
        if (t != QAccessible::Value)
            QAccessibleWidget::setText(t, text);
    }
    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    void selection(int selectionIndex, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
        int start = 0, end = 0;
        Selected(&start, &end);
        if (selectionIndex == 0 && start != end) {
            *startOffset = start;
            *endOffset = end;
        }
    }
    int selectionCount() const override
    {
        int start = 0, end = 0;
        Selected(&start, &end);
        return start != end ? 1 : 0;
    }
    void addSelection(int startOffset, int endOffset) override
    {
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0)
            Select(CursorAt(), CursorAt());
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex == 0)
            Select(Held(startOffset), Held(endOffset));
    }
    int cursorPosition() const override { return CursorAt(); }
    void setCursorPosition(int position) override
    {
        const int at = Held(position);
        Select(at, at);
    }
    QString text(int startOffset, int endOffset) const override
    {
        const int start = Held(startOffset), end = Held(endOffset);
        return start < end ? Shown().mid(start, end - start) : QString();
    }
    int characterCount() const override { return static_cast<int>(Shown().size()); }
    QRect characterRect(int offset) const override
    {
        if (offset < 0 || offset >= characterCount())
            return QRect();
        return CharacterRect(offset);
    }
    // The character under the point: the widgets give the nearest cursor
    // position, which is the end of a character hit in its right half.
    int offsetAtPoint(const QPoint &point) const override
    {
        const int nearest = OffsetAt(point);
        if (nearest > 0 && nearest <= characterCount() &&
            CharacterRect(nearest - 1).contains(point))
            return nearest - 1;
        return nearest;
    }
    // Moves the cursor to the end and back to the start, which scrolls the
    // whole substring into sight where it fits.
    void scrollToSubstring(int startIndex, int endIndex) override
    {
        setCursorPosition(endIndex);
        setCursorPosition(startIndex);
    }
    QString attributes(int /*offset*/, int *startOffset, int *endOffset) const override
    {
        *startOffset = 0;
        *endOffset = characterCount();
        return QString();
    }

protected:
    // The text as it is shown, offsets counted in it.
    virtual QString Shown() const = 0;
    virtual void AddStates(QAccessible::State &s) const = 0;
    // The selection; start and end are equal when nothing is selected.
    virtual void Selected(int *start, int *end) const = 0;
    // Selects from anchor to end, which leaves the cursor at end.
    virtual void Select(int anchor, int end) = 0;
    virtual int CursorAt() const = 0;
    // In screen coordinates, for an offset inside the text.
    virtual QRect CharacterRect(int offset) const = 0;
    virtual int OffsetAt(const QPoint &screenPoint) const = 0;

private:
    int Held(int offset) const { return std::clamp(offset, 0, characterCount()); }
};

// A read-only entry (the chosen firmware file).
class ReadOnlyEntryAccessible final : public ReadOnlyTextAccessible {
public:
    explicit ReadOnlyEntryAccessible(QLineEdit *edit) : ReadOnlyTextAccessible(edit) {}

protected:
    // A masked entry gives its mask, never its text.
    QString Shown() const override { return edit()->displayText(); }
    void AddStates(QAccessible::State &s) const override
    {
        s.passwordEdit = edit()->echoMode() != QLineEdit::Normal;
    }
    void Selected(int *start, int *end) const override
    {
        *start = *end = 0;
        if (edit()->hasSelectedText()) {
            *start = edit()->selectionStart();
            *end = edit()->selectionEnd();
        }
    }
    void Select(int anchor, int end) override
    {
        if (anchor == end)
            edit()->setCursorPosition(end);
        else
            edit()->setSelection(anchor, end - anchor);
    }
    int CursorAt() const override { return edit()->cursorPosition(); }
    // From the cursor's rectangle, which knows how far the text is scrolled;
    // the cursor stands in its middle.
    QRect CharacterRect(int offset) const override
    {
        const QString shown = Shown();
        const QFontMetrics metrics(edit()->font());
        const QRect cursor = edit()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const int x = cursor.x() + cursor.width() / 2 +
                      metrics.horizontalAdvance(shown.left(offset)) -
                      metrics.horizontalAdvance(shown.left(edit()->cursorPosition()));
        const QRect local(x, cursor.y(), metrics.horizontalAdvance(shown.mid(offset, 1)),
                          cursor.height());
        return QRect(edit()->mapToGlobal(local.topLeft()), local.size());
    }
    int OffsetAt(const QPoint &screenPoint) const override
    {
        return edit()->cursorPositionAt(edit()->mapFromGlobal(screenPoint));
    }

private:
    QLineEdit *edit() const { return static_cast<QLineEdit *>(widget()); }
};

// A read-only text box (the log box, the error box). Offsets in its plain
// text are positions in its document: each line end counts one character in
// both.
class ReadOnlyBoxAccessible final : public ReadOnlyTextAccessible {
public:
    explicit ReadOnlyBoxAccessible(QPlainTextEdit *box) : ReadOnlyTextAccessible(box) {}

protected:
    QString Shown() const override { return box()->toPlainText(); }
    void AddStates(QAccessible::State &s) const override { s.multiLine = true; }
    void Selected(int *start, int *end) const override
    {
        const QTextCursor cursor = box()->textCursor();
        *start = cursor.selectionStart();
        *end = cursor.selectionEnd();
    }
    void Select(int anchor, int end) override
    {
        QTextCursor cursor(box()->document());
        cursor.setPosition(anchor);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        box()->setTextCursor(cursor);
        box()->ensureCursorVisible();
    }
    int CursorAt() const override { return box()->textCursor().position(); }
    QRect CharacterRect(int offset) const override
    {
        QTextCursor cursor(box()->document());
        cursor.setPosition(offset);
        const QRect at = box()->cursorRect(cursor);
        const int width = QFontMetrics(box()->font()).horizontalAdvance(Shown().mid(offset, 1));
        return QRect(box()->viewport()->mapToGlobal(at.topLeft()), QSize(width, at.height()));
    }
    int OffsetAt(const QPoint &screenPoint) const override
    {
        return box()->cursorForPosition(box()->viewport()->mapFromGlobal(screenPoint)).position();
    }

private:
    QPlainTextEdit *box() const { return static_cast<QPlainTextEdit *>(widget()); }
};

// The widgets' own classes only: a subclass may bring an interface of its own.
template <typename Widget> Widget *Exactly(QObject *object)
{
    auto *w = qobject_cast<Widget *>(object);
    return w != nullptr && w->metaObject() == &Widget::staticMetaObject ? w : nullptr;
}

// Every read-only text control, on the panels or anywhere else in the
// program.
QAccessibleInterface *ReadOnlyTextFactory(const QString & /*className*/, QObject *object)
{
    if (auto *edit = Exactly<QLineEdit>(object); edit != nullptr && edit->isReadOnly())
        return new ReadOnlyEntryAccessible(edit);
    if (auto *box = Exactly<QPlainTextEdit>(object); box != nullptr && box->isReadOnly())
        return new ReadOnlyBoxAccessible(box);
    return nullptr;
}

// Drops the control's interface when it no longer fits its read-only setting
// (one made before the panel file set the control read only, say: a screen
// reader asks while the widgets are built), so the next question gets the
// one that fits.
void DropUnfitInterface(QWidget *control)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(control);
    if (face == nullptr)
        return;
    const bool readOnlyInterface = dynamic_cast<ReadOnlyTextAccessible *>(face) != nullptr;
    const bool readOnly = Exactly<QLineEdit>(control) != nullptr
                              ? Exactly<QLineEdit>(control)->isReadOnly()
                              : Exactly<QPlainTextEdit>(control)->isReadOnly();
    if (readOnlyInterface != readOnly)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(face));
}

// Watches one text control for a change of its read-only setting. Found by
// its name among the control's children (it has no meta-object of its own).
class ReadOnlyWatch : public QObject {
public:
    static QString Name() { return QStringLiteral("readOnlyWatch"); }
    explicit ReadOnlyWatch(QWidget *control) : QObject(control), control_(control)
    {
        setObjectName(Name());
        control->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == control_ && event->type() == QEvent::ReadOnlyChange)
            DropUnfitInterface(control_);
        return false;
    }

private:
    QWidget *control_;
};

} // namespace

void UseTextControlInterface(QWidget *control)
{
    if (Exactly<QLineEdit>(control) == nullptr && Exactly<QPlainTextEdit>(control) == nullptr)
        return;
    static const bool installed = (QAccessible::installFactory(ReadOnlyTextFactory), true);
    (void)installed;
    if (control->findChild<QObject *>(ReadOnlyWatch::Name(), Qt::FindDirectChildrenOnly) == nullptr)
        new ReadOnlyWatch(control);
    DropUnfitInterface(control);
}
