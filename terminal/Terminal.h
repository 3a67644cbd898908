#pragma once

#include "TerminalFault.h"
#include <QString>

#include <functional>
#include <vector>

namespace orv {

// The counts GetDeviceStatus reads, by the SDK's status numbers.
namespace DeviceStatus {
inline constexpr int Users = 2;
inline constexpr int Fingerprints = 3;
inline constexpr int Punches = 6;
} // namespace DeviceStatus

// The events RegEvent asks a terminal to announce.
namespace EventMask {
inline constexpr int Attendance = 1; // a punch, as it is made
} // namespace EventMask

// One punch as the terminal keeps it.
struct TerminalPunch {
    QString enrollNumber;
    int verifyMode = 0;
    int inOutMode = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int workCode = 0;
};

// A time-and-attendance terminal, with the operations the screens use. Every
// operation answers true or false, as the terminals' own SDK does; after a
// false, lastError() tells why in a sentence the user can act on. A terminal
// object is created on one thread and may be used from another, but never
// from two threads at once.
class Terminal {
public:
    virtual ~Terminal() = default;

    // Opens a connection to address:port. A new call closes the previous
    // connection and starts the punch log over at its first punch.
    virtual bool Connect_Net(const QString& address, int port) = 0;
    virtual void Disconnect() = 0;

    // Reads the whole punch log of the terminal into memory in one transfer;
    // SSR_GetGeneralLogData then walks it. Not needed before
    // SSR_GetGeneralLogData (which reads on its first call), but it tells a
    // failed read apart from an empty log, and makes GeneralLogCount known.
    virtual bool ReadGeneralLogData(int machineNumber) = 0;
    // The number of punches the last ReadGeneralLogData read.
    virtual int GeneralLogCount() const = 0;

    // Reads the whole punch log in one transfer and hands its punches on in
    // order, a block at a time as their bytes arrive, so the caller can work
    // on them while the rest are still on their way; nothing of the log is
    // kept here. started(total) comes first, once the number is known.
    // punches() returns false to stop the transfer: the call then answers
    // false too. Both run on the calling thread.
    virtual bool ReadGeneralLog(int machineNumber, const std::function<void(int total)>& started,
                                const std::function<bool(const std::vector<TerminalPunch>&)>& punches) = 0;

    // The next stored punch; false after the last one (or when the log could
    // not be read: see lastError()).
    virtual bool SSR_GetGeneralLogData(int machineNumber, QString& enrollNumber, int& verifyMode,
                                       int& inOutMode, int& year, int& month, int& day, int& hour,
                                       int& minute, int& second, int& workCode) = 0;
    // Empties the punch log.
    virtual bool ClearGLog(int machineNumber) = 0;
    // Sets the terminal's clock to this workstation's local time.
    virtual bool SetDeviceTime(int machineNumber) = 0;
    // Reads the terminal's clock.
    virtual bool GetDeviceTime(int machineNumber, int& year, int& month, int& day, int& hour, int& minute,
                               int& second) = 0;
    // Reads one of the terminal's counts: DeviceStatus::Users, Fingerprints
    // or Punches (the SDK's status numbers).
    virtual bool GetDeviceStatus(int machineNumber, int status, int& value) = 0;
    // Locks (false) or unlocks (true) the terminal's keypad and sensors, so
    // that nobody punches while its log is read and cleared.
    virtual bool EnableDevice(int machineNumber, bool enabled) = 0;

    // Creates or overwrites the user with this enrol number. privilege: 0
    // user, 1 enroller, 2 admin, 3 super-admin.
    virtual bool SSR_SetUserInfo(int machineNumber, const QString& enrollNumber, const QString& name,
                                 const QString& password, int privilege, bool enabled) = 0;
    // Starts the enrolment of a finger (0-9) or of index 111 on the terminal.
    virtual bool StartEnrollEx(const QString& enrollNumber, int fingerIndex, int flag) = 0;

    // Templates travel as text (base64 of the template bytes); length is the
    // number of template bytes.
    virtual bool GetUserTmpExStr(int machineNumber, const QString& enrollNumber, int fingerIndex, int& flag,
                                 QString& templateText, int& length) = 0;
    virtual bool SetUserTmpExStr(int machineNumber, const QString& enrollNumber, int fingerIndex, int flag,
                                 const QString& templateText) = 0;
    virtual bool GetUserFaceStr(int machineNumber, const QString& enrollNumber, int faceIndex,
                                QString& templateText, int& length) = 0;
    virtual bool SetUserFaceStr(int machineNumber, const QString& enrollNumber, int faceIndex,
                                const QString& templateText, int length) = 0;

    // One of the terminal's options ("~ZKFPVersion": the fingerprint
    // algorithm version, "~SerialNumber", ...). False, with the fault NoData,
    // when the terminal does not know the option.
    virtual bool GetSysOption(int machineNumber, const QString& option, QString& value) = 0;

    // Asks the terminal to announce the events of eventMask (EventMask bits;
    // 0 for none) on this connection as they happen.
    virtual bool RegEvent(int machineNumber, int eventMask) = 0;
    // Waits up to waitMs for announced punches and hands each to punch(), in
    // the order they were made, as soon as it arrives; punches announced
    // while another operation ran come first. An announced punch that cannot
    // be read is described to unreadable() instead (it is still in the
    // terminal's log). A quiet connection is kept alive with a request now
    // and then; a terminal that sends nothing at all, not even the answer to
    // that, past its idle deadline counts as lost. False when the connection
    // failed (see lastError()); true when the wait simply ended.
    virtual bool ReadRTLog(int machineNumber, int waitMs,
                           const std::function<void(const TerminalPunch&)>& punch,
                           const std::function<void(const QString& reason)>& unreadable = {}) = 0;

    // Why the last operation answered false (empty after a success).
    virtual QString lastError() const = 0;
    // What the last false meant (None after a success).
    virtual TerminalFault lastFault() const = 0;
};

} // namespace orv
