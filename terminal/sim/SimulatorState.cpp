/*
 * Converts a simulated terminal's users, templates, faces, punches and clock offset to and from a
 * JSON object. It writes that object to disk in one atomic step and reads it back, and read errors
 * name the file. It also fills the state with repeatable test data. The clock is stored as an
 * offset in seconds from this machine's local time, so it keeps running between loads. Punch times
 * are 19-character text that parseTime reads, both in fromJson and in loadCsv.
 */
#include "SimulatorState.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSaveFile>

#include <stdexcept>

namespace orv::sim {

namespace {

const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Zero-pads every field, so an in-range time always comes out in the 19-character form parseTime
// expects, e.g. 2024-03-05 08:07:09.
QString timeText(const zk::DeviceTime& t) {
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                             t.second);
}

// Accepts any digits in the fields (a terminal may hold a broken date).
bool parseTime(const QString& text, zk::DeviceTime& out) {
    // The length and separator positions are checked first, so "2024-3-5 8:07:09" fails on its
    // length before any field is read; the trim lets CSV fields carry surrounding spaces.
    const QString s = text.trimmed();
    if (s.size() != 19 || s[4] != u'-' || s[7] != u'-' || s[10] != u' ' || s[13] != u':' || s[16] != u':')
        return false;
    bool ok[6];
    out.year = s.mid(0, 4).toInt(&ok[0]);
    out.month = s.mid(5, 2).toInt(&ok[1]);
    out.day = s.mid(8, 2).toInt(&ok[2]);
    out.hour = s.mid(11, 2).toInt(&ok[3]);
    out.minute = s.mid(14, 2).toInt(&ok[4]);
    out.second = s.mid(17, 2).toInt(&ok[5]);
    // All six fields must convert; a non-digit such as a letter in the month makes toInt fail, and
    // the loop rejects the whole time.
    for (bool b : ok)
        if (!b)
            return false;
    // Each field is checked on its own, so 2024-02-31 passes, as the note above allows; years
    // outside 2000..2099 and a month of 0 or 13 are refused.
    return out.year >= 2000 && out.year <= 2099 && out.month >= 1 && out.month <= 12 && out.day >= 1 &&
           out.day <= 31 && out.hour < 24 && out.minute < 60 && out.second < 60;
}

} // namespace

void SimulatorState::setClock(const QDateTime& deviceTime) {
    // Keeps the difference, not the time, so clock() keeps advancing: setting 10:00:00 when local
    // time is 09:59:30 stores 30, and clock() then reads local time plus 30 seconds.
    clockOffsetSeconds = QDateTime::currentDateTime().secsTo(deviceTime);
}

// Card numbers go out as qint64 so the full unsigned 32-bit range stays a plain JSON number;
// template and face bytes are written as Base64 text and punch times as timeText output.
QJsonObject SimulatorState::toJson() const {
    QJsonArray u;
    for (const SimUser& x : users)
        u.append(QJsonObject{{"sn", x.sn},
                             {"user_id", x.userId},
                             {"name", x.name},
                             {"password", x.password},
                             {"privilege", x.privilege},
                             {"card", static_cast<qint64>(x.card)},
                             {"group", x.group}});
    QJsonArray t;
    for (const SimTemplate& x : templates)
        t.append(QJsonObject{{"user_id", x.userId},
                             {"finger", x.finger},
                             {"flag", x.flag},
                             {"data", QString::fromLatin1(x.data.toBase64())}});
    QJsonArray f;
    for (const SimFace& x : faces)
        f.append(QJsonObject{
            {"user_id", x.userId}, {"index", x.index}, {"data", QString::fromLatin1(x.data.toBase64())}});
    QJsonArray p;
    for (const SimPunch& x : punches)
        p.append(QJsonObject{
            {"user_id", x.userId}, {"time", timeText(x.time)}, {"verify", x.verify}, {"state", x.state}});
    return QJsonObject{{"users", u},
                       {"templates", t},
                       {"faces", f},
                       {"punches", p},
                       {"clock_offset_seconds", static_cast<qint64>(clockOffsetSeconds)}};
}

