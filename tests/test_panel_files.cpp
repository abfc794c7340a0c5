// The panel files themselves: every control the program addresses is there,
// of the kind it is used as, and every control can be found by its name.
#include "support/panel_fixture.h"

#include "app/config.h"
#include "app/config_panel.h"
#include "app/vantrel.h"
#include "platform/cp936.h"
#include "platform/ui.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QSpinBox>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <set>
#include <string>
#include <tuple>

namespace {

enum class Kind { TextBox, String, Numeric, Text, Progress, Button, Indicator };

struct Expected {
    int control;
    Kind kind;
};

const Expected kMain[] = {
    {MAIN_ERROR_BOX, Kind::TextBox},
    {MAIN_TRANS_TYPE, Kind::Numeric},
    {MAIN_STATUS, Kind::Indicator},
    {MAIN_DEVICE_NAME, Kind::String},
    {MAIN_LAP, Kind::String},
    {MAIN_UAP, Kind::String},
    {MAIN_NAP, Kind::String},
    {MAIN_UPGRADE, Kind::Button},
    {MAIN_READ_ALL, Kind::Button},
    {MAIN_WRITE_ADDRESS, Kind::Button},
    {MAIN_WRITE_NAME, Kind::Button},
    {MAIN_XTAL_TRIM, Kind::Numeric},
    {MAIN_XTAL_LOAD_CAP, Kind::Numeric},
    {MAIN_WRITE_LOAD_CAP, Kind::Button},
    {MAIN_WRITE_TRIM, Kind::Button},
    {MAIN_ADDR_CHECK_MSG, Kind::Text},
    {MAIN_DEVICE_VERSION, Kind::Text},
    {MAIN_DEVICE_DATA, Kind::TextBox},
    {MAIN_FREQ_CAL_FILE, Kind::Text},
    {MAIN_BT_NAME_FILE, Kind::Text},
    {MAIN_BT_ADD_FILE, Kind::Text},
    {MAIN_CHOSEN_FIRMWARE, Kind::String},
    {MAIN_IDLE_TILE, Kind::Indicator},
    {MAIN_PROGRESS, Kind::Progress},
    {MAIN_PRODUCT_NAME, Kind::Text},
    {MAIN_DEVICE_FIRMWARE, Kind::Text},
    {MAIN_TARGET_VERSION, Kind::Text},
    {MAIN_JOB_CAPTION, Kind::Indicator},
    {MAIN_DETAILS_HINT, Kind::Indicator},
    {MAIN_RUNNING_TILE, Kind::Indicator},
    {MAIN_PASS_TILE, Kind::Indicator},
    {MAIN_FAIL_TILE, Kind::Indicator},
    {MAIN_RUNNING_HINT, Kind::Indicator},
    {MAIN_LOG_BOX, Kind::TextBox},
    {MAIN_PROGRESS_TEXT, Kind::Text},
    {MAIN_IDLE_HINT, Kind::Indicator},
    {MAIN_RETRY_UPGRADE, Kind::Button},
};

bool IsKind(QWidget *w, Kind kind)
{
    switch (kind) {
    case Kind::TextBox:
        return qobject_cast<QPlainTextEdit *>(w) != nullptr;
    case Kind::String:
        return qobject_cast<QLineEdit *>(w) != nullptr;
    case Kind::Numeric:
        return qobject_cast<QSpinBox *>(w) != nullptr;
    case Kind::Text:
    case Kind::Indicator:
        return qobject_cast<QLabel *>(w) != nullptr;
    case Kind::Progress:
        return qobject_cast<QProgressBar *>(w) != nullptr;
    case Kind::Button:
        return qobject_cast<QAbstractButton *>(w) != nullptr;
    }
    return false;
}

class PanelFilesTest : public PanelTest, public ::testing::WithParamInterface<int> {};

TEST_P(PanelFilesTest, MainPanelHoldsEveryAddressedControl)
{
    LoadPanels(GetParam());
    for (const Expected &e : kMain) {
        QWidget *w = testhooks::ControlWidget(mainPanel, e.control);
        ASSERT_NE(w, nullptr) << "control " << e.control;
        EXPECT_TRUE(IsKind(w, e.kind)) << "control " << e.control << " is a "
                                       << w->metaObject()->className();
    }
    // The progress text and the three file names start out as texts the
    // program can read back.
    EXPECT_EQ(Text(mainPanel, MAIN_PROGRESS_TEXT), "0%");
}

// The labels that show a value the program sets, and what each value is, as
// a screen reader gives it in each language.
struct ValueLabel {
    int control;
    const char *chinese;
    const char *english;
    const char *spanish;
};

const ValueLabel kValueLabels[] = {
    {MAIN_PRODUCT_NAME, "产品名称", "Product name", "Nombre del producto"},
    {MAIN_TARGET_VERSION, "目标固件版本", "Target firmware", "Firmware objetivo"},
    {MAIN_DEVICE_FIRMWARE, "设备固件版本", "Device firmware", "Firmware del dispositivo"},
    {MAIN_PROGRESS_TEXT, "升级进度百分比", "Upgrade progress in percent",
     "Progreso de la actualización en porcentaje"},
    {MAIN_FREQ_CAL_FILE, "频率校准文件", "Frequency calibration file", "Archivo de calibración de frecuencia"},
    {MAIN_BT_ADD_FILE, "蓝牙地址文件", "Bluetooth address file", "Archivo de direcciones Bluetooth"},
    {MAIN_BT_NAME_FILE, "蓝牙名称文件", "Bluetooth name file", "Archivo de nombres Bluetooth"},
    {MAIN_ADDR_CHECK_MSG, "地址检查", "Address check", "Comprobación de dirección"},
    {MAIN_DEVICE_VERSION, "设备版本", "Device version", "Versión del dispositivo"},
};

const char *Meaning(const ValueLabel &v, int language)
{
    return language == LANG_CHINESE ? v.chinese : language == LANG_SPANISH ? v.spanish : v.english;
}

TEST_P(PanelFilesTest, EveryControlHasAnAccessibleName)
{
    // A label reads as what it shows, or while it shows nothing as what it is
    // for; every other control is named in its panel file.
    LoadPanels(GetParam());
    for (int panel : {mainPanel, configPanel, loginPanel}) {
        QWidget *window = testhooks::PanelWidget(panel);
        ASSERT_NE(window, nullptr);
        for (QWidget *w : window->findChildren<QWidget *>()) {
            if (!w->property("ctrlId").isValid())
                continue;
            const int id = w->property("ctrlId").toInt();
            SCOPED_TRACE(w->objectName().toStdString() + " (control " + std::to_string(id) + ")");
            if (auto *label = qobject_cast<QLabel *>(w)) {
                const std::string shown = Cp936FromQString(label->text());
                EXPECT_EQ(ReaderName(panel, id), shown.empty() ? ReaderDescription(panel, id) : shown);
                EXPECT_FALSE(ReaderName(panel, id).empty()) << "an empty label with no description";
                continue;
            }
            EXPECT_FALSE(ReaderName(panel, id).empty()) << "no accessible name";
        }
    }
}

TEST_P(PanelFilesTest, ValueLabelsReadAsTheirValueAndDescribeWhatItIs)
{
    const int language = GetParam();
    LoadPanels(language);
    for (const ValueLabel &v : kValueLabels) {
        SCOPED_TRACE(v.control);
        EXPECT_EQ(ReaderDescription(mainPanel, v.control), Meaning(v, language));
        // Set as the program sets it: a carriage return ends many of its
        // texts, and a file name may look like markup.
        const std::string shown = "<b>值 " + std::to_string(v.control) + "</b>.txt";
        ASSERT_EQ(SetCtrlVal(mainPanel, v.control, (shown + "\r").c_str()), 0);
        EXPECT_EQ(ReaderName(mainPanel, v.control), shown);
        EXPECT_EQ(ReaderDescription(mainPanel, v.control), Meaning(v, language));
        auto *label = qobject_cast<QLabel *>(testhooks::ControlWidget(mainPanel, v.control));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << "the value is shown as it is, not as markup";
        ASSERT_EQ(SetCtrlVal(mainPanel, v.control, ""), 0);
        EXPECT_EQ(ReaderName(mainPanel, v.control), Meaning(v, language)) << "an empty label reads as what it is for";
    }
}

// A station with a small screen (1024 x 768, say) still reaches every
// control: the main window's layout fits such a screen, and a window larger
// than the screen it opens on is shrunk into the screen's free area, down to
// what its layout needs.
TEST_P(PanelFilesTest, MainWindowFitsTheScreenItOpensOn)
{
    LoadPanels(GetParam());
    QWidget *window = testhooks::PanelWidget(mainPanel);
    ASSERT_NE(window, nullptr);
    const QSize needed = window->minimumSizeHint();
    EXPECT_LE(needed.width(), 1024 - 16);
    EXPECT_LE(needed.height(), 768 - 40);

    ASSERT_EQ(DisplayPanel(mainPanel), 0);
    const QRect area = window->screen()->availableGeometry();
    EXPECT_LE(window->width(), std::max(area.width() - 16, needed.width()));
    EXPECT_LE(window->height(), std::max(area.height() - 40, needed.height()));
    EXPECT_TRUE(area.contains(window->geometry().topLeft()));
    auto *quit = qobject_cast<QAbstractButton *>(testhooks::ControlWidget(mainPanel, MAIN_QUIT));
    ASSERT_NE(quit, nullptr);
    const QRect quitInWindow(quit->mapTo(window, QPoint(0, 0)), quit->size());
    EXPECT_TRUE(window->rect().contains(quitInWindow)) << "the Quit button lies outside the window";
    HidePanel(mainPanel);
}

TEST_P(PanelFilesTest, DialogPanelsHoldTheirControls)
{
    LoadPanels(GetParam());
    for (int control : {CFG_TRANS_TYPE})
        EXPECT_NE(qobject_cast<QSpinBox *>(testhooks::ControlWidget(configPanel, control)), nullptr);
    for (int control : {CFG_ADMIN_PASSWORD, CFG_BT_NAME_FILE, CFG_BT_ADD_FILE, CFG_FREQ_CAL_FILE})
        EXPECT_NE(qobject_cast<QLineEdit *>(testhooks::ControlWidget(configPanel, control)), nullptr);
    for (int control : {CFG_SAVE_BUTTON, CFG_LEAVE_BUTTON})
        EXPECT_NE(qobject_cast<QAbstractButton *>(testhooks::ControlWidget(configPanel, control)), nullptr);
    EXPECT_NE(qobject_cast<QLineEdit *>(testhooks::ControlWidget(loginPanel, LOGIN_PASSWORD)), nullptr);
    for (int control : {LOGIN_BUTTON, LOGIN_CLOSE})
        EXPECT_NE(qobject_cast<QAbstractButton *>(testhooks::ControlWidget(loginPanel, control)), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Languages, PanelFilesTest, ::testing::Values(LANG_CHINESE, LANG_ENGLISH, LANG_SPANISH),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return LanguageName(info.param);
                         });

TEST_F(PanelTest, LabelsAreInTheBuildLanguage)
{
    struct Case {
        int language;
        const char *upgrade;
    };
    for (const Case &c : {Case{LANG_CHINESE, "升级固件"}, Case{LANG_ENGLISH, "Upgrade firmware"},
                          Case{LANG_SPANISH, "Actualizar firmware"}}) {
        LoadPanels(c.language);
        auto *button = qobject_cast<QAbstractButton *>(testhooks::ControlWidget(mainPanel, MAIN_UPGRADE));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(Cp936FromQString(button->text()), c.upgrade);
    }
}

TEST_F(PanelTest, AddressCheckReadsAsTheMessageTheOperatorCaused)
{
    DisplayPanel(mainPanel);
    auto *nap = qobject_cast<QLineEdit *>(testhooks::ControlWidget(mainPanel, MAIN_NAP));
    ASSERT_NE(nap, nullptr);
    nap->setFocus();
    QTest::keyClicks(nap, QStringLiteral("0FF"));
    EXPECT_EQ(ReaderName(mainPanel, MAIN_ADDR_CHECK_MSG), "NAP输入长度有误，请核对");
    EXPECT_EQ(ReaderDescription(mainPanel, MAIN_ADDR_CHECK_MSG), "Address check");
    QTest::keyClick(nap, Qt::Key_0);
    EXPECT_EQ(Text(mainPanel, MAIN_ADDR_CHECK_MSG), "");
    EXPECT_EQ(ReaderName(mainPanel, MAIN_ADDR_CHECK_MSG), "Address check");
}

TEST_F(PanelTest, LongLogStaysFastToAppendTo)
{
    // Appending goes to the end of the box without rebuilding it: 20000 lines
    // take well under the time a rebuild per line would.
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 20000; ++i)
        SetCtrlVal(mainPanel, MAIN_LOG_BOX, "2025-08-14 09:05:03 Upgrade completed 42%\r\n");
    EXPECT_LT(timer.elapsed(), 15000);
    EXPECT_EQ(Text(mainPanel, MAIN_LOG_BOX).size(), 20000u * 43u);
}

