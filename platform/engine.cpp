// Engine start-up, clock, delay and the default thread pool.
#include "platform/engine.h"
#include "platform/testhooks.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QStyleFactory>
#include <QTranslator>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

// ---------------------------------------------------------------- start-up

namespace {

// What Qt says while the application object is made. When no window system
// can be reached (no display, an unknown platform), Qt reports it as a fatal
// message and aborts, and it offers no way to test a platform beforehand. So
// the messages of that moment are held back: on success they are passed on
// as they came; on the fatal one the engine start ends as its other failures
// do, with one line saying why and the exit code -1.
struct StartMessage {
    QtMsgType type;
    QByteArray file, function, category;
    int line;
    QString text;
};

std::vector<StartMessage> &HeldStartMessages()
{
    static std::vector<StartMessage> held;
    return held;
}

// The first line of what Qt's platform code said went wrong, else the first
// line of the fatal message.
QString StartFailureReason(const QString &fatal)
{
    QString reason = fatal;
    for (const StartMessage &m : HeldStartMessages()) {
        if (m.type != QtDebugMsg && m.type != QtInfoMsg && m.category.startsWith("qt.qpa")) {
            reason = m.text;
            break;
        }
    }
    reason = reason.trimmed();
    return reason.left(reason.indexOf(QLatin1Char('\n'))).trimmed();
}

void HoldStartMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "vantrel: the user interface cannot start (%s)\n",
                     StartFailureReason(text).toLocal8Bit().constData());
        std::fflush(nullptr);
        std::_Exit(-1);
    }
    HeldStartMessages().push_back(StartMessage{type, QByteArray(context.file),
                                               QByteArray(context.function),
                                               QByteArray(context.category), context.line, text});
}

void PassOnStartMessages()
{
    for (const StartMessage &m : HeldStartMessages()) {
        const QMessageLogContext context(m.file.isNull() ? nullptr : m.file.constData(), m.line,
                                         m.function.isNull() ? nullptr : m.function.constData(),
                                         m.category.isNull() ? nullptr : m.category.constData());
        qt_message_output(m.type, context, m.text);
    }
    HeldStartMessages().clear();
}

std::atomic<int> g_language{2};
std::mutex g_translationsMutex;
std::string g_translationsFolder; // empty: Qt's own translations folder

// Qt's texts for the interface language, in place of those of the language
// installed before. Only the Chinese and Spanish programs need any.
void InstallQtTexts(int language)
{
    static QTranslator *installed = nullptr;
    if (installed != nullptr) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
        installed = nullptr;
    }
    const char *catalog = language == 1 ? "qtbase_zh_CN" : language == 3 ? "qtbase_es" : nullptr;
    if (catalog == nullptr)
        return;
    QString folder;
    {
        std::lock_guard<std::mutex> lock(g_translationsMutex);
        folder = QString::fromLocal8Bit(g_translationsFolder.c_str());
    }
    if (folder.isEmpty())
        folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto *texts = new QTranslator;
    if (!texts->load(QString::fromLatin1(catalog), folder)) {
        std::fprintf(stderr, "vantrel: %s.qm is not in %s; Qt's dialogs speak English\n", catalog,
                     folder.toLocal8Bit().constData());
        delete texts;
        return;
    }
    QCoreApplication::installTranslator(texts);
    installed = texts;
}

} // namespace

void SetInterfaceLanguage(int language)
{
    if (language < 1 || language > 3)
        language = 2;
    g_language.store(language);
    if (QCoreApplication::instance() != nullptr)
        InstallQtTexts(language);
}

const char *EngineLanguageText(const char *chinese, const char *english, const char *spanish)
{
    switch (g_language.load()) {
    case 1: return chinese;
    case 3: return spanish;
    default: return english;
    }
}

void testhooks::SetTranslationsFolder(const std::string &folder)
{
    std::lock_guard<std::mutex> lock(g_translationsMutex);
    g_translationsFolder = folder;
}

