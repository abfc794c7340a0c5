// Qt's own dialogs and the pop-ups, shown for real (no pop-up handler) and
// read as the operator sees them, in each interface language.
#include "support/panel_fixture.h"

#include "app/language.h"
#include "app/vantrel.h"
#include "platform/cp936.h"
#include "platform/engine.h"
#include "platform/ui.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// What a language's program shows in Qt's dialogs (code page 936 bytes).
struct DialogTexts {
    // Goes to LoadPanels in the fixture's SetUp and to LanguageName for the test names, so it
    // picks the program's language as well as the texts expected of it.
    int language;
    // The labels and buttons keep their & shortcut marks, since text() returns them unstripped and
    // the checks compare whole strings.
    const char *fileNameLabel;
    const char *lookInLabel;
    const char *openButton;
    const char *cancelButton;
    const char *okButton;
    const char *yesButton;
    const char *noButton;
    const char *refusalStart; // the first words of the refusal of an unkeepable path
};

// The rows fill the struct by position, so a new field needs a value at the same place in each
// row. A new row adds one run of every TEST_P below.
const DialogTexts kTexts[] = {
    {LANG_CHINESE, "文件名称(&N)：", "查找范围：", "打开(&O)", "取消", "确定", "是(&Y)", "否(&N)",
     "未选用这个文件："},
    {LANG_ENGLISH, "File &name:", "Look in:", "&Open", "Cancel", "OK", "&Yes", "&No",
     "This file was not chosen:"},
    {LANG_SPANISH, "&Nombre de fichero:", "Ver en:", "&Abrir", "Cancelar", "Aceptar", "&Sí", "&No",
     "No se ha elegido este archivo:"},
};

// GoogleTest finds this by argument-dependent lookup; without it a failure would print the struct
// as raw bytes.
void PrintTo(const DialogTexts &texts, std::ostream *os) { *os << LanguageName(texts.language); }

// Brings Qt's Unicode text to the encoding of kTexts, so that the two compare byte for byte.
std::string Bytes(const QString &text) { return Cp936FromQString(text); }

// Hidden labels are left out, so a text that exists in the dialog but is not on show fails the
// check.
std::vector<std::string> LabelTexts(QWidget *dialog)
{
    std::vector<std::string> texts;
    for (QLabel *label : dialog->findChildren<QLabel *>())
        if (label->isVisibleTo(dialog))
            texts.push_back(Bytes(label->text()));
    return texts;
}

// Gives the first exact match, shown or hidden, or null when no label reads so; callers must
// check.
QLabel *LabelReading(QWidget *dialog, const std::string &text)
{
    for (QLabel *label : dialog->findChildren<QLabel *>())
        if (Bytes(label->text()) == text)
            return label;
    return nullptr;
}

// Looks through each button box by role, not by text, so a wrongly translated button is still
// found and its text can be compared. The button must be on screen, so call this while the dialog
// is open. Null when there is none.
QAbstractButton *ButtonWithRole(QWidget *dialog, QDialogButtonBox::ButtonRole role)
{
    for (QDialogButtonBox *box : dialog->findChildren<QDialogButtonBox *>())
        for (QAbstractButton *button : box->buttons())
            if (box->buttonRole(button) == role && button->isVisible())
                return button;
    return nullptr;
}

// The dialogs run modal, in their own event loops: this hands each one, once
// it is shown, to `act`, which reads it and closes it as the operator would.
class DialogWatcher {
public:
    explicit DialogWatcher(std::function<void(QDialog *)> act) : act_(std::move(act))
    {
        // The timer fires from whichever event loop is running, the modal dialog's own included;
        // that is how code runs while the click that opened the dialog is still waiting.
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start(5);
    }
    // Counts a dialog before its checks run, so one that fails them is counted too.
    int Seen() const { return seen_; }

private:
    void Poll()
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QDialog *>(w);
            // topLevelWidgets also returns hidden windows, and the dialog already handled may
            // still be among them.
            if (dialog == nullptr || !dialog->isVisible() || dialog == current_)
                continue;
            current_ = dialog; // until it closes, act on it once
            ++seen_;
            act_(dialog);
            // An ASSERT that fails inside `act_` returns from that function only, so control still
            // arrives here with the dialog open.
            if (dialog->isVisible()) {
                // A failed check must not leave the test waiting on a dialog.
                ADD_FAILURE() << "a dialog was left open";
                dialog->reject();
            }
            // One dialog per tick; a further one waits for the next timeout.
            return;
        }
        // Reached when no new dialog is showing. Forgetting the closed one lets the same object
        // count again if it is shown a second time.
        if (current_ != nullptr && !current_->isVisible())
            current_ = nullptr;
    }
    std::function<void(QDialog *)> act_;
    QTimer timer_;
    // Turns null by itself when the dialog is deleted, so a later dialog at the same address is
    // not taken for the old one.
    QPointer<QDialog> current_;
    int seen_ = 0;
};

