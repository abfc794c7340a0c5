// What the panels' text boxes and single-line entries hold when the operator
// types, pastes (Ctrl+V from the clipboard) or commits through an input
// method, and what the program reads back from them.
#include "support/panel_fixture.h"

#include "app/config.h"
#include "app/config_panel.h"
#include "app/vantrel.h"
#include "platform/cp936.h"
#include "platform/password.h"
#include "platform/ui.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace {

void Paste(QWidget *w, const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
    w->setFocus();
    QTest::keyClick(w, Qt::Key_V, Qt::ControlModifier);
}

// What an input method hands over when the operator commits a text.
void CommitThroughInputMethod(QWidget *w, const QString &text)
{
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(w, &commit);
}

void SelectAllAndDelete(QWidget *w)
{
    w->setFocus();
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w, Qt::Key_Delete);
}

// One step of what the operator does: a key pressed (with its modifiers), or
// a text typed.
struct Step {
    Step(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) : key(k), modifiers(m) {}
    Step(const char *t) : text(t) {}
    Qt::Key key = Qt::Key_unknown;
    Qt::KeyboardModifiers modifiers;
    const char *text = nullptr;
};

std::function<void(QWidget *)> Steps(std::vector<Step> steps)
{
    return [steps](QWidget *w) {
        for (const Step &s : steps) {
            if (s.text != nullptr)
                QTest::keyClicks(w, s.text);
            else
                QTest::keyClick(w, s.key, s.modifiers);
        }
    };
}

// ---------------------------------------------------------------- text boxes

class TextBoxTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        DisplayPanel(mainPanel);
        box = qobject_cast<QPlainTextEdit *>(testhooks::ControlWidget(mainPanel, MAIN_DEVICE_DATA));
        ASSERT_NE(box, nullptr);
        ASSERT_FALSE(box->isReadOnly()) << "the operator edits the device data";
    }
    QPlainTextEdit *box = nullptr;
};

struct TextBoxCase {
    const char *name;
    std::vector<std::string> before;            // the program's texts, appended one by one first
    std::function<void(QPlainTextEdit *)> edit; // what the operator does
    std::string appended;                       // then added by the program
    std::string read;                           // what the program reads back
};

std::ostream &operator<<(std::ostream &os, const TextBoxCase &c) { return os << c.name; }