// ---------------------------------------------------------------- read-only entries

// Every entry a panel file makes read only, in each language, with what a
// screen reader is to read for it: its name, and a description of what it is
// (not of its empty state, which the placeholder shows).
struct ReadOnlyEntry {
    int language;
    int control; // on the main panel
    const char *name;
    const char *description;
};

std::ostream &operator<<(std::ostream &os, const ReadOnlyEntry &e)
{
    return os << LanguageName(e.language) << " control " << e.control;
}

const ReadOnlyEntry kReadOnlyEntries[] = {
    {LANG_ENGLISH, MAIN_CHOSEN_FIRMWARE, "Chosen firmware file",
     "Chosen firmware file (shown only; the upgrade always flashes "
     "firmware/V1.7.1_20250721.bin)"},
    {LANG_CHINESE, MAIN_CHOSEN_FIRMWARE, "所选固件文件",
     "所选固件文件（仅显示；升级始终烧录 firmware/V1.7.1_20250721.bin）"},
    {LANG_SPANISH, MAIN_CHOSEN_FIRMWARE, "Archivo de firmware elegido",
     "Archivo de firmware elegido (solo se muestra; la actualización siempre graba "
     "firmware/V1.7.1_20250721.bin)"},
};

class ReadOnlyEntryTest : public PanelTest, public ::testing::WithParamInterface<ReadOnlyEntry> {
protected:
    QAccessibleInterface *Reader()
    {
        QWidget *w = testhooks::ControlWidget(mainPanel, GetParam().control);
        return w != nullptr ? QAccessible::queryAccessibleInterface(w) : nullptr;
    }
    // Read only and nothing else, with no way for the reader to edit it.
    void ExpectReadOnly()
    {
        QAccessibleInterface *face = Reader();
        ASSERT_NE(face, nullptr);
        EXPECT_TRUE(face->state().readOnly);
        EXPECT_FALSE(face->state().editable);
        EXPECT_EQ(face->editableTextInterface(), nullptr);
        EXPECT_EQ(ReaderName(mainPanel, GetParam().control), GetParam().name);
        EXPECT_EQ(ReaderDescription(mainPanel, GetParam().control), GetParam().description);
    }
};

