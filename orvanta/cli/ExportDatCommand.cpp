// export-dat: a month of punches of bio IDs below 5000 as a terminal attendance file.
#include "CliContext.h"
#include "Commands.h"

#include "dtr/PermanentExport.h"

#include <QDir>
#include <QFileInfo>

namespace orv::cli {

int runExportDat(CliContext& c) {
    c.allowOnly({QStringLiteral("settings"), QStringLiteral("month"), QStringLiteral("out")});
    const DtrMonth month = DtrMonth::parse(c.required(QStringLiteral("month")));
    const QString path = QFileInfo(c.required(QStringLiteral("out"))).absoluteFilePath();
    const qint64 punches = PermanentExport(c.db()).write(month, path);
    c.out() << "Wrote " << punches << (punches == 1 ? " punch" : " punches") << " of " << month.label()
            << " to " << QDir::toNativeSeparators(path) << "\n";
    return 0;
}

} // namespace orv::cli