const TextBoxCase kTextBoxCases[] = {
    {"TypedIntoTheEmptyBox",
     {},
     [](QPlainTextEdit *b) { QTest::keyClicks(b, "typed by operator"); },
     "",
     "typed by operator"},
    // Bytes without a Unicode form (0xFF), and the carriage return the screen
    // leaves out, come back as the program put them.
    {"UneditedTextIsTheProgramsBytes", {"a\xFF\r\nb\xB0"}, nullptr, "", "a\xFF\r\nb\xB0"},
    {"ClearedByTheOperator", {"read text\r\n"}, SelectAllAndDelete, "", ""},
    {"AppendFollowsTheOperatorsText",
     {},
     [](QPlainTextEdit *b) { QTest::keyClicks(b, "abc"); },
     "XYZ",
     "abcXYZ"},
    {"TypedAtTheEndKeepsTheBytesBefore",
     {"a\xFF\r\nb"},
     [](QPlainTextEdit *b) {
         QTest::keyClick(b, Qt::Key_End, Qt::ControlModifier);
         QTest::keyClicks(b, "c");
     },
     "\xFF",
     "a\xFF\r\nbc\xFF"},
    {"TypedAtTheStartKeepsTheBytesAfter",
     {"a\xFF\r\nb"},
     [](QPlainTextEdit *b) {
         QTest::keyClick(b, Qt::Key_Home, Qt::ControlModifier);
         QTest::keyClicks(b, "x");
     },
     "",
     "xa\xFF\r\nb"},
    {"ALineTypedBeforeTheCarriageReturn",
     {"a\r\nb"},
     [](QPlainTextEdit *b) {
         QTest::keyClick(b, Qt::Key_Home, Qt::ControlModifier);
         QTest::keyClick(b, Qt::Key_End);
         QTest::keyClicks(b, "2");
     },
     "",
     "a2\r\nb"},
    {"PastedChineseText",
     {},
     [](QPlainTextEdit *b) { Paste(b, Cp936ToQString("中文")); },
     "",
     "中文"},
    // A lone lead byte the program put there (here the last byte of the
    // UTF-8 form of a Chinese character) stays a character of its own when
    // the operator types after it: the typed letters keep their bytes and
    // no other byte turns into '?'.
    {"TypedAfterALoneLeadByte",
     {"a\xFF\r\n\xE4\xB8\xAD"},
     Steps({{Qt::Key_End, Qt::ControlModifier}, "xy"}),
     "",
     "a\xFF\r\n\xE4\xB8\xADxy"},
    // Two appends that split a double-byte character stay two characters,
    // as the box shows them.
    {"TypedAfterAppendsThatSplitACharacter",
     {"a\xFF-", "b\xB0", "A"},
     Steps({{Qt::Key_End, Qt::ControlModifier}, "z"}),
     "",
     "a\xFF-b\xB0"
     "Az"},
    {"DeletedAfterTypingPastALoneLeadByte",
     {"a\xB0"},
     Steps({{Qt::Key_End, Qt::ControlModifier}, "x", Qt::Key_Backspace}),
     "\xFF",
     "a\xB0\xFF"},
    // Of characters that all show as escapes of their bytes, the one deleted
    // is the one whose bytes go.
    {"DeletedTheFirstOfTwoCharactersShownAlike",
     {"\xB0\xFF"},
     Steps({{Qt::Key_Home, Qt::ControlModifier}, Qt::Key_Delete}),
     "",
     "\xFF"},
    {"BackspacedTheFirstOfTwoCharactersShownAlike",
     {"\xB0\xFF"},
     Steps({{Qt::Key_Home, Qt::ControlModifier}, Qt::Key_Right, Qt::Key_Backspace}),
     "",
     "\xFF"},
    {"DeletedTheSecondOfThreeCharactersShownAlike",
     {"\xB0\xFF\xFE"},
     Steps({{Qt::Key_Home, Qt::ControlModifier}, Qt::Key_Right, Qt::Key_Delete}),
     "",
     "\xB0\xFE"},
    {"DeletedASelectionAmongCharactersShownAlike",
     {"\xB0\xFF\xFF\xFE"},
     Steps({{Qt::Key_Home, Qt::ControlModifier},
            Qt::Key_Right,
            {Qt::Key_Right, Qt::ShiftModifier},
            {Qt::Key_Right, Qt::ShiftModifier},
            Qt::Key_Delete}),
     "",
     "\xB0\xFE"},
    // A line break deleted takes the carriage return before it along.
    {"JoinedTwoLines",
     {"a\xFF\r\nb\xFF"},
     Steps({{Qt::Key_End, Qt::ControlModifier}, Qt::Key_Home, Qt::Key_Backspace}),
     "",
     "a\xFF"
     "b\xFF"},
};

class TextBoxCases : public TextBoxTest, public ::testing::WithParamInterface<TextBoxCase> {};

TEST_P(TextBoxCases, GivesWhatItShows)
{
    const TextBoxCase &c = GetParam();
    ResetTextBox(mainPanel, MAIN_DEVICE_DATA, "");
    for (const std::string &text : c.before)
        SetCtrlVal(mainPanel, MAIN_DEVICE_DATA, text.c_str());
    box->setFocus();
    if (c.edit)
        c.edit(box);
    if (!c.appended.empty())
        SetCtrlVal(mainPanel, MAIN_DEVICE_DATA, c.appended.c_str());
    EXPECT_EQ(Text(mainPanel, MAIN_DEVICE_DATA), c.read);
}

INSTANTIATE_TEST_SUITE_P(DeviceData, TextBoxCases, ::testing::ValuesIn(kTextBoxCases),
                         [](const ::testing::TestParamInfo<TextBoxCase> &info) {
                             return std::string(info.param.name);
                         });

// Keys at the end of a line the program ended with CR LF: the CR shows as
// nothing, so the operator must never be able to remove or pass it alone.
struct LineEndCase {
    const char *name;
    std::function<void(QPlainTextEdit *)> keys; // from the start of the box
    std::string read;
};

