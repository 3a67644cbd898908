/*
 * Checks IniFile on files written byte for byte into a temporary folder. It covers lookup that
 * ignores letter case, integers that fall back, Latin-1 high bytes kept through reads and
 * rewrites, and writes that change one line and keep every other byte and the line ends. Also
 * covered: last lines missing their line end, creating a missing file, and naming the path when a
 * write fails. contentOf reads the file straight after each writeString, so these tests expect
 * each write to be on disk when the call returns.
 */
#include "IniFile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using orv::IniFile;

namespace {

class IniFileTest : public ::testing::Test {
protected:
    // Writes the raw bytes under the fixed name and returns the path; open and write are not
    // checked.
    QString write(const QByteArray& content) {
        const QString path = m_dir.filePath(QStringLiteral("System_Control.ini"));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return path;
    }
    static QByteArray contentOf(const QString& path) {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    QTemporaryDir m_dir;
};

TEST_F(IniFileTest, SectionsAndKeysIgnoreLetterCaseAndMissingKeysAreEmpty) {
    // CRLF lines, spaces around '=' and a trailing blank: " db01 " reads back as "db01".
    IniFile ini(write("; deployed by IT\r\n[Sql_config]\r\nServer = db01 \r\n[upControl]\r\nversion=4\r\n"));
    EXPECT_EQ(ini.readString("SQL_CONFIG", "server"), "db01");
    EXPECT_EQ(ini.readString("upcontrol", "VERSION"), "4");
    // A missing key reads as an empty string unless a default is passed.
    EXPECT_EQ(ini.readString("upControl", "Upname"), "");
    EXPECT_EQ(ini.readString("Nowhere", "x", "fallback"), "fallback");
    EXPECT_TRUE(ini.valueExists("UPCONTROL", "Version"));
    EXPECT_FALSE(ini.valueExists("upControl", "zkteco"));
}

TEST_F(IniFileTest, IntegersFallBackWhenNotWholeNumbers) {
    IniFile ini(write("[Control]\nTop=120\nLeft=abc\nWidth=\n"));
    EXPECT_EQ(ini.readInteger("Control", "Top", -1), 120);
    EXPECT_EQ(ini.readInteger("Control", "Left", -1), -1);
    // An empty value falls back just as a missing key or non-numeric text does.
    EXPECT_EQ(ini.readInteger("Control", "Width", -1), -1);
    EXPECT_EQ(ini.readInteger("Control", "Height", -1), -1);
}

TEST_F(IniFileTest, HighBytesSurviveReadAndRewrite) {
    QByteArray raw;
    // The 128 bytes 0x80 to 0xFF. readString maps them as Latin-1, so toLatin1 gives back the same
    // bytes.
    for (int b = 0x80; b <= 0xFF; ++b)
        raw.append(static_cast<char>(b));
    IniFile ini(write("[Sql_config]\nPassword=" + raw + "\n1=77\n"));
    EXPECT_EQ(ini.readBytes("Sql_config", "Password"), raw);
    EXPECT_EQ(ini.readString("Sql_config", "Password").toLatin1(), raw);

    ini.writeString("Sql_config", "1", "78"); // rewriting another key keeps the bytes
    EXPECT_EQ(ini.readBytes("Sql_config", "Password"), raw);
    ini.writeString("Sql_config", "Password", QString::fromLatin1(raw));
    EXPECT_EQ(ini.readBytes("Sql_config", "Password"), raw);
}

TEST_F(IniFileTest, WritesKeepEveryOtherLineAndTheLineEnds) {
    const QByteArray before = "; comment kept\r\n[Control]\r\nTop=5\r\n\r\n[upControl]\r\nversion=4\r\n";
    const QString path = write(before);
    IniFile ini(path);
    // The existing key keeps its spelling "Top". A new key goes after the section's last key,
    // before its blank line. A new section is added after a blank line. Every added line uses the
    // file's CRLF.
    ini.writeString("control", "TOP", "9");
    ini.writeString("Control", "SkinName", "Flat Box (internal)");
    ini.writeString("upControl", "versionup", "5");
    ini.writeString("New", "Key", "v");
    EXPECT_EQ(contentOf(path), "; comment kept\r\n[Control]\r\nTop=9\r\nSkinName=Flat Box (internal)\r\n\r\n"
                               "[upControl]\r\nversion=4\r\nversionup=5\r\n\r\n[New]\r\nKey=v\r\n");
}

// A file whose last line has no line end, or only the CR of one (cut short,
// or written by hand): its last value reads the same before and after a
// write appends a line after it.
TEST_F(IniFileTest, ALastLineWithoutItsLineEndReadsTheSameAfterAWrite) {
    const struct {
        QByteArray content;
        const char* section;
        const char* key;
        QByteArray value;
        QByteArray written;
    } cases[] = {
        {"[upControl]\r\nversion=4", "upControl", "version", "4",
         "[upControl]\r\nversion=4\r\nversionup=5\r\n"},
        {"[upControl]\r\nversion=4\r", "upControl", "version", "4",
         "[upControl]\r\nversion=4\r\nversionup=5\r\n"},
        {"; only LF\n[upControl]\nversion=4\r", "upControl", "version", "4",
         "; only LF\n[upControl]\nversion=4\nversionup=5\n"},
        {"[Control]\nTop=1\r", "Control", "Top", "1", "[Control]\nTop=1\n\n[upControl]\nversionup=5\n"},
        // The value's own CR before the last one stays.
        {"[Control]\nTop=1\r\r", "Control", "Top", "1\r",
         "[Control]\nTop=1\r\r\n\n[upControl]\nversionup=5\n"},
    };
    // Each case pins the exact bytes after the write and checks that the earlier value still reads
    // the same. The last two have no [upControl], so the write adds that section after a blank
    // line.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content.toStdString());
        const QString path = write(c.content);
        IniFile ini(path);
        EXPECT_EQ(ini.readBytes(c.section, c.key), c.value);
        ini.writeString("upControl", "versionup", "5");
        EXPECT_EQ(contentOf(path), c.written);
        EXPECT_EQ(ini.readBytes(c.section, c.key), c.value);
    }
}

TEST_F(IniFileTest, WriteIsAtomicAndCreatesMissingFile) {
    const QString path = m_dir.filePath("fresh.ini");
    IniFile ini(path);
    // exists() is false until the first write creates the file.
    EXPECT_FALSE(ini.exists());
    ini.writeString("upControl", "zkteco", "yes");
    EXPECT_EQ(contentOf(path), "[upControl]\nzkteco=yes\n");
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"fresh.ini"});
}

TEST_F(IniFileTest, UnwritableFileIsAClearError) {
    IniFile ini(m_dir.filePath("missing-folder/System_Control.ini"));
    try {
        // The folder does not exist, so the write fails with a runtime_error that names the path.
        ini.writeString("a", "b", "c");
        FAIL() << "expected an error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("missing-folder/System_Control.ini"), std::string::npos);
    }
}

} // namespace
