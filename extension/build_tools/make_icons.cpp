// Writes the extension's toolbar icons from the logo: make_icons <logo.png> <folder>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTextStream>

#include <cstdio>

using namespace Qt::StringLiterals;

// Scales one logo to three sizes and stops at the first failure, so icons written before it stay
// in the folder.
int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    QTextStream errors(stderr);
    if (arguments.size() != 3) {
        errors << "usage: make_icons <logo.png> <folder>\n";
        return 1;
    }
    const QImage logo = QImage(arguments.at(1)).convertToFormat(QImage::Format_ARGB32);
    // An unreadable file gives a null image, and converting a null image gives another null one,
    // so one test covers both steps.
    if (logo.isNull()) {
        errors << "make_icons: cannot read " << arguments.at(1) << '\n';
        return 1;
    }
    const QDir folder(arguments.at(2));
    for (const int size : {16, 48, 128}) {
        // The aspect ratio is kept: a 200x100 logo becomes 48x24 for size 48, not a square.
        const QImage icon = logo.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                .convertToFormat(QImage::Format_ARGB32);
        const QString path = folder.filePath(u"icon%1.png"_s.arg(size));
        // Saving does not create the folder; it must exist beforehand.
        if (!icon.save(path, "PNG")) {
            errors << "make_icons: cannot write " << path << '\n';
            return 1;
        }
    }
    return 0;
}