std::ostream &operator<<(std::ostream &os, const LineEndCase &c) { return os << c.name; }

void Key(QPlainTextEdit *b, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QTest::keyClick(b, key, mods);
}

const LineEndCase kLineEndCases[] = {
    {"EndBackspace",
     [](QPlainTextEdit *b) {
         Key(b, Qt::Key_End);
         Key(b, Qt::Key_Backspace);
     },
     "\r\nb"},
    {"EndDeleteJoinsTheLines",
     [](QPlainTextEdit *b) {
         Key(b, Qt::Key_End);
         Key(b, Qt::Key_Delete);
     },
     "ab"},
    {"EndType",
     [](QPlainTextEdit *b) {
         Key(b, Qt::Key_End);
         QTest::keyClicks(b, "xy");
     },
     "axy\r\nb"},
    {"EndTypeUndo",
     [](QPlainTextEdit *b) {
         Key(b, Qt::Key_End);
         QTest::keyClicks(b, "xy");
         Key(b, Qt::Key_Z, Qt::ControlModifier);
     },
     "a\r\nb"},
    {"EndTypeUndoRedo",
     [](QPlainTextEdit *b) {
         Key(b, Qt::Key_End);
         QTest::keyClicks(b, "xy");
         Key(b, Qt::Key_Z, Qt::ControlModifier);
         Key(b, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
     },
     "axy\r\nb"},
    {"RightCrossesTheLineEndAtOnce",
     [](QPlainTextEdit *b) {
         Key(b, Qt::Key_Right);
         Key(b, Qt::Key_Right);
         QTest::keyClicks(b, "x");
     },
     "a\r\nxb"},
    {"LeftCrossesTheLineEndAtOnce",
     [](QPlainTextEdit *b) {
         Key(b, Qt::Key_Down);
         Key(b, Qt::Key_Home);
         Key(b, Qt::Key_Left);
         QTest::keyClicks(b, "x");
     },
     "ax\r\nb"},
    {"ShiftRightSelectsTheLineBreak",
     [](QPlainTextEdit *b) {
         Key(b, Qt::Key_End);
         Key(b, Qt::Key_Right, Qt::ShiftModifier);
         QTest::keyClicks(b, "x");
     },
     "axb"},
    {"BackspaceAtTheNextLineJoins",
     [](QPlainTextEdit *b) {
         Key(b, Qt::Key_Down);
         Key(b, Qt::Key_Home);
         Key(b, Qt::Key_Backspace);
     },
     "ab"},
    {"EndCtrlDelete",
     [](QPlainTextEdit *b) {
         Key(b, Qt::Key_End);
         Key(b, Qt::Key_Delete, Qt::ControlModifier);
     },
     "ab"},
    {"CtrlBackspaceAtTheNextLine",
     [](QPlainTextEdit *b) {
         Key(b, Qt::Key_Down);
         Key(b, Qt::Key_Home);
         Key(b, Qt::Key_Backspace, Qt::ControlModifier);
     },
     "ab"},
    {"ClickPastTheLineEndThenType",
     [](QPlainTextEdit *b) {
         const QRect line =
             b->cursorRect(b->document()->begin().isValid() ? QTextCursor(b->document()->begin())
                                                            : b->textCursor());
         QTest::mouseClick(b->viewport(), Qt::LeftButton, Qt::NoModifier,
                           QPoint(b->viewport()->width() - 5, line.center().y()));
         QTest::keyClicks(b, "x");
     },
     "ax\r\nb"},
};

class LineEndKeys : public TextBoxTest, public ::testing::WithParamInterface<LineEndCase> {};

TEST_P(LineEndKeys, NeverPartTheCrFromItsLineFeed)
{
    ResetTextBox(mainPanel, MAIN_DEVICE_DATA, "a\r\nb");
    box->setFocus();
    box->moveCursor(QTextCursor::Start);
    GetParam().keys(box);
    EXPECT_EQ(Text(mainPanel, MAIN_DEVICE_DATA), GetParam().read);
}

INSTANTIATE_TEST_SUITE_P(DeviceData, LineEndKeys, ::testing::ValuesIn(kLineEndCases),
                         [](const ::testing::TestParamInfo<LineEndCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(TextBoxTest, ResetAfterAnEditStartsAfresh)
{
    QTest::keyClicks(box, "old edit");
    ResetTextBox(mainPanel, MAIN_DEVICE_DATA, "new\xFF");
    EXPECT_EQ(Text(mainPanel, MAIN_DEVICE_DATA), "new\xFF");
    SetCtrlVal(mainPanel, MAIN_DEVICE_DATA, "+");
    EXPECT_EQ(Text(mainPanel, MAIN_DEVICE_DATA), "new\xFF+");
}

// The log and error boxes take lines that end in CR LF and lines that end in
// LF alone: on screen every line is as tall as the next, whatever it ends in.
TEST_F(PanelTest, LinesEndingInCrLfAreAsTallAsTheOthers)
{
    DisplayPanel(mainPanel);
    for (int control : {MAIN_LOG_BOX, MAIN_ERROR_BOX, MAIN_DEVICE_DATA}) {
        ResetTextBox(mainPanel, control, "line one\nline two\r\nline three\r\nline four\n");
        auto *box = qobject_cast<QPlainTextEdit *>(testhooks::ControlWidget(mainPanel, control));
        ASSERT_NE(box, nullptr);
        QTextBlock first = box->document()->begin();
        const qreal height = box->document()->documentLayout()->blockBoundingRect(first).height();
        for (QTextBlock b = first.next(); b.isValid() && b.next().isValid(); b = b.next())
            EXPECT_EQ(box->document()->documentLayout()->blockBoundingRect(b).height(), height)
                << "line " << b.blockNumber() + 1 << " of control " << control;
        EXPECT_EQ(Text(mainPanel, control), "line one\nline two\r\nline three\r\nline four\n");
    }
}

// ---------------------------------------------------------------- entries

struct EntryRef {
    const char *name;
    int *panel;
    int control;
};

const EntryRef kEntries[] = {
    {"DeviceName", &mainPanel, MAIN_DEVICE_NAME},
    {"Lap", &mainPanel, MAIN_LAP},
    {"Uap", &mainPanel, MAIN_UAP},
    {"Nap", &mainPanel, MAIN_NAP},
    {"AdminPassword", &configPanel, CFG_ADMIN_PASSWORD},
    {"FreqCalFile", &configPanel, CFG_FREQ_CAL_FILE},
    {"BtAddFile", &configPanel, CFG_BT_ADD_FILE},
    {"BtNameFile", &configPanel, CFG_BT_NAME_FILE},
    {"LoginPassword", &loginPanel, LOGIN_PASSWORD},
};

std::ostream &operator<<(std::ostream &os, const EntryRef &e) { return os << e.name; }

class EntryTest : public PanelTest, public ::testing::WithParamInterface<EntryRef> {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        PasswordCtrl_ConvertFromString(loginPanel, LOGIN_PASSWORD);
        panel = *GetParam().panel;
        DisplayPanel(panel);
        edit = qobject_cast<QLineEdit *>(testhooks::ControlWidget(panel, GetParam().control));
        ASSERT_NE(edit, nullptr);
    }
    // The entry's value as the program reads it.
    std::string Value()
    {
        if (panel == loginPanel) {
            char text[PASSWORD_MAX_LEN + 1] = {0};
            EXPECT_EQ(PasswordCtrl_GetAttribute(panel, GetParam().control, ATTR_PASSWORD_VAL, text),
                      0);
            return text;
        }
        return Text(panel, GetParam().control);
    }
    void Empty()
    {
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Backspace);
        ASSERT_EQ(edit->text(), QString());
    }
    int panel = 0;
    QLineEdit *edit = nullptr;
};

TEST_P(EntryTest, NeverHoldsALineBreak)
{
    // Pasted, a copied line keeps its text without the line ends.
    Empty();
    Paste(edit, QStringLiteral("ab\r\ncd\n"));
    EXPECT_EQ(edit->text(), QStringLiteral("abcd"));
    EXPECT_EQ(Value(), "abcd");
    // Pasted in the middle, the cursor stays after the pasted text.
    QTest::keyClick(edit, Qt::Key_Left);
    Paste(edit, QStringLiteral("\rX\n"));
    QTest::keyClicks(edit, "Y");
    EXPECT_EQ(Value(), "abcXYd");
    // An input method's commit.
    Empty();
    QTest::keyClicks(edit, "ef");
    CommitThroughInputMethod(edit, QStringLiteral("g\nh\r"));
    EXPECT_EQ(Value(), "efgh");
    // Typed: the Enter key commits the entry and adds nothing.
    Empty();
    QTest::keyClicks(edit, "ij");
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_Enter);
    EXPECT_EQ(Value(), "ij");
}

