// A keyboard operator must see which button Tab has reached: every push
// button of every panel looks different with the focus than without it.
#include "app/config.h"
#include "app/config_panel.h"
#include "app/jobs.h"
#include "app/language.h"
#include "app/vantrel.h"
#include "platform/testhooks.h"
#include "platform/ui.h"
#include "support/panel_fixture.h"

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <string>
#include <vector>

namespace {

// The button as it is painted now.
QImage Painted(QWidget *button)
{
    // Both images go through one fixed pixel format because QImage comparison also takes the
    // format into account, so a mismatch can come only from what was painted.
    return button->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// The parameter is the language handed to LoadPanels, so each language gets its own run over the
// panels.
class FocusMarkTest : public PanelTest, public ::testing::WithParamInterface<int> {};

TEST_P(FocusMarkTest, EveryButtonShowsWhenItHasTheFocus)
{
    LoadPanels(GetParam());
    // The failed state shows the retry button in place of the upgrade button.
    for (int state : {JOB_IDLE, JOB_FAILED})
        for (int panel : {mainPanel, configPanel, loginPanel}) {
            SetStatusDisplay(state);
            ASSERT_EQ(DisplayPanel(panel), 0);
            QWidget *window = testhooks::PanelWidget(panel);
            ASSERT_NE(window, nullptr);
            window->activateWindow();
            // QApplication::focusWidget() answers only for the active window, so without this step
            // the Tab loop would never see its target focused.
            QApplication::setActiveWindow(window);
            for (QPushButton *button : window->findChildren<QPushButton *>()) {
                // isVisibleTo asks whether the button would show along with its window, which
                // drops the retry or upgrade button hidden in the current state. Buttons Tab
                // cannot reach are skipped too.
                if (!button->isVisibleTo(window) || (button->focusPolicy() & Qt::TabFocus) == 0)
                    continue;
                const std::string name = button->objectName().toStdString();
                // Tab until the button has the focus, as the operator does.
                for (int presses = 0; presses < 60 && QApplication::focusWidget() != button;
                     ++presses)
                    QTest::keyClick(QApplication::focusWidget() != nullptr
                                        ? QApplication::focusWidget()
                                        : window,
                                    Qt::Key_Tab);
                // The loop gives up after 60 presses, so a button outside the Tab order ends here
                // with a message instead of looping forever.
                ASSERT_EQ(QApplication::focusWidget(), button)
                    << name << " is not reached by Tab; the focus stays on "
                    << (QApplication::focusWidget() != nullptr
                            ? QApplication::focusWidget()->objectName().toStdString()
                            : std::string("nothing"));
                const QImage with = Painted(button);
                // Leaving by Tab keeps everything but the focus unchanged between the two
                // pictures. If the focus did not move, both would show the same state, hence the
                // assertion that follows.
                QTest::keyClick(button, Qt::Key_Tab);
                ASSERT_NE(QApplication::focusWidget(), button) << name;
                const QImage without = Painted(button);
                // A size change is reported separately because images of different sizes also
                // compare as unequal, which would satisfy the next check by itself.
                EXPECT_EQ(with.size(), without.size())
                    << name << ": the focus must not move the layout";
                EXPECT_NE(with, without) << name << " looks the same with and without the focus";
            }
            HidePanel(panel);
        }
}

INSTANTIATE_TEST_SUITE_P(Languages, FocusMarkTest,
                         ::testing::Values(LANG_CHINESE, LANG_ENGLISH, LANG_SPANISH),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return LanguageName(info.param);
                         });

} // namespace
