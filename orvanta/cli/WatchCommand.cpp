// watch: the service that keeps attendance_read current with the terminals
// (LiveCapture), until SIGTERM or SIGINT; SIGUSR1 prints a status line per
// terminal.
#include "CliContext.h"
#include "Commands.h"

#include "data/Errors.h"
#include "devices/LiveCapture.h"
#include "registry/OfficeRegistry.h"

#include <QDateTime>

#include <csignal>
#include <cstdio>
#include <mutex>
#include <pthread.h>

namespace orv::cli {

namespace {

QTime parseHour(const QString& text) {
    for (const QString& format : {QStringLiteral("H:mm"), QStringLiteral("H:mm:ss")}) {
        const QTime t = QTime::fromString(text.trimmed(), format);
        if (t.isValid())
            return t;
    }
    throw UserError(
        QStringLiteral("--download-at needs a time of day as HH:MM, e.g. 02:00 (not \"%1\").").arg(text));
}

} // namespace

int runWatch(CliContext& c) {
    c.allowOnly({QStringLiteral("settings"), QStringLiteral("office"), QStringLiteral("all"),
                 QStringLiteral("download-at")});
    const std::optional<QString> office = c.option(QStringLiteral("office"));
    const bool all = c.flag(QStringLiteral("all"));
    if (office.has_value() == all)
        throw UserError(QStringLiteral("Give either --office NAME or --all."));
    LiveCaptureOptions options;
    if (const std::optional<QString> at = c.option(QStringLiteral("download-at")))
        options.downloadAt = parseHour(*at);

    // The office's name is checked now, so a typo ends the command at once.
    DataCon& db = c.db();
    if (office && !OfficeRegistry(db).terminalOf(*office))
        throw UserError(QStringLiteral("No terminal is registered for the office \"%1\".").arg(*office));
    if (all && OfficeRegistry(db).terminals().empty())
        throw UserError(QStringLiteral("No terminal is registered in zkteco_devices."));
    const ConnectionSettings settings = db.settings();
    db.disconnect();

    const LiveCapture::TerminalList terminals = [office](DataCon& d) {
        if (!office)
            return OfficeRegistry(d).terminals();
        std::vector<TerminalAddress> one;
        if (const auto found = OfficeRegistry(d).terminalOf(*office))
            one.push_back(*found);
        return one;
    };
    // Lines come from the service's threads one at a time; stdout may be a
    // file (the demo, a journal), so each line goes out at once.
    std::mutex outMutex;
    const auto print = [&](const QString& line) {
        std::lock_guard lock(outMutex);
        c.out() << QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) << ' '
                << line << '\n';
        c.out().flush();
    };

    // The signals are taken by sigwait on this thread: blocked before the
    // service's threads start, so none of them is ever interrupted by one.
    sigset_t watched;
    sigemptyset(&watched);
    sigaddset(&watched, SIGTERM);
    sigaddset(&watched, SIGINT);
    sigaddset(&watched, SIGUSR1);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &watched, &previous);

    LiveCapture capture(settings, terminals, options, print);
    try {
        capture.start();
    } catch (...) {
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        throw;
    }
    for (;;) {
        int signal = 0;
        if (sigwait(&watched, &signal) != 0)
            continue;
        if (signal == SIGUSR1) {
            for (const QString& line : capture.status())
                print(line);
            continue;
        }
        print(QStringLiteral("Stopping (%1).")
                  .arg(signal == SIGTERM ? QStringLiteral("SIGTERM") : QStringLiteral("SIGINT")));
        break;
    }
    const int unstored = capture.stop();
    // A signal that came during the stop (a second SIGTERM, a reload's
    // SIGUSR1) is taken here: unblocked, it would end the process with its
    // default action instead of the status above.
    const timespec now{0, 0};
    while (sigtimedwait(&watched, nullptr, &now) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return unstored == 0 ? 0 : 1;
}

} // namespace orv::cli