TEST_P(EntryTest, UneditedValueIsTheProgramsBytes)
{
    // Bytes without a Unicode form (0xFF, a lead byte without its second
    // byte, the UTF-8 form of a Chinese character) come back unchanged.
    const std::string bytes = "a\xFF"
                              "b\xE4\xB8\xAD.t\xB0";
    if (panel == loginPanel)
        PasswordCtrl_SetAttribute(panel, GetParam().control, ATTR_PASSWORD_VAL, bytes.c_str());
    else
        SetCtrlVal(panel, GetParam().control, bytes.c_str());
    EXPECT_EQ(Value(), bytes);
    // Typed at the end, only the new character is converted.
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClicks(edit, "2");
    EXPECT_EQ(Value(), bytes + "2");
    // Deleted, a character's bytes go with it.
    QTest::keyClick(edit, Qt::Key_Home);
    QTest::keyClick(edit, Qt::Key_Right);
    QTest::keyClick(edit, Qt::Key_Delete);
    EXPECT_EQ(Value(), "ab\xE4\xB8\xAD.t\xB0"
                       "2");
}

// An edit next to characters that came from the program's bytes and have no
// Unicode form (each shows as an escape of its byte).
struct EntryEditCase {
    const char *name;
    std::string bytes;                     // the program's value
    std::function<void(QLineEdit *)> edit; // what the operator does
    std::string value;                     // what the program reads then
};

