// Controls: the panels by handle and their controls by ID, controls' values
// and attributes, the value labels that never widen their window, and where
// the focus goes while a control is dimmed or hidden.
#include "platform/cp936.h"
#include "platform/testhooks.h"
#include "platform/ui.h"
#include "platform/ui_internal.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QSpinBox>
#include <QStringList>
#include <QStyle>
#include <QStyleOption>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

// ------------------------------------------------------------ panels

std::map<int, Panel> &Panels()
{
    static std::map<int, Panel> panels;
    return panels;
}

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

int WithPanel(int panel, std::function<int(Panel &)> fn)
{
    return OnUi([=] {
        Panel *p = FindPanel(panel);
        return p != nullptr ? fn(*p) : static_cast<int>(UIE_BAD_PANEL);
    });
}

// Resolves a panel and control on the UI thread and runs fn on them.
int WithControl(int panel, int control, std::function<int(Panel &, Control &)> fn)
{
    return WithPanel(panel, [=](Panel &p) {
        Control *c = FindControl(&p, control);
        return c != nullptr ? fn(p, *c) : static_cast<int>(UIE_BAD_CONTROL);
    });
}

// ------------------------------------------------------------ value labels

namespace {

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

} // namespace

// Makes a label control show its value: a label whose panel file tells what
// its value is (a value label) gets a fitter, unless it wraps.
void BindValueLabel(QLabel *label)
{
    if (!label->accessibleDescription().isEmpty() && !label->wordWrap())
        new ValueFitter(label);
    ShowLabelText(label, label->text());
}

// ------------------------------------------------------------ values and attributes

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

// ------------------------------------------------------------ test hooks

QWidget *testhooks::ControlWidget(int panel, int control)
{
    Panel *p = FindPanel(panel);
    if (p == nullptr)
        return nullptr;
    Control *c = FindControl(p, control);
    return c != nullptr ? c->widget.data() : nullptr;
}
