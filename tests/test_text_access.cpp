// What an assistive technology gets of the panels' text controls, through the
// QAccessible interfaces a screen reader or an on-screen keyboard uses: a
// read-only entry or text box reads as read only, can be read and selected,
// and takes no edit; an editable one takes the edits as typing would.
#include "support/panel_fixture.h"

#include "app/config.h"
#include "app/config_panel.h"
#include "app/jobs.h"
#include "app/language.h"
#include "app/vantrel.h"
#include "platform/cp936.h"
#include "platform/password.h"
#include "platform/ui.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRect>
#include <QTextCursor>
#include <QWidget>

#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <tuple>

namespace {

enum class Panel { Main, Config, Login };

int HandleOf(Panel p)
{
    return p == Panel::Main ? mainPanel : p == Panel::Config ? configPanel : loginPanel;
}

struct TextControl {
    const char *name;
    Panel panel;
    int control;
    bool readOnly;
};

// Every entry and text box of every panel.
const TextControl kTextControls[] = {
    {"MAIN_CHOSEN_FIRMWARE", Panel::Main, MAIN_CHOSEN_FIRMWARE, true},
    {"MAIN_LOG_BOX", Panel::Main, MAIN_LOG_BOX, true},
    {"MAIN_ERROR_BOX", Panel::Main, MAIN_ERROR_BOX, true},
    {"MAIN_DEVICE_NAME", Panel::Main, MAIN_DEVICE_NAME, false},
    {"MAIN_NAP", Panel::Main, MAIN_NAP, false},
    {"MAIN_UAP", Panel::Main, MAIN_UAP, false},
    {"MAIN_LAP", Panel::Main, MAIN_LAP, false},
    {"MAIN_DEVICE_DATA", Panel::Main, MAIN_DEVICE_DATA, false},
    {"CFG_ADMIN_PASSWORD", Panel::Config, CFG_ADMIN_PASSWORD, false},
    {"CFG_FREQ_CAL_FILE", Panel::Config, CFG_FREQ_CAL_FILE, false},
    {"CFG_BT_ADD_FILE", Panel::Config, CFG_BT_ADD_FILE, false},
    {"CFG_BT_NAME_FILE", Panel::Config, CFG_BT_NAME_FILE, false},
    {"LOGIN_PASSWORD", Panel::Login, LOGIN_PASSWORD, false},
};

void PrintTo(const TextControl &c, std::ostream *os) { *os << c.name; }

bool IsTextControl(QWidget *w)
{
    return qobject_cast<QLineEdit *>(w) != nullptr || qobject_cast<QPlainTextEdit *>(w) != nullptr;
}

// What the control shows: an entry's mask where it has one.
QString Shown(QWidget *w)
{
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        return edit->displayText();
    return qobject_cast<QPlainTextEdit *>(w)->toPlainText();
}

class TextControlTest : public PanelTest,
                        public ::testing::WithParamInterface<std::tuple<int, TextControl>> {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        LoadPanels(std::get<0>(GetParam()));
        // As start-up leaves it: the login entry is a password entry.
        ASSERT_EQ(PasswordCtrl_ConvertFromString(loginPanel, LOGIN_PASSWORD), LOGIN_PASSWORD);
        panel_ = HandleOf(Control().panel);
        ASSERT_EQ(DisplayPanel(panel_), 0);
        widget_ = testhooks::ControlWidget(panel_, Control().control);
        ASSERT_NE(widget_, nullptr);
    }
    const TextControl &Control() const { return std::get<1>(GetParam()); }
    QAccessibleInterface *Reader() const { return QAccessible::queryAccessibleInterface(widget_); }
    std::string Held() { return Text(panel_, Control().control); }

    int panel_ = 0;
    QWidget *widget_ = nullptr;
};