const EntryEditCase kEditsNextToUnshowableBytes[] = {
    // A lone lead byte stays a character of its own when the operator types
    // after it: the typed letters keep their own bytes, and every later key
    // is taken.
    {"TypedAfterALoneLeadByte", "a\xFF.t\xB0", Steps({Qt::Key_End, "xy"}), "a\xFF.t\xB0xy"},
    // The UTF-8 form of a Chinese character ends in a lone lead byte.
    {"TypedAfterUtf8Text", "\xE4\xB8\xAD", Steps({Qt::Key_End, "xy"}), "\xE4\xB8\xADxy"},
    {"TypedAndDeletedAfterALoneLeadByte", "a\xB0",
     Steps({Qt::Key_End, "x", Qt::Key_Backspace, Qt::Key_Backspace}), "a"},
    // Of characters that look the same, the one deleted is the one whose
    // bytes go.
    {"DeletedTheFirstOfTwoShownAlike", "\xB0\xFF", Steps({Qt::Key_Home, Qt::Key_Delete}), "\xFF"},
    {"BackspacedTheFirstOfTwoShownAlike", "\xB0\xFF",
     Steps({Qt::Key_Home, Qt::Key_Right, Qt::Key_Backspace}), "\xFF"},
    {"DeletedTheSecondOfThreeShownAlike", "\xB0\xFF\xFE",
     Steps({Qt::Key_Home, Qt::Key_Right, Qt::Key_Delete}), "\xB0\xFE"},
    {"DeletedASelectionAmongCharactersShownAlike", "\xB0\xFF\xFF\xFE",
     Steps({Qt::Key_Home,
            Qt::Key_Right,
            {Qt::Key_Right, Qt::ShiftModifier},
            {Qt::Key_Right, Qt::ShiftModifier},
            Qt::Key_Delete}),
     "\xB0\xFE"},
    // Undo brings back the bytes of what it brings back.
    {"DeletedAndUndone", "Dev\xFF中",
     Steps({Qt::Key_Home, Qt::Key_Right, Qt::Key_Delete, {Qt::Key_Z, Qt::ControlModifier}}),
     "Dev\xFF中"},
};

