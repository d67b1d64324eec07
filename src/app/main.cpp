#include "platform/Localization.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quillfern"));
    quillfern::installTranslations();
    QTextStream(stdout) << "Quillfern: windows, popup and folder watching are not built yet.\n";
    return 0;
}
