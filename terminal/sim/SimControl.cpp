/*
 * Runs a line-based control channel for the simulator on a local Unix socket. The constructor
 * binds the socket and starts a thread in serve(), which accepts one client at a time and answers
 * each request line through answer(). answer() parses a punch request, forwards it to the
 * simulator, and returns an "ok" or "error" line. The static send() is the client side: it
 * connects, writes one request and waits for one reply line. The destructor stops the thread, then
 * closes and deletes the socket file.
 */
#include "SimControl.h"
#include "ZkSimulator.h"

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace orv::sim {

namespace {

std::runtime_error failure(const QString& text) {
    return std::runtime_error(text.toStdString());
}

sockaddr_un addressOf(const QString& path) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // sun_path needs room for the trailing zero byte, so the name must be shorter than the array.
    // The zero-initialised address then stays terminated after the copy.
    if (name.isEmpty() || name.size() >= static_cast<qsizetype>(sizeof a.sun_path))
        throw failure(QStringLiteral("the control socket path %1 is too long for a local socket (at most %2 "
                                     "bytes)")
                          .arg(path)
                          .arg(sizeof a.sun_path - 1));
    std::memcpy(a.sun_path, name.constData(), static_cast<size_t>(name.size()));
    return a;
}

// Whether a simulator answers on path.
bool listening(const sockaddr_un& a) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // A successful connect means a live listener. A leftover file with no process behind it
    // refuses the connection.
    const bool answered = ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return answered;
}

// Reads one line (without its end) within timeoutMs; false at the end of
// the stream or on time-out.
bool readLine(int fd, QByteArray& pending, QByteArray& line, int timeoutMs) {
    for (;;) {
        // Bytes after the newline stay in pending for the next call, so several requests sent in
        // one packet are each answered.
        const qsizetype end = pending.indexOf('\n');
        if (end >= 0) {
            line = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            return true;
        }
        // Caps the buffer so a client that never sends a newline cannot make it grow without
        // bound.
        if (pending.size() > 4096)
            return false; // no request is that long
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, timeoutMs);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        char buffer[512];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // Zero means the peer closed the stream.
        if (n <= 0)
            return false;
        pending.append(buffer, n);
    }
}

void writeLine(int fd, const QString& text) {
    const QByteArray bytes = text.toUtf8() + '\n';
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL stops a vanished client from raising SIGPIPE. Any error just drops the rest
        // of the reply.
        const ssize_t n =
            ::send(fd, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        sent += n;
    }
}

} // namespace

SimControl::SimControl(ZkSimulator& simulator, QString path)
    : m_simulator(simulator), m_path(std::move(path)) {
    const sockaddr_un a = addressOf(m_path);
    // A socket file is removed only after the connect probe shows that nobody answers on it.
    if (QFile::exists(m_path)) {
        if (listening(a))
            throw failure(
                QStringLiteral("another simulator already listens on the control socket %1").arg(m_path));
        QFile::remove(m_path); // left by a simulator that is gone
    }
    m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(m_fd, 8) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        throw failure(QStringLiteral("cannot listen on the control socket %1: %2").arg(m_path, reason));
    }
    // The thread starts last, so serve() only ever sees a bound, listening m_fd.
    m_thread = std::thread([this] { serve(); });
}

SimControl::~SimControl() {
    // serve() checks this flag after each 100 ms poll and between lines, so the join can wait up
    // to one 2-second read time-out.
    m_stopping = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_fd >= 0) {
        ::close(m_fd);
        QFile::remove(m_path);
    }
}

void SimControl::serve() {
    while (!m_stopping) {
        pollfd p{m_fd, POLLIN, 0};
        // The short poll lets the loop notice m_stopping without a blocking accept.
        if (::poll(&p, 1, 100) <= 0)
            continue;
        const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        // One client at a time: a request is a line, answered at once.
        QByteArray pending;
        QByteArray line;
        // A client that stays silent for 2 seconds is dropped, freeing the single slot for the
        // next client.
        while (!m_stopping && readLine(client, pending, line, 2000))
            writeLine(client, answer(m_simulator, QString::fromUtf8(line)));
        ::close(client);
    }
}

QString SimControl::answer(ZkSimulator& simulator, const QString& request) {
    const QStringList words = request.simplified().split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return QStringLiteral("error an empty request; try: punch ENROL [VERIFY [STATE]]");
    if (words[0] != QLatin1String("punch"))
        return QStringLiteral("error unknown request \"%1\"; try: punch ENROL [VERIFY [STATE]]")
            .arg(words[0]);
    if (words.size() < 2 || words.size() > 4)
        return QStringLiteral("error punch needs ENROL [VERIFY [STATE]]");
    // Defaults are verify 1 and state 0. For example, "punch 7 15" yields codes {15, 0}.
    int codes[2] = {1, 0};
    for (qsizetype i = 2; i < words.size(); ++i) {
        bool ok = false;
        // words[2] fills the verify code and words[3] the state, hence the offset of 2.
        codes[i - 2] = words[i].toInt(&ok);
        if (!ok || codes[i - 2] < 0 || codes[i - 2] > 255)
            return QStringLiteral("error \"%1\" is no code from 0 to 255").arg(words[i]);
    }
    const SimPunch p = simulator.punch(words[1], codes[0], codes[1]);
    // The reply reads "ok", the user id, then the punch time as YYYY-MM-DD hh:mm:ss with zero
    // padding.
    return QStringLiteral("ok %1 ").arg(p.userId) +
           QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", p.time.year, p.time.month, p.time.day,
                             p.time.hour, p.time.minute, p.time.second);
}

QString SimControl::send(const QString& path, const QString& request) {
    const sockaddr_un a = addressOf(path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        if (fd >= 0)
            ::close(fd);
        throw failure(QStringLiteral("no simulator listens on %1 (%2)").arg(path, reason));
    }
    writeLine(fd, request);
    QByteArray pending;
    QByteArray line;
    // Waits up to 10 seconds for the single reply line.
    const bool answered = readLine(fd, pending, line, 10000);
    ::close(fd);
    if (!answered)
        throw failure(QStringLiteral("the simulator on %1 did not answer").arg(path));
    return QString::fromUtf8(line);
}

} // namespace orv::sim