TEST_P(EntryTest, EditsNextToBytesWithoutAUnicodeForm)
{
    for (const EntryEditCase &c : kEditsNextToUnshowableBytes) {
        SCOPED_TRACE(c.name);
        // A masked entry keeps no undo, so as not to give the password away.
        if (std::string(c.name) == "DeletedAndUndone" && edit->echoMode() != QLineEdit::Normal)
            continue;
        if (panel == loginPanel)
            PasswordCtrl_SetAttribute(panel, GetParam().control, ATTR_PASSWORD_VAL,
                                      c.bytes.c_str());
        else
            SetCtrlVal(panel, GetParam().control, c.bytes.c_str());
        edit->setFocus();
        c.edit(edit);
        EXPECT_EQ(Value(), c.value);
    }
}

// An assistive technology's edit at the start of a full entry: the entry
// takes the whole edited text to its gate, which keeps what was there and
// refuses what finds no room; nothing is cut from the end first.
TEST_P(EntryTest, AccessibleInsertIntoAFullEntryKeepsItsText)
{
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(edit);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->editableTextInterface(), nullptr);
    Empty();
    Paste(edit, QString(600, QLatin1Char('A')));
    const std::string full = Value();
    ASSERT_GT(full.size(), 0u);
    a->editableTextInterface()->insertText(0, QString(10, QChar(0x4E2D)));
    EXPECT_EQ(Value(), full);
    // With room for one character, the first of the inserted ones comes in.
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClick(edit, Qt::Key_Backspace);
    a->editableTextInterface()->insertText(0, QString(10, QChar(0x4E2D)));
    EXPECT_EQ(Value(), "中" + full.substr(0, full.size() - 2));
}

