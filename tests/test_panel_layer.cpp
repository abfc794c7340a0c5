// The panel layer itself: loading panel files, callbacks and their events,
// control calls from pool threads, bounded text reads, the pool's errors.
#include "support/panel_fixture.h"

#include "app/language.h"
#include "platform/cp936.h"
#include "platform/engine.h"
#include "platform/ui.h"

#include <QLineEdit>
#include <QTest>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

std::vector<std::pair<int, int>> g_events; // (control, event)

int RecordEvents(int, int control, int event, void *, int, int)
{
    g_events.emplace_back(control, event);
    return 0;
}
VANTREL_CTRL_CALLBACK(RecordEvents);

const char kForm[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0"><class>Panels</class>
 <widget class="QWidget" name="Panels">
  <widget class="QWidget" name="one">
   <property name="panel" stdset="0"><number>1</number></property>
   <layout class="QVBoxLayout" name="l">
    <item><widget class="QLineEdit" name="entry">
     <property name="ctrlId" stdset="0"><number>2</number></property>
     <property name="maxBytes" stdset="0"><number>8</number></property>
     <property name="callback" stdset="0"><string>CALLBACK</string></property>
    </widget></item>
    <item><widget class="QLabel" name="text">
     <property name="ctrlId" stdset="0"><number>3</number></property>
     <property name="text"><string>ab</string></property>
    </widget></item>
   </layout>
  </widget>
 </widget>
</ui>
)";

class PlatformTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        g_events.clear();
        testhooks::SetProjectDir(tempDir);
    }
    void TearDown() override
    {
        testhooks::SetProjectDir("");
        PanelTest::TearDown();
    }
    void WriteForm(const std::string &file, const std::string &callback)
    {
        std::string form = kForm;
        form.replace(form.find("CALLBACK"), 8, callback);
        WriteFileBytes(tempDir + "/" + file, form);
    }
};

TEST_F(PlatformTest, LoadPanelGivesNegativeResultsForBadFiles)
{
    WriteForm("good.uir", "RecordEvents");
    WriteForm("unknown.uir", "NoSuchCallback");
    WriteFileBytes(tempDir + "/garbage.uir", "not a form");
    EXPECT_LT(LoadPanel(0, "missing.uir", 1), 0);
    EXPECT_EQ(LoadPanel(0, "good.uir", 2), UIE_NO_SUCH_PANEL);
    EXPECT_EQ(LoadPanel(0, "unknown.uir", 1), UIE_UNKNOWN_CALLBACK);
    EXPECT_LT(LoadPanel(0, "garbage.uir", 1), 0);
    const int panel = LoadPanel(0, "good.uir", 1);
    EXPECT_GT(panel, 0);
    EXPECT_EQ(DiscardPanel(panel), 0);
    EXPECT_EQ(DisplayPanel(panel), UIE_BAD_PANEL) << "a discarded handle is gone";
}

TEST_F(PlatformTest, APanelFileIsBuiltOnceForItsPanelsAndAgainWhenItChanges)
{
    const auto form = [](const char *second) {
        return std::string(R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0"><class>Panels</class>
 <widget class="QWidget" name="Panels">
  <widget class="QWidget" name="one">
   <property name="panel" stdset="0"><number>1</number></property>
   <widget class="QLabel" name="a"><property name="ctrlId" stdset="0"><number>2</number></property>
    <property name="text"><string>first</string></property></widget>
  </widget>
  <widget class="QWidget" name="two">
   <property name="panel" stdset="0"><number>2</number></property>
   <widget class="QLabel" name="b"><property name="ctrlId" stdset="0"><number>2</number></property>
    <property name="text"><string>)") +
               second + R"(</string></property></widget>
  </widget>
 </widget>
</ui>
)";
    };
    const std::string file = tempDir + "/two.uir";
    WriteFileBytes(file, form("second"));
    const int before = testhooks::PanelFileBuilds();
    const int one = LoadPanel(0, "two.uir", 1);
    const int two = LoadPanel(0, "two.uir", 2);
    ASSERT_GT(one, 0);
    ASSERT_GT(two, 0);
    EXPECT_EQ(testhooks::PanelFileBuilds() - before, 1) << "both panels come from one build";
    EXPECT_EQ(Text(one, 2), "first");
    EXPECT_EQ(Text(two, 2), "second");
    EXPECT_NE(testhooks::PanelWidget(one), testhooks::PanelWidget(two));

    // A panel already taken is built afresh; a changed file is read as it is now.
    const int again = LoadPanel(0, "two.uir", 1);
    ASSERT_GT(again, 0);
    EXPECT_NE(testhooks::PanelWidget(again), testhooks::PanelWidget(one));
    EXPECT_EQ(testhooks::PanelFileBuilds() - before, 2);
    WriteFileBytes(file, form("changed"));
    const int changed = LoadPanel(0, "two.uir", 2);
    ASSERT_GT(changed, 0);
    EXPECT_EQ(Text(changed, 2), "changed");
    EXPECT_EQ(testhooks::PanelFileBuilds() - before, 3);
    for (int panel : {one, two, again, changed})
        EXPECT_EQ(DiscardPanel(panel), 0);

    // The program's start-up loads four panels from three files.
    testhooks::SetProjectDir("");
    const int startBefore = testhooks::PanelFileBuilds();
    LoadPanels(LANG_ENGLISH);
    EXPECT_EQ(testhooks::PanelFileBuilds() - startBefore, 3);
}

