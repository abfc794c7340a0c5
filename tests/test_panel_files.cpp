// The panel files themselves: every control a form gives an ID is found by
// it and is of a kind the panel layer addresses; labels read as a screen
// reader needs them; the main window fits a small screen.
#include "support/panel_fixture.h"

#include "app/config.h"
#include "app/config_panel.h"
#include "app/language.h"
#include "app/vantrel.h"
#include "platform/cp936.h"
#include "platform/ui.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QSpinBox>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <tuple>
#include <utility>

namespace {

// The kinds of widget whose values and attributes the panel layer reads and
// sets: text boxes, entries, numeric controls, labels, progress bars and
// buttons.
bool IsAddressable(QWidget *w)
{
    return qobject_cast<QPlainTextEdit *>(w) != nullptr ||
           qobject_cast<QLineEdit *>(w) != nullptr || qobject_cast<QSpinBox *>(w) != nullptr ||
           qobject_cast<QLabel *>(w) != nullptr || qobject_cast<QProgressBar *>(w) != nullptr ||
           qobject_cast<QAbstractButton *>(w) != nullptr;
}

class PanelFilesTest : public PanelTest, public ::testing::WithParamInterface<int> {};

// Every control a form gives an ID, as the form lists them (the code names
// the same controls, from the same form), is found by its ID and is of a kind
// the panel layer addresses.
TEST_P(PanelFilesTest, EveryPanelHoldsItsControlsByTheirIds)
{
    LoadPanels(GetParam());
    for (int panel : {mainPanel, configPanel, loginPanel}) {
        QWidget *window = testhooks::PanelWidget(panel);
        ASSERT_NE(window, nullptr);
        int controls = 0;
        for (QWidget *w : window->findChildren<QWidget *>()) {
            if (!w->property("ctrlId").isValid())
                continue;
            ++controls;
            const int id = w->property("ctrlId").toInt();
            SCOPED_TRACE(w->objectName().toStdString() + " (control " + std::to_string(id) + ")");
            EXPECT_EQ(testhooks::ControlWidget(panel, id), w);
            EXPECT_TRUE(IsAddressable(w)) << "a " << w->metaObject()->className();
        }
        EXPECT_GT(controls, 0);
    }
    // The progress text starts out as a text the program can read back.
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
    {MAIN_FREQ_CAL_FILE, "频率校准文件", "Frequency calibration file",
     "Archivo de calibración de frecuencia"},
    {MAIN_BT_ADD_FILE, "蓝牙地址文件", "Bluetooth address file",
     "Archivo de direcciones Bluetooth"},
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
                EXPECT_EQ(ReaderName(panel, id),
                          shown.empty() ? ReaderDescription(panel, id) : shown);
                EXPECT_FALSE(ReaderName(panel, id).empty()) << "an empty label with no description";
                continue;
            }
            EXPECT_FALSE(ReaderName(panel, id).empty()) << "no accessible name";
        }
    }
}

