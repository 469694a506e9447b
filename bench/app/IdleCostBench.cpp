// What the terminal costs while nobody touches it: the real window (built by
// the same VelmoTerminalApp as velmo-terminal, offscreen unless QT_QPA_PLATFORM
// says otherwise), signed in to the simulator (a child process, so its threads
// are not counted) at a chosen quote rate and symbol count, left alone for a
// fixed wall time. Prints CPU seconds per wall second, paints and painted bytes
// per second for each view, timer events per second, the start-up times and
// resident memory.
//
//   app_idle_bench                      the three standard runs, then a summary
//   app_idle_bench --symbols N --quotes-ms MS [--seconds S]   one run
//   app_idle_bench --startup            start to the first painted sign-in frame
#include "app/VelmoTerminalApp.h"
#include "app/MainWindow.h"
#include "core/Defaults.h"
#include "core/Keychain.h"
#include "core/SessionRecords.h"
#include "core/TerminalModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QPaintEvent>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
// Initialised during static initialisation before main runs, so start-up times include building
// QApplication and everything after it.
const Clock::time_point g_processStart = Clock::now();

double msSince(Clock::time_point from)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

// Sums user and system CPU for every thread of this process; RUSAGE_SELF leaves out child
// processes such as the simulator. For example, 1 s plus 500000 µs of user time and 0.25 s of
// system time gives 1.75.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& tv) { return double(tv.tv_sec) + double(tv.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// VmRSS in /proc/self/status is given in kB, so dividing by 1024 gives MB. For example, "VmRSS:
// 204800 kB" parses as 204800 (stod skips the leading spaces and stops at " kB"), which gives 200
// MB. If the line is absent, the result is 0.
double residentMB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

// The views a trader would name; a paint is booked to the nearest of them up
// its parent chain (the window itself otherwise).
const char* const kViews[] = {
    "velmo::chart::ChartCanvas", "velmo::chart::ChartInteraction", "velmo::chart::ChartToolbar",
    "velmo::chart::OneClickStrip", "velmo::chart::ChartPane", "velmo::MarketWatch",
    "velmo::TerminalPanel", "velmo::AccountStrip", "velmo::TopBar",
};

// Walks from the widget up through its parents, and the first one whose exact class name is listed
// in kViews wins. That name is returned without its namespace, so "velmo::chart::ChartCanvas"
// becomes "ChartCanvas". Subclasses of a listed view do not match, because the comparison is on
// the exact name.
QString viewOf(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const char* name = w->metaObject()->className();
        for (const char* view : kViews) {
            if (qstrcmp(name, view) == 0)
                return QString::fromLatin1(name).section(QLatin1String("::"), -1);
        }
    }
    return QStringLiteral("(window)");
}

// One bucket's count of paint events and its estimated bytes.
struct Tally {
    long events = 0;
    double bytes = 0;
};

// Counts paints (by view and by widget class) and timer events (by the object
// that owns the timer) for the whole application.
class Counter : public QObject {
public:
    // Keyed by viewOf, so each paint lands in exactly one view bucket.
    QMap<QString, Tally> paintsByView;
    // Keyed by the painted widget's own class name; these buckets count the same paints a second
    // time, grouped another way.
    QMap<QString, Tally> paintsByWidget;
    // Timer events per owner name, as chosen in eventFilter.
    QMap<QString, long> timers;
    // Called after each paint is tallied. The start-up and chart-frame timings hook in here.
    std::function<void(QWidget*)> onPaint;
    // When set, prints one line per paint with its bounding rectangle and view.
    bool trace = false;

    // Clears only the tallies; onPaint and trace keep their values.
    void reset()
    {
        paintsByView.clear();
        paintsByWidget.clear();
        timers.clear();
    }

protected:
    // Bytes are estimated as the paint region's area in logical pixels times dpr squared times 4
    // bytes per ARGB pixel. For example, a 100x50 region at dpr 2 gives 5000 × 4 × 4 = 80000
    // bytes. Returning false lets every event go on to its target unchanged.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            const auto* paint = static_cast<QPaintEvent*>(event);
            double area = 0;
            for (const QRect& r : paint->region())
                area += double(r.width()) * r.height();
            const double dpr = widget->devicePixelRatioF();
            const double bytes = area * dpr * dpr * 4;
            Tally& view = paintsByView[viewOf(widget)];
            ++view.events;
            view.bytes += bytes;
            Tally& own = paintsByWidget[QString::fromLatin1(widget->metaObject()->className())];
            ++own.events;
            own.bytes += bytes;
            if (trace)
                std::printf("paint %-40s %4d,%4d %4dx%-4d in %s\n", widget->metaObject()->className(),
                            paint->region().boundingRect().x(), paint->region().boundingRect().y(),
                            paint->region().boundingRect().width(), paint->region().boundingRect().height(),
                            qPrintable(viewOf(widget)));
            if (onPaint)
                onPaint(widget);
        } else if (event->type() == QEvent::Timer) {
            // A QTimer's events are booked to its parent, so the object that owns the timer gets
            // the count. A QTimer without a parent is booked as "QTimer", plus its object name
            // when it has one.
            const QObject* owner = qobject_cast<QTimer*>(watched) && watched->parent() ? watched->parent() : watched;
            QString name = QString::fromLatin1(owner->metaObject()->className());
            if (name == QLatin1String("QTimer") && !watched->objectName().isEmpty())
                name += QLatin1Char(' ') + watched->objectName();
            ++timers[name];
        }
        return false;
    }
};