class QtDialogTest : public PanelTest, public ::testing::WithParamInterface<DialogTexts> {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        LoadPanels(GetParam().language);
        testhooks::SetPopupHandler(nullptr); // the real dialogs
    }
    // GoogleTest calls this after a failed assertion in the test body too, so the folder setting
    // does not carry over to the next test.
    void TearDown() override
    {
        testhooks::SetTranslationsFolder("");
        PanelTest::TearDown();
    }
    void ChooseFirmware()
    {
        auto *choose = qobject_cast<QAbstractButton *>(
            testhooks::ControlWidget(mainPanel, MAIN_CHOOSE_FIRMWARE));
        ASSERT_NE(choose, nullptr);
        // Does not return until the modal chooser has closed, so a DialogWatcher must exist before
        // the call, and what it recorded can be checked right after.
        choose->click();
    }
};

TEST_P(QtDialogTest, TheFileChooserSpeaksTheLanguage)
{
    const DialogTexts &want = GetParam();
    std::vector<std::string> labels;
    std::string open, cancel;
    DialogWatcher watcher([&](QDialog *dialog) {
        ASSERT_NE(qobject_cast<QFileDialog *>(dialog), nullptr);
        // The title is expected in English whatever the language; only the labels and buttons vary
        // by row.
        EXPECT_EQ(Bytes(dialog->windowTitle()), "Open File");
        labels = LabelTexts(dialog);
        QAbstractButton *accept = ButtonWithRole(dialog, QDialogButtonBox::AcceptRole);
        QAbstractButton *reject = ButtonWithRole(dialog, QDialogButtonBox::RejectRole);
        open = accept != nullptr ? Bytes(accept->text()) : "(none)";
        cancel = reject != nullptr ? Bytes(reject->text()) : "(none)";
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    SetCtrlVal(mainPanel, MAIN_CHOSEN_FIRMWARE, "");
    ChooseFirmware();

    EXPECT_EQ(watcher.Seen(), 1);
    std::string shown;
    for (const std::string &label : labels)
        shown += " [" + label + "]";
    for (const char *label : {want.fileNameLabel, want.lookInLabel})
        EXPECT_NE(std::find(labels.begin(), labels.end(), label), labels.end())
            << "no label reads " << label << "; the labels:" << shown;
    EXPECT_EQ(open, want.openButton);
    EXPECT_EQ(cancel, want.cancelButton);
    EXPECT_EQ(Text(mainPanel, MAIN_CHOSEN_FIRMWARE), "") << "cancelled, nothing chosen";
}

TEST_P(QtDialogTest, APathTheProgramCannotKeepIsRefusedInTheLanguage)
{
    const DialogTexts &want = GetParam();
    // A Thai letter has no code page 936 form.
    const QString unkeepable = QString::fromStdString(tempDir) + QStringLiteral("/\u0e01.bin");
    {
        // The file really exists, and is closed at the end of this block, so its absence cannot be
        // the reason for the refusal.
        QFile file(unkeepable);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    std::string title, text, ok;
    bool showsPath = false;
    // Called once for each dialog: the chooser takes the first branch and returns, the message box
    // falls through to the second.
    DialogWatcher watcher([&](QDialog *dialog) {
        if (qobject_cast<QFileDialog *>(dialog) != nullptr) {
            // Paste the path into the box beside "File name:" and press Enter.
            QLabel *label = LabelReading(dialog, want.fileNameLabel);
            ASSERT_NE(label, nullptr);
            // The buddy is the field the label's shortcut leads to, which finds the file name box
            // without knowing its object name.
            ASSERT_NE(label->buddy(), nullptr);
            QApplication::clipboard()->setText(unkeepable);
            QTest::keyClick(label->buddy(), Qt::Key_V, Qt::ControlModifier);
            QTest::keyClick(label->buddy(), Qt::Key_Return);
            return;
        }
        auto *box = qobject_cast<QMessageBox *>(dialog);
        ASSERT_NE(box, nullptr);
        title = Bytes(box->windowTitle());
        text = Bytes(box->text());
        // Searched in the Unicode text, because the Thai letter would not survive the conversion
        // done by Bytes.
        showsPath = box->text().contains(unkeepable);
        QAbstractButton *accept = ButtonWithRole(box, QDialogButtonBox::AcceptRole);
        ok = accept != nullptr ? Bytes(accept->text()) : "(none)";
        QTest::keyClick(box, Qt::Key_Return);
    });
    SetCtrlVal(mainPanel, MAIN_CHOSEN_FIRMWARE, "");
    ChooseFirmware();

    EXPECT_EQ(watcher.Seen(), 2) << "the file chooser, then the refusal";
    EXPECT_EQ(title, "Open File") << "titled as the dialog it answers";
    // Only the opening words are compared, counted in bytes: for English the first 25, up to and
    // including the colon.
    EXPECT_EQ(text.substr(0, std::strlen(want.refusalStart)), want.refusalStart) << text;
    EXPECT_TRUE(showsPath) << "the refusal names the path";
    EXPECT_EQ(ok, want.okButton);
    EXPECT_EQ(Text(mainPanel, MAIN_CHOSEN_FIRMWARE), "") << "the refused path is not taken";
}

TEST_P(QtDialogTest, TheExitQuestionAnswersInTheLanguage)
{
    const DialogTexts &want = GetParam();
    std::string yes, no;
    DialogWatcher watcher([&](QDialog *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        ASSERT_NE(box, nullptr);
        // button() returns null when the box lacks that standard button.
        yes = box->button(QMessageBox::Yes) != nullptr
                  ? Bytes(box->button(QMessageBox::Yes)->text())
                  : "(none)";
        no = box->button(QMessageBox::No) != nullptr ? Bytes(box->button(QMessageBox::No)->text())
                                                     : "(none)";
        QTest::keyClick(box, Qt::Key_Return); // No is the default
    });
    auto *quit = qobject_cast<QAbstractButton *>(testhooks::ControlWidget(mainPanel, MAIN_QUIT));
    ASSERT_NE(quit, nullptr);
    quit->click();

    EXPECT_EQ(watcher.Seen(), 1);
    EXPECT_EQ(yes, want.yesButton);
    EXPECT_EQ(no, want.noButton);
}

INSTANTIATE_TEST_SUITE_P(Languages, QtDialogTest, ::testing::ValuesIn(kTexts),
                         [](const ::testing::TestParamInfo<DialogTexts> &info) {
                             // GoogleTest accepts only letters, digits and underscores here, and
                             // each row's name must differ from the others.
                             return LanguageName(info.param.language);
                         });

// Without Qt's translations the program still starts its dialogs, in English.
TEST_F(PanelTest, MissingQtTranslationsLeaveTheDialogsInEnglish)
{
    testhooks::SetTranslationsFolder(tempDir); // holds no translations
    // The folder is set before this load. Chinese makes the check tell: its translated button
    // reads differently from the "&Open" expected below, while English would pass either way.
    LoadPanels(LANG_CHINESE);
    testhooks::SetPopupHandler(nullptr);
    std::string open;
    DialogWatcher watcher([&](QDialog *dialog) {
        QAbstractButton *accept = ButtonWithRole(dialog, QDialogButtonBox::AcceptRole);
        open = accept != nullptr ? Bytes(accept->text()) : "(none)";
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    auto *choose =
        qobject_cast<QAbstractButton *>(testhooks::ControlWidget(mainPanel, MAIN_CHOOSE_FIRMWARE));
    ASSERT_NE(choose, nullptr);
    choose->click();
    testhooks::SetTranslationsFolder("");

    EXPECT_EQ(watcher.Seen(), 1);
    EXPECT_EQ(open, "&Open");
}

} // namespace