// Missing keys take the defaults given to toInt: group 1, template flag 1, face index 12, verify 1
// and state 0. A missing array leaves that table empty. Users must have a non-zero sn and a
// user_id, and punch times must parse, or it throws; templates and faces are taken as they are.
SimulatorState SimulatorState::fromJson(const QJsonObject& o) {
    SimulatorState s;
    for (const QJsonValue& v : o.value("users").toArray()) {
        const QJsonObject x = v.toObject();
        SimUser u;
        // Values are narrowed by static_cast, so an sn of 65537 in the file becomes 1.
        u.sn = static_cast<quint16>(x.value("sn").toInt());
        u.userId = x.value("user_id").toString();
        u.name = x.value("name").toString();
        u.password = x.value("password").toString();
        u.privilege = static_cast<quint8>(x.value("privilege").toInt());
        u.card = static_cast<quint32>(x.value("card").toInteger());
        u.group = static_cast<quint8>(x.value("group").toInt(1));
        if (u.sn == 0 || u.userId.isEmpty())
            throw std::runtime_error("a user needs a non-zero sn and a user_id");
        s.users.push_back(u);
    }
    for (const QJsonValue& v : o.value("templates").toArray()) {
        const QJsonObject x = v.toObject();
        s.templates.push_back({x.value("user_id").toString(), x.value("finger").toInt(),
                               x.value("flag").toInt(1),
                               QByteArray::fromBase64(x.value("data").toString().toLatin1())});
    }
    for (const QJsonValue& v : o.value("faces").toArray()) {
        const QJsonObject x = v.toObject();
        s.faces.push_back({x.value("user_id").toString(), x.value("index").toInt(12),
                           QByteArray::fromBase64(x.value("data").toString().toLatin1())});
    }
    for (const QJsonValue& v : o.value("punches").toArray()) {
        const QJsonObject x = v.toObject();
        SimPunch p;
        p.userId = x.value("user_id").toString();
        p.verify = x.value("verify").toInt(1);
        p.state = x.value("state").toInt(0);
        if (!parseTime(x.value("time").toString(), p.time))
            throw std::runtime_error(
                ("punch time \"" + x.value("time").toString() + "\" is not YYYY-MM-DD hh:mm:ss")
                    .toStdString());
        s.punches.push_back(p);
    }
    // A missing offset reads as 0, so clock() then equals local time.
    s.clockOffsetSeconds = o.value("clock_offset_seconds").toInteger();
    return s;
}

// QSaveFile writes to a temporary file and replaces path only on commit, so a failed write or
// commit leaves the previous file as it was.
void SimulatorState::save(const QString& path) const {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(("cannot write " + path + ": " + file.errorString()).toStdString());
    file.write(QJsonDocument(toJson()).toJson(QJsonDocument::Compact));
    if (!file.commit())
        throw std::runtime_error(("cannot write " + path + ": " + file.errorString()).toStdString());
}

SimulatorState SimulatorState::load(const QString& path) {
    QFile file(path);
    // A missing file gives a default state: no records and a clock offset of 0.
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(("cannot read " + path + ": " + file.errorString()).toStdString());
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    // isNull catches a parse failure; isObject rejects valid JSON whose top level is not an
    // object.
    if (doc.isNull() || !doc.isObject())
        throw std::runtime_error(
            (path + " is not a simulator state file: " + error.errorString()).toStdString());
    // Errors from fromJson are thrown again with the path in front, so the message names both the
    // file and the bad field.
    try {
        return fromJson(doc.object());
    } catch (const std::exception& e) {
        throw std::runtime_error((path + ": " + QString::fromUtf8(e.what())).toStdString());
    }
}