int InitCVIRTDll(void * /*module*/, char **argv, void * /*reserved*/)
{
    if (QApplication::instance() != nullptr)
        return 1;
    const bool haveDisplay = std::getenv("QT_QPA_PLATFORM") != nullptr ||
                             std::getenv("DISPLAY") != nullptr ||
                             std::getenv("WAYLAND_DISPLAY") != nullptr;
    if (!haveDisplay) {
        std::fprintf(stderr, "vantrel: no display (set DISPLAY, or QT_QPA_PLATFORM=offscreen)\n");
        return 0;
    }
    // The program reads no command-line option, so Qt gets only the program's
    // name: its own options (-platform, -reverse, ...) have no effect.
    // QApplication keeps references to argc and argv for its whole life.
    static int argc = 1;
    static char *args[] = {const_cast<char *>("vantrel"), nullptr};
    if (argv != nullptr && argv[0] != nullptr)
        args[0] = argv[0];
    const QtMessageHandler previous = qInstallMessageHandler(HoldStartMessage);
    // Never destroyed: a worker that is still running when the program ends
    // must not find the application object gone.
    new QApplication(argc, args);
    qInstallMessageHandler(previous);
    PassOnStartMessages();
    // Hiding or closing a panel never ends the program by itself.
    QApplication::setQuitOnLastWindowClosed(false);
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    InstallQtTexts(g_language.load());
    return 1;
}

namespace {
std::mutex g_projectDirMutex;
std::string g_projectDirOverride;
std::string g_programFolder; // empty: the folder of the running executable
} // namespace

void testhooks::SetProgramFolder(const std::string &directory)
{
    std::lock_guard<std::mutex> lock(g_projectDirMutex);
    g_programFolder = directory;
}

void testhooks::SetProjectDir(const std::string &directory)
{
    std::lock_guard<std::mutex> lock(g_projectDirMutex);
    g_projectDirOverride = directory;
}

int GetProjectDir(char *directory, std::size_t bufferSize)
{
    if (directory == nullptr || bufferSize == 0)
        return -1;
    directory[0] = '\0';
    {
        std::lock_guard<std::mutex> lock(g_projectDirMutex);
        const std::string &given =
            !g_projectDirOverride.empty() ? g_projectDirOverride : g_programFolder;
        if (!given.empty()) {
            if (given.size() + 1 > bufferSize)
                return -2;
            std::memcpy(directory, given.c_str(), given.size() + 1);
            return 0;
        }
    }
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return -1;
    exe[n] = '\0';
    char *slash = std::strrchr(exe, '/');
    if (slash == nullptr)
        return -1;
    if (slash == exe)
        slash[1] = '\0'; // the root folder keeps its slash
    else
        *slash = '\0';
    const std::size_t len = std::strlen(exe);
    if (len + 1 > bufferSize)
        return -2;
    std::memcpy(directory, exe, len + 1);
    return 0;
}

// ---------------------------------------------------------------- clock

namespace {
std::atomic<testhooks::Clock *> g_clock{nullptr};

std::tm LocalNow()
{
    if (testhooks::Clock *clock = g_clock.load())
        return clock->Now();
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return tm;
}
} // namespace

void testhooks::SetClock(Clock *clock) { g_clock.store(clock); }

int GetSystemDate(int *month, int *day, int *year)
{
    const std::tm tm = LocalNow();
    if (month)
        *month = tm.tm_mon + 1;
    if (day)
        *day = tm.tm_mday;
    if (year)
        *year = tm.tm_year + 1900;
    return 0;
}

int CVI_GetSystemTime(int *hours, int *minutes, int *seconds)
{
    const std::tm tm = LocalNow();
    if (hours)
        *hours = tm.tm_hour;
    if (minutes)
        *minutes = tm.tm_min;
    if (seconds)
        *seconds = tm.tm_sec;
    return 0;
}