// Runs events until `done` holds or `timeoutMs` passed; false on time-out.
bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    // The time-out is checked before each pass of event processing, so the wait can overrun by up
    // to one pass of at most 20 ms.
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// A nested event loop lets timers, network replies and paints run normally until the single-shot
// timer quits it. The duration is truncated to whole milliseconds.
void runFor(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

struct Simulator {
    QProcess process;
    QString baseUrl;

    // The program path comes from the VELMO_SIM_PLATFORM build macro. Output is collected across
    // reads because the "listening on" line may arrive in pieces. The non-space text after it
    // becomes baseUrl. Returns false if the process fails to start within 5 s or the line does not
    // appear within about 5 s.
    bool start(int symbols, int quotesMs)
    {
        process.setProgram(QStringLiteral(VELMO_SIM_PLATFORM));
        process.setArguments({QStringLiteral("--token"), QStringLiteral("bench-token"), QStringLiteral("--quotes-ms"),
                              QString::number(quotesMs), QStringLiteral("--symbols"), QString::number(symbols)});
        process.start();
        if (!process.waitForStarted(5000))
            return false;
        const QRegularExpression listening(QStringLiteral("listening on (\\S+)"));
        QByteArray out;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 5000) {
            process.waitForReadyRead(200);
            out += process.readAllStandardOutput();
            const auto match = listening.match(QString::fromUtf8(out));
            if (match.hasMatch()) {
                baseUrl = match.captured(1);
                return true;
            }
        }
        return false;
    }

    // Ends the child when the run returns, on every path, waiting up to 3 s for it to exit.
    ~Simulator()
    {
        process.terminate();
        process.waitForFinished(3000);
    }
};

// The three named symbols come first, then zero-padded synthetic ones. For example, count 5 gives
// EURUSD, GBPUSD, XAUUSD, SYN001, SYN002. A count of 0 or less still yields EURUSD, because of
// max(count, 1).
QStringList quotedSymbols(int count)
{
    QStringList names{QStringLiteral("EURUSD"), QStringLiteral("GBPUSD"), QStringLiteral("XAUUSD")};
    for (int n = 1; names.size() < count; ++n)
        names << QStringLiteral("SYN%1").arg(n, 3, 10, QLatin1Char('0'));
    return names.mid(0, std::max(count, 1));
}

// Both figures are rates over the run: events per second and KB per second.
void printTallies(const char* title, const QMap<QString, Tally>& tallies, double seconds)
{
    std::printf("  %-36s %10s %14s\n", title, "paints/s", "KB painted/s");
    for (auto it = tallies.cbegin(); it != tallies.cend(); ++it)
        std::printf("  %-36s %10.1f %14.1f\n", qPrintable(it.key()), it->events / seconds,
                    it->bytes / seconds / 1024.0);
}

// Start to the first painted frame of the sign-in face.
int runStartup()
{
    // An in-memory keychain and a defaults file in a fresh temporary folder mean nothing saved
    // from earlier runs is read.
    QTemporaryDir dir;
    velmo::Keychain::setBackend(std::make_unique<velmo::MemoryKeychainBackend>());
    velmo::Defaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    Counter counter;
    double firstFrameMs = -1;
    counter.onPaint = [&](QWidget*) {
        if (firstFrameMs < 0)
            firstFrameMs = msSince(g_processStart);
    };
    // Installed before the app is built, so the very first paint of any widget is seen.
    qApp->installEventFilter(&counter);
    velmo::terminal::VelmoTerminalApp app(defaults, {QStringLiteral("velmo-terminal")});
    app.showMainWindow();
    app.window()->resize(1460, 920);
    if (!waitFor([&] { return firstFrameMs >= 0; }, 10000)) {
        std::fprintf(stderr, "no frame painted\n");
        return 1;
    }
    std::printf("first sign-in frame: %.1f ms after start\n", firstFrameMs);
    std::printf("RESULT startup first_frame_ms=%.1f\n", firstFrameMs);
    return 0;
}