// Linear search that returns the first match; the pointer is valid only until users is next
// changed.
const SimUser* SimulatorState::userById(const QString& userId) const {
    for (const SimUser& u : users)
        if (u.userId == userId)
            return &u;
    return nullptr;
}

const SimUser* SimulatorState::userBySn(quint16 sn) const {
    for (const SimUser& u : users)
        if (u.sn == sn)
            return &u;
    return nullptr;
}

// New users get serial numbers above the highest present, in list order: with sns 3 and 7 present
// and ids "a" and "b" missing, they get 8 and 9. An id that repeats in the list is added once,
// because userById finds the record the earlier push_back made.
void SimulatorState::ensureUsers(const QStringList& userIds) {
    quint16 top = 0;
    for (const SimUser& u : users)
        top = std::max(top, u.sn);
    for (const QString& id : userIds) {
        if (userById(id))
            continue;
        SimUser u;
        u.sn = ++top;
        u.userId = id;
        u.name = QStringLiteral("Employee %1").arg(id);
        users.push_back(u);
    }
}

namespace {

// Random bytes fixed by the enrol number and the slot; `header` first.
QByteArray preloadedTemplate(const QString& userId, int slot, const QByteArray& header, int minSize,
                             int maxSize) {
    // Seeding from the text "userId/slot" (e.g. "5/6" for enrol number 5, finger 6) gives the same
    // bytes for the same pair on every run.
    quint32 seed = 2166136261u; // FNV-1a of "userId/slot"
    for (const char c : (userId + u'/' + QString::number(slot)).toUtf8())
        seed = (seed ^ static_cast<quint8>(c)) * 16777619u;
    QRandomGenerator random(seed);
    // bounded(n) yields 0..n-1, hence the +1: size is uniform over minSize..maxSize inclusive.
    const int size = minSize + static_cast<int>(random.bounded(static_cast<quint32>(maxSize - minSize + 1)));
    QByteArray out = header;
    out.reserve(size);
    // The header counts toward size; the rest is filled with one random byte at a time.
    while (out.size() < size)
        out.append(static_cast<char>(random.bounded(256u)));
    return out;
}

} // namespace

void SimulatorState::addTemplates(const QStringList& userIds) {
    // The explicit length of 6 copies every byte of the literal, NUL-free or not.
    static const QByteArray v10("\x4D\xFD"
                                "SS21",
                                6);
    for (const QString& id : userIds) {
        // Existing finger 0 and 6 templates and the index-12 face are removed first, so calling
        // this again replaces them instead of adding copies; other fingers are kept.
        std::erase_if(templates, [&](const SimTemplate& t) {
            return t.userId == id && (t.finger == 0 || t.finger == 6);
        });
        std::erase_if(faces, [&](const SimFace& f) { return f.userId == id && f.index == 12; });
        for (const int finger : {0, 6})
            templates.push_back({id, finger, 1, preloadedTemplate(id, finger, v10, 1100, 1600)});
        // Faces get no header, and slot 12 in the seed keeps their bytes apart from the
        // fingerprints.
        faces.push_back({id, 12, preloadedTemplate(id, 12, {}, 1500, 2400)});
    }
}

