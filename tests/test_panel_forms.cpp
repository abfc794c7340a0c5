// The panel generator the build runs: a form in another language from a
// Qt Linguist .ts file, and the header that names the controls of a form.
// The literals are UTF-8 (u8""), as forms and .ts files are.
#include "tools/panel_forms.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using panelforms::ControlIdHeader;
using panelforms::ReadTranslations;
using panelforms::TranslateForm;
using panelforms::Translations;

std::string Form(const std::string &widgets)
{
    // A u8 literal is an array of plain char only up to C++17. As char8_t, its C++20 type, it
    // would no longer join with std::string here or in the other helpers.
    return u8"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ui version=\"4.0\">\n"
           u8" <class>Panels</class>\n <widget class=\"QWidget\" name=\"Panels\">\n" +
           widgets + u8" </widget>\n</ui>\n";
}

// One <message> of a .ts file: source, comment ("" for none), translation
// and its type attribute ("" for a finished one).
struct Message {
    // Ts() pastes this text and the others into the XML as they are, so a caller has to escape
    // them first: an ampersand is written as &amp;amp; in the case, not as a bare character.
    const char *source;
    const char *comment;
    const char *translation;
    const char *type;
};

// Builds a .ts document with a single context. An empty message list still gives a well-formed
// file, which the case with no translations relies on: reading must succeed there so that
// TranslateForm is what fails.
std::string Ts(const std::vector<Message> &messages, const char *context = "Panels")
{
    std::string ts = u8"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n"
                     u8"<TS version=\"2.1\" language=\"es_ES\" sourcelanguage=\"en\">\n<context>\n"
                     u8"    <name>" +
                     std::string(context) + u8"</name>\n";
    for (const Message &m : messages) {
        ts += u8"    <message>\n        <source>" + std::string(m.source) + u8"</source>\n";
        // An empty comment leaves the element out altogether, so the reader meets a message
        // without a comment and not one with an empty comment element.
        if (m.comment[0] != '\0')
            ts += u8"        <comment>" + std::string(m.comment) + u8"</comment>\n";
        ts += u8"        <translation";
        // A finished translation carries no type attribute. Only a non-empty type, such as
        // unfinished or vanished, is written.
        if (m.type[0] != '\0')
            ts += u8" type=\"" + std::string(m.type) + u8"\"";
        ts += u8">" + std::string(m.translation) + u8"</translation>\n    </message>\n";
    }
    return ts + u8"</context>\n</TS>\n";
}

const char kButton[] =
    u8"  <widget class=\"QPushButton\" name=\"Upgrade\">\n"
    u8"   <property name=\"text\">\n    <string>Upgrade</string>\n   </property>\n"
    u8"   <property name=\"callback\" stdset=\"0\">\n"
    u8"    <string notr=\"true\">Upgrade</string>\n   </property>\n"
    u8"   <property name=\"toolTip\">\n    <string/>\n   </property>\n"
    u8"  </widget>\n";

// ---- translating a form ----

struct TranslateCase {
    const char *name;
    std::string widgets;           // the form's panel content
    // Wrapped by Ts() in the context Panels.
    std::vector<Message> messages; // the .ts file
    // With fails unset this is widget content that goes through Form() again and must match the
    // output exactly. With fails set it need only occur somewhere in the error, so wording around
    // it may change freely.
    std::string expected;          // the translated content, or the error's text
    bool fails;
};

// GoogleTest finds this overload through the namespace of the argument, so it has to stay beside
// the struct. Without it a failing case would be shown as a dump of the object's bytes.
void PrintTo(const TranslateCase &c, std::ostream *os) { *os << c.name; }

class TranslateFormTest : public ::testing::TestWithParam<TranslateCase> {};

TEST_P(TranslateFormTest, WritesTheTranslationsAndNothingElse)
{
    const TranslateCase &c = GetParam();
    Translations ts;
    QString error;
    // Reading has to succeed in the failing cases too. That pins their failure on TranslateForm
    // and keeps a broken .ts text from passing as the expected error.
    ASSERT_TRUE(ReadTranslations(QByteArray::fromStdString(Ts(c.messages)), &ts, &error))
        << error.toStdString();
    QByteArray out;
    const bool ok = TranslateForm(QByteArray::fromStdString(Form(c.widgets)),
                                  QStringLiteral("Main.ui"), ts, &out, &error);
    // A failing case ends after its error text is checked. What out holds after a refusal is left
    // open.
    if (c.fails) {
        EXPECT_FALSE(ok);
        EXPECT_NE(error.toStdString().find(c.expected), std::string::npos) << error.toStdString();
        return;
    }
    ASSERT_TRUE(ok) << error.toStdString();
    // Compares the complete document, so indentation, attribute order, the XML declaration and the
    // short form of the empty string element must all come through unchanged.
    EXPECT_EQ(out.toStdString(), Form(c.expected));
}

