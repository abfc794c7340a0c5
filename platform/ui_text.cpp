// Text at the widget boundary: the program's code page 936 bytes become what
// an entry or a text box shows and come back from it, and everything that
// comes into one passes one gate (AdmitText), whatever the route. The
// password entries are entries with a mask.
#include "platform/cp936.h"
#include "platform/ui.h"
#include "platform/ui_internal.h"
#include "platform/ui_password.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QValidator>

#include <algorithm>
#include <memory>
#include <string>

namespace {

// Entries and text boxes show their code page 936 bytes in the form of
// Cp936ToShown: the shown text carries every byte, so reading a control is
// converting what it shows, and undo, redo, a copy within the program or an
// assistive technology's edit move the bytes with the characters. What may
// come in is decided at one place for every route (typing, pasting, dropping,
// input methods, undo and redo, assistive technologies, the program's own
// writes): the characters that come in pass AdmitText.

constexpr std::size_t kNoLimit = static_cast<std::size_t>(-1);
// The longest text a line edit takes (its own default).
constexpr int kLineEditMaxLength = 32767;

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

// Keeps a text box's cursor off the place between a carriage-return mark and
// the line end after it. The mark shows as nothing, so a cursor there looks
// as if it stood before the mark, and what the operator typed or deleted
// there would split the CR from its line feed unseen. Right and Left cross
// the mark and the line end at once, Delete (or Ctrl+Delete) before the mark
// joins the lines (CR and LF together), and a cursor that lands there otherwise (End, a
// click, Up or Down) goes before the mark.
class LineEndKeeper : public QObject {
public:
    explicit LineEndKeeper(QPlainTextEdit *box) : QObject(box), box_(box)
    {
        box->installEventFilter(this);
        connect(box, &QPlainTextEdit::cursorPositionChanged, this, [this] { Settle(); });
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == box_ && event->type() == QEvent::KeyPress &&
            Key(static_cast<QKeyEvent *>(event)))
            return true;
        return QObject::eventFilter(watched, event);
    }

private:
    // Whether a mark stands at pos with a line end right after it.
    bool MarkedEndAt(int pos) const
    {
        const QTextDocument *doc = box_->document();
        return pos >= 0 && pos + 1 < doc->characterCount() &&
               doc->characterAt(pos) == QChar(kCp936CarriageReturnMark) &&
               doc->characterAt(pos + 1) == QChar::ParagraphSeparator;
    }
    bool Key(const QKeyEvent *e)
    {
        const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
        QTextCursor c = box_->textCursor();
        const int pos = c.position();
        if (e->key() == Qt::Key_Delete && (mods == Qt::NoModifier || mods == Qt::ControlModifier)) {
            // A character or a word deleted before the mark: the line end goes, CR and LF.
            if (c.hasSelection() || box_->isReadOnly() || !MarkedEndAt(pos))
                return false;
            c.setPosition(pos + 2, QTextCursor::KeepAnchor);
            c.removeSelectedText();
        } else if (mods != Qt::NoModifier && mods != Qt::ShiftModifier) {
            return false;
        } else if (e->key() == Qt::Key_Right && MarkedEndAt(pos)) {
            c.setPosition(pos + 2, mods == Qt::ShiftModifier ? QTextCursor::KeepAnchor
                                                             : QTextCursor::MoveAnchor);
        } else if (e->key() == Qt::Key_Left && MarkedEndAt(pos - 2)) {
            c.setPosition(pos - 2, mods == Qt::ShiftModifier ? QTextCursor::KeepAnchor
                                                             : QTextCursor::MoveAnchor);
        } else {
            return false;
        }
        box_->setTextCursor(c);
        return true;
    }
    void Settle()
    {
        QTextCursor c = box_->textCursor();
        const int pos = c.position();
        if (settling_ || !MarkedEndAt(pos - 1))
            return;
        settling_ = true;
        c.setPosition(pos - 1,
                      c.hasSelection() ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
        box_->setTextCursor(c);
        settling_ = false;
    }

    QPlainTextEdit *box_;
    bool settling_ = false;
};

} // namespace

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
    new LineEndKeeper(box);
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

QString ForDisplay(const std::string &bytes)
{
    // Carriage returns end many of the system's texts; on screen the line
    // feed alone ends a line.
    QString s = Cp936ToQString(bytes);
    s.remove(QLatin1Char('\r'));
    return s;
}

void SetEntryLimit(Control &c, QLineEdit *edit, int maxBytes)
{
    c.maxBytes = maxBytes;
    // The gate alone holds the entry to its limit. A line edit's own length
    // cut would bind first on a whole new text (an assistive technology's
    // insert or replace comes as one), cutting the end of what the entry
    // held before the gate could see which characters were new.
    edit->setMaxLength(kLineEditMaxLength);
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