// Punches are dealt round-robin: punch k goes to user k % m and is that user's j = k / m-th punch.
// j walks the four slots of a day, then the weekdays, then further rounds one minute later. With 2
// users and 20 weekdays, k = 9 is user 1 with j = 4: slot 0 (08h, state 0) on the second weekday,
// round 0.
void SimulatorState::generatePunches(int count, const QStringList& userIds, const QDate& month) {
    if (count <= 0)
        return;
    if (userIds.isEmpty())
        throw std::runtime_error("punches need at least one user");
    std::vector<QDate> days;
    // Only Monday to Friday of the given month and year are used; the day part of month is
    // ignored.
    for (QDate d(month.year(), month.month(), 1); d.month() == month.month(); d = d.addDays(1))
        if (d.dayOfWeek() <= 5)
            days.push_back(d);
    // At most 50 rounds keeps minutes in range: the spread below adds 0..9 and the round at most
    // 49, so the latest minute is 58.
    const qint64 perUser = static_cast<qint64>(days.size()) * 4 * 50; // up to 50 rounds, a minute apart
    if (static_cast<qint64>(count) > perUser * userIds.size())
        throw std::runtime_error(QStringLiteral("%1 punches do not fit in %2 for %3 users; give more users")
                                     .arg(count)
                                     .arg(month.toString("yyyy-MM"))
                                     .arg(userIds.size())
                                     .toStdString());
    static constexpr int slotHour[] = {8, 12, 13, 17};
    static constexpr int slotState[] = {0, 1, 0, 1};
    punches.reserve(punches.size() + static_cast<size_t>(count));
    const qsizetype m = userIds.size();
    for (int k = 0; k < count; ++k) {
        const qsizetype user = k % m;
        const qint64 j = k / m; // this user's j-th punch
        const int slot = static_cast<int>(j % 4);
        const qint64 dayIndex = (j / 4) % static_cast<qint64>(days.size());
        const int round = static_cast<int>(j / (4 * static_cast<qint64>(days.size())));
        const QDate d = days[static_cast<size_t>(dayIndex)];
        SimPunch p;
        p.userId = userIds[user];
        p.state = slotState[slot];
        // Every tenth punch gets verify 3 and every 25th verify 2, the rest 1; where both apply (k
        // = 49, 99, ...) it is 3.
        p.verify = (k % 10 == 9) ? 3 : (k % 25 == 24 ? 2 : 1);
        // The minute spreads users and days over 0..9 and adds the round: user 2 on day index 3 in
        // round 0 gets (14 + 9) % 10 = 3.
        const int minute = static_cast<int>((user * 7 + dayIndex * 3) % 10) + round;
        p.time = {d.year(),       d.month(), d.day(),
                  slotHour[slot], minute,    static_cast<int>((k * 37 + user) % 60)};
        punches.push_back(p);
    }
}

// Appends to punches, so rows read before a bad row stay in the log when it throws. Blank lines
// and lines starting with # are skipped but still counted, so the line numbers in errors match the
// file.
void SimulatorState::loadCsv(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw std::runtime_error(("cannot read " + path + ": " + file.errorString()).toStdString());
    int lineNumber = 0;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        ++lineNumber;
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QStringList f = line.split(u',');
        SimPunch p;
        // Only the first line may fail to parse without an error, as a header; a bad row anywhere
        // else throws. Fields after state are ignored.
        if (f.size() < 2 || !parseTime(f[1], p.time)) {
            if (lineNumber == 1)
                continue; // header
            throw std::runtime_error(
                QStringLiteral("%1 line %2: expected enrol,YYYY-MM-DD hh:mm:ss[,verify[,state]]")
                    .arg(path)
                    .arg(lineNumber)
                    .toStdString());
        }
        p.userId = f[0].trimmed();
        bool ok = true;
        // A missing verify or state column keeps the default 1 or 0; a column that is there but
        // empty fails toInt and throws.
        if (f.size() > 2)
            p.verify = f[2].trimmed().toInt(&ok);
        if (ok && f.size() > 3)
            p.state = f[3].trimmed().toInt(&ok);
        if (!ok || p.userId.isEmpty())
            throw std::runtime_error(QStringLiteral("%1 line %2: bad enrol number or code")
                                         .arg(path)
                                         .arg(lineNumber)
                                         .toStdString());
        punches.push_back(p);
    }
}

// A count of 0 or less gives an empty list.
QStringList SimulatorState::numberedIds(int count) {
    QStringList ids;
    for (int i = 1; i <= count; ++i)
        ids << QString::number(i);
    return ids;
}

} // namespace orv::sim