// The lambda at the end turns the name field into the test's name, so names must be unique and
// made of letters, digits and underscores. In the case with two comments the messages stand in the
// opposite order to the widgets, so pairing them by position would give the wrong result.
INSTANTIATE_TEST_SUITE_P(
    Cases, TranslateFormTest,
    ::testing::Values(
        // The caption changes; the object name, the callback's name (notr)
        // and the empty tool tip, though they read the same, do not.
        TranslateCase{"OnlyTranslatableTextsChange",
                      kButton,
                      {{u8"Upgrade", u8"", u8"Actualizar", u8""}},
                      u8"  <widget class=\"QPushButton\" name=\"Upgrade\">\n"
                      u8"   <property name=\"text\">\n    <string>Actualizar</string>\n"
                      u8"   </property>\n"
                      u8"   <property name=\"callback\" stdset=\"0\">\n"
                      u8"    <string notr=\"true\">Upgrade</string>\n   </property>\n"
                      u8"   <property name=\"toolTip\">\n    <string/>\n   </property>\n"
                      u8"  </widget>\n",
                      false},
        TranslateCase{"NonAsciiTextsStayUtf8",
                      u8"  <widget class=\"QLabel\" name=\"l\">\n"
                      u8"   <property name=\"text\">\n    <string>Choose file…</string>\n"
                      u8"   </property>\n  </widget>\n",
                      {{u8"Choose file…", u8"", u8"选择文件…", u8""}},
                      u8"  <widget class=\"QLabel\" name=\"l\">\n"
                      u8"   <property name=\"text\">\n    <string>选择文件…</string>\n"
                      u8"   </property>\n  </widget>\n",
                      false},
        // A menu's accelerator: the form and the .ts file both escape "&".
        TranslateCase{"EscapedTextsMatchAndAreEscaped",
                      u8"  <action name=\"a\">\n   <property name=\"text\">\n"
                      u8"    <string>&amp;Settings</string>\n   </property>\n  </action>\n",
                      {{u8"&amp;Settings", u8"", u8"&amp;Ajustes &lt;1&gt;", u8""}},
                      u8"  <action name=\"a\">\n   <property name=\"text\">\n"
                      u8"    <string>&amp;Ajustes &lt;1&gt;</string>\n   </property>\n"
                      u8"  </action>\n",
                      false},
        // One English text with two translations, told apart by the comment.
        TranslateCase{
            "TheCommentTellsOneTextsTranslationsApart",
            u8"  <widget class=\"QLabel\" name=\"a\">\n   <property name=\"text\">\n"
            u8"    <string comment=\"state\">Open</string>\n   </property>\n"
            u8"  </widget>\n"
            u8"  <widget class=\"QLabel\" name=\"b\">\n   <property name=\"text\">\n"
            u8"    <string comment=\"command\">Open</string>\n   </property>\n"
            u8"  </widget>\n",
            {{u8"Open", u8"command", u8"Abrir", u8""}, {u8"Open", u8"state", u8"Abierto", u8""}},
            u8"  <widget class=\"QLabel\" name=\"a\">\n   <property name=\"text\">\n"
            u8"    <string comment=\"state\">Abierto</string>\n   </property>\n"
            u8"  </widget>\n"
            u8"  <widget class=\"QLabel\" name=\"b\">\n   <property name=\"text\">\n"
            u8"    <string comment=\"command\">Abrir</string>\n   </property>\n"
            u8"  </widget>\n",
            false},
        TranslateCase{"AnUnfinishedTranslationFails",
                      kButton,
                      {{u8"Upgrade", u8"", u8"Actualizar", u8"unfinished"}},
                      u8"Main.ui:7: \"Upgrade\"",
                      true},
        TranslateCase{"AnEmptyTranslationFails",
                      kButton,
                      {{u8"Upgrade", u8"", u8"", u8""}},
                      u8"Main.ui:7: \"Upgrade\"",
                      true},
        TranslateCase{"AVanishedTranslationIsNotUsed",
                      kButton,
                      {{u8"Upgrade", u8"", u8"Actualizar", u8"vanished"}},
                      u8"Main.ui:7: \"Upgrade\"",
                      true},
        // No falling back to the text without its comment: that translation
        // is the one for the other meaning.
        TranslateCase{"ATextWithoutItsCommentsMessageFails",
                      u8"  <widget class=\"QLabel\" name=\"a\">\n   <property name=\"text\">\n"
                      u8"    <string comment=\"state\">Open</string>\n   </property>\n"
                      u8"  </widget>\n",
                      {{u8"Open", u8"", u8"Abrir", u8""}},
                      u8"\"Open\" (comment \"state\")",
                      true},
        TranslateCase{"EveryMissingTextIsListed",
                      std::string(kButton) +
                          u8"  <widget class=\"QLabel\" name=\"l\">\n"
                          u8"   <property name=\"text\">\n    <string>Quit</string>\n"
                          u8"   </property>\n  </widget>\n",
                      {},
                      u8"Main.ui:7: \"Upgrade\"\n  Main.ui:18: \"Quit\"",
                      true}),
    [](const ::testing::TestParamInfo<TranslateCase> &info) { return info.param.name; });

