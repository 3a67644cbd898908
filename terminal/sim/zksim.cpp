// zksim: a simulated ZKTeco terminal on a TCP port, for tests, benchmarks and
// the demo. Runs until interrupted (SIGINT or SIGTERM) and keeps its state in
// a JSON file. With --punch it is instead the client of a running one's
// control socket: a person punches on that terminal.
#include "SimControl.h"
#include "SimulatorState.h"
#include "ZkRecords.h"
#include "ZkSimulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <mutex>
#include <pthread.h>

using namespace orv::sim;

namespace {

// Prints the message to stderr after the program name and returns 2, the exit status main gives
// for bad options and failed setup; the --punch client path exits with 1 instead.
int fail(const QString& message) {
    std::fprintf(stderr, "zksim: %s\n", message.toLocal8Bit().constData());
    return 2;
}

} // namespace

// Runs in one of two modes: with --punch it forwards one punch to a running simulator's control
// socket and exits; otherwise it validates options, loads or builds the state, starts the
// simulator, opens the control socket and waits for SIGINT or SIGTERM before shutting down.
int main(int argc, char** argv) {
    // Signals are taken by sigwait below, so block them before any thread starts.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // The mask is inherited by every thread created later, so the simulator's listener, connection
    // and tick threads never receive SIGINT or SIGTERM; otherwise the default action on one of
    // them would end the process before stop() runs.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zksim"));
    QCommandLineParser cli;
    cli.setApplicationDescription(
        QStringLiteral("Simulated ZKTeco terminal speaking the terminal protocol on TCP.\n"
                       "Preload options apply when the state file does not exist yet, or with --reset."));
    cli.addHelpOption();
    const QCommandLineOption port({"p", "port"}, "TCP port (0 picks a free one).", "P", "4370");
    const QCommandLineOption bind("bind", "Address to listen on.", "ADDR", "127.0.0.1");
    const QCommandLineOption stateFile("state", "JSON state file (users, templates, punches, clock).",
                                       "FILE");
    const QCommandLineOption reset("reset", "Start from an empty terminal even if the state file exists.");
    const QCommandLineOption punches("punches", "Preload N punches.", "N", "0");
    const QCommandLineOption users("users", "Preload M users with enrol numbers 1..M.", "M", "0");
    const QCommandLineOption userIds("user-ids", "Preload users with these enrol numbers (comma list).",
                                     "LIST");
    const QCommandLineOption month("month", "Month of the preloaded punches.", "YYYY-MM");
    const QCommandLineOption csv(
        "csv", "Preload punches from CSV: enrol,YYYY-MM-DD hh:mm:ss[,verify[,state]].", "FILE");
    const QCommandLineOption dropAfter("drop-after",
                                       "Fault: close each connection after answering K requests.", "K");
    const QCommandLineOption delay("delay", "Fault: wait MS milliseconds before every reply packet.", "MS");
    const QCommandLineOption corrupt(
        "corrupt-checksum", "Fault: send the N-th reply packet of each connection with a bad checksum.", "N");
    const QCommandLineOption chunkPause("chunk-pause", "Pause between the packets of one bulk chunk.", "MS",
                                        "20");
    const QCommandLineOption smallReply("small-reply", "Largest bulk reply sent in one packet.", "BYTES",
                                        "1024");
    const QCommandLineOption templates(
        "templates", "Preload fingerprint templates (fingers 0 and 6) and a face for every preloaded user.");
    const QCommandLineOption noFaces("no-faces", "Refuse the face-template commands, as most terminals do.");
    const QCommandLineOption fpVersion("fp-version", "Fingerprint algorithm version the terminal reports.",
                                       "V", "10");
    const QCommandLineOption keepLog("keep-log",
                                     "Acknowledge a clear of the punch log but keep the punches (benchmarks "
                                     "that download one log again and again).");
    const QCommandLineOption verbose("verbose", "Print a line per connection.");
    const QCommandLineOption punchEvery(
        "punch-every", "A random user punches every MS milliseconds (announced to registered clients).",
        "MS");
    const QCommandLineOption eventSize(
        "event-size", "Layout of announced punches: 32 (default), 10, 12, 14, 36, 37 or 52 bytes.", "BYTES",
        "32");
    const QCommandLineOption control(
        "control",
        "Control socket taking \"punch ENROL [VERIFY [STATE]]\" lines (default: the state file + .sock).",
        "PATH");
    const QCommandLineOption punchLog(
        "punch-log", "Write every punch as it is made: enrol,YYYY-MM-DD hh:mm:ss,epoch ms.", "FILE");
    const QCommandLineOption punch(
        "punch",
        "Client: a person punches on the running simulator of --control (or --state), "
        "now; VERIFY 1 and STATE 0 by default.",
        "ENROL[,VERIFY[,STATE]]");
    cli.addOptions({port,      bind,      stateFile, reset,      punches,    users,      userIds,   month,
                    csv,       dropAfter, delay,     corrupt,    chunkPause, smallReply, templates, noFaces,
                    fpVersion, keepLog,   verbose,   punchEvery, eventSize,  control,    punchLog,  punch});
    cli.process(app);

    // The control socket: named, or beside the state file.
    QString controlPath = cli.value(control);
    // A named --control wins over the state file; with neither option controlPath stays empty, so
    // no control socket is opened and --punch is refused.
    if (!cli.isSet(control) && cli.isSet(stateFile))
        controlPath = cli.value(stateFile) + QStringLiteral(".sock");

    if (cli.isSet(punch)) {
        if (controlPath.isEmpty())
            return fail(
                QStringLiteral("--punch needs --control PATH or the --state FILE of the running simulator"));
        // The ENROL,VERIFY,STATE value becomes one control line with spaces, e.g. "7,15" sends
        // "punch 7 15"; the parts are not checked here, the running simulator judges them, and
        // only a reply starting "ok " gives exit status 0.
        const QStringList parts = cli.value(punch).split(u',');
        try {
            const QString answer = SimControl::send(controlPath, QStringLiteral("punch ") + parts.join(u' '));
            std::printf("%s\n", answer.toLocal8Bit().constData());
            return answer.startsWith(QLatin1String("ok ")) ? 0 : 1;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "zksim: %s\n", e.what());
            return 1;
        }
    }

    // Accepts only whole numbers of 0 or more, but writes out in every case: "-5" stores -5 and
    // returns false, "abc" stores 0 and returns false, so a failed call must end in fail() rather
    // than use the value.
    const auto number = [&](const QCommandLineOption& o, int& out) {
        bool ok = false;
        out = cli.value(o).toInt(&ok);
        return ok && out >= 0;
    };

    SimulatorOptions options;
    options.address = cli.value(bind);
    options.stateFile = cli.value(stateFile);
    options.faces = !cli.isSet(noFaces);
    options.keepLog = cli.isSet(keepLog);
    options.quiet = !cli.isSet(verbose);
    // Port 0 passes and lets the listener pick a free port, which simulator.port() reports in the
    // startup line.
    if (!number(port, options.port) || options.port > 65535)
        return fail(QStringLiteral("--port needs a port number"));
    if (!number(chunkPause, options.chunkPauseMs) || !number(smallReply, options.smallReplyBytes))
        return fail(QStringLiteral("--chunk-pause and --small-reply need whole numbers"));
    if (!number(fpVersion, options.fpVersion))
        return fail(QStringLiteral("--fp-version needs a whole number"));
    // Checked only when given, so without the option punchEveryMs keeps 0 and nobody punches; an
    // explicit 0 is refused rather than taken as off.
    if (cli.isSet(punchEvery) && (!number(punchEvery, options.punchEveryMs) || options.punchEveryMs == 0))
        return fail(QStringLiteral("--punch-every needs a number of milliseconds above 0"));
    // The option has a default of 32, so this check always runs; the value must be one of
    // zk::kEventSizes.
    if (!number(eventSize, options.eventSize) ||
        std::find(std::begin(orv::zk::kEventSizes), std::end(orv::zk::kEventSizes), options.eventSize) ==
            std::end(orv::zk::kEventSizes))
        return fail(QStringLiteral("--event-size takes 10, 12, 14, 32, 36, 37 or 52"));

    SimulatorState state;
    // The terminal starts empty with --reset, without a state file, or when the file does not
    // exist yet; otherwise the file is loaded and preload options are skipped with a warning, so a
    // restarted simulator keeps what earlier runs stored.
    const bool fresh = cli.isSet(reset) || options.stateFile.isEmpty() || !QFile::exists(options.stateFile);
    try {
        if (!fresh)
            state = SimulatorState::load(options.stateFile);
        const bool preload = cli.isSet(punches) || cli.isSet(users) || cli.isSet(userIds) || cli.isSet(csv) ||
                             cli.isSet(templates);
        if (preload && !fresh) {
            std::fprintf(stderr, "zksim: %s exists; preload options skipped (use --reset to start over)\n",
                         options.stateFile.toLocal8Bit().constData());
        } else if (preload) {
            int punchCount = 0;
            int userCount = 0;
            // Both options default to "0", so they parse even when only --user-ids, --csv or
            // --templates triggered the preload.
            if (!number(punches, punchCount) || !number(users, userCount))
                return fail(QStringLiteral("--punches and --users need whole numbers"));
            // --user-ids replaces --users; empty items are skipped and the rest trimmed, so "3,
            // 5,,9" gives 3, 5 and 9.
            QStringList ids = cli.isSet(userIds) ? cli.value(userIds).split(u',', Qt::SkipEmptyParts)
                                                 : SimulatorState::numberedIds(userCount);
            for (QString& id : ids)
                id = id.trimmed();
            // Generated punches fall in the current month unless --month names one; either way
            // first is that month's first day, e.g. --month 2024-03 gives 2024-03-01.
            QDate first = QDate::currentDate();
            first = QDate(first.year(), first.month(), 1);
            if (cli.isSet(month)) {
                first =
                    QDate::fromString(cli.value(month) + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd"));
                if (!first.isValid())
                    return fail(QStringLiteral("--month needs YYYY-MM, e.g. 2024-03"));
            }
            // Punches asked for without any users fall back to ten numbered users, so every
            // generated punch has an owner on the terminal.
            if (punchCount > 0 && ids.isEmpty())
                ids = SimulatorState::numberedIds(10);
            state.ensureUsers(ids);
            if (cli.isSet(templates))
                state.addTemplates(ids);
            state.generatePunches(punchCount, ids, first);
            if (cli.isSet(csv))
                state.loadCsv(cli.value(csv));
        }
    } catch (const std::exception& e) {
        return fail(QString::fromUtf8(e.what()));
    }

    // Checked after loading or preloading, because the users may come from an existing state file
    // rather than from preload options.
    if (options.punchEveryMs > 0 && state.users.empty())
        return fail(QStringLiteral(
            "--punch-every needs users on the terminal: preload some with --users or --user-ids"));

    ZkSimulator simulator(options, std::move(state));
    std::FILE* punchLogFile = nullptr;
    std::mutex punchLogMutex;
    if (cli.isSet(punchLog)) {
        punchLogFile = std::fopen(QFile::encodeName(cli.value(punchLog)).constData(), "w");
        if (!punchLogFile)
            return fail(QStringLiteral("cannot write %1").arg(cli.value(punchLog)));
        // The hook runs on whichever simulator thread stored the punch, so writes are serialized
        // by punchLogMutex and flushed per line for a reader following the file; the epoch
        // milliseconds are the host's wall clock, while p.time is the terminal's clock.
        simulator.setPunchHook([&](const SimPunch& p) {
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            std::lock_guard lock(punchLogMutex);
            std::fprintf(punchLogFile, "%s,%04d-%02d-%02d %02d:%02d:%02d,%lld\n",
                         p.userId.toUtf8().constData(), p.time.year, p.time.month, p.time.day, p.time.hour,
                         p.time.minute, p.time.second, static_cast<long long>(now));
            std::fflush(punchLogFile);
        });
    }
    // Faults given on the command line apply to every connection (second argument true); fields
    // not set keep their off values, -1 for counts and 0 for the delay, and setFaults is called
    // only when at least one fault option was given.
    SimulatorFaults faults;
    bool anyFault = false;
    if (cli.isSet(dropAfter)) {
        if (!number(dropAfter, faults.dropAfterPackets))
            return fail(QStringLiteral("--drop-after needs a whole number"));
        anyFault = true;
    }
    if (cli.isSet(delay)) {
        if (!number(delay, faults.delayMs))
            return fail(QStringLiteral("--delay needs a whole number"));
        anyFault = true;
    }
    if (cli.isSet(corrupt)) {
        if (!number(corrupt, faults.corruptChecksumAt))
            return fail(QStringLiteral("--corrupt-checksum needs a whole number"));
        anyFault = true;
    }
    if (anyFault)
        simulator.setFaults(faults, true);
    try {
        simulator.start();
        // A fresh state exists only in memory so far; an empty change goes through modify, which
        // saves the state to the state file when one is set.
        if (fresh)
            simulator.modify([](SimulatorState&) {}); // write the preloaded state
    } catch (const std::exception& e) {
        return fail(QString::fromUtf8(e.what()));
    }
    std::unique_ptr<SimControl> controlSocket;
    if (!controlPath.isEmpty()) {
        try {
            // A control socket that cannot be opened is reported but not fatal; the terminal
            // protocol on TCP still works and only --punch clients lose their way in.
            controlSocket = std::make_unique<SimControl>(simulator, controlPath);
        } catch (const std::exception& e) {
            // The terminal itself works without it.
            std::fprintf(stderr, "zksim: %s; no control socket\n", e.what());
        }
    }
    // A copy of the state taken under the simulator's lock, used only for the counts in the
    // startup line; scripts can read the chosen port from this line.
    const SimulatorState now = simulator.state();
    std::printf("zksim: listening on %s:%d (%zu users, %zu punches)\n",
                options.address.toLocal8Bit().constData(), simulator.port(), now.users.size(),
                now.punches.size());
    std::fflush(stdout);

    int signal = 0;
    // With both signals blocked in every thread, sigwait on the main thread is where they arrive;
    // the main thread sleeps here until one comes.
    sigwait(&stopSignals, &signal);
    // The control socket was built on the simulator and can pass punches to it, so it is closed
    // first; the punch log file is closed last, after stop().
    controlSocket.reset();
    simulator.stop();
    if (punchLogFile)
        std::fclose(punchLogFile);
    return 0;
}