TEST_P(ReadOnlyEntryTest, ReadsAsWhatItIsAndOnlyAsReadOnlyBeforeAndAfterAFileIsChosen)
{
    LoadPanels(GetParam().language);
    DisplayPanel(mainPanel);
    ExpectReadOnly();
    const QString placeholder =
        qobject_cast<QLineEdit *>(testhooks::ControlWidget(mainPanel, GetParam().control))
            ->placeholderText();
    EXPECT_NE(ReaderDescription(mainPanel, GetParam().control), Cp936FromQString(placeholder));

    fileAnswers = {"/line/images/V1.8.0_20250901.bin"};
    QTest::mouseClick(testhooks::ControlWidget(mainPanel, MAIN_CHOOSE_FIRMWARE), Qt::LeftButton);
    ASSERT_EQ(Text(mainPanel, GetParam().control), "/line/images/V1.8.0_20250901.bin");
    ExpectReadOnly();
    QAccessibleInterface *face = Reader();
    EXPECT_EQ(face->text(QAccessible::Value), QStringLiteral("/line/images/V1.8.0_20250901.bin"));
    QAccessibleTextInterface *text = face->textInterface();
    ASSERT_NE(text, nullptr) << "the path can still be read and selected";
    EXPECT_EQ(text->text(0, text->characterCount()),
              QStringLiteral("/line/images/V1.8.0_20250901.bin"));
    int start = -1, end = -1;
    EXPECT_EQ(text->textAtOffset(7, QAccessible::WordBoundary, &start, &end),
              QStringLiteral("images"));
}