// The source text is the same as the form's caption and its translation is finished, so only the
// context differs: the message is under Other while the form's class is Panels. Reading such a
// file is no error; the refusal comes when the form finds no message of its own.
TEST(TranslateForm, TextsOfAnotherContextAreNotTheFormsOwn)
{
    Translations ts;
    QString error;
    ASSERT_TRUE(ReadTranslations(
        QByteArray::fromStdString(Ts({{u8"Upgrade", u8"", u8"Actualizar", u8""}}, u8"Other")), &ts,
        &error));
    QByteArray out;
    EXPECT_FALSE(TranslateForm(QByteArray::fromStdString(Form(kButton)), QStringLiteral("Main.ui"),
                               ts, &out, &error));
}

TEST(TranslateForm, RefusesWhatIsNoTranslationFile)
{
    Translations ts;
    QString error;
    // This input is well-formed XML, so a check of the syntax alone would let it through. It has
    // to be refused for its content, a ui element where a TS element belongs.
    EXPECT_FALSE(ReadTranslations(QByteArray::fromStdString(Form(kButton)), &ts, &error));
    EXPECT_FALSE(ReadTranslations("<TS><context>", &ts, &error)) << "a file cut short";
}

// ---- naming the controls ----

const char kPanels[] =
    u8"  <widget class=\"QMainWindow\" name=\"mainPanel\">\n"
    u8"   <property name=\"panel\" stdset=\"0\">\n    <number>1</number>\n   </property>\n"
    u8"   <property name=\"ctrlId\" stdset=\"0\">\n    <number>99</number>\n   </property>\n"
    u8"   <widget class=\"QWidget\" name=\"central\">\n"
    u8"    <widget class=\"QLabel\" name=\"caption\"/>\n"
    u8"    <widget class=\"QPushButton\" name=\"MAIN_QUIT\">\n"
    u8"     <property name=\"ctrlId\" stdset=\"0\">\n      <number>3</number>\n     </property>\n"
    u8"     <property name=\"maxBytes\" stdset=\"0\">\n      <number>63</number>\n     "
    u8"</property>\n"
    u8"    </widget>\n"
    u8"    <widget class=\"QLineEdit\" name=\"MAIN_NAP\">\n"
    u8"     <property name=\"ctrlId\" stdset=\"0\">\n      <number>10</number>\n     </property>\n"
    u8"    </widget>\n"
    u8"   </widget>\n"
    u8"   <action name=\"MAIN_CONFIGURE\">\n"
    u8"    <property name=\"ctrlId\" stdset=\"0\">\n     <number>2</number>\n    </property>\n"
    u8"   </action>\n"
    u8"  </widget>\n"
    u8"  <widget class=\"QWidget\" name=\"mainAuxPanel\">\n"
    u8"   <property name=\"panel\" stdset=\"0\">\n    <number>2</number>\n   </property>\n"
    u8"  </widget>\n"
    u8"  <widget class=\"QWidget\" name=\"otherPanel\">\n"
    u8"   <property name=\"panel\" stdset=\"0\">\n    <number>3</number>\n   </property>\n"
    u8"   <widget class=\"QLabel\" name=\"OTHER_TITLE\">\n"
    u8"    <property name=\"ctrlId\" stdset=\"0\">\n     <number>3</number>\n    </property>\n"
    u8"   </widget>\n"
    u8"  </widget>\n";