TEST_P(TextControlTest, ReadOnlyRefusesEveryAccessibleEditAndEditableTakesThem)
{
    ASSERT_EQ(SetCtrlVal(panel_, Control().control, "1"), 0);
    ASSERT_EQ(Held(), "1");
    QAccessibleInterface *face = Reader();
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->state().readOnly, Control().readOnly);
    EXPECT_EQ(face->state().editable, !Control().readOnly);
    QAccessibleTextInterface *text = face->textInterface();
    ASSERT_NE(text, nullptr) << "the text can be read either way";
    EXPECT_EQ(text->characterCount(), 1);
    if (auto *edit = qobject_cast<QLineEdit *>(widget_);
        edit && edit->echoMode() != QLineEdit::Normal)
        EXPECT_NE(text->text(0, text->characterCount()), QStringLiteral("1"))
            << "a password is never read out";
    else
        EXPECT_EQ(text->text(0, text->characterCount()), Shown(widget_));

    QAccessibleEditableTextInterface *edits = face->editableTextInterface();
    if (Control().readOnly) {
        EXPECT_EQ(edits, nullptr) << "a read-only control offers nothing to edit it with";
        if (edits != nullptr) {
            edits->insertText(0, QStringLiteral("A"));
            edits->deleteText(0, 1);
            edits->replaceText(0, 1, QStringLiteral("B"));
        }
        face->setText(QAccessible::Value, QStringLiteral("C"));
        EXPECT_EQ(Held(), "1");
        EXPECT_EQ(Shown(widget_), QStringLiteral("1"));
        return;
    }
    ASSERT_NE(edits, nullptr);
    edits->insertText(0, QStringLiteral("A"));
    EXPECT_EQ(Held(), "A1");
    edits->deleteText(0, 1);
    EXPECT_EQ(Held(), "1");
    edits->replaceText(0, 1, QStringLiteral("B"));
    EXPECT_EQ(Held(), "B");
}

INSTANTIATE_TEST_SUITE_P(EveryPanel, TextControlTest,
                         ::testing::Combine(::testing::Values(LANG_CHINESE, LANG_ENGLISH,
                                                              LANG_SPANISH),
                                            ::testing::ValuesIn(kTextControls)),
                         [](const ::testing::TestParamInfo<std::tuple<int, TextControl>> &info) {
                             return LanguageName(std::get<0>(info.param)) + "_" +
                                    std::get<1>(info.param).name;
                         });

// The table above holds every entry and text box of every panel, each with
// its read-only setting.
TEST_F(PanelTest, EveryTextControlIsInTheTable)
{
    // (language, panel: 1 main, 2 its second, 3 configuration, 4 login, control, read only)
    std::set<std::tuple<int, int, int, bool>> found, listed;
    for (int language : {LANG_CHINESE, LANG_ENGLISH, LANG_SPANISH}) {
        for (const TextControl &c : kTextControls)
            listed.emplace(language,
                           c.panel == Panel::Main     ? 1
                           : c.panel == Panel::Config ? 3
                                                      : 4,
                           c.control, c.readOnly);
        LoadPanels(language);
        const int panels[] = {mainPanel, mainAuxPanel, configPanel, loginPanel};
        for (int which = 0; which < 4; ++which)
            for (QWidget *w : testhooks::PanelWidget(panels[which])->findChildren<QWidget *>()) {
                if (!IsTextControl(w) || !w->property("ctrlId").isValid())
                    continue;
                const bool readOnly = qobject_cast<QLineEdit *>(w) != nullptr
                                          ? qobject_cast<QLineEdit *>(w)->isReadOnly()
                                          : qobject_cast<QPlainTextEdit *>(w)->isReadOnly();
                found.emplace(language, which + 1, w->property("ctrlId").toInt(), readOnly);
            }
    }
    EXPECT_EQ(found, listed);
}

// A read-only control, filled by the program as it fills it.
struct ReadOnlyControl {
    const char *name;
    int control;
    std::function<void()> fill;
    const char *shown;
};

const ReadOnlyControl kReadOnlyControls[] = {
    {"ChosenFirmware", MAIN_CHOSEN_FIRMWARE,
     [] { SetCtrlVal(mainPanel, MAIN_CHOSEN_FIRMWARE, "/line/images/V1.8.0.bin"); },
     "/line/images/V1.8.0.bin"},
    {"LogBox", MAIN_LOG_BOX,
     [] {
         LogMessage("Upgrade started");
         LogMessage("Upgrade passed");
     },
     "2025-08-14 09:05:03 Upgrade started\n2025-08-14 09:05:03 Upgrade passed\n"},
    {"ErrorBox", MAIN_ERROR_BOX, [] { LogError("获取失败"); }, "09:05:03  ---获取失败\n"},
};