// A description tells what an entry is for, and it says more than the name.
// Without one, the reader would take the entry's placeholder, a hint for the
// empty entry that still stands once the entry holds a value and, for the
// address fields, only repeats the name.
TEST_P(PanelFilesTest, EveryEntryIsDescribedByMoreThanItsNameOrItsEmptyState)
{
    LoadPanels(GetParam());
    for (int panel : {mainPanel, configPanel, loginPanel}) {
        for (QLineEdit *edit : testhooks::PanelWidget(panel)->findChildren<QLineEdit *>()) {
            if (!edit->property("ctrlId").isValid())
                continue;
            const int id = edit->property("ctrlId").toInt();
            SCOPED_TRACE(edit->objectName().toStdString());
            const std::string description = ReaderDescription(panel, id);
            if (description.empty())
                continue;
            EXPECT_NE(description, ReaderName(panel, id));
            EXPECT_NE(description, Cp936FromQString(edit->placeholderText()));
        }
    }
    // (A text that code page 936 cannot hold would read as empty here.)
    for (int address : {MAIN_NAP, MAIN_UAP, MAIN_LAP})
        EXPECT_FALSE(ReaderDescription(mainPanel, address).empty())
            << "control " << address
            << ": the reader says which part of the address and how many digits it takes";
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
        EXPECT_EQ(label->textFormat(), Qt::PlainText)
            << "the value is shown as it is, not as markup";
        ASSERT_EQ(SetCtrlVal(mainPanel, v.control, ""), 0);
        EXPECT_EQ(ReaderName(mainPanel, v.control), Meaning(v, language))
            << "an empty label reads as what it is for";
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

// Configured file names as long as the configuration entries take (63 bytes),
// in the script of each language: Chinese ones are double-byte characters
// with wide glyphs.
struct LongNames {
    int language;
    const char *freqCal;
    const char *btAdd;
    const char *btName;
};

const LongNames kLongNames[] = {
    {LANG_CHINESE, "D:\\生产线七号\\频率校准\\频率校准数据文件二零二五年八月版本A1.txt",
     "D:\\生产线七号\\蓝牙地址\\蓝牙地址分配文件第十七批次数据表1234.txt",
     "D:\\生产线七号\\蓝牙名称\\蓝牙设备名称文件托尔伍发射器三代表一.txt"},
    {LANG_ENGLISH, "C:\\Production\\Line07\\Calibration\\FrequencyCalibration_2025a.txt",
     "C:\\Production\\Line07\\Addresses\\BluetoothAddressPool_Batch17.txt",
     "C:\\Production\\Line07\\Names\\BluetoothDeviceNames_TorvuDongle.txt"},
    {LANG_SPANISH, "C:\\Producción\\Línea07\\Calibración\\Frecuencia_calibrada25.txt",
     "C:\\Producción\\Línea07\\Direcciones\\Direcciones_Bluetooth17.txt",
     "C:\\Producción\\Línea07\\Nombres\\Nombres_de_los_dispositivos.txt"},
};

// When the long names arrive: read from Cfg.ini at start-up, or saved on the
// configuration panel while the main window is shown with short ones.
enum class NamesArrive { AtStartUp, SavedWhileShown };

struct FitCase {
    int language;
    NamesArrive when;
};

class WindowFitTest : public PanelTest, public ::testing::WithParamInterface<FitCase> {
protected:
    // What start-up does with Cfg.ini and the main window.
    void Start(const std::string &freq, const std::string &add, const std::string &name)
    {
        WriteCfg(CfgText(0, "admin", freq, add, name));
        ASSERT_EQ(LoadConfigFile(), 1);
        ShowConfigOnConfigPanel();
        ShowConfigOnMainPanel();
        ASSERT_EQ(DisplayPanel(mainPanel), 0);
    }

    // The operator selects an entry's text and pastes a file name over it.
    void PasteOver(int control, const char *text)
    {
        auto *edit = qobject_cast<QLineEdit *>(testhooks::ControlWidget(configPanel, control));
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QGuiApplication::clipboard()->setText(Cp936ToQString(text));
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    }

    // The window, each control that shows, and each file name label.
    void ExpectOnScreen(const LongNames &names)
    {
        QCoreApplication::sendPostedEvents(); // the layout takes the new values
        QWidget *window = testhooks::PanelWidget(mainPanel);
        ASSERT_NE(window, nullptr);
        const QRect area = window->screen()->availableGeometry();
        EXPECT_TRUE(area.contains(window->frameGeometry()))
            << "the window's frame lies outside the screen's free area, "
            << window->frameGeometry().width() << " px wide";
        for (QWidget *w : window->findChildren<QWidget *>()) {
            const int id = w->property("ctrlId").isValid() ? w->property("ctrlId").toInt() : -1;
            if (id < 0 || !w->isVisibleTo(window))
                continue;
            SCOPED_TRACE("control " + std::to_string(id));
            const QRect inWindow(w->mapTo(window, QPoint(0, 0)), w->size());
            EXPECT_TRUE(window->rect().contains(inWindow)) << "cut off by the window's edge";
            EXPECT_TRUE(area.contains(QRect(w->mapToGlobal(QPoint(0, 0)), w->size())))
                << "off the screen";
        }
        const std::pair<int, const char *> labels[] = {{MAIN_FREQ_CAL_FILE, names.freqCal},
                                                       {MAIN_BT_ADD_FILE, names.btAdd},
                                                       {MAIN_BT_NAME_FILE, names.btName}};
        for (const auto &[control, name] : labels) {
            SCOPED_TRACE(name);
            auto *label = qobject_cast<QLabel *>(testhooks::ControlWidget(mainPanel, control));
            ASSERT_NE(label, nullptr);
            // On this screen every name is wider than its label, so each is
            // shown elided and carries its whole value for the operator and
            // the screen reader.
            EXPECT_LT(label->contentsRect().width(),
                      label->fontMetrics().horizontalAdvance(Cp936ToQString(name)));
            EXPECT_EQ(Cp936FromQString(label->toolTip()), name);
            EXPECT_EQ(ReaderName(mainPanel, control), name);
            EXPECT_EQ(Text(mainPanel, control), name);
        }
    }
};

// A station with a 1024 x 768 screen reaches every control whatever names
// it is configured with, when it opens and after a save; so it does too
// once the operator has narrowed the window as far as it goes.
TEST_P(WindowFitTest, LongFileNamesKeepEveryControlOnTheScreen)
{
    const FitCase &c = GetParam();
    LoadPanels(c.language);
    const LongNames &names =
        *std::find_if(std::begin(kLongNames), std::end(kLongNames),
                      [&](const LongNames &n) { return n.language == c.language; });
    for (const char *name : {names.freqCal, names.btAdd, names.btName})
        ASSERT_EQ(std::strlen(name), CONFIG_FILE_NAME_SIZE - 1u) << name;

    if (c.when == NamesArrive::AtStartUp) {
        Start(names.freqCal, names.btAdd, names.btName);
    } else {
        Start("f.txt", "a.txt", "n.txt");
        ASSERT_EQ(DisplayPanel(configPanel), 0);
        PasteOver(CFG_FREQ_CAL_FILE, names.freqCal);
        PasteOver(CFG_BT_ADD_FILE, names.btAdd);
        PasteOver(CFG_BT_NAME_FILE, names.btName);
        auto *save =
            qobject_cast<QAbstractButton *>(testhooks::ControlWidget(configPanel, CFG_SAVE_BUTTON));
        ASSERT_NE(save, nullptr);
        save->click();
        ASSERT_EQ(popups.size(), 2u);
        ASSERT_EQ(popups[1].text, "保存Cfg.ini配置成功！");
    }
    ExpectOnScreen(names);

    QWidget *window = testhooks::PanelWidget(mainPanel);
    window->resize(window->minimumSize());
    ExpectOnScreen(names);
}

INSTANTIATE_TEST_SUITE_P(LanguagesAndTimes, WindowFitTest,
                         ::testing::Values(FitCase{LANG_CHINESE, NamesArrive::AtStartUp},
                                           FitCase{LANG_CHINESE, NamesArrive::SavedWhileShown},
                                           FitCase{LANG_ENGLISH, NamesArrive::AtStartUp},
                                           FitCase{LANG_ENGLISH, NamesArrive::SavedWhileShown},
                                           FitCase{LANG_SPANISH, NamesArrive::AtStartUp},
                                           FitCase{LANG_SPANISH, NamesArrive::SavedWhileShown}),
                         [](const ::testing::TestParamInfo<FitCase> &info) {
                             return LanguageName(info.param.language) +
                                    (info.param.when == NamesArrive::AtStartUp ? "AtStartUp"
                                                                               : "SavedWhileShown");
                         });

INSTANTIATE_TEST_SUITE_P(Languages, PanelFilesTest,
                         ::testing::Values(LANG_CHINESE, LANG_ENGLISH, LANG_SPANISH),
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
        auto *button =
            qobject_cast<QAbstractButton *>(testhooks::ControlWidget(mainPanel, MAIN_UPGRADE));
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
