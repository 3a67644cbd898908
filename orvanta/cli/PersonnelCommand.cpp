// personnel: the register's people and their templates, for IT staff who roll
// a terminal out or copy people between offices: list, pull (read a person
// back from a terminal into the register), push (write people to a terminal).
#include "CliContext.h"
#include "Commands.h"

#include "ZkTerminal.h"
#include "data/Errors.h"
#include "devices/TemplateTransfer.h"
#include "registry/OfficeRegistry.h"
#include "registry/PersonnelRegister.h"

#include <QElapsedTimer>

#include <unistd.h>

namespace orv::cli {

namespace {

// Reads the required --bioid option. When parseBioId gives nullopt, the resulting message quotes
// the text with surrounding whitespace trimmed.
int bioIdOption(CliContext& c) {
    const QString text = c.required(QStringLiteral("bioid"));
    const std::optional<int> id = parseBioId(text);
    if (!id)
        throw UserError(
            QStringLiteral("\"%1\" is not a bio ID: a bio ID is a whole number.").arg(text.trimmed()));
    return *id;
}

// Turns an office name into its terminal row. An office without a terminal is a usage error rather
// than a failed piece of work.
TerminalAddress terminalOfOffice(DataCon& db, const QString& office) {
    const auto found = OfficeRegistry(db).terminalOf(office);
    if (!found)
        throw UserError(QStringLiteral("No terminal is registered for the office \"%1\".").arg(office));
    return *found;
}

// The work failed (status 1), as opposed to a usage error (status 2).
class WorkFailed : public UserError {
public:
    using UserError::UserError;
};

// Handles "personnel list". The --office option is optional; without it, the register's list is
// read with no office filter.
int runList(CliContext& c) {
    c.allowOnly({QStringLiteral("settings"), QStringLiteral("office")});
    DataCon& db = c.db();
    std::optional<int> officeid;
    if (const auto office = c.option(QStringLiteral("office")))
        officeid = OfficeRegistry(db).find(*office).officeid;
    const std::vector<RegisterEntry> rows = PersonnelRegister(db).list(officeid);
    const QStringList header{QStringLiteral("Bio ID"), QStringLiteral("Name"),    QStringLiteral("Office"),
                             QStringLiteral("Status"), QStringLiteral("Fingers"), QStringLiteral("Face")};
    std::vector<QStringList> lines;
    for (const RegisterEntry& e : rows) {
        QStringList fingers;
        for (int f : e.fingers)
            fingers << QString::number(f);
        // Six cells per person, in the order of the header above. An empty finger list shows "-",
        // and fingers are otherwise joined by commas, such as "0,5".
        lines.push_back({e.bioid, e.name.listed(), e.office, e.status,
                         fingers.isEmpty() ? QStringLiteral("-") : fingers.join(u','),
                         e.face ? QStringLiteral("yes") : QStringLiteral("-")});
    }
    // Each column's width starts at the length of its title and grows to the longest cell in that
    // column.
    std::vector<qsizetype> width(static_cast<size_t>(header.size()));
    for (qsizetype i = 0; i < header.size(); ++i)
        width[static_cast<size_t>(i)] = header[i].size();
    for (const QStringList& l : lines)
        for (qsizetype i = 0; i < l.size(); ++i)
            width[static_cast<size_t>(i)] = std::max(width[static_cast<size_t>(i)], l[i].size());
    const auto print = [&](const QStringList& l) {
        QString text;
        for (qsizetype i = 0; i < l.size(); ++i)
            text += i + 1 < l.size() ? l[i].leftJustified(width[static_cast<size_t>(i)] + 2) : l[i];
        c.out() << text << "\n";
    };
    print(header);
    for (const QStringList& l : lines)
        print(l);
    int fingers = 0, faces = 0;
    for (const RegisterEntry& e : rows) {
        // Counts the people who have at least one finger stored, not the number of fingers.
        fingers += e.fingers.isEmpty() ? 0 : 1;
        faces += e.face ? 1 : 0;
    }
    c.out() << rows.size() << (rows.size() == 1 ? " person" : " people") << ", " << fingers
            << " with fingerprints, " << faces << " with a face.\n";
    return 0;
}

int runPull(CliContext& c) {
    c.allowOnly({QStringLiteral("settings"), QStringLiteral("office"), QStringLiteral("bioid")});
    const QString office = c.required(QStringLiteral("office"));
    const int bioId = bioIdOption(c);
    DataCon& db = c.db();
    const TerminalAddress address = terminalOfOffice(db, office);
    // Checked before connecting, so a bio ID unknown to the register never reaches the terminal.
    if (!PersonnelRegister(db).personWithBioId(bioId))
        throw UserError(QStringLiteral("No person with bio ID %1 is in the personnel register.").arg(bioId));
    ZkTerminal terminal;
    TemplateTransfer transfer(db, terminal);
    PullResult r;
    // A UserError from connect or pull is turned into WorkFailed, which gives exit status 1, after
    // the terminal is disconnected.
    try {
        transfer.connect(address);
        r = transfer.pull(bioId);
    } catch (const UserError& e) {
        terminal.Disconnect();
        throw WorkFailed(e.text());
    }
    terminal.Disconnect();
    QStringList fingers;
    // Only fingers whose template is stored are listed, by their index (0 to 9).
    for (const FingerTemplate& f : r.templates.fingers)
        if (f.stored())
            fingers << QString::number(f.index);
    c.out() << "Read bio ID " << bioId << " from the terminal of " << address.officeName << ": "
            << (fingers.isEmpty() ? QStringLiteral("no fingerprint")
                                  : QStringLiteral("fingers %1").arg(fingers.join(QStringLiteral(", "))))
            << ", "
            << (!r.templates.face       ? QStringLiteral("face not read (no face support)")
                : r.templates.hasFace() ? QStringLiteral("a face")
                                        : QStringLiteral("no face"))
            << "; fingerprint algorithm version "
            << (r.templates.fpVersion ? QString::number(*r.templates.fpVersion) : QStringLiteral("unknown"))
            << ".\nStored in " << r.rowsStored << " register row" << (r.rowsStored == 1 ? "" : "s") << ".\n";
    if (!r.faceNote.isEmpty())
        c.out() << r.faceNote << "\n";
    return 0;
}

int runPush(CliContext& c) {
    c.allowOnly({QStringLiteral("settings"), QStringLiteral("office"), QStringLiteral("bioid"),
                 QStringLiteral("all")});
    const QString office = c.required(QStringLiteral("office"));
    const bool all = c.flag(QStringLiteral("all"));
    const bool one = c.option(QStringLiteral("bioid")).has_value();
    // Exactly one of --bioid and --all is required. Both or neither make the two sides equal, and
    // that is refused.
    if (all == one)
        throw UserError(QStringLiteral("Give either --bioid N or --all."));
    DataCon& db = c.db();
    const TerminalAddress address = terminalOfOffice(db, office);
    PersonnelRegister reg(db);
    std::vector<TerminalPerson> people;
    QStringList notes;
    if (one) {
        const int bioId = bioIdOption(c);
        auto p = reg.personWithBioId(bioId);
        if (!p)
            throw UserError(
                QStringLiteral("No person with bio ID %1 is in the personnel register.").arg(bioId));
        people.push_back(std::move(*p));
    } else {
        // peopleOf fills notes about people it could not include. Those notes make the exit status
        // 1 further below.
        people = reg.peopleOf(address.officeid, &notes);
    }
    c.out() << "== " << address.officeName << " (" << address.address << ":" << address.port << ")\n";
    c.out().flush(); // before the progress on standard error
    if (people.empty()) {
        c.out() << "Nobody is registered to " << address.officeName << ".\n";
        for (const QString& n : notes)
            c.out() << "Note: " << n << "\n";
        // Notes make the exit status 1 even when nobody was written.
        return notes.isEmpty() ? 0 : 1;
    }

    ZkTerminal terminal;
    TemplateTransfer transfer(db, terminal);
    const bool tty = isatty(STDERR_FILENO) == 1;
    QElapsedTimer timer;
    timer.start();
    PushSummary summary;
    try {
        transfer.connect(address);
        // On a console, the name is cut or padded to 40 characters so that a short name fully
        // covers a longer one before it, and the line ends only at done == total. In a log, for
        // example, 120 people give lines at 50, 100 and 120.
        summary = transfer.pushAll(people, [&](int done, int total, const QString& name) {
            // A line a person on a terminal would scroll: rewrite it there, and
            // give a line every 50 people (and the last) in a log.
            if (tty)
                c.err() << "\rWriting " << done << " of " << total << (name.isEmpty() ? "" : ": ")
                        << name.left(40).leftJustified(40) << (done == total ? "\n" : "");
            else if (done > 0 && (done % 50 == 0 || done == total))
                c.err() << "Writing " << done << " of " << total << "\n";
            c.err().flush();
        });
    } catch (const UserError& e) {
        // Ends the unfinished progress line so that the error message starts on a line of its own.
        if (tty)
            c.err() << "\n";
        terminal.Disconnect();
        throw WorkFailed(e.text());
    }
    terminal.Disconnect();
    c.out() << summary.text() << "\n";
    c.out() << "In " << QString::number(static_cast<double>(timer.elapsed()) / 1000.0, 'f', 2) << " s.\n";
    for (const QString& n : notes)
        c.out() << "Note: " << n << "\n";
    // The exit status is 0 only when the terminal took everything and there were no notes.
    return summary.complete() && notes.isEmpty() ? 0 : 1;
}

} // namespace

// The action must be the only positional word. words.value(0) gives an empty string when there is
// none, and that falls through to the usage error.
int runPersonnel(CliContext& c) {
    const QStringList words = c.positional();
    const QString action = words.value(0);
    try {
        if (action == QLatin1String("list") && words.size() == 1)
            return runList(c);
        if (action == QLatin1String("pull") && words.size() == 1)
            return runPull(c);
        if (action == QLatin1String("push") && words.size() == 1)
            return runPush(c);
    } catch (const WorkFailed& e) {
        c.out().flush();
        c.err() << "orvanta-cli personnel " << action << ": " << e.text() << "\n";
        return 1;
    }
    // Reached for an unknown or missing action, or when extra positional words are given.
    throw UserError(QStringLiteral("Give one of: personnel list, personnel pull, personnel push."));
}

} // namespace orv::cli