INSTANTIATE_TEST_SUITE_P(EveryPanel, EntryTest, ::testing::ValuesIn(kEntries),
                         [](const ::testing::TestParamInfo<EntryRef> &info) {
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------- every route

// One way a text comes in at the end of a control.
struct Route {
    const char *name;
    std::function<void(QWidget *, int panel, int control, const QString &)> bringIn;
};

QWidget *TextTarget(QWidget *w)
{
    auto *box = qobject_cast<QPlainTextEdit *>(w);
    return box != nullptr ? box->viewport() : w;
}

void MoveToEnd(QWidget *w)
{
    w->setFocus();
    QTest::keyClick(w, Qt::Key_End, Qt::ControlModifier);
}

QAccessibleEditableTextInterface *EditableText(QWidget *w)
{
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
    return a != nullptr ? a->editableTextInterface() : nullptr;
}

int ShownLength(QWidget *w)
{
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
    return a->textInterface()->characterCount();
}

void PasteAtEnd(QWidget *w, int, int, const QString &text)
{
    MoveToEnd(w);
    Paste(w, text);
}

const Route kRoutes[] = {
    // Each character as a key's text, as a keyboard layout hands it over.
    {"Typed",
     [](QWidget *w, int, int, const QString &t) {
         MoveToEnd(w);
         for (qsizetype i = 0; i < t.size(); ++i) {
             const qsizetype n = t.at(i).isHighSurrogate() && i + 1 < t.size() ? 2 : 1;
             QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, t.mid(i, n));
             QApplication::sendEvent(w, &press);
             QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, t.mid(i, n));
             QApplication::sendEvent(w, &release);
             i += n - 1;
         }
     }},
    {"Pasted", PasteAtEnd},
    {"Dropped",
     [](QWidget *w, int, int, const QString &t) {
         MoveToEnd(w);
         QMimeData data;
         data.setText(t);
         QWidget *target = TextTarget(w);
         const QPointF at(target->width() - 2, target->height() - 2);
         QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
         QApplication::sendEvent(target, &enter);
         QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
         QApplication::sendEvent(target, &move);
         QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
         QApplication::sendEvent(target, &drop);
     }},
    {"InputMethod",
     [](QWidget *w, int, int, const QString &t) {
         MoveToEnd(w);
         CommitThroughInputMethod(w, t);
     }},
    // A paste undone and done again brings back what the paste left.
    {"UndoneAndRedone",
     [](QWidget *w, int p, int c, const QString &t) {
         PasteAtEnd(w, p, c, t);
         QTest::keyClick(w, Qt::Key_Z, Qt::ControlModifier);
         QTest::keyClick(w, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
     }},
    {"AccessibleInsert", [](QWidget *w, int, int,
                            const QString &t) { EditableText(w)->insertText(ShownLength(w), t); }},
    {"AccessibleReplace",
     [](QWidget *w, int, int, const QString &t) {
         const int n = ShownLength(w);
         QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
         EditableText(w)->replaceText(0, n, a->textInterface()->text(0, n) + t);
     }},
    // The program's write of the same text: an entry takes the whole value,
    // a text box adds it at the end.
    {"ProgramWrite",
     [](QWidget *w, int p, int c, const QString &t) {
         std::string bytes = Cp936FromQString(t);
         if (qobject_cast<QLineEdit *>(w) != nullptr) {
             char now[1024];
             GetCtrlValText(p, c, now, sizeof now);
             bytes = now + bytes;
         }
         SetCtrlVal(p, c, bytes.c_str());
     }},
};

// What comes in, and what the control then holds, in an entry of 63 bytes
// (a configuration file name) and in the device-data box (511 bytes).
struct Arrival {
    const char *name;
    const char *entryStart, *boxStart; // the program's value first
    QString incoming;
    std::string entryValue, boxValue;
    bool programToo; // whether the program can write it (it has only bytes)
};

std::string Repeat(const std::string &s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

const Arrival kArrivals[] = {
    {"LoneByteStays",
     "a\xFF"
     "b",
     "a\xFF\r\nb\xB0", QStringLiteral("x"),
     "a\xFF"
     "bx",
     "a\xFF\r\nb\xB0x", true},
    {"UnholdableLeftOut", "a", "a", QString::fromUtf8("x\xF0\x9F\x98\x80\xE0\xB8\x81y"), "axy",
     "axy", false},
    {"LatinCutAtTheLimit", "", "", QString(600, QLatin1Char('A')), std::string(63, 'A'),
     std::string(511, 'A'), true},
    {"ChineseCutAtTheLimit", "", "", QString(300, QChar(0x4E2D)), Repeat("中", 31),
     Repeat("中", 255), true},
};

struct Target {
    const char *name;
    int *panel;
    int control;
    bool box;
};
const Target kTargets[] = {
    {"FreqCalFile", &configPanel, CFG_FREQ_CAL_FILE, false},
    {"DeviceData", &mainPanel, MAIN_DEVICE_DATA, true},
};

std::ostream &operator<<(std::ostream &os, const Route &r) { return os << r.name; }
std::ostream &operator<<(std::ostream &os, const Arrival &a) { return os << a.name; }
std::ostream &operator<<(std::ostream &os, const Target &t) { return os << t.name; }

class EveryRoute : public PanelTest,
                   public ::testing::WithParamInterface<std::tuple<Target, Route, Arrival>> {};

TEST_P(EveryRoute, HoldsWhatTheControlCanKeep)
{
    const auto &[target, route, arrival] = GetParam();
    const int panel = *target.panel;
    DisplayPanel(panel);
    QWidget *w = testhooks::ControlWidget(panel, target.control);
    ASSERT_NE(w, nullptr);
    if (target.box)
        ResetTextBox(panel, target.control, arrival.boxStart);
    else
        SetCtrlVal(panel, target.control, arrival.entryStart);
    route.bringIn(w, panel, target.control, arrival.incoming);
    EXPECT_EQ(Text(panel, target.control), target.box ? arrival.boxValue : arrival.entryValue);
}

// Every target, route and arrival, but for the program writing what has no
// code page 936 form: the program writes bytes, which always have one.
std::vector<std::tuple<Target, Route, Arrival>> EveryCase()
{
    std::vector<std::tuple<Target, Route, Arrival>> cases;
    for (const Target &target : kTargets)
        for (const Route &route : kRoutes)
            for (const Arrival &arrival : kArrivals)
                if (arrival.programToo || route.name != std::string("ProgramWrite"))
                    cases.emplace_back(target, route, arrival);
    return cases;
}

INSTANTIATE_TEST_SUITE_P(
    Table, EveryRoute, ::testing::ValuesIn(EveryCase()),
    [](const ::testing::TestParamInfo<std::tuple<Target, Route, Arrival>> &info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name +
               "_" + std::get<2>(info.param).name;
    });

} // namespace
