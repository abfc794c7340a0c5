// The user-interface thread: every widget is touched on it. Calls from other
// threads are handed to it and wait for its answer (OnUi), or fail once its
// event loop has ended for good; running and ending that loop.
#include "platform/testhooks.h"
#include "platform/ui.h"
#include "platform/ui_internal.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace {

struct Dispatch {
    std::mutex mutex;
    std::condition_variable cv;
    bool loopEnded = false;
};

Dispatch &D()
{
    // Never destroyed: workers may still ask for it while the program ends.
    static Dispatch *d = new Dispatch;
    return *d;
}

struct Task {
    std::function<int()> fn;
    bool running = false;
    bool done = false;
    bool abandoned = false;
    int result = 0;
};

bool OnUiThread()
{
    return QCoreApplication::instance() != nullptr &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

// Runs fn on the user-interface thread and returns its result. From another
// thread the caller waits until the UI thread has run it, or until the event
// loop has ended for good (then nothing is done).
int OnUi(std::function<int()> fn)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (app == nullptr)
        return UIE_NO_APPLICATION;
    if (OnUiThread())
        return fn();
    Dispatch &d = D();
    auto task = std::make_shared<Task>();
    task->fn = std::move(fn);
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        if (d.loopEnded)
            return UIE_LOOP_ENDED;
    }
    QMetaObject::invokeMethod(
        app,
        [task] {
            Dispatch &dd = D();
            {
                std::lock_guard<std::mutex> lock(dd.mutex);
                if (task->abandoned)
                    return;
                task->running = true;
            }
            const int result = task->fn();
            {
                std::lock_guard<std::mutex> lock(dd.mutex);
                task->result = result;
                task->done = true;
            }
            dd.cv.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(d.mutex);
    d.cv.wait(lock, [&] { return task->done || (d.loopEnded && !task->running); });
    if (!task->done) {
        task->abandoned = true;
        return UIE_LOOP_ENDED;
    }
    return task->result;
}

namespace {

void SetLoopEnded(bool ended)
{
    Dispatch &d = D();
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        d.loopEnded = ended;
    }
    d.cv.notify_all();
}

} // namespace

int RunUserInterface(void)
{
    if (QCoreApplication::instance() == nullptr)
        return UIE_NO_APPLICATION;
    SetLoopEnded(false);
    const int rc = QCoreApplication::exec();
    SetLoopEnded(true);
    return rc;
}

int QuitUserInterface(int returnCode)
{
    return OnUi([=] {
        QCoreApplication::exit(returnCode);
        return 0;
    });
}

// ------------------------------------------------------------ test hooks

bool testhooks::ProcessEventsUntil(const std::function<bool()> &pred, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() > timeoutMs)
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return true;
}

void testhooks::ResetLoopState() { SetLoopEnded(false); }

void testhooks::EndLoopForTest() { SetLoopEnded(true); }
