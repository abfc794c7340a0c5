// The build makes the three main panel files from one form (ui/Main.ui) and
// a translation file per language; they must hold one layout in three
// languages: the same widgets in the same tree, with the same geometry,
// control IDs, callbacks, byte limits, dimming links and every other
// property; only the texts a person reads (captions, titles, tool tips,
// accessible names and descriptions, placeholders) differ. A translation that
// reached anything but a text fails here.

#include "platform/cp936.h"

#include <QFile>
#include <QString>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// Properties (and page attributes) whose value is text shown to a person.
const std::set<QString> kTextProperties = {
    "text",
    "title",
    "windowTitle",
    "windowIconText",
    "iconText",
    "toolTip",
    "statusTip",
    "whatsThis",
    "accessibleName",
    "accessibleDescription",
    "placeholderText",
    "plainText",
    "html",
    "prefix",
    "suffix",
    "specialValueText",
};

struct Shape {
    std::vector<std::string> lines; // one per element and per value, in document order
    std::string error;              // empty when the document was read to its end
};

// The document as lines "path <element attributes>" and "path = value", where
// the path names each enclosing element (with its name attribute). Inside a
// text property only the elements are kept: no attributes, no values.
Shape ShapeOf(const QByteArray &xml)
{
    Shape shape;
    QXmlStreamReader reader(xml);
    std::vector<QString> path;
    std::vector<bool> inText; // per open element: it lies in a text property
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const QString element = reader.name().toString();
            const QString name = reader.attributes().value("name").toString();
            const bool outerText = !inText.empty() && inText.back();
            const bool text = outerText || ((element == "property" || element == "attribute") &&
                                            kTextProperties.count(name) > 0);
            QString line = path.empty() ? QString() : path.back();
            line += " <" + element;
            if (!outerText) {
                std::vector<QString> attributes;
                for (const QXmlStreamAttribute &a : reader.attributes())
                    attributes.push_back(a.name().toString() + "=\"" + a.value().toString() + "\"");
                std::sort(attributes.begin(), attributes.end());
                for (const QString &a : attributes)
                    line += " " + a;
            }
            shape.lines.push_back((line + ">").toStdString());
            const QString part = name.isEmpty() ? element : element + "[" + name + "]";
            path.push_back(path.empty() ? part : path.back() + "/" + part);
            inText.push_back(text);
        } else if (reader.isEndElement()) {
            path.pop_back();
            inText.pop_back();
        } else if (reader.isCharacters() && !reader.isWhitespace()) {
            if (!inText.empty() && inText.back())
                continue;
            shape.lines.push_back((path.back() + " = " + reader.text().toString()).toStdString());
        }
    }
    if (reader.hasError())
        shape.error =
            QString("line %1: %2").arg(reader.lineNumber()).arg(reader.errorString()).toStdString();
    return shape;
}

Shape ShapeOfFile(const char *file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return Shape{{}, std::string("cannot open ") + file};
    return ShapeOf(f.readAll());
}

// Empty when both shapes agree; else where they first part.
std::string FirstDifference(const Shape &a, const Shape &b)
{
    const std::size_t n = std::min(a.lines.size(), b.lines.size());
    std::size_t i = 0;
    while (i < n && a.lines[i] == b.lines[i])
        ++i;
    if (i == n && a.lines.size() == b.lines.size())
        return std::string();
    const auto at = [i](const Shape &s) {
        return i < s.lines.size() ? s.lines[i] : std::string("(end of file)");
    };
    return "item " + std::to_string(i + 1) + ":\n  " + at(a) + "\n  " + at(b);
}

std::size_t Count(const Shape &s, const std::string &part)
{
    return static_cast<std::size_t>(
        std::count_if(s.lines.begin(), s.lines.end(),
                      [&](const std::string &l) { return l.find(part) != std::string::npos; }));
}

// ---- the panel files ----

struct PanelFileCase {
    const char *name;
    const char *file;
};

class MainPanelFilesTest : public ::testing::TestWithParam<PanelFileCase> {};

TEST_P(MainPanelFilesTest, HaveTheEnglishLayoutWithOnlyTheTextsChanged)
{
    const Shape english = ShapeOfFile("Main_EN2.uir");
    const Shape other = ShapeOfFile(GetParam().file);
    ASSERT_EQ(english.error, "");
    ASSERT_EQ(other.error, "");
    // The comparison covers the controls: IDs and callbacks are there.
    EXPECT_GT(Count(english, "<property name=\"ctrlId\""), 0u);
    EXPECT_GT(Count(english, "<property name=\"callback\""), 0u);
    EXPECT_EQ(FirstDifference(english, other), "")
        << "Main_EN2.uir and " << GetParam().file << " differ in more than their texts";
}