void PrintTo(const ReadOnlyControl &c, std::ostream *os) { *os << c.name; }

class ReadOnlyControlTest : public PanelTest,
                            public ::testing::WithParamInterface<ReadOnlyControl> {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        ASSERT_EQ(DisplayPanel(mainPanel), 0);
        widget_ = testhooks::ControlWidget(mainPanel, GetParam().control);
        ASSERT_NE(widget_, nullptr);
        GetParam().fill();
        QApplication::processEvents();
    }
    QAccessibleInterface *Reader() const { return QAccessible::queryAccessibleInterface(widget_); }
    // The widget's own selection, as the operator would copy it.
    QString SelectedOnScreen() const
    {
        if (auto *edit = qobject_cast<QLineEdit *>(widget_))
            return edit->selectedText();
        return qobject_cast<QPlainTextEdit *>(widget_)->textCursor().selectedText();
    }
    QWidget *widget_ = nullptr;
};

TEST_P(ReadOnlyControlTest, ReadsSelectsAndPointsAsAReaderNeeds)
{
    const QString shown = Cp936ToQString(GetParam().shown);
    ASSERT_EQ(Shown(widget_), shown);
    QAccessibleInterface *face = Reader();
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->text(QAccessible::Value), shown);
    QAccessibleTextInterface *text = face->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->characterCount(), shown.size());
    EXPECT_EQ(text->text(0, text->characterCount()), shown);
    int start = -1, end = -1;
    QString line = text->textAtOffset(2, QAccessible::LineBoundary, &start, &end);
    if (line.endsWith(QLatin1Char('\n')))
        line.chop(1);
    EXPECT_EQ(line, shown.section(QLatin1Char('\n'), 0, 0)) << "the first line";

    text->setSelection(0, 5, 10);
    EXPECT_EQ(text->selectionCount(), 1);
    text->selection(0, &start, &end);
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(5, 10));
    EXPECT_EQ(SelectedOnScreen(), shown.mid(5, 5));
    text->removeSelection(0);
    EXPECT_EQ(text->selectionCount(), 0);
    EXPECT_TRUE(SelectedOnScreen().isEmpty());
    text->setCursorPosition(3);
    EXPECT_EQ(text->cursorPosition(), 3);

    const QRect third = text->characterRect(3);
    ASSERT_FALSE(third.isEmpty());
    EXPECT_TRUE(QRect(widget_->mapToGlobal(QPoint(0, 0)), widget_->size()).contains(third))
        << "the character lies inside its control";
    EXPECT_EQ(text->offsetAtPoint(third.center()), 3);
    EXPECT_EQ(Shown(widget_), shown) << "reading changes nothing";
}

// The interface follows the control's read-only setting, both ways.
TEST_P(ReadOnlyControlTest, StatesFollowTheReadOnlySetting)
{
    auto setReadOnly = [this](bool on) {
        if (auto *edit = qobject_cast<QLineEdit *>(widget_))
            edit->setReadOnly(on);
        else
            qobject_cast<QPlainTextEdit *>(widget_)->setReadOnly(on);
    };
    ASSERT_NE(Reader(), nullptr);
    setReadOnly(false);
    EXPECT_TRUE(Reader()->state().editable);
    EXPECT_FALSE(Reader()->state().readOnly);
    EXPECT_NE(Reader()->editableTextInterface(), nullptr);
    setReadOnly(true);
    EXPECT_FALSE(Reader()->state().editable);
    EXPECT_TRUE(Reader()->state().readOnly);
    EXPECT_EQ(Reader()->editableTextInterface(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(MainPanel, ReadOnlyControlTest, ::testing::ValuesIn(kReadOnlyControls),
                         [](const ::testing::TestParamInfo<ReadOnlyControl> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
