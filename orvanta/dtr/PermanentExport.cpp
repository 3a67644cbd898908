#include "PermanentExport.h"

#include "data/DataCon.h"
#include "data/Errors.h"

#include <QDir>
#include <QSaveFile>

#include <algorithm>
#include <numeric>

namespace orv {

namespace {

void append(QByteArray& out, int bioid, const QString& stamp, bool checkIn) {
    const QByteArray id = QByteArray::number(bioid);
    out.append(std::max<qsizetype>(1, 9 - id.size()), ' ');
    out.append(id);
    out.append('\t');
    out.append(stamp.toLatin1());
    out.append(checkIn ? "\t1\t0\t1\t0\r\n" : "\t1\t1\t1\t0\r\n");
}

} // namespace

qint64 PermanentExport::write(const DtrMonth& month, const QString& path, const Progress& progress) {
    if (!month.isValid())
        throw UserError(QStringLiteral("Please select a year and a month first."));
    // Unordered from the server (sorting is switched off for its planner);
    // put in order of bio ID and time here.
    const QueryResult rows = m_db.query(
        QStringLiteral("SELECT bioid, to_char(att_date, 'yyyy-mm-dd hh24:mi:ss') AS stamp, "
                       "coalesce(check_mode ILIKE 'check-in', false) AS checkin FROM attendance_read "
                       "WHERE att_date >= $1::date AND att_date < $2::date AND bioid < $3"),
        SqlParams().add(month.first()).add(month.nextFirst()).add(BioIdLimit));
    const int total = rows.rowCount();
    std::vector<int> bioids(static_cast<size_t>(total));
    std::vector<QString> stamps(static_cast<size_t>(total));
    std::vector<bool> checkIns(static_cast<size_t>(total));
    const int bioCol = rows.requireColumn(QStringLiteral("bioid"));
    const int stampCol = rows.requireColumn(QStringLiteral("stamp"));
    const int checkCol = rows.requireColumn(QStringLiteral("checkin"));
    for (int i = 0; i < total; ++i) {
        bioids[static_cast<size_t>(i)] = rows.text(i, bioCol).toInt();
        stamps[static_cast<size_t>(i)] = rows.text(i, stampCol);
        checkIns[static_cast<size_t>(i)] = rows.text(i, checkCol) == QLatin1String("t");
    }
    std::vector<int> order(static_cast<size_t>(total));
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const auto ia = static_cast<size_t>(a), ib = static_cast<size_t>(b);
        return bioids[ia] != bioids[ib] ? bioids[ia] < bioids[ib] : stamps[ia] < stamps[ib];
    });

    const QString shown = QDir::toNativeSeparators(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw UserError(QStringLiteral("Cannot write %1: %2").arg(shown, file.errorString()));
    if (progress)
        progress(0, total);
    QByteArray buffer;
    buffer.reserve(1 << 17);
    const int step = std::max(1, total / 100);
    for (int n = 0; n < total; ++n) {
        const auto i = static_cast<size_t>(order[static_cast<size_t>(n)]);
        append(buffer, bioids[i], stamps[i], checkIns[i]);
        if (buffer.size() >= (1 << 16)) {
            if (file.write(buffer) != buffer.size())
                throw UserError(QStringLiteral("Cannot write %1: %2").arg(shown, file.errorString()));
            buffer.clear();
        }
        if (progress && ((n + 1) % step == 0 || n + 1 == total))
            progress(n + 1, total);
    }
    if (!buffer.isEmpty() && file.write(buffer) != buffer.size())
        throw UserError(QStringLiteral("Cannot write %1: %2").arg(shown, file.errorString()));
    if (!file.commit())
        throw UserError(QStringLiteral("Cannot write %1: %2").arg(shown, file.errorString()));
    return total;
}

} // namespace orv
