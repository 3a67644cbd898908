// Dockhand: puts the build that Relaybolt fetched into Newapps in place of
// Orvanta's program, records the new version and starts Orvanta again.
#include "Form1.h"

#include "IniFile.h"

#include <QApplication>

using namespace orv;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString folder = QCoreApplication::applicationDirPath();
    IniFile ini(
        IniFile::findIn(folder, {QStringLiteral("System_Control.ini"), QStringLiteral("syscon.ini")}));
    TForm1 Form1(ini, folder);
    Form1.show();
    return app.exec();
}
