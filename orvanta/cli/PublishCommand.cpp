// publish: the row of apps_update that offers a build to every workstation's updater.
#include "CliContext.h"
#include "Commands.h"

#include "data/Errors.h"
#include "shell/BuildPublisher.h"

namespace orv::cli {

// Checks the options, publishes one build from either an address or a file through BuildPublisher,
// and prints what was stored. It returns 0; every rejected option is thrown as UserError.
int runPublish(CliContext& c) {
    c.allowOnly({QStringLiteral("version"), QStringLiteral("url"), QStringLiteral("file"),
                 QStringLiteral("appname"), QStringLiteral("replace"), QStringLiteral("settings")});
    const QString version = BuildPublisher::checkedVersion(c.required(QStringLiteral("version")));
    const std::optional<QString> url = c.option(QStringLiteral("url"));
    const std::optional<QString> file = c.option(QStringLiteral("file"));
    // Exactly one of --url and --file must be given, so giving both and giving neither both end
    // here with the same message.
    if (url.has_value() == file.has_value())
        throw UserError(
            QStringLiteral("Give the build either by address (--url URL) or as a file (--file PATH)."));
    const bool replace = c.flag(QStringLiteral("replace"));

    BuildPublisher publisher(c.db());
    BuildPublisher::Published done;
    if (url) {
        // An --appname option takes priority over [upControl] Appname. Because the value is
        // trimmed, a blank option or a setting made only of spaces also counts as missing.
        QString app =
            c.option(QStringLiteral("appname"))
                .value_or(c.settings().readString(QStringLiteral("upControl"), QStringLiteral("Appname")))
                .trimmed();
        if (app.isEmpty())
            throw UserError(
                QStringLiteral("--appname is needed: the settings file has no [upControl] Appname, "
                               "the program's file name that the workstations add to the address."));
        // Holds the last tenth that was printed. It starts at -1 so the first call prints a line,
        // even at 0%.
        int shown = -1;
        done = publisher.publishUrl(version, *url, app, replace, [&c, &shown](qint64 received, qint64 total) {
            if (total <= 0)
                return;
            // For example, 4.5 MB received of 10 MB gives 45/10, which is 4, printed as 40%. A
            // line goes out only when the tenth changes, so at most eleven lines appear. When the
            // total size is unknown (total <= 0), nothing is printed.
            const int tenth = static_cast<int>(received * 10 / total);
            if (tenth == shown)
                return;
            shown = tenth;
            c.err() << "Fetching the build: " << tenth * 10 << "%\n";
            c.err().flush();
        });
        c.out() << "Published version " << done.version << ": fetched from " << done.fetchedFrom << " ("
                << done.size << " bytes, SHA-256 " << done.sha256 << ")";
    } else {
        // --appname is used only on the address path, so giving it with --file is rejected rather
        // than ignored.
        if (c.option(QStringLiteral("appname")))
            throw UserError(QStringLiteral("--appname goes with --url only."));
        done = publisher.publishFile(version, *file, replace);
        c.out() << "Published version " << done.version << ": stored in the database (" << done.size
                << " bytes, SHA-256 " << done.sha256 << ")";
    }
    // done.replaced chooses the ending, so a rerun with --replace says that it overwrote the
    // earlier row.
    c.out()
        << (done.replaced ? ", replacing the row published before.\n" : ".\n")
        << "Workstations with an older version fetch it at the next start of Orvanta and install it at the "
           "start after that.\n";
    return 0;
}

} // namespace orv::cli