// The order matters here. The simulator must be listening first, because its URL goes into
// defaults. The token is stored to match the --token given to the simulator, and the session
// record is written before the app reads defaults.
int runOne(int symbols, int quotesMs, double seconds)
{
    Simulator sim;
    if (!sim.start(symbols, quotesMs)) {
        std::fprintf(stderr, "the simulator did not start (%s)\n", VELMO_SIM_PLATFORM);
        return 1;
    }
    QTemporaryDir dir;
    auto keychain = std::make_unique<velmo::MemoryKeychainBackend>();
    velmo::Keychain::setBackend(std::move(keychain));
    velmo::Keychain::set(QStringLiteral("bench-token"), velmo::Keychain::tokenKey);
    velmo::Defaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    defaults.setString(velmo::TerminalModel::hostKey, sim.baseUrl);
    defaults.setStringList(velmo::TerminalModel::watchlistKey, quotedSymbols(symbols));
    velmo::Session session;
    session.login = QStringLiteral("1001");
    session.name = QStringLiteral("Bench Trader");
    session.brokerName = QStringLiteral("Simulator");
    session.serverName = QStringLiteral("Sim-Demo");
    session.currency = QStringLiteral("USD");
    session.leverage = 100;
    defaults.setData(velmo::TerminalModel::sessionKey, QByteArray::fromStdString(session.toJson().dump()));

    Counter counter;
    // Stays at its default value until the model reports the live phase. chartFrameMs then
    // measures from that moment to the first ChartCanvas paint with candles loaded.
    Clock::time_point liveAt{};
    double chartFrameMs = -1;
    velmo::terminal::VelmoTerminalApp* appPtr = nullptr;
    // Ignores paints once the figure is taken, before the live phase, and while the app is still
    // being constructed (appPtr is null).
    counter.onPaint = [&](QWidget* widget) {
        if (chartFrameMs >= 0 || liveAt == Clock::time_point{} || !appPtr)
            return;
        if (qstrcmp(widget->metaObject()->className(), "velmo::chart::ChartCanvas") == 0
            && !appPtr->chart().candles().empty())
            chartFrameMs = msSince(liveAt);
    };
    qApp->installEventFilter(&counter);

    velmo::terminal::VelmoTerminalApp app(defaults, {QStringLiteral("velmo-terminal")});
    appPtr = &app;
    QObject::connect(&app.model(), &velmo::TerminalModel::phaseChanged, &counter, [&](auto phase) {
        if (phase == velmo::TerminalModel::Phase::live)
            liveAt = Clock::now();
    });
    app.showMainWindow();
    app.window()->resize(1460, 920);
    if (!waitFor([&] { return chartFrameMs >= 0; }, 20000)) {
        std::fprintf(stderr, "the chart never painted its candles\n");
        return 1;
    }
    // Let the first loads, fades and the first full refresh settle.
    runFor(3.0);

    // Tracing happens before reset, so the traced second is excluded from the measured tallies.
    if (qEnvironmentVariableIsSet("VELMO_BENCH_TRACE")) {
        counter.trace = true;
        runFor(1.0);
        counter.trace = false;
    }
    // Reset only after the settle time, so the tallies cover only the idle window.
    counter.reset();
    const double rssBefore = residentMB();
    const double cpuBefore = cpuSeconds();
    const auto wallBefore = Clock::now();
    runFor(seconds);
    // The wall time is measured instead of taking the requested seconds, because the loop can end
    // late; every rate below divides by it.
    const double wall = msSince(wallBefore) / 1000.0;
    const double cpu = cpuSeconds() - cpuBefore;
    const double rssAfter = residentMB();

    long paints = 0;
    double bytes = 0;
    // Totals are summed from the per-view tallies only, since the per-widget tallies hold the same
    // paints again.
    for (const Tally& t : counter.paintsByView) {
        paints += t.events;
        bytes += t.bytes;
    }
    long timers = 0;
    for (long n : counter.timers)
        timers += n;

    std::printf("\n== %d symbols, %s, %.0f s ==\n", symbols,
                quotesMs > 0 ? qPrintable(QStringLiteral("a quote every %1 ms").arg(quotesMs)) : "no quotes", wall);
    std::printf("  CPU: %.2f%% of a core\n", 100.0 * cpu / wall);
    std::printf("  state to first chart frame: %.1f ms\n", chartFrameMs);
    std::printf("  resident: %.1f MB -> %.1f MB\n", rssBefore, rssAfter);
    printTallies("view", counter.paintsByView, wall);
    printTallies("widget", counter.paintsByWidget, wall);
    std::printf("  %-36s %10s\n", "timer owner", "events/s");
    for (auto it = counter.timers.cbegin(); it != counter.timers.cend(); ++it)
        std::printf("  %-36s %10.1f\n", qPrintable(it.key()), *it / wall);
    // runAll picks up this single line and adds it to its summary, so keep it on one line and keep
    // its prefix.
    std::printf("RESULT run symbols=%d quotes_ms=%d cpu_pct=%.2f paints_s=%.1f kb_s=%.1f timers_s=%.1f "
                "chart_ms=%.1f rss_mb=%.1f rss_start_mb=%.1f\n",
                symbols, quotesMs, 100.0 * cpu / wall, paints / wall, bytes / wall / 1024.0, timers / wall,
                chartFrameMs, rssAfter, rssBefore);
    std::fflush(stdout);
    // Stops the model and runs pending events before the app, defaults and simulator are destroyed
    // in reverse order.
    app.model().stop();
    QApplication::processEvents();
    return 0;
}