// The main panel lists its IDs as 3, 10, 2 and the header has 2, 3, 10, which is the order of
// numbers; sorted as text, 10 would come first. The panel's own 99 does not appear, nor do central
// and caption, which have no ctrlId. Panel 2 has no controls and so gets no enum. ID 3 occurs in
// panels 1 and 3 without a clash, since an ID need be unique only within its panel.
TEST(ControlIdHeader, NamesEachPanelsControlsAfterTheirObjectNames)
{
    QByteArray header;
    QString error;
    ASSERT_TRUE(ControlIdHeader(QByteArray::fromStdString(Form(kPanels)), QStringLiteral("Main.ui"),
                                &header, &error))
        << error.toStdString();
    // In ID order; a panel window's own ID and the controls without one are
    // left out, and so is a panel with no controls.
    EXPECT_EQ(header.toStdString(),
              "// Made by the build from Main.ui: change the form, not this file.\n"
              "// Each panel's controls, named as in the form, with their IDs.\n"
              "#pragma once\n"
              "\n// Panel 1 (mainPanel).\nenum {\n"
              "    MAIN_CONFIGURE = 2,\n    MAIN_QUIT = 3,\n    MAIN_NAP = 10,\n};\n"
              "\n// Panel 3 (otherPanel).\nenum {\n    OTHER_TITLE = 3,\n};\n");
}

// Each case spoils kPanels, which is valid as it stands, in a single place. The error can then
// have no other cause than that one change.
struct BadNamesCase {
    const char *name;
    // Only the first occurrence is replaced, so the text must be one that first occurs at the
    // intended control. The number 10, for example, belongs to MAIN_NAP alone.
    const char *from; // replaced in kPanels
    const char *to;
    // Part of the expected message, not the whole of it.
    const char *error;
};

void PrintTo(const BadNamesCase &c, std::ostream *os) { *os << c.name; }

class ControlIdHeaderErrorTest : public ::testing::TestWithParam<BadNamesCase> {};

TEST_P(ControlIdHeaderErrorTest, RefusesControlsTheCodeCannotName)
{
    const BadNamesCase &c = GetParam();
    std::string panels = kPanels;
    const std::size_t at = panels.find(c.from);
    // Stops the case when kPanels was edited and the text is gone. Going on would make replace()
    // throw std::out_of_range for a position past the end.
    ASSERT_NE(at, std::string::npos) << c.from;
    // The length comes from the old text, so the new one may be shorter or longer, as when 10
    // becomes 3 or ten.
    panels.replace(at, std::string(c.from).size(), c.to);
    QByteArray header;
    QString error;
    EXPECT_FALSE(ControlIdHeader(QByteArray::fromStdString(Form(panels)), QStringLiteral("Main.ui"),
                                 &header, &error));
    EXPECT_NE(error.toStdString().find(c.error), std::string::npos) << error.toStdString();
}

// A name becomes an enumerator of an unscoped enum, which explains two of the refusals. A hyphen
// cannot be part of a C++ identifier, and enumerators of different panels share one scope, so
// MAIN_QUIT in panels 1 and 3 would be declared twice although its IDs belong to separate panels.
INSTANTIATE_TEST_SUITE_P(
    Cases, ControlIdHeaderErrorTest,
    ::testing::Values(BadNamesCase{"NameIsNoIdentifier", u8"name=\"MAIN_NAP\"",
                                   u8"name=\"MAIN-NAP\"", u8"\"MAIN-NAP\", which is no C++ name"},
                      BadNamesCase{"TwoControlsOneId", u8"<number>10</number>",
                                   u8"<number>3</number>",
                                   u8"MAIN_QUIT and MAIN_NAP of panel mainPanel share the ID 3"},
                      BadNamesCase{"TwoPanelsOneName", u8"name=\"OTHER_TITLE\"",
                                   u8"name=\"MAIN_QUIT\"", u8"two controls are named MAIN_QUIT"},
                      BadNamesCase{"IdIsNoNumber", u8"<number>10</number>",
                                   u8"<number>ten</number>", u8"MAIN_NAP has no valid control ID"}),
    [](const ::testing::TestParamInfo<BadNamesCase> &info) { return info.param.name; });

} // namespace
