#include "app/AbruptEnd.h"

#include "app/EndOfRun.h"
#include "core/Defaults.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

namespace velmo::terminal {

namespace {

// The store an abrupt end looks at, while an AbruptEnd lives and until the
// run's ending set its change aside. Only the main thread changes it.
std::atomic<Defaults*> watched{nullptr};
std::thread::id mainThread;
std::atomic<QtMessageHandler> earlierHandler{nullptr};

// The X11 platform's exit(1): Qt's own statics made after this handler was
// registered (the calendars a signed-in window's dates use, among others) are
// gone by now, so only what the store prepared while it held the change is
// used, with POSIX calls alone.
void setAsideAtExit()
{
    Defaults* defaults = watched.load();
    // exit() on another thread: the main thread may be changing the store.
    if (!defaults || std::this_thread::get_id() != mainThread)
        return;
    watched.store(nullptr);
    const std::optional<Defaults::LastResort>& resort = defaults->lastResort();
    if (!resort)
        return;
    const std::optional<std::string> copy = Defaults::writeCopyAside(*resort);
    const std::string text = settingsAsideText(resort->reason, copy);
    std::fprintf(stderr, "velmo-terminal: %s\n", text.c_str());
}

// The Wayland platform's last words: Qt is whole still.
void setAsideBeforeTheEnd()
{
    Defaults* defaults = watched.load();
    if (!defaults || std::this_thread::get_id() != mainThread)
        return;
    watched.store(nullptr);
    if (!defaults->saveUnsaved())
        setSettingsAside(*defaults);
}

// The Wayland platform says one of these and then calls _exit(1), which runs
// no exit handler: this is the last moment anything of ours runs.
bool endsTheProcess(QtMsgType type, const QString& message)
{
    return type == QtWarningMsg && message.startsWith(QLatin1String("The Wayland connection "));
}

void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (const QtMessageHandler earlier = earlierHandler.load())
        earlier(type, context, message);
    else // another thread's message in the instant before the earlier handler is known
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    if (endsTheProcess(type, message))
        setAsideBeforeTheEnd();
}

} // namespace

AbruptEnd::AbruptEnd(Defaults& defaults)
{
    mainThread = std::this_thread::get_id();
    watched.store(&defaults);
    // The X11 platform's exit(1) runs the exit handlers, this one before the
    // store's own end: the standard store was made before it was registered.
    [[maybe_unused]] static const bool registered = std::atexit(setAsideAtExit) == 0;
    earlierHandler.store(qInstallMessageHandler(onQtMessage));
}

AbruptEnd::~AbruptEnd()
{
    qInstallMessageHandler(earlierHandler.exchange(nullptr));
    watched.store(nullptr);
}

void AbruptEnd::settled() { watched.store(nullptr); }

} // namespace velmo::terminal