// Runs each configuration in a process of its own and sums them up.
int runAll(const QString& self, double seconds)
{
    struct Run {
        const char* name;
        QStringList args;
        const char* goal;
    };
    // The goal strings are only printed next to the results in the summary; nothing compares the
    // results against them.
    const Run runs[] = {
        {"start-up", {QStringLiteral("--startup")}, "first frame < 300 ms"},
        {"idle", {QStringLiteral("--symbols"), QStringLiteral("3"), QStringLiteral("--quotes-ms"), QStringLiteral("0")},
         "<= 1% of a core"},
        {"12 x 2/s", {QStringLiteral("--symbols"), QStringLiteral("12"), QStringLiteral("--quotes-ms"), QStringLiteral("500")},
         "<= 5% of a core"},
        {"200 x 20/s", {QStringLiteral("--symbols"), QStringLiteral("200"), QStringLiteral("--quotes-ms"), QStringLiteral("50")},
         "<= 25% of a core"},
    };
    QStringList summary;
    for (const Run& run : runs) {
        // Each run gets a fresh process, so its CPU, resident memory and g_processStart are its
        // own. Standard error is forwarded to ours, while standard output is captured for parsing.
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(self, run.args + QStringList{QStringLiteral("--seconds"), QString::number(seconds)});
        // Allows the run time plus 60 s for start-up and settling.
        child.waitForFinished(int(seconds * 1000) + 60000);
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        std::fputs(qPrintable(out), stdout);
        for (const QString& line : out.split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("RESULT ")))
                summary << QStringLiteral("%1 (%2): %3").arg(QLatin1String(run.name), QLatin1String(run.goal),
                                                             line.mid(7));
        }
    }
    std::printf("\nSummary\n");
    for (const QString& line : summary)
        std::printf("  %s\n", qPrintable(line));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Runs offscreen by default, but keeps any platform the caller set.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Velmo"));
    QApplication::setApplicationName(QStringLiteral("velmo-terminal"));

    // Caps Qt's global thread pool at one thread, to measure with less parallel work.
    if (qEnvironmentVariableIsSet("VELMO_BENCH_ONE_THREAD"))
        QThreadPool::globalInstance()->setMaxThreadCount(1);
    int symbols = -1;
    int quotesMs = 0;
    double seconds = 20;
    bool startup = false;
    const QStringList args = QApplication::arguments();
    // A flag that is unknown or missing its value prints the usage and exits with status 2.
    // --startup takes precedence over everything else. A positive --symbols selects a single run;
    // otherwise all runs are made, each given the --seconds value.
    for (int i = 1; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == QLatin1String("--symbols") && hasValue)
            symbols = args[++i].toInt();
        else if (args[i] == QLatin1String("--quotes-ms") && hasValue)
            quotesMs = args[++i].toInt();
        else if (args[i] == QLatin1String("--seconds") && hasValue)
            seconds = args[++i].toDouble();
        else if (args[i] == QLatin1String("--startup"))
            startup = true;
        else {
            std::fprintf(stderr, "usage: %s [--startup | --symbols N --quotes-ms MS] [--seconds S]\n", argv[0]);
            return 2;
        }
    }
    if (startup)
        return runStartup();
    if (symbols > 0)
        return runOne(symbols, quotesMs, seconds);
    return runAll(QApplication::applicationFilePath(), seconds);
}