void Delay(double seconds)
{
    if (testhooks::Clock *clock = g_clock.load()) {
        clock->Delay(seconds);
        return;
    }
    if (seconds > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// ---------------------------------------------------------------- thread pool

namespace {

struct PoolTask {
    ThreadFunctionPtr fn;
    void *data;
};

// The default pool. Created on first use and never destroyed: its threads
// are detached, and a job still running when the program ends must not find
// the pool gone.
class Pool {
public:
    static Pool &Default()
    {
        static Pool *pool = new Pool;
        return *pool;
    }

    int Schedule(ThreadFunctionPtr fn, void *data, int *id)
    {
        if (fn == nullptr)
            return CMT_E_NULL_FUNCTION;
        std::lock_guard<std::mutex> lock(mutex_);
        if (failCount_ > 0) {
            --failCount_;
            return failCode_;
        }
        if (held_.size() >= kMaxIds)
            return CMT_E_TOO_MANY_FUNCTIONS;
        int newId = nextId_;
        while (held_.count(newId) != 0)
            newId = newId == kMaxIdValue ? 1 : newId + 1;
        nextId_ = newId == kMaxIdValue ? 1 : newId + 1;
        held_.insert(newId);
        // The ID is stored before the task is queued, so the function always
        // finds it in place.
        if (id != nullptr)
            *id = newId;
        queue_.push_back(PoolTask{fn, data});
        if (idle_ == 0 && threads_ < kMaxThreads) {
            ++threads_;
            std::thread([this] { Run(); }).detach();
        }
        cv_.notify_one();
        return newId;
    }

    int Release(int id)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return held_.erase(id) != 0 ? 0 : CMT_E_BAD_ID;
    }

    void FailNext(int count, int code)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        failCount_ = count;
        failCode_ = code;
    }

    int Held()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<int>(held_.size());
    }

private:
    static constexpr std::size_t kMaxIds = 1024;
    static constexpr int kMaxIdValue = 0x7FFFFFFF;
    static constexpr int kMaxThreads = 16;

    void Run()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            ++idle_;
            cv_.wait(lock, [this] { return !queue_.empty(); });
            --idle_;
            PoolTask task = queue_.front();
            queue_.pop_front();
            lock.unlock();
            task.fn(task.data);
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<PoolTask> queue_;
    std::set<int> held_;
    int nextId_ = 1;
    int threads_ = 0;
    int idle_ = 0;
    int failCount_ = 0;
    int failCode_ = 0;
};

} // namespace

int CmtScheduleThreadPoolFunction(int poolHandle, ThreadFunctionPtr fn, void *data, int *id)
{
    if (poolHandle != DEFAULT_THREAD_POOL_HANDLE)
        return CMT_E_BAD_POOL;
    const int rc = Pool::Default().Schedule(fn, data, id);
    return rc < 0 ? rc : 0;
}

int CmtReleaseThreadPoolFunctionID(int poolHandle, int id)
{
    if (poolHandle != DEFAULT_THREAD_POOL_HANDLE)
        return CMT_E_BAD_POOL;
    return Pool::Default().Release(id);
}

int CmtGetErrorMessage(int errorCode, char *message)
{
    if (message == nullptr)
        return -1;
    const char *text;
    switch (errorCode) {
    case CMT_E_BAD_POOL: text = "The thread pool handle is not valid."; break;
    case CMT_E_NULL_FUNCTION: text = "No thread function was given."; break;
    case CMT_E_POOL_STOPPED:
        text = "The thread pool is shutting down and takes no new functions.";
        break;
    case CMT_E_TOO_MANY_FUNCTIONS:
        text = "Too many thread functions are scheduled; release some and try again.";
        break;
    case CMT_E_BAD_ID: text = "The thread function ID is not valid."; break;
    default: text = errorCode < 0 ? "Unknown thread pool error." : "No error."; break;
    }
    std::snprintf(message, 256, "%s (%d)", text, errorCode);
    return 0;
}

void testhooks::FailNextSchedules(int count, int code) { Pool::Default().FailNext(count, code); }

int testhooks::HeldThreadFunctionIds() { return Pool::Default().Held(); }
