// Build tool: renders the logo's SVG into the hicolor icon theme's PNG sizes.
//   orbalin_render_icon LOGO.svg OUTPUT_FOLDER ICON_NAME SIZE...
// writes OUTPUT_FOLDER/hicolor/SIZExSIZE/apps/ICON_NAME.png for each SIZE.

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    // The program name and three fixed arguments make four, so fewer than five means no SIZE was
    // given. Exit code 2 marks wrong arguments, 1 a file that cannot be read or written.
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s LOGO.svg OUTPUT_FOLDER ICON_NAME SIZE...\n", argv[0]);
        return 2;
    }
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const QString output = QString::fromLocal8Bit(argv[2]);
    const QString name = QString::fromLocal8Bit(argv[3]);
    for (int i = 4; i < argc; ++i) {
        // toInt() gives 0 for text that is no number, so "abc", "0" and "-5" all fail the same
        // test below.
        const int size = QByteArray(argv[i]).toInt();
        if (size <= 0) {
            std::fprintf(stderr, "not a size: %s\n", argv[i]);
            return 2;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has uninitialised pixels, which would show wherever the logo draws nothing.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        // Painting has to end before the save below; the painter's destructor runs only after it.
        painter.end();
        const QString folder = u"%1/hicolor/%2x%2/apps"_s.arg(output).arg(size);
        const QString file = folder + u'/' + name + u".png"_s;
        if (!QDir().mkpath(folder) || !image.save(file)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
