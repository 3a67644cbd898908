#pragma once

#include "PacketStream.h"
#include "Terminal.h"
#include "ZkProtocol.h"
#include "ZkRecords.h"

#include <QElapsedTimer>
#include <QString>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace orv {

// A ZKTeco terminal reached over TCP (port 4370 by default), speaking the
// terminal's binary protocol directly. Plain sockets with a time-out on every
// wait, so the object can be created on one thread and used on a worker.
class ZkTerminal : public Terminal {
public:
    ZkTerminal();
    ~ZkTerminal() override;
    ZkTerminal(const ZkTerminal&) = delete;
    ZkTerminal& operator=(const ZkTerminal&) = delete;

    // How long to wait for each reply (and for the TCP connect).
    void setTimeout(int milliseconds) { m_timeoutMs = milliseconds; }
    int timeout() const { return m_timeoutMs; }
    bool isConnected() const { return m_stream.isOpen(); }
    // While waiting for events: after keepAliveMs without a packet a request
    // goes out that the terminal must answer, and after idleDeadlineMs
    // without any packet at all the connection counts as lost.
    void setKeepAlive(int keepAliveMs, int idleDeadlineMs) {
        m_keepAliveMs = keepAliveMs;
        m_idleDeadlineMs = idleDeadlineMs;
    }

    bool Connect_Net(const QString& address, int port) override;
    void Disconnect() override;
    bool ReadGeneralLogData(int machineNumber) override;
    int GeneralLogCount() const override { return static_cast<int>(m_log.size()); }
    bool ReadGeneralLog(int machineNumber, const std::function<void(int total)>& started,
                        const std::function<bool(const std::vector<TerminalPunch>&)>& punches) override;
    bool SSR_GetGeneralLogData(int machineNumber, QString& enrollNumber, int& verifyMode, int& inOutMode,
                               int& year, int& month, int& day, int& hour, int& minute, int& second,
                               int& workCode) override;
    bool ClearGLog(int machineNumber) override;
    bool SetDeviceTime(int machineNumber) override;
    bool GetDeviceTime(int machineNumber, int& year, int& month, int& day, int& hour, int& minute,
                       int& second) override;
    bool GetDeviceStatus(int machineNumber, int status, int& value) override;
    bool EnableDevice(int machineNumber, bool enabled) override;
    bool SSR_SetUserInfo(int machineNumber, const QString& enrollNumber, const QString& name,
                         const QString& password, int privilege, bool enabled) override;
    bool StartEnrollEx(const QString& enrollNumber, int fingerIndex, int flag) override;
    bool GetUserTmpExStr(int machineNumber, const QString& enrollNumber, int fingerIndex, int& flag,
                         QString& templateText, int& length) override;
    bool SetUserTmpExStr(int machineNumber, const QString& enrollNumber, int fingerIndex, int flag,
                         const QString& templateText) override;
    bool GetUserFaceStr(int machineNumber, const QString& enrollNumber, int faceIndex, QString& templateText,
                        int& length) override;
    bool SetUserFaceStr(int machineNumber, const QString& enrollNumber, int faceIndex,
                        const QString& templateText, int length) override;
    bool GetSysOption(int machineNumber, const QString& option, QString& value) override;
    bool RegEvent(int machineNumber, int eventMask) override;
    bool ReadRTLog(int machineNumber, int waitMs, const std::function<void(const TerminalPunch&)>& punch,
                   const std::function<void(const QString& reason)>& unreadable = {}) override;
    QString lastError() const override { return m_lastError; }
    TerminalFault lastFault() const override { return m_lastFault; }

    // The users on the terminal (read once per connection).
    std::vector<zk::UserRecord> readUsers();

private:
    bool guarded(const std::function<void()>& work);
    void requireConnection() const;
    zk::Packet exchange(quint16 command, const QByteArray& data = {});
    void send(quint16 command, const QByteArray& data);
    // The next reply to the request numbered reply (the last one sent by default).
    zk::Packet receive();
    zk::Packet receive(quint16 reply);
    void expectOk(const zk::Packet& reply, const QString& what);
    QByteArray readBulk(quint16 innerCommand, quint32 fct, const QString& what);
    // A buffered table, handed to `bytes` chunk by chunk as it arrives (its
    // 4-byte length first). The chunk requests go out back to back, a few
    // ahead of the replies, so the terminal never waits for the next one.
    void readBulkChunks(quint16 innerCommand, quint32 fct, const QString& what,
                        const std::function<void(const QByteArray&)>& bytes);
    QByteArray receiveBlock(zk::Packet first, const QString& what, quint16 reply);
    void readLog();
    void streamLog(const std::function<void(int)>& started,
                   const std::function<bool(const std::vector<TerminalPunch>&)>& punches);
    // An event packet that arrived: acknowledged, and kept for ReadRTLog when
    // this connection asked for punches.
    void takeEvent(const zk::Packet& event);
    void deliverEvent(const zk::Packet& event, const std::function<void(const TerminalPunch&)>& punch,
                      const std::function<void(const QString&)>& unreadable);
    const std::vector<zk::UserRecord>& users();
    std::optional<zk::UserRecord> findUser(const QString& enrollNumber);
    zk::UserRecord requireUser(const QString& enrollNumber);
    // Runs work with the device locked, unless the caller has locked it already.
    void whileDisabled(const std::function<void()>& work);
    struct Counts {
        quint32 users = 0;
        quint32 fingers = 0;
        quint32 records = 0;
    };
    Counts counts();

    PacketStream m_stream;
    int m_timeoutMs = 5000;
    quint16 m_session = 0;
    quint16 m_reply = 0;
    bool m_lockedByCaller = false;
    QString m_lastError;
    std::vector<TerminalPunch> m_log;
    bool m_logRead = false;
    size_t m_logPosition = 0;
    std::optional<std::vector<zk::UserRecord>> m_users;
    int m_userRecordSize = zk::kUser72;
    TerminalFault m_lastFault = TerminalFault::None;

    bool m_wantsPunches = false;        // RegEvent asked for attendance events
    std::deque<zk::Packet> m_events;    // announced while another exchange ran
    QElapsedTimer m_sinceHeard;         // since the last packet from the terminal
    std::optional<quint16> m_keepAlive; // the request number of a keep-alive not yet answered
    int m_keepAliveMs = 10000;
    int m_idleDeadlineMs = 30000;
};

} // namespace orv