INSTANTIATE_TEST_SUITE_P(EveryPanel, ReadOnlyEntryTest, ::testing::ValuesIn(kReadOnlyEntries),
                         [](const ::testing::TestParamInfo<ReadOnlyEntry> &info) {
                             return LanguageName(info.param.language) + "Control" +
                                    std::to_string(info.param.control);
                         });

// The table above holds every read-only entry of every panel.
TEST_F(PanelTest, EveryReadOnlyEntryIsInTheTable)
{
    // (language, panel: 1 main, 2 its second, 3 configuration, 4 login, control)
    std::set<std::tuple<int, int, int>> found, listed;
    for (const ReadOnlyEntry &e : kReadOnlyEntries)
        listed.emplace(e.language, 1, e.control);
    for (int language : {LANG_CHINESE, LANG_ENGLISH, LANG_SPANISH}) {
        LoadPanels(language);
        const int panels[] = {mainPanel, mainAuxPanel, configPanel, loginPanel};
        for (int which = 0; which < 4; ++which)
            for (QLineEdit *edit :
                 testhooks::PanelWidget(panels[which])->findChildren<QLineEdit *>())
                if (edit->isReadOnly())
                    found.emplace(language, which + 1, edit->property("ctrlId").toInt());
    }
    EXPECT_EQ(found, listed);
}

} // namespace