TEST_F(PlatformTest, TypingGivesValueChangedThenCommit)
{
    WriteForm("good.uir", "RecordEvents");
    const int panel = LoadPanel(0, "good.uir", 1);
    ASSERT_GT(panel, 0);
    DisplayPanel(panel);
    auto *entry = qobject_cast<QLineEdit *>(testhooks::ControlWidget(panel, 2));
    ASSERT_NE(entry, nullptr);
    entry->setFocus();
    QTest::keyClicks(entry, "ab");
    QTest::keyClick(entry, Qt::Key_Return);
    const std::vector<std::pair<int, int>> expected = {
        {2, EVENT_VAL_CHANGED}, {2, EVENT_VAL_CHANGED}, {2, EVENT_COMMIT}};
    EXPECT_EQ(g_events, expected);
    // A value set by the program is no event.
    g_events.clear();
    SetCtrlVal(panel, 2, "xy");
    EXPECT_TRUE(g_events.empty());
    DiscardPanel(panel);
}

TEST_F(PlatformTest, TextReadsAreBoundedByTheBufferAndCharacters)
{
    WriteForm("good.uir", "RecordEvents");
    const int panel = LoadPanel(0, "good.uir", 1);
    ASSERT_GT(panel, 0);
    SetCtrlVal(panel, 3, "a中文b");
    char small[5];
    std::memset(small, 'x', sizeof small);
    EXPECT_EQ(GetCtrlVal(panel, 3, small), 0);
    EXPECT_STREQ(small, "a中") << "cut before the character that does not fit";
    // An entry takes at most its maxBytes, cut at a character boundary.
    SetCtrlVal(panel, 2, "1234567中");
    char whole[64];
    GetCtrlVal(panel, 2, whole);
    EXPECT_STREQ(whole, "1234567");
    EXPECT_EQ(SetCtrlVal(panel, 3, 5), UIE_TYPE_MISMATCH);
    EXPECT_EQ(SetCtrlVal(panel, 99, "x"), UIE_BAD_CONTROL);
    DiscardPanel(panel);
}

struct PoolRead {
    int panel;
    std::atomic<bool> done{false};
    char text[64] = {0};
    int rc = 1;
};

int ReadFromPool(void *data)
{
    auto *read = static_cast<PoolRead *>(data);
    SetCtrlVal(read->panel, 3, "from the pool");
    read->rc = GetCtrlVal(read->panel, 3, read->text);
    read->done = true;
    return 0;
}

TEST_F(PlatformTest, ControlCallsFromPoolThreadsReturnTheValue)
{
    WriteForm("good.uir", "RecordEvents");
    PoolRead read;
    read.panel = LoadPanel(0, "good.uir", 1);
    ASSERT_GT(read.panel, 0);
    int id = 0;
    ASSERT_EQ(CmtScheduleThreadPoolFunction(DEFAULT_THREAD_POOL_HANDLE, ReadFromPool, &read, &id),
              0);
    EXPECT_GT(id, 0);
    ASSERT_TRUE(testhooks::ProcessEventsUntil([&] { return read.done.load(); }));
    EXPECT_EQ(read.rc, 0);
    EXPECT_STREQ(read.text, "from the pool");
    EXPECT_EQ(CmtReleaseThreadPoolFunctionID(DEFAULT_THREAD_POOL_HANDLE, id), 0);
    EXPECT_EQ(CmtReleaseThreadPoolFunctionID(DEFAULT_THREAD_POOL_HANDLE, id), CMT_E_BAD_ID);
    DiscardPanel(read.panel);
}

TEST_F(PlatformTest, PoolErrorsHaveTexts)
{
    char text[256];
    for (int code :
         std::initializer_list<int>{CMT_E_BAD_POOL, CMT_E_NULL_FUNCTION, CMT_E_POOL_STOPPED,
                                    CMT_E_TOO_MANY_FUNCTIONS, CMT_E_BAD_ID, -1}) {
        ASSERT_EQ(CmtGetErrorMessage(code, text), 0);
        EXPECT_GT(std::strlen(text), 10u) << code;
    }
    int id = 0;
    EXPECT_EQ(CmtScheduleThreadPoolFunction(5, ReadFromPool, nullptr, &id), CMT_E_BAD_POOL);
    EXPECT_EQ(CmtScheduleThreadPoolFunction(DEFAULT_THREAD_POOL_HANDLE, nullptr, nullptr, &id),
              CMT_E_NULL_FUNCTION);
}

TEST(Cp936, PrefixCutsAtACharacterBoundaryOnlyWhereTheLimitBinds)
{
    struct Case {
        std::string text;
        std::size_t max;
        std::size_t expected;
    };
    const Case cases[] = {
        {"abc", 2, 2},
        {"a中", 2, 1},
        {"a中", 3, 3},
        {"中文", 3, 2},
        // A text that fits is kept whole, a lone lead byte at its end too.
        {"\x81", 5, 1},
        {"\x81", 1, 1},
        {"ab\xB0", 3, 3},
        // Where the limit binds, the cut never ends on a lead byte.
        {"ab\xB0"
         "c",
         3, 2},
        {"\xB0"
         "c",
         1, 0},
        {"", 4, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Cp936PrefixLength(c.text.data(), c.text.size(), c.max), c.expected) << c.text;
    EXPECT_EQ(Cp936ToQString("中文").toStdString(),
              QString::fromUtf8("\xe4\xb8\xad\xe6\x96\x87").toStdString());
    bool ok = true;
    Cp936FromQString(QString::fromUtf8("\xf0\x9f\x98\x80"),
                     &ok); // an emoji has no code page 936 form
    EXPECT_FALSE(ok);
}

} // namespace