INSTANTIATE_TEST_SUITE_P(Languages, MainPanelFilesTest,
                         ::testing::Values(PanelFileCase{"Chinese", "Main_CN2.uir"},
                                           PanelFileCase{"Spanish", "Main_SP.uir"}),
                         [](const ::testing::TestParamInfo<PanelFileCase> &info) {
                             return info.param.name;
                         });

// ---- what the comparison tells apart ----

const char kControl[] =
    R"(<ui version="4.0"><widget class="QWidget" name="holder">)"
    R"(<widget class="QPushButton" name="button">)"
    R"(<property name="geometry"><rect><x>1</x><y>2</y><width>3</width><height>4</height></rect></property>)"
    R"(<property name="text"><string>Upgrade</string></property>)"
    R"(<property name="accessibleDescription"><string>Flashes the dongle</string></property>)"
    R"(<property name="ctrlId" stdset="0"><number>12</number></property>)"
    R"(<property name="callback" stdset="0"><string>Reset</string></property>)"
    R"(<property name="maxBytes" stdset="0"><number>32</number></property>)"
    R"(</widget></widget></ui>)";

// kControl with its first `from` replaced by `to`.
struct ChangeCase {
    const char *name;
    const char *from;
    const char *to;
    bool agrees; // only a text changed
};

class PanelShapeTest : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(PanelShapeTest, TellsTextsFromLayout)
{
    const ChangeCase &c = GetParam();
    std::string changed = kControl;
    const std::size_t at = changed.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.from;
    changed.replace(at, std::strlen(c.from), c.to);
    const Shape before = ShapeOf(kControl);
    const Shape after = ShapeOf(QByteArray::fromStdString(changed));
    ASSERT_EQ(before.error, "");
    ASSERT_EQ(after.error, "");
    EXPECT_EQ(FirstDifference(before, after).empty(), c.agrees) << FirstDifference(before, after);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, PanelShapeTest,
    ::testing::Values(
        ChangeCase{"Caption", "<string>Upgrade</string>",
                   "<string notr=\"true\">Actualizar</string>", true},
        ChangeCase{"Description", "Flashes the dongle", "Actualiza el firmware", true},
        ChangeCase{"EmptiedCaption", "<string>Upgrade</string>", "<string/>", true},
        ChangeCase{"ControlId", "<number>12</number>", "<number>13</number>", false},
        ChangeCase{"Geometry", "<width>3</width>", "<width>30</width>", false},
        ChangeCase{"Callback", "<string>Reset</string>", "<string>ReadAll</string>", false},
        ChangeCase{"ByteLimit", "<number>32</number>", "<number>16</number>", false},
        ChangeCase{"WidgetClass", "QPushButton", "QToolButton", false},
        ChangeCase{"ObjectName", "name=\"button\"", "name=\"knob\"", false},
        ChangeCase{
            "MissingDescription",
            R"(<property name="accessibleDescription"><string>Flashes the dongle</string></property>)",
            "", false},
        ChangeCase{
            "MovedOutOfItsParent", R"(<widget class="QWidget" name="holder">)",
            R"(<widget class="QWidget" name="holder"></widget><widget class="QWidget" name="other">)",
            false}),
    [](const ::testing::TestParamInfo<ChangeCase> &info) { return info.param.name; });

// ---- texts the program can keep ----

// The texts of a form that code page 936 cannot hold: the program keeps a
// label's text as those bytes, so such a text would read as cut short.
std::vector<std::string> TextsWithoutCp936Form(const QByteArray &xml)
{
    std::vector<std::string> found;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("string")) {
            const QString text = reader.readElementText();
            bool ok = false;
            Cp936FromQString(text, &ok);
            if (!ok)
                found.push_back(text.toStdString());
        }
    }
    return found;
}

TEST(PanelTexts, EveryTextOfEveryPanelFileHasACp936Form)
{
    for (const char *file :
         {"Main_EN2.uir", "Main_CN2.uir", "Main_SP.uir", "Config.uir", "Login.uir"}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file;
        const std::vector<std::string> found = TextsWithoutCp936Form(f.readAll());
        EXPECT_TRUE(found.empty())
            << file << " holds " << found.size()
            << " texts code page 936 cannot hold, first: " << (found.empty() ? "" : found.front());
    }
}

TEST(PanelTexts, ATextCodePage936CannotHoldIsFound)
{
    // Upper-case accented letters are not in code page 936; lower-case are.
    // The form is UTF-8, written here as its bytes (the compiler stores
    // literals as code page 936, which has no U+00DA to store).
    EXPECT_EQ(TextsWithoutCp936Form("<ui><string>Parte final</string>"
                                    "<string>\xC3\x9Altima parte</string>"
                                    "<string>direcci\xC3\xB3n</string>"
                                    "<string>\xE4\xB8\xAD\xE6\x96\x87</string></ui>"),
              std::vector<std::string>{"\xC3\x9Altima parte"});
}

} // namespace
